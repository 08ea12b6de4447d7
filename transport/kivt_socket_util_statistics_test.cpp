/*
 * Checks the counters of a connection and the recorder that takes snapshots of them. The
 * statistics tests drive the start and end steps by hand, copy the totals with query and compare
 * differences, rates and the identifier. The recorder tests give a recorder its live object
 * through setMasterStatistics, set it up with a listener that notes its calls, and then follow
 * which runs record and what next time they return. The last test counts from two threads while a
 * third takes snapshots.
 */
#include "transport/kivt_socket_util_statistics.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "foundation/rt/exceptions.h"
#include "runtime/kiv_inter_process.h"
#include "runtime/util/kivu_statistics_recorder.h"
#include "transport/kivt_socket_util.h"
#include "transport/kivt_tcp_pair_test.h"

namespace {

using _kiv::transport::KivtSocketUtil;
using _kiv::transport::KivtSocketUtilStatistics;
using _kiv::transport::KivtSocketUtilStatisticsListener;
using _kiv::transport::KivtSocketUtilStatisticsRecorder;
using _kiv::util::KivuStatisticsRecorderDefaultParameters;

// Holds values copied out of the callback, so they can be checked after the recorder has moved on
// to later snapshots.
struct Update {
    int64_t elapsed;
    bool final;
    uint64_t txDiff;
    uint64_t rxDiff;
    uint64_t tx;
};

// Answers onSetup as the test told it to, so it can play a listener that accepts the recording or
// one that declines it.
class RecordingListener : public KivtSocketUtilStatisticsListener {
public:
    explicit RecordingListener(bool answer) : answer_(answer) {}
    const std::string& getDestination() const override { return destination_; }
    bool onSetup(const _kiv::util::KivuStatisticsRecorderParameters&, const std::string& identifier) override {
        ++setups;
        identifierSeen = identifier;
        return answer_;
    }
    void onUpdate(const tm* localTime, int32_t, const KivtSocketUtilStatistics& current,
                  const KivtSocketUtilStatistics&, int64_t elapsed, bool final) override {
        EXPECT_NE(nullptr, localTime);
        updates.push_back({elapsed, final, current.txDiff(), current.rxDiff(), current.tx()});
    }

    int setups = 0;
    std::string identifierSeen;
    std::vector<Update> updates;

private:
    bool answer_;
    std::string destination_ = "recording";
};

// Passes on the address of a listener that lives in the test, which must exist for as long as the
// recorder runs with it.
KivuStatisticsRecorderDefaultParameters parametersWith(RecordingListener* listener) {
    KivuStatisticsRecorderDefaultParameters parameters;
    parameters.setSocketStatisticsListener(listener);
    return parameters;
}

TEST(KivtSocketUtilStatisticsTest, StepsCountBytesAndSendCallsAndSnapshotsDiffer) {
    // Each end step adds its bytes to the running total and each endTx also counts one send call,
    // hence 100 + 50 = 150 bytes in 2 calls.
    KivtSocketUtilStatistics live;
    live.startTx();
    live.endTx(100);
    live.startTx();
    live.endTx(50);
    live.startRx();
    live.endRx(70);
    live.startTxAcquire();
    live.endTxAcquire(150);
    EXPECT_EQ(150u, live.tx());
    EXPECT_EQ(2u, live.txCount());
    EXPECT_EQ(70u, live.rx());
    EXPECT_EQ(150u, live.txAcquire());
    EXPECT_EQ(0u, live.rxAcquire());

    KivtSocketUtilStatistics previous;
    // query copies the totals as they are now, so later steps on the live object leave this
    // snapshot alone.
    live.query(previous);
    live.startTx();
    live.endTx(25);
    KivtSocketUtilStatistics current;
    live.query(current);
    // Differences are written into the newer snapshot: 175 - 150 = 25 bytes sent, and 0 for the
    // directions that did not move.
    current.makeDiff(previous);
    EXPECT_EQ(25u, current.txDiff());
    EXPECT_EQ(0u, current.rxDiff());
    EXPECT_EQ(0u, current.txAcquireDiff());
    EXPECT_EQ(0u, current.tcp_cwnd());
    EXPECT_EQ(0u, current.tcp_rtt());
    EXPECT_EQ(0u, current.tcp_retrans());
}

TEST(KivtSocketUtilStatisticsTest, MeanRateIsBitsPerSecondSinceTheStart) {
    KivtSocketUtilStatistics live;
    live.startRx();
    live.endRx(125000);  // one megabit
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const double mean = live.mean_rx();
    // One megabit over at least 0.2 seconds gives at most 5000000 bits per second. The limits
    // allow a measured time between 0.19 and 0.4 seconds, so a machine that stalls for longer than
    // that fails the lower one.
    EXPECT_GT(mean, 1e6 / 0.4);
    EXPECT_LT(mean, 1e6 / 0.19);
    EXPECT_EQ(0.0, live.mean_tx());
    // Elapsed time is in microseconds: 200 milliseconds are 200000.
    EXPECT_GE(live.elapsed(), 200000);
}

TEST(KivtSocketUtilStatisticsTest, IdentifierNamesTheProcessAndBothAddresses) {
    KivtSocketUtilStatistics none;
    // Without a connection there are no addresses to ask for, and each shows as "?".
    none.setSocket(-1);
    EXPECT_EQ("PID " + std::to_string(getpid()) + ", Local ?, Foreign ?", none.getIdentifier());

    kiv_testing::KivtTcpPair pair;
    KivtSocketUtilStatistics connected;
    connected.setSocket(pair.client());
    const std::string expected = "PID " + std::to_string(getpid()) + ", Local " +
                                 KivtSocketUtil::_get_sockname(pair.client()) + ", Foreign " +
                                 KivtSocketUtil::_get_peername(pair.client());
    EXPECT_EQ(expected, connected.getIdentifier());
    connected.reset();
    EXPECT_EQ(expected, connected.getIdentifier()) << "a reset keeps the identifier";
    // A reset forgets the handle but not the identifier, so the object can still be named after
    // its connection is gone.
    EXPECT_EQ(-1, connected.getSocket());
    EXPECT_THROW(connected.exportViaIPCIOFilter(nullptr), ::_kiv::ipc::KivInterProcessException);
}

TEST(KivtSocketUtilStatisticsRecorderTest, SetupRecordsTheFirstSnapshotWithTheTotalsSoFar) {
    KivtSocketUtilStatistics live;
    live.setSocket(-1);
    // Counted before the recorder exists, so that the first snapshot has something to report.
    live.startTx();
    live.endTx(300);
    KivtSocketUtilStatisticsRecorder recorder;
    recorder.setMasterStatistics(&live);
    RecordingListener listener(true);
    recorder.setupStatisticsRecording(1, parametersWith(&listener));
    EXPECT_EQ(1, listener.setups);
    EXPECT_EQ(live.getIdentifier(), listener.identifierSeen);
    ASSERT_EQ(1u, listener.updates.size());
    // With no earlier snapshot to compare with, the elapsed time is 0 and the difference is the
    // whole total of 300.
    EXPECT_EQ(0, listener.updates[0].elapsed);
    EXPECT_FALSE(listener.updates[0].final);
    EXPECT_EQ(300u, listener.updates[0].txDiff);
    EXPECT_EQ(1u, recorder.getStatisticsRecordingInterval());
    EXPECT_EQ("recording", recorder.getStatisticsRecordingDestination());

    // Not due yet: a next time below the interval, nothing recorded.
    timeval next {};
    EXPECT_FALSE(recorder.runStatisticsRecording(&next, false));
    EXPECT_EQ(0, next.tv_sec);
    // next receives the time left until the interval of one second is over. More than half of it
    // must remain, as set-up happened just before.
    EXPECT_GT(next.tv_usec, 500000);
    // A final run records at once, with only what moved since.
    live.startTx();
    live.endTx(20);
    // The final flag overrides the interval. The difference counts from the set-up snapshot, 320 -
    // 300 = 20, while tx still carries the full total.
    EXPECT_TRUE(recorder.runStatisticsRecording(&next, true));
    ASSERT_EQ(2u, listener.updates.size());
    EXPECT_TRUE(listener.updates[1].final);
    EXPECT_EQ(20u, listener.updates[1].txDiff);
    EXPECT_EQ(320u, listener.updates[1].tx);
    // After a recorded snapshot the wait starts afresh, so next is the full interval of 1 second.
    EXPECT_EQ(1, next.tv_sec);
    EXPECT_EQ(0, next.tv_usec);

    // Teardown puts the interval back to 0 and drops the destination; asking for it afterwards is
    // an error, not an empty string.
    recorder.teardownStatisticsRecording();
    EXPECT_EQ(0u, recorder.getStatisticsRecordingInterval());
    EXPECT_THROW(recorder.getStatisticsRecordingDestination(), ::luzo::_rt::LuzoIllegalStateException);
    EXPECT_EQ(1, listener.setups) << "the caller's listener outlives the teardown";
}

TEST(KivtSocketUtilStatisticsRecorderTest, ZeroIntervalRecordsEveryRun) {
    KivtSocketUtilStatistics live;
    KivtSocketUtilStatisticsRecorder recorder;
    recorder.setMasterStatistics(&live);
    RecordingListener listener(true);
    recorder.setupStatisticsRecording(0, parametersWith(&listener));
    for (int i = 0; i < 3; ++i) {
        // Starts with values other than zero, so the checks below show that the run has written to
        // it.
        timeval next {5, 5};
        EXPECT_TRUE(recorder.runStatisticsRecording(&next, false));
        EXPECT_EQ(0, next.tv_sec);
        EXPECT_EQ(0, next.tv_usec);
    }
    // One snapshot from set-up and one from each of the three runs.
    EXPECT_EQ(4u, listener.updates.size());
}

TEST(KivtSocketUtilStatisticsRecorderTest, DisabledRecorderRecordsNothingButKeepsTheInterval) {
    KivtSocketUtilStatistics live;
    KivtSocketUtilStatisticsRecorder recorder;
    recorder.setMasterStatistics(&live);
    // Declining in onSetup is what disables the recorder.
    RecordingListener listener(false);
    recorder.setupStatisticsRecording(0, parametersWith(&listener));
    EXPECT_EQ(1u, listener.updates.size()) << "set-up records whatever onSetup answered";
    timeval next {5, 5};
    // Even a final run records nothing while disabled, but it still sets next; the call after it
    // shows that a null next is accepted.
    EXPECT_FALSE(recorder.runStatisticsRecording(&next, true));
    EXPECT_FALSE(recorder.runStatisticsRecording(nullptr, false));
    EXPECT_EQ(0, next.tv_sec);
    EXPECT_EQ(1u, listener.updates.size());
}

TEST(KivtSocketUtilStatisticsRecorderTest, SetupWithoutLiveStatisticsAsksTheListenerThenFails) {
    KivtSocketUtilStatisticsRecorder recorder;
    RecordingListener listener(true);
    // The listener is asked first, with an empty identifier because there is no live object to
    // name. The first snapshot then has nothing to read, and that is where set-up throws.
    EXPECT_THROW(recorder.setupStatisticsRecording(1, parametersWith(&listener)),
                 ::luzo::_rt::LuzoIllegalStateException);
    EXPECT_EQ(1, listener.setups);
    EXPECT_TRUE(listener.identifierSeen.empty());
    // The listener's yes was taken before the throw, so the recorder counts as enabled although
    // its set-up failed.
    EXPECT_TRUE(recorder.isEnabled());
}

}  // namespace

TEST(KivtSocketUtilStatisticsRecorderTest, SetSocketToLastStatisticsNamesTheLiveSample) {
    KivtSocketUtilStatisticsRecorder recorder;
    // Without a live object there is nothing to give the handle to, and the call throws instead of
    // ignoring it.
    EXPECT_THROW(recorder.setSocketToLastStatistics(5), ::luzo::_rt::LuzoIllegalStateException);
    KivtSocketUtilStatistics live;
    live.setSocket(-1);
    recorder.setMasterStatistics(&live);
    // The recorder keeps a pointer to the live object, not a copy, so the new handle shows up in
    // live itself.
    recorder.setSocketToLastStatistics(7);
    EXPECT_EQ(7, live.getSocket());
}

// Sender and receiver count at once while another thread takes snapshots: no count is lost.
TEST(KivtSocketUtilStatisticsTest, ConcurrentStepsAreAllCounted) {
    KivtSocketUtilStatistics statistics;
    constexpr int STEPS = 20000;
    // This thread runs the send steps and the other the receive steps. That split matters: the
    // start time of a step is a plain field and may have just one thread writing it, while the
    // sums are atomic.
    std::thread sender([&] {
        for (int i = 0; i < STEPS; ++i) {
            statistics.startTxAcquire();
            statistics.endTxAcquire(3);
            statistics.startTx();
            statistics.endTx(7);
        }
    });
    std::thread receiver([&] {
        for (int i = 0; i < STEPS; ++i) {
            statistics.startRxAcquire();
            statistics.endRxAcquire(5);
            statistics.startRx();
            statistics.endRx(11);
        }
    });
    uint64_t lastTx = 0;
    bool monotonic = true;
    for (int i = 0; i < 200; ++i) {
        KivtSocketUtilStatistics snapshot;
        statistics.query(snapshot);
        // The total only grows, and one thread reading the same atomic repeatedly cannot see it go
        // back, even with relaxed ordering. Different counters of one snapshot may still be from
        // slightly different moments, so they are not compared with each other.
        monotonic = monotonic && snapshot.tx() >= lastTx;
        lastTx = snapshot.tx();
    }
    // Exact totals can be checked only after both joins, which also make the threads' last
    // additions visible here.
    sender.join();
    receiver.join();
    EXPECT_TRUE(monotonic);
    // 7 bytes in each of 20000 steps make 140000; a lost addition would leave the sum short.
    EXPECT_EQ(statistics.tx(), 7u * STEPS);
    EXPECT_EQ(statistics.txCount(), static_cast<uint64_t>(STEPS));
    EXPECT_EQ(statistics.txAcquire(), 3u * STEPS);
    EXPECT_EQ(statistics.rx(), 11u * STEPS);
    EXPECT_EQ(statistics.rxAcquire(), 5u * STEPS);
    // Copying carries the totals over as well, so a copy taken now must match the finished
    // counters.
    KivtSocketUtilStatistics copy(statistics);
    EXPECT_EQ(copy.tx(), 7u * STEPS);
    EXPECT_EQ(copy.rx(), 11u * STEPS);
}
