/*
 * Checks the default TCP listener through the file it writes: the section head, the format of a
 * row, the cache that holds rows back, and the ways in which set-up can decline or fail. Most
 * tests build a snapshot with known byte counts, hand it to onUpdate directly and read the file
 * back as lines. The last one goes through a real connection, where KivtSocketUtil takes the
 * snapshots itself. Files live in the temporary directory of the fixture, and onSetup must come
 * before onUpdate because it decides where, and whether, rows are written.
 */
#include "transport/kivt_socket_util_statistics_default_listener.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "runtime/util/kivu_statistics_recorder.h"
#include "testing/kiv_fork.h"
#include "testing/kivp_log_capture.h"
#include "testing/temp_dir.h"
#include "transport/kivt_socket_util.h"
#include "transport/kivt_tcp_pair_test.h"

namespace {

using _kiv::transport::KivtSocketUtil;
using _kiv::transport::KivtSocketUtilStatistics;
using _kiv::transport::KivtSocketUtilStatisticsDefaultListener;
using _kiv::util::KivuStatisticsRecorderDefaultParameters;

// Repeated here rather than taken from the profile, so a change to HEADER_ fails these tests until
// both agree.
constexpr const char* HEADER =
    "Date_Time, Tx (bytes), Rx (bytes), AcqTx (bytes), AcqRx (bytes), Cwnd (bytes), RTT (usec), Retrans, "
    "TpTx (bps), TpRx (bps), AvgTpTx (bps), AvgTpRx (bps)";

// A file that is missing or cannot be read gives an empty vector, not an error, so callers check
// the number of lines before they index into it.
std::vector<std::string> linesOf(const std::string& path) {
    std::vector<std::string> lines;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        lines.push_back(line);
    }
    return lines;
}

// The first argument switches the TCP recording on, and the last is the number of rows the
// listener may hold back. The base gets the kind appended: "run" becomes run.transport.tcp.
KivuStatisticsRecorderDefaultParameters recording(const std::string& base, uint32_t cache) {
    KivuStatisticsRecorderDefaultParameters parameters(base);
    parameters.setTransportRecording(true, false, false, 0, 0, "", cache);
    return parameters;
}

// A fixed time keeps the printed date predictable: the fields below come out as 2024/03/05 07:08,
// with March stored as 2 because tm counts months from 0.
tm localTime(int second) {
    tm t {};
    t.tm_year = 2024 - 1900;
    t.tm_mon = 2;
    t.tm_mday = 5;
    t.tm_hour = 7;
    t.tm_min = 8;
    t.tm_sec = second;
    return t;
}

// A snapshot whose send difference tells the rows apart.
KivtSocketUtilStatistics snapshot(uint64_t sent) {
    KivtSocketUtilStatistics live;
    live.startTx();
    live.endTx(sent);
    KivtSocketUtilStatistics copy;
    live.query(copy);
    // The difference is taken against zero totals, so txDiff equals the bytes sent: snapshot(3)
    // gives a row whose send column is 3. The counting happens on a live object and the difference
    // on a copy, as it does in a recording.
    KivtSocketUtilStatistics empty;
    empty.reset();
    copy.makeDiff(empty);
    return copy;
}

// The send column of each row after the section head.
std::vector<std::string> txColumn(const std::vector<std::string>& lines, size_t headLines) {
    std::vector<std::string> out;
    // The head has three lines with an identifier and two without. A file with no rows yet, or
    // with fewer lines than the head, gives an empty result.
    for (size_t i = headLines; i < lines.size(); ++i) {
        std::istringstream fields(lines[i]);
        std::string dateTime;
        std::string tx;
        std::getline(fields, dateTime, ',');
        std::getline(fields, tx, ',');
        // Columns are separated by a comma and a blank; splitting at the comma leaves the blank in
        // front, and substr(1) drops it.
        out.push_back(tx.substr(1));
    }
    return out;
}

class KivtSocketUtilStatisticsDefaultListenerTest : public kiv_testing::TempDirTest {};

// The working directory changes in a process of its own: this program's other tests leave threads
// (the WebSocket layer's service threads among them) that may still run here.
TEST_F(KivtSocketUtilStatisticsDefaultListenerTest, FileInTheCurrentDirectoryStartsWithTheSectionHead) {
    // The child reports through its exit code, and each failure has its own number, which the
    // message at the assertion below explains. The file it leaves behind is read by the parent.
    const int code = kiv_testing::runInChild([&] {
        if (::chdir(tmp.path().c_str()) != 0) return 2;
        // Parameters without a base put the file into the current directory under the default
        // name, hence the chdir before this.
        KivuStatisticsRecorderDefaultParameters parameters;
        parameters.setTransportRecording(true, false, false, 0, 0, "", 0);
        std::unique_ptr<KivtSocketUtilStatisticsDefaultListener> listener(
            KivtSocketUtilStatisticsDefaultListener::createInstance());
        if (!listener->onSetup(parameters, "PID 42, Local ?, Foreign ?")) return 3;
        return listener->getDestination() == "./.kiv.statistics.transport.tcp" ? 0 : 4;
    });
    ASSERT_EQ(code, 0) << "2: no chdir, 3: onSetup failed, 4: another destination";
    const auto lines = linesOf(tmp.file(".kiv.statistics.transport.tcp"));
    // No onUpdate was called, so these three lines show that onSetup writes the head by itself.
    ASSERT_EQ(3u, lines.size());
    EXPECT_EQ("--", lines[0]);
    EXPECT_EQ("PID 42, Local ?, Foreign ?", lines[1]);
    EXPECT_EQ(HEADER, lines[2]);
}

TEST_F(KivtSocketUtilStatisticsDefaultListenerTest, RowHoldsTheDateTheDifferencesAndTheRates) {
    std::unique_ptr<KivtSocketUtilStatisticsDefaultListener> listener(
        KivtSocketUtilStatisticsDefaultListener::createInstance());
    ASSERT_TRUE(listener->onSetup(recording(tmp.file("run"), 0), ""));
    const tm t = localTime(9);
    const KivtSocketUtilStatistics s = snapshot(125000);
    // The snapshot stands in for both current and previous, which is enough here because its
    // differences are already computed and the row is printed from one sample. An elapsed time of
    // 0 must give a rate of 0 instead of a division by zero.
    listener->onUpdate(&t, 42, s, s, 0, false);
    // 125000 bytes are 1000000 bits; over 1000000 microseconds, one second, that makes the
    // 1000000.000000 bits per second expected in the TpTx column.
    listener->onUpdate(&t, 42, s, s, 1000000, false);
    listener.reset();
    const auto lines = linesOf(tmp.file("run.transport.tcp"));
    ASSERT_EQ(4u, lines.size());
    EXPECT_EQ("--", lines[0]);
    EXPECT_EQ(HEADER, lines[1]) << "an empty identifier leaves its line out";
    // Just the start of the row is compared, as the averages at its end depend on how much real
    // time has passed since the snapshot's start.
    EXPECT_EQ(0u, lines[2].find("2024/03/05 07:08:09.000042, 125000, 0, 0, 0, 0, 0, 0, 0.000000, 0.000000, "))
        << lines[2];
    EXPECT_EQ(0u, lines[3].find("2024/03/05 07:08:09.000042, 125000, 0, 0, 0, 0, 0, 0, 1000000.000000, 0.000000, "))
        << lines[3];
}

TEST_F(KivtSocketUtilStatisticsDefaultListenerTest, CacheHoldsRowsBackUntilFullOrFinal) {
    // afterEach[i - 1] lists the rows that must be in the file once snapshot i has been handed
    // over.
    struct Case {
        uint32_t cache;
        std::vector<std::vector<std::string>> afterEach;
    };
    // A full cache is written when the next row arrives, and that row is then held itself: with a
    // cache of 3, snapshot 4 brings out 1, 2 and 3. A cache of 1 therefore lags by one row, and 0
    // writes at once. Snapshot 5 is final and brings out whatever is left.
    const std::vector<Case> cases = {
        {3, {{}, {}, {}, {"1", "2", "3"}, {"1", "2", "3", "4", "5"}}},
        {1, {{}, {"1"}, {"1", "2"}, {"1", "2", "3"}, {"1", "2", "3", "4", "5"}}},
        {0, {{"1"}, {"1", "2"}, {"1", "2", "3"}, {"1", "2", "3", "4"}, {"1", "2", "3", "4", "5"}}},
    };
    for (const Case& c : cases) {
        // A base of its own for each case, since the listener appends and rows of an earlier case
        // would otherwise be counted again.
        const std::string base = tmp.file("cache" + std::to_string(c.cache));
        std::unique_ptr<KivtSocketUtilStatisticsDefaultListener> listener(
            KivtSocketUtilStatisticsDefaultListener::createInstance());
        ASSERT_TRUE(listener->onSetup(recording(base, c.cache), "id"));
        for (int i = 1; i <= 5; ++i) {
            const tm t = localTime(i);
            const KivtSocketUtilStatistics s = snapshot(static_cast<uint64_t>(i));
            // i == 5 marks the last snapshot as final, which empties the cache even when it is not
            // full.
            listener->onUpdate(&t, 0, s, s, 1000, i == 5);
            EXPECT_EQ(c.afterEach[static_cast<size_t>(i - 1)], txColumn(linesOf(base + ".transport.tcp"), 3))
                << "cache " << c.cache << ", snapshot " << i;
        }
    }
}

TEST_F(KivtSocketUtilStatisticsDefaultListenerTest, RowsStillHeldAreWrittenWhenTheListenerGoes) {
    const std::string base = tmp.file("held");
    {
        // The inner scope ends the listener before the last check; two rows stay below the cache
        // of 3 and none is final, so its destruction is what writes them.
        std::unique_ptr<KivtSocketUtilStatisticsDefaultListener> listener(
            KivtSocketUtilStatisticsDefaultListener::createInstance());
        ASSERT_TRUE(listener->onSetup(recording(base, 3), "id"));
        for (int i = 1; i <= 2; ++i) {
            const tm t = localTime(i);
            const KivtSocketUtilStatistics s = snapshot(static_cast<uint64_t>(i));
            listener->onUpdate(&t, 0, s, s, 1000, false);
        }
        EXPECT_EQ(2u, listener->getCachedRows());
        EXPECT_TRUE(txColumn(linesOf(base + ".transport.tcp"), 3).empty());
    }
    EXPECT_EQ((std::vector<std::string> {"1", "2"}), txColumn(linesOf(base + ".transport.tcp"), 3));
}

TEST_F(KivtSocketUtilStatisticsDefaultListenerTest, RecordingOffOrOtherParametersWriteNothing) {
    std::unique_ptr<KivtSocketUtilStatisticsDefaultListener> listener(
        KivtSocketUtilStatisticsDefaultListener::createInstance());
    // Recording is off unless setTransportRecording switches it on, so a base path alone makes
    // onSetup answer false.
    KivuStatisticsRecorderDefaultParameters off(tmp.file("off"));
    EXPECT_FALSE(listener->onSetup(off, "id"));

    // Adds nothing to its base class, yet onSetup must refuse it: the default listener takes the
    // default parameters themselves, not a type derived from them.
    class OtherParameters : public KivuStatisticsRecorderDefaultParameters {
    public:
        using KivuStatisticsRecorderDefaultParameters::KivuStatisticsRecorderDefaultParameters;
    };
    OtherParameters other(tmp.file("other"));
    other.setTransportRecording(true, false, false, 0, 0, "", 0);
    EXPECT_FALSE(listener->onSetup(other, "id"));
    const tm t = localTime(1);
    const KivtSocketUtilStatistics s = snapshot(1);
    // An update after a refused set-up, even a final one, must pass without effect and create no
    // file.
    listener->onUpdate(&t, 0, s, s, 1000, true);
    listener.reset();
    EXPECT_FALSE(std::filesystem::exists(tmp.file("off.transport.tcp")));
    EXPECT_FALSE(std::filesystem::exists(tmp.file("other.transport.tcp")));
}

TEST_F(KivtSocketUtilStatisticsDefaultListenerTest, SecondChannelRecordsToItsOwnFile) {
    KivuStatisticsRecorderDefaultParameters parameters = recording(tmp.file("run"), 0);
    // The index is appended to the file name, which keeps the channels of one base apart.
    parameters.setChannelIndex(2);
    std::unique_ptr<KivtSocketUtilStatisticsDefaultListener> listener(
        KivtSocketUtilStatisticsDefaultListener::createInstance());
    ASSERT_TRUE(listener->onSetup(parameters, "id"));
    EXPECT_EQ(tmp.file("run.transport.tcp2"), listener->getDestination());
    EXPECT_TRUE(std::filesystem::exists(tmp.file("run.transport.tcp2")));
}

TEST_F(KivtSocketUtilStatisticsDefaultListenerTest, FileThatCannotBeOpenedLeavesRecordingOnButSilent) {
    // A directory under the very name of the file makes opening it fail, while its parent
    // directory exists and is usable.
    std::filesystem::create_directories(tmp.file("run.transport.tcp"));
    kiv_testing::KivpLogCapture log;
    std::unique_ptr<KivtSocketUtilStatisticsDefaultListener> listener(
        KivtSocketUtilStatisticsDefaultListener::createInstance());
    // A file that cannot be opened still counts as a successful set-up, unlike a directory that
    // cannot be made; the update below then has nowhere to write and must simply return.
    EXPECT_TRUE(listener->onSetup(recording(tmp.file("run"), 0), "id"));
    EXPECT_TRUE(log.contains("Creating a logging handler for TCP transport statistics at "));
    const tm t = localTime(1);
    const KivtSocketUtilStatistics s = snapshot(1);
    listener->onUpdate(&t, 0, s, s, 1000, true);
    EXPECT_TRUE(std::filesystem::is_directory(tmp.file("run.transport.tcp")));
}

TEST_F(KivtSocketUtilStatisticsDefaultListenerTest, DirectoryThatCannotBeMadeTurnsRecordingOff) {
    // A regular file where the path needs a directory makes creating "blocker/sub" fail, whatever
    // rights the test runs with.
    tmp.write("blocker", "a file where a directory should be");
    kiv_testing::KivpLogCapture log;
    std::unique_ptr<KivtSocketUtilStatisticsDefaultListener> listener(
        KivtSocketUtilStatisticsDefaultListener::createInstance());
    EXPECT_FALSE(listener->onSetup(recording(tmp.file("blocker/sub/run"), 0), "id"));
    EXPECT_TRUE(log.contains("I/O exception occurred in setting up TCP transport statistics recording. So it is off in "
                             "its working."));
    EXPECT_FALSE(std::filesystem::exists(tmp.file("blocker/sub")));
}

TEST_F(KivtSocketUtilStatisticsDefaultListenerTest, SocketUtilRecordsItsConnectionIntoTheFile) {
    kiv_testing::KivtTcpPair pair;
    KivtSocketUtil util(pair.takeClient(), false);
    // A cache of 0 lets the file be read while the connection and its listener still exist.
    KivuStatisticsRecorderDefaultParameters parameters = recording(tmp.file("conn"), 0);
    util.setupStatisticsRecording(1, parameters);
    EXPECT_EQ(tmp.file("conn.transport.tcp"), util.getStatisticsRecordingDestination());
    // The default listener made during set-up stays with the recorder and does not appear in the
    // parameters.
    EXPECT_TRUE(util.getStatisticsRcordingParameters().getSocketStatisticsListener() == nullptr);
    util.s_send("hello", 5, 0);
    util.s_flush();
    // The interval is one second and hardly any time has passed, so the final flag is what makes
    // this run record.
    EXPECT_TRUE(util.runStatisticsRecording(nullptr, true));
    const auto lines = linesOf(tmp.file("conn.transport.tcp"));
    // Three head lines and two rows: set-up records the first snapshot, with nothing sent yet, and
    // the final run adds the one with the 5 bytes of "hello".
    ASSERT_EQ(5u, lines.size());
    EXPECT_EQ("--", lines[0]);
    EXPECT_EQ(0u, lines[1].find("PID ")) << lines[1];
    EXPECT_NE(std::string::npos, lines[1].find("127.0.0.1:"));
    EXPECT_EQ(HEADER, lines[2]);
    EXPECT_EQ(std::vector<std::string>({"0", "5"}), txColumn(lines, 3));
}

}  // namespace
