#include "transfer/initiator/kivdti_source.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "foundation/rt/exceptions.h"
#include "protocol/session/records/kivd_exception.h"
#include "runtime/kiv_file.h"
#include "testing/kivp_log_capture.h"
#include "testing/temp_dir.h"
#include "transfer/initiator/kivdti_no_application_io_source.h"
#include "transfer/initiator/kivdti_source_list.h"

namespace {

namespace lr = ::luzo::_rt;
using _kiv::driver::KivdException;
using _kiv::driver::transfer::initiator::KivdtiNoApplicationIOSource;
using _kiv::driver::transfer::initiator::KivdtiSource;
using _kiv::driver::transfer::initiator::KivdtiSourceList;

class KivdtiSourceTest : public kiv_testing::TempDirTest {
protected:
    KivdtiSource* plain(const std::string& path, const std::string& current = std::string()) {
        return KivdtiSource::createEntry(path, 0, false, 0, 0, false, 0, false, "", "",
                                         current.empty() ? tmp.path() : current);
    }
};

TEST_F(KivdtiSourceTest, OperandsBecomeAbsoluteSourcesRememberingHowTheyWereWritten) {
    tmp.write("dir/f", "x");
    {
        std::unique_ptr<KivdtiSource> source(plain("dir/"));
        EXPECT_EQ(source->getPath(), tmp.path() + "/dir/");
        ASSERT_TRUE(source->hasRelativePathFile());
        EXPECT_EQ(source->getRelativePathFile().getPath(), "dir/");
        std::unique_ptr<KivdtiSource> clone(source->createClone());
        EXPECT_EQ(clone->getPath(), source->getPath());
        EXPECT_EQ(clone->getRelativePathFile().getPath(), "dir/");
        EXPECT_NE(&clone->getRelativePathFile(), &source->getRelativePathFile());
    }
    {
        std::unique_ptr<KivdtiSource> source(
            KivdtiSource::createEntry(tmp.file("dir"), 7, false, 0, 0, false, 0, false, "", "", tmp.path()));
        EXPECT_EQ(source->getPath(), tmp.file("dir"));
        EXPECT_EQ(source->getIndex(), 7u);
        EXPECT_FALSE(source->hasRelativePathFile());
        EXPECT_THROW(source->getRelativePathFile(), lr::LuzoIllegalStateException);
    }
    // A files-from list in compatibility mode places a relative operand in its source directory,
    // itself placed in the current directory when relative.
    for (bool compatible : {true, false}) {
        std::unique_ptr<KivdtiSource> source(
            KivdtiSource::createEntry("f", 0, false, 0, 0, false, 0, compatible, "list", "dir", tmp.path()));
        EXPECT_EQ(source->getPath(), compatible ? tmp.path() + "/dir/f" : tmp.path() + "/f") << compatible;
    }
    std::unique_ptr<KivdtiSource> fromAbsolute(
        KivdtiSource::createEntry("f", 0, false, 0, 0, false, 0, true, "list", "/elsewhere", tmp.path()));
    EXPECT_EQ(fromAbsolute->getPath(), "/elsewhere/f");
    // A relative operand without a current directory cannot be placed.
    try {
        std::unique_ptr<KivdtiSource> none(KivdtiSource::createEntry("f", 0, false, 0, 0, false, 0, false, "", "", ""));
        FAIL() << "no exception";
    } catch (const KivdException& e) {
        EXPECT_TRUE(e.isThrownByAnotherReason());
        EXPECT_EQ(e.getReason(), 0);
    }
}

TEST_F(KivdtiSourceTest, NoApplicationIOSourcesAreSyntheticTrees) {
    tmp.write("dir/real", "x");
    tmp.write("file", "x");
    {
        std::unique_ptr<KivdtiSource> source(
            KivdtiSource::createEntry(tmp.file("dir"), 2, true, 3, 4096, false, 0, false, "", "", tmp.path()));
        auto* synthetic = dynamic_cast<KivdtiNoApplicationIOSource*>(source.get());
        ASSERT_NE(synthetic, nullptr);
        EXPECT_TRUE(synthetic->isDirectory(false));
        synthetic->resetDirectoryIterator();
        std::vector<std::string> children;
        while (synthetic->hasNext()) {
            std::unique_ptr<KivdtiNoApplicationIOSource> child(synthetic->createNext());
            children.push_back(child->getPath());
            EXPECT_TRUE(child->isFile(false));
            EXPECT_TRUE(child->exists(false)) << "a synthetic child always exists";
            EXPECT_EQ(child->length(), 4096u);
            EXPECT_EQ(child->getIndex(), 2u);
            EXPECT_FALSE(child->isEmpty());
            EXPECT_FALSE(child->hasRelativePathFile());
        }
        EXPECT_EQ(children, (std::vector<std::string> {tmp.file("dir") + "/file_nodiskio_0",
                                                       tmp.file("dir") + "/file_nodiskio_1",
                                                       tmp.file("dir") + "/file_nodiskio_2"}));
        EXPECT_EQ(synthetic->createNext(), nullptr);
        synthetic->resetDirectoryIterator();
        EXPECT_TRUE(synthetic->hasNext());
        synthetic->abortDirectoryIterator();
        EXPECT_FALSE(synthetic->hasNext());
        std::unique_ptr<KivdtiSource> clone(synthetic->createClone());
        EXPECT_NE(dynamic_cast<KivdtiNoApplicationIOSource*>(clone.get()), nullptr);
    }
    {
        kiv_testing::KivpLogCapture log;
        std::unique_ptr<KivdtiSource> source(
            KivdtiSource::createEntry(tmp.file("file"), 0, true, 3, 10, false, 0, false, "", "", tmp.path()));
        auto* synthetic = dynamic_cast<KivdtiNoApplicationIOSource*>(source.get());
        ASSERT_NE(synthetic, nullptr);
        EXPECT_TRUE(synthetic->isFile(false));
        EXPECT_FALSE(synthetic->hasNext());
        EXPECT_TRUE(log.contains("as a file though the number of files is more than one"));
    }
    {
        // A missing operand still checks the disk.
        std::unique_ptr<KivdtiSource> source(
            KivdtiSource::createEntry(tmp.file("missing"), 0, true, 1, 10, false, 0, false, "", "", tmp.path()));
        EXPECT_FALSE(source->exists(false));
    }
    {
        // Timed measuring on special devices: endless files of the largest length.
        std::unique_ptr<KivdtiSource> source(
            KivdtiSource::createEntry(tmp.file("dir"), 0, false, 0, 0, true, 5, false, "", "", tmp.path()));
        auto* synthetic = dynamic_cast<KivdtiNoApplicationIOSource*>(source.get());
        ASSERT_NE(synthetic, nullptr);
        EXPECT_EQ(synthetic->getNumberOfFiles(), KivdtiNoApplicationIOSource::UNLIMITED_FILES_);
        EXPECT_EQ(synthetic->length(), static_cast<uint64_t>(std::numeric_limits<int64_t>::max()));
    }
    std::unique_ptr<KivdtiSource> ordinary(
        KivdtiSource::createEntry(tmp.file("dir"), 0, true, 0, 10, false, 0, false, "", "", tmp.path()));
    EXPECT_EQ(dynamic_cast<KivdtiNoApplicationIOSource*>(ordinary.get()), nullptr);
}

TEST_F(KivdtiSourceTest, DirectoriesAndLinksToThemByTheLinkSettings) {
    tmp.write("dir/f", "x");
    tmp.write("file", "x");
    ASSERT_EQ(symlink(tmp.file("dir").c_str(), tmp.file("link").c_str()), 0);
    struct Case {
        const char* name;
        bool syncEx, follow;
        bool asDirectory;
    };
    for (const Case& c : {Case {"dir", true, false, true}, Case {"file", false, false, false},
                          Case {"link", true, false, false}, Case {"link", true, true, true},
                          Case {"link", false, false, true}}) {
        SCOPED_TRACE(testing::Message() << c.name << " syncEx=" << c.syncEx << " follow=" << c.follow);
        const _kiv::_rt::KivFile file(tmp.file(c.name));
        EXPECT_EQ(KivdtiSource::asDirectory(file, c.syncEx, c.follow), c.asDirectory);
    }
    struct Performs {
        const char* name;
        bool recursive, syncEx, follow, dereference;
        bool result;
    };
    for (const Performs& c : {Performs {"dir", false, false, false, false, true},
                              Performs {"file", true, true, true, true, false},
                              Performs {"link", true, true, false, true, false},
                              Performs {"link", false, true, true, false, true},
                              Performs {"link", true, false, false, true, true},
                              Performs {"link", false, false, true, false, false}}) {
        SCOPED_TRACE(testing::Message() << c.name << " r=" << c.recursive << " s=" << c.syncEx << " f=" << c.follow
                                        << " d=" << c.dereference);
        std::unique_ptr<KivdtiSource> source(KivdtiSource::createInstance(tmp.file(c.name), "", 0));
        EXPECT_EQ(source->willPerformAsDirectory(c.recursive, c.syncEx, c.follow, c.dereference), c.result);
    }
}

TEST_F(KivdtiSourceTest, TheSourceListReportsFoundAndOmittedSources) {
    tmp.write("dir/f", "x");
    tmp.write("file", "x");
    {
        KivdtiSourceList list;
        EXPECT_FALSE(list.hasNext());
        EXPECT_THROW(list.next(), lr::LuzoIllegalStateException);
        EXPECT_TRUE(list.isAnySourceNotFound());
        EXPECT_TRUE(list.isAnySourceOmitDir());
        EXPECT_THROW(list.add(nullptr), lr::LuzoNullPointerException);
        EXPECT_EQ(list.getNumberOfSources(), 0u);
    }
    struct Case {
        const char* name;
        bool regex, checkOmitDir;
        std::vector<std::string> sources;
        bool notFound, omitted;
    };
    const std::vector<Case> cases = {
        {"only the last of three exists", false, true, {"missing1", "missing2", "file"}, false, false},
        {"all missing", false, false, {"missing1", "missing2"}, true, false},
        {"a wildcard counts as found and never as omitted", false, true, {"nothing*"}, false, false},
        {"a question mark too", false, true, {"dir?"}, false, false},
        {"an empty list keeps both reports", false, true, {}, true, true},
        {"in regex mode both reports are off", true, true, {"missing"}, false, false},
        {"directories only", false, true, {"dir", tmp.file("dir")}, false, true},
        {"a file among directories", false, true, {"dir", "file"}, false, false},
        {"without the omit check", false, false, {"dir"}, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KivdtiSourceList list;
        list.setRegex(c.regex);
        list.setCheckOmitDir(c.checkOmitDir);
        uint32_t index = 0;
        for (const std::string& name : c.sources) {
            list.add(KivdtiSource::createEntry(name, index++, false, 0, 0, false, 0, false, "", "", tmp.path()));
        }
        EXPECT_EQ(list.getNumberOfSources(), c.sources.size());
        EXPECT_EQ(list.isAnySourceNotFound(), c.notFound);
        EXPECT_EQ(list.isAnySourceOmitDir(), c.omitted);
    }
}

TEST_F(KivdtiSourceTest, ASourceAppendedAfterTheEndIsHandedOutNext) {
    KivdtiSourceList list;
    list.resetIterator();
    list.add(KivdtiSource::createInstance("/a", "", 0));
    ASSERT_TRUE(list.hasNext());
    EXPECT_EQ(list.next()->getPath(), "/a");
    EXPECT_EQ(list.getIndex(), 0);
    EXPECT_FALSE(list.hasNext());
    list.add(KivdtiSource::createInstance("/b", "", 1));
    list.add(KivdtiSource::createInstance("/c", "", 2));
    ASSERT_TRUE(list.hasNext());
    EXPECT_EQ(list.next()->getPath(), "/b");
    EXPECT_EQ(list.next()->getPath(), "/c");
    EXPECT_EQ(list.getIndex(), 2);
    EXPECT_THROW(list.next(), lr::LuzoIllegalStateException);
    EXPECT_EQ(list.getIndex(), 2) << "a failed next changes nothing";
    list.resetIterator();
    EXPECT_EQ(list.next()->getPath(), "/a");
    EXPECT_FALSE(list.isSupplyFinished());
    list.finishSupply();
    EXPECT_TRUE(list.isSupplyFinished());
}

}  // namespace
