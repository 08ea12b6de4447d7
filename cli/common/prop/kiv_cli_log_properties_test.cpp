/*
 * Checks how the stat-log and rolling-log properties turn one text into an enabled flag, a rolling
 * mode and that mode's size, backup count or date pattern. Tests build a property with
 * createInstance, hold it in a unique_ptr, and in many cases pass a second text to update before
 * reading the getters. expectRolling does the shared comparison of the rolling values. Refused
 * texts must raise KivCLIPropertyException with code 54. hasDefault serves as the sign of a
 * completed update: it stays true when update throws and turns false when update succeeds.
 */
#include "cli/common/prop/kiv_cli_log_properties.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>

#include "cli/common/prop/kiv_cli_property_exception.h"

namespace {

using namespace _kiv::_cli::_common::prop;

// Expected answers of the five rolling getters. A row whose pattern is null must not be handed to
// expectRolling, which compares the pattern as text.
struct Rolling {
    bool bySize;
    bool byPattern;
    int64_t size;
    int32_t backups;
    const char* pattern;
};

// Uses EXPECT rather than ASSERT, so one mismatch does not hide the others, and streams the input
// text so a failure names its table row. Both stat-log kinds and the plain rolling property are
// passed here through their shared type.
void expectRolling(const KivCLIRollingSupportedLogProperty& p, const Rolling& r, const std::string& text) {
    EXPECT_EQ(p.isRollingInFileSize(), r.bySize) << text;
    EXPECT_EQ(p.isRollingInDatePattern(), r.byPattern) << text;
    EXPECT_EQ(p.getRollingFileSize(), r.size) << text;
    EXPECT_EQ(p.getRollingFileSizeNumberOfBackups(), r.backups) << text;
    EXPECT_EQ(p.getRollingDatePattern(), r.pattern) << text;
}

// With no rolling mode chosen the getters still answer, with zeros and an empty pattern, instead
// of raising.
const Rolling NOT_ROLLING = {false, false, 0, 0, ""};

TEST(KivCLIStatLogProperties, AcceptedTexts) {
    struct Case {
        const char* text;
        bool enabled;
        Rolling rolling;
    };
    // Units are binary: 10MB is 10 * 1024 * 1024 = 10485760 and 1k is 1024. Keywords match in
    // either case, and a surplus word at the end is ignored. An enabled word such as "maybe" reads
    // as false without an error, and so does the empty one before a leading blank.
    const Case cases[] = {
        {"yes FileSize 10MB 5", true, {true, false, 10485760, 5, ""}},
        {"no DatePattern yyyy-MM-dd", false, {false, true, 0, 0, "yyyy-MM-dd"}},
        {"yes filesize 1k 2", true, {true, false, 1024, 2, ""}},
        {"YES datepattern 'Z'", true, {false, true, 0, 0, "'Z'"}},
        {"maybe FileSize 1MB 1", false, {true, false, 1048576, 1, ""}},
        {"yes FileSize 1MB 1 extra", true, {true, false, 1048576, 1, ""}},
        {"yes \tFileSize 1MB 1\t ", true, {true, false, 1048576, 1, ""}},
        {" FileSize 1MB 1", false, {true, false, 1048576, 1, ""}},
        {"yes", true, NOT_ROLLING},
        {"no", false, NOT_ROLLING},
    };
    for (const Case& c : cases) {
        // A new property for each row keeps one text's values from leaking into the next. It
        // starts as a default, so the hasDefault check below proves that update cleared the mark.
        std::unique_ptr<KivCLIApplicationStatLogProperty> p(
            KivCLIApplicationStatLogProperty::createInstance("ApplicationStatLog", "yes", true));
        p->update(c.text);
        EXPECT_EQ(p->isEnabled(), c.enabled) << c.text;
        expectRolling(*p, c.rolling, c.text);
        EXPECT_FALSE(p->hasDefault());
    }
}

TEST(KivCLIRollingSupportedLogProperty, RollingTexts) {
    struct Case {
        const char* text;
        Rolling rolling;  // pattern null: refused with code 54
    };
    // 3MB is 3 * 1048576 = 3145728, and zero backups are accepted. The leading blank that a stat
    // log tolerates is refused here, because no enabled word comes first to take the empty field.
    const Case cases[] = {
        {"filesize 1k 2", {true, false, 1024, 2, ""}},
        {"FILESIZE 3MB 0", {true, false, 3145728, 0, ""}},
        {"DatePattern yyyy-MM-dd extra", {false, true, 0, 0, "yyyy-MM-dd"}},
        {"DatePattern ", {false, false, 0, 0, nullptr}},
        {"FileSize 1k", {false, false, 0, 0, nullptr}},
        {"FileSize 1k ", {false, false, 0, 0, nullptr}},  // the end of the text is no word
        {"FileSize 1k  ", {true, false, 1024, 0, ""}},    // but an empty backup word reads as 0
        {" FileSize 1k 2", {false, false, 0, 0, nullptr}},
        {"Size 1k 2", {false, false, 0, 0, nullptr}},
        {"", {false, false, 0, 0, nullptr}},
    };
    for (const Case& c : cases) {
        // Starting from a date pattern makes the FileSize rows prove more: their expected empty
        // pattern shows that a successful switch to size mode wipes "old".
        std::unique_ptr<KivCLIRollingSupportedLogProperty> p(
            KivCLIRollingSupportedLogProperty::createInstance("rolling", "DatePattern old", true));
        if (c.rolling.pattern != nullptr) {
            p->update(c.text);
            expectRolling(*p, c.rolling, c.text);
            EXPECT_FALSE(p->hasDefault());
        } else {
            // The error code has to be read, so the exception is caught by hand; one of another
            // type escapes and fails the test.
            try {
                p->update(c.text);
                ADD_FAILURE() << "accepted \"" << c.text << "\"";
            } catch (const KivCLIPropertyException& e) {
                EXPECT_EQ(e.getErrorCode(), 54) << c.text;
            }
            // A refused update must not count as a setting, so the property still reports its
            // default.
            EXPECT_TRUE(p->hasDefault()) << c.text;
        }
    }
}

TEST(KivCLIStatLogProperties, RefusedRollingTextsRaiseCode54) {
    // A trailing blank matters: "yes" alone is accepted by the application log above, while "yes "
    // promises a rolling part and is refused. A size of 0, a doubled blank before the size and a
    // size without a backup count are refused too.
    const char* const refused[] = {
        "yes FileSize 0 3",  "yes FileSize 10MB", "yes ", "yes FileSize  10MB 5", "yes FileSize abc 1",
        // A backup count that is no number is no longer read as 0.
        "yes FileSize 1MB x", "yes FileSize 1MB 2x",
        "yes DatePattern",   "yes Daily",         "yes  ",
        "FileSize 10MB 1",  // FileSize is read as the enabled word, so "10MB" is no rolling keyword
    };
    for (const char* text : refused) {
        std::unique_ptr<KivCLITransportStatLogProperty> p(
            KivCLITransportStatLogProperty::createInstance("TransportStatLog", "no", true));
        try {
            p->update(text);
            ADD_FAILURE() << "accepted \"" << text << "\"";
        } catch (const KivCLIPropertyException& e) {
            EXPECT_EQ(e.getErrorCode(), 54) << text;
            // The caller owns the clone. Casting to a reference throws std::bad_cast if the clone
            // has lost its real type, so the cast is itself a check, besides the code surviving
            // the copy.
            std::unique_ptr<luzo::_rt::LuzoException> clone(e.createClone());
            EXPECT_EQ(dynamic_cast<KivCLIPropertyException&>(*clone).getErrorCode(), 54) << text;
        }
        EXPECT_TRUE(p->hasDefault()) << text;
    }
}

TEST(KivCLIStatLogProperties, FailureKeepsWhatWasWrittenBeforeIt) {
    std::unique_ptr<KivCLIApplicationStatLogProperty> p(
        KivCLIApplicationStatLogProperty::createInstance("ApplicationStatLog", "yes DatePattern yyyy", true));
    // The size 0 is rejected only after "no" and FileSize have been taken in, which leaves the
    // property half changed.
    EXPECT_THROW(p->update("no FileSize 0 3"), KivCLIPropertyException);
    // The enabled word and the mode switches were written; size, backups and pattern were not.
    EXPECT_FALSE(p->isEnabled());
    // The old pattern "yyyy" is still returned although pattern mode is now off, so the pattern
    // alone does not tell which mode is active.
    expectRolling(*p, {true, false, 0, 0, "yyyy"}, "after failure");
    EXPECT_TRUE(p->hasDefault());

    // A backup count beyond 32 bits is the range error, not code 54.
    try {
        // 2147483648 is 2^31, one more than the largest int32_t value, so the number is well
        // formed but does not fit.
        p->update("yes FileSize 1MB 2147483648");
        ADD_FAILURE();
    } catch (const KivCLIPropertyException&) {
        ADD_FAILURE() << "range error expected";
    } catch (const luzo::_rt::LuzoIllegalArgumentException& e) {
        // The message is compared as well, to tell the range error from other illegal-argument
        // errors.
        EXPECT_EQ(e.getMessage(), "The given integer value in string is over the range.");
    }
}

TEST(KivCLIStatLogProperties, EnabledWordAloneKeepsRolling) {
    std::unique_ptr<KivCLIApplicationStatLogProperty> p(
        KivCLIApplicationStatLogProperty::createInstance("ApplicationStatLog", "yes FileSize 2k 3", true));
    EXPECT_TRUE(p->hasDefault());
    // A lone enabled word leaves mode, size and backups as they were: 2k stays 2 * 1024 = 2048
    // with 3 backups through both updates.
    p->update("no");
    EXPECT_FALSE(p->isEnabled());
    expectRolling(*p, {true, false, 2048, 3, ""}, "no");
    p->update("yes");
    EXPECT_TRUE(p->isEnabled());
    expectRolling(*p, {true, false, 2048, 3, ""}, "yes");
}

TEST(KivCLIStatLogProperties, EmptyTextEnablesApplicationAndDisablesTransport) {
    std::unique_ptr<KivCLIApplicationStatLogProperty> app(
        KivCLIApplicationStatLogProperty::createInstance("ApplicationStatLog", "", true));
    std::unique_ptr<KivCLITransportStatLogProperty> trp(
        KivCLITransportStatLogProperty::createInstance("TransportStatLog", "", true));
    // The same empty text gives opposite results: the application log falls back to enabled, the
    // transport log to disabled.
    EXPECT_TRUE(app->isEnabled());
    EXPECT_FALSE(trp->isEnabled());
    expectRolling(*app, NOT_ROLLING, "");
    expectRolling(*trp, NOT_ROLLING, "");
    // Ask hasAmountOfCache first: reading an amount that was not set raises an illegal-state error
    // rather than returning 0.
    EXPECT_FALSE(trp->hasAmountOfCache());
    EXPECT_THROW(trp->getAmountOfCache(), luzo::_rt::LuzoIllegalStateException);
}

TEST(KivCLIStatLogProperties, SizeBeyondSignedRangeIsCapped) {
    std::unique_ptr<KivCLIRollingSupportedLogProperty> p(
        KivCLIRollingSupportedLogProperty::createInstance("rolling", "FileSize 8E 1", true));
    // 8E is 8 * 2^60 = 2^63, one above INT64_MAX, so the size is capped there instead of turning
    // negative.
    EXPECT_EQ(p->getRollingFileSize(), INT64_MAX);
    // Without an enabled word to fall back on, an empty text names no rolling mode, so creation
    // itself fails.
    EXPECT_THROW(KivCLIRollingSupportedLogProperty::createInstance("rolling", "", true), KivCLIPropertyException);
}

TEST(KivCLIStatLogProperties, CloneCarriesEveryPart) {
    std::unique_ptr<KivCLITransportStatLogProperty> p(
        KivCLITransportStatLogProperty::createInstance("TransportStatLog", "yes FileSize 10MB 5", false));
    std::unique_ptr<KivCLITransportStatLogProperty> clone(p->createClone());
    // Changing the source after cloning proves that the clone shares no parts with it; the checks
    // below still expect the first text's values.
    p->update("no DatePattern x");
    EXPECT_EQ(clone->getName(), "TransportStatLog");
    EXPECT_FALSE(clone->hasDefault());
    EXPECT_TRUE(clone->isEnabled());
    expectRolling(*clone, {true, false, 10485760, 5, ""}, "clone");

    // A clone of a log whose enabled part was never made has none either.
    KivCLIApplicationStatLogProperty empty;
    std::unique_ptr<KivCLIApplicationStatLogProperty> emptyClone(empty.createClone());
    // A missing enabled part raises instead of reading as false.
    EXPECT_THROW(emptyClone->isEnabled(), luzo::_rt::LuzoIllegalStateException);
}

}  // namespace
