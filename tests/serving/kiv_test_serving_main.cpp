// kiv_test_server --operation=NAME --area=DIR --users=FILE [--connections=N] [--timeout=SECONDS]
//                 [--listen=tcp,ws,wss,qwtp] [--tls-certificate=FILE --tls-key=FILE]
//                 [--max-connections=M] [--bonded=B] [--report=FILE]
//                 [--server-key=FILE --server-certificate=FILE --certificate-chain=FILE
//                  --ca-certificate=FILE] [--bare-server-key] [--home-isolation]
//                 [--exchange-after-list-check=PATH,OTHER]
//
// Listens on 127.0.0.1 on free ports on each transport of --listen (TCP alone by default), tells
// them on its standard output, one line each in the order given ("PORT <n>" for TCP, "WS <n>",
// "WSS <n>", "QWTP <udp port> <logical port>"), then "READY", and serves the named operation
// ("requested": the one each client's Hello asks for) in the document area DIR, authenticating
// users from FILE. Each connection is served on a thread of
// its own, so sessions run side by side and the further connections of a bonded session reach
// their session in this process; a connection beyond M open at once (16 by default) is closed
// unanswered. With --bonded a session over TCP is offered B further connections to bond to its
// first one. With --report each connection of a session appends "SESSION <n> CHANNEL <index> RX
// <bytes> TX <bytes>" to FILE as it shuts down (index 0 for the first one, n larger for a later
// session). The process ends once N sessions (1 by default) have ended. WebSocket over TLS
// presents the TLS certificate and key. With a server key (PEM, RSA) and its certificate the
// sessions offer server certificate security and require it; with --bare-server-key they offer
// the server's bare public key, read from the key file's name followed by ".pub", instead of a
// certificate, so the client judges it against its known-hosts file. A ".pub" key that is not the
// private key's own half makes a server that cannot sign for the key it shows. With
// --home-isolation the area narrows to the home of each login that has one inside it. When FILE
// maps a login to a system user, each TCP connection is served by a process of its own (this
// program again, with --serve-connection=DESCRIPTOR --listening-process=PID), as a daemon serves
// its sessions, and ends with this process (in order, as when its client goes): a login's
// system user is taken on by the whole process, so no other session may share it (nor bond to it);
// a mapped login over another transport is refused, and so is a login without a system user over
// any, as a daemon that switches users refuses it. Exits with the
// first failed session's status, else 0: 2 for a usage error, 3 when a session was not
// negotiated, 4 when the operation failed. Log lines go to standard error (every one with
// KIV_TEST_SERVER_LOG set) from a writer of their own, which drops lines rather than let a pipe
// nobody reads hold a session. With --exchange-after-list-check the two names are exchanged
// (renameat2) each time a files-from list a client named here has passed the area's check and
// before it is opened: a race test's swap, made at that moment every time.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "foundation/cutil/luzo_umask.h"
#include "foundation/log/luzo_log.h"
#include "foundation/rt/exceptions.h"
#include "runtime/kiv_system.h"
#include "security/kivs_key_store.h"
#include "testing/auth_backend/kiv_file_auth_backend.h"
#include "testing/kiv_loopback_port.h"
#include "testing/kiv_name_exchanger.h"
#include "tests/serving/kiv_test_serving.h"
#include "tests/serving/kiv_test_serving_log.h"
#include "transfer/session/kivd_transfer_session_operation_handler.h"
#include "transport/qwtp/qwtp.h"
#include "transport/websocket/ws_api.h"

namespace {

using ::kiv_testing::serving::KivTestServingContext;
using ::kiv_testing::serving::KivTestServingFunction;
using ::kiv_testing::serving::KivTestTransport;

bool option(const char* argument, const char* name, std::string& value) {
    const size_t length = std::strlen(name);
    if (std::strncmp(argument, name, length) != 0 || argument[length] != '=') {
        return false;
    }
    value = argument + length + 1;
    return true;
}

int listenOnLoopback(uint16_t& port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return -1;
    }
    sockaddr_in address = ::kiv_testing::loopbackAddress(0);
    socklen_t length = sizeof(address);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 || ::listen(fd, 16) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        ::close(fd);
        return -1;
    }
    port = ntohs(address.sin_port);
    return fd;
}

// The key store offers a bare key when it holds one beside the private key, whatever the certificate.
bool hasBareServerKey() {
    using ::_kiv::security::KivsKeyStore;
    const ::luzo::security::key::LuzoKeyStore* store = KivsKeyStore::getSystemKeyStore().getKeyStore();
    try {
        return store != nullptr && store->containsAlias(KivsKeyStore::KIV_SERVER_PUBKEY_ENTRY_NAME_) &&
               store->hasKey(KivsKeyStore::KIV_SERVER_PUBKEY_ENTRY_NAME_, nullptr, 0);
    } catch (const ::luzo::_rt::LuzoException&) {
        return false;
    }
}

// The names the files-from hook exchanges.
std::string exchangedOne;
std::string exchangedOther;

void exchangeAfterListCheck(const std::string&) {
    if (!::kiv_testing::exchangeNames(exchangedOne, exchangedOther)) {
        ::kiv_testing::serving::kivTestServingLogLine("kiv_test_server: %s and %s were not exchanged: %s",
                                                      exchangedOne.c_str(), exchangedOther.c_str(),
                                                      std::strerror(errno));
    }
}

std::vector<std::string> split(const std::string& text) {
    std::vector<std::string> parts;
    std::stringstream in(text);
    std::string part;
    while (std::getline(in, part, ',')) {
        parts.push_back(part);
    }
    return parts;
}

// The sessions served so far and those still running, shared by the listening threads. Each
// connection's thread is joined once it has ended, so threads and their stacks stay as many as
// the connections open.
// Serves one accepted TCP connection in a process of its own, this program again with the
// descriptor named; the child's exit status, 4 when it did not exit.
int serveInProcessOfItsOwn(const std::vector<std::string>& arguments, int descriptor) {
    // The child takes the connection as a low descriptor of its own; every other one is closed on exec.
    const int given = descriptor == 3 ? 4 : 3;
    std::vector<std::string> words = arguments;
    words.push_back("--serve-connection=" + std::to_string(given));
    // The child ends with this process: told its number, it also sees this process gone before it asked.
    words.push_back("--listening-process=" + std::to_string(::getpid()));
    std::vector<char*> argv;
    for (std::string& word : words) {
        argv.push_back(word.data());
    }
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, descriptor, given);
    // Nor does it keep what was opened without close-on-exec (the QwTP listener's UDP socket):
    // a child left behind would hold the port.
    posix_spawn_file_actions_addclosefrom_np(&actions, given + 1);
    pid_t child = -1;
    const int spawned = ::posix_spawn(&child, "/proc/self/exe", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(descriptor);
    if (spawned != 0) {
        ::kiv_testing::serving::kivTestServingLogLine("kiv_test_server: no process to serve a connection: %s",
                                                      std::strerror(spawned));
        return 4;
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 4;
}

class Sessions {
public:
    // With arguments, each TCP connection is served by a process of its own started with them.
    Sessions(KivTestServingFunction serve, KivTestServingContext templateContext, int sessions, int open,
             std::vector<std::string> arguments)
        : serve_(serve),
          template_(std::move(templateContext)),
          wanted_(sessions),
          openLimit_(open),
          arguments_(std::move(arguments)) {}

    // Serves one accepted connection on a thread of its own, or closes it when too many are open.
    void start(int descriptor, KivTestTransport transport) {
        _joinEnded();
        std::lock_guard<std::mutex> lock(mutex_);
        if (open_ >= openLimit_) {
            using ::kiv_testing::serving::kivTestServingLogLine;
            kivTestServingLogLine("kiv_test_server: a connection beyond %d open ones was closed", openLimit_);
            ::kiv_testing::serving::kivTestServingClose(descriptor, transport);
            return;
        }
        const uint64_t id = ++started_;
        try {
            running_.emplace(id, std::thread([this, descriptor, transport, id] { _serve(descriptor, transport, id); }));
        } catch (const std::system_error& e) {
            // No thread to serve it (a limit reached): the connection goes unanswered, the rest go on.
            ::kiv_testing::serving::kivTestServingLogLine("kiv_test_server: a connection was closed: %s", e.what());
            ::kiv_testing::serving::kivTestServingClose(descriptor, transport);
            return;
        }
        ++open_;
    }
    // Waits until the wanted number of sessions ended; the first failure's status, else 0.
    int wait() {
        std::unique_lock<std::mutex> lock(mutex_);
        ended_.wait(lock, [this] { return ran_ >= wanted_; });
        std::vector<std::thread> threads;
        for (auto& [id, thread] : running_) {
            threads.push_back(std::move(thread));
        }
        running_.clear();
        lock.unlock();
        _joinEnded();
        // A session thread that still runs is a further connection of a bonded session that has
        // handed its transport on, or one that came too late; each ends by itself.
        for (std::thread& thread : threads) {
            thread.join();
        }
        return status_;
    }

private:
    void _serve(int descriptor, KivTestTransport transport, uint64_t id) {
        KivTestServingContext context = template_;
        context.descriptor = descriptor;
        context.transport = transport;
        const int status = !arguments_.empty() && transport == KivTestTransport::TCP
                               ? serveInProcessOfItsOwn(arguments_, descriptor)
                               : serve_(context);
        std::lock_guard<std::mutex> lock(mutex_);
        --open_;
        // The next start or the wait joins this thread; it only returns from here on.
        auto self = running_.find(id);
        if (self != running_.end()) {
            endedThreads_.push_back(std::move(self->second));
            running_.erase(self);
        }
        // A connection that joined a bonded session is no session of its own.
        if (status == ::kiv_testing::serving::SECONDARY_CHANNEL_BOUND) {
            return;
        }
        if (status_ == 0) {
            status_ = status;
        }
        ++ran_;
        ended_.notify_all();
    }
    void _joinEnded() {
        std::vector<std::thread> ended;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            ended.swap(endedThreads_);
        }
        for (std::thread& thread : ended) {
            thread.join();
        }
    }

    KivTestServingFunction serve_;
    const KivTestServingContext template_;
    const int wanted_;
    const int openLimit_;
    const std::vector<std::string> arguments_;
    std::mutex mutex_;
    std::condition_variable ended_;
    std::map<uint64_t, std::thread> running_;
    std::vector<std::thread> endedThreads_;
    uint64_t started_ = 0;
    int open_ = 0;
    int ran_ = 0;
    int status_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
    std::string operation;
    std::string area;
    std::string users;
    std::string connections = "1";
    std::string timeout = "10";
    std::string listen = "tcp";
    std::string maximum = "16";
    std::string bonded = "0";
    std::string report;
    std::string tlsCertificate;
    std::string tlsKey;
    std::string serverKey;
    std::string serverCertificate;
    std::string chain;
    std::string caCertificate;
    std::string servedConnection;
    std::string listeningProcess;
    std::string exchanged;
    bool bareServerKey = false;
    bool homeIsolation = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--bare-server-key") == 0) {
            bareServerKey = true;
            continue;
        }
        if (std::strcmp(argv[i], "--home-isolation") == 0) {
            homeIsolation = true;
            continue;
        }
        if (option(argv[i], "--serve-connection", servedConnection) ||
            option(argv[i], "--listening-process", listeningProcess) ||
            option(argv[i], "--exchange-after-list-check", exchanged)) {
            continue;
        }
        if (!option(argv[i], "--operation", operation) && !option(argv[i], "--area", area) &&
            !option(argv[i], "--users", users) && !option(argv[i], "--connections", connections) &&
            !option(argv[i], "--timeout", timeout) && !option(argv[i], "--listen", listen) &&
            !option(argv[i], "--max-connections", maximum) && !option(argv[i], "--bonded", bonded) &&
            !option(argv[i], "--report", report) && !option(argv[i], "--tls-certificate", tlsCertificate) &&
            !option(argv[i], "--tls-key", tlsKey) && !option(argv[i], "--server-key", serverKey) &&
            !option(argv[i], "--server-certificate", serverCertificate) &&
            !option(argv[i], "--certificate-chain", chain) && !option(argv[i], "--ca-certificate", caCertificate)) {
            std::fprintf(stderr, "kiv_test_server: unknown argument %s\n", argv[i]);
            return 2;
        }
    }
    const auto serve = ::kiv_testing::serving::kivTestServingFunction(operation);
    const int count = std::atoi(connections.c_str());
    const int open = std::atoi(maximum.c_str());
    if (serve == nullptr || area.empty() || users.empty() || count < 1 || open < 1) {
        std::fprintf(stderr, "kiv_test_server: usage: --operation=NAME --area=DIR --users=FILE\n");
        return 2;
    }
    if (!exchanged.empty()) {
        const std::vector<std::string> names = split(exchanged);
        if (names.size() != 2 || names[0].empty() || names[1].empty()) {
            std::fprintf(stderr, "kiv_test_server: --exchange-after-list-check takes PATH,OTHER\n");
            return 2;
        }
        exchangedOne = names[0];
        exchangedOther = names[1];
        ::_kiv::driver::transfer::session::KivdTransferSessionOperationHandler::setFilesFromListCheckedHook(
            &exchangeAfterListCheck);
    }
    const bool ownProcess = !servedConnection.empty();
    // Told to end (the listening process gone, or a signal of its own), a session ends in order.
    if (ownProcess && !::kiv_testing::serving::kivTestServingStopOnTermination(std::atoi(servedConnection.c_str()))) {
        return 2;
    }
    if (ownProcess && !::kiv_testing::serving::kivTestServingEndWithTheListeningProcess(
                          static_cast<pid_t>(std::atol(listeningProcess.c_str())))) {
        return 2;
    }
    // What the serving side creates takes the process's umask, as a daemon's sessions take the one
    // their login applies: without it new entries kept the sender's bits, world-writable ones too.
    Luzo_umask_save();
    ::kiv_testing::serving::kivTestServingMapsLogins() = ::kiv_testing::KivFileAuthBackend(users).mapsSystemUsers();
    if (ownProcess || ::kiv_testing::serving::kivTestServingMapsLogins()) {
        // A daemon's runtime with privilege separation. In a session's own process it lets the
        // session take on its login's system user (never root) and takes the operation's parameters
        // only after that: what the operation names is judged with the login's rights, not root's.
        // The listening process refuses every session it serves itself once authenticated (mapped
        // logins get processes of their own), before any operation's parameters are taken.
        ::kiv_testing::serving::kivTestServingOwnProcess() = ownProcess;
        ::_kiv::_rt::KivSystem::__init(true);
        ::_kiv::_rt::KivSystem::_setup(4, 0, false, 1, 1, false, false, true, false, "", "", -1, false, 0, false,
                                       16384, 16384);
    } else {
        ::_kiv::_rt::KivSystem::init();
        ::_kiv::_rt::KivSystem::setup(4, 0, false, 16384, 16384);
    }
    // The engine's log lines go to standard error through the writer that never holds a session;
    // standard output carries the listeners' lines alone. KIV_TEST_SERVER_LOG asks for every line.
    using ::kiv_testing::serving::kivTestServingLogEntry;
    static const LUZOLogging table = {&kivTestServingLogEntry, &kivTestServingLogEntry, &kivTestServingLogEntry,
                                      &kivTestServingLogEntry, &kivTestServingLogEntry, &kivTestServingLogEntry,
                                      &kivTestServingLogEntry, &kivTestServingLogEntry, &kivTestServingLogEntry};
    LUZOLogDisableStdout();
    LUZOLogSetCallbackLogging(&table);
    LUZOLogSetVerboseCallbackLogging(&table);
    if (std::getenv("KIV_TEST_SERVER_LOG") != nullptr) {
        LUZOLogSetLevel(LUZO_LOG_LEVEL_TRACE);
    }
    if (!serverKey.empty()) {
        try {
            ::_kiv::security::KivsKeyStore::setup(serverKey, serverCertificate, chain, caCertificate, "");
        } catch (const ::luzo::_rt::LuzoException& e) {
            std::fprintf(stderr, "kiv_test_server: the server key was not loaded: %s\n", e.what());
            return 2;
        }
        if (bareServerKey && !hasBareServerKey()) {
            std::fprintf(stderr, "kiv_test_server: %s.pub holds no RSA public key to offer\n", serverKey.c_str());
            return 2;
        }
        if (!::_kiv::security::KivsKeyStore::isServerKeysLoaded()) {
            std::fprintf(stderr, "kiv_test_server: %s holds no RSA server key with its certificate\n",
                         serverKey.c_str());
            return 2;
        }
    }

    KivTestServingContext context;
    context.usersFile = users;
    context.transportTimeout = static_cast<unsigned int>(std::atoi(timeout.c_str()));
    context.serverCertificateSecurity = !serverKey.empty();
    context.responder.addDocumentRootProperty("area", false, area, 2, homeIsolation, true, true, true, true);
    context.responder.setMaximumAuthenticationTries(3);
    context.bondedConnections = static_cast<uint16_t>(std::atoi(bonded.c_str()));
    context.reportFile = report;
    if (ownProcess) {
        context.descriptor = std::atoi(servedConnection.c_str());
        context.transport = KivTestTransport::TCP;
        // Further connections would reach the listening process, not this one.
        context.bondedConnections = 0;
        // As a daemon that switches users is configured: access is judged by the effective ids.
        context.responder.setUsePrivilegeSeparation(true);
        const int status = serve(context);
        ::_kiv::_rt::KivSystem::teardown();
        ::kiv_testing::serving::kivTestServingLogFlush(1000);
        std::fflush(nullptr);
        ::_exit(status == ::kiv_testing::serving::SECONDARY_CHANNEL_BOUND ? 0 : status);
    }
    // A login's system user is taken on by the whole process: sessions of mapped logins get one each.
    std::vector<std::string> ownProcessArguments;
    if (::kiv_testing::serving::kivTestServingMapsLogins()) {
        ownProcessArguments.assign(argv, argv + argc);
    }
    // The TCP port is known before any session starts: a bonded session's offer names it.
    const std::vector<std::string> transports = split(listen);
    int tcpListening = -1;
    for (const std::string& transport : transports) {
        if (transport == "tcp" && tcpListening < 0) {
            tcpListening = listenOnLoopback(context.tcpPort);
            if (tcpListening < 0) {
                std::perror("kiv_test_server: listen");
                return 2;
            }
        }
    }
    Sessions sessions(serve, context, count, open, ownProcessArguments);

    // Each listener accepts on a thread of its own for the life of the process.
    for (const std::string& transport : transports) {
        if (transport == "tcp") {
            const int listening = tcpListening;
            std::printf("PORT %u\n", context.tcpPort);
            std::thread([&sessions, listening] {
                for (;;) {
                    const int accepted = ::accept4(listening, nullptr, nullptr, SOCK_CLOEXEC);
                    if (accepted >= 0) {
                        sessions.start(accepted, KivTestTransport::TCP);
                    }
                }
            }).detach();
        } else if (transport == "ws" || transport == "wss") {
            const bool tls = transport == "wss";
            if (tls && (tlsCertificate.empty() || tlsKey.empty())) {
                std::fprintf(stderr, "kiv_test_server: wss needs --tls-certificate and --tls-key\n");
                return 2;
            }
            // The WebSocket layer binds the port itself and does not tell it; a port another test
            // took between the choice and the bind is chosen again.
            uint16_t port = 0;
            ws_instance* instance = nullptr;
            for (int attempt = 0; attempt < 5 && instance == nullptr; ++attempt) {
                port = ::kiv_testing::freeLoopbackPort(SOCK_STREAM);
                instance = port == 0 ? nullptr
                                     : ws_server_instance_init("127.0.0.1", 0, port, tls ? 1 : 0, 0, nullptr, nullptr,
                                                               tls ? tlsCertificate.c_str() : nullptr,
                                                               tls ? tlsKey.c_str() : nullptr, 0);
            }
            if (instance == nullptr) {
                std::fprintf(stderr, "kiv_test_server: the %s listener did not start\n", transport.c_str());
                return 2;
            }
            std::printf("%s %u\n", tls ? "WSS" : "WS", port);
            std::thread([&sessions, instance, tls] {
                for (;;) {
                    const int accepted = ws_accept(instance, nullptr, nullptr);
                    if (accepted >= 0) {
                        sessions.start(accepted, tls ? KivTestTransport::WSS : KivTestTransport::WS);
                    }
                }
            }).detach();
        } else if (transport == "qwtp") {
            sockaddr_in address = ::kiv_testing::loopbackAddress(0);
            qwtp_instance* instance = qwtp_server_instance_init2(reinterpret_cast<sockaddr*>(&address), 0, 0, 1);
            const int listening = instance == nullptr ? -1 : qwtp_new_socket(instance);
            // A client's --qwtp takes the port of its operand for the UDP and the logical port alike.
            unsigned short udpPort = 0;
            if (listening < 0 || qwtp_get_udp_port(listening, &udpPort) != 0 || qwtp_listen(listening, udpPort) != 0) {
                std::fprintf(stderr, "kiv_test_server: the qwtp listener did not start\n");
                return 2;
            }
            std::printf("QWTP %u %u\n", udpPort, udpPort);
            std::thread([&sessions, listening] {
                for (;;) {
                    const int accepted = qwtp_accept(listening);
                    if (accepted >= 0) {
                        sessions.start(accepted, KivTestTransport::QWTP);
                    }
                }
            }).detach();
        } else {
            std::fprintf(stderr, "kiv_test_server: unknown transport %s\n", transport.c_str());
            return 2;
        }
    }
    std::printf("READY\n");
    std::fflush(stdout);
    const int status = sessions.wait();
    ::_kiv::_rt::KivSystem::teardown();
    ::kiv_testing::serving::kivTestServingLogFlush(1000);
    // The listeners block in accept for ever; the process ends under them.
    std::fflush(nullptr);
    ::_exit(status);
}
