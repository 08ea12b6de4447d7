// A finder context's set-up: the names its entries travel under, its find base and pattern, and
// the walk of single contexts stepped by hand.

#include "transfer/initiator/kivdti_file_finder_context.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <deque>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "foundation/rt/exceptions.h"
#include "testing/transfer/initiator/kivdti_file_finder_test_support.h"
#include "transfer/initiator/kivdti_source.h"

namespace {

namespace lr = ::luzo::_rt;
using _kiv::driver::transfer::initiator::KivdtiFileFinderContext;
using _kiv::driver::transfer::initiator::KivdtiSource;
using kivdti_finder_test::Sent;
using Names = std::deque<std::string>;

// Drives single finder contexts over real files in a temporary directory, checking what the
// constructor derives from an operand and what perform() then sends. A test sets options on the
// client, calls load(), makes a source, builds a context from them and usually steps it with
// walk(). The entries placed on the waiting queue are then read through sent(). The manager, queue
// and source are passed as plain pointers, and each source is declared ahead of its context so
// that it is destroyed after it.
class KivdtiFileFinderContextTest : public kivdti_finder_test::FinderTest {
protected:
    // The caller owns the entry. The last argument is the directory a relative operand such as
    // "x/./y/f" is found in.
    std::unique_ptr<KivdtiSource> source(const std::string& operand) {
        return std::unique_ptr<KivdtiSource>(
            KivdtiSource::createEntry(operand, 0, false, 0, 0, false, 0, false, "", "", tmp.path()));
    }
    // Steps the context until it ends; each step's code in order.
    static std::vector<int> walk(KivdtiFileFinderContext& context) {
        // Held as int because gtest prints a uint8_t as a character, which would make a failed
        // comparison hard to read.
        std::vector<int> codes;
        // The bound stops a context that never ends from hanging the test. The list then lacks its
        // final 127, so an exact comparison fails. A pending code does not stop the loop: the next
        // step retries.
        for (int i = 0; i < 100; ++i) {
            const uint8_t code = context.perform();
            codes.push_back(code);
            if (code == KivdtiFileFinderContext::PERF_END_) {
                break;
            }
        }
        return codes;
    }
};

TEST_F(KivdtiFileFinderContextTest, TheRelativePathEncodesTheSourceDirectoryNameAndTheImpliedParents) {
    tmp.write("dir/f.txt", "f");
    tmp.write("a/b/c/f", "f");
    tmp.write(".h/d/f", "f");
    struct Case {
        const char* name;
        bool proper, syncEx, relative, noImplied;
        std::string operand;
        std::string identifier;
        bool includes, entryWanted, regex, implied;
        // Deepest first: _offerImplied takes enters from the back, so {"a/b/c", "a/b", "a"} is
        // entered as a, a/b, a/b/c.
        Names impliedNames;
        std::string findBase;
    };
    const std::string dir = tmp.file("dir");
    // What follows "/./" in a relative operand is the part that travels: "/./a/b/c/" gives
    // "./a/b/c". Otherwise "dir/" gives "./", while "dir" with proper copy-and-sync gives
    // "./dir/".
    const std::vector<Case> cases = {
        {"trailing separator", true, true, false, false, dir + "/", "./", false, true, false, false, {}, dir + "/"},
        {"no trailing separator", true, true, false, false, dir, "./dir/", true, true, false, false, {}, dir},
        {"no proper copy-and-sync", false, true, false, false, dir, "./", false, false, false, false, {}, dir},
        {"a wildcard", true, true, false, false, dir + "/*.txt", "./", false, false, true, false, {}, dir},
        {"relative mode", false, true, true, false, tmp.path() + "/./a/b/c/", "./a/b/c", false, false, false, true,
         {"a/b/c", "a/b", "a"}, tmp.path() + "/./a/b/c/"},
        {"no implied directories", false, true, true, true, tmp.path() + "/./a/b/c/", "./a/b/c", false, false, false,
         true, {}, tmp.path() + "/./a/b/c/"},
        {"a hidden component is no marker", false, true, true, false, tmp.path() + "/./.h/d/", "./.h/d", false, false,
         false, true, {".h/d", ".h"}, tmp.path() + "/./.h/d/"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fresh();
        client.setCopyInRecursive(true);
        client.setUseProperCopyAndSync(c.proper);
        client.setSyncEx(c.syncEx);
        client.setSyncExRsyncCompatible(c.relative);
        client.setSyncExRelative(c.relative);
        client.setSyncExNoImpliedDirs(c.noImplied);
        // A fatal failure inside a helper returns only from that helper; without the wrapper the
        // test would run on with whatever manager was left.
        ASSERT_NO_FATAL_FAILURE(load());
        std::unique_ptr<KivdtiSource> s = source(c.operand);
        KivdtiFileFinderContext context(manager.get(), &waiting, s.get(), 1);
        EXPECT_EQ(context.getIdentifier(), c.identifier);
        EXPECT_EQ(context.includesSourceDirectoryName(), c.includes);
        EXPECT_EQ(context.isDirectoryEntryWanted(), c.entryWanted);
        EXPECT_EQ(context.hasRegex(), c.regex);
        EXPECT_EQ(context.hasImpliedDirectories(), c.implied);
        EXPECT_EQ(context.getImpliedEnterNames(), c.impliedNames);
        ASSERT_NE(context.getFindBase(), nullptr);
        EXPECT_EQ(context.getFindBase()->getPath(), c.findBase);
        // The root part is put ahead of each implied path when its marker is made: "/" for these
        // absolute operands, empty for a relative one.
        if (c.relative) {
            EXPECT_EQ(context.getRootPart(), "/");
        }
    }
}

TEST_F(KivdtiFileFinderContextTest, ARelativeFileOperandTravelsBelowItsImpliedDirectory) {
    tmp.write("x/y/f", "f");
    client.setSyncEx(true);
    client.setSyncExRsyncCompatible(true);
    client.setSyncExRelative(true);
    ASSERT_NO_FATAL_FAILURE(load());
    std::unique_ptr<KivdtiSource> s = source("x/./y/f");
    ASSERT_TRUE(s->hasRelativePathFile());
    KivdtiFileFinderContext context(manager.get(), &waiting, s.get(), 1);
    EXPECT_EQ(context.getIdentifier(), "./y");
    EXPECT_EQ(context.getRootPart(), "");
    // Three steps each place one entry: the enter of y, the file, the exit of y. The exit falls
    // due only once the file has been taken, and the fourth step finds nothing left.
    EXPECT_EQ(walk(context), (std::vector<int> {0, 0, 0, 127}));
    const std::vector<Sent> entries = sent();
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].specifier, "y");
    EXPECT_TRUE(entries[0].enter);
    EXPECT_TRUE(entries[0].directory);
    EXPECT_EQ(entries[0].path, tmp.path() + "/x/y") << "placed in the session's current directory";
    // The file's specifier is the relative path "./y" joined with its name, whereas the markers
    // use the implied name, which has no "./".
    EXPECT_EQ(entries[1].specifier, "./y/f");
    EXPECT_FALSE(entries[1].enter || entries[1].exit);
    EXPECT_EQ(entries[2].specifier, "y");
    EXPECT_TRUE(entries[2].exit);
}

TEST_F(KivdtiFileFinderContextTest, ALinkOperandToADirectoryIsWalkedAsTheLinkSettingsSay) {
    tmp.write("dir/f", "f");
    // The target is relative to the link's own directory, and the text "dir" is what must arrive
    // as the link target, not a resolved path.
    ASSERT_EQ(symlink("dir", tmp.file("link").c_str()), 0);
    {
        SCOPED_TRACE("sync-ex, safe, not followed: sent as the link");
        client.setCopyInRecursive(true);
        client.setSyncEx(true);
        // Without this option _performChildDirectory would hand the link to _skipNonRegular
        // instead of offering it.
        client.setSyncExMakeDirlinks(true);
        ASSERT_NO_FATAL_FAILURE(load());
        std::unique_ptr<KivdtiSource> s = source(tmp.file("link"));
        KivdtiFileFinderContext context(manager.get(), &waiting, s.get(), 1);
        EXPECT_FALSE(context._isDirectory());
        walk(context);
        const std::vector<Sent> entries = sent();
        ASSERT_EQ(entries.size(), 1u);
        // A lone source without implied directories goes through _performAsFile under its bare
        // name, with no "./" ahead.
        EXPECT_EQ(entries[0].specifier, "link");
        EXPECT_TRUE(entries[0].link);
        EXPECT_EQ(entries[0].linkTarget, "dir");
    }
    {
        SCOPED_TRACE("written with a trailing separator: walked");
        // The manager and its settings are those of the block above, so the trailing separator
        // alone makes the difference. The count of one below also relies on sent() not returning
        // the earlier link again.
        std::unique_ptr<KivdtiSource> s = source(tmp.file("link") + "/");
        KivdtiFileFinderContext context(manager.get(), &waiting, s.get(), 1);
        EXPECT_TRUE(context._isDirectory());
        walk(context);
        const std::vector<Sent> entries = sent();
        ASSERT_EQ(entries.size(), 1u);
        EXPECT_EQ(entries[0].specifier, "./f");
    }
    {
        SCOPED_TRACE("without sync-ex or recursion the link cannot be judged");
        fresh();
        client.setUseProperCopyAndSync(true);
        ASSERT_NO_FATAL_FAILURE(load());
        std::unique_ptr<KivdtiSource> s = source(tmp.file("link"));
        // The constructor itself throws, before any step is taken.
        EXPECT_THROW(KivdtiFileFinderContext(manager.get(), &waiting, s.get(), 1), lr::LuzoStdException);
    }
}

TEST_F(KivdtiFileFinderContextTest, AnOmittedTopLevelDirectoryIsReportedAndTheNextSourceWalked) {
    tmp.write("dir/f", "f");
    tmp.write("file", "x");
    client.setUseProperCopyAndSync(true);
    ASSERT_NO_FATAL_FAILURE(load());
    std::unique_ptr<KivdtiSource> s = source(tmp.file("dir"));
    KivdtiFileFinderContext context(manager.get(), &waiting, s.get(), 2);
    // The report is placed in the first step, and _enteringCheck turns its success code into the
    // end code, so 127 comes at once although an entry was sent.
    EXPECT_EQ(walk(context), (std::vector<int> {127}));
    const std::vector<Sent> entries = sent();
    ASSERT_EQ(entries.size(), 1u);
    // The directory exists but recursion is off, so _enteringCheck picks REASON_DIRECTORY_OMITTED_
    // rather than the not-found reason.
    EXPECT_EQ(entries[0].abortReason, 0xA013);
    EXPECT_EQ(entries[0].specifier, tmp.file("dir"));
    EXPECT_EQ(context.perform(), KivdtiFileFinderContext::PERF_END_) << "a failed entry ends the context for good";
}

TEST_F(KivdtiFileFinderContextTest, NullCollaboratorsAreRefused) {
    tmp.write("f", "f");
    ASSERT_NO_FATAL_FAILURE(load());
    std::unique_ptr<KivdtiSource> s = source(tmp.file("f"));
    EXPECT_THROW(KivdtiFileFinderContext(nullptr, &waiting, s.get(), 1), lr::LuzoNullPointerException);
    // The cast selects the overload: a bare nullptr would fit both the source and the parent
    // context pointer.
    EXPECT_THROW(KivdtiFileFinderContext(manager.get(), &waiting, static_cast<KivdtiSource*>(nullptr), 1),
                 lr::LuzoNullPointerException);
    EXPECT_THROW(KivdtiFileFinderContext(manager.get(), &waiting, static_cast<KivdtiFileFinderContext*>(nullptr), 1),
                 lr::LuzoNullPointerException);
    // A null queue passes construction and is noticed only in _offerToQueue, after the manager has
    // accepted the entry.
    KivdtiFileFinderContext unqueued(manager.get(), nullptr, s.get(), 1);
    EXPECT_THROW(unqueued.perform(), lr::LuzoIllegalStateException) << "an entry needs the waiting queue";
}

}  // namespace
