#include "foundation/rt/luzo_block_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#endif

namespace {

using luzo::_rt::LuzoBlockPool;

// Freed blocks are kept up to the bound and handed out again, the last given first; beyond the
// bound they go back to the allocator.
TEST(LuzoBlockPool, KeepsFreedBlocksUpToItsBoundAndReusesThem) {
    LuzoBlockPool pool(2048, 2);
    void* a = pool.take();
    void* b = pool.take();
    void* c = pool.take();
    std::memset(a, 1, pool.blockSize());
    pool.give(a);
    pool.give(b);
    pool.give(c);
    EXPECT_EQ(pool.kept(), 2u);
    EXPECT_EQ(pool.take(), b);
    EXPECT_EQ(pool.take(), a);
    EXPECT_EQ(pool.kept(), 0u);
    pool.give(nullptr);
    EXPECT_EQ(pool.kept(), 0u);
    pool.give(a);
    pool.give(b);
}

#if defined(__SANITIZE_ADDRESS__)
// A block in the pool cannot be touched unnoticed: it is poisoned until it is taken again.
TEST(LuzoBlockPool, AKeptBlockIsPoisonedUntilTakenAgain) {
    LuzoBlockPool pool(256, 4);
    void* block = pool.take();
    EXPECT_EQ(__asan_region_is_poisoned(block, 256), nullptr);
    pool.give(block);
    EXPECT_NE(__asan_region_is_poisoned(block, 256), nullptr);
    EXPECT_EQ(pool.take(), block);
    EXPECT_EQ(__asan_region_is_poisoned(block, 256), nullptr);
    pool.give(block);
}
#endif

// The way it is used: one thread makes, another deletes.
TEST(LuzoBlockPool, BlocksTakenOnOneThreadAndGivenOnAnother) {
    LuzoBlockPool pool(1500, 64);
    constexpr int COUNT = 20000;
    std::vector<std::atomic<void*>> slots(256);
    for (auto& slot : slots) {
        slot.store(nullptr);
    }
    std::thread deleter([&] {
        int given = 0;
        while (given < COUNT) {
            for (auto& slot : slots) {
                void* block = slot.exchange(nullptr);
                if (block != nullptr) {
                    EXPECT_EQ(static_cast<unsigned char*>(block)[1499], 0xAB);
                    pool.give(block);
                    ++given;
                }
            }
        }
    });
    int made = 0;
    while (made < COUNT) {
        for (auto& slot : slots) {
            if (made < COUNT && slot.load() == nullptr) {
                void* block = pool.take();
                std::memset(block, 0xAB, 1500);
                slot.store(block);
                ++made;
            }
        }
    }
    deleter.join();
    EXPECT_LE(pool.kept(), 64u);
}

}  // namespace

namespace {

struct PooledEntry : luzo::_rt::LuzoPooledBlocks<PooledEntry> {
    virtual ~PooledEntry() = default;
    char bytes[3000] = {};
};

struct LargerEntry : PooledEntry {
    char more[100] = {};
};

// An entry of the class itself reuses a freed block; a subclass of another size, deleted through
// the base, goes to the allocator with its own size, never into the pool (the sanitizer also
// reports a size mismatch).
TEST(LuzoPooledBlocks, TheClassReusesItsBlocksAndASubclassGoesToTheAllocator) {
    PooledEntry* first = new PooledEntry;
    delete first;
    PooledEntry* again = new PooledEntry;
    EXPECT_EQ(again, first);
    PooledEntry* larger = new LargerEntry;
    delete again;
    delete larger;
    // The pool hands out the last block given to it: the class's own, not the subclass's.
    PooledEntry* third = new PooledEntry;
    EXPECT_EQ(third, first);
    delete third;
}

}  // namespace
