#include "transport/kivt_throughput.h"

#include <gtest/gtest.h>

#include <thread>

#include "foundation/rt/exceptions.h"
#include "transport/kivt_bandwidth_manager.h"

namespace {

using _kiv::transport::KivtBandwidthManagedChannelContext;
using _kiv::transport::KivtBandwidthManager;
using _kiv::transport::KivtThroughput;
using _kiv::transport::KivtThroughputQueue;

struct timeval fakeNow;

int fakeClock(struct timeval* tv) {
    *tv = fakeNow;
    return 0;
}

void advance(long usec) {
    fakeNow.tv_usec += usec;
    fakeNow.tv_sec += fakeNow.tv_usec / 1000000;
    fakeNow.tv_usec %= 1000000;
}

class ThroughputTest : public ::testing::Test {
protected:
    void SetUp() override {
        fakeNow.tv_sec = 7000;
        fakeNow.tv_usec = 0;
    }

    // One sample per 250 ms; the clock stops at the last one.
    static void addSamples(KivtThroughputQueue& queue, int count, int64_t bytes) {
        for (int i = 0; i < count; ++i) {
            if (i > 0) {
                advance(250000);
            }
            queue.addBytesTransfered(bytes);
        }
    }
};

TEST_F(ThroughputTest, InitRefusesAnIntervalThatDoesNotDivideTenSeconds) {
    KivtThroughputQueue queue(&fakeClock);
    EXPECT_THROW(queue.init(300000), luzo::_rt::LuzoIllegalArgumentException);
    EXPECT_THROW(queue.init(0), luzo::_rt::LuzoIllegalArgumentException);
    queue.init(250000);
    EXPECT_EQ(queue.getSize(), 40);
}

TEST_F(ThroughputTest, EmptyQueueAndEmptyWindow) {
    KivtThroughputQueue queue(&fakeClock);
    queue.init(250000);
    bool complete = true;
    EXPECT_EQ(queue.getThroughput(3000000, &complete), 0.0);
    EXPECT_FALSE(complete);
    complete = false;
    EXPECT_EQ(queue.getThroughput(0, &complete), 0.0);
    EXPECT_TRUE(complete);
    EXPECT_EQ(queue.getThroughput(1000, nullptr), 0.0);
}

// The walk never reads the oldest slot: thirteen samples cover three seconds with twelve, twelve
// samples only reach eleven.
TEST_F(ThroughputTest, ThreeSecondWindowOverThirteenAndTwelveSamples) {
    struct Case {
        int samples;
        bool complete;
    };
    for (const Case& c : {Case {13, true}, Case {12, false}}) {
        SCOPED_TRACE(c.samples);
        fakeNow = {7000, 0};
        KivtThroughputQueue queue(&fakeClock);
        queue.init(250000);
        addSamples(queue, c.samples, 1000000);
        bool complete = !c.complete;
        EXPECT_DOUBLE_EQ(queue.getThroughput(3000000, &complete), 32000000.0);
        EXPECT_EQ(complete, c.complete);
    }
}

TEST_F(ThroughputTest, SamplesOlderThanTheWindowCountDownButAddNothing) {
    KivtThroughputQueue queue(&fakeClock);
    queue.init(250000);
    addSamples(queue, 10, 5000000);
    advance(5000000);
    addSamples(queue, 4, 1000000);
    bool complete = false;
    // Only the four recent samples count: 4,000,000 bytes over one second of samples.
    EXPECT_DOUBLE_EQ(queue.getThroughput(3000000, &complete), 32000000.0);
    EXPECT_TRUE(complete);
}

TEST_F(ThroughputTest, FullRingKeepsTheNewestSamples) {
    KivtThroughputQueue queue(&fakeClock);
    queue.init(250000);
    addSamples(queue, 40, 9000000);
    advance(250000);
    addSamples(queue, 30, 1000000);
    bool complete = false;
    // Thirty-nine slots are readable once the ring has wrapped: the window of 9.75 s is complete
    // and holds 30 newer samples and nine of the old ones, of which only those inside it count.
    const double rate = queue.getThroughput(9750000, &complete);
    EXPECT_TRUE(complete);
    EXPECT_GT(rate, 32000000.0);
    EXPECT_DOUBLE_EQ(queue.getThroughput(3000000, &complete), 32000000.0);
    EXPECT_TRUE(complete);
    bool longer = true;
    queue.getThroughput(10000000, &longer);
    EXPECT_FALSE(longer);
}

TEST_F(ThroughputTest, SampleIsInPeriodBetweenNowLessPeriodAndNow) {
    KivtThroughput sample(&fakeClock);
    EXPECT_EQ(sample.getBytesTransfered(), -1);
    sample.update(250000, 42);
    EXPECT_EQ(sample.getInterval(), 250000);
    EXPECT_EQ(sample.getBytesTransfered(), 42);
    struct timeval now = fakeNow;
    EXPECT_TRUE(sample.isInPeriod(&now, 0));
    now.tv_sec += 3;
    EXPECT_TRUE(sample.isInPeriod(&now, 3000000));
    EXPECT_FALSE(sample.isInPeriod(&now, 2999999));
    now.tv_sec -= 4;
    EXPECT_FALSE(sample.isInPeriod(&now, 3000000));
    EXPECT_FALSE(sample.isInPeriod(nullptr, 3000000));
}

class ContextThroughputTest : public ThroughputTest {
protected:
    void SetUp() override {
        ThroughputTest::SetUp();
        KivtBandwidthManager::_clock = &fakeClock;
    }
    void TearDown() override { KivtBandwidthManager::_clock = nullptr; }
};

TEST_F(ContextThroughputTest, EachFinishedIntervalBecomesOneSample) {
    KivtBandwidthManagedChannelContext context;
    bool complete = true;
    EXPECT_EQ(context.getThroughput(3000000, &complete), 0.0);
    EXPECT_FALSE(complete);
    // The first grant opens the first interval; each later one closes the interval before it.
    for (int i = 0; i < 13; ++i) {
        if (i > 0) {
            advance(250000);
        }
        EXPECT_EQ(context.acquire(1000000), 1000000);
    }
    EXPECT_DOUBLE_EQ(context.getThroughput(3000000, &complete), 32000000.0);
    EXPECT_TRUE(complete);
}

TEST_F(ContextThroughputTest, GrantsWithinOneIntervalAddUpToOneSample) {
    KivtBandwidthManagedChannelContext context;
    context.setBandwidthManagement(100000000);
    for (int interval = 0; interval < 2; ++interval) {
        for (int i = 0; i < 4; ++i) {
            context.acquire(1000000);
        }
        advance(250000);
        EXPECT_EQ(context.acquire(0), 0);
    }
    bool complete = false;
    // 3,125,000 bytes granted per 250 ms interval: the limit of 100 Mbit/s.
    EXPECT_DOUBLE_EQ(context.getThroughput(250000, &complete), 100000000.0);
    EXPECT_TRUE(complete);
}

// A context without a limit takes no mutex for its grants, but a limited parent still cuts them
// and the interval still samples what was granted.
TEST_F(ContextThroughputTest, UnlimitedChildIsCutByItsLimitedParentAndSamplesItsGrants) {
    KivtBandwidthManagedChannelContext parent;
    parent.setBandwidthManagement(16000);  // 500 bytes per interval
    KivtBandwidthManagedChannelContext child;
    child.setParentBandwidthManagement(&parent);
    EXPECT_EQ(child.acquire(1000), 500);
    EXPECT_EQ(child.acquire(1000), 0);
    advance(250000);
    EXPECT_EQ(child.acquire(1000), 0);  // the parent refills at this grant, lazily
    EXPECT_EQ(child.acquire(1000), 500);
    advance(250000);
    EXPECT_EQ(child.acquire(0), 0);
    EXPECT_EQ(child._lastIntervalAcquired(), 500);
    bool complete = false;
    EXPECT_DOUBLE_EQ(child.getThroughput(250000, &complete), 16000.0);
}

// Grants from two threads at once on the real clock: each is whole, whatever interval it lands in.
TEST(ContextConcurrency, UnlimitedGrantsFromTwoThreadsAreWhole) {
    KivtBandwidthManagedChannelContext parent;
    KivtBandwidthManagedChannelContext child;
    child.setParentBandwidthManagement(&parent);
    auto grant = [&] {
        int64_t total = 0;
        for (int i = 0; i < 50000; ++i) {
            total += child.acquire(3);
        }
        return total;
    };
    int64_t first = 0;
    std::thread other([&] { first = grant(); });
    const int64_t second = grant();
    other.join();
    EXPECT_EQ(first, 150000);
    EXPECT_EQ(second, 150000);
}

}  // namespace
