// The transports when the network around a session is not what it should be: a listener that must
// not be reachable on addresses it was not given, a peer killed or stopped in the middle of a
// transfer, a port where nothing listens, a forward that changes the server's port. The programs
// run against the test serving process with a user's default (encrypted) settings.

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "testing/kiv_loopback_port.h"
#include "testing/temp_dir.h"
#include "tests/kiv_change_attribute_program_test_support.h"
#include "tests/kiv_test_server_process.h"
#include "tests/kiv_tree_test_support.h"

namespace {

namespace fs = std::filesystem;
using kiv_testing::TestServerProcess;
using kiv_testing::chattr_program::Outcome;
using Environment = std::vector<std::pair<std::string, std::string>>;
using Clock = std::chrono::steady_clock;

const char* const PASSWORD = "s3cret";
const char* const SOCKET_IO_FAILED = "kivsync error: error in socket IO (code 10) [protocol=2.4.0]";
// Far below the transport time-out (180 seconds by default) that a dead peer used to cost, and
// far above what noticing one takes: a bound that tells the two apart on a loaded machine.
constexpr auto DEAD_PEER_BOUND = std::chrono::seconds(60);

std::string lastLine(const std::string& text) {
    std::string trimmed = text;
    while (!trimmed.empty() && trimmed.back() == '\n') trimmed.pop_back();
    const size_t at = trimmed.rfind('\n');
    return at == std::string::npos ? trimmed : trimmed.substr(at + 1);
}

double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// The local addresses of the sockets on a port, from the kernel's tables (TCP: the listening
// ones), as text: "127.0.0.1", "::", "0.0.0.0".
std::vector<std::string> boundAddresses(bool udp, uint16_t port) {
    std::vector<std::string> found;
    for (const bool six : {false, true}) {
        std::ifstream table(std::string("/proc/net/") + (udp ? "udp" : "tcp") + (six ? "6" : ""));
        std::string line;
        std::getline(table, line);
        while (std::getline(table, line)) {
            std::istringstream fields(line);
            std::string slot, local, remote, state;
            fields >> slot >> local >> remote >> state;
            const size_t colon = local.find(':');
            if (colon == std::string::npos || std::stoul(local.substr(colon + 1), nullptr, 16) != port) continue;
            if (!udp && state != "0A") continue;
            char text[INET6_ADDRSTRLEN] = "";
            if (six) {
                in6_addr address {};
                for (int word = 0; word < 4; ++word) {
                    address.s6_addr32[word] = static_cast<uint32_t>(std::stoul(local.substr(8 * word, 8), nullptr, 16));
                }
                inet_ntop(AF_INET6, &address, text, sizeof(text));
            } else {
                in_addr address {};
                address.s_addr = static_cast<uint32_t>(std::stoul(local.substr(0, colon), nullptr, 16));
                inet_ntop(AF_INET, &address, text, sizeof(text));
            }
            found.emplace_back(text);
        }
    }
    return found;
}

bool hasIpv6Loopback() {
    const int fd = ::socket(AF_INET6, SOCK_DGRAM, 0);
    if (fd < 0) return false;
    sockaddr_in6 address {};
    address.sin6_family = AF_INET6;
    address.sin6_addr = in6addr_loopback;
    const bool bound = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
    ::close(fd);
    return bound;
}

// What reaching [::1]:port gives: 0 when something answered, else the error. Over UDP one
// datagram goes and an answer or an ICMP refusal is awaited for two seconds.
int reachIpv6Loopback(bool udp, uint16_t port) {
    const int fd = ::socket(AF_INET6, udp ? SOCK_DGRAM : SOCK_STREAM, 0);
    if (fd < 0) return errno;
    sockaddr_in6 address {};
    address.sin6_family = AF_INET6;
    address.sin6_addr = in6addr_loopback;
    address.sin6_port = htons(port);
    int error = 0;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) {
        error = errno;
    } else if (udp) {
        const timeval wait = {2, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof(wait));
        char byte = 0;
        if (::send(fd, "x", 1, 0) != 1 || ::recv(fd, &byte, 1, 0) != 1) error = errno;
    }
    ::close(fd);
    return error;
}

// A TCP forward on 127.0.0.1 to a server port, as a container's port map or an SSH tunnel makes
// one: connections to port() reach the server from another port. One thread carries every
// connection, one after another.
class TcpForward {
public:
    explicit TcpForward(uint16_t serverPort) : serverPort_(serverPort) {
        listening_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address = kiv_testing::loopbackAddress(0);
        socklen_t length = sizeof(address);
        if (listening_ < 0 || ::bind(listening_, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
            ::listen(listening_, 8) != 0 ||
            ::getsockname(listening_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
            throw std::runtime_error("the forward did not listen");
        }
        port_ = ntohs(address.sin_port);
        thread_ = std::thread([this] { run(); });
    }
    ~TcpForward() {
        stop_ = true;
        thread_.join();
        ::close(listening_);
    }
    TcpForward(const TcpForward&) = delete;
    TcpForward& operator=(const TcpForward&) = delete;
    uint16_t port() const { return port_; }

private:
    void run() {
        while (!stop_) {
            pollfd waiting = {listening_, POLLIN, 0};
            if (::poll(&waiting, 1, 100) <= 0) continue;
            const int client = ::accept(listening_, nullptr, nullptr);
            if (client < 0) continue;
            const int server = ::socket(AF_INET, SOCK_STREAM, 0);
            sockaddr_in address = kiv_testing::loopbackAddress(serverPort_);
            if (server >= 0 && ::connect(server, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0) {
                carry(client, server);
            }
            if (server >= 0) ::close(server);
            ::close(client);
        }
    }
    // Both ways until either side ends or the forward stops.
    void carry(int a, int b) {
        char buffer[65536];
        while (!stop_) {
            pollfd ends[2] = {{a, POLLIN, 0}, {b, POLLIN, 0}};
            if (::poll(ends, 2, 100) <= 0) continue;
            for (int i = 0; i < 2; ++i) {
                if ((ends[i].revents & (POLLIN | POLLHUP | POLLERR)) == 0) continue;
                const ssize_t n = ::read(ends[i].fd, buffer, sizeof(buffer));
                if (n <= 0) return;
                for (ssize_t done = 0; done < n;) {
                    const ssize_t w = ::write(ends[1 - i].fd, buffer + done, static_cast<size_t>(n - done));
                    if (w <= 0) return;
                    done += w;
                }
            }
        }
    }

    uint16_t serverPort_ = 0;
    uint16_t port_ = 0;
    int listening_ = -1;
    std::atomic<bool> stop_ {false};
    std::thread thread_;
};

// While alive, standard error goes to a file, and so does that of a process started meanwhile,
// for as long as that process lives.
class StandardErrorToFile {
public:
    explicit StandardErrorToFile(const std::string& path) {
        std::fflush(stderr);
        saved_ = ::dup(2);
        FILE* file = std::fopen(path.c_str(), "w");
        if (saved_ < 0 || file == nullptr) throw std::runtime_error("standard error");
        ::dup2(::fileno(file), 2);
        std::fclose(file);
    }
    ~StandardErrorToFile() {
        std::fflush(stderr);
        ::dup2(saved_, 2);
        ::close(saved_);
    }
    StandardErrorToFile(const StandardErrorToFile&) = delete;
    StandardErrorToFile& operator=(const StandardErrorToFile&) = delete;

private:
    int saved_ = -1;
};

enum class Transport { TCP, WS, WSS, QWTP };

// A home of the test's own with the default settings; the serving process holds a server key and
// a WebSocket TLS certificate under authorities the configuration trusts.
class TransportFaults : public kiv_testing::TempDirTest {
protected:
    void SetUp() override {
        area = tmp.file("area");
        fs::create_directories(area);
        users = tmp.write("users", kiv_testing::testServerUserLine(area));
        keys = kiv_testing::makeTestServerKeys(tmp);
        // OpenSSL's per-thread state of a WebSocket service thread still ending at exit.
        suppressions = tmp.write("lsan.supp", "leak:libcrypto.so\n");
        tls = kiv_testing::makeTestTlsCertificate(tmp, kiv_testing::pki::KeyKind::RSA_2048);
        configuration = tmp.write("kivsync.conf", kiv_testing::servedClientConfiguration(keys) +
                                                      "WSSCACertificateFile " + tls.caCertificate + "\n");
    }
    std::unique_ptr<TestServerProcess> serve(const std::string& listen, std::vector<std::string> more = {}) {
        std::vector<std::string> options = keys.arguments();
        options.push_back("--listen=" + listen);
        const std::vector<std::string> certificate = tls.arguments();
        options.insert(options.end(), certificate.begin(), certificate.end());
        options.insert(options.end(), more.begin(), more.end());
        return std::make_unique<TestServerProcess>("transfer", area, users, 1, options);
    }
    // kivsync -a with the configuration; REMOTE in an operand becomes alice@127.0.0.1:port.
    std::vector<std::string> kivsyncArguments(uint16_t port, std::vector<std::string> operands,
                                              std::vector<std::string> options) const {
        std::vector<std::string> out = {"--config-file=" + configuration, "-a"};
        out.insert(out.end(), options.begin(), options.end());
        for (std::string& operand : operands) {
            if (operand.rfind("REMOTE", 0) == 0) operand = "alice@127.0.0.1:" + std::to_string(port) + operand.substr(6);
            out.push_back(operand);
        }
        return out;
    }
    Environment environment() const {
        return {{"KIV_PASSWORD", PASSWORD}, {"LSAN_OPTIONS", "suppressions=" + suppressions}};
    }
    pid_t startKivsync(uint16_t port, std::vector<std::string> operands, std::vector<std::string> options = {}) const {
        return kiv_testing::chattr_program::startProgram(KIVSYNC_PROGRAM, "kivsync", tmp.path(),
                                                         kivsyncArguments(port, std::move(operands), std::move(options)),
                                                         environment());
    }
    Outcome kivsync(uint16_t port, std::vector<std::string> operands, std::vector<std::string> options = {}) const {
        return kiv_testing::chattr_program::finishProgram(startKivsync(port, std::move(operands), std::move(options)),
                                                          tmp.path());
    }
    std::string record() const { return kiv_testing::TempDir::read(tmp.file(".kiv.out")); }
    void expectSucceeded(const Outcome& outcome) const {
        EXPECT_EQ(outcome.status, 0) << outcome.err;
        EXPECT_NE(lastLine(record()).find("EXIT 0 REASON 0000"), std::string::npos) << record();
    }
    // Waits until a regular file under dir holds bytes: data has crossed.
    static bool waitForBytes(const std::string& dir) {
        const auto until = Clock::now() + std::chrono::seconds(60);
        while (Clock::now() < until) {
            std::error_code ignored;
            for (auto it = fs::recursive_directory_iterator(dir, ignored); it != fs::recursive_directory_iterator();
                 it.increment(ignored)) {
                if (it->is_regular_file(ignored) && it->file_size(ignored) > 0) return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }

    std::string area;
    std::string users;
    std::string suppressions;
    std::string configuration;
    kiv_testing::TestServerKeys keys;
    kiv_testing::TestTlsCertificate tls;
};

// A serving side told to listen on 127.0.0.1 listens there and nowhere else, on every transport:
// the kernel shows its socket on that address alone, and the IPv6 loopback is refused.
TEST_F(TransportFaults, EveryListenerIsBoundToTheAddressItWasGivenOnly) {
    auto server = serve("tcp,ws,wss,qwtp");
    struct Case {
        const char* name;
        bool udp;
        uint16_t port;
    };
    const std::vector<Case> cases = {{"tcp", false, server->port()},
                                     {"ws", false, server->wsPort()},
                                     {"wss", false, server->wssPort()},
                                     {"qwtp", true, server->qwtpUdpPort()}};
    const bool six = hasIpv6Loopback();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NE(c.port, 0);
        EXPECT_EQ(boundAddresses(c.udp, c.port), std::vector<std::string> {"127.0.0.1"});
        if (six) {
            EXPECT_EQ(reachIpv6Loopback(c.udp, c.port), ECONNREFUSED);
        }
    }
}

enum class Direction { PUSH, PULL };

struct KillCase {
    const char* name;
    Direction direction;
};

class QwtpDeadPeer : public TransportFaults, public ::testing::WithParamInterface<KillCase> {
protected:
    // The tree of a push (src/ here) or of a pull (src/ in the document area), with one file
    // large enough that the transfer, held to 2 MB/s, is under way for seconds.
    void makeTree() {
        kiv_testing::tree::makeSource(tmp);
        tmp.write("src/huge.bin", kiv_testing::tree::pseudoRandomBytes(16 * 1048576, 3));
        if (GetParam().direction == Direction::PULL) {
            fs::copy(tmp.file("src"), area + "/src", fs::copy_options::recursive | fs::copy_options::copy_symlinks);
        }
        fs::create_directories(tmp.file("back"));
    }
    std::vector<std::string> operands() const {
        return GetParam().direction == Direction::PUSH ? std::vector<std::string> {"src/", "REMOTE:dst/"}
                                                       : std::vector<std::string> {"REMOTE:src/", "back/"};
    }
    // The tree the transfer reads, and where its bytes land.
    std::string source() const { return GetParam().direction == Direction::PUSH ? tmp.file("src") : area + "/src"; }
    std::string destination() const {
        return GetParam().direction == Direction::PUSH ? area + "/dst" : tmp.file("back");
    }
    void expectRerunExact() {
        auto again = serve("qwtp");
        expectSucceeded(kivsync(again->qwtpPort(), operands(), {"--qwtp"}));
        kiv_testing::tree::expectSameTree(source(), destination());
        EXPECT_EQ(again->wait(), 0);
    }
};

// kill -9 of the serving side in the middle of the transfer: the client fails as over TCP, with
// an I/O failure (exit 10), soon, not after its transport time-out; a rerun then copies exactly.
TEST_P(QwtpDeadPeer, TheClientEndsSoonAfterTheServingSideIsKilled) {
    makeTree();
    auto server = serve("qwtp");
    const pid_t client = startKivsync(server->qwtpPort(), operands(), {"--qwtp", "--bwlimit=2M"});
    ASSERT_TRUE(waitForBytes(GetParam().direction == Direction::PUSH ? area : tmp.file("back")));
    const auto killed = Clock::now();
    server->kill();
    const Outcome outcome = kiv_testing::chattr_program::finishProgram(client, tmp.path());
    const double seconds = secondsSince(killed);
    std::printf("the client ended %.2f s after the serving side was killed (%s)\n", seconds, GetParam().name);
    RecordProperty("client_end_seconds", std::to_string(seconds));
    EXPECT_LT(seconds, std::chrono::duration<double>(DEAD_PEER_BOUND).count());
    EXPECT_EQ(outcome.status, 10) << outcome.err;
    EXPECT_EQ(lastLine(outcome.err), SOCKET_IO_FAILED) << outcome.err;
    expectRerunExact();
}

// kill -9 of the client in the middle of the transfer: the serving side ends the session soon,
// long before its own transport time-out (set to 180 seconds here), and a rerun copies exactly.
TEST_P(QwtpDeadPeer, TheServingSideEndsSoonAfterItsClientIsKilled) {
    makeTree();
    auto server = serve("qwtp", {"--timeout=180"});
    const pid_t client = startKivsync(server->qwtpPort(), operands(), {"--qwtp", "--bwlimit=2M"});
    ASSERT_TRUE(waitForBytes(GetParam().direction == Direction::PUSH ? area : tmp.file("back")));
    const auto killed = Clock::now();
    ::kill(client, SIGKILL);
    kiv_testing::chattr_program::finishProgram(client, tmp.path());
    const int status = server->waitAtMost(120);
    const double seconds = secondsSince(killed);
    std::printf("the serving side ended %.2f s after the client was killed (%s)\n", seconds, GetParam().name);
    RecordProperty("server_end_seconds", std::to_string(seconds));
    EXPECT_LT(seconds, std::chrono::duration<double>(DEAD_PEER_BOUND).count());
    EXPECT_NE(status, -1) << "the serving side had to be stopped";
    expectRerunExact();
}

// SIGTERM or SIGINT to the client in the middle of the transfer, which runs unlimited, so that in a
// pull the serving side's sends wait for room when the client stops reading: the client's orderly
// close reaches the serving side, which ends the session at once rather than at its own transport
// time-out (60 seconds here); a rerun then copies exactly.
TEST_P(QwtpDeadPeer, TheServingSideEndsWithItsClientStoppedBySignal) {
    for (const int signal : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(signal == SIGTERM ? "SIGTERM" : "SIGINT");
        // Long enough that the signal comes while the bytes still flow.
        tmp.write("src/larger.bin", kiv_testing::tree::pseudoRandomBytes(64 * 1048576, 7));
        makeTree();
        auto server = serve("qwtp", {"--timeout=60"});
        // A program keeps a signal ignored that was ignored when it started, as SIGINT is in a
        // job a shell started in the background: the client starts with the signal's default.
        struct sigaction given {};
        struct sigaction byDefault {};
        byDefault.sa_handler = SIG_DFL;
        ::sigaction(signal, &byDefault, &given);
        const pid_t client = startKivsync(server->qwtpPort(), operands(), {"--qwtp"});
        ::sigaction(signal, &given, nullptr);
        ASSERT_TRUE(waitForBytes(GetParam().direction == Direction::PUSH ? area : tmp.file("back")));
        ::kill(client, signal);
        const Outcome outcome = kiv_testing::chattr_program::finishProgram(client, tmp.path());
        EXPECT_NE(outcome.status, 0) << "the transfer ended before the signal came";
        // Half the serving side's time-out: a session ended by its time-out cannot pass.
        EXPECT_NE(server->waitAtMost(30), -1) << "the serving side kept the session until it had to be stopped";
        expectRerunExact();
        for (const std::string& tree : {tmp.file("src"), tmp.file("back"), area}) fs::remove_all(tree);
        fs::create_directories(area);
    }
}

INSTANTIATE_TEST_SUITE_P(Transfers, QwtpDeadPeer,
                         ::testing::Values(KillCase {"Push", Direction::PUSH}, KillCase {"Pull", Direction::PULL}),
                         [](const ::testing::TestParamInfo<KillCase>& info) { return info.param.name; });

// A QwTP connect to a UDP port where nothing listens is refused at once, with the words a TCP
// connect uses, under the default transport time-out.
TEST_F(TransportFaults, AQwtpConnectToAPortWhereNothingListensIsRefusedAtOnce) {
    kiv_testing::tree::makeSource(tmp);
    const uint16_t port = kiv_testing::freeLoopbackPort(SOCK_DGRAM);
    ASSERT_NE(port, 0);
    const auto start = Clock::now();
    const Outcome outcome = kivsync(port, {"src/", "REMOTE:dst/"}, {"--qwtp"});
    const double seconds = secondsSince(start);
    std::printf("the connect to a closed UDP port ended after %.2f s\n", seconds);
    RecordProperty("refused_connect_seconds", std::to_string(seconds));
    EXPECT_LT(seconds, std::chrono::duration<double>(DEAD_PEER_BOUND).count());
    EXPECT_EQ(outcome.status, 10) << outcome.err;
    EXPECT_NE(outcome.err.find("port " + std::to_string(port) + ": Connection refused"), std::string::npos)
        << outcome.err;
    EXPECT_EQ(lastLine(outcome.err), SOCKET_IO_FAILED);
    EXPECT_FALSE(fs::exists(area + "/dst"));
}

// An encrypted session's GCM tags cover the server's port as each side sees it, so a forward that
// changes the port (a container's port map, an SSH tunnel) fails every session under GCM (the
// default); both sides say so, rather than only that the set-up failed. A cipher whose MAC does not
// cover the port goes through the same forward.
TEST_F(TransportFaults, AnEncryptedSessionThroughAPortChangingForwardSaysWhatHappened) {
    const std::string line =
        "The serving side could not verify this session's messages: a port forward between client and server "
        "changes the port the session is bound to.";
    kiv_testing::tree::makeSource(tmp);
    {
        const std::string serverErrors = tmp.file("server.err");
        std::unique_ptr<TestServerProcess> server;
        {
            StandardErrorToFile capture(serverErrors);
            server = serve("tcp");
        }
        TcpForward forward(server->port());
        const Outcome outcome = kivsync(forward.port(), {"src/", "REMOTE:dst/"});
        EXPECT_EQ(outcome.status, 255) << outcome.err;
        EXPECT_NE(outcome.err.find(line + "\n"), std::string::npos) << outcome.err;
        EXPECT_EQ(server->waitAtMost(60), 3) << "the session was not negotiated";
        EXPECT_NE(kiv_testing::TempDir::read(serverErrors).find(line), std::string::npos)
            << kiv_testing::TempDir::read(serverErrors);
        EXPECT_FALSE(fs::exists(area + "/dst"));
    }
    configuration = tmp.write("kivsync.conf", kiv_testing::servedClientConfiguration(keys) +
                                                  "AcceptableCryptMethod AES256/CBC/HMAC\n");
    auto server = serve("tcp");
    TcpForward forward(server->port());
    const Outcome outcome = kivsync(forward.port(), {"src/", "REMOTE:dst/"});
    expectSucceeded(outcome);
    EXPECT_EQ(outcome.err.find(line), std::string::npos) << outcome.err;
    kiv_testing::tree::expectSameTree(tmp.file("src"), area + "/dst");
    EXPECT_EQ(server->wait(), 0);
}

}  // namespace
