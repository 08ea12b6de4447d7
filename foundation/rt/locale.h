#pragma once

#include <string>

namespace luzo::lang {

// A locale name "language[_territory][.codeset][@modifier]" taken apart.
class LuzoLocale {
public:
    // The name the process locale reports for all categories.
    LuzoLocale();
    // The name the process locale reports for one category (LC_CTYPE, ...).
    explicit LuzoLocale(int category);
    // Raises luzo::_rt::LuzoIllegalArgumentException when an "@" comes before the first ".".
    explicit LuzoLocale(const std::string& name);
    LuzoLocale(const LuzoLocale&) = default;
    LuzoLocale& operator=(const LuzoLocale&) = default;
    virtual ~LuzoLocale() = default;

    const std::string& getFormatted() const noexcept { return formatted_; }
    const std::string& getLanguage() const noexcept { return language_; }
    const std::string& getTerritory() const noexcept { return territory_; }
    const std::string& getCodeSet() const noexcept { return codeSet_; }
    const std::string& getModifier() const noexcept { return modifier_; }

private:
    void _parse();

    std::string formatted_;
    std::string language_;
    std::string territory_;
    std::string codeSet_;
    std::string modifier_;
};

}  // namespace luzo::lang
