#include "foundation/rt/shown_text.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

namespace {

using ::luzo::_rt::shownText;

// What a terminal acts on never passes: line breaks, escape sequences, NUL and DEL come back as
// \xHH, and the escaped text holds only printable ASCII and whole UTF-8 sequences.
TEST(ShownText, TerminalControlsComeBackAsHex) {
    const std::pair<std::string, std::string> cases[] = {
        {"line\r\nbreak", "line\\x0d\\x0abreak"},
        {"\x1b]0;title\x07", "\\x1b]0;title\\x07"},
        {std::string("nul\0end", 7), "nul\\x00end"},
        {"del\x7f", "del\\x7f"},
        {"\xe6\x97\xa5\x1b[1m", "\xe6\x97\xa5\\x1b[1m"},
        {"", ""},
    };
    for (const auto& [text, shown] : cases) {
        EXPECT_EQ(shownText(text), shown) << shown;
    }
}

}  // namespace
