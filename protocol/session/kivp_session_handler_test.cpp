/*
 * Drives a KivpSessionHandler through negotiation, message routing, abort, waiting, channel
 * queries and directory choice, and checks each outcome by return values, counters and captured
 * log lines. A subclass opens the protected steps, so a test can put the handler into a wanted
 * state without a peer. Routing tests register operation handlers whose driver is a table of stub
 * functions; these read a shared status and bump a shared counter, both of which the fixture
 * zeroes before each test. An operation must be loaded, negotiated, validated and given its
 * driver, in that order, before messages with its sequence reach the stubs. Two tests run a second
 * thread as the sender, to check that a queued message is handed out once and that a waiting
 * sender is woken.
 */
#include "protocol/session/kivp_session_handler.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "foundation/rt/exceptions.h"
#include "protocol/messages/kivp_exception.h"
#include "protocol/messages/kivp_file_sync_messages.h"
#include "protocol/messages/kivp_hello_message.h"
#include "protocol/messages/kivp_message_header.h"
#include "protocol/messages/kivp_nop_message.h"
#include "protocol/messages/kivp_request_message.h"
#include "protocol/messages/kivp_response_message.h"
#include "protocol/messages/kivp_signal_message.h"
#include "protocol/session/evt/kivp_event.h"
#include "protocol/session/kivp_session_channel_double_test.h"
#include "protocol/session/kivp_session_operation_handler.h"
#include "protocol/session/kivp_session_properties.h"
#include "protocol/session/kivp_transport_statistics.h"
#include "protocol/session/records/kivd_document_root.h"
#include "protocol/session/records/kivn_responder_properties.h"
#include "protocol/session/version/kivp_protocol_version_utility.h"
#include "testing/kivd_test_driver.h"
#include "testing/kivp_log_capture.h"
#include "testing/kivt_wait_watch.h"
#include "testing/temp_dir.h"
#include "transport/kivt_tcp_pair_test.h"

namespace {

using namespace _kiv::proto;
using namespace _kiv::proto::msg;
using kiv_testing::KivpLogCapture;
using kiv_testing::KivpTestOperationHandler;

// The handler with its protected steps open to the tests.
class TestHandler : public KivpSessionHandler {
public:
    // The default argument is evaluated anew on each construction, so two handlers never share a
    // properties object by default. The handler takes the object over: a caller that passes its
    // own must allocate it with new and must not delete it.
    TestHandler(bool serving, bool loopback, KivpSessionProperties* properties = new KivpSessionProperties)
        : KivpSessionHandler(serving, properties, nullptr, nullptr, loopback, nullptr, nullptr, nullptr, nullptr,
                             nullptr, nullptr, nullptr, nullptr) {}
    using KivpSessionHandler::_abort;
    using KivpSessionHandler::_checkEstablished;
    using KivpSessionHandler::_destruct;
    using KivpSessionHandler::_determineDirectoriesAsClient;
    using KivpSessionHandler::_determineDirectoriesAsServer;
    using KivpSessionHandler::_finishNegotiation;
    using KivpSessionHandler::_setAbortReasonOnNegotiation;
    using KivpSessionHandler::_setNegotiatingProtocolVersion;
    using KivpSessionHandler::_setPrimaryChannel;

    // An established session in the clear (plain transformation).
    void establish() {
        // Comes before _finishNegotiation because the established check reads the cipher there and
        // keeps its answer. With cipher 0 a loop-back handler would end up negotiated but not
        // established.
        getProperties()->setBlockCipherTransformation(1, false, false, false);
        _finishNegotiation(true);
    }
};

// Every entry of the driver table answers the status the test chose.
std::atomic<int> chosenStatus {0};
// Shared by the whole file, so a test that compares an exact count has to zero it right before the
// call it measures.
std::atomic<int> driverCalls {0};

// One instantiation per message type gives a function pointer that fits the matching table entry.
// The adapter, the message and the exception output are ignored, so the returned status is the
// sole way these stubs report a failure.
template <class T>
int answer(void*, T*, ::luzo::_rt::LuzoException**) {
    driverCalls++;
    return chosenStatus.load();
}

// Entries not named here keep what the allocation gave them; failResponse, for one, is not routed
// to the counting stub. The adapter is stored as a plain pointer and has to outlive the table.
kiv_testing::TestDriverTable chosenStatusTable(void* adapter) {
    _KFMP_SESS_DRIVER* table = KivpAllocateSessionDriverTable();
    table->adapter = adapter;
    table->completeRequest = &answer<KivpRequestMessage>;
    table->failRequest = &answer<KivpRequestMessage>;
    table->notifyRequest = &answer<KivpRequestMessage>;
    table->completeResponse = &answer<KivpResponseMessage>;
    table->notifyResponse = &answer<KivpResponseMessage>;
    table->completeFileSyncRequest = &answer<KivpFileSyncRequestMessage>;
    table->completeSignal = &answer<KivpSignalMessage>;
    table->notifySignal = &answer<KivpSignalMessage>;
    table->completeEvent = &answer<_kiv::proto::evt::KivpEvent>;
    table->notifyEvent = &answer<_kiv::proto::evt::KivpEvent>;
    return kiv_testing::TestDriverTable(table);
}

// Counts the operation's retains and releases from the registry's log lines.
int referencesTaken(const KivpLogCapture& capture, uint16_t sequence) {
    // The trailing comma closes the number: for sequence 5 the text "opseq=5," does not match a
    // line with "opseq=50,".
    const std::string retained = "retain done (opseq=" + std::to_string(sequence) + ",";
    const std::string released = "release done (opseq=" + std::to_string(sequence) + ",";
    // Ends at 0 when each logged retain has its release. Two retains and one release give 1, a
    // reference still held; a negative result would mean a release too many.
    int balance = 0;
    for (const std::string& line : capture.taken()) {
        balance += line.find(retained) != std::string::npos ? 1 : 0;
        balance -= line.find(released) != std::string::npos ? 1 : 0;
    }
    return balance;
}

// The negotiation reason is stored once and outranks the one given to _abort: after 0x9008, 0x9009
// and then _abort(0x9FFD), the session is aborted but reports 0x9008.
TEST(KivpSessionHandlerLifecycleTest, FirstFailureReasonWinsAndIsReportedBeforeTheAbortReason) {
    KivpLogCapture capture;
    TestHandler handler(true, true);
    handler._setAbortReasonOnNegotiation(0x9008);
    handler._setAbortReasonOnNegotiation(0x9009);
    EXPECT_EQ(handler.getReasonOnNegotiationFailure(), 0x9008);
    // The log line carries the reason that was kept, 9008, not the refused 9009.
    EXPECT_TRUE(capture.contains("set_abort_reason_on_nego skipped [already_set] (9008)."));
    handler._abort(0x9FFD);
    EXPECT_TRUE(handler.isAborted());
    EXPECT_EQ(handler.getAbortReason(), 0x9008);
}

TEST(KivpSessionHandlerLifecycleTest, EstablishmentIsCheckedOnceAndNegotiationMessagesAreCounted) {
    TestHandler handler(true, true);
    handler.establish();
    EXPECT_TRUE(handler.isNegotiated());
    EXPECT_TRUE(handler.isEstablished());
    // A later change of the cipher does not change the memo.
    handler.getProperties()->setBlockCipherTransformation(0, false, false, false);
    EXPECT_TRUE(handler._checkEstablished());

    KivpLogCapture capture;
    // A fresh handler that has not negotiated, so its message count starts at 0 and the one hello
    // below takes it to 1. The capture is made first, so that it sees the warning.
    TestHandler serving(true, true);
    std::unique_ptr<KivpHelloMessage> hello(KivpHelloMessage::createInstance(true));
    serving.completeHello(hello.get());
    EXPECT_TRUE(capture.contains("Unexpected notification on session handler."));
    EXPECT_EQ(serving.getNegotiationMessageCount(), 1);
    // Not a client: failHello says it at INFO and counts nothing.
    serving.failHello(hello.get());
    EXPECT_EQ(serving.getNegotiationMessageCount(), 1);
}

TEST(KivpSessionHandlerLifecycleTest, EstablishmentRulesOfTheCipherAndKey) {
    struct Case {
        bool loopback;
        uint8_t cipher;
        bool established;
    };
    // Traced by row: cipher 0 is refused even on loop-back, and cipher 1 is enough with or without
    // it. Cipher 2 fails over a normal session because no key has been loaded, while loop-back
    // accepts it without one.
    for (const Case& c : std::vector<Case> {{true, 0, false}, {true, 1, true}, {false, 1, true}, {false, 2, false}, {true, 2, true}}) {
        SCOPED_TRACE(static_cast<int>(c.cipher));
        TestHandler handler(true, c.loopback);
        handler.getProperties()->setBlockCipherTransformation(c.cipher, false, false, false);
        // The same digest for every row, so that cipher and loop-back alone decide the result. It
        // is set before negotiation finishes because the answer is not worked out again later.
        handler.getProperties()->setMessageDigset(6, 256);
        handler._finishNegotiation(true);
        EXPECT_EQ(handler.isEstablished(), c.established);
    }
}

// Runs the clean-up by hand twice, after which the C++ destructor still meets the emptied handler.
// Each released pointer therefore has to be set to null, or the next pass would free it again.
TEST(KivpSessionHandlerLifecycleTest, CleanUpTwiceFreesNothingTwiceAndVersionGettersGuard) {
    TestHandler handler(false, false);
    EXPECT_THROW(handler.getNegotiatingProtocolVersion(), ::luzo::_rt::LuzoIllegalStateException);
    handler._setNegotiatingProtocolVersion(0x20);
    // Setting the same version again is accepted; a different one, 0x21, throws and leaves 0x20 in
    // place.
    handler._setNegotiatingProtocolVersion(0x20);
    EXPECT_THROW(handler._setNegotiatingProtocolVersion(0x21), ::luzo::_rt::LuzoIllegalStateException);
    EXPECT_EQ(handler.getNegotiatingProtocolVersion(), 0x20);
    // The handler becomes the owner of the channel, so the test keeps no pointer and deletes
    // nothing.
    handler._setPrimaryChannel(new kiv_testing::TestChannel(0, true, false));
    handler._destruct();
    handler._destruct();
    EXPECT_EQ(handler.getProperties(), nullptr);
    EXPECT_EQ(handler.getPrimaryChannel(), nullptr);
    // Clean-up forgets the version as well, so the getter's guard applies again as on a new
    // handler.
    EXPECT_FALSE(handler.hasNegotiatingProtocolVersion());
}

TEST(KivpSessionHandlerLifecycleTest, FactoriesRefuseNullsAndFinishNegotiationNeedsIsolation) {
    EXPECT_THROW(KivpSessionHandler::createInstanceAsLocalLoopbackServer(nullptr, nullptr),
                 ::luzo::_rt::LuzoNullPointerException);
    // Lives on the stack, which works because the null check on the other arguments comes before
    // ownership passes. A factory that took the properties first would end up deleting a stack
    // object.
    KivpSessionProperties kept;  // refused before the handler takes it over
    EXPECT_THROW(KivpSessionHandler::createInstanceAsServer(&kept, nullptr, nullptr),
                 ::luzo::_rt::LuzoNullPointerException);
    TestHandler handler(true, true);
    // The public steps are refused on a handler built with null collaborators, which is why the
    // other tests finish negotiation through the protected _finishNegotiation.
    EXPECT_THROW(handler.finishNegotiation(), ::luzo::_rt::LuzoUnsupportedOperationException);
    EXPECT_THROW(handler.resumeNegotiation(), ::luzo::_rt::LuzoUnsupportedOperationException);
}

// Routing over an established loop-back handler with one registered operation.
class KivpSessionHandlerRoutingTest : public ::testing::Test {
protected:
    static constexpr uint16_t SEQ = 5;

    // Both values are globals that outlive a test, so a status left at 225 by one test would make
    // the next one's driver calls fail.
    void SetUp() override {
        chosenStatus = 0;
        driverCalls = 0;
    }
    // Runs before the fixture's members are destroyed, so each operation is still alive when the
    // handler lets go of it.
    void TearDown() override {
        for (KivpTestOperationHandler* operation : registered) {
            handler.unloadOperationHandler(operation);
        }
    }

    void registerOperation(bool negotiated = true) { registerOperation(op, negotiated); }
    // Passing false stops after loading: the operation can be found by its sequence but is still
    // negotiating and has no driver. The full path keeps the order load, negotiated, validate,
    // driver.
    void registerOperation(KivpTestOperationHandler& operation, bool negotiated = true) {
        handler.loadOperationHandler(&operation);
        // Recorded right after loading, so that TearDown unloads the operation even if a later
        // step throws.
        registered.push_back(&operation);
        if (negotiated) {
            operation._onNegotiated(true, 0);
            handler.validateOperationHandler(&operation);
            // The same table pointer goes to every operation registered here, so two operations
            // share one status and one call counter.
            operation.loadDriver(table.get());
        }
    }
    template <class M>
    std::unique_ptr<M> sequenced(M* message) {
        // The sequence is what routes a message to op. A message built without this helper is not
        // addressed to that operation, which the session signal test relies on.
        message->setOperationSequence(SEQ);
        return std::unique_ptr<M>(message);
    }

    std::vector<KivpTestOperationHandler*> registered;
    // The stubs never read through this address, so its value does not matter. It is declared
    // before the table that stores its address and is therefore destroyed after it.
    int adapter = 0;
    kiv_testing::TestDriverTable table {chosenStatusTable(&adapter)};
    KivpTestOperationHandler op {SEQ};
    KivpTestOperationHandler sessionOperation {0};  // events of sequence 0 go to it
    // Declared last and so destroyed first, while the operations and the driver table it worked
    // with still exist.
    TestHandler handler {true, true};
};

// Neither handler is established here. The client offers a response slot and gets nothing; the
// serving side is offered both slots, fills the response alone and returns 1 for that one message.
TEST_F(KivpSessionHandlerRoutingTest, BeforeNegotiationOnlyTheSidesOwnSlotIsFilled) {
    TestHandler client(false, true);
    KivpRequestMessage* request = nullptr;
    KivpResponseMessage* response = nullptr;
    EXPECT_EQ(client.nextMessage({.response = &response}, nullptr), 0);
    EXPECT_EQ(response, nullptr);
    EXPECT_EQ(handler.nextMessage({.request = &request, .response = &response}, nullptr), 1);
    // Ownership is taken before the ASSERT, which leaves the test on failure and would otherwise
    // leak the message. A null pointer is harmless here.
    std::unique_ptr<KivpResponseMessage> owned(response);
    ASSERT_NE(response, nullptr);
    EXPECT_EQ(request, nullptr);
    EXPECT_TRUE(response->isSessionLayerMessage());
}

TEST_F(KivpSessionHandlerRoutingTest, SessionSignalAbortsAndQueuesOneNop) {
    handler.establish();
    // No operation sequence is set, so the signal concerns the session itself and its reason
    // 0x9FFD becomes the abort reason.
    std::unique_ptr<KivpSignalMessage> signal(KivpSignalMessage::createInstance(0x9FFD, false));
    handler.notifySignal(signal.get());
    EXPECT_TRUE(handler.isAborted());
    EXPECT_EQ(handler.getAbortReason(), 0x9FFD);
    // The argument decides whether the queued nop counts. With false the session is unfinished
    // until the nop is taken, with true the abort alone is enough; once the nop is handed out
    // below, false answers true as well.
    EXPECT_FALSE(handler.isFinished(false));
    EXPECT_TRUE(handler.isFinished(true));
    handler.notifySignal(signal.get());  // aborted: counted, nothing more queued

    KivpNopMessage* nop = nullptr;
    EXPECT_EQ(handler.nextMessage({.nop = &nop}, nullptr), 1);
    std::unique_ptr<KivpNopMessage> owned(nop);
    ASSERT_NE(nop, nullptr);
    KivpNopMessage* second = nullptr;
    handler.nextMessage({.nop = &second}, nullptr);
    EXPECT_EQ(second, nullptr);
    EXPECT_TRUE(handler.isFinished(false));
    // An abort with reason 0 must not wipe the reason already stored.
    handler._abort(0);
    EXPECT_EQ(handler.getAbortReason(), 0x9FFD);
}

TEST_F(KivpSessionHandlerRoutingTest, ZeroAbortChangesNothingAndASignalOfANegotiatingOperationDoesNotAbort) {
    handler.establish();
    handler._abort(0);
    EXPECT_FALSE(handler.isAborted());
    // Loaded but not negotiated, so the signal finds an operation of its own and its reason stays
    // away from the session.
    registerOperation(false);
    KivpLogCapture capture;
    auto signal = sequenced(KivpSignalMessage::createInstance(0x9FFD, false));
    handler.notifySignal(signal.get());
    EXPECT_FALSE(handler.isAborted());
    // Whatever the lookup retained has to be given back, even though the signal was not passed on
    // to a driver.
    EXPECT_EQ(referencesTaken(capture, SEQ), 0);
}

// Four signals race with a sender that keeps asking for a nop. The first signal aborts the session
// and queues one nop, the other three add none, so each round must end with exactly one taken. The
// rounds are repeated to meet different interleavings.
TEST(KivpSessionHandlerNopTest, EachQueuedNopIsHandedOutOnceAcrossThreads) {
    std::unique_ptr<KivpSignalMessage> signal(KivpSignalMessage::createInstance(0x9FFD, false));
    for (int round = 0; round < 50; round++) {
        TestHandler handler(true, true);
        handler.establish();
        std::atomic<bool> done {false};
        int taken = 0;
        std::thread sender([&] {
            while (!done.load()) {
                KivpNopMessage* nop = nullptr;
                handler.nextMessage({.nop = &nop}, nullptr);
                // A plain int is enough: the sender thread alone writes it until join, and the
                // main thread touches it after join, which orders the two.
                taken += nop != nullptr ? 1 : 0;
                delete nop;
            }
        });
        for (int i = 0; i < 4; i++) {
            handler.notifySignal(signal.get());
        }
        done = true;
        sender.join();
        KivpNopMessage* rest = nullptr;
        // The sender may see done and leave before it picks up the nop, so what is left in the
        // queue is collected here. Without this a correct round could count 0.
        handler.nextMessage({.nop = &rest}, nullptr);
        taken += rest != nullptr ? 1 : 0;
        delete rest;
        // A count of 0 means the nop was lost, 2 or more that it was queued or handed out twice.
        ASSERT_EQ(taken, 1) << "round " << round;
    }
}

// The same status is judged differently by each route: 254 raises from completeFileSyncRequest and
// completeEvent but passes through completeSignal and notifyEvent. 225 raises on all four routes,
// and 126 passes on the two where it is tried.
TEST_F(KivpSessionHandlerRoutingTest, DriverStatusRules) {
    handler.establish();
    registerOperation();
    registerOperation(sessionOperation);
    struct Case {
        const char* name;
        int status;
        bool raises;
        std::function<void()> call;
    };
    auto fileSync = sequenced(KivpSingleFileSyncRequestMessage::createInstance(KivpMessageHeader::createInstance(false), 1));
    auto signal = sequenced(KivpSignalMessage::createInstance(0xB001, false));
    _kiv::proto::evt::KivpEvent event;
    // The lambdas capture by reference and run later in the loop, after the row's status has been
    // chosen. The messages and the event must therefore live as long as this table.
    const std::vector<Case> cases {
        {"completeFileSyncRequest 254", 254, true, [&] { handler.completeFileSyncRequest(fileSync.get()); }},
        {"completeFileSyncRequest 126", 126, false, [&] { handler.completeFileSyncRequest(fileSync.get()); }},
        {"completeFileSyncRequest 225", 225, true, [&] { handler.completeFileSyncRequest(fileSync.get()); }},
        {"completeSignal 254", 254, false, [&] { handler.completeSignal(signal.get()); }},
        {"completeSignal 225", 225, true, [&] { handler.completeSignal(signal.get()); }},
        {"completeEvent 254", 254, true, [&] { handler.completeEvent(&event); }},
        {"completeEvent 126", 126, false, [&] { handler.completeEvent(&event); }},
        {"notifyEvent 254", 254, false, [&] { handler.notifyEvent(&event); }},
        {"notifyEvent 225", 225, true, [&] { handler.notifyEvent(&event); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        chosenStatus = c.status;
        KivpLogCapture capture;
        if (c.raises) {
            EXPECT_THROW(c.call(), KivpException);
        } else {
            EXPECT_NO_THROW(c.call());
        }
        // Checked after the throwing rows too: a reference retained to deliver a message must be
        // released when the exception leaves the handler.
        EXPECT_EQ(referencesTaken(capture, SEQ), 0);
    }
    // A driver's failure goes to the caller as an exception and does not abort the session.
    EXPECT_FALSE(handler.isAborted());
}

TEST_F(KivpSessionHandlerRoutingTest, RequestDeliveryCountsAndADriverExceptionReachesTheCaller) {
    handler.establish();
    registerOperation();
    auto request = sequenced(KivpRequestMessage::createInstance(false));
    KivpLogCapture capture;
    handler.notifyRequest(request.get());
    KivpSessionRxStatistics rx;
    handler.queryRxStatistics(rx);
    // One successful delivery moves both counters, the one for its start and the one for its end.
    EXPECT_EQ(rx.getNumberOfRequestsNotifying(), 1U);
    EXPECT_EQ(rx.getNumberOfRequestsCompleted(), 1U);
    // A driver status 128 is raised by the operation handler as the driver's failure.
    chosenStatus = 128;
    EXPECT_THROW(handler.notifyRequest(request.get()), KivpException);
    chosenStatus = 0;
    // Covers both deliveries, the good one and the one that threw, since the capture was made
    // before them.
    EXPECT_EQ(referencesTaken(capture, SEQ), 0);
}

// The FIN arrives through notifyRequest; completeResponse then reports that this side's
// acknowledging response has been sent. The two together end the operation, and completing the
// same response again must not end it a second time.
TEST_F(KivpSessionHandlerRoutingTest, AcknowledgedResponseAfterAReceivedFinEndsTheOperationOnce) {
    handler.establish();
    registerOperation();
    auto fin = sequenced(KivpRequestMessage::createInstance(false));
    fin->setFlags(KivpRequestMessage::FLAGS_FIN_);
    KivpLogCapture capture;
    handler.notifyRequest(fin.get());
    EXPECT_TRUE(op.isFinReceived());
    auto ack = sequenced(KivpResponseMessage::createInstance(false));
    ack->setFlags(KivpResponseMessage::FLAGS_ACK_);
    handler.completeResponse(ack.get());
    handler.completeResponse(ack.get());
    EXPECT_TRUE(op.isFinRespSent());
    // The end of the operation leaves one log line, so counting that line tells a single ending
    // from a repeated one, which the flag isFinRespSent cannot do.
    int ended = 0;
    for (const std::string& line : capture.taken()) {
        ended += line.find("complete_resp FIN response sent.") != std::string::npos ? 1 : 0;
    }
    EXPECT_EQ(ended, 1);
    EXPECT_EQ(referencesTaken(capture, SEQ), 0);
}

// The driver's wait of the sender: counted, and at once, as an adapter with nothing queued.
std::atomic<int> driverWaits {0};
int countedWait(void*, int, ::luzo::_rt::LuzoException**) {
    driverWaits++;
    return 0;
}
// Answers through the output pointer and returns 0 as its status. The parameter hides the function
// template of the same name inside this body.
int noMoreRequests(void*, bool* answer, ::luzo::_rt::LuzoException**) {
    *answer = true;
    return 0;
}

// A sender whose operations have all made their FIN waits for the session's own turn, and that
// turn ends its wait at once; while an operation may still give messages, the driver's wait runs.
TEST_F(KivpSessionHandlerRoutingTest, OnceEveryFinIsMadeTheSessionsTurnEndsTheSendersWait) {
    struct Case {
        const char* name;
        bool finMade;
        // The turn comes after the sender looked for messages and before it waits.
        bool beforeTheWait;
        std::function<void(TestHandler&)> turn;
    };
    // Generic over message and flag, so it serves requests and responses alike. It returns the raw
    // pointer it was given, and the caller has to wrap it.
    const auto peerMessage = [](auto* message, auto flag) {
        message->setOperationSequence(SEQ);
        message->setFlags(flag);
        return message;
    };
    // The first four turns happen while the sender sleeps, the fifth between its look and its
    // wait. The last row has no turn: this side's FIN is not made, so the wait belongs to the
    // driver.
    const std::vector<Case> cases {
        {"the peer's FIN", true, false,
         [&](TestHandler& h) {
             std::unique_ptr<KivpRequestMessage> fin(
                 peerMessage(KivpRequestMessage::createInstance(false), KivpRequestMessage::FLAGS_FIN_));
             h.notifyRequest(fin.get());
         }},
        {"the peer's answer to this side's FIN", true, false,
         [&](TestHandler& h) {
             std::unique_ptr<KivpResponseMessage> ack(
                 peerMessage(KivpResponseMessage::createInstance(false), KivpResponseMessage::FLAGS_ACK_));
             h.notifyResponse(ack.get());
         }},
        {"no further operations", true, false, [](TestHandler& h) { h.noFurtherOperations(); }},
        {"an abort", true, false, [](TestHandler& h) { h._abort(0x9FFD); }},
        {"no further operations before the wait", true, true, [](TestHandler& h) { h.noFurtherOperations(); }},
        {"an operation without its FIN", false, false, nullptr},
    };
    _KFMP_SESS_DRIVER* raw = KivpAllocateSessionDriverTable();
    raw->adapter = &adapter;
    raw->notifyRequest = &answer<KivpRequestMessage>;
    raw->isNotAnyMoreRequestesPerformed = &noMoreRequests;
    raw->waitForNextMessage = &countedWait;
    // Built once outside the loop, so it outlives the handler and the operation of every row.
    const kiv_testing::TestDriverTable waiting(raw);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        driverWaits = 0;
        kiv_testing::WaitWatch watch;
        TestHandler h(true, true);
        h.establish();
        KivpTestOperationHandler operation(SEQ);
        h.loadOperationHandler(&operation);
        operation._onNegotiated(true, 0);
        h.validateOperationHandler(&operation);
        operation.loadDriver(waiting.get());
        if (c.finMade) {
            std::unique_ptr<KivpRequestMessage> ours(KivpRequestMessage::createInstance(true));
            ours->setOperationSequence(SEQ);
            // Marks this side's FIN as made, which moves the sender's wait from the driver to the
            // session's own turn.
            operation.onFinRequested(ours.get());
        }
        // Taken before the sender starts, so the checks below compare a difference and do not
        // depend on the counter's starting value.
        const uint64_t rungBefore = h._getSenderTurns()._getRungWaits();
        std::atomic<bool> looked {false};
        // True from the start except in the row whose turn must come before the wait; there the
        // sender is held until the main thread lets it go.
        std::atomic<bool> mayWait {!c.beforeTheWait};
        std::thread sender([&] {
            // Done on the sender's own thread and before its first wait, so that the watch can
            // tell this thread's sleeps by its id.
            watch.watch(std::this_thread::get_id());
            KivpRequestMessage* request = nullptr;
            KivpResponseMessage* response = nullptr;
            // The look for messages. A turn that comes after this point must not be lost, even if
            // the sender has not begun to wait.
            EXPECT_EQ(h.nextMessage({.request = &request, .response = &response}, nullptr), 0);
            looked = true;
            while (!mayWait.load()) {
                std::this_thread::yield();
            }
            // Long enough that only a notice ends it within the test.
            h.waitForNextMessage(2000000);
        });
        if (c.turn == nullptr) {
            sender.join();
            EXPECT_EQ(driverWaits.load(), 1);
            EXPECT_TRUE(watch.endings().empty());
        } else if (c.beforeTheWait) {
            // Fixes the order look, turn, wait. If the wait ignored a turn made before it began,
            // the sender would sleep for the whole timeout although there was news.
            while (!looked.load()) {
                std::this_thread::yield();
            }
            c.turn(h);
            mayWait = true;
            sender.join();
            // Rung since the look: the wait ends without sleeping.
            EXPECT_TRUE(watch.endings().empty());
            EXPECT_EQ(h._getSenderTurns()._getRungWaits(), rungBefore + 1);
        } else {
            // The turn is held back until the sender is really asleep; otherwise the row could
            // slip into the case above and not test a wake-up.
            EXPECT_TRUE(watch.awaitEntered(1));
            c.turn(h);
            sender.join();
            // One sleep was recorded, and it ended by notice and not by timeout. The driver's wait
            // was not called at all.
            EXPECT_EQ(watch.endings(), std::vector<bool> {true});
            EXPECT_EQ(h._getSenderTurns()._getRungWaits(), rungBefore + 1);
            EXPECT_EQ(driverWaits.load(), 0);
        }
        EXPECT_EQ(h._getSenderTurns()._getWaiters(), 0U);
        // The operation is declared after the handler and so is destroyed before it. Unloading
        // here keeps the handler from holding a pointer to a dead object.
        h.unloadOperationHandler(&operation);
    }
}

TEST_F(KivpSessionHandlerRoutingTest, AnAbortedSessionHandsNoRequestOrResponseToItsOperations) {
    handler.establish();
    registerOperation();
    auto request = sequenced(KivpRequestMessage::createInstance(false));
    auto response = sequenced(KivpResponseMessage::createInstance(false));
    struct Case {
        const char* name;
        // Calls expected before the abort. It is 0 for completeResponse although the table has an
        // entry for it: a response without the acknowledging flag does not get as far as the
        // driver.
        int driverCallsWhileAlive;
        std::function<void()> call;
    };
    const std::vector<Case> cases {
        {"completeRequest", 1, [&] { handler.completeRequest(request.get()); }},
        {"failRequest", 1, [&] { handler.failRequest(request.get()); }},
        {"notifyRequest", 1, [&] { handler.notifyRequest(request.get()); }},
        {"completeResponse", 0, [&] { handler.completeResponse(response.get()); }},
        {"failResponse", 0, [&] { handler.failResponse(response.get()); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        driverCalls = 0;
        c.call();
        EXPECT_EQ(driverCalls, c.driverCallsWhileAlive);
    }
    // The same calls run once before and once after this line, so the difference between the
    // passes is due to the abort alone.
    handler._abort(0x9FFD);
    KivpLogCapture capture;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        driverCalls = 0;
        EXPECT_NO_THROW(c.call());
        EXPECT_EQ(driverCalls, 0);
    }
    // Stronger than a zero balance: on an aborted session the operation is not even retained.
    EXPECT_FALSE(capture.contains("retain done (opseq=5,"));
    // Delivered requests and sent responses are still counted.
    KivpSessionRxStatistics rx;
    handler.queryRxStatistics(rx);
    EXPECT_EQ(rx.getNumberOfRequestsNotifying(), 2U);
    KivpSessionTxStatistics tx;
    handler.queryTxStatistics(tx);
    EXPECT_EQ(tx.getNumberOfResponsesCompleted(), 2U);
    // Failures are counted in the first pass alone, hence 1, while notifyRequest and
    // completeResponse count in both passes, hence 2.
    EXPECT_EQ(tx.getNumberOfRequestsFailed(), 1U);
    EXPECT_EQ(tx.getNumberOfResponsesFailed(), 1U);
}

TEST_F(KivpSessionHandlerRoutingTest, UnknownSequenceOnCompleteRequestRaisesTheLookupFailure) {
    handler.establish();
    std::unique_ptr<KivpRequestMessage> request(KivpRequestMessage::createInstance(false));
    // No operation is registered under 77, so the lookup itself fails and the caller sees its
    // exception, not a silently dropped message.
    request->setOperationSequence(77);
    EXPECT_THROW(handler.completeRequest(request.get()), ::luzo::_rt::LuzoIllegalStateException);
    EXPECT_THROW(handler.waitForOperationTerminated(nullptr), ::luzo::_rt::LuzoNullPointerException);
    KivpTestOperationHandler idle(9);
    handler.waitForOperationTerminated(&idle);  // no driver was ever loaded: returns at once
}

TEST(KivpSessionHandlerFilterTest, AadOverTcpNamesTheListeningPortOnBothSides) {
    kiv_testing::KivtTcpPair pair;
    sockaddr_in address {};
    socklen_t length = sizeof(address);
    // Asks the system for the server socket's own address. The port comes in network byte order
    // and is turned into host order before it is split.
    ASSERT_EQ(getsockname(pair.server(), reinterpret_cast<sockaddr*>(&address), &length), 0);
    const uint16_t port = ntohs(address.sin_port);
    // The port fills bytes 4 and 5, high byte first: port 8080 is 0x1F90 and gives 0x1F, 0x90.
    std::vector<uint8_t> expected {0x13, 2, 1, 0, static_cast<uint8_t>(port >> 8), static_cast<uint8_t>(port), 0, 0};
    struct Side {
        bool serving;
        int socket;
    };
    // Both sides must produce the same bytes, so the client has to use the port it connected to
    // and not its own local one.
    for (const Side& side : std::vector<Side> {{true, pair.server()}, {false, pair.client()}}) {
        TestHandler handler(side.serving, false);
        handler._setPrimaryChannel(new kiv_testing::TestChannel(0, true, false));
        // The channel double takes its socket from shared state, so this has to be set for each
        // side before the query.
        kiv_testing::channelDoubleStatistics.socket = side.socket;
        // Filled with 0xEE so that a byte the query leaves unwritten differs from the expected
        // zeros.
        std::vector<uint8_t> aad(8, 0xEE);
        EXPECT_EQ(handler.queryAaData(aad.data(), aad.size()), 8U);
        EXPECT_EQ(aad, expected);
        // Eight bytes are needed; a buffer of 7, or a null one, yields 0 as the written length.
        EXPECT_EQ(handler.queryAaData(aad.data(), 7), 0U);
        EXPECT_EQ(handler.queryAaData(nullptr, 8), 0U);
    }
    // Put back because the statistics are shared with later tests and the pair's sockets do not
    // outlive this one.
    kiv_testing::channelDoubleStatistics.socket = -1;
}

TEST(KivpSessionHandlerFilterTest, PlainCipherHasNoFiltersAndAllowsOperationExchange) {
    // Neither serving nor loop-back, so the answers below depend on the cipher alone.
    TestHandler handler(false, false);
    handler.getProperties()->setBlockCipherTransformation(1, false, false, false);
    EXPECT_FALSE(handler.isSecureSessionChoosen());
    EXPECT_EQ(handler.getEncryptionMessageIOFilter(), nullptr);
    EXPECT_EQ(handler.getDecryptionMessageIOFilter(), nullptr);
    EXPECT_TRUE(handler.isOperationExchangeAvailable());
    // The filter getters answer null for a plain session, but the algorithm getter has no such
    // answer and throws.
    EXPECT_THROW(handler.getEncryptionMessageIOFilterMacAlgorithm(), ::luzo::_rt::LuzoIllegalStateException);
    handler.getProperties()->setBlockCipherTransformation(2, false, false, false);
    EXPECT_FALSE(handler.isOperationExchangeAvailable());  // no key loaded yet
}

TEST(KivpSessionHandlerChannelTest, SecondPrimaryChannelIsRefusedAndQueriesWithoutCluster) {
    TestHandler handler(true, true);
    EXPECT_EQ(handler.getNumberOfChannelsEstablished(), 0);
    auto* first = new kiv_testing::TestChannel(0, true, true);
    handler._setPrimaryChannel(first);
    // The cast picks the loop-back overload. The exception is the one for an illegal state and not
    // for a null pointer, so the occupied slot is what refuses the call, and the first channel
    // stays.
    EXPECT_THROW(handler.buildPrimaryChannel(static_cast<_kiv::transport::KivtLocalLoopback*>(nullptr)),
                 ::luzo::_rt::LuzoIllegalStateException);
    EXPECT_EQ(handler.getPrimaryChannel(), first);
    EXPECT_EQ(handler.getNumberOfChannelsEstablished(), 1);
    EXPECT_EQ(handler.getSessionIdentifier(), nullptr);
    EXPECT_EQ(handler.getNumberOfSecondaryChannels(), 0);

    KivpProtocolChannelsEstablishedInfo tcp, qwtp, ws;
    handler.queryChannelsEstablished(tcp, qwtp, ws);
    // Without a cluster the three outputs come back empty, even though a primary channel exists.
    for (KivpProtocolChannelsEstablishedInfo* info : {&tcp, &qwtp, &ws}) {
        EXPECT_FALSE(info->isPrimary());
        EXPECT_EQ(info->getNumberOfConnections(), 0U);
        EXPECT_TRUE(info->getProtoDescription().empty());
    }

    // bonded, channels and encrypted start with values other than the expected ones, so an output
    // the query forgot to write would fail the checks.
    bool bonded = true;
    int channels = 0;
    bool encrypted = true;
    bool compressed = true;
    unsigned int limit = 1;
    handler.getProperties()->setCompressor(0x80, 6, true, false, false);
    handler.queryMaxBufferSizeLimitParameters(bonded, channels, encrypted, compressed, limit);
    EXPECT_FALSE(bonded);
    EXPECT_EQ(channels, 1);
    EXPECT_FALSE(encrypted);
    EXPECT_TRUE(compressed);

    handler.run();
    EXPECT_TRUE(handler.isRunFinished());
}

// Directories of both sides.
class KivpSessionHandlerDirectoryTest : public kiv_testing::TempDirTest {};

// A working directory already in the properties wins over whatever the client would determine by
// itself.
TEST_F(KivpSessionHandlerDirectoryTest, ClientKeepsAPresetWorkingDirectory) {
    auto* properties = new KivpSessionProperties;
    properties->setWorkingDirectory("/preset");
    TestHandler handler(false, true, properties);
    handler._determineDirectoriesAsClient();
    EXPECT_EQ(handler.getWorkingDirectory(), "/preset");
}

TEST_F(KivpSessionHandlerDirectoryTest, ServingSideWithoutHomeUsesTheDefaultRootAndAMissingHomeIsRefused) {
    _kiv::node::KivnResponderProperties node;
    node.addDocumentRootProperty("data", false, tmp.path(), _kiv::driver::KivdDocumentRoot::DOC_PRSLV_NORMALIZED,
                                 false, true, false, false, false);
    auto* properties = new KivpSessionProperties;
    properties->loadResponderNodeProperties(node);
    ASSERT_NE(properties->getDefaultDocumentRoot(), nullptr);
    // Copied into a string because the handler below owns the properties and takes them along when
    // its scope ends.
    const std::string root = properties->getDefaultDocumentRoot()->getPath();
    {
        TestHandler handler(true, true, properties);
        // No home is set, so home and working directory both fall back to the path of the default
        // document root.
        handler._determineDirectoriesAsServer(0);
        EXPECT_EQ(handler.getHomeDirectory(), root);
        EXPECT_EQ(handler.getWorkingDirectory(), root);
    }

    // A second properties object is needed, since the first went away with its handler.
    auto* strict = new KivpSessionProperties;
    strict->loadResponderNodeProperties(node);
    // A path below the temporary directory that the test never creates, so the home is set but
    // cannot be found.
    strict->setUserHomeDirectory(tmp.path() + "/missing");
    TestHandler handler(true, true, strict);
    // Caught by hand and not with EXPECT_THROW, because the reason and the text of the exception
    // are checked as well.
    try {
        handler._determineDirectoriesAsServer(0);
        FAIL() << "a missing home must be refused";
    } catch (const KivpException& e) {
        EXPECT_EQ(e.getReason(), 0xA001);
        EXPECT_NE(std::string(e.what()).find("Home directory of a user was not found."), std::string::npos);
    }
}

}  // namespace
