/*
 * Tests the derivation in _setupReceiving with SessionValues filled by hand, while setup itself is
 * called only with a null driver to reach its exception. A table covers the maximum file size; a
 * second object is then reused across calls for the flags and the failures.
 */
#include "transfer/responder/kivdtr_properties.h"

#include <gtest/gtest.h>

#include <cstdint>

#include "foundation/rt/exceptions.h"
#include "protocol/session/records/kivd_exception.h"

namespace {

using ::_kiv::driver::transfer::responder::KivdtrProperties;

TEST(KivdtrPropertiesTest, MaximumFileSizeAndAtomicSavingFlags) {
    struct Case {
        const char* name;
        bool syncEx, rsync, noIO, devices;
        uint32_t measure;
        int64_t expected;
    };
    // The node limit is 1000 in each row, so 1000 means it was taken, -1 that it was skipped and
    // INT64_MAX that measuring replaced it. The fourth row sets syncEx to show that measuring wins
    // over -1.
    const Case cases[] = {
        {"native", false, false, false, false, 0, 1000},
        {"syncex", true, false, false, false, 0, -1},
        {"compatible", false, true, false, false, 0, -1},
        {"measuring with devices", true, false, false, true, 5, INT64_MAX},
        {"devices without application I/O", false, false, true, true, 5, 1000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KivdtrProperties properties;
        KivdtrProperties::SessionValues values;
        values.syncEx = c.syncEx;
        values.rsyncCompatible = c.rsync;
        values.noApplicationIO = c.noIO;
        values.noApplicationIOUsingSpecialDevices = c.devices;
        values.noApplicationIOTimeToMeasure = c.measure;
        values.destination = "/d";
        values.bufferSize = 4096;
        properties._setupReceiving(values, 1000);
        EXPECT_EQ(c.expected, properties.getMaximumFileSize());
        EXPECT_EQ("/d", properties.getDestination());
        EXPECT_EQ(4096, properties.getBufferSize());
    }
    KivdtrProperties properties;
    KivdtrProperties::SessionValues values;
    values.overwriteTemporaryFile = true;
    values.server = true;
    values.privilegeSeparation = true;
    properties._setupReceiving(values, -1);
    EXPECT_TRUE(properties.isAtomicLikeSavingOverwriteTemporaryFile());
    EXPECT_TRUE(properties.isAtomicLikeSavingEffectiveAccessValidation());
    EXPECT_FALSE(properties.useDecompressor());
    // Only this value changes and the object is the same, so a flag left from the previous call
    // would fail the check.
    values.server = false;
    properties._setupReceiving(values, -1);
    EXPECT_FALSE(properties.isAtomicLikeSavingEffectiveAccessValidation());
    ::_kiv::node::KivnProperties node;
    EXPECT_THROW(properties.setup(nullptr, node, nullptr), ::luzo::_rt::LuzoNullPointerException);
    // Only deflate is taken for the content.
    values.contentCompression = true;
    // Has to be non-zero, as 0 would skip the deflate check and throw nothing.
    values.compressorAlgorithm = 0x7F;
    EXPECT_THROW(properties._setupReceiving(values, -1), ::_kiv::driver::KivdException);
}

}  // namespace
