/*
 * Tests what properties have in common: the default or given state, independent clones and refused
 * updates, using integer, string and boolean properties as samples. It also checks the yes/no
 * reading and that the exception with a code keeps type and code when cloned. Creation takes a
 * flag that says whether the value is a default; after that, only a completed change moves the
 * property to given.
 */
#include "cli/common/prop/kiv_cli_property.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "cli/common/prop/kiv_cli_boolean_property.h"
#include "cli/common/prop/kiv_cli_property_exception.h"
#include "cli/common/prop/kiv_cli_scalar_properties.h"

namespace {

using namespace _kiv::_cli::_common::prop;

TEST(KivCLIPropertyGivenState, DefaultUntilTheFirstCompletedChange) {
    std::unique_ptr<KivCLIIntegerProperty> p(KivCLIIntegerProperty::createInstance("n", int32_t{7}, true));
    EXPECT_TRUE(p->hasDefault());
    EXPECT_EQ(p->getName(), "n");
    EXPECT_EQ(p->getId(), "");

    // A failed change keeps the default state and the value.
    EXPECT_THROW(p->update("2147483648"), luzo::_rt::LuzoIllegalArgumentException);
    // 2147483648 is one above the largest int32_t, so update throws before the property is marked
    // as given, and 7 stays.
    EXPECT_TRUE(p->hasDefault());
    EXPECT_EQ(p->getValue(), 7);

    // Giving the default value again still counts as given.
    p->update("7");
    EXPECT_FALSE(p->hasDefault());

    // The last argument is the default flag: with false the property counts as given from the
    // start, without an update.
    std::unique_ptr<KivCLIIntegerProperty> given(KivCLIIntegerProperty::createInstance("n", int32_t{7}, false));
    EXPECT_FALSE(given->hasDefault());
}

TEST(KivCLIPropertyGivenState, SettingFalseMarksAYesNoValueGiven) {
    std::unique_ptr<KivCLIBooleanProperty> p(KivCLIBooleanProperty::createInstance("b", false, true));
    // The new value equals the old one, so the given state has to come from the call itself and
    // not from a comparison of values.
    p->setValue(false);
    EXPECT_FALSE(p->hasDefault());
    EXPECT_FALSE(p->getValue());
}

TEST(KivCLIPropertyClone, IsIndependentAndKeepsNameStateAndValue) {
    std::unique_ptr<KivCLIStringProperty> p(KivCLIStringProperty::createInstance("s", "one", true));
    // Taken before the update, this clone must keep both "one" and the default state while the
    // original moves on.
    std::unique_ptr<KivCLIStringProperty> defaultClone(p->createClone());
    p->update("two");
    std::unique_ptr<KivCLIProperty> givenClone(p->createClone());

    EXPECT_TRUE(defaultClone->hasDefault());
    EXPECT_EQ(defaultClone->getValue(), "one");
    EXPECT_FALSE(givenClone->hasDefault());
    EXPECT_EQ(givenClone->getName(), "s");
    // The clone is held through the base pointer, so the cast proves that createClone made the
    // real class and not just its base.
    auto* typed = dynamic_cast<KivCLIStringProperty*>(givenClone.get());
    ASSERT_NE(typed, nullptr);
    EXPECT_EQ(typed->getValue(), "two");
    p->update("three");
    EXPECT_EQ(typed->getValue(), "two");
}

TEST(KivCLIBooleanProperty, OnlyYesInAnyCaseIsTrue) {
    struct Case {
        const char* text;
        bool value;
    };
    // Anything but the word yes is false, not an error. That includes "yes " with its trailing
    // blank, which is not trimmed, and common words such as "on", "true" and "1".
    const Case cases[] = {{"yes", true}, {"YES", true}, {"yEs", true}, {"yes ", false},
                          {"on", false}, {"true", false}, {"1", false}, {"", false}};
    for (const Case& c : cases) {
        // The static parser, creation from text and update must agree on every row. Creation with
        // the default flag leaves the property a default; updating it with the same text makes it
        // given.
        EXPECT_EQ(KivCLIBooleanProperty::parseYesNo(c.text), c.value) << c.text;
        std::unique_ptr<KivCLIBooleanProperty> p(KivCLIBooleanProperty::createInstanceAsYesNo("b", c.text, true));
        EXPECT_EQ(p->getValue(), c.value) << c.text;
        EXPECT_TRUE(p->hasDefault());
        p->update(c.text);
        EXPECT_EQ(p->getValue(), c.value) << c.text;
        EXPECT_FALSE(p->hasDefault());
    }
}

TEST(KivCLIPropertyException, CodeSurvivesCloneAndWhatNamesTheType) {
    luzo::_rt::LuzoRuntimeException cause("x::Cause", 3, "inner");
    // One form for each constructor that takes a code, in the same order as the codes below. The
    // code 255 has no named constant and shows that the full 8 bits are kept.
    const KivCLIPropertyException forms[] = {
        KivCLIPropertyException("x::Raiser", 10, 54),
        KivCLIPropertyException("x::Raiser", 10, &cause, 71),
        KivCLIPropertyException("x::Raiser", 10, "message", 52),
        KivCLIPropertyException("x::Raiser", 10, "message", &cause, 255),
    };
    const uint8_t codes[] = {54, 71, 52, 255};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(forms[i].getErrorCode(), codes[i]);
        std::unique_ptr<luzo::_rt::LuzoException> clone(forms[i].createClone());
        // The clone comes back as the root exception type; the cast fails if createClone lost the
        // class, and the code with it.
        auto* typed = dynamic_cast<KivCLIPropertyException*>(clone.get());
        ASSERT_NE(typed, nullptr);
        EXPECT_EQ(typed->getErrorCode(), codes[i]);
        EXPECT_EQ(typed->hasCause(), forms[i].hasCause());
        EXPECT_NE(std::string(typed->what()).find("_kiv::_cli::_common::prop::KivCLIPropertyException"),
                  std::string::npos);
        EXPECT_NE(std::string(typed->what()).find("x::Raiser"), std::string::npos);
    }
    // Callers that tell invalid input from other failures catch it as an illegal argument.
    try {
        // Built without a message, so the handler must see an empty text.
        throw KivCLIPropertyException("x::Raiser", 1, 54);
    } catch (const luzo::_rt::LuzoIllegalArgumentException& e) {
        EXPECT_EQ(e.getMessage(), "");
    }
}

}  // namespace
