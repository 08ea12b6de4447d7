#include "operations/text/kivd_text_forms.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(TextForTerminal, ControlCharactersOtherThanNewlineAndTabShowAsQuestionMarks) {
    const struct {
        std::string text;
        std::string shown;
    } cases[] = {
        {"plain /srv/a", "plain /srv/a"},
        {"line\nnext\tcolumn", "line\nnext\tcolumn"},
        {"\x1b]0;title\x07", "?]0;title?"},
        {std::string("a\0b", 3), "a?b"},
        {"\r\x7f", "??"},
        {"caf\xc3\xa9", "caf\xc3\xa9"},
        // The C1 controls written as UTF-8 (U+009B opens a control sequence) lose both bytes;
        // U+00A0 just after them stays.
        {"a\xc2\x9b""31mb\xc2\x85", "a??31mb??"},
        {"\xc2\xa0\xc2", "\xc2\xa0\xc2"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(_kiv::driver::text::kivdTextForTerminal(c.text), c.shown);
    }
}

}  // namespace
