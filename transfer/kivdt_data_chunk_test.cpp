/*
 * Checks the data chunk, the bounded chunk queue and the bandwidth budget against hand-computed
 * numbers. Chunks are made on the heap, pass to the queue when an offer is accepted and come back
 * to the caller with a poll, so tests delete what they poll and keep hold of what was refused. The
 * queue tests trace byte counts against a small capacity or a memory limit, and count the rings
 * each end receives. The budget test moves a synthetic clock instead of sleeping, while the wait
 * test measures real time.
 */
#include "transfer/kivdt_data_chunk.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "foundation/rt/exceptions.h"
#include "runtime/kiv_system.h"
#include "testing/kiv_fork.h"
#include "testing/kivp_log_capture.h"
#include "testing/kivp_synthetic_clock.h"

namespace {

using _kiv::driver::transfer::KivdtDataChunk;
using _kiv::driver::transfer::KivdtDataChunkQueue;
using _kiv::driver::transfer::KivdTransferIOManagedContext;

class Chunk : public KivdtDataChunk {
public:
    // A heap buffer of the given size that the chunk owns.
    explicit Chunk(size_t size) {
        // malloc(0) may return null, so an empty chunk still asks for one byte; its data size
        // stays 0.
        void* bytes = std::malloc(size == 0 ? 1 : size);
        // Not a runtime buffer but owned, so the chunk frees the malloc'ed bytes itself. The
        // closing zeros describe a plain buffer, which is why the aligned size reads 0.
        _setData(bytes, 0, size, false, true, 0, false, 0);
    }
    Chunk() = default;
    using KivdtDataChunk::_setData;
};

TEST(KivdtDataChunkTest, BuffersHashesAndFlags) {
    Chunk plain(10);
    EXPECT_EQ(plain.getDataSize(), 10U);
    EXPECT_EQ(plain.getDataSizeAligned(), 0U);

    Chunk aligned;
    // Malloc type 1 needs a buffer length, and 0 is refused. The address passed is only a non-null
    // placeholder and is not owned.
    EXPECT_THROW(aligned._setData(&aligned, 0, 4, false, false, 1, false, 0), luzo::_rt::LuzoIllegalArgumentException);
    unsigned char lent[64] = {};
    // The array is on the stack, so it must be passed as not owned. The data length (10) and the
    // buffer length (64) are kept apart: the aligned size reports the whole buffer.
    aligned._setData(lent, 4096, 10, false, false, 1, false, sizeof(lent));
    EXPECT_EQ(aligned.getDataSizeAligned(), 64U);
    EXPECT_EQ(aligned.getDataSize(), 10U);
    EXPECT_EQ(aligned.getDataOffset(), 4096U);

    const unsigned char digest[3] = {1, 2, 3};
    plain.setFileHash(4, digest, 3);
    // Neither a null digest nor a zero size may disturb what is stored: algorithm 4 and its three
    // bytes must survive both calls.
    plain.setFileHash(5, nullptr, 3);
    plain.setFileHash(6, digest, 0);
    EXPECT_EQ(plain.getFileHashAlgorithm(), 4);
    ASSERT_EQ(plain.getFileHashSize(), 3U);
    EXPECT_EQ(std::memcmp(plain.getFileHashPtr(), digest, 3), 0);
    // One byte more than FILE_HASH_CAPACITY_, the smallest size that has to be refused.
    unsigned char tooLong[257] = {};
    EXPECT_THROW(plain.setFileHash(4, tooLong, sizeof(tooLong)), luzo::_rt::LuzoIllegalArgumentException);

    plain.setFin(77);
    EXPECT_TRUE(plain.hasFin());
    plain.clearFin();
    EXPECT_FALSE(plain.hasFin());
    EXPECT_EQ(plain.getFinFileSize(), 0U);
    plain.setSparseHoleAndDataOffset(512, 1024);
    EXPECT_EQ(plain.getSparseHole(), 512U);
    EXPECT_EQ(plain.getDataOffset(), 1024U);
}

TEST(KivdtDataChunkQueueTest, OneChunkMayCarryTheQueuePastItsCapacity) {
    KivdtDataChunkQueue queue;
    queue.setCapacity(100);
    EXPECT_EQ(queue.poll(), nullptr);
    // Room is judged by what is queued before the chunk: 0 is below 100, so 99 bytes enter; 99 is
    // still below 100, so 1000 more enter. At 1099 even one byte is refused.
    ASSERT_TRUE(queue.offer(new Chunk(99)));
    ASSERT_TRUE(queue.offer(new Chunk(1000)));
    EXPECT_EQ(queue.getCurrentBytes(), 1099U);
    // A refused chunk stays with the caller. The offers expected to fail therefore only lend the
    // pointer, and release() is used where the queue is expected to take it.
    std::unique_ptr<Chunk> refused(new Chunk(1));
    EXPECT_FALSE(queue.offer(refused.get()));
    delete queue.poll();
    EXPECT_FALSE(queue.offer(refused.get()));  // 1000 still queued
    delete queue.poll();
    EXPECT_TRUE(queue.offer(refused.release()));
    EXPECT_EQ(queue.size(), 1U);
    EXPECT_THROW(queue.offer(nullptr), luzo::_rt::LuzoNullPointerException);
    // What is still queued goes with the queue.
}

// Rings as the file queue does: the first chunk into an empty queue, the poll that makes room.
TEST(KivdtDataChunkQueueTest, HandOffsRingTheModuleOnTheOtherEnd) {
    KivdtDataChunkQueue queue;
    queue.setCapacity(100);
    _kiv::driver::KivdWakeup consumer, producer;
    queue.handOff().setConsumer(&consumer);
    queue.handOff().setProducer(&producer);
    EXPECT_EQ(queue.poll(), nullptr);
    // Only the first chunk meets an empty queue, so the consumer is rung once for the two. The
    // second enters because 60 is below 100, and the next offer is refused at 120.
    ASSERT_TRUE(queue.offer(new Chunk(60)));
    ASSERT_TRUE(queue.offer(new Chunk(60)));
    std::unique_ptr<Chunk> refused(new Chunk(1));
    EXPECT_FALSE(queue.offer(refused.get()));
    EXPECT_EQ(consumer.seen(), 1U);
    EXPECT_EQ(producer.seen(), 0U);
    // The refusal was marked at 120 bytes. This poll leaves 60, exactly half, which is already
    // enough to ring the producer.
    delete queue.poll();
    EXPECT_EQ(producer.seen(), 1U) << "room made";
    // The ring above used up the mark, so emptying the queue rings nobody.
    delete queue.poll();
    EXPECT_EQ(producer.seen(), 1U);
    EXPECT_EQ(consumer.seen(), 1U);
}

// A producer the queue turned away hears of room once: when half of what stood then has gone, or
// all of it. Told of every chunk taken, it came back for one chunk at a time.
TEST(KivdtDataChunkQueueTest, ARefusedProducerHearsOfRoomOnceHalfOfTheQueueHasGone) {
    struct Row {
        const char* what;
        std::vector<uint64_t> sizes;
        size_t pollsToRoom;
    };
    // Each row adds up to the capacity of 100, so the refusal is marked at 100 and the ring is due
    // at 50 or less. Ten equal chunks reach 50 at the fifth poll; 90 taken first leaves 10; with
    // 90 last the queue holds 95, then 90, and only the third poll gets below the mark.
    const Row rows[] = {
        {"ten equal chunks", std::vector<uint64_t>(10, 10), 5},
        {"a large chunk first", {90, 5, 5}, 1},
        {"a large chunk last", {5, 5, 90}, 3},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        KivdtDataChunkQueue queue;
        queue.setCapacity(100);
        _kiv::driver::KivdWakeup producer;
        queue.handOff().setProducer(&producer);
        // The second round shows that a new refusal sets a new mark after the first was used up.
        // The ring count is cumulative, hence the comparison with the round number.
        for (int round = 1; round <= 2; ++round) {
            for (const uint64_t size : row.sizes) {
                ASSERT_TRUE(queue.offer(new Chunk(size)));
            }
            std::unique_ptr<Chunk> refused(new Chunk(1));
            EXPECT_FALSE(queue.offer(refused.get()));
            for (size_t poll = 1; poll < row.pollsToRoom; ++poll) {
                delete queue.poll();
            }
            EXPECT_EQ(producer.seen(), static_cast<uint64_t>(round - 1)) << "told before half had gone";
            delete queue.poll();
            EXPECT_EQ(producer.seen(), static_cast<uint64_t>(round)) << "not told when half had gone";
            // Nobody was turned away since: the rest goes without a word.
            while (queue.size() != 0) {
                delete queue.poll();
            }
            EXPECT_EQ(producer.seen(), static_cast<uint64_t>(round));
        }
    }
}

// The budget is managed only in a serving daemon: a child of its own runs one.
TEST(KivdtDataChunkQueueTest, MemoryLimitBoundsTheQueueUnderItsMark) {
    using _kiv::_rt::KivSystem;
    // The child's verdict comes back only as its exit code, so the conditions are gathered in
    // flags rather than asserted inside it.
    const int code = kiv_testing::runInChild([] {
        KivSystem::__init(true);
        KivSystem::_setup(4, 0, false, 1, 1, false, false, false, false, "", "", 4000, false, 4, false, 8192, 8192);
        bool bounded = false;
        bool refusedOnce = false;
        {
            kiv_testing::KivpLogCapture capture;
            {
                KivdtDataChunkQueue queue;
                queue.setupMaxBufferSizeLimit(false, true, false, true, false);  // factor 2: 1000 bytes
                // The queue keeps its default capacity of 0x40000000 bytes, so only the memory
                // limit can refuse here. 999 is below 1000, so one more byte enters; at exactly
                // 1000 there is no room. Polling the 999 leaves 1 and the refused chunk fits.
                const bool first = queue.offer(new Chunk(999)) && queue.offer(new Chunk(1));
                std::unique_ptr<Chunk> refused(new Chunk(1));
                const bool full = !queue.offer(refused.get());
                delete queue.poll();
                bounded = first && full && queue.offer(refused.release());
            }
            refusedOnce =
                capture.contains("max_buffer_size_limit_more_than[data_chunk_queue.offer] not_satisfied (times 1)");
        }
        KivSystem::teardown();
        return bounded && refusedOnce ? 0 : 1;
    });
    EXPECT_EQ(code, 0);
}

TEST(KivdtDataChunkQueueTest, WaitForOfferWaitsTheDefaultOrUntilAPoll) {
    KivdtDataChunkQueue queue;
    queue.setCapacity(10);
    auto started = std::chrono::steady_clock::now();
    queue.waitForOffer(0);  // room: at once
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(10));

    // Ten bytes at a capacity of ten leave no room, since the queued bytes must be below the
    // capacity.
    ASSERT_TRUE(queue.offer(new Chunk(10)));
    started = std::chrono::steady_clock::now();
    queue.waitForOffer(0);
    const auto waited = std::chrono::steady_clock::now() - started;
    // The default wait is 16000 microseconds. The lower bound leaves a little slack for timer
    // precision, the upper one a lot for a busy machine.
    EXPECT_GE(waited, std::chrono::microseconds(15000));
    EXPECT_LT(waited, std::chrono::seconds(2));

    // A wait far longer than the test ends as soon as the consumer takes the chunk.
    std::atomic<bool> done {false};
    started = std::chrono::steady_clock::now();
    std::thread waiter([&] {
        queue.waitForOffer(60000000);
        done = true;
    });
    // It does not matter whether the poll comes before or during the wait: with room the wait
    // returns at once, otherwise the poll wakes it. Later polls return null, which delete accepts.
    while (!done) {
        delete queue.poll();
        std::this_thread::yield();
    }
    waiter.join();
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
}

TEST(KivdTransferIOManagedContextTest, BudgetPerPeriodOnSyntheticTime) {
    // The context takes its default clock, and the synthetic one drives it, so periods pass only
    // through advance().
    kiv_testing::KivpSyntheticClock clock;
    KivdTransferIOManagedContext context;
    EXPECT_FALSE(context.isBandwidthManaged());
    EXPECT_EQ(context.acquire(123456789), 123456789U);
    EXPECT_EQ(context.acquire(0), 0U);

    // 8000000 shifted right by 5 is 250000 bytes a period. After 200000 are granted, a request for
    // 100000 gets the remaining 50000, and the next gets 0.
    context.setBandwidthManagement(8000000);
    EXPECT_TRUE(context.isBandwidthManaged());
    EXPECT_EQ(context.acquire(200000), 200000U);
    EXPECT_EQ(context.acquire(100000), 50000U);
    EXPECT_EQ(context.acquire(1), 0U);
    // One microsecond short of the period nothing is granted; the period ends at exactly 250000,
    // and the new one grants its full budget but no more.
    clock.advance(249999);
    EXPECT_EQ(context.acquire(1), 0U);
    clock.advance(1);
    EXPECT_EQ(context.acquire(300000), 250000U);
    EXPECT_EQ(context.acquire(1), 0U);
    clock.advance(-1000000);  // a clock that went back ends the period too
    EXPECT_EQ(context.acquire(10), 10U);

    try {
        context.acquire(-1);
        ADD_FAILURE() << "accepted";
    } catch (const luzo::_rt::LuzoIllegalArgumentException& e) {
        EXPECT_NE(std::string(e.what()).find("Invalid acquiring request to consume transport."), std::string::npos);
    }
    // With a limit set, acquire() has to read the clock, and a failed reading reaches the caller
    // as an exception.
    clock.setFailing(true);
    EXPECT_THROW(context.acquire(1), luzo::_rt::LuzoStdException);
    clock.setFailing(false);

    // With the budget off, a request four times the former period's budget is granted whole.
    context.setBandwidthManagement(-1);
    EXPECT_EQ(context.acquire(1000000), 1000000U);
}

}  // namespace
