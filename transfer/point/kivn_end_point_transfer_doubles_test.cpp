// The transfer end point over a real TCP session on 127.0.0.1 with recording doubles for the two
// driver halves, for what a real run cannot reach: outcomes and failures the doubles are told to
// report, and how often the end point asks a half. Also the factory's refusals, the local
// destination checks and the end-of-run summary.

#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

#include "protocol/session/kivn_exception.h"
#include "protocol/session/kivp_session_facade_test.h"
#include "runtime/log/kiv_log.h"
#include "testing/capture_output.h"
#include "testing/kivp_log_capture.h"
#include "testing/transfer/point/kivn_transfer_point_test_support.h"
#include "transfer/kivd_transfer_rsync_compatible_log.h"
#include "transfer/kivdt_factory.h"
#include "transfer/point/kivn_end_point_transfer.h"
#include "transfer/point/kivn_transfer_event_listeners.h"
#include "transfer/point/kivn_transfer_factory.h"
#include "transfer/point/kivn_transfer_listeners.h"
#include "transfer/session/kivd_transfer_session_operation_handler.h"
#include "transfer/session/kivdt_session_negotiation_intercepter.h"

namespace {

using namespace kiv_testing::transfer_point;
using _kiv::node::KivnInitiatorTransferProperties;
using _kiv::node::KivnTransferFactory;
using kiv_testing::KivdtInitiatorDouble;
using kiv_testing::KivdtResponderDouble;

TEST_F(EndPointTest, APushRunsOverTcpAndTheRowNamesTheSendingSide) {
    Rows rows;
    installLoaders(halves, [](KivdtInitiatorDouble& sending) {
        sending.payloadBytes = 5;
        sending.filesCompleted = 1;
        sending.onStart = [&sending] { sending.finish(); };
    });
    std::unique_ptr<KivnEndPointTransfer> point = build(withRows(rows));
    ASSERT_TRUE(point);
    EXPECT_EQ(point->getType(), 1);
    EXPECT_THROW(point->addSource("late"), luzo::_rt::LuzoIllegalStateException);
    point->execute();
    finishServing();
    ASSERT_EQ(halves.sending.size(), 1U);
    EXPECT_EQ(halves.sending[0]->lifecycle.calls(), (std::vector<std::string>{"start()", "unload()"}));
    EXPECT_NE(halves.sending[0]->eventListener, nullptr);
    EXPECT_EQ(point->getExitCode(), 0);
    EXPECT_EQ(rows.count.load(), 1);
    EXPECT_EQ(rows.name, "kiv (tx)");
    // Ending again finds nothing left to do and writes no second row.
    point->shutdown();
    EXPECT_EQ(rows.count.load(), 1);
    EXPECT_EQ(halves.sending[0]->lifecycle.calls().size(), 2U);
}

TEST_F(EndPointTest, DirectoriesOmittedCountsAsSuccessOnlyWhenSynchronising) {
    struct Case {
        Node::COPY_MODE_TYPE mode;
        uint16_t expected;
    };
    for (const Case& c : {Case{Node::COPY_MODE_TYPE::SYNC, 0}, Case{Node::COPY_MODE_TYPE::DIFF, 0xA013}}) {
        node.setCopyMode(c.mode);
        servingNode.setCopyMode(c.mode);
        installLoaders(halves, [](KivdtInitiatorDouble& sending) {
            sending.errorCode = 0xA013;
            sending.onStart = [&sending] { sending.finish(); };
        });
        std::unique_ptr<KivnEndPointTransfer> point = build();
        point->execute();
        finishServing();
        EXPECT_EQ(point->getExitCode(), c.expected) << static_cast<int>(c.mode);
        point.reset();
        servingSession.reset();
        servingIntercepter.reset();
        servingHandler.reset();
        servingHalf.reset();
        halves.sending.clear();
        halves.receiving.clear();
    }
}

TEST_F(EndPointTest, AFirstFailedFileFailsARunWhoseDriverEndedWell) {
    Rows rows;
    installLoaders(halves, [](KivdtInitiatorDouble& sending) {
        sending.onStart = [&sending] {
            // What the sending side reports through the listener it was handed.
            auto* listener = static_cast<_kiv::node::KivnTransferInitiatorEventListener*>(sending.eventListener);
            _kiv::driver::transfer::initiator::KivdtiFileEvent first(0xA00D);
            _kiv::driver::transfer::initiator::KivdtiFileEvent later(0xAFFF);
            listener->fileOnError(first);
            listener->fileOnError(later);
            sending.finish();
        };
    });
    std::unique_ptr<KivnEndPointTransfer> point = build(withRows(rows));
    point->execute();
    finishServing();
    EXPECT_EQ(halves.sending[0]->errorCode.load(), 0);
    EXPECT_EQ(point->getExitCode(), 0xA00D);
    EXPECT_EQ(rows.code, 0xA00D);
}

TEST_F(EndPointTest, ASignalInTheLoopAsksTheDriverOnceAndEndsWithTheStopReason) {
    installLoaders(halves, [](KivdtInitiatorDouble& sending) {
        sending.onStart = [&sending] {
            _kiv_std_signal_manager_record_signal(SIGINT);
            sending.finish();
        };
    });
    std::unique_ptr<KivnEndPointTransfer> point = build();
    point->execute();
    finishServing();
    EXPECT_EQ(halves.sending[0]->lifecycle.starting("abort"), std::vector<std::string>{"abort(40957,0)"});
    EXPECT_EQ(point->getExitCode(), 0x9FFD);
}

TEST_F(EndPointTest, ARunTimeLimitInTheLoopEndsTheRunAndRecordsOnce) {
    Rows rows;
    node.setRunTimeLimitation(2);
    installLoaders(halves, [](KivdtInitiatorDouble& sending) {
        // The half runs until the abort ends it; each poll moves the end point's clock on by a
        // second.
        sending.onPoll = [] { g_nowMicros += 1000000; };
    });
    std::unique_ptr<KivnEndPointTransfer> point = build(withRows(rows));
    point->execute();
    finishServing();
    EXPECT_EQ(halves.sending[0]->lifecycle.starting("abort"), std::vector<std::string>{"abort(40957,0)"});
    EXPECT_EQ(halves.sending[0]->lifecycle.starting("unload").size(), 1U);
    EXPECT_EQ(point->getExitCode(), 0x9FFD);
    EXPECT_EQ(rows.count.load(), 1);
    EXPECT_EQ(rows.code, 0x9FFD);
}

TEST_F(EndPointTest, ATimeToMeasureAbortsAtOnceAndSaysSoWithTheRow) {
    Rows rows;
    node.setNoApplicationIO(false, 0, 0, 5, false, false, false);
    installLoaders(halves, [](KivdtInitiatorDouble& sending) {
        sending.onPoll = [] { g_nowMicros += 6000000; };
    });
    kiv_testing::KivpLogCapture log;
    std::unique_ptr<KivnEndPointTransfer> point = build(withRows(rows));
    EXPECT_EQ(point->_getTimeToMeasure(), 5000000);
    point->execute();
    finishServing();
    EXPECT_EQ(halves.sending[0]->lifecycle.starting("abort"), std::vector<std::string>{"abort(40957,1)"});
    EXPECT_EQ(point->getExitCode(), 0x9FFD);
    EXPECT_TRUE(log.contains("Application statistics saved in memory performance measuring mode in time."));
}

TEST_F(EndPointTest, PrintingWithVerboseOffPrintsNothingButLogsTheProfile) {
    installLoaders(halves, [](KivdtInitiatorDouble& sending) { sending.onStart = [&sending] { sending.finish(); }; });
    std::unique_ptr<KivnEndPointTransfer> point = build();
    point->execute();
    finishServing();
    kiv_testing::KivpLogCapture log;
    // Verbose logging off: only the ordinary log takes lines.
    LUZOLogDisableVerbose();
    ASSERT_FALSE(KIVLogVerboseEnabled());
    kiv_testing::CaptureStdio printed;
    point->printStatistics();
    printed.finish();
    LUZOLogEnableVerbose();
    EXPECT_EQ(printed.out, "");
    EXPECT_TRUE(log.contains("print_stats transfer_performance_profile[src, read=0.000000 bps"));
}

// No connection is attempted for what the factory refuses, and the bundles are released.
TEST_F(EndPointTest, TheFactoryRefusesBothHostsAndConnectsNothing) {
    node.setSrcHost("127.0.0.1");
    node.setSrcPort(listener.port());
    Rows rows;
    try {
        KivnTransferFactory::build(node, withRows(rows),
                                   _kiv::node::KivnTransferHandlers::createInstance(nullptr, nullptr, nullptr, nullptr,
                                                                                   nullptr, nullptr, nullptr, nullptr));
        ADD_FAILURE() << "built a point with both hosts";
    } catch (const _kiv::node::KivnException& e) {
        EXPECT_NE(std::string(e.what()).find("Unknown node type was specified."), std::string::npos);
    }
    EXPECT_TRUE(kiv_testing::kivdtLoadCalls().empty());
}

}  // namespace
