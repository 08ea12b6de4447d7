/*
 * Checks what a kivsync command line turns into: the getopt table and its letters, lines that are
 * refused, the two help texts, and the rules that bind later operands to the first source. Tests
 * that parse feed words to a new options object and read its getters back. Operands do not come
 * from the parser here; tests add them by hand, and setupSourceList has to come first because
 * addSource and setDestination throw without it. Several expectations are exact counts, so a new
 * option or help line has to be entered here too.
 */
#include <getopt.h>
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "cli/kivsync/kiv_cli_synchronize_command_properties.h"
#include "testing/cli/kivsync/kiv_cli_synchronize_test_support.h"
#include "foundation/rt/exceptions.h"
#include "testing/capture_output.h"

namespace {

using _kiv::_cli::_common::prop::KivCLIClientCommandProperties;
using _kiv::_cli::kivsync::KivCLISynchronizeCommandProperties;
using Options = KivCLISynchronizeCommandProperties;

// Returns what the helper hands back, the operands in the set-up tests; the tests here ignore it
// and look at the options or the exception.
std::vector<std::string> parse(Options& options, std::vector<std::string> words) {
    return kiv_testing::parseKivsyncOptions(options, std::move(words));
}

// The instance is owned before parsing starts, so it is released even when parse throws. Operands
// among the words are dropped: the result has no source or destination.
std::unique_ptr<Options> parsed(const std::vector<std::string>& words) {
    std::unique_ptr<Options> options(Options::createInstance());
    parse(*options, words);
    return options;
}

// getline strips the line ends, and a final newline adds no empty last line. Whether a text ends
// in a newline therefore has to be checked on the text itself.
std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

TEST(KivsyncOptionTable, HasTheDocumentedShape) {
    const struct option* table = Options::getLongOptions();
    int count = 0;
    std::set<std::string> names;
    // getopt_long's table ends at an entry with a null name. The count leaves that entry out, so
    // table[count - 1] is the last real option.
    for (const struct option* entry = table; entry->name != nullptr; ++entry, ++count) {
        // With a null flag getopt_long returns the entry's value instead of storing it through a
        // pointer, which would bypass the parser's own handling.
        EXPECT_EQ(entry->flag, nullptr) << entry->name;
        EXPECT_NE(entry->has_arg, optional_argument) << entry->name;
        EXPECT_TRUE(names.insert(entry->name).second) << "twice: " << entry->name;
    }
    EXPECT_EQ(count, Options::NUMBER_OF_LONG_OPTIONS);
    EXPECT_STREQ(table[0].name, "info");
    EXPECT_STREQ(table[count - 1].name, "kiv-log-file");
    // Every letter but D, P, s and 8 has exactly the entry it names.
    for (const char* letter = Options::SHORT_OPTIONS_; *letter != '\0'; ++letter) {
        // A colon only says that the letter before it takes a value.
        if (*letter == ':') continue;
        const char* name = KivCLIClientCommandProperties::findLongOptName(table, *letter);
        const bool unnamed = *letter == 'D' || *letter == 'P' || *letter == 's' || *letter == '8';
        EXPECT_EQ(name == nullptr, unnamed) << *letter;
    }
    EXPECT_STREQ(KivCLIClientCommandProperties::findLongOptName(table, 'h'), "human-readable");
}

TEST(KivsyncOptionTable, LettersAndLongNamesReachTheirOptions) {
    const auto o = parsed({"-h", "-vvv", "-x", "-x", "-x", "-DP", "-@", "3", "-T", "/tmp/t", "-f", "- *.o",
                           "--recur", "--del", "-z", "SRC", "DEST"});
    EXPECT_TRUE(o->getHumanReadable());
    EXPECT_FALSE(o->isHelp()) << "-h is human-readable; main counts it as help only itself";
    EXPECT_EQ(o->getVerbose(), 3);
    // Three -x give 2: the level stops there, unlike -v, which counts on.
    EXPECT_EQ(o->getOneFileSystem(), 2);
    EXPECT_TRUE(o->getD());
    EXPECT_TRUE(o->getP());
    EXPECT_EQ(o->getModifyWindow(), 3);
    EXPECT_EQ(o->getTempDir(), "/tmp/t");
    ASSERT_TRUE(o->hasFilters());
    // Filters are kept in their long form, so the short rule "- *.o" comes back spelled out.
    EXPECT_EQ(o->getNextFilter(), "exclude *.o");
    EXPECT_TRUE(o->getRecursive()) << "--recur is an unambiguous prefix of recursive";
    EXPECT_TRUE(o->getDel()) << "--del names del exactly, not delete";
    // One word sets two things: --del is also a choice of when to delete.
    EXPECT_TRUE(o->getDeleteDuring());
    EXPECT_TRUE(o->getCompress());

    const auto help = parsed({"--help", "--help"});
    EXPECT_EQ(help->getHelpCount(), 2);
}

TEST(KivsyncOptionTable, RefusedCommandLines) {
    // Among these, --delete-excluded=x gives a value to a flag, and --max-size lacks the value it
    // requires.
    const std::vector<std::vector<std::string>> refused = {
        {"-s"}, {"-8"}, {"--ignore-missing-args"}, {"--run-time-limit=5"}, {"--logfile=x"}, {"--fio-direct"},
        {"--statlogfile=x"}, {"--run-lock"}, {"--delete-excluded=x"}, {"--max-size"},
    };
    for (const auto& words : refused) {
        std::unique_ptr<Options> options(Options::createInstance());
        EXPECT_THROW(parse(*options, words), luzo::_rt::LuzoException) << words[0];
    }
}

TEST(KivsyncOptionTable, OptionNamesListCommonThenOwn) {
    const std::list<std::string> names = Options::getOptionNames();
    const std::list<std::string> common = KivCLIClientCommandProperties::getOptionNames();
    // 86 is the number of names this command adds after the common ones, short forms such as "-P"
    // included.
    ASSERT_EQ(names.size(), common.size() + 86);
    EXPECT_TRUE(std::equal(common.begin(), common.end(), names.begin()));
    auto own = std::next(names.begin(), static_cast<long>(common.size()));
    EXPECT_EQ(*own, "info");
    EXPECT_EQ(names.back(), "-P");
    // The set-up reads a debug value, yet the name is not among those listed.
    EXPECT_EQ(std::count(names.begin(), names.end(), "debug"), 0);
}

TEST(KivsyncHelp, LongTextReplacesTheInvitationWithFourSections) {
    const std::vector<std::string> shortText = linesOf(Options::getHelpText(false));
    const std::vector<std::string> longText = linesOf(Options::getHelpText(true));
    ASSERT_EQ(shortText.size(), 102u);
    EXPECT_EQ(shortText.front(), "Local  : kivsync [OPTION]... SRC [SRC]... DEST");
    EXPECT_EQ(shortText.back(), "Please type '-hh' for more details of transport options and other options.");
    EXPECT_EQ(shortText[100], "");
    ASSERT_EQ(longText.size(), 101u + 68u);
    EXPECT_TRUE(std::equal(shortText.begin(), shortText.begin() + 101, longText.begin()));
    EXPECT_EQ(longText[101], "QwTP options:                         ");
    EXPECT_EQ(longText.back(), "  --no-earlier-serv-compat    Don't try earlier server compatibility");
    // The trailing spaces belong to the headings: count compares whole lines, so a heading without
    // its padding is not found.
    for (const char* section : {"WS/WSS options:                         ", "TCP options:                         ",
                                "Other options:                         "}) {
        EXPECT_EQ(std::count(longText.begin(), longText.end(), section), 1) << section;
    }
    EXPECT_EQ(std::count(longText.begin(), longText.end(),
                         "  --run-host-benchmark-categories\tcategories of the benchmark"),
              1);
    EXPECT_EQ(Options::getHelpText(false).back(), '\n');
    EXPECT_EQ(Options::getHelpText(true).back(), '\n');
    // Option lines start their text at column 31.
    EXPECT_EQ(shortText[8].find("increase verbosity"), 30u);
}

TEST(KivsyncOperands, UserNamesFromOperands) {
    struct Case {
        std::vector<std::string> options;
        std::vector<std::string> sources;
        std::string destination;
        std::string user;  // "" for none set
    };
    // A user in the deciding operand beats --user. With a remote source the destination's user is
    // not looked at, so u2 in the fourth row sets nothing; with a local source the destination
    // decides. An operand without a user leaves --user standing.
    const std::vector<Case> cases = {
        {{"--user=other"}, {"u1@srv:/a"}, "dest", "u1"},
        {{}, {"u1@srv:/a", ":b"}, "dest", "u1"},
        {{"--user=other"}, {"/local"}, "u1@srv:/d", "u1"},
        {{}, {"srv:/a"}, "u2@other:/d", ""},
        {{"--user=other"}, {"/local"}, "srv:/d", "other"},
    };
    for (const auto& c : cases) {
        const auto o = parsed(c.options);
        // Options are parsed before the operands are added, which is what lets an operand replace
        // the name from --user.
        o->setupSourceList();
        for (const std::string& source : c.sources) o->addSource(source);
        o->setDestination(c.destination);
        if (c.user.empty()) {
            EXPECT_FALSE(o->hasUsername()) << c.sources[0] << " " << c.destination;
        } else {
            // ASSERT leaves the test here, so getUsername is not asked for a name that was never
            // set.
            ASSERT_TRUE(o->hasUsername()) << c.sources[0] << " " << c.destination;
            EXPECT_EQ(o->getUsername(), c.user) << c.sources[0] << " " << c.destination;
        }
    }
}

TEST(KivsyncOperands, LaterSourcesFollowTheFirst) {
    std::unique_ptr<Options> o(Options::createInstance());
    EXPECT_THROW(o->addSource("/a"), luzo::_rt::LuzoIllegalStateException);
    EXPECT_THROW(o->setDestination("/d"), luzo::_rt::LuzoIllegalStateException);
    o->setupSourceList();
    o->addSource("u1@srv:/a");
    EXPECT_THROW(o->addSource("u2@srv:/b"), luzo::_rt::LuzoIllegalArgumentException);
    EXPECT_THROW(o->addSource("/local"), luzo::_rt::LuzoIllegalArgumentException);
    // ":b" takes host and port from the first source. The two refused sources left nothing behind,
    // as the printed list shows.
    o->addSource(":b");
    o->setDestination("host");

    // Captures standard output from here on, so it has to exist before the two print calls; finish
    // returns what they wrote.
    kiv_testing::CaptureFd out(1);
    o->printSourceList();
    o->printDestination();
    const std::string port = std::to_string(o->getDefaultPort());
    EXPECT_EQ(out.finish(), " srv:" + port + ":/a\n srv:" + port + ":b\n LOCAL:host\n")
        << "a bare host name as destination is a local path";

    std::unique_ptr<Options> local(Options::createInstance());
    local->setupSourceList();
    local->addSource("/a");
    // After a local first source there is no host for ":b" to take over.
    EXPECT_THROW(local->addSource(":b"), luzo::_rt::LuzoIllegalArgumentException);
    EXPECT_THROW(local->addSource("srv:/b"), luzo::_rt::LuzoIllegalArgumentException);
}

}  // namespace
