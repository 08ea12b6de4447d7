#include "transfer/responder/kivdtr_destination_tree.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <boost/filesystem.hpp>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "foundation/io/io_exceptions.h"
#include "foundation/io/luzo_file_attributes.h"
#include "foundation/rt/exceptions.h"
#include "testing/foundation/io/io_test_support.h"
#include "testing/kiv_name_exchanger.h"
#include "testing/temp_dir.h"

namespace {

using ::_kiv::driver::transfer::responder::KivdtrDescriptor;
using ::_kiv::driver::transfer::responder::KivdtrDestinationTree;
namespace fs = boost::filesystem;

// Every file under root with its content ("" for directories, "->target" for links).
std::vector<std::string> snapshot(const std::string& root) {
    std::vector<std::string> entries;
    for (fs::recursive_directory_iterator it(root), end; it != end; ++it) {
        const fs::path& path = it->path();
        std::string line = path.string();
        if (fs::is_symlink(fs::symlink_status(path))) {
            line += " ->" + fs::read_symlink(path).string();
        } else if (fs::is_regular_file(path)) {
            line += " =" + kiv_testing::TempDir::read(path.string());
        }
        entries.push_back(line);
    }
    std::sort(entries.begin(), entries.end());
    return entries;
}

void writeAll(const KivdtrDescriptor& fd, const std::string& data) {
    ASSERT_TRUE(fd.valid());
    ASSERT_EQ(static_cast<ssize_t>(data.size()), ::write(fd.get(), data.data(), data.size()));
}

class KivdtrDestinationTreeTest : public kiv_testing::TempDirTest {
protected:
    void SetUp() override {
        tree_ = tmp.file("tree");
        outside_ = tmp.file("outside");
        fs::create_directories(tree_);
        tmp.write("outside/secret", "outside data");
        ASSERT_EQ(0, ::symlink(outside_.c_str(), (tree_ + "/l").c_str()));
        ASSERT_EQ(0, ::symlink((outside_ + "/secret").c_str(), (tree_ + "/f").c_str()));
    }
    // A tree that reached directory "a" (and, with missFirst, looked at it for a missing name),
    // after which another process removed "a" and made it again with the one file "old".
    std::unique_ptr<KivdtrDestinationTree> treeWithARemadeDirectory(bool missFirst) {
        const std::string a = tree_ + "/a";
        fs::remove_all(a);
        auto tree = std::make_unique<KivdtrDestinationTree>(tree_);
        tree->mkdirs(a);
        writeAll(tree->createExclusive(a + "/first", 0600), "first");
        struct stat status {};
        EXPECT_TRUE(tree->lstat(a + "/first", status));
        if (missFirst) {
            EXPECT_FALSE(tree->lstat(a + "/missing", status));
        }
        fs::remove_all(a);
        fs::create_directories(a);
        tmp.write("tree/a/old", "old");
        ::chmod((a + "/old").c_str(), 0600);
        return tree;
    }

    std::string tree_;
    std::string outside_;
};

TEST_F(KivdtrDestinationTreeTest, HostileNamesAndLinksNeverReachOutside) {
    KivdtrDestinationTree tree(tree_);
    const std::vector<std::string> before = snapshot(outside_);
    const std::vector<std::string> treeBefore = snapshot(tree_);
    const std::string nul("a\0b", 3);
    const std::vector<std::string> refused = {"../x", "a/../../x", "a/./b", "a//b", nul, "/x", ".", "..", "./", "a/..", "x/."};
    for (const std::string& name : refused) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(KivdtrDestinationTree::isAcceptableSpecifier(name));
        const std::string path = tree_ + "/" + name;
        struct stat status {};
        EXPECT_THROW(tree.createExclusive(path, 0600), ::luzo::_rt::LuzoSecurityException);
        EXPECT_THROW(tree.mkdirs(path), ::luzo::_rt::LuzoSecurityException);
        EXPECT_THROW(tree.lstat(path, status), ::luzo::_rt::LuzoSecurityException);
        EXPECT_THROW(tree.remove(path, false), ::luzo::_rt::LuzoSecurityException);
        EXPECT_THROW(tree.openInPlace(path, true, 0600), ::luzo::_rt::LuzoSecurityException);
        EXPECT_THROW(tree.keyOf(path), ::luzo::_rt::LuzoSecurityException);
        EXPECT_THROW(tree.relativeOf(path), ::luzo::_rt::LuzoSecurityException);
        EXPECT_FALSE(tree.isInside(path));
        EXPECT_FALSE(tree.isRoot(path));
    }
    // Nothing was made for a refused name.
    EXPECT_EQ(treeBefore, snapshot(tree_));
    // A path composed outside the destination is no entry of it.
    EXPECT_THROW(tree.createExclusive(tmp.file("treeX/y"), 0600), ::luzo::_rt::LuzoSecurityException);
    EXPECT_THROW(tree.createExclusive(outside_ + "/new", 0600), ::luzo::_rt::LuzoSecurityException);

    // Through the link "l" to the outside directory nothing is written, made, read or removed.
    struct stat status {};
    EXPECT_THROW(tree.createExclusive(tree_ + "/l/f", 0600), ::luzo::_rt::LuzoSecurityException);
    EXPECT_THROW(tree.openInPlace(tree_ + "/l/secret", true, 0600), ::luzo::_rt::LuzoSecurityException);
    EXPECT_THROW(tree.mkdirs(tree_ + "/l/d"), ::luzo::_rt::LuzoSecurityException);
    EXPECT_THROW(tree.lstat(tree_ + "/l/secret", status), ::luzo::_rt::LuzoSecurityException);
    EXPECT_THROW(tree.remove(tree_ + "/l/secret", false), ::luzo::_rt::LuzoSecurityException);
    EXPECT_THROW(tree.openRead(tree_ + "/l/secret"), ::luzo::_rt::LuzoSecurityException);
    EXPECT_THROW(tree.rename(tree_ + "/l/secret", tree_ + "/stolen"), ::luzo::_rt::LuzoSecurityException);
    EXPECT_THROW(tree.chmod(tree_ + "/l/secret", 0777), ::luzo::_rt::LuzoSecurityException);

    // The link "f" to an outside file is replaced by a new file, never written through.
    writeAll(tree.openInPlace(tree_ + "/f", true, 0644), "new");
    EXPECT_FALSE(fs::is_symlink(fs::symlink_status(tree_ + "/f")));
    EXPECT_EQ("new", kiv_testing::TempDir::read(tree_ + "/f"));
    // Reading a link at a name is refused rather than followed.
    ASSERT_EQ(0, ::symlink((outside_ + "/secret").c_str(), (tree_ + "/g").c_str()));
    EXPECT_THROW(tree.openRead(tree_ + "/g"), ::luzo::io::LuzoIOException);
    EXPECT_THROW(tree.openAppend(tree_ + "/g"), ::luzo::io::LuzoIOException);
    // Removing and renaming act on the link itself.
    EXPECT_TRUE(tree.remove(tree_ + "/g", false));

    EXPECT_EQ(before, snapshot(outside_));
}

TEST_F(KivdtrDestinationTreeTest, AcceptedNamesAreNormalised) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"./a", "a"}, {"a/", "a"}, {"./a/b/", "a/b"}, {"a b/..c", "a b/..c"}, {"...", "..."}};
    for (const auto& [given, expected] : cases) {
        SCOPED_TRACE(given);
        EXPECT_EQ(expected, KivdtrDestinationTree::checkSpecifier(given));
    }
    KivdtrDestinationTree tree(tree_ + "/");
    EXPECT_EQ("a/b", tree.relativeOf(tree_ + "/a/b"));
    EXPECT_EQ("", tree.relativeOf(tree_));
    // Every form of one name is one key, the destination's own among them.
    EXPECT_EQ(tree.keyOf(tree_ + "/a/b"), tree.keyOf(tree_ + "/./a/b/"));
    EXPECT_EQ(tree.keyOf(tree_), tree.keyOf(tree_ + "/"));
    EXPECT_NE(tree.keyOf(tree_ + "/a/b"), tree.keyOf(tree_ + "/a/c"));
    EXPECT_THROW(tree.keyOf(tree_ + "x/a"), ::luzo::_rt::LuzoSecurityException);
    EXPECT_TRUE(tree.isInside(tree_ + "/x"));
    EXPECT_FALSE(tree.isInside(tree_ + "x"));
    // Only the destination itself is the root; a file named alone is the root of its own tree.
    EXPECT_TRUE(tree.isRoot(tree_));
    EXPECT_TRUE(tree.isRoot(tree_ + "/"));
    EXPECT_FALSE(tree.isRoot(tree_ + "/x"));
    EXPECT_FALSE(tree.isRoot(tree_ + "x"));
    const KivdtrDestinationTree file(tree_ + "/x");
    EXPECT_TRUE(file.isRoot(tree_ + "/x"));
    EXPECT_FALSE(file.isRoot(tree_));
    EXPECT_FALSE(file.isRoot(tree_ + "/x~"));
}

TEST_F(KivdtrDestinationTreeTest, ADirectoryIsInsideByTheDirectoryItReachesNotByItsSpelling) {
    fs::create_directories(tree_ + "/bk");
    ASSERT_EQ(0, ::symlink(tree_.c_str(), tmp.file("dl").c_str()));
    ASSERT_EQ(0, ::symlink("bk", (tree_ + "/bl").c_str()));
    const KivdtrDestinationTree tree(tree_);
    const std::vector<std::pair<std::string, std::string>> cases = {
        {tree_ + "/bk", tree_ + "/bk"},
        {tree_ + "/bk/.", tree_ + "/bk"},
        {tree_ + "/./bk/.", tree_ + "/bk"},
        {tree_ + "/bk/./", tree_ + "/bk"},
        {tree_ + "/bk/../bk", tree_ + "/bk"},
        {tree_ + "//bk", tree_ + "/bk"},
        {tree_ + "/../tree/bk", tree_ + "/bk"},
        {tmp.file("dl") + "/bk", tree_ + "/bk"},
        {tree_ + "/bl", tree_ + "/bk"},
        {tree_ + "/.", tree_},
        // Names not made yet are taken as they read.
        {tree_ + "/bk/./one", tree_ + "/bk/one"},
        {tree_ + "/bk/new/./deeper/", tree_ + "/bk/new/deeper"},
        // Outside, through a link that leads out, or not to be told without the directories: as given.
        {outside_, outside_},
        {tree_ + "/l", tree_ + "/l"},
        {tree_ + "/l/sub", tree_ + "/l/sub"},
        {tree_ + "/bk/../../outside", tree_ + "/bk/../../outside"},
        {tree_ + "/missing/../bk", tree_ + "/missing/../bk"},
        {tree_ + "x/bk", tree_ + "x/bk"},
    };
    for (const auto& [given, expected] : cases) {
        SCOPED_TRACE(given);
        EXPECT_EQ(expected, tree.spelledInside(given));
    }
    // The same spelling, once the directory is a link leading out, names a place outside.
    fs::remove_all(tree_ + "/bk");
    ASSERT_EQ(0, ::symlink(outside_.c_str(), (tree_ + "/bk").c_str()));
    EXPECT_EQ(tree_ + "/bk/.", tree.spelledInside(tree_ + "/bk/."));
}

TEST_F(KivdtrDestinationTreeTest, EachNameIsJudgedOnItsOwnWhateverWasCheckedJustBefore) {
    // Names of one length, taken and refused, trimmed at the front, the back or not at all, and
    // asked in every order through every call that checks a name: none answers for another.
    struct Name {
        std::string given;
        std::string relative;  // "-": refused
    };
    const std::vector<Name> names = {
        {"ab/c", "ab/c"}, {"a/..", "-"}, {"./ab", "ab"}, {"abc/", "abc"}, {"a//b", "-"}, {"../a", "-"},
        {"a/./", "-"},    {"./a/", "a"}, {"a.b/", "a.b"}, {"/abc", "-"}, {"abcd", "abcd"}, {"..", "-"},
        {"a/", "a"},      {"ab", "ab"},  {"./", "-"},    {"/a", "-"},
    };
    KivdtrDestinationTree tree(tree_);
    const KivdtrDestinationTree other(tmp.file("other"));
    std::vector<size_t> order;
    for (size_t i = 0; i < names.size(); ++i) {
        order.push_back(i);
    }
    for (size_t i = names.size(); i-- > 0;) {
        order.push_back(i);
        order.push_back(i);
    }
    for (size_t i = 0; i + 1 < names.size(); i += 2) {
        order.push_back(i + 1);
        order.push_back(i);
    }
    for (const size_t i : order) {
        const Name& name = names[i];
        SCOPED_TRACE(name.given);
        const bool taken = name.relative != "-";
        const std::string path = tree_ + "/" + name.given;
        EXPECT_EQ(KivdtrDestinationTree::isAcceptableSpecifier(name.given), taken);
        EXPECT_EQ(tree.isInside(path), taken);
        EXPECT_FALSE(other.isInside(path)) << "another tree's path";
        struct stat status {};
        if (!taken) {
            EXPECT_THROW(KivdtrDestinationTree::checkSpecifier(name.given), ::luzo::_rt::LuzoSecurityException);
            EXPECT_THROW(tree.relativeOf(path), ::luzo::_rt::LuzoSecurityException);
            EXPECT_THROW(tree.keyOf(path), ::luzo::_rt::LuzoSecurityException);
            EXPECT_THROW(tree.lstat(path, status), ::luzo::_rt::LuzoSecurityException);
            continue;
        }
        EXPECT_EQ(KivdtrDestinationTree::checkSpecifier(name.given), name.relative);
        EXPECT_EQ(tree.relativeOf(path), name.relative);
        EXPECT_EQ(tree.keyOf(path), tree.keyOf(tree_ + "/" + name.relative));
        EXPECT_FALSE(tree.lstat(path, status));
    }
}

TEST_F(KivdtrDestinationTreeTest, CreatesParentsAndWritesInsideAMissingDestination) {
    const std::string destination = tmp.file("new/dest");
    KivdtrDestinationTree tree(destination);
    struct stat status {};
    EXPECT_FALSE(tree.lstat(destination + "/a/b/c", status));
    std::vector<std::string> created;
    const KivdtrDestinationTree::Place place = tree.locateCreating(destination + "/a/b/c", &created);
    EXPECT_EQ("c", place.name);
    EXPECT_EQ("a/b", place.parentRelative);
    EXPECT_EQ((std::vector<std::string> {destination, destination + "/a", destination + "/a/b"}), created);
    writeAll(tree.createExclusive(destination + "/a/b/c", 0600), "data");
    // The name is taken now.
    EXPECT_FALSE(tree.createExclusive(destination + "/a/b/c", 0600).valid());
    EXPECT_TRUE(tree.lstat(destination + "/a/b/c", status));
    EXPECT_TRUE(S_ISREG(status.st_mode));
    EXPECT_EQ(std::vector<std::string> {"c"}, tree.list(destination + "/a/b"));
    tree.rename(destination + "/a/b/c", destination + "/a/d");
    EXPECT_EQ("data", kiv_testing::TempDir::read(destination + "/a/d"));
    EXPECT_TRUE(tree.remove(destination + "/a/d", false));
    EXPECT_FALSE(tree.remove(destination + "/a/d", false));
    EXPECT_TRUE(tree.remove(destination + "/a/b", true));
    // A directory removed after it was reached is not written into again.
    EXPECT_THROW(tree.createExclusive(destination + "/a/b/c", 0600), ::luzo::io::LuzoFileNotFoundException);
}

TEST_F(KivdtrDestinationTreeTest, ADirectoryMovedAsideIsNotWrittenIntoAgain) {
    KivdtrDestinationTree tree(tree_);
    tree.mkdirs(tree_ + "/a");
    writeAll(tree.createExclusive(tree_ + "/a/x", 0600), "x");
    tree.rename(tree_ + "/a", tree_ + "/b");
    tree.mkdirs(tree_ + "/a");
    writeAll(tree.createExclusive(tree_ + "/a/y", 0600), "y");
    EXPECT_EQ("y", kiv_testing::TempDir::read(tree_ + "/a/y"));
    EXPECT_FALSE(fs::exists(tree_ + "/b/y"));
}

// A directory of the tree exchanged with a link out of it over and over while it is walked
// through: each walk reaches the directory or refuses the link, never takes the directory put
// back for a missing one or a failure, and never reads outside.
TEST_F(KivdtrDestinationTreeTest, ADirectorySwappedWhileWalkedIsReachedAsItNowStands) {
    tmp.write("tree/race/f", "inside");
    tmp.write("outside/f", "outside");
    const std::string race = tree_ + "/race";
    const std::string swap = tree_ + "/l";
    kiv_testing::NameExchanger racer(race, swap, 0);
    int read = 0;
    int refused = 0;
    std::vector<std::string> failures;
    for (int i = 0; i < 5000 && failures.size() < 5; ++i) {
        KivdtrDestinationTree tree(tree_);
        try {
            const KivdtrDescriptor fd = tree.openRead(race + "/f");
            char text[16] = {};
            const ssize_t length = ::read(fd.get(), text, sizeof(text));
            if (std::string(text, length > 0 ? static_cast<size_t>(length) : 0) != "inside") {
                failures.push_back(std::string("read: ") + text);
            }
            ++read;
        } catch (const ::luzo::_rt::LuzoSecurityException&) {
            ++refused;
        } catch (const ::luzo::_rt::LuzoException& e) {
            failures.push_back(e.what());
        }
    }
    racer.stop();
    EXPECT_GT(racer.swaps(), 1000);
    EXPECT_GT(read, 0);
    EXPECT_GT(refused, 0);
    EXPECT_EQ(failures, std::vector<std::string>());
}

// A received record and a mode change applied to a directory that another user swaps for a link
// to a directory outside and back, over and over: whatever each call meets at the name, the
// directory outside keeps its mode.
TEST_F(KivdtrDestinationTreeTest, AModeAppliedWhileTheEntryIsSwappedForALinkChangesNothingOutside) {
    const std::string beside = tmp.file("beside");
    fs::create_directories(beside);
    fs::create_directories(tree_ + "/D");
    ASSERT_EQ(0, ::chmod(beside.c_str(), 0755));
    ASSERT_EQ(0, ::symlink(beside.c_str(), (tree_ + "/L").c_str()));
    const auto modeOf = [](const std::string& path) {
        struct stat status {};
        return ::lstat(path.c_str(), &status) == 0 ? status.st_mode & 07777 : 0;
    };
    KivdtrDestinationTree tree(tree_);
    ::luzo::io::LuzoFileAttributes record;
    record.loadMode(0700, false);
    int calls = 0;
    mode_t seen = 0755;
    {
        kiv_testing::NameExchanger racer(tree_ + "/D", tree_ + "/L", 0);
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(3);
        while (seen == 0755 && calls < 100000 && std::chrono::steady_clock::now() < end) {
            try {
                if (calls % 2 == 0) {
                    bool changed = false;
                    tree.saveAttributes(tree_ + "/D", record, changed);
                } else {
                    tree.chmod(tree_ + "/D", 0700);
                }
            } catch (const ::luzo::_rt::LuzoException&) {
                // A link met at the name is refused.
            }
            ++calls;
            seen = modeOf(beside);
        }
        racer.stop();
        EXPECT_GT(racer.swaps(), 0);
    }
    EXPECT_EQ(seen, 0755u) << "after " << calls << " calls";
}

// A user's directory closed to writing, opened for the run while a deletion beside opens it for
// each of its removals: the mode kept to give back is the directory's own, never one a removal
// set for a while, so what is made in it while the run holds it open is made, and it ends as it
// began.
TEST_F(KivdtrDestinationTreeTest, ADirectoryOpenedForTheRunKeepsItsOwnModeBesideDeletions) {
    constexpr int FILES = 400;
    for (int i = 0; i < FILES; ++i) {
        tmp.write("tree/ro/x" + std::to_string(i), "x");
    }
    const std::string ro = tree_ + "/ro";
    ASSERT_EQ(::chmod(ro.c_str(), 0555), 0);
    const auto race = [&]() -> std::string {
        KivdtrDestinationTree tree(tree_);
        std::string said;
        std::string removing;
        std::thread deleter([&] {
            try {
                for (int i = 0; i < FILES; ++i) {
                    tree.remove(ro + "/x" + std::to_string(i), false);
                }
            } catch (const ::luzo::_rt::LuzoException& e) {
                removing = e.what();
            }
        });
        int made = 0;
        for (int i = 0; i < FILES; ++i) {
            mode_t before = 0;
            if (!tree.openDirectoryToOwner(ro, before)) {
                continue;
            }
            if (before != 0555) {
                said += "kept " + std::to_string(before) + ";";
            }
            try {
                if (tree.createExclusive(ro + "/n" + std::to_string(i), 0644).valid()) ++made;
            } catch (const ::luzo::_rt::LuzoException& e) {
                said += std::string(e.what()) + ";";
            }
            tree.chmod(ro, before);
        }
        deleter.join();
        said += removing.empty() ? "" : removing + ";";
        struct stat status {};
        ::lstat(ro.c_str(), &status);
        return said + "made " + std::to_string(made) + " mode " + std::to_string(status.st_mode & 07777);
    };
    std::string answer;
    if (::geteuid() == 0) {
        ASSERT_EQ(::chmod(tmp.path().c_str(), 0755), 0);
        for (const auto& entry : fs::recursive_directory_iterator(tree_)) {
            ASSERT_EQ(::lchown(entry.path().c_str(), kiv_io_testing::NOBODY_UID, kiv_io_testing::NOBODY_GID), 0);
        }
        ASSERT_EQ(::lchown(tree_.c_str(), kiv_io_testing::NOBODY_UID, kiv_io_testing::NOBODY_GID), 0);
        answer = kiv_io_testing::runAsNobody(race);
    } else {
        answer = race();
    }
    EXPECT_EQ(answer, "made " + std::to_string(FILES) + " mode " + std::to_string(0555));
    EXPECT_EQ(fs::exists(ro + "/x0"), false);
}

// The directory reached last is kept and not looked at again while calls through it succeed; one
// that another process removed and made again is reached anew by every kind of call.
TEST_F(KivdtrDestinationTreeTest, ADirectoryRemovedAndMadeAgainBehindTheTreeIsReachedAnew) {
    const std::string a = tree_ + "/a";
    struct stat status {};
    using Names = std::vector<std::string>;
    struct Case {
        const char* name;
        std::function<void(KivdtrDestinationTree&)> call;
        Names after;
    };
    const std::vector<Case> cases = {
        {"lstat", [&](KivdtrDestinationTree& t) { EXPECT_TRUE(t.lstat(a + "/old", status)); }, {"old"}},
        {"createExclusive", [&](KivdtrDestinationTree& t) { writeAll(t.createExclusive(a + "/new", 0600), "n"); },
         {"new", "old"}},
        {"openInPlace", [&](KivdtrDestinationTree& t) { writeAll(t.openInPlace(a + "/new", true, 0600), "n"); },
         {"new", "old"}},
        {"openAppend",
         [&](KivdtrDestinationTree& t) {
             writeAll(t.openAppend(a + "/old"), "+");
             EXPECT_EQ("old+", kiv_testing::TempDir::read(a + "/old"));
         },
         {"old"}},
        {"openRead", [&](KivdtrDestinationTree& t) { EXPECT_TRUE(t.openRead(a + "/old").valid()); }, {"old"}},
        {"rename", [&](KivdtrDestinationTree& t) { t.rename(a + "/old", a + "/new"); }, {"new"}},
        {"remove", [&](KivdtrDestinationTree& t) { EXPECT_TRUE(t.remove(a + "/old", false)); }, {}},
        {"symlink", [&](KivdtrDestinationTree& t) { t.symlink(a + "/new", "old"); }, {"new", "old"}},
        {"hardlink", [&](KivdtrDestinationTree& t) { t.hardlink(a + "/new", a + "/old"); }, {"new", "old"}},
        {"mkdir", [&](KivdtrDestinationTree& t) { EXPECT_TRUE(t.mkdir(a + "/new", 0700)); }, {"new", "old"}},
        {"chmod",
         [&](KivdtrDestinationTree& t) {
             t.chmod(a + "/old", 0604);
             EXPECT_EQ(0604u, fs::status(a + "/old").permissions());
         },
         {"old"}},
        {"utimens", [&](KivdtrDestinationTree& t) { t.utimens(a + "/old", nullptr); }, {"old"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<KivdtrDestinationTree> remade = treeWithARemadeDirectory(false);
        KivdtrDestinationTree& tree = *remade;
        c.call(tree);
        Names names = tree.list(a);
        std::sort(names.begin(), names.end());
        EXPECT_EQ(c.after, names);
    }
}

// A directory below a kept one is reached from it; every answer is the one a walk from the top
// gives, also after another process removed or made again what lies on the way.
TEST_F(KivdtrDestinationTreeTest, ADirectoryBelowAKeptOneAnswersAsAWalkFromTheTop) {
    const std::string b = tree_ + "/a/b";
    auto answer = [](const KivdtrDestinationTree& tree, const std::string& path) -> std::string {
        struct stat status {};
        bool reached = false;
        try {
            if (!tree.lstat(path, status, reached)) {
                return reached ? "absent" : "absent, parent not reached";
            }
        } catch (const ::luzo::_rt::LuzoSecurityException&) {
            return "refused";
        }
        return "inode " + std::to_string(status.st_ino);
    };
    struct Case {
        const char* name;
        std::function<void()> behind;
        const char* path;
    };
    const std::vector<Case> cases = {
        {"a file two levels down", [] {}, "c/d/f"},
        {"a missing directory on the way", [] {}, "c/missing/f"},
        {"a missing file", [] {}, "c/d/missing"},
        {"a file where a directory must be", [] {}, "file/x"},
        {"a link where a directory must be", [] {}, "link/secret"},
        {"a directory on the way removed", [&] { fs::remove_all(b + "/c/d"); }, "c/d/f"},
        {"a directory on the way made again",
         [&] {
             fs::remove_all(b + "/c");
             fs::create_directories(b + "/c/d");
             tmp.write("tree/a/b/c/d/f", "again");
         },
         "c/d/f"},
        {"the kept directory made again",
         [&] {
             fs::remove_all(b);
             fs::create_directories(b + "/c/d");
             tmp.write("tree/a/b/c/d/f", "again");
         },
         "c/d/f"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(tree_ + "/a");
        fs::create_directories(b + "/c/d");
        tmp.write("tree/a/b/c/d/f", "f");
        tmp.write("tree/a/b/file", "file");
        ASSERT_EQ(0, ::symlink(outside_.c_str(), (b + "/link").c_str()));
        KivdtrDestinationTree kept(tree_);
        ASSERT_EQ(answer(KivdtrDestinationTree(tree_), b + "/file"), answer(kept, b + "/file"));
        c.behind();
        EXPECT_EQ(answer(KivdtrDestinationTree(tree_), b + "/" + c.path), answer(kept, b + "/" + c.path));
    }
}

// A miss in a kept directory is trusted within a round once the directory was looked at; a
// creating call or the next round reaches the directory made again in its place.
TEST_F(KivdtrDestinationTreeTest, AMissInAKeptDirectoryIsCheckedOncePerRound) {
    const std::string a = tree_ + "/a";
    struct stat status {};
    struct Case {
        const char* name;
        std::function<void(KivdtrDestinationTree&)> then;
    };
    const std::vector<Case> cases = {
        {"a creating call", [&](KivdtrDestinationTree& t) { writeAll(t.createExclusive(a + "/new", 0600), "n"); }},
        {"a new round", [&](KivdtrDestinationTree& t) { t.endRound(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The first miss after the directory was reached looked at it.
        std::unique_ptr<KivdtrDestinationTree> tree = treeWithARemadeDirectory(true);
        c.then(*tree);
        EXPECT_TRUE(tree->lstat(a + "/old", status));
    }
    // Without either, a directory made again is still reached within KEPT_MISSES_CHECKED_ misses.
    std::unique_ptr<KivdtrDestinationTree> tree = treeWithARemadeDirectory(true);
    bool found = false;
    for (uint32_t miss = 0; miss <= KivdtrDestinationTree::KEPT_MISSES_CHECKED_ && !found; ++miss) {
        found = tree->lstat(a + "/old", status);
    }
    EXPECT_TRUE(found);
}

// The stamp of an entry moves with every change the tree makes to it, and every stamp moves when
// a directory moves or goes.
TEST_F(KivdtrDestinationTreeTest, EveryChangeOfAnEntryMovesItsStamp) {
    KivdtrDestinationTree tree(tree_);
    tree.mkdirs(tree_ + "/d");
    const std::string x = tree_ + "/d/x";
    struct Case {
        const char* name;
        std::function<void()> change;
        std::string watched;
    };
    const std::vector<Case> cases = {
        {"create", [&]() { writeAll(tree.createExclusive(x, 0600), "x"); }, x},
        {"write in place", [&]() { writeAll(tree.openInPlace(x, true, 0600), "y"); }, x},
        {"append", [&]() { writeAll(tree.openAppend(x), "z"); }, x},
        {"chmod", [&]() { tree.chmod(x, 0640); }, x},
        {"times", [&]() { tree.utimens(x, nullptr); }, x},
        {"rename from", [&]() { tree.rename(x, tree_ + "/d/y"); }, x},
        {"rename to", [&]() { tree.rename(tree_ + "/d/y", x); }, x},
        {"hard link", [&]() { tree.hardlink(tree_ + "/d/h", x); }, tree_ + "/d/h"},
        {"remove", [&]() { tree.remove(x, false); }, x},
        {"symlink", [&]() { tree.symlink(x, "t"); }, x},
        {"mkdir", [&]() { tree.mkdir(tree_ + "/d/m", 0700); }, tree_ + "/d/m"},
        {"a directory moves", [&]() { tree.rename(tree_ + "/d/m", tree_ + "/m2"); }, tree_ + "/d/h"},
        {"a directory goes", [&]() { tree.remove(tree_ + "/m2", true); }, tree_ + "/d/h"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const size_t key = tree.keyOf(c.watched);
        const uint64_t before = tree.stampOf(key);
        c.change();
        EXPECT_NE(before, tree.stampOf(key));
    }
    // Looking changes nothing.
    const size_t key = tree.keyOf(x);
    const uint64_t before = tree.stampOf(key);
    struct stat status {};
    tree.lstat(x, status);
    tree.list(tree_ + "/d");
    EXPECT_EQ(before, tree.stampOf(key));
}

// A directory's stamp moves with every entry made, moved or removed in it and with a listing of
// it (each can move its times), and stays when only an entry's own attributes change: a look at
// the directory taken before is then stale or still its own.
TEST_F(KivdtrDestinationTreeTest, ADirectorysStampMovesWhenItsEntriesComeAndGo) {
    KivdtrDestinationTree tree(tree_);
    tree.mkdirs(tree_ + "/d/sub");
    tree.mkdirs(tree_ + "/e");
    writeAll(tree.createExclusive(tree_ + "/d/x", 0600), "x");
    const std::string d = tree_ + "/d";
    struct Case {
        const char* name;
        std::function<void()> call;
        std::string watched;
        bool moves;
    };
    struct stat status {};
    const std::vector<Case> cases = {
        {"file made", [&]() { writeAll(tree.createExclusive(d + "/new", 0600), "n"); }, d, true},
        {"file made in place", [&]() { writeAll(tree.openInPlace(d + "/placed", true, 0600), "p"); }, d, true},
        {"directory made", [&]() { tree.mkdir(d + "/m", 0700); }, d, true},
        {"directory made on the way", [&]() { tree.mkdirs(d + "/w/deeper"); }, d, true},
        {"link made", [&]() { tree.symlink(d + "/s", "x"); }, d, true},
        {"hard link made", [&]() { tree.hardlink(d + "/h", d + "/x"); }, d, true},
        {"renamed out: source side", [&]() { tree.rename(d + "/new", tree_ + "/e/new"); }, d, true},
        {"renamed out: target side", [&]() { tree.rename(tree_ + "/e/new", d + "/back"); }, tree_ + "/e", true},
        {"removed", [&]() { tree.remove(d + "/back", false); }, d, true},
        {"listed", [&]() { tree.list(d); }, d, true},
        {"made at the top", [&]() { tree.mkdir(tree_ + "/top", 0700); }, tree_, true},
        {"an entry's mode", [&]() { tree.chmod(d + "/x", 0640); }, d, false},
        {"an entry's times", [&]() { tree.utimens(d + "/x", nullptr); }, d, false},
        {"an entry looked at", [&]() { tree.lstat(d + "/x", status); }, d, false},
        {"a link followed", [&]() { tree.statFollowed(d + "/s", status); }, d, false},
        {"a file made in a subdirectory", [&]() { writeAll(tree.createExclusive(d + "/sub/y", 0600), "y"); }, d,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const size_t key = tree.keyOf(c.watched);
        const uint64_t before = tree.stampOf(key);
        c.call();
        EXPECT_EQ(c.moves, before != tree.stampOf(key));
    }
}

// What a link at the name leads to is read in the link's directory: the followed status for a
// link, the entry's own otherwise, nothing for a dangling link; a link on the way is refused as
// the entry's own look refuses it.
TEST_F(KivdtrDestinationTreeTest, AFollowedStatusIsReadInTheEntrysDirectory) {
    KivdtrDestinationTree tree(tree_);
    tree.mkdirs(tree_ + "/d/sub");
    writeAll(tree.createExclusive(tree_ + "/d/file", 0600), "12345");
    tree.symlink(tree_ + "/d/to-file", "file");
    tree.symlink(tree_ + "/d/to-sub", "sub");
    tree.symlink(tree_ + "/d/up", "../d/file");
    tree.symlink(tree_ + "/d/dangling", "nothing");
    struct Case {
        const char* name;
        bool present;
        mode_t kind;
        off_t size;
    };
    const Case cases[] = {
        {"file", true, S_IFREG, 5},     {"to-file", true, S_IFREG, 5}, {"up", true, S_IFREG, 5},
        {"to-sub", true, S_IFDIR, -1},  {"sub", true, S_IFDIR, -1},     {"dangling", false, 0, -1},
        {"missing", false, 0, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = tree_ + "/d/" + c.name;
        struct stat followed {};
        struct stat expected {};
        ASSERT_EQ(c.present, tree.statFollowed(path, followed));
        ASSERT_EQ(c.present, ::stat(path.c_str(), &expected) == 0);
        if (c.present) {
            EXPECT_EQ(c.kind, followed.st_mode & S_IFMT);
            EXPECT_EQ(expected.st_ino, followed.st_ino);
            if (c.size >= 0) {
                EXPECT_EQ(c.size, followed.st_size);
            }
        }
    }
    // "l" is a link to a directory outside: nothing below it is looked at.
    struct stat status {};
    EXPECT_THROW(tree.statFollowed(tree_ + "/l/secret", status), ::luzo::_rt::LuzoSecurityException);
    EXPECT_THROW(tree.lstat(tree_ + "/l/secret", status), ::luzo::_rt::LuzoSecurityException);
}

// A destination that is the user's link to a directory is that directory, for looking as for writing.
TEST_F(KivdtrDestinationTreeTest, TheDestinationIsTheDirectoryItsLinkNames) {
    fs::create_directories(tmp.file("real"));
    const std::string destination = tmp.file("dest");
    ASSERT_EQ(0, ::symlink(tmp.file("real").c_str(), destination.c_str()));
    KivdtrDestinationTree tree(destination);
    writeAll(tree.createExclusive(destination + "/f", 0600), "f");
    struct stat status {};
    for (const std::string& path : {destination, destination + "/"}) {
        SCOPED_TRACE(path);
        ASSERT_TRUE(tree.lstat(path, status));
        EXPECT_TRUE(S_ISDIR(status.st_mode));
    }
    EXPECT_EQ("f", kiv_testing::TempDir::read(tmp.file("real/f")));
    // Its times are the directory's, as its status is; the link keeps its own.
    struct stat link {};
    ASSERT_EQ(0, ::lstat(destination.c_str(), &link));
    const struct timespec times[2] = {{1600000000, 0}, {1600000000, 0}};
    tree.utimensDirectory(destination, times);
    ASSERT_TRUE(tree.lstat(destination, status));
    EXPECT_EQ(1600000000, status.st_mtime);
    struct stat after {};
    ASSERT_EQ(0, ::lstat(destination.c_str(), &after));
    EXPECT_EQ(link.st_mtime, after.st_mtime);
    // Once the destination is gone it is looked up by its name again.
    fs::remove_all(tmp.file("real"));
    ASSERT_TRUE(tree.lstat(destination, status));
    EXPECT_TRUE(S_ISLNK(status.st_mode));
}

// A file named as the destination: a look below it finds nothing, and a write below it fails as
// "not a directory", not as a missing destination.
void expectNothingBelowAFile(KivdtrDestinationTree& tree, const std::string& file) {
    struct stat status {};
    bool parentReached = true;
    EXPECT_FALSE(tree.lstat(file + "/x", status, parentReached));
    EXPECT_FALSE(parentReached);
    try {
        tree.createExclusive(file + "/x", 0600);
        ADD_FAILURE() << "made below a file";
    } catch (const ::luzo::io::LuzoFileNotFoundException&) {
        ADD_FAILURE() << "a file taken for a missing destination";
    } catch (const ::luzo::io::LuzoIOException& e) {
        EXPECT_EQ(ENOTDIR, e.getErrno());
    }
}

TEST_F(KivdtrDestinationTreeTest, AFileDestinationIsTheUsersOneName) {
    const std::string destination = tmp.write("dir/target.txt", "old");
    KivdtrDestinationTree tree(destination);
    const KivdtrDestinationTree::Place place = tree.locate(destination);
    EXPECT_TRUE(place.isRoot);
    EXPECT_EQ("target.txt", place.name);
    writeAll(tree.openInPlace(destination, true, 0644), "new");
    EXPECT_EQ("new", kiv_testing::TempDir::read(destination));
    // Nothing below a file: nothing is made there, and a look there finds nothing.
    expectNothingBelowAFile(tree, destination);
    struct stat status {};
    bool parentReached = false;
    EXPECT_TRUE(tree.lstat(destination, status, parentReached));
    EXPECT_TRUE(S_ISREG(status.st_mode));
}

// On a serving side the destination itself is reached beneath the document area: a directory of
// its path that became a link to outside after the area check leads to a refusal, not outside.
TEST_F(KivdtrDestinationTreeTest, BeneathAnAreaTheDestinationPathFollowsNoLinkOut) {
    auto areas = std::make_shared<::_kiv::driver::KivdDocumentRoots>();
    std::unique_ptr<::_kiv::driver::KivdDocumentRoot> area(
        ::_kiv::driver::KivdDocumentRoot::createInstance("area", false, tree_, 2, false));
    area->setAccesses(true, true, true, true);
    areas->addDocumentRoot(*area);
    const std::vector<std::string> before = snapshot(outside_);
    for (const std::string& destination : {tree_ + "/l", tree_ + "/l/new", tree_ + "/f"}) {
        SCOPED_TRACE(destination);
        KivdtrDestinationTree tree(destination, false, areas);
        EXPECT_ANY_THROW(tree.locateCreating(destination + "/x"));
        EXPECT_ANY_THROW(tree.mkdirs(destination + "/d"));
        EXPECT_ANY_THROW(tree.list(destination));
    }
    EXPECT_EQ(before, snapshot(outside_));

    // A file named as the destination holds nothing, and nothing is made below it.
    {
        const std::string file = tmp.write("tree/plain", "p");
        KivdtrDestinationTree tree(file, false, areas);
        expectNothingBelowAFile(tree, file);
    }

    // Inside, everything works as without areas, missing parents made beneath the area.
    const std::string destination = tree_ + "/new/dest";
    KivdtrDestinationTree tree(destination, false, areas);
    std::vector<std::string> created;
    tree.locateCreating(destination + "/a/b", &created);
    EXPECT_EQ((std::vector<std::string> {destination, destination + "/a"}), created);
    writeAll(tree.createExclusive(destination + "/a/b", 0600), "b");
    EXPECT_EQ("b", kiv_testing::TempDir::read(destination + "/a/b"));
    std::unique_ptr<KivdtrDestinationTree> sibling = tree.sibling(tree_ + "/l");
    EXPECT_ANY_THROW(sibling->locateCreating(tree_ + "/l/x"));
    EXPECT_EQ(before, snapshot(outside_));
}

TEST_F(KivdtrDestinationTreeTest, KeptDirectoryLinksAreFollowedOnlyInsideTheTree) {
    fs::create_directories(tree_ + "/real/sub");
    ASSERT_EQ(0, ::symlink("real", (tree_ + "/inside").c_str()));
    ASSERT_EQ(0, ::symlink("../outside", (tree_ + "/escape").c_str()));
    ASSERT_EQ(0, ::symlink((tree_ + "/real").c_str(), (tree_ + "/absolute").c_str()));
    const std::vector<std::string> before = snapshot(outside_);
    KivdtrDestinationTree kept(tree_, true);
    writeAll(kept.createExclusive(tree_ + "/inside/sub/x", 0600), "1");
    writeAll(kept.createExclusive(tree_ + "/absolute/y", 0600), "2");
    EXPECT_EQ("1", kiv_testing::TempDir::read(tree_ + "/real/sub/x"));
    EXPECT_EQ("2", kiv_testing::TempDir::read(tree_ + "/real/y"));
    EXPECT_THROW(kept.createExclusive(tree_ + "/escape/z", 0600), ::luzo::_rt::LuzoSecurityException);
    EXPECT_THROW(kept.createExclusive(tree_ + "/l/z", 0600), ::luzo::_rt::LuzoSecurityException);
    KivdtrDestinationTree plain(tree_);
    EXPECT_THROW(plain.createExclusive(tree_ + "/inside/w", 0600), ::luzo::_rt::LuzoSecurityException);
    EXPECT_EQ(before, snapshot(outside_));
}

TEST_F(KivdtrDestinationTreeTest, LookingUpBelowMissingParentsAnswersWhatIsThere) {
    const std::string destination = tmp.file("late/dest");
    KivdtrDestinationTree tree(destination);
    struct stat status {};
    // Before the destination exists, then with only some of the parents made.
    EXPECT_FALSE(tree.exists(destination + "/a/b/c"));
    EXPECT_THROW(tree.locate(destination + "/a/b/c"), ::luzo::io::LuzoFileNotFoundException);
    fs::create_directories(destination + "/a");
    tmp.write("late/dest/file", "f");
    ASSERT_EQ(0, ::symlink(outside_.c_str(), (destination + "/link").c_str()));
    // Whether the entry is there, and whether its parent directory was reached (a caller makes
    // the parents when not).
    const std::vector<std::tuple<std::string, bool, bool>> cases = {
        {"a", true, true},         {"a/b/c", false, false}, {"a/b/c/d/e", false, false},
        {"file", true, true},      {"file/x", false, false}, {"missing", false, true},
        {"a/missing", false, true}};
    for (const auto& [name, present, parentReached] : cases) {
        SCOPED_TRACE(name);
        EXPECT_EQ(present, tree.lstat(destination + "/" + name, status));
        bool reached = !parentReached;
        EXPECT_EQ(present, tree.lstat(destination + "/" + name, status, reached));
        EXPECT_EQ(parentReached, reached);
    }
    // Callers that need the parent still learn why it cannot be reached.
    EXPECT_THROW(tree.locate(destination + "/a/b/c"), ::luzo::io::LuzoFileNotFoundException);
    // A link where a directory must be is refused, never answered as missing.
    EXPECT_THROW(tree.lstat(destination + "/link/secret", status), ::luzo::_rt::LuzoSecurityException);
    // A parent made behind the tree after a miss is found in the next round.
    fs::create_directories(destination + "/a/b");
    tmp.write("late/dest/a/b/c", "c");
    tree.endRound();
    EXPECT_TRUE(tree.lstat(destination + "/a/b/c", status));
    EXPECT_TRUE(S_ISREG(status.st_mode));
}

// A parent found missing is trusted as missing within a round, as a miss in a kept directory is;
// the tree's own change of a directory on the way, or the next round, looks again.
TEST_F(KivdtrDestinationTreeTest, AMissingParentIsLookedAtAgainOnceTheWayChanges) {
    struct stat status {};
    struct Case {
        const char* name;
        // Makes "x/y" with the file "x/y/f", and says whether the tree made x/y itself.
        std::function<bool(KivdtrDestinationTree&)> make;
    };
    const std::vector<Case> cases = {
        {"the tree makes the directory",
         [&](KivdtrDestinationTree& t) {
             t.mkdirs(tree_ + "/x/y");
             writeAll(t.createExclusive(tree_ + "/x/y/f", 0600), "f");
             return true;
         }},
        {"the tree makes only the parent on the way",
         [&](KivdtrDestinationTree& t) {
             t.mkdir(tree_ + "/x", 0700);
             fs::create_directories(tree_ + "/x/y");
             tmp.write("tree/x/y/f", "f");
             return true;
         }},
        {"another process makes it",
         [&](KivdtrDestinationTree&) {
             fs::create_directories(tree_ + "/x/y");
             tmp.write("tree/x/y/f", "f");
             return false;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(tree_ + "/x");
        KivdtrDestinationTree tree(tree_);
        bool reached = true;
        EXPECT_FALSE(tree.lstat(tree_ + "/x/y/f", status, reached));
        EXPECT_FALSE(reached);
        const bool byTree = c.make(tree);
        if (byTree) {
            EXPECT_TRUE(tree.lstat(tree_ + "/x/y/f", status, reached));
            EXPECT_TRUE(reached);
            continue;
        }
        // Behind the tree: found within KEPT_MISSES_CHECKED_ look-ups, and at once in a new round.
        bool found = false;
        for (uint32_t miss = 0; miss <= KivdtrDestinationTree::KEPT_MISSES_CHECKED_ && !found; ++miss) {
            found = tree.lstat(tree_ + "/x/y/f", status);
        }
        EXPECT_TRUE(found);
        KivdtrDestinationTree again(tree_);
        fs::remove_all(tree_ + "/x");
        EXPECT_FALSE(again.lstat(tree_ + "/x/y/f", status));
        fs::create_directories(tree_ + "/x/y");
        tmp.write("tree/x/y/f", "f");
        again.endRound();
        EXPECT_TRUE(again.lstat(tree_ + "/x/y/f", status));
    }
}

}  // namespace
