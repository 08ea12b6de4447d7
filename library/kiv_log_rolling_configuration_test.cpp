#include "library/kiv_log_rolling_configuration.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <tuple>

namespace {

using kiv::KivLogRollingConfiguration;

using Fields = std::tuple<bool, bool, int64_t, int32_t, std::string>;
Fields fieldsOf(const KivLogRollingConfiguration& c) {
    return {c.isInFileSize(), c.isInDatePattern(), c.getFileSize(), c.getFileSizeNumberOfBackups(),
            c.getDatePattern()};
}

TEST(KivLogRollingConfiguration, FormsFactoriesAndCopies) {
    const Fields none{false, false, 0, 0, ""};
    const Fields bySize{true, false, 10485760, 5, ""};
    const Fields byDate{false, true, 0, 0, "'.'yyyy-MM-dd"};

    EXPECT_EQ(fieldsOf(KivLogRollingConfiguration()), none);
    EXPECT_EQ(fieldsOf(KivLogRollingConfiguration(10485760, 5)), bySize);
    EXPECT_EQ(fieldsOf(KivLogRollingConfiguration(std::string("'.'yyyy-MM-dd"))), byDate);
    std::unique_ptr<KivLogRollingConfiguration> sized(
        KivLogRollingConfiguration::createInstanceInFileSize(10485760, 5));
    std::unique_ptr<KivLogRollingConfiguration> dated(
        KivLogRollingConfiguration::createInstanceInDatePattern("'.'yyyy-MM-dd"));
    EXPECT_EQ(fieldsOf(*sized), bySize);
    EXPECT_EQ(fieldsOf(*dated), byDate);
    EXPECT_EQ(fieldsOf(KivLogRollingConfiguration(*dated)), byDate);

    // Assignment replaces every field, whichever form was there before.
    KivLogRollingConfiguration target(*dated);
    target = *sized;
    EXPECT_EQ(fieldsOf(target), (Fields{true, false, 10485760, 5, ""}));
    target = *dated;
    EXPECT_EQ(fieldsOf(target), byDate);
    target = KivLogRollingConfiguration();
    EXPECT_EQ(fieldsOf(target), none);
}

TEST(KivLogRollingConfiguration, SelfAssignmentChangesNothing) {
    for (KivLogRollingConfiguration c :
         {KivLogRollingConfiguration(1024, 3), KivLogRollingConfiguration(std::string("yyyy"))}) {
        const Fields before = fieldsOf(c);
        KivLogRollingConfiguration& self = c;
        c = self;
        EXPECT_EQ(fieldsOf(c), before);
    }
}

}  // namespace
