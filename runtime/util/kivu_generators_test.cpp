/*
 * Tests the sequence generator, the unique file generator and two small conversion utilities.
 * Sequence tests compare exact values, including those after a wrap, a reset and a clone, and
 * those drawn by several threads. File tests mostly pass a fixed time, so that the name can be
 * predicted and a second claim of the same name provoked; they work in a temporary directory and
 * inspect the created files with stat.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <ctime>
#include <memory>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "foundation/rt/exceptions.h"
#include "runtime/util/kivu_sequence_generator.h"
#include "runtime/util/kivu_unique_file_generator.h"
#include "testing/temp_dir.h"

namespace {

using _kiv::util::KivuSequenceGenerator;
using _kiv::util::KivuUniqueFileGenerator;

// A value is the prefix combined with a counter that runs from 1 to the maximum: with maximum 3
// and prefix 0x100 the fourth call is back at 0x101. Maximum 0 acts like 1 and repeats the same
// value.
TEST(KivuSequenceGeneratorTest, ValuesCycleWithThePrefixBits) {
    struct Case {
        unsigned maximum;
        unsigned prefix;
        std::vector<unsigned> expected;
    } cases[] = {
        {3, 0x100, {0x101, 0x102, 0x103, 0x101, 0x102}},
        {5, 2, {3, 3, 3, 3}},  // counter 2 meets the prefix bit and falls back to 1
        {0, 0x10, {0x11, 0x11}},
        {1, 0, {1, 1}},
        {0xFFFFFFFFu, 0, {1, 2, 3}},
    };
    for (const Case& c : cases) {
        KivuSequenceGenerator g(c.maximum, c.prefix);
        for (size_t i = 0; i < c.expected.size(); ++i) {
            EXPECT_EQ(g.next(), c.expected[i]) << "maximum " << c.maximum << " prefix " << c.prefix << " step " << i;
        }
    }
}

// Prefix 1 occupies the bit of counter 1, the value the counter falls back to, so next() throws,
// and throws again when repeated. After the reset, a clone continues from the current position:
// both give 0x22, which shows that the counters are separate from then on.
TEST(KivuSequenceGeneratorTest, PrefixWithBitZeroFailsUntilReset) {
    KivuSequenceGenerator g(10, 1);
    EXPECT_THROW(g.next(), luzo::_rt::LuzoIllegalStateException);
    EXPECT_THROW(g.next(), luzo::_rt::LuzoIllegalStateException);
    g.reset(10, 0x20);
    EXPECT_EQ(g.next(), 0x21u);
    std::unique_ptr<KivuSequenceGenerator> clone(g.createClone());
    EXPECT_EQ(clone->next(), 0x22u);
    EXPECT_EQ(g.next(), 0x22u);
}

TEST(KivuSequenceGeneratorTest, ConcurrentCallersGetDistinctValues) {
    KivuSequenceGenerator g;
    std::vector<std::vector<unsigned>> got(4);
    std::vector<std::thread> threads;
    for (auto& values : got) {
        threads.emplace_back([&g, &values] {
            for (int i = 0; i < 1000; ++i) {
                values.push_back(g.next());
            }
        });
    }
    for (auto& t : threads) {
        t.join();
    }
    // Four threads draw 1000 values each. Distinct values within 1 to 4000 mean that no number was
    // lost or given twice. The vector has 4001 places so that a value is its own index, with place
    // 0 unused.
    std::vector<bool> seen(4001, false);
    for (const auto& values : got) {
        for (unsigned v : values) {
            ASSERT_TRUE(v >= 1 && v <= 4000 && !seen[v]) << v;
            seen[v] = true;
        }
    }
}

// Builds a timeval from local calendar time, so expected names hold in any time zone. Years count
// from 1900 and months from 0 (March 2024 becomes 124 and 2); tm_isdst of -1 leaves daylight
// saving to mktime.
struct timeval at(int year, int month, int day, int hour, int minute, int second, int usec) {
    struct tm t {};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_sec = second;
    t.tm_isdst = -1;
    struct timeval tv {};
    tv.tv_sec = mktime(&t);
    tv.tv_usec = usec;
    return tv;
}

class KivuUniqueFileGeneratorTest : public kiv_testing::TempDirTest {};

// The 12345 microseconds appear as 012, cut to whole milliseconds. With the fifth argument true
// only an owner-readable ".lock" file is made, and a second claim of the same name returns an
// empty string. With false the named file itself is created, and the existing lock does not
// prevent it.
TEST_F(KivuUniqueFileGeneratorTest, ClaimsTheTimeAndPidNameOnce) {
    const struct timeval now = at(2024, 3, 5, 7, 8, 9, 12345);
    const std::string expected = "p.20240305_070809_012." + std::to_string(getpid()) + ".x";
    const std::string name = KivuUniqueFileGenerator::generate(tmp.path(), "p.", ".x", "a test", true, now);
    EXPECT_EQ(name, expected);
    struct stat st;
    ASSERT_EQ(stat(tmp.file(expected + ".lock").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0400u);
    EXPECT_NE(stat(tmp.file(expected).c_str(), &st), 0);
    EXPECT_EQ(KivuUniqueFileGenerator::generate(tmp.path(), "p.", ".x", "a test", true, now), "");

    const std::string plain = KivuUniqueFileGenerator::generate(tmp.path(), "p.", ".x", "a test", false, now);
    EXPECT_EQ(plain, expected);
    ASSERT_EQ(stat(tmp.file(expected).c_str(), &st), 0);
    // 0077 without the bits of 0640 leaves 0037, so group read is the only access allowed beyond
    // the owner's, whatever the umask makes of it.
    EXPECT_EQ(st.st_mode & 0077 & ~0640, 0u);
    EXPECT_EQ(st.st_mode & 0600, 0600u);
}

// No time is passed here, so the name is matched against a pattern. Neither "a" nor "a/b" exists
// beforehand, so both levels have to be made.
TEST_F(KivuUniqueFileGeneratorTest, NamesFollowThePatternAndMissingDirectoriesAreMade) {
    const std::string dir = tmp.file("a/b");
    const std::string name = KivuUniqueFileGenerator::generate(dir, "kiv.mr.", "", "multi-running recording context", true);
    EXPECT_TRUE(std::regex_match(name, std::regex("kiv\\.mr\\.[0-9]{8}_[0-9]{6}_[0-9]{3}\\.[0-9]+"))) << name;
    struct stat st;
    EXPECT_EQ(stat((dir + "/" + name + ".lock").c_str(), &st), 0);
}

// All eight threads share the time and the process id and therefore compete for one name. Exactly
// one may get it; the others must see an empty string, not an exception.
TEST_F(KivuUniqueFileGeneratorTest, OnlyOneOfConcurrentClaimsOfTheSameMillisecondWins) {
    const struct timeval now = at(2025, 12, 31, 23, 59, 59, 999999);
    std::atomic<int> winners{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i) {
        threads.emplace_back([&] {
            if (!KivuUniqueFileGenerator::generate(tmp.path(), "c.", "", "a race", true, now).empty()) {
                ++winners;
            }
        });
    }
    for (auto& t : threads) {
        t.join();
    }
    EXPECT_EQ(winners.load(), 1);
}

// An empty result is kept for a name already taken; any other failure, such as a directory that
// cannot be made, must throw.
TEST_F(KivuUniqueFileGeneratorTest, OtherCreationFailuresAreRaised) {
    tmp.write("file", "");
    // A regular file where the directory should be.
    EXPECT_THROW(KivuUniqueFileGenerator::generate(tmp.file("file"), "p.", "", "a test", true),
                 luzo::_rt::LuzoStdException);
}

// The set-user-ID bit in 04640 leaves no trace in the mode string. Durations come out in
// microseconds, so "250ms" is 250000, and a space before the unit is refused.
TEST(KivuUtilityForwardersTest, ModeStringsAndDurations) {
    EXPECT_EQ(_kiv::util::KivuUnixStatUtility::toModeString(0755), "rwxr-xr-x");
    EXPECT_EQ(_kiv::util::KivuUnixStatUtility::toModeString(04640), "rw-r-----");
    EXPECT_EQ(_kiv::util::KivuDateTimeUtility::fromXSecondsString("3s"), 3000000);
    EXPECT_EQ(_kiv::util::KivuDateTimeUtility::fromXSecondsString("250ms"), 250000);
    EXPECT_THROW(_kiv::util::KivuDateTimeUtility::fromXSecondsString("3 s"), luzo::_rt::LuzoIllegalArgumentException);
}

}  // namespace
