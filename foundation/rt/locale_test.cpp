/*
 * Checks LuzoLocale through its getters. A table pairs names with the parts expected of them, a
 * second test gives names whose marks are in the wrong order, and a third compares the names taken
 * from the process locale with what setlocale reports at that moment.
 */
#include "foundation/rt/locale.h"

#include <gtest/gtest.h>

#include <clocale>

#include "foundation/rt/exceptions.h"

namespace {

using luzo::lang::LuzoLocale;

TEST(LuzoLocaleTest, ParsesTheParts) {
    struct Case {
        const char* name;
        const char* language;
        const char* territory;
        const char* codeSet;
        const char* modifier;
    };
    // Rows ending in a bare mark pin the edge cases: "en_US." and "fr@" stop before any code set
    // or modifier is read, and "en_" leaves the territory empty.
    const Case cases[] = {
        {"en_US.UTF-8@euro", "en", "US", "UTF-8", "euro"},
        {"de_DE@euro", "de", "DE", "", "euro"},
        {".UTF-8", "", "", "UTF-8", ""},
        {"C", "C", "", "", ""},
        {"en_", "en", "", "", ""},
        {"en_US.", "en", "US", "", ""},
        {"ja_JP.eucJP", "ja", "JP", "eucJP", ""},
        {"en.UTF-8@", "en", "", "UTF-8", ""},
        {"fr@", "fr", "", "", ""},
        {"@euro", "", "", "", "euro"},
        {"en_US_POSIX", "en", "US_POSIX", "", ""},
        {".UTF-8@a@b", "", "", "UTF-8", "a@b"},
        {"", "", "", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const LuzoLocale locale{std::string(c.name)};
        EXPECT_EQ(c.name, locale.getFormatted());
        EXPECT_EQ(c.language, locale.getLanguage());
        EXPECT_EQ(c.territory, locale.getTerritory());
        EXPECT_EQ(c.codeSet, locale.getCodeSet());
        EXPECT_EQ(c.modifier, locale.getModifier());
        const LuzoLocale copy(locale);
        EXPECT_EQ(locale.getCodeSet(), copy.getCodeSet());
        EXPECT_EQ(locale.getModifier(), copy.getModifier());
    }
}

TEST(LuzoLocaleTest, ModifierBeforeCodeSetIsRefused) {
    // In "@.x" the "@" is at 0 and the "." at 1, the shortest form of the refused order.
    for (const char* name : {"en@euro.UTF-8", "@.x"}) {
        SCOPED_TRACE(name);
        try {
            // The braces matter: with parentheses this line would declare a function, and nothing
            // would be constructed or thrown.
            LuzoLocale locale{std::string(name)};
            FAIL() << locale.getFormatted();
        } catch (const luzo::_rt::LuzoIllegalArgumentException& e) {
            EXPECT_EQ("luzo::lang::LuzoLocale", e.getClazzName());
            EXPECT_EQ("", e.getMessage());
        }
    }
}

TEST(LuzoLocaleTest, ProcessLocaleNames) {
    // The test process runs in the "C" locale unless a test changes it.
    const LuzoLocale all;
    // The object holds its own copy of the name, so this second setlocale call cannot disturb it.
    EXPECT_EQ(setlocale(LC_ALL, nullptr), all.getFormatted());
    const LuzoLocale ctype(LC_CTYPE);
    EXPECT_EQ(setlocale(LC_CTYPE, nullptr), ctype.getFormatted());
}

}  // namespace
