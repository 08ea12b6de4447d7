#include "driver/kivd_utility.h"

#include <cstring>
#include <exception>
#include <vector>

#include "foundation/log/luzo_log.h"

#include "foundation/log/luzo_log.h"
#include "runtime/kiv_file.h"

namespace _kiv::driver {

namespace {

// Characters that mean something to the regular-expression syntax outside a class.
bool isRegexSpecial(char c) {
    return std::strchr(".+^$|{}()", c) != nullptr;
}

// Index of the "]" that closes the class opened at `open`, or npos. As in the shell, a
// "]" right after "[" or "[!" is a member, and "\]" never closes.
size_t findClassEnd(const std::string& text, size_t open) {
    size_t i = open + 1;
    if (i < text.size() && text[i] == '!') ++i;
    if (i < text.size() && text[i] == ']') ++i;
    for (; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 1 < text.size() && (text[i + 1] == '[' || text[i + 1] == ']')) {
            ++i;
        } else if (text[i] == '[' && i + 1 < text.size() && text[i + 1] == ':') {
            size_t named = text.find(":]", i + 2);
            if (named != std::string::npos) i = named + 1;
        } else if (text[i] == ']') {
            return i;
        }
    }
    return std::string::npos;
}

// Appends the members of a class, text[from, to), as regular-expression class members.
void appendClassMembers(const std::string& text, size_t from, size_t to, std::string& out) {
    for (size_t i = from; i < to; ++i) {
        char c = text[i];
        if (c == '\\') {
            if (i + 1 < to && (text[i + 1] == '[' || text[i + 1] == ']')) {
                out += '\\';
                out += text[++i];
            } else {
                out += "\\\\";
            }
        } else if (c == '[' && i + 1 < to && text[i + 1] == ':') {
            // A named class such as "[:digit:]" means the same to both syntaxes.
            size_t close = text.find(":]", i + 2);
            if (close != std::string::npos && close + 2 <= to) {
                out.append(text, i, close + 2 - i);
                i = close + 1;
            } else {
                out += "\\[";
            }
        } else if (c == '^' || c == '[' || c == ']') {
            out += '\\';
            out += c;
        } else {
            out += c;
        }
    }
}

}  // namespace

bool KivdUtility::hasWildcards(const std::string& text) {
    return text.find_first_of("*?") != std::string::npos;
}

std::string KivdUtility::makeRegexAsWildcard(const std::string& wildcard) {
    // The wildcard as runs of single-character atoms split by "*". A run of stars is one star.
    std::vector<std::string> runs(1);
    for (size_t i = 0; i < wildcard.size(); ++i) {
        std::string& out = runs.back();
        char c = wildcard[i];
        if (c == '\\') {
            // A backslash escapes only brackets; before anything else it is itself.
            if (i + 1 < wildcard.size() && (wildcard[i + 1] == '[' || wildcard[i + 1] == ']')) {
                out += '\\';
                out += wildcard[++i];
            } else {
                out += "\\\\";
            }
        } else if (c == '*') {
            while (i + 1 < wildcard.size() && wildcard[i + 1] == '*') ++i;
            runs.emplace_back();
        } else if (c == '?') {
            out += '.';
        } else if (c == '[') {
            size_t close = findClassEnd(wildcard, i);
            if (close == std::string::npos) {
                // Left as it is, so that the expression is refused as unbalanced.
                out += '[';
                continue;
            }
            size_t first = i + 1;
            out += '[';
            if (first < close && wildcard[first] == '!') {
                out += '^';
                ++first;
            }
            appendClassMembers(wildcard, first, close, out);
            out += ']';
            i = close;
        } else if (isRegexSpecial(c)) {
            out += '\\';
            out += c;
        } else {
            out += c;
        }
    }

    // Every run between two stars is fixed in length, so its leftmost place is as good as any
    // later one: each is found once and kept (an atomic group), which keeps the engine from
    // trying every split of the name between the stars.
    std::string out = "^" + runs.front();
    for (size_t r = 1; r + 1 < runs.size(); ++r) {
        out += "(?>.*?";
        out += runs[r];
        out += ')';
    }
    if (runs.size() > 1) {
        out += ".*";
        out += runs.back();
    }
    out += '$';
    return out;
}

bool KivdUtility::matchesWithRegex(const std::string& text, const boost::regex& expression) {
    try {
        return boost::regex_match(text, expression);
    } catch (const std::exception& e) {
        // The engine gives up on a match too costly to decide; a name it cannot decide is not matched.
        _LUZOLogWarn(CLAZZ, 0, __LINE__, "The name was not matched: the regular expression gave up (%s).", e.what());
        return false;
    }
}

}  // namespace _kiv::driver

namespace _kiv::driver {

std::string KivdUtility::replaceTildeAsHomeDirectory(const std::string& path, const std::string& homeDirectory) {
    // "~name" would need the user database; it is left for the caller to refuse or keep.
    if (path.empty() || path[0] != '~' || (path.size() > 1 && path[1] != '/')) {
        return path;
    }
    return homeDirectory + path.substr(1);
}

bool KivdUtility::includesPathUnderDirectoryTree(const std::string& path, const std::string& root,
                                                 bool directEntriesOnly) {
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "include_path_under_dir_tree root=%s path_checked=%s ...", root.c_str(),
                  path.c_str());
    if (root.empty() || path.size() < root.size() || path.compare(0, root.size(), root) != 0) {
        _LUZOLogDebug(CLAZZ, 0, __LINE__, "include_path_under_dir_tree not_included [not_match_at_head].");
        return false;
    }
    if (path.size() == root.size()) {
        _LUZOLogDebug(CLAZZ, 0, __LINE__, "include_path_under_dir_tree included [ident_path].");
        return true;
    }
    if (root == "/") {
        _LUZOLogDebug(CLAZZ, 0, __LINE__, "include_path_under_dir_tree included [in_abs_root].");
        return true;
    }
    const std::string rest = path.substr(root.size());
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "include_path_under_dir_tree unmatched_part %s", rest.c_str());
    if (rest[0] != '/') {
        _LUZOLogDebug(CLAZZ, 0, __LINE__, "include_path_under_dir_tree not_included [not_start_with_path_sep].");
        return false;
    }
    if (directEntriesOnly && rest.size() > 1) {
        if (rest.find('/', 1) != std::string::npos) {
            _LUZOLogDebug(CLAZZ, 0, __LINE__, "include_path_under_dir_tree not_included [sub_dir_found].");
            return false;
        }
        if (::_kiv::_rt::KivFile(path).isDirectory(true)) {
            _LUZOLogDebug(CLAZZ, 0, __LINE__, "include_path_under_dir_tree not_included [direct_sub_dir_found].");
            return false;
        }
    }
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "include_path_under_dir_tree included [child_path].");
    return true;
}

}  // namespace _kiv::driver
