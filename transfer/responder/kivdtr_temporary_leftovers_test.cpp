#include "transfer/responder/kivdtr_temporary_leftovers.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "testing/temp_dir.h"
#include "transfer/responder/kivdtr_destination_tree.h"

namespace {

using ::_kiv::driver::transfer::responder::KivdtrTemporaryLeftovers;
using Pattern = KivdtrTemporaryLeftovers::Pattern;
using ::_kiv::driver::transfer::responder::kivdtrMarkTemporaryLive;

// Whether a name found beside the destination is a temporary name of the written name, for the
// naming settings the writer knows besides the default ("." and six random characters).
TEST(KivdtrTemporaryLeftovers, ANameIsOneOnlyWhenItHasExactlyThePatternOfTheWrittenName) {
    // The run a writer draws for a name part: random characters, then their check.
    const auto run = [](const std::string& middle, const std::string& drawn) {
        return KivdtrTemporaryLeftovers::sign(middle, drawn);
    };
    const std::string cutName(260, 'n');
    const std::string cutMiddle(247, 'n');
    const std::string cutCandidate = "." + cutMiddle + "." + run(cutMiddle, "aBcDeF");  // 255 bytes
    const std::string txt = run("a.txt", "aBcDeF");
    struct Case {
        Pattern pattern;
        std::string candidate;
        std::string name;
        bool matches;
    };
    const std::vector<Case> cases = {
        {{".", "RAND", 0, 6}, ".a.txt." + txt, "a.txt", true},
        {{".", "RAND", 0, 6}, ".a.txt." + txt, "a", false},
        {{".", "RAND", 0, 6}, ".a.txt.aB-DeF", "a.txt", false},
        // A user's files of the writer's shape: their runs carry no check.
        {{".", "RAND", 0, 6}, ".a.txt.backup", "a.txt", false},
        {{".", "RAND", 0, 6}, ".a.txt.aBcDeF", "a.txt", txt == "aBcDeF"},
        // The check is the name part's: another name's run does not pass.
        {{".", "RAND", 0, 6}, ".b.txt." + txt, "b.txt", run("b.txt", txt) == txt},
        {{".", "RAND", 0, 6}, cutCandidate, cutName, true},  // the writer cut the name to fit 255 bytes
        {{".", "RAND", 0, 6}, cutCandidate, cutMiddle, true},
        {{"RAND", "NONE", 4, 0}, run("report.txt", "xYzW") + ".report.txt", "report.txt", true},
        {{"RAND", "NONE", 4, 0}, run("report.txt", "xYzW") + "-report.txt", "report.txt", false},  // no joining dot
        {{"RAND", "NONE", 4, 0}, "xYz.report.txt", "report.txt", false},
        {{"NONE", "RAND", 0, 6}, "report.txt." + run("report.txt", "aBcDeF"), "report.txt", true},  // --temp-dir drops the prefix
        {{"NONE", "RAND", 0, 6}, ".report.txt." + run("report.txt", "aBcDeF"), "report.txt", false},
        // One random character has no room for a check: never a leftover.
        {{"NONE", "RAND", 0, 1}, "report.txt.a", "report.txt", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.candidate.substr(0, 40));
        std::string middle;
        const bool shaped = KivdtrTemporaryLeftovers::split(c.candidate, c.pattern, middle);
        EXPECT_EQ(c.matches, shaped && middle == KivdtrTemporaryLeftovers::middleOf(c.name, c.pattern));
    }
    bool cut = false;
    KivdtrTemporaryLeftovers::middleOf(cutName, {".", "RAND", 0, 6}, &cut);
    // A signed run keeps the writer's rule: no two neighbours equal.
    for (const std::string& drawn : {std::string("ababab"), std::string("aBcDeF"), std::string("zYxW")}) {
        const std::string signedRun = run("n", drawn);
        EXPECT_EQ(signedRun.substr(0, drawn.size() - drawn.size() / 2), drawn.substr(0, drawn.size() - drawn.size() / 2));
        for (size_t i = 1; i < signedRun.size(); ++i) {
            EXPECT_NE(signedRun[i - 1], signedRun[i]) << signedRun;
        }
    }
    EXPECT_TRUE(cut);
    // A fixed name names no run: it is the overwrite rule's, never a leftover.
    EXPECT_FALSE((Pattern {"NONE", ".tmp", 0, 0}).isRandom());
}

// A temporary file is ours only while it keeps its name and nobody else holds its lock: a clean-up
// of another run locks a leftover before it unlinks it.
TEST(KivdtrTemporaryLeftovers, ATemporaryFileIsMarkedLiveOnlyWhileItIsStillNamedAndUnlocked) {
    kiv_testing::TempDir tmp;
    struct Case {
        const char* what;
        bool unlinked;
        bool lockedElsewhere;
        bool marked;
    };
    const Case cases[] = {
        {"fresh", false, false, true},
        {"taken by a clean-up", true, false, false},
        {"locked by a clean-up", false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = tmp.file(std::string(".f.") + c.what);
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        ASSERT_GE(fd, 0);
        const int other = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(other, 0);
        if (c.lockedElsewhere) {
            ASSERT_EQ(0, ::flock(other, LOCK_EX | LOCK_NB));
        }
        if (c.unlinked) {
            ASSERT_EQ(0, ::unlink(path.c_str()));
        }
        EXPECT_EQ(c.marked, kivdtrMarkTemporaryLive(fd));
        if (c.marked) {
            // The lock is held: a clean-up cannot claim the file now.
            EXPECT_NE(0, ::flock(other, LOCK_EX | LOCK_NB));
        }
        ::close(other);
        ::close(fd);
    }
}

// A walk of the destination asks whether a file it met is still being written, or was renamed into
// place since: then it is a copy's, never an extraneous entry; a killed run's leftover is one.
TEST(KivdtrTemporaryLeftovers, AFileIsInUseWhileAWriterHoldsItsLockOrIsNamingItOrOnceItIsGone) {
    kiv_testing::TempDir tmp;
    ::_kiv::driver::transfer::responder::KivdtrDestinationTree tree(tmp.path());
    KivdtrTemporaryLeftovers leftovers;
    struct Case {
        const char* what;
        bool locked;
        bool naming;
        bool directory;
        bool gone;
        bool inUse;
    };
    const Case cases[] = {
        {"written now", true, false, false, false, true},
        {"left by a killed run", false, false, false, false, false},
        {"created, not yet locked", false, true, false, false, true},
        {"a directory", false, false, true, false, false},
        {"renamed into place since it was listed", false, false, false, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = tmp.file(std::string(".f.") + c.what);
        int fd = -1;
        if (c.directory) {
            ASSERT_EQ(0, ::mkdir(path.c_str(), 0700));
        } else if (!c.gone) {
            fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
            ASSERT_GE(fd, 0);
            if (c.locked) {
                ASSERT_TRUE(kivdtrMarkTemporaryLive(fd));
            }
        }
        {
            std::unique_ptr<KivdtrTemporaryLeftovers::Naming> naming;
            if (c.naming) {
                naming = std::make_unique<KivdtrTemporaryLeftovers::Naming>(&leftovers, path);
            }
            EXPECT_EQ(c.inUse, leftovers.isInUse(tree, path));
        }
        if (c.naming) {
            EXPECT_FALSE(leftovers.isInUse(tree, path)) << "named and never locked: a leftover";
        }
        if (fd >= 0) {
            // The probe let go of what it took: the writer's lock, or a clean-up's, is still to be had.
            const int other = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
            EXPECT_EQ(c.locked, ::flock(other, LOCK_EX | LOCK_NB) != 0);
            ::close(other);
            ::close(fd);
        }
    }
}

}  // namespace
