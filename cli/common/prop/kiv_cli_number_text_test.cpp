/*
 * Tests the number readers at their limits, then the exceptions built on them. Tables of texts run
 * through the whole-text and leading-number readers, and a refusal is checked by its false result
 * or by its exception's message and code. The same text may be good for one reader and refused by
 * the other, so the tests for key call it both with and without a place for the ignored text.
 */
#include "cli/common/prop/kiv_cli_number_text.h"

#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "cli/common/prop/kiv_cli_property_exception.h"

namespace {

using _kiv::_cli::_common::prop::KivCLINumberText;
using _kiv::_cli::_common::prop::KivCLIPropertyException;
using _kiv::_cli::_common::prop::KivCLIRefusedValueException;

TEST(KivCLINumberText, ReadsOnlyWholeNumbersInTheirRange) {
    struct Case {
        const char* text;
        long long minimum, maximum;
        bool read;
        long long value;
    };
    // Limits are inclusive: 10 passes in 0 to 10 and 11 does not. Blanks, exponents, hex prefixes
    // and double signs are refused even where a lenient parser would find a number. The last three
    // rows stand at the edges of long long: both extremes are read, and one above the largest is
    // refused as an overflow, not clamped.
    const std::vector<Case> cases = {
        {"0", 0, 10, true, 0},
        {"10", 0, 10, true, 10},
        {"+7", 0, 10, true, 7},
        {"-1", -1, 9, true, -1},
        {"007", 0, 10, true, 7},
        {"11", 0, 10, false, 0},
        {"-2", -1, 9, false, 0},
        {"abc", 0, 10, false, 0},
        {"12x", 0, 100, false, 0},
        {"", 0, 10, false, 0},
        {"-", -5, 5, false, 0},
        {"+", 0, 5, false, 0},
        {" 5", 0, 10, false, 0},
        {"5 ", 0, 10, false, 0},
        {"1e3", 0, 10000, false, 0},
        {"0x10", 0, 100, false, 0},
        {"--1", -5, 5, false, 0},
        {"9223372036854775807", LLONG_MIN, LLONG_MAX, true, LLONG_MAX},
        {"9223372036854775808", LLONG_MIN, LLONG_MAX, false, 0},
        {"-9223372036854775808", LLONG_MIN, LLONG_MAX, true, LLONG_MIN},
    };
    for (const Case& c : cases) {
        long long value = 0;
        EXPECT_EQ(KivCLINumberText::read(c.text, c.minimum, c.maximum, value), c.read) << '"' << c.text << '"';
        // After a refusal value still holds its starting 0, which says nothing about the text, so
        // only accepted rows compare it.
        if (c.read) {
            EXPECT_EQ(value, c.value) << c.text;
        }
    }
    // Starts at 42 because a 0 could not show whether a refused read had written to it.
    long long untouched = 42;
    EXPECT_FALSE(KivCLINumberText::read(nullptr, 0, 10, untouched));
    EXPECT_EQ(untouched, 42);

    unsigned long long big = 0;
    EXPECT_TRUE(KivCLINumberText::readUnsigned("18446744073709551615", ULLONG_MAX, big));
    EXPECT_EQ(big, ULLONG_MAX);
    // strtoull would read "-1" as the largest number and "18446744073709551616" as the largest too.
    EXPECT_FALSE(KivCLINumberText::readUnsigned("-1", ULLONG_MAX, big));
    EXPECT_FALSE(KivCLINumberText::readUnsigned("18446744073709551616", ULLONG_MAX, big));
    // This refusal comes from the caller's maximum: 65536 fits the type easily but is one above
    // 65535.
    EXPECT_FALSE(KivCLINumberText::readUnsigned("65536", 65535, big));
}

// A stored value's leading number: the rest is given back, a text without one or a number out of
// range is none.
TEST(KivCLINumberText, LeadingNumbersGiveBackWhatFollows) {
    struct Case {
        const char* text;
        bool read;
        long long value;
        const char* ignored;
    };
    // Read with limits -10 and 1000. In " \t42 sec" the blanks before the number are dropped,
    // while the one after it stays in the rest. "+3.5" stops at the point and gives 3. "1001x" has
    // a leading number but is over the limit, and the row of twenty nines overflows long long.
    const Case signedCases[] = {
        {"180s", true, 180, "s"},   {"180", true, 180, ""},    {" \t42 sec", true, 42, " sec"},
        {"-7x", true, -7, "x"},     {"+3.5", true, 3, ".5"},   {"s180", false, 0, ""},
        {"", false, 0, ""},         {"-", false, 0, ""},       {"- 1", false, 0, ""},
        {"1001x", false, 0, ""},    {"99999999999999999999s", false, 0, ""},
    };
    for (const Case& c : signedCases) {
        long long value = 0;
        std::string ignored = "unchanged";
        EXPECT_EQ(KivCLINumberText::readLeading(c.text, -10, 1000, value, ignored), c.read) << c.text;
        if (c.read) {
            EXPECT_EQ(value, c.value) << c.text;
            EXPECT_EQ(ignored, c.ignored) << c.text;
        }
    }
    unsigned long long count = 0;
    std::string rest;
    EXPECT_TRUE(KivCLINumberText::readLeadingUnsigned("12k", 100, count, rest));
    EXPECT_EQ(count, 12u);
    EXPECT_EQ(rest, "k");
    // The minus is refused before conversion, so even the widest maximum does not let it wrap to a
    // huge count. A null text counts as one without a number.
    EXPECT_FALSE(KivCLINumberText::readLeadingUnsigned("-1x", ULLONG_MAX, count, rest));
    EXPECT_FALSE(KivCLINumberText::readLeadingUnsigned(nullptr, ULLONG_MAX, count, rest));

    // A key read so keeps the number; read whole, the same text is refused.
    std::string ignored;
    // 4294967295 is the largest unsigned 32-bit number and needs a long long limit; the number 180
    // is returned and the rest goes to ignored.
    EXPECT_EQ(KivCLINumberText::key("TransportTimeout", "180s", 0, 4294967295LL, "not a number", &ignored), 180);
    EXPECT_EQ(ignored, "s");
    EXPECT_THROW(KivCLINumberText::key("TransportTimeout", "180s", 0, 4294967295LL, "not a number"),
                 KivCLIPropertyException);
    // Accepting trailing text does not excuse a missing number: "soon" starts with none.
    EXPECT_THROW(KivCLINumberText::key("TransportTimeout", "soon", 0, 4294967295LL, "not a number", &ignored),
                 KivCLIPropertyException);
}

TEST(KivCLINumberText, RefusalsNameTheOptionOrKeyAndTheText) {
    // The calls are wrapped in lambdas so that they throw inside the try block below, not while
    // the table is built.
    const std::vector<std::pair<std::function<long long()>, std::string>> options = {
        {[] { return KivCLINumberText::option("port", "abc", 0, 65535, "not a port number"); },
         "--port=abc: not a port number"},
        {[] { return KivCLINumberText::option("mcd", "0", 1, 65535, KivCLINumberText::range(1, 65535)); },
         "--mcd=0: not a number from 1 to 65535"},
    };
    for (const auto& [read, line] : options) {
        try {
            read();
            // Reached only if the call returned. ADD_FAILURE records the failure without throwing,
            // so the loop goes on to the next row.
            ADD_FAILURE() << line;
        } catch (const KivCLIRefusedValueException& e) {
            EXPECT_EQ(e.getMessage(), line);
        }
    }
    // A key's refusal is the configuration reader's refused value (its code 54).
    const std::vector<std::pair<std::function<long long()>, std::string>> keys = {
        {[] { return KivCLINumberText::key("TransportTimeout", "soon", 0, 10, "not a number"); },
         "TransportTimeout soon: not a number"},
        {[] {
             // The cast only fits the unsigned result to the table's signed function type; the
             // call is expected to throw first.
             return static_cast<long long>(KivCLINumberText::keyUnsigned("MaxBufferSize", "-3", 100, "not a count"));
         },
         "MaxBufferSize -3: not a count"},
    };
    for (const auto& [read, line] : keys) {
        try {
            read();
            ADD_FAILURE() << line;
        } catch (const KivCLIPropertyException& e) {
            EXPECT_EQ(e.getMessage(), line);
            EXPECT_EQ(e.getErrorCode(), KivCLIPropertyException::INVALID_VALUE);
        }
    }
    // The accepting path: a good text returns its number and raises nothing.
    EXPECT_EQ(KivCLINumberText::option("port", "8080", 0, 65535, "not a port number"), 8080);
}

}  // namespace
