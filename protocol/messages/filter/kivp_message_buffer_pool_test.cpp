#include "protocol/messages/filter/kivp_message_buffer_pool.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

using _kiv::proto::msg::filter::KivpMessageBufferPool;

bool allZero(const void* block, size_t length) {
    const auto* bytes = static_cast<const uint8_t*>(block);
    for (size_t i = 0; i < length; ++i) {
        if (bytes[i] != 0) {
            return false;
        }
    }
    return true;
}

// A block handed back is wiped and serves the next request of its size; the pool never takes new
// memory for a kept-only request, keeps small blocks out, and gives no far larger block than asked.
TEST(KivpMessageBufferPoolTest, ReleasedBlocksAreWipedAndReused) {
    KivpMessageBufferPool pool;
    size_t capacity = 0;
    EXPECT_EQ(nullptr, pool.acquireKept(1 << 20, &capacity)) << "nothing kept yet, nothing new taken";

    void* block = pool.acquire((1 << 20) + 40, &capacity);
    ASSERT_NE(nullptr, block);
    EXPECT_GE(capacity, (1u << 20) + 40);
    std::memset(block, 0xA5, capacity);
    pool.release(block, capacity);
    EXPECT_EQ(1u, pool._kept_blocks());
    EXPECT_EQ(capacity, pool._kept_bytes());

    size_t again = 0;
    void* reused = pool.acquireKept((1 << 20) + 10, &again);
    EXPECT_EQ(block, reused);
    EXPECT_EQ(capacity, again);
    EXPECT_TRUE(allZero(reused, again)) << "a block that held plaintext comes back wiped";
    EXPECT_EQ(0u, pool._kept_blocks());

    pool.release(reused, again);
    size_t smallCapacity = 0;
    void* other = pool.acquire(64 * 1024, &smallCapacity);
    EXPECT_NE(reused, other) << "a 1 MiB block does not serve a 64 KiB request";
    EXPECT_EQ(1u, pool._kept_blocks());
    pool.release(other, smallCapacity);
    pool._clear();

    void* small = pool.acquire(100, &again);
    ASSERT_NE(nullptr, small);
    pool.release(small, again);
    EXPECT_EQ(0u, pool._kept_blocks()) << "small blocks go back to the heap";
    pool._clear();
    EXPECT_EQ(0u, pool._kept_bytes());
}

// Of kept blocks of one size the one handed back last serves first, whatever was taken between.
TEST(KivpMessageBufferPoolTest, TheBlockHandedBackLastServesFirst) {
    KivpMessageBufferPool pool;
    std::vector<std::pair<void*, size_t>> blocks;
    for (int i = 0; i < 4; ++i) {
        size_t capacity = 0;
        blocks.emplace_back(pool.acquire(256 * 1024, &capacity), capacity);
        ASSERT_NE(nullptr, blocks.back().first);
    }
    for (const auto& [block, capacity] : blocks) {
        pool.release(block, capacity);
    }
    size_t capacity = 0;
    void* first = pool.acquireKept(256 * 1024, &capacity);
    EXPECT_EQ(blocks[3].first, first);
    void* second = pool.acquireKept(256 * 1024, &capacity);
    EXPECT_EQ(blocks[2].first, second);
    pool.release(first, blocks[3].second);
    EXPECT_EQ(blocks[3].first, pool.acquireKept(256 * 1024, &capacity));
    EXPECT_EQ(blocks[1].first, pool.acquireKept(256 * 1024, &capacity));
    EXPECT_EQ(blocks[0].first, pool.acquireKept(256 * 1024, &capacity));
    EXPECT_EQ(0u, pool._kept_blocks());
    for (const auto& [block, length] : blocks) {
        std::free(block);
    }
}

// Each request takes the smallest kept block that fits, whatever order the sizes came back in,
// and none far larger than asked for.
TEST(KivpMessageBufferPoolTest, TheSmallestFittingSizeServes) {
    KivpMessageBufferPool pool;
    const size_t sizes[] = {96 * 1024, 1 << 20, 64 * 1024, 256 * 1024};
    std::vector<std::pair<void*, size_t>> blocks;
    for (size_t size : sizes) {
        size_t capacity = 0;
        blocks.emplace_back(pool.acquire(size, &capacity), capacity);
        ASSERT_NE(nullptr, blocks.back().first);
    }
    for (const auto& [block, capacity] : blocks) {
        pool.release(block, capacity);
    }
    struct Case {
        size_t asked;
        size_t served;  // 0: none kept fits
    };
    const Case cases[] = {
        {60 * 1024, 64 * 1024}, {70 * 1024, 96 * 1024}, {90 * 1024, 0},  // 256 KiB is far larger
        {200 * 1024, 256 * 1024}, {300 * 1024, 0}, {1 << 20, 1 << 20}, {(1 << 20) + 1, 0},
    };
    for (const Case& c : cases) {
        size_t capacity = 0;
        void* got = pool.acquireKept(c.asked, &capacity);
        if (c.served == 0) {
            EXPECT_EQ(nullptr, got) << c.asked;
            continue;
        }
        ASSERT_NE(nullptr, got) << c.asked;
        EXPECT_EQ(c.served, capacity) << c.asked;
        std::free(got);
    }
    EXPECT_EQ(0u, pool._kept_blocks());
    EXPECT_EQ(0u, pool._kept_bytes());
}

// A connection's stage queues each hold up to 16 MiB; when three of them run full of 64 KiB
// messages and drain, every block comes back to be kept, so none is taken fresh from the kernel
// on the next pass.
TEST(KivpMessageBufferPoolTest, KeepsWhatFullStageQueuesHold) {
    KivpMessageBufferPool pool;
    const size_t count = 3 * (16u << 20) / (64 * 1024);
    std::vector<std::pair<void*, size_t>> blocks;
    for (size_t i = 0; i < count; ++i) {
        size_t capacity = 0;
        blocks.emplace_back(pool.acquire(64 * 1024, &capacity), capacity);
        ASSERT_NE(nullptr, blocks.back().first);
    }
    for (const auto& [block, capacity] : blocks) {
        pool.release(block, capacity, false);
    }
    EXPECT_EQ(count, pool._kept_blocks());
}

TEST(KivpMessageBufferPoolTest, KeepsNoMoreThanItsBounds) {
    KivpMessageBufferPool pool;
    std::vector<std::pair<void*, size_t>> blocks;
    for (size_t i = 0; i < KivpMessageBufferPool::MAX_BLOCKS_ + 4; ++i) {
        size_t capacity = 0;
        void* block = pool.acquire(KivpMessageBufferPool::MIN_POOLED_, &capacity);
        ASSERT_NE(nullptr, block);
        blocks.emplace_back(block, capacity);
    }
    for (const auto& b : blocks) {
        pool.release(b.first, b.second);
    }
    EXPECT_EQ(KivpMessageBufferPool::MAX_BLOCKS_, pool._kept_blocks());

    KivpMessageBufferPool big;
    const size_t huge = KivpMessageBufferPool::MAX_BYTES_ / 2 + 1;
    size_t c1 = 0;
    size_t c2 = 0;
    void* a = big.acquire(huge, &c1);
    void* b = big.acquire(huge, &c2);
    ASSERT_NE(nullptr, a);
    ASSERT_NE(nullptr, b);
    big.release(a, c1);
    big.release(b, c2);
    EXPECT_EQ(1u, big._kept_blocks()) << "the bytes kept stay within the bound";
    EXPECT_LE(big._kept_bytes(), KivpMessageBufferPool::MAX_BYTES_);
    big.release(nullptr, 100);  // ignored
}

}  // namespace
