#include "protocol/session/kivp_session_operation_handler.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "protocol/messages/kivp_exception.h"
#include "protocol/messages/kivp_request_message.h"
#include "protocol/messages/kivp_signal_message.h"
#include "protocol/messages/kivp_text_block_messages.h"
#include "testing/kivd_test_driver.h"
#include "testing/kivp_log_capture.h"

namespace {

using _kiv::proto::KivpException;
using _kiv::proto::msg::KivpRequestMessage;
using _kiv::proto::msg::KivpSignalMessage;
using kiv_testing::KivdTestAdapter;
using kiv_testing::KivpTestOperationHandler;
using kiv_testing::TestDriverTable;

std::unique_ptr<KivpRequestMessage> request() {
    return std::unique_ptr<KivpRequestMessage>(KivpRequestMessage::createInstance(false));
}

int entryReturning128(void*, bool* answer, luzo::_rt::LuzoException** e) {
    *answer = true;
    *e = new luzo::_rt::LuzoIllegalStateException("D", 1, "state");
    return 128;
}
int notifyReturning128WithoutException(void*, KivpRequestMessage*, luzo::_rt::LuzoException**) { return 128; }

TEST(KivpSessionOperationHandlerForwarding, StatusesWithoutDriverOrEntry) {
    KivpTestOperationHandler op(5);
    op._onNegotiated(false, 0x1234);  // failed negotiation: a notify does not wait for a driver
    int status = -1;
    auto message = request();
    op.completeRequest(message.get(), status);
    EXPECT_EQ(status, 254);
    op.notifyRequest(message.get(), status);
    EXPECT_EQ(status, 254);

    KivdTestAdapter adapter;
    TestDriverTable table(kiv_testing::createTestDriverTable(&adapter));
    table->adapter = nullptr;
    op.loadDriver(table.get());
    EXPECT_FALSE(op.isDriverLoaded());
    op.completeRequest(message.get(), status);
    EXPECT_EQ(status, 254);
    table->adapter = &adapter;
    EXPECT_TRUE(op.isDriverLoaded());

    op.completeFileRequest(nullptr, status);
    EXPECT_EQ(status, 127);
    op.completeRequest(message.get(), status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(adapter.completed, 1);

    // The entry's own argument check: no exception slot, nothing done.
    EXPECT_EQ(table->completeRequest(&adapter, message.get(), nullptr), 129);
    bool answer = false;
    EXPECT_EQ(table->isNotAnyMoreRequestesPerformed(&adapter, &answer, nullptr), 129);
    EXPECT_EQ(table->isNotAnyMoreRequestesPerformed(&adapter, nullptr, nullptr), 129);
    EXPECT_EQ(adapter.completed, 1);
    op.unloadDriver();
}

TEST(KivpSessionOperationHandlerForwarding, RaisingDriverBecomesProtocolException) {
    KivpTestOperationHandler op(5);
    KivdTestAdapter adapter;
    TestDriverTable table(kiv_testing::createTestDriverTable(&adapter, kiv_testing::TextBlockEntries::REFUSING));
    op.loadDriver(table.get());
    auto message = request();
    int status = -1;

    adapter.raiseOnNotify = true;
    try {
        op.notifyRequest(message.get(), status);
        FAIL() << "no exception";
    } catch (const KivpException& e) {
        EXPECT_EQ(e.getReason(), 0);
        ASSERT_TRUE(e.hasCause());
        EXPECT_EQ(e.getCause().getMessage(), "notify failed");
    }

    table->notifyRequest = &notifyReturning128WithoutException;
    try {
        op.notifyRequest(message.get(), status);
        FAIL() << "no exception";
    } catch (const KivpException& e) {
        EXPECT_EQ(e.getReason(), 0);
        EXPECT_FALSE(e.hasCause());
    }

    // A state entry's 128 is reported, never raised; its exception object is dropped.
    table->isNotAnyMoreRequestesPerformed = &entryReturning128;
    EXPECT_TRUE(op.isNotAnyMoreRequestesPerformed(status));
    EXPECT_EQ(status, 128);

    // A text block the driver never exchanges fails the notification.
    std::unique_ptr<_kiv::proto::msg::KivpTextBlockMessage> block(
        _kiv::proto::msg::KivpMultipleTextBlockMessage::createInstance());
    op.notifyTextBlock(block.get(), status);
    EXPECT_EQ(status, 225);
    op.unloadDriver();
}

TEST(KivpSessionOperationHandlerAbort, SignalsInOrderOnceAndClosesAfterClosingSignal) {
    kiv_testing::KivpLogCapture log;
    KivpTestOperationHandler op(5);
    KivdTestAdapter adapter;
    TestDriverTable table(kiv_testing::createTestDriverTable(&adapter));
    op.loadDriver(table.get());

    ASSERT_TRUE(op.abort(0xA001));
    EXPECT_TRUE(log.contains("Abort set : 0xA001"));
    EXPECT_FALSE(op.abort(0xA002));
    EXPECT_EQ(op.getAbortReason(), 0xA001);

    KivpSignalMessage* first = nullptr;
    ASSERT_TRUE(op.nextSignalMessage(&first));
    std::unique_ptr<KivpSignalMessage> abortSignal(first);
    EXPECT_EQ(abortSignal->getResetReason(), 0xA001);
    EXPECT_FALSE(op.nextSignalMessage(&first));  // the slot still holds a message
    KivpSignalMessage* second = nullptr;
    ASSERT_TRUE(op.nextSignalMessage(&second));
    std::unique_ptr<KivpSignalMessage> closingSignal(second);
    EXPECT_EQ(closingSignal->getResetReason(), 0x9FFA);
    KivpSignalMessage* none = nullptr;
    EXPECT_FALSE(op.nextSignalMessage(&none));

    int status = -1;
    op.completeSignal(abortSignal.get(), status);
    EXPECT_EQ(status, 0);
    EXPECT_FALSE(op.isAborted());
    op.completeSignal(closingSignal.get(), status);
    EXPECT_TRUE(log.contains("Signal on aborting : 0x9FFA"));
    EXPECT_TRUE(op.isAborted());
    EXPECT_EQ(adapter.completed, 0);

    adapter.raiseOnNotify = true;  // the driver is never reached
    auto message = request();
    op.notifyRequest(message.get(), status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(adapter.notified, 0);
    op.unloadDriver();
}

TEST(KivpSessionOperationHandlerAbort, SessionOperationGetsNoClosingSignal) {
    KivpTestOperationHandler op(0);
    ASSERT_TRUE(op.abort(0xA001));
    KivpSignalMessage* signal = nullptr;
    ASSERT_TRUE(op.nextSignalMessage(&signal));
    std::unique_ptr<KivpSignalMessage> owned(signal);
    KivpSignalMessage* none = nullptr;
    EXPECT_FALSE(op.nextSignalMessage(&none));
    // Sequence 0 leaves the message's own sequence alone.
    auto message = request();
    message->setOperationSequence(9);
    op.applySequence(message.get());
    EXPECT_EQ(message->getOperationSequence(), 9);
}

TEST(KivpSessionOperationHandlerFin, FinishedOnlyWhenSentAndReceived) {
    KivpTestOperationHandler op(5);
    std::unique_ptr<KivpRequestMessage> fin(KivpRequestMessage::createInstance(true));
    op.onFinRequest(fin.get());
    EXPECT_EQ(fin->getOperationSequence(), 5);
    op.onFinRequested(fin.get());
    EXPECT_TRUE(op.isFinRequested());
    auto other = request();
    other->setOperationSequence(6);
    op.onNotifyFinReceived(other.get());  // another operation's FIN
    EXPECT_FALSE(op.isFinReceived());
    op.onNotifyFinReceived(fin.get());
    op.onNotifyFinRespReceived(fin.get());
    EXPECT_FALSE(op.isFinished());
    op.onFinSent(fin.get());
    op.onFinRespSent(fin.get());
    EXPECT_TRUE(op.isFinished());
}

TEST(KivpSessionOperationHandlerThreads, NotifyWaitingForNeverLoadedDriverEndsOnAbort) {
    KivpTestOperationHandler op(5);
    auto message = request();
    int status = -1;
    std::thread receiver([&] { op.notifyRequest(message.get(), status); });
    op.abort(0xA001);
    receiver.join();
    EXPECT_EQ(status, 254);
}

TEST(KivpSessionOperationHandlerThreads, UnloadingWaitsForTheLastReference) {
    KivpTestOperationHandler op(5);
    ASSERT_TRUE(op.retain());
    std::thread holder([&] { op.release(); });
    op.waitForUnloading();
    holder.join();
    EXPECT_FALSE(op.retain());
    EXPECT_THROW(op.release(), luzo::_rt::LuzoIllegalStateException);
}

TEST(KivpSessionOperationHandlerThreads, NoReferenceIsHeldOnceUnloadingHasEnded) {
    KivpTestOperationHandler op(5);
    std::atomic<bool> unloaded {false};
    std::atomic<int> heldAfterUnloading {0};
    std::atomic<int> taken {0};
    std::vector<std::thread> holders;
    for (int i = 0; i < 4; ++i) {
        holders.emplace_back([&] {
            while (op.retain()) {
                taken.fetch_add(1);
                if (unloaded.load()) {
                    heldAfterUnloading.fetch_add(1);
                }
                op.release();
            }
        });
    }
    while (taken.load() < 1000) {
        std::this_thread::yield();
    }
    op.waitForUnloading();
    unloaded.store(true);
    for (std::thread& holder : holders) {
        holder.join();
    }
    EXPECT_EQ(heldAfterUnloading.load(), 0);
    EXPECT_FALSE(op.retain());
    EXPECT_THROW(op.release(), luzo::_rt::LuzoIllegalStateException);
}

TEST(KivpSessionOperationHandlerMisuse, LoadTwiceAndSetTwice) {
    KivpTestOperationHandler op(5);
    KivdTestAdapter adapter;
    TestDriverTable table(kiv_testing::createTestDriverTable(&adapter));
    EXPECT_THROW(op.loadDriver(nullptr), luzo::_rt::LuzoNullPointerException);
    op.loadDriver(table.get());
    EXPECT_THROW(op.loadDriver(table.get()), luzo::_rt::LuzoIllegalStateException);
    op.unloadDriver();
    op.unloadDriver();
    EXPECT_EQ(op.getDriverHandle(), nullptr);
}

}  // namespace
