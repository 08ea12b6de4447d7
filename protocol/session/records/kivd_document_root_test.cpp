#include "protocol/session/records/kivd_document_root.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "foundation/rt/exceptions.h"
#include "protocol/session/records/kivd_exception.h"
#include "runtime/kiv_inter_process.h"
#include "testing/kiv_name_exchanger.h"
#include "testing/kivp_log_capture.h"
#include "testing/temp_dir.h"

namespace {

using _kiv::_rt::KivFile;
using _kiv::driver::KivdDocumentRoot;
using _kiv::driver::KivdDocumentRoots;

constexpr int32_t READ = KivdDocumentRoot::DOC_ACC_READ;
constexpr int32_t WRITE = KivdDocumentRoot::DOC_ACC_WRITE;
constexpr int32_t NORMALIZED = KivdDocumentRoot::DOC_PRSLV_NORMALIZED;

std::unique_ptr<KivdDocumentRoot> root(const std::string& path, bool reject, bool r, bool w, bool o, bool d) {
    std::unique_ptr<KivdDocumentRoot> created(KivdDocumentRoot::createInstance("n", reject, path, NORMALIZED, true));
    created->setAccesses(r, w, o, d);
    return created;
}

struct Ask {
    std::string path;
    int32_t access;
    bool allowed;
    int32_t reason;
};

void expectAnswers(KivdDocumentRoots& roots, const std::vector<Ask>& asks) {
    for (const Ask& a : asks) {
        SCOPED_TRACE(a.path + " access " + std::to_string(a.access));
        int32_t reason = -1;
        EXPECT_EQ(roots.acquire(KivFile(a.path), a.access, false, reason), a.allowed);
        EXPECT_EQ(reason, a.reason);
    }
}

struct Opening {
    std::string path;
    int error;  // 0: opened, and it holds "x"
};

void expectOpenings(const KivdDocumentRoots& roots, const std::vector<Opening>& openings) {
    for (const Opening& c : openings) {
        SCOPED_TRACE(c.path);
        errno = 0;
        const int fd = roots.openBeneath(c.path, O_RDONLY);
        if (c.error == 0) {
            ASSERT_GE(fd, 0) << errno;
            char byte = 0;
            EXPECT_EQ(::read(fd, &byte, 1), 1);
            EXPECT_EQ(byte, 'x');
            ::close(fd);
        } else {
            EXPECT_EQ(fd, -1);
            EXPECT_EQ(errno, c.error);
        }
    }
}

TEST(KivdDocumentRootTest, CreationNormalisesTheRootAndRefusesBadSettings) {
    for (const char* path : {"/data", "/data/", "/data/."}) {
        std::unique_ptr<KivdDocumentRoot> r(KivdDocumentRoot::createInstance("n", false, path, NORMALIZED, false));
        EXPECT_EQ(r->getRootPath(), "/data") << path;
    }
    std::unique_ptr<KivdDocumentRoot> top(KivdDocumentRoot::createInstance("n", false, "/", NORMALIZED, false));
    EXPECT_EQ(top->getRootPath(), "/");
    EXPECT_THROW(KivdDocumentRoot::createInstance("n", false, "/data", 0, false),
                 luzo::_rt::LuzoIllegalArgumentException);
    EXPECT_THROW(KivdDocumentRoot::createInstance("n", false, "data", NORMALIZED, false),
                 luzo::_rt::LuzoIllegalArgumentException);

    std::unique_ptr<KivdDocumentRoot> r = root("/data/", false, true, false, true, false);
    r->setNoChildDirectory(true);
    r->addSpecificFile("a.txt");
    r->addSpecificFile("b.txt");
    EXPECT_EQ(r->toString(), "name=n, reject=0, path=/data/[normalized], home_iso=1, permission[r=1, w=0, o=1, d=0], "
                             "no_child_dir=1, specific_files[a.txt, b.txt]");
    std::unique_ptr<KivdDocumentRoot> clone(r->createClone());
    EXPECT_EQ(clone->toString(), r->toString());
    EXPECT_TRUE(clone->equalsAsAccess(*r));
}

TEST(KivdDocumentRootTest, OneFileAgainstTheAreas) {
    KivdDocumentRoots none;
    expectAnswers(none, {{"/anything", WRITE, true, 0}});

    KivdDocumentRoots roots;
    roots.addDocumentRoot(*root("/data/secret", true, true, false, true, true));
    roots.addDocumentRoot(*root("/data", false, true, false, false, false));
    roots.addDocumentRoot(*root("/data", false, true, true, false, false));
    expectAnswers(roots, {
                             {"/data/a/b", READ, true, 0},
                             {"/database", READ, false, 1},
                             {"/data/secret/x", READ, false, 3},
                             // The reject area does not name writing: the permitting areas decide, and the
                             // first of them leaves its refusal although the second takes the file.
                             {"/data/secret/x", WRITE, true, 2},
                             {"/data/x", WRITE, true, 2},
                             {"/data/x", KivdDocumentRoot::DOC_ACC_DELETE, false, 2},
                         });
    int32_t reason = -1;
    EXPECT_THROW(roots.acquire(KivFile(std::string("/data/x")), 9, false, reason),
                 luzo::_rt::LuzoIllegalArgumentException);
}

TEST(KivdDocumentRootTest, NoChildDirectoryAndSpecificFiles) {
    kiv_testing::TempDir dir;
    ASSERT_EQ(::mkdir(dir.file("sub").c_str(), 0700), 0);
    KivdDocumentRoots direct;
    std::unique_ptr<KivdDocumentRoot> flat = root(dir.path(), false, true, false, false, false);
    flat->setNoChildDirectory(true);
    direct.addDocumentRoot(*flat);
    EXPECT_TRUE(direct.hasNoChildDirectoryToAcquire());
    expectAnswers(direct, {{dir.file("f"), READ, true, 0},
                           {dir.file("sub/f"), READ, false, 1},
                           {dir.file("sub"), READ, false, 1}});

    KivdDocumentRoots listed;
    std::unique_ptr<KivdDocumentRoot> files = root("/data", false, true, false, false, false);
    files->addSpecificFile("a.txt");
    listed.addDocumentRoot(*files);
    expectAnswers(listed, {{"/data/a.txt", READ, true, 0}, {"/data/b.txt", READ, false, 1}, {"/data", READ, true, 0}});
    int32_t reason = -1;
    EXPECT_FALSE(listed.acquireAsSpecificFiles(KivFile(std::string("/data")), READ, false, reason));
    EXPECT_TRUE(listed.acquireAsSpecificFiles(KivFile(std::string("/data/a.txt")), READ, false, reason));
}

TEST(KivdDocumentRootTest, TwoFilesNeedAreasWithEqualRights) {
    KivdDocumentRoots roots;
    roots.addDocumentRoot(*root("/a", false, true, true, true, true));
    roots.addDocumentRoot(*root("/b", false, true, true, true, false));
    roots.addDocumentRoot(*root("/c", false, true, true, true, true));
    int32_t reason = -1;
    EXPECT_TRUE(roots.acquire(KivFile(std::string("/a/x")), false, KivFile(std::string("/c/y")), false, reason));
    EXPECT_FALSE(roots.acquire(KivFile(std::string("/a/x")), false, KivFile(std::string("/b/y")), false, reason));
    EXPECT_EQ(reason, 2);
    EXPECT_FALSE(roots.acquire(KivFile(std::string("/a/x")), false, KivFile(std::string("/z/y")), false, reason));
    EXPECT_EQ(reason, 1);
}

TEST(KivdDocumentRootTest, HomeIsolationNarrowsOnlyTreesHoldingTheHome) {
    KivdDocumentRoots roots;
    roots.addDocumentRoot(*root("/home", false, true, false, false, false));
    KivdDocumentRoots other(roots);
    roots.setupHomeIsolation("/home/alice/");
    EXPECT_EQ(roots.get(0)->getRootPath(), "/home/alice");
    other.setupHomeIsolation("/srv/alice");
    EXPECT_EQ(other.get(0)->getRootPath(), "/home");
}

std::unique_ptr<KivdDocumentRoot> rootResolved(const std::string& path, bool reject, int32_t resolve, bool r, bool w) {
    std::unique_ptr<KivdDocumentRoot> created(KivdDocumentRoot::createInstance("n", reject, path, resolve, false));
    created->setAccesses(r, w, w, w);
    return created;
}

TEST(KivdDocumentRootTest, SingleAreaAnswers) {
    KivdDocumentRoots roots;
    roots.addDocumentRoot(*root("/data", false, true, false, false, false));
    expectAnswers(roots, {{"/data/a/b", READ, true, 0},
                          {"/data", READ, true, 0},
                          {"/data/a/b", WRITE, false, 2},
                          {"/data/a/b", KivdDocumentRoot::DOC_ACC_OVERWRITE, false, 2},
                          {"/database", READ, false, 1},
                          {"/data/../etc/passwd", READ, false, 1}});
}

// A tree in a temporary directory: an area "data" with links that stay in it and links that lead
// out, and a directory "outside" beside it.
class KivdDocumentRootLinks : public ::testing::Test {
protected:
    void SetUp() override {
        char resolved[PATH_MAX];
        ASSERT_NE(::realpath(tmp_.path().c_str(), resolved), nullptr);
        base_ = resolved;
        data_ = base_ + "/data";
        tmp_.write("data/real/f", "x");
        tmp_.write("data/secret/x", "x");
        tmp_.write("outside/passwd", "x");
        link(base_ + "/outside", "data/l");
        link(base_ + "/outside/new", "data/d");
        link(data_ + "/secret/x", "data/r");
        link(data_ + "/real/f", "data/in");
        link("real", "data/relin");
        link("../outside", "data/rel");
        link("loop2", "data/loop1");
        link("loop1", "data/loop2");
        link(data_, "alias");
    }
    void link(const std::string& target, const std::string& name) {
        ASSERT_EQ(::symlink(target.c_str(), (base_ + "/" + name).c_str()), 0) << name;
    }
    std::string in(const std::string& name) const { return data_ + "/" + name; }

    kiv_testing::TempDir tmp_;
    std::string base_;
    std::string data_;
};

TEST_F(KivdDocumentRootLinks, NoLinkLeadsOutInAnyResolution) {
    for (int32_t resolve = KivdDocumentRoot::DOC_PRSLV_CANONICAL;
         resolve <= KivdDocumentRoot::DOC_PRSLV_CANONICAL_AND_NORMALIZED; ++resolve) {
        SCOPED_TRACE("resolution " + KivdDocumentRoot::pathResolveToString(resolve));
        KivdDocumentRoots roots;
        roots.addDocumentRoot(*rootResolved(data_, false, resolve, true, true));
        // Only the canonical form names the configured root when a file is reached through a link to it.
        const bool canonicalTaken = resolve == KivdDocumentRoot::DOC_PRSLV_CANONICAL ||
                                    resolve == KivdDocumentRoot::DOC_PRSLV_CANONICAL_OR_NORMALIZED;
        expectAnswers(roots, {
                                 {in("l/passwd"), READ, false, 1},
                                 {in("l"), READ, false, 1},
                                 {in("d"), WRITE, false, 1},
                                 {in("rel/passwd"), READ, false, 1},
                                 {in("l/../x"), WRITE, false, 1},
                                 // A loop opens nothing, so it leads nowhere, and not out.
                                 {in("loop1"), READ, true, 0},
                                 {in("loop1/../../outside/passwd"), READ, false, 1},
                                 {in("in"), READ, true, 0},
                                 {in("relin/f"), READ, true, 0},
                                 {in("real/new/deeper"), WRITE, true, 0},
                                 {base_ + "/outside/passwd", READ, false, 1},
                                 {base_ + "/alias/real/f", READ, canonicalTaken, canonicalTaken ? 0 : 1},
                             });
    }
}

TEST_F(KivdDocumentRootLinks, AnAreaConfiguredThroughALink) {
    KivdDocumentRoots roots;
    roots.addDocumentRoot(*rootResolved(base_ + "/alias", false, KivdDocumentRoot::DOC_PRSLV_NORMALIZED, true, false));
    expectAnswers(roots, {{base_ + "/alias/real/f", READ, true, 0},
                          {base_ + "/alias/l/passwd", READ, false, 1},
                          {in("real/f"), READ, false, 1}});
}

TEST_F(KivdDocumentRootLinks, NoLinkLeadsAroundARejectArea) {
    KivdDocumentRoots roots;
    roots.addDocumentRoot(*rootResolved(in("secret"), true, KivdDocumentRoot::DOC_PRSLV_NORMALIZED, true, true));
    roots.addDocumentRoot(*rootResolved(data_, false, KivdDocumentRoot::DOC_PRSLV_NORMALIZED, true, true));
    expectAnswers(roots, {{in("r"), READ, false, 3},
                          {in("secret/x"), WRITE, false, 3},
                          {in("in"), READ, true, 0},
                          {in("l/passwd"), READ, false, 1}});

    // The reject area reached through a link to its directory.
    KivdDocumentRoots linked;
    link(in("secret"), "data/secretlink");
    linked.addDocumentRoot(*rootResolved(in("secretlink"), true, KivdDocumentRoot::DOC_PRSLV_CANONICAL, true, true));
    linked.addDocumentRoot(*rootResolved(data_, false, KivdDocumentRoot::DOC_PRSLV_NORMALIZED, true, true));
    expectAnswers(linked, {{in("secret/x"), READ, false, 3}, {in("real/f"), READ, true, 0}});
}

TEST_F(KivdDocumentRootLinks, PairsStayAnInclusionTest) {
    KivdDocumentRoots roots;
    roots.addDocumentRoot(*rootResolved(data_, false, KivdDocumentRoot::DOC_PRSLV_NORMALIZED, true, false));
    int32_t reason = -1;
    EXPECT_TRUE(roots.acquire(KivFile(in("in")), true, KivFile(in("real/f")), false, reason));
    EXPECT_EQ(reason, 0);
    EXPECT_FALSE(roots.acquire(KivFile(in("in")), true, KivFile(in("l/passwd")), false, reason));
    EXPECT_EQ(reason, 1);
}

// What a serving operation opens is reached from the area's root one name at a time, so a
// directory swapped for a link after the check leads nowhere outside the area.
TEST_F(KivdDocumentRootLinks, OpeningBeneathAnAreaFollowsOnlyLinksThatStayInIt) {
    KivdDocumentRoots roots;
    roots.addDocumentRoot(*rootResolved(in("secret"), true, KivdDocumentRoot::DOC_PRSLV_NORMALIZED, true, true));
    roots.addDocumentRoot(*rootResolved(data_, false, KivdDocumentRoot::DOC_PRSLV_CANONICAL, true, true));
    const std::vector<Opening> cases = {
        {in("real/f"), 0},
        {in("in"), 0},             // an absolute link to a file of the area
        {in("relin/f"), 0},        // a relative one to a directory of it
        {base_ + "/alias/real/f", 0},  // through a link to the area placed outside it
        {in("real/./f"), 0},
        {in("l/passwd"), EXDEV},
        {in("rel/passwd"), EXDEV},
        {in("real/../../outside/passwd"), EXDEV},
        {base_ + "/outside/passwd", EXDEV},
        {in("loop1"), ELOOP},
        {in("r"), EACCES},         // a link into the reject area
        {in("secret/x"), EACCES},
        {in("real/none"), ENOENT},
    };
    ASSERT_NO_FATAL_FAILURE(expectOpenings(roots, cases));

    // The area's own root has its parent opened as configured; anything else's parent beneath.
    std::string name;
    int parent = roots.openParentBeneath(data_, name);
    ASSERT_GE(parent, 0);
    EXPECT_EQ(name, "data");
    ::close(parent);
    EXPECT_EQ(roots.openParentBeneath(in("l/passwd"), name), -1);
    EXPECT_EQ(errno, EXDEV);

    // Without an area (a client) a path opens as it is.
    const KivdDocumentRoots none;
    const int plain = none.openBeneath(in("l/passwd"), O_RDONLY);
    EXPECT_GE(plain, 0);
    ::close(plain);
}

// A ".." after a link is taken against the directory the link led to, as the system takes it
// (and the check's canonical form): never against the text before it, so what is opened,
// renamed or looked at is what the path names. A ".." after a file or a missing name fails.
TEST_F(KivdDocumentRootLinks, ADotDotAfterALinkIsTakenWhereTheLinkLed) {
    tmp_.write("data/e/f", "e");
    tmp_.write("data/real/sub/s", "s");
    link("../real/sub", "data/e/ls");
    KivdDocumentRoots roots;
    roots.addDocumentRoot(*rootResolved(data_, false, KivdDocumentRoot::DOC_PRSLV_CANONICAL, true, true));
    const std::vector<Opening> cases = {
        {in("e/ls/../f"), 0},
        {in("e/ls/../sub/../f"), 0},
        {in("e/ls/../../real/f"), 0},
        {in("e/ls/../../e/ls/../f"), 0},
        {in("nosuch/../real/f"), ENOENT},
        {in("real/f/../f"), ENOTDIR},
        {in("e/ls/../../../outside/passwd"), EXDEV},
        {in("../data/real/f"), 0},  // out and back in: the canonical form is the area's
    };
    ASSERT_NO_FATAL_FAILURE(expectOpenings(roots, cases));

    struct Parent {
        std::string path;
        std::string name;      // empty: refused with error
        std::string directory;  // what the name is looked up in
        int error;
    };
    const Parent parents[] = {
        {in("e/ls/../f"), "f", in("real"), 0},
        {in("e/ls/.."), ".", in("real"), 0},
        {in("e/ls/../"), ".", in("real"), 0},
        {in("e/ls/."), ".", in("real/sub"), 0},
        {in("e/ls/s"), "s", in("real/sub"), 0},
        {in("real/f/."), "", "", ENOTDIR},
        {in("real/f/.."), "", "", ENOTDIR},
        {in("nosuch/.."), "", "", ENOENT},
        {in("nosuch/../f"), "", "", ENOENT},
        {data_ + "/..", "", "", EXDEV},
    };
    for (const Parent& p : parents) {
        SCOPED_TRACE(p.path);
        std::string name;
        errno = 0;
        const int fd = roots.openParentBeneath(p.path, name);
        if (p.name.empty()) {
            EXPECT_EQ(fd, -1);
            EXPECT_EQ(errno, p.error);
            continue;
        }
        ASSERT_GE(fd, 0) << errno;
        EXPECT_EQ(name, p.name);
        struct stat opened {};
        struct stat expected {};
        EXPECT_EQ(::fstat(fd, &opened), 0);
        ASSERT_EQ(::stat(p.directory.c_str(), &expected), 0);
        EXPECT_EQ(opened.st_ino, expected.st_ino);
        ::close(fd);
    }

    // The act goes where the look went: the file beside the link's target, never e's.
    EXPECT_TRUE(roots.renameBeneath(in("e/ls/../f"), in("e/ls/../g")));
    EXPECT_EQ(kiv_testing::TempDir::read(in("real/g")), "x");
    EXPECT_EQ(kiv_testing::TempDir::read(in("e/f")), "e");
    // A last ".." or "." names no entry that could be renamed.
    EXPECT_FALSE(roots.renameBeneath(in("e/ls/.."), in("moved")));
    EXPECT_FALSE(roots.renameBeneath(in("e/."), in("moved")));
    struct stat status {};
    EXPECT_NE(::lstat(in("moved").c_str(), &status), 0);
}

// A directory of the area and a link out of it exchanged over and over while they are opened:
// each open reaches the directory or is refused as leading out, never fails for the name having
// changed between its open and its look, and never reaches outside.
TEST_F(KivdDocumentRootLinks, ANameSwappedWhileOpenedIsOpenedAsItNowStands) {
    tmp_.write("data/race/f", "x");
    link(base_ + "/outside", "data/swap");
    const std::string race = in("race");
    const std::string swap = in("swap");
    struct stat inside {};
    ASSERT_EQ(::stat(race.c_str(), &inside), 0);
    KivdDocumentRoots roots;
    roots.addDocumentRoot(*rootResolved(data_, false, KivdDocumentRoot::DOC_PRSLV_CANONICAL, true, true));
    kiv_testing::NameExchanger racer(race, swap, 0);
    std::map<int, int> failures;
    int opened = 0;
    int outside = 0;
    for (int i = 0; i < 20000; ++i) {
        // The directory itself (its last name) and a file through it (a name walked through).
        const bool directory = i % 2 == 0;
        const int fd = directory ? roots.openDirectoryBeneath(race) : roots.openBeneath(race + "/f", O_RDONLY);
        if (fd < 0) {
            ++failures[errno];
            continue;
        }
        ++opened;
        struct stat status {};
        if (directory && (::fstat(fd, &status) != 0 || status.st_ino != inside.st_ino)) {
            ++outside;
        }
        ::close(fd);
    }
    racer.stop();
    EXPECT_GT(racer.swaps(), 1000);
    EXPECT_GT(opened, 0);
    EXPECT_EQ(outside, 0);
    failures.erase(EXDEV);
    EXPECT_EQ(failures, (std::map<int, int>()));
}

// Renames and links of a serving operation reach both names through their parents beneath the area.
TEST_F(KivdDocumentRootLinks, RenamesAndLinksStayBeneathTheArea) {
    KivdDocumentRoots roots;
    roots.addDocumentRoot(*rootResolved(data_, false, KivdDocumentRoot::DOC_PRSLV_NORMALIZED, true, true));
    EXPECT_TRUE(roots.renameBeneath(in("real/f"), in("real/g")));
    EXPECT_TRUE(roots.linkBeneath(in("real/g"), in("real/h")));
    EXPECT_TRUE(roots.symlinkBeneath("g", in("real/s")));
    EXPECT_EQ(kiv_testing::TempDir::read(in("real/s")), "x");
    EXPECT_FALSE(roots.renameBeneath(in("real/g"), in("l/g")));
    EXPECT_EQ(errno, EXDEV);
    EXPECT_FALSE(roots.linkBeneath(in("real/g"), in("l/h")));
    EXPECT_FALSE(roots.symlinkBeneath("x", in("rel/s")));
    struct stat status {};
    for (const char* name : {"g", "h", "s"}) {
        EXPECT_NE(::lstat((base_ + "/outside/" + name).c_str(), &status), 0) << name;
    }
}

// A root's canonical form taken from the file's own walk is the one a walk of the root alone
// gives: through links in the root, below it, out of it, for names that do not exist and for
// paths the file's walk cannot share (dots, loops, another tree).
TEST_F(KivdDocumentRootLinks, TheRootsFormFromTheFilesWalkIsTheRootsOwn) {
    link(base_ + "/alias", "alias2");
    struct Case {
        std::string file;
        std::string root;
    };
    const Case cases[] = {
        {in("real/f"), data_},
        {data_, data_},
        {base_ + "/alias/real/f", base_ + "/alias"},
        {base_ + "/alias2/l/passwd", base_ + "/alias2"},
        {base_ + "/alias2/l/passwd", base_ + "/alias2/l"},
        {in("l/../x"), in("l")},
        {in("none/deeper"), in("none")},
        {base_ + "/nothing/deeper", base_ + "/nothing"},
        {in("loop1/x"), data_},
        {in("./real/f"), data_},
        {in("real/f"), base_ + "/outside"},
        {in("real/f"), "/"},
        {"/", "/"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file + " under " + c.root);
        _kiv::driver::KivdDocumentRootAcquisitionContext shared;
        _kiv::driver::KivdDocumentRootAcquisitionContext alone;
        // "/" shares no name with any other root, so the root is walked on its own.
        const std::string own = alone.getCanonicalRoot(KivFile(std::string("/")), c.root);
        EXPECT_EQ(shared.getCanonicalRoot(KivFile(c.file), c.root), own);
        char real[PATH_MAX];
        if (::realpath(c.root.c_str(), real) != nullptr) {
            EXPECT_EQ(own, real);
        }
    }
}

// The root is looked up afresh for every file: an area replaced by a link, renamed away or
// configured through a link that is then pointed elsewhere answers as it now is, both in the
// check and when a serving operation opens beneath it.
TEST_F(KivdDocumentRootLinks, ARootChangedAfterTheFirstCheckCountsAsItNowIs) {
    tmp_.write("area/f", "x");
    link(data_, "aliasarea");
    KivdDocumentRoots roots;
    roots.addDocumentRoot(*rootResolved(base_ + "/area", false, KivdDocumentRoot::DOC_PRSLV_NORMALIZED, true, true));
    roots.addDocumentRoot(*rootResolved(base_ + "/aliasarea", false, KivdDocumentRoot::DOC_PRSLV_NORMALIZED, true, true));
    const std::string area = base_ + "/area";
    const std::string alias = base_ + "/aliasarea";
    expectAnswers(roots, {{area + "/f", READ, true, 0},
                          {area + "/../outside/passwd", READ, false, 1},
                          // Taken by the second area: the first one's "not included" stays the reason.
                          {alias + "/real/f", READ, true, 1},
                          {alias + "/l/passwd", READ, false, 1},
                          {in("real/f"), READ, false, 1},
                          {base_ + "/outside/passwd", READ, false, 1}});
    int fd = roots.openBeneath(alias + "/in", O_RDONLY);  // an absolute link naming the root's real form
    EXPECT_GE(fd, 0);
    ::close(fd);

    // The area's directory renamed away and a link to the outside put in its place.
    ASSERT_EQ(::rename(area.c_str(), (area + ".old").c_str()), 0);
    expectAnswers(roots, {{area + "/f", READ, true, 0}, {area + ".old/f", READ, false, 1}});
    link(base_ + "/outside", "area");
    // The root is the configuration's: a link standing in it is followed, the old directory no longer counts.
    expectAnswers(roots, {{area + "/passwd", READ, true, 0}, {area + ".old/f", READ, false, 1}});

    // The root's link pointed elsewhere: the new target is the area, its old one lies outside.
    ASSERT_EQ(::unlink(alias.c_str()), 0);
    link(base_ + "/outside", "aliasarea");
    link(in("real/f"), "outside/back");
    expectAnswers(roots, {{alias + "/passwd", READ, true, 1},
                          {alias + "/back", READ, false, 1},
                          {in("real/f"), READ, false, 1}});
    errno = 0;
    EXPECT_EQ(roots.openBeneath(alias + "/back", O_RDONLY), -1);
    EXPECT_EQ(errno, EXDEV);
    fd = roots.openBeneath(alias + "/passwd", O_RDONLY);
    EXPECT_GE(fd, 0);
    ::close(fd);
}

TEST(KivdDocumentRootTest, BadSettingsAndInterProcessRefusal) {
    KivdDocumentRoots roots;
    roots.addDocumentRoot(*root("/data", false, true, true, true, true));
    int32_t reason = -1;
    EXPECT_THROW(roots.acquire(KivFile(std::string("/data/x")), 5, false, reason),
                 luzo::_rt::LuzoIllegalArgumentException);
    EXPECT_THROW(roots.acquire(KivFile(std::string("/data/x")), 0, false, reason),
                 luzo::_rt::LuzoIllegalArgumentException);
    std::unique_ptr<KivdDocumentRoot> odd(KivdDocumentRoot::createInstance("n", false, "/data", 5, false));
    EXPECT_EQ(odd->toString().find("[]"), odd->toString().find("/data") + 5) << "no text for resolution 5";
    KivdDocumentRoots oddRoots;
    oddRoots.addDocumentRoot(*odd);
    EXPECT_THROW(oddRoots.acquire(KivFile(std::string("/data/x")), READ, false, reason),
                 luzo::_rt::LuzoIllegalStateException);

    kiv_testing::KivpLogCapture log;
    EXPECT_THROW(roots.exportViaIPCIOFilter(nullptr), _kiv::ipc::KivInterProcessException);
    EXPECT_THROW(roots.importViaIPCIOFilter(nullptr), _kiv::ipc::KivInterProcessException);
    std::unique_ptr<KivdDocumentRoot> one = root("/data", false, true, false, false, false);
    EXPECT_THROW(one->exportViaIPCIOFilter(nullptr), _kiv::ipc::KivInterProcessException);
    EXPECT_THROW(one->importViaIPCIOFilter(nullptr), _kiv::ipc::KivInterProcessException);
    EXPECT_TRUE(log.contains("Internal error."));

    // An area is the driver's file object of its configured path.
    std::unique_ptr<_kiv::driver::KivdFile> asFile(one->createClone());
    EXPECT_EQ(asFile->getPath(), "/data");
    EXPECT_NE(dynamic_cast<KivdDocumentRoot*>(asFile.get()), nullptr);
}

TEST(KivdDocumentRootTest, ManyThreadsAskOneListAtOnce) {
    KivdDocumentRoots roots;
    roots.addDocumentRoot(*root("/data/secret", true, true, true, true, true));
    roots.addDocumentRoot(*root("/data", false, true, false, false, false));
    roots.addDocumentRoot(*root("/srv", false, true, true, true, true));
    // A later area that takes the file keeps the reason the earlier ones left.
    const std::vector<Ask> asks = {{"/data/a", READ, true, 0},
                                   {"/data/a", WRITE, false, 2},
                                   {"/data/secret/a", READ, false, 3},
                                   {"/srv/x/y", KivdDocumentRoot::DOC_ACC_DELETE, true, 1},
                                   {"/elsewhere", READ, false, 1},
                                   {"/srvx", READ, false, 1}};
    expectAnswers(roots, asks);
    std::vector<int> wrong(8, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&, t] {
            for (int round = 0; round < 200; ++round) {
                const Ask& a = asks[static_cast<size_t>(round + t) % asks.size()];
                int32_t reason = -1;
                if (roots.acquire(KivFile(a.path), a.access, false, reason) != a.allowed || reason != a.reason) {
                    ++wrong[static_cast<size_t>(t)];
                }
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(wrong, std::vector<int>(8, 0));
}
}  // namespace
