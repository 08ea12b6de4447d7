/*
 * Takes a locale name apart into language, territory, code set and modifier. Construction first
 * stores the whole name in formatted_, as given by the caller or as reported by setlocale, and
 * then runs _parse, which fills the other strings from it. A part the name lacks stays an empty
 * string.
 */
#include "foundation/rt/locale.h"

#include <clocale>
#include <new>

#include "foundation/rt/exceptions.h"

namespace luzo::lang {

namespace {

constexpr const char* CLAZZ = "luzo::lang::LuzoLocale";

// A null second argument makes setlocale report the name without changing it. The result is copied
// at once because a later setlocale call may overwrite its storage. A null result becomes an empty
// name, for which _parse returns early.
std::string processLocaleName(int category) {
    const char* name = setlocale(category, nullptr);
    return name != nullptr ? std::string(name) : std::string();
}

// Splits part at its first separator; the tail is taken only when the separator is not
// the last byte.
void splitAt(const std::string& part, char separator, std::string& head, std::string& tail) {
    const size_t at = part.find(separator);
    if (at == std::string::npos) {
        head = part;
        return;
    }
    head = part.substr(0, at);
    if (at + 1 < part.size()) {
        tail = part.substr(at + 1);
    }
}

}  // namespace

LuzoLocale::LuzoLocale() : LuzoLocale(LC_ALL) {}

LuzoLocale::LuzoLocale(int category) : formatted_(processLocaleName(category)) { _parse(); }

LuzoLocale::LuzoLocale(const std::string& name) : formatted_(name) { _parse(); }

void LuzoLocale::_parse() {
    const std::string& name = formatted_;
    if (name.empty()) {
        return;
    }
    try {
        const size_t dot = name.find('.');
        const size_t at = name.find('@');
        if (dot != std::string::npos && at != std::string::npos && dot > at) {
            throw ::luzo::_rt::LuzoIllegalArgumentException(CLAZZ, __LINE__);
        }
        if (dot == std::string::npos && at == std::string::npos) {
            splitAt(name, '_', language_, territory_);
            return;
        }
        // With both marks present the dot comes first here, so "en_US.UTF-8@euro" is cut at 5 into
        // "en_US" and "UTF-8@euro".
        const size_t separator = dot != std::string::npos ? dot : at;
        splitAt(name.substr(0, separator), '_', language_, territory_);
        if (separator + 1 >= name.size()) {
            return;
        }
        const std::string rest = name.substr(separator + 1);
        if (dot == std::string::npos) {
            modifier_ = rest;
        } else {
            // Only the first "@" divides: "UTF-8@a@b" gives the code set "UTF-8" and the modifier
            // "a@b".
            splitAt(rest, '@', codeSet_, modifier_);
        }
    } catch (const std::bad_alloc& e) {
        throw ::luzo::_rt::LuzoStdException(CLAZZ, __LINE__, e);
    }
}

}  // namespace luzo::lang
