/*
 * Checks the texts LuzoDateTime builds and the durations it reads. makeTime supplies struct tm
 * values from ordinary calendar numbers, for exact texts as well as for fields that must be
 * refused. The local time test takes its expected value from localtime_r, so it holds in whatever
 * time zone it runs.
 */
#include "foundation/rt/luzo_date_time.h"

#include <gtest/gtest.h>

#include <cstring>
#include <ctime>

#include "foundation/rt/exceptions.h"

namespace {

using luzo::_rt::LuzoDateTime;

// Nothing is normalised here: month 0 becomes tm_mon -1 and reaches the code under test as it is,
// which the refusal cases depend on.
struct tm makeTime(int year, int month, int day, int hour, int minute, int second) {
    struct tm t;
    std::memset(&t, 0, sizeof(t));
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_sec = second;
    return t;
}

TEST(LuzoDateTimeTest, FieldsWithAndWithoutPadding) {
    struct tm t = makeTime(2024, 1, 5, 9, 3, 7);
    EXPECT_EQ(LuzoDateTime::toDateTimeString(&t, ' ', true), "2024/01/05 09:03:07");
    EXPECT_EQ(LuzoDateTime::toDateTimeString(&t, ' ', false), "2024/1/5 9:3:7");
    EXPECT_EQ(LuzoDateTime::toDateTimeString(&t, 'T', true), "2024/01/05T09:03:07");
    // Year 987 is stored as -913 and must come out as three digits even with padding, and second
    // 60 must be shown as 59.
    struct tm early = makeTime(987, 12, 31, 23, 59, 60);
    EXPECT_EQ(LuzoDateTime::toDateTimeString(&early, '-', true), "987/12/31-23:59:59");
}

TEST(LuzoDateTimeTest, OutOfRangeFieldsAndNullAreRefused) {
    struct Case {
        int month, day, hour, minute, second;
    };
    // Each row breaks one field and keeps the others valid, so a missing check cannot hide behind
    // another. Second 61 is the first one refused, as 60 is accepted.
    const Case cases[] = {{0, 1, 0, 0, 0}, {13, 1, 0, 0, 0}, {1, 0, 0, 0, 0},  {1, 32, 0, 0, 0},
                          {1, 1, -1, 0, 0}, {1, 1, 24, 0, 0}, {1, 1, 0, 60, 0}, {1, 1, 0, 0, 61}};
    for (const Case& c : cases) {
        struct tm t = makeTime(2024, c.month, c.day, c.hour, c.minute, c.second);
        EXPECT_THROW(LuzoDateTime::toDateTimeString(&t, ' ', true), luzo::_rt::LuzoIllegalArgumentException)
            << c.month << "/" << c.day << " " << c.hour << ":" << c.minute << ":" << c.second;
    }
    EXPECT_THROW(LuzoDateTime::toDateTimeString(static_cast<const struct tm*>(nullptr), ' ', true),
                 luzo::_rt::LuzoNullPointerException);
}

TEST(LuzoDateTimeTest, SecondsAreShownInLocalTime) {
    const time_t when = 1700000000;
    struct tm local;
    ASSERT_NE(::localtime_r(&when, &local), nullptr);
    EXPECT_EQ(LuzoDateTime::toDateTimeString(static_cast<long>(when), ' ', true),
              LuzoDateTime::toDateTimeString(&local, ' ', true));
    // The clock moves on, so only the length is compared; padding fixes it at 19 characters for a
    // four-digit year.
    EXPECT_EQ(LuzoDateTime::currentDateTimeAsString(' ', true).size(), std::strlen("2024/01/05 09:03:07"));
}

TEST(LuzoDateTimeTest, DurationTexts) {
    struct Case {
        const char* text;
        int micros;
    };
    // 2147483647 is the largest int and must still be accepted; the refused list holds the next
    // number.
    const Case good[] = {{"250ms", 250000}, {"250msec", 250000}, {"3s", 3000000}, {"3sec", 3000000},
                         {"15", 15},        {"15us", 15},        {"15usec", 15},  {"", 0},
                         {"ms", 0},         {"0100", 100},       {"2147483647", 2147483647}};
    for (const Case& c : good) {
        EXPECT_EQ(LuzoDateTime::fromXSecondsString(c.text), c.micros) << c.text;
    }
    // In "1s0" and "ms5" the unit is not at the end, while "5m" matches no unit and fails on its
    // letter. The long row of nines is refused at the tenth digit, well before 64 bits run out.
    const char* bad[] = {"1 s", "-5", "+5", "1.5s", "1s0", "5m", "ms5", "3ss", "2147483648", "2148s",
                         "99999999999999999999999"};
    for (const char* text : bad) {
        EXPECT_THROW(LuzoDateTime::fromXSecondsString(text), luzo::_rt::LuzoIllegalArgumentException) << text;
    }
}

}  // namespace
