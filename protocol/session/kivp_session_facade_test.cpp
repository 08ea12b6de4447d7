/*
 * Negotiates a client session against a real or scripted serving peer and checks the decisions,
 * hooks, events and failure reasons that come out. The usual path is to fill the properties, start
 * the serving half on the fixture's thread, call negotiateClient on the test's own thread, then
 * call finishServing and only then read `served`. Intercepter edits, operation answers and the key
 * store are set before the serving thread starts, because both threads work with the fixture's
 * members. Tests that loop over cases call TearDown and SetUp by hand, so each case gets new
 * channels and recorders.
 */
#include "protocol/session/kivp_session_facade_test.h"

#include <poll.h>

#include <optional>

#include "foundation/rt/failure_detail.h"
#include "protocol/messages/kivp_data_chunk_messages.h"
#include "protocol/messages/kivp_hello_message.h"
#include "protocol/messages/kivp_message_exception.h"
#include "protocol/messages/kivp_request_message.h"
#include "protocol/messages/kivp_response_message.h"
#include "protocol/messages/kivp_signal_message.h"
#include "protocol/messages/kivp_welcome_message.h"
#include "protocol/session/kivp_session_primary_channel.h"
#include "testing/kivp_log_capture.h"
#include "transport/kivt_tx_ctrl_end_point.h"

namespace {

using namespace kiv_testing::facade;
using _kiv::proto::KivpSession;

// Both halves agree on what the serving side decided.
void expectEqualDecisions(KivpSession& a, KivpSession& b) {
    for (KivpSession* s : {&a, &b}) {
        EXPECT_TRUE(s->isNegotiated());
        EXPECT_TRUE(s->isEstablished());
        EXPECT_EQ(s->getProperties()->getNegotiatedProtocolVersion(), 0x20);
    }
    KivpSessionProperties* x = a.getProperties();
    KivpSessionProperties* y = b.getProperties();
    // The halves are compared with each other and not with constants, so the same helper serves
    // the case that ends with PLAIN and the one that ends with AES_CBC.
    EXPECT_EQ(x->getCharacterTransferEncoding(), y->getCharacterTransferEncoding());
    EXPECT_EQ(x->getBlockCipherTransformation(), y->getBlockCipherTransformation());
    EXPECT_EQ(x->getMessageDigestAlgorithm(), y->getMessageDigestAlgorithm());
    EXPECT_EQ(x->getCompressorAlgorithm(), y->getCompressorAlgorithm());
    EXPECT_EQ(x->getBufferSize(), y->getBufferSize());
    // Starting from 0 means a query that wrote nothing would fail on the number, which must be 4;
    // the revision alone could not show it.
    uint8_t number = 0;
    uint8_t revision = 0;
    a.queryProtocolVersion(number, revision);
    EXPECT_EQ(number, 4);
    EXPECT_EQ(revision, 0);
}

// Runs both halves' threads, then stops them the way a node end point does.
void runAndStop(KivpSession& client, KivpSession& serving) {
    // Both halves run before either is stopped, and the client is shut down and joined while the
    // serving half still runs. The caller has joined both operations by then.
    client.start();
    serving.start();
    client.shutdown(false, false);
    client.join();
    serving.shutdown(false, false);
    serving.join();
}

TEST_F(FacadeTest, MilestoneOverLoopbackAndTcp) {
    // `serverKey` stands for the certificate, the AES_CBC offer and the notified buffer size
    // together. The table sets it only with `tcp`, as the loop-back branch expects a session
    // without security.
    struct Case {
        const char* name;
        bool tcp;
        bool serverKey;
    };
    for (const Case& c : {Case {"loop-back", false, false}, Case {"tcp", true, false},
                          Case {"tcp with server key", true, true}}) {
        SCOPED_TRACE(c.name);
        // The test framework has already run SetUp once, so the first pass drops that state and
        // later passes drop what the previous case left. The framework's own TearDown then ends
        // the last case.
        TearDown();
        SetUp();
        // The serving thread gets a bare pointer to this object, so the thread has to be joined,
        // and the serving session reset, before the loop body ends.
        kiv_testing::KivFileAuthBackend backEnd(users, {1});
        std::unique_ptr<KivpSession> client;
        KivpSessionProperties* cp = clientProperties();
        KivpSessionProperties* sp = serverProperties();
        if (c.serverKey) {
            serverCertificate();
            cp->addBlockCipherTransformation(AES_CBC);
            cp->setBufferSizeToNotify(1048576);
            // The serving side decides in its own order: AES first.
            delete sp;
            // The client lists PLAIN before AES_CBC, so the AES_CBC expectation further down fails
            // if the client's order were to win. The first object can be deleted by hand because
            // no session has been given it yet.
            sp = new KivpSessionProperties;
            sp->addBlockCipherTransformation(AES_CBC);
            sp->addBlockCipherTransformation(PLAIN);
            sp->addMessageDigestAlgorithm(kiv_testing::facade::SHA256);
            sp->setMaximumAuthenticationTries(3);
            sp->setUseServerCertSecurity(true);
        }
        if (c.tcp) {
            // Only the TCP cases log in: the client needs a user name and one correct answer. The
            // loop-back session is built without a back end and asks for neither.
            name(cp, "alice");
            prompts.answers = {PASSWORD};
            serveTcp(sp, &backEnd);
            client.reset(clientOverTcp(cp));
        } else {
            serveLoopback(sp);
            client.reset(clientOverLoopback(cp));
        }
        EXPECT_EQ(negotiateClient(*client), 0);
        // The serving thread writes `served` without a lock. Joining it puts those writes before
        // the reads below.
        finishServing();
        ASSERT_FALSE(served.failed) << served.error;
        ASSERT_TRUE(served.session);
        // This call raises when the operation was refused, so returning at all is the check here.
        client->validateNegotiatedOperation(clientOperation.get());
        served.session->validateNegotiatedOperation(serverOperation.get());
        expectEqualDecisions(*client, *served.session);

        const std::vector<Hook> hooks = serverIntercepter->all();
        if (!c.tcp) {
            // Phases are kept in call order, so this fixes both the order and the number of hooks:
            // two in phase 0, two in 1, three in 2, two in 4, three in 8 and one in 16, 13 in all.
            EXPECT_EQ(serverIntercepter->phases(), (std::vector<int> {0, 0, 1, 1, 2, 2, 2, 4, 4, 8, 8, 8, 16}));
            // Validate and setup calls go to a list of their own, so this shows their order among
            // themselves but not where they fall between the hooks.
            EXPECT_EQ(serverIntercepter->checks,
                      (std::vector<std::string> {"validate 2", "setup 2", "validate 8", "setup 8"}));
            // The loop-back client is built without the event listener, which is why nothing is
            // recorded.
            EXPECT_TRUE(events->calls.empty());
            EXPECT_FALSE(client->isUsingSecurity(false));
        } else {
            // Isolated at 4.0: the operation travels in the request after authentication only.
            int carryingRequests = 0;
            // Two things are checked in one pass: exactly one request completes with the operation
            // on board, and no message prepared in phase 1 carries it.
            for (const Hook& h : clientIntercepter->all()) {
                if (h.name == "onCompleted" && h.request && h.carrying) {
                    carryingRequests++;
                }
                if (h.name == "onNextMessage" && h.phase == 1) {
                    EXPECT_FALSE(h.carrying);
                }
            }
            EXPECT_EQ(carryingRequests, 1);
            EXPECT_TRUE(client->getSessionHandler()->requiresApplicationIsolationOnSessionNegotiation());
            EXPECT_EQ(events->calls, (std::vector<std::string> {"negotiating", "negotiated 0"}));
            EXPECT_EQ(client->isUsingSecurity(false), c.serverKey);
            // What a peer may declare follows the negotiated buffer size on both sides.
            const uint32_t limit = c.serverKey ? 1048576 + 65536 : 0xFFFFFFFEU;
            for (KivpSession* s : {client.get(), served.session.get()}) {
                EXPECT_EQ(s->getSessionHandler()->getPrimaryChannel()->getTxcTep()->getReceiveLimit(), limit);
            }
            if (c.serverKey) {
                EXPECT_EQ(client->getProperties()->getBlockCipherTransformation(), AES_CBC);
                EXPECT_FALSE(client->getMacAlgorithm().empty());
            }
        }
        client->joinOperation(clientOperation.get());
        served.session->joinOperation(serverOperation.get());
        runAndStop(*client, *served.session);
        // Both sessions go before the next pass replaces the channel and the socket pair they were
        // built on.
        client.reset();
        served.session.reset();
        if (c.tcp) {
            char byte = 0;
            // A read of 0 means end of stream: the client's end is closed and no byte was left
            // unread. Leftover bytes would give 1, and a descriptor closed on this side would give
            // -1.
            EXPECT_EQ(::read(pair->server(), &byte, 1), 0);
        }
    }
}

}  // namespace

namespace {

using namespace kiv_testing::facade;
using _kiv::proto::KivpSession;
using _kiv::transport::KivtTxCtrlEndPoint;

// A serving peer written by hand on the other end of the TCP connection.
class ScriptedServer {
public:
    // The timeouts keep a script from waiting without end for a client that sends nothing, which
    // would also hold up the join in finishServing.
    explicit ScriptedServer(int fd) : peer_(KivtTxCtrlEndPoint::createWithSocket(fd, true)) { peer_->setTimeout(5, 5); }
    void welcome() {
        std::unique_ptr<msg::KivpWelcomeMessage> w(msg::KivpWelcomeMessage::createInstance(true));
        w->setChallenge(true, false, false, 0, nullptr, 0, nullptr);
        // The message is fixed for sending before it is handed to the end point, the same order
        // that wireOf follows.
        w->_fix2send();
        peer_->sendWelcome(w.get());
    }
    void readHello() {
        msg::KivpHelloMessage* hello = nullptr;
        // The end point stores a new message in the pointer, and this method deletes it. A failed
        // assertion returns from readHello only; the script goes on with its next step.
        peer_->receiveHello(&hello);
        ASSERT_NE(hello, nullptr);
        delete hello;
    }
    void signal(uint16_t reason) {
        std::unique_ptr<msg::KivpSignalMessage> s(msg::KivpSignalMessage::createInstance(reason, true));
        s->_fix2send();
        peer_->sendSignal(s.get());
    }
    void request() {
        std::unique_ptr<msg::KivpRequestMessage> r(msg::KivpRequestMessage::createInstance(true));
        r->_fix2send();
        peer_->sendReq(r.get());
    }

private:
    std::unique_ptr<KivtTxCtrlEndPoint> peer_;
};

TEST_F(FacadeTest, BadServingPeersEndTheNegotiationWithTheirReasons) {
    // `script` runs on the serving thread with the server's descriptor, `reason` is what
    // negotiateClient must return, and `text` must occur in the message of the exception.
    struct Case {
        const char* name;
        std::function<void(int fd)> script;
        uint16_t reason;
        const char* text;
    };
    // An empty script is enough for the first case: the thread closes the server's end right after
    // it, so the client sees the connection end where it expects a welcome.
    const std::vector<Case> cases {
        {"closes before the welcome", [](int) {}, 0xB001, "subject to its admission control or access control list."},
        {"signal without a reason instead of the response",
         [](int fd) {
             // Welcome first, then the hello, brings the client to the point where it waits for a
             // response. Reading the hello also matters for the close that follows, since closing
             // a TCP socket with unread data can reset the connection and lose the signal.
             ScriptedServer s(fd);
             s.welcome();
             s.readHello();
             s.signal(0);
         },
         0xBFFB, ""},
        {"signal with a reason instead of the response",
         [](int fd) {
             // A reason that is not zero reaches the caller unchanged, 0x9FFD in and 0x9FFD out,
             // while the 0 of the case before comes out as 0xBFFB.
             ScriptedServer s(fd);
             s.welcome();
             s.readHello();
             s.signal(0x9FFD);
         },
         0x9FFD, ""},
        {"request sent first", [](int fd) { ScriptedServer(fd).request(); }, 0xBFFF, ""},
        // Bytes that are no Kivp message at all: another service, no server reached.
        {"wrong magic byte",
         [](int fd) {
             // The bytes start as a proper welcome and only the first one is changed, so nothing
             // else can cause the refusal. XOR with 0xFF flips all eight bits, so the result
             // differs from the right value whatever that is.
             std::unique_ptr<msg::KivpWelcomeMessage> w(msg::KivpWelcomeMessage::createInstance(true));
             w->setChallenge(true, false, false, 0, nullptr, 0, nullptr);
             std::vector<uint8_t> bytes = wireOf(*w);
             bytes[0] ^= 0xFF;
             writeAll(fd, bytes);
         },
         0xB002, "the peer is not a Kivp server"},
        {"another service's greeting",
         [](int fd) { writeAll(fd, std::vector<uint8_t>{'H', 'T', 'T', 'P', '/', '1', '.', '0', ' ', '4', '0', '0',
                                                          '\r', '\n', '\r', '\n'}); },
         0xB002, "the peer is not a Kivp server"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        std::unique_ptr<KivpSession> client(clientOverTcp(clientProperties()));
        kiv_testing::KivtTcpPair* tcp = pair.get();
        // The lambda holds the case by reference and the pair by pointer; both stay in place until
        // finishServing has joined the thread. Closing after the script lets a client that still
        // waits see the end of the stream instead of running into its timeout.
        server = std::thread([&c, tcp] {
            c.script(tcp->server());
            tcp->closeServer();
        });
        std::string what;
        ::_kiv::reason::clearFailureDetail();
        EXPECT_EQ(negotiateClient(*client, &what), c.reason) << what;
        finishServing();
        EXPECT_NE(what.find(c.text), std::string::npos) << what;
        // The failure line of a peer that is no Kivp server says so.
        const std::optional<::_kiv::reason::FailureDetail> detail = ::_kiv::reason::peekFailureDetail();
        // A detail counts only if it bears the reason of this case. The 0xB002 cases must have
        // exactly their text as the cause, and the others must leave no cause under their own
        // reason.
        EXPECT_EQ(detail.has_value() && detail->reason == c.reason ? detail->cause : std::string(),
                  c.reason == 0xB002 ? c.text : "");
        ::_kiv::reason::clearFailureDetail();
        // None of these endings adds a "failed" entry, unlike the refused login in the
        // authentication test.
        EXPECT_EQ(events->calls, (std::vector<std::string> {"negotiating"}));
    }
}

TEST_F(FacadeTest, PlainResponseInjectedAfterEncryptionIsAProtocolError) {
    // The key store has to hold the certificate before the serving thread starts to negotiate with
    // it.
    serverCertificate();
    kiv_testing::KivFileAuthBackend backEnd(users, {1});
    KivpSessionProperties* cp = clientProperties();
    cp->addBlockCipherTransformation(AES_CBC);
    name(cp, "alice");
    prompts.answers = {PASSWORD};
    // AES_CBC is the only cipher offered here, so the session cannot settle on PLAIN, which the
    // client lists as well. Without encryption there would be no secure response to get ahead of.
    auto* sp = new KivpSessionProperties;
    sp->addBlockCipherTransformation(AES_CBC);
    sp->addMessageDigestAlgorithm(kiv_testing::facade::SHA256);
    sp->setUseServerCertSecurity(true);
    sp->setMaximumAuthenticationTries(3);
    // The serving side puts a plain copy of its second response on the wire before the secure one.
    const int fd = pair->server();
    // The hook runs on the serving thread before the session sends the message, and it writes
    // straight to the socket, so the plain copy arrives first. The check with isResponse is what
    // makes the cast valid.
    serverIntercepter->edit = [fd](const std::string& hook, int phase, msg::KivpMessage* m) {
        if (hook == "onNextMessage" && phase == 8 && m != nullptr && m->isResponse()) {
            writeAll(fd, wireOf(*static_cast<msg::KivpResponseMessage*>(m)));
        }
    };
    serveTcp(sp, &backEnd);
    std::unique_ptr<KivpSession> client(clientOverTcp(cp));
    std::string what;
    // The text tells how the refusal comes about: the client has no holder for a plain response at
    // this point, so the injected one cannot be delivered.
    EXPECT_EQ(negotiateClient(*client, &what), 0xBFFF) << what;
    EXPECT_NE(what.find("A holder for a response message is null."), std::string::npos) << what;
    finishServing();
    // The client ended the connection: the serving side does not wait on.
    EXPECT_TRUE(served.failed);
}

TEST_F(FacadeTest, IncompatibleHelloIsAnsweredAndEndsBothHalves) {
    // The edit changes the hello on the client's side before it goes out, so the serving half
    // receives 0x0F as the first version, while the sessions in this suite otherwise settle on
    // 0x20.
    clientIntercepter->edit = [](const std::string& hook, int phase, msg::KivpMessage* m) {
        if (hook == "onNextMessage" && phase == 1 && m != nullptr && m->isHello()) {
            static_cast<msg::KivpHelloMessage*>(m)->setProtocolVersionFirst(0x0F);
        }
    };
    serveLoopback(serverProperties());
    std::unique_ptr<KivpSession> client(clientOverLoopback(clientProperties()));
    // Both halves must end with the same reason, which shows that the client got an answer and not
    // just a closed connection.
    EXPECT_EQ(negotiateClient(*client), 0xBFFA);
    finishServing();
    EXPECT_TRUE(served.failed);
    EXPECT_EQ(served.reason, 0xBFFA);
    EXPECT_NE(served.error.find("Unexpected state of the session negotiated, not established."), std::string::npos);
}

TEST_F(FacadeTest, FailedAuthenticationAndRefusedOperationsGiveTheirReasons) {
    kiv_testing::KivFileAuthBackend backEnd(users, {1});
    KivpSessionProperties* cp = clientProperties();
    name(cp, "alice");
    // Three wrong answers use up both limits at once: the client's three prompts and the server's
    // three tries.
    prompts.answers = {"wrong", "wrong", "wrong"};
    serveTcp(serverProperties(), &backEnd);
    std::unique_ptr<KivpSession> client(clientOverTcp(cp));
    EXPECT_EQ(negotiateClient(*client), 0x9008);
    // Events give the reason in decimal: 36872 is 0x9008.
    EXPECT_EQ(events->calls, (std::vector<std::string> {"negotiating", "failed 36872"}));
    finishServing();
    EXPECT_TRUE(served.failed);
    // The serving side says whose login failed and how, not that the session was not established.
    EXPECT_NE(served.error.find("The login of user \"alice\" failed after 3 refused answers."), std::string::npos)
        << served.error;

    // The operation the session negotiated refuses, with and without a reason of its own.
    struct Case {
        // `reason` is what the operation is told and `raised` is what validation must throw: 0
        // becomes 0x9009, while 0xA005 is kept.
        uint16_t reason;
        uint16_t raised;
    };
    for (const Case& c : {Case {0, 0x9009}, Case {0xA005, 0xA005}}) {
        TearDown();
        SetUp();
        // These have to follow SetUp, which makes a new intercepter with the default answers. The
        // refusal does not disturb the negotiation, which still returns 0; it shows only when the
        // operation is validated.
        clientIntercepter->operationEstablished = false;
        clientIntercepter->operationReason = c.reason;
        serveLoopback(serverProperties());
        std::unique_ptr<KivpSession> loop(clientOverLoopback(clientProperties()));
        ASSERT_EQ(negotiateClient(*loop), 0);
        finishServing();
        ASSERT_TRUE(served.session);
        try {
            loop->validateNegotiatedOperation(clientOperation.get());
            ADD_FAILURE() << "validated a refused operation";
        } catch (const KivpException& e) {
            EXPECT_EQ(e.getReason(), c.raised);
        }
        // The serving side is a session of its own kind.
        try {
            // The exception has reason 0, which negotiateClient would turn into 1, so it is caught
            // here directly and recognised by its text.
            served.session->negotiate(serverOperation.get());
            ADD_FAILURE() << "negotiated on the serving side";
        } catch (const KivpException& e) {
            EXPECT_EQ(e.getReason(), 0);
            EXPECT_NE(std::string(e.what()).find("The session is in server side."), std::string::npos);
        }
        served.session->joinOperation(serverOperation.get());
    }
}

}  // namespace

namespace {

using namespace kiv_testing::facade;
using _kiv::proto::KivpSession;

// The first bytes of a data chunk of that many bytes: its headers, which declare its length.
std::vector<uint8_t> chunkHeadOf(size_t length) {
    std::unique_ptr<msg::KivpSingleDataChunkMessage> chunk(msg::KivpSingleDataChunkMessage::createInstance(3));
    auto* data = static_cast<uint8_t*>(std::calloc(length, 1));
    chunk->setData(0, length, data, 0, false, 0);
    chunk->setOperationSequence(1);
    // The whole message is built first so that its headers declare the real length, then it is cut
    // to 4096 bytes. For 64 MiB the headers announce more than 67108864 bytes of which almost none
    // follow.
    std::vector<uint8_t> bytes = wireOf(*chunk);
    bytes.resize(4096);
    return bytes;
}

TEST_F(FacadeTest, AfterNegotiationALargerDeclaredMessageIsRefusedBeforeItIsMade) {
    // With no authentication asked for, the client needs neither a user name nor answers to
    // prompts.
    AnonymousBackEnd backEnd(users);
    KivpSessionProperties* cp = clientProperties();
    cp->setBufferSizeToNotify(1048576);
    serveTcp(serverProperties(), &backEnd);
    std::unique_ptr<KivpSession> client(clientOverTcp(cp));
    ASSERT_EQ(negotiateClient(*client), 0);
    finishServing();
    ASSERT_FALSE(served.failed) << served.error;
    // The serving thread has ended by now, so nothing else writes to this socket. The bytes wait
    // in the connection until the client's channel reads them below.
    writeAll(pair->server(), chunkHeadOf(64U * 1024U * 1024U));
    auto* channel = static_cast<KivpSessionPrimaryChannel*>(client->getSessionHandler()->getPrimaryChannel());
    msg::KivpRequestMessage* request = nullptr;
    msg::KivpResponseMessage* response = nullptr;
    msg::KivpFileRequestMessage* fileRequest = nullptr;
    msg::KivpFileResponseMessage* fileResponse = nullptr;
    msg::KivpFileSyncRequestMessage* fileSyncRequest = nullptr;
    msg::KivpFileSyncResponseMessage* fileSyncResponse = nullptr;
    msg::KivpDataChunkMessage* chunk = nullptr;
    msg::KivpTextBlockMessage* textBlock = nullptr;
    msg::KivpSignalMessage* signal = nullptr;
    msg::KivpNopMessage* nop = nullptr;
    msg::KivpCompressedMessage* compressed = nullptr;
    msg::KivpSecureMessage* secure = nullptr;
    bool end = false;
    // The capture has to exist before the receive call, because the refusal is looked up in the
    // log lines.
    kiv_testing::KivpLogCapture capture;
    // A holder for a data chunk is passed along with the others, so the exception cannot come from
    // a missing holder as it does for the injected plain response.
    EXPECT_THROW(channel->receiveNextMessage({.request = &request,
                                              .response = &response,
                                              .fileRequest = &fileRequest,
                                              .dataChunk = &chunk,
                                              .fileResponse = &fileResponse,
                                              .fileSyncRequest = &fileSyncRequest,
                                              .fileSyncResponse = &fileSyncResponse,
                                              .textBlock = &textBlock,
                                              .signal = &signal,
                                              .nop = &nop,
                                              .compressed = &compressed,
                                              .secure = &secure},
                                             &end),
                 msg::KivpMessageException);
    EXPECT_EQ(chunk, nullptr);
    bool refused = false;
    for (const std::string& line : capture.taken()) {
        // Only the leading digits of the length are compared, because headers add to the 67108864
        // bytes of data. The limit is exact: 1048576 + 65536 = 1114112. Both parts must stand in
        // the same line.
        refused = refused || (line.find("The length of received message is over the limit (6710") != std::string::npos &&
                              line.find(" > 1114112).") != std::string::npos);
    }
    EXPECT_TRUE(refused);
    client->joinOperation(clientOperation.get());
    served.session->joinOperation(serverOperation.get());
}

}  // namespace
