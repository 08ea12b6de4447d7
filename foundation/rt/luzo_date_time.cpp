/*
 * Turns times into text and short duration texts into microseconds. The overload for seconds and
 * the one for the current time both fill a struct tm in local time and hand it to the struct tm
 * overload, which checks the fields and builds the text. Failures of the time calls are raised as
 * LuzoStdException with the returned code, and values out of range as
 * LuzoIllegalArgumentException.
 */
#include "foundation/rt/luzo_date_time.h"

#include <climits>
#include <cstdint>
#include <cstring>

#include "foundation/cutil/luzo_time.h"
#include "foundation/rt/exceptions.h"

namespace luzo::_rt {

namespace {

// Callers pass fields already checked to be non-negative, so a value up to 9 is one digit and a
// single zero makes it two: 7 becomes "07".
void appendField(std::string& text, int value, bool padding) {
    if (padding && value <= 9) {
        text += '0';
    }
    text += std::to_string(value);
}

}  // namespace

std::string LuzoDateTime::toDateTimeString(const struct tm* time, char separator, bool padding) {
    if (time == nullptr) {
        throw LuzoNullPointerException(CLAZZ, __LINE__);
    }
    // tm_mon counts from 0, so the check and the output use the month from 1 to 12.
    const int month = time->tm_mon + 1;
    if (month < 1 || month > 12) {
        throw LuzoIllegalArgumentException(CLAZZ, __LINE__, "The month is out of range.");
    }
    if (time->tm_mday < 1 || time->tm_mday > 31) {
        throw LuzoIllegalArgumentException(CLAZZ, __LINE__, "The day is out of range.");
    }
    if (time->tm_hour < 0 || time->tm_hour > 23) {
        throw LuzoIllegalArgumentException(CLAZZ, __LINE__, "The hour is out of range.");
    }
    if (time->tm_min < 0 || time->tm_min > 59) {
        throw LuzoIllegalArgumentException(CLAZZ, __LINE__, "The minute is out of range.");
    }
    if (time->tm_sec < 0 || time->tm_sec > 60) {
        throw LuzoIllegalArgumentException(CLAZZ, __LINE__, "The second is out of range.");
    }
    // A leap second is shown as the last ordinary one.
    const int second = time->tm_sec == 60 ? 59 : time->tm_sec;

    // tm_year counts from 1900. It is widened before the addition so that a very large year cannot
    // overflow an int. The year is never padded.
    std::string text = std::to_string(static_cast<long long>(time->tm_year) + 1900);
    text += '/';
    appendField(text, month, padding);
    text += '/';
    appendField(text, time->tm_mday, padding);
    text += separator;
    appendField(text, time->tm_hour, padding);
    text += ':';
    appendField(text, time->tm_min, padding);
    text += ':';
    appendField(text, second, padding);
    return text;
}

std::string LuzoDateTime::toDateTimeString(long seconds, char separator, bool padding) {
    struct tm local;
    std::memset(&local, 0, sizeof(local));
    const time_t value = static_cast<time_t>(seconds);
    const int result = _localtime_s(&local, &value);
    if (result != 0) {
        throw LuzoStdException(CLAZZ, __LINE__, static_cast<int32_t>(result));
    }
    return toDateTimeString(&local, separator, padding);
}

std::string LuzoDateTime::currentDateTimeAsString(char separator, bool padding) {
    struct tm local;
    std::memset(&local, 0, sizeof(local));
    const int result = _tm_current(&local);
    if (result != 0) {
        throw LuzoStdException(CLAZZ, __LINE__, static_cast<int32_t>(result));
    }
    return toDateTimeString(&local, separator, padding);
}

int LuzoDateTime::fromXSecondsString(const std::string& text) {
    struct Unit {
        const char* mark;
        int64_t factor;
    };
    // The order matters, because the first mark found decides. If "us" came before "usec",
    // "15usec" would be refused for not ending in its unit; if "sec" came before "msec", "250msec"
    // would leave "250m" and fail on the letter.
    static const Unit UNITS[] = {{"usec", 1},    {"us", 1},          {"msec", 1000},
                                 {"ms", 1000},   {"sec", 1000000},   {"s", 1000000}};
    std::string digits(text);
    int64_t factor = 1;
    for (const Unit& unit : UNITS) {
        const size_t length = std::strlen(unit.mark);
        const size_t at = digits.rfind(unit.mark);
        if (at == std::string::npos) {
            continue;
        }
        if (at + length != digits.size()) {
            throw LuzoIllegalArgumentException(CLAZZ, __LINE__, "The unit must end the duration text.");
        }
        // Just one unit is removed, so "3ss" leaves "3s" and is refused at the remaining letter.
        digits.erase(at);
        factor = unit.factor;
        break;
    }
    // Without digits the loop does not run, so both an empty text and a bare "ms" give 0.
    int64_t value = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') {
            throw LuzoIllegalArgumentException(CLAZZ, __LINE__, "The duration text holds a non-digit.");
        }
        // Checking after each digit keeps the 64-bit product from overflowing, since the value
        // before this step was already within the limit. For "2148s", 214 gives 214000000 and
        // passes, while 2148 gives 2148000000 and is refused.
        value = value * 10 + (c - '0');
        // Beyond 32 bits there is no meaningful answer; refuse instead of wrapping.
        if (value * factor > INT_MAX) {
            throw LuzoIllegalArgumentException(CLAZZ, __LINE__, "The duration is too long.");
        }
    }
    return static_cast<int>(value * factor);
}

}  // namespace luzo::_rt
