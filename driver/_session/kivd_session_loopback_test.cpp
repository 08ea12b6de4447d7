// The test driver, a manager with two modules, loaded on both halves of a negotiated loop-back
// session.

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <vector>

#include "driver/_session/kivd_session_adapter.h"
#include "protocol/session/kivp_session_facade_test.h"
#include "protocol/session/kivp_session_halves_test.h"
#include "testing/kivd_test_driver.h"

namespace {

using namespace kiv_testing::facade;
using _kiv::proto::KivpSession;
using kiv_testing::KivdTestDriver;

class KivdLoopbackTest : public FacadeTest {
protected:
    // Negotiates, loads each half's operation with its driver and starts both halves.
    void establish() {
        serveLoopback(serverProperties());
        client.reset(clientOverLoopback(clientProperties()));
        ASSERT_EQ(negotiateClient(*client), 0);
        finishServing();
        ASSERT_FALSE(served.failed) << served.error;
        ASSERT_TRUE(served.session);
        client->validateNegotiatedOperation(clientOperation.get());
        served.session->validateNegotiatedOperation(serverOperation.get());
        client->joinOperation(clientOperation.get());
        served.session->joinOperation(serverOperation.get());
        load(*client, clientTransfer, clientDriver);
        load(*served.session, serverTransfer, serverDriver);
        client->start();
        served.session->start();
    }
    void TearDown() override {
        if (client) {
            client->shutdown(false, false);
            client->join();
        }
        if (served.session) {
            served.session->shutdown(false, false);
            served.session->join();
        }
        for (KivdTestDriver* d : {&clientDriver, &serverDriver}) {
            if (d->manager.isLoaded()) {
                d->unload();
            }
        }
        if (client) {
            client->getSessionHandler()->unloadOperationHandler(&clientTransfer);
        }
        if (served.session) {
            served.session->getSessionHandler()->unloadOperationHandler(&serverTransfer);
        }
        client.reset();
        served.session.reset();
        FacadeTest::TearDown();
    }
    static void load(KivpSession& session, kiv_testing::KivpTestOperationHandler& operation, KivdTestDriver& driver) {
        KivpSessionHandler* handler = session.getSessionHandler();
        handler->loadOperationHandler(&operation);
        operation._onNegotiated(true, 0);
        handler->validateOperationHandler(&operation);
        operation.loadDriver(driver.table.get());
        driver.load();
    }

    KivdTestDriver clientDriver;
    KivdTestDriver serverDriver;
    kiv_testing::KivpTestOperationHandler clientTransfer {kiv_testing::halves::SEQ};
    kiv_testing::KivpTestOperationHandler serverTransfer {kiv_testing::halves::SEQ};
    std::unique_ptr<KivpSession> client;
};

TEST_F(KivdLoopbackTest, AClientAbortLeavesAsAResetSignalWhoseCompletionCompletesTheAbortOnce) {
    establish();
    ASSERT_TRUE(clientDriver.manager.isLoaded());
    ASSERT_TRUE(serverDriver.manager.isLoaded());
    EXPECT_TRUE(clientDriver.manager.abort(0xA001));
    EXPECT_EQ(clientDriver.manager.getReasonAborting(), 0xA001);
    EXPECT_TRUE(kiv_testing::halves::eventually([&] {
        // The closing Signal of the aborted request side follows the reset without a shutdown;
        // stopping the sessions before it crossed would lose it.
        return clientDriver.manager.completedAborts.load() >= 1 && serverDriver.adapter.receivedResets().size() >= 2;
    }));
    // A second abort is refused and asks for no second Signal.
    EXPECT_FALSE(clientDriver.manager.abort(0xBFFC));
    client->shutdown(false, false);
    client->join();
    served.session->shutdown(false, false);
    served.session->join();
    // The reset, then the closing Signal of the aborted request side; only the reset completes the abort.
    EXPECT_EQ(clientDriver.adapter.resetsCompleted.load(), 2);
    EXPECT_EQ(clientDriver.manager.completedAborts.load(), 1);
    EXPECT_EQ(clientDriver.manager.getReason(), 0xA001);
    EXPECT_EQ(clientDriver.manager.getAbortReason(), 0xA001);
    EXPECT_EQ(clientDriver.manager.failures(), std::vector<unsigned short> {0});
    EXPECT_EQ(serverDriver.adapter.receivedResets(), (std::vector<unsigned short> {0xA001, 0x9FFA}));
    EXPECT_EQ(serverDriver.adapter.resetsCompleted.load(), 0);
}

TEST_F(KivdLoopbackTest, WithTheRequestSideClosedAnAbortIsSetAtOnceAndNothingReachesThePeer) {
    establish();
    clientDriver.adapter.noFurtherRequests();
    EXPECT_FALSE(clientDriver.manager.abort(0xA001));
    EXPECT_EQ(clientDriver.manager.getReason(), 0xA001);
    EXPECT_EQ(clientDriver.manager.getAbortReason(), 0xA001);
    EXPECT_EQ(clientDriver.manager.failures(), std::vector<unsigned short> {0});
    client->shutdown(false, false);
    client->join();
    served.session->shutdown(false, false);
    served.session->join();
    // The closing Signal of the closed request side may cross before the sessions stop, or not;
    // nothing else does, and the abort never.
    EXPECT_LE(clientDriver.adapter.resetsCompleted.load(), 1);
    EXPECT_EQ(clientDriver.manager.completedAborts.load(), 0);
    for (unsigned short reason : serverDriver.adapter.receivedResets()) {
        EXPECT_EQ(reason, ::_kiv::driver::_session::KivdSessionAdapter::REASON_CLOSING_SIGNAL_);
    }
}

TEST_F(KivdLoopbackTest, UnloadStopsAndJoinsBothModulesOfEachHalfWhileTheyIdle) {
    establish();
    for (KivdTestDriver* d : {&clientDriver, &serverDriver}) {
        // Both modules are in their idle sleeps.
        ASSERT_TRUE(kiv_testing::halves::eventually(
            [&] { return d->first.steps.load() >= 3 && d->second.steps.load() >= 3; }));
        EXPECT_TRUE(d->first.isRunning());
        EXPECT_TRUE(d->second.isRunning());
    }
    for (KivdTestDriver* d : {&clientDriver, &serverDriver}) {
        const auto started = std::chrono::steady_clock::now();
        d->unload();
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(2));
        EXPECT_TRUE(d->manager.isUnloaded());
        EXPECT_TRUE(d->first.isFinished());
        EXPECT_TRUE(d->second.isFinished());
        EXPECT_FALSE(d->first.isRunning());
        EXPECT_EQ(d->manager.getReason(), 0);
    }
}

}  // namespace
