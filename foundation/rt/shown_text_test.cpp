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

// The C1 controls are whole UTF-8 sequences a terminal may still act on (U+009B opens a control
// sequence, U+0085 breaks a line): both bytes come back as hex; the letters around them, and
// U+00A0 just past the range, pass as they are.
TEST(ShownText, C1ControlsWrittenAsUtf8ComeBackAsHex) {
    const std::pair<std::string, std::string> cases[] = {
        {"a\xc2\x9b""31mb", "a\\xc2\\x9b31mb"},
        {"\xc2\x80", "\\xc2\\x80"},
        {"\xc2\x85next", "\\xc2\\x85next"},
        {"\xc2\x9f\xc2\xa0", "\\xc2\\x9f\xc2\xa0"},
        {"caf\xc3\xa9\xc2\x9d", "caf\xc3\xa9\\xc2\\x9d"},
        // A lone 0xC2 is no sequence: the byte alone, as before.
        {"\xc2", "\\xc2"},
    };
    for (const auto& [text, shown] : cases) {
        EXPECT_EQ(shownText(text), shown) << shown;
        EXPECT_EQ(shownText(text, true).find("\xc2\x9b"), std::string::npos);
    }
}

}  // namespace
