/*
 * Drives the file appender through its C functions against real files, a pipe, a pseudo-terminal
 * and forked children, then compares file contents, inodes, struct fields and the registry with
 * what is expected. Date rolling reads its time from one global that the tests set by hand,
 * through a clock the fixture installs before a test and takes out after it. In the date tests the
 * file's modification time is set before the pattern, because the first period is taken from it.
 * Smart pointers own the appenders, so the end of a scope, or a reset, also tests closing and
 * leaving the registry.
 */
#include "foundation/log/luzo_file_appender.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "foundation/cutil/luzo_umask.h"
#include "testing/capture_output.h"
#include "testing/foundation/cutil/luzo_stop_test_support.h"
#include "testing/kiv_fork.h"
#include "testing/temp_dir.h"

namespace {

// Nothing sets this back between tests, so a test that logs under a date pattern gives it a value
// first. It steers rolling only: writes still stamp files with the system's time.
int64_t g_now = 0;
int64_t fixedClock() { return g_now; }

// The order matters: disposing closes the file and leaves the registry but does not release the
// struct, so the free must come after it. A null pointer never gets here, as unique_ptr skips its
// deleter then.
struct AppenderDeleter {
    void operator()(LUZOFileAppender* a) const {
        LUZOFileAppenderDispose(a);
        free(a);
    }
};
using Appender = std::unique_ptr<LUZOFileAppender, AppenderDeleter>;

// Uses lstat, so a name counts as present even when it is a link whose target is gone.
bool exists(const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

// Follows links, and answers 0 when the file cannot be looked at. Comparing the number before and
// after a roll tells a file emptied in place (same inode) from one renamed away and made anew.
ino_t inode(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

// Returns void because ASSERT_EQ needs it. A failed assertion leaves this helper only; the calling
// test goes on.
void setModified(const std::string& path, int64_t seconds) {
    struct timeval times[2] = {{static_cast<time_t>(seconds), 0}, {static_cast<time_t>(seconds), 0}};
    ASSERT_EQ(utimes(path.c_str(), times), 0);
}

// Local time to seconds in the zone the test has set.
int64_t local(int year, int month, int day, int hour = 0, int minute = 0, int second = 0) {
    struct tm t = {};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_sec = second;
    // With -1, mktime works out for itself whether daylight saving holds at that moment. A fixed 0
    // would shift summer times by an hour in a zone that has it.
    t.tm_isdst = -1;
    return static_cast<int64_t>(mktime(&t));
}

class FileAppenderTest : public kiv_testing::TempDirTest {
protected:
    void SetUp() override {
        // The zone is set anew for each test, so one that picks another zone need not put it back.
        // tzset makes the C library take up the changed variable.
        setenv("TZ", "UTC0", 1);
        tzset();
        LUZOFileAppenderSetClock(fixedClock);
        // The extra umask belongs to the whole process. It is cleared before and after, so a test
        // that stops early cannot change the file modes of the next.
        Luzo_umask_clear_extras();
    }
    void TearDown() override {
        LUZOFileAppenderSetClock(nullptr);
        Luzo_umask_clear_extras();
    }
    // Inside the fixture's tests this name hides the system call, which is why they write ::read
    // when they mean a descriptor.
    std::string read(const std::string& path) const { return kiv_testing::TempDir::read(path); }
};

TEST_F(FileAppenderTest, SizeRollingKeepsNumberedBackups) {
    struct Case {
        const char* name;
        int32_t backups;
        std::vector<std::pair<std::string, std::string>> before;  // suffix, content
        std::vector<std::pair<std::string, std::string>> after;   // suffix, content ("" suffix = the file)
        std::vector<std::string> absent;
    } cases[] = {
        {"only the file", 3, {{"", "AAAAAAAAAA\n"}}, {{"", "new\n"}, {".1", "AAAAAAAAAA\n"}}, {".2", ".3"}},
        {"file and .1",
         3,
         {{"", "AAAAAAAAAA\n"}, {".1", "one"}},
         {{"", "new\n"}, {".1", "AAAAAAAAAA\n"}, {".2", "one"}},
         {".3"}},
        {"all backups present",
         3,
         {{"", "AAAAAAAAAA\n"}, {".1", "one"}, {".2", "two"}, {".3", "three"}},
         {{"", "new\n"}, {".1", "AAAAAAAAAA\n"}, {".2", "one"}, {".3", "two"}},
         {".4"}},
        {"no backups truncates in place", 0, {{"", "AAAAAAAAAA\n"}}, {{"", "new\n"}}, {".1"}},
        {"below the limit", 3, {{"", "AAAAAAAA\n"}}, {{"", "AAAAAAAA\nnew\n"}}, {".1"}},
    };
    for (bool shared : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (shared ? " (shared)" : ""));
            // A directory for each case, so that a backup left by an earlier one cannot satisfy or
            // spoil the checks for present and absent files.
            kiv_testing::TempDir dir;
            std::string path = dir.file("app.log");
            for (const auto& [suffix, content] : c.before) dir.write("app.log" + suffix, content);
            ino_t before = inode(path);
            Appender a(LUZOFileAppenderNew(path.c_str(), 0, 0, 1, shared));
            ASSERT_TRUE(a);
            LUZOFileAppenderSetRollingInFileSize(a.get(), 10, c.backups);
            LUZOFileAppenderLog(a.get(), "new\n");
            for (const auto& [suffix, content] : c.after) EXPECT_EQ(read(path + suffix), content) << suffix;
            for (const auto& suffix : c.absent) EXPECT_FALSE(exists(path + suffix)) << suffix;
            // Other processes may hold a shared log open. Were it renamed, they would go on
            // writing into the backup, so its content is copied out and the same inode emptied.
            if (shared) {
                EXPECT_EQ(inode(path), before) << "a shared log keeps its inode";
            }
        }
    }
}

// What a run writes is known by identity: the file held open, a deferred one by the file at its
// path, and after rolling the new file, not the renamed backup nor another file of the same name.
TEST_F(FileAppenderTest, WrittenFilesAreListedByIdentity) {
    const auto listed = [](const std::string& path) {
        struct stat st;
        if (lstat(path.c_str(), &st) != 0) return false;
        // Asked with no room, the function just counts. Since the count returned may exceed the
        // room given, the loop below is bounded by the vector's size as well as by n.
        std::vector<LUZOFileIdentity> ids(LUZOFileAppenderListWrittenFiles(nullptr, 0) + 8);
        const size_t n = LUZOFileAppenderListWrittenFiles(ids.data(), ids.size());
        for (size_t i = 0; i < n && i < ids.size(); ++i) {
            if (ids[i].device == st.st_dev && ids[i].inode == st.st_ino) return true;
        }
        return false;
    };
    const std::string held = tmp.file("held.log");
    const std::string deferred = tmp.file("deferred.log");
    tmp.write("deferred.log", "old\n");
    tmp.write("other.log", "x\n");
    Appender a(LUZOFileAppenderNew(held.c_str(), 0, 0, 1, 0));
    Appender b(LUZOFileAppenderNew(deferred.c_str(), 0, 1, 1, 0));
    Appender out(LUZOFileAppenderNew("-", 0, 0, 1, 0));
    ASSERT_TRUE(a && b && out);
    LUZOFileAppenderLog(a.get(), "line\n");
    EXPECT_TRUE(listed(held));
    EXPECT_TRUE(listed(deferred));
    EXPECT_FALSE(listed(tmp.file("other.log")));
    // Rolled: the file now written is the new one.
    LUZOFileAppenderSetRollingInFileSize(a.get(), 4, 1);
    // The 5 bytes of "line\n" are past the limit of 4, so the roll comes before this write. The
    // old inode is now at held.log.1, and listing it would mean the identity was not taken again
    // after the roll.
    LUZOFileAppenderLog(a.get(), "more\n");
    EXPECT_TRUE(listed(held));
    EXPECT_FALSE(listed(held + ".1"));
    a.reset();
    EXPECT_FALSE(listed(held));
}

// The identity kept for an open file must answer as a look at the file itself would, after
// every step that gives the appender another file, even under the same descriptor number.
TEST_F(FileAppenderTest, AKeptIdentityAnswersAsALookAtTheFileWouldAfterEachStep) {
    const auto listedIds = [] {
        std::vector<LUZOFileIdentity> ids(LUZOFileAppenderListWrittenFiles(nullptr, 0) + 8);
        // Cuts the vector down to the entries filled in. The spare ones are zeroed and are no
        // file's identity.
        ids.resize(std::min(ids.size(), LUZOFileAppenderListWrittenFiles(ids.data(), ids.size())));
        return ids;
    };
    const auto has = [](const std::vector<LUZOFileIdentity>& ids, const struct stat& st) {
        for (const auto& id : ids) {
            if (id.device == st.st_dev && id.inode == st.st_ino) return true;
        }
        return false;
    };
    const std::string path = tmp.file("kept.log");
    const std::string other = tmp.file("other.log");
    Appender a(LUZOFileAppenderNew(path.c_str(), 0, 1, 1, 0));
    ASSERT_TRUE(a);
    // What fstat of the descriptor, or lstat of the path before the first line, gives.
    const auto expected = [&](struct stat& st) {
        return a->descriptor >= 0 ? fstat(a->descriptor, &st) == 0 : lstat(path.c_str(), &st) == 0;
    };
    struct Step {
        const char* name;
        std::function<void()> run;
    };
    // The steps run in order on one appender, each starting from what the one before it left, so
    // their order is part of the test.
    const std::vector<Step> steps = {
        {"deferred, nothing at the path", [] {}},
        {"deferred, a file made at the path", [&] { tmp.write("kept.log", "old\n"); }},
        {"deferred, the file at the path replaced", [&] {
             tmp.write("other.log", "x\n");
             ASSERT_EQ(rename(other.c_str(), path.c_str()), 0);
         }},
        {"opened by the first line", [&] { LUZOFileAppenderLog(a.get(), "line\n"); }},
        {"the path replaced under the open file", [&] {
             tmp.write("other.log", "y\n");
             ASSERT_EQ(rename(other.c_str(), path.c_str()), 0);
         }},
        {"rotated by size", [&] {
             LUZOFileAppenderSetRollingInFileSize(a.get(), 4, 1);
             LUZOFileAppenderLog(a.get(), "more\n");
         }},
        {"rotated again", [&] { LUZOFileAppenderLog(a.get(), "again\n"); }},
        {"reopened after a roll that could not shift", [&] {
             LUZOFileAppenderSetRollingInFileSize(a.get(), 4, 0);
             LUZOFileAppenderLog(a.get(), "once more\n");
         }},
        {"handed another file under the same descriptor number", [&] {
             LUZOFileAppenderClearRolling(a.get());
             const int old = a->descriptor;
             ASSERT_EQ(close(old), 0);
             const int fd = ::open(other.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
             ASSERT_GE(fd, 0);
             LUZOFileAppenderSetDescriptor(a.get(), fd);
             EXPECT_EQ(fd, old) << "the number was expected to be reused";
         }},
    };
    std::vector<struct stat> seen;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        step.run();
        const auto ids = listedIds();
        struct stat now {};
        const bool there = expected(now);
        if (there) {
            EXPECT_TRUE(has(ids, now));
        }
        for (const struct stat& earlier : seen) {
            // A file system may give a freed inode number to a new file. An earlier identity equal
            // to the present one is therefore not taken for a stale entry.
            if (!there || earlier.st_ino != now.st_ino || earlier.st_dev != now.st_dev) {
                EXPECT_FALSE(has(ids, earlier)) << "an earlier file is still listed";
            }
        }
        if (there) {
            seen.push_back(now);
        }
    }
    // Closed: nothing of it is listed any more.
    a.reset();
    const auto ids = listedIds();
    for (const struct stat& earlier : seen) EXPECT_FALSE(has(ids, earlier));
}

// Two appenders on one path have separate open descriptions and so stand in for two processes. The
// size has to be read from the file itself: the first has written 11 bytes, yet must not roll when
// it finds just the 6 of "other\n". Its next line must also go to the current end, at offset 6;
// written at its own old offset of 11, it would leave 5 zero bytes in between.
TEST_F(FileAppenderTest, SharedSizeRollingLeavesOtherWritersOnTheSameFile) {
    std::string path = tmp.write("app.log", "");
    Appender mine(LUZOFileAppenderNew(path.c_str(), 0, 0, 1, 1));
    Appender other(LUZOFileAppenderNew(path.c_str(), 0, 0, 1, 1));
    LUZOFileAppenderSetRollingInFileSize(mine.get(), 10, 2);
    LUZOFileAppenderSetRollingInFileSize(other.get(), 10, 2);
    LUZOFileAppenderLog(mine.get(), "0123456789\n");
    LUZOFileAppenderLog(other.get(), "other\n");  // rolls: the file is at the limit
    LUZOFileAppenderLog(mine.get(), "mine\n");    // below the limit again: no second roll
    EXPECT_EQ(read(path), "other\nmine\n");
    EXPECT_EQ(read(path + ".1"), "0123456789\n");
    EXPECT_FALSE(exists(path + ".2"));
}

// The size may change while a writer waits for the lock, so it has to be looked at again once the
// lock is held. Here the writer first sees 11 bytes and waits; by the time it gets the lock the
// file is empty. Rolling on the old figure would push the good backup to .2 and put an empty file
// at .1.
TEST_F(FileAppenderTest, SharedSizeRollingDoesNotRollAgainWhatAnotherProcessJustRolled) {
    std::string path = tmp.write("app.log", "0123456789\n");
    Appender a(LUZOFileAppenderNew(path.c_str(), 0, 0, 1, 1));
    LUZOFileAppenderSetRollingInFileSize(a.get(), 10, 2);
    // Another process holds the exclusive lock while it rolls.
    int other = open(path.c_str(), O_WRONLY);
    ASSERT_EQ(flock(other, LOCK_EX), 0);
    std::thread writer([&] { LUZOFileAppenderLog(a.get(), "late\n"); });
    // Gives the writer time to reach the lock. If it is slower than that, it finds the file
    // already emptied and the checks still hold, so the delay cannot cause a false failure.
    usleep(100 * 1000);
    tmp.write("app.log.1", "0123456789\n");
    ASSERT_EQ(ftruncate(other, 0), 0);
    flock(other, LOCK_UN);
    writer.join();
    close(other);
    EXPECT_EQ(read(path + ".1"), "0123456789\n");
    EXPECT_FALSE(exists(path + ".2"));
    EXPECT_EQ(read(path), "late\n");
}

// Both appenders start in March and are due on 1 April. The first copies "march\n" out and empties
// the file. The second still believes a roll is due, and if it copied too, it would replace the
// March backup with "a\n". It has to leave the copy alone and just move its own next time on to 1
// May.
TEST_F(FileAppenderTest, SharedDateRollingLeavesTheCopyOfTheFirstProcessAlone) {
    std::string path = tmp.write("app.log", "march\n");
    setModified(path, local(2024, 3, 10));
    Appender first(LUZOFileAppenderNew(path.c_str(), 0, 0, 1, 1));
    Appender second(LUZOFileAppenderNew(path.c_str(), 0, 0, 1, 1));
    LUZOFileAppenderSetRollingInDatePattern(first.get(), "yyyy-MM");
    LUZOFileAppenderSetRollingInDatePattern(second.get(), "yyyy-MM");
    g_now = local(2024, 4, 2);
    LUZOFileAppenderLog(first.get(), "a\n");
    LUZOFileAppenderLog(second.get(), "b\n");
    EXPECT_EQ(read(path + ".2024-03"), "march\n");
    EXPECT_EQ(read(path), "a\nb\n");
    EXPECT_EQ(second->nextRollingTime, local(2024, 5, 1));
}

// The count of parts in the pattern picks the period, not the case of the letters: "yyyy-mm" means
// months, and minutes need all five parts. The rows also cross a year end and reach 29 February in
// a leap year.
TEST_F(FileAppenderTest, DatePatternsChooseThePeriodWithoutRegardToCase) {
    struct Case {
        const char* pattern;
        int64_t modified;
        int64_t stillSame;  // a time within the same period: no roll
        int64_t next;       // the start of the next period: roll
        const char* label;
    } cases[] = {
        {"yyyy-mm", local(2024, 3, 20, 9), local(2024, 3, 31, 23, 59, 59), local(2024, 4, 1), "2024-03"},
        {"yyyy-MM", local(2024, 12, 5), local(2024, 12, 31, 23), local(2025, 1, 1), "2024-12"},
        {"YYYY-MM-DD", local(2024, 2, 28, 13), local(2024, 2, 28, 23, 59), local(2024, 2, 29), "2024-02-28"},
        {"yyyy-MM-dd-HH", local(2024, 3, 15, 10, 20), local(2024, 3, 15, 10, 59, 59), local(2024, 3, 15, 11),
         "2024-03-15-10"},
        {"yyyy-MM-dd-HH-mm", local(2024, 3, 15, 10, 20, 30), local(2024, 3, 15, 10, 20, 59),
         local(2024, 3, 15, 10, 21), "2024-03-15-10-20"},
    };
    for (bool shared : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.pattern) + (shared ? " (shared)" : ""));
            kiv_testing::TempDir dir;
            std::string path = dir.write("app.log", "old\n");
            setModified(path, c.modified);
            ino_t before = inode(path);
            Appender a(LUZOFileAppenderNew(path.c_str(), 0, 0, 1, shared));
            LUZOFileAppenderSetRollingInDatePattern(a.get(), c.pattern);
            ASSERT_EQ(a->rollingKind, 2);
            g_now = c.stillSame;
            // This write gives the file today's real modification time. The backup checked below
            // still carries the label of the old period, so that label must come from the period
            // the appender keeps and not from a second look at the file.
            LUZOFileAppenderLog(a.get(), "same\n");
            EXPECT_EQ(read(path), "old\nsame\n");
            g_now = c.next;
            LUZOFileAppenderLog(a.get(), "new\n");
            EXPECT_EQ(read(path), "new\n");
            EXPECT_EQ(read(path + "." + c.label), "old\nsame\n");
            if (shared) {
                EXPECT_EQ(inode(path), before);
            }
            // One second into the new period nothing may roll, which shows that the roll moved the
            // next rolling time forward.
            g_now = c.next + 1;
            LUZOFileAppenderLog(a.get(), "later\n");
            EXPECT_EQ(read(path), "new\nlater\n");
        }
    }
}

// The first roll names its backup after the file's own month, March, though it happens in the
// middle of April. The period after it comes from the clock, so the next roll is due on 1 May and
// gives .2024-04.
TEST_F(FileAppenderTest, MonthlyLogReopenedLaterRollsIntoItsOwnMonthAtTheFirstCheck) {
    std::string path = tmp.write("app.log", "march\n");
    setModified(path, local(2024, 3, 10));
    g_now = local(2024, 4, 15);
    Appender a(LUZOFileAppenderNew(path.c_str(), 0, 0, 1, 0));
    LUZOFileAppenderSetRollingInDatePattern(a.get(), "yyyy-MM");
    LUZOFileAppenderLog(a.get(), "april\n");
    EXPECT_EQ(read(path + ".2024-03"), "march\n");
    g_now = local(2024, 5, 1);
    LUZOFileAppenderLog(a.get(), "may\n");
    EXPECT_EQ(read(path + ".2024-04"), "april\n");
    EXPECT_EQ(read(path), "may\n");
}

// The end of a day has to be worked out by the calendar. Midnight plus 86400 seconds is 23:00 on
// the same day here, so the line logged at 23:30 would roll half an hour after that wrong
// boundary. The true distance between the two midnights is 90000 seconds.
TEST_F(FileAppenderTest, DailyRollingSurvivesTheLongDayOfADaylightSavingChange) {
    setenv("TZ", "EST5EDT,M3.2.0,M11.1.0", 1);
    tzset();
    // 2024-11-03 has 25 hours in this zone.
    std::string path = tmp.write("app.log", "old\n");
    setModified(path, local(2024, 11, 3, 12));
    Appender a(LUZOFileAppenderNew(path.c_str(), 0, 0, 1, 0));
    LUZOFileAppenderSetRollingInDatePattern(a.get(), "yyyy-MM-dd");
    EXPECT_EQ(a->nextRollingTime, local(2024, 11, 4));
    g_now = local(2024, 11, 3, 23, 30);
    LUZOFileAppenderLog(a.get(), "same day\n");
    EXPECT_FALSE(exists(path + ".2024-11-03"));
    g_now = local(2024, 11, 4, 0, 0, 5);
    LUZOFileAppenderLog(a.get(), "next day\n");
    EXPECT_EQ(read(path + ".2024-11-03"), "old\nsame day\n");
    EXPECT_EQ(a->nextRollingTime, local(2024, 11, 5));
}

TEST_F(FileAppenderTest, RollingIsNotConfiguredWhereItCannotApply) {
    // A deferred appender whose file does not exist yet.
    std::string missing = tmp.file("later.log");
    Appender deferred(LUZOFileAppenderNew(missing.c_str(), 0, 1, 1, 0));
    ASSERT_TRUE(deferred);
    EXPECT_FALSE(exists(missing));
    // The file is made by the first line, so there is no modification time yet to take a period
    // from. The pattern is dropped rather than kept for later, and the appender goes on without
    // rolling.
    LUZOFileAppenderSetRollingInDatePattern(deferred.get(), "yyyy-MM-dd");
    EXPECT_EQ(deferred->rollingKind, 0);
    EXPECT_EQ(deferred->rolling, nullptr);
    LUZOFileAppenderLog(deferred.get(), "first\n");
    EXPECT_EQ(read(missing), "first\n");

    // An unknown pattern changes nothing.
    std::string path = tmp.write("app.log", "");
    Appender a(LUZOFileAppenderNew(path.c_str(), 0, 0, 1, 0));
    LUZOFileAppenderSetRollingInDatePattern(a.get(), "yyyy");
    EXPECT_EQ(a->rollingKind, 0);

    // Standard output and standard error never roll and are never closed.
    for (const char* name : {"-", "!"}) {
        Appender s(LUZOFileAppenderNew(name, 0, 0, 1, 0));
        ASSERT_TRUE(s);
        EXPECT_EQ(s->descriptor, name[0] == '-' ? 1 : 2);
        // With a limit of one byte, the second line below would roll if the setting had been
        // taken.
        LUZOFileAppenderSetRollingInFileSize(s.get(), 1, 2);
        LUZOFileAppenderSetRollingInDatePattern(s.get(), "yyyy-MM");
        EXPECT_EQ(s->rollingKind, 0);
        kiv_testing::CaptureFd out(name[0] == '-' ? 1 : 2);
        LUZOFileAppenderLog(s.get(), "line\n");
        LUZOFileAppenderLog(s.get(), "line\n");
        EXPECT_EQ(out.finish(), "line\nline\n");
    }
    // By now both appenders are disposed. fcntl gives -1 for a closed descriptor, so this shows
    // that 1 and 2 were left open.
    EXPECT_NE(fcntl(1, F_GETFD), -1);
    EXPECT_NE(fcntl(2, F_GETFD), -1);
}

// rename cannot put a file over a directory and fails with EISDIR, which the message carries. The
// message has no line end, so "b" follows on the same line. The file is still over the limit when
// "c" comes, but rolling is off by then and the message is not repeated.
TEST_F(FileAppenderTest, FailedRollingIsReportedOnceAndThenOff) {
    std::string path = tmp.write("app.log", "0123456789\n");
    ASSERT_EQ(mkdir((path + ".1").c_str(), 0755), 0);  // cannot be replaced by the file
    Appender a(LUZOFileAppenderNew(path.c_str(), 0, 0, 1, 0));
    LUZOFileAppenderSetRollingInFileSize(a.get(), 10, 1);
    LUZOFileAppenderLog(a.get(), "b\n");
    LUZOFileAppenderLog(a.get(), "c\n");
    EXPECT_EQ(read(path), "0123456789\nLog rotation was failed and the rotation will be disabled (err=" +
                              std::to_string(EISDIR) + ").b\nc\n");
    EXPECT_EQ(a->rolling, nullptr);
}

TEST_F(FileAppenderTest, FilesAreCreatedWith0640LessBothUmasks) {
    struct Case {
        mode_t processUmask;
        mode_t extra;
        mode_t expected;
    } cases[] = {{0, 0, 0640}, {022, 0, 0640}, {027, 0, 0640}, {0, 0077, 0600}, {0, 0, 0640}, {077, 0, 0600}};
    for (const Case& c : cases) {
        kiv_testing::TempDir dir;
        std::string path = dir.file("m.log");
        mode_t old = umask(c.processUmask);
        Luzo_umask_set_extras(c.extra, 0);
        Appender a(LUZOFileAppenderNew(path.c_str(), 0, 0, 1, 0));
        // Put back before the first assertion, since a failing one returns from the test and would
        // leave the whole process with the changed mask.
        umask(old);
        Luzo_umask_clear_extras();
        ASSERT_TRUE(a);
        struct stat st;
        ASSERT_EQ(stat(path.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, c.expected) << std::oct << c.processUmask << " " << c.extra;
    }
}

TEST_F(FileAppenderTest, TruncateFlagStartsTheFileEmpty) {
    std::string path = tmp.write("app.log", "old\n");
    Appender keep(LUZOFileAppenderNew(path.c_str(), 0, 0, 1, 0));
    LUZOFileAppenderLog(keep.get(), "appended\n");
    EXPECT_EQ(read(path), "old\nappended\n");
    Appender fresh(LUZOFileAppenderNew(path.c_str(), 1, 0, 1, 0));
    // No line has been logged yet: the file is emptied at the open, not at the first write.
    EXPECT_EQ(read(path), "");
    EXPECT_EQ(LUZOFileAppenderNew(tmp.file("no/such/dir.log").c_str(), 0, 0, 1, 0), nullptr);
}

// A link planted where a log or record file goes is not written through, at the first open, at
// a deferred one and when rolling renews the file.
TEST_F(FileAppenderTest, APlantedLinkIsRefusedNotFollowed) {
    const std::string victim = tmp.write("victim", "keep\n");
    const std::string path = tmp.file("planted.log");
    ASSERT_EQ(symlink(victim.c_str(), path.c_str()), 0);
    // Cleared first, so that ELOOP below can only come from this open.
    errno = 0;
    EXPECT_EQ(LUZOFileAppenderNew(path.c_str(), 0, 0, 1, 0), nullptr);
    EXPECT_EQ(errno, ELOOP);
    EXPECT_EQ(LUZOFileAppenderNew(path.c_str(), 1, 0, 1, 0), nullptr);
    // A deferred appender does not open its file when made, so it is created even over a link. The
    // refusal comes with the first line, which is then lost. The check of the victim at the end
    // covers all three attempts, including the one that asked to truncate.
    Appender deferred(LUZOFileAppenderNew(path.c_str(), 0, 1, 1, 0));
    ASSERT_TRUE(deferred);
    LUZOFileAppenderLog(deferred.get(), "through the link\n");
    EXPECT_EQ(read(victim), "keep\n");
}

TEST_F(FileAppenderTest, RegistryRollsAppendersThatDoNotRollOnWrite) {
    std::string p1 = tmp.write("one.log", "0123456789\n");
    std::string p2 = tmp.write("two.log", "0123456789\n");
    std::string p3 = tmp.write("three.log", "0123456789\n");
    Appender a1(LUZOFileAppenderNew(p1.c_str(), 0, 0, 0, 0));
    Appender a2(LUZOFileAppenderNew(p2.c_str(), 0, 0, 0, 1));
    Appender a3(LUZOFileAppenderNew(p3.c_str(), 0, 0, 1, 0));
    for (LUZOFileAppender* a : {a1.get(), a2.get(), a3.get()}) LUZOFileAppenderSetRollingInFileSize(a, 10, 1);
    // Goes into the full file without a roll, so the backup made later by the registry holds this
    // line too.
    LUZOFileAppenderLog(a1.get(), "x\n");  // no check on write
    EXPECT_FALSE(exists(p1 + ".1"));
    EXPECT_EQ(LUZOFileAppenderPerformRollingOnRegistry(), 0);
    EXPECT_EQ(read(p1 + ".1"), "0123456789\nx\n");
    EXPECT_EQ(read(p1), "");
    EXPECT_EQ(read(p2 + ".1"), "0123456789\n");
    EXPECT_FALSE(exists(p3 + ".1")) << "a roll-on-write appender rolls only when it writes";
}

TEST_F(FileAppenderTest, RegistryHoldsAppendersInOrderUntilDisposed) {
    // Counts are compared with the starting value, as appenders from elsewhere in the process may
    // already be registered. New ones go to the end of the list.
    size_t before = _FA_REG.count;
    Appender a(LUZOFileAppenderNew(tmp.file("a.log").c_str(), 0, 1, 1, 0));
    Appender b(LUZOFileAppenderNew(tmp.file("b.log").c_str(), 0, 1, 1, 0));
    ASSERT_EQ(_FA_REG.count, before + 2);
    EXPECT_EQ(_FA_REG.last->appender, b.get());
    EXPECT_EQ(_FA_REG.last->prev->appender, a.get());
    a.reset();
    EXPECT_EQ(_FA_REG.count, before + 1);
    EXPECT_EQ(_FA_REG.last->appender, b.get());
    EXPECT_EQ(LuzoFileAppenderRegistryRemove(&_FA_REG, a.get()), -1);
}

TEST_F(FileAppenderTest, LockLengthAndEquals) {
    std::string path = tmp.write("app.log", "12345");
    Appender a(LUZOFileAppenderNew(path.c_str(), 0, 0, 1, 0));
    EXPECT_EQ(LUZOFileAppenderGetLength(a.get()), 5);
    ASSERT_EQ(LUZOFileAppenderLock(a.get()), 1);
    // flock belongs to an open description, not to a process, so this second open competes with
    // the appender as another process would. For the same reason the appender may lock twice on
    // its own descriptor.
    int other = open(path.c_str(), O_RDONLY);
    EXPECT_EQ(flock(other, LOCK_EX | LOCK_NB), -1);
    EXPECT_EQ(LUZOFileAppenderLock(a.get()), 1) << "the holder may lock again";
    ASSERT_EQ(LUZOFileAppenderUnlock(a.get()), 1);
    EXPECT_EQ(flock(other, LOCK_EX | LOCK_NB), 0);
    // Answers 0 at once instead of waiting for the other holder.
    EXPECT_EQ(LUZOFileAppenderLock(a.get()), 0) << "another holder has it";
    close(other);

    Appender deferred(LUZOFileAppenderNew(tmp.file("d.log").c_str(), 0, 1, 1, 0));
    EXPECT_EQ(LUZOFileAppenderGetLength(deferred.get()), -1);
    // With no file open yet there is nothing to lock, and both calls report success, though the
    // length is -1.
    EXPECT_EQ(LUZOFileAppenderLock(deferred.get()), 1);
    EXPECT_EQ(LUZOFileAppenderUnlock(deferred.get()), 1);

    EXPECT_EQ(LUZOFileAppenderEquals(a.get(), path.c_str()), 1);
    std::string upper = path;
    upper.back() = 'G';
    EXPECT_EQ(LUZOFileAppenderEquals(a.get(), upper.c_str()), 0);
}

// The path length takes bytes 4 and 5, without the NUL, and the path starts at 6. For a path of 20
// bytes the NUL is at 26, the four flags at 111 to 114, and the record is 115 bytes long.
TEST_F(FileAppenderTest, ExportAndImportRecord) {
    std::string path = tmp.write("app.log", "");
    Appender a(LUZOFileAppenderNew(path.c_str(), 1, 0, 0, 1));
    // Set after the appender is made, because opening with truncation can renew the modification
    // time, and before the pattern, which reads it.
    setModified(path, local(2024, 3, 15, 10, 20));
    LUZOFileAppenderSetRollingInDatePattern(a.get(), "yyyy-MM-dd-HH");
    size_t size = 0;
    ASSERT_EQ(LUZOFileAppenderExportViaIPC(a.get(), nullptr, &size), 1);
    ASSERT_EQ(size, 95 + path.size());
    std::vector<uint8_t> record(size);
    ASSERT_EQ(LUZOFileAppenderExportViaIPC(a.get(), record.data(), &size), 0);
    uint16_t length;
    memcpy(&length, &record[4], 2);
    EXPECT_EQ(length, path.size());
    EXPECT_EQ(record[6 + path.size()], 0);
    EXPECT_EQ(record[91 + path.size()], 1);  // opened
    EXPECT_EQ(record[92 + path.size()], 1);  // truncate
    EXPECT_EQ(record[93 + path.size()], 0);  // roll on write
    EXPECT_EQ(record[94 + path.size()], 1);  // shared

    LUZOFileAppender* raw = nullptr;
    ASSERT_EQ(LUZOFileAppenderImportViaIPC(record.data(), record.size(), &raw), 0);
    Appender copy(raw);
    EXPECT_STREQ(copy->path, path.c_str());
    EXPECT_EQ(copy->descriptor, a->descriptor);
    EXPECT_EQ(copy->dateKind, 3);
    EXPECT_EQ(copy->period.tm_hour, 10);
    EXPECT_EQ(copy->period.tm_mday, 15);
    EXPECT_EQ(copy->nextRollingTime, local(2024, 3, 15, 11));
    EXPECT_EQ(copy->rollingKind, 2);
    EXPECT_EQ(copy->rolling, nullptr) << "date rolling stays with the exporter";
    // The record carries the descriptor's number, not a duplicate. Without this, disposing of the
    // copy would close the file under the exporter.
    copy->descriptor = -1;  // not ours to close

    // Every length short of the full record must be refused, from 0 up, with the output pointer
    // left as it was.
    for (size_t cut = 0; cut < record.size(); ++cut) {
        LUZOFileAppender* none = nullptr;
        EXPECT_EQ(LUZOFileAppenderImportViaIPC(record.data(), cut, &none), -1) << cut;
        EXPECT_EQ(none, nullptr);
    }
    record[6 + path.size()] = 'x';  // path without its NUL
    EXPECT_EQ(LUZOFileAppenderImportViaIPC(record.data(), record.size(), &raw), -1);
}

TEST_F(FileAppenderTest, ImportedSizeRollingKeepsWorking) {
    std::string path = tmp.write("app.log", "0123456789\n");
    Appender a(LUZOFileAppenderNew(path.c_str(), 0, 0, 1, 0));
    LUZOFileAppenderSetRollingInFileSize(a.get(), 10, 2);
    // Goes in as the room in the buffer and comes back as the record's true size, which is what
    // the import is given.
    size_t size = 256;
    std::vector<uint8_t> record(size);
    ASSERT_EQ(LUZOFileAppenderExportViaIPC(a.get(), record.data(), &size), 0);
    LUZOFileAppender* raw = nullptr;
    ASSERT_EQ(LUZOFileAppenderImportViaIPC(record.data(), size, &raw), 0);
    // A duplicate, so each appender has a descriptor of its own to close.
    raw->descriptor = dup(a->descriptor);
    Appender copy(raw);
    EXPECT_EQ(copy->maxFileSize, 10);
    EXPECT_EQ(copy->backups, 2);
    LUZOFileAppenderLog(copy.get(), "rolled\n");
    EXPECT_EQ(read(path + ".1"), "0123456789\n");
    EXPECT_EQ(read(path), "rolled\n");
}

}  // namespace

namespace {

// Whether text is nothing but whole lines.
bool wholeLines(const std::string& text) { return text.empty() || text.back() == '\n'; }

// The number makes each line different, so a lost, doubled or misplaced one shows when the whole
// file is compared.
std::string numberedLine(int n) { return "OK 2C08 FT " + std::to_string(n) + " /some/path\n"; }

// Kept reachable, so that a child ending through exit() leaks nothing.
LUZOFileAppender* g_childAppender = nullptr;

}  // namespace

// Held lines reach the file whole and in order: at the line count, at a flush (with an unfinished
// tail), when the appender goes; a reader in between never meets a cut line.
TEST_F(FileAppenderTest, BufferedLinesAreWrittenWholeAndAllOfThemInTheEnd) {
    const std::string path = tmp.file("record.out");
    Appender a(LUZOFileAppenderNew(path.c_str(), 1, 0, 1, 0));
    LUZOFileAppenderSetBuffered(a.get(), 1);
    std::string expected;
    // Stops one line short of the count that triggers a write. The first three pieces below make
    // up a single line, the 256th, and with its line end the held lines go out. The last piece
    // then stays behind until the flush.
    for (int n = 0; n < LUZO_FA_PENDING_LINES - 1; ++n) {
        expected += numberedLine(n);
        LUZOFileAppenderLog(a.get(), numberedLine(n).c_str());
    }
    EXPECT_EQ(LUZOFileAppenderGetLength(a.get()), static_cast<int64_t>(expected.size())) << "held lines count";
    // Each piece without its line end is held until the line is whole.
    const char* pieces[] = {"\rprogress ", "42%", " done\n", "tail without an end"};
    for (const char* piece : pieces) {
        LUZOFileAppenderLog(a.get(), piece);
        expected += piece;
        const std::string seen = read(path);
        EXPECT_TRUE(wholeLines(seen)) << "after \"" << piece << "\"";
        // What a reader sees must be the beginning of what was logged. How much of it is there may
        // vary, since lines also go out by age.
        EXPECT_EQ(expected.compare(0, seen.size(), seen), 0);
    }
    EXPECT_NE(read(path), "") << "the line count wrote the held lines";
    LUZOFileAppenderFlush(a.get());
    EXPECT_EQ(read(path), expected);
    LUZOFileAppenderLog(a.get(), "\nlast\n");
    expected += "\nlast\n";
    a.reset();
    EXPECT_EQ(read(path), expected);

    // Turned off, what is held goes first, then lines go straight out.
    Appender b(LUZOFileAppenderNew(path.c_str(), 1, 0, 1, 0));
    LUZOFileAppenderSetBuffered(b.get(), 1);
    LUZOFileAppenderLog(b.get(), "held\n");
    LUZOFileAppenderSetBuffered(b.get(), 0);
    LUZOFileAppenderLog(b.get(), "direct\n");
    EXPECT_EQ(read(path), "held\ndirect\n");

    // Standard output is written by others too: a line for it is never held behind theirs.
    kiv_testing::CaptureFd captured(STDOUT_FILENO);
    Appender out(LUZOFileAppenderNew("-", 0, 0, 1, 0));
    LUZOFileAppenderSetBuffered(out.get(), 1);
    LUZOFileAppenderLog(out.get(), "record line\n");
    // Written past the appender, straight to the descriptor. If the record line were held, it
    // would come out after this one.
    ASSERT_EQ(write(STDOUT_FILENO, "direct\n", 7), 7);
    EXPECT_EQ(captured.finish(), "record line\ndirect\n");
}

// A process that ends through exit, with success or failure, leaves every line in the file; one
// killed loses at most what it wrote in the last second, as the held lines go out every second.
TEST_F(FileAppenderTest, BufferedLinesSurviveExitAndMostOfAKill) {
    const struct {
        const char* label;
        int status;  // -1: killed once its lines are seen
    } cases[] = {{"success", 0}, {"failure", 3}, {"killed", -1}};
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const std::string path = tmp.file("child" + std::to_string(n++) + ".out");
        const pid_t child = kiv_testing::forkQuietly();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // Made after the fork, so the held lines exist in the child alone and the parent
            // cannot write them for it. Ten lines are far below the count that triggers a write.
            g_childAppender = LUZOFileAppenderNew(path.c_str(), 1, 0, 1, 0);
            LUZOFileAppenderSetBuffered(g_childAppender, 1);
            for (int line = 0; line < 10; ++line) {
                LUZOFileAppenderLog(g_childAppender, numberedLine(line).c_str());
            }
            if (c.status < 0) {
                pause();
            }
            // exit and not _exit, because the held lines are written by what runs at a normal
            // exit.
            exit(c.status);
        }
        std::string expected;
        for (int line = 0; line < 10; ++line) {
            expected += numberedLine(line);
        }
        if (c.status < 0) {
            // Bounded: the flusher writes within about a second.
            for (int tenths = 0; tenths < 100 && (!exists(path) || read(path) != expected); ++tenths) {
                usleep(100000);
            }
            kill(child, SIGKILL);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        if (c.status >= 0) {
            ASSERT_TRUE(WIFEXITED(status));
            EXPECT_EQ(WEXITSTATUS(status), c.status);
        }
        ASSERT_TRUE(exists(path));
        EXPECT_EQ(read(path), expected);
    }
}

// Lines for a file nobody reads (reader holds its reading end, never read until the end) wait for
// room only until a stop is requested; what was not written by then is dropped. True when the
// writer heard the stop.
bool aWriteNobodyReadsHearsTheStop(LUZOFileAppender* appender, int reader) {
    kiv_testing::ScopedStopQuery stop;
    const std::string line(1000, 'x');
    std::atomic<bool> done{false};
    // Three times what a pipe or a terminal holds.
    std::thread writer([&] {
        for (int i = 0; i < 200; ++i) {
            LUZOFileAppenderLogLine(appender, line.data(), line.size(), 1);
        }
        done = true;
    });
    // Polls until the writer is done or the limit has passed. Draining needs a non-blocking
    // reader, as a read on an empty one would otherwise hang here beyond the limit; both callers
    // open theirs that way.
    const auto waited = [&](std::chrono::milliseconds limit, bool drain) {
        const auto end = std::chrono::steady_clock::now() + limit;
        char bytes[65536];
        while (!done && std::chrono::steady_clock::now() < end) {
            if (drain) {
                (void)!::read(reader, bytes, sizeof(bytes));
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return done.load();
    };
    EXPECT_FALSE(waited(std::chrono::milliseconds(300), false)) << "the output never filled";
    stop.request();
    // The answer is fixed before any draining starts. A writer freed by the draining below must
    // not count as one that heard the stop.
    const bool heard = waited(std::chrono::seconds(5), false);
    // A writer that did not hear the stop is let go by reading what it wrote.
    waited(std::chrono::seconds(30), true);
    writer.join();
    return heard;
}

TEST_F(FileAppenderTest, AWriteToAPipeNobodyReadsGivesUpOnAStop) {
    const std::string fifo = tmp.file("out.fifo");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // The reading end is opened first, as opening a pipe to write needs a reader to be there. It
    // stays open to the end of the test, since writing without a reader fails at once instead of
    // waiting.
    const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    Appender appender(LUZOFileAppenderNew(fifo.c_str(), 1, 0, 0, 0));
    ASSERT_NE(appender, nullptr);
    EXPECT_TRUE(aWriteNobodyReadsHearsTheStop(appender.get(), reader)) << "the write did not hear the stop";
    close(reader);
}

// A terminal polls writable while it has any room at all, so a line longer than the room left
// would wait in the write itself. Read, every line arrives whole; the terminal's own description,
// which the shell shares, is never made non-blocking.
TEST_F(FileAppenderTest, AWriteToATerminalNobodyReadsGivesUpOnAStop) {
    const int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(master, 0);
    char name[128];
    ASSERT_EQ(grantpt(master), 0);
    ASSERT_EQ(unlockpt(master), 0);
    ASSERT_EQ(ptsname_r(master, name, sizeof(name)), 0);
    // Lets the loop below read until nothing is left and then look at the deadline again. The
    // helper's draining relies on it too.
    ASSERT_EQ(fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK), 0);
    Appender appender(LUZOFileAppenderNew(name, 0, 0, 0, 0));
    ASSERT_NE(appender, nullptr);

    const std::string line(1000, 'y');
    const size_t lines = 200;
    std::string shown;
    std::thread writer([&] {
        for (size_t i = 0; i < lines; ++i) {
            LUZOFileAppenderLogLine(appender.get(), line.data(), line.size(), 1);
        }
    });
    // The terminal turns each line end into CR LF.
    const size_t expected = lines * (line.size() + 2);
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (shown.size() < expected && std::chrono::steady_clock::now() < end) {
        char bytes[4096];
        const ssize_t n = ::read(master, bytes, sizeof(bytes));
        if (n > 0) {
            shown.append(bytes, static_cast<size_t>(n));
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    writer.join();
    EXPECT_EQ(shown.size(), expected);
    EXPECT_EQ(shown.find_first_not_of("y\r\n"), std::string::npos);
    // The total alone could hide a lost line end made up for elsewhere. A run of 1001 letters can
    // only come from two lines joined.
    EXPECT_EQ(shown.find(std::string(line.size() + 1, 'y')), std::string::npos) << "a line ran into the next";

    EXPECT_TRUE(aWriteNobodyReadsHearsTheStop(appender.get(), master)) << "the write did not hear the stop";
    // The flag belongs to the open description, so it would show here if the appender had set it
    // on this descriptor to avoid waiting.
    EXPECT_EQ(fcntl(appender->descriptor, F_GETFL) & O_NONBLOCK, 0);
    appender.reset();
    close(master);
}
