#include "transfer/kivdt_file_map.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "foundation/rt/exceptions.h"
#include "testing/kivp_log_capture.h"
#include "testing/kivp_synthetic_clock.h"
#include "transfer/kivdt_file.h"

namespace {

using _kiv::driver::transfer::KivdtFile;
using _kiv::driver::transfer::KivdtFileMap;
using _kiv::driver::transfer::KivdtFileQueue;
using Clock = std::chrono::steady_clock;

// An entry of a given size, without a local file.
class Entry : public KivdtFile {
public:
    Entry(uint32_t sequence, uint64_t size) : KivdtFile("e", size, sequence, 0, false, false, false) {}
    uint8_t updateState(uint8_t state, uint8_t* previous) override { return _updateState(state, previous); }
    uint8_t updateState(uint8_t state, uint16_t reason, uint8_t* previous) override {
        return _updateState(state, reason, previous);
    }
};

long long millisecondsSince(Clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

TEST(KivdtFileMapTest, BothBoundsAreTestedBeforeTheEntryIsAdded) {
    Entry big(1, 1000), small(2, 1), other(3, 1), third(4, 1);

    KivdtFileMap fresh;
    EXPECT_FALSE(fresh.put(1, &small, nullptr));  // no byte capacity yet
    EXPECT_EQ(fresh.size(), 0U);

    KivdtFileMap bytes;
    bytes.setCapacity(100);
    EXPECT_TRUE(bytes.put(1, &big, nullptr));  // larger than the whole capacity, still taken
    EXPECT_EQ(bytes.getCurrentBytes(), 1000U);
    EXPECT_FALSE(bytes.put(2, &small, nullptr));
    EXPECT_EQ(bytes.remove(1), &big);
    EXPECT_EQ(bytes.getCurrentBytes(), 0U);
    EXPECT_TRUE(bytes.put(2, &small, nullptr));
    EXPECT_EQ(bytes.get(2), &small);
    EXPECT_EQ(bytes.get(1), nullptr);

    KivdtFileMap count;
    count.setCapacity(~0ULL);
    count.setCapacityInCount(2);
    EXPECT_TRUE(count.put(2, &small, nullptr));
    EXPECT_TRUE(count.put(3, &other, nullptr));
    EXPECT_FALSE(count.put(4, &third, nullptr));
    EXPECT_EQ(count.size(), 2U);

    EXPECT_THROW(count.put(5, nullptr, nullptr), luzo::_rt::LuzoNullPointerException);
    EXPECT_THROW(count.setMark(nullptr), luzo::_rt::LuzoNullPointerException);
}

TEST(KivdtFileMapTest, ReplacingPutHandsBackTheOldEntryAndAdjustsTheBytes) {
    Entry first(7, 300), second(7, 120);
    KivdtFileMap map;
    map.setCapacity(10000);
    KivdtFile* previous = &second;
    ASSERT_TRUE(map.put(7, &first, &previous));
    EXPECT_EQ(previous, nullptr);
    ASSERT_TRUE(map.put(7, &second, &previous));
    EXPECT_EQ(previous, &first);
    EXPECT_EQ(map.size(), 1U);
    EXPECT_EQ(map.getCurrentBytes(), 120U);
    EXPECT_EQ(map.get(7), &second);
    EXPECT_EQ(map.remove(8), nullptr);
    EXPECT_EQ(map.getCurrentBytes(), 120U);
}

TEST(KivdtFileMapTest, CapacityAndRefusalLogLines) {
    kiv_testing::KivpLogCapture log;
    KivdtFileMap plain;
    plain.setCapacity(5);
    plain.setCapacityInCount(3);
    KivdtFileMap named;
    named.setMark("listing");
    named.setCapacity(100);
    named.setCapacityInCount(2);
    Entry a(1, 200), b(2, 1);
    ASSERT_TRUE(named.put(1, &a, nullptr));
    EXPECT_FALSE(named.put(2, &b, nullptr));
    EXPECT_TRUE(log.contains("set_capacity done (5)"));
    EXPECT_TRUE(log.contains("set_capacity_in_count done (3)."));
    EXPECT_TRUE(log.contains("set_capacity done (100, listing)"));
    EXPECT_TRUE(log.contains("set_capacity_in_count done (2, listing)."));
    EXPECT_TRUE(log.contains("put skipped [full] (cap 200/100, cap_count 1/2)."));
}

TEST(KivdtFileMapTest, WaitForPutEndsEarlyOnAnyRemoveAndAtOnceWithRoom) {
    Entry held(1, 10);
    KivdtFileMap map;
    map.setCapacity(1);
    ASSERT_TRUE(map.put(1, &held, nullptr));

    std::atomic<bool> done {false};
    const Clock::time_point start = Clock::now();
    std::thread waiter([&] {
        map.waitForPut(20000000);
        done = true;
    });
    // Removing an absent sequence still wakes the waiter.
    while (!done) {
        map.remove(99);
        std::this_thread::yield();
    }
    waiter.join();
    EXPECT_LT(millisecondsSince(start), 10000);

    map.remove(1);
    const Clock::time_point roomy = Clock::now();
    map.waitForPut(20000000);  // not full: no wait
    EXPECT_LT(millisecondsSince(roomy), 10000);
}

TEST(KivdtFileQueueTest, OffersInOrderWithinTheByteCapacity) {
    Entry a(1, 60), b(2, 60), c(3, 1);
    KivdtFileQueue fresh;
    EXPECT_FALSE(fresh.offer(&a));

    KivdtFileQueue queue;
    queue.setCapacity(100);
    EXPECT_TRUE(queue.offer(&a));
    EXPECT_TRUE(queue.offer(&b));  // 60 is below 100: taken, now over the capacity
    EXPECT_FALSE(queue.offer(&c));
    EXPECT_EQ(queue.size(), 2U);
    EXPECT_EQ(queue.getCurrentBytes(), 120U);
    EXPECT_EQ(queue.poll(), &a);
    EXPECT_TRUE(queue.offer(&c));
    EXPECT_EQ(queue.poll(), &b);
    EXPECT_EQ(queue.poll(), &c);
    EXPECT_EQ(queue.poll(), nullptr);
    EXPECT_EQ(queue.getCurrentBytes(), 0U);
    EXPECT_THROW(queue.offer(nullptr), luzo::_rt::LuzoNullPointerException);
}

// The first entry into an empty queue wakes the consumer, the poll that makes room in a full one
// wakes the producer; later offers, refused offers and other polls wake nobody.
TEST(KivdtFileQueueTest, HandOffsRingTheModuleOnTheOtherEnd) {
    Entry a(1, 60), b(2, 60), c(3, 1);
    KivdtFileQueue queue;
    queue.setCapacity(100);
    _kiv::driver::KivdWakeup consumer, producer;
    queue.handOff().setConsumer(&consumer);
    queue.handOff().setProducer(&producer);
    EXPECT_EQ(queue.poll(), nullptr);
    EXPECT_TRUE(queue.offer(&a));
    EXPECT_TRUE(queue.offer(&b));
    EXPECT_FALSE(queue.offer(&c));
    EXPECT_EQ(consumer.seen(), 1U);
    EXPECT_EQ(producer.seen(), 0U);
    EXPECT_EQ(queue.poll(), &a);
    EXPECT_EQ(producer.seen(), 1U) << "room made";
    EXPECT_EQ(queue.poll(), &b);
    EXPECT_EQ(queue.poll(), nullptr);
    EXPECT_EQ(producer.seen(), 1U);
    EXPECT_TRUE(queue.offer(&c));
    EXPECT_EQ(consumer.seen(), 2U) << "empty again";
}

TEST(KivdtFileQueueTest, WaitForPollWaitsTheDefaultOnceAndEndsEarlyOnAnOffer) {
    KivdtFileQueue queue;
    queue.setCapacity(~0ULL);
    {
        // 0 and a value beyond a signed 32-bit number both wait 16 ms, once.
        kiv_testing::KivpSyntheticClock clock;
        queue.waitForPoll(0);
        queue.waitForPoll(0x80000000U);
        queue.waitForPoll(250);
        EXPECT_EQ(clock.waits(), (std::vector<long long> {16000, 16000, 250}));
        KivdtFileMap map;
        map.waitForPut(0);  // full: no byte capacity yet
        queue.waitForOffer(0);  // not full, no wait
        EXPECT_EQ(clock.waits().size(), 4U);
    }

    Entry e(1, 5);
    std::atomic<bool> done {false};
    std::thread offerer([&] {
        while (!done) {
            if (queue.offer(&e)) {
                queue.poll();
            }
            std::this_thread::yield();
        }
    });
    const Clock::time_point longer = Clock::now();
    queue.waitForPoll(20000000);
    done = true;
    offerer.join();
    EXPECT_LT(millisecondsSince(longer), 10000);

    // Full: waitForOffer ends early when an entry is taken.
    KivdtFileQueue full;
    full.setCapacity(1);
    ASSERT_TRUE(full.offer(&e));
    std::atomic<bool> freed {false};
    std::thread poller([&] {
        while (!freed) {
            if (full.poll() != nullptr) {
                full.offer(&e);
            }
            std::this_thread::yield();
        }
    });
    const Clock::time_point offering = Clock::now();
    full.waitForOffer(20000000);
    freed = true;
    poller.join();
    EXPECT_LT(millisecondsSince(offering), 10000);
}

TEST(KivdtFileMapTest, EffectiveWaitOfZeroAndOversizedValues) {
    EXPECT_EQ(_kiv::driver::transfer::kivdtEffectiveWait(0), 16000U);
    EXPECT_EQ(_kiv::driver::transfer::kivdtEffectiveWait(0x80000000U), 16000U);
    EXPECT_EQ(_kiv::driver::transfer::kivdtEffectiveWait(0x7FFFFFFFU), 0x7FFFFFFFU);
    EXPECT_EQ(_kiv::driver::transfer::kivdtEffectiveWait(5), 5U);
}

}  // namespace
