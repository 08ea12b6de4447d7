#include "pki/luzo_pki_utility.h"

#include <gtest/gtest.h>

#include "testing/kivp_log_capture.h"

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
    while (LuzoPKIUtility::_startCount() > 0) {
        LuzoPKIUtility::cleanupPKI();
    }
    kiv_testing::KivpLogCapture capture;
    LuzoPKIUtility::cleanupPKI();
    EXPECT_EQ(LuzoPKIUtility::_startCount(), 0u);
    EXPECT_TRUE(capture.contains("not_started"));
    EXPECT_TRUE(LuzoPKIUtility::startupPKI());
    LuzoPKIUtility::cleanupPKI();
}
