// The transfer end point over a real TCP session on 127.0.0.1 with both real halves: the serving
// session negotiated on a thread of the test loads the real receiving half, the end point the
// real sending half, and a real file crosses. Also the local destination checks of a pull and
// the end-of-run summary, which need no half.

#include "transfer/point/kivn_end_point_transfer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <tuple>

#include "protocol/session/kivn_exception.h"
#include "runtime/util/kivu_number_in_bytes_or_bits.h"
#include "testing/transfer/point/kivn_transfer_point_test_support.h"
#include "transfer/kivd_transfer_rsync_compatible_log.h"
#include "transfer/point/kivn_transfer_factory.h"

namespace {

using namespace kiv_testing::transfer_point;
using _kiv::node::KivnTransferFactory;

TEST_F(EndPointTest, APushOfARealFileRunsOverTcpAndTheRowNamesTheSendingSide) {
    Rows rows;
    std::unique_ptr<KivnEndPointTransfer> point = build(withRows(rows));
    ASSERT_TRUE(point);
    EXPECT_EQ(point->getType(), 1);
    EXPECT_THROW(point->addSource("late"), luzo::_rt::LuzoIllegalStateException);
    point->execute();
    finishServing();
    EXPECT_EQ(point->getExitCode(), 0);
    EXPECT_EQ(kiv_testing::TempDir::read(tmp.file("dst/a.txt")), "alpha");
    EXPECT_EQ(rows.count.load(), 1);
    EXPECT_EQ(rows.name, "kiv (tx)");
    EXPECT_EQ(rows.code, 0);
    // Ending again finds nothing left to do and writes no second row.
    point->shutdown();
    EXPECT_EQ(rows.count.load(), 1);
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
    // A synchronisation makes a missing destination ending in "/" when its parent is a directory.
    for (const Case& c : {Case{tmp.file("new") + "/", false, 0}, Case{tmp.file("new") + "//", false, 0},
                          Case{tmp.file("missing/new") + "/", false, 0xA001}, Case{file + "/", false, 0xA00A},
                          Case{file + "/below/", false, 0xA00A}}) {
        Node pull;
        pull.setSrcHost("127.0.0.1");
        pull.setSyncEx(true);
        pull.setDestination(c.destination);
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
    KivnEndPointTransfer::_recordSyncExRsyncCompatibleLogOnFinished(transport, 0, 12345, 2, 1, false);
    KivnEndPointTransfer::_recordSyncExRsyncCompatibleLogOnFinished(transport, 0, 12345, 2, 1, true);
    KIVRsyncCompatLogHandlerTeardown();
    const std::string text = kiv_testing::TempDir::read(logFile);
    // Grouped as the process's numeric locale groups digits.
    char payload[100];
    _kiv::util::KivuNumberInBytesOrBits::formatNumber(12345ULL, _kiv::util::KivuNumberInBytesOrBits::STYLE_GROUPED,
                                                      payload, sizeof(payload));
    EXPECT_NE(text.find(std::string("Total transferred file size: ") + payload), std::string::npos) << text;
    EXPECT_NE(text.find("Number of created files: 3 (reg: 2, dir: 1)"), std::string::npos) << text;
    EXPECT_NE(text.find("sent 0 bytes  received 0 bytes 0 bytes/sec"), std::string::npos) << text;
    EXPECT_NE(text.find("speedup is 0"), std::string::npos) << text;
    // A trial run says so on its last line, a real one does not.
    const size_t dry = text.find(" (DRY RUN)");
    ASSERT_NE(dry, std::string::npos) << text;
    EXPECT_EQ(text.find(" (DRY RUN)", dry + 1), std::string::npos) << text;
    EXPECT_GT(dry, text.find("speedup is")) << text;
}

}  // namespace
