#include "node/kivn_end_point.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <climits>
#include <ctime>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "foundation/rt/exceptions.h"
#include "node/kivn_end_point_utility.h"
#include "protocol/messages/kivp_exception.h"
#include "protocol/session/kivn_exception.h"
#include "protocol/session/kivn_session.h"
#include "protocol/session/kivp_session_properties.h"
#include "protocol/session/kivp_transport_statistics.h"
#include "protocol/session/records/kivn_initiator_properties.h"
#include "runtime/log/kiv_log.h"
#include "runtime/log_recorder_test.h"
#include "runtime/std/kiv_std_signal.h"
#include "runtime/util/kivu_statistics_recorder.h"
#include "testing/kiv_fork.h"
#include "testing/kivp_log_capture.h"
#include "testing/kivp_synthetic_clock.h"
#include "testing/temp_dir.h"

namespace {

using _kiv::node::KivnAbortOptions;
using _kiv::node::KivnApplicationStatisticsListener;
using _kiv::node::KivnEndPoint;
using _kiv::node::KivnException;
using _kiv::node::KivnSession;
using _kiv::util::KivuStatisticsRecorderDefaultParameters;
using kiv_runtime_testing::LogRecorder;
using kiv_testing::KivpSyntheticClock;
using kiv_testing::TempDir;

// An end point whose operation is nothing: it records the aborts it is given.
class RecordingEndPoint : public KivnEndPoint {
public:
    std::vector<uint16_t> aborts;
    std::vector<uint16_t> onAborts;

    uint8_t getType() const override { return 1; }
    uint16_t getSequence() const override { return 0; }
    void execute() override {}
    void start() override {}
    void shutdown() override {}
    bool isWorking() override { return false; }
    uint16_t getExitCode() override { return _getAbortReason(); }
    void abort(uint16_t reason, const KivnAbortOptions&) override {
        aborts.push_back(reason);
        _setAbortReason(reason);
    }
    using KivnPoint::abort;
    using KivnPoint::onAbort;
    void onAbort(uint16_t reason, const KivnAbortOptions&) override { onAborts.push_back(reason); }
    void onCreated() override {}
    void exportViaIPCIOFilter(_kiv::ipc::KivInterProcessIOFilter*) override {}
    void importViaIPCIOFilter(_kiv::ipc::KivInterProcessIOFilter*) override {}
    void notifyQwtpCongestionMode(const std::string&) override {}
    void performPrivilegeSeparation() override {}
    void setupSessionAfterPrivilegeSeparation() override {}
    void performSessionNegotiationAfterPrivilegeSeparation() override {}
    void revertPrivilegeSeparation() override {}
    void createPerformProcessSeparation(int&) override {}
    int getChildProcessID() override { return 0; }
    void onProcessSeparationFinished() override {}
    void onProcessSeparationAborted() override {}
    void waitForProcessTerminated() override {}
    void unbindTransport() override {}
    void closeTransport() override {}
    _kiv::proto::KivpSessionIdentifier* getSessionIdentifier() override { return nullptr; }
    void waitForTransportBoundOnSecondaryChannelCluster() override {}
    bool bindTransportOnSecondaryChannels(_kiv::transport::KivtTxCtrlEndPoint*, uint16_t, const void*, size_t,
                                          const void*, size_t) override {
        return false;
    }
    void setupBoundTransportOnSecondaryChannels(uint16_t) override {}
    void _generateApplicationStatistics(bool) override {}
    using KivnEndPoint::_generateApplicationStatistics;
    void _onPostOperationPerformed() override {}
};

class RecordingSession : public KivnSession {
public:
    std::vector<std::string> calls;
    void noFurtherOperations() override { calls.push_back("noFurtherOperations"); }
    void abort(uint16_t reason) override { calls.push_back("abort " + std::to_string(reason)); }
    void join() override { calls.push_back("join"); }
    void waitForOperationTerminated(_kiv::proto::KivpSessionOperationHandler*) override { calls.push_back("wait"); }
    void joinOperation(_kiv::proto::KivpSessionOperationHandler*) override { calls.push_back("joinOperation"); }
    _kiv::proto::KivpSessionProperties* getProperties() const override { return nullptr; }
    bool isUsingSecurity(bool) const override { return false; }
    std::string getMacAlgorithm() const override { return std::string(); }
    void queryProtocolVersion(uint8_t&, uint8_t&) const override {}
    void queryTransportEndPointDescription(std::string&, std::string&, std::string&) const override {}
    int getNumberOfChannelsEstablished() const override { return 0; }
    void queryChannelsEstablished(_kiv::proto::KivpProtocolChannelsEstablishedInfo&,
                                  _kiv::proto::KivpProtocolChannelsEstablishedInfo&,
                                  _kiv::proto::KivpProtocolChannelsEstablishedInfo&) const override {}
};

struct tm localAt(time_t seconds) {
    struct tm t {};
    localtime_r(&seconds, &t);
    return t;
}

// The limit asks the process's stop, which is process-wide: each test that reaches it takes it back.
struct StopTakenBack {
    StopTakenBack() { _kiv_std_signal_manager_clear_recorded_signal(); }
    ~StopTakenBack() { _kiv_std_signal_manager_clear_recorded_signal(); }
};

TEST(KivnPointTest, RuntimeLimitZeroAbortsAtFirstPassAndOnlyOnceMinusOneNever) {
    const StopTakenBack taken;
    KivpSyntheticClock clock;
    RecordingEndPoint zero;
    zero._setRuntimeLimitation(0);
    zero._performAbortByRunTimeLimitation();
    zero._performAbortByRunTimeLimitation();
    EXPECT_EQ((std::vector<uint16_t> {0x9FFD}), zero.onAborts);
    // Not the abort that waits for the peer before the loop looks again.
    EXPECT_TRUE(zero.aborts.empty());
    // The rest of the run ends as a stop's does: every wait that a stop ends hears it.
    EXPECT_EQ(_kiv_std_signal_manager_stop_reason(), 0x9FFD);
    _kiv_std_signal_manager_clear_recorded_signal();

    RecordingEndPoint never;
    never._setRuntimeLimitation(-1);
    clock.advanceSeconds(100000);
    never._performAbortByRunTimeLimitation();
    EXPECT_TRUE(never.onAborts.empty());

    RecordingEndPoint two;
    two._setRuntimeLimitation(2);
    EXPECT_EQ(2000000, two._getRuntimeLimitation());
    clock.advance(1999999);
    two._performAbortByRunTimeLimitation();
    EXPECT_TRUE(two.onAborts.empty());
    clock.advance(1);
    two._performAbortByRunTimeLimitation();
    EXPECT_EQ((std::vector<uint16_t> {0x9FFD}), two.onAborts);
}

TEST(KivnPointTest, RunUntilOutranksTheLimitAndAbortsOnceWhenPassed) {
    const StopTakenBack taken;
    KivpSyntheticClock clock;
    const time_t now = static_cast<time_t>(clock.nowMicroseconds() / 1000000);
    RecordingEndPoint past;
    past._setRuntimeLimitation(1000);
    const struct tm before = localAt(now - 60);
    past._setRunUntil(&before);
    past._performAbortByRunTimeLimitation();
    EXPECT_EQ((std::vector<uint16_t> {0x9FFD}), past.onAborts);
    EXPECT_FALSE(past._hasRunUntil());
    EXPECT_EQ(_kiv_std_signal_manager_stop_reason(), 0x9FFD);
    _kiv_std_signal_manager_clear_recorded_signal();

    // With a run-until time ahead, a limit that has run out is not looked at.
    RecordingEndPoint ahead;
    ahead._setRuntimeLimitation(0);
    const struct tm later = localAt(now + 10);
    ahead._setRunUntil(&later);
    ahead._performAbortByRunTimeLimitation();
    EXPECT_TRUE(ahead.onAborts.empty());
    clock.advanceSeconds(10);
    ahead._performAbortByRunTimeLimitation();
    EXPECT_EQ((std::vector<uint16_t> {0x9FFD}), ahead.onAborts);

    // A start time that could not be read disables both checks.
    clock.setFailing(true);
    RecordingEndPoint unknown;
    clock.setFailing(false);
    unknown._setRuntimeLimitation(0);
    unknown._performAbortByRunTimeLimitation();
    EXPECT_TRUE(unknown.onAborts.empty());
}

TEST(KivnPointTest, OnlyTheFirstSignalReachesOnAbortAndTheFirstReasonWins) {
    RecordingEndPoint point;
    point.onAbortSignaled(0x9FFD);
    point.onAbortSignaled(0xBFF9);
    EXPECT_EQ((std::vector<uint16_t> {0x9FFD}), point.onAborts);
    point._setAbortReason(0xA001);
    point._setAbortReason(0xB002);
    EXPECT_EQ(0xA001, point._getAbortReason());
}

TEST(KivnEndPointTest, SetupFailureRecordsBffbForZeroKeepsAnEarlierReasonAndTearsDown) {
    RecordingEndPoint fresh;
    RecordingSession session;
    fresh._abortSessionInSetupFailure(0, false, &session, nullptr);
    EXPECT_EQ(0xBFFB, fresh._getAbortReason());
    EXPECT_EQ((std::vector<std::string> {"noFurtherOperations", "abort 49147", "join"}), session.calls);

    RecordingEndPoint earlier;
    earlier._setAbortReason(0x9FFD);
    RecordingSession second;
    earlier._abortSessionInSetupFailure(0xB002, false, &second, nullptr);
    EXPECT_EQ(0x9FFD, earlier._getAbortReason());

    EXPECT_THROW(earlier._abortSessionInSetupFailure(0, false, nullptr, nullptr), luzo::_rt::LuzoNullPointerException);
    EXPECT_THROW(earlier._abortSessionInSetupFailure(0, true, &second, nullptr), luzo::_rt::LuzoNullPointerException);
}

TEST(KivnEndPointTest, RegistryLockWaitsThirtySecondsForSharedHoldersThenTimesOut) {
    KivpSyntheticClock clock;
    RecordingEndPoint point;
    ASSERT_TRUE(point.servReg_tryLockShared());
    bool timedOut = false;
    EXPECT_FALSE(point.servReg_tryLockEx(timedOut));
    EXPECT_FALSE(timedOut);
    clock.advance(29999999);
    EXPECT_FALSE(point.servReg_tryLockEx(timedOut));
    EXPECT_FALSE(timedOut);
    clock.advance(1);
    EXPECT_FALSE(point.servReg_tryLockEx(timedOut));
    EXPECT_TRUE(timedOut);
    bool mayProceed = false;
    point.servReg_unlockShared(mayProceed);
    EXPECT_TRUE(mayProceed);
    EXPECT_THROW(point.servReg_unlockShared(mayProceed), luzo::_rt::LuzoIllegalStateException);
    EXPECT_THROW(point.servReg_tryLockEx(timedOut), luzo::_rt::LuzoIllegalStateException);
}

TEST(KivnEndPointTest, RegistryLockExclusiveOnceAndUnlockTwiceFails) {
    RecordingEndPoint point;
    bool timedOut = false;
    ASSERT_TRUE(point.servReg_tryLockEx(timedOut));
    EXPECT_FALSE(point.servReg_tryLockShared());
    point.servReg_unlockEx();
    EXPECT_THROW(point.servReg_unlockEx(), luzo::_rt::LuzoIllegalStateException);
    EXPECT_TRUE(point.servReg_tryLockShared());
    EXPECT_THROW(point.servReg_tryLockEx(timedOut), luzo::_rt::LuzoIllegalStateException);
}

TEST(KivnExceptionTest, TypeNameHasOneColonAndCloneKeepsTheCause) {
    const _kiv::proto::KivpException cause("c", 1, 0xB002);
    const KivnException e("_kiv::node::KivnEndPointUtility", 7, "connect failed.", &cause);
    EXPECT_NE(std::string::npos, std::string(e.what()).find("_kiv::node:KivnException"));
    std::unique_ptr<KivnException> clone(e.createClone());
    ASSERT_TRUE(clone);
    ASSERT_TRUE(clone->hasCause());
    const auto* reason = dynamic_cast<const _kiv::proto::KivpException*>(&clone->getCause());
    ASSERT_NE(nullptr, reason);
    EXPECT_EQ(0xB002, reason->getReason());
}

// ---- the statistics row ----

struct RowCase {
    int64_t elapsed;
    uint64_t payload;
    const char* throughput;
};

std::string rowWith(int64_t elapsed, uint64_t payload, const std::string& user = "alice") {
    const struct tm t = localAt(1700000000);
    return KivnEndPoint::formatApplicationStatisticsRow(t, t, elapsed, 0xA002, "peer", user, "sync to", 1, 4, 10,
                                                        payload, 2, 1, "UTF8", "AES256/GCM SHA256", "None", "TCP",
                                                        "127.0.0.1:1", "127.0.0.1:2", 42, false);
}

TEST(KivnApplicationStatisticsRowTest, ThroughputColumn) {
    const std::vector<RowCase> cases = {{2000000, 1000000, ", 4000000.000000, "},
                                        {0, 1000000, ", 0.000000, "},
                                        {1, 0, ", 0.000000, "}};
    for (const RowCase& c : cases) {
        EXPECT_NE(std::string::npos, rowWith(c.elapsed, c.payload).find(c.throughput)) << rowWith(c.elapsed, c.payload);
    }
    const std::string row = rowWith(0, 0);
    EXPECT_NE(std::string::npos, row.find(", A002, peer, alice, sync to [1.4], 10, 0, 2, 1, "));
    EXPECT_NE(std::string::npos, row.find(", UTF8, AES256/GCM SHA256, None, TCP, 127.0.0.1:1, 127.0.0.1:2, 42"));
}

TEST(KivnApplicationStatisticsRowTest, ControlCharactersInTextColumnsKeepTheRowOneLine) {
    const std::string row = rowWith(0, 0, "eve\nFAKE, ROW\r");
    EXPECT_EQ(std::string::npos, row.find('\n'));
    EXPECT_EQ(std::string::npos, row.find('\r'));
    EXPECT_NE(std::string::npos, row.find("eve?FAKE, ROW?"));
}

class RowFileTest : public ::testing::Test {
protected:
    TempDir tmp;
    KivuStatisticsRecorderDefaultParameters parameters {tmp.file("stat")};
    std::string path() const { return tmp.file("stat.application"); }
    void record(uint16_t exit) {
        const struct tm t = localAt(1700000000);
        KivnEndPoint::recordApplicationStatistics(parameters, "-", &t, &t, 0, exit, "host", "-", 0, 0, 0, 0, 0, 0, "-",
                                                  "-", "-", "TCP", "", "host:873", 7, true);
    }
    std::vector<std::string> lines() const {
        std::ifstream in(path());
        std::vector<std::string> out;
        for (std::string l; std::getline(in, l);) {
            out.push_back(l);
        }
        return out;
    }
};

TEST_F(RowFileTest, HeaderOnlyIntoAnEmptyFile) {
    record(0xB002);
    record(0x0000);
    const auto l = lines();
    ASSERT_EQ(3U, l.size());
    EXPECT_EQ(KivnEndPoint::APPLICATION_STATISTICS_HEADER_, l[0]);
    EXPECT_EQ(0U, l[0].find("Start Date_Time, End Date_Time, Exit, "));
    EXPECT_NE(std::string::npos, l[1].find(", B002, host, -, -, 0, 0, 0, 0, 0.000000, -, -, -, TCP, , host:873, 7"));
    EXPECT_NE(std::string::npos, l[2].find(", 0000, "));
}

class Collecting : public KivnApplicationStatisticsListener {
public:
    int calls = 0;
    uint16_t exit = 0;
    void onRecord(const struct tm*, const struct tm*, int64_t, const std::string&, uint16_t exitCode,
                  const std::string&, const std::string&, uint64_t, uint64_t, uint64_t, uint64_t, const std::string&,
                  const std::string&, const std::string&, const std::string&, const std::string&, const std::string&,
                  int, bool, uint8_t, uint8_t) override {
        ++calls;
        exit = exitCode;
    }
};

TEST_F(RowFileTest, ListenerTakesTheRecordAndNoFileAppears) {
    Collecting listener;
    parameters.setApplicationStatisticsListener(&listener);
    record(0xA013);
    EXPECT_EQ(1, listener.calls);
    EXPECT_EQ(0xA013, listener.exit);
    EXPECT_NE(0, ::access(path().c_str(), F_OK));
}

TEST_F(RowFileTest, LockHeldByAnotherProcessSkipsTheRow) {
    record(1);
    kiv_testing::SteppedChild holder;
    const std::string file = path();
    ASSERT_TRUE(holder.start(
        [file] {
            LUZOLogHandler* h = KIVLogHandlerCreate(file.c_str(), nullptr, 0, 0, 1, 0);
            return h != nullptr && KIVLogHandlerLock(h) ? 0 : 1;
        },
        [] { return 0; }));
    ASSERT_EQ(0, holder.firstResult());
    LogRecorder log;
    record(2);
    EXPECT_EQ(1U, log.count("Lock operation before logging application statistics was failed.", 3));
    holder.go();
    EXPECT_EQ(2U, lines().size());
}

}  // namespace

namespace {

// ---- the callback script ----

class CallbackTest : public ::testing::Test {
protected:
    TempDir tmp;
    RecordingEndPoint point;
    LogRecorder log;
    std::string script(const std::string& name, const std::string& body, mode_t mode = 0755) {
        const std::string p = tmp.write(name, "#!/bin/sh\n" + body);
        ::chmod(p.c_str(), mode);
        return p;
    }
    void configure(const std::string& path, bool homeIsolation, bool noSymlink, const std::string& user = "bob") {
        const struct tm t = localAt(1700000000);
        point._getCallbackParameters().update(path, homeIsolation, false, noSymlink, 3, &t, &t, "10.0.0.1:873", user,
                                              "a; touch x", tmp.file("params"), tmp.file("output"));
    }
};

TEST_F(CallbackTest, SkippedScripts) {
    const std::string good = script("home/run.sh", "exit 0\n");
    const std::string plain = script("home/plain.sh", "exit 0\n", 0644);
    const std::string link = tmp.file("home/link.sh");
    ASSERT_EQ(0, ::symlink(good.c_str(), link.c_str()));
    struct Case {
        std::string path;
        bool homeIsolation;
        bool noSymlink;
        std::string home;
        const char* expected;
    };
    const std::vector<Case> cases = {{"", false, false, tmp.path(), "callback skipped [script_path_empty]."},
                                     {link, false, true, tmp.path(), "callback skipped [symlink]."},
                                     {good, true, false, tmp.file("elsewhere"), "callback skipped [out_of_home]."},
                                     {plain, false, false, tmp.path(), "callback skipped [script_not_executable]."},
                                     {tmp.file("none.sh"), false, false, tmp.path(), "callback skipped [script_not_found]."}};
    for (const Case& c : cases) {
        log.clear();
        configure(c.path, c.homeIsolation, c.noSymlink);
        point._callback("bob", c.home, tmp.path());
        EXPECT_EQ(1U, log.count(c.expected, 2)) << c.expected;
        EXPECT_EQ(0U, log.count("callback done.")) << c.expected;
    }
}

TEST_F(CallbackTest, ExitStatusAndMissingWorkingDirectory) {
    configure(script("exit3.sh", "exit 3\n"), false, false);
    point._callback("bob", tmp.path(), tmp.path());
    EXPECT_EQ(1U, log.count("Child process terminated with a status not successful on calling callback script (3).", 3));
    log.clear();
    point._callback("bob", tmp.path(), tmp.file("missing"));
    EXPECT_EQ(1U,
              log.count("Child process terminated with a status not successful on calling callback script (201).", 3));
}

TEST_F(CallbackTest, ArgumentsArriveWholeAndTheEnvironmentHoldsFourEntries) {
    const std::string out = tmp.file("seen");
    configure(script("record.sh", "echo \"$#\" > '" + out + "'\nfor a in \"$@\"; do echo \"$a\" >> '" + out +
                                      "'; done\nenv | sort >> '" + out + "'\n"),
              false, false);
    // Another thread keeps the allocator busy while the child starts: the child must not allocate.
    std::atomic<bool> stop {false};
    std::thread churn([&stop] {
        while (!stop.load()) {
            std::vector<std::string> v(64, std::string(100, 'x'));
        }
    });
    for (int i = 0; i < 5; ++i) {
        point._callback("bob", tmp.path(), tmp.path());
    }
    stop = true;
    churn.join();
    const std::string seen = TempDir::read(out);
    std::vector<std::string> l;
    std::istringstream in(seen);
    for (std::string s; std::getline(in, s);) {
        l.push_back(s);
    }
    ASSERT_GE(l.size(), 10U) << seen;
    EXPECT_EQ("8", l[0]);  // the shell's $# leaves out the script path itself: 9 arguments in all
    EXPECT_EQ("3", l[1]);
    EXPECT_EQ("10.0.0.1:873", l[4]);
    EXPECT_EQ("bob", l[5]);
    EXPECT_EQ("a; touch x", l[6]);
    EXPECT_EQ(tmp.file("params"), l[7]);
    EXPECT_EQ(tmp.file("output"), l[8]);
    std::vector<std::string> environment(l.begin() + 9, l.end());
    std::vector<std::string> names;
    for (const std::string& e : environment) {
        const std::string name = e.substr(0, e.find('='));
        if (name != "PWD" && name != "SHLVL" && name != "_" && name != "OLDPWD") {  // set by the shell itself
            names.push_back(name);
        }
    }
    EXPECT_EQ((std::vector<std::string> {"HOME", "LOGNAME", "USER", "USERNAME"}), names) << seen;
    EXPECT_NE(0, ::access(tmp.file("x").c_str(), F_OK));
    EXPECT_NE(0, ::access("x", F_OK));
}

TEST_F(CallbackTest, TheScriptRunsInTheWorkingDirectoryAndALinkIsFollowedUnlessKeptLogically) {
    const std::string out = tmp.file("where");
    const std::string target = script("home/real.sh", "echo \"$0\" > '" + out + "'\npwd -P >> '" + out + "'\n");
    const std::string link = tmp.file("home/link.sh");
    ASSERT_EQ(0, ::symlink(target.c_str(), link.c_str()));
    const std::string work = tmp.file("work");
    ASSERT_EQ(0, ::mkdir(work.c_str(), 0755));
    char resolved[PATH_MAX];
    ASSERT_NE(nullptr, ::realpath(target.c_str(), resolved));
    const std::string canonicalTarget = resolved;
    ASSERT_NE(nullptr, ::realpath(work.c_str(), resolved));
    const std::string canonicalWork = resolved;
    struct Case {
        const char* name;
        bool homeIsolation;
        bool logical;
        std::string expectedProgram;
    };
    for (const Case& c : {Case {"followed", false, false, canonicalTarget},
                          Case {"followed under isolation", true, false, canonicalTarget},
                          Case {"kept logically under isolation", true, true, link}}) {
        SCOPED_TRACE(c.name);
        ::unlink(out.c_str());
        const struct tm t = localAt(1700000000);
        point._getCallbackParameters().update(link, c.homeIsolation, c.logical, false, 0, &t, &t, "10.0.0.1:873",
                                              "bob", "op", tmp.file("params"), tmp.file("output"));
        log.clear();
        point._callback("bob", tmp.path(), work);
        EXPECT_EQ(1U, log.count("callback done.")) << c.name;
        std::istringstream in(TempDir::read(out));
        std::string program;
        std::string directory;
        std::getline(in, program);
        std::getline(in, directory);
        EXPECT_EQ(c.expectedProgram, program);
        EXPECT_EQ(canonicalWork, directory);
    }
}

}  // namespace

namespace {

using _kiv::node::KivnEndPointUtility;
using _kiv::proto::KivpProtocolChannelsEstablishedInfo;
using _kiv::proto::KivpSessionProperties;

// A negotiated session as the row reads it: real session properties and the session's answers.
class StatedSession : public RecordingSession {
public:
    KivpSessionProperties properties;
    bool security = false;
    int channels = 1;
    std::vector<KivpProtocolChannelsEstablishedInfo> groups = std::vector<KivpProtocolChannelsEstablishedInfo>(3);

    KivpSessionProperties* getProperties() const override { return const_cast<KivpSessionProperties*>(&properties); }
    bool isUsingSecurity(bool) const override { return security; }
    std::string getMacAlgorithm() const override { return "HMAC-SHA256"; }
    void queryProtocolVersion(uint8_t& number, uint8_t& revision) const override {
        number = 4;
        revision = 0;
    }
    void queryTransportEndPointDescription(std::string& proto, std::string& local,
                                           std::string& foreign) const override {
        proto = "TCP";
        local = "127.0.0.1:40000";
        foreign = "127.0.0.1:874";
    }
    int getNumberOfChannelsEstablished() const override { return channels; }
    void queryChannelsEstablished(KivpProtocolChannelsEstablishedInfo& tcp, KivpProtocolChannelsEstablishedInfo& qwtp,
                                  KivpProtocolChannelsEstablishedInfo& webSocket) const override {
        tcp = groups[0];
        qwtp = groups[1];
        webSocket = groups[2];
    }
};

KivpProtocolChannelsEstablishedInfo group(const char* description, bool primary, unsigned connections) {
    KivpProtocolChannelsEstablishedInfo g;
    g.getProtoDescription() = description;
    g.setPrimary(primary);
    for (unsigned i = 0; i < connections; ++i) {
        g.incrementConnection();
    }
    return g;
}

TEST(KivnStatisticsTexts, ChannelGroupsBuildTheProtoPrimaryFirst) {
    struct Case {
        std::vector<KivpProtocolChannelsEstablishedInfo> groups;
        const char* proto;
    };
    const Case cases[] = {
        {{group("TCP", true, 1), group("QwTP", false, 3), group("WS", false, 0)}, "TCP/QwTP(3)"},
        {{group("TCP", false, 1), group("QwTP", true, 2), group("WSS", false, 1)}, "QwTP(2)/TCP/WSS"},
    };
    for (const Case& c : cases) {
        auto g = c.groups;
        EXPECT_EQ(KivnEndPointUtility::queryChannelsProto(g[0], g[1], g[2]), c.proto);
    }
    auto none = std::vector<KivpProtocolChannelsEstablishedInfo> {group("TCP", false, 2), group("QwTP", false, 1),
                                                                  group("WS", false, 0)};
    EXPECT_THROW(KivnEndPointUtility::queryChannelsProto(none[0], none[1], none[2]),
                 luzo::_rt::LuzoIllegalStateException);
}

TEST(KivnStatisticsTexts, TheSessionsSettingsBecomeTheRowsTexts) {
    EXPECT_EQ(KivnEndPointUtility::getUsername(nullptr), "");
    EXPECT_EQ(KivnEndPointUtility::getCompressionSpec(nullptr), "");

    struct UserCase {
        const char* user;
        const char* hash;
        const char* module;
        const char* text;
    };
    for (const UserCase& c : {UserCase {"", "", "", "anonymous"}, UserCase {"", "h", "", "access-hash"},
                              UserCase {"bob", "", "pam", "bob [pam]"}}) {
        StatedSession s;
        s.properties.setUsername(c.user);
        s.properties.setHashphrase(c.hash);
        s.properties.setAuthModuleName(c.module);
        EXPECT_EQ(KivnEndPointUtility::getUsername(&s), c.text);
    }

    StatedSession s;
    s.properties.setCharacterTransferEncoding(65001);
    EXPECT_EQ(KivnEndPointUtility::getTransportCharEncodingName(&s), "UTF8");
    s.properties.setCharacterTransferEncoding(1201);
    EXPECT_EQ(KivnEndPointUtility::getTransportCharEncodingName(&s), "Unknown");
    EXPECT_EQ(KivnEndPointUtility::getCipherName(&s), "None");  // no cipher negotiated

    struct DigestCase {
        uint8_t digest;
        bool security;
        bool chunk;
        bool file;
        bool detail;
        const char* text;
    };
    const DigestCase digests[] = {
        {1, false, false, false, false, "None"},
        {1, false, true, false, false, "None [Chunk]"},
        {7, true, false, true, true, "SHA256 [MAC File / B128 K256 HMAC-SHA256]"},
        {7, false, false, false, true, "SHA256 [B128 K256]"},
        {99, false, false, false, false, "Unknown"},
    };
    for (const DigestCase& c : digests) {
        StatedSession d;
        d.security = c.security;
        d.properties.setMessageDigset(c.digest, 256);
        d.properties.setBlockCipherTransformation(8, true, true, true);  // AES-256 in CBC
        d.properties.setRecordApplicationStatisticsSecurityEx(c.detail);
        EXPECT_EQ(KivnEndPointUtility::getMessageDigestName(&d, c.chunk, c.file), c.text);
    }

    struct CompressionCase {
        uint8_t algorithm;
        uint16_t level;
        bool header;
        bool content;
        const char* text;
    };
    const CompressionCase compressions[] = {
        {0, 0x0001, true, true, "None"},
        {0x80, 0x0001, false, false, "None"},
        {0x80, 0x0001, true, true, "Default [Header Content]"},
        {0x80, 0x0080, false, true, "6 [Content]"},
        {0x80, 0x0003, true, false, "Unknown"},
    };
    for (const CompressionCase& c : compressions) {
        StatedSession z;
        z.properties.setCompressor(c.algorithm, c.level, c.header, c.content, c.content);
        kiv_testing::KivpLogCapture capture;
        EXPECT_EQ(KivnEndPointUtility::getCompressionSpec(&z), c.text) << c.level;
        EXPECT_EQ(capture.contains("Detecting a compression specification configured was failed (128, 3, 1, 0). "),
                  std::string(c.text) == "Unknown")
            << c.level;
    }
}

TEST(KivnStatisticsTexts, TheRecordTakesThePeerAndTheCallbackParametersFromTheSession) {
    const struct tm t = localAt(1700000000);
    for (bool server : {false, true}) {
        SCOPED_TRACE(server);
        StatedSession s;
        s.properties.setUsername("alice");
        s.properties.setRemoteHostname("files.example");
        s.properties.getCounterApplicationAttributes()->setApplicationName("kivsync");
        s.properties.setCallbackScript(true, "/srv/cb.sh", "/srv/store", true, false, true);
        RecordingEndPoint point;
        point._generateApplicationStatistics(&s, nullptr, server, false, false, "sync to", &t, &t, 5, 0xA002, 10, 9,
                                             2, 1, 42, false);
        const auto& record = point._getApplicationStatistics();
        ASSERT_TRUE(record.isUpdated());
        EXPECT_EQ(record.remoteHost(), server ? "127.0.0.1:874 [kivsync]" : "files.example [kivsync]");
        EXPECT_EQ(record.username(), "alice");
        EXPECT_EQ(record.proto(), "TCP");
        EXPECT_EQ(record.versionNumber(), 4);
        // No operation handler: the script's settings stay unset, the rest follows the record.
        EXPECT_EQ(point._getCallbackParameters().getScriptPath(), "");
        EXPECT_EQ(point._getCallbackParameters().getForeign(), "127.0.0.1:874");
        EXPECT_EQ(point._getCallbackParameters().getUsername(), "alice");
    }

    StatedSession bonded;
    bonded.channels = 2;
    bonded.groups = {group("TCP", true, 1), group("QwTP", false, 3), group("WS", false, 0)};
    RecordingEndPoint point;
    point._generateApplicationStatistics(&bonded, nullptr, false, false, false, "sync", &t, &t, 0, 0, 0, 0, 0, 0, 1,
                                         true);
    EXPECT_EQ(point._getApplicationStatistics().proto(), "TCP/QwTP(3)");
    EXPECT_EQ(point._getCallbackParameters().getUsername(), "");

    RecordingEndPoint none;
    none._generateApplicationStatistics(nullptr, nullptr, false, false, false, "sync", &t, &t, 0, 0, 0, 0, 0, 0, 1,
                                        false);
    EXPECT_FALSE(none._getApplicationStatistics().isUpdated());
}

TEST(KivnStatisticsTexts, AFailedBuildWritesARowWithoutVersionCutToTheHost) {
    struct Case {
        const char* transport;
        bool noSecure;
        const char* proto;
    };
    for (const Case& c : {Case {"SOCK", false, "TCP"}, Case {"qwtp", false, "QwTP"}, Case {"ws", false, "WSS"},
                          Case {"ws", true, "WS"}, Case {"udp", false, ""}}) {
        SCOPED_TRACE(c.transport);
        TempDir tmp;
        _kiv::node::KivnInitiatorProperties node;
        node.setStatisticsLogPath(tmp.file("stat"));
        node.setStatisticsLogApplication(true);
        node.setTransportProto(c.transport);
        node.setWebSocketNoSecure(c.noSecure);
        node.setHost("files.example");
        node.setPort(874);
        KivnEndPointUtility::recordApplicationStatistics(node, 0xB002);
        std::ifstream in(tmp.file("stat.application"));
        std::vector<std::string> lines;
        for (std::string l; std::getline(in, l);) {
            lines.push_back(l);
        }
        ASSERT_EQ(lines.size(), 2U);
        EXPECT_NE(lines[1].find(", B002, files.example, -, -, 0, 0, 0, 0, 0.000000, -, -, -, " + std::string(c.proto) +
                                ", , files.example:874, "),
                  std::string::npos)
            << lines[1];
    }
    // Not asked for: no file.
    TempDir tmp;
    _kiv::node::KivnInitiatorProperties node;
    node.setStatisticsLogPath(tmp.file("stat"));
    KivnEndPointUtility::recordApplicationStatistics(node, 0xB002);
    EXPECT_FALSE(std::ifstream(tmp.file("stat.application")).good());
}

}  // namespace
