/*
 * Drives the queue through offers, polls, waits and both ways of closing, and checks the memory
 * limitation that the queue asks for room. The messages only declare a length, so sizes of many
 * MiB need no such memory. A synthetic clock records the waits asked for, which lets a test
 * compare them in microseconds. Where an offer may be refused, a unique_ptr holds the message and
 * gives it up only once the queue has taken it. Cases that need a managed budget run in a child
 * process.
 */
#include "protocol/session/filter/kivp_filter_message_queue.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "foundation/rt/exceptions.h"
#include "protocol/messages/kivp_message.h"
#include "protocol/messages/kivp_message_header.h"
#include "protocol/session/kivp_session_memory_limitation.h"
#include "runtime/kiv_system.h"
#include "testing/kiv_fork.h"
#include "testing/kivp_log_capture.h"
#include "testing/kivp_synthetic_clock.h"

namespace {

using _kiv::proto::KivpSessionMemoryLimitation;
using _kiv::proto::filter::KivpFilterMessageQueue;
using kiv_testing::KivpLogCapture;
namespace lr = luzo::_rt;

// A message of any declared length without the bytes behind it.
class Sized : public _kiv::proto::msg::KivpMessage {
public:
    explicit Sized(uint32_t length) : KivpMessage(_kiv::proto::msg::KivpMessageHeader::createInstance(false)), length_(length) {}
    uint32_t _length() override { return length_; }

private:
    uint32_t length_;
};

constexpr uint32_t MIB = 1024 * 1024;

TEST(KivpFilterMessageQueueTest, FourMessagesAlwaysFitThenTheBytesDecide) {
    KivpFilterMessageQueue queue;
    EXPECT_EQ(queue.poll(), nullptr);
    // After these three the count is 3, still below the floor of four, so the 60 MiB queued are
    // not compared with the byte bound.
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(queue.offer(new Sized(20 * MIB)));
    }
    ASSERT_TRUE(queue.offer(new Sized(20 * MIB)));  // a count below four never asks the bytes
    std::unique_ptr<Sized> fifth(new Sized(1));
    // The count has reached the floor and 80 MiB are queued, so even one byte is refused. The
    // refused message still belongs to fifth.
    EXPECT_FALSE(queue.offer(fifth.get()));
    EXPECT_EQ(queue.size(), 4U);
    std::unique_ptr<_kiv::proto::msg::KivpMessage> first(queue.poll());
    ASSERT_NE(first, nullptr);
    // With one taken out the count is 3 again, and the fifth goes in although 60 MiB remain
    // queued.
    EXPECT_TRUE(queue.offer(fifth.release()));
    EXPECT_THROW(queue.offer(nullptr), lr::LuzoNullPointerException);
    // What is still queued goes with the queue.
}

TEST(KivpFilterMessageQueueTest, SmallMessagesKeepBeingTakenWithoutABudget) {
    KivpFilterMessageQueue queue;
    for (int i = 0; i < 100; ++i) {
        // The messages come to about 100 KiB, far under the byte bound, and without a managed
        // budget the limitation agrees to any count.
        ASSERT_TRUE(queue.offer(new Sized(1024)));
    }
    EXPECT_TRUE(queue.offer(new Sized(1024)));
    EXPECT_EQ(queue.size(), 101U);
    // Four messages of MAX_BYTES_ in all leave room for a fifth; one byte more is over the bound.
    constexpr uint64_t BOUND = KivpFilterMessageQueue::MAX_BYTES_;
    for (uint32_t over : {0U, 1U}) {
        SCOPED_TRACE(over);
        KivpFilterMessageQueue big;
        for (int i = 0; i < 3; ++i) {
            ASSERT_TRUE(big.offer(new Sized(MIB)));
        }
        // The fourth message brings the total to 4194303 bytes, exactly the bound, or to 4194304
        // when over is 1. The queue refuses only a total greater than the bound, so the exact one
        // still has room.
        ASSERT_TRUE(big.offer(new Sized(static_cast<uint32_t>(BOUND - 3 * MIB) + over)));
        std::unique_ptr<Sized> fifth(new Sized(1));
        EXPECT_EQ(big.offer(fifth.get()), over == 0);
        if (over == 0) {
            // The queue owns the message in this case; without the release it would be freed
            // twice.
            fifth.release();
        }
    }
}

// How many messages of one size a queue takes before it refuses, under its bound.
TEST(KivpFilterMessageQueueTest, TheBoundSetsTheFloorOfMessagesAndTheBytesBeyondIt) {
    struct Case {
        const char* name;
        bool ringed;
        uint32_t length;
        uint32_t taken;
    };
    // A queue takes messages until its total passes the byte bound, but at least the floor. At 256
    // KiB, 15 messages make 3932160 bytes, still within 4194303, and the 16th ends it. Under the
    // ringed bound of 1048575, ten messages of 100,000 bytes leave room for an 11th.
    const Case cases[] = {
        {"default, 20 MiB each", false, 20 * MIB, 4},
        {"default, 1 MiB each", false, MIB, 4},
        {"default, 256 KiB each", false, MIB / 4, 16},
        {"ringed, 20 MiB each", true, 20 * MIB, 2},
        {"ringed, 1 MiB each", true, MIB, 2},
        {"ringed, 256 KiB each", true, MIB / 4, 4},
        {"ringed, 100,000 bytes each", true, 100000, 11},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KivpFilterMessageQueue queue;
        if (c.ringed) {
            queue.setBound(KivpFilterMessageQueue::RINGED_MIN_MESSAGES_, KivpFilterMessageQueue::RINGED_MAX_BYTES_);
        }
        uint32_t taken = 0;
        for (;;) {
            std::unique_ptr<Sized> next(new Sized(c.length));
            if (!queue.offer(next.get())) {
                break;
            }
            next.release();
            // The cap of 100 ends the loop if the queue should go on accepting without end.
            ASSERT_LE(++taken, 100U);
        }
        EXPECT_EQ(taken, c.taken);
        // Taking one out makes room for exactly one more.
        std::unique_ptr<_kiv::proto::msg::KivpMessage> first(queue.poll());
        ASSERT_NE(first, nullptr);
        // All messages have one size, so the poll brings count and bytes back to where they were
        // before the last accepted offer: one more fits, the next does not.
        EXPECT_TRUE(queue.offer(new Sized(c.length)));
        std::unique_ptr<Sized> over(new Sized(c.length));
        EXPECT_FALSE(queue.offer(over.get()));
    }
    // A floor of none still lets one message through.
    KivpFilterMessageQueue none;
    none.setBound(0, 0);
    ASSERT_TRUE(none.offer(new Sized(1)));
    std::unique_ptr<Sized> second(new Sized(1));
    // setBound raised the floor from 0 to 1. With one message queued, its single byte is already
    // over the bound of 0.
    EXPECT_FALSE(none.offer(second.get()));
}

TEST(KivpFilterMessageQueueTest, FirstInFirstOutAndTheWaitsOnTheClock) {
    kiv_testing::KivpSyntheticClock clock;
    KivpFilterMessageQueue queue;
    queue.waitForPoll(0);  // empty: the default wait
    queue.waitForOffer(0);  // room: at once
    std::vector<Sized*> offered;
    // Lengths 1 to 5 leave 10 bytes queued before the fifth offer, well within the bound. The
    // vector keeps plain pointers to compare identity and order, and owns nothing.
    for (uint32_t i = 1; i <= 5; ++i) {
        offered.push_back(new Sized(i));
        ASSERT_TRUE(queue.offer(offered.back()));
    }
    queue.waitForPoll(500);  // a message: at once
    for (Sized* expected : offered) {
        std::unique_ptr<_kiv::proto::msg::KivpMessage> taken(queue.poll());
        EXPECT_EQ(taken.get(), expected);
    }
    queue.waitForPoll(500);
    // Only the two waits on an empty queue are recorded, with 0 turned into 16000; the two calls
    // that returned at once leave no entry.
    EXPECT_EQ(clock.waits(), (std::vector<long long> {16000, 500}));
}

TEST(KivpFilterMessageQueueTest, AShutDownQueueRefusesTakesNothingAndWaitsItsTime) {
    kiv_testing::KivpSyntheticClock clock;
    KivpFilterMessageQueue queue;
    ASSERT_TRUE(queue.offer(new Sized(10)));
    ASSERT_TRUE(queue.offer(new Sized(10)));
    queue.shutdown();
    EXPECT_EQ(queue.size(), 0U);
    std::unique_ptr<Sized> late(new Sized(1));
    // offer throws before it takes the message, so late still owns it and frees it.
    EXPECT_THROW(queue.offer(late.get()), lr::LuzoIllegalStateException);
    EXPECT_EQ(queue.poll(), nullptr);
    // The queue is empty and would have room, but being closed it lets neither call return at
    // once.
    queue.waitForOffer(0);
    queue.waitForPoll(2000);
    EXPECT_EQ(clock.waits(), (std::vector<long long> {16000, 2000}));
    // shutdown has already released both messages, so a second closing finds nothing to hand over.
    EXPECT_TRUE(queue.shutdownAndTake().empty());
}

TEST(KivpFilterMessageQueueTest, AWaitForAMessageAfterTheProducersEndReturnsAtOnce) {
    // A consumer that saw the producer running, then waits after its end, must not sleep the wait out.
    for (bool shutDown : {false, true}) {
        SCOPED_TRACE(shutDown ? "queue shut down first" : "queue open");
        kiv_testing::KivpSyntheticClock clock;
        KivpFilterMessageQueue queue;
        // The producer has not ended yet and the queue is empty, so this wait is a real one.
        queue.waitForPoll(700);
        if (shutDown) {
            queue.shutdown();
        }
        // The end is kept in a flag apart from open_, which is why it works the same on a queue
        // already shut down.
        queue.markProducerEnded();
        queue.waitForPoll(2000);
        queue.waitForPoll(0);
        EXPECT_EQ(clock.waits(), (std::vector<long long> {700})) << "only the wait before the end";
    }
}

TEST(KivpFilterMessageQueueTest, ShutdownAndTakeHandsTheMessagesBackInOrder) {
    KivpFilterMessageQueue queue;
    Sized* a = new Sized(1);
    Sized* b = new Sized(2);
    ASSERT_TRUE(queue.offer(a));
    ASSERT_TRUE(queue.offer(b));
    auto taken = queue.shutdownAndTake();
    ASSERT_EQ(taken.size(), 2U);
    EXPECT_EQ(taken.front(), a);
    EXPECT_EQ(taken.back(), b);
    // The references came back with the list, so the test has to free them; the queue's destructor
    // no longer knows these messages.
    for (auto* message : taken) {
        delete message;
    }
    EXPECT_EQ(queue.size(), 0U);
}

TEST(KivpFilterMessageQueueTest, FactorFromTheChannelSetUp) {
    struct Case {
        int channels;
        bool encryption;
        bool compression;
        unsigned long blockSize;
        int factor;
    };
    // One channel adds nothing and two or more add 1, besides the rounded-up powers of two of
    // channels and block size. So {2, true, false, 1} is 1 + 1 + 1 + 0 = 3.
    const std::vector<Case> cases {
        {1, true, false, 1048576, 21},
        {3, true, true, 65536, 21},
        {1, false, true, 1, 1},
        {2, true, false, 1, 3},
        {33, true, true, 1UL << 61, 62},  // 3 + 6 + 61 = 70, bounded
        {1, false, false, 1048576, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.channels);
        KivpFilterMessageQueue queue;
        queue.setupMaxBufferSizeLimit(c.channels, c.encryption, c.compression, c.blockSize);
        EXPECT_EQ(queue.getLimitation().getFactor(), c.factor);
        // With neither encryption nor compression the method returns before it sets the mark,
        // which therefore still reads none.
        EXPECT_EQ(queue.getLimitation().getMark(), c.factor < 0 ? "none" : "filter_msg_queue");
    }
    // A queue whose owner set no limit cannot tell its room.
    KivpFilterMessageQueue unlimited;
    unlimited.setupMaxBufferSizeLimit(1, false, false, 1);
    std::unique_ptr<Sized> message(new Sized(1));
    EXPECT_THROW(unlimited.offer(message.get()), lr::LuzoIllegalStateException);
}

TEST(KivpFilterMessageQueueTest, TheFactorIsLoggedOnlyWhenItChanges) {
    KivpLogCapture capture;
    KivpFilterMessageQueue queue;
    queue.setupMaxBufferSizeLimit(1, true, false, 1048576);
    // The limit reads -1 because no budget is managed in this process.
    const std::string line =
        "max_buffer_size_limit_factor[filter_msg_queue] updated 21 (limit -1 in counts, block_size 1048576, "
        "channels 1, encryption 1, compression 0)";
    EXPECT_TRUE(capture.contains(line));
    // The second, identical call must leave this number as it is, so it may log nothing at all.
    const size_t lines = capture.taken().size();
    queue.setupMaxBufferSizeLimit(1, true, false, 1048576);
    EXPECT_EQ(capture.taken().size(), lines);
}

TEST(KivpSessionMemoryLimitationTest, FactorAndMarkRules) {
    KivpSessionMemoryLimitation limitation;
    EXPECT_EQ(limitation.getFactor(), 0);
    EXPECT_EQ(limitation.getMark(), "none");
    EXPECT_EQ(limitation.getLimit(), -1);  // a client manages no budget
    EXPECT_TRUE(limitation.moreThan(1000000U, "offer"));
    limitation.setFactor(62);
    // The refused 63 must leave the earlier factor in force, which the next check shows.
    EXPECT_THROW(limitation.setFactor(63), lr::LuzoIllegalArgumentException);
    EXPECT_EQ(limitation.getFactor(), 62);
    // setFactor accepts -1; the exception comes only when the limit is asked for.
    limitation.setFactor(-1);
    EXPECT_THROW(limitation.getLimit(), lr::LuzoIllegalStateException);
    EXPECT_THROW(limitation.setMark(nullptr), lr::LuzoNullPointerException);
}

// The budget is managed only in a serving daemon: each case runs one in a child of its own.
int inManagedDaemon(long long budget, const std::function<bool()>& body) {
    // The body answers with a bool that becomes 0 for passed, since a gtest failure recorded in a
    // child process would not reach the parent's results.
    return kiv_testing::runInChild([&] {
        using _kiv::_rt::KivSystem;
        KivSystem::__init(true);
        KivSystem::_setup(4, 0, false, 1, 1, false, false, false, false, "", "", budget, false, 4, false, 8192, 8192);
        const bool passed = body();
        KivSystem::teardown();
        return passed ? 0 : 1;
    });
}

TEST(KivpSessionMemoryLimitationTest, ABudgetThatShiftsToNothingLetsOneMessageInAtATime) {
    EXPECT_EQ(inManagedDaemon(900, [] {
                  kiv_testing::KivpSyntheticClock clock;
                  KivpFilterMessageQueue queue;
                  queue.setupMaxBufferSizeLimit(1, true, false, 1048576);  // 900 >> 21 is 0
                  // The shift leaves 0, yet the limit reads 1: with a limit of 0 no message could
                  // ever enter.
                  if (queue.getLimitation().getLimit() != 1 || !queue.offer(new Sized(1))) {
                      return false;
                  }
                  std::unique_ptr<Sized> second(new Sized(1));
                  // One message queued already equals the limit of 1. The refusal comes long
                  // before the floor of four, so the budget's count holds on its own.
                  if (queue.offer(second.get())) {
                      return false;
                  }
                  std::unique_ptr<_kiv::proto::msg::KivpMessage> first(queue.poll());
                  // The poll brought the count back to 0, so the message refused before is now
                  // taken.
                  return first != nullptr && queue.offer(second.release());
              }),
              0);
}

TEST(KivpSessionMemoryLimitationTest, RefusalsAreCountedByNameAndDumpedAtTheEnd) {
    EXPECT_EQ(inManagedDaemon(900, [] {
                  kiv_testing::KivpSyntheticClock clock;
                  KivpLogCapture capture;
                  {
                      // The inner scope ends the queue and its limitation before the capture is
                      // searched, as the totals are logged only when the limitation goes.
                      KivpFilterMessageQueue queue;
                      queue.setupMaxBufferSizeLimit(1, true, false, 1048576);
                      if (!queue.offer(new Sized(1))) {
                          return false;
                      }
                      std::unique_ptr<Sized> refused(new Sized(1));
                      if (queue.offer(refused.get())) {
                          return false;
                      }
                      // Each wait asks for room again and is refused again, which counts under
                      // wait. With the one refused offer that makes the total of 3.
                      queue.waitForOffer(0);
                      queue.waitForOffer(0);
                  }
                  return capture.contains("max_buffer_size_limit_more_than[filter_msg_queue] not_satisfied (times 3)") &&
                         capture.contains(
                             "max_buffer_size_limit_more_than[filter_msg_queue.offer] not_satisfied (times 1)") &&
                         capture.contains(
                             "max_buffer_size_limit_more_than[filter_msg_queue.wait] not_satisfied (times 2)");
              }),
              0);
    // Without refusals nothing is dumped.
    KivpLogCapture capture;
    { KivpSessionMemoryLimitation quiet; }
    EXPECT_FALSE(capture.contains("not_satisfied"));
}

}  // namespace
