/*
 * Runs the client and the serving handler of one session against each other in a single process
 * and checks what each side decided, sent and logged. A pump carries welcome, hello, response and
 * request messages between the two primary channels, over a loop-back or a TCP pair, and records
 * each message at the moment it was sent. Other tests leave the pump out and hand one handler a
 * message they built themselves. The fixture owns the handlers, the transports, the users file and
 * the loaded operations, and operations have to be unloaded while their handlers still exist.
 * Results are read from handler state, the pump's record, exception reasons and captured log
 * lines.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <deque>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "foundation/rt/exceptions.h"
#include "protocol/messages/kivp_exception.h"
#include "protocol/messages/kivp_hello_message.h"
#include "protocol/messages/kivp_message_header.h"
#include "protocol/messages/kivp_request_message.h"
#include "protocol/messages/kivp_response_message.h"
#include "protocol/messages/kivp_welcome_message.h"
#include "protocol/session/kivd_access_rights_token.h"
#include "protocol/session/kivp_session_channel_default_handler.h"
#include "protocol/session/kivp_session_handler.h"
#include "protocol/session/kivp_session_primary_channel.h"
#include "protocol/session/kivp_session_properties.h"
#include "protocol/session/kivp_session_secondary_channel_service_properties.h"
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
#include "testing/kivp_log_capture.h"
#include "testing/pki_fixture.h"
#include "testing/temp_dir.h"
#include "transport/kivt_local_loopback.h"
#include "transport/kivt_tcp_pair_test.h"
#include "transport/kivt_tx_ctrl_end_point.h"

namespace {

using namespace _kiv::proto;
using namespace _kiv::proto::msg;
using kiv_testing::KivpLogCapture;
using Response = KivpResponseMessage;
namespace pki = kiv_testing::pki;

// Identifiers as they appear in the property lists and in the hello. A decision is read back as
// the same number, so tests compare it with these constants directly.
constexpr uint8_t PLAIN = 1;
constexpr uint8_t AES_CBC = 2;
constexpr uint8_t SHA256 = 6;

// The handler of one side with its negotiation steps open to the tests.
class Side : public KivpSessionHandler {
public:
    // The pass phrase prompt is not among these arguments: it reaches the client through its
    // properties, where clientProperties() puts it. The back end serves only the serving side and
    // the listener is given only to the client, so either may stay null.
    Side(bool serving, bool loopback, KivpSessionProperties* properties,
         security::KivpServerAuthHandler* backEnd = nullptr,
         interaction::listener::KivpAuthenticationEventListener* listener = nullptr)
        : KivpSessionHandler(serving, properties, KivpSessionChannelDefaultHandler::createInstance(), backEnd, loopback,
                             nullptr, listener, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr) {}
    using KivpSessionHandler::_finishNegotiation;
    using KivpSessionHandler::_prepareResponseForSupposedSecondaryChannels;
    using KivpSessionHandler::_setValidatedProtocolVersion;

    // The cast is unchecked and relies on buildPrimaryChannel() having installed a channel of this
    // type. Pump sends and receives through it, so a side needs its channel before it is pumped.
    KivpSessionPrimaryChannel* channel() const { return static_cast<KivpSessionPrimaryChannel*>(getPrimaryChannel()); }
};

// Gives up one reference and deletes the message only when release() reports that it was the last
// one. A message still referenced elsewhere survives the call, and null is accepted because a side
// may have produced nothing.
template <class M>
void drop(M* message) {
    if (message != nullptr && message->release()) {
        delete message;
    }
}

// Answers each pass phrase question from its list; an empty list ends the prompt, and with a
// signal set the prompt is ended by that signal.
class Passphrases : public interaction::handler::KivpPassphraseInputEventHandler {
public:
    // Used up from the front, one entry per question: three wrong entries followed by nothing
    // serve three attempts, and a fourth question would end the prompt.
    std::deque<std::string> answers;
    // Any value but zero wins over the answers, which then stay untouched in the list.
    int signal = 0;
    // Counts each question, including those that end without an answer, so zero proves that the
    // user was never bothered.
    int asked = 0;

protected:
    interaction::KivpPassphraseInputEventResponse* _createPerform(const interaction::KivpPassphraseInputEvent&) override {
        asked++;
        if (signal != 0) {
            // The signal is recorded with the runtime's signal manager and not raised, so the test
            // process itself is not interrupted. The record outlives this object, which is why the
            // fixture clears it in both SetUp() and TearDown().
            _kiv_std_signal_manager_record_signal(signal);
            return nullptr;
        }
        if (answers.empty()) {
            return nullptr;
        }
        // Has to be a copy: front() returns a reference to the element that pop_front() destroys.
        const std::string answer = answers.front();
        answers.pop_front();
        return interaction::KivpPassphraseInputEventResponse::createInstance(answer);
    }
};

// Keeps the outcome events in the order they arrive. Tests compare the vectors as a whole or by
// size, so an event reported twice fails them just as a missing one does.
class AuthenticationRecorder : public interaction::listener::KivpAuthenticationEventListener {
public:
    void onStarted(const interaction::KivpAuthenticationEvent&) override {}
    void onAuthenticated(const interaction::KivpAuthenticationEvent& event) override {
        authenticated.push_back(event.getUsername());
    }
    void onFailed(const interaction::KivpAuthenticationEvent& event) override { failed.push_back(event.getReason()); }
    std::vector<std::string> authenticated;
    std::vector<uint16_t> failed;
};

// A serving application that asks for no authentication.
class AnonymousBackEnd : public kiv_testing::KivFileAuthBackend {
public:
    explicit AnonymousBackEnd(const std::string& users) : KivFileAuthBackend(users, {1}) {}
    // Replaces the answer of the base class, so the users file has no influence on whether
    // authentication is required. Both flags are written on each call and never left at what the
    // caller had in them.
    bool querySchemes(bool* required, bool* localHashedAccess) override {
        *required = false;
        *localHashedAccess = false;
        return true;
    }
};

// A password login that maps the user to a Unix account with the given supplementary groups.
class AccountBackEnd : public kiv_testing::KivFileAuthBackend {
public:
    // The group ids run upwards from 5000: three groups give 5000, 5001 and 5002, and the last one
    // is 5000 + groups - 1. The count must not be negative, since the conversion to size_t would
    // turn it into a huge vector size. Zero is allowed and gives an empty list.
    AccountBackEnd(const std::string& users, int32_t groups) : KivFileAuthBackend(users, {1}) {
        std::vector<uint32_t> ids(static_cast<size_t>(groups));
        for (int32_t i = 0; i < groups; i++) {
            ids[static_cast<size_t>(i)] = 5000U + static_cast<uint32_t>(i);
        }
        token_.reset(_kiv::driver::KivdAccessRightsToken::createInstance(4242, 4343, groups, ids.data(), false,
                                                                          "alice"));
    }
    // Lends the token out. token_ stays the owner, so the caller must not delete it.
    _kiv::driver::KivdAccessRightsToken* getAccessRightsToken() override { return token_.get(); }

private:
    std::unique_ptr<_kiv::driver::KivdAccessRightsToken> token_;
};

// What one negotiation message carried when it was sent.
struct Sent {
    // Only what a kind of message can carry is filled in. W records the kind alone, H the abort
    // reason, the modifier and its protection, Q the abort reason, and R the flags, the abort
    // reason and the challenge. Everything else keeps its default, so an abort of 0 reads as no
    // abort.
    explicit Sent(char k) : kind(k) {}
    char kind;  // W, H, Q (request), R (response)
    // Reduced to the ACK and NEG bits, so that tests can compare the whole value for equality
    // without caring about other flags of the response.
    uint8_t flags = 0;
    uint16_t abort = 0;
    bool challenge = false;
    bool protectedName = false;
    std::vector<uint8_t> modifier;
};

// Carries the negotiation messages between a client and a serving handler in the order of the
// drivers: each message is built by its side, written to the primary channel, read by the
// other side and handed to it. Over TCP every message is written and parsed.
class Pump {
public:
    Pump(Side& client, Side& server) : client_(client), server_(server) {}

    // Let a test change a message after its side made it (a scripted peer).
    std::function<void(KivpWelcomeMessage&)> editWelcome;
    // Both hooks are empty unless a test sets them. They run before the message is fixed and sent,
    // so the other side reads the edited content while the sender still believes in what it built.
    std::function<void(KivpHelloMessage&)> editHello;

    // welcome() and hello() return void because the ASSERT macros need that. response() and
    // request() return bool and therefore report a message that is not there through their result.
    void welcome() {
        KivpWelcomeMessage* out = nullptr;
        server_.nextWelcome(&out, nullptr);
        ASSERT_NE(out, nullptr);
        if (editWelcome) {
            editWelcome(*out);
        }
        // All four senders keep one order: make, edit where there is a hook, fix, send, complete,
        // record, drop. An edit placed after this call would come too late for the message being
        // sent.
        out->_fix2send();
        server_.channel()->sendWelcome(out);
        // Tells the sender that its message is out before the receiver sees it, so the sender's
        // state has already moved on when the answer is produced.
        server_.completeWelcome(out);
        // Recorded before the other side reads it, so a message that is refused with an exception
        // is still in the list.
        sent.push_back(Sent('W'));
        drop(out);
        KivpWelcomeMessage* in = nullptr;
        client_.channel()->receiveWelcome(&in);
        ASSERT_NE(in, nullptr);
        try {
            client_.notifyWelcome(in);
        } catch (...) {
            // The received message goes back to the channel on the failing path as well as on the
            // normal one. The exception is passed on because some tests expect the refusal itself:
            // a failed certificate check leaves welcome() with reason 0x900A.
            client_.channel()->welcomeOnNotified(in);
            throw;
        }
        client_.channel()->welcomeOnNotified(in);
    }

    void hello() {
        KivpHelloMessage* out = nullptr;
        client_.nextHello(&out, nullptr);
        ASSERT_NE(out, nullptr);
        if (editHello) {
            editHello(*out);
        }
        out->_fix2send();
        client_.channel()->sendHello(out);
        client_.completeHello(out);
        Sent record('H');
        // Everything worth keeping is taken from the message here, ahead of drop(), which may
        // delete it.
        record.abort = out->hasAbort() ? out->getAbortReason() : 0;
        record.protectedName = out->hasChallengeResponseModifierProtected();
        // A hello without a user name has no modifier and leaves the vector empty, which the
        // loop-back test relies on. The bytes are copied by length because a protected name may
        // contain any value, zero included.
        if (out->getChallengeResponseModifierPtr() != nullptr) {
            record.modifier.assign(out->getChallengeResponseModifierPtr(),
                                   out->getChallengeResponseModifierPtr() + out->getChallengeResponseModifierLength());
        }
        sent.push_back(record);
        drop(out);
        KivpHelloMessage* in = nullptr;
        server_.channel()->receiveHello(&in);
        ASSERT_NE(in, nullptr);
        // A refused user name surfaces here: the serving handler throws from notifyHello(), and
        // the tests of altered names catch the exception outside hello().
        try {
            server_.notifyHello(in);
        } catch (...) {
            server_.channel()->helloOnNotified(in);
            throw;
        }
        server_.channel()->helloOnNotified(in);
        // The serving operation's intercepter reads the user name's text from its bytes.
        KivpSessionProperties* props = server_.getProperties();
        // The name is taken by its length and not as a terminated string. It is null when the
        // hello brought no name, and the text form then stays as it was. This happens before the
        // first response, so the back end can already look the user up by text.
        if (const KivpString* name = props->getUsernameBytes()) {
            props->setUsername(std::string(reinterpret_cast<const char*>(name->getBytesPtr()), name->getLength()));
        }
    }

    // The serving side's next response; false when it had none to send.
    bool response() {
        KivpResponseMessage* out = nullptr;
        // Only the response slot is offered, so the handler can deliver nothing else here. A zero
        // result and an untouched pointer both count as nothing to send, and in that case no
        // record is made and the client is not touched.
        if (server_.nextMessage({.response = &out}, nullptr) == 0 || out == nullptr) {
            return false;
        }
        out->_fix2send();
        server_.channel()->sendResp(out);
        server_.completeResponse(out);
        Sent record('R');
        // Each bit is tested and put together again, which filters out any other flag the message
        // has set.
        record.flags = static_cast<uint8_t>((out->hasFlags(Response::FLAGS_ACK_) ? Response::FLAGS_ACK_ : 0) |
                                            (out->hasFlags(Response::FLAGS_NEG_) ? Response::FLAGS_NEG_ : 0));
        record.abort = out->hasAbort() ? out->getAbortReason() : 0;
        record.challenge = out->hasChallenge();
        sent.push_back(record);
        drop(out);
        KivpResponseMessage* in = receive<KivpResponseMessage>(client_);
        try {
            client_.notifyResponse(in);
        } catch (...) {
            client_.channel()->responseOnNotified(in);
            throw;
        }
        client_.channel()->responseOnNotified(in);
        return true;
    }

    // The client's next request, under the same contract as response(). The recorded abort reason
    // is what shows a prompt that ended early: after a SIGINT it is 0x9FFD.
    bool request() {
        KivpRequestMessage* out = nullptr;
        if (client_.nextMessage({.request = &out}, nullptr) == 0 || out == nullptr) {
            return false;
        }
        out->_fix2send();
        client_.channel()->sendReq(out);
        client_.completeRequest(out);
        Sent record('Q');
        record.abort = out->hasAbort() ? out->getAbortReason() : 0;
        sent.push_back(record);
        drop(out);
        KivpRequestMessage* in = receive<KivpRequestMessage>(server_);
        try {
            // The serving side checks the client's answer while it handles the request, so its
            // verdict is already known when the next response() asks for a message.
            server_.notifyRequest(in);
        } catch (...) {
            server_.channel()->requestOnNotified(in);
            throw;
        }
        server_.channel()->requestOnNotified(in);
        return true;
    }

    // The whole negotiation as the two drivers run it.
    void run() {
        welcome();
        hello();
        // A serving side that is already done after the hello has no first response to give, so
        // nothing more is exchanged.
        if (server_.isNegotiated()) {
            return;
        }
        response();
        // The limit turns handlers that never finish into a failing test instead of an endless
        // loop. Three wrong passwords need three rounds, so eight leave room. The results of
        // request() and response() are ignored on purpose: a side without a message just skips its
        // turn.
        for (int i = 0; i < 8 && !client_.isNegotiated() && !server_.isNegotiated(); i++) {
            // With application isolation the loop stops as soon as authentication has ended,
            // whether well or badly, because the closing exchange is decided separately below.
            if (client_.requiresApplicationIsolationOnSessionNegotiation() && client_.isAuthenticationFinished()) {
                break;
            }
            request();
            response();
        }
        // An isolated session carries the operation in one more request once authenticated.
        if (client_.requiresApplicationIsolationOnSessionNegotiation() && !client_.isNegotiated()) {
            // The extra exchange takes place when authentication succeeded or when none is going
            // on. In the remaining case the client goes straight to finishNegotiation() without
            // sending anything more.
            if (client_.isAuthenticationCompleted() || !client_.isOnAuthentication()) {
                request();
                response();
            }
            client_.finishNegotiation();
        }
        // Finished last, after the client had its chance to send the extra request. A side without
        // isolation is not helped along here and has to reach its end through messages alone.
        if (server_.requiresApplicationIsolationOnSessionNegotiation() && !server_.isNegotiated()) {
            server_.finishNegotiation();
        }
    }

    // In sending order, so the index tells the step: 0 is the welcome, 1 the hello, 2 the first
    // response, 3 the first request and 4 its response.
    std::vector<Sent> sent;

private:
    template <class M>
    M* receive(Side& side) {
        // Both slots are offered to the channel although only one kind is wanted, so a message of
        // the other kind is noticed and fails the test instead of being lost. The result may be
        // null if the channel delivered nothing of the wanted kind.
        KivpRequestMessage* request = nullptr;
        KivpResponseMessage* response = nullptr;
        bool end = false;
        side.channel()->receiveNextMessage({.request = &request, .response = &response}, &end);
        // The two branches return different pointer types, so the wrong one has to be discarded at
        // compile time. With a plain if the function would not compile.
        if constexpr (std::is_same_v<M, KivpRequestMessage>) {
            EXPECT_EQ(response, nullptr);
            return request;
        } else {
            EXPECT_EQ(request, nullptr);
            return response;
        }
    }

    // Borrowed from the fixture: a Pump must not be used after client or server has been reset or
    // replaced.
    Side& client_;
    Side& server_;
};

// Sessions over the landed loop-back and over a TCP pair on 127.0.0.1, with the serving
// application's authentication back end over a users file.
class NegotiationTest : public kiv_testing::TempDirTest {
protected:
    static constexpr const char* PASSWORD = "s3cret";

    // Besides the framework, tests that loop over cases call this themselves after TearDown(), so
    // it has to build everything that one session needs from scratch.
    void SetUp() override {
        ::kiv_testing::KivTestSystem::setUp();
        _kiv_std_signal_manager_clear_recorded_signal();
        loopback = std::make_unique<_kiv::transport::KivtLocalLoopbackChannel>();
        pair = std::make_unique<kiv_testing::KivtTcpPair>();
        // 32 bytes is the length of a SHA-256 digest, which becomes 64 hexadecimal characters in
        // the users file.
        std::vector<uint8_t> digest(32);
        _kiv::security::KivsUtility::calculateDigest("SHA-256", PASSWORD, std::strlen(PASSWORD), digest.data(),
                                                     digest.size());
        std::string hex;
        for (uint8_t b : digest) {
            // Room for two digits and the terminating zero. The padded format matters: byte 0x0a
            // has to give "0a", since a lone "a" would shorten the digest and shift everything
            // behind it.
            char two[3];
            std::snprintf(two, sizeof(two), "%02x", b);
            hex += two;
        }
        home = tmp.path();
        // One line per user, made of name, password digest and home directory with colons between
        // them. The same directory is later expected from getHomeDirectory() after a successful
        // login.
        users = tmp.write("users", "alice:" + hex + ":" + home + "\n");
    }
    // May run more than once: after the first pass the list is empty and resetting an empty
    // pointer does nothing. Looping tests depend on this, since they call it at the start of each
    // case and the framework calls it again at the end.
    void TearDown() override {
        for (auto& [handler, operation] : operations) {
            // Has to come before the handlers are destroyed, because the list holds plain pointers
            // to them, and before the operations are cleared, because the handler has been given a
            // plain pointer to the operation.
            handler->unloadOperationHandler(operation.get());
        }
        operations.clear();
        server.reset();
        client.reset();
        _kiv_std_signal_manager_clear_recorded_signal();
        ::kiv_testing::KivTestSystem::tearDown();
    }

    // The result is passed on to a Side; nothing in this fixture deletes it. It refers to prompts
    // and node of the fixture, so both have to live as long as the properties are in use.
    KivpSessionProperties* clientProperties(uint8_t type = 1) {
        auto* props = KivpSessionProperties::createInstance(type, nullptr, &prompts, node);
        // Plain is the only transformation by default. A test that adds another one afterwards
        // puts it second in the client's order of preference.
        props->addBlockCipherTransformation(PLAIN);
        props->addMessageDigestAlgorithm(SHA256);
        // Equals the name in the certificate of serverCertificate(), so the host check passes
        // unless a test changes one of them.
        props->setRemoteHostname("localhost");
        props->setIgnoreRevocation(true);
        props->setLocalPasswordAuthentication(true);
        // Matches the three tries that serverProperties() allows, so three wrong passwords exhaust
        // both limits in the same round.
        props->setNumberOfPasswordPrompts(3);
        return props;
    }
    // Starts without certificate security, so no server key is involved unless a test switches it
    // on.
    KivpSessionProperties* serverProperties() {
        auto* props = new KivpSessionProperties;
        props->addBlockCipherTransformation(PLAIN);
        props->addMessageDigestAlgorithm(SHA256);
        props->setMaximumAuthenticationTries(3);
        return props;
    }
    // Sets both forms of the name, text and counted bytes, because the two are held separately.
    // The length has 16 bits, so only names of up to 65535 bytes fit; "alice" gives 5.
    static void name(KivpSessionProperties* props, const std::string& user) {
        props->setUsername(user);
        props->setUsernameBytes(new KivpString(static_cast<uint16_t>(user.size()), user.data()));
    }
    // The operation each side negotiates together with the session.
    void operate(Side& side) {
        // The handler gets a plain pointer while the list keeps the ownership. Moving the
        // unique_ptr into the list does not move the operation itself, so the pointer given to the
        // handler remains valid.
        auto operation = std::make_unique<kiv_testing::KivpTestOperationHandler>(0, 1);
        side.loadOperationHandler(operation.get());
        operations.emplace_back(&side, std::move(operation));
    }

    // The first flag of Side selects the serving role and the second one the loop-back. Channels
    // are built before the operations are loaded, in the same order as in overTcp().
    void overLoopback(KivpSessionProperties* c, KivpSessionProperties* s) {
        client = std::make_unique<Side>(false, true, c);
        server = std::make_unique<Side>(true, true, s);
        client->buildPrimaryChannel(loopback->getClient());
        server->buildPrimaryChannel(loopback->getServer());
        operate(*client);
        operate(*server);
    }
    // The listener goes to the client and the back end to the server, so recorded authentication
    // events always describe the client's view.
    void overTcp(KivpSessionProperties* c, KivpSessionProperties* s, security::KivpServerAuthHandler* backEnd,
                 interaction::listener::KivpAuthenticationEventListener* listener = nullptr) {
        client = std::make_unique<Side>(false, false, c, nullptr, listener);
        server = std::make_unique<Side>(true, false, s, backEnd);
        client->buildPrimaryChannel(_kiv::transport::KivtTxCtrlEndPoint::createWithSocket(pair->takeClient(), false));
        // The descriptor is duplicated so that the pair and the end point each have one of their
        // own to close. The client's socket is taken out of the pair, which makes a pair good for
        // one session only.
        server->buildPrimaryChannel(_kiv::transport::KivtTxCtrlEndPoint::createWithSocket(dup(pair->server()), false));
        operate(*client);
        operate(*server);
    }
    // The server's certificate, issued by the trusted CA, for host "localhost".
    void serverCertificate() {
        // The root has no issuer and carries the CA constraints, which it needs to be accepted as
        // the issuer of the leaf. The leaf is signed by it and names "localhost".
        pki::Identity root = pki::makeCertificate({{{"CN", "root"}}, 1, {pki::caConstraints()}}, nullptr);
        pki::Identity leaf = pki::makeCertificate({{{"CN", "localhost"}}, 2}, &root, pki::KeyKind::RSA_2048);
        // Called on the class and not on a handler, so it affects every handler made later. Both
        // users of this function call it before they build their sides.
        _kiv::security::KivsKeyStore::setup(tmp.write("server.key", leaf.privateKeyPem()),
                                            tmp.write("server.pem", leaf.pem()), tmp.file("none"),
                                            tmp.write("ca.pem", root.pem()), "");
    }

    std::string home;
    std::string users;
    // Not reset by SetUp() or TearDown(): the count of questions and any unused answers carry over
    // between the cases of a looping test, so such a test sets its answers anew in each round.
    Passphrases prompts;
    _kiv::node::KivnInitiatorProperties node;
    std::unique_ptr<_kiv::transport::KivtLocalLoopbackChannel> loopback;
    std::unique_ptr<kiv_testing::KivtTcpPair> pair;
    std::unique_ptr<Side> client;
    std::unique_ptr<Side> server;
    // Each entry pairs an operation with the handler it was loaded into, so that it can be
    // unloaded from the right one.
    std::vector<std::pair<Side*, std::unique_ptr<kiv_testing::KivpTestOperationHandler>>> operations;
};

TEST_F(NegotiationTest, LoopbackSessionIsEstablishedWithTheServingSidesDecisions) {
    struct Case {
        uint64_t serverBuffer;
        uint64_t clientBuffer;
        // Zero means that a side names no limit. Neither side naming one gives the largest 64-bit
        // value, 4096 against 0 gives 4096, and 8192 against 4096 gives 4096, the smaller of the
        // two.
        uint64_t decided;
    };
    const uint64_t unlimited = std::numeric_limits<uint64_t>::max();
    for (const Case& c : std::vector<Case> {{0, 0, unlimited}, {4096, 0, 4096}, {8192, 4096, 4096}}) {
        SCOPED_TRACE(c.serverBuffer);
        // The framework has already run SetUp() for the first case, so tearing down first keeps
        // the calls in pairs and gives each case new handlers and a new loop-back.
        TearDown();
        SetUp();
        KivpSessionProperties* cp = clientProperties();
        cp->addBlockCipherTransformation(AES_CBC);  // client order: plain, then AES
        cp->setBufferSizeToNotify(c.clientBuffer);
        KivpSessionProperties* sp = new KivpSessionProperties;
        // The two sides list the same transformations in opposite order. The expected result is
        // AES_CBC on both, which shows that the serving side's preference decides and not the
        // client's.
        sp->addBlockCipherTransformation(AES_CBC);  // serving order: AES first
        sp->addBlockCipherTransformation(PLAIN);
        sp->addMessageDigestAlgorithm(SHA256);
        sp->setBufferSizeToNotify(c.serverBuffer);
        overLoopback(cp, sp);
        Pump pump(*client, *server);
        pump.run();
        for (Side* side : {client.get(), server.get()}) {
            EXPECT_TRUE(side->isNegotiated());
            EXPECT_TRUE(side->isEstablished());
            EXPECT_EQ(side->getValidatedProtocolVersion(), 0x20);
            EXPECT_EQ(side->getProperties()->getNegotiatedProtocolVersion(), 0x20);
            EXPECT_EQ(side->getProperties()->getBlockCipherTransformation(), AES_CBC);
            EXPECT_EQ(side->getProperties()->getBufferSize(), c.decided);
            EXPECT_FALSE(side->requiresApplicationIsolationOnSessionNegotiation());
            EXPECT_TRUE(side->isAuthenticationCompleted());
        }
        EXPECT_EQ(cp->getCharacterTransferEncoding(), 65001);
        // Welcome, hello, first response, one request, the second response with acknowledgement.
        ASSERT_EQ(pump.sent.size(), 5U);
        // The first response only says that the negotiation goes on; the acknowledgement joins it
        // in the response to the request. No user name was set, so the modifier of the hello has
        // to be empty.
        EXPECT_EQ(pump.sent[2].flags, Response::FLAGS_NEG_);
        EXPECT_EQ(pump.sent[4].flags, Response::FLAGS_NEG_ | Response::FLAGS_ACK_);
        EXPECT_TRUE(pump.sent[1].modifier.empty());
    }
}

// The serving side's choices for one hello of a scripted client.
class ServingDecisionTest : public NegotiationTest {
protected:
    // Welcome, then the hello the test built, then the first response.
    std::unique_ptr<KivpResponseMessage> answer(KivpHelloMessage& hello) {
        // No channel is needed, since the messages are passed by hand. The welcome is still made
        // and completed, so that the handler is in the state in which it expects a hello, and then
        // it is thrown away unsent.
        KivpWelcomeMessage* welcome = nullptr;
        server->nextWelcome(&welcome, nullptr);
        server->completeWelcome(welcome);
        drop(welcome);
        // The hello stays with the test, which keeps it alive through its own unique_ptr. The
        // response, in contrast, is handed over to the caller.
        server->notifyHello(&hello);
        KivpResponseMessage* response = nullptr;
        server->nextMessage({.response = &response}, nullptr);
        return std::unique_ptr<KivpResponseMessage>(response);
    }
    // The transformations are offered in the order of the list. The extension flags default to
    // none; a test passes 0x80 to ask for data integrity checking to be switched off.
    static std::unique_ptr<KivpHelloMessage> helloOffering(std::vector<uint8_t> ciphers, uint8_t flagsExtension = 0) {
        std::unique_ptr<KivpHelloMessage> hello(KivpHelloMessage::createInstance(true));
        hello->setEncoding(65001);
        hello->addMessageDigestAlgorithm(SHA256);
        hello->addBlockCipherFlags(0xC0);
        hello->addBlockCipherFlagsExtension(flagsExtension);
        for (uint8_t id : ciphers) {
            hello->addBlockCipherTransformation(id);
        }
        return hello;
    }
};

TEST_F(ServingDecisionTest, CiphersCompressorAndDataIntegrity) {
    AnonymousBackEnd backEnd(users);
    KivpSessionProperties* sp = serverProperties();
    sp->addBlockCipherTransformation(AES_CBC);
    sp->setRequireDataIntegrityChecking(true);
    server = std::make_unique<Side>(true, false, sp, &backEnd);
    {
        KivpLogCapture capture;
        // AES is the only offer and the server does support it, but without certificate security
        // there is no key exchange to take a key from. It is therefore skipped, and the response
        // names no transformation at all.
        auto hello = helloOffering({AES_CBC});
        auto response = answer(*hello);
        EXPECT_FALSE(response->hasBlockCipher());
        EXPECT_TRUE(capture.contains("Cryptographic transformation was skipped since server certificate security is "
                                     "not required and a key exchange is not performed."));
        // Finishing by hand must not establish the session either, as no transformation was
        // agreed.
        server->_finishNegotiation(true);
        EXPECT_FALSE(server->isEstablished());
    }
    // Each part uses a new handler, because one handler negotiates a single session.
    server = std::make_unique<Side>(true, false, serverProperties(), &backEnd);
    server->getProperties()->setRequireDataIntegrityChecking(true);
    {
        KivpLogCapture capture;
        auto hello = helloOffering({PLAIN}, 0x80);
        // Two level bits together, 0x0082, do not name one level, and the response is expected to
        // leave compression out. The next part offers 0x0080 alone and gets it.
        hello->setCompressorFlags(0x80, 0x0002 | 0x0080);  // two levels
        auto response = answer(*hello);
        EXPECT_FALSE(response->hasCompressor());
        EXPECT_EQ(server->getProperties()->getCompressorAlgorithm(), 0);
        ASSERT_TRUE(response->hasBlockCipher());
        EXPECT_EQ(response->getBlockCipherTransformation(), PLAIN);
        // The plain transformation is accepted while the wish to go without integrity checking is
        // refused, so the bit must be missing from the response and the server's own setting must
        // stay unchanged.
        EXPECT_FALSE(response->hasBlockCipherFlagsExtension(0x80));
        EXPECT_FALSE(server->getProperties()->isNoDataIntegrityChecking());
        EXPECT_TRUE(capture.contains("Rejecting a request from the client to disable data integrity checking."));
    }
    server = std::make_unique<Side>(true, false, serverProperties(), &backEnd);
    {
        auto hello = helloOffering({PLAIN});
        hello->setCompressorFlags(0x80, 0x0080);
        hello->addCompressorFlags(0xC1);
        auto response = answer(*hello);
        ASSERT_TRUE(response->hasCompressor());
        EXPECT_EQ(response->getCompressorSchemeLevel(), 0x0080);
        // The client sent 0xC1, binary 1100 0001. Clearing bit 0 leaves 0xC0, the value the
        // response has to return.
        EXPECT_EQ(response->getCompressorFlags(), 0xC0);  // bit 0 is the client's own
    }
    // The back end is a local object and goes away before TearDown() runs, so the server that
    // points to it is destroyed first.
    server.reset();
}

TEST_F(ServingDecisionTest, SecondaryChannelOptionsOfTheServiceEntries) {
    struct Case {
        const char* name;
        bool qwtp;
        uint16_t base;
        std::vector<uint16_t> ports;
    };
    // A degree of 3 counts the primary channel, which leaves two options. Over TCP both share the
    // base port 9000. With qwtp each option gets a port of its own, and from base 65535 the count
    // wraps around: neither 65535 nor 0 is expected, but 1 and 2.
    for (const Case& c : std::vector<Case> {{"tcp degree 3", false, 9000, {9000, 9000}},
                                            {"qwtp from 65535", true, 65535, {1, 2}}}) {
        SCOPED_TRACE(c.name);
        KivpSessionProperties* sp = serverProperties();
        sp->setApplicationType(1);
        KivpSessionSecondaryChannelServiceProperties entry;
        entry.setup(3, c.base, !c.qwtp, c.qwtp, c.base, false, false, 0, "", c.qwtp);
        sp->addSecondaryChannelServiceProperties(entry);
        server = std::make_unique<Side>(true, false, sp);
        // The cluster answers its channels' questions from the primary channel.
        pair = std::make_unique<kiv_testing::KivtTcpPair>();
        server->buildPrimaryChannel(_kiv::transport::KivtTxCtrlEndPoint::createWithSocket(dup(pair->server()), false));
        // Set by hand because no hello is exchanged here, and the step under test is then called
        // directly on an empty response.
        server->_setValidatedProtocolVersion(0x20);
        KivpLogCapture capture;
        std::unique_ptr<KivpResponseMessage> response(KivpResponseMessage::createInstance(true));
        server->_prepareResponseForSupposedSecondaryChannels(response.get());
        ASSERT_EQ(response->getNumberOfSessionSecondaryChannelOptions(), c.ports.size());
        for (uint16_t i = 0; i < c.ports.size(); i++) {
            EXPECT_EQ(response->getSessionSecondaryChannelOptionPortNumber(i), c.ports[i]);
            if (c.qwtp) {
                EXPECT_EQ(response->getSessionSecondaryChannelOptionQwtpPortNumber(i), c.ports[i]);
            }
        }
        EXPECT_GT(response->getSessionIdEncodedLength(), 0);
        // The log numbers the options from 1, while the getters of the response count from 0.
        EXPECT_TRUE(capture.contains("on_sch_loaded opts[1, ports[" + std::to_string(c.ports[0])));
        EXPECT_TRUE(capture.contains("on_sch_loaded opts[2, ports[" + std::to_string(c.ports[1])));
        EXPECT_TRUE(server->hasSecondaryChannelCluster());
        EXPECT_EQ(server->getNumberOfSecondaryChannels(), 2);
    }
}

// Protocol errors and refusals, each from a scripted peer, with the reason and the log line.
TEST_F(NegotiationTest, ErrorsOfTheScriptedPeer) {
    struct Case {
        const char* name;
        // Returns the reason in one form for both ways of failing: taken from an exception when
        // the handler throws, or from the outgoing message when it aborts politely.
        std::function<uint16_t()> run;  // the reason raised or sent
        uint16_t reason;
        std::string line;
    };
    // Version 0 leaves the version the message was created with. The three switches are the
    // pre-challenge, whether authentication is required, and whether local hashed access is
    // offered.
    auto welcomeWith = [](bool pre, bool required, bool lha, uint8_t version) {
        std::unique_ptr<KivpWelcomeMessage> w(KivpWelcomeMessage::createInstance(true));
        w->setChallenge(pre, required, lha, 0, nullptr, 0, nullptr);
        if (version != 0) {
            w->setProtocolVersion(version);
        }
        return w;
    };
    // Returns 0 only when nothing was thrown. An exception whose own reason is 0 is reported as 1,
    // so that it cannot be mistaken for success. Other exception types are not caught and fail the
    // test.
    auto raised = [](const std::function<void()>& step) -> uint16_t {
        try {
            step();
        } catch (const KivpException& e) {
            return e.getReason() != 0 ? e.getReason() : 1;
        }
        return 0;
    };
    // Brings a client to the point where it waits for the first response. The hello is completed
    // but never sent, since the next message comes from the test and not from a server.
    auto anonymousClient = [&] {
        client = std::make_unique<Side>(false, true, clientProperties());
        auto w = welcomeWith(true, false, false, 0);
        client->notifyWelcome(w.get());
        KivpHelloMessage* hello = nullptr;
        client->nextHello(&hello, nullptr);
        client->completeHello(hello);
        drop(hello);
    };
    // Text of the last exception, copied in an inner catch block because the exception is gone
    // once raised() has turned it into a number.
    std::string thrown;
    const std::vector<Case> cases {
        {"authentication without pre-challenge",
         [&] {
             client = std::make_unique<Side>(false, true, clientProperties());
             auto w = welcomeWith(false, true, false, 0);
             return raised([&] { client->notifyWelcome(w.get()); });
         },
         0xBFFF, ""},
        {"no credentials while certificate security is required",
         [&] {
             KivpSessionProperties* cp = clientProperties();
             cp->setRequireServerCertSecurity(true);
             client = std::make_unique<Side>(false, false, cp);
             auto w = welcomeWith(true, false, false, 0);
             return raised([&] {
                 try {
                     client->notifyWelcome(w.get());
                 } catch (const KivpException& e) {
                     thrown = e.what();
                     throw;
                 }
             });
         },
         0x900A, ""},
        {"authentication without a user name",
         [&] {
             client = std::make_unique<Side>(false, true, clientProperties());
             auto w = welcomeWith(true, true, false, 0);
             client->notifyWelcome(w.get());
             KivpHelloMessage* hello = nullptr;
             client->nextHello(&hello, nullptr);
             // Takes over the hello so that it is freed on return. The reason is read into the
             // return value before that happens.
             std::unique_ptr<KivpHelloMessage> owned(hello);
             // The client is done as soon as it has produced a hello with an abort; it does not
             // wait for an answer.
             EXPECT_TRUE(client->isNegotiated());
             return hello->getAbortReason();
         },
         0x9004, "No username was found thought the server require authentication."},
        {"hash phrase without local hashed access",
         [&] {
             KivpSessionProperties* cp = clientProperties();
             cp->setHashphrase("hash");
             client = std::make_unique<Side>(false, true, cp);
             auto w = welcomeWith(true, true, false, 0);
             client->notifyWelcome(w.get());
             KivpHelloMessage* hello = nullptr;
             client->nextHello(&hello, nullptr);
             std::unique_ptr<KivpHelloMessage> owned(hello);
             // The hello still says which kind of authentication was asked for, but it carries no
             // modifier along with the abort.
             EXPECT_TRUE(hello->hasChallengeResponseLocalHashedAccessAuthenticationRequested());
             EXPECT_EQ(hello->getChallengeResponseModifierLength(), 0);
             return hello->getAbortReason();
         },
         0x9004, "Use another authentication rather than the local hashed access authentication."},
        {"first response with both versions",
         [&] {
             anonymousClient();
             std::unique_ptr<KivpResponseMessage> r(KivpResponseMessage::createInstance(true));
             r->setFlags(Response::FLAGS_NEG_);
             // Filling both version fields makes the response ambiguous. The client throws without
             // a specific reason, so the case expects 1 and is told apart by its text.
             r->setProtocolVersionFirst(0x20);
             r->setProtocolVersionSecond(0x20);
             return raised([&] {
                 try {
                     client->notifyResponse(r.get());
                 } catch (const KivpException& e) {
                     thrown = e.what();
                     throw;
                 }
             });
         },
         1, ""},
        {"first response without a version",
         [&] {
             anonymousClient();
             std::unique_ptr<KivpResponseMessage> r(KivpResponseMessage::createInstance(true));
             r->setFlags(Response::FLAGS_NEG_);
             return raised([&] {
                 try {
                     client->notifyResponse(r.get());
                 } catch (const KivpException& e) {
                     thrown = e.what();
                     throw;
                 }
             });
         },
         1, ""},
        {"hello offering 1.7",
         [&] {
             server = std::make_unique<Side>(true, true, serverProperties());
             KivpWelcomeMessage* w = nullptr;
             server->nextWelcome(&w, nullptr);
             server->completeWelcome(w);
             drop(w);
             std::unique_ptr<KivpHelloMessage> hello(KivpHelloMessage::createInstance(true));
             hello->setEncoding(65001);
             hello->setProtocolVersionFirst(0x0F);
             server->notifyHello(hello.get());
             KivpResponseMessage* r = nullptr;
             server->nextMessage({.response = &r}, nullptr);
             std::unique_ptr<KivpResponseMessage> owned(r);
             // An unsupported version is not thrown at the serving side. It is answered with a
             // regular negotiation response that carries the abort, and the server regards the
             // negotiation as over.
             EXPECT_TRUE(r->hasFlags(Response::FLAGS_NEG_));
             EXPECT_TRUE(server->isNegotiated());
             return r->getAbortReason();
         },
         0xBFFA, "Incompatible protocol version is detected."},
        {"local hashed access from a 3.1 server",
         [&] {
             client = std::make_unique<Side>(false, true, clientProperties());
             auto w = welcomeWith(true, false, true, 0x19);
             client->notifyWelcome(w.get());
             EXPECT_FALSE(client->getProperties()->getLocalHashedAccessAuthAvailable());
             // Nothing is aborted in this case: the client carries on with the option turned off,
             // so the check lies in the property and in the log line.
             return uint16_t {0};
         },
         0, "Disabling local hashed access authentication if the server dose not support it."},
    };
    // Runs parallel to the cases by position, and an empty entry means that no text is checked. A
    // new case needs an entry at the same place, otherwise the loop reads beyond the end.
    const std::vector<std::string> texts {
        "", "RequireServerCertifycateSecurity is on, but the server did not send any keys for the security required.",
        "", "", "The response with alternative protocol version from the server is not supported.",
        "The response from the server dose not include a negotiated version of protocol.", "", ""};
    for (size_t i = 0; i < cases.size(); i++) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.name);
        // Cleared for each case, so that the text of an earlier exception cannot satisfy a later
        // check.
        thrown.clear();
        KivpLogCapture capture;
        EXPECT_EQ(c.run(), c.reason);
        if (!c.line.empty()) {
            EXPECT_TRUE(capture.contains(c.line));
        }
        if (!texts[i].empty()) {
            EXPECT_NE(thrown.find(texts[i]), std::string::npos) << thrown;
        }
        client.reset();
        server.reset();
    }
}

TEST_F(NegotiationTest, PasswordOverTcpIsAcknowledged) {
    AuthenticationRecorder recorder;
    kiv_testing::KivFileAuthBackend backEnd(users, {1});
    KivpSessionProperties* cp = clientProperties();
    name(cp, "alice");
    // One correct answer is enough: a second question would find the list empty and end the
    // prompt.
    prompts.answers = {PASSWORD};
    overTcp(cp, serverProperties(), &backEnd, &recorder);
    Pump pump(*client, *server);
    pump.run();
    for (Side* side : {client.get(), server.get()}) {
        EXPECT_TRUE(side->isAuthenticationCompleted());
        EXPECT_TRUE(side->isEstablished());
        EXPECT_EQ(side->getValidatedProtocolVersion(), 0x20);
    }
    EXPECT_EQ(recorder.authenticated, std::vector<std::string> {"alice"});
    EXPECT_EQ(server->getHomeDirectory(), home);
    ASSERT_GE(pump.sent.size(), 3U);
    // The response to the hello brings the challenge, and the password is used only in the request
    // that follows it.
    EXPECT_TRUE(pump.sent[2].challenge);
}

TEST_F(NegotiationTest, LoginAccountIsTakenOverWithItsGroups) {
    // Covers no group, a single one and 1000, the largest number that is accepted; 1001 is refused
    // in a test of its own below.
    for (int32_t groups : {0, 1, 1000}) {
        SCOPED_TRACE(groups);
        TearDown();
        SetUp();
        AccountBackEnd backEnd(users, groups);
        KivpSessionProperties* cp = clientProperties();
        name(cp, "alice");
        prompts.answers = {PASSWORD};
        overTcp(cp, serverProperties(), &backEnd);
        Pump pump(*client, *server);
        pump.run();
        const KivpSessionProperties* sp = server->getProperties();
        EXPECT_TRUE(server->isEstablished());
        ASSERT_TRUE(sp->hasUnixUserPermissioin());
        EXPECT_EQ(sp->getUnixUserPermissioinUID(), 4242U);
        EXPECT_EQ(sp->getUnixUserPermissioinGID(), 4343U);
        ASSERT_EQ(sp->getUnixUserPermissioinNumGroups(), groups);
        if (groups > 0) {
            // Looking at the last group shows whether the list arrived whole: for 1000 groups it
            // has to be 5999.
            EXPECT_EQ(sp->getUnixUserPermissioinGroup(static_cast<size_t>(groups - 1)),
                      5000U + static_cast<uint32_t>(groups - 1));
        }
        EXPECT_TRUE(sp->hasUserSecurityContext());
        // The back end lives inside the loop body, so the handlers have to be gone before the
        // round ends and not only at the next TearDown().
        for (auto& [handler, operation] : operations) {
            handler->unloadOperationHandler(operation.get());
        }
        operations.clear();
        client.reset();
        server.reset();
    }
}

TEST_F(NegotiationTest, RetriesUpToTheMaximumThenTheResponseCarriesTheFailure) {
    AuthenticationRecorder recorder;
    kiv_testing::KivFileAuthBackend backEnd(users, {1});
    KivpSessionProperties* cp = clientProperties();
    name(cp, "alice");
    prompts.answers = {"wrong1", "wrong2", "wrong3"};
    overTcp(cp, serverProperties(), &backEnd, &recorder);
    Pump pump(*client, *server);
    pump.run();
    // W H R(challenge) Q R(open) Q R(open) Q R(0x9008)
    std::vector<uint16_t> aborts;
    for (const Sent& s : pump.sent) {
        if (s.kind == 'R') {
            aborts.push_back(s.abort);
        }
    }
    // The first response carries the challenge and the next two leave the negotiation open for
    // another try. Only the third wrong password makes a response carry the reason.
    EXPECT_EQ(aborts, (std::vector<uint16_t> {0, 0, 0, 0x9008}));
    EXPECT_EQ(prompts.asked, 3);
    for (Side* side : {client.get(), server.get()}) {
        EXPECT_TRUE(side->isAuthenticationFailed());
        EXPECT_TRUE(side->isNegotiated());
        EXPECT_FALSE(side->isEstablished());
        EXPECT_EQ(side->getReasonOnNegotiationFailure(), 0x9008);
    }
    // Three wrong passwords lead to one event: the listener hears of the final failure and not of
    // each attempt.
    EXPECT_EQ(recorder.failed, std::vector<uint16_t> {0x9008});
}

// A cut group list would grant part of the user's groups: more than the table holds fails the login.
TEST_F(NegotiationTest, LoginWithMoreGroupsThanTheTableHoldsFails) {
    // One more than the largest accepted count. The password is right, so the failure can come
    // only from the groups.
    AccountBackEnd backEnd(users, 1001);
    KivpSessionProperties* cp = clientProperties();
    name(cp, "alice");
    prompts.answers = {PASSWORD};
    overTcp(cp, serverProperties(), &backEnd);
    Pump pump(*client, *server);
    pump.run();
    for (Side* side : {client.get(), server.get()}) {
        EXPECT_FALSE(side->isEstablished());
        EXPECT_EQ(side->getReasonOnNegotiationFailure(), 0x9008);
    }
    // Nothing of the account may be taken over when the login fails, not even the user id.
    EXPECT_FALSE(server->getProperties()->hasUnixUserPermissioin());
}

// A 3.0 peer knows no retries: the first wrong answer ends authentication on both sides.
TEST_F(NegotiationTest, WithoutRetrySupportTheFirstWrongAnswerEndsAuthentication) {
    kiv_testing::KivFileAuthBackend backEnd(users, {1});
    KivpSessionProperties* cp = clientProperties();
    name(cp, "alice");
    // The second answer would be correct. It must remain unused, and a count of one question
    // proves that no retry took place.
    prompts.answers = {"wrong", PASSWORD};
    overTcp(cp, serverProperties(), &backEnd);
    Pump pump(*client, *server);
    // Both directions have to be edited: the welcome makes the client believe in an older server,
    // and the hello makes the server believe in an older client.
    pump.editWelcome = [](KivpWelcomeMessage& welcome) { welcome.setProtocolVersion(0x18); };
    pump.editHello = [](KivpHelloMessage& hello) { hello.setProtocolVersionFirst(0x18); };
    KivpLogCapture capture;
    pump.run();
    EXPECT_EQ(prompts.asked, 1);
    for (Side* side : {client.get(), server.get()}) {
        EXPECT_FALSE(side->supportsAuthenticationRetry());
        EXPECT_TRUE(side->isAuthenticationFailed());
        EXPECT_FALSE(side->isEstablished());
        EXPECT_EQ(side->getValidatedProtocolVersion(), 0x18);
    }
    ASSERT_EQ(pump.sent.size(), 5U);
    EXPECT_EQ(pump.sent[4].flags, Response::FLAGS_NEG_);
    EXPECT_EQ(pump.sent[4].abort, 0);  // an old client reads the failure from the missing acknowledgement
    EXPECT_TRUE(capture.contains(
        "Authentication failed since performing it with a challenge and the user inputs is not successful."));
}

TEST_F(NegotiationTest, NoTriesAllowedAnswersTheFirstResponseWithTheFailure) {
    kiv_testing::KivFileAuthBackend backEnd(users, {1});
    KivpSessionProperties* cp = clientProperties();
    name(cp, "alice");
    KivpSessionProperties* sp = serverProperties();
    sp->setMaximumAuthenticationTries(0);
    overTcp(cp, sp, &backEnd);
    KivpLogCapture capture;
    Pump pump(*client, *server);
    pump.run();
    // Welcome, hello and one response: the failure comes before any challenge, so the client sends
    // no request and the user is not asked.
    ASSERT_EQ(pump.sent.size(), 3U);
    EXPECT_EQ(pump.sent[2].abort, 0x9008);
    EXPECT_FALSE(pump.sent[2].challenge);
    EXPECT_TRUE(capture.contains("Authentication was rejected since MaximumAuthenticationTries is 0."));
    EXPECT_FALSE(client->isEstablished());
    EXPECT_FALSE(server->isEstablished());
    EXPECT_EQ(prompts.asked, 0);
}

TEST_F(NegotiationTest, AnonymousSessionSucceedsAtTheFirstRequest) {
    AuthenticationRecorder recorder;
    AnonymousBackEnd backEnd(users);
    overTcp(clientProperties(), serverProperties(), &backEnd, &recorder);
    Pump pump(*client, *server);
    // Driven step by step instead of by run(), so that the serving side can be looked at between
    // the messages.
    pump.welcome();
    pump.hello();
    pump.response();
    // Even without required authentication the first response does not settle the matter; the
    // server reports it as completed only after the request.
    EXPECT_FALSE(server->isAuthenticationFinished());
    pump.request();
    EXPECT_TRUE(server->isAuthenticationCompleted());
    pump.response();
    // Finishes only a side that the messages have not already brought to its end, because
    // finishing is not meant to be repeated.
    if (!client->isNegotiated()) {
        client->finishNegotiation();
    }
    if (!server->isNegotiated()) {
        server->finishNegotiation();
    }
    EXPECT_TRUE(client->isEstablished());
    EXPECT_TRUE(server->isEstablished());
    // The client reports one successful authentication although no user name was given, so only
    // the number of events is compared.
    EXPECT_EQ(recorder.authenticated.size(), 1U);
}

TEST_F(NegotiationTest, PromptEndedBySignalAbortsTheRequest) {
    kiv_testing::KivFileAuthBackend backEnd(users, {1});
    KivpSessionProperties* cp = clientProperties();
    name(cp, "alice");
    prompts.signal = SIGINT;
    overTcp(cp, serverProperties(), &backEnd);
    Pump pump(*client, *server);
    pump.run();
    ASSERT_GE(pump.sent.size(), 4U);
    // Index 3 follows the welcome, the hello and the challenge. The request is still sent, since
    // it is how the server learns that the prompt was given up.
    EXPECT_EQ(pump.sent[3].kind, 'Q');
    EXPECT_EQ(pump.sent[3].abort, 0x9FFD);
    EXPECT_TRUE(client->isAuthenticationFailed());
    EXPECT_EQ(server->getReasonOnNegotiationFailure(), 0x9FFD);
    EXPECT_FALSE(server->isEstablished());
}

// User names over TCP with a key exchange between 4.0 peers.
class UsernameProtectionTest : public NegotiationTest {
protected:
    void SetUp() override {
        NegotiationTest::SetUp();
        // Needs the temporary directory of the base class and has to be in place before the
        // handlers are made.
        serverCertificate();
        KivpSessionProperties* cp = clientProperties();
        name(cp, "alice");
        prompts.answers = {PASSWORD};
        KivpSessionProperties* sp = serverProperties();
        sp->setUseServerCertSecurity(true);
        // Held by the fixture because the handlers are built here and outlive this function.
        // TearDown() therefore destroys it only after the base class has removed the server.
        backEnd = std::make_unique<kiv_testing::KivFileAuthBackend>(users, std::vector<uint8_t> {1});
        overTcp(cp, sp, backEnd.get());
    }
    void TearDown() override {
        NegotiationTest::TearDown();
        backEnd.reset();
    }
    std::unique_ptr<kiv_testing::KivFileAuthBackend> backEnd;
};

TEST_F(UsernameProtectionTest, ProtectedNameIsRecoveredOnTheServingSide) {
    Pump pump(*client, *server);
    pump.run();
    ASSERT_GE(pump.sent.size(), 2U);
    EXPECT_TRUE(pump.sent[1].protectedName);
    // Passes when the sent bytes do not begin with the readable name. Together with the check of
    // the serving side's bytes it shows that the name was changed on its way and restored.
    EXPECT_NE(std::string(pump.sent[1].modifier.begin(), pump.sent[1].modifier.end()).find("alice"), 0U);
    const KivpString* name = server->getProperties()->getUsernameBytes();
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(name->getBytesPtr()), name->getLength()), "alice");
    EXPECT_TRUE(server->isAuthenticationCompleted());
    EXPECT_TRUE(client->isEstablished());
    EXPECT_TRUE(server->isEstablished());
}

TEST_F(UsernameProtectionTest, PlainOrAlteredNamesAreRefused) {
    struct Case {
        const char* name;
        std::function<void(KivpHelloMessage&)> edit;
        std::string line;
    };
    const std::vector<Case> cases {
        {"plain name",
         [](KivpHelloMessage& hello) { hello.setChallengeResponse(true, 0, nullptr, 5, "alice", false, false); },
         "get_username aborted [kivp_exception, protected_data_not_found]."},
        {"altered protected bytes",
         [](KivpHelloMessage& hello) {
             // The bytes are copied out first because they belong to the message that is about to
             // be changed. Flipping the lowest bit of the last byte, say 0x40 to 0x41, keeps the
             // length, so only the digest can reveal the change.
             std::vector<uint8_t> bytes(hello.getChallengeResponseModifierPtr(),
                                        hello.getChallengeResponseModifierPtr() + hello.getChallengeResponseModifierLength());
             bytes.back() ^= 0x01;
             hello.setChallengeResponse(true, 0, nullptr, static_cast<uint16_t>(bytes.size()), bytes.data(), true, false);
         },
         "A digest mismatch was detected when decoding a user name. The session negotiation will be aborted ..."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both calls are virtual and reach the overrides of this fixture, so each case gets a new
        // certificate, new handlers and a new TCP pair.
        TearDown();
        SetUp();
        Pump pump(*client, *server);
        pump.editHello = c.edit;
        KivpLogCapture capture;
        // Stays outside the try block, so that a failure of the welcome is not mistaken for the
        // expected refusal of the hello.
        pump.welcome();
        try {
            pump.hello();
            FAIL() << "the hello must be refused";
        } catch (const KivpException& e) {
            EXPECT_EQ(e.getReason(), 0x9009);
        }
        EXPECT_TRUE(capture.contains(c.line));
    }
}

TEST_F(NegotiationTest, LoopbackNeverProtectsTheName) {
    KivpSessionProperties* cp = clientProperties();
    name(cp, "alice");
    client = std::make_unique<Side>(false, true, cp);
    std::unique_ptr<KivpWelcomeMessage> w(KivpWelcomeMessage::createInstance(true));
    // Requires authentication, so that the client has to put the name into its hello.
    w->setChallenge(true, true, false, 0, nullptr, 0, nullptr);
    client->notifyWelcome(w.get());
    KivpHelloMessage* hello = nullptr;
    client->nextHello(&hello, nullptr);
    std::unique_ptr<KivpHelloMessage> owned(hello);
    EXPECT_FALSE(hello->hasChallengeResponseModifierProtected());
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(hello->getChallengeResponseModifierPtr()),
                          hello->getChallengeResponseModifierLength()),
              "alice");
    uint16_t length = 0;
    // Asking for protection directly has to fail on a loop-back session, so the readable name
    // above is not just a matter of the hello leaving the step out.
    EXPECT_THROW(client->createProtectedBytes(KivpString(5, "alice"), length), ::luzo::_rt::LuzoIllegalStateException);
}

// A server key that fails the client's check: an authenticating session ends whatever the
// fallback switches say; an anonymous one goes on without the key.
TEST_F(NegotiationTest, FailedServerCheckEndsAnAuthenticatingSessionOnly) {
    serverCertificate();
    struct Case {
        bool anonymous;
    };
    for (const Case& c : std::vector<Case> {{false}, {true}}) {
        SCOPED_TRACE(c.anonymous ? "anonymous" : "authenticating");
        AnonymousBackEnd anonymous(users);
        kiv_testing::KivFileAuthBackend password(users, {1});
        KivpSessionProperties* cp = clientProperties();
        cp->setRemoteHostname("other.example");  // the certificate names localhost
        name(cp, "alice");
        KivpSessionProperties* sp = serverProperties();
        sp->setUseServerCertSecurity(true);
        // The two addresses have different pointer types, and casting one to the common base lets
        // the conditional operator convert the other.
        overTcp(cp, sp, c.anonymous ? static_cast<security::KivpServerAuthHandler*>(&anonymous) : &password);
        KivpLogCapture capture;
        Pump pump(*client, *server);
        if (c.anonymous) {
            // The client drops the key and completes the whole negotiation, so the warning in the
            // log is the visible trace of the failed check.
            pump.run();
            EXPECT_TRUE(capture.contains(
                "The server certificate is invalid. So no server certificate security will be used in this session."));
            EXPECT_TRUE(client->isEstablished());
        } else {
            try {
                // The check fails while the client handles the welcome. No hello is made, so
                // neither the user name nor a password leaves the client, and the prompt is not
                // used.
                pump.welcome();
                FAIL() << "the negotiation must end";
            } catch (const KivpException& e) {
                EXPECT_EQ(e.getReason(), 0x900A);
                EXPECT_NE(std::string(e.what()).find("The server certificate is invalid and stop the transfer subject "
                                                     "to security constraints."),
                          std::string::npos);
            }
            EXPECT_EQ(prompts.asked, 0);
        }
        // The back ends belong to this round, so the sides are taken down before it ends. The key
        // store is left as it is, but the pair has to be replaced because its client socket has
        // been taken.
        for (auto& [handler, operation] : operations) {
            handler->unloadOperationHandler(operation.get());
        }
        operations.clear();
        client.reset();
        server.reset();
        pair = std::make_unique<kiv_testing::KivtTcpPair>();
    }
}

}  // namespace
