/*
 * Drives the log library through its public C interface and compares what comes out with exact
 * expected text: calls recorded by a back-end table, bytes on standard output, syslog copies, the
 * content of a file and exported records. A message passes a front end, which checks the threshold
 * and formats it, then the back end of the table set for its family, which lays out the line.
 * Table, thresholds, switches, file and clock belong to the process, so the fixture puts them in a
 * known state before and after a test. Tests that need a level or table of their own set it first
 * and log afterwards, since the check is made at the call.
 */
#include "foundation/log/luzo_log.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "foundation/log/luzo_file_appender.h"
#include "testing/capture_output.h"
#include "testing/kivp_log_capture.h"
#include "testing/temp_dir.h"

namespace {

// One call of a back end as the recording table saw it. The slot is the position in LUZOLogging, 0
// for generic and 1 to 8 equal to the level constants. The texts are copies, so they outlast the
// call.
struct Delivered {
    int slot;
    std::string component;
    int32_t line;
    std::string message;
    uint8_t messageOnly;
};

// Filled by the recorders and recordSyslog and emptied in SetUp; a test that loops over cases
// clears g_delivered itself, so that its counts start from zero.
std::vector<Delivered> g_delivered;
std::vector<std::pair<int, std::string>> g_syslog;
// Epoch seconds that fixedClock hands to the file appender. SetUp sets MARCH_15, which is why the
// expected file lines begin with 2024/03/15 10:20:30.
int64_t g_now = 0;

void recordSyslog(int priority, const char* message) { g_syslog.emplace_back(priority, message); }
int64_t fixedClock() { return g_now; }

// Defines a back end that stores its arguments under a fixed slot. A null component is stored as
// an empty string; the message must not be null, because a std::string is built from it directly.
#define RECORDER(name, slot)                                                                   \
    void name(const char* c, intptr_t, int32_t l, const char* m, uint8_t mo) {                 \
        g_delivered.push_back({slot, c ? c : "", l, m, mo});                                    \
    }
// The order here and in RECORDING has to follow the members of LUZOLogging: the table is filled by
// position, and a swapped pair would report the wrong level.
RECORDER(recGeneric, 0)
RECORDER(recTrace, 1)
RECORDER(recDebug, 2)
RECORDER(recInfo, 3)
RECORDER(recWarn, 4)
RECORDER(recErr, 5)
RECORDER(recCrit, 6)
RECORDER(recAlert, 7)
RECORDER(recEmerg, 8)
const LUZOLogging RECORDING = {recGeneric, recTrace, recDebug, recInfo, recWarn,
                               recErr,     recCrit,  recAlert, recEmerg};

// 2024-03-15 10:20:30 in UTC.
constexpr int64_t MARCH_15 = 1710498030;

// Gives each test a log in its starting state, with a fixed clock and time zone, and syslog copies
// kept in memory instead of being sent to the system's log.
class LogTest : public kiv_testing::TempDirTest {
protected:
    void SetUp() override {
        // File lines carry local time, so the zone must be fixed for the expected stamps to hold
        // on a machine set to another one; tzset makes the C library take up the new value.
        setenv("TZ", "UTC0", 1);
        tzset();
        startingConfiguration();
        LUZOLogSetSyslogSink(recordSyslog);
        g_now = MARCH_15;
        LUZOFileAppenderSetClock(fixedClock);
        g_delivered.clear();
        g_syslog.clear();
    }
    // The log is the process's: the next test in this process finds it as a process starts it.
    void TearDown() override {
        startingConfiguration();
        LUZOLogSetSyslogSink(nullptr);
        LUZOFileAppenderSetClock(nullptr);
    }
    static void startingConfiguration() {
        // A null path takes both families off a file and back to standard output. It leaves a
        // switched-off verbose family off, so the switch has to be set separately below.
        LUZOLogSetFileAppender(nullptr, nullptr, 0, 0, 0);
        LUZOLogSetCallbackLogging(&_STD_LOGGING);
        LUZOLogSetVerboseCallbackLogging(&_VSTD_LOGGING);
        LUZOLogEnableVerbose();
        LUZOLogSetLevel(LUZO_LOG_LEVEL_INFO);
        LUZOLogSetVerboseLevel(LUZO_LOG_LEVEL_INFO);
        LUZOLogEnableStdout();
        LUZOLogDisablePidPrefixed();
    }
    std::string pid() const { return std::to_string(getpid()); }
};

TEST_F(LogTest, ThresholdsAdmitLevelsAtOrAboveThem) {
    LUZOLogSetCallbackLogging(&RECORDING);
    // Trace and debug stand here without parentheses, so the function-like macros of the same
    // names do not expand and the table holds the functions themselves. Their own threshold check
    // is thus tested, not the one in the macro.
    struct Case {
        uint8_t threshold;
        void (*front)(const char*, intptr_t, int32_t, const char*, ...);
        int slot;
        bool written;
    } cases[] = {
        {0, _LUZOLogTrace, 1, true},  {1, _LUZOLogTrace, 1, true},  {2, _LUZOLogTrace, 1, false},
        {2, _LUZOLogDebug, 2, true},  {3, _LUZOLogDebug, 2, false}, {3, _LUZOLogInfo, 3, true},
        {4, _LUZOLogInfo, 3, false},  {5, _LUZOLogWarn, 4, false},  {5, _LUZOLogErr, 5, true},
        {7, _LUZOLogCrit, 6, false},  {7, _LUZOLogAlert, 7, true},  {8, _LUZOLogAlert, 7, false},
        {8, _LUZOLogEmerg, 8, true},  {8, _LUZOLog, 0, true},
    };
    // A level passes when it is not below the threshold: with 2, debug (2) is delivered and trace
    // (1) is not. The generic entry has no level and passes even at 8.
    for (const Case& c : cases) {
        g_delivered.clear();
        LUZOLogSetLevel(c.threshold);
        c.front("luzo::Comp", 0, 42, "m%d", 1);
        ASSERT_EQ(g_delivered.size(), c.written ? 1u : 0u) << "threshold " << int(c.threshold) << " slot " << c.slot;
        if (c.written) {
            EXPECT_EQ(g_delivered[0].slot, c.slot);
            EXPECT_EQ(g_delivered[0].message, "m1");
            EXPECT_EQ(g_delivered[0].component, "luzo::Comp");
            EXPECT_EQ(g_delivered[0].line, 42);
            EXPECT_EQ(g_delivered[0].messageOnly, 1);
        }
    }
    // Values above the highest level are limited to it, so 9 reads back as 8.
    LUZOLogSetLevel(9);
    EXPECT_EQ(LUZOLogGetLevel(), 8);
}

TEST_F(LogTest, DebugAndTraceCallsBuildTheirArgumentsOnlyWhenTheMessageIsWritten) {
    // A table may leave an entry null; the debug slot is empty here while trace, a lower level,
    // still has a back end.
    const LUZOLogging noDebug = {recGeneric, recTrace, nullptr, recInfo, recWarn,
                                 recErr,     recCrit,  recAlert, recEmerg};
    struct Case {
        uint8_t threshold;
        const LUZOLogging* table;
        bool debugWritten;
        bool traceWritten;
    } cases[] = {
        {3, &RECORDING, false, false},
        {2, &RECORDING, true, false},
        {1, &RECORDING, true, true},
        {0, &RECORDING, true, true},
        // No back end for the level: nothing is written, so nothing is built.
        {1, &noDebug, false, true},
    };
    // Each family is switched on alone: the other one's state must not decide.
    for (const bool verbose : {false, true}) {
        for (const Case& c : cases) {
            g_delivered.clear();
            // The family not under test gets the opposite setup: threshold 8 and a full table. If
            // a macro asked the wrong family, the count of built arguments would be wrong in some
            // case.
            LUZOLogSetLevel(verbose ? 8 : c.threshold);
            LUZOLogSetCallbackLogging(verbose ? &RECORDING : c.table);
            LUZOLogSetVerboseLevel(verbose ? c.threshold : 8);
            LUZOLogSetVerboseCallbackLogging(verbose ? c.table : &RECORDING);
            int built = 0;
            // Counts how often the argument is evaluated. The calls below are written with
            // parentheses, so they go through the macros, which skip the whole argument list when
            // the message is not wanted.
            auto argument = [&built] {
                ++built;
                return 7;
            };
            if (verbose) {
                _LUZOVLogDebug("c", 0, 1, "d%d", argument());
            } else {
                _LUZOLogDebug("c", 0, 1, "d%d", argument());
            }
            EXPECT_EQ(built, c.debugWritten ? 1 : 0) << "threshold " << int(c.threshold) << " verbose " << verbose;
            EXPECT_EQ(verbose ? LUZOVLogWants(LUZO_LOG_LEVEL_DEBUG) : LUZOLogWants(LUZO_LOG_LEVEL_DEBUG),
                      c.debugWritten ? 1 : 0);
            built = 0;
            if (verbose) {
                _LUZOVLogTrace("c", 0, 1, "t%d", argument());
            } else {
                _LUZOLogTrace("c", 0, 1, "t%d", argument());
            }
            EXPECT_EQ(built, c.traceWritten ? 1 : 0) << "threshold " << int(c.threshold) << " verbose " << verbose;
            // With threshold 2 only the debug call arrives, with 1 both do, and with the empty
            // debug slot only trace does. Debug is called first, so when it is written it is entry
            // 0.
            ASSERT_EQ(g_delivered.size(), (c.debugWritten ? 1u : 0u) + (c.traceWritten ? 1u : 0u));
            if (c.debugWritten) {
                EXPECT_EQ(g_delivered[0].message, "d7");
            }
        }
    }
}

// At threshold 8 the ordinary info message is dropped, yet the unexpected one reaches slot 3. Its
// message-only flag is 0, which asks the back end to add component and line.
TEST_F(LogTest, UnexpectedIsWrittenWhateverTheThresholdAsInfo) {
    LUZOLogSetCallbackLogging(&RECORDING);
    LUZOLogSetLevel(8);
    _LUZOLogInfo("c", 0, 1, "info");
    _LUZOLogUnexpected("c", 0, 2, "Unexpected std::exception was caught.%s", " boom");
    ASSERT_EQ(g_delivered.size(), 1u);
    EXPECT_EQ(g_delivered[0].slot, 3);
    EXPECT_EQ(g_delivered[0].message, "Unexpected std::exception was caught. boom");
    EXPECT_EQ(g_delivered[0].messageOnly, 0);
}

TEST_F(LogTest, VerboseFamilyHasItsOwnSwitchAndThreshold) {
    LUZOLogSetVerboseCallbackLogging(&RECORDING);
    LUZOLogSetVerboseLevel(2);
    // The ordinary threshold is set to its strictest value to show that it has no say over the
    // verbose family, whose own threshold of 2 admits debug and drops trace.
    LUZOLogSetLevel(8);
    _LUZOVLogDebug("c", 0, 1, "vd");
    _LUZOVLogTrace("c", 0, 1, "vt");
    _LUZOVLog("c", 0, 1, "vg");
    ASSERT_EQ(g_delivered.size(), 2u);
    EXPECT_EQ(g_delivered[0].message, "vd");
    EXPECT_EQ(g_delivered[0].messageOnly, 0);
    EXPECT_EQ(g_delivered[1].slot, 0);
    // The switch outranks the threshold: even an emergency message is dropped. The table is kept
    // meanwhile, so after switching on again messages reach the recorder without it being set
    // anew.
    LUZOLogDisableVerbose();
    EXPECT_FALSE(LUZOLogVerboseEnabled());
    _LUZOVLogEmerg("c", 0, 1, "off");
    EXPECT_EQ(g_delivered.size(), 2u);
    LUZOLogEnableVerbose();
    EXPECT_TRUE(LUZOLogVerboseEnabled());
    _LUZOVLogEmerg("c", 0, 1, "on");
    EXPECT_EQ(g_delivered.size(), 3u);
}

// The limit counts characters without the terminating null: of 3000, exactly 2048 arrive.
TEST_F(LogTest, MessagesAreCutAt2048Characters) {
    LUZOLogSetCallbackLogging(&RECORDING);
    std::string longText(3000, 'x');
    _LUZOLogInfo("c", 0, 1, "%s", longText.c_str());
    ASSERT_EQ(g_delivered.size(), 1u);
    EXPECT_EQ(g_delivered[0].message, std::string(2048, 'x'));
}

TEST_F(LogTest, StandardOutputLines) {
    // Trace and debug lines show component and line number although their front ends pass the
    // message-only flag as 1; the other levels print the bare message. The process prefix, when
    // enabled, comes before either form.
    struct Case {
        bool pid;
        void (*front)(const char*, intptr_t, int32_t, const char*, ...);
        std::string expected;
    } cases[] = {
        {false, _LUZOLogInfo, "hello 7\n"},
        {false, _LUZOLog, "hello 7\n"},
        {false, _LUZOLogTrace, "luzo::io::LuzoFile:L12:hello 7\n"},
        {true, _LUZOLogWarn, "proc-" + pid() + " : hello 7\n"},
        {true, _LUZOLogDebug, "proc-" + pid() + " : luzo::io::LuzoFile:L12:hello 7\n"},
    };
    LUZOLogSetLevel(0);
    for (const Case& c : cases) {
        c.pid ? LUZOLogEnablePidPrefixed() : LUZOLogDisablePidPrefixed();
        kiv_testing::CaptureFd out(1);
        c.front("luzo::io::LuzoFile", 0, 12, "hello %d", 7);
        EXPECT_EQ(out.finish(), c.expected);
    }
}

// Standard output is off and the process prefix on, and neither affects the syslog copy. Generic
// messages go out as LOG_NOTICE, and trace shares LOG_DEBUG with debug, as syslog has no lower
// priority.
TEST_F(LogTest, SyslogGetsTheBareMessageAtTheLevelsPriorityEvenWithStdoutOff) {
    LUZOLogSetLevel(0);
    LUZOLogDisableStdout();
    LUZOLogEnablePidPrefixed();
    kiv_testing::CaptureFd out(1);
    _LUZOLog("c", 0, 1, "g");
    _LUZOLogTrace("c", 0, 1, "t");
    _LUZOLogDebug("c", 0, 1, "d");
    _LUZOLogInfo("c", 0, 1, "i");
    _LUZOLogWarn("c", 0, 1, "w");
    _LUZOLogErr("c", 0, 1, "e");
    _LUZOLogCrit("c", 0, 1, "cr");
    _LUZOLogAlert("c", 0, 1, "a");
    _LUZOLogEmerg("c", 0, 1, "em");
    EXPECT_EQ(out.finish(), "");
    std::vector<std::pair<int, std::string>> expected = {
        {LOG_NOTICE, "g"}, {LOG_DEBUG, "t"}, {LOG_DEBUG, "d"}, {LOG_INFO, "i"},     {LOG_WARNING, "w"},
        {LOG_ERR, "e"},    {LOG_CRIT, "cr"}, {LOG_ALERT, "a"}, {LOG_EMERG, "em"},
    };
    EXPECT_EQ(g_syslog, expected);
}

// The time stamp comes first, then the optional process prefix, then component and line for trace
// and debug. The syslog copies are still made and stay without these additions.
TEST_F(LogTest, FileLinesCarryLocalTimeAndOptionalPidPrefix) {
    std::string path = tmp.file("app.log");
    ASSERT_NE(LUZOLogSetFileAppender(path.c_str(), nullptr, 0, 1, 0), 0);
    LUZOLogSetLevel(1);
    {
        kiv_testing::CaptureFd out(1);
        _LUZOLogInfo("luzo::X", 0, 5, "plain");
        _LUZOLogTrace("luzo::X", 0, 6, "traced");
        LUZOLogEnablePidPrefixed();
        _LUZOLogErr("luzo::X", 0, 7, "with pid");
        _LUZOLogDebug("luzo::X", 0, 8, "debug pid");
        EXPECT_EQ(out.finish(), "") << "the file back end writes nothing to standard output";
    }
    std::string p = pid();
    EXPECT_EQ(kiv_testing::TempDir::read(path),
              "2024/03/15 10:20:30: plain\n"
              "2024/03/15 10:20:30: luzo::X:L6:traced\n"
              "2024/03/15 10:20:30: proc-" + p + " : with pid\n"
              "2024/03/15 10:20:30: proc-" + p + " : luzo::X:L8:debug pid\n");
    EXPECT_EQ(g_syslog.size(), 4u);
    EXPECT_EQ(g_syslog[1].second, "traced");
}

// Two cuts apply: the message is first cut to 2048 characters, then the finished line to 2047. The
// stamp takes 21 of them, which leaves 2026 for the text, and the line break falls away.
TEST_F(LogTest, FileLineIsCutAt2047CharactersWithoutItsLineBreak) {
    std::string path = tmp.file("app.log");
    ASSERT_NE(LUZOLogSetFileAppender(path.c_str(), nullptr, 0, 1, 0), 0);
    _LUZOLogInfo("c", 0, 1, "%s", std::string(3000, 'y').c_str());
    std::string content = kiv_testing::TempDir::read(path);
    std::string prefix = "2024/03/15 10:20:30: ";
    ASSERT_EQ(content.size(), 2047u);
    EXPECT_EQ(content, prefix + std::string(2047 - prefix.size(), 'y'));
}

// Mask 027 takes away group write and all rights of others. Mode 0640 grants none of these, so the
// file ends up with 0640 itself.
TEST_F(LogTest, FileAppenderIsCreatedWith0640LessUmask) {
    mode_t old = umask(027);
    std::string path = tmp.file("mode.log");
    ASSERT_NE(LUZOLogSetFileAppender(path.c_str(), nullptr, 0, 1, 0), 0);
    umask(old);
    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    // The mask 07777 drops the file type bits that st_mode also holds.
    EXPECT_EQ(st.st_mode & 07777, 0640u);
}

TEST_F(LogTest, UnopenableFileKeepsThePreviousConfiguration) {
    std::string good = tmp.file("good.log");
    // The result is the appender's user count: 2, one for the ordinary and one for the verbose
    // family. A failed call returns 0 and leaves both on the earlier file.
    ASSERT_EQ(LUZOLogSetFileAppender(good.c_str(), nullptr, 0, 1, 0), 2);
    EXPECT_EQ(LUZOLogSetFileAppender(tmp.file("missing/dir/x.log").c_str(), nullptr, 0, 1, 0), 0);
    _LUZOLogInfo("c", 0, 1, "still here");
    EXPECT_EQ(kiv_testing::TempDir::read(good), "2024/03/15 10:20:30: still here\n");
}

// Setting a file replaces the verbose table but does not touch the verbose switch. The first
// message is therefore lost, and the second reaches the file after nothing more than switching on.
TEST_F(LogTest, FileAppenderLeavesASwitchedOffVerboseFamilyOffButPointsItAtTheFile) {
    LUZOLogDisableVerbose();
    std::string path = tmp.file("app.log");
    ASSERT_NE(LUZOLogSetFileAppender(path.c_str(), nullptr, 0, 1, 0), 0);
    _LUZOVLogInfo("c", 0, 1, "lost");
    EXPECT_FALSE(LUZOLogVerboseEnabled());
    LUZOLogEnableVerbose();
    _LUZOVLogInfo("c", 0, 1, "found");
    EXPECT_EQ(kiv_testing::TempDir::read(path), "2024/03/15 10:20:30: found\n");
}

// Both families hold the appender, so setting one table to null leaves the other writing to the
// file. Only after the second is null does the appender go away.
TEST_F(LogTest, NullTablesReleaseTheFileOnlyWhenBothFamiliesLetGo) {
    std::string path = tmp.file("app.log");
    ASSERT_NE(LUZOLogSetFileAppender(path.c_str(), nullptr, 0, 1, 0), 0);
    LUZOLogSetCallbackLogging(nullptr);
    _LUZOVLogInfo("c", 0, 1, "verbose still in file");
    LUZOLogSetVerboseCallbackLogging(nullptr);
    _LUZOVLogInfo("c", 0, 1, "no file now");
    EXPECT_EQ(kiv_testing::TempDir::read(path), "2024/03/15 10:20:30: verbose still in file\n");
    // The export shows no appender any more.
    uint8_t record[64];
    // Goes in as the capacity of the buffer and comes back as the length written. Without an
    // appender the record is 9 bytes long and byte 4 is 0.
    size_t size = sizeof(record);
    ASSERT_EQ(LUZOLogExportViaIPC(record, &size), 0);
    EXPECT_EQ(size, 9u);
    EXPECT_EQ(record[4], 0);
}

TEST_F(LogTest, NullPathReturnsToStandardOutput) {
    std::string path = tmp.file("app.log");
    ASSERT_NE(LUZOLogSetFileAppender(path.c_str(), nullptr, 0, 1, 0), 0);
    EXPECT_NE(LUZOLogSetFileAppender(nullptr, nullptr, 0, 0, 0), 0);
    kiv_testing::CaptureFd out(1);
    _LUZOLogInfo("c", 0, 1, "back");
    EXPECT_EQ(out.finish(), "back\n");
    EXPECT_EQ(kiv_testing::TempDir::read(path), "");
}

// A pattern is required only for the date kind, and it must fit the 40-byte field with its
// terminating null: 39 characters are accepted, 40 are refused.
TEST_F(LogTest, LoadRollingConf) {
    struct Case {
        int32_t kind;
        const char* pattern;
        bool ok;
    } cases[] = {
        {1, nullptr, true},
        {0, nullptr, true},
        {2, nullptr, false},
        {2, "yyyy-MM-dd", true},
        {2, "123456789012345678901234567890123456789", true},
        {2, "1234567890123456789012345678901234567890", false},
    };
    for (const Case& c : cases) {
        LUZOLogRollingConf conf;
        EXPECT_EQ(LUZOLogLoadRollingConf(&conf, c.kind, 1000, 3, c.pattern), c.ok) << c.kind;
        // The plain fields are stored even when the call returns false, so a caller has to go by
        // the result and not by the content of the structure.
        EXPECT_EQ(conf.kind, c.kind);
        EXPECT_EQ(conf.maxFileSize, 1000);
        EXPECT_EQ(conf.backups, 3);
        if (c.ok && c.pattern != nullptr) {
            EXPECT_STREQ(conf.datePattern, c.pattern);
        }
    }
    EXPECT_FALSE(LUZOLogLoadRollingConf(nullptr, 1, 1, 1, nullptr));
}

// The file's 2000 bytes exceed the limit of 1000, so it is rolled while being set, without a
// message and with rolling on write off. The old content moves to the name ending in .1 and a
// fresh file takes its place.
TEST_F(LogTest, SetFileAppenderRollsOnceByItsConfiguration) {
    std::string path = tmp.write("app.log", std::string(2000, 'z'));
    LUZOLogRollingConf conf;
    ASSERT_TRUE(LUZOLogLoadRollingConf(&conf, 1, 1000, 2, nullptr));
    ASSERT_NE(LUZOLogSetFileAppender(path.c_str(), &conf, 0, 0, 0), 0);
    EXPECT_EQ(kiv_testing::TempDir::read(path), "");
    EXPECT_EQ(kiv_testing::TempDir::read(path + ".1"), std::string(2000, 'z'));
}

TEST_F(LogTest, EFamilyLabels) {
    // The strictest threshold is set to show that this family ignores it.
    LUZOLogSetLevel(8);
    struct Case {
        bool pid;
        void (*front)(const char*, intptr_t, int32_t, const char*, ...);
        std::string expected;
    } cases[] = {
        {false, _LUZOELog, "     :m\n"},
        {true, _LUZOELog, "proc-" + pid() + " :      :m\n"},
        {false, _LUZOELogInfo, "E:INFO :m\n"},
        {false, _LUZOELogErr, "E:ERR  :m\n"},
        {true, _LUZOELogEmerg, "proc-" + pid() + " : E:EMERG:m\n"},
        {false, _LUZOELogTrace, ""},
        {false, _LUZOELogDebug, ""},
    };
    for (const Case& c : cases) {
        c.pid ? LUZOLogEnablePidPrefixed() : LUZOLogDisablePidPrefixed();
        kiv_testing::CaptureFd out(1);
        c.front("comp", 0, 3, "m");
        EXPECT_EQ(out.finish(), c.expected);
    }
    LUZOLogDisablePidPrefixed();
    kiv_testing::CaptureFd out(1);
    // Called directly, the back ends take the message-only flag from the caller: 0 adds component
    // and line number, 1 leaves the message alone.
    _LUZOELogStdWarn("comp", 0, 3, "x", 0);
    _LUZOELogStdAlert("comp", 0, 3, "y", 1);
    EXPECT_EQ(out.finish(), "E:WARN :comp:L3:x\nE:ALERT:y\n");
}

TEST_F(LogTest, EFileBackEndsWriteTheirLabels) {
    std::string path = tmp.file("app.log");
    ASSERT_NE(LUZOLogSetFileAppender(path.c_str(), nullptr, 0, 1, 0), 0);
    // Must come after the file is set, because setting a file installs a table of its own for the
    // ordinary family. The front ends stay the ordinary ones, so their threshold applies and trace
    // would need level 1.
    LUZOLogSetCallbackLogging(&_FA_ELOGGING);
    LUZOLogSetLevel(1);
    _LUZOLogAlert("comp", 0, 3, "a");
    _LUZOLog("comp", 0, 3, "g");
    // The only line here with component and line number, because this front end passes the
    // message-only flag as 0.
    _LUZOLogUnexpected("comp", 0, 4, "u");
    LUZOLogEnablePidPrefixed();
    _LUZOLogEmerg("comp", 0, 3, "e");
    EXPECT_EQ(kiv_testing::TempDir::read(path),
              "2024/03/15 10:20:30:E:ALERT : a\n"
              "2024/03/15 10:20:30:E:     : g\n"
              "2024/03/15 10:20:30:E:INFO : comp:L4:u\n"
              "2024/03/15 10:20:30: proc-" + pid() + " :E:EMERG : e\n");
}

TEST_F(LogTest, ExportAndImportCarryTheConfiguration) {
    std::string path = tmp.file("app.log");
    ASSERT_NE(LUZOLogSetFileAppender(path.c_str(), nullptr, 0, 1, 0), 0);
    LUZOLogSetLevel(5);
    LUZOLogSetVerboseLevel(2);
    LUZOLogDisableVerbose();

    // Asking with a null buffer yields 1 and the size needed. The total is 9 leading bytes, 95 for
    // the appender and the path's characters without a terminating null.
    size_t size = 0;
    ASSERT_EQ(LUZOLogExportViaIPC(nullptr, &size), 1);
    ASSERT_EQ(size, 9 + 95 + path.size());
    std::vector<uint8_t> record(size);
    // One byte too few is refused like a missing buffer, and the size is again set to the full
    // length, so a caller can allocate and retry.
    size_t small = size - 1;
    EXPECT_EQ(LUZOLogExportViaIPC(record.data(), &small), 1);
    EXPECT_EQ(small, size);
    ASSERT_EQ(LUZOLogExportViaIPC(record.data(), &size), 0);
    // Both families use the file table, but the verbose one is switched off: its byte is 0x02
    // against 0x82, with the high bit clear. Each is followed by its threshold, and byte 4 tells
    // that an appender follows.
    EXPECT_EQ(record[0], 0x82);
    EXPECT_EQ(record[1], 5);
    EXPECT_EQ(record[2], 0x02);
    EXPECT_EQ(record[3], 2);
    EXPECT_EQ(record[4], 0x80);
    int32_t users;
    // Copied with memcpy because offsets 5 and 9 are not aligned for a 32-bit integer.
    memcpy(&users, &record[5], 4);
    EXPECT_EQ(users, 2);

    // What another process would do: start from defaults, receive the descriptor, then import.
    int32_t descriptor;
    memcpy(&descriptor, &record[9], 4);
    LUZOLogSetFileAppender(nullptr, nullptr, 0, 0, 0);
    int received = open(path.c_str(), O_WRONLY | O_APPEND);
    ASSERT_GE(received, 0);
    // The record refers to the file by descriptor number, so the open file must sit at that very
    // number before the import. If open already returned it, there is nothing to move, and closing
    // it would take away the descriptor the import needs.
    if (received != descriptor) {
        ASSERT_EQ(dup2(received, descriptor), descriptor);
        close(received);
    }
    // Set to differ from the record, so that level 5 and the disabled verbose family can only come
    // from the import.
    LUZOLogSetLevel(3);
    LUZOLogEnableVerbose();
    ASSERT_EQ(LUZOLogImportViaIPC(record.data(), record.size()), 0);
    EXPECT_EQ(LUZOLogGetLevel(), 5);
    EXPECT_EQ(LUZOLogGetVerboseLevel(), 2);
    EXPECT_FALSE(LUZOLogVerboseEnabled());
    _LUZOLogErr("c", 0, 1, "via import");
    EXPECT_EQ(kiv_testing::TempDir::read(path), "2024/03/15 10:20:30: via import\n");
}

TEST_F(LogTest, ImportFailuresAndTheEmptyAppenderRecord) {
    // The records grow step by step, and each error number marks how far the import got. The fifth
    // is 8 bytes, one short of the minimum of 9; the sixth announces an appender but ends after
    // two of the descriptor's four bytes.
    struct Case {
        std::vector<uint8_t> record;
        int result;
        std::string printed;
    } cases[] = {
        {{0x81}, -1, "LUZOLogImportViaIPC : ERROR01\n"},
        {{0x84, 3}, -1, "LUZOLogImportViaIPC : ERROR02\n"},
        {{0x81, 3, 0x81}, -1, "LUZOLogImportViaIPC : ERROR03\n"},
        {{0x81, 3, 0x00, 3}, -1, "LUZOLogImportViaIPC : ERROR04\n"},
        {{0x81, 3, 0x81, 3, 0, 0, 0, 0}, -1, "LUZOLogImportViaIPC : ERROR05\n"},
        {{0x81, 4, 0x81, 6, 0x80, 2, 0, 0, 0, 1, 2}, -1, "LUZOLogImportViaIPC : ERROR06\n"},
        {{0x81, 4, 0x01, 6, 0x00, 0, 0, 0, 0}, 0, ""},
    };
    for (const Case& c : cases) {
        kiv_testing::CaptureFd out(1);
        EXPECT_EQ(LUZOLogImportViaIPC(c.record.data(), c.record.size()), c.result);
        EXPECT_EQ(out.finish(), c.printed);
    }
    // Both values come from the last, valid record: level byte 4, and a verbose byte of 0x01
    // without the high bit.
    EXPECT_EQ(LUZOLogGetLevel(), 4);
    EXPECT_FALSE(LUZOLogVerboseEnabled());
    // No application appender after the last record: messages go to standard output again.
    kiv_testing::CaptureFd out(1);
    _LUZOLogWarn("c", 0, 1, "std");
    EXPECT_EQ(out.finish(), "std\n");
}

// The record names a table by a code instead of its address, so a table of the caller's own cannot
// be expressed. The 16-byte buffer would hold a record without appender, so the result is -1 and
// not the 1 for a small buffer.
TEST_F(LogTest, ExportRefusesAForeignTable) {
    LUZOLogSetCallbackLogging(&RECORDING);
    uint8_t record[16];
    size_t size = sizeof(record);
    kiv_testing::CaptureFd out(1);
    EXPECT_EQ(LUZOLogExportViaIPC(record, &size), -1);
    EXPECT_EQ(out.finish(), "LUZOLogExportViaIPC : ERROR02\n");
}

TEST_F(LogTest, DeferredApplicationLogOpensAtTheFirstMessageEvenAtTrace) {
    // Opening the file logs nothing into the log library itself, so this neither deadlocks nor loops.
    LUZOLogSetLevel(1);
    std::string path = tmp.file("deferred.log");
    // Deferred mode reports success before the file exists, so a nonzero result does not yet prove
    // that the path can be opened.
    ASSERT_NE(LUZOLogSetFileAppender(path.c_str(), nullptr, 1, 1, 0), 0);
    struct stat st;
    EXPECT_NE(stat(path.c_str(), &st), 0);
    _LUZOLogTrace("c", 0, 9, "first");
    EXPECT_EQ(kiv_testing::TempDir::read(path), "2024/03/15 10:20:30: c:L9:first\n");
}

TEST_F(LogTest, LinesOfDifferentThreadsNeverInterleave) {
    std::string path = tmp.file("threads.log");
    ASSERT_NE(LUZOLogSetFileAppender(path.c_str(), nullptr, 0, 1, 0), 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        // The thread number is captured by value, since the loop variable changes while the
        // threads run.
        threads.emplace_back([t] {
            for (int i = 0; i < 200; ++i) _LUZOLogInfo("c", 0, 1, "thread %d line %03d %s", t, i, "payload");
        });
    }
    for (auto& thread : threads) thread.join();
    std::string content = kiv_testing::TempDir::read(path);
    std::regex line(R"(2024/03/15 10:20:30: thread \d line \d{3} payload)");
    size_t start = 0, count = 0;
    // Each piece between line breaks must match the whole pattern, so two mixed lines would fail
    // it. Four threads with 200 lines give 800, and the final start equals the file size only if
    // no unfinished line is left at the end.
    for (size_t end; (end = content.find('\n', start)) != std::string::npos; start = end + 1, ++count) {
        ASSERT_TRUE(std::regex_match(content.substr(start, end - start), line)) << content.substr(start, end - start);
    }
    EXPECT_EQ(count, 800u);
    EXPECT_EQ(start, content.size());
}

// A capture of the log gives it back as it found it: left pointing at the capture, every later
// message of the process went nowhere. What is configured while it lives stays.
TEST_F(LogTest, ACaptureGivesTheLogBackAsItFoundItUnlessItWasConfiguredAnew) {
    LUZOLogSetCallbackLogging(&RECORDING);
    LUZOLogSetLevel(LUZO_LOG_LEVEL_WARN);
    {
        kiv_testing::KivpLogCapture capture;
        EXPECT_NE(LUZOLogGetCallbackLogging(), &RECORDING);
        // The threshold was WARN, so a debug message can be found only because the capture admits
        // lower levels while it lives.
        _LUZOLogDebug("c", 0, 1, "captured");
        EXPECT_TRUE(capture.contains("captured"));
    }
    EXPECT_EQ(LUZOLogGetCallbackLogging(), &RECORDING);
    EXPECT_EQ(LUZOLogGetVerboseCallbackLogging(), &_VSTD_LOGGING);
    EXPECT_EQ(LUZOLogGetLevel(), LUZO_LOG_LEVEL_WARN);
    _LUZOLogErr("c", 0, 2, "after the capture");
    // Exactly one delivery: the captured message went to the capture alone and did not also reach
    // the recording table.
    ASSERT_EQ(g_delivered.size(), 1u);
    EXPECT_EQ(g_delivered[0].message, "after the capture");

    {
        kiv_testing::KivpLogCapture capture;
        // Table and level are changed while the capture lives, so its end must leave both as they
        // are and not bring back RECORDING and WARN.
        LUZOLogSetCallbackLogging(&_STD_LOGGING);
        LUZOLogSetLevel(LUZO_LOG_LEVEL_ERR);
    }
    EXPECT_EQ(LUZOLogGetCallbackLogging(), &_STD_LOGGING);
    EXPECT_EQ(LUZOLogGetLevel(), LUZO_LOG_LEVEL_ERR);
}

}  // namespace
