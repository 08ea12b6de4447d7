#include "protocol/session/kivp_session_operation_manager.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "protocol/messages/kivp_nop_message.h"
#include "protocol/messages/kivp_request_message.h"
#include "protocol/messages/kivp_response_message.h"
#include "protocol/messages/kivp_signal_message.h"
#include "protocol/session/kivp_environment_variable_modifier.h"
#include "protocol/session/kivp_session_handler.h"
#include "protocol/session/kivp_session_pause_handler.h"
#include "protocol/session/kivp_session_properties.h"
#include "protocol/session/records/kivd_string_converter.h"
#include "testing/kivd_test_driver.h"
#include "testing/kivp_log_capture.h"
#include "testing/kivp_synthetic_clock.h"

namespace {

using namespace _kiv::proto::msg;
using _kiv::proto::KivpSessionOperationManager;
using kiv_testing::KivdTestAdapter;
using kiv_testing::KivpTestOperationHandler;
using kiv_testing::TestDriverTable;

// Everything one call of nextMessage handed out; owned.
struct Taken {
    std::unique_ptr<KivpRequestMessage> request;
    std::unique_ptr<KivpResponseMessage> response;
    std::unique_ptr<KivpSignalMessage> signal;
    std::unique_ptr<KivpNopMessage> nop;
    int status = -1;
    bool sessionEnding = false;
};

// One registered operation with its test driver.
struct Operation {
    explicit Operation(uint16_t sequence) : op(sequence), table(kiv_testing::createTestDriverTable(&adapter)) {}
    ~Operation() { op.unloadDriver(); }
    KivpTestOperationHandler op;
    KivdTestAdapter adapter;
    TestDriverTable table;
};

class KivpSessionOperationManagerTest : public ::testing::Test {
protected:
    void init(uint32_t idleTimeout = 0) {
        properties.setIdleTimeout(idleTimeout);
        manager.init(&properties, handler.get(), &pause, nullptr, nullptr, false);
    }
    Operation& add(uint16_t sequence) {
        operations.push_back(std::make_unique<Operation>(sequence));
        Operation& o = *operations.back();
        manager.loadOperationHandlerNegotiating(&o.op);
        o.op._onNegotiated(true, 0);
        manager.validateOperationHandlerEstablished(&o.op);
        o.op.loadDriver(o.table.get());
        return o;
    }
    Taken next(bool aborting = false) {
        KivpRequestMessage* request = nullptr;
        KivpResponseMessage* response = nullptr;
        KivpSignalMessage* signal = nullptr;
        KivpNopMessage* nop = nullptr;
        Taken taken;
        manager.nextMessage({.request = &request, .response = &response, .signal = &signal, .nop = &nop}, aborting,
                            &taken.sessionEnding, taken.status);
        taken.request.reset(request);
        taken.response.reset(response);
        taken.signal.reset(signal);
        taken.nop.reset(nop);
        return taken;
    }

    _kiv::proto::KivpSessionProperties properties;
    // A serving loop-back handler that is not negotiated: the registry sees it unestablished.
    std::unique_ptr<_kiv::proto::KivpSessionHandler> handler {
        _kiv::proto::KivpSessionHandler::createInstanceAsLocalLoopbackServer(new _kiv::proto::KivpSessionProperties,
                                                                             nullptr)};
    _kiv::proto::KivpSessionPauseHandler pause;
    std::vector<std::unique_ptr<Operation>> operations;  // outlive the manager's pointers
    KivpSessionOperationManager manager;
};

TEST_F(KivpSessionOperationManagerTest, OperationsAlternateAndANewOneIsAskedFirst) {
    init();
    Operation& a = add(1);
    Operation& b = add(2);
    for (int i = 0; i < 4; i++) {
        a.adapter.offerRequest();
        b.adapter.offerRequest();
    }
    // The first call to each only starts it.
    EXPECT_EQ(next().request, nullptr);
    EXPECT_EQ(next().request, nullptr);
    EXPECT_TRUE(a.op.isStarted() && b.op.isStarted());
    std::vector<uint16_t> order;
    for (int i = 0; i < 4; i++) {
        Taken taken = next();
        ASSERT_NE(taken.request, nullptr);
        order.push_back(taken.request->getOperationSequence());
    }
    EXPECT_EQ(order, (std::vector<uint16_t> {2, 1, 2, 1}));

    Operation& c = add(3);
    next();
    EXPECT_TRUE(c.op.isStarted());
}

TEST_F(KivpSessionOperationManagerTest, WithoutOperationsOnlySessionMessagesGo) {
    init();
    pause.pause(true);
    auto* set = properties.getEnvironmentVariableModifierSetAsResponse();
    set->init(true);
    set->add(1, true, "LANG", "C", 0);
    set->add(2, false, "TZ", "UTC", 7);
    set->fix();
    _kiv::driver::KivdStringConverter converter("utf8", 65001);
    manager.setStringConverter(&converter);
    manager.onPrivilegeSeparationPerformed();

    Taken taken = next();
    EXPECT_EQ(taken.status, 126);
    EXPECT_EQ(taken.request, nullptr);
    ASSERT_NE(taken.nop, nullptr);
    ASSERT_NE(taken.response, nullptr);
    KivpResponseMessage& response = *taken.response;
    response.resetEnvironmentModifierIterator();
    std::vector<std::pair<bool, bool>> flags;  // (0x80, 0x40) of each modifier
    while (response.hasNextEnvironmentModifier()) {
        response.nextEnvironmentModifier();
        flags.emplace_back(response.hasEnvironmentModifierFlags(0x80), response.hasEnvironmentModifierFlags(0x40));
    }
    EXPECT_EQ(flags, (std::vector<std::pair<bool, bool>> {{true, false}, {true, true}}));
    Taken again = next();
    EXPECT_EQ(again.response, nullptr);
    EXPECT_EQ(again.nop, nullptr);
}

TEST_F(KivpSessionOperationManagerTest, FinRequestThenAckResponseEachOnce) {
    kiv_testing::KivpLogCapture log;
    init();
    Operation& a = add(4);
    a.adapter.noFurtherRequests();
    next();  // starts it
    Taken fin = next();
    ASSERT_NE(fin.request, nullptr);
    EXPECT_TRUE(fin.request->isSessionLayerMessage());
    EXPECT_TRUE(fin.request->hasFlags(KivpRequestMessage::FLAGS_FIN_));
    EXPECT_EQ(fin.request->getOperationSequence(), 4);
    EXPECT_TRUE(log.contains("on_finalize done (req="));
    EXPECT_EQ(next().request, nullptr);
    EXPECT_EQ(next().response, nullptr);  // no FIN from the peer yet

    a.op.onNotifyFinReceived(fin.request.get());
    Taken ack = next();
    ASSERT_NE(ack.response, nullptr);
    EXPECT_TRUE(ack.response->hasFlags(KivpResponseMessage::FLAGS_ACK_));
    EXPECT_EQ(ack.response->getOperationSequence(), 4);
    Taken later = next();
    EXPECT_EQ(later.response, nullptr);
    EXPECT_EQ(later.request, nullptr);
}

TEST_F(KivpSessionOperationManagerTest, AbortingDropsDriverMessagesButItsSignal) {
    init();
    Operation& a = add(5);
    next();  // starts it
    a.adapter.offerRequest();
    ASSERT_TRUE(a.adapter.requestReset(0xA001));
    a.adapter.noFurtherRequests();
    Taken taken = next(true);
    EXPECT_EQ(taken.request, nullptr);
    ASSERT_NE(taken.signal, nullptr);
    EXPECT_EQ(taken.signal->getResetReason(), 0xA001);
    EXPECT_EQ(taken.signal->getOperationSequence(), 5);
    EXPECT_FALSE(taken.sessionEnding);
    EXPECT_EQ(a.adapter.queued(), 0u);  // taken and destroyed, never sent
    Taken after = next(true);
    EXPECT_EQ(after.request, nullptr);  // no FIN while aborting
    EXPECT_FALSE(a.op.isFinRequested());
}

TEST_F(KivpSessionOperationManagerTest, SessionWideSignalEndsTheSession) {
    init();
    Operation& a = add(5);
    next();
    ASSERT_TRUE(a.adapter.requestReset(0xBFFC));
    Taken taken = next();
    ASSERT_NE(taken.signal, nullptr);
    EXPECT_TRUE(taken.sessionEnding);
}

TEST_F(KivpSessionOperationManagerTest, SessionLevelOperationsAnswerYesAndLeaveTheStatus) {
    init();
    int status = -1;
    EXPECT_TRUE(manager.isNotAnyMoreRequestesPerformed(status));
    EXPECT_EQ(status, 126);

    Operation& sessionLevel = add(1);
    sessionLevel.op._setSessionLevel(true);
    // Alone it answers yes without changing the status, and the status still at 126 ends the walk.
    EXPECT_FALSE(manager.isNotAnyMoreRequestesPerformed(status));
    EXPECT_EQ(status, 126);
    EXPECT_FALSE(manager.isNotAnyMoreNotificationArizes(status));
    EXPECT_EQ(status, 126);

    Operation& busy = add(2);  // newest: met first
    EXPECT_FALSE(manager.isNotAnyMoreRequestesPerformed(status));  // the driver still has requests
    EXPECT_EQ(status, 0);

    busy.adapter.noFurtherRequests();
    EXPECT_TRUE(manager.isNotAnyMoreRequestesPerformed(status));  // the session-level yes after the driver's
    EXPECT_EQ(status, 0);
    manager.noTransportWorkAnyMore(status);
    EXPECT_EQ(status, 0);
    EXPECT_TRUE(busy.adapter.isNoTransportWorkAnyMore());
}

TEST_F(KivpSessionOperationManagerTest, TheEnvironmentModifierResponseLogsNoSecretValue) {
    init();
    auto* set = properties.getEnvironmentVariableModifierSetAsResponse();
    set->init(true);
    set->add(1, true, "LANG", "C", 0);
    set->add(1, true, "KIV_PROXY_URL", "http://u:hunter2@proxy", 0);
    set->fix();
    _kiv::driver::KivdStringConverter converter("utf8", 65001);
    manager.setStringConverter(&converter);
    kiv_testing::KivpLogCapture capture;
    manager.onPrivilegeSeparationPerformed();
    EXPECT_TRUE(capture.contains("env_modifier_as_resp 1, 1, LANG, C, 0"));
    EXPECT_TRUE(capture.contains("env_modifier_as_resp 1, 1, KIV_PROXY_URL, ********, 0"));
    for (const std::string& line : capture.taken()) {
        EXPECT_EQ(line.find("hunter2"), std::string::npos) << line;
    }
    Taken taken = next();
    ASSERT_NE(taken.response, nullptr);
}

TEST_F(KivpSessionOperationManagerTest, FindSkipsTheNegotiatingOperationUnlessAsked) {
    kiv_testing::KivpLogCapture log;
    init();
    KivpTestOperationHandler negotiating(5);
    manager.loadOperationHandlerNegotiating(&negotiating);
    EXPECT_EQ(manager.retainOperationHandler(5, false, false), nullptr);
    EXPECT_TRUE(log.contains("find_op skipped [not_found, 5, "));
    EXPECT_THROW(manager.retainOperationHandler(5, true, false), luzo::_rt::LuzoIllegalStateException);
    ASSERT_EQ(manager.retainOperationHandler(5, false, true), &negotiating);
    negotiating.release();

    KivpTestOperationHandler stranger(6);
    EXPECT_THROW(manager.validateOperationHandlerEstablished(&stranger), luzo::_rt::LuzoIllegalStateException);
    manager.unloadOperationHandler(&negotiating);
    EXPECT_FALSE(manager.hasOperationHandlerNegotiating());
}

TEST_F(KivpSessionOperationManagerTest, IdleServingSessionSignalsThenStopsWaiting) {
    kiv_testing::KivpLogCapture log;
    kiv_testing::KivpSyntheticClock clock;
    init(30);
    clock.advanceSeconds(31);
    std::unique_ptr<KivpSignalMessage> idleSignal;
    clock.setWaitHook([&] {
        if (!idleSignal) {
            Taken taken = next();
            idleSignal = std::move(taken.signal);
            manager.completeIdlingTimeoutSignal();
        }
    });
    EXPECT_EQ(manager.waitForNextOperation(), nullptr);
    clock.setWaitHook(nullptr);
    EXPECT_TRUE(log.contains("Session idling timeout is detected (30 sec)."));
    ASSERT_NE(idleSignal, nullptr);
    EXPECT_EQ(idleSignal->getResetReason(), 0x9FFB);
    EXPECT_TRUE(idleSignal->isSessionLayerMessage());
    EXPECT_TRUE(log.contains("Notifying session idling timeout is completed."));
    KivpTestOperationHandler late(1);
    EXPECT_THROW(manager.loadOperationHandlerNegotiating(&late), luzo::_rt::LuzoIllegalStateException);
}

TEST_F(KivpSessionOperationManagerTest, WaitingForAnOperationBacksOff) {
    kiv_testing::KivpSyntheticClock clock;
    init(30);
    // Without a signal sent, the wait ends at twice the time-out.
    EXPECT_EQ(manager.waitForNextOperation(), nullptr);
    const std::vector<long long> waits = clock.waits();
    ASSERT_GT(waits.size(), 9u);
    EXPECT_EQ(std::vector<long long>(waits.begin(), waits.begin() + 9),
              (std::vector<long long> {1000, 2000, 4000, 8000, 16000, 32000, 64000, 64000, 64000}));
}

}  // namespace

namespace {

// The event thread hands an event back after its operation has gone: nothing is left to release
// it but the manager (the leak checker sees one that stays).
TEST_F(KivpSessionOperationManagerTest, AnEventWhoseOperationHasEndedIsReleased) {
    init();
    int status = -1;
    manager.completeEvent(new _kiv::proto::evt::KivpTxUnitSizeEvent(), status);
    EXPECT_EQ(status, 126);
    status = -1;
    manager.failEvent(new _kiv::proto::evt::KivpTxUnitSizeEvent(), status);
    EXPECT_EQ(status, 126);
}

}  // namespace
