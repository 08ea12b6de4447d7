/*
 * Drives a client and a server intercepter through a whole handshake inside one process, without a
 * network. End builds one peer with its session, handler and intercepter, and Handshake calls the
 * hooks of both in phase order, passing each message through a carried copy. A step relies on the
 * state left by the ones before it, so tests that stop early or inject a fault still call them in
 * that order. One test works on the operation handlers directly to check what a failed message
 * does to them.
 */
#include "transfer/session/kivdt_session_negotiation_intercepter.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "foundation/rt/exceptions.h"
#include "protocol/messages/kivp_welcome_message.h"
#include "protocol/session/records/kivn_responder_properties.h"
#include "runtime/kiv_inter_process.h"
#include "runtime/kiv_system.h"
#include "testing/kiv_terminal_capture.h"
#include "testing/kivp_log_capture.h"
#include "testing/temp_dir.h"
#include "testing/transfer/session/kivd_transfer_session_operation_handler_test_support.h"

namespace {

using namespace kivdt_test;
namespace lr = ::luzo::_rt;
using ::_kiv::driver::transfer::session::KivdtSessionNegotiationIntercepter;
using ::_kiv::proto::msg::KivpWelcomeMessage;

// The values fit the version number times 8 plus the revision: 0x0C is 1 * 8 + 4, 0x11 is 2 * 8 +
// 1 and 0x20 is 4 * 8 + 0.
constexpr uint8_t V1_4 = 0x0C;
constexpr uint8_t V2_1 = 0x11;
constexpr uint8_t V4_0 = 0x20;
constexpr uint16_t UTF8 = 65001;

// One peer: its session, a transfer handler built as the end points build it, and its intercepter.
struct End {
    explicit End(bool serving) : side(serving) {}
    // The version and the negotiating state are set before the handler is made, and the handler
    // before the intercepter, which keeps a plain pointer to it.
    void build(const Node& node) {
        side.applyVersion();
        side.session.negotiating(side.version());
        side.properties.setCharacterTransferEncoding(UTF8);
        handler.reset(Handler::createInstanceAsSession(side.session.isServer(), &side.properties, node, nullptr,
                                                       nullptr));
        intercepter.reset(KivdtSessionNegotiationIntercepter::createInstance(&side.properties, handler.get(), node,
                                                                             nullptr));
        // The factory takes no session, so it is attached afterwards and before any hook runs.
        intercepter->setSessionHandler(&side.session);
    }
    // As a serving program builds it: from its own node properties, knowing nothing of the transfer.
    void buildServing(const ::_kiv::node::KivnResponderProperties& node) {
        side.applyVersion();
        side.session.negotiating(side.version());
        side.properties.setCharacterTransferEncoding(UTF8);
        handler.reset(Handler::createInstanceAsSession(&side.properties, nullptr, nullptr, node));
        // The constructor is called directly because createInstance accepts only the initiator's
        // node properties.
        intercepter.reset(new KivdtSessionNegotiationIntercepter(&side.properties, handler.get(), node));
        intercepter->setSessionHandler(&side.session);
    }
    KivpSessionProperties* p() { return &side.properties; }

    Side side;
    // Members are destroyed in reverse order, so the intercepter goes before the handler it points
    // to, and both go before the side whose properties they were given. Keep this order.
    std::unique_ptr<Handler> handler;
    std::unique_ptr<KivdtSessionNegotiationIntercepter> intercepter;
};

// Both peers' intercepters with the hooks the session engine calls, in its order and phases; the
// messages travel through the in-memory filter.
class Handshake {
public:
    // The encoding is set before either end is built, since the handlers are made only in build().
    Handshake() { ::_kiv::_rt::KivSystem::setHostEncoding("UTF8"); }

    // Both ends get the same version, so the version argument also decides what the client's
    // override sees as its peer. A test picks an older server by passing a lower value, such as
    // V1_4.
    void build(const Node& node, uint8_t version = V2_3) {
        client.side.version(version);
        server.side.version(version);
        client.build(node);
        server.build(node);
    }
    void buildServing(const Node& node, const ::_kiv::node::KivnResponderProperties& serving) {
        client.side.version(V2_3);
        server.side.version(V2_3);
        client.build(node);
        server.buildServing(serving);
    }
    // Only the client takes part: the welcome is created here and given straight to its receiving
    // hooks. Its phase 1 notification is the one that has stage 1 for a welcome.
    void welcome() {
        std::unique_ptr<KivpWelcomeMessage> w(KivpWelcomeMessage::createInstance(true));
        client.intercepter->onNotify(client.p(), 0, w.get(), true);
        client.intercepter->onNotified(client.p(), 1, w.get(), true);
    }
    void hello(bool exchange = true) {
        helloSent.reset(Hello::createInstance(true));
        // Set in advance so that a test can tell whether the version override replaced it: a hello
        // that still carries V4_0 was left alone.
        helloSent->setProtocolVersion(V4_0);
        client.intercepter->onNextMessage(client.p(), 1, helloSent.get(), exchange);
        client.intercepter->onComplete(client.p(), 1, helloSent.get(), exchange);
        client.intercepter->onCompleted(client.p(), 2, helloSent.get(), exchange);
        // The copy is made only after the client's sending hooks have run, so the server reads
        // what those hooks wrote.
        helloReceived = carried(*helloSent);
        // The options are copied from one end's properties to the other by hand, before the
        // server's hooks run.
        server.p()->setOptions(client.p()->getOptionsAsInt());
        server.intercepter->onNotify(server.p(), 1, helloReceived.get(), exchange);
        server.intercepter->onNotified(server.p(), 2, helloReceived.get(), exchange);
    }
    // The serving side's first response, which only the session reads.
    void firstResponse(uint16_t abort = 0) {
        std::unique_ptr<Response> sent(Response::createInstance(true));
        // Phases 2 and 4 have no stage for a response, so the operation handlers of both ends
        // should be left out of this exchange.
        server.intercepter->onNextMessage(server.p(), 2, sent.get(), true);
        server.intercepter->onComplete(server.p(), 2, sent.get(), true);
        server.intercepter->onCompleted(server.p(), 4, sent.get(), true);
        // Recorded before a test's own abort is put in, so it shows only what the server's hooks
        // wrote.
        firstResponseSent = sent->hasAbort();
        if (abort != 0) {
            sent->setAbort(abort);
        }
        std::unique_ptr<Response> received = carried(*sent);
        client.intercepter->onNotify(client.p(), 2, received.get(), true);
        client.intercepter->onNotified(client.p(), 4, received.get(), true);
    }
    void request() {
        // A request already in place is reused, so a second call would send the same object again.
        if (!requestSent) {
            requestSent.reset(Request::createInstance(true));
        }
        // The client prepares and completes the request in phase 4 and reports it sent in phase 8;
        // the server is notified of it in phase 8 too.
        client.intercepter->onNextMessage(client.p(), 4, requestSent.get(), true);
        client.intercepter->onComplete(client.p(), 4, requestSent.get(), true);
        client.intercepter->onCompleted(client.p(), 8, requestSent.get(), true);
        requestReceived = carried(*requestSent);
        server.intercepter->onNotify(server.p(), 4, requestReceived.get(), true);
        server.intercepter->onNotified(server.p(), 8, requestReceived.get(), true);
    }
    void response() {
        responseSent.reset(Response::createInstance(true));
        // Phase 8 now stands for the response being prepared, while in request() it stood for the
        // request already sent or received.
        server.intercepter->onNextMessage(server.p(), 8, responseSent.get(), true);
        server.intercepter->onComplete(server.p(), 8, responseSent.get(), true);
        server.intercepter->onCompleted(server.p(), 16, responseSent.get(), true);
        responseReceived = carried(*responseSent);
        client.intercepter->onNotify(client.p(), 8, responseReceived.get(), true);
        client.intercepter->onNotified(client.p(), 16, responseReceived.get(), true);
    }
    // The order is that of the protocol: the server's handler has to read the hello before the
    // request, and the client's needs the second response before its operation can be established.
    void run() {
        welcome();
        hello();
        firstResponse();
        request();
        response();
    }

    End client {false};
    End server {true};
    // The messages outlive the step that made them, so tests can inspect both the sent object and
    // the received copy.
    std::unique_ptr<Hello> helloSent, helloReceived;
    std::unique_ptr<Request> requestSent, requestReceived;
    std::unique_ptr<Response> responseSent, responseReceived;
    bool firstResponseSent = false;
};

// Naming a destination host and no source host makes this a push, with the client as the sending
// side. The default destination has 4 characters, a length one test checks in the request.
Node pushing(const std::string& destination = "/tmp") {
    Node node;
    node.setDstHost("server");
    node.addSource("/etc/hostname");
    node.setDestination(destination);
    node.setCopyMode(Node::COPY_MODE_TYPE::DIFF);
    return node;
}

TEST(KivdtSessionNegotiationIntercepter, ANegotiationOfBothPeersEndsWithTheOperationNegotiated) {
    Handshake h;
    h.build(pushing());
    ASSERT_NO_FATAL_FAILURE(h.run());
    EXPECT_TRUE(h.helloReceived->hasFlags(Hello::FLAGS_SRC_));
    EXPECT_EQ(h.server.handler->getCopyModeEnum(), Node::COPY_MODE_TYPE::DIFF);
    EXPECT_EQ(h.server.handler->getDestination(), "/tmp");
    // In a push the client sends, so the serving handler must not be the initiator.
    EXPECT_FALSE(h.server.handler->isInitiator());
    for (End* end : {&h.client, &h.server}) {
        EXPECT_TRUE(end->handler->isNegotiated());
        EXPECT_TRUE(end->handler->isEstablished()) << end->handler->getNegotiationFailureReason();
    }
}

// A serving side knows only its own node properties: which half it runs and on which paths comes
// from the client's hello and request.
TEST(KivdtSessionNegotiationIntercepter, TheServingFormTakesDirectionAndPathsFromTheClient) {
    kiv_testing::TempDir tmp;
    const std::string file = tmp.write("a.txt", "alpha");
    Node pulling;
    // A source host in place of a destination host turns the transfer around: the server sends and
    // the client receives.
    pulling.setSrcHost("server");
    pulling.addSource(file);
    pulling.setDestination(tmp.path());
    struct Case {
        const char* name;
        Node node;
        bool servingSends;
    };
    for (const Case& c : {Case {"push", pushing(tmp.path()), false}, Case {"pull", pulling, true}}) {
        SCOPED_TRACE(c.name);
        Handshake h;
        ::_kiv::node::KivnResponderProperties serving;
        // The responder properties are left at their defaults, so any path the server's handler
        // reports must have come in through the messages.
        h.buildServing(c.node, serving);
        ASSERT_NO_FATAL_FAILURE(h.run());
        // The initiator is the sending half, whichever peer opened the session: false for the
        // push, true for the pull.
        EXPECT_EQ(h.server.handler->isInitiator(), c.servingSends);
        // Each side is told only the paths it serves.
        if (c.servingSends) {
            // Asserted, not merely expected, so that source 0 is read only when it exists.
            ASSERT_EQ(h.server.handler->getNumberOfSources(), 1);
            EXPECT_EQ(h.server.handler->getSource(0), file);
        } else {
            EXPECT_EQ(h.server.handler->getDestination(), tmp.path());
        }
        for (End* end : {&h.client, &h.server}) {
            EXPECT_TRUE(end->handler->isEstablished()) << end->handler->getNegotiationFailureReason();
        }
    }
}

// With the exchange off, _handOver returns at once on both ends, so the client's handler writes
// nothing into the hello and the server's reads nothing from it.
TEST(KivdtSessionNegotiationIntercepter, WithoutTheParameterExchangeTheHandlerSeesNothingOfTheHello) {
    Handshake h;
    h.build(pushing());
    h.welcome();
    h.hello(false);
    EXPECT_FALSE(h.helloReceived->hasFlags(Hello::FLAGS_SRC_));
    EXPECT_EQ(h.helloReceived->getModeCopy(), 0);
    // A serving handler that read a hello checks document points in their canonical form.
    EXPECT_FALSE(h.server.handler->isValidateDocumentPointInCanonical());

    // The same steps with the exchange on serve as the counterpart, showing that the values
    // missing above do come from the handler.
    Handshake exchanged;
    exchanged.build(pushing());
    exchanged.welcome();
    exchanged.hello(true);
    EXPECT_TRUE(exchanged.helloReceived->hasFlags(Hello::FLAGS_SRC_));
    // The copy mode DIFF set in pushing() travels as 2, while the untouched hello above carried 0.
    EXPECT_EQ(exchanged.helloReceived->getModeCopy(), 2);
    EXPECT_TRUE(exchanged.server.handler->isValidateDocumentPointInCanonical());
}

// Uses two different abort values to tell the responses apart: 0xA001 is held by the serving
// handler, and 0x1234 is put into the first response on its way. Neither may show at the client's
// handler until the second response arrives.
TEST(KivdtSessionNegotiationIntercepter, TheFirstResponseNeverReachesTheHandlerTheSecondDoes) {
    Handshake h;
    h.build(pushing());
    h.welcome();
    h.hello();
    // A reason the serving handler holds shows on every response it writes.
    h.server.handler->_loadAbortReason(0xA001);
    h.firstResponse(0x1234);
    EXPECT_FALSE(h.firstResponseSent) << "the serving handler wrote the first response";
    EXPECT_EQ(h.client.handler->_getAbortReason(), 0) << "the client handler read the first response";

    // A request in the phase of the second response is not the handler's either.
    std::unique_ptr<Request> early(Request::createInstance(true));
    // Before sending, phase 8 accepts only a response, so _stageOf gives 0 for this request and
    // its destination stays unwritten.
    h.client.intercepter->onNextMessage(h.client.p(), 8, early.get(), true);
    EXPECT_EQ(early->getDestinationPathLength(), 0);

    h.request();
    // Sent in its proper phase 4, the request is filled in by the handler: "/tmp" is 4 characters
    // long.
    EXPECT_EQ(h.requestReceived->getDestinationPathLength(), 4);
    h.response();
    EXPECT_EQ(h.responseReceived->getAbortReason(), 0xA001);
    // The second response does reach the client's handler, so the reason held by the server
    // becomes the client's failure reason.
    EXPECT_EQ(h.client.handler->getNegotiationFailureReason(), 0xA001);
    EXPECT_FALSE(h.client.handler->isEstablished());
}

TEST(KivdtSessionNegotiationIntercepter, AMessageFailureIsLoggedTheHandshakeGoesOnAndBothPeersFailWith0x9009) {
    // A destination longer than a request can carry.
    Handshake h;
    // The slash and 65530 letters make a path of 65531 characters.
    h.build(pushing("/" + std::string(65530, 'd')));
    h.welcome();
    h.hello();
    h.firstResponse();
    // The capture starts after the earlier steps, so the text found below was logged during the
    // request.
    kiv_testing::KivpLogCapture log;
    // The exception raised while the request is written is absorbed in _guarded. The handler is
    // then given the same request through onMessageFailed, which is how the failure code gets into
    // a message that still travels.
    ASSERT_NO_THROW(h.request());
    EXPECT_TRUE(log.contains("destination")) << "the failure is logged";
    EXPECT_EQ(h.requestReceived->getAbortReason(), 0x9009) << "the request tells the serving side";
    ASSERT_NO_THROW(h.response());
    // The serving session fails its negotiation on that request; its operation never runs.
    for (End* end : {&h.client, &h.server}) {
        EXPECT_TRUE(end->handler->isNegotiated());
        EXPECT_FALSE(end->handler->isEstablished());
    }
    EXPECT_EQ(h.client.handler->getNegotiationFailureReason(), 0x9009);
}


// What the intercepter asks of the handler when a message could not be read or written.
TEST(KivdtSessionNegotiationIntercepter, AnUnreadRequestOrUnwrittenResponseFailsTheOperationOnceOnBothPeers) {
    // The handlers are called directly with stage 2, without intercepters or phases, so
    // onMessageFailed is tested apart from the code that normally calls it. Each pass breaks one
    // message: the request as the server reads it, or the response as the server writes it.
    for (bool outgoing : {false, true}) {
        SCOPED_TRACE(outgoing ? "response not written" : "request not read");
        Peers peers;
        peers.build(pushing());
        ASSERT_NO_FATAL_FAILURE(peers.hello());
        ASSERT_TRUE(peers.client.handler->isNextMessageRequired(2));
        peers.x.requestSent.reset(Request::createInstance(true));
        peers.client.handler->onNextMessage(peers.x.requestSent.get(), 2);
        peers.client.handler->onCompleted(peers.x.requestSent.get(), 2);
        peers.x.requestReceived = carried(*peers.x.requestSent);
        if (outgoing) {
            peers.server.handler->onNotified(peers.x.requestReceived.get(), 2);
        } else {
            // This call takes the place of onNotified, as it would after a read that threw; false
            // marks the message as incoming.
            peers.server.handler->onMessageFailed(peers.x.requestReceived.get(), false);
            EXPECT_FALSE(peers.server.handler->isNegotiated()) << "no result before the response";
        }
        ASSERT_TRUE(peers.server.handler->isNextMessageRequired(2));
        peers.x.responseSent.reset(Response::createInstance(true));
        // Runs in both passes. After an unread request, this response is what carries the failure
        // to the client.
        peers.server.handler->onNextMessage(peers.x.responseSent.get(), 2);
        if (outgoing) {
            // The response was first written normally and is then declared failed, so the failure
            // code has to replace a result that was already prepared. Here the server has its
            // result at once, without waiting for the completion.
            peers.server.handler->onMessageFailed(peers.x.responseSent.get(), true);
            EXPECT_TRUE(peers.server.handler->isNegotiated());
        }
        // Its completion finds the failed response recorded already.
        ASSERT_NO_THROW(peers.server.handler->onCompleted(peers.x.responseSent.get(), 2));
        peers.x.responseReceived = carried(*peers.x.responseSent);
        EXPECT_EQ(peers.x.responseReceived->getAbortReason(), 0x9009);
        peers.client.handler->onNotified(peers.x.responseReceived.get(), 2);
        // Both peers must end with the same reason, though only the server saw the fault; the
        // client knows it from the response alone.
        for (Side* side : {&peers.client, &peers.server}) {
            EXPECT_TRUE(side->handler->isNegotiated());
            EXPECT_FALSE(side->handler->isEstablished());
            EXPECT_EQ(side->handler->getNegotiationFailureReason(), 0x9009);
        }
    }
}

// Covers the three branches of the override. A maximum of 1 sets the session flag even for a
// server that can bond, 3 warns only when the peer is too old, and 0 gives bonding up with a log
// line alone. With 3 against V1_4 the user sees the warning, but the hello does not get the flag.
TEST(KivdtSessionNegotiationIntercepter, BondingFollowsTheAskedMaximumAndWhatTheServerCanDo) {
    const std::string warning =
        "The server doesn't support a bonding of connections. Please use --mcd=1 or remove the option to continue.";
    struct Case {
        int32_t maximum;
        uint8_t peer;
        bool single;  // session flag 2 and no multiple connection
        bool warned;
        bool disabledLine;
    };
    for (const Case& c : {Case {1, V2_3, true, false, false}, Case {1, V1_4, true, false, false},
                          Case {3, V1_4, false, true, false}, Case {3, V2_3, false, false, false},
                          Case {0, V1_4, false, false, true}, Case {0, V2_3, false, false, false}}) {
        SCOPED_TRACE(testing::Message() << "maximum " << c.maximum << " peer " << int(c.peer));
        Node node = pushing();
        node.setMultipleConnectionDegreeMaximum(c.maximum);
        Handshake h;
        h.build(node, c.peer);
        h.welcome();
        // Both captures open after the welcome and before the hello, because the override runs
        // while the hello is being prepared.
        kiv_testing::KivpLogCapture log;
        kiv_testing::TerminalCapture terminal;
        h.hello();
        terminal.finish();
        EXPECT_EQ(h.helloReceived->hasSessionFlags(KivdtSessionNegotiationIntercepter::SESSION_FLAG_NO_MULTIPLE_CONNECTION_),
                  c.single);
        EXPECT_EQ(h.client.p()->getNoMultipleConnection(), c.single);
        // Counts the occurrences, not just their presence, so a warning printed twice would fail
        // the test.
        size_t printed = 0;
        for (size_t at = terminal.out.find(warning); at != std::string::npos; at = terminal.out.find(warning, at + 1)) {
            printed++;
        }
        EXPECT_EQ(printed, c.warned ? 1U : 0U) << terminal.out;
        if (c.warned) {
            EXPECT_EQ(terminal.out, warning + "\n") << "one line of its own";
        }
        // The same text goes to the terminal and to the log, so both must agree with the case.
        EXPECT_EQ(log.contains(warning), c.warned);
        EXPECT_EQ(log.contains("A bonding of connections will be disabled since the server doesn't support it."),
                  c.disabledLine);
    }
}

TEST(KivdtSessionNegotiationIntercepter, TheCompatibleModeOffersA20ServerTheHellosOwnVersion) {
    struct Case {
        bool compatible;
        uint8_t peer;
        bool kept;
    };
    // Only compatible mode together with exactly 2.0 takes the early return. V2_1 is 0x11, not
    // 0x10, so it goes on to the base's override, as does a 2.0 server without the mode.
    for (const Case& c : {Case {true, V2_0, true}, Case {true, V2_1, false}, Case {false, V2_0, false}}) {
        SCOPED_TRACE(testing::Message() << "compatible " << c.compatible << " peer " << int(c.peer));
        Node node = pushing();
        node.setSyncExRsyncCompatible(c.compatible);
        Handshake h;
        h.build(node, c.peer);
        h.welcome();
        kiv_testing::KivpLogCapture log;
        h.hello();
        // The hello counts as kept only when the preset V4_0 is still there and no first version
        // was added beside it.
        const bool kept = h.helloReceived->getProtocolVersion() == V4_0 && !h.helloReceived->hasProtocolVersionFirst();
        EXPECT_EQ(kept, c.kept);
        EXPECT_EQ(log.contains("rsync_compat_but_server_proto_ver_2_0"), c.kept);
    }
}

// Each option runs twice against a 2.0 server that lacks its feature. Left unused, the feature is
// dropped and its line logged; once in use, the line must be missing, although the server is the
// same.
TEST(KivdtSessionNegotiationIntercepter, FeaturesInUseAreNeverDropped) {
    struct Case {
        const char* line;
        std::function<void(Node&)> use;
    };
    const Case cases[] = {
        {"no_ahead_listing", [](Node& n) { n.setAheadListing(true); }},
        {"no_no_content_tx", [](Node& n) { n.setNoContentTransmission(true); }},
        {"no_cp_deref_src", [](Node& n) { n.setDereferenceSource(true); }},
        {"no_no_dead_symlink", [](Node& n) { n.setNoDeadSymbolicLink(true); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        for (bool inUse : {false, true}) {
            Node node = pushing();
            if (inUse) {
                c.use(node);
            }
            Handshake h;
            h.build(node, V2_0);
            h.welcome();
            kiv_testing::KivpLogCapture log;
            h.hello();
            // The prefix and the case's text together make up the whole log line from the
            // override's table, so changing that wording there breaks this check.
            EXPECT_EQ(log.contains(std::string("on_next_msg_after_welcom_override_proto_ver ") + c.line), !inUse);
        }
    }
}

TEST(KivdtSessionNegotiationIntercepter, HooksRefuseMissingArgumentsAndTheIntercepterStaysInItsProcess) {
    Handshake h;
    h.build(pushing());
    std::unique_ptr<Hello> hello(Hello::createInstance(true));
    auto& i = *h.client.intercepter;
    // The arguments are checked before the base or the handler is called, so these calls leave the
    // negotiation untouched. Each of them leaves out just one of the two pointers.
    EXPECT_THROW(i.onNextMessage(nullptr, 1, hello.get(), true), lr::LuzoNullPointerException);
    EXPECT_THROW(i.onNotified(h.client.p(), 1, nullptr, true), lr::LuzoNullPointerException);
    EXPECT_THROW(i.onCompleted(h.client.p(), 2, nullptr, true), lr::LuzoNullPointerException);
    EXPECT_THROW(i.onFailed(nullptr, 2, hello.get(), true), lr::LuzoNullPointerException);
    // onNotify is not overridden by this intercepter, so the inherited one answers, and it returns
    // 0 even with null pointers.
    EXPECT_EQ(i.onNotify(nullptr, 1, nullptr, true), 0);
    kiv_testing::KivpLogCapture log;
    // A null filter is enough here, because both methods log and throw without reading it.
    EXPECT_THROW(i.exportViaIPCIOFilter(nullptr), ::_kiv::ipc::KivInterProcessException);
    EXPECT_THROW(i.importViaIPCIOFilter(nullptr), ::_kiv::ipc::KivInterProcessException);
    EXPECT_TRUE(log.contains("Internal error."));
}

}  // namespace
