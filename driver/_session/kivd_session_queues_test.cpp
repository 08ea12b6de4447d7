#include "driver/_session/kivd_session_queues.h"

#include <gtest/gtest.h>

#include <memory>

#include "protocol/messages/kivp_nop_message.h"
#include "protocol/messages/kivp_request_message.h"
#include "protocol/messages/kivp_signal_message.h"
#include "protocol/session/evt/kivp_event.h"
#include "testing/kivd_test_driver.h"
#include "testing/kivp_synthetic_clock.h"

namespace {

using namespace _kiv::driver::_session::q;

// Pushes placeholder messages counted at a chosen size.
class SizedQueue : public KivdMessageQueue {
public:
    void offerSized(uint64_t bytes) { _pushCounted(_kiv::proto::msg::KivpNopMessage::createInstance(false), bytes); }
};

TEST(KivdMessageQueue, FullOnlyWithManyMessagesAndManyBytes) {
    struct Case {
        int messages;
        uint64_t bytes;
        bool full;
    };
    const Case cases[] = {{200, 100, false}, {127, 1 << 20, false}, {128, 1 << 20, true}};
    for (const Case& c : cases) {
        SizedQueue queue;
        for (int i = 0; i < c.messages; i++) {
            queue.offerSized(c.bytes);
        }
        EXPECT_EQ(queue.isFull(), c.full) << c.messages << " x " << c.bytes;
    }
}

TEST(KivdMessageQueue, AbortDeletesAndPollEmpties) {
    SizedQueue queue;
    queue.offerSized(10);
    queue.offerSized(10);
    std::unique_ptr<_kiv::proto::msg::KivpMessage> first(queue.poll());
    EXPECT_NE(first, nullptr);
    queue.abort();
    EXPECT_TRUE(queue.isEmpty());
    EXPECT_EQ(queue.poll(), nullptr);
}

TEST(KivdRequestMessageQueue, ModuleFinishedAfterSignalCarriesTheMark) {
    KivdRequestMessageQueue queue;
    ASSERT_TRUE(queue.offerModuleFin(2));
    queue.setSignaled();
    ASSERT_TRUE(queue.offerModuleFin(3));
    std::unique_ptr<_kiv::proto::msg::KivpRequestMessage> before(
        static_cast<_kiv::proto::msg::KivpRequestMessage*>(queue.poll()));
    std::unique_ptr<_kiv::proto::msg::KivpRequestMessage> after(
        static_cast<_kiv::proto::msg::KivpRequestMessage*>(queue.poll()));
    EXPECT_FALSE(before->isAfterSignal());
    EXPECT_TRUE(after->isAfterSignal());
    EXPECT_TRUE(after->hasOperationModuleControlFlags(0x40));
    EXPECT_EQ(after->getOperationModuleControlModuleNumber(), 3);
    EXPECT_FALSE(after->isSessionLayerMessage());
}

TEST(KivdSignalMessageQueue, CapacityOf1024) {
    KivdSignalMessageQueue queue;
    for (int i = 0; i < 1024; i++) {
        ASSERT_TRUE(queue.offer(0xA001));
    }
    EXPECT_FALSE(queue.offer(0xA001));
    std::unique_ptr<_kiv::proto::msg::KivpSignalMessage> oldest(queue.poll());
    EXPECT_EQ(oldest->getResetReason(), 0xA001);
    EXPECT_TRUE(queue.offer(0xA002));
    EXPECT_EQ(queue.size(), 1024u);
}

TEST(KivdSignalMessageQueue, WaitsAreSingleBoundedWaits) {
    kiv_testing::KivpSyntheticClock clock;
    KivdSignalMessageQueue queue;
    queue.waitForPoll(1000);  // empty: one wait
    queue.waitForOffer(1000);  // not full: none
    queue.offer(1);
    queue.waitForPoll(1000);  // not empty: none
    EXPECT_EQ(clock.waits(), std::vector<long long>({1000}));
}

TEST(KivdEventQueue, EventsGoTowardTheSessionUpToCapacity) {
    KivdEventQueue queue;
    ASSERT_TRUE(queue.offerBlockSizeSetup(1, 9, 2));
    ASSERT_TRUE(queue.offerBlockSizeUsing(4, 1));
    ASSERT_TRUE(queue.offerPause(true));
    for (int i = 3; i < 1024; i++) {
        ASSERT_TRUE(queue.offerPause(false));
    }
    EXPECT_FALSE(queue.offerPause(true));
    std::unique_ptr<_kiv::proto::evt::KivpEvent> setup(queue.poll());
    EXPECT_EQ(setup->getId(), _kiv::proto::evt::KivpTxUnitSizeSetupEvent::ID_);
    EXPECT_EQ(setup->getDirection(), _kiv::proto::evt::KivpEvent::TO_SESS_);
    std::unique_ptr<_kiv::proto::evt::KivpEvent> using_(queue.poll());
    EXPECT_EQ(static_cast<_kiv::proto::evt::KivpTxUnitSizeEvent&>(*using_).getSize(), 4u);
}

TEST(KivdSessionAdapter, ResetsPausesAndClosingSignal) {
    kiv_testing::KivdTestAdapter adapter;
    _kiv::proto::msg::KivpSignalMessage* untouched = nullptr;
    adapter.nextMessage(nullptr, &untouched);
    EXPECT_EQ(untouched, nullptr);

    EXPECT_TRUE(adapter.requestReset(0xA001));
    EXPECT_TRUE(adapter.isSignaled());
    EXPECT_TRUE(adapter.requestModuleFinished(1));
    adapter.noFurtherRequests();
    // Nothing can be queued any more: both answer false.
    EXPECT_FALSE(adapter.requestReset(0xA002));
    EXPECT_FALSE(adapter.requestModuleFinished(2));

    for (int i = 0; i < 1024; i++) {
        ASSERT_TRUE(adapter.requestPause(i % 2 == 0));
    }
    EXPECT_FALSE(adapter.requestPause(true));
    EXPECT_THROW(adapter.nextEvent(nullptr), luzo::_rt::LuzoNullPointerException);
    _kiv::proto::evt::KivpEvent* event = nullptr;
    adapter.completeEvent(adapter.nextEvent(&event));
    adapter.completeEvent(nullptr);
    adapter.failEvent(nullptr);

    kiv_testing::KivdTestAdapter withoutClosing(false);
    withoutClosing.abortRequests();
    EXPECT_FALSE(withoutClosing.isSignaled());
    kiv_testing::KivdTestAdapter withClosing(true);
    withClosing.offerRequest();
    withClosing.abortRequests();
    EXPECT_TRUE(withClosing.isSignaled());
    EXPECT_EQ(withClosing.queued(), 0u);
    _kiv::proto::msg::KivpSignalMessage* signal = nullptr;
    withClosing.nextMessage(nullptr, &signal);
    std::unique_ptr<_kiv::proto::msg::KivpSignalMessage> closing(signal);
    ASSERT_NE(closing, nullptr);
    EXPECT_EQ(closing->getResetReason(), 0x9FFA);
}

}  // namespace
