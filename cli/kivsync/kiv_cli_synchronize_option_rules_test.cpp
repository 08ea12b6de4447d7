#include <gtest/gtest.h>
#include <unistd.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "cli/common/prop/kiv_cli_property_exception.h"
#include "cli/kivsync/kiv_cli_synchronize_command_properties.h"
#include "foundation/io/io_exceptions.h"
#include "foundation/rt/exceptions.h"
#include "testing/capture_output.h"
#include "testing/kiv_fork.h"
#include "testing/temp_dir.h"

namespace {

using _kiv::_cli::kivsync::KivCLISynchronizeCommandProperties;
using Options = KivCLISynchronizeCommandProperties;
using Option = std::pair<const char*, const char*>;
using Sequence = std::vector<Option>;

std::unique_ptr<Options> given(const Sequence& sequence) {
    std::unique_ptr<Options> options(Options::createInstance());
    for (const auto& [name, value] : sequence) options->update(name, value);
    return options;
}

std::string describe(const Sequence& sequence) {
    std::string text;
    for (const auto& [name, value] : sequence) {
        text += std::string(" --") + name;
        if (value != nullptr) text += std::string("=") + value;
    }
    return text;
}

std::vector<std::string> filtersOf(Options& options) {
    std::vector<std::string> rules;
    if (!options.hasFilters()) return rules;
    options.resetFiltersIterator();
    while (options.hasNextFilter()) rules.push_back(options.getNextFilter());
    return rules;
}

// The message of the foundation exception E that applying the sequence raises, or "<none>".
template <class E>
std::string refusalOf(const Sequence& sequence) {
    try {
        given(sequence);
    } catch (const E& e) {
        return e.getMessage();
    } catch (const std::exception& e) {
        return std::string("<other: ") + e.what() + ">";
    }
    return "<none>";
}

struct Timings {
    bool del, deleteFlag, before, during, delay, after, excluded;
};

TEST(KivsyncOptionRules, DeletionTimingsLastOneWins) {
    const std::vector<std::pair<Sequence, Timings>> cases = {
        {{{"delete", nullptr}}, {true, true, false, true, false, false, false}},
        {{{"delete", nullptr}, {"delete-after", nullptr}}, {true, true, false, false, false, true, false}},
        {{{"delete-after", nullptr}, {"delete", nullptr}}, {false, true, false, false, false, true, false}},
        {{{"del", nullptr}, {"delete-before", nullptr}}, {true, true, true, false, false, false, false}},
        {{{"delete-before", nullptr}, {"del", nullptr}}, {true, true, false, true, false, false, false}},
        {{{"delete-delay", nullptr}, {"delete-during", nullptr}}, {true, true, false, true, false, false, false}},
        {{{"delete-during", nullptr}, {"delete-delay", nullptr}}, {true, true, false, false, true, false, false}},
        {{{"delete-excluded", nullptr}}, {true, true, false, true, false, false, true}},
        {{{"delete-before", nullptr}, {"delete-excluded", nullptr}}, {false, true, true, false, false, false, true}},
        {{}, {false, false, false, false, false, false, false}},
    };
    for (const auto& [sequence, t] : cases) {
        const auto o = given(sequence);
        const std::string label = describe(sequence);
        EXPECT_EQ(o->getDel(), t.del) << label;
        EXPECT_EQ(o->getDelete(), t.deleteFlag) << label;
        EXPECT_EQ(o->getDeleteBefore(), t.before) << label;
        EXPECT_EQ(o->getDeleteDuring(), t.during) << label;
        EXPECT_EQ(o->getDeleteDelay(), t.delay) << label;
        EXPECT_EQ(o->getDeleteAfter(), t.after) << label;
        EXPECT_EQ(o->getDeleteExcluded(), t.excluded) << label;
        // Exactly one timing once anything deletes.
        const int timings = t.before + t.during + t.delay + t.after;
        EXPECT_EQ(timings, t.deleteFlag ? 1 : 0) << label;
    }
}

TEST(KivsyncOptionRules, NegationsAndTheirOptionsOverrideEachOtherInOrder) {
    struct Case {
        Sequence sequence;
        bool recursive, relative, dirs;
    };
    const std::vector<Case> cases = {
        {{{"recursive", nullptr}, {"no-recursive", nullptr}}, false, false, false},
        {{{"no-r", nullptr}, {"recursive", nullptr}}, true, false, false},
        {{{"relative", nullptr}, {"no-R", nullptr}}, false, false, false},
        {{{"no-relative", nullptr}, {"relative", nullptr}}, false, true, false},
        {{{"dirs", nullptr}, {"no-d", nullptr}}, false, false, false},
        {{{"no-dirs", nullptr}, {"dirs", nullptr}}, false, false, true},
        {{{"files-from", "F"}}, false, true, true},
        {{{"files-from", "F"}, {"no-R", nullptr}}, false, false, true},
    };
    for (const auto& c : cases) {
        const auto o = given(c.sequence);
        EXPECT_EQ(o->getRecursive(), c.recursive) << describe(c.sequence);
        EXPECT_EQ(o->getRelative(), c.relative) << describe(c.sequence);
        EXPECT_EQ(o->getDirs(), c.dirs) << describe(c.sequence);
    }
    EXPECT_EQ(given({{"files-from", "F"}, {"no-R", nullptr}})->getFilesFrom(), "F");
}

TEST(KivsyncOptionRules, SuperAndNoSuperCancelEachOther) {
    const std::vector<std::pair<Sequence, std::pair<bool, bool>>> cases = {
        {{{"super", nullptr}}, {true, false}},
        {{{"no-super", nullptr}}, {false, true}},
        {{{"super", nullptr}, {"no-super", nullptr}}, {false, true}},
        {{{"no-super", nullptr}, {"super", nullptr}}, {true, false}},
        {{{"super", nullptr}, {"no-super", nullptr}, {"super", nullptr}}, {true, false}},
    };
    for (const auto& [sequence, expected] : cases) {
        const auto o = given(sequence);
        EXPECT_EQ(o->getSuper(), expected.first) << describe(sequence);
        EXPECT_EQ(o->getNoSuper(), expected.second) << describe(sequence);
    }
}

TEST(KivsyncOptionRules, DryRunKeepsExcludeEachOther) {
    const std::string refused = "Both keeping to read and to write on --dry-run cannot work.";
    const std::vector<std::pair<Sequence, std::string>> cases = {
        {{{"dry-run-keep-read", nullptr}, {"dry-run-keep-write", nullptr}}, refused},
        {{{"dry-run-keep-write", nullptr}, {"dry-run-keep-read", nullptr}}, refused},
        {{{"dry-run-keep-read", nullptr}, {"dry-run-keep-read", nullptr}}, "<none>"},
        {{{"dry-run-keep-write", nullptr}, {"dry-run-keep-write", nullptr}}, "<none>"},
        {{{"dry-run-keep-write", nullptr}, {"dry-run-keep-memalign", nullptr}}, "<none>"},
    };
    for (const auto& [sequence, message] : cases) {
        EXPECT_EQ(refusalOf<luzo::_rt::LuzoIllegalArgumentException>(sequence), message) << describe(sequence);
    }
    const auto o = given({{"dry-run-keep-write", nullptr}, {"dry-run-keep-memalign", nullptr}});
    EXPECT_TRUE(o->getDryRunKeepWrite());
    EXPECT_FALSE(o->getDryRunKeepRead());
    EXPECT_TRUE(o->getDryRunKeepMemalign());
    EXPECT_FALSE(o->getDryRun());

    const auto spec = given({{"dry-run-spec", "3:4096"}});
    EXPECT_TRUE(spec->getDryRun());
    EXPECT_EQ(spec->getDryRunNumberOfFiles(), 3u);
    EXPECT_EQ(spec->getDryRunFileSize(), 4096u);
    EXPECT_TRUE(given({{"dry-run", nullptr}})->getDryRun());
}

TEST(KivsyncOptionRules, InplaceAgainstPartialDirAndDelayUpdates) {
    const std::string partialDir = "--inplace cannot be used with --partial-dir";
    const std::vector<std::pair<Sequence, std::string>> cases = {
        {{{"inplace", nullptr}, {"partial-dir", "DIR"}}, partialDir},
        {{{"partial-dir", "DIR"}, {"inplace", nullptr}}, partialDir},
        {{{"inplace", nullptr}, {"partial-dir", ""}}, "<none>"},
        {{{"partial-dir", ""}, {"inplace", nullptr}}, "<none>"},
        {{{"partial-dir", "DIR"}, {"partial-dir", ""}, {"inplace", nullptr}}, "<none>"},
        {{{"delay-updates", nullptr}}, "--delay-updates dose not support now."},
        {{{"partial", nullptr}, {"partial-dir", "DIR"}}, "<none>"},
    };
    for (const auto& [sequence, message] : cases) {
        EXPECT_EQ(refusalOf<luzo::_rt::LuzoIllegalArgumentException>(sequence), message) << describe(sequence);
    }
    const auto o = given({{"partial", nullptr}, {"partial-dir", "DIR"}});
    EXPECT_TRUE(o->getPartial());
    EXPECT_EQ(o->getPartialDir(), "DIR");
    EXPECT_FALSE(o->getInplace());
    EXPECT_EQ(given({})->getPartialDir(), "");
}

TEST(KivsyncOptionRules, ABackupSuffixStaysInTheFilesDirectory) {
    const std::vector<std::pair<Sequence, std::string>> cases = {
        {{{"suffix", "/../../x"}}, "--suffix cannot contain slashes: /../../x"},
        {{{"suffix", ".old/"}}, "--suffix cannot contain slashes: .old/"},
        {{{"suffix", ".old"}, {"suffix", "a/b"}}, "--suffix cannot contain slashes: a/b"},
        {{{"suffix", "a/b"}, {"suffix", ".old"}}, "--suffix cannot contain slashes: a/b"},
        {{{"suffix", ".bak~"}}, "<none>"},
        {{{"suffix", ""}}, "<none>"},
    };
    for (const auto& [sequence, message] : cases) {
        EXPECT_EQ(refusalOf<luzo::_rt::LuzoIllegalArgumentException>(sequence), message) << describe(sequence);
    }
    EXPECT_EQ(given({{"suffix", ".bak~"}})->getSuffix(), ".bak~");
}

TEST(KivsyncOptionRules, MapsAgainstChown) {
    const std::vector<std::pair<Sequence, std::string>> cases = {
        {{{"chown", "u:g"}, {"usermap", "a:b"}}, "--usermap : --chown option already set."},
        {{{"chown", "u:g"}, {"groupmap", "a:b"}}, "--groupmap : --chown option already set."},
        {{{"usermap", "a:b"}, {"chown", "u"}}, "--chown : --usermap option already set."},
        {{{"groupmap", "a:b"}, {"chown", "u"}}, "--chown : --groupmap option already set."},
        {{{"usermap", "a:b"}, {"groupmap", "c:d"}, {"chown", "u"}}, "--chown : --usermap option already set."},
        {{{"usermap", "a:b"}, {"groupmap", "c:d"}}, "<none>"},
        {{{"chown", "u:g"}, {"chown", "v"}}, "<none>"},
    };
    for (const auto& [sequence, message] : cases) {
        EXPECT_EQ(refusalOf<luzo::_rt::LuzoIllegalStateException>(sequence), message) << describe(sequence);
    }
    const auto o = given({{"usermap", "a:b"}, {"groupmap", "c:d"}});
    EXPECT_EQ(o->getUsermap(), "a:b");
    EXPECT_EQ(o->getGroupmap(), "c:d");
    EXPECT_EQ(given({{"chown", "u:g"}, {"chown", "v"}})->getChown(), "v");
    // The text is validated before the conflict is looked at.
    EXPECT_THROW(given({{"chown", "u:g"}, {"usermap", "nocolon"}}), luzo::_rt::LuzoIllegalArgumentException);
    EXPECT_THROW(given({{"chown", "u:g:x"}}), luzo::_rt::LuzoIllegalArgumentException);
}

TEST(KivsyncOptionRules, CountersStopWhereTheyShould) {
    EXPECT_EQ(given({{"one-file-system", nullptr}})->getOneFileSystem(), 1);
    EXPECT_EQ(given({{"one-file-system", nullptr}, {"one-file-system", nullptr}, {"one-file-system", nullptr}})
                  ->getOneFileSystem(),
              2);
    EXPECT_EQ(given({})->getVerbose(), 0);
    EXPECT_EQ(given({{"verbose", nullptr}, {"verbose", nullptr}, {"verbose", nullptr}})->getVerbose(), 3);

    Sequence many(70000, Option{"verbose", nullptr});
    EXPECT_EQ(given(many)->getVerbose(), 65535) << "the count stops at its top instead of wrapping to 0";

    kiv_testing::CaptureFd out(1);
    const auto o = given({{"kiv-exclude", nullptr}, {"kiv-exclude", nullptr}, {"kiv-exclude", nullptr}});
    EXPECT_EQ(out.finish(), "Redundant --kiv-exclude options will be ignored.\n");
    EXPECT_EQ(o->getKivExclude(), 2);
    EXPECT_EQ(filtersOf(*o), (std::vector<std::string>{"exclude,H", "exclude,H"}));
}

TEST(KivsyncOptionRules, InfoWordsAccumulateAndNameIsAddedOnce) {
    const std::vector<std::pair<Sequence, std::string>> cases = {
        {{{"info", "PROGRESS2"}, {"itemize-changes", nullptr}}, "PROGRESS2,name"},
        {{{"itemize-changes", nullptr}, {"info", "PROGRESS2"}}, "name,PROGRESS2"},
        {{{"info", "A"}, {"info", "B"}}, "A,B"},
        {{{"itemize-changes", nullptr}, {"out-format", "%i %n"}, {"itemize-changes", nullptr}}, "name"},
        {{{"out-format", "%n"}}, "name"},
        {{}, ""},
    };
    for (const auto& [sequence, words] : cases) EXPECT_EQ(given(sequence)->getInfo(), words) << describe(sequence);
    const auto o = given({{"debug", "X"}, {"debug", "Y"}, {"out-format", "%i"}});
    EXPECT_EQ(o->getDebug(), "X,Y");
    EXPECT_EQ(o->getOutFormat(), "%i");
    EXPECT_EQ(given({})->getOutFormat(), "%n%L");
}

TEST(KivsyncOptionRules, ValueReaders) {
    using Getter = std::function<long long(const Options&)>;
    const Getter maxSize = [](const Options& o) { return o.getMaxSize(); };
    const Getter minSize = [](const Options& o) { return o.getMinSize(); };
    const Getter bwlimit = [](const Options& o) { return o.getBwlimit(); };
    const Getter stopAfter = [](const Options& o) { return o.getStopAfter(); };
    const Getter maxDelete = [](const Options& o) { return o.getMaxDelete(); };
    const Getter compressLevel = [](const Options& o) { return o.getCompressLevel(); };
    const Getter modifyWindow = [](const Options& o) { return o.getModifyWindow(); };
    struct Case {
        Sequence sequence;
        Getter get;
        long long expected;
    };
    const std::vector<Case> cases = {
        {{{"bwlimit", "100"}}, bwlimit, 102400},
        {{{"bwlimit", "1M"}}, bwlimit, 1048576},
        {{{"bwlimit", "1MB"}}, bwlimit, 1000000},
        {{{"max-size", "100"}}, maxSize, 100},
        {{{"max-size", "1K"}}, maxSize, 1024},
        {{{"max-size", "1KB"}}, maxSize, 1000},
        {{{"max-size", "1K+1"}}, maxSize, 1025},
        {{{"max-size", ""}}, maxSize, 0},
        {{{"min-size", "2k"}}, minSize, 2048},
        {{{"time-limit", "5"}}, stopAfter, 5},
        {{{"stop-after", "7"}, {"time-limit", "5"}}, stopAfter, 5},
        {{{"stop-after", "-1"}}, stopAfter, -1},
        {{{"stop-after", "+35791394"}}, stopAfter, 35791394},
        {{{"max-delete", "-1"}}, maxDelete, -1},
        {{{"max-delete", "0"}}, maxDelete, 0},
        {{{"max-delete", "2147483647"}}, maxDelete, 2147483647},
        {{{"compress-level", "-1"}}, compressLevel, -1},
        {{{"compress-level", "9"}}, compressLevel, 9},
        {{{"modify-window", "2"}}, modifyWindow, 2},
        {{}, maxSize, -1},
        {{}, minSize, -1},
        {{}, bwlimit, -1},
        {{}, maxDelete, -1},
        {{}, stopAfter, -1},
        {{}, compressLevel, 5},
        {{}, modifyWindow, 0},
    };
    for (const auto& c : cases) EXPECT_EQ(c.get(*given(c.sequence)), c.expected) << describe(c.sequence);

    const std::vector<Sequence> refused = {
        {{"modify-window", "-1"}},  {{"max-delete", "3000000000"}}, {{"compress-level", "-2147483649"}},
        {{"stop-after", "2147483648"}}, {{"max-size", "1X"}},        {{"bwlimit", "-5"}},
        {{"stop-after", "abc"}},        {{"stop-after", "12x"}},       {{"stop-after", "0"}},
        {{"stop-after", "35791395"}},   {{"max-delete", "-5"}},        {{"compress-level", "99"}},
        {{"compress-level", "-2"}},     {{"modify-window", "abc"}},    {{"max-delete", ""}},
        {{"ignore-missing-args", nullptr}}, {{"no-such-option", nullptr}},
    };
    for (const auto& sequence : refused) {
        EXPECT_THROW(given(sequence), luzo::_rt::LuzoIllegalArgumentException) << describe(sequence);
    }
    EXPECT_THROW(given({{"backup-dir", nullptr}}), luzo::_rt::LuzoNullPointerException);
    EXPECT_THROW(given({{"max-size", nullptr}}), luzo::_rt::LuzoNullPointerException);
    std::unique_ptr<Options> o(Options::createInstance());
    EXPECT_THROW(o->update(nullptr, "x"), luzo::_rt::LuzoNullPointerException);
}

// What the user reads after "kivsync: " names the option and the text it refused.
TEST(KivsyncOptionRules, RefusalsNameTheOptionAndTheText) {
    using _kiv::_cli::_common::prop::KivCLIRefusedValueException;
    const std::string rules = "rules read from a file are not supported here; use --exclude-from or --include-from";
    const std::vector<std::pair<Sequence, std::string>> cases = {
        {{{"max-delete", "-2"}}, "--max-delete=-2: not a number from -1 to 2147483647"},
        {{{"max-delete", "12x"}}, "--max-delete=12x: not a number from -1 to 2147483647"},
        {{{"compress-level", "99"}}, "--compress-level=99: not a number from -1 to 9"},
        {{{"modify-window", "abc"}}, "--modify-window=abc: not a number of seconds from 0 to 2147483647"},
        {{{"modify-window", "-1"}}, "--modify-window=-1: not a number of seconds from 0 to 2147483647"},
        {{{"stop-after", "abc"}}, "--stop-after=abc: not a number of minutes from 1 to 35791394, or -1 for no limit"},
        {{{"stop-after", "0"}}, "--stop-after=0: not a number of minutes from 1 to 35791394, or -1 for no limit"},
        {{{"time-limit", "x"}}, "--time-limit=x: not a number of minutes from 1 to 35791394, or -1 for no limit"},
        {{{"max-size", "1X"}}, "--max-size=1X: not a size"},
        {{{"bwlimit", "abc"}}, "--bwlimit=abc: not a size"},
        {{{"chmod", "Fz+q"}}, "--chmod: invalid mode \"Fz+q\""},
        {{{"stop-at", "yesterday"}}, "--stop-at: invalid or past date and time \"yesterday\""},
        {{{"filter", "nonsense"}}, "--filter: unknown rule \"nonsense\""},
        {{{"filter", "exclude_from x"}}, "--filter: invalid rule \"exclude_from x\""},
        {{{"filter", "- a/[b"}}, "--filter: invalid rule \"- a/[b\""},
        {{{"exclude", "k[ep"}}, "--exclude: invalid pattern \"k[ep\""},
        {{{"include", "*.tm["}}, "--include: invalid pattern \"*.tm[\""},
        // Rules read from a file would be carried and never match: each form is refused by name.
        {{{"filter", "merge rules"}}, "--filter 'merge rules': " + rules},
        {{{"filter", ". rules"}}, "--filter '. rules': " + rules},
        {{{"filter", "dir-merge .rules"}}, "--filter 'dir-merge .rules': " + rules},
        {{{"filter", ": .rules"}}, "--filter ': .rules': " + rules},
        {{{"filter", "dir-merge,- .ex"}}, "--filter 'dir-merge,- .ex': " + rules},
        {{{"filter", "merge,- rules"}}, "--filter 'merge,- rules': " + rules},
        {{{"filter", ".,! rules"}}, "--filter '.,! rules': " + rules},
        {{{"filter", "merge"}}, "--filter 'merge': " + rules},
        {{{"exclude", ". rules"}}, "--exclude '. rules': " + rules},
        {{{"include", ": .rules"}}, "--include ': .rules': " + rules},
    };
    for (const auto& [sequence, line] : cases) {
        EXPECT_EQ(refusalOf<KivCLIRefusedValueException>(sequence), line) << describe(sequence);
    }
    // A protect rule given inline still works, and a pattern merely named "merge" is a pattern.
    EXPECT_EQ(filtersOf(*given({{"filter", "P keep*"}, {"exclude", "merge"}, {"filter", "- .merge"}})),
              (std::vector<std::string>{"protect keep*", "exclude merge", "exclude .merge"}));
}

// Every --chmod applies, in the order given.
TEST(KivsyncOptionRules, ChmodOptionsAccumulateInOrder) {
    EXPECT_EQ(given({{"chmod", "F600"}, {"chmod", "Fg+r"}})->getChmod(), "F600,Fg+r");
    EXPECT_EQ(given({{"chmod", "D755,F644"}, {"chmod", "o-r"}})->getChmod(), "D755,F644,o-r");
    EXPECT_EQ(given({{"chmod", "u+x"}})->getChmod(), "u+x");
}

TEST(KivsyncOptionRules, PlainValuesAndSwitchesAreStoredAsGiven) {
    const auto o = given({{"backup-dir", "B1"},
                          {"backup-dir", "B2"},
                          {"suffix", ".old"},
                          {"chmod", "u+x"},
                          {"temp-dir", "/t"},
                          {"log-file", "transfer.log"},
                          {"stop-at", "2030-01-02T03:04"},
                          {"archive", nullptr},
                          {"-D", nullptr},
                          {"-P", nullptr},
                          {"human-readable", nullptr},
                          {"from0", nullptr}});
    EXPECT_EQ(o->getBackupDir(), "B2");
    EXPECT_EQ(o->getSuffix(), ".old");
    EXPECT_EQ(o->getChmod(), "u+x");
    EXPECT_EQ(o->getTempDir(), "/t");
    EXPECT_EQ(o->getLogFile(), "transfer.log");
    EXPECT_EQ(o->getStopAt(), "2030-01-02T03:04");
    EXPECT_TRUE(o->getArchive());
    EXPECT_TRUE(o->getD());
    EXPECT_TRUE(o->getP());
    EXPECT_TRUE(o->getHumanReadable());
    EXPECT_TRUE(o->getFrom0());
    // -P and -D keep their wider meaning for the transfer setup.
    EXPECT_FALSE(o->getPartial());
    EXPECT_FALSE(o->getProgress());
    EXPECT_FALSE(o->getDevices());
    // --log-file is kivsync's transfer log, not the diagnostic log.
    EXPECT_FALSE(o->hasLogfile());
}

TEST(KivsyncOptionRules, LogAliasesReachTheCommonLogs) {
    const auto o = given({{"kiv-log-file", "diag.log"}, {"kiv-statlogfile", "stat.log"}});
    ASSERT_TRUE(o->hasLogfile());
    EXPECT_EQ(o->getLogfile(), "diag.log");
    ASSERT_TRUE(o->hasStatlogfile());
    EXPECT_EQ(o->getStatlogfile(), "stat.log");
    EXPECT_EQ(given({{"kiv-logfile", "d2"}})->getLogfile(), "d2");
    EXPECT_EQ(given({{"kiv-stat-log-file", "s2"}})->getStatlogfile(), "s2");
    EXPECT_EQ(given({{"user", "alice"}})->getUsername(), "alice");
}

class KivsyncFilterOptions : public kiv_testing::TempDirTest {};

TEST_F(KivsyncFilterOptions, RulesInCommandLineOrder) {
    const std::string excludes = tmp.write("ex", "*.o\n\n- core\n");
    const std::string includes = tmp.write("in", "keep/\n");
    const auto o = given({{"exclude", "A"},
                          {"include", "B"},
                          {"filter", "- C"},
                          {"exclude-from", excludes.c_str()},
                          {"include-from", includes.c_str()},
                          {"exclude", "D"}});
    EXPECT_EQ(filtersOf(*o), (std::vector<std::string>{"exclude A", "include B", "exclude C", "exclude *.o",
                                                       "exclude core", "include keep/", "exclude D"}));
    EXPECT_EQ(o->getNumberOfFilters(), 7u);

    const auto none = given({});
    EXPECT_FALSE(none->hasFilters());
    EXPECT_EQ(none->getNumberOfFilters(), 0u);
    EXPECT_THROW(none->hasNextFilter(), luzo::_rt::LuzoIllegalStateException);
    EXPECT_THROW(none->getNextFilter(), luzo::_rt::LuzoIllegalStateException);

    const std::string empty = tmp.write("empty", "\n\n");
    EXPECT_FALSE(given({{"exclude-from", empty.c_str()}})->hasFilters());
}

TEST_F(KivsyncFilterOptions, RefusedRulesAndFiles) {
    EXPECT_THROW(given({{"filter", "nonsense"}}), luzo::_rt::LuzoIllegalArgumentException);

    using _kiv::_cli::_common::prop::KivCLIRefusedValueException;
    // A list that cannot be opened: its name and the cause, in rsync's words.
    EXPECT_EQ(refusalOf<KivCLIRefusedValueException>({{"exclude-from", tmp.file("missing").c_str()}}),
              "failed to open exclude file " + tmp.file("missing") + ": No such file or directory");
    EXPECT_EQ(refusalOf<KivCLIRefusedValueException>({{"include-from", tmp.file("missing").c_str()}}),
              "failed to open include file " + tmp.file("missing") + ": No such file or directory");
    const std::string merging = tmp.write("merging", "*.o\n. rules\n");
    EXPECT_EQ(refusalOf<KivCLIRefusedValueException>({{"exclude-from", merging.c_str()}}),
              "--exclude-from " + merging +
                  ": \"merge rules\": rules read from a file are not supported here; use --exclude-from or "
                  "--include-from");
    const std::string bad = tmp.write("bad", "k[ep\n");
    EXPECT_EQ(refusalOf<KivCLIRefusedValueException>({{"include-from", bad.c_str()}}),
              "--include-from " + bad + ": \"include k[ep\": invalid rule or pattern");
}

// Standard input is read once in a process and then closed: the test reads it in a child of its
// own, so that each run of it, and every other test, finds it as the process started.
TEST_F(KivsyncFilterOptions, ExcludeFromStandardInput) {
    const std::string path = tmp.write("stdin", "*.tmp\n");
    enum Fault { NOT_REOPENED = 1, OTHER_RULES = 2, READ_AGAIN = 4 };
    const int faults = kiv_testing::runInChild([&] {
        if (std::freopen(path.c_str(), "r", stdin) == nullptr) {
            return static_cast<int>(NOT_REOPENED);
        }
        int found = 0;
        found |= filtersOf(*given({{"exclude-from", "-"}})) == std::vector<std::string> {"exclude *.tmp"}
                     ? 0
                     : OTHER_RULES;
        // What was read is gone: a second reader finds nothing.
        found |= filtersOf(*given({{"exclude-from", "-"}})).empty() ? 0 : READ_AGAIN;
        return found;
    });
    EXPECT_EQ(faults, 0) << "not reopened: " << (faults & NOT_REOPENED) << ", other rules: " << (faults & OTHER_RULES)
                         << ", read again: " << (faults & READ_AGAIN);
}

}  // namespace
