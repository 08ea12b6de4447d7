#pragma once

#include <sys/time.h>

#include <string>

namespace _kiv::util {

// Claims a file name made of the local time and the process id by creating the file exclusively.
class KivuUniqueFileGenerator {
public:
    static constexpr const char* CLAZZ = "_kiv::util::KivuUniqueFileGenerator";

    virtual ~KivuUniqueFileGenerator() = default;

    // prefix + "yyyyMMdd_HHmmss_SSS." + pid + suffix, claimed in directory (created when missing)
    // as that name, or that name + ".lock" (mode 0400) with lockFile; "" when the name is taken.
    static std::string generate(const std::string& directory, const std::string& prefix, const std::string& suffix,
                                const std::string& purpose, bool lockFile);
    // The same at a given time.
    static std::string generate(const std::string& directory, const std::string& prefix, const std::string& suffix,
                                const std::string& purpose, bool lockFile, const struct timeval& now);
};

// Date-time texts of the foundation under the engine's name.
class KivuDateTimeUtility {
public:
    virtual ~KivuDateTimeUtility() = default;

    static std::string toDateTimeString(long time, char separator, bool zeroPadded);
    static std::string currentDateTimeAsString(char separator, bool zeroPadded);
    // Microseconds of a text such as "250ms", "3s" or "100".
    static long fromXSecondsString(const std::string& text);
};

// The nine-character permission string of a mode, such as "rwxr-xr-x".
class KivuUnixStatUtility {
public:
    virtual ~KivuUnixStatUtility() = default;

    static std::string toModeString(unsigned short mode);
};

}  // namespace _kiv::util
