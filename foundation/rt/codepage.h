#pragma once

#include <cstddef>
#include <mutex>
#include <string>

#include "foundation/rt/bytes.h"
#include "foundation/rt/locale.h"
#include "foundation/rt/text.h"

namespace luzo::lang {

namespace _sbconv {

// Turns bytes in the code set of a locale into a wide string (one code point per
// element) and back.
class LuzoStringBytesConverter {
public:
    static LuzoStringBytesConverter* CACHE_;
    static std::mutex MUTEX_;

    // The process-wide converter, made on the first call and kept until the process ends.
    static LuzoStringBytesConverter& getInstance();

    virtual ~LuzoStringBytesConverter() = default;
    virtual std::wstring convert2wide(const LuzoBytes_& bytes, const LuzoLocale& locale) const = 0;
    // A new byte array the caller deletes.
    virtual LuzoBytes_* convert2bytes(const std::wstring& text, const LuzoLocale& locale) const = 0;
};

// UTF-16 and UTF-32 (in the host's order, or as "BE"/"LE" names state) are done here;
// every other code set goes through Boost.Locale, skipping what it cannot convert.
class LuzoStringBytesGeneralConverter : public LuzoStringBytesConverter {
public:
    static constexpr const char* UTF_ = "UTF";
    static constexpr const char* UTF8_ = "UTF8";
    static constexpr const char* UTF_8_ = "UTF-8";
    static constexpr const char* UTF16_ = "UTF16";
    static constexpr const char* UTF_16_ = "UTF-16";
    static constexpr const char* UTF32_ = "UTF32";
    static constexpr const char* UTF_32_ = "UTF-32";

    // True for the names that take the 16- or 32-bit units: UTF16, UTF-16, UTF32, UTF-32
    // in any letter case, also with a "BE" or "LE" byte order.
    static bool isWideCodePage(const std::string& name);

    std::wstring convert2wide(const LuzoBytes_& bytes, const LuzoLocale& locale) const override;
    LuzoBytes_* convert2bytes(const std::wstring& text, const LuzoLocale& locale) const override;
};

}  // namespace _sbconv

class LuzoWideString_ {
public:
    LuzoWideString_() = default;
    explicit LuzoWideString_(const std::wstring& text);
    LuzoWideString_(const LuzoBytes_& bytes, const LuzoLocale& locale);
    LuzoWideString_(const LuzoWideString_&) = default;
    LuzoWideString_& operator=(const LuzoWideString_&) = default;
    virtual ~LuzoWideString_() = default;

    const std::wstring& getStandardString() const noexcept { return text_; }
    // The bytes in the locale's code set; the caller deletes them.
    LuzoBytes_* createBytes(const LuzoLocale& locale) const;

private:
    std::wstring text_;
};

}  // namespace luzo::lang

namespace luzo::_rt {

// The host encoding is "UTF-8" until the engine sets it once at start-up.
void _init_codepage();
// "UTF8" in any letter case is stored as "UTF-8"; any other name as given.
void _set_codepage(const std::string& name);
void _query_codepage(std::string& out);
bool _is_widecodepage(const std::string& name);

// to_wstring and the wide to_tstring forms, which convert through the code page, are
// declared with the other text functions in foundation/rt/text.h.

}  // namespace luzo::_rt
