/*
 * Checks the test helpers: temporary directory removal, output capture across stdio, iostreams and
 * raw writes, and forking beside a busy thread. That thread stays alive, spinning and then asleep,
 * until the child has returned.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <mutex>
#include <thread>

#include "testing/capture_output.h"
#include "testing/kiv_fork.h"
#include "testing/temp_dir.h"

namespace {

TEST(TempDirTest, WritesReadsAndRemovesEverything) {
    // Outlives tmp, whose destructor must have run before the final check.
    std::string root;
    {
        kiv_testing::TempDir tmp;
        root = tmp.path();
        std::string f = tmp.write("a/b/c.txt", "hello");
        EXPECT_EQ(kiv_testing::TempDir::read(f), "hello");
        // A read-only folder must not keep the tree from being removed.
        std::filesystem::permissions(tmp.file("a"), std::filesystem::perms::owner_read |
                                                        std::filesystem::perms::owner_exec);
    }
    EXPECT_FALSE(std::filesystem::exists(root));
}

TEST(CaptureTest, SeesStdioIostreamsAndRawWrites) {
    kiv_testing::CaptureStdio cap;
    std::printf("one ");
    // cout shares stdout's buffer by default, so this flush also pushes out printf's text ahead of
    // the raw write, which bypasses buffering.
    std::cout << "two " << std::flush;
    ssize_t n = ::write(1, "three", 5);
    ASSERT_EQ(n, 5);
    std::fprintf(stderr, "err");
    cap.finish();
    EXPECT_EQ(cap.out, "one two three");
    EXPECT_EQ(cap.err, "err");
}

// A thread that runs (as one inside the allocator may) holds a fork back until it sleeps; the
// child then allocates freely.
TEST(ForkTest, AForkWaitsWhileAnotherThreadRunsAndItsChildCanAllocate) {
    std::atomic<bool> running{true};
    std::mutex lock;
    std::condition_variable cv;
    bool done = false;
    std::thread busy([&] {
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
        volatile unsigned long spins = 0;
        while (std::chrono::steady_clock::now() < until) {
            spins = spins + 1;
        }
        // Cleared just before the thread sleeps; still true after runInChild means the fork did
        // not wait out the 300 ms.
        running = false;
        std::unique_lock<std::mutex> g(lock);
        cv.wait(g, [&] { return done; });
    });
    const int code = kiv_testing::runInChild([] {
        std::string grown;
        for (int i = 0; i < 10000; ++i) {
            grown += std::to_string(i);
        }
        // The numbers 0 to 9999 give 10 + 180 + 2700 + 36000 = 38890 characters, so the child
        // returns 7.
        return grown.size() > 1000 ? 7 : 1;
    });
    EXPECT_FALSE(running) << "the fork did not wait for the running thread";
    EXPECT_EQ(7, code);
    {
        // Set under the lock so the waiter cannot miss it between testing done and blocking.
        std::lock_guard<std::mutex> g(lock);
        done = true;
    }
    cv.notify_all();
    busy.join();
}

}  // namespace
