#include "protocol/session/records/kivd_string_converter.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "foundation/rt/exceptions.h"
#include "protocol/session/kivp_string.h"
#include "protocol/session/records/kivd_exception.h"
#include "testing/kivp_log_capture.h"

namespace {

using _kiv::driver::KivdStringConverter;
using _kiv::proto::KivpString;

TEST(KivdStringConverter, CodePagesAndBadOnes) {
    struct Case {
        unsigned short codePage;
        const char* transfer;
    };
    const Case cases[] = {{65001, "UTF8"}, {1200, "UTF16"}, {12000, "UTF32"}, {1, "US-ASCII"}};
    for (const Case& c : cases) {
        EXPECT_EQ(KivdStringConverter("utf-8", c.codePage).getTransferEncoding(), c.transfer);
    }
    try {
        KivdStringConverter("UTF-8", 1201);
        FAIL() << "accepted";
    } catch (const luzo::_rt::LuzoIllegalArgumentException& e) {
        EXPECT_EQ(e.getMessage(), "The given code page on transport is invalid.");
    }
}

TEST(KivdStringConverter, WideHostEncodingRefusesBothWays) {
    const KivdStringConverter converter("x-utf16le", 65001);
    const KivpString bytes(1, "a");
    for (int way = 0; way < 2; way++) {
        try {
            if (way == 0) {
                std::unique_ptr<KivpString>(converter.convert("a", false));
            } else {
                converter.invert(bytes, false);
            }
            FAIL() << "accepted";
        } catch (const luzo::_rt::LuzoIllegalStateException& e) {
            EXPECT_EQ(e.getMessage(), "The host encoding is for a wide string encoding.");
        }
    }
}

TEST(KivdStringConverter, RoundTripsThroughUtf16AndIdentityStopsAtZero) {
    const std::string text = "Gr\xC3\xBC\xC3\x9F" "e \xE6\x97\xA5\xE6\x9C\xAC";  // non-ASCII letters
    const KivdStringConverter toWide("UTF-8", 1200);
    std::unique_ptr<KivpString> wide(toWide.convert(text, false));
    ASSERT_NE(wide, nullptr);
    EXPECT_EQ(wide->getLength(), 16);  // eight UTF-16 code units
    EXPECT_EQ(wide->getBytesPtr()[0], 'G');
    EXPECT_EQ(wide->getBytesPtr()[1], 0);  // little-endian
    EXPECT_EQ(toWide.invert(*wide, false), text);

    const KivdStringConverter identity("utf8", 65001);
    const KivpString withZero(5, "ab\0cd");
    EXPECT_EQ(identity.invert(withZero, false), "ab");
}

TEST(KivdStringConverter, SecretTextIsNeverLogged) {
    kiv_testing::KivpLogCapture log;
    for (const KivdStringConverter& converter : {KivdStringConverter("utf8", 65001), KivdStringConverter("UTF-8", 65001)}) {
        std::unique_ptr<KivpString> bytes(converter.convert("s3cret", true));
        EXPECT_EQ(converter.invert(*bytes, true), "s3cret");
    }
    EXPECT_FALSE(log.contains("s3cret"));
    std::unique_ptr<KivpString> shown(KivdStringConverter("utf8", 65001).convert("visible", false));
    EXPECT_TRUE(log.contains("visible"));
}

TEST(KivdStringConverter, RefusesWhatSixteenBitsCannotCarry) {
    const KivdStringConverter identity("utf8", 65001);
    EXPECT_THROW(std::unique_ptr<KivpString>(identity.convert(std::string(70000, 'a'), false)),
                 luzo::_rt::LuzoIllegalArgumentException);
    // 40,000 characters fit as UTF-8 but not as UTF-16.
    const KivdStringConverter wide("UTF-8", 1200);
    EXPECT_THROW(std::unique_ptr<KivpString>(wide.convert(std::string(40000, 'a'), false)),
                 luzo::_rt::LuzoIllegalArgumentException);
    std::unique_ptr<KivpString> largest(identity.convert(std::string(65535, 'a'), false));
    EXPECT_EQ(largest->getLength(), 65535);
}

// Bytes the recoding cannot read or write are refused, never dropped: dropped, "a\xffb" and "ab"
// would name one file. A converter of a session inside this process carries them as they are.
TEST(KivdStringConverter, NamesThatWouldLoseBytesAreRefused) {
    struct Case {
        const char* host;
        unsigned short codePage;
        std::string text;
        bool carried;
    };
    const Case cases[] = {
        {"UTF-8", 65001, "ab", true},
        {"UTF-8", 65001, "caf\xC3\xA9", true},
        {"UTF-8", 65001, "a\xFF" "b", false},
        {"UTF-8", 65001, "a\xFE" "b", false},
        {"UTF-8", 65001, "caf\xE9", false},
        {"UTF-8", 65001, "\xC0\xAF", false},           // an overlong "/"
        {"UTF-8", 1200, "caf\xE9", false},
        {"UTF-8", 1, "caf\xC3\xA9", false},             // US-ASCII has no letter e-acute
        {"ISO-8859-1", 65001, "caf\xE9", true},          // a Latin-1 host has that letter
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const KivdStringConverter converter(c.host, c.codePage);
        EXPECT_EQ(converter.carries(c.text), c.carried);
        if (c.carried) {
            std::unique_ptr<KivpString> bytes(converter.convert(c.text, false));
            EXPECT_EQ(converter.invert(*bytes, false), c.text);
        } else {
            EXPECT_THROW(std::unique_ptr<KivpString>(converter.convert(c.text, false)),
                         luzo::_rt::LuzoIllegalArgumentException);
        }
        const KivdStringConverter inProcess(c.host, c.codePage, true);
        EXPECT_TRUE(inProcess.carries(c.text));
        std::unique_ptr<KivpString> raw(inProcess.convert(c.text, false));
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(raw->getBytesPtr()), raw->getLength()), c.text);
        EXPECT_EQ(inProcess.invert(*raw, false), c.text);
    }
    const KivpString invalid(3, "a\xFF" "b");
    EXPECT_THROW(KivdStringConverter("UTF-8", 65001).invert(invalid, false), luzo::_rt::LuzoIllegalArgumentException);
}

TEST(KivdStringConverter, BytesInvertedWhereTheyLieGiveWhatTheirByteStringGives) {
    struct Case {
        const char* host;
        unsigned short codePage;
        bool inProcess;
        std::string bytes;
    };
    const Case cases[] = {
        {"UTF-8", 65001, false, "dir/caf\xC3\xA9"},
        {"UTF-8", 65001, false, std::string("ab\0cd", 5)},
        {"UTF-8", 65001, false, "a\xFF" "b"},
        {"UTF-8", 65001, true, "a\xFF" "b"},
        {"UTF-8", 1200, false, std::string("G\0r\0", 4)},
        {"UTF-8", 1200, false, std::string("G", 1)},
        {"ISO-8859-1", 65001, false, "caf\xC3\xA9"},
        {"UTF-8", 1, false, "caf\xE9"},
        {"UTF-8", 65001, false, ""},
    };
    // Whatever it gives or raises, as text: "!" and the exception's message.
    const auto outcome = [](const std::function<std::string()>& invert) {
        try {
            return invert();
        } catch (const luzo::_rt::LuzoException& e) {
            return "!" + e.getMessage();
        }
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes);
        const KivdStringConverter converter(c.host, c.codePage, c.inProcess);
        const auto* data = reinterpret_cast<const uint8_t*>(c.bytes.data());
        const auto length = static_cast<uint16_t>(c.bytes.size());
        const KivpString text(length, data);
        const std::string expected = outcome([&] { return converter.invert(text, false); });
        EXPECT_EQ(outcome([&] { return converter.invert(data, length, false); }), expected);
    }
    const KivdStringConverter converter("UTF-8", 65001);
    EXPECT_EQ(converter.invert(nullptr, 4, false), "") << "no bytes";
    EXPECT_EQ(converter.invert(reinterpret_cast<const uint8_t*>("abc"), 0, false), "") << "none of them";
}

// A host in UTF-8 and the transfer encoding UTF8 are one encoding under two names: every well-formed
// text crosses unchanged both ways, and every ill-formed one is refused both ways.
TEST(KivdStringConverter, UnderItsTwoNamesUtf8CarriesExactlyTheWellFormedTexts) {
    struct Case {
        std::string text;
        bool carried;
    };
    const Case cases[] = {
        {"", true},
        {"plain.txt", true},
        {"\x7F", true},
        {"\xC2\x80", true},                          // the lowest two-byte character
        {"\xDF\xBF", true},
        {"\xE0\xA0\x80", true},                      // the lowest three-byte character
        {"\xE6\x97\xA5\xE6\x9C\xAC", true},
        {"\xED\x9F\xBF", true},                      // just below the surrogates
        {"\xEE\x80\x80", true},                      // just above them
        {"\xEF\xBB\xBF" "bom", true},
        {"\xEF\xBF\xBE", true},                      // a noncharacter is still a character
        {"\xF0\x90\x80\x80", true},                  // the lowest four-byte character
        {"\xF0\x9F\x98\x80", true},
        {"\xF4\x8F\xBF\xBF", true},                  // the highest character
        {"\x80", false},                              // a lone continuation byte
        {"a\xC3", false},                             // cut short
        {"\xE6\x97", false},
        {"\xF0\x9F\x98", false},
        {"\xC3\x28", false},                          // a lead byte without its continuation
        {"\xC1\xBF", false},                          // overlong
        {"\xE0\x9F\xBF", false},
        {"\xF0\x8F\xBF\xBF", false},
        {"\xED\xA0\x80", false},                      // a surrogate
        {"\xED\xBF\xBF", false},
        {"\xF4\x90\x80\x80", false},                  // above the highest character
        {"\xF5\x80\x80\x80", false},
        {"\xF8\x88\x80\x80\x80", false},              // five bytes
    };
    const KivdStringConverter converter("UTF-8", 65001);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.text));
        EXPECT_EQ(converter.carries(c.text), c.carried);
        const KivpString received(static_cast<uint16_t>(c.text.size()), c.text.data());
        if (c.carried) {
            std::unique_ptr<KivpString> bytes(converter.convert(c.text, false));
            EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes->getBytesPtr()), bytes->getLength()), c.text);
            EXPECT_EQ(converter.invert(received, false), c.text);
        } else {
            EXPECT_THROW(std::unique_ptr<KivpString>(converter.convert(c.text, false)),
                         luzo::_rt::LuzoIllegalArgumentException);
            EXPECT_THROW(converter.invert(received, false), luzo::_rt::LuzoIllegalArgumentException);
        }
    }
    // Received text ends at its first zero byte, whatever follows it.
    const std::string zero("ab\0\xFF" "cd", 6);
    EXPECT_EQ(converter.invert(KivpString(6, zero.data()), false), "ab");
}

}  // namespace
