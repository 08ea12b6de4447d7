#include "library/mod/kiv_statistics_listener_apis.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "runtime/util/kivu_statistics_recorder.h"
#include "transport/kivt_transport_pairs_test.h"

namespace {

using namespace ::kiv::_mod;
using ::_kiv::util::KivuStatisticsRecorderDefaultParameters;
using ::kiv::stat::KivApplicationStatistics;
using ::kiv::stat::KivQwtpStatistics;
using ::kiv::stat::KivTcpStatistics;
using ::kiv::stat::KivWsStatistics;

// Keeps every sample it is given, and answers set-up as told.
template <class Base, class Record>
class Recorder : public Base {
public:
    std::string destination = "to-somewhere";
    bool wanted = true;
    std::vector<std::string> identifiers;
    std::vector<Record> samples;
    std::vector<bool> lasts;

    const std::string& getDestination() const override {
        return destination;
    }
    bool setup(const std::string& identifier) override {
        identifiers.push_back(identifier);
        return wanted;
    }
    void update(const Record& record, bool last) override {
        samples.push_back(record);
        lasts.push_back(last);
    }
};

using TcpRecorder = Recorder<::kiv::stat::KivTcpStatisticsListener, KivTcpStatistics>;
using WsRecorder = Recorder<::kiv::stat::KivWsStatisticsListener, KivWsStatistics>;
using QwtpRecorder = Recorder<::kiv::stat::KivQwtpStatisticsListener, KivQwtpStatistics>;

tm sampleTime() {
    tm time{};
    time.tm_year = 126;
    time.tm_mon = 11;
    time.tm_mday = 19;
    time.tm_hour = 9;
    time.tm_min = 30;
    time.tm_sec = 15;
    time.tm_wday = 6;
    time.tm_yday = 352;
    time.tm_isdst = 0;
    time.tm_gmtoff = 3600;
    time.tm_zone = "XYZ";
    return time;
}

// A sample with tx and rx moved over the interval: only the differences are read.
template <class Sample>
Sample movedSample(uint64_t tx, uint64_t rx) {
    Sample live;
    live.startTx();
    live.endTx(tx);
    live.startRx();
    live.endRx(rx);
    live.startTxAcquire();
    live.endTxAcquire(tx + 1);
    live.startRxAcquire();
    live.endRxAcquire(rx + 1);
    Sample sample;
    live.query(sample);
    sample.makeDiff(Sample());
    return sample;
}

TEST(KivtSocketStatisticsListenerAPITest, ThroughputIsBitsPerSecondOverTheInterval) {
    struct Row {
        int64_t interval;
        double throughput;
    };
    const tm time = sampleTime();
    const auto sample = movedSample<::_kiv::transport::KivtSocketUtilStatistics>(125000, 250000);
    for (const Row row : {Row{1000000, 1000000.0}, Row{500, 2000000000.0}, Row{1500, 125000.0 * 8 * 1000000 / 1500},
                          Row{0, 0.0}, Row{-5, 0.0}}) {
        TcpRecorder recorder;
        std::unique_ptr<KivtSocketStatisticsListenerAPI> adapter(
            KivtSocketStatisticsListenerAPI::createInstance(&recorder));
        adapter->onUpdate(&time, 250, sample, ::_kiv::transport::KivtSocketUtilStatistics(), row.interval, true);
        ASSERT_EQ(recorder.samples.size(), 1u) << row.interval;
        const KivTcpStatistics& got = recorder.samples[0];
        EXPECT_DOUBLE_EQ(got.txThroughput(), row.throughput) << row.interval;
        EXPECT_DOUBLE_EQ(got.rxThroughput(), row.throughput * 2) << row.interval;
        EXPECT_EQ(got.diff(), row.interval);
    }
}

TEST(KivtSocketStatisticsListenerAPITest, SampleValuesReachTheRecord) {
    const tm time = sampleTime();
    const auto sample = movedSample<::_kiv::transport::KivtSocketUtilStatistics>(10, 20);
    TcpRecorder recorder;
    std::unique_ptr<KivtSocketStatisticsListenerAPI> adapter(
        KivtSocketStatisticsListenerAPI::createInstance(&recorder));
    EXPECT_EQ(adapter->getDestination(), "to-somewhere");
    KivuStatisticsRecorderDefaultParameters parameters;
    EXPECT_TRUE(adapter->onSetup(parameters, "PID 1, Local a, Foreign b"));
    recorder.wanted = false;
    EXPECT_FALSE(adapter->onSetup(parameters, "second"));
    EXPECT_EQ(recorder.identifiers, (std::vector<std::string>{"PID 1, Local a, Foreign b", "second"}));

    adapter->onUpdate(&time, 250, sample, sample, 1000, false);
    ASSERT_EQ(recorder.samples.size(), 1u);
    const KivTcpStatistics& got = recorder.samples[0];
    EXPECT_EQ(got.identifier(), sample.getIdentifier());
    EXPECT_EQ(got.dateAndTimeUsec(), 250);
    EXPECT_EQ(got.tx(), 10u);
    EXPECT_EQ(got.rx(), 20u);
    EXPECT_EQ(got.txAcq(), 11u);
    EXPECT_EQ(got.rxAcq(), 21u);
    EXPECT_FALSE(recorder.lasts[0]);
    tm copy{};
    copy.tm_zone = "left";
    got.queryDateAndTime(&copy);
    EXPECT_EQ(copy.tm_year, 126);
    EXPECT_EQ(copy.tm_mon, 11);
    EXPECT_EQ(copy.tm_mday, 19);
    EXPECT_EQ(copy.tm_hour, 9);
    EXPECT_EQ(copy.tm_min, 30);
    EXPECT_EQ(copy.tm_sec, 15);
    EXPECT_EQ(copy.tm_wday, 6);
    EXPECT_EQ(copy.tm_yday, 352);
    EXPECT_EQ(copy.tm_gmtoff, 3600);
    EXPECT_EQ(copy.tm_zone, nullptr);
    got.queryDateAndTime(nullptr);
}

TEST(KivTransportStatisticsListenerAPITest, WithoutAListenerOrATimeNothingIsDelivered) {
    const tm time = sampleTime();
    KivuStatisticsRecorderDefaultParameters parameters;
    std::unique_ptr<KivtSocketStatisticsListenerAPI> tcp(KivtSocketStatisticsListenerAPI::createInstance(nullptr));
    std::unique_ptr<KivtWebSocketStatisticsListenerAPI> ws(KivtWebSocketStatisticsListenerAPI::createInstance(nullptr));
    std::unique_ptr<KivtQwtpStatisticsListenerAPI> qwtp(KivtQwtpStatisticsListenerAPI::createInstance(nullptr));
    EXPECT_EQ(tcp->getDestination(), "");
    EXPECT_EQ(ws->getDestination(), "");
    EXPECT_EQ(qwtp->getDestination(), "");
    EXPECT_FALSE(tcp->onSetup(parameters, "id"));
    EXPECT_FALSE(ws->onSetup(parameters, "id"));
    EXPECT_FALSE(qwtp->onSetup(parameters, "id"));
    tcp->onUpdate(&time, 0, {}, {}, 1, true);
    ws->onUpdate(&time, 0, {}, {}, 1, true);
    qwtp->onUpdate(&time, 0, {}, {}, 1, true);

    TcpRecorder tcpRecorder;
    WsRecorder wsRecorder;
    QwtpRecorder qwtpRecorder;
    std::unique_ptr<KivtSocketStatisticsListenerAPI> tcpWith(
        KivtSocketStatisticsListenerAPI::createInstance(&tcpRecorder));
    std::unique_ptr<KivtWebSocketStatisticsListenerAPI> wsWith(
        KivtWebSocketStatisticsListenerAPI::createInstance(&wsRecorder));
    std::unique_ptr<KivtQwtpStatisticsListenerAPI> qwtpWith(
        KivtQwtpStatisticsListenerAPI::createInstance(&qwtpRecorder));
    tcpWith->onUpdate(nullptr, 0, {}, {}, 1, true);
    wsWith->onUpdate(nullptr, 0, {}, {}, 1, true);
    qwtpWith->onUpdate(nullptr, 0, {}, {}, 1, true);
    EXPECT_TRUE(tcpRecorder.samples.empty());
    EXPECT_TRUE(wsRecorder.samples.empty());
    EXPECT_TRUE(qwtpRecorder.samples.empty());
}

TEST(KivtWebSocketStatisticsListenerAPITest, SampleReachesTheRecordWithItsThroughput) {
    const tm time = sampleTime();
    const auto sample = movedSample<::_kiv::transport::KivtWebSocketUtilStatistics>(125000, 0);
    WsRecorder recorder;
    std::unique_ptr<KivtWebSocketStatisticsListenerAPI> adapter(
        KivtWebSocketStatisticsListenerAPI::createInstance(&recorder));
    adapter->onUpdate(&time, 9, sample, {}, 1000000, true);
    ASSERT_EQ(recorder.samples.size(), 1u);
    EXPECT_DOUBLE_EQ(recorder.samples[0].txThroughput(), 1000000.0);
    EXPECT_EQ(recorder.samples[0].tx(), 125000u);
    EXPECT_EQ(recorder.samples[0].tcp_cwnd(), sample.tcp_cwnd());
    EXPECT_TRUE(recorder.lasts[0]);
}

TEST(KivQwtpStatisticsAPITest, FillableRecordKeepsTheFifteenValuesInOrder) {
    const tm time = sampleTime();
    stat::KivQwtpStatisticsAPI record;
    record.setValues("q", &time, 1, 2, 3, 4, 5, 6, 7.0, 8.0, 9.0, 10.0, 101, 102, 103, 104, 105, 106, 107, 108, 109,
                     110, 111, 112, 113, 114, 115);
    const std::vector<uint64_t> values = {record.cwnd(),
                                          record.rtt(),
                                          record.retrans(),
                                          record.cong(),
                                          record.mss(),
                                          record.maxThroughputInBytes(),
                                          record.longCtxWait(),
                                          record.sndbufUsedInBytes(),
                                          record.rcvbufUsedInBytes(),
                                          record.measuredSendThpInBytes(),
                                          record.measuredRecvThpInBytes(),
                                          record.notifiedRecvBufSizeInBytes(),
                                          record.sendCompletedSeq(),
                                          record.state(),
                                          record.curTargetThpInBytes()};
    EXPECT_EQ(values,
              (std::vector<uint64_t>{101, 102, 103, 104, 105, 106, 107, 108, 109, 110, 111, 112, 113, 114, 115}));
    EXPECT_EQ(record.identifier(), "q");
    EXPECT_EQ(record.dateAndTimeUsec(), 1);
    EXPECT_EQ(record.diff(), 2);
    EXPECT_EQ(record.tx() + record.rx() * 10 + record.txAcq() * 100 + record.rxAcq() * 1000, 6543u);
    EXPECT_DOUBLE_EQ(record.txThroughput(), 7.0);
    EXPECT_DOUBLE_EQ(record.rxThroughput(), 8.0);
    EXPECT_DOUBLE_EQ(record.txMeanThroughput(), 9.0);
    EXPECT_DOUBLE_EQ(record.rxMeanThroughput(), 10.0);

    stat::KivQwtpStatisticsAPI untimed;
    untimed.setValues("q", nullptr, 1, 2, 3, 4, 5, 6, 7.0, 8.0, 9.0, 10.0, 101, 102, 103, 104, 105, 106, 107, 108, 109,
                      110, 111, 112, 113, 114, 115);
    EXPECT_EQ(untimed.identifier(), "");
    EXPECT_EQ(untimed.cwnd(), 0u);
}

TEST(KivtQwtpStatisticsListenerAPITest, ConnectionValuesReachTheRecord) {
    kiv_testing::KivtQwtpPair pair(1300);
    ::_kiv::transport::KivtQwtpUtilStatistics live;
    live.setQwtp(pair.client());
    live.endTx(125000);
    ::_kiv::transport::KivtQwtpUtilStatistics sample;
    live.query(sample);
    sample.makeDiff(::_kiv::transport::KivtQwtpUtilStatistics());
    ASSERT_EQ(sample.qwtp_mss(), 1300u);

    const tm time = sampleTime();
    QwtpRecorder recorder;
    std::unique_ptr<KivtQwtpStatisticsListenerAPI> adapter(KivtQwtpStatisticsListenerAPI::createInstance(&recorder));
    adapter->onUpdate(&time, 3, sample, {}, 500, false);
    ASSERT_EQ(recorder.samples.size(), 1u);
    const KivQwtpStatistics& got = recorder.samples[0];
    EXPECT_DOUBLE_EQ(got.txThroughput(), 2000000000.0);
    EXPECT_EQ(got.cwnd(), sample.qwtp_cwnd());
    EXPECT_EQ(got.rtt(), sample.qwtp_rtt());
    EXPECT_EQ(got.retrans(), sample.qwtp_retrans());
    EXPECT_EQ(got.cong(), sample.qwtp_cong());
    EXPECT_EQ(got.mss(), 1300u);
    EXPECT_EQ(got.maxThroughputInBytes(), sample.qwtp_maxThpInBytes());
    EXPECT_EQ(got.longCtxWait(), sample.qwtp_longCtxWait());
    EXPECT_EQ(got.sndbufUsedInBytes(), sample.qwtp_sndbufUsedInBytes());
    EXPECT_EQ(got.rcvbufUsedInBytes(), sample.qwtp_rcvbufUsedInBytes());
    EXPECT_EQ(got.measuredSendThpInBytes(), sample.qwtp_measuredSendThpInBytes());
    EXPECT_EQ(got.measuredRecvThpInBytes(), sample.qwtp_measuredRecvThpInBytes());
    EXPECT_EQ(got.notifiedRecvBufSizeInBytes(), sample.qwtp_notifiedRecvBufSizeInBytes());
    EXPECT_EQ(got.sendCompletedSeq(), sample.qwtp_sendCompletedSeq());
    EXPECT_EQ(got.state(), sample.qwtp_state());
    EXPECT_EQ(got.curTargetThpInBytes(), sample.qwtp_curTargetThpInBytes());
}

class ApplicationRecorder : public ::kiv::stat::KivApplicationStatisticsListener {
public:
    std::vector<KivApplicationStatistics> rows;
    void record(const KivApplicationStatistics& statistics) override {
        rows.push_back(statistics);
    }
};

void sendRow(KivnApplicationStatisticsListenerAPI& adapter, const tm* start, const tm* end) {
    adapter.onRecord(start, end, 1234567, "sync", 0x8001, "remote", "alice", 1000, 900, 7, 3, "UTF-8", "AES256/GCM",
                     "zlib", "qwtp", "10.0.0.1:1", "10.0.0.2:2", 4242, true, 2, 4);
}

TEST(KivnApplicationStatisticsListenerAPITest, RowGoesOutOnlyWithBothTimes) {
    tm start = sampleTime();
    tm end = sampleTime();
    end.tm_sec = 40;
    ApplicationRecorder recorder;
    std::unique_ptr<KivnApplicationStatisticsListenerAPI> adapter(
        KivnApplicationStatisticsListenerAPI::createInstance(&recorder));
    sendRow(*adapter, &start, nullptr);
    sendRow(*adapter, nullptr, &end);
    EXPECT_TRUE(recorder.rows.empty());
    sendRow(*adapter, &start, &end);
    ASSERT_EQ(recorder.rows.size(), 1u);
    const KivApplicationStatistics& row = recorder.rows[0];
    tm got{};
    row.queryStartDateAndTime(&got);
    EXPECT_EQ(got.tm_sec, 15);
    EXPECT_EQ(got.tm_zone, nullptr);
    row.queryEndDateAndTime(&got);
    EXPECT_EQ(got.tm_sec, 40);
    EXPECT_EQ(row.diffUsec(), 1234567);
    EXPECT_EQ(row.operationName(), "sync");
    EXPECT_EQ(row.exitCode(), 0x8001);
    EXPECT_EQ(row.remoteHost(), "remote");
    EXPECT_EQ(row.username(), "alice");
    EXPECT_EQ(row.totalBytes(), 1000u);
    EXPECT_EQ(row.numberOfPayloadBytes(), 900u);
    EXPECT_EQ(row.numberOfFiles(), 7u);
    EXPECT_EQ(row.numberOfDirs(), 3u);
    EXPECT_EQ(row.encoding() + "," + row.security() + "," + row.compressor() + "," + row.proto(),
              "UTF-8,AES256/GCM,zlib,qwtp");
    EXPECT_EQ(row.local(), "10.0.0.1:1");
    EXPECT_EQ(row.foreign(), "10.0.0.2:2");
    EXPECT_EQ(row.pid(), 4242);
    EXPECT_TRUE(row.noPrintProtocolVersion());
    EXPECT_EQ(row.protocolVersionNumber(), 2);
    EXPECT_EQ(row.protocolVersionRevised(), 4);

    std::unique_ptr<KivnApplicationStatisticsListenerAPI> none(
        KivnApplicationStatisticsListenerAPI::createInstance(nullptr));
    sendRow(*none, &start, &end);
}

TEST(KivStatisticsRecordsTest, DefaultRecordsReadZeroAndEmpty) {
    KivQwtpStatistics qwtp;
    EXPECT_EQ(qwtp.identifier(), "");
    EXPECT_EQ(qwtp.diff(), 0);
    EXPECT_DOUBLE_EQ(qwtp.txThroughput() + qwtp.rxMeanThroughput(), 0.0);
    EXPECT_EQ(qwtp.cwnd() + qwtp.curTargetThpInBytes(), 0u);
    KivWsStatistics ws;
    EXPECT_EQ(ws.tcp_rtt() + ws.tcp_rcvMss(), 0u);
    KivApplicationStatistics application;
    EXPECT_EQ(application.operationName(), "");
    EXPECT_EQ(application.exitCode(), 0);
    EXPECT_FALSE(application.noPrintProtocolVersion());
    tm time = sampleTime();
    application.queryStartDateAndTime(&time);
    EXPECT_EQ(time.tm_year, 0);
    EXPECT_EQ(time.tm_zone, nullptr);
}

}  // namespace
