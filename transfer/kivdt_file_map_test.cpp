#include "transfer/kivdt_file_map.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

#include "driver/kivd_wakeup.h"
#include "foundation/rt/exceptions.h"
#include "foundation/rt/luzo_wake_batch.h"
#include "testing/kivp_log_capture.h"
#include "testing/kivp_synthetic_clock.h"
#include "transfer/kivdt_file.h"
#include "transport/kivt_clock.h"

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

// The places of entries taken out are taken by later puts: whatever order entries come and go in,
// replacing ones and missing ones included, the map holds exactly the entries put and not yet
// taken out, each under its own sequence, with their bytes.
TEST(KivdtFileMapTest, EntriesComingAndGoingInAnyOrderAreFoundUnderTheirOwnSequence) {
    std::vector<std::unique_ptr<Entry>> entries;
    for (uint32_t i = 0; i < 64; ++i) {
        entries.push_back(std::make_unique<Entry>(i, i + 1));
    }
    KivdtFileMap map;
    map.setCapacity(~0ULL);
    map.setCapacityInCount(40);
    std::vector<KivdtFile*> model(64, nullptr);
    uint64_t bytes = 0;
    uint32_t state = 12345;
    const auto next = [&state] { return state = state * 1103515245u + 12345u, (state >> 16) & 0x7FFF; };
    for (int step = 0; step < 5000; ++step) {
        const uint32_t sequence = next() % 64;
        const uint32_t choice = next() % 3;
        if (choice < 2) {
            // A put, replacing under the sequence now and then with another sequence's entry.
            KivdtFile* file = entries[choice == 0 ? sequence : (sequence + 1) % 64].get();
            KivdtFile* previous = file;
            // A full map refuses a replacing put too.
            const bool full = map.size() >= 40;
            ASSERT_EQ(map.put(sequence, file, &previous), !full) << step;
            if (full) {
                continue;
            }
            ASSERT_EQ(previous, model[sequence]) << step;
            bytes += file->getFileSize() - (model[sequence] != nullptr ? model[sequence]->getFileSize() : 0);
            model[sequence] = file;
        } else {
            ASSERT_EQ(map.remove(sequence), model[sequence]) << step;
            if (model[sequence] != nullptr) {
                bytes -= model[sequence]->getFileSize();
            }
            model[sequence] = nullptr;
        }
        ASSERT_EQ(map.getCurrentBytes(), bytes) << step;
    }
    size_t held = 0;
    for (uint32_t sequence = 0; sequence < 64; ++sequence) {
        EXPECT_EQ(map.get(sequence), model[sequence]) << sequence;
        held += model[sequence] != nullptr ? 1 : 0;
    }
    EXPECT_EQ(map.size(), held);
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

// A remove wakes a waiter only while one waits: each row's one change must reach a waiter already
// inside its wait, which a lost wake-up would leave asleep for its whole (half-hour) wait.
TEST(KivdtFileMapTest, EachRemoveWakesAWaiterAlreadyAsleepAndNoWaiterIsLeftCounted) {
    struct Row {
        const char* name;
        unsigned int removed;
        size_t left;
    };
    const Row rows[] = {
        {"the entry that filled it", 1, 0},
        {"an absent sequence", 99, 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Entry held(1, 10);
        KivdtFileMap map;
        map.setCapacity(1);
        ASSERT_TRUE(map.put(1, &held, nullptr));
        EXPECT_EQ(map._getPutWaiters(), 0u);
        for (int round = 0; round < 50; ++round) {
            if (map.size() == 0) {
                ASSERT_TRUE(map.put(1, &held, nullptr));
            }
            std::thread waiter([&] { map.waitForPut(static_cast<unsigned int>(INT32_MAX)); });
            while (map._getPutWaiters() == 0) {
                std::this_thread::yield();
            }
            map.remove(row.removed);
            waiter.join();
            EXPECT_EQ(map._getPutWaiters(), 0u);
            EXPECT_EQ(map.size(), row.left);
        }
    }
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

// A producer and a consumer module joined by a queue, each stepping as a module does: read its
// wake-up, work until nothing is left, then wait for a ring. The producer holds its rings through
// its burst. Every entry must reach the consumer in order, and neither side may sleep through a
// ring: the wait bound is far beyond a wait that is rung, so a lost wake-up shows as a wait that
// lasted it out, and the first such row ends the test.
TEST(KivdtFileQueueTest, NeitherEndSleepsWithWorkWaitingWhateverTheBatches) {
    constexpr long long LOST = 5LL * 1000000;
    // False when the wait lasted its whole bound: nobody woke it.
    const auto woken = [](_kiv::driver::KivdWakeup& wakeup, uint64_t seen) {
        const Clock::time_point start = Clock::now();
        wakeup.waitSince(seen, LOST, _kiv::transport::KivtTimeSource::system());
        return millisecondsSince(start) < LOST / 1000;
    };
    constexpr uint32_t LIMIT = luzo::_rt::LuzoWakeBatch::LIMIT_;
    struct Row {
        const char* name;
        uint32_t entries;
        uint32_t batch;     // offered in a row before the producer pauses
        uint64_t capacity;  // in entries of one byte
        // The consumer goes at once, is asleep before the first entry (every ring to it is held),
        // or waits only once every ring has been made.
        enum { RACING, ASLEEP, LATE } consumer;
    };
    const Row rows[] = {
        {"one at a time", 200, 1, 1000, Row::RACING},
        {"pairs", 200, 2, 1000, Row::RACING},
        {"just under the held limit", 3 * (LIMIT - 1), LIMIT - 1, 1000, Row::ASLEEP},
        {"the held limit", 3 * LIMIT, LIMIT, 1000, Row::ASLEEP},
        {"just over the held limit", 3 * (LIMIT + 1), LIMIT + 1, 1000, Row::ASLEEP},
        {"one long burst", 500, 500, 1000, Row::RACING},
        {"a full queue wakes the producer", 300, 50, 3, Row::RACING},
        {"a full queue, the consumer asleep", 300, 50, 3, Row::ASLEEP},
        {"a queue of one, the consumer asleep", 100, 7, 1, Row::ASLEEP},
        {"a consumer that waits after the last ring", 70, 70, 1000, Row::LATE},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        KivdtFileQueue queue;
        queue.setCapacity(row.capacity);
        _kiv::driver::KivdWakeup consumer, producer;
        queue.handOff().setConsumer(&consumer);
        queue.handOff().setProducer(&producer);
        std::vector<std::unique_ptr<Entry>> entries;
        for (uint32_t i = 0; i < row.entries; ++i) {
            entries.push_back(std::make_unique<Entry>(i + 1, 1));
        }
        // A late consumer looked, found nothing and is about to wait when every ring is made.
        const uint64_t seenBefore = consumer.seen();
        if (row.consumer == Row::LATE) {
            EXPECT_EQ(queue.poll(), nullptr);
        }
        std::atomic<bool> producerLost {false};
        std::thread producing([&] {
            while (row.consumer == Row::ASLEEP && consumer._getWaiters() == 0) {
                std::this_thread::yield();
            }
            const luzo::_rt::LuzoWakeBatch::Scope burst;
            uint32_t next = 0;
            while (next < row.entries) {
                const uint64_t seen = producer.seen();
                uint32_t offered = 0;
                while (next < row.entries && offered < row.batch && queue.offer(entries[next].get())) {
                    ++next;
                    ++offered;
                }
                if (next == row.entries) {
                    break;
                }
                // A pause after a batch ends the burst as an idle module's does; a refused offer
                // waits for room.
                if (offered == row.batch) {
                    producer.waitSince(seen, 1, _kiv::transport::KivtTimeSource::system());
                } else if (!woken(producer, seen)) {
                    producerLost = true;
                    return;
                }
            }
        });
        bool consumerLost = false;
        if (row.consumer == Row::LATE) {
            producing.join();
            consumerLost = !woken(consumer, seenBefore);
        }
        std::vector<uint32_t> received;
        while (!consumerLost && received.size() < row.entries) {
            const uint64_t seen = consumer.seen();
            while (KivdtFile* file = queue.poll()) {
                received.push_back(file->getSequence());
            }
            if (received.size() == row.entries) {
                break;
            }
            if (!woken(consumer, seen)) {
                consumerLost = true;
            }
        }
        if (producing.joinable()) {
            producing.join();
        }
        ASSERT_FALSE(consumerLost) << "the consumer slept through an entry";
        ASSERT_FALSE(producerLost) << "the producer slept through the room made";
        ASSERT_EQ(received.size(), row.entries);
        for (uint32_t i = 0; i < row.entries; ++i) {
            ASSERT_EQ(received[i], i + 1) << "entries arrive in the order offered";
        }
        EXPECT_EQ(consumer._getWaiters(), 0u);
    }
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
