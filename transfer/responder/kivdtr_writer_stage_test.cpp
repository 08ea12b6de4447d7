#include "transfer/responder/kivdtr_writer_stage.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "foundation/rt/luzo_wake_batch.h"

namespace {

using _kiv::driver::transfer::responder::KivdtrWriterStage;

// A gate a job waits at until the test opens it.
class Gate {
public:
    void open() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            open_ = true;
        }
        condition_.notify_all();
    }
    void pass() {
        std::unique_lock<std::mutex> lock(mutex_);
        condition_.wait(lock, [this] { return open_; });
    }

private:
    std::mutex mutex_;
    std::condition_variable condition_;
    bool open_ = false;
};

TEST(KivdtrWriterStageTest, JobsRunInOrderOnAnotherThreadAndDrainWaitsForThem) {
    KivdtrWriterStage stage;
    stage.start();
    ASSERT_TRUE(stage.isRunning());
    std::vector<int> ran;
    std::thread::id where;
    Gate gate;
    stage.post([&] {
        gate.pass();
        where = std::this_thread::get_id();
        ran.push_back(0);
    }, "D/a");
    // As many as wait without holding the poster back.
    const int total = static_cast<int>(KivdtrWriterStage::CAPACITY_);
    for (int i = 1; i < total; ++i) {
        stage.post([&ran, i] { ran.push_back(i); }, i % 2 == 0 ? "D/b" : "");
    }
    // Held by the first job: every path posted stays held until its job has run.
    EXPECT_TRUE(stage.holds("D/a"));
    EXPECT_TRUE(stage.holds("D/b"));
    EXPECT_FALSE(stage.holds("D/c"));
    gate.open();
    stage.drain();
    ASSERT_EQ(ran.size(), static_cast<size_t>(total));
    for (int i = 0; i < total; ++i) {
        EXPECT_EQ(ran[i], i);
    }
    EXPECT_NE(where, std::this_thread::get_id());
    EXPECT_FALSE(stage.holds("D/a"));
    EXPECT_FALSE(stage.holds("D/b"));
    stage.stop();
    EXPECT_FALSE(stage.isRunning());
    // Not running: nothing to wait for.
    stage.drain();
}

TEST(KivdtrWriterStageTest, AWakeUpHeldByTheWriterIsRungBeforeItWaitsOrStops) {
    KivdtrWriterStage stage;
    stage.start();
    int ran = 0;
    {
        // The writer's thread holds its wake-ups while it works through a burst; the stage,
        // asleep by now, gets its wake-up when the writer waits for it.
        ::luzo::_rt::LuzoWakeBatch::Scope burst;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        stage.post([&ran] { ++ran; }, "x");
        stage.drain();
        EXPECT_EQ(ran, 1);
        EXPECT_FALSE(stage.holds("x"));
        stage.post([&ran] { ++ran; }, "");
    }
    // Stopping runs what is still posted.
    stage.stop();
    EXPECT_EQ(ran, 2);
}

TEST(KivdtrWriterStageTest, APostWaitsWhileTheStageIsFull) {
    KivdtrWriterStage stage;
    stage.start();
    Gate gate;
    std::atomic<size_t> posted {0};
    std::atomic<size_t> ran {0};
    const size_t total = KivdtrWriterStage::CAPACITY_ + 3;
    std::thread writer([&] {
        stage.post([&] {
            gate.pass();
            ++ran;
        }, "");
        ++posted;
        for (size_t i = 1; i < total; ++i) {
            stage.post([&ran] { ++ran; }, "");
            ++posted;
        }
    });
    // The first job runs and waits; behind it no more than the capacity.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_LE(posted.load(), KivdtrWriterStage::CAPACITY_ + 1);
    gate.open();
    writer.join();
    stage.drain();
    EXPECT_EQ(posted.load(), total);
    EXPECT_EQ(ran.load(), total);
}

}  // namespace
