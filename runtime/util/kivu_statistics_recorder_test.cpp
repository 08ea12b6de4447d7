#include "runtime/util/kivu_statistics_recorder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "foundation/io/io_exceptions.h"
#include "runtime/kiv_inter_process.h"
#include "testing/temp_dir.h"

namespace {

using _kiv::util::KivuStatisticsRecorderDefaultParameters;

class KivuStatisticsRecorderDefaultParametersTest : public kiv_testing::TempDirTest {};

TEST_F(KivuStatisticsRecorderDefaultParametersTest, FileNamesWithAndWithoutBaseDestination) {
    EXPECT_EQ("./.kiv.statistics.application", KivuStatisticsRecorderDefaultParameters().makeDestination(
                                                    "application", true, true));
    EXPECT_EQ("./R7..statistics.transport.tcp",
              KivuStatisticsRecorderDefaultParameters("", true, "R7").makeDestination("transport.tcp", true, false));

    const std::string base = tmp.file("logs/run.stat");
    KivuStatisticsRecorderDefaultParameters withInstance(base, "A");
    EXPECT_EQ(tmp.file("logs/run.stat.transport.tcp.A"), withInstance.makeDestination("transport.tcp", true, false));
    EXPECT_EQ(tmp.file("logs/run.stat.application"), withInstance.makeDestination("application", true, true));
    EXPECT_TRUE(std::filesystem::is_directory(tmp.file("logs")));

    KivuStatisticsRecorderDefaultParameters multiRun(tmp.file("multi"), true, "R7");
    EXPECT_EQ(tmp.file("multi/R7.statistics.transport.ws2"), multiRun.makeDestination("transport.ws2", true, false));
}

TEST_F(KivuStatisticsRecorderDefaultParametersTest, DirectoryThatCannotBeMadeIsAnIOFailure) {
    tmp.write("plain", "x");
    KivuStatisticsRecorderDefaultParameters parameters(tmp.file("plain/run"));
    try {
        parameters.makeDestination("transport.tcp", true, false);
        FAIL() << "no exception";
    } catch (const ::luzo::io::LuzoIOException& e) {
        EXPECT_EQ("Creating a parent directory for statistics as a file was failed.", e.getMessage());
    }
}

TEST_F(KivuStatisticsRecorderDefaultParametersTest, CloneCopiesSettingsAndListeners) {
    KivuStatisticsRecorderDefaultParameters parameters("base");
    parameters.setTransportRecording(true, true, false, 1024, 3, "", 5);
    parameters.setChannelIndex(1);
    auto* listener = reinterpret_cast<_kiv::transport::KivtSocketUtilStatisticsListener*>(&parameters);
    parameters.setSocketStatisticsListener(listener);
    std::unique_ptr<KivuStatisticsRecorderDefaultParameters> copy(parameters.createClone());
    EXPECT_TRUE(copy->isRecordTransportStatistics());
    EXPECT_TRUE(copy->isRecordTransportStatisticsRollingInFileSize());
    EXPECT_EQ(1024, copy->getRecordTransportStatisticsRollingFileSize());
    EXPECT_EQ(3, copy->getRecordTransportStatisticsRollingFileSizeNumberOfBackups());
    EXPECT_EQ(5u, copy->getRecordTransportStatisticsAmountOfCache());
    EXPECT_EQ(1, copy->getChannelIndex());
    EXPECT_EQ("base", copy->getBaseDestination());
    EXPECT_EQ(listener, copy->getSocketStatisticsListener());
    EXPECT_FALSE(copy->isRecordApplicationStatistics());
    EXPECT_THROW(copy->exportViaIPCIOFilter(nullptr), ::_kiv::ipc::KivInterProcessException);
}

}  // namespace
