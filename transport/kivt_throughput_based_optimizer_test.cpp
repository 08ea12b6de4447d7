/*
 * Drives the optimizer with a hand-moved clock and made-up throughput values, then checks the
 * sizes it proposes. The fixture sets up both kinds, and its step helper plays one full round:
 * report the sizes, let six seconds pass, give a measurement and ask for a decision. The later
 * tests build an optimizer of their own to cover missing setup, wrong types and very large sizes.
 */
#include "transport/kivt_throughput_based_optimizer.h"

#include <gtest/gtest.h>

#include <vector>

#include "foundation/rt/exceptions.h"
#include "testing/kivp_log_capture.h"

namespace {

using _kiv::transport::KivtThroughputBasedOptimizer;
using Optimizer = KivtThroughputBasedOptimizer;

// fakeClock is a plain function and can only reach state at namespace scope. The fixture resets
// both values for each of its tests.
struct timeval fakeNow;
bool clockFails = false;

int fakeClock(struct timeval* tv) {
    if (clockFails) {
        return -1;
    }
    *tv = fakeNow;
    return 0;
}

class OptimizerTest : public ::testing::Test {
protected:
    void SetUp() override {
        fakeNow = {9000, 0};
        clockFails = false;
        optimizer.setupForTxUnitSize(1024, 65536, Optimizer::TX_US_T_HEADER_);
        optimizer.setupForTxUnitSize(65536, 1048576, Optimizer::TX_US_T_CONTENT_);
    }

    // The peers report the proposed sizes in use; the measurement follows six seconds later.
    bool step(double throughput, bool valid = true) {
        // The reports come first because the waiting time runs from them. The clock then moves by
        // exactly the six seconds perform demands.
        optimizer.notifyTxUnitSizeUsing(optimizer.getTxUnitSize(1), 1);
        optimizer.notifyTxUnitSizeUsing(optimizer.getTxUnitSize(2), 2);
        fakeNow.tv_sec += 6;
        optimizer.notifyThroughput(throughput, valid);
        return optimizer.perform();
    }

    Optimizer optimizer {&fakeClock};
};

// Header sizes: (1,024 + 65,536) / 2 = 33,280, then (33,280 + 65,536) / 2 = 49,408. Content sizes
// are halved towards 1,048,576 in the same way.
TEST_F(OptimizerTest, ProposesTheMiddleThenMovesHalfwayToTheMaximum) {
    EXPECT_EQ(optimizer.getTxUnitSize(1), 1024u);
    EXPECT_EQ(optimizer.getTxUnitSize(2), 65536u);
    ASSERT_TRUE(step(100e6));
    EXPECT_EQ(optimizer.getTxUnitSize(1), 33280u);
    EXPECT_EQ(optimizer.getTxUnitSize(2), 557056u);
    ASSERT_TRUE(step(100e6));
    EXPECT_EQ(optimizer.getTxUnitSize(1), 49408u);
    EXPECT_EQ(optimizer.getTxUnitSize(2), 802816u);

    // Within 1,024 bytes of the maximum the header size takes the maximum itself.
    const std::vector<uint32_t> headers = {57472, 61504, 63520, 65536, 65536};
    for (uint32_t expected : headers) {
        ASSERT_TRUE(step(110e6));
        EXPECT_EQ(optimizer.getTxUnitSize(1), expected);
    }
    // At 802,816 the content size was 245,760 short of its maximum. Eight halvings bring that gap
    // to 960, which is under 1,024, so the eighth step, the last one here, takes the maximum.
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(step(120e6));
    }
    EXPECT_EQ(optimizer.getTxUnitSize(2), 1048576u);
    // The first measurement made at both maxima still counts as a decision; only the step after it
    // has nothing left to propose.
    ASSERT_TRUE(step(130e6));
    EXPECT_FALSE(step(130e6));  // both at their maxima: the sizes in use are the best ones
    EXPECT_EQ(optimizer.getTxUnitSize(3), 0u);
}

TEST_F(OptimizerTest, AWorseMeasurementBringsBackTheBestSizesAndSettles) {
    ASSERT_TRUE(step(100e6));
    ASSERT_TRUE(step(120e6));  // indicator: 33,280 and 557,056 at 120 Mbit/s
    kiv_testing::KivpLogCapture log;
    // The 90 Mbit/s belong to 49,408 and 802,816 and are below the recorded 120, so the proposal
    // returns to the sizes that gave 120.
    ASSERT_TRUE(step(90e6));
    EXPECT_TRUE(log.contains("Stop optimization since the performance became worse"));
    EXPECT_EQ(optimizer.getTxUnitSize(1), 33280u);
    EXPECT_EQ(optimizer.getTxUnitSize(2), 557056u);
    // The same sizes come back in use: nothing more to decide.
    EXPECT_FALSE(step(90e6));
}

// Each refused call lacks one condition: first the sixth second, then a valid measurement, then a
// working clock. The sizes are reported only once, so a refusal must leave the evaluation running
// for the last call to succeed.
TEST_F(OptimizerTest, WaitsSixSecondsAndForACompleteMeasurement) {
    optimizer.notifyTxUnitSizeUsing(1024, 1);
    optimizer.notifyTxUnitSizeUsing(65536, 2);
    optimizer.notifyThroughput(100e6, true);
    fakeNow.tv_sec += 5;
    EXPECT_FALSE(optimizer.perform());
    fakeNow.tv_sec += 1;
    optimizer.notifyThroughput(100e6, false);
    EXPECT_FALSE(optimizer.perform());
    clockFails = true;
    optimizer.notifyThroughput(100e6, true);
    EXPECT_FALSE(optimizer.perform());
    clockFails = false;
    EXPECT_TRUE(optimizer.perform());
}

TEST_F(OptimizerTest, ReportsDuringAnEvaluationAreIgnored) {
    optimizer.notifyTxUnitSizeUsing(1024, 1);
    optimizer.notifyTxUnitSizeUsing(65536, 2);
    kiv_testing::KivpLogCapture log;
    // Both kinds have been reported, so an evaluation is running and this report must not replace
    // the 1,024.
    optimizer.notifyTxUnitSizeUsing(2048, 1);
    EXPECT_TRUE(log.contains("The given size was ignored since now optimization is on performing"));
    fakeNow.tv_sec += 6;
    optimizer.notifyThroughput(100e6, true);
    ASSERT_TRUE(optimizer.perform());
    // A worse measurement brings back the sizes of the first report, not the ignored one.
    ASSERT_TRUE(step(50e6));
    EXPECT_EQ(optimizer.getTxUnitSize(1), 1024u);
    EXPECT_EQ(optimizer.getTxUnitSize(2), 65536u);
}

TEST_F(OptimizerTest, ADifferentSizeInUseIsLoggedAndRecorded) {
    kiv_testing::KivpLogCapture log;
    // Setup leaves the minimum of 1,024 as the current size, which is why 4,096 counts as
    // different.
    optimizer.notifyTxUnitSizeUsing(4096, 1);
    EXPECT_TRUE(log.contains("A different size with providing a current size was notified as using one (cur=1024, "
                             "notified=4096, type=1)."));
}

TEST(OptimizerMisuse, WrongTypesAndMissingSetUp) {
    Optimizer optimizer(&fakeClock);
    EXPECT_THROW(optimizer.notifyTxUnitSizeUsing(1024, 1), luzo::_rt::LuzoIllegalStateException);
    EXPECT_FALSE(optimizer.perform());
    EXPECT_THROW(optimizer.setupForTxUnitSize(1, 2, 3), luzo::_rt::LuzoIllegalArgumentException);
    optimizer.setupForTxUnitSize(1024, 65536, 1);
    EXPECT_THROW(optimizer.notifyTxUnitSizeUsing(1024, 7), luzo::_rt::LuzoIllegalArgumentException);
    // One kind alone never decides.
    optimizer.notifyTxUnitSizeUsing(1024, 1);
    // Ten seconds and a valid measurement rule out the other reasons to refuse, leaving only the
    // missing content kind.
    fakeNow.tv_sec += 10;
    optimizer.notifyThroughput(1e6, true);
    EXPECT_FALSE(optimizer.perform());
}

// 0x80000000 + 0xF0000000 is 0x170000000, too large for 32 bits, yet the middle must come out as
// 0xB8000000 and the next size as 0xD4000000.
TEST(OptimizerMisuse, SizesAboveTwoGibibytesDoNotWrap) {
    fakeNow = {9000, 0};
    Optimizer optimizer(&fakeClock);
    optimizer.setupForTxUnitSize(1024, 65536, 1);
    optimizer.setupForTxUnitSize(0x80000000u, 0xF0000000u, 2);
    optimizer.notifyTxUnitSizeUsing(1024, 1);
    optimizer.notifyTxUnitSizeUsing(0x80000000u, 2);
    fakeNow.tv_sec += 6;
    optimizer.notifyThroughput(1e6, true);
    ASSERT_TRUE(optimizer.perform());
    EXPECT_EQ(optimizer.getTxUnitSize(2), 0xB8000000u);
    optimizer.notifyTxUnitSizeUsing(optimizer.getTxUnitSize(1), 1);
    optimizer.notifyTxUnitSizeUsing(0xB8000000u, 2);
    fakeNow.tv_sec += 6;
    // No new measurement is given, so the earlier 1e6 is used again; an equal throughput is not a
    // drop and the size keeps growing.
    ASSERT_TRUE(optimizer.perform());
    EXPECT_EQ(optimizer.getTxUnitSize(2), 0xD4000000u);
}

}  // namespace
