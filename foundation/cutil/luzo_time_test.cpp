#include "foundation/cutil/luzo_time.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>

namespace {

class TimeTest : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("TZ", "UTC0", 1);
        tzset();
    }
};

struct tm make(int year, int month, int day, int hour, int minute, int second) {
    struct tm t = {};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_sec = second;
    t.tm_isdst = 0;
    return t;
}

TEST_F(TimeTest, LocalTimeAndMktime) {
    struct tm t;
    time_t seconds = 1710498030;
    ASSERT_EQ(_localtime_s(&t, &seconds), 0);
    EXPECT_EQ(t.tm_year, 124);
    EXPECT_EQ(t.tm_mon, 2);
    EXPECT_EQ(t.tm_mday, 15);
    EXPECT_EQ(t.tm_hour, 10);
    EXPECT_EQ(_localtime_s(nullptr, &seconds), EINVAL);
    EXPECT_EQ(_localtime_s(&t, nullptr), EINVAL);

    struct tm odd = make(2024, 3, 15, 10, 75, 0);
    time_t back = 0;
    ASSERT_EQ(_mktime(&odd, &back), 0);
    EXPECT_EQ(back, 1710498000 - 20 * 60 + 75 * 60);
    EXPECT_EQ(odd.tm_hour, 11) << "mktime normalises in place";
    EXPECT_EQ(odd.tm_min, 15);
    EXPECT_EQ(_mktime(nullptr, &back), EINVAL);
    EXPECT_EQ(_mktime(&odd, nullptr), EINVAL);

    EXPECT_EQ(_tm_current(nullptr), EINVAL);
    EXPECT_EQ(_tm_current(&t), 0);
}

TEST_F(TimeTest, CopyTakesTheFieldsButNotTheZoneName) {
    struct tm source = make(2024, 3, 15, 10, 20, 30);
    source.tm_wday = 5;
    source.tm_yday = 74;
    source.tm_gmtoff = 3600;
    source.tm_zone = "SRC";
    struct tm destination = {};
    destination.tm_zone = "DST";
    ASSERT_EQ(_tm_copy(&destination, &source), 0);
    EXPECT_EQ(destination.tm_sec, 30);
    EXPECT_EQ(destination.tm_min, 20);
    EXPECT_EQ(destination.tm_hour, 10);
    EXPECT_EQ(destination.tm_mday, 15);
    EXPECT_EQ(destination.tm_mon, 2);
    EXPECT_EQ(destination.tm_year, 124);
    EXPECT_EQ(destination.tm_wday, 5);
    EXPECT_EQ(destination.tm_yday, 74);
    EXPECT_EQ(destination.tm_gmtoff, 3600);
    EXPECT_STREQ(destination.tm_zone, "DST");
    EXPECT_EQ(_tm_copy(nullptr, &source), EINVAL);
    EXPECT_EQ(_tm_copy(&destination, nullptr), EINVAL);
}

TEST_F(TimeTest, CompareNormalisesCopiesOnly) {
    struct Case {
        struct tm first;
        struct tm second;
        int expected;
    } cases[] = {
        {make(2024, 3, 15, 10, 75, 0), make(2024, 3, 15, 11, 15, 0), 0},
        {make(2024, 3, 15, 10, 0, 0), make(2024, 3, 15, 10, 0, 1), -1},
        {make(2025, 1, 1, 0, 0, 0), make(2024, 12, 31, 23, 59, 59), 1},
        {make(2024, 2, 30, 0, 0, 0), make(2024, 3, 1, 0, 0, 0), 0},
    };
    for (const Case& c : cases) {
        struct tm a = c.first, b = c.second;
        int result = 99;
        ASSERT_EQ(_tm_compare(&a, &b, &result), 0);
        EXPECT_EQ(result, c.expected);
        EXPECT_EQ(a.tm_min, c.first.tm_min);
        EXPECT_EQ(a.tm_mday, c.first.tm_mday);
        EXPECT_EQ(b.tm_min, c.second.tm_min);
    }
    struct tm a = make(2024, 1, 1, 0, 0, 0);
    int result;
    EXPECT_EQ(_tm_compare(nullptr, &a, &result), EINVAL);
    EXPECT_EQ(_tm_compare(&a, nullptr, &result), EINVAL);
    EXPECT_EQ(_tm_compare(&a, &a, nullptr), EINVAL);
}

}  // namespace
