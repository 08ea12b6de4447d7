// The transfer end point over a real TCP session on 127.0.0.1: a serving session negotiated on a
// thread of the test, the real transfer operation handlers and intercepters on both sides, and
// recording doubles for the two driver halves. Also the factory's refusals, the local destination
// checks and the end-of-run summary.

#include "node/kivn_end_point_transfer.h"

#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

#include "driver/transfer/kivd_transfer_rsync_compatible_log.h"
#include "driver/transfer/kivdt_factory.h"
#include "driver/transfer/session/kivd_transfer_session_operation_handler.h"
#include "driver/transfer/session/kivdt_session_negotiation_intercepter.h"
#include "node/kivn_exception.h"
#include "node/kivn_transfer_event_listeners.h"
#include "node/kivn_transfer_factory.h"
#include "node/kivn_transfer_listeners.h"
#include "node/kivn_transfer_point_test_support.h"
#include "protocol/session/kivp_session_facade_test.h"
#include "runtime/log/kiv_log.h"
#include "testing/capture_output.h"
#include "testing/kivp_log_capture.h"

namespace {

using namespace kiv_testing::transfer_point;
using _kiv::node::KivnEndPointTransfer;
using _kiv::node::KivnInitiatorTransferProperties;
using _kiv::node::KivnTransferFactory;
using _kiv::node::KivnTransferListeners;
using Handler = _kiv::driver::transfer::session::KivdTransferSessionOperationHandler;
using Intercepter = _kiv::driver::transfer::session::KivdtSessionNegotiationIntercepter;
using kiv_testing::KivdtInitiatorDouble;
using kiv_testing::KivdtResponderDouble;
using Node = KivnInitiatorTransferProperties;

// The clock the end point reads: it only moves when a test moves it.
std::atomic<long long> g_nowMicros {1700000000LL * 1000000LL};
int testClock(struct timeval* tv) {
    const long long now = g_nowMicros.load();
    tv->tv_sec = static_cast<time_t>(now / 1000000);
    tv->tv_usec = static_cast<suseconds_t>(now % 1000000);
    return 0;
}

// Counts the statistics rows and keeps the Application column of the last.
class Rows : public _kiv::node::KivnApplicationStatisticsListener {
public:
    void onRecord(const struct tm*, const struct tm*, int64_t, const std::string& operationName, uint16_t exitCode,
                  const std::string&, const std::string&, uint64_t, uint64_t, uint64_t, uint64_t,
                  const std::string&, const std::string&, const std::string&, const std::string&,
                  const std::string&, const std::string&, int, bool, uint8_t, uint8_t) override {
        ++count;
        name = operationName;
        code = exitCode;
    }
    std::atomic<int> count {0};
    std::string name;
    uint16_t code = 0;
};

class EndPointTest : public TransferPointTest {
protected:
    void SetUp() override {
        TransferPointTest::SetUp();
        users = tmp.write("users", "");
        backEnd = std::make_unique<kiv_testing::facade::AnonymousBackEnd>(users);
        std::filesystem::create_directories(tmp.file("dst"));
        for (Node* n : {&node, &servingNode}) {
            n->setDestination(tmp.file("dst"));
            n->addSource(tmp.write("a.txt", "alpha"));
            n->addCharacterTransferEncoding("UTF8");
            n->addCryptMethod("PLAIN");
            n->setTransportTimeout(5);
            n->setRunTimeLimitation(-1);
        }
        node.setDstHost("127.0.0.1");
        node.setDstPort(listener.port());
        node.setTransportProto("sock");
        node.setStatisticsLogApplication(true);
        node.setStatisticsLogPath(tmp.file("stats"));
        g_nowMicros = 1700000000LL * 1000000LL;
    }
    void TearDown() override {
        if (server.joinable()) {
            server.join();
        }
        servingSession.reset();
        servingIntercepter.reset();
        servingHandler.reset();
        servingHalf.reset();
        TransferPointTest::TearDown();
    }

    // The serving half: negotiates the accepted connection, loads its (double) receiving half
    // and runs its session until that half has sent its FIN.
    void serve() {
        server = std::thread([this] {
            try {
                auto* properties = new _kiv::proto::KivpSessionProperties();
                properties->addCharacterTransferEncoding(65001);
                properties->addBlockCipherTransformation(1);
                properties->setBlockCipherFlagsToNotify(0xC0);
                servingHandler.reset(Handler::createInstanceAsSession(true, properties, servingNode, nullptr, nullptr));
                servingIntercepter.reset(Intercepter::createInstance(properties, servingHandler.get(), servingNode,
                                                                     nullptr));
                const int fd = listener.accept();
                listener.forgetAccepted();
                std::unique_ptr<_kiv::proto::KivpServerSession> builder(_kiv::proto::KivpServerSession::buildInSocket(
                    fd, _kiv::proto::KivpSessionChannelDefaultHandler::createInstance(), properties,
                    servingIntercepter.get(), backEnd.get()));
                builder->setTransportTimeout(5);
                servingSession.reset(builder->negotiate(servingHandler.get()));
                builder.reset();
                servingSession->validateNegotiatedOperation(servingHandler.get());
                servingSession->ownTransport();
                std::unique_ptr<SessionDriver> driver(SessionDriver::createInstance(
                    servingIntercepter.get(), servingHandler.get(), servingSession->getProperties(), false, true, false,
                    nullptr));
                servingHandler->loadDriver(driver->getSessionDriverHandle());
                _kiv::driver::transfer::KivdtInitiator_* sending = nullptr;
                _kiv::driver::transfer::KivdtResponder_* receiving = nullptr;
                _kiv::driver::transfer::KivdtFactory::loadDriver(driver.release(), servingNode,
                                                                 servingIntercepter->getStringConverter(), &sending,
                                                                 &receiving);
                servingHalf.reset(receiving);
                servingSession->start();
                while (servingHalf->isPerforming()) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(2));
                }
                servingSession->noFurtherOperations();
                servingSession->shutdown(false, false);
                servingSession->join();
            } catch (const luzo::_rt::LuzoException& e) {
                servingError = e.what();
            }
        });
    }

    std::unique_ptr<KivnEndPointTransfer> build(KivnTransferListeners* listeners = nullptr) {
        serve();
        return std::unique_ptr<KivnEndPointTransfer>(
            KivnEndPointTransfer::build(node, listeners, nullptr, &testClock));
    }
    static KivnTransferListeners* withRows(Rows& rows) {
        return KivnTransferListeners::createInstance(false, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                                     nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                                     &rows, false, false);
    }
    void finishServing() {
        if (server.joinable()) {
            server.join();
        }
        EXPECT_EQ(servingError, "");
    }

    Node node;
    Node servingNode;
    std::string users;
    kiv_testing::facade::Listener listener;
    std::unique_ptr<kiv_testing::facade::AnonymousBackEnd> backEnd;
    std::thread server;
    std::unique_ptr<Handler> servingHandler;
    std::unique_ptr<Intercepter> servingIntercepter;
    std::unique_ptr<_kiv::proto::KivpSession> servingSession;
    std::unique_ptr<_kiv::driver::transfer::KivdtResponder_> servingHalf;
    std::string servingError;
};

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

TEST_F(EndPointTest, ThePullChecksItsLocalDestination) {
    const std::string file = tmp.write("plain", "x");
    struct Case {
        std::string destination;
        bool intermediates;
        uint16_t expected;
    };
    for (const Case& c : {Case{file + "/", false, 0xA00A}, Case{tmp.file("missing/dst"), false, 0xA001},
                          Case{file + "/below", false, 0xA00A}, Case{tmp.file("dst"), false, 0},
                          Case{tmp.file("new"), false, 0}, Case{"/kiv-no-such-root/a/b", true, 0},
                          Case{file, true, 0xA00A}}) {
        Node pull;
        pull.setSrcHost("127.0.0.1");
        pull.setDestination(c.destination);
        pull.setEnsureIntermediatesInLocalDestination(c.intermediates);
        EXPECT_EQ(KivnEndPointTransfer::validate(pull), c.expected) << c.destination;
    }
    // A push checks nothing here: the destination is the server's.
    Node push;
    push.setDstHost("127.0.0.1");
    push.setDestination(tmp.file("missing/dst"));
    EXPECT_EQ(KivnEndPointTransfer::validate(push), 0);

    Node pull;
    pull.setSrcHost("127.0.0.1");
    pull.setSrcPort(1);
    for (const auto& [destination, reason, message] :
         {std::tuple<std::string, uint16_t, std::string>{file + "/", 0xA00A,
                                                         "The parent of the destination is not directory."},
          std::tuple<std::string, uint16_t, std::string>{tmp.file("missing/dst"), 0xA001,
                                                         "Destination dose not exist."}}) {
        pull.setDestination(destination);
        try {
            KivnTransferFactory::build(pull, nullptr, nullptr);
            ADD_FAILURE() << destination;
        } catch (const _kiv::node::KivnException& e) {
            const auto* cause = dynamic_cast<const _kiv::proto::KivpException*>(&e.getCause());
            ASSERT_NE(cause, nullptr);
            EXPECT_EQ(cause->getReason(), reason);
            EXPECT_NE(std::string(e.what()).find(message), std::string::npos) << e.what();
        }
    }
}

TEST(EndPointSummary, TheRateStaysFiniteBelowAMillisecond) {
    EXPECT_EQ(KivnEndPointTransfer::_bytesPerSecond(1000, 0), 0U);
    EXPECT_EQ(KivnEndPointTransfer::_bytesPerSecond(1000, -5), 0U);
    EXPECT_EQ(KivnEndPointTransfer::_bytesPerSecond(1000, 500), 2000000U);
    EXPECT_EQ(KivnEndPointTransfer::_bytesPerSecond(1000, 999), 1001001U);
    EXPECT_EQ(KivnEndPointTransfer::_bytesPerSecond(1000, 2000000), 500U);
    EXPECT_EQ(KivnEndPointTransfer::_bitsPerSecond(1000, 0), 0.0F);
    EXPECT_FLOAT_EQ(KivnEndPointTransfer::_bitsPerSecond(1000, 500), 16000000.0F);
}

TEST(EndPointSummary, TheCompatibleSummaryReportsThePayload) {
    kiv_testing::TempDir dir;
    const std::string logFile = dir.file("compat.log");
    ASSERT_TRUE(KIVRsyncCompatLogHandlerSetup(logFile.c_str(), false,
                                              KIV_RSYNC_COMPAT_INFO_STATS | KIV_RSYNC_COMPAT_INFO_STATS2, 0, false,
                                              false));
    _kiv::proto::KivpTransportStatistics transport;
    KivnEndPointTransfer::_recordSyncExRsyncCompatibleLogOnFinished(transport, 0, 12345, 2, 1);
    KIVRsyncCompatLogHandlerTeardown();
    const std::string text = kiv_testing::TempDir::read(logFile);
    EXPECT_NE(text.find("Total transferred file size: 12345"), std::string::npos) << text;
    EXPECT_NE(text.find("Number of created files: 3 (reg: 2, dir: 1)"), std::string::npos) << text;
    EXPECT_NE(text.find("sent 0 bytes  received 0 bytes 0 bytes/sec"), std::string::npos) << text;
    EXPECT_NE(text.find("speedup is 0"), std::string::npos) << text;
}

}  // namespace
