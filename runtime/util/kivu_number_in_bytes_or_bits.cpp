/*
 * Converts between size texts and numbers in both directions. Two parsers, parse and parseSuffix,
 * share the UNITS table and answer bad input through their return value, while parseAsRsyncFormat
 * runs a character state machine and throws. In the other direction the formatNumber overloads
 * write into a caller's buffer, either scaling the value for _toHumanReadableKxbase or printing it
 * with locale grouping, which _to_human_readable can shorten in place. The buffer writers end in
 * fail when something goes wrong. Grouped output depends on the process-wide C locale, so results
 * change with setlocale.
 */
#include "runtime/util/kivu_number_in_bytes_or_bits.h"

#include <cerrno>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <string>
#include <strings.h>
#include <type_traits>
#include <vector>

#include "foundation/log/luzo_log.h"
#include "foundation/rt/exceptions.h"

namespace _kiv::util {

namespace {

constexpr const char* CLAZZ = KivuNumberInBytesOrBits::CLAZZ;

// The exponent is decimal for byte units too; parse turns it into a binary shift for bytes (6
// gives 20 bits) and into a power of ten for bits.
struct Unit {
    const char* name;
    bool bits;
    int exponent;
};

constexpr Unit UNITS[] = {
    {"", false, 0},      {"B", false, 0},     {"K", false, 3},     {"KB", false, 3},    {"M", false, 6},
    {"MB", false, 6},    {"G", false, 9},     {"GB", false, 9},    {"T", false, 12},    {"TB", false, 12},
    {"P", false, 15},    {"PB", false, 15},   {"E", false, 18},    {"EB", false, 18},   {"bit", true, 0},
    {"kbit", true, 3},   {"Mbit", true, 6},   {"Gbit", true, 9},   {"Tbit", true, 12},  {"Pbit", true, 15},
    {"Ebit", true, 18},
};

// Compares the whole remaining text without regard to case, so kb and KB are one unit, while a
// blank or an extra letter makes the lookup fail.
const Unit* findUnit(const char* unit) {
    for (const Unit& u : UNITS) {
        if (strcasecmp(u.name, unit) == 0) return &u;
    }
    return nullptr;
}

// A sign, blank or decimal point stops the count. That is how parse refuses -1, which has no
// leading digits, and 1.5K, which leaves .5K as its unit.
size_t leadingDigits(const char* text) {
    size_t n = 0;
    while (text[n] >= '0' && text[n] <= '9') ++n;
    return n;
}

bool isUnitLetter(char c, int& exponent) {
    static const char LETTERS[] = "KMGTP";
    const char* at = std::strchr(LETTERS, c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    // strchr matches the terminating zero as well, so the end of the text must be excluded or it
    // would count as a letter with exponent 6.
    if (c == '\0' || at == nullptr) return false;
    // K gives 1 and P gives 5: a power of the base, not the decimal exponent kept in UNITS.
    exponent = static_cast<int>(at - LETTERS) + 1;
    return true;
}

// Takes the line from the caller so that the exception points at the broken rule rather than at
// this helper.
[[noreturn]] void malformed(int line) {
    throw luzo::_rt::LuzoIllegalArgumentException(CLAZZ, line);
}

// Shared exit of the buffer writers. A null buffer or a size of zero is tolerated, as there is
// then no byte to clear.
int fail(char* buffer, unsigned long size) {
    if (buffer != nullptr && size > 0) buffer[0] = '\0';
    return -1;
}

// Writes the text into the caller's buffer; -1 (buffer cleared) when it does not fit.
int put(const std::string& text, char* buffer, unsigned long size) {
    if (buffer == nullptr || text.size() >= size) return fail(buffer, size);
    std::memcpy(buffer, text.c_str(), text.size() + 1);
    return static_cast<int>(text.size());
}

template <typename... Args>
int print(char* buffer, unsigned long size, const char* format, Args... args) {
    if (buffer == nullptr || size == 0) return fail(buffer, size);
    int n = std::snprintf(buffer, size, format, args...);
    // snprintf returns the length the full text would have had, so n >= size means it was cut. A
    // partial number would read as a different value, so it is cleared.
    if (n < 0 || static_cast<unsigned long>(n) >= size) return fail(buffer, size);
    return n;
}

// Cuts a floating text to at most two digits after the decimal point.
int cutDecimals(char* buffer, int length) {
    const char* point = std::localeconv()->decimal_point;
    char* at = std::strstr(buffer, point != nullptr && *point != '\0' ? point : ".");
    if (at == nullptr) return length;
    // Digits are dropped, not rounded: 1.239000 has its point at index 1, so 1 + 1 + 2 keeps four
    // characters, 1.23.
    size_t keep = static_cast<size_t>(at - buffer) + std::strlen(point) + 2;
    if (keep < static_cast<size_t>(length)) {
        buffer[keep] = '\0';
        return static_cast<int>(keep);
    }
    return length;
}

// T keeps comparisons and divisions in the value's own type. A style outside 1 to 7 reaches the
// default branch and prints plain digits.
template <typename T>
int formatInteger(T value, int style, char* buffer, unsigned long size) {
    constexpr bool isSigned = std::is_signed_v<T>;
    switch (style) {
        case KivuNumberInBytesOrBits::STYLE_GROUPED:
        case KivuNumberInBytesOrBits::STYLE_GROUPED_ABBREVIATED: {
            int n = isSigned ? print(buffer, size, "%'lld", static_cast<long long>(value))
                             : print(buffer, size, "%'llu", static_cast<unsigned long long>(value));
            if (n < 0 || style == KivuNumberInBytesOrBits::STYLE_GROUPED) return n;
            return _to_human_readable(buffer, size, n);
        }
        case 3:
        case 4:
        case 5:
        case 6:
        case 7: {
            const T base = style <= 5 ? 1024 : 1000;
            // The threshold is base * base - 1, so the loop stops when one division is left, and
            // that one is done in float to keep a fraction. 1536 skips the loop and gives 1.50
            // with count 1; 1048576 passes once and gives 1.00 with count 2.
            const T threshold = style <= 5 ? 1048575 : 999999;
            // Negative values are below the base and so stay unscaled: -5000 becomes -5000.00.
            if (value < base) return print(buffer, size, "%.2f", static_cast<double>(value));
            int count = 0;
            while (value > threshold) {
                value /= base;
                ++count;
            }
            float scaled = static_cast<float>(value) / static_cast<float>(base);
            ++count;
            // The unit tables end at exponent 6. The largest unsigned 64-bit value takes five
            // passes by 1024 and the final division, which is exactly 6.
            if (count > 6) return fail(buffer, size);
            return KivuNumberInBytesOrBits::_toHumanReadableKxbase(style, buffer, size, scaled, count);
        }
        default:
            return isSigned ? print(buffer, size, "%lld", static_cast<long long>(value))
                            : print(buffer, size, "%llu", static_cast<unsigned long long>(value));
    }
}

template <typename T>
float scaleUnits(T value, unsigned long base, int& count) {
    // Checked before count is written, so a refused base leaves the caller's count as it was.
    if (base != 1000 && base != 1024) {
        throw luzo::_rt::LuzoIllegalArgumentException(CLAZZ, __LINE__);
    }
    count = 0;
    const T b = static_cast<T>(base);
    if (value < b) return static_cast<float>(value);
    // Each pass drops the remainder; only the division after the loop keeps a fraction. 2500000 by
    // 1000 becomes 2500 after one pass, then 2.5 with count 2.
    while (value / b >= b) {
        value /= b;
        ++count;
    }
    ++count;
    return static_cast<float>(value) / static_cast<float>(base);
}

}  // namespace

// Zero is both a valid result and the error answer, so a caller cannot tell 0 or 1bit from a
// malformed text.
uint64_t KivuNumberInBytesOrBits::parse(const char* text, bool clampExa) {
    if (text == nullptr) return 0;
    size_t digits = leadingDigits(text);
    // Twelve digits at most keep the number far below the 64-bit limit, so strtoull cannot
    // overflow and errno needs no check.
    if (digits == 0 || digits > 12) return 0;
    const Unit* unit = findUnit(text + digits);
    if (unit == nullptr) return 0;
    uint64_t number = std::strtoull(std::string(text, digits).c_str(), nullptr, 10);
    if (unit->exponent == 18) {
        // 8E is 8 << 60, or 2^63, and 10Ebit is 10^19, which still fits 64 unsigned bits. Without
        // clamping both kinds stop at 8; with it 99Ebit becomes 10Ebit, that is
        // 1250000000000000000 bytes.
        uint64_t limit = unit->bits ? 10 : 8;
        if (!clampExa && number > 8) return 0;
        if (clampExa && number > limit) number = limit;
    }
    if (!unit->bits) {
        // Three decimal steps make ten binary ones: exponent 9 gives a shift of 30.
        unsigned shift = static_cast<unsigned>(unit->exponent / 3 * 10);
        // Products beyond 64 bits are refused rather than wrapped.
        if (shift > 0 && number > (std::numeric_limits<uint64_t>::max() >> shift)) return 0;
        return number << shift;
    }
    uint64_t power = 1;
    for (int i = 0; i < unit->exponent; ++i) power *= 10;
    uint64_t product = 0;
    // The power reaches 10^18, so a long digit run can overflow: 999999999999Pbit is about 10^12
    // times 10^15.
    if (__builtin_mul_overflow(number, power, &product)) return 0;
    // Bits become whole bytes and the rest is dropped: 1kbit is 1000 / 8 = 125.
    return product / 8;
}

bool KivuNumberInBytesOrBits::parseSuffix(const char* text, bool& isBits, bool& isBytes) {
    isBits = false;
    isBytes = false;
    if (text == nullptr) return true;
    // The length of the digit run is not judged, so a unit alone or a number too long for parse
    // still gets an answer about its suffix.
    const char* suffix = text + leadingDigits(text);
    if (*suffix == '\0') return true;
    const Unit* unit = findUnit(suffix);
    if (unit == nullptr) return false;
    (unit->bits ? isBits : isBytes) = true;
    return true;
}

// Walks the text once. INTEGER and FRACTION gather digits in collected and convert them at the
// character that ends the number, UNIT takes an optional i and B, and OFFSET takes a single 1. The
// scale is chosen after the loop, when all marks are known.
int64_t KivuNumberInBytesOrBits::parseAsRsyncFormat(const char* text, int defaultExponent) {
    if (text == nullptr) throw luzo::_rt::LuzoNullPointerException(CLAZZ, __LINE__);
    if (*text == '\0') return 0;

    enum class State { START, INTEGER, FRACTION, UNIT, OFFSET, DONE };
    State state = State::START;
    std::string collected;
    long long number = 0;
    float floating = 0.0f;
    int unitExponent = 0;
    bool unitFound = false, binaryFound = false, bytesFound = false, offsetFound = false;
    bool negativeOffset = false;
    long long offset = 0;

    auto readInteger = [&](int line) {
        // strtoll reports overflow through errno but does not reset it, so an older ERANGE would
        // be mistaken for a new one.
        errno = 0;
        number = collected.empty() ? 0 : std::strtoll(collected.c_str(), nullptr, 10);
        if (errno == ERANGE || number < 0) malformed(line);
    };
    auto readFloating = [&](int line) {
        char* end = nullptr;
        errno = 0;
        floating = std::strtof(collected.c_str(), &end);
        // A lone point converts nothing and leaves end at the start, which is how it is refused.
        if (end == collected.c_str() || *end != '\0' || errno == ERANGE || floating < 0) malformed(line);
    };

    for (const char* p = text; state != State::DONE; ++p) {
        char c = *p;
        bool digit = c >= '0' && c <= '9';
        bool sign = c == '+' || c == '-';
        bool bytesMark = c == 'B' || c == 'b';
        int exponent = 0;
        bool unitLetter = isUnitLetter(c, exponent);
        // What may follow a number: its unit, the bytes mark, an offset or the end.
        auto endNumber = [&] {
            if (unitLetter) {
                unitFound = true;
                unitExponent = exponent;
                state = State::UNIT;
            } else if (bytesMark) {
                bytesFound = true;
                state = State::UNIT;
            } else if (sign) {
                negativeOffset = c == '-';
                state = State::OFFSET;
            } else {
                state = State::DONE;
            }
        };
        switch (state) {
            case State::START:
                if (digit) {
                    collected += c;
                    state = State::INTEGER;
                } else if (c == '.') {
                    collected += c;
                    state = State::FRACTION;
                } else if (unitLetter) {
                    unitFound = true;
                    unitExponent = exponent;
                    state = State::UNIT;
                } else if (bytesMark) {
                    bytesFound = true;
                    state = State::UNIT;
                } else {
                    malformed(__LINE__);
                }
                break;
            case State::INTEGER:
                if (digit) {
                    collected += c;
                } else if (c == '.') {
                    collected += c;
                    state = State::FRACTION;
                } else if (unitLetter || bytesMark || sign || c == '\0') {
                    readInteger(__LINE__);
                    endNumber();
                } else {
                    malformed(__LINE__);
                }
                break;
            case State::FRACTION:
                if (digit) {
                    collected += c;
                } else if (unitLetter || bytesMark || sign || c == '\0') {
                    readFloating(__LINE__);
                    endNumber();
                } else {
                    malformed(__LINE__);
                }
                break;
            case State::UNIT:
                // The i must come before the bytes mark and only once. Whether a B follows is
                // checked after the loop, so 10Ki passes here and fails there.
                if (c == 'i') {
                    if (bytesFound || binaryFound) malformed(__LINE__);
                    binaryFound = true;
                } else if (bytesMark) {
                    if (bytesFound) malformed(__LINE__);
                    bytesFound = true;
                } else if (c == '\0') {
                    state = State::DONE;
                } else if (sign) {
                    negativeOffset = c == '-';
                    state = State::OFFSET;
                } else {
                    malformed(__LINE__);
                }
                break;
            case State::OFFSET:
                // Only 1 is accepted, and it ends the scan at once: 10K+1xyz gives 10241.
                if (c != '1' || offsetFound) malformed(__LINE__);
                offsetFound = true;
                offset = negativeOffset ? -1 : 1;
                state = State::DONE;
                break;
            case State::DONE:
                break;
        }
        if (c == '\0' && state != State::DONE) malformed(__LINE__);
    }

    // The default exponent applies only to a number with neither unit letter nor B. With a default
    // of 1, 100 is 102400 while 100B stays 100.
    int e = (unitFound || bytesFound || defaultExponent <= 0) ? unitExponent : defaultExponent;
    if (binaryFound && !bytesFound) malformed(__LINE__);
    // B without i selects powers of 1000: 10KB is 10000, while 10K and 10KiB are 10240.
    long long base = (bytesFound && !binaryFound) ? 1000 : 1024;
    // A floating value is range-checked before it is converted: past 2^63 the conversion has no result.
    constexpr double LIMIT = 9223372036854775808.0;
    long long result = 0;
    if (e > 0) {
        // A fraction equal to zero takes the integer path, where number is still 0, and gives the
        // same result.
        if (floating > 0) {
            double product = static_cast<double>(floating) * std::pow(static_cast<double>(base), e);
            // The negated comparison refuses NaN as well as infinity and anything from 2^63 up;
            // 8388608.0T is exactly 2^63.
            if (!(product < LIMIT)) malformed(__LINE__);
            result = static_cast<long long>(product);
        } else {
            long long scale = 1;
            for (int i = 0; i < e; ++i) {
                // The scale is checked before the number is applied: 1024^7 is 2^70, so seven
                // steps by 1024 fail even for 0.
                if (__builtin_mul_overflow(scale, base, &scale)) malformed(__LINE__);
            }
            if (__builtin_mul_overflow(number, scale, &result)) malformed(__LINE__);
        }
    } else if (floating > 0) {
        if (!(static_cast<double>(floating) < LIMIT)) malformed(__LINE__);
        result = static_cast<long long>(floating);
    } else {
        result = number;
    }
    // The offset counts bytes, not units, so it is added after scaling: 1G-1 is 1073741823.
    if (__builtin_add_overflow(result, offset, &result)) malformed(__LINE__);
    _LUZOLogDebug(CLAZZ, 0, __LINE__,
                  "parse_number_in_rsync_format %lld, number[%lld, %f], base=%lld, multi_times=%d(def %d), "
                  "offset=%lld, found[u=%d, 1024b=%d, b=%d, moff=%d]",
                  result, number, static_cast<double>(floating), base, e, defaultExponent, offset, unitFound ? 1 : 0,
                  binaryFound ? 1 : 0, bytesFound ? 1 : 0, offsetFound ? 1 : 0);
    // Number and floating are never negative, so this catches a zero with a -1 offset, as in 0-1.
    if (result < 0) malformed(__LINE__);
    return result;
}

int KivuNumberInBytesOrBits::formatNumber(long long value, int style, char* buffer, unsigned long size) {
    return formatInteger(value, style, buffer, size);
}

int KivuNumberInBytesOrBits::formatNumber(unsigned long long value, int style, char* buffer, unsigned long size) {
    return formatInteger(value, style, buffer, size);
}

int KivuNumberInBytesOrBits::formatNumber(float value, int style, char* buffer, unsigned long size) {
    double v = value;
    if (style >= 3 && style <= 7) {
        if (!std::isfinite(v)) return fail(buffer, size);
        const double base = style <= 5 ? 1024.0 : 1000.0;
        if (v < base) return print(buffer, size, "%.2f", v);
        int count = 0;
        // The bound on count ends the loop for values the unit tables cannot express. From base^7
        // up, which is 10^21 for base 1000, count passes 6 and the call fails.
        while (v / base >= base && count <= 6) {
            v /= base;
            ++count;
        }
        ++count;
        if (count > 6) return fail(buffer, size);
        return _toHumanReadableKxbase(style, buffer, size, static_cast<float>(v / base), count);
    }
    bool grouped = style == STYLE_GROUPED || style == STYLE_GROUPED_ABBREVIATED;
    int n = print(buffer, size, grouped ? "%'f" : "%f", v);
    if (n < 0) return n;
    // 12345.5 prints as 12,345.500000 in en_US and is cut to 12,345.50, from which style 2 makes
    // 12.34K.
    n = cutDecimals(buffer, n);
    return style == STYLE_GROUPED_ABBREVIATED ? _to_human_readable(buffer, size, n) : n;
}

float KivuNumberInBytesOrBits::parseUnits(long long value, unsigned long base, int& count) {
    return scaleUnits(value, base, count);
}

float KivuNumberInBytesOrBits::parseUnits(unsigned long long value, unsigned long base, int& count) {
    return scaleUnits(value, base, count);
}

int KivuNumberInBytesOrBits::_toHumanReadableKxbase(int style, char* buffer, unsigned long size, float value,
                                                     int exponent) {
    static const char* const KIBI[] = {"", "Ki", "Mi", "Gi", "Ti", "Pi", "Ei"};
    static const char* const LOWER[] = {"", "k", "M", "G", "T", "P", "E"};
    static const char* const UPPER[] = {"", "K", "M", "G", "T", "P", "E"};
    // Keeps the index inside the seven table entries. Unlike formatNumber, a style outside 3 to 7
    // fails here instead of falling back to other output.
    if (style < 3 || style > 7 || exponent < 0 || exponent > 6) return fail(buffer, size);
    const char* const* units = style == 3 ? KIBI : (style == 4 || style == 6) ? LOWER : UPPER;
    return print(buffer, size, "%.2f%s", static_cast<double>(value), units[exponent]);
}

// Relies on the comma as group separator. In a locale without grouping 1234567 holds no comma and
// comes back unshortened, without a suffix.
int _to_human_readable(char* buffer, unsigned long size, int length) {
    static const char* const FORMATS[] = {"%s.%sK", "%s.%sM", "%s.%sG", "%s.%sT", "%s.%sP", "%s.%sE"};
    if (buffer == nullptr || length < 0 || static_cast<unsigned long>(length) >= size) return fail(buffer, size);
    try {
        // Copied first, because the result is written over the same buffer.
        std::string text(buffer, static_cast<size_t>(length));
        if (text.find(',') == std::string::npos) {
            size_t dot = text.find('.');
            if (dot != std::string::npos) text.erase(dot);
            return put(text, buffer, size);
        }
        std::vector<std::string> groups;
        size_t start = 0;
        for (size_t comma; (comma = text.find(',', start)) != std::string::npos; start = comma + 1) {
            groups.push_back(text.substr(start, comma - start));
        }
        groups.push_back(text.substr(start));
        size_t commas = groups.size() - 1;
        // Each comma stands for a factor of 1000, and FORMATS has six entries. A text without
        // commas has returned above, so commas - 1 is a valid index.
        if (commas > 6) return fail(buffer, size);
        // The first two digits of the second group become the decimals, cut rather than rounded:
        // 1,999,999,999 gives 1.99G.
        return print(buffer, size, FORMATS[commas - 1], groups[0].c_str(), groups[1].substr(0, 2).c_str());
    } catch (const std::bad_alloc&) {
        return fail(buffer, size);
    }
}

}  // namespace _kiv::util
