/*
 * Checks the text that a transfer prints for its user, byte by byte, along with the flags,
 * statistics and link decisions behind it. Most output tests open a Screen first, install the
 * process-wide compatible logger inside an inner scope, print, let the scope remove the logger,
 * and only then finish the Screen and compare what it caught. Clock values are passed in as fixed
 * times, so rates and remaining times come out exact. The helpers scpLine and progress1 wrap that
 * sequence for a single progress frame and hand back its text with the two flags the call set. The
 * link tests call pure yes-or-no functions, one against a real temporary tree and one on text
 * alone.
 */
#include "transfer/kivd_transfer_utility.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <clocale>
#include <cstdio>
#include <regex>
#include <string>
#include <vector>

#include "runtime/log/kiv_cli_terminal_log.h"
#include "testing/capture_output.h"
#include "testing/kiv_terminal_screen.h"
#include "testing/temp_dir.h"
#include "transfer/kivd_transfer_rsync_compatible_log.h"
#include "transfer/kivdt_responder_statistics.h"

namespace {

using _kiv::driver::transfer::KivdTransferUtility;
using kiv_testing::Screen;

// The compatible logger for one test.
class CompatLog {
public:
    // Setup must return true here, so a test that expects a log file to fail to open has to call
    // setup and teardown itself. An empty logFile means no file. The expectation records a failure
    // but does not stop the test.
    CompatLog(const char* infoWords, bool quiet = false, const std::string& logFile = "") {
        EXPECT_TRUE(KIVRsyncCompatLogHandlerSetup(logFile.c_str(), quiet, KIVRsyncCompatibleLogInfoFlagsLoad(infoWords),
                                                  0, false, false));
    }
    // The record is shared by the whole process, so leaving it installed would change what the
    // next test prints and what the getters answer.
    ~CompatLog() { KIVRsyncCompatLogHandlerTeardown(); }
};

timeval at(long seconds, long microseconds = 0) {
    timeval t{};
    t.tv_sec = seconds;
    t.tv_usec = microseconds;
    return t;
}

TEST(KivdTransferUtilityTest, ItemizedChangeField) {
    // One twelve-byte block with its file kind and the field it must give. Byte 0 carries the 0x80
    // mark, and bytes 3 to 11 each give one of the last nine characters.
    struct Item {
        std::vector<unsigned char> block;
        bool isDirectory, isSymbolicLink, isDevice, isSpecial;
        std::string field;
    };
    const std::vector<unsigned char> allNew = {0x80, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1};
    // In the nine attribute bytes 1 prints "+", 2 the attribute's letter and 15 a dot. The values
    // 3 and 4 mean something only in certain places: 3 gives "T" in the third and "n" in the
    // seventh, 4 gives "b" in the seventh, and elsewhere they print "?" like 9 or 0. Plain files
    // start with "<", the other kinds with "c". When several kinds are set, the symbolic link
    // wins. 0x7F lacks the 0x80 bit, so its filled attributes count for nothing.
    const std::vector<Item> cases = {
        {allNew, false, false, false, false, "<f+++++++++"},
        {{0x7F, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1}, false, false, false, false, ""},
        {{0x80, 0, 0, 2, 2, 2, 2, 2, 2, 2, 2, 2}, false, false, false, false, "<fcstpoguax"},
        {{0x80, 0, 0, 15, 15, 3, 15, 15, 15, 3, 15, 15}, true, false, false, false, "cd..T...n.."},
        {{0x80, 0, 0, 15, 15, 3, 15, 15, 15, 4, 9, 0}, false, true, false, false, "cL..T...b??"},
        {{0xFF, 0, 0, 4, 3, 15, 15, 15, 15, 15, 15, 15}, false, false, true, false, "cD??......."},
        {allNew, false, false, false, true, "cS+++++++++"},
        {allNew, true, true, true, true, "cL+++++++++"},
    };
    for (const Item& c : cases) {
        // The function takes a pointer to writable bytes, so it gets a copy and the const table
        // stays as it is.
        std::vector<unsigned char> block = c.block;
        EXPECT_EQ(KivdTransferUtility::_makeItemChanges(c.isDirectory, c.isSymbolicLink, c.isDevice, c.isSpecial,
                                                        block.data()),
                  c.field);
    }
    EXPECT_EQ(KivdTransferUtility::_makeItemChanges(false, false, false, false, nullptr), "");
}

TEST(KivdTransferUtilityTest, OutFormatBeforeProgressOnlyWithoutEndValues) {
    // Case matters, so "%I %c %B" needs nothing from the end. "%%" does not hide what follows:
    // "%%i" still holds "%i" and has to wait, which agrees with logOutFormat, where "%%n" prints a
    // percent sign and then the name.
    const std::vector<std::pair<std::string, bool>> cases = {
        {"", false},     {"%i", false},   {"%C", false}, {"%b", false},       {"%n %l", true},
        {"%n", true},    {"plain", true}, {"%n %b", false}, {"%%i", false}, {"%I %c %B", true}};
    for (const auto& [format, before] : cases) {
        EXPECT_EQ(KivdTransferUtility::needsLogOutFormatBeforeProgress(format), before) << format;
    }
}

TEST(KivdTransferCompatLogTest, InfoWords) {
    // Words combine into one bit set: name is 0x100 and progress2 is 0xC00, together 0xD00. Case
    // is ignored, and empty or unknown words add nothing. Level 0 takes an item's bits away, so
    // "v,del0" is 0x2412E less 0x4, or 0x2412A, while a lower nonzero level does not:
    // "flist2,flist1" keeps both bits of 0x18. "all" leaves out nonreg's 0x40000, yet "all0"
    // clears it. "none" brings "all" to 0 but leaves 0x2000 of skip.
    const std::vector<std::pair<const char*, unsigned long long>> cases = {
        {"name,progress2", 0xD00}, {"all,skip", 0x3FFFF}, {"all,none", 0},     {"NAME", 0x100},
        {",,name", 0x100},         {"name,bogus", 0x100}, {"progress2,progress0", 0}, {"vvv", 0},
        {"v", 0x2412E},            {"vv", 0x273EF},       {"skip,none", 0x2000}, {"stats3,stats0", 0},
        {"flist2,flist1", 0x18},   {"all1", 0x255AF},     {"all2", 0x2DFFF},  {"", 0},
        {"Misc2,MOUNT", 0xE0},     {"backup,copy,remove,symsafe", 0x21003},
        {"nonreg", 0x40000},       {"nonreg,none", 0},    {"nonreg,all0", 0}, {"NONREG,nonreg0", 0},
        {"del", 0x4},              {"v,del0", 0x2412A},
    };
    for (const auto& [words, word] : cases) {
        EXPECT_EQ(KIVRsyncCompatibleLogInfoFlagsLoad(words), word) << words;
    }
    EXPECT_EQ(KIVRsyncCompatibleLogInfoFlagsLoad(nullptr), 0u);
    // The debug words give no bits here, even for names that the info list accepts.
    EXPECT_EQ(KIVRsyncCompatibleLogDebugFlagsLoad("all,del2"), 0u);
}

// The items a user may name in --info, with any level after them; the verbosity words are the
// program's own.
TEST(KivdTransferCompatLogTest, InfoItemsAUserMayName) {
    // A level is digits at the very end of a known item, so "name9" passes while "name1x",
    // "name-1" and a bare "2" do not. "v" is refused here although the flag loader turns it into
    // bits.
    const std::vector<std::pair<const char*, bool>> cases = {
        {"name", true},   {"NAME2", true},  {"name9", true},   {"nonreg0", true}, {"del", true},
        {"progress2", true}, {"none", true}, {"all4", true},   {"bogus", false},  {"bogus2", false},
        {"v", false},     {"vvv", false},   {"name1x", false}, {"name-1", false}, {"2", false},
        {"", false},
    };
    for (const auto& [word, known] : cases) {
        EXPECT_EQ(KIVRsyncCompatibleLogInfoItemKnown(word), known) << word;
    }
    EXPECT_FALSE(KIVRsyncCompatibleLogInfoItemKnown(nullptr));
}

TEST(KivdTransferCompatLogTest, GettersFollowTheInstalledRecord) {
    EXPECT_FALSE(KIVRsyncCompatLogHandlerGetWorking());
    EXPECT_FALSE(KIVRsyncCompatLogHandlerGetProgress1());
    // Without an installed record even the empty set of flags is answered with false, so this
    // getter cannot be read as a plain mask test.
    EXPECT_FALSE(KIVRsyncCompatLogHandlerHasInfoFlags(0));
    {
        CompatLog log("progress2");
        EXPECT_TRUE(KIVRsyncCompatLogHandlerGetWorking());
        // progress2 sets 0xC00, which includes the 0x400 of progress, yet the per-file getter says
        // no: the two progress modes exclude each other.
        EXPECT_FALSE(KIVRsyncCompatLogHandlerGetProgress1());
        EXPECT_TRUE(KIVRsyncCompatLogHandlerGetProgress2());
    }
    {
        CompatLog log("progress,name", true);
        EXPECT_TRUE(KIVRsyncCompatLogHandlerGetProgress1());
        EXPECT_FALSE(KIVRsyncCompatLogHandlerGetProgress2());
        EXPECT_TRUE(KIVRsyncCompatLogHandlerGetQuiet());
        EXPECT_FALSE(KIVRsyncCompatLogHandlerGetHumanReadable());
        // "progress,name" is 0x400 plus 0x100. All requested bits must be present, so 0x500 passes
        // and 0x900 fails for want of 0x800.
        EXPECT_TRUE(KIVRsyncCompatLogHandlerHasInfoFlags(0x500));
        EXPECT_FALSE(KIVRsyncCompatLogHandlerHasInfoFlags(0x900));
        EXPECT_FALSE(KIVRsyncCompatLogHandlerHasDebugFlags(1));
    }
    EXPECT_FALSE(KIVRsyncCompatLogHandlerGetWorking());
}

class KivdTransferCompatLogFileTest : public kiv_testing::TempDirTest {};

TEST_F(KivdTransferCompatLogFileTest, QuietDropsCategoriesButNotErrors) {
    const std::string path = tmp.file("compat.log");
    // The Screen outlives the logger's scope, so anything printed during teardown is caught as
    // well.
    Screen screen(0);
    {
        CompatLog log("name,stats", true, path);
        // The name category is switched on, so only quiet can be what drops this line.
        _KIV_RsyncCompatLog(0x100, 0, 0, "%s", "a name line");
        // A message with no category bits is an error: it passes quiet and goes to standard error.
        // The "%s" inside the argument has to come out as it stands, which shows that the finished
        // text is not formatted again.
        _KIV_RsyncCompatLog(0, 0, 0, "error %s", "100%s done");
        _KIV_RsyncCompatAnimationResult(0x400, 0, 0, "%s", "result");
    }
    screen.finish();
    EXPECT_EQ(screen.out, "");
    EXPECT_EQ(screen.err, "error 100%s done\n");
    const std::string logged = kiv_testing::TempDir::read(path);
    // The file puts the date, the time and the process number before each message, which the
    // terminal does not show. The time cannot be known in advance, so only its shape is matched.
    const std::regex line("\\d{4}/\\d{2}/\\d{2} \\d{2}:\\d{2}:\\d{2} \\[" + std::to_string(getpid()) +
                          "\\] error 100%s done\n");
    EXPECT_TRUE(std::regex_match(logged, line)) << logged;
}

// A log file that cannot be opened must not take the terminal's lines with it: the failures of the
// run still reach standard error, and the user is told the file is not written.
TEST_F(KivdTransferCompatLogFileTest, ALogFileThatCannotBeOpenedLeavesTheTerminalLinesAndSaysSo) {
    // Three ways for the open to fail: a missing parent folder, a path that is itself a folder,
    // and "-", which is refused as an invalid argument.
    const struct {
        std::string path;
        const char* reason;
    } cases[] = {
        {tmp.path() + "/missing-dir/compat.log", "No such file or directory"},
        {tmp.path(), "Is a directory"},
        {"-", "Invalid argument"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        Screen screen(0);
        EXPECT_FALSE(KIVRsyncCompatLogHandlerSetup(c.path.c_str(), false, KIVRsyncCompatibleLogInfoFlagsLoad("name"),
                                                   0, false, false));
        // Setup returned false but still installed the record. That is why printing goes on below
        // and why teardown is still needed.
        EXPECT_TRUE(KIVRsyncCompatLogHandlerGetWorking());
        // The two lines about the log file are not counted as error lines of the run.
        EXPECT_EQ(KIVRsyncCompatLogHandlerGetErrorLines(), 0U);
        _KIV_RsyncCompatLog(0x100, 0, 0, "%s", "a name line");
        _KIV_RsyncCompatLog(0, 0, 0, "%s", "\"f\" failed : Permission denied");
        KIVRsyncCompatLogHandlerTeardown();
        screen.finish();
        EXPECT_EQ(screen.out, "a name line\n");
        EXPECT_EQ(screen.err, "failed to open log-file " + c.path + ": " + c.reason +
                                  "\nIgnoring \"log file\" setting.\n\"f\" failed : Permission denied\n");
    }
}

TEST_F(KivdTransferCompatLogFileTest, CategoriesNeedAllTheirBitsAndAFurtherSetupReplacesTheFile) {
    const std::string first = tmp.file("first.log");
    const std::string second = tmp.file("second.log");
    Screen screen(0);
    ASSERT_TRUE(KIVRsyncCompatLogHandlerSetup(first.c_str(), false, KIVRsyncCompatibleLogInfoFlagsLoad("name"), 0,
                                              false, false));
    _KIV_RsyncCompatLog(0x100, 0, 0, "%s", "shown");
    // 0x500 asks for name and progress together. Only name is on, so the line is dropped, not
    // shown for its matching half.
    _KIV_RsyncCompatLog(0x500, 0, 0, "%s", "needs progress too");
    _KIV_RsyncCompatLog(0, 0x1, 0, "%s", "debug category");
    // A progress frame without a category is dropped, unlike an ordinary message without one,
    // which is printed as an error.
    _KIV_RsyncCompatAnimationProgress(true, 0, 0, 0, "%s", "uncategorised frame");
    // The record it replaces goes, its log file with it.
    ASSERT_TRUE(KIVRsyncCompatLogHandlerSetup(second.c_str(), false, KIVRsyncCompatibleLogInfoFlagsLoad("name"), 0,
                                              false, false));
    _KIV_RsyncCompatLog(0x100, 0, 0, "%s", "again");
    // The screen gets an empty line for this message; the file gets nothing.
    _KIV_RsyncCompatLog(0x100, 0, 0, "%s", "");
    KIVRsyncCompatLogHandlerTeardown();
    // With the record gone even an error message, which quiet would let through, prints nothing.
    _KIV_RsyncCompatLog(0, 0, 0, "%s", "after teardown");
    screen.finish();
    EXPECT_EQ(screen.out, "shown\nagain\n\n");
    EXPECT_EQ(screen.err, "");
    const std::string one = kiv_testing::TempDir::read(first);
    const std::string two = kiv_testing::TempDir::read(second);
    EXPECT_NE(one.find("] shown\n"), std::string::npos) << one;
    EXPECT_EQ(one.find("again"), std::string::npos) << one;
    EXPECT_NE(two.find("] again\n"), std::string::npos) << two;
    // An empty message is not written to the file.
    EXPECT_EQ(std::count(two.begin(), two.end(), '\n'), 1) << two;
}

TEST(KivdTransferOutFormatTest, EscapesAreExpandedOnceLeftToRight) {
    Screen screen(0);
    {
        // Out-format lines belong to the name category, so it must be on for anything to appear.
        CompatLog log("name");
        unsigned char checksum[] = {0x01, 0xab, 0xff};
        unsigned char items[12] = {0x80, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1};
        // The name itself contains "%p" and "%n", which must survive unexpanded. A byte count of
        // -1 prints as nothing, as does "%L" for something that is not a link. The checksum
        // becomes lower-case hex, mode 0754 becomes "rwxr-xr--", and "%%", the unknown "%x" and
        // the lone "%" at the end stay as written.
        KivdTransferUtility::logOutFormat("%n|%p|%%|%l|%b|%L|%C|%B|%U|%G|%o|%u|%i|%x|%", "send", "alice", "a%pb%n",
                                          "", 12, -1, false, false, false, false, 0754, 1001, 20, 0, checksum, 3,
                                          items);
        // A null checksum with length 0 and a null change block are accepted. "%C" then prints
        // nothing, which leaves two spaces between "target" and 7.
        KivdTransferUtility::logOutFormat("%L %C %b %%n", "", "", "name", "target", 0, 7, false, true, false, false,
                                          0, 0, 0, 0, nullptr, 0, nullptr);
        KivdTransferUtility::logOutFormat("no escapes 100%", "", "", "n", "", 0, 0, false, false, false, false, 0, 0,
                                          0, 0, checksum, 0, nullptr);
    }
    {
        // Here the logger works but the name category is off, so the formatted line must not
        // appear.
        CompatLog log("copy");
        KivdTransferUtility::logOutFormat("%n", "", "", "hidden", "", 0, 0, false, false, false, false, 0, 0, 0, 0,
                                          nullptr, 0, nullptr);
    }
    screen.finish();
    const std::string pid = std::to_string(getpid());
    EXPECT_EQ(screen.out, "a%pb%n|" + pid + "|%%|12|||01abff|rwxr-xr--|1001|20|send|alice|<f+++++++++|%x|%\n" +
                              "-> target  7 %name\n" + "no escapes 100%\n");
}

TEST(KivdTransferOutFormatTest, TimesAreLocalWithTheirSeparators) {
    setenv("TZ", "UTC0", 1);
    // The C library takes up the new TZ value at tzset, so each change of the variable is followed
    // by one.
    tzset();
    Screen screen(0);
    {
        CompatLog log("name");
        KivdTransferUtility::logOutFormat("%M|%t", "", "", "", "", 0, 0, false, false, false, false, 0, 0, 0,
                                          1700000000, nullptr, 0, nullptr);
    }
    screen.finish();
    unsetenv("TZ");
    tzset();
    // "%M" prints the given modification time with a dash between date and time: 1700000000 is
    // 2023/11/14-22:13:20 in UTC. "%t" is the current time with a space there, so only its shape
    // can be checked.
    EXPECT_TRUE(std::regex_match(screen.out, std::regex("2023/11/14-22:13:20\\|\\d{4}/\\d\\d/\\d\\d \\d\\d:\\d\\d:\\d\\d\n")))
        << screen.out;
}

// Both flags start as false, so a true one after the call was set by it.
struct ScpRun {
    std::string out;
    bool resultPrinted = false;
    bool linePrinted = false;
};

// Draws one frame on a pretend terminal of the given width, where 0 stands for no terminal. The
// start position and the ignored bytes are 0, so the rate is current divided by the elapsed
// seconds. The allowance is in microseconds.
ScpRun scpLine(int width, const std::string& name, long long total, long long current, bool first, bool finished,
               long long elapsedSeconds, long long allowance = 0) {
    const timeval start = at(1000);
    const timeval now = at(1000 + elapsedSeconds);
    ScpRun run;
    Screen screen(width);
    KivdTransferUtility::performAnimationScpStyle(&now, &start, allowance, name, total, 0, 0, current, first, finished,
                                                  run.resultPrinted, run.linePrinted);
    screen.finish();
    run.out = screen.out;
    return run;
}

// Amounts and rates use different units: 1024 bytes is 1.00KB as an amount, divided by 1024, but
// 1.02KB/s as a rate, divided by 1000. The 1024 bytes still to go at that rate give 00:01.
TEST(KivdTransferProgressTest, SystemLineFieldsAndWidths) {
    // Below 48 columns no name field.
    ScpRun run = scpLine(47, "file.bin", 2048, 1024, false, false, 1);
    // An intermediate frame rewrites the line; stopping the animation ends it.
    EXPECT_EQ(run.out, "\r 50%      1.00KB      1.02KB/s      00:01 ETA\n");
    EXPECT_TRUE(run.linePrinted);
    EXPECT_FALSE(run.resultPrinted);

    run = scpLine(60, "file.bin", 2048, 0, true, false, 0);
    // A first frame opens a new line; the name field is 60 - 47 columns.
    EXPECT_EQ(run.out, std::string("file.bin     ") + "   0%       0.00B       0.00B/s      --:-- ETA\n");

    // Not a terminal: nothing at all.
    run = scpLine(0, "file.bin", 2048, 1024, false, false, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_FALSE(run.linePrinted);

    // A name longer than its field is shortened so the line fits.
    run = scpLine(60, std::string(40, 'a') + "tail", 100, 50, false, false, 1);
    // The field has 13 columns, and the name fills 10 of them: three dots and its last seven
    // characters, so the end of a long name stays visible.
    EXPECT_EQ(run.out, "\r...aaatail     50%      50.00B      50.00B/s      00:01 ETA\n");
    // 13 columns of name and 46 of figures make 59, one short of the terminal's 60; the other two
    // characters are the carriage return and the newline.
    EXPECT_EQ(run.out.size(), 59u + 2);
}

TEST(KivdTransferProgressTest, SystemLineTimes) {
    // Intermediate: an estimate; beyond 863999 seconds the cap.
    EXPECT_EQ(scpLine(47, "", 10000000, 10, false, false, 10).out, "\r  0%      10.00B       1.00B/s   23:59:59 ETA\n");
    // 10 bytes in 10 seconds is 1 byte per second, so the 3600 bytes left take exactly one hour.
    EXPECT_EQ(scpLine(47, "", 3600 + 10, 10, false, false, 10).out, "\r  0%      10.00B       1.00B/s   01:00:00 ETA\n");
    // More bytes than the total are shown as they are, 200%, but nothing sensible remains to be
    // estimated.
    EXPECT_EQ(scpLine(47, "", 100, 200, false, false, 1).out, "\r200%     200.00B     200.00B/s      --:-- ETA\n");
    // Final: the elapsed time without the suffix, and "--.--" below the allowance.
    ScpRun run = scpLine(47, "", 100, 100, false, true, 75);
    // 100 bytes in 75 seconds show as 1.00B/s because the rate is a whole-number division. Four
    // spaces stand where " ETA" would be, so the final line covers the frame before it.
    EXPECT_EQ(run.out, "100%     100.00B       1.00B/s      01:15    \n");
    EXPECT_TRUE(run.resultPrinted);
    // One second is less than the allowance of 5000000 microseconds, so the rate is left out while
    // the elapsed time is still shown.
    run = scpLine(47, "", 100, 100, false, true, 1, 5000000);
    EXPECT_EQ(run.out, "100%     100.00B      --.--B/s      00:01    \n");
    // Nothing to measure against: the share of an empty file.
    EXPECT_EQ(scpLine(47, "", 0, 0, false, true, 1).out.substr(0, 4), "100%");
    // Five bytes of a total of zero have no percentage, unlike zero of zero, which counts as
    // complete.
    EXPECT_EQ(scpLine(47, "", 0, 5, false, false, 1).out.substr(0, 5), "\r --%");
}

struct CompatRun {
    std::string out;
    bool resultPrinted = false;
    bool linePrinted = false;
};

// Counterpart of scpLine for the compatible per-file line. It needs a logger with the given info
// words, and the terminal is fixed at 80 columns.
CompatRun progress1(const char* words, int mode, long long total, long long current, bool first, bool finished,
                    long long elapsedSeconds, long long allowance = 0) {
    const timeval start = at(500);
    const timeval now = at(500 + elapsedSeconds);
    CompatRun run;
    Screen screen(80);
    {
        CompatLog log(words);
        KivdTransferUtility::performAnimationProgress1(mode, &now, &start, allowance, total, 0, 0, current, first,
                                                       finished, run.resultPrinted, run.linePrinted);
    }
    screen.finish();
    run.out = screen.out;
    return run;
}

TEST(KivdTransferProgressTest, CompatiblePerFileLine) {
    // In human-readable mode this line counts in thousands for the amount too, so 1000 bytes is
    // 1.00K, where the system's own line divides amounts by 1024.
    CompatRun run = progress1("progress", 7, 2000, 1000, false, false, 1);
    EXPECT_EQ(run.out, "\r          1.00K  50%      1.00KB/s    0:00:01\n");
    EXPECT_TRUE(run.linePrinted);
    // When first and finished are both set, first wins: the frame shows zero time and does not
    // count as the result.
    run = progress1("progress", 7, 2000, 0, true, true, 0);
    EXPECT_EQ(run.out, "           0.00   0%       0.00B/s    0:00:00\n");
    EXPECT_FALSE(run.resultPrinted);
    // 9999990 bytes at 1 byte per second is far beyond the cap, so the time stops at 23:59:59.
    run = progress1("progress", 7, 10000000, 10, false, false, 10);
    EXPECT_EQ(run.out, "\r          10.00   0%       1.00B/s   23:59:59\n");
    run = progress1("progress", 7, 100, 100, false, true, 3, 10000000);
    EXPECT_EQ(run.out, "         100.00 100%      --.--B/s    0:00:03\n");
    EXPECT_TRUE(run.resultPrinted);
    // The line needs its category.
    run = progress1("name", 7, 100, 50, false, false, 1);
    EXPECT_EQ(run.out, "");
    // The flag is set although the missing category kept the text back, so linePrinted does not
    // prove that something reached the screen.
    EXPECT_TRUE(run.linePrinted);
}

TEST(KivdTransferProgressTest, GroupedCountsFollowTheLocale) {
    // The name is copied at once because a later setlocale call may overwrite the string it
    // returned.
    const std::string saved = std::setlocale(LC_NUMERIC, nullptr);
    // A failed setlocale leaves the locale unchanged, so skipping here has nothing to restore.
    if (std::setlocale(LC_NUMERIC, "en_US.UTF-8") == nullptr) {
        GTEST_SKIP() << "en_US.UTF-8 is not installed";
    }
    const CompatRun run = progress1("progress", 1, 2469134, 1234567, false, false, 1);
    // Restored before the comparison, so the process-wide locale does not reach later tests. Only
    // the byte count is grouped; the rate keeps its short form.
    std::setlocale(LC_NUMERIC, saved.c_str());
    EXPECT_EQ(run.out, "\r                 1,234,567  50%      1.23MB/s    0:00:01\n");
}

TEST(KivdTransferProgressTest, CompatibleWholeTransferLine) {
    const timeval start = at(100);
    const timeval now = at(102);
    struct Case {
        long long expectedBytes, bytesAtStart, expectedFiles;
        bool totalsKnown;
        long long bytesDone, bytesThisRun, filesDone;
        bool first, finished;
        std::string line;
    };
    // In the first case 2000 of 4000 bytes is 50%. The rate counts only this run's 1000 bytes over
    // 2 seconds, 500 per second, so the other 2000 need 4 seconds. With no bytes expected the
    // share comes from files, 1 of 4, and no time can be given. Unknown totals hide both share and
    // time but not the rate. A first frame shows zero time, and a final one shows the 2 seconds
    // elapsed.
    const std::vector<Case> cases = {
        {4000, 1000, 4, true, 2000, 1000, 2, false, false, "\r          2.00K  50%     500.00B/s    0:00:04\n"},
        {0, 0, 4, true, 0, 0, 1, false, false, "\r           0.00  25%       0.00B/s    -:--:--\n"},
        {4000, 0, 4, false, 2000, 2000, 2, false, false, "\r          2.00K  --%      1.00KB/s    -:--:--\n"},
        {4000, 0, 4, true, 0, 0, 0, true, false, "           0.00   0%       0.00B/s    0:00:00\n"},
        {4000, 0, 4, true, 4000, 4000, 4, false, true, "          4.00K 100%      2.00KB/s    0:00:02\n"},
    };
    for (const Case& c : cases) {
        bool resultPrinted = false;
        bool linePrinted = false;
        Screen screen(80);
        {
            CompatLog log("progress2");
            KivdTransferUtility::performAnimationProgress2(7, &now, &start, 0, c.expectedBytes, c.bytesAtStart,
                                                           c.expectedFiles, c.totalsKnown, c.bytesDone,
                                                           c.bytesThisRun, c.filesDone, c.first, c.finished,
                                                           resultPrinted, linePrinted);
        }
        screen.finish();
        EXPECT_EQ(screen.out, c.line);
        // Only a final frame that is not also the first counts as the printed result.
        EXPECT_EQ(resultPrinted, c.finished && !c.first);
    }
    bool resultPrinted = false;
    bool linePrinted = false;
    // With no current time the call leaves linePrinted false, so the caller does not take a line
    // as begun.
    KivdTransferUtility::performAnimationProgress2(7, nullptr, &start, 0, 1, 0, 1, true, 0, 0, 0, true, false,
                                                   resultPrinted, linePrinted);
    EXPECT_FALSE(linePrinted);
}

TEST(KivdtResponderStatisticsTest, PrintsCountersAndCopiesThem) {
    _kiv::driver::transfer::KivdtResponderStatistics statistics;
    // Each counter gets a different value, so a getter, copy or printed field that mixes two of
    // them up shows at once.
    statistics.setNumberOfFilesEndReceived(1);
    statistics.setNumberOfFilesWritten(2);
    statistics.setNumberOfFilesCompleted(3);
    statistics.setNumberOfDirectoriesCompleted(4);
    statistics.setNumberOfFilesRejected(5);
    statistics.setNumberOfFilesInError(6);
    statistics.setPayloadBytes(7);

    _kiv::driver::transfer::KivdtResponderStatistics copy;
    statistics.query(copy);
    EXPECT_EQ(copy.getNumberOfFilesEndReceived(), 1u);
    EXPECT_EQ(copy.getNumberOfFilesWritten(), 2u);
    EXPECT_EQ(copy.getNumberOfFilesCompleted(), 3u);
    EXPECT_EQ(copy.getNumberOfDirectoriesCompleted(), 4u);
    EXPECT_EQ(copy.getNumberOfFilesRejected(), 5u);
    EXPECT_EQ(copy.getNumberOfFilesInError(), 6u);
    EXPECT_EQ(copy.getPayloadBytes(), 7u);

    // The output is caught at file descriptor 1, and the copy is printed, not the source, so this
    // also covers what query carried over.
    kiv_testing::CaptureFd out(1);
    copy.printToStd();
    const std::string text = out.finish();
    const std::vector<std::string> starts = {"Responder statistics : conv 0 usec/0 times, inv 0 usec/0 times\n",
                                             "Transfer responder statistics : files 1/2/3/5/6\n",
                                             "FileResponder ",
                                             "FileDigestCalculatorStatistics ",
                                             "FileFinder ",
                                             "FileSyncRequesterStatistics ",
                                             "FileSyncDeleterStatistics ",
                                             "DataChunkReceiver ",
                                             "DataChunkWriter "};
    size_t position = 0;
    for (const std::string& start : starts) {
        const size_t found = text.find(start, position);
        // Each expected start must lie exactly where the previous line ended, so an extra line or
        // a changed order fails, not just a missing one.
        ASSERT_EQ(found, position) << text;
        position = text.find('\n', found) + 1;
    }
    // Nothing may follow the last expected line. If that line lacked its newline, npos + 1 would
    // wrap to 0 and this would fail.
    EXPECT_EQ(position, text.size());
}

// A link's target against the tree it lies in: the text, and the links the way passes through.
TEST(KivdTransferUtilityTest, LinkTargetsStayInsideTheTreeAllTheWay) {
    kiv_testing::TempDir tmp;
    const std::string root = tmp.file("root");
    tmp.write("root/top", "top\n");
    tmp.write("root/d/f", "f\n");
    tmp.write("outside.txt", "secret\n");
    // "x" leads back to the root itself and "d/up" leads from d to the root, so walking through
    // them goes less deep than the text suggests. "abs" leaves the tree, and the last two links
    // point at each other.
    ASSERT_EQ(::symlink(".", (root + "/x").c_str()), 0);
    ASSERT_EQ(::symlink("..", (root + "/d/up").c_str()), 0);
    ASSERT_EQ(::symlink("/etc", (root + "/abs").c_str()), 0);
    ASSERT_EQ(::symlink("loop2", (root + "/loop1").c_str()), 0);
    ASSERT_EQ(::symlink("loop1", (root + "/loop2").c_str()), 0);
    // "x/x/x/../../../outside.txt" balances as text, but every x stays at the root, so the first
    // ".." already leaves. "up/../outside.txt" read from d leaves in the same way, as up is the
    // root. A missing name counts as one ordinary step down, and so does a loop: after loop1 one
    // ".." returns to the root and the second leaves. A starting folder above the root is refused
    // even when the target lies inside.
    const struct {
        std::string folder;
        std::string target;
        bool inside;
    } cases[] = {
        {root, "top", true},
        {root, ".", true},
        {root, "x/x/top", true},
        {root, "x/x/x/../../../outside.txt", false},
        {root, "../outside.txt", false},
        {root, "d/../top", true},
        {root + "/d", "../top", true},
        {root + "/d", "up/../outside.txt", false},
        {root + "/d", "up/top", true},
        {root, "abs/passwd", false},
        {root, "/etc/passwd", false},
        // A loop opens nothing: what follows it is taken as it stands.
        {root, "loop1", true},
        {root, "loop1/top", true},
        {root, "loop1/../../outside.txt", false},
        {root, "missing/../top", true},
        {tmp.path(), "root/top", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(KivdTransferUtility::linkTargetStaysInside(root, c.folder, c.target),
                  c.inside)
            << c.folder << " " << c.target;
    }
}

// Climbing back up after going down is unsafe by the text alone, wherever the names lead.
TEST(KivdTransferUtilityTest, LinkTargetsThatClimbAfterDescending) {
    // Any name before a ".." makes it a climb, and a "." counts as such a name, while the empty
    // parts of "a//..//x" change nothing. Leading ".." names do not excuse a later one, as
    // "../a/../x" shows, and "a/b/.." climbs even with nothing after it.
    const struct {
        const char* target;
        bool climbs;
    } cases[] = {
        {"x", false},         {"../x", false},           {"../../a/b", false}, {"..", false},
        {"../.", false},      {"./x", false},            {"./../x", true},     {"a/../x", true},
        {"a/./../x", true},   {"a/a/a/../../../x", true}, {"a//..//x", true},   {"../a/../x", true},
        {"a/b/..", true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(KivdTransferUtility::linkTargetClimbsAfterDescending(c.target), c.climbs) << c.target;
    }
}

}  // namespace
