#include "runtime/util/kivu_processor_affinity_manager.h"

#include <gtest/gtest.h>

#include <memory>

#include "foundation/rt/exceptions.h"
#include "runtime/log/kiv_cli_terminal_log.h"
#include "testing/capture_output.h"

namespace {

using _kiv::util::KivuProcessorAffinityManager;

TEST(ProcessorAffinity, DefaultDegreeOfMultipleConnections) {
    struct Case {
        unsigned physical, logical, degree;
    };
    const Case cases[] = {{8, 16, 9}, {4, 4, 3}, {1, 1, 1}, {64, 128, 25}, {2, 2, 1}, {1, 2, 1},
                          {0, 0, 1}, {24, 24, 13}, {3, 6, 4}, {60, 60, 25}};
    for (const Case& c : cases) {
        EXPECT_EQ(KivuProcessorAffinityManager::_multipleConnectionDegreeFor(c.physical, c.logical), c.degree)
            << c.physical << " cores, " << c.logical << " threads";
    }
}

TEST(ProcessorAffinity, DefaultMemoryTransferConcurrency) {
    const unsigned cases[][2] = {{33, 16}, {34, 16}, {31, 15}, {1, 0}, {128, 16}};
    for (const auto& c : cases) {
        EXPECT_EQ(KivuProcessorAffinityManager::_memoryTransferConcurrencyFor(c[0]), c[1]) << c[0];
    }
}

TEST(ProcessorAffinity, HostCountsComeFromThePlatform) {
    EXPECT_GE(KivuProcessorAffinityManager::getNumberOfLogicalProcessors(), 1u);
    EXPECT_GE(KivuProcessorAffinityManager::getNumberOfPhysicalProcessors(), 1u);
    EXPECT_GE(KivuProcessorAffinityManager::getDefaultOfMultipleConnectionDegree(), 1u);
}

TEST(ProcessorAffinity, NoIndexIsHandedOutHere) {
    std::unique_ptr<KivuProcessorAffinityManager> manager(KivuProcessorAffinityManager::createWithSetup(4, 2, false, false));
    EXPECT_FALSE(manager->hasNextQwtpAffinityIndex());
    EXPECT_THROW(manager->getNextQwtpAffinityIndex(), luzo::_rt::LuzoIllegalStateException);
    manager->teardown();
}

TEST(ProcessorAffinity, RoundingOfQwtpAssignments) {
    EXPECT_EQ(KivuProcessorAffinityManager::_roundNumberOfAssignmentsForQwtp(0, 1), 0u);
    EXPECT_EQ(KivuProcessorAffinityManager::_roundNumberOfAssignmentsForQwtp(6, 8), 6u);
    {
        kiv_testing::CaptureStdio capture;
        ASSERT_TRUE(KIVCLITerminalLogHandlerSetup());
        EXPECT_EQ(KivuProcessorAffinityManager::_roundNumberOfAssignmentsForQwtp(7, 8), 6u);
        KIVCLITerminalLogHandlerTeardown();
        capture.finish();
        EXPECT_NE(capture.out.find("The number of processors where affinity of QwTP is set is rounded (7 -> 6)."),
                  std::string::npos)
            << capture.out;
    }
    EXPECT_EQ(KivuProcessorAffinityManager::_roundNumberOfAssignmentsForQwtp(9, 8), 6u);
    try {
        KivuProcessorAffinityManager::_roundNumberOfAssignmentsForQwtp(2, 2);
        FAIL() << "accepted";
    } catch (const luzo::_rt::LuzoIllegalArgumentException& e) {
        EXPECT_EQ(e.getMessage(),
                  "You could not set affinity to QwTP because a room more than a processor is needed for application "
                  "affinity.");
    }
    EXPECT_THROW(KivuProcessorAffinityManager::_roundNumberOfAssignmentsForQwtp(1, 1),
                 luzo::_rt::LuzoIllegalArgumentException);
}

}  // namespace
