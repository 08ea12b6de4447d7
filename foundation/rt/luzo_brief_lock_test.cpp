#include "foundation/rt/luzo_brief_lock.h"

#include <gtest/gtest.h>

#include <mutex>
#include <thread>
#include <vector>

namespace {

// Threads that meet on the lock, spinning or blocking, still take turns: no increment is lost;
// half of them hold it through the std::unique_lock form.
TEST(LuzoBriefLock, ThreadsThatMeetTakeTurns) {
    std::mutex mutex;
    long counter = 0;
    constexpr int THREADS = 6;
    constexpr int ROUNDS = 20000;
    std::vector<std::thread> threads;
    for (int t = 0; t < THREADS; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < ROUNDS; ++i) {
                if (t % 2 == 0) {
                    const luzo::_rt::LuzoBriefLock lock(mutex);
                    counter = counter + 1;
                } else {
                    const std::unique_lock<std::mutex> lock = luzo::_rt::LuzoBriefLock::unique(mutex);
                    counter = counter + 1;
                }
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(counter, static_cast<long>(THREADS) * ROUNDS);
    // Released at the end of each scope: the mutex is free again.
    EXPECT_TRUE(mutex.try_lock());
    mutex.unlock();
}

}  // namespace
