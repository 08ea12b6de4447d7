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
};

}  // namespace _kiv::driver
