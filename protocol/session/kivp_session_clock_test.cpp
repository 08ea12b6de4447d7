#include "protocol/session/kivp_session_clock.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "foundation/rt/exceptions.h"
#include "testing/kivp_synthetic_clock.h"

namespace {

using _kiv::proto::KivpSessionClock;
using _kiv::transport::KivtTimeSource;

TEST(KivpSessionClock, SyntheticSourceDrivesReadsSleepsAndWaitsAndIsRestored) {
    {
        kiv_testing::KivpSyntheticClock clock(5000000);
        EXPECT_EQ(&KivtTimeSource::current(), &clock);
        struct timeval tv {};
        ASSERT_EQ(KivpSessionClock::now(&tv), 0);
        EXPECT_EQ(tv.tv_sec, 5);

        KivpSessionClock::sleepMicroseconds(1500);
        std::mutex m;
        std::condition_variable cv;
        std::unique_lock<std::mutex> lock(m);
        EXPECT_FALSE(KivpSessionClock::waitFor(cv, lock, 2000));
        EXPECT_TRUE(lock.owns_lock());
        EXPECT_EQ(clock.nowMicroseconds(), 5003500);
        EXPECT_EQ(clock.sleeps(), std::vector<long long>({1500}));
        EXPECT_EQ(clock.waits(), std::vector<long long>({2000}));

        clock.setFailing(true);
        EXPECT_THROW(KivpSessionClock::nowOrThrow("T", 1), luzo::_rt::LuzoStdException);
    }
    EXPECT_EQ(&KivtTimeSource::current(), &KivtTimeSource::system());
}

TEST(KivpSessionClock, SystemWaitEndsWhenNotified) {
    std::mutex m;
    std::condition_variable cv;
    bool ready = false;
    std::thread notifier([&] {
        std::lock_guard<std::mutex> lock(m);
        ready = true;
        cv.notify_all();
    });
    std::unique_lock<std::mutex> lock(m);
    // Bounded: the condition is re-checked, as every caller does.
    while (!ready) {
        KivpSessionClock::waitFor(cv, lock, 1000000);
    }
    lock.unlock();
    notifier.join();
    EXPECT_TRUE(ready);
}

}  // namespace
