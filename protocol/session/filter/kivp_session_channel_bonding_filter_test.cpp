/*
 * Drives the bonding filter and its ordered queue by hand, with the test taking the place of the
 * session threads. Sequenced Nops go in through notifyNop as a receiver would bring them,
 * _deliverNext takes them out in order, and nextNop asks for outgoing ones as a sender would. Each
 * delivery moves the acknowledgement that the next outgoing Nop carries, while the distance
 * between the own sequence and the acknowledged one decides whether the sending window is full.
 * Tests that need a certain state set it with _setWindow or _setRunning, and a filter hands out no
 * Nop before it is running. The outbound capacity belongs to the whole class, so a test that
 * changes it has to put it back.
 */
#include "protocol/session/filter/kivp_session_channel_bonding_filter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "foundation/rt/exceptions.h"
#include "protocol/messages/kivp_data_chunk_messages.h"
#include "protocol/messages/kivp_exception.h"
#include "protocol/messages/kivp_nop_message.h"
#include "protocol/messages/kivp_request_message.h"
#include "protocol/messages/kivp_welcome_message.h"
#include "protocol/session/kivp_session_channel.h"
#include "protocol/session/kivp_session_handler.h"
#include "protocol/session/kivp_session_properties.h"
#include "runtime/kiv_system.h"
#include "testing/kiv_fork.h"
#include "testing/kivp_log_capture.h"
#include "testing/kivp_synthetic_clock.h"
#include "transport/io/kivt_exceptions.h"

namespace {

using _kiv::proto::KivpException;
using _kiv::proto::KivpSessionHandler;
using _kiv::proto::filter::KivpFilterMessageOrderedQueue;
using _kiv::proto::filter::KivpSessionChannelBondingFilter;
using _kiv::proto::msg::KivpMessage;
using _kiv::proto::msg::KivpNopMessage;
using _kiv::proto::msg::KivpRequestMessage;

// An established session handler in the clear, with no operation.
class EstablishedHandler : public KivpSessionHandler {
public:
    EstablishedHandler()
        : KivpSessionHandler(false, new _kiv::proto::KivpSessionProperties, nullptr, nullptr, true, nullptr, nullptr,
                             nullptr, nullptr, nullptr, nullptr, nullptr, nullptr) {
        getProperties()->setBlockCipherTransformation(1, false, false, false);
        // Ends the negotiation inside the constructor, so a filter built on this handler finds an
        // established session without any handshake traffic.
        _finishNegotiation(true);
    }
};

// The filter with its delivery step and window open to the tests.
class TestFilter : public KivpSessionChannelBondingFilter {
public:
    // The handler may be null in tests that only feed the queue or the acknowledged value. Tests
    // that ask for outgoing messages or read the capacity pass an established one.
    explicit TestFilter(KivpSessionHandler* handler) : KivpSessionChannelBondingFilter(handler) {}
    using KivpSessionChannelBondingFilter::_deliverNext;
    using KivpSessionChannelBondingFilter::_orderedQueue;
    using KivpSessionChannelBondingFilter::_setRunning;
    using KivpSessionChannelBondingFilter::_setWindow;

    // Hands the nops a sender without a data-chunk slot asks for; the test owns them.
    KivpNopMessage* nextNop() {
        KivpNopMessage* nop = nullptr;
        // Only the nop slot is named, so the other slots keep their defaults and nothing but a Nop
        // can come back. A null result means that none was due.
        nextMessage({.nop = &nop});
        return nop;
    }
};

// A channel that only records the binding; its stages are never built.
class BareChannel : public _kiv::proto::KivpSessionChannel {
public:
    // Has neither an end point nor a handler, so it can be registered and notified but carries no
    // traffic. Index 0 makes it the primary channel, any other index a secondary one.
    explicit BareChannel(unsigned short index) : KivpSessionChannel(nullptr, nullptr, index, false, true, true) {}
    bool isPrimary() const override { return index_ == 0; }
    bool isSecondary() const override { return index_ != 0; }
    bool isLocalLoopback() const override { return false; }
    _kiv::transport::KivtLocalLoopback* getLocalLoopback() const override { return nullptr; }
    void bindChannelBondingFilter(KivpSessionChannelBondingFilter* filter) override { bound = filter; }
    void noTransportWorkAnyMore(unsigned short reason, bool byAnotherChannelFailure) override {
        // Recorded before the base class sees the call, so a repeated notification would show up
        // as a second entry even if the base ignored it.
        told.push_back(reason);
        KivpSessionChannel::noTransportWorkAnyMore(reason, byAnotherChannelFailure);
    }
    // Sets the flag by hand, because no sender or receiver runs here whose end could set it. Call
    // it before telling the filter that this channel finished.
    void finish() { finished_ = true; }
    KivpSessionChannelBondingFilter* bound = nullptr;
    std::vector<unsigned short> told;

protected:
    void _setup() override {}
};

// The caller gets a raw pointer and has to pass it on. notifyNop takes the message over whether or
// not the queue accepts it, while a direct offer takes it only when it returns normally.
KivpNopMessage* sequencedNop(uint32_t sequence, uint32_t acknowledgement) {
    KivpNopMessage* nop = KivpNopMessage::createInstance(true);
    nop->setMessageSequence(sequence);
    nop->setMessageAcknowledgment(acknowledgement);
    return nop;
}

// Restores the class-wide sending window for the next test.
struct OutboundCapacity {
    explicit OutboundCapacity(unsigned long long bytes) { KivpSessionChannelBondingFilter::setOutboundCapacity(bytes); }
    // 2147483648 bytes are 2048 messages of 1 MiB, the value the capacity test expects from a new
    // filter. Without this step the outcome of that test would depend on which tests ran before
    // it.
    ~OutboundCapacity() { KivpSessionChannelBondingFilter::setOutboundCapacity(2147483648ULL); }
};

TEST(KivpBondingWindowTest, InFlightCountsAcrossTheWrap) {
    struct Case {
        uint32_t sequence;
        uint32_t acknowledged;
        unsigned long long capacity;  // messages
        bool full;
    };
    // In flight is the unsigned 32-bit difference of sequence and acknowledged value. 5 -
    // 0xFFFFFFFE wraps to 7, which fills a window of 7 but not one of 8. In the last row the
    // difference is 1 although the values lie on both sides of the sign bit.
    const Case cases[] = {
        {5, 0xFFFFFFFEU, 7, true},   // 7 in flight
        {5, 0xFFFFFFFEU, 8, false},
        {0, 0, 1, false},
        {0x10, 0x0F, 1, true},
        {0x80000000U, 0x7FFFFFFFU, 2, false},
    };
    EstablishedHandler handler;
    for (const Case& c : cases) {
        // The setting is in bytes and one message counts as 1 MiB, so a capacity of 7 messages is
        // passed as 7340032.
        OutboundCapacity capacity(c.capacity << 20);
        TestFilter filter(&handler);
        filter._setWindow(c.sequence, c.acknowledged);
        // The end of stream is reported in each row, so the rows differ only in how full the
        // window is.
        filter.onTransportEndOfStreamReached(nullptr);
        EXPECT_EQ(filter.isOutboundWindowFullInEoSReached(), c.full) << c.sequence << "/" << c.acknowledged;
    }
}

TEST(KivpBondingWindowTest, AcknowledgementOnlyMovesForward) {
    struct Case {
        uint32_t acknowledged;
        uint32_t incoming;
        uint32_t expected;
    };
    // An incoming value is judged by its forward distance modulo 2^32, not by its size. From
    // 0xFFFFFFF0 to 0x10 the distance is 32, so the value is taken; from 0x10 to 0xFFFFFFF0 it is
    // 0xFFFFFFE0, so the value counts as old and is ignored.
    const Case cases[] = {
        {0xFFFFFFF0U, 0x10, 0x10},        // ahead across the wrap
        {0x10, 0xFFFFFFF0U, 0x10},        // behind across the wrap
        {0x10, 0x10, 0x10},               // repeated
        {0x10, 0x0F, 0x10},
        {0, 0x7FFFFFFEU, 0x7FFFFFFEU},    // the farthest still ahead
        {0, 0x7FFFFFFFU, 0},              // one window ahead counts as behind
    };
    for (const Case& c : cases) {
        TestFilter filter(nullptr);
        filter._setWindow(0, c.acknowledged);
        // The acknowledgement takes effect when the Nop arrives. Nothing is delivered in this
        // test, yet getAcknowledged already shows the new value.
        filter.notifyNop(sequencedNop(0, c.incoming));
        EXPECT_EQ(filter.getAcknowledged(), c.expected) << std::hex << c.acknowledged << " <- " << c.incoming;
    }
}

TEST(KivpBondingOrderedQueueTest, DeliversInSequenceAcrossTheWrapAndRefusesOldOrRepeated) {
    // The argument is the first sequence to deliver. Starting two below the wrap makes 0 the third
    // message in order.
    KivpFilterMessageOrderedQueue queue(0xFFFFFFFEU);
    EXPECT_EQ(queue.poll(), nullptr);
    // Both values lie ahead of 0xFFFFFFFE, even 0 with its smaller number, so the queue holds them
    // and poll returns null until the gap closes.
    for (uint32_t sequence : {0U, 0xFFFFFFFFU}) {
        ASSERT_TRUE(queue.offer(sequencedNop(sequence, 0)));
        EXPECT_EQ(queue.poll(), nullptr) << "delivered ahead of 0xFFFFFFFE";
    }
    ASSERT_TRUE(queue.offer(sequencedNop(0xFFFFFFFEU, 0)));
    EXPECT_EQ(queue.size(), 3u);
    for (uint32_t expected : {0xFFFFFFFEU, 0xFFFFFFFFU, 0U}) {
        // poll gives the message away, so the caller has to free it.
        std::unique_ptr<KivpMessage> message(queue.poll());
        ASSERT_NE(message, nullptr) << std::hex << expected;
        EXPECT_EQ(message->getMessageSequence(), expected);
    }
    EXPECT_EQ(queue.poll(), nullptr);
    EXPECT_EQ(queue.getSequence(), 1u);

    ASSERT_TRUE(queue.offer(sequencedNop(3, 0)));
    struct Refused {
        uint32_t sequence;
        std::string text;
    };
    // With 1 expected and 3 held, the rows are a message four steps behind (1 - 0xFFFFFFFD is 4),
    // one that was just delivered, and a repeat of one still waiting. The text prints sequences in
    // decimal, hence 4294967293.
    for (const Refused& r : {Refused {0xFFFFFFFDU, "(4294967293, expected 1)"}, Refused {0, "(0, expected 1)"},
                             Refused {3, "(3, expected 1)"}}) {
        std::unique_ptr<KivpNopMessage> nop(sequencedNop(r.sequence, 0));
        try {
            queue.offer(nop.get());
            // Reached only when the offer was accepted. The queue owns the message then, and
            // keeping it in the unique_ptr as well would free it twice. After a throw the
            // unique_ptr still owns it.
            nop.release();
            ADD_FAILURE() << r.sequence << " was taken";
        } catch (const KivpException& e) {
            EXPECT_NE(e.getMessages().find("Unexpected sequence of message on multiple connections " + r.text),
                      std::string::npos)
                << e.getMessages();
        }
    }
    // Shutdown drops message 3, which was still waiting for 1 and 2. From then on an offer raises
    // the illegal state failure instead of the protocol failure, and the message stays with the
    // caller.
    queue.shutdown();
    EXPECT_EQ(queue.size(), 0u);
    std::unique_ptr<KivpNopMessage> late(sequencedNop(0, 0));
    EXPECT_THROW(queue.offer(late.get()), luzo::_rt::LuzoIllegalStateException);
}

TEST(KivpBondingOrderedQueueTest, FilterReleasesARefusedOfferAndRaisesTheProtocolFailure) {
    // The refused Nop below is created inside the call and the test keeps no pointer to it, so
    // freeing it falls to notifyNop before the exception leaves.
    TestFilter filter(nullptr);
    filter.notifyNop(sequencedNop(0, 0));
    // Behind the next expected one once 0 was delivered... here still queued: a repeat.
    EXPECT_THROW(filter.notifyNop(sequencedNop(0, 0)), KivpException);
    EXPECT_THROW(filter.notifyRequest(nullptr), luzo::_rt::LuzoNullPointerException);
}

TEST(KivpBondingCapacityTest, SendingWindowFromBlockBufferAndChannels) {
    struct Case {
        uint32_t block;
        uint64_t buffer;
        int channels;
        uint32_t capacity;
    };
    // The 64 MiB rows with a 1 MiB block are multiples of 512 plus one: 513 for one channel, 3 x
    // 512 + 1 = 1537 for four and 3.5 x 512 + 1 = 1793 for six, so capacity grows more slowly than
    // the number of channels. A block or buffer of 0 leaves the default of 2048 messages, and the
    // largest result is 2147483647.
    const Case cases[] = {
        {1048576, 16ULL << 20, 1, 384},
        {1048576, 64ULL << 20, 1, 513},
        {1048576, 64ULL << 20, 4, 1537},
        {1048576, 64ULL << 20, 6, 1793},
        {0, 64ULL << 20, 2, 2048},
        {1048576, 0, 2, 2048},
        {4, 1000, 1, 1001},                  // a divisor of 0 counts as 1
        {8, 1ULL << 40, 1, 2147483647U},     // saturates
    };
    EstablishedHandler handler;
    for (const Case& c : cases) {
        TestFilter filter(&handler);
        EXPECT_EQ(filter.getOutboundCapacity(), 2048u);
        // Block and buffer sizes are given before any channel exists, so the value read after the
        // loop also has to take in the channels registered later.
        filter.updateBlockSize(c.block);
        filter.updateBufferSize(c.buffer);
        std::vector<std::unique_ptr<BareChannel>> channels;
        for (int i = 0; i < c.channels; i++) {
            channels.push_back(std::make_unique<BareChannel>(static_cast<unsigned short>(i)));
            filter.registerChannel(channels.back().get());
            EXPECT_EQ(channels.back()->bound, &filter);
        }
        EXPECT_EQ(filter.getOutboundCapacity(), c.capacity) << c.block << "/" << c.buffer << "/" << c.channels;
        EXPECT_EQ(filter.getNumberOfChannels(), static_cast<size_t>(c.channels));
        int count = 0;
        // Both flags start as true, the opposite of what is expected, so a query that left them
        // untouched would fail the checks.
        bool encrypted = true;
        bool compressed = true;
        unsigned int block = 0;
        filter.queryMaxBufferSizeLimitParameters(count, encrypted, compressed, block);
        EXPECT_EQ(count, c.channels);
        EXPECT_FALSE(encrypted);
        EXPECT_FALSE(compressed);
        EXPECT_EQ(block, c.block);
    }
    EXPECT_THROW(TestFilter(&handler).registerChannel(nullptr), luzo::_rt::LuzoNullPointerException);
}

TEST(KivpBondingNopTest, NopsCarryChangedAcknowledgementsAtMostEvery250ms) {
    kiv_testing::KivpSyntheticClock clock;
    OutboundCapacity capacity(1ULL << 20);  // one message in flight
    EstablishedHandler handler;
    TestFilter filter(&handler);
    EXPECT_EQ(filter.nextNop(), nullptr) << "handed out before the thread runs";
    // Puts the filter into its running state without starting its thread, so only the test itself
    // calls _deliverNext.
    filter._setRunning();

    // Nothing changed: no Nop, however long.
    clock.advance(1000000);
    EXPECT_EQ(filter.nextNop(), nullptr);

    // A delivered message changes the acknowledgement to send.
    filter.notifyNop(sequencedNop(0, 0));
    ASSERT_TRUE(filter._deliverNext());
    std::unique_ptr<KivpNopMessage> first(filter.nextNop());
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->getMessageSequence(), 0u);
    // The acknowledgement names the next sequence expected, not the last one received: after
    // message 0 it is 1.
    EXPECT_EQ(first->getMessageAcknowledgment(), 1u);
    const long long firstAt = clock.nowMicroseconds();

    // The window is full now; a changed acknowledgement waits its 250 ms, then takes a sequence.
    filter.notifyNop(sequencedNop(1, 0));
    // The incoming Nop acknowledged only 0, so the first outgoing Nop is still in flight: 1 - 0
    // equals the capacity of one message.
    ASSERT_TRUE(filter._deliverNext());
    std::unique_ptr<KivpNopMessage> second;
    // The test doesn't advance the clock here. Each call on a full window waits for a short time,
    // and that wait moves the synthetic clock on. The limit of 100 calls keeps a filter that never
    // answers from hanging the test.
    for (int i = 0; i < 100 && second == nullptr; i++) {
        second.reset(filter.nextNop());
    }
    ASSERT_NE(second, nullptr);
    EXPECT_GE(clock.nowMicroseconds() - firstAt, 250000);
    // Allows one wait of at most 16 ms to run past the interval, so 266000 microseconds still pass
    // and 266001 do not.
    EXPECT_LT(clock.nowMicroseconds() - firstAt, 250000 + 16000 + 1);
    EXPECT_EQ(second->getMessageSequence(), 1u);
    EXPECT_EQ(second->getMessageAcknowledgment(), 2u);

    // Unchanged: only window waits.
    for (int i = 0; i < 50; i++) {
        ASSERT_EQ(filter.nextNop(), nullptr);
    }

    // A clock gone back counts as enough time.
    filter.notifyNop(sequencedNop(2, 0));
    ASSERT_TRUE(filter._deliverNext());
    // Now lies before the time of the last Nop. If the negative difference counted as too little,
    // acknowledgements would stop until the clock had caught up again.
    clock.advance(-10000000);
    std::unique_ptr<KivpNopMessage> third(filter.nextNop());
    ASSERT_NE(third, nullptr);
    EXPECT_EQ(third->getMessageSequence(), 2u);
    EXPECT_EQ(filter.getSequence(), 3u);
}

TEST(KivpBondingNopTest, EndOfStreamWithAFullWindowIsReportedOnceAndRaisesEveryTime) {
    kiv_testing::KivpSyntheticClock clock;
    OutboundCapacity capacity(1ULL << 20);
    EstablishedHandler handler;
    TestFilter filter(&handler);
    filter._setRunning();
    // One message in flight against a capacity of one fills the window.
    filter._setWindow(1, 0);
    filter.onTransportEndOfStreamReached(nullptr);
    EXPECT_TRUE(filter.isOutboundWindowFullInEoSReached());
    kiv_testing::KivpLogCapture capture;
    testing::internal::CaptureStdout();
    // Both calls have to throw, since each sender that asks must learn of the failure, but the
    // text may be logged only by the first.
    for (int i = 0; i < 2; i++) {
        EXPECT_THROW(filter.nextNop(), _kiv::transport::io::KivtIOException);
    }
    const std::string out = testing::internal::GetCapturedStdout();
    const std::string text =
        "An end of stream on a receiver and full of a sending window for multiple connections were detected. So "
        "aborting the running application ...";
    int logged = 0;
    for (const std::string& line : capture.taken()) {
        logged += line.find(text) != std::string::npos ? 1 : 0;
    }
    EXPECT_EQ(logged, 1);
    const size_t at = out.find(text);
    // Standard output may hold the text once or not at all; only a second occurrence fails.
    EXPECT_TRUE(at == std::string::npos || out.find(text, at + 1) == std::string::npos) << out;
}

TEST(KivpBondingFinishTest, NormalFinishOfEveryChannelTellsNobodyAndKeepsTheQueueOpen) {
    EstablishedHandler handler;
    TestFilter filter(&handler);
    BareChannel first(0);
    BareChannel second(1);
    filter.registerChannel(&first);
    filter.registerChannel(&second);
    first.finish();
    filter.onTransportNormallyFinished(&first);
    // One of the two channels is still open, so the filter must go on.
    EXPECT_FALSE(filter.isFinished());
    second.finish();
    filter.onTransportNormallyFinished(&second);
    EXPECT_TRUE(filter.isFinished());
    filter.notifyNop(sequencedNop(0, 0));
    // Delivery still works after isFinished has become true, so messages that the receivers handed
    // over last are not lost when the connections end normally.
    EXPECT_TRUE(filter._deliverNext());
    EXPECT_EQ(filter.getReason(), 0);
    EXPECT_EQ(handler.getAbortReason(), 0);
    EXPECT_TRUE(first.told.empty());
    EXPECT_TRUE(second.told.empty());
}

TEST(KivpBondingFinishTest, FirstFailureHaltsTellsEveryChannelAndTheHandlerOnce) {
    EstablishedHandler handler;
    TestFilter filter(&handler);
    BareChannel first(0);
    BareChannel second(1);
    filter.registerChannel(&first);
    filter.registerChannel(&second);
    filter.notifyNop(sequencedNop(1, 0));  // waits for 0, dropped by the shutdown
    filter.noTransportWorkAnyMore(&second, 0xBFFC);
    // A later failure with another reason must not replace the first one, nor be passed on: each
    // told list below holds just 0xBFFC. The channel that reported the failure is told as well.
    filter.noTransportWorkAnyMore(&first, 0xFFFE);
    EXPECT_TRUE(filter.isFinished());
    EXPECT_EQ(filter.getReason(), 0xBFFC);
    EXPECT_EQ(handler.getAbortReason(), 0xBFFC);
    EXPECT_EQ(first.told, std::vector<unsigned short>({0xBFFC}));
    EXPECT_EQ(second.told, std::vector<unsigned short>({0xBFFC}));
    // The queue is shut down: a later offer is dropped.
    filter.notifyNop(sequencedNop(0, 7));
    // A direct offer to a queue that was shut down throws, whereas notifyNop drops the message
    // quietly, so a receiver that comes late does not fail.
    EXPECT_FALSE(filter._deliverNext());
}

TEST(KivpBondingDeliveryTest, AMessageOfNoDeliverableKindEndsTheThreadAndIsFreed) {
    kiv_testing::KivpLogCapture capture;
    EstablishedHandler handler;
    TestFilter filter(&handler);
    BareChannel channel(0);
    filter.registerChannel(&channel);
    _kiv::proto::msg::KivpWelcomeMessage* welcome = _kiv::proto::msg::KivpWelcomeMessage::createInstance(false);
    // Sequence 0 makes this the next expected message, so the thread takes it at once instead of
    // waiting for an earlier one.
    welcome->setMessageSequence(0);
    ASSERT_TRUE(filter._orderedQueue().offer(welcome));
    filter.start();
    filter.join();  // the thread left its loop by the failure, not by a finish
    EXPECT_TRUE(filter.isFinishedInbound());
    // Only the inbound side has ended. The channel reported neither an end nor a failure, so the
    // filter as a whole is not finished.
    EXPECT_FALSE(filter.isFinished());
    EXPECT_TRUE(capture.contains("Unknown type message."));
    EXPECT_TRUE(capture.contains("abort ..."));
}

// Three connections' receivers offer what arrives on them (each its own rising sequences, 1 to 9)
// while message 0 is still on its way: the queue takes what its bound allows (at least 2 messages,
// beyond them up to 3 messages' bytes), the receivers wait with the rest and read nothing more.
// Message 0 goes in whatever the queue holds, and everything is delivered in order.
TEST(KivpBondingOrderedQueueTest, HoldsNoMoreThanItsBoundUntilTheNextExpectedArrivesAndThenDrains) {
    EstablishedHandler handler;
    TestFilter filter(&handler);
    std::unique_ptr<KivpNopMessage> probe(sequencedNop(0, 0));
    // The bound is given in bytes, so the length of one Nop serves as the unit and the test
    // doesn't depend on the message's actual size.
    const uint64_t length = probe->_length();
    probe.reset();
    filter._orderedQueue().setHeldBound(2, 3 * length);
    std::atomic<int> taken {0};
    std::vector<std::thread> receivers;
    for (uint32_t channel = 1; channel <= 3; ++channel) {
        receivers.emplace_back([&filter, &taken, channel] {
            // Channel 1 offers 1, 4 and 7, channel 2 offers 2, 5 and 8, and channel 3 offers 3, 6
            // and 9.
            for (uint32_t sequence = channel; sequence <= 9; sequence += 3) {
                filter.notifyNop(sequencedNop(sequence, 0));
                // Counts offers that have returned. A receiver held back by the bound is still
                // inside notifyNop and so is not counted.
                taken++;
            }
        });
    }
    const auto waitFor = [](const std::function<bool()>& done) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!done() && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return done();
    };
    EXPECT_TRUE(waitFor([&] { return filter._orderedQueue().size() == 3; }));
    // The queue has reached three messages; the pause gives a receiver that wrongly ignored the
    // bound time to show itself.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(filter._orderedQueue().size(), 3u);
    EXPECT_LE(filter._orderedQueue().heldBytes(), 3 * length);
    EXPECT_EQ(taken.load(), 3) << "the receivers went on past the bound";

    filter.notifyNop(sequencedNop(0, 0));  // taken at once, over the bound
    EXPECT_EQ(filter._orderedQueue().size(), 4u) << "message 0 waited";
    uint32_t delivered = 0;
    EXPECT_TRUE(waitFor([&] {
        // Each delivery makes room that lets waiting receivers go on, so the queue may be empty
        // for a moment before the last message has come. The outer wait repeats until all ten, 0
        // to 9, are delivered.
        while (filter._deliverNext()) {
            delivered++;
            // Three messages within the bound plus the expected one that is let in above it.
            EXPECT_LE(filter._orderedQueue().heldBytes(), 4 * length);
        }
        return delivered == 10;
    }));
    EXPECT_EQ(filter._orderedQueue().getSequence(), 10u);
    if (delivered != 10) {
        filter.halt();  // lets a receiver still waiting drop its message
    }
    for (std::thread& receiver : receivers) {
        // The threads refer to filter and taken on this stack, so they must end before the test
        // returns. Message 0 came from the test itself, which is why the final count is 9 and not
        // 10.
        receiver.join();
    }
    EXPECT_EQ(taken.load(), 9);
}

// The bound follows the channels: 4 MiB for each, at least 16 MiB.
TEST(KivpBondingOrderedQueueTest, TheHeldBoundFollowsTheChannels) {
    KivpFilterMessageOrderedQueue queue;
    EXPECT_EQ(queue.getHeldBound(), KivpFilterMessageOrderedQueue::HELD_LEAST_BYTES_);
    // The bounds are 16 MiB for 1 and for 4 channels, 32 MiB for 8 and 256 MiB for 64, so 4 is the
    // last count that the minimum still covers.
    for (const int channels : {1, 4, 8, 64}) {
        queue.setupMaxBufferSizeLimit(false, false, 1048576, channels);
        EXPECT_EQ(queue.getHeldBound(), std::max<uint64_t>(16ULL << 20, (4ULL << 20) * channels)) << channels;
    }
}

// A serving daemon with a small memory budget: the outbound limit at the target factor is 2
// messages, below the ceiling of 4, so refused offers loosen it and a satisfied one restores it.
TEST(KivpBondingLimitationTest, RefusedOffersLowerTheOutboundFactorAndASatisfiedOneResetsIt) {
    // The system settings are global to the process, so they are changed in a child and the other
    // tests keep theirs. The child can report only an exit code: 10 to 14 each name the check that
    // failed, 0 means that all passed.
    const int code = kiv_testing::runInChild([] {
        using _kiv::_rt::KivSystem;
        struct Teardown {
            // Runs on every return path, including the early ones with an error code.
            ~Teardown() { KivSystem::teardown(); }
        } teardown;
        KivSystem::teardown();
        KivSystem::__init(true);
        KivSystem::_setup(4, 0, false, 1000, 1000, false, false, false, false, "", "", 4LL << 20, false, 0, false,
                          8192, 8192);
        KivSystem::updateMaxBufferSizeLimit(0);
        if (KivSystem::getMaxBufferSizeLimit(21) != 2) {
            return 10;
        }
        kiv_testing::KivpSyntheticClock clock;
        kiv_testing::KivpLogCapture capture;
        EstablishedHandler handler;
        TestFilter filter(&handler);
        filter._setRunning();
        // Five messages in flight exceed the limit of 2, so each data chunk asked for below is
        // refused.
        filter._setWindow(5, 0);
        const std::string adjusted = "max_buffer_size_limit_factor[bonding_filter.outbound.adjust] updated 20";
        const std::string reset = "max_buffer_size_limit_factor[bonding_filter.outbound.reset] updated 21";
        for (int i = 0; i < 8; i++) {
            std::unique_ptr<KivpNopMessage> nop(filter.nextNop());
        }
        if (capture.contains("bonding_filter.outbound.adjust")) {
            return 11;  // a sender without a data-chunk slot asked the limitation
        }
        _kiv::proto::msg::KivpDataChunkMessage* chunk = nullptr;
        for (int i = 0; i < 5; i++) {
            filter.nextMessage({.dataChunk = &chunk});
        }
        if (!capture.contains(adjusted) || capture.contains(reset)) {
            return 12;
        }
        // With one message in flight the window is below the limit of 2 again, so the next request
        // is satisfied and the factor goes from 20 back to 21. The slot stays null all the same,
        // as no operation has a chunk to send.
        filter._setWindow(1, 0);
        filter.nextMessage({.dataChunk = &chunk});
        if (!capture.contains(reset)) {
            return 13;
        }
        return chunk == nullptr ? 0 : 14;
    });
    EXPECT_EQ(code, 0);
}

}  // namespace
