/*
 * Pins the exact text of the option dump by feeding options through update, capturing descriptor 1
 * while print runs and comparing the resulting lines. One helper builds a ready options object,
 * another turns its output into lines, and the tests search those lines or look at the neighbours
 * of a known one. Padding, brackets and tabs stand literally in the expected strings, so a change
 * to the dump's layout has to be made here as well.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "cli/kivsync/kiv_cli_synchronize_command_properties.h"
#include "foundation/rt/exceptions.h"
#include "testing/capture_output.h"

namespace {

using _kiv::_cli::kivsync::KivCLISynchronizeCommandProperties;
using Options = KivCLISynchronizeCommandProperties;
using Option = std::pair<const char*, const char*>;

// Feeds the options in the order given, because repeats and rule order are part of what is tested.
// configTests sets the level of detail; 0 would leave only the options header.
std::unique_ptr<Options> given(int configTests, const std::vector<Option>& options, bool withDestination = true) {
    std::unique_ptr<Options> o(Options::createInstance());
    for (int i = 0; i < configTests; ++i) o->update("config-test", nullptr);
    for (const auto& [name, value] : options) o->update(name, value);
    o->setupSourceList();
    o->addSource("/src");
    if (withDestination) o->setDestination("/dst");
    return o;
}

std::vector<std::string> dumpOf(const Options& options) {
    // The capture begins before print and ends with finish, so just the dump is taken. Splitting
    // drops the newlines, and the expected strings carry none.
    kiv_testing::CaptureFd out(1);
    options.print("");
    std::vector<std::string> lines;
    std::istringstream in(out.finish());
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// Compares whole lines, so " exclude        : A" does not match a line that goes on with "(other 1
// exclude)".
bool has(const std::vector<std::string>& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

std::vector<std::string> startingWith(const std::vector<std::string>& lines, const std::string& head) {
    std::vector<std::string> found;
    for (const std::string& line : lines) {
        // compare stops at the end of a line shorter than head, which then simply counts as
        // different.
        if (line.compare(0, head.size(), head) == 0) found.push_back(line);
    }
    return found;
}

TEST(KivsyncOptionDump, DefaultsAbsentAndGivenForms) {
    // The temporary options object lives to the end of this statement; the lines are copies and
    // outlive it.
    const auto lines = dumpOf(*given(1, {}));
    // Covers three kinds of absence: "-" where nothing is stored, a bracketed default, and
    // "disable" for a switch.
    for (const char* line : {" backup-dir     : -", " compress-level : - [5]", " stop-after     : - [-1]",
                             " modify-window  : - [0]", " out-format     : - [%n%L]", " verbose        : -",
                             " max-size       : -", " bwlimit        : -", " quiet          : disable",
                             " copy-unsafe-links : disable", " prune-empty-dirs : disable",
                             " one-file-system: disable", " dry-run        : disable", " exclude        : -",
                             " kiv-exclude    : disable"}) {
        EXPECT_TRUE(has(lines, line)) << line;
    }

    // Two verbose options count to 2, "1K" is 1024 bytes, a bare bwlimit of 100 becomes 102400,
    // and time-limit 5 lands in stop-after. Giving -P leaves the partial and progress lines at
    // "disable".
    const auto givenLines = dumpOf(*given(1, {{"verbose", nullptr},
                                              {"verbose", nullptr},
                                              {"backup-dir", "B"},
                                              {"compress-level", "9"},
                                              {"max-delete", "-1"},
                                              {"max-size", "1K"},
                                              {"bwlimit", "100"},
                                              {"time-limit", "5"},
                                              {"-P", nullptr},
                                              {"one-file-system", nullptr}}));
    for (const char* line : {" verbose        : 2", " backup-dir     : B", " compress-level : 9",
                             " max-delete     : -1", " max-size       : 1024", " bwlimit        : 102400",
                             " stop-after     : 5", " -P             : enable", " partial        : disable",
                             " progress       : disable", " one-file-system: enable (create_boundary_dir=1)"}) {
        EXPECT_TRUE(has(givenLines, line)) << line;
    }
    // A second one-file-system raises the setting to 2, which turns create_boundary_dir off while
    // the option stays enabled.
    EXPECT_TRUE(has(dumpOf(*given(1, {{"one-file-system", nullptr}, {"one-file-system", nullptr}})),
                    " one-file-system: enable (create_boundary_dir=0)"));
}

TEST(KivsyncOptionDump, FirstOccurrenceRecords) {
    const std::vector<std::pair<std::vector<Option>, std::string>> cases = {
        {{{"exclude", "A"}, {"exclude", "B"}, {"exclude", "C"}}, " exclude        : A (other 2 excludes)"},
        {{{"exclude", "A"}, {"exclude", "B"}}, " exclude        : A (other 1 exclude)"},
        {{{"exclude", "A"}}, " exclude        : A"},
        {{{"filter", "- X"}, {"filter", "+ Y"}}, " filter         : - X (other 1 filter)"},
        {{{"include", "I"}}, " include        : I"},
    };
    // Each case gets a fresh object, since a record keeps its first value and its count only
    // grows.
    for (const auto& [options, line] : cases) EXPECT_TRUE(has(dumpOf(*given(1, options)), line)) << line;
}

TEST(KivsyncOptionDump, DetailLevels) {
    const std::vector<Option> options = {{"exclude", "A"}, {"include", "B"}, {"filter", "- *.bak"}};
    const auto once = dumpOf(*given(1, options));
    EXPECT_TRUE(startingWith(once, " filter[").empty());
    EXPECT_TRUE(has(once, " exclude        : A"));
    EXPECT_TRUE(has(once, " include        : B"));
    EXPECT_TRUE(has(once, " filter         : - *.bak"));

    const auto twice = dumpOf(*given(2, options));
    EXPECT_TRUE(has(twice, " dry-run        : disable [keep_read 0, keep_write 0, keep_memalign 0]"));
    const auto at = std::find(twice.begin(), twice.end(), " include-from   : -");
    ASSERT_NE(at, twice.end());
    // Four lines after the found one are read below, so five elements have to be left from there
    // on.
    ASSERT_GE(twice.end() - at, 5);
    // Rules from three different options share one list in command-line order, each in normalized
    // form.
    EXPECT_EQ(*(at + 1), " filters\t    : num=3");
    EXPECT_EQ(*(at + 2), " filter[0]\t : exclude A");
    EXPECT_EQ(*(at + 3), " filter[1]\t : include B");
    EXPECT_EQ(*(at + 4), " filter[2]\t : exclude *.bak");

    // The spec alone turns the dry run on, without a dry-run option; its numbers appear only when
    // one of them is not zero.
    EXPECT_TRUE(has(dumpOf(*given(1, {{"dry-run-spec", "0:0"}})), " dry-run        : enable"));
    EXPECT_TRUE(has(dumpOf(*given(1, {{"dry-run-spec", "3:4096"}})), " dry-run        : enable [3 files, size 4096]"));
    EXPECT_TRUE(has(dumpOf(*given(2, {{"dry-run-spec", "3:4096"}, {"dry-run-keep-read", nullptr}})),
                    " dry-run        : enable [3 files, size 4096, keep_read 1, keep_write 0, keep_memalgin 0]"));
}

TEST(KivsyncOptionDump, HeadersAndOperands) {
    const auto lines = dumpOf(*given(1, {}, false));
    const auto destination =
        std::find(lines.begin(), lines.end(), "-- [Destination] -----------------------------------------------------------");
    ASSERT_NE(destination, lines.end());
    ASSERT_NE(destination, lines.begin());
    EXPECT_EQ(*(destination - 1), " LOCAL:/src");
    EXPECT_EQ(*(destination - 2), "-- [Sources] ---------------------------------------------------------------");
    // With no destination the next header follows at once.
    EXPECT_EQ(*(destination + 1), "-- [Command Options] -------------------------------------------------------");
    EXPECT_EQ(destination->size(), 76u);

    // Nothing sets up a source list here, so print throws at its source check, and the first
    // header is the only text captured.
    std::unique_ptr<Options> noSources(Options::createInstance());
    noSources->update("config-test", nullptr);
    kiv_testing::CaptureFd out(1);
    EXPECT_THROW(noSources->print(""), luzo::_rt::LuzoIllegalStateException);
    EXPECT_EQ(out.finish(), "-- [Sources] ---------------------------------------------------------------\n");
}

}  // namespace
