/*
 * The fixture joins a client session and a serving session and records what each does. SetUp makes
 * channels, intercepters and operations anew, a serve method starts the serving half on `server`,
 * a client method builds the other half, and negotiateClient drives it on the test's thread. The
 * outcome of the serving thread lands in `served`, which has no lock, so finishServing must join
 * before it is read. The intercepters guard their lists with a mutex, but their settings are plain
 * fields to fill in before negotiation starts. SessionEndPoint and Listener are separate helpers
 * that the fixture itself does not use.
 */
#pragma once

// Two real halves of a session for the facade tests: a client KivpSession and a serving
// KivpServerSession on a thread of its own, over the loop-back channel or a TCP connection on
// 127.0.0.1, each with a recording negotiation intercepter and a test operation. Header-only,
// for the session's test binary.

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "node/kivn_end_point.h"
#include "protocol/messages/kivp_exception.h"
#include "protocol/messages/kivp_message.h"
#include "protocol/session/kivp_server_session.h"
#include "protocol/session/kivp_session.h"
#include "protocol/session/kivp_session_channel_default_handler.h"
#include "protocol/session/kivp_session_handler.h"
#include "protocol/session/kivp_session_identifier.h"
#include "protocol/session/kivp_session_negotiation_intercepter.h"
#include "protocol/session/kivp_session_properties.h"
#include "protocol/session/kivp_session_secondary_channel_cluster.h"
#include "protocol/session/kivp_string.h"
#include "protocol/session/records/kivn_initiator_properties.h"
#include "runtime/std/kiv_std_signal.h"
#include "security/interaction/handler/kivp_event_handlers.h"
#include "security/interaction/kivp_notification_events.h"
#include "security/interaction/kivp_question_events.h"
#include "security/interaction/listener/kivp_event_listeners.h"
#include "security/kivs_key_store.h"
#include "security/kivs_utility.h"
#include "testing/auth_backend/kiv_file_auth_backend.h"
#include "testing/kiv_test_system.h"
#include "testing/kivd_test_driver.h"
#include "testing/kivp_memory_filter.h"
#include "testing/pki_fixture.h"
#include "testing/temp_dir.h"
#include "transport/kivt_local_loopback.h"
#include "transport/kivt_tcp_pair_test.h"

namespace kiv_testing::facade {

using namespace _kiv::proto;
namespace pki = kiv_testing::pki;

inline constexpr uint8_t PLAIN = 1;
inline constexpr uint8_t AES_CBC = 2;
inline constexpr uint8_t SHA256 = 6;
// The plain text: SetUp writes its SHA-256 digest to the users file, and tests hand this value to
// the prompts.
inline constexpr const char* PASSWORD = "s3cret";

// One hook call as the intercepter saw it.
struct Hook {
    std::string name;
    int phase;
    // The flag as the session passed it to the hook. The checks in `after` and in the tests read
    // it as "this message carries the operation".
    bool carrying;
    // This and `response` are both false for a null message and for other kinds, such as a hello.
    bool request;
    bool response;
};

// Records every hook with its phase and flag; the serving one reads the user name's text from
// its bytes once the hello is taken, as an operation's intercepter does.
class RecordingIntercepter : public KivpSessionNegotiationIntercepter {
public:
    explicit RecordingIntercepter(bool serving) : serving_(serving) {}
    void exportViaIPCIOFilter(_kiv::ipc::KivInterProcessIOFilter*) override {}
    void importViaIPCIOFilter(_kiv::ipc::KivInterProcessIOFilter*) override {}
    void setSessionHandler(KivpSessionHandler* handler) override { handler_ = handler; }
    unsigned char getApplicationType() override { return 1; }
// Each hook first calls `edit`, so a change made by the test is in place before the message is
// recorded and acted on. `edit` runs without the mutex held, so it may itself call phases() or
// all(). `#Name` turns the method's name into text, which is the string that tests and `raiseAt`
// compare with. If `edit` throws, the hook is not recorded.
#define KIVP_RECORD_HOOK_(Name)                                                                           \
    int Name(KivpSessionProperties* p, int phase, msg::KivpMessage* m, bool carrying) override {       \
        if (edit) {                                                                                    \
            edit(#Name, phase, m);                                                                     \
        }                                                                                              \
        record(#Name, phase, m, carrying);                                                             \
        after(#Name, p, phase, m, carrying);                                                                      \
        return 0;                                                                                      \
    }
    KIVP_RECORD_HOOK_(onNextMessage)
    KIVP_RECORD_HOOK_(onComplete)
    KIVP_RECORD_HOOK_(onCompleted)
    KIVP_RECORD_HOOK_(onFail)
    KIVP_RECORD_HOOK_(onFailed)
    KIVP_RECORD_HOOK_(onNotify)
    KIVP_RECORD_HOOK_(onNotified)
#undef KIVP_RECORD_HOOK_
    int validate(KivpSessionProperties*, int phase) override {
        std::lock_guard<std::mutex> lock(mutex_);
        // Kept as text with the phase, such as "validate 2", in a list apart from the hooks.
        checks.push_back("validate " + std::to_string(phase));
        return 0;
    }
    int setup(KivpSessionProperties*, int phase) override {
        std::lock_guard<std::mutex> lock(mutex_);
        checks.push_back("setup " + std::to_string(phase));
        return 0;
    }

    std::vector<int> phases() const {
        std::lock_guard<std::mutex> lock(mutex_);
        std::vector<int> out;
        for (const Hook& h : hooks) {
            out.push_back(h.phase);
        }
        return out;
    }
    std::vector<Hook> all() const {
        std::lock_guard<std::mutex> lock(mutex_);
        // Returns a copy made under the lock, so a caller can walk through it while the session's
        // thread adds more hooks.
        return hooks;
    }
    // The operation this side negotiates with the session, and the answer it gets.
    kiv_testing::KivpTestOperationHandler* operation = nullptr;
    // Handed with operationReason to the operation when its answer is due. Setting it to false
    // leaves the negotiation itself successful and makes validation of the operation raise.
    bool operationEstablished = true;
    uint16_t operationReason = 0;
    // Lets a test change or add to what goes on the wire (a scripted peer).
    std::function<void(const std::string&, int, msg::KivpMessage*)> edit;
    // Raised by the next hook of that name.
    std::string raiseAt;
    // While a session may still call hooks, read this through all() or phases(), which take the
    // lock.
    std::vector<Hook> hooks;
    // There is no locking reader for this list, so the serving thread has to be joined before a
    // test looks at it.
    std::vector<std::string> checks;
    KivpSessionHandler* handler_ = nullptr;

private:
    void record(const char* name, int phase, msg::KivpMessage* m, bool carrying) {
        std::lock_guard<std::mutex> lock(mutex_);
        // The entry is added before the possible raise below, so a hook that raises still shows up
        // in the list.
        hooks.push_back({name, phase, carrying, m != nullptr && m->isRequest(), m != nullptr && m->isResponse()});
        // The name is not cleared here, so as long as it is set, each hook with that name raises.
        // The lock is released as the exception leaves.
        if (raiseAt == name) {
            throw luzo::_rt::LuzoIllegalStateException("kiv_testing::facade::RecordingIntercepter", __LINE__,
                                                       "raised by the test");
        }
    }
    void after(const std::string& name, KivpSessionProperties* p, int phase, msg::KivpMessage* m, bool carrying) {
        // The operation has its answer once the response that carries its parameters went by.
        const bool answered = serving_ ? name == "onCompleted" : name == "onNotified";
        // The same response is seen at different moments: the serving side sends it and acts on
        // onCompleted, the client receives it and acts on onNotified. Requests and messages
        // without the operation are passed over, so the operation is not answered too early. The
        // mutex is not held during this call.
        if (operation != nullptr && carrying && answered && m != nullptr && m->isResponse()) {
            operation->_onNegotiated(operationEstablished, operationReason);
        }
        // The name comes as counted bytes, so the text is built from pointer and length and needs
        // no terminating zero: "alice" is read as 5 bytes. Without a name in the properties
        // nothing is set.
        if (serving_ && name == "onNotified" && phase == 2 && p != nullptr) {
            if (const KivpString* user = p->getUsernameBytes()) {
                p->setUsername(std::string(reinterpret_cast<const char*>(user->getBytesPtr()), user->getLength()));
            }
        }
    }
    bool serving_;
    // Mutable because the const readers have to lock it too.
    mutable std::mutex mutex_;
};

// Answers the pass phrase questions from its list.
class Passphrases : public interaction::handler::KivpPassphraseInputEventHandler {
public:
    // Used from the front, one for each question. A test fills it before the client negotiates.
    std::vector<std::string> answers;

protected:
    interaction::KivpPassphraseInputEventResponse* _createPerform(const interaction::KivpPassphraseInputEvent&) override {
        // Once the list is used up the handler returns null and gives no answer.
        if (answers.empty()) {
            return nullptr;
        }
        // This has to be a copy: erasing the first element would leave a reference to it invalid.
        const std::string answer = answers.front();
        answers.erase(answers.begin());
        return interaction::KivpPassphraseInputEventResponse::createInstance(answer);
    }
};

// Turns the client's negotiation events into short strings that a test can compare as one list.
// Reasons appear in decimal, so 0x9008 gives "failed 36872". Closing and aborting add nothing, so
// ending a session does not change the list.
class SessionEvents : public interaction::listener::KivpSessionEventListener {
public:
    void onNegotiating(const interaction::KivpSessionEvent&) override { calls.push_back("negotiating"); }
    void onNegotiated(const interaction::KivpSessionEvent& e) override {
        calls.push_back("negotiated " + std::to_string(e.getReason()));
    }
    void onNegotiationFailed(const interaction::KivpSessionEvent& e) override {
        calls.push_back("failed " + std::to_string(e.getReason()));
    }
    void onClosed(const interaction::KivpSessionEvent&) override {}
    void onAborted(const interaction::KivpSessionEvent&) override {}
    std::vector<std::string> calls;
};

// A serving application that asks for no authentication.
class AnonymousBackEnd : public kiv_testing::KivFileAuthBackend {
public:
    explicit AnonymousBackEnd(const std::string& users) : KivFileAuthBackend(users, {1}) {}
    // Returning true says that the query worked; the answer itself is in the two flags, which tell
    // the session that no login is required.
    bool querySchemes(bool* required, bool* localHashedAccess) override {
        *required = false;
        *localHashedAccess = false;
        return true;
    }
};

// An end point whose session is a facade the test holds: the registry and the joining
// connections reach the session through it.
class SessionEndPoint : public _kiv::node::KivnEndPoint {
public:
    // The session is not owned. Without one the identifier is null, and the two calls for
    // secondary channels must not be made, because they go straight to the session.
    explicit SessionEndPoint(KivpSession* session = nullptr, uint8_t type = 1) : session(session), type(type) {}
    KivpSession* session;
    uint8_t type;
    // Set to override the session's identifier.
    KivpSessionIdentifier* identifier = nullptr;

    // The overrides below are mostly empty or return fixed values. Only the identifier and the two
    // calls for secondary channels reach the session.
    uint8_t getType() const override { return type; }
    uint16_t getSequence() const override { return 0; }
    void execute() override {}
    void start() override {}
    void shutdown() override {}
    bool isWorking() override { return false; }
    uint16_t getExitCode() override { return 0; }
    void abort(uint16_t, const _kiv::node::KivnAbortOptions&) override {}
    void onAbort(uint16_t, const _kiv::node::KivnAbortOptions&) override {}
    void onCreated() override {}
    void exportViaIPCIOFilter(_kiv::ipc::KivInterProcessIOFilter*) override {}
    void importViaIPCIOFilter(_kiv::ipc::KivInterProcessIOFilter*) override {}
    void notifyQwtpCongestionMode(const std::string&) override {}
    void performPrivilegeSeparation() override {}
    void setupSessionAfterPrivilegeSeparation() override {}
    void performSessionNegotiationAfterPrivilegeSeparation() override {}
    void revertPrivilegeSeparation() override {}
    void createPerformProcessSeparation(int&) override {}
    int getChildProcessID() override { return 4321; }
    void onProcessSeparationFinished() override {}
    void onProcessSeparationAborted() override {}
    void waitForProcessTerminated() override {}
    void unbindTransport() override {}
    void closeTransport() override {}
    KivpSessionIdentifier* getSessionIdentifier() override {
        // The override wins, then the session's own identifier, then null when there is neither.
        return identifier != nullptr ? identifier : session != nullptr ? session->getIdentifier() : nullptr;
    }
    void waitForTransportBoundOnSecondaryChannelCluster() override {}
    bool bindTransportOnSecondaryChannels(_kiv::transport::KivtTxCtrlEndPoint* endPoint, uint16_t index,
                                          const void* encrypted, size_t encryptedLength, const void* mac,
                                          size_t macLength) override {
        // The session decides on the binding; its result and any exception pass through unchanged.
        return session->bindTransportOnSecondaryChannels(endPoint, index, encrypted, encryptedLength, mac, macLength);
    }
    void setupBoundTransportOnSecondaryChannels(uint16_t index) override {
        session->setupBoundTransportOnSecondaryChannels(index);
    }
    // Overriding one overload hides the others of that name in the base class; the using
    // declaration after this line makes them visible again.
    void _generateApplicationStatistics(bool) override {}
    using KivnEndPoint::_generateApplicationStatistics;
    void _onPostOperationPerformed() override {}
};

// A listening socket on 127.0.0.1 whose one connection a serving session negotiates.
class Listener {
public:
    // The port in the address stays 0, so the system picks a free one and tests do not compete for
    // a fixed number. getsockname then writes the chosen port back into the same structure.
    Listener() {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof(address);
        // The steps depend on each other and the chain stops at the first that fails, so `address`
        // holds a real port only if all of them succeeded.
        if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
            ::listen(fd_, 1) != 0 || ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
            throw std::runtime_error("listen");
        }
        // The socket address keeps the port in network byte order; callers of port() get it in
        // host order.
        port_ = ntohs(address.sin_port);
    }
    ~Listener() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
        // Closes the connection only while it still belongs to the listener. After forgetAccepted
        // the value is -1 and this step is skipped, so the descriptor is not closed twice.
        if (accepted_ >= 0) {
            ::close(accepted_);
        }
    }
    // A copy would close the same descriptors a second time.
    Listener(const Listener&) = delete;
    Listener& operator=(const Listener&) = delete;
    uint16_t port() const { return port_; }
    // Waits until a client connects. Only one accepted descriptor is remembered, so call this once
    // for each listener. A failure gives -1, which the destructor ignores.
    int accept() {
        accepted_ = ::accept(fd_, nullptr, nullptr);
        return accepted_;
    }
    // The accepted connection belongs to a session now, which closes it.
    void forgetAccepted() { accepted_ = -1; }

private:
    int fd_ = -1;
    int accepted_ = -1;
    uint16_t port_ = 0;
};

// The bytes of a message as it goes on the wire.
template <class M>
std::vector<uint8_t> wireOf(M& message) {
    // Fixing comes before sending and changes the message, which is why the parameter is not
    // const. The memory filter takes the place of a connection and collects the bytes, and the
    // caller gets its own copy of them.
    message._fix2send();
    kiv_testing::KivpMemoryFilter out;
    message.s_send(out.filter.get());
    return out.stage->sent;
}

inline void writeAll(int fd, const std::vector<uint8_t>& bytes) {
    // A short write counts as a failure as well as an error does. The assertion returns from this
    // function only, so a caller goes on after a failed write.
    ASSERT_EQ(::write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
}

// What the serving half's thread ended with.
struct ServingResult {
    // Set only when negotiate returned a session; after a failure it stays null.
    std::unique_ptr<KivpSession> session;
    std::string error;
    // Stays 0 for an exception that has no reason, so test `failed` and not this field to learn
    // whether the serving half failed.
    uint16_t reason = 0;
    bool failed = false;
    // Filled only when negotiation ended with KivpSecondaryChannelBoundException; -1 otherwise.
    int boundPid = -1;
};

// Holds everything a negotiation needs, so that a test only picks the transport and the
// properties. SetUp and TearDown may be called repeatedly within one test, always as a pair, to
// run several cases.
class FacadeTest : public kiv_testing::TempDirTest {
protected:
    void SetUp() override {
        ::kiv_testing::KivTestSystem::setUp();
        _kiv_std_signal_manager_clear_recorded_signal();
        // A SHA-256 digest has 32 bytes, which become 64 hexadecimal characters in the users file.
        std::vector<uint8_t> digest(32);
        _kiv::security::KivsUtility::calculateDigest("SHA-256", PASSWORD, std::strlen(PASSWORD), digest.data(),
                                                     digest.size());
        std::string hex;
        for (uint8_t b : digest) {
            // Two digits and the terminating zero. The format keeps a leading zero, so a byte of
            // 10 becomes "0a" and each byte takes the same width.
            char two[3];
            std::snprintf(two, sizeof(two), "%02x", b);
            hex += two;
        }
        // One line for the only known user: name, digest and a directory, separated by colons.
        // `users` keeps the path that the back ends are built with.
        users = tmp.write("users", "alice:" + hex + ":" + tmp.path() + "\n");
        loopback = std::make_unique<_kiv::transport::KivtLocalLoopbackChannel>();
        pair = std::make_unique<kiv_testing::KivtTcpPair>();
        clientIntercepter = std::make_unique<RecordingIntercepter>(false);
        serverIntercepter = std::make_unique<RecordingIntercepter>(true);
        events = std::make_unique<SessionEvents>();
        clientOperation = std::make_unique<kiv_testing::KivpTestOperationHandler>(0, 1);
        serverOperation = std::make_unique<kiv_testing::KivpTestOperationHandler>(0, 1);
        served = ServingResult();
        // The intercepters hold bare pointers to the operations, so they have to be set again each
        // time SetUp makes new ones.
        clientIntercepter->operation = clientOperation.get();
        serverIntercepter->operation = serverOperation.get();
    }
    void TearDown() override {
        // The join comes first because the thread still uses the channels and intercepters and
        // writes `served`. A test that an assertion ended early gets here with the thread running,
        // and destroying a joinable std::thread would end the process.
        if (server.joinable()) {
            server.join();
        }
        // Drops the serving session while the channel and the socket pair it was built on still
        // exist; the next SetUp replaces them.
        served = ServingResult();
        _kiv_std_signal_manager_clear_recorded_signal();
        ::kiv_testing::KivTestSystem::tearDown();
    }

    KivpSessionProperties* clientProperties() {
        // The properties point to the fixture's own prompt handler, so answers placed in `prompts`
        // later, but before negotiation, still count.
        auto* props = KivpSessionProperties::createInstance(1, nullptr, &prompts, node);
        props->addBlockCipherTransformation(PLAIN);
        props->addMessageDigestAlgorithm(SHA256);
        // The same name that serverCertificate puts into the certificate.
        props->setRemoteHostname("localhost");
        props->setIgnoreRevocation(true);
        props->setLocalPasswordAuthentication(true);
        // Equal to the number of tries that serverProperties allows, so three wrong answers
        // exhaust both sides together.
        props->setNumberOfPasswordPrompts(3);
        return props;
    }
    static KivpSessionProperties* serverProperties() {
        // Offers PLAIN only. Tests that want encryption build their own object or replace this one
        // before handing it over.
        auto* props = new KivpSessionProperties;
        props->addBlockCipherTransformation(PLAIN);
        props->addMessageDigestAlgorithm(SHA256);
        props->setMaximumAuthenticationTries(3);
        return props;
    }
    static void name(KivpSessionProperties* props, const std::string& user) {
        // The name is stored both as text and as counted bytes. The byte form has a 16-bit length,
        // so a name has to be shorter than 65536 bytes.
        props->setUsername(user);
        props->setUsernameBytes(new KivpString(static_cast<uint16_t>(user.size()), user.data()));
    }
    // The server's certificate, issued by the trusted CA, for host "localhost".
    void serverCertificate() {
        // The root has no issuer and signs the leaf, and it is also the file given as the CA.
        // Client and server work in one process, so this one setup serves both sides.
        pki::Identity root = pki::makeCertificate({{{"CN", "root"}}, 1, {pki::caConstraints()}}, nullptr);
        pki::Identity leaf = pki::makeCertificate({{{"CN", "localhost"}}, 2}, &root, pki::KeyKind::RSA_2048);
        _kiv::security::KivsKeyStore::setup(tmp.write("server.key", leaf.privateKeyPem()),
                                            tmp.write("server.pem", leaf.pem()), tmp.file("none"),
                                            tmp.write("ca.pem", root.pem()), "");
    }

    // The serving half negotiates on its own thread, as the loop-back in-point does.
    void serve(std::function<KivpServerSession*()> build) {
        // `server` must not be joinable at this point, since assigning to a running std::thread
        // ends the process; finishServing has to come between two calls. `build` is copied into
        // the thread and runs inside the try block, so a failure to build is recorded like a
        // failed negotiation.
        server = std::thread([this, build] {
            try {
                std::unique_ptr<KivpServerSession> serving(build());
                // Limits the wait for a client that stays silent, so the join comes back.
                serving->setTransportTimeout(5);
                // negotiate returns a separate session, which is kept in `served`; the
                // KivpServerSession that made it is destroyed when the try block ends.
                served.session.reset(serving->negotiate(serverOperation.get()));
            } catch (const KivpSecondaryChannelBoundException& e) {
                // Handlers are tried from top to bottom, so this more specific one stands before
                // KivpException. It is the only one with a process id to keep.
                served.failed = true;
                served.reason = e.getReason();
                served.boundPid = e.getPID();
                served.error = e.what();
            } catch (const KivpException& e) {
                served.failed = true;
                served.reason = e.getReason();
                served.error = e.what();
            } catch (const luzo::_rt::LuzoException& e) {
                // There is no reason to copy here, so `served.reason` stays 0 and `failed` alone
                // marks the failure.
                served.failed = true;
                served.error = e.what();
            }
        });
    }
    void serveLoopback(KivpSessionProperties* sp) {
        // The pointer is captured, not the object: the properties have to stay alive until the
        // thread has used them, and each call needs its own.
        serve([this, sp] {
            return KivpServerSession::buildAsLocalLoopback(loopback->getServer(),
                                                           KivpSessionChannelDefaultHandler::createInstance(), sp,
                                                           serverIntercepter.get());
        });
    }
    void serveTcp(KivpSessionProperties* sp, security::KivpServerAuthHandler* backEnd) {
        // The back end stays with the test, which has to keep it alive until the serving thread is
        // joined and the session is gone.
        serve([this, sp, backEnd] {
            return KivpServerSession::buildInSocket(pair->server(), KivpSessionChannelDefaultHandler::createInstance(),
                                                    sp, serverIntercepter.get(), backEnd);
        });
    }
    KivpSession* clientOverTcp(KivpSessionProperties* cp) {
        // takeClient hands the client's end over to the session, so a pair is good for one client.
        // This is the only builder that passes on the event listener.
        KivpSession* s = KivpSession::buildInSocket(pair->takeClient(), cp, clientIntercepter.get(), nullptr, nullptr,
                                                    nullptr, nullptr, nullptr, nullptr, events.get());
        s->setTransportTimeout(5, 3);
        return s;
    }
    KivpSession* clientOverLoopback(KivpSessionProperties* cp) {
        // No listener is given here, so `events` stays empty for loop-back clients.
        KivpSession* s = KivpSession::buildAsLocalLoopback(loopback->getClient(), cp, clientIntercepter.get(), nullptr);
        s->setTransportTimeout(5, 3);
        return s;
    }
    // The client's negotiate, its reason when it raised (1 for a raise without a KivpException).
    uint16_t negotiateClient(KivpSession& session, std::string* what = nullptr) {
        // 0 comes back only when negotiate returned normally. An exception whose own reason is 0
        // gives 1, so it cannot be mistaken for success. `what` is written only on a raise and may
        // be left out.
        try {
            session.negotiate(clientOperation.get());
        } catch (const KivpException& e) {
            if (what != nullptr) {
                *what = e.what();
            }
            return e.getReason() != 0 ? e.getReason() : 1;
        } catch (const luzo::_rt::LuzoException& e) {
            if (what != nullptr) {
                *what = e.what();
            }
            return 1;
        }
        return 0;
    }
    // After this call `served` can be read and another serving half can be started. Calling it
    // again does nothing, and TearDown copes with a thread that is already joined.
    void finishServing() {
        if (server.joinable()) {
            server.join();
        }
    }

    std::string users;
    // SetUp does not renew this member: answers left over from one case remain for the next unless
    // the test assigns a new list.
    Passphrases prompts;
    _kiv::node::KivnInitiatorProperties node;
    // Fresh for every run; the sessions go before them.
    std::unique_ptr<_kiv::transport::KivtLocalLoopbackChannel> loopback;
    std::unique_ptr<kiv_testing::KivtTcpPair> pair;
    std::unique_ptr<RecordingIntercepter> clientIntercepter;
    std::unique_ptr<RecordingIntercepter> serverIntercepter;
    std::unique_ptr<SessionEvents> events;
    std::unique_ptr<kiv_testing::KivpTestOperationHandler> clientOperation;
    std::unique_ptr<kiv_testing::KivpTestOperationHandler> serverOperation;
    // Declared after the channels, so it is destroyed before them and the session in it goes
    // first.
    ServingResult served;
    std::thread server;
};

}  // namespace kiv_testing::facade
