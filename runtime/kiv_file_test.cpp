#include "runtime/kiv_file.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <memory>
#include <set>
#include <string>

#include "foundation/rt/exceptions.h"
#include "testing/temp_dir.h"

namespace {

using _kiv::_rt::KivFile;
using _kiv::_rt::KivFilenameFilter;

class KivFileTest : public kiv_testing::TempDirTest {};

TEST_F(KivFileTest, DanglingLinkExistsOnlyAsALink) {
    const std::string link = tmp.file("dangling");
    ASSERT_EQ(symlink("missing-target", link.c_str()), 0);
    KivFile f(link);
    EXPECT_FALSE(f.exists(false));
    EXPECT_TRUE(f.exists(true));
    EXPECT_TRUE(f.isSymlink());
    EXPECT_TRUE(f.isDeadSymlink());
    EXPECT_FALSE(f.isFile(true));
    EXPECT_EQ(f.getSymlinkTargetName(), "missing-target");
}

TEST_F(KivFileTest, DeadLinkTestOnOtherKindsOfPath) {
    tmp.write("regular", "x");
    ASSERT_EQ(mkdir(tmp.file("dir").c_str(), 0755), 0);
    ASSERT_EQ(symlink("dir", tmp.file("dirlink").c_str()), 0);
    ASSERT_EQ(symlink("regular", tmp.file("filelink").c_str()), 0);
    KivFile dirLink(tmp.file("dirlink"));
    EXPECT_TRUE(dirLink.isDirectory(false));
    EXPECT_FALSE(dirLink.isDirectory(true));
    for (const char* name : {"dirlink", "filelink", "regular", "absent"}) {
        EXPECT_FALSE(KivFile(tmp.path(), name).isDeadSymlink()) << name;
    }
}

class RejectAll : public KivFilenameFilter {
public:
    bool accept(const KivFile&, const std::string&) override {
        ++asked;
        return false;
    }
    int asked = 0;
};

class OnlyPrefix : public KivFilenameFilter {
public:
    bool accept(const KivFile& directory, const std::string& name) override {
        seenDirectory = directory.getPath();
        return name.rfind("keep", 0) == 0;
    }
    std::string seenDirectory;
};

TEST_F(KivFileTest, FilterDecidesWhichEntriesAreHandedOut) {
    for (const char* name : {"keep1", "keep2", "drop1", "drop2"}) {
        tmp.write(name, "");
    }
    KivFile dir(tmp.path());

    RejectAll none;
    dir.resetDirectoryIterator(&none);
    EXPECT_FALSE(dir.hasNext());
    EXPECT_EQ(std::unique_ptr<KivFile>(dir.createNext()), nullptr);
    EXPECT_EQ(none.asked, 4);

    OnlyPrefix some;
    dir.resetDirectoryIterator(&some);
    std::set<std::string> names;
    while (dir.hasNext()) {
        EXPECT_TRUE(dir.hasNext());  // a second ask keeps the same entry pending
        std::unique_ptr<KivFile> entry(dir.createNext());
        ASSERT_NE(entry, nullptr);
        EXPECT_TRUE(names.insert(entry->getName()).second) << entry->getName() << " handed out twice";
    }
    EXPECT_EQ(names, (std::set<std::string>{"keep1", "keep2"}));
    EXPECT_EQ(some.seenDirectory, tmp.path());
}

TEST_F(KivFileTest, ResettingWhileAnEntryIsPendingStartsAgain) {
    tmp.write("a", "");
    tmp.write("b", "");
    KivFile dir(tmp.path());
    dir.resetDirectoryIterator();
    ASSERT_TRUE(dir.hasNext());
    dir.resetDirectoryIterator();
    int count = 0;
    while (std::unique_ptr<KivFile>(dir.createNext())) {
        ++count;
    }
    EXPECT_EQ(count, 2);
    dir.resetDirectoryIterator();
    ASSERT_TRUE(dir.hasNext());
    dir.abortDirectoryIterator();
}

// A derived file class: parents and entries must come out in it.
class TaggedFile : public KivFile {
public:
    using KivFile::KivFile;
    std::string tag = "tagged";

protected:
    KivFile* _createParent(luzo::io::LuzoFile* file) const override { return make(file); }
    KivFile* _createNext(luzo::io::LuzoFile* file) override { return make(file); }

private:
    TaggedFile* make(luzo::io::LuzoFile* file) const {
        auto* f = new TaggedFile();
        f->_copyInDeepForNext(*this, file);
        f->tag = tag + "+";
        return f;
    }
};

TEST_F(KivFileTest, DerivedClassesGetParentsAndEntriesOfTheirOwnClass) {
    tmp.write("child", "");
    TaggedFile dir(tmp.path());
    dir.resetDirectoryIterator();
    std::unique_ptr<KivFile> entry(dir.createNext());
    ASSERT_NE(entry, nullptr);
    auto* tagged = dynamic_cast<TaggedFile*>(entry.get());
    ASSERT_NE(tagged, nullptr);
    EXPECT_EQ(tagged->tag, "tagged+");
    std::unique_ptr<KivFile> parent(entry->createParent());
    ASSERT_NE(dynamic_cast<TaggedFile*>(parent.get()), nullptr);
    EXPECT_EQ(parent->getPath(), tmp.path());
    EXPECT_EQ(std::unique_ptr<KivFile>(KivFile(std::string("single")).createParent()), nullptr);
}

TEST_F(KivFileTest, UnloadedObjectsAndBadCopies) {
    KivFile empty;
    EXPECT_FALSE(empty.isSubstantial());
    EXPECT_THROW(empty.getPath(), luzo::_rt::LuzoIllegalStateException);
    EXPECT_THROW(empty.exists(true), luzo::_rt::LuzoIllegalStateException);
    EXPECT_THROW(empty.hasNext(), luzo::_rt::LuzoIllegalStateException);
    EXPECT_THROW(empty.resetDirectoryIterator(), luzo::_rt::LuzoIllegalStateException);
    try {
        empty.touch();
        FAIL() << "touch on an unloaded file";
    } catch (const luzo::_rt::LuzoIllegalStateException& e) {
        EXPECT_EQ(e.getMessage(), "No file is loaded yet.");
    }
    EXPECT_THROW(KivFile::createInstance(static_cast<KivFile*>(nullptr)), luzo::_rt::LuzoNullPointerException);
    EXPECT_THROW(KivFile::createInstance(&empty), luzo::_rt::LuzoIllegalArgumentException);
    KivFile some(tmp.path());
    EXPECT_THROW(some.equals(empty), luzo::_rt::LuzoIllegalArgumentException);

    std::unique_ptr<KivFile> copy(KivFile::createInstance(&some));
    EXPECT_TRUE(copy->equals(some));
    std::unique_ptr<KivFile> clone(empty.createClone());
    EXPECT_FALSE(clone->isSubstantial());
}

TEST_F(KivFileTest, AttributeWritesReachTheFile) {
    const std::string path = tmp.write("f", "data");
    KivFile f(path);
    f.writeUnixModes(0600);
    luzo::io::LuzoFileAttributes attributes;
    f.readAttributes(attributes, true);
    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    EXPECT_EQ(f.length(), 4u);
    KivFile other(tmp.path());
    EXPECT_TRUE(f.residesInDeviceOf(other, false));
}

}  // namespace
