#include "foundation/util/luzo_path_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/rt/exceptions.h"
#include "testing/kivp_log_capture.h"

namespace {

using luzo::util::LuzoPathText;

bool wildcardMatches(const std::string& wildcard, const std::string& name) {
    return LuzoPathText::matchesWithRegex(name, boost::regex(LuzoPathText::makeRegexAsWildcard(wildcard)));
}

TEST(LuzoPathTextWildcard, HasWildcardsOnlyForStarAndQuestionMark) {
    EXPECT_TRUE(LuzoPathText::hasWildcards("a*"));
    EXPECT_TRUE(LuzoPathText::hasWildcards("?"));
    EXPECT_FALSE(LuzoPathText::hasWildcards("[ab]"));
    EXPECT_FALSE(LuzoPathText::hasWildcards(""));
}

TEST(LuzoPathTextWildcard, ConversionTexts) {
    EXPECT_EQ(LuzoPathText::makeRegexAsWildcard(""), "^$");
    EXPECT_EQ(LuzoPathText::makeRegexAsWildcard("*.txt"), "^.*\\.txt$");
    EXPECT_EQ(LuzoPathText::makeRegexAsWildcard("us?r"), "^us.r$");
    EXPECT_EQ(LuzoPathText::makeRegexAsWildcard("a+b^c$d|e{f}(g)"), "^a\\+b\\^c\\$d\\|e\\{f\\}\\(g\\)$");
    EXPECT_EQ(LuzoPathText::makeRegexAsWildcard("f[0-9]"), "^f[0-9]$");
    EXPECT_EQ(LuzoPathText::makeRegexAsWildcard("\\[x\\]"), "^\\[x\\]$");
    EXPECT_EQ(LuzoPathText::makeRegexAsWildcard("x![y!]"), "^x\\[y\\]$");
    EXPECT_EQ(LuzoPathText::makeRegexAsWildcard("[!ab]"), "^[!ab]$");
    EXPECT_EQ(LuzoPathText::makeRegexAsWildcard("[^a]"), "^[\\^a]$");
    EXPECT_EQ(LuzoPathText::makeRegexAsWildcard("a\\b"), "^a\\\\b$");
    EXPECT_EQ(LuzoPathText::makeRegexAsWildcard("ab[c"), "^ab[c$");
    EXPECT_EQ(LuzoPathText::makeRegexAsWildcard("*a[b*c"), "^.*a[b.*c$");
    // Runs of stars are one star; runs between two stars are found once each.
    EXPECT_EQ(LuzoPathText::makeRegexAsWildcard("****x"), "^.*x$");
    EXPECT_EQ(LuzoPathText::makeRegexAsWildcard("a**b"), "^a.*b$");
    EXPECT_EQ(LuzoPathText::makeRegexAsWildcard("*a*?b*c"), "^(?>.*?a)(?>.*?.b).*c$");
    EXPECT_EQ(LuzoPathText::makeRegexAsWildcard("*[*?]*z"), "^(?>.*?[.*.]).*z$");
    EXPECT_EQ(LuzoPathText::makeRegexAsWildcard("**"), "^.*$");
}

struct MatchCase {
    const char* wildcard;
    const char* name;
    bool matches;
};

// The sixteen replacement steps decide: brackets pass as they stand, "!" never negates, and
// "!" before a bracket is a literal bracket, as for a peer that converts the same way.
TEST(LuzoPathTextWildcard, MatchesWhatTheReplacementStepsMake) {
    const std::vector<MatchCase> cases = {
        {"", "", true},
        {"", "a", false},
        {"*", "", true},
        {"*", "anything at all", true},
        {"a.b", "a.b", true},
        {"a.b", "axb", false},
        {"us?r", "user", true},
        {"us?r", "usr", false},
        {"us?r*", "User1", false},
        {"f[0-9].log", "f7.log", true},
        {"f[0-9].log", "fx.log", false},
        // A class starting with "!" holds "!"; it is not negated.
        {"[!ab]x", "cx", false},
        {"[!ab]x", "ax", true},
        {"[!ab]x", "!x", true},
        // A "]" first in a class is a member.
        {"[]a]", "]", true},
        // "!]" is a literal "]", also inside a class.
        {"[!]a]", "]", true},
        {"[!]a]", "a", true},
        {"[!]a]", "!a]", false},
        // In a class the steps still apply: "*" gives "." and "*", "?" gives ".", "^" is escaped.
        {"[*]", "*", true},
        {"[*]", ".", true},
        {"[*]", "x", false},
        {"[?]", ".", true},
        {"[?]", "x", false},
        {"[.]", "x", false},
        {"[^a]", "^", true},
        {"[^a]", "b", false},
        {"[[:digit:]]z", "5z", true},
        {"[[:digit:]]z", "az", false},
        // Escaped brackets are literal; a backslash before anything else is itself.
        {"\\[x\\]", "[x]", true},
        {"\\[x\\]", "x", false},
        {"a\\*", "a\\bc", true},
        {"a\\*", "a*", false},
        // "!" before a bracket is that bracket, literal.
        {"x![ab]", "x[ab]", true},
        {"x![ab]", "x!a", false},
        {"x!]", "x]", true},
        {"x!]", "x!]", false},
        {"x!y", "x!y", true},
        // Regex syntax in a name is literal.
        {"a+(b)|{c}$", "a+(b)|{c}$", true},
        {"a+", "aa", false},
        // Several stars: each run between them may sit anywhere after the one before.
        {"*a*b*", "xxaxxbxx", true},
        {"*a*b*", "xxbxxaxx", false},
        {"a*b*c", "abc", true},
        {"a*b*c", "abcbc", true},
        {"a*b*c", "abcb", false},
        {"*ab*ab", "abab", true},
        {"*ab*ab", "aab", false},
        {"*?b*", "b", false},
        {"*?b*", "ab", true},
        {"**a**", "a", true},
        {"*[!a]*b", "xxb", false},
        {"*[!a]*b", "x!b", true},
        {"*[]x]*b", "]b", true},
        {"*[[:digit:]]*b", "x5b", true},
        {"*[[:digit:]]*b", "xxb", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(wildcardMatches(c.wildcard, c.name), c.matches) << c.wildcard << " vs " << c.name;
    }
}

// Patterns that come from outside: the one conversion of the engine's refusal gives the caller's
// illegal argument, with its message when it has one.
TEST(LuzoPathTextWildcard, AnExpressionTheEngineRefusesIsAnIllegalArgumentOfTheCaller) {
    for (const char* wildcard : {"ab[c", "*.tm[", "k[ep", "[", "[[:nope:]]", "[z-a]"}) {
        SCOPED_TRACE(wildcard);
        try {
            LuzoPathText::compileRegex(LuzoPathText::makeRegexAsWildcard(wildcard), "caller", 7, "refused");
            ADD_FAILURE() << "compiled";
        } catch (const luzo::_rt::LuzoIllegalArgumentException& e) {
            EXPECT_EQ(e.getClazzName(), "caller");
            EXPECT_EQ(e.getLineNumber(), 7);
            EXPECT_EQ(e.getMessage(), "refused");
        }
    }
    EXPECT_THROW(LuzoPathText::compileRegex("a(", "caller", 1), luzo::_rt::LuzoIllegalArgumentException);
    EXPECT_TRUE(LuzoPathText::matchesWithRegex("f1", *LuzoPathText::compileRegex("^f[0-9]$", "caller", 1)));
}

TEST(LuzoPathTextWildcard, UnbalancedBracketIsRefusedByTheRegexLibrary) {
    EXPECT_THROW(boost::regex(LuzoPathText::makeRegexAsWildcard("ab[c")), boost::regex_error);
    EXPECT_THROW(boost::regex(LuzoPathText::makeRegexAsWildcard("*a[b*c")), boost::regex_error);
    EXPECT_THROW(boost::regex(LuzoPathText::makeRegexAsWildcard("**[")), boost::regex_error);
}

// Names a peer chooses meet patterns with many stars: each answer comes at once and is right.
// Each case would take the engine far past its limits if every split were tried.
TEST(LuzoPathTextWildcard, ManyStarsAgainstLongNamesAnswerAtOnce) {
    struct Case {
        std::string wildcard;
        std::string name;
        bool matches;
    };
    const std::string a64(64, 'a'), a255(255, 'a'), a256(256, 'a');
    const std::vector<Case> cases = {
        {"****x", a64, false},
        {"****x", a64 + "x", true},
        {"*a*a*a*a*a*a*b", a64, false},
        {"*a*a*a*a*a*a*b", a256, false},
        {"*a*a*a*a*a*a*b", a255 + "b", true},
        {"*a*a*a*a*a*a*b", "aaaaab", false},
        {"*a*a*a*a*a*a*b", "aaaaaab", true},
        {"*a*?*a*?*a*?*a*?*b", a256, false},
        {"*" + std::string(40, '?') + "*b", a256, false},
        {"*aa*aa*aa*aa*aa*aa*aa*aa*c", a256 + "b", false},
        {"?*?*?*?*?*?*?*?*?*?*?*?*?*?*?*?*x", a256, false},
        {"?*?*?*?*?*?*?*?*?*?*?*?*?*?*?*?*a", a256, true},
        {"*[ab]*[ab]*[ab]*[ab]*[ab]*[ab]*[ab]*c", a256, false},
        {"*[ab]*[ab]*[ab]*[ab]*[ab]*[ab]*[ab]*c", a256 + "c", true},
        {"*\\*\\*\\*\\*\\*\\*x", std::string(200, '\\'), false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(wildcardMatches(c.wildcard, c.name), c.matches) << c.wildcard << " vs " << c.name.size() << " chars";
    }
}

TEST(LuzoPathTextWildcard, AnExpressionTheEngineGivesUpOnIsNoMatch) {
    // Nested repeats that no wildcard makes, here only to make the engine give up.
    boost::regex expression("(a*)*(b*)*(c*)*d");
    kiv_testing::KivpLogCapture log;
    EXPECT_FALSE(LuzoPathText::matchesWithRegex(std::string(40, 'a') + std::string(40, 'b') + std::string(40, 'c'),
                                               expression));
    EXPECT_TRUE(log.contains("The name was not matched: the regular expression gave up"));
}

TEST(LuzoPathTextWildcard, MatchIsWholeText) {
    boost::regex expression("ab");
    EXPECT_TRUE(LuzoPathText::matchesWithRegex("ab", expression));
    EXPECT_FALSE(LuzoPathText::matchesWithRegex("xaby", expression));
}

// Every byte value at every place of names around the eight-byte steps, alone and beside others:
// control characters and DEL become "?", every other byte stays.
TEST(LuzoPathTextPrintable, EachControlByteAndOnlyThoseBecomeAQuestionMark) {
    const auto expected = [](std::string text) {
        for (char& c : text) {
            const auto byte = static_cast<unsigned char>(c);
            if (byte < 0x20 || byte == 0x7F) {
                c = '?';
            }
        }
        return text;
    };
    for (size_t length : {1, 7, 8, 9, 15, 16, 17, 33}) {
        for (size_t at = 0; at < length; ++at) {
            for (int value = 0; value < 256; ++value) {
                std::string name(length, 'a');
                name[at] = static_cast<char>(value);
                // Neighbours that change the borrows of the word test: a byte above DEL and a 0x20.
                if (at + 1 < length) {
                    name[at + 1] = static_cast<char>(0x80);
                }
                if (at > 0) {
                    name[at - 1] = ' ';
                }
                std::string line = "OK ";
                LuzoPathText::appendPrintable(line, name);
                ASSERT_EQ(line, "OK " + expected(name)) << "length " << length << ", byte " << value << " at " << at;
                ASSERT_EQ(LuzoPathText::printable(name), expected(name));
            }
        }
    }
    std::string empty = "x";
    LuzoPathText::appendPrintable(empty, "");
    EXPECT_EQ(empty, "x");
}

}  // namespace
