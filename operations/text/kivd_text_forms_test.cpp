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
    };
    for (const auto& c : cases) {
        EXPECT_EQ(_kiv::driver::text::kivdTextForTerminal(c.text), c.shown);
    }
}

}  // namespace
