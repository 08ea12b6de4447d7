/*
 * Pins down how KivdUtility::escaped renders names: valid UTF-8 passes unchanged by default, while
 * control bytes and malformed sequences come out as \x and two lowercase hex digits.
 */
#include "driver/kivd_utility.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

namespace {

using _kiv::driver::KivdUtility;

TEST(KivdUtilityEscaped, InvalidAndControlBytesAreShownAsHex) {
    // The literal "a\xFF" "b" is split because a hex escape takes in every hex digit that follows,
    // and b is one. "tab\there" holds a real tab, byte 09.
    const std::pair<std::string, std::string> cases[] = {
        {"plain/name.txt", "plain/name.txt"},
        {"caf\xC3\xA9", "caf\xC3\xA9"},
        {"\xE6\x97\xA5\xF0\x9F\x98\x80", "\xE6\x97\xA5\xF0\x9F\x98\x80"},
        {"a\xFF" "b", "a\\xffb"},
        {"caf\xE9", "caf\\xe9"},
        {"tab\there", "tab\\x09here"},
        {"\x7F", "\\x7f"},
        {"\xC0\xAF", "\\xc0\\xaf"},              // overlong
        {"\xED\xA0\x80", "\\xed\\xa0\\x80"},     // a surrogate
        {"\xE6\x97", "\\xe6\\x97"},              // cut short
        {"\xF4\x90\x80\x80", "\\xf4\\x90\\x80\\x80"},  // above U+10FFFF
        {"a\\xffb", "a\\xffb"},                  // already escaped stays so
    };
    for (const auto& [name, shown] : cases) {
        EXPECT_EQ(KivdUtility::escaped(name), shown) << shown;
    }
}

}  // namespace

namespace {

TEST(KivdUtilityEscaped, AsciiOnlyEscapesEveryByteAboveAscii) {
    EXPECT_EQ(KivdUtility::escaped("caf\xC3\xA9", true), "caf\\xc3\\xa9");
    // Control bytes are escaped in this mode too: byte 01 becomes the four characters \x01.
    EXPECT_EQ(KivdUtility::escaped("a\xFF" "b\x01", true), "a\\xffb\\x01");
}

}  // namespace
