/*
 * Drives the negotiation hooks through a client half and a serving half that hold real session
 * properties and handlers, and checks what each step leaves in the session or puts on the wire. A
 * test fills the node properties, calls build() on a Sides, usually hands the client a Welcome so
 * that it gains its string converter, and then calls onNextMessage to fill a message or onNotified
 * to consume one. Where the wire form matters, the message is serialised, carried over a loopback
 * TCP connection and parsed into a new object for the other half. Protected texts are sealed and
 * opened under one shared test key, and log or standard error capture covers the outcomes that
 * show up only as text.
 */
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "driver/_session/kivd_session_negotiation_intercepter.h"
#include "foundation/rt/exceptions.h"
#include "protocol/messages/kivp_hello_message.h"
#include "protocol/messages/kivp_request_message.h"
#include "protocol/messages/kivp_response_message.h"
#include "protocol/messages/kivp_welcome_message.h"
#include "protocol/session/kivp_protected_string.h"
#include "protocol/session/kivp_session_handler.h"
#include "protocol/session/kivp_session_properties.h"
#include "protocol/session/kivp_string.h"
#include "protocol/session/records/kivd_string_converter.h"
#include "protocol/session/records/kivn_initiator_properties.h"
#include "protocol/session/records/kivn_responder_properties.h"
#include "protocol/session/version/kivp_protocol_version_utility.h"
#include "runtime/kiv_system.h"
#include "runtime/log/kiv_cli_terminal_log.h"
#include "security/interaction/handler/kivp_event_handlers.h"
#include "security/interaction/kivp_notification_events.h"
#include "security/interaction/kivp_question_events.h"
#include "security/interaction/listener/kivp_event_listeners.h"
#include "security/kivp_unc_authentication_requests.h"
#include "testing/capture_output.h"
#include "testing/driver/_session/kivd_session_test_support.h"
#include "testing/kiv_ssh_agent.h"
#include "testing/kivp_log_capture.h"
#include "testing/protocol/messages/kivp_session_message_test_util.h"

namespace {

namespace msg = _kiv::proto::msg;
using _kiv::driver::_session::KivdSessionNegotiationIntercepter;
using _kiv::node::KivnInitiatorProperties;
using _kiv::node::KivnResponderProperties;
using _kiv::proto::KivpSessionHandler;
using _kiv::proto::KivpSessionProperties;
using _kiv::proto::KivpString;
using U = _kiv::proto::version::KivpProtocolVersionUtility;
using kiv_testing::KivpWire;

// Build() stores this code page in both halves by default. The converter loaded for it reports its
// transfer encoding as "UTF8".
constexpr uint16_t UTF8 = 65001;
// Version bytes: 1.2 lacks application attributes and modifiers, 1.4 has both but not the
// Hello's version field, 2.1 has that field but no key agent, 3.1 lacks only local hashed
// access, 4.0 has everything.
constexpr uint8_t V1_2 = 0x0A;
// Each byte is the major number times eight plus the minor one: 1.4 is 8 + 4 = 0x0C, 2.1 is 16 + 1
// = 0x11, 3.1 is 24 + 1 = 0x19 and 4.0 is 32 = 0x20. Comparing the bytes therefore orders the
// versions.
constexpr uint8_t V1_4 = 0x0C;
constexpr uint8_t V2_1 = 0x11;
constexpr uint8_t V3_1 = 0x19;
constexpr uint8_t V4_0 = 0x20;

// One fixed 32-byte key stands for the session's data encryption key.
const std::vector<uint8_t>& testKey() {
    // Built once and kept for the whole run, so the data() pointers handed to the protected
    // strings stay valid. Sealing and opening must use this same key, or the texts cannot be
    // compared.
    static const std::vector<uint8_t> key(32, 0x5A);
    return key;
}

// The reverse of TestIntercepter's _createProtectedBytes: it builds a protected string from the
// sealed bytes and the test key, then asks it for the plain text. The result is cut by the
// reported length, not by a terminating zero.
std::string opened(const uint8_t* bytes, uint16_t length) {
    std::unique_ptr<_kiv::proto::KivpProtectedString> form(
        _kiv::proto::KivpProtectedString::createInstance(testKey().data(), testKey().size(), bytes, length));
    // The plain text comes back as a separate object that this function frees; its bytes are
    // copied into the returned string before that happens.
    std::unique_ptr<KivpString> text(form->createString());
    return std::string(reinterpret_cast<const char*>(text->getBytesPtr()), text->getLength());
}

// The operation's interceptor as each operation derives one: it lowers the version with its own
// unsupported features and label, and protects texts under the test key.
class TestIntercepter : public KivdSessionNegotiationIntercepter {
public:
    using KivdSessionNegotiationIntercepter::KivdSessionNegotiationIntercepter;
    using KivdSessionNegotiationIntercepter::_onNextMessageAfterWelcomeOverrideProtocolVersion;

    // No test moves the interceptor through an IPC filter, so both directions do nothing.
    void exportViaIPCIOFilter(_kiv::ipc::KivInterProcessIOFilter*) override {}
    void importViaIPCIOFilter(_kiv::ipc::KivInterProcessIOFilter*) override {}

    // The base class calls this form while it fills a Hello. It passes the call on to the
    // four-argument overload, which extends the set it receives by reference, so a test can read
    // the outcome in unsupported afterwards.
    void _onNextMessageAfterWelcomeOverrideProtocolVersion(Properties* properties, Message* message) override {
        // Starting again from the operation's own set keeps features found for an earlier Hello
        // out of this one.
        unsupported = ownUnsupported;
        // The call finds the base overload through the using declaration above; without it this
        // override would hide the longer form. The label becomes the prefix of the log lines, as
        // in "test::no_modify_proto_ver 4.0, identical_or_more".
        _onNextMessageAfterWelcomeOverrideProtocolVersion(properties, message, unsupported, "test");
    }

    // Stays empty in these tests, so whatever unsupported holds after a Hello was put there by the
    // base class.
    std::set<int> ownUnsupported;
    std::set<int> unsupported;
    // Counts the texts that were sealed. The UNC test expects two for each request sent, the user
    // name and the password.
    int protectedTexts = 0;

protected:
    // Seals the text under the test key, sets length to the size of the sealed form and returns a
    // block that the caller must free with delete[]. The count goes up first, so it shows how
    // often the base class asked for protection.
    uint8_t* _createProtectedBytes(const KivpString& text, uint16_t& length) override {
        protectedTexts++;
        std::unique_ptr<_kiv::proto::KivpProtectedString> form(
            _kiv::proto::KivpProtectedString::createInstance(testKey().data(), testKey().size()));
        form->setString(text);
        // Bounds the sealed form, not the plain text; the texts in these tests are short enough to
        // fit.
        uint8_t buffer[1024];
        length = form->getProetctedBytes(buffer, sizeof(buffer));
        // The sealed bytes must outlive this call, and the buffer is on the stack, so they are
        // copied into a block of exactly the reported length.
        auto* out = new uint8_t[length];
        std::memcpy(out, buffer, length);
        return out;
    }
};

// The real session handler with the state a negotiation would have reached.
class StatedHandler : public KivpSessionHandler {
public:
    // The base handler gets the role and the session properties; the other collaborators are null
    // because the tests call the interceptor directly and do not run a session through the
    // handler.
    StatedHandler(bool serving, KivpSessionProperties* properties)
        : KivpSessionHandler(serving, properties, nullptr, nullptr, true, nullptr, nullptr, nullptr, nullptr, nullptr,
                             nullptr, nullptr, nullptr) {}
    // Gives the serving half the version it takes its peer to speak. The client half gets the same
    // information through setPeerProtocolVersion on its properties instead, so build() has to set
    // both.
    void negotiating(uint8_t version) { _setNegotiatingProtocolVersion(version); }
    // Moves both flags together, so false stands for an authentication that has neither finished
    // nor succeeded.
    void authenticated(bool done) {
        authenticationFinished = done;
        authenticationSucceeded = done;
    }
};

// Stands in for the user at the prompt. The fixed answer "typed" differs from the "node-user"
// configured in the node, so a test can tell which source the session's name came from.
class CountingUsernameHandler : public _kiv::proto::interaction::handler::KivpUsernameInputEventHandler {
public:
    int asked = 0;

protected:
    _kiv::proto::interaction::KivpUsernameInputEventResponse* _createPerform(
        const _kiv::proto::interaction::KivpUsernameInputEvent&) override {
        asked++;
        return _kiv::proto::interaction::KivpUsernameInputEventResponse::createInstance("typed");
    }
};

// Keeps the host name of each started authentication in order, so a test checks both how often the
// start was reported and for which server. The two outcome callbacks are empty because no test
// looks at them.
class RecordingAuthenticationListener : public _kiv::proto::interaction::listener::KivpAuthenticationEventListener {
public:
    std::vector<std::string> started;
    void onStarted(const _kiv::proto::interaction::KivpAuthenticationEvent& event) override {
        started.push_back(event.getHostname());
    }
    void onAuthenticated(const _kiv::proto::interaction::KivpAuthenticationEvent&) override {}
    void onFailed(const _kiv::proto::interaction::KivpAuthenticationEvent&) override {}
};

// Carries the bytes over a real TCP connection on 127.0.0.1, as the transport would.
KivpWire overTcp(const KivpWire& bytes) {
    const int listener = socket(AF_INET, SOCK_STREAM, 0);
    // Zero initialisation leaves the port at 0, which lets the system choose a free one, so
    // parallel test runs do not collide on a fixed port.
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    EXPECT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    EXPECT_EQ(listen(listener, 1), 0);
    // Reads the chosen port back into address; connect below would otherwise aim at port 0.
    EXPECT_EQ(getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length), 0);
    const int client = socket(AF_INET, SOCK_STREAM, 0);
    // Connecting and accepting on one thread does not block, because the system completes the
    // connection against the listen queue before accept is called.
    EXPECT_EQ(connect(client, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    const int server = accept(listener, nullptr, nullptr);
    // Closing the listening socket leaves the accepted connection open.
    close(listener);
    // Sending runs on its own thread while this one receives. With a message larger than the
    // socket buffers, a single thread would block in send with nobody reading. The thread captures
    // bytes and client by reference, so it must be joined before this function returns.
    std::thread writer([&] {
        size_t sent = 0;
        while (sent < bytes.size()) {
            // A send may take just part of the data, hence the offset and the loop. MSG_NOSIGNAL
            // turns a broken connection into an error return instead of a signal that would end
            // the test process.
            const ssize_t n = send(client, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
            if (n <= 0) {
                break;
            }
            sent += static_cast<size_t>(n);
        }
        // Tells the receiver that no more bytes follow. Without it the recv loop would wait
        // forever, since the client socket stays open until after the join.
        shutdown(client, SHUT_WR);
    });
    KivpWire received;
    uint8_t buffer[4096];
    // TCP keeps no message boundaries, so the pieces are joined in arrival order until recv
    // returns 0 at the end of the stream, or a negative value on an error.
    for (ssize_t n; (n = recv(server, buffer, sizeof(buffer), 0)) > 0;) {
        received.insert(received.end(), buffer, buffer + n);
    }
    // Joined before the sockets are closed, so the writer cannot use a descriptor that is already
    // gone.
    writer.join();
    close(client);
    close(server);
    return received;
}

// Returns a new object parsed from the transported bytes. Checks made on it cover what really
// crossed the wire, not state left in the sender's object.
template <class Message>
std::unique_ptr<Message> sentToPeer(Message& message) {
    return kiv_testing::kivpMessageReceived<Message>(overTcp(kiv_testing::kivpMessageSent(message)));
}

// Looks for the text as one unbroken run of bytes. An empty text counts as found in any wire that
// is not empty, so callers should pass a real one.
bool wireHas(const KivpWire& wire, const std::string& text) {
    return std::search(wire.begin(), wire.end(), text.begin(), text.end()) != wire.end();
}

// A client half and a serving half, each with its real session properties and handler and its
// interceptor bound to them.
struct Sides {
    // The handlers, listener and node properties are declared before the interceptors, and members
    // are destroyed in reverse order. The interceptors therefore go first, while the session
    // handlers and the listener they borrow still exist.
    CountingUsernameHandler usernames;
    RecordingAuthenticationListener listener;
    KivnInitiatorProperties clientNode;
    KivnResponderProperties servingNode;
    std::unique_ptr<StatedHandler> clientHandler;
    std::unique_ptr<StatedHandler> servingHandler;
    std::unique_ptr<TestIntercepter> client;
    std::unique_ptr<TestIntercepter> serving;

    // Usable only after build(); before that the handler pointers are null.
    KivpSessionProperties* clientProperties() const { return clientHandler->getProperties(); }
    KivpSessionProperties* servingProperties() const { return servingHandler->getProperties(); }

    // Creates both halves in the state that an encoding and version agreement would have left.
    // Node properties are passed to the constructors here, so tests set them beforehand; session
    // settings such as setRequireAuth come afterwards, because the session properties do not exist
    // earlier. Encoding 0 produces a session in which no converter gets loaded.
    void build(uint16_t encoding = UTF8, uint8_t peerVersion = V4_0) {
        clientHandler = std::make_unique<StatedHandler>(
            false, KivpSessionProperties::createInstance(0, &usernames, nullptr, clientNode));
        servingHandler = std::make_unique<StatedHandler>(true, new KivpSessionProperties());
        // Both halves get the same code page, as they would once it is agreed; each interceptor
        // later loads its converter from its own session properties.
        clientProperties()->setCharacterTransferEncoding(encoding);
        servingProperties()->setCharacterTransferEncoding(encoding);
        // The one version byte is used in both directions: it tells the client what the server
        // speaks and the serving half what it is negotiating.
        clientProperties()->setPeerProtocolVersion(peerVersion);
        servingHandler->negotiating(peerVersion);
        // Only the client form takes an authentication listener. Each half also gets just its own
        // kind of node properties, which CollaboratorChecksAndCopies relies on.
        client = std::make_unique<TestIntercepter>(clientProperties(), clientNode, &listener);
        serving = std::make_unique<TestIntercepter>(servingProperties(), servingNode);
        client->setSessionHandler(clientHandler.get());
        serving->setSessionHandler(servingHandler.get());
    }

    // The client has the server's Welcome and with it its converter.
    void welcomed() {
        // The Welcome itself is left unfilled: the code page comes from the session properties
        // that build() set. Tests that send attributes, modifiers or UNC requests call this first,
        // because those texts go through the converter.
        std::unique_ptr<msg::KivpWelcomeMessage> welcome(msg::KivpWelcomeMessage::createInstance(true));
        client->onNotified(clientProperties(), 1, welcome.get(), false);
    }
};

class KivdSessionNegotiationHooks : public ::testing::Test {
protected:
    // Fixes the host encoding before a test body calls build(), so converted texts and expected
    // bytes do not depend on the machine's locale.
    void SetUp() override { _kiv::_rt::KivSystem::setHostEncoding("UTF8"); }
    Sides sides;
};

// Walks the order of precedence among the credentials. Without required authentication nothing is
// moved; a hash phrase wins and leaves user name and pass phrase empty; otherwise the node's user
// name is used; and only when that is empty is the user asked.
TEST_F(KivdSessionNegotiationHooks, WelcomeMovesTheClientsCredentialsByWhatTheNodeHolds) {
    struct Case {
        const char* label;
        bool requireAuth;
        const char* hashphrase;
        const char* username;
        int asked;
        const char* sessionUsername;
        // The user name in transfer encoding. Null means that the session must hold no byte form
        // at all, which differs from an empty one.
        const char* bytes;
        const char* passphrase;
    };
    // In the last row the node has no user name, so the handler is asked once and "typed" ends up
    // both as text and as bytes, together with the node's pass phrase "secret". In the hash phrase
    // row the configured "node-user" must not reach the session.
    const Case cases[] = {
        {"no authentication", false, "", "node-user", 0, "", nullptr, ""},
        {"hash phrase", true, "hash-1", "node-user", 0, "", nullptr, ""},
        {"node user", true, "", "node-user", 0, "node-user", "node-user", "secret"},
        {"asked user", true, "", "", 1, "typed", "typed", "secret"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Sides s;
        s.clientNode.setHashphrase(c.hashphrase);
        s.clientNode.setUsername(c.username);
        s.clientNode.setPassphrase("secret");
        s.clientNode.setPrivateKeySearchDir("/keys");
        s.clientNode.setPrivateKeyFileSelector("pick");
        s.build();
        // Must be set before the Welcome is delivered, since the hook decides by it whether
        // credentials are moved at all.
        s.clientProperties()->setRequireAuth(c.requireAuth);
        s.clientProperties()->setRemoteHostname("server.example");
        std::unique_ptr<msg::KivpWelcomeMessage> welcome(msg::KivpWelcomeMessage::createInstance(true));

        EXPECT_EQ(s.client->onNotified(s.clientProperties(), 1, welcome.get(), false), 0);

        KivpSessionProperties* p = s.clientProperties();
        // The converter is expected in each row, including the one without authentication: loading
        // it depends on the code page, not on the credentials.
        ASSERT_NE(s.client->getStringConverter(), nullptr);
        EXPECT_EQ(s.usernames.asked, c.asked);
        EXPECT_EQ(p->getHashphrase(), c.requireAuth ? c.hashphrase : "");
        EXPECT_EQ(p->getUsername(), c.sessionUsername);
        EXPECT_EQ(p->getPassphrase(), c.passphrase);
        if (c.bytes == nullptr) {
            EXPECT_EQ(p->getUsernameBytes(), nullptr);
        } else {
            ASSERT_NE(p->getUsernameBytes(), nullptr);
            EXPECT_EQ(kiv_testing::kivpString(p->getUsernameBytes()->getBytesPtr(), p->getUsernameBytes()->getLength()),
                      c.bytes);
        }
        // The key search settings follow the authentication requirement alone, so the hash phrase
        // row expects them too, although it moves no user name.
        EXPECT_EQ(p->getPrivateKeysSearchDir(), c.requireAuth ? "/keys" : "");
        EXPECT_EQ(p->getPrivateKeyPathDescriptionSelector(), c.requireAuth ? "pick" : "");
        // One report with the session's remote host name when authentication is required, none
        // otherwise.
        EXPECT_EQ(s.listener.started,
                  c.requireAuth ? std::vector<std::string> {"server.example"} : std::vector<std::string> {});
    }
}

// Plays the state after a client's user name has arrived as bytes: the Hello hook loads the
// serving side's converter and then derives the text form from those bytes.
TEST_F(KivdSessionNegotiationHooks, TheServingSideTurnsTheUserNameBackIntoHostText) {
    sides.build();
    sides.servingProperties()->setRequireAuth(true);
    sides.servingProperties()->setUsernameBytes(new KivpString(5, "alice"));
    std::unique_ptr<msg::KivpHelloMessage> hello(msg::KivpHelloMessage::createInstance(true));

    sides.serving->onNotified(sides.servingProperties(), 2, hello.get(), false);

    EXPECT_EQ(sides.servingProperties()->getUsername(), "alice");
    // The modifier set was loaded (empty) and fixed: a second Hello cannot load it again.
    EXPECT_TRUE(sides.servingProperties()->getEnvironmentVariableModifierSet()->isFixed());
    EXPECT_THROW(sides.serving->onNotified(sides.servingProperties(), 2, hello.get(), false),
                 luzo::_rt::LuzoIllegalStateException);
}

// Each block feeds one kind of bad input and pins down the reaction: an exception of a given type
// for what cannot be processed, or a plain 0 for a message that is simply not filled.
TEST_F(KivdSessionNegotiationHooks, BadInputRaisesAndNeverHangs) {
    // A code page outside the table is refused by the converter.
    sides.build(1201);
    std::unique_ptr<msg::KivpWelcomeMessage> welcome(msg::KivpWelcomeMessage::createInstance(true));
    // Written as try and catch instead of EXPECT_THROW because the message text is checked as well
    // as the type. ADD_FAILURE keeps a missing exception from passing unnoticed.
    try {
        sides.client->onNotified(sides.clientProperties(), 1, welcome.get(), false);
        ADD_FAILURE() << "accepted 1201";
    } catch (const luzo::_rt::LuzoIllegalArgumentException& e) {
        EXPECT_EQ(e.getMessage(), "The given code page on transport is invalid.");
    }

    // Encoding 0 loads no converter; a hook that needs one is in an illegal state.
    Sides none;
    none.build(0);
    // Required authentication is what makes this Welcome need the converter, as the user name has
    // to be turned into transfer encoding.
    none.clientProperties()->setRequireAuth(true);
    EXPECT_THROW(none.client->onNotified(none.clientProperties(), 1, welcome.get(), false),
                 luzo::_rt::LuzoIllegalStateException);
    EXPECT_EQ(none.client->getStringConverter(), nullptr);
    // Gives the Hello step something to carry, so that it too runs into the absent converter.
    none.clientProperties()->getApplicationAttributes()->addAttributeAsUint8(64, 1);
    std::unique_ptr<msg::KivpHelloMessage> hello(msg::KivpHelloMessage::createInstance(true));
    EXPECT_THROW(none.client->onNextMessage(none.clientProperties(), 1, hello.get(), false),
                 luzo::_rt::LuzoIllegalStateException);

    // A null message: nothing to build on; nothing to read from.
    EXPECT_EQ(sides.client->onNextMessage(sides.clientProperties(), 1, nullptr, false), 0);
    // A new pair with a valid encoding, so the exceptions below come from the null argument and
    // not from an unusable code page.
    Sides fine;
    fine.build();
    EXPECT_THROW(fine.client->onNotified(fine.clientProperties(), 1, nullptr, false),
                 luzo::_rt::LuzoNullPointerException);
    EXPECT_THROW(fine.serving->onNotified(nullptr, 2, hello.get(), false), luzo::_rt::LuzoNullPointerException);

    // The wrong kind of message is skipped.
    std::unique_ptr<msg::KivpRequestMessage> request(msg::KivpRequestMessage::createInstance(true));
    EXPECT_EQ(fine.client->onNextMessage(fine.clientProperties(), 1, request.get(), false), 0);
}

// Follows the converter's ownership: absent before the Welcome, owned by the interceptor after it,
// and owned by the caller once taken.
TEST_F(KivdSessionNegotiationHooks, ConverterGoesToBothHandlersAndCanBeTakenOver) {
    sides.build();
    EXPECT_EQ(sides.client->getStringConverter(), nullptr);
    sides.welcomed();
    _kiv::driver::KivdStringConverter* converter = sides.client->getStringConverter();
    ASSERT_NE(converter, nullptr);
    EXPECT_EQ(converter->getTransferEncoding(), "UTF8");
    // Taking releases the pointer, so from here the local unique_ptr must free the converter, and
    // the interceptor reports null instead of a pointer it no longer owns.
    std::unique_ptr<_kiv::driver::KivdStringConverter> taken(sides.client->takeStringConverter());
    EXPECT_EQ(taken.get(), converter);
    EXPECT_EQ(sides.client->getStringConverter(), nullptr);

}

// Checks the bindings that may happen once: operation handler to interceptor, and session handler
// and converter to operation handler.
TEST_F(KivdSessionNegotiationHooks, TheBoundOperationHandlerSharesTheSessionHandlerAndTheConverter) {
    sides.build();
    kivd_test::TestOperationHandler operation(false, 1, 3, false, sides.clientProperties(), nullptr, nullptr,
                                              sides.clientNode, nullptr, nullptr);
    sides.client->_setOperationHandler(&operation);
    EXPECT_THROW(sides.client->_setOperationHandler(&operation), luzo::_rt::LuzoIllegalStateException);
    // Build() already set this session handler, but no operation handler was bound then. This is
    // the first call that passes it on, which is why it succeeds and the next one is refused.
    sides.client->setSessionHandler(sides.clientHandler.get());
    // The operation handler takes the session handler only once.
    EXPECT_THROW(sides.client->setSessionHandler(sides.clientHandler.get()), luzo::_rt::LuzoIllegalStateException);
    sides.welcomed();
    ASSERT_NE(sides.client->getStringConverter(), nullptr);
    // ... and a converter only once: a second load while it is bound is refused.
    std::unique_ptr<msg::KivpWelcomeMessage> welcome(msg::KivpWelcomeMessage::createInstance(true));
    EXPECT_THROW(sides.client->onNotified(sides.clientProperties(), 1, welcome.get(), false),
                 luzo::_rt::LuzoIllegalStateException);
}

// Covers both directions: the client's attributes travel in its Hello, the serving side's in its
// Response.
TEST_F(KivdSessionNegotiationHooks, ApplicationAttributesCrossTcpBothWays) {
    sides.build();
    sides.welcomed();
    _kiv::proto::KivpApplicationAttributes* own = sides.clientProperties()->getApplicationAttributes();
    // The name holds a character outside ASCII, so the test also shows that conversion and
    // transport keep a multi-byte text intact.
    own->setApplicationName("kivsync ü");
    own->addAttributeAsUint8(64, 0xAB);
    own->addAttributeAsUint16(65, 0xBEEF);
    own->addAttributeAsUint32(66, 0xDEADBEEF);
    own->addAttributeAsUint64(67, 0x0123456789ABCDEFULL);
    std::unique_ptr<msg::KivpHelloMessage> hello(msg::KivpHelloMessage::createInstance(true));

    sides.client->onNextMessage(sides.clientProperties(), 1, hello.get(), true);
    std::unique_ptr<msg::KivpHelloMessage> received = sentToPeer(*hello);
    // One call does two jobs in order: it loads the serving side's converter and then reads the
    // attributes, whose texts need it.
    sides.serving->onNotified(sides.servingProperties(), 2, received.get(), true);
    ASSERT_NE(sides.serving->getStringConverter(), nullptr);

    // What the peer sent is kept apart from the session's own attributes, so reading here cannot
    // return values that this side is about to send.
    _kiv::proto::KivpApplicationAttributes* got = sides.servingProperties()->getCounterApplicationAttributes();
    got->resetIterator();
    std::vector<std::string> seen;
    while (got->hasNext()) {
        uint8_t id = 0;
        // The type of the next entry must be asked before it is fetched, because there is one
        // fetch call for each type. The final branch takes what is left, the 64-bit form.
        if (got->hasNextAsString()) {
            std::string value;
            got->nextAsString(id, value);
            seen.push_back(std::to_string(id) + "=" + value);
        } else if (got->hasNextAsUint8()) {
            uint8_t value = 0;
            got->nextAsUint8(id, value);
            seen.push_back(std::to_string(id) + "=" + std::to_string(value));
        } else if (got->hasNextAsUint16()) {
            uint16_t value = 0;
            got->nextAsUint16(id, value);
            seen.push_back(std::to_string(id) + "=" + std::to_string(value));
        } else if (got->hasNextAsUint32()) {
            uint32_t value = 0;
            got->nextAsUint32(id, value);
            seen.push_back(std::to_string(id) + "=" + std::to_string(value));
        } else {
            uint64_t value = 0;
            got->nextAsUint64(id, value);
            seen.push_back(std::to_string(id) + "=" + std::to_string(value));
        }
    }
    // The application name arrives as attribute 1, ahead of the numbers. 0xAB gives 171, 0xBEEF
    // 48879 and 0xDEADBEEF 3735928559; their top bits are set, so a signed reading would show up
    // as a different number. The 64-bit value has eight different bytes, which would reveal a
    // wrong byte order.
    EXPECT_EQ(seen, (std::vector<std::string> {"1=kivsync ü", "64=171", "65=48879", "66=3735928559",
                                                "67=81985529216486895"}));

    // The serving side's own attributes go back in its Response.
    sides.servingProperties()->getApplicationAttributes()->addAttributeAsUint16(70, 7);
    std::unique_ptr<msg::KivpResponseMessage> response(msg::KivpResponseMessage::createInstance(true));
    sides.serving->onNextMessage(sides.servingProperties(), 2, response.get(), true);
    std::unique_ptr<msg::KivpResponseMessage> answered = sentToPeer(*response);
    sides.client->onNotified(sides.clientProperties(), 4, answered.get(), true);
    _kiv::proto::KivpApplicationAttributes* back = sides.clientProperties()->getCounterApplicationAttributes();
    back->resetIterator();
    ASSERT_TRUE(back->hasNextAsUint16());
    uint8_t id = 0;
    uint16_t value = 0;
    back->nextAsUint16(id, value);
    EXPECT_EQ(id, 70);
    EXPECT_EQ(value, 7);
}

// Runs the same two sending steps with and without attributes against a peer of version 1.2, which
// does not know them.
TEST_F(KivdSessionNegotiationHooks, AttributesAreOmittedForAnOlderPeerWithOneInfoLineOnlyWhenThereAreAny) {
    const std::string omitted = "Sending application attributes will be omitted due to protocol version being incompatible.";
    for (bool withAttributes : {false, true}) {
        SCOPED_TRACE(withAttributes);
        Sides s;
        s.build(UTF8, V1_2);
        s.welcomed();
        std::unique_ptr<msg::KivpHelloMessage> first(msg::KivpHelloMessage::createInstance(true));
        // Gives the serving side its converter before its Response is built. It happens before the
        // log capture starts and before attributes are added, so it does not affect the count.
        s.serving->onNotified(s.servingProperties(), 2, first.get(), false);
        if (withAttributes) {
            s.clientProperties()->getApplicationAttributes()->addAttributeAsUint8(64, 1);
            s.servingProperties()->getApplicationAttributes()->addAttributeAsUint8(64, 1);
        }
        std::unique_ptr<msg::KivpHelloMessage> hello(msg::KivpHelloMessage::createInstance(true));
        std::unique_ptr<msg::KivpResponseMessage> response(msg::KivpResponseMessage::createInstance(true));
        kiv_testing::KivpLogCapture log;
        s.client->onNextMessage(s.clientProperties(), 1, hello.get(), false);
        s.serving->onNextMessage(s.servingProperties(), 2, response.get(), false);
        const std::vector<std::string> lines = log.taken();
        // The client's Hello and the serving side's Response each log one line, hence 2; with
        // nothing to omit there must be no line at all.
        EXPECT_EQ(std::count(lines.begin(), lines.end(), omitted), withAttributes ? 2 : 0);
        EXPECT_FALSE(hello->hasApplicationAttribute());
        EXPECT_FALSE(response->hasApplicationAttribute());
    }
}

// The sender has no way to produce an unknown type here, so three good entries are serialised and
// one is altered in the bytes before they are sent.
TEST_F(KivdSessionNegotiationHooks, AnUnknownAttributeTypeEndsTheLoopWithAWarning) {
    sides.build();
    sides.welcomed();
    std::unique_ptr<msg::KivpResponseMessage> response(msg::KivpResponseMessage::createInstance(true));
    response->setApplicationAttributeId(64);
    response->setApplicationAttributeUint8(1);
    response->fixApplicationAttribute();
    response->setApplicationAttributeId(65);
    response->setApplicationAttributeUint8(0xA5);
    response->fixApplicationAttribute();
    response->setApplicationAttributeId(66);
    response->setApplicationAttributeUint8(3);
    response->fixApplicationAttribute();
    // The middle entry arrives with a type this side does not know (9).
    KivpWire wire = kiv_testing::kivpMessageSent(*response);
    // Finds the middle entry by its id 65 and the distinctive value 0xA5. The first byte of the
    // match is the entry's type, which is then replaced.
    const std::vector<uint8_t> entry = {0x02, 65, 0x00, 0x01, 0xA5};
    auto at = std::search(wire.begin(), wire.end(), entry.begin(), entry.end());
    // Has to stop the test when nothing matches, since the write that follows would otherwise go
    // to the end of the buffer.
    ASSERT_NE(at, wire.end());
    *at = 9;
    std::unique_ptr<msg::KivpResponseMessage> received =
        kiv_testing::kivpMessageReceived<msg::KivpResponseMessage>(overTcp(wire));
    kiv_testing::KivpLogCapture log;

    sides.client->onNotified(sides.clientProperties(), 4, received.get(), false);

    EXPECT_TRUE(log.contains("Unknown type of attribute is detected. Skipping adding application attributes ..."));
    _kiv::proto::KivpApplicationAttributes* got = sides.clientProperties()->getCounterApplicationAttributes();
    got->resetIterator();
    ASSERT_TRUE(got->hasNextAsUint8());
    uint8_t id = 0;
    uint8_t value = 0;
    got->nextAsUint8(id, value);
    // The entry before the unknown one is kept. Entry 66 has a known type but comes after it and
    // is dropped too, because loading ends there instead of skipping a single entry.
    EXPECT_EQ(id, 64);
    EXPECT_FALSE(got->hasNext());
}

// Checks the flags byte of each modifier as the peer receives it, and then that the serving side
// rebuilds the same entries from it.
TEST_F(KivdSessionNegotiationHooks, EnvironmentModifierFlagsMarkTheLastAndTheResponseSetOverTcp) {
    struct Case {
        bool responseSet;
        std::vector<int> flags;
    };
    // The bits add up per entry: overwrite 0x01, last 0x40, response 0x80. In the response set,
    // the third entry overwrites and is the last, so it gets 0x01 + 0x40 + 0x80 = 0xC1, while the
    // second does not overwrite and keeps just 0x80.
    for (const Case& c : {Case {false, {0x01, 0x00, 0x41}}, Case {true, {0x81, 0x80, 0xC1}}}) {
        SCOPED_TRACE(c.responseSet);
        Sides s;
        s.build();
        s.welcomed();
        _kiv::proto::KivpEnvironmentVariableModifierSet* set = s.clientProperties()->getEnvironmentVariableModifierSet();
        // The set is opened with init, filled, and closed with fix. A set that is not fixed is not
        // sent, as ModifiersGoOnlyWhenFixedAndThePeerKnowsThem shows.
        set->init(c.responseSet);
        set->add(1, true, "PATH", "/bin", 0);
        set->add(2, false, "", "only-value", 3);
        set->add(3, true, "EMPTY", "", 0);
        set->fix();
        std::unique_ptr<msg::KivpHelloMessage> hello(msg::KivpHelloMessage::createInstance(true));

        s.client->onNextMessage(s.clientProperties(), 1, hello.get(), true);
        std::unique_ptr<msg::KivpHelloMessage> received = sentToPeer(*hello);

        std::vector<int> flags;
        received->resetEnvironmentModifierIterator();
        while (received->hasNextEnvironmentModifier()) {
            received->nextEnvironmentModifier();
            int f = 0;
            // The message answers questions about flags but the comparison needs the byte, so it
            // is put together again bit by bit; 0x01 and 0x40 present give 0x41.
            for (int bit : {0x01, 0x40, 0x80}) {
                f |= received->hasEnvironmentModifierFlags(static_cast<uint8_t>(bit)) ? bit : 0;
            }
            flags.push_back(f);
        }
        EXPECT_EQ(flags, c.flags);

        // The serving side loads each entry unchanged; empty names and values stay empty.
        s.serving->onNotified(s.servingProperties(), 2, received.get(), true);
        _kiv::proto::KivpEnvironmentVariableModifierSet* loaded =
            s.servingProperties()->getEnvironmentVariableModifierSet();
        EXPECT_TRUE(loaded->isFixed());
        // Holds for both rows: the response bit on the wire does not make the loaded set a
        // response set.
        EXPECT_FALSE(loaded->isResponse());
        std::vector<std::string> entries;
        loaded->resetIterator();
        while (loaded->hasNext()) {
            uint8_t command = 0;
            bool overwrite = false;
            // Filled beforehand so that an empty name or value shows as empty only if next()
            // really overwrites the string.
            std::string name = "stale";
            std::string value = "stale";
            uint16_t errorCode = 0;
            loaded->next(command, overwrite, name, value, errorCode);
            entries.push_back(std::to_string(command) + (overwrite ? "+" : "-") + name + "=" + value + "#" +
                              std::to_string(errorCode));
        }
        EXPECT_EQ(entries, (std::vector<std::string> {"1+PATH=/bin#0", "2-=only-value#3", "3+EMPTY=#0"}));
    }
}

// Two conditions must hold together. The set must be fixed and the peer's version must know
// modifiers; 1.2 fails the second, while 1.4 is enough.
TEST_F(KivdSessionNegotiationHooks, ModifiersGoOnlyWhenFixedAndThePeerKnowsThem) {
    struct Case {
        const char* label;
        uint8_t peer;
        bool fix;
        bool sent;
    };
    for (const Case& c : {Case {"older peer", V1_2, true, false}, Case {"not fixed", V4_0, false, false},
                          Case {"sent", V1_4, true, true}}) {
        SCOPED_TRACE(c.label);
        Sides s;
        s.build(UTF8, c.peer);
        s.welcomed();
        _kiv::proto::KivpEnvironmentVariableModifierSet* set = s.clientProperties()->getEnvironmentVariableModifierSet();
        set->init(false);
        set->add(1, false, "A", "1", 0);
        // Left out in the "not fixed" row, where the set holds an entry but still must not be
        // sent.
        if (c.fix) {
            set->fix();
        }
        std::unique_ptr<msg::KivpHelloMessage> hello(msg::KivpHelloMessage::createInstance(true));
        s.client->onNextMessage(s.clientProperties(), 1, hello.get(), true);
        EXPECT_EQ(hello->hasEnvironmentModifier(), c.sent);
    }
}

// Follows the permission through the whole exchange: the Hello asks, the Response confirms,
// authentication succeeds, and only then does the Request carry the credentials.
TEST_F(KivdSessionNegotiationHooks, UncRequestsGoOnlyWhenConfirmedAndAuthenticatedAndProtected) {
    struct Case {
        const char* label;
        bool confirmed;
        bool authenticated;
        size_t requests;
    };
    for (const Case& c : {Case {"not confirmed", false, true, 0}, Case {"not authenticated", true, false, 0},
                          Case {"sent", true, true, 2}}) {
        SCOPED_TRACE(c.label);
        Sides s;
        s.build();
        s.welcomed();
        KivpSessionProperties* p = s.clientProperties();
        // Here the setting means that the client wants UNC authentication. After the Hello the
        // same property says whether the server has confirmed it.
        p->setUNCAuthentication(true);
        p->getUNCAuthenticationRequests()->add("\\\\host\\share", "unc-user", "unc-pass-1", 0x0004);
        p->getUNCAuthenticationRequests()->add("\\\\host\\other", "second", "unc-pass-2", 0x0001);

        std::unique_ptr<msg::KivpHelloMessage> hello(msg::KivpHelloMessage::createInstance(true));
        s.client->onNextMessage(p, 1, hello.get(), false);
        EXPECT_TRUE(sentToPeer(*hello)->hasSessionFlags(0x40));
        // Asking resets the property, so a server that stays silent leaves it false and no
        // credentials are sent later.
        EXPECT_FALSE(p->getUNCAuthentication());

        std::unique_ptr<msg::KivpResponseMessage> response(msg::KivpResponseMessage::createInstance(true));
        if (c.confirmed) {
            // The confirming bit in the Response is the same one that asked in the Hello.
            response->setSessionFlags(0x40);
        }
        s.client->onNotified(p, 4, sentToPeer(*response).get(), false);
        EXPECT_EQ(p->getUNCAuthentication(), c.confirmed);

        // Set between the Response and the Request, because the Request hook reads the
        // authentication state at the moment it adds the credentials.
        s.clientHandler->authenticated(c.authenticated);
        std::unique_ptr<msg::KivpRequestMessage> request(msg::KivpRequestMessage::createInstance(true));
        s.client->onNextMessage(p, 4, request.get(), false);
        const KivpWire wire = kiv_testing::kivpMessageSent(*request);
        std::unique_ptr<msg::KivpRequestMessage> received = kiv_testing::kivpMessageReceived<msg::KivpRequestMessage>(
            overTcp(wire));

        ASSERT_EQ(received->getNumberOfUNCAuthenticationRequests(), c.requests);
        // Two requests with a user name and a password each give four sealed texts. The count of 0
        // in the other rows shows that nothing is sealed when nothing may be sent.
        EXPECT_EQ(s.client->protectedTexts, static_cast<int>(2 * c.requests));
        if (c.requests == 0) {
            // Without requests there is no entry to step to, so the content checks are skipped.
            continue;
        }
        // Searches the raw bytes, because opening the fields below would not show whether a plain
        // copy also travelled somewhere in the message.
        EXPECT_FALSE(wireHas(wire, "unc-user"));
        EXPECT_FALSE(wireHas(wire, "unc-pass-1"));
        received->resetUNCAuthenticationRequestIterator();
        received->nextUNCAuthenticationRequest();
        // The resource path is compared directly, without opening: only the user name and the
        // password are protected.
        EXPECT_EQ(kiv_testing::kivpString(received->getUNCAuthenticationRequestResourcePathPtr(),
                                          received->getUNCAuthenticationRequestResourcePathLength()),
                  "\\\\host\\share");
        EXPECT_EQ(opened(received->getUNCAuthenticationRequestUsernamePtr(),
                         received->getUNCAuthenticationRequestUsernameLength()),
                  "unc-user");
        EXPECT_EQ(opened(received->getUNCAuthenticationRequestPasswordPtr(),
                         received->getUNCAuthenticationRequestPasswordLength()),
                  "unc-pass-1");
        EXPECT_EQ(received->getUNCAuthenticationRequestWNetFlags(), 0x0004);
    }
}

// The counterpart of the test above: a session that did not ask for UNC authentication must not
// set the flag.
TEST_F(KivdSessionNegotiationHooks, NoUncFlagWhenNotWanted) {
    sides.build();
    sides.welcomed();
    std::unique_ptr<msg::KivpHelloMessage> hello(msg::KivpHelloMessage::createInstance(true));
    sides.client->onNextMessage(sides.clientProperties(), 1, hello.get(), false);
    EXPECT_FALSE(hello->hasSessionFlags(0x40));
}

// The version is lowered in one of two places. A peer that knows the Hello's extra version field
// gets the lower version there and the header keeps 4.0; for an older peer the header itself is
// lowered.
TEST_F(KivdSessionNegotiationHooks, TheHellosVersionIsLoweredByThePeersFeatures) {
    struct Case {
        const char* label;
        uint8_t peer;
        // When set, the client gives up compatibility with earlier servers and its version stays
        // at 4.0 even for a 1.4 peer.
        bool noEarlierServer;
        uint8_t headerVersion;
        uint8_t extensionVersion;  // 0: no extension field
        const char* line;
    };
    // The result follows the features and not the peer's number: for a 1.4 peer the version drops
    // to 3.1, not to 1.4, since 3.1 is the least version that carries the features still in use.
    const Case cases[] = {
        {"peer with the extension field", V3_1, false, V4_0, V3_1, "test::send_modified_proto_ver 3.1, via_hello_ext"},
        {"peer without it", V1_4, false, V3_1, 0, "test::send_modified_proto_ver 3.1"},
        {"newest peer", V4_0, false, V4_0, 0, "test::no_modify_proto_ver 4.0, identical_or_more"},
        {"no earlier server", V1_4, true, V4_0, 0, "test::no_modify_proto_ver no_earlier_serv_compat"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Sides s;
        s.clientNode.setNoEarlierServerCompatibility(c.noEarlierServer);
        s.build(UTF8, c.peer);
        s.welcomed();
        std::unique_ptr<msg::KivpHelloMessage> hello(msg::KivpHelloMessage::createInstance(true));
        // The starting value that the hook lowers; a header still at 4.0 afterwards means that it
        // was left alone.
        hello->setProtocolVersion(V4_0);
        kiv_testing::KivpLogCapture log;

        s.client->onNextMessage(s.clientProperties(), 1, hello.get(), false);

        std::unique_ptr<msg::KivpHelloMessage> received = sentToPeer(*hello);
        EXPECT_EQ(received->getProtocolVersion(), c.headerVersion);
        // Checks that the field is absent as well as present, so a version written into both
        // places would be noticed.
        EXPECT_EQ(received->hasProtocolVersionFirst(), c.extensionVersion != 0);
        if (c.extensionVersion != 0) {
            EXPECT_EQ(received->getProtocolVersionFirst(), c.extensionVersion);
        }
        EXPECT_TRUE(log.contains(c.line));
        // No agent is configured: its feature is never used; elliptic curves follow the peer.
        EXPECT_TRUE(s.client->unsupported.count(U::FEATURE_SSH_KA_AUTH_));
        EXPECT_FALSE(s.clientProperties()->getSshKeyAgentAuthentication());
        EXPECT_EQ(s.clientProperties()->getECurvePubKeyAuthentication(), U::isSupported(U::FEATURE_ECURVE_PUB_KEY_AUTH_, c.peer));
    }
}

// Compares a 2.1 server, which lacks the key agent feature, with a 3.1 server that has it. The
// client is set up the same way in both rows.
TEST_F(KivdSessionNegotiationHooks, AnAgentWithAKeyAndAServerWithoutTheFeatureIsToldOnStandardError) {
    const std::string disabled = "SSH key agent feature will be disabled since the server dose not support it.";
    struct Case {
        const char* label;
        uint8_t peer;
        bool agentAuthentication;
        bool told;
    };
    for (const Case& c : {Case {"old server", V2_1, false, true}, Case {"new server", V3_1, true, false}}) {
        SCOPED_TRACE(c.label);
        kiv_testing::FakeSshAgent agent;
        // The scripted reply lists a single key. With a usable key in the agent, losing the
        // feature matters to the user, which is when the message is expected.
        kiv_testing::AgentBytes body = {12};
        kiv_testing::agentPutU32(body, 1);
        kiv_testing::agentPutString(body, kiv_testing::AgentBytes {'k', 'e', 'y'});
        kiv_testing::agentPutString(body, std::string("comment"));
        agent.script({kiv_testing::agentFramed(body)});
        // Directs the client to the fake agent for this round, so an agent running on the machine
        // cannot influence the result.
        kiv_testing::ScopedAuthSock sock(agent.socketPath().c_str());
        Sides s;
        s.clientNode.setSshKeyAgent(true);
        s.clientNode.setPrivateKeyFileBoundSshKeyAgent(true);
        s.build(UTF8, c.peer);
        s.welcomed();
        std::unique_ptr<msg::KivpHelloMessage> hello(msg::KivpHelloMessage::createInstance(true));
        hello->setProtocolVersion(V4_0);
        std::string err;
        {
            // Capturing starts before the terminal log handler is set up and finishes after it is
            // torn down, so the handler's output falls entirely inside the capture.
            kiv_testing::CaptureFd capture(2);
            ASSERT_TRUE(KIVCLITerminalLogHandlerSetup());
            s.client->onNextMessage(s.clientProperties(), 1, hello.get(), false);
            KIVCLITerminalLogHandlerTeardown();
            err = capture.finish();
        }
        EXPECT_EQ(err.find(disabled) != std::string::npos, c.told) << err;
        EXPECT_EQ(s.clientProperties()->getSshKeyAgentAuthentication(), c.agentAuthentication);
        // Binding the private key file to the agent depends on agent authentication: it is
        // configured in both rows but stays active only where the server supports the feature.
        EXPECT_EQ(s.clientProperties()->getPrivateKeyPathBoundSshKeyAgent(), c.agentAuthentication);
    }
}

TEST_F(KivdSessionNegotiationHooks, FeatureHelpersAddOnlyWhatThePeerLacks) {
    std::set<int> unsupported;
    // Version 3.1 has the feature, so the call returns false even with the newer-branch flag on.
    EXPECT_FALSE(KivdSessionNegotiationIntercepter::_addFeatureUnsupported(unsupported, U::FEATURE_SSH_KA_AUTH_, V3_1, true));
    EXPECT_TRUE(KivdSessionNegotiationIntercepter::_addFeatureUnsupported(unsupported, U::FEATURE_SSH_KA_AUTH_, V2_1, false));
    // Exactly one member shows that the first call, which returned false, left the set untouched.
    EXPECT_EQ(unsupported, (std::set<int> {U::FEATURE_SSH_KA_AUTH_}));
}

// Goes through what happens when a collaborator is not there, then through the session options,
// and ends with what a copy keeps and what it starts without.
TEST_F(KivdSessionNegotiationHooks, CollaboratorChecksAndCopies) {
    sides.build();
    // The serving form has no client node properties, the client form no serving ones.
    std::unique_ptr<msg::KivpHelloMessage> hello(msg::KivpHelloMessage::createInstance(true));
    EXPECT_THROW(sides.serving->_onNextMessageAfterWelcomeOverrideProtocolVersion(sides.servingProperties(), hello.get()),
                 luzo::_rt::LuzoIllegalStateException);
    // Privilege separation is read from the serving node properties, which the client form does
    // not have.
    EXPECT_THROW(sides.client->isUsingPrivilegeSeparation(), luzo::_rt::LuzoIllegalStateException);
    EXPECT_FALSE(sides.client->isUserDirecotryFallbackAvailable());
    EXPECT_FALSE(sides.client->isUsingSessionSecurity());

    // An interceptor with neither session properties nor a session handler. Calls that need the
    // properties raise, while the pause request and the user name query simply have no effect.
    TestIntercepter bare(nullptr, sides.clientNode, nullptr);
    EXPECT_THROW(bare._hasSessionOptions(1), luzo::_rt::LuzoIllegalStateException);
    EXPECT_THROW(bare.isUsingSessionSecurity(), luzo::_rt::LuzoIllegalStateException);
    EXPECT_NO_THROW(bare.setPauseRequiredOutOfOperation(true));
    std::string name = "untouched";
    // The argument keeps its earlier text, so a caller has to initialise it with something
    // sensible for the case that no name is known.
    bare.queryLoginUsernameDescription(name);
    EXPECT_EQ(name, "untouched");

    sides.client->_setApplicationType(7);
    // Sets two bits at once, 0x1 and 0x4, so that one of them can be tested and cleared on its
    // own.
    sides.client->_setSessionOptions(0x5);
    EXPECT_TRUE(sides.client->_hasSessionOptions(0x4));
    sides.client->_clearSessionOptions(0x4);
    EXPECT_FALSE(sides.client->_hasSessionOptions(0x4));
    // Loads a converter into the source first; the null converter in the copy would otherwise
    // prove nothing.
    sides.welcomed();
    TestIntercepter copy(*sides.client);
    EXPECT_EQ(copy.getApplicationType(), 7);
    EXPECT_EQ(copy.getSessionProperties(), sides.clientProperties());
    EXPECT_EQ(copy.getSessionHandler(), sides.clientHandler.get());
    EXPECT_EQ(copy.getStringConverter(), nullptr);
    // Without its own node properties the copy cannot lower a version.
    EXPECT_THROW(copy._onNextMessageAfterWelcomeOverrideProtocolVersion(sides.clientProperties(), hello.get()),
                 luzo::_rt::LuzoIllegalStateException);
}

}  // namespace
