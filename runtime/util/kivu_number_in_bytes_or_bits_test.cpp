/*
 * Checks the parsers, the unit scaler and the number formatter, mostly with tables of inputs and
 * expected results whose loops print the failing row. Parsing and scaling tests stand alone, while
 * the formatting tests use a fixture that switches the whole process to en_US.UTF-8 and back,
 * because the expected commas come from that locale. Many rows sit in pairs on either side of a
 * 64-bit or unit limit.
 */
#include "runtime/util/kivu_number_in_bytes_or_bits.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "foundation/rt/exceptions.h"
#include "testing/temp_dir.h"

namespace {

using _kiv::util::KivuNumberInBytesOrBits;

struct ParseCase {
    const char* text;
    uint64_t bytes;
};

TEST(KivuNumberInBytesOrBitsParse, UnitsAndLimits) {
    // Zero is also the answer for refused texts, so 1bit (1 / 8 rounded down) and 1X look alike
    // here. 16383P and 16384P lie on either side of the 64-bit bound, 8E and 9E on either side of
    // the exa limit.
    const std::vector<ParseCase> cases = {
        {"0", 0},
        {"", 0},
        {"100", 100},
        {"100B", 100},
        {"1k", 1024},
        {"1K", 1024},
        {"1KB", 1024},
        {"1kb", 1024},
        {"3M", 3ull << 20},
        {"2GB", 2ull << 30},
        {"1T", 1ull << 40},
        {"1P", 1ull << 50},
        {"8E", 9223372036854775808ull},
        {"8EB", 9223372036854775808ull},
        {"9E", 0},
        {"1kbit", 125},
        {"1bit", 0},
        {"8bit", 1},
        {"1Mbit", 125000},
        {"8Ebit", 1000000000000000000ull},
        {"9Ebit", 0},
        {"1.5K", 0},
        {"-1", 0},
        {"+1", 0},
        {" 1", 0},
        {"1 K", 0},
        {"1X", 0},
        {"K", 0},
        {"999999999999", 999999999999ull},
        {"1234567890123", 0},  // 13 digits
        {"999999999999P", 0},  // beyond 64 bits
        {"16383P", 16383ull << 50},
        {"16384P", 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(KivuNumberInBytesOrBits::parse(c.text, false), c.bytes) << c.text;
    }
    EXPECT_EQ(KivuNumberInBytesOrBits::parse(nullptr, false), 0u);
}

TEST(KivuNumberInBytesOrBitsParse, ClampedExa) {
    // Clamping lowers only what exceeds the limit: 9E falls to 8E and 99Ebit to 10Ebit, while 2E
    // is left alone.
    EXPECT_EQ(KivuNumberInBytesOrBits::parse("9E", true), 9223372036854775808ull);
    EXPECT_EQ(KivuNumberInBytesOrBits::parse("99Ebit", true), 1250000000000000000ull);
    EXPECT_EQ(KivuNumberInBytesOrBits::parse("2E", true), 2ull << 60);
}

TEST(KivuNumberInBytesOrBitsParse, Suffix) {
    // Both flags start as true so that the first call has to prove it resets them.
    bool bits = true, bytes = true;
    EXPECT_TRUE(KivuNumberInBytesOrBits::parseSuffix("10", bits, bytes));
    EXPECT_FALSE(bits);
    EXPECT_FALSE(bytes);
    EXPECT_TRUE(KivuNumberInBytesOrBits::parseSuffix("10Mbit", bits, bytes));
    EXPECT_TRUE(bits);
    EXPECT_FALSE(bytes);
    EXPECT_TRUE(KivuNumberInBytesOrBits::parseSuffix("10mb", bits, bytes));
    EXPECT_FALSE(bits);
    EXPECT_TRUE(bytes);
    EXPECT_FALSE(KivuNumberInBytesOrBits::parseSuffix("10X", bits, bytes));
}

// The default exponent is part of the row because it changes the meaning of a bare number but must
// not touch a text that has a unit.
struct RsyncCase {
    const char* text;
    int defaultExponent;
    int64_t bytes;
};

TEST(KivuNumberInBytesOrBitsRsync, AcceptedTexts) {
    // 1.5k keeps 1536 although its default exponent is 1, because the unit wins. K alone gives 0,
    // since without digits the number stays at 0.
    const std::vector<RsyncCase> cases = {
        {"", 0, 0},
        {"100", 0, 100},
        {"100", 1, 102400},
        {"100B", 1, 100},
        {"1.5K", 0, 1536},
        {"1.5k", 1, 1536},
        {"10KB", 0, 10000},
        {"10kb", 0, 10000},
        {"10KiB", 0, 10240},
        {"10K", 0, 10240},
        {"10K+1", 0, 10241},
        {"10K+1xyz", 0, 10241},
        {"1G-1", 0, 1073741823},
        {"1MB-1", 0, 999999},
        {"100+1", 0, 101},
        {"K", 0, 0},
        {"K+1", 0, 1},
        {".5K", 0, 512},
        {"2.5", 0, 2},
        {"2P", 0, 2251799813685248},
        {"1.5M", 1, 1572864},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(KivuNumberInBytesOrBits::parseAsRsyncFormat(c.text, c.defaultExponent), c.bytes) << c.text;
    }
}

TEST(KivuNumberInBytesOrBitsRsync, MalformedTexts) {
    // The texts fail at different stages: 0-1 is negative only after the offset, 10Ki lacks its B,
    // 1E has a letter the parser does not know, and 9000000P overflows in the multiplication.
    for (const char* text : {"0-1", "10Ki", "10KBB", "10K+2", "+1", "10+", "-5", "10KiBi", "10BK", "10X", "1.2.3",
                             ".", "10 K", "10KK", "1E", "99999999999999999999", "9000000P", "10K-", "Bi"}) {
        EXPECT_THROW(KivuNumberInBytesOrBits::parseAsRsyncFormat(text, 0), luzo::_rt::LuzoIllegalArgumentException)
            << text;
    }
    // Null is told apart from malformed text by the exception type.
    EXPECT_THROW(KivuNumberInBytesOrBits::parseAsRsyncFormat(nullptr, 0), luzo::_rt::LuzoNullPointerException);
}

// Values past signed 64 bits, with or without a fraction or unit, are refused with the parser's own
// error and never converted (the conversion of such a float has no defined result).
TEST(KivuNumberInBytesOrBitsRsync, ValuesPastSixtyFourBitsAreRefused) {
    // The rows are refused in different places: 1e30 at the letter, the bare 9223372036854775808
    // in strtoll, its .0 form at the comparison with 2^63, and 100 with exponent 9 while the scale
    // is built up.
    const std::vector<std::pair<const char*, int>> cases = {
        {"1e30", 0},
        {"9223372036854775808", 0},
        {"-1e30k", 0},
        {"9223372036854775808.0", 0},
        {"99999999999999999999.5", 0},
        {"340000000000000000000000000000000000000.0", 0},
        {"8388608.0T", 0},
        {"100", 9},
        {"1.5", 40},
    };
    for (const auto& [text, defaultExponent] : cases) {
        EXPECT_THROW(KivuNumberInBytesOrBits::parseAsRsyncFormat(text, defaultExponent),
                     luzo::_rt::LuzoIllegalArgumentException)
            << text << " e=" << defaultExponent;
    }
    // Just below the limit still converts.
    EXPECT_EQ(KivuNumberInBytesOrBits::parseAsRsyncFormat("9223371487098961920.0", 0), 9223371487098961920LL);
    // 1024^6 is 2^60, so 7 is the largest whole number that fits with this exponent; 8 would be
    // 2^63.
    EXPECT_EQ(KivuNumberInBytesOrBits::parseAsRsyncFormat("7", 6), 7LL << 60);
}

TEST(KivuNumberInBytesOrBitsUnits, ScalingAndBase) {
    // Starts at -1 to show that a value below the base stores 0 rather than leaving count alone.
    int count = -1;
    EXPECT_FLOAT_EQ(KivuNumberInBytesOrBits::parseUnits(1000ll, 1024, count), 1000.0f);
    EXPECT_EQ(count, 0);
    EXPECT_FLOAT_EQ(KivuNumberInBytesOrBits::parseUnits(1536ll, 1024, count), 1.5f);
    EXPECT_EQ(count, 1);
    // The ull suffix picks the unsigned overload; the ll calls use the signed one.
    EXPECT_FLOAT_EQ(KivuNumberInBytesOrBits::parseUnits(1048576ull, 1024, count), 1.0f);
    EXPECT_EQ(count, 2);
    EXPECT_FLOAT_EQ(KivuNumberInBytesOrBits::parseUnits(2500000ull, 1000, count), 2.5f);
    EXPECT_EQ(count, 2);
    EXPECT_THROW(KivuNumberInBytesOrBits::parseUnits(5ll, 1023, count), luzo::_rt::LuzoIllegalArgumentException);
}

// Grouping depends on the process locale, which the runtime sets to en_US.UTF-8. When the
// machine lacks it, the locale is compiled into a private directory for the test.
class KivuNumberFormatTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (std::setlocale(LC_ALL, "en_US.UTF-8") == nullptr) {
            std::string command = "localedef -i en_US -f UTF-8 '" + tmp_.file("en_US.UTF-8") + "' >/dev/null 2>&1";
            ASSERT_EQ(std::system(command.c_str()), 0) << "cannot generate en_US.UTF-8";
            // LOCPATH tells the C library where to look for the compiled en_US.UTF-8 directory, so
            // it has to be set before the second setlocale. TearDown does not unset it.
            setenv("LOCPATH", tmp_.path().c_str(), 1);
            ASSERT_NE(std::setlocale(LC_ALL, "en_US.UTF-8"), nullptr) << "en_US.UTF-8 unavailable";
        }
    }
    // The locale belongs to the whole process, so going back to C keeps commas out of tests that
    // run later.
    void TearDown() override { std::setlocale(LC_ALL, "C"); }

    static std::string format(long long value, int style) {
        char buffer[64];
        int n = KivuNumberInBytesOrBits::formatNumber(value, style, buffer, sizeof(buffer));
        // Also checks that the returned count equals the length of the text in the buffer, which
        // the other two overloads leave out.
        EXPECT_EQ(n < 0 ? -1 : static_cast<int>(std::string(buffer).size()), n);
        return n < 0 ? "<failed>" : buffer;
    }
    static std::string format(unsigned long long value, int style) {
        char buffer[64];
        int n = KivuNumberInBytesOrBits::formatNumber(value, style, buffer, sizeof(buffer));
        return n < 0 ? "<failed>" : buffer;
    }
    static std::string format(float value, int style) {
        char buffer[64];
        int n = KivuNumberInBytesOrBits::formatNumber(value, style, buffer, sizeof(buffer));
        return n < 0 ? "<failed>" : buffer;
    }

    kiv_testing::TempDir tmp_;
};

struct FormatCase {
    long long value;
    int style;
    const char* text;
};

TEST_F(KivuNumberFormatTest, IntegerStyles) {
    // 1048575 stays in Ki because the limit is compared with the integer, and only %.2f rounds
    // 1023.999 up to 1024.00. Style 9 shows the plain fallback.
    const std::vector<FormatCase> cases = {
        {1234567, 0, "1234567"},
        {1234567, 1, "1,234,567"},
        {-1234, 1, "-1,234"},
        {999, 2, "999"},
        {1000, 2, "1.00K"},
        {12345, 2, "12.34K"},
        {1234567, 2, "1.23M"},
        {1999999999, 2, "1.99G"},
        {1536, 3, "1.50Ki"},
        {1048575, 3, "1024.00Ki"},
        {1048576, 3, "1.00Mi"},
        {1023, 3, "1023.00"},
        {-5000, 3, "-5000.00"},
        {1536, 4, "1.50k"},
        {1536, 5, "1.50K"},
        {2000000, 6, "2.00M"},
        {2000000, 7, "2.00M"},
        {999, 7, "999.00"},
        {1000, 7, "1.00K"},
        {5, 9, "5"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(format(c.value, c.style), c.text) << c.value << " style " << c.style;
    }
    // The top of the unsigned range: 2^64 - 1 is just under 16 * 2^60, and its six commas reach
    // the last suffix, E.
    EXPECT_EQ(format(18446744073709551615ull, 3), "16.00Ei");
    EXPECT_EQ(format(18446744073709551615ull, 1), "18,446,744,073,709,551,615");
    EXPECT_EQ(format(18446744073709551615ull, 2), "18.44E");
}

TEST_F(KivuNumberFormatTest, FloatStylesCutDecimals) {
    // Six decimals are printed first and the cut keeps two. In style 2 a text without a comma
    // loses its decimals altogether, hence 999 for 999.5.
    EXPECT_EQ(format(1.239f, 0), "1.23");
    EXPECT_EQ(format(1234.5f, 1), "1,234.50");
    EXPECT_EQ(format(12345.5f, 2), "12.34K");
    EXPECT_EQ(format(999.5f, 2), "999");
    EXPECT_EQ(format(1536.0f, 3), "1.50Ki");
    EXPECT_EQ(format(2000000.0f, 7), "2.00M");
    EXPECT_EQ(format(12.5f, 7), "12.50");
}

TEST_F(KivuNumberFormatTest, FailuresClearTheBuffer) {
    char small[4] = "xyz";
    // 123,456 needs eight bytes with its terminator, and small has four.
    EXPECT_EQ(KivuNumberInBytesOrBits::formatNumber(123456ll, 1, small, sizeof(small)), -1);
    EXPECT_STREQ(small, "");
    char buffer[32] = "junk";
    // Style 8 and, further down, exponent 7 are the first values past the accepted ranges.
    EXPECT_EQ(KivuNumberInBytesOrBits::_toHumanReadableKxbase(8, buffer, sizeof(buffer), 1.0f, 1), -1);
    EXPECT_STREQ(buffer, "");
    EXPECT_EQ(KivuNumberInBytesOrBits::_toHumanReadableKxbase(3, buffer, sizeof(buffer), 1.0f, 7), -1);
    EXPECT_EQ(KivuNumberInBytesOrBits::formatNumber(1ll, 1, nullptr, 10), -1);
    // Eight groups have seven commas, one more than the suffix table covers; 15 is the length of
    // the text.
    char grouped[40] = "1,2,3,4,5,6,7,8";
    EXPECT_EQ(_kiv::util::_to_human_readable(grouped, sizeof(grouped), 15), -1);
}

}  // namespace
