/*
 * Checks the byte array type, the code-set converter and the process-wide code page against byte
 * sequences written out by hand. The helpers decode() and encode() go through the wide string
 * class with a locale built from a code-set name, so a test states just bytes, text and encoding.
 * host16() and host32() build expected bytes in the order of the running machine, for names that
 * state no byte order. Tests that change the process code page use a fixture that resets it,
 * because that setting outlives a single test.
 */
#include "foundation/rt/codepage.h"

#include <gtest/gtest.h>

#include <boost/locale/encoding_errors.hpp>

#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "foundation/rt/exceptions.h"
#include "foundation/rt/text.h"

namespace {

using luzo::lang::LuzoBytes_;
using luzo::lang::LuzoLocale;
using luzo::lang::LuzoWideString_;
using luzo::lang::_sbconv::LuzoStringBytesConverter;
using luzo::lang::_sbconv::LuzoStringBytesGeneralConverter;
using Bytes = std::vector<uint8_t>;

// The dot leaves the language part empty, so "UTF-8" becomes ".UTF-8" and the locale carries a
// code set alone.
LuzoLocale codeSet(const std::string& name) { return LuzoLocale("." + name); }

// getStandardString() refers into a temporary; returning by value copies the text before that
// temporary dies.
std::wstring decode(const Bytes& bytes, const std::string& name) {
    return LuzoWideString_(LuzoBytes_(bytes.size(), bytes.data()), codeSet(name)).getStandardString();
}

Bytes encode(const std::wstring& text, const std::string& name) {
    // createBytes() hands over ownership, so the smart pointer frees the array even if building
    // the vector throws.
    std::unique_ptr<LuzoBytes_> bytes(LuzoWideString_(text).createBytes(codeSet(name)));
    return Bytes(bytes->array(), bytes->array() + bytes->length());
}

Bytes host16(std::initializer_list<uint16_t> units) {
    Bytes out;
    for (uint16_t u : units) {
        uint8_t b[2];
        // Copying the unit as it lies in memory gives the host's order: 0xD83D becomes 3D D8 on a
        // little-endian machine and D8 3D on a big-endian one.
        memcpy(b, &u, 2);
        out.insert(out.end(), b, b + 2);
    }
    return out;
}

Bytes host32(std::initializer_list<uint32_t> units) {
    Bytes out;
    for (uint32_t u : units) {
        uint8_t b[4];
        memcpy(b, &u, 4);
        out.insert(out.end(), b, b + 4);
    }
    return out;
}

// Two empty states are told apart here: a default array holds a null pointer, one built with
// length 0 does not. Copying either gives the null form.
TEST(LuzoBytesTest, CopiesAndEmptyArrays) {
    const LuzoBytes_ none;
    EXPECT_EQ(nullptr, none.array());
    EXPECT_EQ(0U, none.length());
    const LuzoBytes_ copyOfNone(none);
    EXPECT_EQ(nullptr, copyOfNone.array());

    const LuzoBytes_ zeroLength(0, nullptr);
    EXPECT_NE(nullptr, zeroLength.array());
    EXPECT_EQ(0U, zeroLength.length());
    const LuzoBytes_ copyOfZero(zeroLength);
    EXPECT_EQ(nullptr, copyOfZero.array());

    // A null source with a positive length asks for zero-filled bytes.
    const LuzoBytes_ zeroed(4, nullptr);
    EXPECT_EQ(Bytes(4, 0), Bytes(zeroed.array(), zeroed.array() + 4));

    const char text[] = "secret";
    LuzoBytes_ source(6, text);
    LuzoBytes_ copy(source);
    EXPECT_NE(source.array(), copy.array());
    EXPECT_EQ(0, memcmp(text, copy.array(), 6));
    // The target starts with 2 bytes and must end with 6, so assignment has to replace the storage
    // and the length, not just the content.
    LuzoBytes_ assigned(2, "xy");
    assigned = source;
    EXPECT_EQ(6U, assigned.length());
    EXPECT_EQ(0, memcmp(text, assigned.array(), 6));
    assigned = none;
    EXPECT_EQ(nullptr, assigned.array());
    EXPECT_EQ(0U, assigned.length());
    // Assigning through a reference to the same object checks that the old bytes are not released
    // before they are read.
    const auto& self = copy;
    copy = self;
    EXPECT_EQ(0, memcmp(text, copy.array(), 6));
}

TEST(CodePageTest, ChoosesThePathByCodeSet) {
    // One code point, U+00E9, in each encoding the converter may pick.
    const std::wstring e = L"\u00e9";
    struct Case {
        const char* codeSet;
        Bytes bytes;
    };
    // U+00E9 is 11101001 in binary. UTF-8 splits it into 00011 and 101001, giving C3 A9. UTF-7 is
    // not one of the wide names, so it takes the Boost.Locale path; its base64 groups 0, 14 and 36
    // spell "AOk".
    const Case cases[] = {
        {"UTF-8", {0xC3, 0xA9}},
        {"utf8", {0xC3, 0xA9}},
        {"ISO8859-1", {0xE9}},
        {"ISO-8859-1", {0xE9}},
        {"utf-16le", {0xE9, 0x00}},
        {"UTF-16LE", {0xE9, 0x00}},
        {"UTF16BE", {0x00, 0xE9}},
        {"UTF-16", host16({0xE9})},
        {"utf16", host16({0xE9})},
        {"UTF-32", host32({0xE9})},
        {"UTF-32BE", {0x00, 0x00, 0x00, 0xE9}},
        {"utf-32le", {0xE9, 0x00, 0x00, 0x00}},
        {"UTF-7", {'+', 'A', 'O', 'k', '-'}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.codeSet);
        EXPECT_EQ(c.bytes, encode(e, c.codeSet));
        EXPECT_EQ(e, decode(c.bytes, c.codeSet));
    }
}

TEST(CodePageTest, SixteenBitUnitsAndSurrogates) {
    struct Case {
        const char* label;
        Bytes bytes;
        std::wstring text;
    };
    // The first row decodes as 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. A high surrogate without
    // its partner also takes the next unit with it, so D83D 0041 0042 leaves "B"; a lone low
    // surrogate drops just itself. The row with a zero unit gives the length 3 explicitly, since a
    // plain literal would end at the zero.
    const Case cases[] = {
        {"pair", {0xD8, 0x3D, 0xDE, 0x00}, std::wstring(1, static_cast<wchar_t>(0x1F600))},
        {"high at the end", {0x00, 0x41, 0xD8, 0x3D}, L"A"},
        {"high then other unit", {0xD8, 0x3D, 0x00, 0x41, 0x00, 0x42}, L"B"},
        {"lone low", {0xDE, 0x00, 0x00, 0x41}, L"A"},
        {"odd byte ignored", {0x00, 0x41, 0x00}, L"A"},
        {"zero unit kept", {0x00, 0x41, 0x00, 0x00, 0x00, 0x42}, std::wstring(L"A\0B", 3)},
        {"empty", {}, L""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(c.text, decode(c.bytes, "UTF-16BE"));
    }
    // Encoding: a pair above U+FFFF, surrogates and values past U+10FFFF dropped.
    std::wstring text;
    // 0x1F600 - 0x10000 is 0xF600; its upper bits 0x3D and lower ten bits 0x200 give the units
    // D83D and DE00. The last value appended, 0x110000, needs a wchar_t of more than 16 bits.
    text += static_cast<wchar_t>(0x1F600);
    text += static_cast<wchar_t>(0xD800);
    text += L'A';
    text += static_cast<wchar_t>(0x110000);
    EXPECT_EQ((Bytes{0xD8, 0x3D, 0xDE, 0x00, 0x00, 0x41}), encode(text, "UTF-16BE"));
    EXPECT_EQ((Bytes{0x3D, 0xD8, 0x00, 0xDE, 0x41, 0x00}), encode(text, "UTF-16LE"));
    EXPECT_EQ(host16({0xD83D, 0xDE00, 0x41}), encode(text, "UTF-16"));
}

TEST(CodePageTest, ThirtyTwoBitUnits) {
    EXPECT_EQ(L"A", decode({0x00, 0x00, 0x00, 0x41, 0x42}, "UTF-32BE"));  // fifth byte ignored
    // The low byte comes first in this input, so the expectation holds on a little-endian host.
    EXPECT_EQ(L"A", decode(Bytes{0x41, 0, 0, 0, 0x7A}, "UTF-32"));
    // The four units are 0x41, 0xD800, 0x110000 and 0x42; the surrogate and the value past the
    // last code point are dropped, and decoding goes on after them.
    EXPECT_EQ(L"AB", decode({0x00, 0x00, 0x00, 0x41, 0x00, 0x00, 0xD8, 0x00, 0x00, 0x11, 0x00, 0x00,
                             0x00, 0x00, 0x00, 0x42},
                            "UTF-32BE"));
    std::wstring text = L"A";
    text += static_cast<wchar_t>(0xDFFF);
    text += static_cast<wchar_t>(0x10FFFF);
    EXPECT_EQ((Bytes{0, 0, 0, 0x41, 0, 0x10, 0xFF, 0xFF}), encode(text, "UTF-32BE"));
    EXPECT_EQ(host32({0x41, 0x10FFFF}), encode(text, "UTF32"));
}

TEST(CodePageTest, CharsetConversion) {
    // An embedded zero byte ends the text; invalid input is skipped both ways.
    EXPECT_EQ(L"ab", decode({'a', 'b', 0, 'c'}, "UTF-8"));
    EXPECT_EQ(L"ab", decode({'a', 0xFF, 'b'}, "UTF-8"));
    EXPECT_EQ(L"", decode({}, "UTF-8"));
    std::wstring text = L"a";
    text += static_cast<wchar_t>(0xD800);
    text += L'b';
    EXPECT_EQ((Bytes{'a', 'b'}), encode(text, "UTF-8"));
    // U+4E00 has no place in ISO-8859-1, so it is skipped like malformed input.
    EXPECT_EQ((Bytes{'a', 'b'}), encode(L"a\u4e00b", "ISO-8859-1"));
    EXPECT_EQ(Bytes(), encode(L"", "UTF-8"));

    // An unknown code set is an error, unlike unconvertible text, which is skipped.
    EXPECT_THROW(decode({'a'}, "NO-SUCH-CHARSET"), boost::locale::conv::invalid_charset_error);
    EXPECT_THROW(encode(L"a", "NO-SUCH-CHARSET"), boost::locale::conv::invalid_charset_error);
}

// None of these names has a part after a dot, so the locale offers no code set to convert with.
TEST(CodePageTest, EmptyCodeSetIsRefused) {
    for (const char* name : {"en_US", "C", ""}) {
        SCOPED_TRACE(name);
        const LuzoLocale locale{std::string(name)};
        try {
            LuzoWideString_(LuzoBytes_(1, "a"), locale);
            FAIL();
        } catch (const luzo::_rt::LuzoIllegalArgumentException& e) {
            // The recorded class shows that the converter itself refused, not the string class
            // that called it.
            EXPECT_EQ("luzo::lang::_sbconv::LuzoStringBytesGeneralConverter", e.getClazzName());
        }
        // The delete runs only if createBytes() returns, which keeps a failing expectation from
        // leaking the array.
        EXPECT_THROW(delete LuzoWideString_(L"a").createBytes(locale), luzo::_rt::LuzoIllegalArgumentException);
    }
}

TEST(CodePageTest, WideCodePageNames) {
    struct Case {
        const char* name;
        bool wide;
    };
    // The name must match as a whole: one extra letter before or after it, as in "XUTF-16" or
    // "UTF-16X", makes it not wide.
    const Case cases[] = {{"UTF16", true},  {"utf-16", true},  {"UTF32", true},    {"Utf-32", true},
                          {"UTF-16LE", true}, {"utf-32be", true}, {"UTF-8", false},  {"UTF8", false},
                          {"UTF-7", false}, {"UTF-16X", false}, {"XUTF-16", false}, {"", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.wide, LuzoStringBytesGeneralConverter::isWideCodePage(c.name));
        EXPECT_EQ(c.wide, luzo::_rt::_is_widecodepage(c.name));
    }
}

TEST(CodePageTest, OneProcessWideConverter) {
    LuzoStringBytesConverter* seen[4] = {};
    std::vector<std::thread> threads;
    for (auto& slot : seen) {
        // Each thread writes its own array element, so no lock is needed; the joins below make the
        // writes visible to the checks.
        threads.emplace_back([&slot] { slot = &LuzoStringBytesConverter::getInstance(); });
    }
    for (auto& t : threads) {
        t.join();
    }
    for (auto* p : seen) {
        EXPECT_EQ(&LuzoStringBytesConverter::getInstance(), p);
    }
    EXPECT_NE(nullptr, dynamic_cast<LuzoStringBytesGeneralConverter*>(seen[0]));
}

// Restores the process code page after each test.
class HostCodePageTest : public ::testing::Test {
protected:
    // Runs after a failed assertion too, so a test that stops early still leaves the default code
    // page behind.
    void TearDown() override { luzo::_rt::_init_codepage(); }
};

TEST_F(HostCodePageTest, SetAndQuery) {
    struct Case {
        const char* given;
        const char* stored;
    };
    // The spelling without the hyphen is rewritten; "utf-8" already has one and keeps its lower
    // case.
    const Case cases[] = {{"utf8", "UTF-8"}, {"UtF8", "UTF-8"}, {"UTF-16", "UTF-16"},
                          {"ISO8859-1", "ISO8859-1"}, {"utf-8", "utf-8"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.given);
        luzo::_rt::_set_codepage(c.given);
        std::string out;
        luzo::_rt::_query_codepage(out);
        EXPECT_EQ(c.stored, out);
    }
    luzo::_rt::_init_codepage();
    std::string out;
    luzo::_rt::_query_codepage(out);
    EXPECT_EQ("UTF-8", out);
}

TEST_F(HostCodePageTest, ConversionsFollowTheCodePage) {
    using luzo::_rt::to_tstring;
    using luzo::_rt::to_wstring;
    EXPECT_EQ(L"\u00e9t\u00e9", to_wstring("\xC3\xA9t\xC3\xA9"));
    EXPECT_EQ("\xC3\xA9t\xC3\xA9", to_tstring(L"\u00e9t\u00e9"));
    // The count is in wide characters, not bytes: one character gives two UTF-8 bytes.
    EXPECT_EQ("\xC3\xA9", to_tstring(L"\u00e9t\u00e9", 1));
    EXPECT_EQ("", to_tstring(static_cast<const wchar_t*>(nullptr)));

    luzo::_rt::_set_codepage("ISO8859-1");
    EXPECT_EQ(L"\u00e9t\u00e9", to_wstring("\xE9t\xE9"));
    EXPECT_EQ("\xE9t\xE9", to_tstring(L"\u00e9t\u00e9"));

    // With an unknown code page these functions return empty text, where the converter itself
    // throws.
    luzo::_rt::_set_codepage("NO-SUCH-CHARSET");
    EXPECT_EQ(L"", to_wstring("abc"));
    EXPECT_EQ("", to_tstring(L"abc"));
}

}  // namespace
