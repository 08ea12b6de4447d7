/*
 * Checks the Base64 functions against known vectors, round trips, malformed text and undersized
 * buffers. The two helpers run the size query and then the real call, so most conversions here
 * exercise both steps of that protocol. The remaining tests call the functions directly to pin
 * return codes, errno and the stored sizes, and the last one compares the tables with each other.
 */
#include "foundation/cutil/luzo_base64.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

namespace {

std::string encode(const std::string& data, int url)
{
    size_t size = 0;
    // A null out returns 1 even for empty data, where the reported size is 0.
    EXPECT_EQ(1, Luzo_base64_encode(data.data(), data.size(), nullptr, &size, url));
    std::string out(size, '\0');
    EXPECT_EQ(0, Luzo_base64_encode(data.data(), data.size(), out.data(), &size, url));
    // The size from the query must equal the size stored by the real call.
    EXPECT_EQ(out.size(), size);
    return out;
}

// Returns the decoded bytes, or "<fail>" when the decoder refuses the text.
std::string decode(const std::string& text, int url)
{
    size_t size = 0;
    // Empty text returns 0 already here, and the second call then does the same.
    int rc = Luzo_base64_decode(text.data(), text.size(), nullptr, &size, url);
    if (rc == -1) {
        return "<fail>";
    }
    std::string out(size, '\0');
    rc = Luzo_base64_decode(text.data(), text.size(), out.data(), &size, url);
    // Characters are checked only once there is a buffer. "+/8=" in the URL form passes the size
    // query, since its length and padding are fine, and fails here.
    if (rc != 0) {
        return "<fail>";
    }
    EXPECT_EQ(out.size(), size);
    return out;
}

// One input with its expected text in the padded standard form and in the unpadded URL form.
struct Vector {
    std::string data;
    std::string standard;
    std::string url;
};

TEST(LuzoBase64, EncodesKnownVectorsInBothAlphabets)
{
    const std::vector<Vector> cases = {
        {"", "", ""},
        {"f", "Zg==", "Zg"},
        {"fo", "Zm8=", "Zm8"},
        {"foo", "Zm9v", "Zm9v"},
        {"foob", "Zm9vYg==", "Zm9vYg"},
        {"fooba", "Zm9vYmE=", "Zm9vYmE"},
        {"foobar", "Zm9vYmFy", "Zm9vYmFy"},
        {std::string("\xfb\xff", 2), "+/8=", "-_8"},
        {std::string("\xfb\xef\xbe", 3), "++++", "----"},
        {std::string("\xff\xff\xff", 3), "////", "____"},
        {std::string("\0\0", 2), "AAA=", "AAA"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.standard, encode(c.data, 0)) << c.standard;
        EXPECT_EQ(c.url, encode(c.data, 1)) << c.url;
        EXPECT_EQ(c.data, decode(c.standard, 0)) << c.standard;
        EXPECT_EQ(c.data, decode(c.url, 1)) << c.url;
    }
}

TEST(LuzoBase64, RoundTripsEveryLengthAndByte)
{
    std::string data;
    for (int i = 0; i < 300; ++i) {
        // 151 is odd, so any 256 consecutive values of i produce each byte value once; 300 bytes
        // therefore cover them all.
        data.push_back(static_cast<char>((i * 151 + 7) & 0xff));
    }
    // Lengths 0 to 300 go through all three remainders modulo 3, with and without full groups
    // before them.
    for (size_t n = 0; n <= data.size(); ++n) {
        std::string part = data.substr(0, n);
        for (int url = 0; url <= 1; ++url) {
            ASSERT_EQ(part, decode(encode(part, url), url)) << "n=" << n << " url=" << url;
        }
    }
}

TEST(LuzoBase64, EncodeReportsSizeAndRefusesBadArguments)
{
    size_t size = 0;
    char out[8];
    EXPECT_EQ(0, Luzo_base64_encode("", 0, out, &size, 0));
    EXPECT_EQ(0u, size);

    size = 3;
    // Two bytes need 4 characters with padding, so a capacity of 3 is too small; the URL form
    // below needs exactly 3.
    EXPECT_EQ(1, Luzo_base64_encode("ab", 2, out, &size, 0));
    EXPECT_EQ(4u, size);
    size = 3;
    EXPECT_EQ(0, Luzo_base64_encode("ab", 2, out, &size, 1));
    EXPECT_EQ(3u, size);

    errno = 0;
    EXPECT_EQ(-1, Luzo_base64_encode("ab", 2, out, nullptr, 0));
    EXPECT_EQ(EINVAL, errno);
    // The capacity must be sufficient here, because a short buffer would return 1 before the null
    // data is noticed.
    size = sizeof out;
    errno = 0;
    EXPECT_EQ(-1, Luzo_base64_encode(nullptr, 2, out, &size, 0));
    EXPECT_EQ(EINVAL, errno);
}

TEST(LuzoBase64, DecodeRefusesMalformedText)
{
    // A text, the form it is decoded in, and the bytes or "<fail>" that the helper should return.
    struct Case {
        std::string text;
        int url;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"Zm9vY", 0, "<fail>"},      // length 5 in the standard form
        {"Zm9", 0, "<fail>"},        // unpadded is URL-only
        {"Zm9", 1, "fo"},
        {"Z", 1, "<fail>"},          // one character over a group
        {"Zm9vY", 1, "<fail>"},
        {"Zg==", 0, "f"},
        {"Zg==", 1, "f"},            // padding is allowed in the URL form too
        {"Zm8=", 1, "fo"},
        {"=AAA", 0, "<fail>"},
        {"A=AA", 0, "<fail>"},
        {"AA=A", 0, "<fail>"},       // "=" in the third place before data
        {"====", 0, "<fail>"},
        {"Zg==Zm9v", 0, "<fail>"},   // padding before the last group
        {"Zm9v=Zm9", 1, "<fail>"},
        {"Zm 9v", 0, "<fail>"},
        {"Zm9v\n", 0, "<fail>"},
        {"Zm9v\nZm9v", 0, "<fail>"},
        {"-_8=", 0, "<fail>"},
        {"-_8=", 1, std::string("\xfb\xff", 2)},
        {"+/8=", 1, "<fail>"},
        {"+/8=", 0, std::string("\xfb\xff", 2)},
        {"Zm\x80v", 0, "<fail>"},
        {"Zm\xffv", 1, "<fail>"},
        {std::string("Zm\0v", 4), 0, "<fail>"},
    };
    // Rows with embedded NUL or high bytes work because the text travels as a std::string with an
    // explicit length.
    for (const auto& c : cases) {
        EXPECT_EQ(c.expected, decode(c.text, c.url)) << "'" << c.text << "' url=" << c.url;
    }
}

TEST(LuzoBase64, DecodeReportsSizeAndRefusesBadArguments)
{
    unsigned char out[8];
    // "Zm9v" decodes to 3 bytes, one more than this capacity.
    size_t size = 2;
    EXPECT_EQ(1, Luzo_base64_decode("Zm9v", 4, out, &size, 0));
    EXPECT_EQ(3u, size);
    size = 0;
    // Empty text succeeds even without a buffer, because the decoder handles it before the size
    // query; the encoder returns 1 in the matching case.
    EXPECT_EQ(0, Luzo_base64_decode("", 0, nullptr, &size, 0));
    EXPECT_EQ(0u, size);

    errno = 0;
    EXPECT_EQ(-1, Luzo_base64_decode(nullptr, 4, out, &size, 0));
    EXPECT_EQ(EINVAL, errno);
    EXPECT_EQ(-1, Luzo_base64_decode("Zm9v", 4, out, nullptr, 0));
}

TEST(LuzoBase64, EstimateStopsAtFirstCharacterOutsideTheAlphabet)
{
    struct Case {
        std::string text;
        size_t max;
        int alphabet;
        size_t expected;
    };
    // The count includes "=" but says nothing about whether the run decodes. In "ab+/cd==" the URL
    // alphabet stops at "+", leaving 2.
    const std::vector<Case> cases = {
        {"AAAAB3NzaC1yc2E=\n", 100, 0, 16},
        {"AAAAB3NzaC1yc2E= user@host", 100, 0, 16},
        {"ab+/cd==", 100, 0, 8},
        {"ab+/cd==", 100, 1, 2},
        {"ab-_cd==", 100, 1, 8},
        {"ab-_cd==", 100, 2, 2},     // anything but 1 is the standard alphabet
        {"abcdef", 3, 0, 3},
        {"abc\x80" "def", 100, 0, 3},
        {"", 100, 0, 0},
        {"abc", 0, 0, 0},
    };
    for (const auto& c : cases) {
        // Starts at a value that no row expects, so a call that fails to store a count is noticed.
        size_t count = 99;
        // max may exceed the length of the text, since the terminating NUL from c_str() stops the
        // scan.
        ASSERT_EQ(0, Luzo_base64_estimate_decode_input(c.text.c_str(), c.max, c.alphabet, &count));
        EXPECT_EQ(c.expected, count) << "'" << c.text << "'";
    }
    size_t count = 0;
    EXPECT_EQ(-1, Luzo_base64_estimate_decode_input(nullptr, 4, 0, &count));
    EXPECT_EQ(-1, Luzo_base64_estimate_decode_input("abcd", 4, 0, nullptr));
}

TEST(LuzoBase64, TablesAreInverseAndRejectHighBytes)
{
    for (int i = 0; i < 64; ++i) {
        // The cast keeps the index non-negative where plain char is signed.
        EXPECT_EQ(i, Luzo_decode_table[static_cast<unsigned char>(Luzo_encode_table[i])]);
        EXPECT_EQ(i, Luzo_decode_table_base64_url[static_cast<unsigned char>(Luzo_encode_table_base64_url[i])]);
    }
    int standard = 0;
    int url = 0;
    for (int c = 0; c < 256; ++c) {
        standard += Luzo_decode_table[c] >= 0;
        url += Luzo_decode_table_base64_url[c] >= 0;
        if (c >= 128) {
            EXPECT_EQ(-1, Luzo_decode_table[c]);
            EXPECT_EQ(-1, Luzo_decode_table_base64_url[c]);
        }
    }
    // With the 64 inverse entries confirmed above, a total of 64 proves that every other character
    // is refused.
    EXPECT_EQ(64, standard);
    EXPECT_EQ(64, url);
    EXPECT_EQ(-1, Luzo_decode_table[static_cast<unsigned char>('=')]);
}

}  // namespace
