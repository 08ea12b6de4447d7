#pragma once

#include <boost/regex.hpp>
#include <cstdint>
#include <memory>
#include <string>

namespace luzo::util {

// Texts of names and paths: wildcards and the regular expressions they become, texts fit for a
// log, and the home directory's "~".
class LuzoPathText {
public:
    static constexpr const char* CLAZZ = "luzo::util::LuzoPathText";

    // True when the text holds "*" or "?"; a "[" alone does not make a wildcard.
    static bool hasWildcards(const std::string& text);

    // The anchored regular expression (default Perl syntax) of a wildcard: "*" is any run, "?"
    // any one character, "\[" and "\]" (also "![" and "!]") literal brackets, other brackets
    // pass as they stand and make classes, never negated; every other character is literal.
    // An unbalanced bracket gives a text the engine refuses.
    static std::string makeRegexAsWildcard(const std::string& wildcard);

    // The compiled expression of a text that came from outside. One the engine refuses is a
    // LuzoIllegalArgumentException of the caller's class and line (with the message when one is
    // given), never the engine's own error.
    static std::shared_ptr<const boost::regex> compileRegex(const std::string& expression, const char* clazz,
                                                            int32_t line, const std::string& message = std::string());

    // True when the whole text matches the expression.
    static bool matchesWithRegex(const std::string& text, const boost::regex& expression);

    // The text with each control character as "?", so that a peer's path cannot start a new
    // line in a log that a script reads.
    static std::string printable(const std::string& text);
    // The same appended to out, without a copy of its own.
    static void appendPrintable(std::string& out, const std::string& text);
    // "~" and "~/..." start at the home directory; "~name" is left as it is, for no user
    // database is asked.
    static std::string replaceTildeAsHomeDirectory(const std::string& path, const std::string& homeDirectory);
};

}  // namespace luzo::util
