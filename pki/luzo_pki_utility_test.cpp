/*
 * Checks the start counter of LuzoPKIUtility and its key algorithm names. The counter is shared by
 * the whole process, so the tests measure against its value at entry or drain it first, and pair
 * their own starts with releases.
 */
#include "pki/luzo_pki_utility.h"

#include <gtest/gtest.h>

#include "testing/kivp_log_capture.h"

namespace {

using luzo::security::_pki::LuzoPKIUtility;

TEST(LuzoPKIUtility, StartsAndStopsByCount) {
    const uint32_t before = LuzoPKIUtility::_startCount();
    EXPECT_TRUE(LuzoPKIUtility::startupPKI());
    EXPECT_TRUE(LuzoPKIUtility::startupPKI());
    EXPECT_EQ(LuzoPKIUtility::_startCount(), before + 2);
    LuzoPKIUtility::cleanupPKI();
    EXPECT_EQ(LuzoPKIUtility::_startCount(), before + 1);
    LuzoPKIUtility::cleanupPKI();
    EXPECT_EQ(LuzoPKIUtility::_startCount(), before);
}

TEST(LuzoPKIUtility, ReleaseWithoutStartOnlyLogs) {
    // Starts left over from elsewhere in the process are released here, so that the release under
    // test really meets a count of zero.
    while (LuzoPKIUtility::_startCount() > 0) {
        LuzoPKIUtility::cleanupPKI();
    }
    // The capture begins after the draining, so the messages of those releases stay out of it.
    kiv_testing::KivpLogCapture capture;
    LuzoPKIUtility::cleanupPKI();
    EXPECT_EQ(LuzoPKIUtility::_startCount(), 0u);
    EXPECT_TRUE(capture.contains("not_started"));
    // The skipped release must not have moved the counter below zero, so a normal start and stop
    // still work.
    EXPECT_TRUE(LuzoPKIUtility::startupPKI());
    LuzoPKIUtility::cleanupPKI();
}

TEST(LuzoPKIUtilityTest, KeyAlgorithmNamesIgnoreCaseOnly) {
    struct Case {
        const char* name;
        bool rsa, ec, eddsa, ed25519;
    };
    // No name satisfies more than one predicate: "Ed25519" is not "EdDSA", "ECDSA" is not "EC",
    // and the blank in "RSA " is not trimmed away.
    const Case cases[] = {
        {"RSA", true, false, false, false},      {"rsa", true, false, false, false},
        {"EC", false, true, false, false},       {"ec", false, true, false, false},
        {"EdDSA", false, false, true, false},    {"EDDSA", false, false, true, false},
        {"Ed25519", false, false, false, true},  {"ed25519", false, false, false, true},
        {"RSA ", false, false, false, false},    {"ECDSA", false, false, false, false},
        {"", false, false, false, false},        {"Ed448", false, false, false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.rsa, LuzoPKIUtility::isRSAKeyAlg(c.name)) << c.name;
        EXPECT_EQ(c.ec, LuzoPKIUtility::isECKeyAlg(c.name)) << c.name;
        EXPECT_EQ(c.eddsa, LuzoPKIUtility::isEdDSAKeyAlg(c.name)) << c.name;
        EXPECT_EQ(c.ed25519, LuzoPKIUtility::isEd25519KeyAlg(c.name)) << c.name;
    }
}

}  // namespace
