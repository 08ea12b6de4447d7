/*
 * Drives a real worker thread through KivuThreadManager and checks start, stop, join, teardown and
 * destruction by their effects. Worker polls either the manager's stop flag or its own released
 * flag, so a test decides when the thread may end. Where the outcome can't be seen from outside, a
 * LogRecorder counts the manager's log lines instead. Each test must have the thread finished
 * before its Worker is destroyed, since the thread runs on that object.
 */
#include "runtime/util/kivu_thread_manager.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include "foundation/rt/exceptions.h"
#include "runtime/log_recorder_test.h"

namespace {

using _kiv::util::KivuThreadManager;
using kiv_runtime_testing::LogRecorder;

constexpr const char* NAME = "_kiv::util::KivuThreadManagerTest_thread";

// Loops until the manager's stop flag is set (or until released, when told to end by itself).
class Worker : public luzo::_rt::LuzoRunnable {
public:
    explicit Worker(KivuThreadManager& manager, bool waitForStop = true) : manager_(manager), waitForStop_(waitForStop) {}
    void run() override {
        ++runs;
        // With waitForStop the loop ends only through the manager's flag; otherwise it ignores
        // that flag and ends only once released is set.
        while (waitForStop_ ? !manager_.isStop() : !released.load()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        if (tearDownItself) {
            manager_.teardown();
            sawStopAfterOwnTeardown = manager_.isStop();
        }
    }
    std::atomic<int> runs{0};
    std::atomic<bool> released{false};
    // Plain bool read by the worker thread, so it must be set before start().
    bool tearDownItself = false;
    std::atomic<bool> sawStopAfterOwnTeardown{false};

private:
    KivuThreadManager& manager_;
    bool waitForStop_;
};

TEST(KivuThreadManagerTest, ConcurrentJoinsJoinOnce) {
    LogRecorder log;
    KivuThreadManager manager;
    Worker worker(manager, false);
    manager.start(&worker, NAME);
    std::thread a([&] { manager.join(); });
    std::thread b([&] { manager.join(); });
    // Gives both joiners time to enter join() while the worker is still held, so that the two
    // calls overlap.
    std::this_thread::sleep_for(std::chrono::milliseconds(40));
    worker.released = true;
    a.join();
    b.join();
    // One caller does the real join and logs it once, yet both calls run to completion, hence two
    // "join done" lines.
    EXPECT_EQ(log.count("join joined ("), 1u);
    EXPECT_GE(log.count("try_join no join ("), 1u);
    EXPECT_EQ(log.count("join done ("), 2u);
    EXPECT_EQ(worker.runs.load(), 1);
}

TEST(KivuThreadManagerTest, TeardownFromTheManagedThreadReturns) {
    KivuThreadManager manager;
    Worker worker(manager, false);
    worker.tearDownItself = true;
    manager.start(&worker, NAME);
    worker.released = true;
    manager.join();
    EXPECT_TRUE(worker.sawStopAfterOwnTeardown.load());
    EXPECT_TRUE(manager.isStop());
}

TEST(KivuThreadManagerTest, AManagerRunsOneThreadInItsLife) {
    KivuThreadManager manager;
    Worker worker(manager);
    // A refused null runnable doesn't use up the manager's single start: the start below still
    // succeeds.
    EXPECT_THROW(manager.start(nullptr, NAME), luzo::_rt::LuzoNullPointerException);
    manager.stop();  // before start: nothing to stop
    EXPECT_FALSE(manager.isStop());
    manager.start(&worker, NAME);
    EXPECT_THROW(manager.start(&worker, NAME), luzo::_rt::LuzoIllegalStateException);
    manager.teardown();
    EXPECT_THROW(manager.start(&worker, NAME), luzo::_rt::LuzoIllegalStateException);
    EXPECT_EQ(worker.runs.load(), 1);
    manager.teardown();  // joined already: only the no-join line
}

TEST(KivuThreadManagerTest, DestroyingAnUnjoinedManagerWarnsAndWaits) {
    struct Case {
        bool joinFirst;
        size_t warnings;
    } cases[] = {{false, 1}, {true, 0}};
    for (const Case& c : cases) {
        LogRecorder log;
        // Declared outside the inner block so that the runnable outlives the manager, whose
        // destructor has to wait for the thread.
        std::unique_ptr<Worker> worker;
        {
            auto manager = std::make_unique<KivuThreadManager>();
            worker = std::make_unique<Worker>(*manager);
            manager->start(worker.get(), NAME);
            if (c.joinFirst) {
                manager->teardown();
            }
            manager.reset();
        }
        EXPECT_EQ(log.count("Unexpected hang up might happen on a process during a thread joining (pid=",
                            LUZO_LOG_LEVEL_WARN),
                  c.warnings);
        if (c.warnings > 0) {
            EXPECT_EQ(log.count(std::string("thread=") + NAME + ")."), 1u);
        }
        EXPECT_EQ(worker->runs.load(), 1);
    }
}

TEST(KivuThreadManagerTest, JoinOfAnIdleManagerOnlyLogs) {
    LogRecorder log;
    KivuThreadManager manager;
    manager.join();
    manager.teardown();
    // One line comes from join() and one from teardown(); the stop flag stays false because no
    // thread was ever started.
    EXPECT_EQ(log.count("try_join no join (", LUZO_LOG_LEVEL_DEBUG), 2u);
    EXPECT_FALSE(manager.isStop());
}

}  // namespace
