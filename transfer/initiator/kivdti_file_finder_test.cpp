// The sending side's listing over real trees: names, the walk's rules, missing sources, own
// files, resuming, relative mode, waiting for room and the module's loop.

#include "transfer/initiator/kivdti_file_finder.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "foundation/rt/exceptions.h"
#include "testing/foundation/io/io_test_support.h"
#include "testing/foundation/io/status_read_count.h"
#include "testing/kivp_log_capture.h"
#include "testing/transfer/initiator/kivdti_file_finder_test_support.h"
#include "transfer/initiator/kivdti_event_listener.h"
#include "transfer/initiator/kivdti_file_finder_context.h"
#include "transfer/initiator/kivdti_source.h"

namespace {

namespace lr = ::luzo::_rt;
using _kiv::driver::transfer::initiator::KivdtiFileFinder;
using _kiv::driver::transfer::initiator::KivdtiFileFinderContext;
using _kiv::driver::transfer::initiator::KivdtiSource;
using kivdti_finder_test::RecordLines;
using kivdti_finder_test::RecordingSleeps;
using kivdti_finder_test::Sent;
using Strings = std::vector<std::string>;

// The tests move the finder by hand and read the step codes perform() returns: 0 for a step done,
// 17 for waiting (for a source or for room), 127 for a normal end, 254 for an end by abort, 126
// while the manager is not loaded and 2 while paused.
class KivdtiFileFinderTest : public kivdti_finder_test::FinderTest {
protected:
    // Lists the given operands in order through the peer's source names.
    std::vector<Sent> list(const Strings& operands, uint8_t expectedEnd = 127) {
        // The operands are named before the first step, so the finder already knows how many there
        // are when it forms the names; a lone file gets a bare name and two sources get the
        // relative form.
        for (const std::string& operand : operands) {
            finder->notifySource(operand);
        }
        // Closing the supply is what lets the run end. With it left open the finder would go on
        // answering 17 once the operands were walked, and the end code below would not be reached.
        finder->notifySourceFinished();
        // A differing end code is recorded as a failure but does not stop here, so the caller
        // still gets the entries and can report what was sent.
        EXPECT_EQ(runToEnd(), expectedEnd);
        return sent();
    }
    // Gives the path of a name under the temporary directory without creating anything, so it also
    // serves for sources that must be missing.
    std::string tree(const std::string& name) const { return tmp.file(name); }
    // As the requester does once it has told an entry's outcome: the first entries are let go.
    void tellOutcomes() {
        // Sequences that hold no file give null and are passed over. Eight is ample for the
        // callers, which have two entries at most; a file taken out of the manager has to be
        // released by whoever took it.
        for (unsigned sequence = 0; sequence < 8; ++sequence) {
            if (auto* file = manager->removeFile(sequence)) file->release();
        }
    }
    // Gives the operands and steps until an entry is kept back (17), five steps at most; the last code.
    uint8_t listUntilAnEntryWaits(const Strings& operands) {
        for (const std::string& operand : operands) {
            finder->notifySource(operand);
        }
        finder->notifySourceFinished();
        uint8_t code = 0;
        // The loop stops at the first 17, and otherwise after five steps with whatever code came
        // last. Callers therefore compare the result with 17 before relying on an entry being held
        // back.
        for (int i = 0; i < 5 && code != 17; ++i) {
            code = finder->perform();
        }
        return code;
    }
};

// The form of a name depends on the number of sources, the trailing separator and two settings. A
// lone file is sent bare, as "one"; with a second source it becomes "./one". For a directory the
// question is whether its own name comes between "./" and the file.
TEST_F(KivdtiFileFinderTest, NamesOfSingleFilesAndOfDirectoriesWithAndWithoutTheirName) {
    tmp.write("one", "1");
    tmp.write("two", "22");
    tmp.write("dir/a", "a");
    struct Case {
        const char* name;
        bool proper, syncEx;
        Strings operands;
        Strings specifiers;
        bool includes;
    };
    // With both settings on, the separator decides: "dir/" gives "./a" and "dir" gives "./dir/a".
    // With syncEx off the name is sent despite the separator, and with proper copy-and-sync off it
    // is left out even without one. The last field, includes, follows the same split.
    const std::vector<Case> cases = {
        {"a single file travels under its bare name", false, false, {tree("one")}, {"one"}, false},
        {"two sources join the relative path", false, false, {tree("one"), tree("two")}, {"./one", "./two"}, false},
        {"a relative operand too", false, false, {"one"}, {"one"}, false},
        {"a directory with a trailing separator", true, true, {tree("dir") + "/"}, {"./a"}, false},
        {"a directory without it sends its name", true, true, {tree("dir")}, {"./dir/a"}, true},
        {"plain copy-and-sync sends the name either way", true, false, {tree("dir") + "/"}, {"./dir/a"}, true},
        {"without proper copy-and-sync no name", false, true, {tree("dir")}, {"./a"}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Settings of the case before must not leak into this one, so the state is renewed first;
        // the settings then go in ahead of load(), which starts the manager and finder the case
        // runs on.
        fresh();
        client.setCopyInRecursive(true);
        client.setUseProperCopyAndSync(c.proper);
        client.setSyncEx(c.syncEx);
        ASSERT_NO_FATAL_FAILURE(load());
        Strings names;
        for (const Sent& s : list(c.operands)) {
            EXPECT_EQ(s.includes, c.includes) << s.specifier;
            // Enter and exit entries are checked for the includes flag above but kept out of the
            // names, because the table lists contents alone.
            if (!s.enter && !s.exit) {
                names.push_back(s.specifier);
            }
        }
        EXPECT_EQ(names, c.specifiers);
    }
}

// Three kinds of directory are told apart here: "e" has nothing in it, "s" holds just a file that
// gets skipped, and the source directory has real content. The first becomes one plain entry, the
// other two a pair of enter and exit.
TEST_F(KivdtiFileFinderTest, EmptyDirectoriesAreSentAsOneEntryAndFullySkippedOnesAreClosed) {
    tmp.write("src/f", "f");
    std::filesystem::create_directories(tree("src/e"));
    tmp.write("src/s/.kiv.out", "record");
    client.setCopyInRecursive(true);
    client.setSyncEx(true);
    client.setSyncExRsyncCompatible(true);
    client.setSkipKivFile(true);
    ASSERT_NO_FATAL_FAILURE(load());
    // The capture has to exist before the walk starts, since the skip message checked further down
    // is written while the entries are listed.
    kiv_testing::KivpLogCapture log;
    const std::vector<Sent> entries = list({tree("src") + "/"});
    // Builds one letter per entry with this specifier, in the order sent, so "EX" proves both the
    // pair and its order and a duplicate would show as an extra letter. Enter and exit are tested
    // before directory because such an entry is marked as a directory too.
    auto kinds = [&entries](const std::string& specifier) {
        std::string out;
        for (const Sent& s : entries) {
            if (s.specifier == specifier) {
                out += s.enter ? "E" : s.exit ? "X" : s.directory ? "D" : "F";
            }
        }
        return out;
    };
    EXPECT_EQ(kinds("./e"), "D") << "no enter or exit entry for an empty directory";
    EXPECT_EQ(kinds("./s"), "EX") << "an enter entry went out before its entries were skipped: an exit entry closes it";
    EXPECT_EQ(kinds("./f"), "F");
    EXPECT_EQ(kinds("."), "EX") << "the source directory's own enter and exit entries";
    // The source directory's enter entry must come before everything else and the last entry must
    // be an exit, so that the whole listing lies between the two.
    EXPECT_EQ(entries.front().specifier, ".");
    EXPECT_TRUE(entries.front().enter);
    EXPECT_TRUE(entries.back().exit);
    EXPECT_TRUE(log.contains("perform_file skipped [kiv_specific_file_name] (" + tree("src/s/.kiv.out") + ")."));
    for (const Sent& s : entries) {
        EXPECT_EQ(s.specifier.find("kiv.out"), std::string::npos);
    }
}

// The skip applies to exact names or name patterns of the module's own files met during a walk:
// ".kiv.out" is left out while ".kiv.out2", which merely begins alike, is sent. An own file named
// directly as the operand is sent even with the skip on.
TEST_F(KivdtiFileFinderTest, OwnFilesAreSkippedInsideSourcesButSentAsTheOperand) {
    tmp.write("src/.kiv.out", "r");
    tmp.write("src/.kiv.statistics.x", "r");
    tmp.write("src/.kiv.diag", "r");
    tmp.write("src/.kiv.input", "kept: not one of the names");
    tmp.write("src/.kiv.out2", "kept");
    struct Case {
        bool skip;
        Strings operands;
        Strings specifiers;
    };
    // The first two cases list the same directory with the skip on and off, so the three names
    // missing from the first are exactly the ones the setting removes. The third names ".kiv.out"
    // itself and expects its bare name.
    for (const Case& c : {Case {true, {tree("src") + "/"}, {"./.kiv.input", "./.kiv.out2"}},
                          Case {false, {tree("src") + "/"}, {"./.kiv.diag", "./.kiv.input", "./.kiv.out", "./.kiv.out2",
                                                            "./.kiv.statistics.x"}},
                          Case {true, {tree("src/.kiv.out")}, {".kiv.out"}}}) {
        SCOPED_TRACE(c.operands.front() + (c.skip ? " skipping" : ""));
        fresh();
        client.setCopyInRecursive(true);
        // The names all start with a dot, so hidden files are allowed in; otherwise that setting,
        // and not the skip under test, could decide what is listed.
        client.setCopyHidden(true);
        client.setSkipKivFile(c.skip);
        ASSERT_NO_FATAL_FAILURE(load());
        Strings names = specifiers(list(c.operands));
        // Sorted before comparing, so this test says nothing about the order in which the names go
        // out.
        std::sort(names.begin(), names.end());
        EXPECT_EQ(names, c.specifiers);
    }
}

// Not entered, yet not silent: the directory goes to the peer as an aborted entry, a failed file.
TEST_F(KivdtiFileFinderTest, ASubdirectoryWhoseNameReachesTheLimitIsNotEnteredButReported) {
    // The specifier mirrors, as text, the name the walk will build for the deepest directory: "."
    // for the source, then "/" and 250 letters for each level.
    std::string specifier = ".";
    const std::string component(250, 'd');
    std::filesystem::create_directories(tree("deep"));
    // Made by relative names, one level at a time: the deepest whole path is longer than the
    // system takes in one name.
    int levels = 0;
    // Taken down the same way, deepest first, whatever the test's end.
    struct RemovedByRelativeNames {
        std::string top;
        const std::string& component;
        // Held by reference because the guard is built while the count is still 0; its destructor
        // has to see the final number. The guard is declared after the count and the component, so
        // it is destroyed before them.
        const int& levels;
        ~RemovedByRelativeNames() {
            // One descriptor per level is kept open, with the top at index 0, so that removal can
            // go from the deepest level upwards using short relative names.
            std::vector<int> directories = {::open(top.c_str(), O_RDONLY | O_DIRECTORY)};
            // A level that cannot be opened ends the descent and leaves -1 as the last element.
            // That happens when the test stopped between counting a level and making it.
            for (int level = 1; level <= levels && directories.back() >= 0; ++level) {
                directories.push_back(::openat(directories.back(), component.c_str(), O_RDONLY | O_DIRECTORY));
            }
            // Index 0 is the top directory and is not removed here. Stopping at 1 also keeps the
            // unsigned counter from wrapping, and if the top itself could not be opened the loop
            // does not run at all.
            for (size_t level = directories.size() - 1; level >= 1; --level) {
                // The level's file goes first, as a directory must be empty before AT_REMOVEDIR
                // takes it. For a -1 there is nothing to empty or close, but its removal through
                // the parent is still tried.
                if (directories[level] >= 0) {
                    ::unlinkat(directories[level], ("f" + std::to_string(level)).c_str(), 0);
                    ::close(directories[level]);
                }
                ::unlinkat(directories[level - 1], component.c_str(), AT_REMOVEDIR);
            }
            if (directories[0] >= 0) ::close(directories[0]);
        }
    } removed {tree("deep"), component, levels};
    int directory = ::open(tree("deep").c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(directory, 0);
    // Every level adds 251 characters to the one of ".", so after n levels the specifier has 1 +
    // 251 * n. The loop ends with the first level whose specifier is at or over the limit, which
    // makes the deepest directory the one that must not be entered.
    while (specifier.size() < KivdtiFileFinderContext::MAX_PATH_LENGTH_) {
        // Counted before the directory is made, so a fatal failure in the lines below still leaves
        // this level within the guard's reach.
        ++levels;
        specifier += "/" + component;
        ASSERT_EQ(::mkdirat(directory, component.c_str(), 0755), 0) << levels;
        // The next level is opened relative to the current one, so the current descriptor can be
        // closed only after this call. The loop itself holds a single directory open from one
        // round to the next.
        const int next = ::openat(directory, component.c_str(), O_RDONLY | O_DIRECTORY);
        ::close(directory);
        directory = next;
        ASSERT_GE(directory, 0) << levels;
        const int file = ::openat(directory, ("f" + std::to_string(levels)).c_str(), O_WRONLY | O_CREAT, 0644);
        ASSERT_GE(file, 0) << levels;
        ASSERT_EQ(::write(file, "x", 1), 1);
        ::close(file);
    }
    ::close(directory);
    client.setCopyInRecursive(true);
    ASSERT_NO_FATAL_FAILURE(load());
    kiv_testing::KivpLogCapture log;
    const auto entries = list({tree("deep") + "/"});
    // With n levels the files f1 to f(n-1) are sent, which is n - 1 entries, and the deepest
    // directory adds one as an aborted entry: n in all.
    ASSERT_EQ(entries.size(), static_cast<size_t>(levels)) << "one file of each level entered, and the deep directory";
    size_t aborted = 0;
    for (const auto& entry : entries) {
        // The file in the deepest directory must appear nowhere. The components consist of the
        // letter d alone, so this text can match nothing but that file's name.
        EXPECT_EQ(entry.specifier.find("f" + std::to_string(levels)), std::string::npos);
        if (entry.abortReason != 0) {
            aborted++;
            EXPECT_EQ(entry.abortReason, KivdtiFileFinderContext::REASON_FIND_FILE_ERROR_);
            EXPECT_EQ(entry.specifier, specifier);
        } else {
            // The limit is applied to directories as they are entered. A file in the last
            // directory entered adds its own name to that, so its specifier may run slightly past
            // the limit.
            EXPECT_LT(entry.specifier.size(), KivdtiFileFinderContext::MAX_PATH_LENGTH_ + 3u);
        }
    }
    EXPECT_EQ(aborted, 1u);
    EXPECT_TRUE(log.contains("perform_child_dir skipped [over_max_path_len]"));
}

// Reason 0xA001 marks a source that is not there. It stays with the entry as long as another
// source is found, and becomes the reason of the whole transfer when none is.
TEST_F(KivdtiFileFinderTest, MissingSources) {
    tmp.write("present", "p");
    {
        SCOPED_TRACE("the first of two missing");
        ASSERT_NO_FATAL_FAILURE(load());
        const std::vector<Sent> entries = list({tree("missing"), tree("present")});
        ASSERT_EQ(entries.size(), 2u);
        EXPECT_EQ(entries[0].abortReason, 0xA001);
        // A missing source is named by the whole operand, unlike the present one, which gets the
        // relative "./present". Both keep the index of the order in which they were named.
        EXPECT_EQ(entries[0].specifier, tree("missing"));
        EXPECT_EQ(entries[0].sourceIndex, 0u);
        EXPECT_EQ(entries[1].abortReason, 0);
        EXPECT_EQ(entries[1].specifier, "./present");
        EXPECT_EQ(entries[1].sourceIndex, 1u);
        EXPECT_EQ(manager->getReasonAborting(), 0);
        EXPECT_TRUE(finder->getState().isFinished());
    }
    {
        SCOPED_TRACE("all missing: each is sent, and the abort waits until they are told");
        ASSERT_NO_FATAL_FAILURE(load());
        kiv_testing::KivpLogCapture log;
        finder->notifySource(tree("missing"));
        finder->notifySource(tree("gone"));
        finder->notifySourceFinished();
        // The finder has nothing left to list yet does not end: it stays at 17, because the two
        // failed entries are still with the manager and an abort now would come before their
        // outcomes are told.
        EXPECT_EQ(runToEnd(50), 17);
        const std::vector<Sent> entries = sent();
        ASSERT_EQ(entries.size(), 2u);
        EXPECT_EQ(entries[0].abortReason, 0xA001);
        EXPECT_EQ(entries[0].specifier, tree("missing"));
        EXPECT_EQ(entries[1].abortReason, 0xA001);
        EXPECT_EQ(entries[1].specifier, tree("gone"));
        EXPECT_EQ(manager->getReasonAborting(), 0);
        // Letting the two entries go is what frees the finder to end. The reason is still 0 just
        // before this and 0xA001 after the next run, which also turns the end code into 254.
        tellOutcomes();
        EXPECT_EQ(runToEnd(), 254);
        EXPECT_EQ(manager->getReasonAborting(), 0xA001);
        EXPECT_TRUE(log.contains("Any files specified are not found at a file finder."));
        EXPECT_TRUE(finder->getState().isFinished());
    }
}

// A source that another process swaps away and back is judged by what the walk finds there, not
// by the look taken when it was named: one missing when named and there when the walk comes is
// sent, and the run does not end as though none were there.
TEST_F(KivdtiFileFinderTest, ASourceIsJudgedByWhatTheWalkFinds) {
    struct Case {
        const char* name;
        Strings operands;
        Strings backBeforeTheWalk;
        std::vector<uint16_t> reasons;  // of the entries sent, in order
    };
    // In the second case "late" is there again when walked and "never" is not, so the reasons are
    // 0 and 0xA001. One source found is enough for the run to end with 127 and no abort.
    const std::vector<Case> cases = {
        {"the only source, back", {"late"}, {"late"}, {0}},
        {"one of two back", {"late", "never"}, {"late"}, {0, 0xA001}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fresh();
        ASSERT_NO_FATAL_FAILURE(load());
        kiv_testing::KivpLogCapture log;
        for (const std::string& operand : c.operands) {
            // The case before leaves its "late" behind, so each operand is removed before it is
            // named; removing a name that does not exist is no error.
            std::filesystem::remove(tree(operand));
            finder->notifySource(tree(operand));
        }
        finder->notifySourceFinished();
        // No step has been made so far: the sources are named and the supply is closed, but the
        // walk begins after these files are written.
        for (const std::string& name : c.backBeforeTheWalk) {
            tmp.write(name, "back");
        }
        runToEnd(50);
        const std::vector<Sent> entries = sent();
        ASSERT_EQ(entries.size(), c.reasons.size());
        for (size_t i = 0; i < entries.size(); ++i) {
            EXPECT_EQ(entries[i].abortReason, c.reasons[i]) << entries[i].specifier;
        }
        // The outcomes are told before the second run, since a finder with failed entries
        // outstanding may hold its end back. The code of that second run is the one checked.
        tellOutcomes();
        EXPECT_EQ(runToEnd(), 127);
        EXPECT_EQ(manager->getReasonAborting(), 0);
        EXPECT_FALSE(log.contains("Any files specified are not found at a file finder."));
        EXPECT_TRUE(finder->getState().isFinished());
    }
}

// A source removed at any of the walk's looks at it is named as not there or sent as it was when
// looked at, and the run goes on: removed between two looks, it failed the whole run as an
// internal error.
TEST_F(KivdtiFileFinderTest, ASourceRemovedAtAnyLookOfTheWalkIsNamed) {
    // Each round removes the file before a later look than the round before. The number must be
    // larger than the count of looks in a whole walk, so that the last round leaves the walk
    // undisturbed; the check after the loop relies on this.
    constexpr int LOOKS = 16;
    bool named = false;
    bool sentWhole = false;
    for (int nth = 1; nth <= LOOKS; ++nth) {
        SCOPED_TRACE(nth);
        // Written anew in each round, because the round before has removed it.
        const std::string path = tmp.write("a", "a");
        fresh();
        client.setSyncEx(true);
        client.setSyncExRsyncCompatible(true);
        ASSERT_NO_FATAL_FAILURE(load());
        {
            // The reader hook covers just the run. It unlinks the file right before the nth status
            // read of this path, so the walk meets the removal between two of its own looks and
            // not at a random time.
            kiv_io_testing::StatusReadCount reads(tmp.path());
            reads.beforeRead(path, nth, [&path] { ::unlink(path.c_str()); });
            finder->notifySource(path);
            finder->notifySourceFinished();
            runToEnd(50);
        }
        const std::vector<Sent> entries = sent();
        ASSERT_EQ(entries.size(), 1u);
        EXPECT_TRUE(entries[0].abortReason == 0 || entries[0].abortReason == 0xA001) << entries[0].abortReason;
        // The two flags work differently: "named" stays true once any round reported the source
        // missing, while "sentWhole" is overwritten and after the loop holds the result of the
        // last round alone.
        named = named || entries[0].abortReason == 0xA001;
        sentWhole = entries[0].abortReason == 0;
        tellOutcomes();
        runToEnd();
        // Gone before it was named, it is the only source and none is there.
        const uint16_t aborting = manager->getReasonAborting();
        // Both results are allowed, depending on the round: a source seen at first and then gone
        // gives an entry, while one that was gone from the start also ends the transfer with
        // 0xA001.
        EXPECT_TRUE(aborting == 0 || aborting == 0xA001) << aborting;
        EXPECT_TRUE(finder->getState().isFinished());
        // In rounds where the nth look did not come, the file is still there; in the others this
        // removes nothing.
        std::filesystem::remove(path);
    }
    EXPECT_TRUE(named);
    EXPECT_TRUE(sentWhole) << "the last removal came after the walk";
}

// A directory removed after its parent's walk found it, before its own listing, is named as
// missing: its content was dropped without a word. The walk goes on with what follows it.
TEST_F(KivdtiFileFinderTest, ADirectoryThatVanishesBeforeItIsListedIsNamed) {
    // Both modes are run because the compatible one adds enter and exit entries around
    // directories, and the vanished directory has to be reported either way.
    for (const bool compatible : {false, true}) {
        SCOPED_TRACE(compatible ? "compatible" : "plain");
        tmp.write("src/a", "a");
        tmp.write("src/sub/f", "f");
        tmp.write("src/z", "z");
        fresh();
        client.setCopyInRecursive(true);
        client.setSyncEx(compatible);
        client.setSyncExRsyncCompatible(compatible);
        ASSERT_NO_FATAL_FAILURE(load());
        finder->notifySource(tree("src") + "/");
        finder->notifySourceFinished();
        // Stepped until the walk has taken "sub" up and made its context, which lists it next.
        std::vector<Sent> entries;
        // Names go out in byte order, so "a" comes before "sub" and "z". sent() hands over what
        // has come since the last call, hence the entries are gathered in a list of their own, and
        // the stepping stops as soon as "a" is there.
        for (int i = 0; i < 50; ++i) {
            finder->perform();
            for (Sent& entry : sent()) entries.push_back(std::move(entry));
            if (!entries.empty() && entries.back().specifier.ends_with("a")) break;
        }
        ASSERT_FALSE(entries.empty());
        ASSERT_TRUE(entries.back().specifier.ends_with("a"));
        // One further step takes "sub" up without listing it. Removing it earlier would test a
        // name missing from the parent's walk, and later its content would already be on its way.
        finder->perform();
        std::filesystem::remove_all(tree("src/sub"));
        runToEnd(200);
        for (Sent& entry : sent()) entries.push_back(std::move(entry));
        const Sent* sub = nullptr;
        bool zSent = false;
        for (const Sent& entry : entries) {
            // Where several entries carry this name, as an enter entry and a later report would,
            // the last one is kept and judged.
            if (entry.specifier.ends_with("sub")) sub = &entry;
            zSent = zSent || entry.specifier.ends_with("z");
            EXPECT_EQ(entry.specifier.find("sub/"), std::string::npos) << entry.specifier;
        }
        ASSERT_NE(sub, nullptr);
        EXPECT_EQ(sub->abortReason, 0xA001);
        EXPECT_TRUE(zSent);
        EXPECT_EQ(manager->getReasonAborting(), 0);
    }
}

// A named pipe stands for the special files. Without compatibility mode it passes with no reason
// and no special mark; in that mode it is refused with 0x2C10 unless specials are turned on, and
// then it is sent marked as special.
TEST_F(KivdtiFileFinderTest, DevicesAndSpecialFilesInCompatibilityMode) {
    std::filesystem::create_directories(tree("src"));
    ASSERT_EQ(mkfifo(tree("src/pipe").c_str(), 0600), 0);
    struct Case {
        bool compatible, specials;
        uint16_t reason;
        bool special;
    };
    for (const Case& c : {Case {true, false, 0x2C10, false}, Case {true, true, 0, true}, Case {false, false, 0, false}}) {
        SCOPED_TRACE(testing::Message() << "compatible=" << c.compatible << " specials=" << c.specials);
        fresh();
        client.setCopyInRecursive(true);
        client.setSyncEx(true);
        client.setSyncExRsyncCompatible(c.compatible);
        client.setSyncExSpecials(c.specials);
        ASSERT_NO_FATAL_FAILURE(load());
        const std::vector<Sent> entries = list({tree("src") + "/"});
        // The entry must be present in all three cases: even the refused pipe is sent, with its
        // reason, and is not dropped from the listing.
        const Sent* pipe = find(entries, "./pipe");
        ASSERT_NE(pipe, nullptr);
        EXPECT_EQ(pipe->abortReason, c.reason);
        EXPECT_EQ(pipe->special, c.special);
    }
}

// The record of an earlier run decides per path. "ok" leaves the file out, "St" sends it with a
// request to resume, and "NG" and "sw" send it from the start, just like a file with no record.
TEST_F(KivdtiFileFinderTest, PreviousRecordsCompleteOrResumeEntries) {
    tmp.write("dir/done", "d");
    tmp.write("dir/started", "s");
    tmp.write("dir/failed", "f");
    tmp.write("dir/waiting", "w");
    tmp.write("dir/new", "n");
    RecordLines records;
    // Records are matched by the full source path, not by the specifier; "dir/new" has no line on
    // purpose.
    records.lines = {{"ok", tree("dir/done"), 0}, {"St", tree("dir/started"), 0}, {"NG", tree("dir/failed"), 0},
                     {"sw", tree("dir/waiting"), 0}};
    client.setCopyInRecursive(true);
    client.setResuming(true, tree("prev.kiv.out"), false);
    ASSERT_NO_FATAL_FAILURE(load(&records));
    // Checked first, since without a record finder the run would be an ordinary one and the
    // failures below would be hard to place.
    ASSERT_TRUE(manager->hasOutputRecordFinder());
    const std::vector<Sent> entries = list({tree("dir") + "/"});
    EXPECT_EQ(find(entries, "./done"), nullptr) << "completed by the previous run";
    ASSERT_NE(find(entries, "./started"), nullptr);
    EXPECT_TRUE(find(entries, "./started")->resumeRequest);
    for (const char* name : {"./failed", "./waiting", "./new"}) {
        ASSERT_NE(find(entries, name), nullptr) << name;
        EXPECT_FALSE(find(entries, name)->resumeRequest) << name;
    }
}

TEST_F(KivdtiFileFinderTest, RelativeModeEntersTheImpliedDirectoriesFirstAndLeavesThemLast) {
    tmp.write("a/b/c/f", "f");
    client.setCopyInRecursive(true);
    client.setSyncEx(true);
    client.setSyncExRsyncCompatible(true);
    client.setSyncExRelative(true);
    // Directories are left deepest first, the reverse of their entering: the receiver keeps them
    // as a stack, and -m failed when an implied parent was left before the directory in it.
    struct Case {
        const char* source;
        Strings enters, exits;
    } cases[] = {
        {"/./a/b/c/", {"a", "a/b", "a/b/c", "./a/b/c"}, {"./a/b/c", "a/b/c", "a/b", "a"}},
        {"/./a/b/c/f", {"a", "a/b", "a/b/c"}, {"a/b/c", "a/b", "a"}},
    };
    // The part after "/./" is what is kept of the path. For "/./a/b/c/" the implied a, a/b and
    // a/b/c are entered and then the walked directory as "./a/b/c"; for the file "/./a/b/c/f"
    // there is no walked directory, so three enters remain. The exits are the same lists reversed.
    for (const Case& c : cases) {
        // Loaded again for each source with the settings made once above, so both cases run under
        // the same relative mode.
        ASSERT_NO_FATAL_FAILURE(load());
        const std::vector<Sent> entries = list({tmp.path() + c.source});
        Strings enters, exits;
        for (const Sent& s : entries) {
            if (s.enter) {
                enters.push_back(s.specifier);
            }
            if (s.exit) {
                exits.push_back(s.specifier);
            }
        }
        EXPECT_EQ(enters, c.enters) << c.source;
        EXPECT_EQ(exits, c.exits) << c.source;
        ASSERT_FALSE(entries.empty()) << c.source;
        EXPECT_TRUE(entries.front().enter) << c.source;
        // The implied entry's specifier is relative, yet its path is the real directory, from
        // which its attributes can be read.
        EXPECT_EQ(entries.front().path, tree("a")) << c.source;
        EXPECT_TRUE(entries.front().directory) << c.source;
        EXPECT_TRUE(entries.back().exit) << c.source;
        EXPECT_EQ(entries.back().specifier, "a") << c.source;
        EXPECT_NE(find(entries, "./a/b/c/f"), nullptr) << c.source;
    }
}

// The pattern stands in the last component and picks from that directory's names, so "c.log" is
// left out. The settings are those under which a plain directory source gets enter and exit
// entries, which makes their absence here meaningful.
TEST_F(KivdtiFileFinderTest, AWildcardSourceListsTheMatchingNamesOfItsDirectory) {
    tmp.write("dir/a.txt", "a");
    tmp.write("dir/b.txt", "b");
    tmp.write("dir/c.log", "c");
    client.setCopyInRecursive(true);
    client.setSyncEx(true);
    client.setSyncExRsyncCompatible(true);
    ASSERT_NO_FATAL_FAILURE(load());
    Strings names = specifiers(list({tree("dir") + "/*.txt"}));
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (Strings {"./a.txt", "./b.txt"})) << "no enter or exit entry for a pattern's directory";
}

TEST_F(KivdtiFileFinderTest, AFullFileMapKeepsTheSameEntryPendingAndTheLoopBacksOff) {
    {
        std::ofstream big(tree("big"));
    }
    // The size is 2 to the power of 36 bytes, or 64 GiB, set without writing data, so it takes up
    // next to no disk space.
    ASSERT_EQ(truncate(tree("big").c_str(), 1LL << 36), 0) << "a sparse file larger than the map holds";
    tmp.write("small1", "1");
    tmp.write("small2", "2");
    ASSERT_NO_FATAL_FAILURE(load());
    // The oversized file is still accepted as the first entry. It fills the map, so the next one,
    // "small1", is prepared and then kept back.
    EXPECT_EQ(listUntilAnEntryWaits({tree("big"), tree("small1"), tree("small2")}), 17);
    // Repeated steps must neither drop the pending entry nor move on to "small2"; they try the
    // same one again and answer 17.
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(finder->perform(), 17) << "the same entry waits";
    }
    EXPECT_EQ(waiting.size(), 1u) << "no further entry is taken";
    // The loop backs off while the entry waits: 1000, then 2000 microseconds.
    sleeper.stopAfter = finder.get();
    // Now the module's own loop runs in place of the manual steps. The sleeper records each pause
    // and then stops the finder, which is what lets join() return although there is still no room.
    finder->start();
    finder->join();
    // The pause doubles once, from 1000 to 2000 microseconds, and then stays there, so a long wait
    // costs little and room is still noticed soon.
    EXPECT_EQ(sleeper.sleeps, (std::vector<long long> {1000, 2000, 2000}));
    _kiv::driver::transfer::initiator::KivdtiFileFinderStatistics statistics;
    finder->query(statistics);
    EXPECT_EQ(statistics.getSleepNumberOfTimes(), 3u);
    // The pending entry is not counted until it is really taken: one file, the big one, despite
    // the many attempts on "small1".
    EXPECT_EQ(statistics.getNumberOfFiles(), 1u);
    // Room again: the waiting entry goes first, then the rest.
    std::vector<Sent> entries = sent();
    ASSERT_EQ(entries.size(), 1u);
    // Room is made by taking the big file out of the manager. Its sequence is read through the
    // pointer, so the release has to come last.
    _kiv::driver::transfer::initiator::KivdtiFile* big = manager->queryFile(1, true);
    ASSERT_NE(big, nullptr);
    manager->removeFile(big->getSequence());
    big->release();
    EXPECT_EQ(runToEnd(), 127);
    EXPECT_EQ(specifiers(sent()), (Strings {"./small1", "./small2"}));
}

// The requester may take an entry all the way to its answer the moment it is queued (a local
// copy does): "waiting" is told before that, once, and never set an answered entry back.
TEST_F(KivdtiFileFinderTest, AnEntryIsToldWaitingOnceAndBeforeItIsQueued) {
    // Notes how many entries the queue holds at the moment an entry is told as waiting, then
    // passes the event on to the base class so its usual handling still takes place.
    struct QueueAtWaiting : _kiv::driver::transfer::initiator::KivdtiEventListenerImpl {
        _kiv::driver::transfer::KivdtFileQueue* queue = nullptr;
        std::vector<size_t> sizes;
        void fileOnWaiting(_kiv::driver::transfer::initiator::KivdtiFileEvent& event) override {
            sizes.push_back(queue->size());
            KivdtiEventListenerImpl::fileOnWaiting(event);
        }
    } listener;
    listener.queue = &waiting;
    tmp.write("a", "1");
    tmp.write("b", "2");
    ASSERT_NO_FATAL_FAILURE(load());
    manager->setEventListener(&listener);
    // With no capacity even the first entry cannot be queued, so "told" and "queued" fall into
    // different steps and can be checked apart.
    waiting.setCapacity(0);
    EXPECT_EQ(listUntilAnEntryWaits({tree("a"), tree("b")}), 17) << "the full queue keeps the first entry back";
    // The event has already come although "a" is still outside the queue, and the later attempts
    // must not repeat it.
    EXPECT_EQ(listener.sizes, (std::vector<size_t> {0}));
    waiting.setCapacity(~0ULL);
    EXPECT_EQ(runToEnd(), 127);
    // "a" was told while the queue held 0 entries and "b" while it held just "a". Telling after
    // the queueing would give 1 and 2, and telling at each attempt would give a longer list.
    EXPECT_EQ(listener.sizes, (std::vector<size_t> {0, 1})) << "each told before it joined the queue";
    EXPECT_EQ(specifiers(sent()), (Strings {"./a", "./b"}));
    // The listener lives on this function's stack while the manager belongs to the fixture, so the
    // pointer is taken back before the function ends.
    manager->setEventListener(nullptr);
}

// An open supply keeps the finder alive: it idles before the first source, works through one when
// it comes and idles again. Closing the supply is what turns the next idle step into the end.
TEST_F(KivdtiFileFinderTest, APullIdlesUntilTheSourcesCome) {
    tmp.write("f", "f");
    ASSERT_NO_FATAL_FAILURE(load());
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(finder->perform(), 17) << "no source yet";
    }
    finder->notifySource(tree("f"));
    // One source takes two steps here, the first sending the file and the second closing its
    // context; then the finder is back to 17. The name is the bare "f", as no other source is
    // known.
    EXPECT_EQ(finder->perform(), 0);
    EXPECT_EQ(specifiers(sent()), (Strings {"f"}));
    EXPECT_EQ(finder->perform(), 0) << "the context ends";
    EXPECT_EQ(finder->perform(), 17);
    finder->notifySourceFinished();
    EXPECT_EQ(finder->perform(), 127);
    // After the supply is closed a further source is refused with an exception and not silently
    // dropped.
    EXPECT_THROW(finder->notifySource(tree("f")), _kiv::driver::KivdException);
    {
        SCOPED_TRACE("a finished supply without sources");
        ASSERT_NO_FATAL_FAILURE(load());
        // An empty supply is a normal end, 127, unlike named sources that are all missing, which
        // end in an abort.
        finder->notifySourceFinished();
        EXPECT_EQ(finder->perform(), 127);
        EXPECT_TRUE(finder->getState().isFinished());
    }
    {
        SCOPED_TRACE("an idle loop backs off too");
        ASSERT_NO_FATAL_FAILURE(load());
        // The sleeper belongs to the fixture, so its list is emptied to compare the pauses of this
        // loop alone.
        sleeper.sleeps.clear();
        sleeper.stopAfter = finder.get();
        finder->start();
        finder->join();
        EXPECT_EQ(sleeper.sleeps, (std::vector<long long> {1000, 2000, 2000}));
    }
}

// Keeps the sources the manager announces, as "index host port path".
class SourceLines : public _kiv::driver::transfer::initiator::KivdiTransferOutputListenerImpl {
public:
    void onSourceDetermined(uint32_t index, const std::string& host, uint16_t port,
                            const std::string& path) override {
        // A local source has an empty host and port 0, so its line shows two spaces in a row: "0
        // 0 " and then the path.
        lines.push_back(std::to_string(index) + " " + host + " " + std::to_string(port) + " " + path);
    }
    Strings lines;
};

TEST_F(KivdtiFileFinderTest, EverySourceIsAnnouncedWithItsIndex) {
    tmp.write("one", "1");
    tmp.write("two", "2");
    {
        SCOPED_TRACE("sources of the settings");
        client.addSource(tree("one"));
        client.addSource(tree("two"));
        ASSERT_NO_FATAL_FAILURE(load());
        SourceLines announced;
        manager->setOutputListener(&announced);
        // Sources from the settings are announced by setup(), before any step, and the listener
        // must be in place by then.
        finder->setup();
        EXPECT_EQ(announced.lines, (Strings {"0  0 " + tree("one"), "1  0 " + tree("two")}));
        EXPECT_THROW(manager->onSourceAdded(nullptr), lr::LuzoNullPointerException);
        // The listener ends with this block while the manager may live on, so it is detached
        // first.
        manager->setOutputListener(nullptr);
    }
    {
        SCOPED_TRACE("sources the peer names while the run goes on");
        // The two sources added to the settings above must not count here, otherwise the ones
        // named by the peer would not start at index 0.
        fresh();
        ASSERT_NO_FATAL_FAILURE(load());
        SourceLines announced;
        manager->setOutputListener(&announced);
        // The announcement comes from the naming itself; no step is made in this block. "two" is
        // named first and gets index 0, so the index follows the order of naming.
        finder->notifySource(tree("two"));
        finder->notifySource(tree("one"));
        EXPECT_EQ(announced.lines, (Strings {"0  0 " + tree("two"), "1  0 " + tree("one")}));
        manager->setOutputListener(nullptr);
    }
}

TEST_F(KivdtiFileFinderTest, ModuleStepsBeforeLoadingAndSourcesFromTheSettings) {
    tmp.write("one", "1");
    tmp.write("dir/two", "2");
    client.addSource(tree("one"));
    client.addSource(tree("dir"));
    client.setCopyInRecursive(true);
    // The second argument leaves the manager short of its loaded state, which the test brings
    // about itself further down.
    ASSERT_NO_FATAL_FAILURE(load(nullptr, false));
    finder->setup();
    // The step does no work and the module stays in its waiting state, so a loop may simply call
    // again later.
    EXPECT_EQ(finder->perform(), 126) << "the manager is not loaded yet";
    EXPECT_TRUE(finder->getState().isWaiting());
    // The sources were fixed by the settings, so both adding one and closing the supply are wrong
    // in this state and throw. No closing call is needed either: the run below ends by itself with
    // 127.
    EXPECT_THROW(finder->addSource(tree("one")), lr::LuzoIllegalStateException) << "a push names no more sources";
    EXPECT_THROW(finder->finishAddingSource(), lr::LuzoIllegalStateException);
    // The two notices go in this order, loading and then loaded; after them the same finder can
    // run to its end without a new setup.
    manager->notifyLoading();
    manager->notifyLoaded();
    EXPECT_EQ(runToEnd(), 127);
    // Two sources make the names relative, and "dir" without proper copy-and-sync adds no name of
    // its own, hence "./two" and not "./dir/two".
    EXPECT_EQ(specifiers(sent()), (Strings {"./one", "./two"}));
    // A finder made without a manager has nothing to work on; both calls refuse with an exception
    // instead of returning a code.
    KivdtiFileFinder unbound;
    EXPECT_THROW(unbound.setup(), lr::LuzoIllegalStateException);
    EXPECT_THROW(unbound.perform(), lr::LuzoIllegalStateException);
}

TEST_F(KivdtiFileFinderTest, DeleteBeforeInCompatibilityModeStartsPausedUntilTheDeletionIsDone) {
    tmp.write("f", "f");
    client.addSource(tree("f"));
    client.setSyncEx(true);
    client.setSyncExRsyncCompatible(true);
    client.setSyncExDeleteExtraneousFromDestination(true);
    client.setSyncExDeleteBefore(true);
    // Set before load(), which puts the fixture's objects together. The deletion is the
    // responder's work, and its end is what resumes the finder.
    withSyncResponder = true;
    for (bool aborted : {false, true}) {
        SCOPED_TRACE(aborted ? "aborted while paused" : "resumed");
        ASSERT_NO_FATAL_FAILURE(load());
        ASSERT_TRUE(manager->pausesTransferModulesAtSetup());
        // The pause is entered during setup(), so not even the first step can send a file ahead of
        // the deletion.
        finder->setup();
        EXPECT_TRUE(finder->getState().isPaused());
        // A paused step answers 2 and takes nothing from the source, however often it is called.
        EXPECT_EQ(finder->perform(), 2);
        EXPECT_EQ(finder->perform(), 2);
        EXPECT_TRUE(sent().empty());
        if (aborted) {
            // The abort is looked at even while paused; otherwise the module would wait for a
            // deletion that is no longer going to finish.
            EXPECT_TRUE(manager->abort(0xB001));
            EXPECT_EQ(finder->perform(), 254);
            EXPECT_TRUE(finder->getState().isFinished()) << "a paused module still finishes";
            continue;
        }
        // The responder is put into its performing state before its end is reported. The manager
        // then learns of a normal end, 127, and resumes the finder within that call, as the state
        // check below shows.
        syncResponder.notifyState(_kiv::driver::KivdModuleState::PERFORMING);
        manager->onModuleFinished(6, 127, syncResponder);
        EXPECT_TRUE(finder->getState().isPerforming());
        EXPECT_EQ(runToEnd(), 127);
        EXPECT_EQ(specifiers(sent()), (Strings {"f"}));
    }
}

TEST_F(KivdtiFileFinderTest, AnAbortEndsTheModule) {
    tmp.write("dir/a", "a");
    ASSERT_NO_FATAL_FAILURE(load());
    finder->notifySource(tree("dir") + "/");
    // The source is named and its supply is still open. The abort takes precedence over both: the
    // very next step ends the module with 254.
    EXPECT_TRUE(manager->abort(0xB001));
    EXPECT_EQ(finder->perform(), 254);
    EXPECT_TRUE(finder->getState().isFinished());
}

TEST_F(KivdtiFileFinderTest, AFailureInAStepAbortsTheTransfer) {
    std::filesystem::create_directories(tree("dir"));
    ASSERT_EQ(symlink("dir", tree("ldir").c_str()), 0);
    ASSERT_NO_FATAL_FAILURE(load());
    // A link to a directory, named without recursion: the step cannot go on.
    EXPECT_TRUE(list({tree("ldir")}, 254).empty());
    // The failure does not leave perform() as an exception. It becomes the transfer's reason for
    // aborting, 0xFFFE, which gives the end code 254, and no entry is sent.
    EXPECT_EQ(manager->getReasonAborting(), 0xFFFE);
    EXPECT_TRUE(finder->getState().isFinished());
}

TEST_F(KivdtiFileFinderTest, ALinkThatLeadsRoundInACircleIsSentAsALink) {
    tmp.write("src/f", "f");
    // The link's target is its own name, so following it can lead to no file. The walk must
    // neither fail nor leave the name out: "loop" is listed beside "f".
    ASSERT_EQ(symlink("loop", tree("src/loop").c_str()), 0);
    client.setCopyInRecursive(true);
    ASSERT_NO_FATAL_FAILURE(load());
    EXPECT_EQ(specifiers(list({tree("src") + "/"})), (Strings {"./f", "./loop"}));
}

// The check works out where a link leads relative to the copy root. An absolute target is refused;
// "../../outside" from root/sub climbs above root and is refused too; "../f" stays at root/f, and
// "../sub/./in" goes up and down again within root, so both pass.
TEST_F(KivdtiFileFinderTest, SafeAndUnsafeLinks) {
    tmp.write("root/f", "f");
    tmp.write("outside", "o");
    std::filesystem::create_directories(tree("root/sub"));
    ASSERT_EQ(symlink("/etc/hostname", tree("root/absolute").c_str()), 0);
    ASSERT_EQ(symlink("../../outside", tree("root/sub/out").c_str()), 0);
    ASSERT_EQ(symlink("../f", tree("root/sub/in").c_str()), 0);
    ASSERT_EQ(symlink("../sub/./in", tree("root/sub/again").c_str()), 0);
    ASSERT_NO_FATAL_FAILURE(load());
    // A context is built directly on a source here, without the finder, because the link check
    // depends on the root that the source's form gives.
    std::unique_ptr<KivdtiSource> source(KivdtiSource::createInstance(tree("root") + "/", "", 0));
    KivdtiFileFinderContext context(manager.get(), &waiting, source.get(), 1);
    // The trailing separator makes the named directory itself the root, and the separator is not
    // part of the result.
    EXPECT_EQ(context.getCopyTreeRoot(), tree("root"));
    struct Case {
        const char* link;
        bool safe;
    };
    for (const Case& c : {Case {"root/absolute", false}, Case {"root/sub/out", false}, Case {"root/sub/in", true},
                          Case {"root/sub/again", true}}) {
        const _kiv::_rt::KivFile link(tree(c.link));
        EXPECT_EQ(context._isSafeSymlink(&link), c.safe) << c.link;
    }
    const _kiv::_rt::KivFile plain(tree("root/f"));
    // The check is defined for links alone: a plain file and a null pointer are each refused with
    // their own exception, so neither can pass as an answer of false.
    EXPECT_THROW(context._isSafeSymlink(&plain), lr::LuzoIllegalArgumentException);
    EXPECT_THROW(context._isSafeSymlink(nullptr), lr::LuzoNullPointerException);
    // A source without trailing separator judges from its parent.
    std::unique_ptr<KivdtiSource> named(KivdtiSource::createInstance(tree("root"), "", 0));
    KivdtiFileFinderContext byParent(manager.get(), &waiting, named.get(), 1);
    EXPECT_EQ(byParent.getCopyTreeRoot(), tmp.path());
}

TEST_F(KivdtiFileFinderTest, LinksInsideADirectoryBySyncExLinkSettings) {
    tmp.write("src/sub/f", "f");
    tmp.write("target/t", "t");
    // This target lies outside the source and is absolute, while the next link is relative and
    // stays inside; the settings and not the place of the target decide here.
    ASSERT_EQ(symlink(tree("target").c_str(), tree("src/dirlink").c_str()), 0);
    ASSERT_EQ(symlink("sub/f", tree("src/filelink").c_str()), 0);
    struct Case {
        const char* name;
        bool makeDirlinks, makeFilelinks, follow;
        bool dirlinkSent, filelinkSent, followed;
    };
    // Turning off one kind of link removes that kind and leaves the other. When links are followed
    // neither name is sent as a link, and the content of the target directory appears below the
    // link's name as "./dirlink/t".
    for (const Case& c : {Case {"links kept", true, true, false, true, true, false},
                          Case {"no dirlinks", false, true, false, false, true, false},
                          Case {"no filelinks", true, false, false, true, false, false},
                          Case {"followed", false, false, true, false, false, true}}) {
        SCOPED_TRACE(c.name);
        fresh();
        client.setCopyInRecursive(true);
        client.setSyncEx(true);
        client.setSyncExMakeDirlinks(c.makeDirlinks);
        client.setSyncExMakeFilelinks(c.makeFilelinks);
        client.setFollowSymbolicLink(c.follow);
        ASSERT_NO_FATAL_FAILURE(load());
        const std::vector<Sent> entries = list({tree("src") + "/"});
        const Sent* dirlink = find(entries, "./dirlink");
        const Sent* filelink = find(entries, "./filelink");
        // A name that is absent and one that is sent as something other than a link both count as
        // "not sent as a link".
        EXPECT_EQ(dirlink != nullptr && dirlink->link, c.dirlinkSent);
        EXPECT_EQ(filelink != nullptr && filelink->link, c.filelinkSent);
        if (c.dirlinkSent) {
            EXPECT_EQ(dirlink->linkTarget, tree("target"));
            // A link to a directory carries both marks, link and directory, so the peer can tell
            // what it leads to.
            EXPECT_TRUE(dirlink->directory);
        }
        EXPECT_EQ(find(entries, "./dirlink/t") != nullptr, c.followed);
    }
}

TEST_F(KivdtiFileFinderTest, EveryEntryOfALongListingIsSentAsItsOwnKind) {
    // The statuses of a long listing are read ahead of the walk, and a subdirectory's walk comes
    // between two of its parent's entries: each entry must still be judged by its own status.
    const int count = 61;
    // Padded to three digits, "e007" and not "e7", so that byte order is also number order and
    // directories, links and files alternate in the walk.
    auto name = [](int i) {
        std::string text = std::to_string(i);
        return "e" + std::string(3 - text.size(), '0') + text;
    };
    for (int i = 0; i < count; ++i) {
        // The order of the tests matters where both match: 17 leaves 1 by four and 2 by five and
        // becomes a directory. The checks below repeat the same precedence.
        if (i % 4 == 1) {
            tmp.write("src/" + name(i) + "/inner", "i");
        } else if (i % 5 == 2) {
            ASSERT_EQ(symlink(name(0).c_str(), tree("src/" + name(i)).c_str()), 0);
        } else {
            // Each file has as many bytes as its number, so no two of these files have the same
            // size in their status.
            tmp.write("src/" + name(i), std::string(static_cast<size_t>(i), 'x'));
        }
    }
    client.setCopyInRecursive(true);
    client.setSyncEx(true);
    client.setSyncExMakeFilelinks(true);
    ASSERT_NO_FATAL_FAILURE(load());
    const std::vector<Sent> entries = list({tree("src") + "/"});
    for (int i = 0; i < count; ++i) {
        SCOPED_TRACE(name(i));
        const bool directory = i % 4 == 1;
        const bool link = !directory && i % 5 == 2;
        // A directory is looked up through the file in it, as "./e001/inner", which also shows
        // that the parent's walk went on properly after each descent.
        const Sent* entry = find(entries, "./" + name(i) + (directory ? "/inner" : ""));
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(entry->link, link);
        EXPECT_FALSE(entry->directory);
        EXPECT_EQ(entry->linkTarget, link ? name(0) : "");
    }
}

// A listing goes out in the names' byte order whatever the file system keeps, the names that
// share their first bytes, and those with bytes above 0x7f, included.
TEST_F(KivdtiFileFinderTest, AListingGoesOutInTheNamesByteOrder) {
    // Several names agree in their first eight bytes and differ later or just in length, as
    // "Z012345678" and "Z0123456789" do, where the shorter comes first. The bytes 0x7f and 0xc3
    // cover both sides of the sign bit.
    const Strings names = {"abcdefgh",         "abcdefgh0", "abcdefg", "abcdefgg9", "abcdefghi",         "abcdefgh\x7f",
                           "abcdefgh\xc3\xa9", "B",         "a",       "ab",        "\xc3\xa9t\xc3\xa9", "~",
                           "Z0123456789",      "Z012345678"};
    for (const std::string& name : names) {
        tmp.write("src/" + name, "x");
    }
    client.setCopyInRecursive(true);
    client.setSyncEx(true);
    ASSERT_NO_FATAL_FAILURE(load());
    Strings listed;
    for (const Sent& s : list({tree("src") + "/"})) {
        if (!s.enter && !s.exit) {
            listed.push_back(s.specifier.substr(2));
        }
    }
    Strings expected = names;
    // Compared as unsigned bytes, because plain char may be signed: 0xc3 would then be negative
    // and sort ahead of "B" where it belongs after "~".
    std::sort(expected.begin(), expected.end(), [](const std::string& a, const std::string& b) {
        return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
            return static_cast<unsigned char>(x) < static_cast<unsigned char>(y);
        });
    });
    EXPECT_EQ(listed, expected);
}

// The listing reads each entry's status once, a link's target once more (the peer learns whether
// it leads to a directory), and no more: not when the helper read it ahead, nor when a
// subdirectory's walk came between the helper's read and the walk's turn. The one read more an
// entry may see is the helper's, when the walk took the entry over from a look under way rather
// than wait for it.
TEST_F(KivdtiFileFinderTest, EachEntryIsLookedAtOnceAndALinksTargetOnceMore) {
    // Of 48 entries 8 are directories with five files each, 8 are links and the rest are files of
    // different sizes.
    const int count = 48;
    auto name = [](int i) { return "e" + std::string(i < 10 ? "0" : "") + std::to_string(i); };
    for (int i = 0; i < count; ++i) {
        const std::string path = "src/" + name(i);
        if (i % 6 == 1) {
            for (int j = 0; j < 5; ++j) {
                tmp.write(path + "/" + name(j), "i");
            }
        } else if (i % 6 == 3) {
            // The targets take turns: e03 leads to the file e00, e09 to the directory e01 and e15
            // to nothing, then it starts over. A dangling target costs the same one look as the
            // others.
            const char* targets[] = {"e00", "e01", "missing"};
            ASSERT_EQ(::symlink(targets[(i / 6) % 3], tree(path).c_str()), 0);
        } else {
            tmp.write(path, std::string(static_cast<size_t>(i), 'x'));
        }
    }
    client.setCopyInRecursive(true);
    client.setSyncEx(true);
    client.setSyncExRsyncCompatible(true);
    client.setSyncExMakeFilelinks(true);
    client.setSyncExMakeDirlinks(true);
    // How far the helper gets ahead of the walk varies from run to run, so the same listing is
    // repeated to meet more than one interleaving.
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        ASSERT_NO_FATAL_FAILURE(load());
        // The counts are kept by path, so the root is resolved once and used for the counter, the
        // source and the comparison; a link in the temporary directory's path would otherwise make
        // the names differ.
        const std::string root = std::filesystem::canonical(tree("src")).string();
        std::map<std::string, kiv_io_testing::StatusReadCount::Reads> reads;
        {
            const kiv_io_testing::StatusReadCount counter(root);
            list({root + "/"});
            // The finder is destroyed while the counter is still active, so that reads made up to
            // its very end are in the counts taken next.
            finder.reset();
            reads = counter.reads();
        }
        size_t entries = 0;
        // This iteration reads statuses as well and therefore runs after the counter is gone. It
        // does not descend through links, so a link to e01 adds one entry and not five more.
        for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
            const std::string path = entry.path().string();
            SCOPED_TRACE(path);
            ++entries;
            const bool link = entry.is_symlink();
            const auto found = reads.find(path);
            ASSERT_NE(found, reads.end()) << "never looked at";
            EXPECT_GE(found->second.own, 1);
            EXPECT_LE(found->second.own, 2);
            // A link's target is read with each of its own reads, anything else's never.
            EXPECT_EQ(found->second.followed, link ? found->second.own : 0);
        }
        // 48 entries and the 40 files in the eight directories, 88 in all; a smaller number would
        // mean the checks above had passed over something.
        EXPECT_EQ(entries, static_cast<size_t>(count + 8 * 5));
    }
}

TEST_F(KivdtiFileFinderTest, ADirectoryItsEnterAndExitEntriesAndTheDirectoryEntriesOfItsFilesCarryTheStatusItsListingRead) {
    // The subdirectory is not looked at again once listed: what its entries carry must still be
    // its own status, not its neighbour's or none.
    struct Case {
        const char* name;
        mode_t mode;
    };
    // The three modes differ from one another, so a status taken from a neighbour would show. All
    // leave the owner full access, and the walk can read the directories.
    const Case cases[] = {{"a", 0750}, {"b", 0705}, {"c", 0711}};
    for (const Case& c : cases) {
        tmp.write(std::string("src/") + c.name + "/f", "f");
        tmp.write(std::string("src/") + c.name + "/inner/g", "g");
        ASSERT_EQ(chmod(tree(std::string("src/") + c.name).c_str(), c.mode), 0);
    }
    client.setCopyInRecursive(true);
    client.setSyncEx(true);
    client.setSyncExRsyncCompatible(true);
    ASSERT_NO_FATAL_FAILURE(load());
    finder->notifySource(tree("src") + "/");
    finder->notifySourceFinished();
    EXPECT_EQ(runToEnd(), 127);
    // Changed after the walk: the entries read the modes the walk saw.
    for (const Case& c : cases) {
        // 0755 is none of the modes in the table, so an entry that read the status again at this
        // point would fail the comparison. The change has to come before sent(), which reads the
        // entries.
        chmod(tree(std::string("src/") + c.name).c_str(), 0755);
    }
    const std::vector<Sent> entries = sent();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int markers = 0;
        for (const Sent& s : entries) {
            // The specifier is compared as a whole and a marker is required, so the files below
            // and the inner directory's entries are not counted.
            if (s.specifier != std::string("./") + c.name || !(s.enter || s.exit)) {
                continue;
            }
            ++markers;
            EXPECT_TRUE(s.listed);
            EXPECT_EQ(s.listedMode, c.mode);
        }
        EXPECT_EQ(markers, 2) << "an enter and an exit entry";
        // The first file below it carries the directory's own entry.
        const Sent* file = find(entries, std::string("./") + c.name + "/f");
        ASSERT_NE(file, nullptr);
        // Searched for and not compared by position, as the file may carry the entries of other
        // directories as well.
        EXPECT_NE(std::find(file->directoryModes.begin(), file->directoryModes.end(), c.mode),
                  file->directoryModes.end());
    }
}

// A directory without files of its own has no file to travel with, so its entry waits for the
// first file found further down.
TEST_F(KivdtiFileFinderTest, TheFirstFileCarriesTheDirectoryEntriesNotYetSent) {
    tmp.write("dir/sub/f", "f");
    client.setCopyInRecursive(true);
    // Together with the missing trailing separator this makes the source directory's own name part
    // of the specifier, so that its entry is due as well as the one of "sub".
    client.setUseProperCopyAndSync(true);
    client.setSyncEx(true);
    ASSERT_NO_FATAL_FAILURE(load());
    const std::vector<Sent> entries = list({tree("dir")});
    const Sent* file = find(entries, "./dir/sub/f");
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->directories, 2u) << "its own directory and the source directory";
}

// Near the top the walk reads each entry's status and link target through the directory it
// listed; deeper down it keeps no directory open and reads them by path. The same tree must list
// alike at both depths, link by link and mode by mode.
TEST_F(KivdtiFileFinderTest, AShallowTreeReadThroughItsDirectoryListsAsOneReadByPath) {
    std::string deep = "src/deep";
    // Adds 34 levels below "deep", so the same content sits once close to the source and once far
    // beneath it.
    for (int level = 0; level < 34; ++level) {
        deep += "/d";
    }
    const std::string tops[] = {"src/shallow", deep};
    for (const std::string& top : tops) {
        tmp.write(top + "/t/plain", "1");
        tmp.write(top + "/t/dir/inner", "22");
        ASSERT_EQ(::mkdir(tree(top + "/t/empty").c_str(), 0700), 0);
        ASSERT_EQ(::symlink("dir", tree(top + "/t/to-dir").c_str()), 0);
        ASSERT_EQ(::symlink("plain", tree(top + "/t/to-file").c_str()), 0);
        ASSERT_EQ(::symlink("missing", tree(top + "/t/dangling").c_str()), 0);
        // The target is 300 characters long, more than a single name can usually have. A link may
        // hold such a text all the same, and it has to arrive whole although nothing can be found
        // there.
        ASSERT_EQ(::symlink(std::string(300, 'x').c_str(), tree(top + "/t/long-target").c_str()), 0);
        ASSERT_EQ(::chmod(tree(top + "/t/plain").c_str(), 0640), 0);
    }
    client.setCopyInRecursive(true);
    client.setSyncEx(true);
    client.setSyncExRsyncCompatible(true);
    client.setSyncExMakeDirlinks(true);
    client.setSyncExMakeFilelinks(true);
    ASSERT_NO_FATAL_FAILURE(load());
    const std::vector<Sent> entries = list({tree("src") + "/"});
    // Each entry below a "t" as text: its name there, kind, target, mode and failure.
    auto below = [&](const std::string& top) {
        // Drops the leading "src/" of four characters, because specifiers are relative to the
        // source: "src/shallow" becomes "./shallow/t".
        const std::string prefix = "./" + top.substr(4) + "/t";
        std::vector<std::string> found;
        for (const Sent& s : entries) {
            if (s.specifier.rfind(prefix, 0) != 0) {
                continue;
            }
            // The prefix is cut off, so the lines from both depths read the same if the entries
            // agree. Everything that could differ between the two ways of reading is put in the
            // text.
            found.push_back(s.specifier.substr(prefix.size()) + (s.directory ? " dir" : "") + (s.link ? " link" : "") +
                            (s.enter ? " enter" : "") + (s.exit ? " exit" : "") + " -> " + s.linkTarget + " mode " +
                            std::to_string(s.listedMode) + " abort " + std::to_string(s.abortReason));
        }
        std::sort(found.begin(), found.end());
        return found;
    };
    const std::vector<std::string> shallow = below(tops[0]);
    EXPECT_EQ(shallow, below(tops[1]));
    const std::string targetLine = "/long-target link -> " + std::string(300, 'x');
    EXPECT_NE(std::find_if(shallow.begin(), shallow.end(),
                           [&](const std::string& line) { return line.rfind(targetLine, 0) == 0; }),
              shallow.end());
    EXPECT_NE(std::find_if(shallow.begin(), shallow.end(),
                           [](const std::string& line) {
                               // The target must be exactly "dir", which is why the text is
                               // matched up to the word after it; a directory mark before "link"
                               // does not matter.
                               return line.rfind("/to-dir", 0) == 0 &&
                                      line.find(" link -> dir mode") != std::string::npos;
                           }),
              shallow.end());
    // Two lists with hardly anything in them could agree as well, so a minimum length is asked for
    // besides the equality.
    EXPECT_GE(shallow.size(), 8u);
}

TEST_F(KivdtiFileFinderTest, AnUnreadableSubdirectoryIsReportedAndTheWalkGoesOn) {
    tmp.write("src/closed/f", "f");
    tmp.write("src/open/g", "g");
    ASSERT_EQ(chmod(tree("src/closed").c_str(), 0), 0);
    client.setCopyInRecursive(true);
    ASSERT_NO_FATAL_FAILURE(load());
    // What the walk met, in a text: under root, who reads every directory, the walk runs in a
    // child as nobody, and only a text comes back.
    const auto walk = [&]() -> std::string {
        finder->notifySource(tree("src") + "/");
        finder->notifySourceFinished();
        const uint8_t end = runToEnd();
        const std::vector<Sent> entries = sent();
        bool denied = false;
        // Reason 0xA003 is the one for a directory that exists but may not be read, as against
        // 0xA001 for one that is not there.
        for (const Sent& s : entries) {
            denied = denied || s.abortReason == 0xA003;
        }
        return "end " + std::to_string(end) + (denied ? " denied" : " read") +
               (find(entries, "./open/g") != nullptr ? " open/g" : " no open/g");
    };
    std::string answer;
    if (geteuid() == 0) {
        // The walk running as nobody has to pass through the temporary directory, which may be
        // closed to other users.
        ASSERT_EQ(chmod(tmp.path().c_str(), 0755), 0);
        answer = kiv_io_testing::runAsNobody(walk);
    } else {
        answer = walk();
    }
    // Opened again before the comparison, so the directory can be cleaned up whatever the result.
    chmod(tree("src/closed").c_str(), 0700);
    // The unreadable directory does not abort the run: the end is 127, its refusal is reported and
    // "open", which comes after "closed", is still listed.
    EXPECT_EQ(answer, "end 127 denied open/g");
}

}  // namespace
