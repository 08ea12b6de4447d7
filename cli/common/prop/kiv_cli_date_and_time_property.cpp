#include "cli/common/prop/kiv_cli_date_and_time_property.h"

#include <cstdint>

#include "foundation/cutil/luzo_time.h"
#include "foundation/rt/exceptions.h"

namespace _kiv::_cli::_common::prop {

namespace {

KivCLIDateAndTimeProperty::CurrentTimeFunction s_currentTime = _tm_current;

constexpr size_t MAX_DATE_PART = 15;
constexpr size_t MAX_DATE_FIELD_DIGITS = 8;
constexpr int MAX_DAY = 59;

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// The calendar time of t, which mktime normalises; false when it cannot be represented.
bool toTime(struct tm* t, time_t* out) {
    if (_mktime(t, out) != 0) return false;
    return *out != static_cast<time_t>(-1);
}

bool toLocal(time_t when, struct tm* out) { return _localtime_s(out, &when) == 0; }

// The day at 00:00:00 as a normalised calendar date; false when normalising moves it
// (the 30th of February, or a day the month lacks).
bool dayAt(int year, int month, int day, struct tm* out, time_t* when) {
    struct tm t = {};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_isdst = -1;
    if (!toTime(&t, when)) return false;
    if (t.tm_year != year - 1900 || t.tm_mon != month - 1 || t.tm_mday != day) return false;
    *out = t;
    return true;
}

// Date part. On entry out holds the current local time; on success the day at 00:00:00.
bool _parseD(const std::string& text, struct tm* out) {
    struct tm now = *out;
    time_t nowTime;
    if (!toTime(&now, &nowTime)) return false;

    long values[3] = {0, 0, 0};
    size_t digits[3] = {0, 0, 0};
    size_t count = 0;
    size_t i = 0;
    for (;;) {
        size_t start = i;
        long value = 0;
        while (i < text.size() && isDigit(text[i])) {
            if (i - start == MAX_DATE_FIELD_DIGITS) return false;
            value = value * 10 + (text[i] - '0');
            ++i;
        }
        if (i == start) return false;
        values[count] = value;
        digits[count] = i - start;
        ++count;
        if (i == text.size()) break;
        if ((text[i] != '-' && text[i] != '/') || count == 3) return false;
        ++i;
    }

    int year = now.tm_year + 1900;
    int month = now.tm_mon + 1;
    int day;
    if (count == 3) {
        if (values[0] <= 0 || values[1] <= 0 || values[2] <= 0 || values[1] > 12 || values[2] > MAX_DAY) return false;
        year = digits[0] == 2 ? year / 100 * 100 + static_cast<int>(values[0]) : static_cast<int>(values[0]);
        month = static_cast<int>(values[1]);
        day = static_cast<int>(values[2]);
    } else if (count == 2) {
        if (values[0] <= 0 || values[1] <= 0 || values[0] > 12 || values[1] > MAX_DAY) return false;
        month = static_cast<int>(values[0]);
        day = static_cast<int>(values[1]);
    } else {
        if (values[0] <= 0 || values[0] > MAX_DAY) return false;
        day = static_cast<int>(values[0]);
    }

    struct tm result;
    time_t when;
    if (!dayAt(year, month, day, &result, &when)) return false;
    if (when < nowTime) {
        if (count == 2) {
            // The coming one; a 29th of February the next year lacks is refused rather
            // than moved to March.
            if (!dayAt(year + 1, month, day, &result, &when)) return false;
        } else if (count == 1) {
            bool found = false;
            for (int advance = 1; advance <= 12 && !found; ++advance) {
                int m = month - 1 + advance;
                found = dayAt(year + m / 12, m % 12 + 1, day, &result, &when);
            }
            if (!found) return false;
        }
    }
    *out = result;
    return true;
}

// Time part HOUR:MINUTE, either number optional, the colon required. With hour and minute
// given, both numbers must be there and are stored in them. Otherwise out holds the
// current local time on entry and gets the next such time: today at the hour (tomorrow
// when passed), this hour at the minute (the next hour when passed), or the start of the
// next minute for ":" alone.
bool _parseT(const std::string& text, struct tm* out, int* hour, int* minute) {
    size_t colon = text.find(':');
    if (colon == std::string::npos) return false;
    std::string hourText = text.substr(0, colon);
    std::string minuteText = text.substr(colon + 1);
    // At most two digits each; no digits means the number is absent (-1).
    auto readNumber = [](const std::string& field, int limit, int* value) {
        if (field.size() > 2) return false;
        if (field.empty()) return true;
        int number = 0;
        for (char c : field) {
            if (!isDigit(c)) return false;
            number = number * 10 + (c - '0');
        }
        if (number > limit) return false;
        *value = number;
        return true;
    };
    int h = -1;
    int m = -1;
    if (!readNumber(hourText, 23, &h) || !readNumber(minuteText, 59, &m)) return false;

    if (hour != nullptr || minute != nullptr) {
        if (h < 0 || m < 0) return false;
        if (hour != nullptr) *hour = h;
        if (minute != nullptr) *minute = m;
        return true;
    }

    struct tm now = *out;
    time_t nowTime;
    if (!toTime(&now, &nowTime)) return false;
    struct tm result = *out;
    result.tm_sec = 0;
    result.tm_isdst = -1;
    time_t when;
    if (h >= 0) {
        result.tm_hour = h;
        result.tm_min = m >= 0 ? m : 0;
        if (!toTime(&result, &when)) return false;
        if (when < nowTime) when += 86400;
    } else if (m >= 0) {
        result.tm_min = m;
        if (!toTime(&result, &when)) return false;
        if (when < nowTime) when += 3600;
    } else {
        result.tm_min += 1;
        if (!toTime(&result, &when)) return false;
    }
    return toLocal(when, out);
}

}  // namespace

KivCLIDateAndTimeProperty::~KivCLIDateAndTimeProperty() = default;

void KivCLIDateAndTimeProperty::_setCurrentTimeFunction(CurrentTimeFunction function) {
    s_currentTime = function != nullptr ? function : _tm_current;
}

void KivCLIDateAndTimeProperty::load(const std::string& text, struct tm* out) {
    if (out == nullptr) throw ::luzo::_rt::LuzoNullPointerException(CLAZZ, __LINE__);
    _parse(text, out);
}

void KivCLIDateAndTimeProperty::validate(const std::string& text) {
    struct tm scratch = {};
    _parse(text, &scratch);
}

void KivCLIDateAndTimeProperty::_parse(const std::string& text, struct tm* out) {
    if (out == nullptr) throw ::luzo::_rt::LuzoNullPointerException(CLAZZ, __LINE__);
    struct tm now = {};
    if (s_currentTime(&now) != 0) throw ::luzo::_rt::LuzoStdException(CLAZZ, __LINE__);
    struct tm nowCopy = now;
    time_t nowTime;
    if (!toTime(&nowCopy, &nowTime)) throw ::luzo::_rt::LuzoStdException(CLAZZ, __LINE__);

    struct tm result = now;
    size_t t = text.find('T');
    if (t != std::string::npos) {
        std::string timePart = text.substr(t + 1);
        if (t > 0) {
            std::string datePart = text.substr(0, t);
            int hour;
            int minute;
            if (datePart.size() > MAX_DATE_PART || !_parseD(datePart, &result) ||
                !_parseT(timePart, &result, &hour, &minute)) {
                throw ::luzo::_rt::LuzoIllegalArgumentException(CLAZZ, __LINE__);
            }
            result.tm_hour = hour;
            result.tm_min = minute;
            result.tm_sec = 0;
            result.tm_isdst = -1;
        } else if (!_parseT(timePart, &result, nullptr, nullptr)) {
            throw ::luzo::_rt::LuzoIllegalArgumentException(CLAZZ, __LINE__);
        }
    } else {
        size_t first = text.find_first_of(":-/");
        bool timeAlone = first != std::string::npos && text[first] == ':';
        if (timeAlone ? !_parseT(text, &result, nullptr, nullptr) : !_parseD(text, &result)) {
            throw ::luzo::_rt::LuzoIllegalArgumentException(CLAZZ, __LINE__);
        }
    }

    time_t when;
    if (!toTime(&result, &when) || when <= nowTime) throw ::luzo::_rt::LuzoIllegalArgumentException(CLAZZ, __LINE__);
    *out = result;
}

}  // namespace _kiv::_cli::_common::prop
