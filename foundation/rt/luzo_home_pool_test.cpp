#include "foundation/rt/luzo_home_pool.h"

#include <gtest/gtest.h>

#include <cstring>
#include <thread>
#include <vector>

namespace {

using luzo::_rt::LuzoHomePool;

// A block goes back to the thread that made it, whichever thread frees it, and that thread's next
// block is made in it; other sizes are the allocator's and leave the pool as it was.
// Each test makes its blocks on a thread of its own, whose pool no earlier test filled.
void onAThreadOfItsOwn(void (*body)()) { std::thread(body).join(); }

TEST(LuzoHomePool, ABlockFreedAnywhereGoesBackToItsMakerForItsNextBlock) {
    onAThreadOfItsOwn([] {
        static LuzoHomePool pool(48);
        EXPECT_EQ(pool.heldByThisThread(), 0u);
        void* first = pool.allocate(48);
        void* second = pool.allocate(48);
        std::memset(first, 0xA5, 48);
        std::memset(second, 0x5A, 48);
        std::thread([first] { LuzoHomePool::release(first); }).join();
        EXPECT_EQ(pool.heldByThisThread(), 1u) << "freed on another thread, kept for its maker";
        LuzoHomePool::release(second);
        EXPECT_EQ(pool.heldByThisThread(), 2u) << "freed where it was made";
        void* again = pool.allocate(48);
        void* againToo = pool.allocate(48);
        EXPECT_TRUE((again == first && againToo == second) || (again == second && againToo == first));
        EXPECT_EQ(pool.heldByThisThread(), 0u);

        void* other = pool.allocate(64);
        LuzoHomePool::release(other);
        EXPECT_EQ(pool.heldByThisThread(), 0u) << "a block of another size is the allocator's";
        LuzoHomePool::release(nullptr);
        LuzoHomePool::release(again);
        LuzoHomePool::release(againToo);
    });
}

// Blocks made by a thread that has ended are freed when they come back, and a later thread takes
// its pool over; many threads freeing at once into one maker lose no block.
TEST(LuzoHomePool, BlocksOfAnEndedThreadAreFreedAndManyFreeingThreadsLoseNone) {
    onAThreadOfItsOwn([] {
        static LuzoHomePool pool(24);
        std::vector<void*> made;
        std::thread([&] {
            for (int i = 0; i < 8; ++i) {
                made.push_back(pool.allocate(24));
            }
        }).join();
        for (void* block : made) {
            LuzoHomePool::release(block);
        }
        std::thread([] {
            void* block = pool.allocate(24);
            LuzoHomePool::release(block);
            EXPECT_EQ(pool.heldByThisThread(), 1u);
        }).join();

        constexpr int FREEING = 4;
        constexpr int EACH = 500;
        std::vector<void*> blocks;
        for (int i = 0; i < FREEING * EACH; ++i) {
            blocks.push_back(pool.allocate(24));
        }
        std::vector<std::thread> threads;
        for (int t = 0; t < FREEING; ++t) {
            threads.emplace_back([&, t] {
                for (int i = t * EACH; i < (t + 1) * EACH; ++i) {
                    LuzoHomePool::release(blocks[static_cast<size_t>(i)]);
                }
            });
        }
        for (std::thread& thread : threads) {
            thread.join();
        }
        EXPECT_EQ(pool.heldByThisThread(), static_cast<size_t>(FREEING * EACH));
        for (int i = 0; i < FREEING * EACH; ++i) {
            blocks[static_cast<size_t>(i)] = pool.allocate(24);
        }
        EXPECT_EQ(pool.heldByThisThread(), 0u);
        for (void* block : blocks) {
            LuzoHomePool::release(block);
        }
    });
}

}  // namespace
