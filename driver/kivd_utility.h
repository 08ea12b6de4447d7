#pragma once

#include <string>

#include <boost/regex.hpp>

namespace _kiv::driver {

// File-name pattern helpers shared by the operation drivers and the runtime utilities.
class KivdUtility {
public:
    static constexpr const char* CLAZZ = "_kiv::driver::KivdUtility";

    virtual ~KivdUtility() = default;

    // True when the text holds "*" or "?"; a "[" alone does not make a wildcard.
    static bool hasWildcards(const std::string& text);

    // The anchored regular expression (default Perl syntax) that matches exactly the
    // names the shell wildcard matches. "*" is any run, "?" any one character, "[...]"
    // a class ("[!...]" a negated one), "\[" and "\]" literal brackets; every other
    // character is literal.
    static std::string makeRegexAsWildcard(const std::string& wildcard);

    // True when the whole text matches the expression.
    static bool matchesWithRegex(const std::string& text, const boost::regex& expression);

    // A leading "~" becomes the home directory; no user name after it is looked up.
    static std::string replaceTildeAsHomeDirectory(const std::string& path, const std::string& homeDirectory);

    // Whether the path lies in the root's tree, compared as text: the root itself, anything
    // under "/", or the root followed by "/". With direct entries only, a deeper path or an
    // existing directory (a link to one does not count) is outside.
    static bool includesPathUnderDirectoryTree(const std::string& path, const std::string& root,
                                               bool directEntriesOnly);
};

}  // namespace _kiv::driver
