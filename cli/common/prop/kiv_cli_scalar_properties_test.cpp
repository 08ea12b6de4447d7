#include "cli/common/prop/kiv_cli_scalar_properties.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "cli/common/prop/kiv_cli_property_exception.h"

namespace {

using namespace _kiv::_cli::_common::prop;

const char* const UNSIGNED_OVER = "The given unsigned integer value in string is over the range.";
const char* const SIGNED_OVER = "The given integer value in string is over the range.";
const char* const NOT_A_NUMBER = "The given value in string is not a number.";

// One row: a class, a text, and either the value it reads as (as text) or the range message.
struct RangeCase {
    const char* clazz;
    const char* text;
    const char* value;    // null when refused
    const char* message;  // the refusal's message
};

// Creates the property of `clazz` with a start value, updates it with text and answers its
// value as text; the start value must survive a refused update, and so must the default state.
std::string updateAndRead(const std::string& clazz, const std::string& text) {
    auto check = [&](auto* raw, auto start) {
        std::unique_ptr<std::remove_pointer_t<decltype(raw)>> p(raw);
        try {
            p->update(text);
        } catch (...) {
            EXPECT_EQ(p->getValue(), start) << clazz << " " << text;
            EXPECT_TRUE(p->hasDefault()) << clazz << " " << text;
            throw;
        }
        EXPECT_FALSE(p->hasDefault());
        using V = decltype(p->getValue());
        // Reading the same text through the factory and the static reader gives the same value.
        std::unique_ptr<std::remove_pointer_t<decltype(raw)>> made(
            std::remove_pointer_t<decltype(raw)>::createInstance("n", text, true));
        EXPECT_EQ(made->getValue(), p->getValue());
        return std::to_string(static_cast<std::conditional_t<std::is_signed_v<V>, long long, unsigned long long>>(
            p->getValue()));
    };
    if (clazz == "Size") return check(KivCLISizeProperty::createInstance("n", uint64_t{5}, true), uint64_t{5});
    if (clazz == "ULong") return check(KivCLIULongProperty::createInstance("n", uint64_t{5}, true), uint64_t{5});
    if (clazz == "Long") return check(KivCLILongProperty::createInstance("n", int64_t{5}, true), int64_t{5});
    if (clazz == "UShort") return check(KivCLIUShortProperty::createInstance("n", uint16_t{5}, true), uint16_t{5});
    if (clazz == "Integer") return check(KivCLIIntegerProperty::createInstance("n", int32_t{5}, true), int32_t{5});
    if (clazz == "UInteger") {
        return check(KivCLIUIntegerProperty::createInstance("n", uint32_t{5}, true), uint32_t{5});
    }
    ADD_FAILURE() << clazz;
    return "";
}

TEST(KivCLIScalarProperties, NumbersAndRanges) {
    const RangeCase cases[] = {
        {"UShort", "65535", "65535", nullptr},
        {"UShort", "0", "0", nullptr},
        {"UShort", "65536", nullptr, UNSIGNED_OVER},
        {"UShort", "-1", nullptr, UNSIGNED_OVER},
        {"Integer", "-2147483648", "-2147483648", nullptr},
        {"Integer", "2147483647", "2147483647", nullptr},
        {"Integer", "2147483648", nullptr, SIGNED_OVER},
        {"Integer", "-2147483649", nullptr, SIGNED_OVER},
        {"Integer", "99999999999999999999", nullptr, SIGNED_OVER},  // atoll saturates, never wraps
        {"UInteger", "4294967295", "4294967295", nullptr},
        {"UInteger", "4294967296", nullptr, UNSIGNED_OVER},
        {"UInteger", "-1", nullptr, UNSIGNED_OVER},
        {"ULong", "-1", "18446744073709551615", nullptr},
        {"ULong", "18446744073709551615", "18446744073709551615", nullptr},
        {"ULong", "99999999999999999999", nullptr, UNSIGNED_OVER},
        {"ULong", " 42xyz", nullptr, NOT_A_NUMBER},
        {"ULong", "-2", nullptr, UNSIGNED_OVER},
        {"ULong", "x", nullptr, NOT_A_NUMBER},
        {"ULong", "+42", "42", nullptr},
        {"Size", "-1", "18446744073709551615", nullptr},
        // A text that is no number is refused, never read as 0 or as the digits it starts with.
        {"Size", "12abc", nullptr, NOT_A_NUMBER},
        {"Size", "abc", nullptr, NOT_A_NUMBER},
        {"Size", "10M", nullptr, NOT_A_NUMBER},
        {"Size", "1e3", nullptr, NOT_A_NUMBER},
        {"Long", "12abc", nullptr, NOT_A_NUMBER},
        {"Long", "abc", nullptr, NOT_A_NUMBER},
        {"Integer", "abc", nullptr, NOT_A_NUMBER},
        {"UShort", "8o", nullptr, NOT_A_NUMBER},
        {"UInteger", "", nullptr, NOT_A_NUMBER},
        {"Long", "-9223372036854775808", "-9223372036854775808", nullptr},
        {"Long", "  +17", nullptr, NOT_A_NUMBER},
        {"Long", "+17", "17", nullptr},
        {"Long", "", nullptr, NOT_A_NUMBER},
    };
    for (const RangeCase& c : cases) {
        SCOPED_TRACE(std::string(c.clazz) + " \"" + c.text + "\"");
        if (c.value != nullptr) {
            EXPECT_EQ(updateAndRead(c.clazz, c.text), c.value);
        } else {
            try {
                updateAndRead(c.clazz, c.text);
                ADD_FAILURE() << "not refused";
            } catch (const luzo::_rt::LuzoIllegalArgumentException& e) {
                EXPECT_EQ(e.getMessage(), c.message);
                EXPECT_EQ(dynamic_cast<const KivCLIPropertyException*>(&e), nullptr);
            }
        }
    }
}

TEST(KivCLIScalarProperties, FactoryRefusesAnOutOfRangeText) {
    EXPECT_THROW(KivCLIUShortProperty::createInstance("n", std::string("70000"), false),
                 luzo::_rt::LuzoIllegalArgumentException);
    // setValue and the value factory take the type's whole range unchecked.
    std::unique_ptr<KivCLIUShortProperty> p(KivCLIUShortProperty::createInstance("n", uint16_t{65535}, true));
    p->setValue(0);
    EXPECT_EQ(p->getValue(), 0);
    EXPECT_FALSE(p->hasDefault());
}

TEST(KivCLIStringProperty, KeepsAnyTextAsItStands) {
    std::unique_ptr<KivCLIStringProperty> p(KivCLIStringProperty::createInstance("s", "", true));
    EXPECT_EQ(p->getValue(), "");
    p->update("  with spaces\t");
    EXPECT_EQ(p->getValue(), "  with spaces\t");
    p->update("");
    EXPECT_EQ(p->getValue(), "");
    EXPECT_FALSE(p->hasDefault());
}

TEST(KivCLIStrictHostKeyCheckingProperty, ThreeWordsInAnyCaseKeptAsTyped) {
    struct Case {
        const char* text;
        bool yes, no, ask;
    };
    const Case accepted[] = {{"yes", true, false, false}, {"No", false, true, false}, {"ASK", false, false, true}};
    for (const Case& c : accepted) {
        std::unique_ptr<KivCLIStrictHostKeyCheckingProperty> p(
            KivCLIStrictHostKeyCheckingProperty::createInstance("StrictHostKeyChecking", "ask", true));
        p->update(c.text);
        EXPECT_EQ(p->getValue(), c.text);
        EXPECT_EQ(p->isYes(), c.yes) << c.text;
        EXPECT_EQ(p->isNo(), c.no) << c.text;
        EXPECT_EQ(p->isAsk(), c.ask) << c.text;
    }

    std::unique_ptr<KivCLIStrictHostKeyCheckingProperty> p(
        KivCLIStrictHostKeyCheckingProperty::createInstance("StrictHostKeyChecking", "ASK", true));
    for (const char* refused : {"maybe", "", "yes ", "y"}) {
        try {
            p->update(refused);
            ADD_FAILURE() << refused;
        } catch (const KivCLIPropertyException& e) {
            EXPECT_EQ(e.getErrorCode(), 54) << refused;
        }
        EXPECT_EQ(p->getValue(), "ASK");
        EXPECT_TRUE(p->isAsk());
        EXPECT_TRUE(p->hasDefault());
    }
    EXPECT_THROW(KivCLIStrictHostKeyCheckingProperty::createInstance("StrictHostKeyChecking", "maybe", true),
                 KivCLIPropertyException);
}

}  // namespace
