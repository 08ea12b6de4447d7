#include <gtest/gtest.h>

#include "protocol/session/records/kivn_initiator_properties.h"
#include "runtime/util/kivu_statistics_recorder.h"

namespace {

using _kiv::node::KivnInitiatorProperties;
using _kiv::util::KivuStatisticsRecorderDefaultParameters;

TEST(KivnStatisticsRecordingTest, LoadsApplicationAndTransportSettingsOnly) {
    KivnInitiatorProperties node;
    node.setStatisticsLogApplication(true);
    node.setStatisticsLogApplicationRolling(true, false, 4096, 3, "app-pattern");
    node.setStatisticsLogTransport(true);
    node.setStatisticsLogTransportRolling(false, true, 8192, 5, "'.'yyyy-MM-dd");
    node.setStatisticsLogTransportAmountOfCache(99);
    node.setStatisticsLogSystem(true);

    KivuStatisticsRecorderDefaultParameters parameters("stat.txt", true, "R1");
    parameters.setTransportRecording(false, false, false, 0, 0, "", 17);
    parameters.setSystemRecording(false, true, false, 11, 2, "sys");
    KivuStatisticsRecorderDefaultParameters::loadRecordingProperties(parameters, node);

    EXPECT_TRUE(parameters.isRecordApplicationStatistics());
    EXPECT_TRUE(parameters.isRecordApplicationStatisticsRollingInFileSize());
    EXPECT_FALSE(parameters.isRecordApplicationStatisticsRollingInDatePattern());
    EXPECT_EQ(4096, parameters.getRecordApplicationStatisticsRollingFileSize());
    EXPECT_EQ(3, parameters.getRecordApplicationStatisticsRollingFileSizeNumberOfBackups());
    EXPECT_EQ("app-pattern", parameters.getRecordApplicationStatisticsRollingDatePattern());

    EXPECT_TRUE(parameters.isRecordTransportStatistics());
    EXPECT_FALSE(parameters.isRecordTransportStatisticsRollingInFileSize());
    EXPECT_TRUE(parameters.isRecordTransportStatisticsRollingInDatePattern());
    EXPECT_EQ(8192, parameters.getRecordTransportStatisticsRollingFileSize());
    EXPECT_EQ(5, parameters.getRecordTransportStatisticsRollingFileSizeNumberOfBackups());
    EXPECT_EQ("'.'yyyy-MM-dd", parameters.getRecordTransportStatisticsRollingDatePattern());

    // Not loaded: the amount of cache set earlier and the system settings.
    EXPECT_EQ(17u, parameters.getRecordTransportStatisticsAmountOfCache());
    EXPECT_FALSE(parameters.isRecordSystemStatistics());
    EXPECT_TRUE(parameters.isRecordSystemStatisticsRollingInFileSize());
    EXPECT_EQ(11, parameters.getRecordSystemStatisticsRollingFileSize());
    EXPECT_EQ("sys", parameters.getRecordSystemStatisticsRollingDatePattern());
    // Nor the destination the parameters were made with.
    EXPECT_EQ("stat.txt", parameters.getBaseDestination());
    EXPECT_TRUE(parameters.isMultiRun());
    EXPECT_EQ("R1", parameters.getMultiRunIdentifier());
}

}  // namespace
