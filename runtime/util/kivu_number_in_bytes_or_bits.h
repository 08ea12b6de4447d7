#pragma once

#include <cstdint>

namespace _kiv::util {

// Size and rate texts of the command line and configuration files, and the number
// formats of progress and information lines.
class KivuNumberInBytesOrBits {
public:
    static constexpr const char* CLAZZ = "_kiv::util::KivuNumberInBytesOrBits";

    // Output styles of formatNumber.
    static constexpr int STYLE_PLAIN = 0;
    static constexpr int STYLE_GROUPED = 1;
    static constexpr int STYLE_GROUPED_ABBREVIATED = 2;
    static constexpr int STYLE_KIBI = 3;              // by 1024: Ki, Mi, ...
    static constexpr int STYLE_KILO_1024_LOWER = 4;   // by 1024: k, M, ...
    static constexpr int STYLE_KILO_1024 = 5;         // by 1024: K, M, ...
    static constexpr int STYLE_KILO_1000_LOWER = 6;   // by 1000: k, M, ...
    static constexpr int STYLE_KILO_1000 = 7;         // by 1000: K, M, ...

    virtual ~KivuNumberInBytesOrBits() = default;

    // A count with an optional byte ("K", "MB", ...) or bit ("kbit", ...) unit; 0 when invalid.
    static uint64_t parse(const char* text, bool clampExa);

    // False for an unknown unit; otherwise tells whether the unit counts bytes or bits
    // (neither for a text without a unit).
    static bool parseSuffix(const char* text, bool& isBits, bool& isBytes);

    // The rsync-style size: fractions, "K"/"KB"/"KiB" and a trailing "+1" or "-1". A bare
    // number counts units of 1024^defaultExponent. Raises LuzoIllegalArgumentException
    // when malformed, LuzoNullPointerException for null.
    static int64_t parseAsRsyncFormat(const char* text, int defaultExponent);

    // Characters written, or -1 with the buffer cleared.
    static int formatNumber(long long value, int style, char* buffer, unsigned long size);
    static int formatNumber(unsigned long long value, int style, char* buffer, unsigned long size);
    static int formatNumber(float value, int style, char* buffer, unsigned long size);

    // The value scaled below `base` (1000 or 1024) and the number of divisions.
    static float parseUnits(long long value, unsigned long base, int& count);
    static float parseUnits(unsigned long long value, unsigned long base, int& count);

    static int _toHumanReadableKxbase(int style, char* buffer, unsigned long size, float value, int exponent);
};

// Abbreviates a grouped number ("12,345" to "12.34K") in place; the new length or -1.
int _to_human_readable(char* buffer, unsigned long size, int length);

}  // namespace _kiv::util
