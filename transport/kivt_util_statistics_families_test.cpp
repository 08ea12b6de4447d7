#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "runtime/util/kivu_statistics_recorder.h"
#include "testing/temp_dir.h"
#include "transport/kivt_qwtp_util.h"
#include "transport/kivt_qwtp_util_statistics_default_listener.h"
#include "transport/kivt_transport_pairs_test.h"
#include "transport/kivt_websocket_util.h"
#include "transport/kivt_websocket_util_statistics_default_listener.h"

namespace {

using _kiv::transport::KivtQwtpUtil;
using _kiv::transport::KivtQwtpUtilStatistics;
using _kiv::transport::KivtQwtpUtilStatisticsRecorder;
using _kiv::transport::KivtWebSocketUtil;
using _kiv::transport::KivtWebSocketUtilStatistics;
using _kiv::util::KivuStatisticsRecorderDefaultParameters;

std::vector<std::string> linesOf(const std::string& path) {
    std::vector<std::string> lines;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

std::vector<std::string> fieldsOf(const std::string& line) {
    std::vector<std::string> fields;
    std::istringstream in(line);
    for (std::string field; std::getline(in, field, ',');) {
        fields.push_back(field.substr(field.find_first_not_of(' ')));
    }
    return fields;
}

KivuStatisticsRecorderDefaultParameters recording(const std::string& base, unsigned short channel) {
    KivuStatisticsRecorderDefaultParameters parameters(base);
    parameters.setTransportRecording(true, false, false, 0, 0, "", 0);
    parameters.setChannelIndex(channel);
    return parameters;
}

class StatisticsFiles : public kiv_testing::TempDirTest {};

TEST_F(StatisticsFiles, QwtpRowsHaveSixteenColumnsAndMaxTpInBits) {
    kiv_testing::KivtQwtpPair pair;
    KivtQwtpUtil client(pair.takeClient(), -1, false);
    KivtQwtpUtil server(pair.takeServer(), -1, false);
    // The receiver reports what it took since its last report; on a busy machine a megabyte can
    // pass before a report with a count reaches the sender, so more follows until one has.
    std::vector<uint8_t> bytes(1 << 20, 0x5a);
    size_t sent = 0;
    KivtQwtpUtilStatistics heard;
    for (int round = 0; round < 32 && (round == 0 || heard.qwtp_maxThpInBytes() == 0); ++round) {
        std::thread reader([&] {
            std::vector<uint8_t> in(bytes.size());
            server.s_recv(in.data(), in.size(), 0, false);
        });
        client.s_send(bytes.data(), bytes.size(), 0);
        client.s_flush();
        reader.join();
        sent += bytes.size();
        client.getMasterStatistics().query(heard);
    }

    client.setupStatisticsRecording(0, recording(tmp.file("run"), 0));
    EXPECT_TRUE(client.runStatisticsRecording(nullptr, true));
    const std::string path = client.getStatisticsRecordingDestination();
    EXPECT_EQ(tmp.file("run.transport.qwtp"), path);
    client.teardownStatisticsRecording();

    const std::vector<std::string> lines = linesOf(path);
    ASSERT_EQ(5u, lines.size());
    EXPECT_EQ("--", lines[0]);
    EXPECT_EQ(client.getMasterStatistics().getIdentifier(), lines[1]);
    EXPECT_EQ(_kiv::transport::KivtQwtpUtilStatisticsDefaultListener::HEADER_, lines[2]);
    EXPECT_EQ(16u, fieldsOf(lines[2]).size());
    const std::vector<std::string> first = fieldsOf(lines[3]);
    ASSERT_EQ(16u, first.size());
    EXPECT_EQ(std::to_string(sent), first[1]) << "the first differences are the totals";
    KivtQwtpUtilStatistics now;
    client.getMasterStatistics().query(now);
    EXPECT_GT(now.qwtp_maxThpInBytes(), 0u);
    EXPECT_EQ(std::to_string(now.qwtp_mss()), first[9]);
    const std::vector<std::string> last = fieldsOf(lines[4]);
    EXPECT_EQ(std::stoull(last[10]) % 8, 0u);
    EXPECT_GT(std::stoull(last[10]), 0u) << "MaxTp is the maximum throughput in bits";
}

TEST_F(StatisticsFiles, WebSocketRowsGoToTheChannelsOwnFile) {
    ws_testing::captureLog();
    kiv_testing::KivtWebSocketPair pair(false);
    KivtWebSocketUtil client(pair.takeClient(), false, false);
    client.setupStatisticsRecording(0, recording(tmp.file("run"), 2));
    const std::string path = client.getStatisticsRecordingDestination();
    EXPECT_EQ(tmp.file("run.transport.ws2"), path);
    client.teardownStatisticsRecording();
    const std::vector<std::string> lines = linesOf(path);
    ASSERT_EQ(4u, lines.size());
    EXPECT_EQ(12u, fieldsOf(lines[2]).size());
    EXPECT_EQ(12u, fieldsOf(lines[3]).size());
    EXPECT_EQ("0.000000", fieldsOf(lines[3])[8]) << "the set-up snapshot has no elapsed time";
}

TEST(StatisticsSamples, WebSocketAndQwtpSamplesCopyTheirOwnFields) {
    KivtWebSocketUtilStatistics ws;
    ws.setWebSocket(-1);
    EXPECT_EQ(-1, ws.getSocket());
    EXPECT_NE(std::string::npos, ws.getIdentifier().find("Local ?, Foreign ?"));
    ws.endTx(10);
    KivtWebSocketUtilStatistics copy;
    ws.query(copy);
    EXPECT_EQ(10u, copy.tx());
    EXPECT_EQ(-1, copy.getWebSocket());

    KivtQwtpUtilStatistics unread;
    unread.setQwtp(-1);
    unread.endRx(7);
    KivtQwtpUtilStatistics snapshot;
    unread.query(snapshot);
    EXPECT_EQ(7u, snapshot.rx()) << "the counters survive an unreadable state record";
    EXPECT_EQ(0u, snapshot.qwtp_cwnd());
    EXPECT_EQ(0u, snapshot.qwtp_mss());
    EXPECT_EQ(0u, snapshot.qwtp_curTargetThpInBytes());
}

TEST(StatisticsRecorders, TheQwtpRecorderKeepsTheLargestMssEvenWhileOff) {
    kiv_testing::KivtQwtpPair pair(1300);
    KivtQwtpUtilStatistics live;
    live.setQwtp(pair.client());
    KivtQwtpUtilStatisticsRecorder recorder;
    recorder.setMasterStatistics(&live);
    KivuStatisticsRecorderDefaultParameters off;  // transport statistics not asked for
    recorder.setupStatisticsRecording(0, off);
    EXPECT_FALSE(recorder.isEnabled());
    EXPECT_EQ(1300u, recorder.getMaximumMSS()) << "the set-up snapshot";
    qwtp_posix_setsockopt(pair.client(), 0xffff, QWTP_SO_MSS, nullptr, 0);
    EXPECT_FALSE(recorder.runStatisticsRecording(nullptr, false));
    EXPECT_EQ(1300u, recorder.getMaximumMSS());
}

}  // namespace
