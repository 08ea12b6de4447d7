#include "driver/kivd_utility.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using _kiv::driver::KivdUtility;

bool wildcardMatches(const std::string& wildcard, const std::string& name) {
    return KivdUtility::matchesWithRegex(name, boost::regex(KivdUtility::makeRegexAsWildcard(wildcard)));
}

TEST(KivdUtilityWildcard, HasWildcardsOnlyForStarAndQuestionMark) {
    EXPECT_TRUE(KivdUtility::hasWildcards("a*"));
    EXPECT_TRUE(KivdUtility::hasWildcards("?"));
    EXPECT_FALSE(KivdUtility::hasWildcards("[ab]"));
    EXPECT_FALSE(KivdUtility::hasWildcards(""));
}

TEST(KivdUtilityWildcard, ConversionTexts) {
    EXPECT_EQ(KivdUtility::makeRegexAsWildcard(""), "^$");
    EXPECT_EQ(KivdUtility::makeRegexAsWildcard("*.txt"), "^.*\\.txt$");
    EXPECT_EQ(KivdUtility::makeRegexAsWildcard("us?r"), "^us.r$");
    EXPECT_EQ(KivdUtility::makeRegexAsWildcard("a+b^c$d|e{f}(g)"), "^a\\+b\\^c\\$d\\|e\\{f\\}\\(g\\)$");
    EXPECT_EQ(KivdUtility::makeRegexAsWildcard("f[0-9]"), "^f[0-9]$");
    EXPECT_EQ(KivdUtility::makeRegexAsWildcard("\\[x\\]"), "^\\[x\\]$");
    EXPECT_EQ(KivdUtility::makeRegexAsWildcard("[!ab]"), "^[^ab]$");
}

struct MatchCase {
    const char* wildcard;
    const char* name;
    bool matches;
};

TEST(KivdUtilityWildcard, MatchesExactlyWhatTheShellMatches) {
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
        // Negated classes, as in the shell.
        {"[!ab]x", "cx", true},
        {"[!ab]x", "ax", false},
        {"[!ab]x", "!x", true},
        // A "]" first in a class is a member.
        {"[]a]", "]", true},
        {"[!]a]", "]", false},
        {"[!]a]", "b", true},
        // Class members are literal: "*", "." and "^" inside a class stand for themselves.
        {"[*]", "*", true},
        {"[*]", "x", false},
        {"[.]", "x", false},
        {"[a^]", "^", true},
        {"[a^]", "b", false},
        {"[[:digit:]]z", "5z", true},
        {"[[:digit:]]z", "az", false},
        // Escaped brackets are literal; a backslash before anything else is itself.
        {"\\[x\\]", "[x]", true},
        {"\\[x\\]", "x", false},
        {"a\\*", "a\\bc", true},
        {"a\\*", "a*", false},
        // A "!" outside a class is an ordinary character, also before a bracket.
        {"x![ab]", "x!a", true},
        {"x![ab]", "x[ab]", false},
        {"x!]", "x!]", true},
        // Regex syntax in a name is literal.
        {"a+(b)|{c}$", "a+(b)|{c}$", true},
        {"a+", "aa", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(wildcardMatches(c.wildcard, c.name), c.matches) << c.wildcard << " vs " << c.name;
    }
}

TEST(KivdUtilityWildcard, UnbalancedBracketIsRefusedByTheRegexLibrary) {
    EXPECT_THROW(boost::regex(KivdUtility::makeRegexAsWildcard("ab[c")), boost::regex_error);
}

TEST(KivdUtilityWildcard, MatchIsWholeText) {
    boost::regex expression("ab");
    EXPECT_TRUE(KivdUtility::matchesWithRegex("ab", expression));
    EXPECT_FALSE(KivdUtility::matchesWithRegex("xaby", expression));
}

}  // namespace
