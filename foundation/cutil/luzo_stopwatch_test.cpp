#include "foundation/cutil/luzo_stopwatch.h"

#include "testing/foundation/cutil/luzo_stopwatch_test_support.h"

#include <gtest/gtest.h>

#include <regex>

namespace {

using luzo_test::SlotStats;
using luzo_test::readStopwatchStats;
using luzo_test::readSleepStats;

TEST(LuzoStopwatch, RecordsOnlySlotsZeroToFifteen)
{
    SlotStats before = readStopwatchStats();
    struct timeval sw;
    Luzo_sw_start_(&sw);
    for (int slot : {-1, 16, 17, 1000}) {
        Luzo_sw_split_(&sw, slot);
        Luzo_sw_goal_(&sw, slot);
    }
    Luzo_sw_split_(&sw, 9);
    Luzo_sw_goal_(&sw, 9);
    Luzo_sw_split_(&sw, 15);
    SlotStats after = readStopwatchStats();
    for (int slot = 0; slot < 16; ++slot) {
        uint32_t expected = slot == 9 ? 2 : slot == 15 ? 1 : 0;
        EXPECT_EQ(expected, after.times[slot] - before.times[slot]) << "slot " << slot;
    }
}

TEST(LuzoStopwatch, SplitMeasuresTheTimeSinceStartAndKeepsTheMaximum)
{
    SlotStats before = readStopwatchStats();
    struct timeval sw;
    Luzo_sw_start_(&sw);
    // Move the stopwatch 50 ms into the past instead of sleeping.
    sw.tv_sec -= sw.tv_usec >= 50000 ? 0 : 1;
    sw.tv_usec = sw.tv_usec >= 50000 ? sw.tv_usec - 50000 : sw.tv_usec + 950000;
    Luzo_sw_goal_(&sw, 13);
    Luzo_sw_split_(&sw, 13);  // goal restarted it: close to 0
    SlotStats after = readStopwatchStats();
    EXPECT_EQ(2u, after.times[13] - before.times[13]);
    uint32_t added = after.period[13] - before.period[13];
    EXPECT_GE(added, 50000u);
    EXPECT_LT(added, 50000u + 10000000u);
    EXPECT_GE(after.max[13], 50000u);
}

TEST(LuzoStopwatch, PrintFormat)
{
    std::string text = luzo_test::printStopwatchStats();
    EXPECT_EQ(0u, text.find("SW_STAT ..\n"));
    std::regex line(R"(SW_STAT\[(\d+)\]:\d+ usec / \d+ times \(\d+\.\d{6}, max=\d+\)\n)");
    auto begin = std::sregex_iterator(text.begin(), text.end(), line);
    EXPECT_EQ(16, std::distance(begin, std::sregex_iterator()));
}

TEST(LuzoUsleep, SleepsAndRecordsOnlyValidSlotsAndNonZeroTimes)
{
    SlotStats before = readSleepStats();
    Luzo_usleep(0, 4);
    Luzo_usleep(1000, 16);
    Luzo_usleep(1000, -1);
    Luzo_usleep(2000, 5);
    SlotStats after = readSleepStats();
    for (int slot = 0; slot < 16; ++slot) {
        EXPECT_EQ(slot == 5 ? 1u : 0u, after.times[slot] - before.times[slot]) << "slot " << slot;
    }
    EXPECT_GE(after.period[5] - before.period[5], 2000u);

    std::string text = luzo_test::printSleepStats();
    EXPECT_EQ(0u, text.find("USLEEP_STAT ..\n"));
    std::regex line(R"(USLEEP_STAT\[(\d+)\]:\d+ usec / \d+ times \(\d+\.\d{6}\)\n)");
    auto begin = std::sregex_iterator(text.begin(), text.end(), line);
    EXPECT_EQ(16, std::distance(begin, std::sregex_iterator()));
}

}  // namespace
