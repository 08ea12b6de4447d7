/*
 * Builds path areas with chosen rights and checks which files a collection of them grants, and
 * with what reason code. The helper root makes one area, addDocumentRoot puts it into a
 * collection, and expectAnswers puts a table of questions to acquire, comparing the yes or no and
 * the reason it writes out. In these cases 0 goes with a plain grant, 1 with a path no area
 * covers, 2 with a right that is missing or unequal, and 3 with a reject area. The last test needs
 * no area and checks the path helpers for the tilde and for directory trees.
 */
#include "driver/kivd_document_root.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "driver/kivd_utility.h"
#include "foundation/rt/exceptions.h"
#include "testing/temp_dir.h"

namespace {

using _kiv::_rt::KivFile;
using _kiv::driver::KivdDocumentRoot;
using _kiv::driver::KivdDocumentRoots;

constexpr int32_t READ = KivdDocumentRoot::DOC_ACC_READ;
constexpr int32_t WRITE = KivdDocumentRoot::DOC_ACC_WRITE;
constexpr int32_t NORMALIZED = KivdDocumentRoot::DOC_PRSLV_NORMALIZED;

// The four flags go to setAccesses in the order that toString prints as r, w, o and d. The last
// argument of createInstance, true here, shows up there as home_iso=1.
std::unique_ptr<KivdDocumentRoot> root(const std::string& path, bool reject, bool r, bool w, bool o, bool d) {
    std::unique_ptr<KivdDocumentRoot> created(KivdDocumentRoot::createInstance("n", reject, path, NORMALIZED, true));
    created->setAccesses(r, w, o, d);
    return created;
}

// The reason is compared for grants too, because a granted request can still carry one: writing
// /data/x below is allowed with reason 2.
struct Ask {
    std::string path;
    int32_t access;
    bool allowed;
    int32_t reason;
};

void expectAnswers(KivdDocumentRoots& roots, const std::vector<Ask>& asks) {
    for (const Ask& a : asks) {
        SCOPED_TRACE(a.path + " access " + std::to_string(a.access));
        // Starts at a value that no table expects, so an acquire that left the reason unwritten
        // would fail the comparison.
        int32_t reason = -1;
        EXPECT_EQ(roots.acquire(KivFile(a.path), a.access, false, reason), a.allowed);
        EXPECT_EQ(reason, a.reason);
    }
}

TEST(KivdDocumentRootTest, CreationNormalisesTheRootAndRefusesBadSettings) {
    for (const char* path : {"/data", "/data/", "/data/."}) {
        std::unique_ptr<KivdDocumentRoot> r(KivdDocumentRoot::createInstance("n", false, path, NORMALIZED, false));
        EXPECT_EQ(r->getRootPath(), "/data") << path;
    }
    // The bare "/" keeps its slash, where "/data/" loses it.
    std::unique_ptr<KivdDocumentRoot> top(KivdDocumentRoot::createInstance("n", false, "/", NORMALIZED, false));
    EXPECT_EQ(top->getRootPath(), "/");
    // Two settings are refused at creation: a zero path-resolution argument and a path that does
    // not start at "/".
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
    // Equal texts cover the name, the flags and the file list in one comparison.
    EXPECT_EQ(clone->toString(), r->toString());
    EXPECT_TRUE(clone->equalsAsAccess(*r));
}

TEST(KivdDocumentRootTest, OneFileAgainstTheAreas) {
    KivdDocumentRoots none;
    // A collection without areas restricts nothing, so even writing is granted with reason 0.
    expectAnswers(none, {{"/anything", WRITE, true, 0}});

    KivdDocumentRoots roots;
    roots.addDocumentRoot(*root("/data/secret", true, true, false, true, true));
    roots.addDocumentRoot(*root("/data", false, true, false, false, false));
    roots.addDocumentRoot(*root("/data", false, true, true, false, false));
    // /database begins with the text /data but is no path below it, hence reason 1. Deleting
    // /data/x is refused with 2, since both /data areas cover the file and neither has the d
    // right.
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
    // An access value that is none of the known ones raises instead of counting as a refusal.
    EXPECT_THROW(roots.acquire(KivFile(std::string("/data/x")), 9, false, reason),
                 luzo::_rt::LuzoIllegalArgumentException);
}

TEST(KivdDocumentRootTest, NoChildDirectoryAndSpecificFiles) {
    kiv_testing::TempDir dir;
    // The directory has to exist on disk: f and sub are both direct children of the root, and only
    // sub being a real directory makes its answer differ.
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
    // Asked for listed files only, the root itself is refused and just the named a.txt passes.
    EXPECT_FALSE(listed.acquireAsSpecificFiles(KivFile(std::string("/data")), READ, false, reason));
    EXPECT_TRUE(listed.acquireAsSpecificFiles(KivFile(std::string("/data/a.txt")), READ, false, reason));
}

TEST(KivdDocumentRootTest, TwoFilesNeedAreasWithEqualRights) {
    KivdDocumentRoots roots;
    roots.addDocumentRoot(*root("/a", false, true, true, true, true));
    roots.addDocumentRoot(*root("/b", false, true, true, true, false));
    roots.addDocumentRoot(*root("/c", false, true, true, true, true));
    int32_t reason = -1;
    // /a and /c carry the same four rights, so the pair is granted. /b differs only in d, which
    // gives reason 2, and /z lies in no area, which gives 1.
    EXPECT_TRUE(roots.acquire(KivFile(std::string("/a/x")), false, KivFile(std::string("/c/y")), false, reason));
    EXPECT_FALSE(roots.acquire(KivFile(std::string("/a/x")), false, KivFile(std::string("/b/y")), false, reason));
    EXPECT_EQ(reason, 2);
    EXPECT_FALSE(roots.acquire(KivFile(std::string("/a/x")), false, KivFile(std::string("/z/y")), false, reason));
    EXPECT_EQ(reason, 1);
}

TEST(KivdDocumentRootTest, HomeIsolationNarrowsOnlyTreesHoldingTheHome) {
    KivdDocumentRoots roots;
    roots.addDocumentRoot(*root("/home", false, true, false, false, false));
    // Copied before the first collection is narrowed: if the two shared their areas, this one's
    // root would already be /home/alice and the last check would fail.
    KivdDocumentRoots other(roots);
    roots.setupHomeIsolation("/home/alice/");
    EXPECT_EQ(roots.get(0)->getRootPath(), "/home/alice");
    other.setupHomeIsolation("/srv/alice");
    EXPECT_EQ(other.get(0)->getRootPath(), "/home");
}

TEST(KivdUtilityTest, TildeAndDirectoryTree) {
    // The tilde is replaced where it leads the path and a slash follows; "~bob" and a tilde
    // further in stay as they are.
    EXPECT_EQ(_kiv::driver::KivdUtility::replaceTildeAsHomeDirectory("~/cb", "/home/alice"), "/home/alice/cb");
    EXPECT_EQ(_kiv::driver::KivdUtility::replaceTildeAsHomeDirectory("~bob/x", "/home/alice"), "~bob/x");
    EXPECT_EQ(_kiv::driver::KivdUtility::replaceTildeAsHomeDirectory("/a/~", "/home/alice"), "/a/~");
    EXPECT_EQ(_kiv::driver::KivdUtility::replaceTildeAsHomeDirectory("", "/home/alice"), "");
    struct Case {
        const char* path;
        const char* root;
        bool direct;
        bool included;
    };
    // The direct flag limits the match to immediate children, so /data/x/y fails under /data, yet
    // under "/" the table expects /x/y to pass. A root with a trailing slash does not match even
    // /data/x, so roots are to be passed in the form getRootPath gives.
    for (const Case& c : std::vector<Case> {{"/data", "/data", false, true},
                                            {"/data/x/y", "/data", false, true},
                                            {"/database", "/data", false, false},
                                            {"/x/y", "/", true, true},
                                            {"/data/x/y", "/data", true, false},
                                            {"/data/x", "/data/", false, false},
                                            {"/da", "/data", false, false}}) {
        EXPECT_EQ(_kiv::driver::KivdUtility::includesPathUnderDirectoryTree(c.path, c.root, c.direct), c.included)
            << c.path << " in " << c.root;
    }
}

}  // namespace
