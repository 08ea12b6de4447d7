#include "cli/common/prop/kiv_cli_date_and_time_property.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>

#include "foundation/rt/exceptions.h"

namespace {

using _kiv::_cli::_common::prop::KivCLIDateAndTimeProperty;

// "Now" for the reader under test; the wall clock is never consulted.
time_t s_now = 0;
bool s_nowFails = false;

int fixedNow(struct tm* out) {
    if (s_nowFails) return EINVAL;
    return localtime_r(&s_now, out) != nullptr ? 0 : EINVAL;
}

time_t utc(int year, int month, int day, int hour, int minute, int second) {
    struct tm t = {};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_sec = second;
    return timegm(&t);
}

std::string format(const struct tm& t) {
    char text[80];
    snprintf(text, sizeof(text), "%04d-%02d-%02d %02d:%02d:%02d", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour,
             t.tm_min, t.tm_sec);
    return text;
}

class KivCLIDateAndTimePropertyTest : public ::testing::Test {
protected:
    void SetUp() override {
        const char* tz = getenv("TZ");
        hadTz_ = tz != nullptr;
        if (hadTz_) savedTz_ = tz;
        setenv("TZ", "UTC", 1);
        tzset();
        s_nowFails = false;
        KivCLIDateAndTimeProperty::_setCurrentTimeFunction(fixedNow);
    }
    void TearDown() override {
        KivCLIDateAndTimeProperty::_setCurrentTimeFunction(nullptr);
        if (hadTz_) {
            setenv("TZ", savedTz_.c_str(), 1);
        } else {
            unsetenv("TZ");
        }
        tzset();
    }

    static std::string load(const std::string& text) {
        struct tm out = {};
        KivCLIDateAndTimeProperty::load(text, &out);
        return format(out);
    }

private:
    bool hadTz_ = false;
    std::string savedTz_;
};

struct Case {
    const char* text;
    const char* result;  // null when refused
};

void runTable(const Case* begin, const Case* end) {
    for (const Case* c = begin; c != end; ++c) {
        struct tm out = {};
        if (c->result != nullptr) {
            try {
                KivCLIDateAndTimeProperty::load(c->text, &out);
                EXPECT_EQ(format(out), c->result) << "\"" << c->text << "\"";
                EXPECT_NO_THROW(KivCLIDateAndTimeProperty::validate(c->text)) << c->text;
            } catch (const luzo::_rt::LuzoException& e) {
                ADD_FAILURE() << "\"" << c->text << "\" refused: " << e.what();
            }
        } else {
            EXPECT_THROW(KivCLIDateAndTimeProperty::load(c->text, &out), luzo::_rt::LuzoIllegalArgumentException)
                << "\"" << c->text << "\"";
            EXPECT_THROW(KivCLIDateAndTimeProperty::validate(c->text), luzo::_rt::LuzoIllegalArgumentException)
                << "\"" << c->text << "\"";
        }
    }
}

TEST_F(KivCLIDateAndTimePropertyTest, MidMorningInMarch) {
    s_now = utc(2025, 3, 15, 10, 0, 30);
    const Case cases[] = {
        {"11:30", "2025-03-15 11:30:00"},
        {"09:15", "2025-03-16 09:15:00"},
        {"10:00", "2025-03-16 10:00:00"},
        {"10:", "2025-03-16 10:00:00"},
        {"1:5", "2025-03-16 01:05:00"},
        {":45", "2025-03-15 10:45:00"},
        {":00", "2025-03-15 11:00:00"},
        {":", "2025-03-15 10:01:00"},
        {"T11:30", "2025-03-15 11:30:00"},
        {"T:", "2025-03-15 10:01:00"},
        {"10", "2025-04-10 00:00:00"},
        {"16", "2025-03-16 00:00:00"},
        {"15", "2025-04-15 00:00:00"},
        {"12-25", "2025-12-25 00:00:00"},
        {"3/1", "2026-03-01 00:00:00"},
        {"30-6-1", "2030-06-01 00:00:00"},
        {"2030-01-31T08:05", "2030-01-31 08:05:00"},
        {"2030/1/31T8:5", "2030-01-31 08:05:00"},
        {"2025-03-15T10:01", "2025-03-15 10:01:00"},
        {"00002030-01-31", "2030-01-31 00:00:00"},
        {"25:00", nullptr},
        {"10:60", nullptr},
        {"100:00", nullptr},
        {"10:000", nullptr},
        {"1a:00", nullptr},
        {"10:0x", nullptr},
        {"T", nullptr},
        {"", nullptr},
        {"2030-02-30T08:05", nullptr},
        {"2030-01-31T08", nullptr},
        {"2030-01-31T:05", nullptr},
        {"2030-01-31T08:", nullptr},
        {"2020-01-31T08:05", nullptr},
        {"2025-03-15T10:00", nullptr},
        {"2025-03-15", nullptr},
        {"2030-13-01", nullptr},
        {"2030-00-01", nullptr},
        {"2030-1-0", nullptr},
        {"2030-1-60", nullptr},
        {"0", nullptr},
        {"60", nullptr},
        {"12-", nullptr},
        {"-12", nullptr},
        {"1--2", nullptr},
        {"1-2-3-4", nullptr},
        {"123456789", nullptr},
        {"2030-ab-01", nullptr},
        {"tomorrow", nullptr},
        {"2030-01-31 08:05", nullptr},
        {"00002030-001-31T08:05", "2030-01-31 08:05:00"},  // a date part of 15 characters
        {"00002030-0001-31T08:05", nullptr},                // and of 16
    };
    runTable(std::begin(cases), std::end(cases));
}

TEST_F(KivCLIDateAndTimePropertyTest, DayAloneSkipsMonthsThatLackIt) {
    s_now = utc(2025, 1, 31, 12, 0, 0);
    const Case endOfJanuary[] = {{"30", "2025-03-30 00:00:00"}, {"31", "2025-03-31 00:00:00"},
                                 {"28", "2025-02-28 00:00:00"}};
    runTable(std::begin(endOfJanuary), std::end(endOfJanuary));

    s_now = utc(2025, 4, 10, 12, 0, 0);
    const Case april[] = {{"31", nullptr}, {"30", "2025-04-30 00:00:00"}, {"9", "2025-05-09 00:00:00"}};
    runTable(std::begin(april), std::end(april));

    s_now = utc(2025, 12, 20, 0, 0, 0);
    const Case december[] = {{"5", "2026-01-05 00:00:00"}, {"12-19", "2026-12-19 00:00:00"}};
    runTable(std::begin(december), std::end(december));
}

TEST_F(KivCLIDateAndTimePropertyTest, LeapDayOfAPassedYearIsNotMovedToMarch) {
    s_now = utc(2024, 3, 1, 0, 0, 1);
    const Case cases[] = {{"2-29", nullptr}, {"2-28", "2025-02-28 00:00:00"}, {"2028-2-29", "2028-02-29 00:00:00"}};
    runTable(std::begin(cases), std::end(cases));
    s_now = utc(2024, 2, 1, 0, 0, 0);
    const Case before[] = {{"2-29", "2024-02-29 00:00:00"}};
    runTable(std::begin(before), std::end(before));
}

TEST_F(KivCLIDateAndTimePropertyTest, TimeAloneRollsOverTheDayEnd) {
    s_now = utc(2025, 12, 31, 23, 59, 30);
    const Case cases[] = {{":", "2026-01-01 00:00:00"}, {"00:00", "2026-01-01 00:00:00"}, {":10", "2026-01-01 00:10:00"}};
    runTable(std::begin(cases), std::end(cases));
}

TEST_F(KivCLIDateAndTimePropertyTest, NullResultAndUnreadableNow) {
    s_now = utc(2025, 3, 15, 10, 0, 30);
    EXPECT_THROW(KivCLIDateAndTimeProperty::load("11:30", nullptr), luzo::_rt::LuzoNullPointerException);
    s_nowFails = true;
    struct tm out = {};
    EXPECT_THROW(KivCLIDateAndTimeProperty::load("11:30", &out), luzo::_rt::LuzoStdException);
}

}  // namespace
