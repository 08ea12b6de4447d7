/*
 * Reads decimal numbers strictly, as a whole text or as a leading number with the rest handed
 * back. The leading readers cut out the number and pass it to the whole-text readers, so both ways
 * share one check of digits, overflow and range. The bool readers report a refusal by returning
 * false; option, key and keyUnsigned turn that into an exception whose message names the option or
 * key and the text.
 */
#include "cli/common/prop/kiv_cli_number_text.h"

#include <cerrno>
#include <cstdlib>

#include "cli/common/prop/kiv_cli_property_exception.h"

namespace _kiv::_cli::_common::prop {

namespace {

bool digitsOnly(const char* text) {
    // Without this test an empty text, or a lone sign whose rest is empty, would pass the loop and
    // be read as 0.
    if (*text == '\0') return false;
    for (const char* p = text; *p != '\0'; ++p) {
        if (*p < '0' || *p > '9') return false;
    }
    return true;
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Where the leading number of text starts (after blanks) and where it ends; null when the text
// does not start with one.
const char* leadingNumber(const char* text, bool signAllowed, const char*& end) {
    if (text == nullptr) return nullptr;
    while (*text == ' ' || *text == '\t') ++text;
    const char* digits = text;
    // A plus is accepted in both modes, a minus only for signed numbers. The digit must follow the
    // sign directly, so "- 1" has no leading number.
    if (*digits == '+' || (signAllowed && *digits == '-')) ++digits;
    if (!isDigit(*digits)) return nullptr;
    end = digits;
    while (isDigit(*end)) ++end;
    // The start still includes the sign: for " -7x" it points at "-" and end points at "x".
    return text;
}

// A null text is shown as empty, which gives "KEY : WHAT".
std::string refusedLine(const std::string& key, const char* text, const std::string& what) {
    return key + " " + (text != nullptr ? text : "") + ": " + what;
}

}  // namespace

// Writes value only on success, so a caller's earlier number survives a refusal. Both limits are
// inclusive.
bool KivCLINumberText::read(const char* text, long long minimum, long long maximum, long long& value) {
    if (text == nullptr) return false;
    // The sign is skipped for the digit check only; strtoll below gets the full text, or "-5"
    // would become 5. The check also refuses leading blanks, which strtoll itself would skip.
    const char* digits = (*text == '+' || *text == '-') ? text + 1 : text;
    if (!digitsOnly(digits)) return false;
    // strtoll sets errno on overflow but does not clear it on success, so a stale ERANGE would
    // refuse a good number.
    errno = 0;
    const long long number = std::strtoll(text, nullptr, 10);
    // On overflow strtoll returns the nearest limit. With maximum LLONG_MAX, 9223372036854775808
    // would pass the range test alone; ERANGE catches it.
    if (errno == ERANGE || number < minimum || number > maximum) return false;
    value = number;
    return true;
}

bool KivCLINumberText::readUnsigned(const char* text, unsigned long long maximum, unsigned long long& value) {
    if (text == nullptr) return false;
    // strtoull takes "-1" as the largest number: a sign has no place in an unsigned text.
    const char* digits = *text == '+' ? text + 1 : text;
    if (!digitsOnly(digits)) return false;
    errno = 0;
    const unsigned long long number = std::strtoull(digits, nullptr, 10);
    if (errno == ERANGE || number > maximum) return false;
    value = number;
    return true;
}

bool KivCLINumberText::readLeading(const char* text, long long minimum, long long maximum, long long& value,
                                   std::string& ignored) {
    const char* end = nullptr;
    const char* start = leadingNumber(text, true, end);
    if (start == nullptr) return false;
    // Copied out because read accepts no text after the digits. For "180s" the copy is "180" and
    // end points at "s".
    const std::string number(start, end);
    if (!read(number.c_str(), minimum, maximum, value)) return false;
    // Set last, so a number out of range leaves both value and ignored untouched.
    ignored = end;
    return true;
}

bool KivCLINumberText::readLeadingUnsigned(const char* text, unsigned long long maximum, unsigned long long& value,
                                           std::string& ignored) {
    const char* end = nullptr;
    const char* start = leadingNumber(text, false, end);
    if (start == nullptr) return false;
    const std::string number(start, end);
    if (!readUnsigned(number.c_str(), maximum, value)) return false;
    ignored = end;
    return true;
}

std::string KivCLINumberText::range(long long minimum, long long maximum) {
    return "not a number from " + std::to_string(minimum) + " to " + std::to_string(maximum);
}

std::string KivCLINumberText::optionLine(const std::string& name, const char* text, const std::string& what) {
    return "--" + name + "=" + (text != nullptr ? text : "") + ": " + what;
}

long long KivCLINumberText::option(const std::string& name, const char* text, long long minimum, long long maximum,
                                   const std::string& what) {
    long long value = 0;
    if (!read(text, minimum, maximum, value)) {
        throw KivCLIRefusedValueException(CLAZZ, __LINE__, optionLine(name, text, what));
    }
    return value;
}

long long KivCLINumberText::key(const std::string& key, const char* text, long long minimum, long long maximum,
                                const std::string& what, std::string* ignored) {
    long long value = 0;
    std::string rest;
    // The pointer selects the mode: null demands that the whole text be the number, non-null takes
    // the leading number. The rest goes to a local first and reaches the caller only after the
    // throw has been passed.
    if (ignored != nullptr ? !readLeading(text, minimum, maximum, value, rest) : !read(text, minimum, maximum, value)) {
        throw KivCLIPropertyException(CLAZZ, __LINE__, refusedLine(key, text, what),
                                      KivCLIPropertyException::INVALID_VALUE);
    }
    if (ignored != nullptr) *ignored = rest;
    return value;
}

unsigned long long KivCLINumberText::keyUnsigned(const std::string& key, const char* text, unsigned long long maximum,
                                                 const std::string& what, std::string* ignored) {
    unsigned long long value = 0;
    std::string rest;
    if (ignored != nullptr ? !readLeadingUnsigned(text, maximum, value, rest) : !readUnsigned(text, maximum, value)) {
        throw KivCLIPropertyException(CLAZZ, __LINE__, refusedLine(key, text, what),
                                      KivCLIPropertyException::INVALID_VALUE);
    }
    if (ignored != nullptr) *ignored = rest;
    return value;
}

}  // namespace _kiv::_cli::_common::prop
