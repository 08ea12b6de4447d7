#include "operations/link/kivd_link_utility.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "driver/kivd_input_file_list.h"
#include "driver/kivd_wildcards_filename_filter.h"
#include "foundation/io/io_exceptions.h"
#include "foundation/rt/exceptions.h"
#include "foundation/rt/reasons.h"
#include "testing/temp_dir.h"

namespace {

using _kiv::_rt::KivFile;
using _kiv::driver::link::KivdLinkUtility;

class LinkUtilityTest : public kiv_testing::TempDirTest {
protected:
    void SetUp() override {
        dir = tmp.path() + "/dir";
        ASSERT_EQ(::mkdir(dir.c_str(), 0755), 0);
        file = tmp.write("file", "x");
        ASSERT_EQ(::symlink(dir.c_str(), (tmp.path() + "/dirlink").c_str()), 0);
        ASSERT_EQ(::symlink((tmp.path() + "/none").c_str(), (tmp.path() + "/dangling").c_str()), 0);
    }
    std::string path(const std::unique_ptr<KivFile>& f) { return f ? f->getPath() : "<none>"; }
    std::string dir;
    std::string file;
};

TEST_F(LinkUtilityTest, DestinationAsDirectory) {
    struct Case {
        const char* destination;
        bool noDereference;
        size_t targets;
        bool asDirectory;
    };
    const Case cases[] = {
        {"missing", false, 2, true},  {"missing", false, 1, false},  {"dir", false, 1, true},
        {"file", false, 1, false},    {"dirlink", false, 1, true},   {"dirlink", true, 1, false},
        {"dangling", false, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.destination);
        KivFile destination {tmp.path() + "/" + c.destination};
        std::unique_ptr<KivFile> dereferenced(
            KivdLinkUtility::createDestinationDereferenced(nullptr, destination, c.noDereference));
        EXPECT_EQ(KivdLinkUtility::isDestinationAsDirectory(nullptr, destination, dereferenced.get(), false, false,
                                                            c.targets),
                  c.asDirectory);
    }
    KivFile link {tmp.path() + "/dirlink"};
    std::unique_ptr<KivFile> dereferenced(KivdLinkUtility::createDestinationDereferenced(nullptr, link, false));
    EXPECT_EQ(path(dereferenced), dir);
}

TEST_F(LinkUtilityTest, TargetsOfHardAndSymbolicLinks) {
    KivFile relative {std::string("../a")};
    KivFile link {std::string("/a/b/l")};
    std::unique_ptr<KivFile> kept(KivdLinkUtility::createSymlinkTarget(relative, "/work", false, nullptr));
    EXPECT_EQ(path(kept), "../a");
    std::unique_ptr<KivFile> expanded(KivdLinkUtility::createSymlinkTarget(relative, "/work", true, &link));
    EXPECT_EQ(path(expanded), "/work/../a");
    std::unique_ptr<KivFile> beside(KivdLinkUtility::createSymlinkTarget(relative, "/work", false, &link));
    EXPECT_EQ(path(beside), "/a/b/../a");

    KivFile dangling {tmp.path() + "/dangling"};
    std::unique_ptr<KivFile> logicalDangling(KivdLinkUtility::createLinkTarget(dangling, "/work", true));
    EXPECT_EQ(path(logicalDangling), tmp.path() + "/dangling") << "a dangling link keeps its own path";
    KivFile linked {std::string("dirlink")};
    std::unique_ptr<KivFile> logical(KivdLinkUtility::createLinkTarget(linked, tmp.path(), true));
    EXPECT_EQ(path(logical), dir);
    std::unique_ptr<KivFile> physical(KivdLinkUtility::createLinkTarget(linked, tmp.path(), false));
    EXPECT_EQ(path(physical), tmp.path() + "/dirlink");

    KivFile base {dir};
    KivFile target {std::string("/x/y/name")};
    std::unique_ptr<KivFile> inside(KivdLinkUtility::createLinkTo(target, base, true));
    EXPECT_EQ(path(inside), dir + "/name");
    std::unique_ptr<KivFile> itself(KivdLinkUtility::createLinkTo(target, base, false));
    EXPECT_EQ(path(itself), dir);
}

TEST(KivdInputFileList, AnEntryAddedAtTheEndIsTheNextOne) {
    _kiv::driver::KivdInputFileList list;
    EXPECT_THROW(list.add(nullptr), luzo::_rt::LuzoNullPointerException);
    list.add(new _kiv::driver::KivdInputFile("/a"));
    ASSERT_NE(list.next(), nullptr);
    EXPECT_EQ(list.next(), nullptr);
    list.add(new _kiv::driver::KivdInputFile("/b"));
    EXPECT_TRUE(list.hasNext());
    EXPECT_EQ(list.next()->getPath(), "/b");
    list.resetIterator();
    EXPECT_EQ(list.next()->getPath(), "/a");
    EXPECT_FALSE(list.isSupplyFinished());
    list.finishSupply();
    EXPECT_TRUE(list.isSupplyFinished());
}

TEST_F(LinkUtilityTest, TheWildcardFilterWalksTheParentAndRefusesAForeignSpecifier) {
    tmp.write("dir/a.txt", "a");
    tmp.write("dir/b.log", "b");
    _kiv::driver::KivdWildcardsFilenameFilter filter;
    EXPECT_FALSE(filter.loadWildcardsPattern("plain", "dir/plain", dir + "/plain"));
    EXPECT_THROW(filter.loadWildcardsPattern("*.txt", "dir/other", dir + "/*.txt"), luzo::_rt::LuzoIllegalArgumentException);
    ASSERT_TRUE(filter.loadWildcardsPattern("*.txt", "dir/*.txt", dir + "/*.txt"));
    ASSERT_TRUE(filter.hasNext());
    std::unique_ptr<KivFile> match(filter.createNext());
    EXPECT_EQ(match->getPath(), dir + "/a.txt");
    EXPECT_EQ(filter.getSpecifier(match->getName()), "dir/a.txt");
    EXPECT_FALSE(filter.hasNext());
    EXPECT_EQ(filter.createNext(), nullptr);
    // Loaded for a caller that lists the directory itself: nothing is walked, the names still match.
    ASSERT_TRUE(filter.loadWildcardsPattern("*.txt", "dir/*.txt", dir + "/*.txt", false));
    EXPECT_FALSE(filter.hasNext());
    EXPECT_TRUE(filter.accept(KivFile(dir), "a.txt"));
    EXPECT_FALSE(filter.accept(KivFile(dir), "b.log"));
}

}  // namespace

namespace {

TEST(KivdInputFileList, TheIndexCountsTheFilesHandedOut) {
    _kiv::driver::KivdInputFileList list;
    EXPECT_EQ(list.getIndex(), -1);
    EXPECT_FALSE(list.hasNext());
    list.add(new _kiv::driver::KivdInputFile("/a"));
    list.add(new _kiv::driver::KivdInputFile("/b"));
    EXPECT_EQ(list.size(), 2U);
    EXPECT_EQ(list.getIndex(), -1);
    EXPECT_EQ(list.next()->getPath(), "/a");
    EXPECT_EQ(list.getIndex(), 0);
    EXPECT_EQ(list.next()->getPath(), "/b");
    EXPECT_EQ(list.getIndex(), 1);
    EXPECT_FALSE(list.hasNext());
    list.add(new _kiv::driver::KivdInputFile("/c"));
    EXPECT_TRUE(list.hasNext()) << "an add after the end is the next one";
    EXPECT_EQ(list.next()->getPath(), "/c");
    list.resetIterator();
    EXPECT_EQ(list.next()->getPath(), "/a");
    EXPECT_EQ(list.getIndex(), 3) << "a reset does not reset the index";
}

class WildcardFilterTest : public kiv_testing::TempDirTest {};

TEST_F(WildcardFilterTest, PatternsMatchWholeNamesOfTheDirectory) {
    for (const char* name : {"a.txt", "a.txt.bak", "b.txt", "abc", "aXc", "ac", "a+bxyz", "aab", "a.log", "b.log",
                             "c.log", "ab.log", "[ab].log"}) {
        tmp.write(std::string("docs/") + name, "x");
    }
    const std::string docs = tmp.file("docs");
    struct Case {
        std::string pattern;
        bool loads;
        std::vector<std::string> matches;
    };
    const Case cases[] = {
        {"*.txt", true, {"a.txt", "b.txt"}},
        {"a?c", true, {"aXc", "abc"}},
        {"a+b*", true, {"a+bxyz"}},
        {"[ab]*.log", true, {"a.log", "ab.log", "b.log"}},
        {"[ab].log", false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pattern);
        _kiv::driver::KivdWildcardsFilenameFilter filter;
        ASSERT_EQ(filter.loadWildcardsPattern(c.pattern, "docs/" + c.pattern, docs + "/" + c.pattern), c.loads);
        std::vector<std::string> names;
        while (filter.hasNext()) {
            std::unique_ptr<KivFile> match(filter.createNext());
            names.push_back(match->getName());
        }
        std::sort(names.begin(), names.end());
        EXPECT_EQ(names, c.matches);
        if (c.loads) {
            EXPECT_EQ(filter.getSpecifier(""), "docs/");
            EXPECT_EQ(filter.getSpecifier("a.txt"), "docs/a.txt");
        }
    }
}

TEST_F(WildcardFilterTest, ABadPatternOrSpecifierEndsTheWalkWithItsReason) {
    tmp.write("docs/a.txt", "x");
    const std::string docs = tmp.file("docs");
    _kiv::driver::KivdWildcardsFilenameFilter filter;
    try {
        filter.loadWildcardsPattern("*.txt", "docs/*.log", docs + "/*.txt");
        FAIL() << "no exception";
    } catch (const luzo::_rt::LuzoIllegalArgumentException& e) {
        EXPECT_NE(std::string(e.what()).find("The given path specifier dose not contain the given pattern at the tail "
                                             "(docs/*.log, pattern=*.txt)."),
                  std::string::npos)
            << e.what();
    }
    // A pattern the engine refuses is walked with no match and its refusal: it fails alone.
    EXPECT_TRUE(filter.loadWildcardsPattern("a[*", "docs/a[*", docs + "/a[*"));
    EXPECT_FALSE(filter.hasNext());
    EXPECT_EQ(filter.getRefusal(), _kiv::reason::FILE_NOT_FOUND);
    EXPECT_TRUE(filter.loadWildcardsPattern("*.txt", "docs/*.txt", docs + "/*.txt"));
    EXPECT_EQ(filter.getRefusal(), 0) << "a new pattern starts without the last one's refusal";
    EXPECT_TRUE(filter.loadWildcardsPattern("a[*", "docs/a[*", docs + "/a[*"));
    _kiv::_rt::KivFile directory(docs);
    EXPECT_FALSE(filter.accept(directory, "a.txt")) << "no pattern loaded";
}

}  // namespace
