/*
 * Converts between wide strings and bytes in a named encoding, and keeps the name of the host
 * encoding for the `luzo::_rt` helpers. `encodingOf` sorts a name into one of two kinds: UTF-16
 * and UTF-32 are read and written here unit by unit, the rest goes to Boost.Locale.
 * `LuzoWideString_` reaches the shared converter through `getInstance`, and the helpers at the end
 * wrap it with the current host encoding. Text that cannot be converted is skipped, while an
 * unknown charset name raises a Boost exception that the helpers turn into an empty string.
 */
#include "foundation/rt/codepage.h"

#include <boost/locale/encoding.hpp>

#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "foundation/rt/exceptions.h"
#include "foundation/rt/text.h"

namespace luzo::lang {

namespace _sbconv {

namespace {

constexpr const char* CONVERTER = "luzo::lang::_sbconv::LuzoStringBytesConverter";
constexpr const char* CLAZZ = "luzo::lang::_sbconv::LuzoStringBytesGeneralConverter";

// `CHARSET` goes through Boost.Locale; the other two are handled here as units of two or four
// bytes.
enum class Path { CHARSET, UNITS16, UNITS32 };
enum class Order { HOST, BIG, LITTLE };

struct Encoding {
    Path path;
    Order order;
};

bool endsWith(const std::string& text, const char* tail) {
    const size_t n = strlen(tail);
    return text.size() >= n && text.compare(text.size() - n, n, tail) == 0;
}

// Changes ASCII letters alone, so the result does not depend on the process locale.
std::string upperCopy(const std::string& name) {
    std::string upper(name);
    for (char& c : upper) {
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        }
    }
    return upper;
}

// Looks for the names anywhere in the text, without regard to case. "utf-16le" gives 16-bit units
// in little order, and "UTF-16" with no ending gives host order.
Encoding encodingOf(const std::string& codeSet) {
    using G = LuzoStringBytesGeneralConverter;
    const std::string upper = upperCopy(codeSet);
    if (upper.find(G::UTF_) == std::string::npos || upper.find(G::UTF_8_) != std::string::npos ||
        upper.find(G::UTF8_) != std::string::npos) {
        return {Path::CHARSET, Order::HOST};
    }
    Path path;
    if (upper.find(G::UTF_16_) != std::string::npos || upper.find(G::UTF16_) != std::string::npos) {
        path = Path::UNITS16;
    } else if (upper.find(G::UTF_32_) != std::string::npos || upper.find(G::UTF32_) != std::string::npos) {
        path = Path::UNITS32;
    } else {
        // UTF-7 and the like are byte encodings: the charset converter knows them.
        return {Path::CHARSET, Order::HOST};
    }
    const Order order = endsWith(upper, "BE") ? Order::BIG : endsWith(upper, "LE") ? Order::LITTLE : Order::HOST;
    return {path, order};
}

Encoding encodingOf(const LuzoLocale& locale) {
    if (locale.getCodeSet().empty()) {
        throw ::luzo::_rt::LuzoIllegalArgumentException(CLAZZ, __LINE__);
    }
    return encodingOf(locale.getCodeSet());
}

// Leaves out the surrogates 0xD800 to 0xDFFF, which are no characters of their own, and everything
// above 0x10FFFF.
bool isValidCodePoint(uint32_t cp) { return cp < 0x110000 && (cp < 0xD800 || cp > 0xDFFF); }

// Puts one unit together from its bytes: 20 AC in big order and AC 20 in little order both give
// 0x20AC. Host order copies with `memcpy`, since `p` need not be aligned.
uint32_t readUnit(const uint8_t* p, size_t width, Order order) {
    uint32_t value = 0;
    switch (order) {
        case Order::BIG:
            for (size_t i = 0; i < width; ++i) {
                value = (value << 8) | p[i];
            }
            return value;
        case Order::LITTLE:
            for (size_t i = width; i > 0; --i) {
                value = (value << 8) | p[i - 1];
            }
            return value;
        case Order::HOST:
            break;
    }
    if (width == 2) {
        uint16_t unit;
        memcpy(&unit, p, 2);
        return unit;
    }
    memcpy(&value, p, 4);
    return value;
}

// The reverse of `readUnit`. For 0x20AC in two bytes, big order shifts by 8 and then 0 and appends
// 20 AC.
void writeUnit(std::vector<uint8_t>& out, uint32_t value, size_t width, Order order) {
    uint8_t bytes[4];
    switch (order) {
        case Order::BIG:
            for (size_t i = 0; i < width; ++i) {
                bytes[i] = static_cast<uint8_t>(value >> (8 * (width - 1 - i)));
            }
            break;
        case Order::LITTLE:
            for (size_t i = 0; i < width; ++i) {
                bytes[i] = static_cast<uint8_t>(value >> (8 * i));
            }
            break;
        case Order::HOST:
            if (width == 2) {
                const auto unit = static_cast<uint16_t>(value);
                memcpy(bytes, &unit, 2);
            } else {
                memcpy(bytes, &value, 4);
            }
            break;
    }
    out.insert(out.end(), bytes, bytes + width);
}

// Decodes pairs of bytes; an odd byte at the end is left out by the division.
std::wstring decode16(const uint8_t* data, size_t length, Order order) {
    std::wstring text;
    const size_t units = length / 2;
    for (size_t i = 0; i < units; ++i) {
        const uint32_t unit = readUnit(data + 2 * i, 2, order);
        if (unit < 0xD800 || unit > 0xDFFF) {
            text += static_cast<wchar_t>(unit);
        } else if (unit <= 0xDBFF && i + 1 < units) {
            const uint32_t low = readUnit(data + 2 * (i + 1), 2, order);
            ++i;
            if (low >= 0xDC00 && low <= 0xDFFF) {
                // Joins a surrogate pair: D83D and DE00 give (0x3D << 10) | 0x200 = 0xF600, plus
                // 0x10000 is 0x1F600.
                text += static_cast<wchar_t>(0x10000 + (((unit & 0x3FF) << 10) | (low & 0x3FF)));
            }
        }
        // A lone low unit, or a high unit at the end, gives nothing.
    }
    return text;
}

// Up to three bytes left over at the end are ignored, and values that are no valid code points are
// dropped.
std::wstring decode32(const uint8_t* data, size_t length, Order order) {
    std::wstring text;
    const size_t units = length / 4;
    for (size_t i = 0; i < units; ++i) {
        const uint32_t unit = readUnit(data + 4 * i, 4, order);
        if (isValidCodePoint(unit)) {
            text += static_cast<wchar_t>(unit);
        }
    }
    return text;
}

// Treats each `wchar_t` as one code point and skips invalid ones. No byte order mark is added.
std::vector<uint8_t> encodeUnits(const std::wstring& text, Path path, Order order) {
    std::vector<uint8_t> out;
    for (wchar_t c : text) {
        const auto cp = static_cast<uint32_t>(c);
        if (!isValidCodePoint(cp)) {
            continue;
        }
        if (path == Path::UNITS32) {
            writeUnit(out, cp, 4, order);
        } else if (cp > 0xFFFF) {
            // Splits a code point above 0xFFFF in two: 0x1F600 less 0x10000 is 0xF600, whose upper
            // ten bits 0x3D give D83D and lower ten bits 0x200 give DE00.
            writeUnit(out, 0xD800 | ((cp - 0x10000) >> 10), 2, order);
            writeUnit(out, 0xDC00 | ((cp - 0x10000) & 0x3FF), 2, order);
        } else {
            writeUnit(out, cp, 2, order);
        }
    }
    return out;
}

}  // namespace

LuzoStringBytesConverter* LuzoStringBytesConverter::CACHE_ = nullptr;
std::mutex LuzoStringBytesConverter::MUTEX_;

// Makes the shared converter on first use, under the lock, so that two threads cannot each make
// one. If memory runs out, `CACHE_` stays null and a later call tries again; the exception is
// thrown after the lock is released.
LuzoStringBytesConverter& LuzoStringBytesConverter::getInstance() {
    LuzoStringBytesConverter* instance = nullptr;
    {
        std::lock_guard<std::mutex> lock(MUTEX_);
        if (CACHE_ == nullptr) {
            CACHE_ = new (std::nothrow) LuzoStringBytesGeneralConverter();
        }
        instance = CACHE_;
    }
    if (instance == nullptr) {
        throw ::luzo::_rt::LuzoStdException(CONVERTER, __LINE__, std::bad_alloc());
    }
    return *instance;
}

// Compares the whole name with twelve spellings, four bases with three endings each, ignoring
// case. This is stricter than `encodingOf`, which accepts a name found inside a longer one.
bool LuzoStringBytesGeneralConverter::isWideCodePage(const std::string& name) {
    for (const char* base : {UTF16_, UTF_16_, UTF32_, UTF_32_}) {
        for (const char* order : {"", "BE", "LE"}) {
            if (::luzo::_rt::tcscasecmp(name.c_str(), (std::string(base) + order).c_str()) == 0) {
                return true;
            }
        }
    }
    return false;
}

std::wstring LuzoStringBytesGeneralConverter::convert2wide(const LuzoBytes_& bytes, const LuzoLocale& locale) const {
    // Comes before the check for empty input, so a locale without a code set throws even when
    // there is nothing to convert.
    const Encoding encoding = encodingOf(locale);
    const uint8_t* data = bytes.array();
    const auto length = static_cast<size_t>(bytes.length());
    if (data == nullptr || length == 0) {
        return std::wstring();
    }
    try {
        // The unit paths return before the search for a zero byte, because there a zero is an
        // ordinary half of a unit: "A" is 41 00 in little order.
        switch (encoding.path) {
            case Path::UNITS16:
                return decode16(data, length, encoding.order);
            case Path::UNITS32:
                return decode32(data, length, encoding.order);
            case Path::CHARSET:
                break;
        }
        // An embedded zero byte ends the text.
        const auto* begin = reinterpret_cast<const char*>(data);
        const auto* zero = static_cast<const char*>(memchr(begin, '\0', length));
        const char* end = zero != nullptr ? zero : begin + length;
        // `skip` drops malformed input. An unknown charset name throws `invalid_charset_error`,
        // which passes the handler below and reaches the caller.
        return boost::locale::conv::to_utf<wchar_t>(begin, end, locale.getCodeSet(), boost::locale::conv::skip);
    } catch (const std::bad_alloc& e) {
        throw ::luzo::_rt::LuzoStdException(CLAZZ, __LINE__, e);
    }
}

// The caller owns the returned array. It carries its own length and gets no terminating zero.
LuzoBytes_* LuzoStringBytesGeneralConverter::convert2bytes(const std::wstring& text, const LuzoLocale& locale) const {
    const Encoding encoding = encodingOf(locale);
    try {
        if (encoding.path == Path::CHARSET) {
            const std::string out =
                boost::locale::conv::from_utf<wchar_t>(text, locale.getCodeSet(), boost::locale::conv::skip);
            return new LuzoBytes_(out.size(), out.data());
        }
        const std::vector<uint8_t> out = encodeUnits(text, encoding.path, encoding.order);
        return new LuzoBytes_(out.size(), out.data());
    } catch (const std::bad_alloc& e) {
        throw ::luzo::_rt::LuzoStdException(CLAZZ, __LINE__, e);
    }
}

}  // namespace _sbconv

LuzoWideString_::LuzoWideString_(const std::wstring& text) : text_(text) {}

LuzoWideString_::LuzoWideString_(const LuzoBytes_& bytes, const LuzoLocale& locale)
    : text_(_sbconv::LuzoStringBytesConverter::getInstance().convert2wide(bytes, locale)) {}

LuzoBytes_* LuzoWideString_::createBytes(const LuzoLocale& locale) const {
    return _sbconv::LuzoStringBytesConverter::getInstance().convert2bytes(text_, locale);
}

}  // namespace luzo::lang

namespace luzo::_rt {

namespace {

// The host encoding, made on first use so that converters running in other static
// initializers never see it unmade.
std::string& codePage() {
    static std::string codePage = "UTF-8";
    return codePage;
}

constexpr const char* CLAZZ = "luzo::_rt::string";

::luzo::lang::LuzoLocale codePageLocale() { return ::luzo::lang::LuzoLocale("." + codePage()); }

// Encodes in the current host encoding. The array is made with a length, which allocates even for
// 0, so `array()` is not null when the string is built from it.
std::string bytesInCodePage(const std::wstring& text) {
    try {
        const std::unique_ptr<::luzo::lang::LuzoBytes_> bytes(
            ::luzo::lang::LuzoWideString_(text).createBytes(codePageLocale()));
        return std::string(reinterpret_cast<const char*>(bytes->array()), static_cast<size_t>(bytes->length()));
    } catch (const boost::locale::conv::invalid_charset_error&) {
        // The host encoding's name is stored unchecked, so an unknown one is first noticed here
        // and gives an empty text.
        return std::string();
    } catch (const std::bad_alloc& e) {
        throw LuzoStdException(CLAZZ, __LINE__, e);
    }
}

}  // namespace

void _init_codepage() { codePage() = "UTF-8"; }

// Turns "UTF8" in any case into "UTF-8" and keeps other names as given. No lock guards the name,
// so change it while no other thread is converting.
void _set_codepage(const std::string& name) {
    codePage() = tcscasecmp(name.c_str(), "UTF8") == 0 ? std::string("UTF-8") : name;
}

void _query_codepage(std::string& out) { out = codePage(); }

bool _is_widecodepage(const std::string& name) {
    return ::luzo::lang::_sbconv::LuzoStringBytesGeneralConverter::isWideCodePage(name);
}

std::wstring to_wstring(const std::string& text) {
    try {
        const ::luzo::lang::LuzoBytes_ bytes(text.size(), text.data());
        return ::luzo::lang::LuzoWideString_(bytes, codePageLocale()).getStandardString();
    } catch (const boost::locale::conv::invalid_charset_error&) {
        return std::wstring();
    } catch (const std::bad_alloc& e) {
        throw LuzoStdException(CLAZZ, __LINE__, e);
    }
}

// Reads up to the terminating zero; null gives an empty string.
std::string to_tstring(const wchar_t* text) {
    if (text == nullptr) {
        return std::string();
    }
    return bytesInCodePage(std::wstring(text));
}

// Takes exactly `count` characters, so the text needs no terminating zero.
std::string to_tstring(const wchar_t* text, size_t count) {
    if (text == nullptr) {
        return std::string();
    }
    return bytesInCodePage(std::wstring(text, count));
}

}  // namespace luzo::_rt
