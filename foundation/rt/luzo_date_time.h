#pragma once

#include <ctime>
#include <string>

namespace luzo::_rt {

class LuzoDateTime {
public:
    virtual ~LuzoDateTime() = default;

    // "yyyy/M/d<separator>h:m:s" in local time; with padding every field after the year has two digits.
    static std::string toDateTimeString(long seconds, char separator, bool padding);
    static std::string currentDateTimeAsString(char separator, bool padding);
    // Digits with an optional unit ("usec"/"us", "msec"/"ms", "sec"/"s"; none means microseconds)
    // to microseconds.
    static int fromXSecondsString(const std::string& text);

    static std::string toDateTimeString(const struct tm* time, char separator, bool padding);

private:
    static constexpr const char* CLAZZ = "luzo::_rt::LuzoDateTime";
};

}  // namespace luzo::_rt
