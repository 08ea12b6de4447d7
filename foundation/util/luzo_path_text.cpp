#include "foundation/util/luzo_path_text.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <exception>
#include <utility>
#include <vector>

#include "foundation/log/luzo_log.h"
#include "foundation/rt/exceptions.h"

namespace luzo::util {

namespace {

// The conversion, step by step, in this order; each step replaces every occurrence left to right
// and does not look again at what it put in. "!" stands in for an escaped bracket meanwhile, so
// "!" followed by a bracket in the wildcard is a literal bracket too.
const std::pair<const char*, const char*> WILDCARD_STEPS[] = {
    {"\\[", "!["}, {"\\]", "!]"}, {"\\", "\\\\"}, {".", "\\."},  {"+", "\\+"},  {"^", "\\^"},
    {"$", "\\$"},  {"|", "\\|"},  {"{", "\\{"},   {"}", "\\}"},  {"(", "\\("},  {")", "\\)"},
    {"![", "\\["}, {"!]", "\\]"}, {"*", ".*"},    {"?", "."},
};

std::string replaceAll(const std::string& text, const std::string& from, const std::string& to) {
    std::string out;
    size_t at = 0;
    for (size_t found = text.find(from); found != std::string::npos; found = text.find(from, at)) {
        out.append(text, at, found - at);
        out += to;
        at = found + from.size();
    }
    out.append(text, at, std::string::npos);
    return out;
}

// End (one past the "]") of the class opened at `open` in the engine's syntax, or npos.
size_t classEnd(const std::string& text, size_t open) {
    size_t i = open + 1;
    if (i < text.size() && text[i] == '^') ++i;
    if (i < text.size() && text[i] == ']') ++i;
    while (i < text.size()) {
        const char c = text[i];
        if (c == '\\') {
            i += 2;
        } else if (c == '[' && i + 1 < text.size() && std::strchr(":=.", text[i + 1]) != nullptr) {
            const size_t close = text.find(std::string(1, text[i + 1]) + "]", i + 2);
            if (close == std::string::npos) return std::string::npos;
            i = close + 2;
        } else if (c == ']') {
            return i + 1;
        } else {
            ++i;
        }
    }
    return std::string::npos;
}

// The converted text cut at each ".*" into runs of one-character atoms (escapes, classes, ".",
// literals); false when the text holds something else, such as an unclosed class.
bool splitAtStars(const std::string& text, std::vector<std::string>& runs) {
    runs.assign(1, std::string());
    for (size_t i = 0; i < text.size();) {
        size_t next = i + 1;
        if (text[i] == '\\') {
            next = i + 2;
        } else if (text[i] == '[') {
            next = classEnd(text, i);
        } else if (text[i] == '.' && i + 1 < text.size() && text[i + 1] == '*') {
            if (!runs.back().empty() || runs.size() == 1) runs.emplace_back();
            i += 2;
            continue;
        }
        if (next == std::string::npos || next > text.size()) return false;
        runs.back().append(text, i, next - i);
        i = next;
    }
    return true;
}

}  // namespace

bool LuzoPathText::hasWildcards(const std::string& text) {
    return text.find_first_of("*?") != std::string::npos;
}

std::string LuzoPathText::makeRegexAsWildcard(const std::string& wildcard) {
    std::string converted = wildcard;
    for (const auto& [from, to] : WILDCARD_STEPS) {
        converted = replaceAll(converted, from, to);
    }
    std::vector<std::string> runs;
    if (!splitAtStars(converted, runs) || runs.size() == 1) {
        // Without a star, or unbalanced (which the engine then refuses), the text stands as it is.
        return "^" + converted + "$";
    }
    // The same names, in a form the engine decides at once: every run between two stars is fixed
    // in length, so its leftmost place is as good as any later one; each is found once and kept
    // (an atomic group), which keeps the engine from trying every split of the name between stars.
    std::string out = "^" + runs.front();
    for (size_t r = 1; r + 1 < runs.size(); ++r) {
        out += "(?>.*?";
        out += runs[r];
        out += ')';
    }
    out += ".*";
    out += runs.back();
    out += '$';
    return out;
}

std::shared_ptr<const boost::regex> LuzoPathText::compileRegex(const std::string& expression, const char* clazz,
                                                              int32_t line, const std::string& message) {
    try {
        return std::make_shared<const boost::regex>(expression, boost::regex::perl);
    } catch (const boost::regex_error& e) {
        // The text came from outside (a peer, the command line, a file): a refusal of the caller's.
        _LUZOLogDebug(CLAZZ, 0, __LINE__, "compile_regex refused %s (%s).", printable(expression).c_str(), e.what());
        if (message.empty()) {
            throw ::luzo::_rt::LuzoIllegalArgumentException(clazz, line);
        }
        throw ::luzo::_rt::LuzoIllegalArgumentException(clazz, line, message);
    }
}

bool LuzoPathText::matchesWithRegex(const std::string& text, const boost::regex& expression) {
    try {
        return boost::regex_match(text, expression);
    } catch (const std::exception& e) {
        // The engine gives up on a match too costly to decide; a name it cannot decide is not matched.
        _LUZOLogWarn(CLAZZ, 0, __LINE__, "The name was not matched: the regular expression gave up (%s).", e.what());
        return false;
    }
}

std::string LuzoPathText::printable(const std::string& path) {
    std::string text;
    appendPrintable(text, path);
    return text;
}

namespace {

void makePrintable(char* bytes, size_t length) {
    for (size_t i = 0; i < length; ++i) {
        const auto byte = static_cast<unsigned char>(bytes[i]);
        if (byte < 0x20 || byte == 0x7F) {
            bytes[i] = '?';
        }
    }
}

// Whether any of the eight bytes is below 0x20 or is 0x7F; never false when one is.
bool mayHoldControl(uint64_t word) {
    constexpr uint64_t ONES = 0x0101010101010101ULL;
    constexpr uint64_t HIGHS = 0x8080808080808080ULL;
    const uint64_t below = (word - ONES * 0x20) & ~word & HIGHS;
    const uint64_t del = word ^ (ONES * 0x7F);
    return (below | ((del - ONES) & ~del & HIGHS)) != 0;
}

}  // namespace

void LuzoPathText::appendPrintable(std::string& out, const std::string& text) {
    const size_t from = out.size();
    out.append(text);
    // A record line per entry goes through here: names are looked at eight bytes at a time, and
    // only a word that may hold a control character byte by byte.
    char* bytes = out.data() + from;
    size_t left = text.size();
    while (left >= sizeof(uint64_t)) {
        uint64_t word = 0;
        std::memcpy(&word, bytes, sizeof(word));
        if (mayHoldControl(word)) {
            makePrintable(bytes, sizeof(word));
        }
        bytes += sizeof(word);
        left -= sizeof(word);
    }
    makePrintable(bytes, left);
}

std::string LuzoPathText::replaceTildeAsHomeDirectory(const std::string& path, const std::string& homeDirectory) {
    // "~name" would need the user database; it is left for the caller to refuse or keep.
    if (path.empty() || path[0] != '~' || (path.size() > 1 && path[1] != '/')) {
        return path;
    }
    return homeDirectory + path.substr(1);
}

}  // namespace luzo::util
