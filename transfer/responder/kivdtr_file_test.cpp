#include "transfer/responder/kivdtr_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <boost/filesystem.hpp>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "driver/kivd_manager.h"
#include "foundation/io/io_exceptions.h"
#include "foundation/io/luzo_file_attributes.h"
#include "foundation/rt/exceptions.h"
#include "protocol/session/records/kivd_exception.h"
#include "testing/kiv_entry_look.h"
#include "testing/kiv_fork.h"
#include "testing/temp_dir.h"
#include "testing/transfer/responder/kivdtr_unnamed_files_probe.h"
#include "transfer/kivdt_file_reader.h"
#include "transfer/responder/kivdtr_destination.h"
#include "transfer/responder/kivdtr_destination_tree.h"

namespace {

using ::_kiv::driver::KivdException;
using ::_kiv::driver::transfer::responder::KivdtrDestination;
using ::_kiv::driver::transfer::responder::KivdtrDestinationLook;
using ::_kiv::driver::transfer::responder::KivdtrDestinationTree;
using ::_kiv::driver::transfer::responder::KivdtrDirectory;
using ::_kiv::driver::transfer::responder::KivdtrDirectoryModifier;
using ::_kiv::driver::transfer::responder::KivdtrDirectoryRules;
using ::_kiv::driver::transfer::responder::KivdtrFile;
using ::_kiv::driver::transfer::responder::KivdtrFileWriterSettings;
using ::_kiv::driver::transfer::responder::KivdtrTimeServices;
using ::_kiv::driver::transfer::responder::KivdtrUnnamedFiles;
using ::luzo::io::LuzoFileAttributes;
namespace fs = boost::filesystem;

// Grants or refuses directory creation; nothing else of a manager is used by the entry.
class MkdirsManager : public ::_kiv::driver::KivdManager {
public:
    bool allowMkdirs = true;
    int mkdirsAsked = 0;

    bool acquireMkdirs(::_kiv::_rt::KivFile&, DOC_RJT_REASON&) override {
        ++mkdirsAsked;
        return allowMkdirs;
    }
    void notifyBegin() override {}
    void notifyCompleted() override {}
    void notifyFailure(unsigned short) override {}
    void onModuleFinished(unsigned char, unsigned char, ::_kiv::driver::KivdModuleState&) override {}
    uint64_t getInitialHeaderBlockSize() const override { return 0; }
    uint64_t getMaximumHeaderBlockSize() const override { return 0; }
    bool isAvailableForInteraction() const override { return false; }
    bool isUsingSessionSecurity() const override { return false; }
    bool isUsingPrivilegeSeparation() const override { return false; }

protected:
    bool _abortRequestReset(unsigned short) override { return true; }
    void _onAbortCompleted() override {}
    void _onAbortSet() override {}
};

void setModificationTime(const std::string& path, time_t seconds) {
    struct timespec times[2] = {{seconds, 0}, {seconds, 0}};
    ASSERT_EQ(0, ::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW));
}

std::unique_ptr<LuzoFileAttributes> modeRecord(uint16_t mode) {
    return std::unique_ptr<LuzoFileAttributes>(LuzoFileAttributes::createByLoadAttributes(
        LuzoFileAttributes::FLAG_MODE, mode, 0, 0, nullptr, nullptr, nullptr, 0, 0, false, nullptr, 0, nullptr, 0));
}

class KivdtrFileTest : public kiv_testing::TempDirTest {
protected:
    void SetUp() override {
        dir_ = tmp.file("D");
        fs::create_directories(dir_);
        tree_ = std::make_shared<KivdtrDestinationTree>(dir_);
        destination_.reset(KivdtrDestination::createInstance(dir_));
        time_.now = [this] { return now_; };
        time_.sleep = [](uint64_t) {};
    }
    struct Releaser {
        void operator()(KivdtrFile* file) const { file->release(); }
    };
    using Entry = std::unique_ptr<KivdtrFile, Releaser>;

    Entry entry(const std::string& specifier, uint64_t size, int32_t window = 0, bool rename = false,
                bool move = false, bool rsyncBackup = false, const std::string& backupDir = "") {
        Entry made(KivdtrFile::createInstance(specifier, size, 0x80000001, backupDir, "~", "~", rsyncBackup, nullptr,
                                              0, false, false, !rename && !move, rename, move, window, tree_, &time_));
        return made;
    }
    void bind(KivdtrFile& file, const std::string& partial = "") {
        file.setPath(dir_ + "/" + file.getSpecifier(), "", true, 0, true, 0, false, false, false, false, partial,
                     false);
    }
    KivdtrFileWriterSettings atomicSettings() {
        KivdtrFileWriterSettings s;
        s.atomicLikeSaving = true;
        s.prefix = ".";
        s.suffix = "RAND";
        s.randomSuffixLength = 6;
        s.destination = destination_.get();
        s.unnamedFiles = &unnamed_;
        return s;
    }
    void writeThrough(KivdtrFile& file, const std::string& data, const KivdtrFileWriterSettings& settings) {
        KivdtrDirectoryModifier modifier;
        auto* writer = file.getWriterPtr(&modifier, settings, manager_, nullptr, false, nullptr);
        writer->_write(data.data(), data.size(), data.size(), false);
        file.finalizeWriter();
        file.closeWriter(destination_.get(), manager_);
    }

    std::string dir_;
    std::shared_ptr<KivdtrDestinationTree> tree_;
    std::unique_ptr<KivdtrDestination> destination_;
    MkdirsManager manager_;
    KivdtrTimeServices time_;
    // This test's own: its first new file is named at once, as a process's first is.
    KivdtrUnnamedFiles unnamed_;
    struct timespec now_ {1767268800, 0};  // 2026-01-01 12:00:00 UTC
};

TEST_F(KivdtrFileTest, ComparisonsOfSizeAndTime) {
    struct Case {
        const char* name;
        int64_t destinationSize;
        time_t destinationTime;
        uint64_t sourceSize;
        int64_t sourceTime;
        int32_t window;
        bool different, modified, newer, ident, older;
    };
    const Case cases[] = {
        {"older same size", 3, 1000, 3, 1001, 0, true, true, true, false, false},
        {"newer same size", 3, 1002, 3, 1001, 0, false, false, false, false, true},
        {"equal", 3, 1001, 3, 1001, 0, false, false, false, true, false},
        {"other size", 4, 1001, 3, 1001, 0, true, false, false, true, false},
        {"window 2, 1 s older", 3, 1000, 3, 1001, 2, true, true, false, true, false},
        {"window 2, 1 s newer", 3, 1002, 3, 1001, 2, false, false, false, true, false},
        {"window 2, 3 s newer", 3, 1004, 3, 1001, 2, false, false, false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        tmp.write("D/f", std::string(static_cast<size_t>(c.destinationSize), 'x'));
        setModificationTime(dir_ + "/f", c.destinationTime);
        Entry file = entry("f", c.sourceSize, c.window);
        bind(*file);
        file->setModificationRequirements(false, c.sourceTime);
        EXPECT_EQ(c.different, file->isDifferent());
        EXPECT_EQ(c.modified, file->isModified());
        EXPECT_EQ(c.newer, file->isSyncExSourceModifiedNewer());
        EXPECT_EQ(c.ident, file->isSyncExSourceModifiedIdent());
        EXPECT_EQ(c.older, file->isSyncExSourceModifiedOlder());
        EXPECT_EQ(c.destinationSize == static_cast<int64_t>(c.sourceSize), file->isSyncExSourceSizeIdent());
    }
    Entry missing = entry("none", 1);
    bind(*missing);
    EXPECT_TRUE(missing->isDifferent());
    EXPECT_TRUE(missing->isModified());
    EXPECT_THROW(missing->isSyncExSourceModifiedIdent(), ::luzo::io::LuzoFileNotFoundException);
    EXPECT_THROW(entry("f", 1, -1), ::luzo::_rt::LuzoIllegalArgumentException);
}

TEST_F(KivdtrFileTest, DigestsAndLinksCompareExactly) {
    Entry file = entry("f", 1);
    bind(*file);
    EXPECT_THROW(file->isEqualDigests(), KivdException);
    const std::string digest(32, 'd');
    file->setDigest(digest.data(), 32, 1);
    file->setDigestCalculated(digest.data(), 32, 1);
    EXPECT_TRUE(file->isEqualDigests());
    file->setDigestCalculated(digest.data(), 32, 2);
    EXPECT_FALSE(file->isEqualDigests());
    // A peer's digest longer than the entry holds is not copied and tells "different".
    const std::string huge(300, 'd');
    file->setDigest(huge.data(), 300, 1);
    file->setDigestCalculated(huge.data(), 256, 1);
    EXPECT_FALSE(file->hasDigest());
    EXPECT_FALSE(file->isEqualDigests());
    EXPECT_TRUE(file->isSyncExSourceDifferentByChecksum());

    ASSERT_EQ(0, ::symlink("Target", (dir_ + "/l").c_str()));
    for (const auto& [requested, ident] : std::vector<std::pair<std::string, bool>> {
             {"Target", true}, {"target", false}, {"TARGET", false}, {"Target/", false}}) {
        SCOPED_TRACE(requested);
        Entry link = entry("l", 0);
        link->setPath(dir_ + "/l", requested, true, 0, true, 0, false, true, false, false, "", false);
        EXPECT_EQ(ident, link->isAlreadyCreatedAsIdentLink());
    }
}

TEST_F(KivdtrFileTest, StateRuleAndAmounts) {
    Entry file = entry("f", 100);
    uint8_t previous = 0;
    EXPECT_EQ(KivdtrFile::STATE_WRITE_STARTED_, file->updateState(KivdtrFile::STATE_WRITE_STARTED_, &previous));
    EXPECT_EQ(KivdtrFile::STATE_FIN_RECEIVED_, file->updateState(KivdtrFile::STATE_FIN_RECEIVED_, &previous));
    // A late write-started notice leaves the end of data in place.
    EXPECT_EQ(KivdtrFile::STATE_FIN_RECEIVED_, file->updateState(KivdtrFile::STATE_WRITE_STARTED_, &previous));
    EXPECT_EQ(KivdtrFile::STATE_FINISHED_, file->updateState(KivdtrFile::STATE_WRITE_FINISHED_, 0x0003, &previous));
    EXPECT_EQ(0x0003, file->getReason());
    EXPECT_EQ(KivdtrFile::STATE_FINISHED_, file->updateState(KivdtrFile::STATE_WRITE_STARTED_, &previous));

    Entry other = entry("g", 100);
    other->updateState(KivdtrFile::STATE_WRITE_FINISHED_, &previous);
    EXPECT_EQ(KivdtrFile::STATE_FINISHED_, other->updateState(KivdtrFile::STATE_FIN_RECEIVED_, &previous));

    EXPECT_THROW(file->setResume(101, true), ::luzo::_rt::LuzoIllegalArgumentException);
    file->setResume(40, true);
    EXPECT_EQ(60u, file->getActualAmountToReceive());
    EXPECT_EQ(50u, file->addAmountReceivedInFileSize(50));
    EXPECT_EQ(10u, file->addAmountReceivedInFileSize(50));
    EXPECT_EQ(0u, file->addAmountReceivedInFileSize(1));
    EXPECT_EQ(0u, file->getAmountReceivedRemaining());

    // Holds: the last release deletes.
    KivdtrFile* held = KivdtrFile::createInstance("h", 1, 1, "", "", "", false, nullptr, 0, false, false, true,
                                                  false, false, 0, tree_);
    held->retain();
    EXPECT_EQ(2, held->getNumberOfHolders());
    EXPECT_FALSE(held->release());
    EXPECT_TRUE(held->release());
}

// An entry is freed on another module's thread: its memory goes back to the thread that made it,
// whose next entry is made there, and made afresh: nothing of the entry before shows through.
TEST_F(KivdtrFileTest, APooledEntryIsReusedClean) {
    // Made on a thread of its own, whose pool no earlier entry filled.
    std::thread([this] {
        KivdtrFile* used = KivdtrFile::createInstance("used", 100, 7, "", "", "", false, nullptr, 3, true, false, true,
                                                      false, false, 0, tree_, &time_);
        bind(*used);
        uint8_t previous = 0;
        used->updateState(KivdtrFile::STATE_WRITE_FINISHED_, 0x0003, &previous);
        used->setResume(40, true);
        used->setResumeRequested(true);
        used->retain();
        const void* place = used;
        std::thread([used] {
            used->release();
            EXPECT_TRUE(used->release());
        }).join();

        Entry fresh = entry("fresh", 10);
        EXPECT_EQ(static_cast<const void*>(fresh.get()), place) << "made in the memory its maker got back";
        EXPECT_EQ(fresh->getSpecifier(), "fresh");
        EXPECT_EQ(fresh->getSequence(), 0x80000001u);
        EXPECT_EQ(fresh->getNumberOfHolders(), 1);
        EXPECT_EQ(fresh->getReason(), 0);
        EXPECT_FALSE(fresh->isResumeRequested());
        EXPECT_EQ(fresh->getResumePosition(), 0u);
        EXPECT_EQ(fresh->getActualAmountToReceive(), 10u);
        EXPECT_EQ(fresh->updateState(KivdtrFile::STATE_PRE_CONFIRMING_, &previous), KivdtrFile::STATE_PRE_CONFIRMING_);
        EXPECT_EQ(previous, KivdtrFile::STATE_WAITING_);
    }).join();
}

TEST_F(KivdtrFileTest, ItemChangesOfANewAndOfAnExistingFile) {
    Entry fresh = entry("new", 5);
    bind(*fresh);
    const auto record = modeRecord(0100644);
    fresh->setFileAttributesToWrite(record->getType(), record->getBufferPtr(), record->getLength());
    fresh->onBeforePerformingOperation(true);
    fresh->makeItemChanges(false, true, true, false, false, false, false, false);
    unsigned char changes[12];
    fresh->queryItemChanges(changes);
    const unsigned char expected[12] = {0x80, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1};
    EXPECT_EQ(0, std::memcmp(expected, changes, 12));

    tmp.write("D/old", "12345");
    ::chmod((dir_ + "/old").c_str(), 0600);
    setModificationTime(dir_ + "/old", 1000);
    Entry existing = entry("old", 6);
    bind(*existing);
    existing->setModificationRequirements(false, 1000);
    existing->setFileAttributesToWrite(record->getType(), record->getBufferPtr(), record->getLength());
    existing->onBeforePerformingOperation(true);
    existing->makeItemChanges(true, true, true, false, false, false, false, false);
    existing->queryItemChanges(changes);
    const unsigned char changed[12] = {0x80, 0, 0, 2, 2, 15, 2, 15, 15, 15, 15, 15};
    EXPECT_EQ(0, std::memcmp(changed, changes, 12));

    Entry none = entry("none", 1);
    bind(*none);
    none->makeItemChanges(false, false, false, false, false, false, false, false);
    none->queryItemChanges(changes);
    EXPECT_TRUE(std::all_of(changes, changes + 12, [](unsigned char c) { return c == 0; }));
}

TEST_F(KivdtrFileTest, ANodeMadeAgainComparesWithWhatStoodThere) {
    // A pipe replaced by a pipe: remembered before it is removed, or saved as an existing file,
    // the one that stood there is what the changes are made against; neither: all new.
    const auto record = modeRecord(S_IFIFO | 0644);
    enum class Before { remembered, saved, none };
    const struct {
        const char* name;
        Before before;
    } rows[] = {{"remembered", Before::remembered}, {"saved", Before::saved}, {"neither", Before::none}};
    std::vector<std::array<unsigned char, 12>> found;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string name = std::string("p-") + row.name;
        ASSERT_EQ(0, ::mkfifo((dir_ + "/" + name).c_str(), 0600));
        setModificationTime(dir_ + "/" + name, 1000);
        Entry node = entry(name, 0);
        node->setPath(dir_ + "/" + name, "", false, S_IFIFO | 0644, true, 0, false, false, false, true, "", false);
        node->setFileAttributesToWrite(record->getType(), record->getBufferPtr(), record->getLength());
        if (row.before == Before::remembered) {
            node->rememberReplacedNode();
        } else if (row.before == Before::saved) {
            node->onBeforePerformingOperation(true);
        }
        node->makeItemChanges(false, true, true, false, false, false, false, false);
        std::array<unsigned char, 12> changes {};
        node->queryItemChanges(changes.data());
        found.push_back(changes);
    }
    const std::array<unsigned char, 12> allNew = {0x80, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1};
    EXPECT_NE(found[0], allNew);
    EXPECT_EQ(found[0], found[1]);
    EXPECT_EQ(found[2], allNew);
}

TEST_F(KivdtrFileTest, ARecordToWriteIsKeptAsGivenUntilTheNextReplacesIt) {
    // The entry keeps its own copy: the bytes given are gone once the message is.
    std::vector<uint8_t> longBytes(40);
    for (size_t i = 0; i < longBytes.size(); ++i) {
        longBytes[i] = static_cast<uint8_t>(0xA0 + i);
    }
    const std::vector<uint8_t> shortBytes = {1, 2, 3};
    const uint8_t empty = 0;
    struct Given {
        uint8_t type;
        const uint8_t* bytes;
        uint64_t length;
    };
    const struct {
        const char* name;
        std::vector<Given> given;
        bool present;
        std::vector<uint8_t> kept;
    } rows[] = {
        {"none", {}, false, {}},
        {"one", {{7, longBytes.data(), longBytes.size()}}, true, longBytes},
        {"a shorter one after it", {{7, longBytes.data(), longBytes.size()}, {3, shortBytes.data(), shortBytes.size()}},
         true, shortBytes},
        {"an empty one", {{5, &empty, 0}}, true, {}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        Entry file = entry("f", 1);
        for (const Given& g : row.given) {
            std::vector<uint8_t> message(g.bytes, g.bytes + g.length);
            file->setFileAttributesToWrite(g.type, g.length == 0 ? &empty : message.data(), g.length);
            std::fill(message.begin(), message.end(), 0);
        }
        EXPECT_EQ(file->hasFileAttributesToWrite(), row.present);
        ASSERT_EQ(file->getFileAttributesToWriteLength(), row.kept.size());
        if (row.kept.empty()) {
            EXPECT_EQ(file->getFileAttributesToWritePtr(), nullptr);
        } else {
            EXPECT_EQ(std::vector<uint8_t>(file->getFileAttributesToWritePtr(),
                                           file->getFileAttributesToWritePtr() + row.kept.size()),
                      row.kept);
            EXPECT_EQ(file->getFileAttributesToWriteType(), row.given.back().type);
        }
    }

    // A record given read and bytes given after it, or the other way round: the later one stands.
    Entry file = entry("f", 1);
    const auto record = modeRecord(0100600);
    const std::vector<uint8_t> recordBytes(record->getBufferPtr(), record->getBufferPtr() + record->getLength());
    file->setFileAttributesToWrite(LuzoFileAttributes(record->getType(), recordBytes.data(), recordBytes.size()));
    ASSERT_NE(file->getFileAttributesToWriteRead(), nullptr);
    EXPECT_EQ(file->getFileAttributesToWriteRead()->getMode(), 0100600);
    file->setFileAttributesToWrite(3, shortBytes.data(), shortBytes.size());
    EXPECT_EQ(file->getFileAttributesToWriteRead(), nullptr);
    EXPECT_EQ(std::vector<uint8_t>(file->getFileAttributesToWritePtr(), file->getFileAttributesToWritePtr() + 3),
              shortBytes);
    file->setFileAttributesToWrite(LuzoFileAttributes(record->getType(), recordBytes.data(), recordBytes.size()));
    EXPECT_EQ(file->getFileAttributesToWriteType(), record->getType());
    ASSERT_EQ(file->getFileAttributesToWriteLength(), recordBytes.size());
    EXPECT_EQ(std::vector<uint8_t>(file->getFileAttributesToWritePtr(),
                                   file->getFileAttributesToWritePtr() + recordBytes.size()),
              recordBytes);
    file->setFileAttributesToWrite(LuzoFileAttributes());
    EXPECT_FALSE(file->hasFileAttributesToWrite());
    EXPECT_EQ(file->getFileAttributesToWritePtr(), nullptr);
}

TEST_F(KivdtrFileTest, ALookMadeAheadIsTakenOnlyWhileCurrentAndOnlyWhenItFoundTheEntry) {
    // The look ahead says 777 bytes where the file has 3: which length the entry reports tells
    // whose look it took.
    const std::string path = tmp.write("D/f", "abc");
    enum Change { NONE, TREE_CHANGED_IT, OTHER_KEY, NOT_FOUND };
    const struct {
        Change change;
        int64_t length;
    } cases[] = {{NONE, 777}, {TREE_CHANGED_IT, 3}, {OTHER_KEY, 3}, {NOT_FOUND, 3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.change));
        KivdtrDestinationLook look;
        look.key = tree_->keyOf(path);
        look.stamp = tree_->stampOf(look.key);
        look.present = tree_->lstat(path, look.status, look.parentReached);
        ASSERT_TRUE(look.present);
        look.status.st_size = 777;
        if (c.change == TREE_CHANGED_IT) {
            tree_->chmod(path, 0640);
        } else if (c.change == OTHER_KEY) {
            look.key = tree_->keyOf(dir_ + "/other");
            look.stamp = tree_->stampOf(look.key);
        } else if (c.change == NOT_FOUND) {
            look.present = false;
        }
        Entry file = entry("f", 3);
        file->setPath(path, "", true, 0, true, 0, false, false, false, false, "", false, &look);
        EXPECT_TRUE(file->destinationExists());
        EXPECT_EQ(file->destinationLength(), c.length);
        EXPECT_TRUE(file->isDestinationLookCurrent());
    }
    // A look that found nothing is never taken, even where the file is missing indeed: a parent
    // made since (as the writer makes it, through the tree) does not move the entry's stamp.
    KivdtrDestinationLook missing;
    missing.key = tree_->keyOf(dir_ + "/new/g");
    missing.stamp = tree_->stampOf(missing.key);
    missing.present = tree_->lstat(dir_ + "/new/g", missing.status, missing.parentReached);
    ASSERT_FALSE(missing.present || missing.parentReached);
    tree_->mkdirs(dir_ + "/new");
    Entry fresh = entry("new/g", 1);
    fresh->setPath(dir_ + "/new/g", "", true, 0, true, 0, false, false, false, false, "", false, &missing);
    EXPECT_FALSE(fresh->destinationExists());
    EXPECT_TRUE(fresh->destinationParentReached());
}

// An entry's look serves every later question until a call of the tree changes the entry or, for
// a directory, makes, moves or removes something in it; then the status is taken again.
TEST_F(KivdtrFileTest, AnEntrysLookServesUntilTheTreeChangesTheEntryOrWhatItHolds) {
    const auto rewrite = [this](const std::string& specifier) {
        Entry file = entry(specifier, 6);
        bind(*file);
        writeThrough(*file, "longer", atomicSettings());
    };
    struct Case {
        const char* name;
        const char* watched;
        std::function<void()> change;
        bool reused;
    };
    const Case cases[] = {
        {"unchanged file", "a/f", [] {}, true},
        {"rewritten file", "b/f", [&] { rewrite("b/f"); }, false},
        {"directory whose file was rewritten", "c", [&] { rewrite("c/f"); }, false},
        {"directory whose file's mode changed", "d", [this] { tree_->chmod(dir_ + "/d/f", 0640); }, true},
        {"directory whose file went", "e", [this] { tree_->remove(dir_ + "/e/f", false); }, false},
        {"file whose directory got another file", "g/f", [this] { tree_->symlink(dir_ + "/g/l", "f"); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir_ + "/" + c.watched;
        // Each case has a directory of its own, named by the watched path's first letter, with one file "f".
        const std::string top = std::string(c.watched).substr(0, 1);
        tmp.write("D/" + top + "/f", "abc");
        setModificationTime(dir_ + "/" + top, 1000);
        setModificationTime(dir_ + "/" + top + "/f", 1000);
        Entry watched = entry(c.watched, 3);
        bind(*watched);
        ASSERT_TRUE(watched->isDestinationLookCurrent());
        struct stat looked {};
        ASSERT_TRUE(watched->currentDestinationStatus(looked));
        c.change();
        EXPECT_EQ(c.reused, watched->isDestinationLookCurrent());
        struct stat now {};
        struct stat answered {};
        ASSERT_EQ(0, ::lstat(path.c_str(), &now));
        ASSERT_TRUE(watched->currentDestinationStatus(answered));
        // Taken again, the status is what stands there now; reused, it is the look's.
        const struct stat& expected = c.reused ? looked : now;
        EXPECT_EQ(expected.st_size, answered.st_size);
        EXPECT_EQ(expected.st_mtim.tv_sec, answered.st_mtim.tv_sec);
        EXPECT_EQ(expected.st_mtim.tv_nsec, answered.st_mtim.tv_nsec);
        EXPECT_EQ(expected.st_ino, answered.st_ino);
        if (!c.reused) {
            EXPECT_NE(looked.st_mtim.tv_sec, answered.st_mtim.tv_sec);
        }
    }
}

// A look made ahead is not taken once the tree replaced the entry, and a way through a link
// leaves the entry with nothing looked at; a link's target is read through the link's
// directory, once per look.
TEST_F(KivdtrFileTest, AReplacedOrUnreachableEntryIsLookedAtAsItNowStands) {
    const std::string path = tmp.write("D/r", "abc");
    KivdtrDestinationLook look;
    look.key = tree_->keyOf(path);
    look.stamp = tree_->stampOf(look.key);
    look.present = tree_->lstat(path, look.status, look.parentReached);
    ASSERT_TRUE(look.present);
    tree_->remove(path, false);
    tree_->symlink(path, "target");
    Entry replaced = entry("r", 3);
    replaced->setPath(path, "", true, 0, true, 0, false, false, false, false, "", false, &look);
    EXPECT_TRUE(replaced->destinationIsSymlink());
    struct stat target {};
    EXPECT_FALSE(replaced->destinationTargetStatus(target));
    tmp.write("D/target", "12345");
    // The link's look still holds (its target is no entry of its own), so its target is not read again.
    EXPECT_FALSE(replaced->destinationTargetStatus(target));
    replaced->forgetDestinationLook();
    ASSERT_TRUE(replaced->destinationTargetStatus(target));
    EXPECT_EQ(5, target.st_size);
    EXPECT_TRUE(S_ISREG(target.st_mode));

    const std::string outside = tmp.file("outside");
    fs::create_directories(outside);
    tmp.write("outside/f", "outside data");
    ASSERT_EQ(0, ::symlink(outside.c_str(), (dir_ + "/via").c_str()));
    Entry through = entry("via/f", 1);
    EXPECT_NO_THROW(bind(*through));
    EXPECT_FALSE(through->destinationExists());
    EXPECT_FALSE(through->destinationParentReached());
    // Asked again, the way is refused again; the link is never followed out.
    const struct stat* status = nullptr;
    const struct stat* followed = nullptr;
    bool reached = true;
    EXPECT_THROW(through->destinationStatuses(status, followed, reached), ::luzo::_rt::LuzoSecurityException);
    EXPECT_FALSE(through->destinationExists());
}

TEST_F(KivdtrFileTest, HostilePathsAreRefusedBeforeAnyFileCall) {
    for (const std::string name : {"../x", "a/../../x", "/etc/passwd"}) {
        Entry file = entry(name, 1);
        EXPECT_THROW(file->setPath(dir_ + "/" + name, "", true, 0, true, 0, false, false, false, false, "", false),
                     ::luzo::_rt::LuzoSecurityException);
        EXPECT_FALSE(file->isLoaded());
    }
}

TEST_F(KivdtrFileTest, WritingThroughTheEntryReplacesAtomicallyAndMakesParents) {
    tmp.write("D/a/b/old.txt", "old");
    Entry existing = entry("a/b/old.txt", 3);
    bind(*existing);
    writeThrough(*existing, "new", atomicSettings());
    EXPECT_EQ("new", kiv_testing::TempDir::read(dir_ + "/a/b/old.txt"));
    EXPECT_EQ(std::vector<std::string> {"old.txt"}, [&] {
        std::vector<std::string> names;
        for (fs::directory_iterator it(dir_ + "/a/b"), end; it != end; ++it) {
            names.push_back(it->path().filename().string());
        }
        return names;
    }());

    Entry deep = entry("x/y/z.txt", 2);
    bind(*deep);
    manager_.allowMkdirs = false;
    KivdtrDirectoryModifier modifier;
    EXPECT_THROW(deep->getWriterPtr(&modifier, atomicSettings(), manager_, nullptr, false, nullptr), KivdException);
    EXPECT_FALSE(fs::exists(dir_ + "/x"));
    manager_.allowMkdirs = true;
    writeThrough(*deep, "zz", atomicSettings());
    EXPECT_EQ("zz", kiv_testing::TempDir::read(dir_ + "/x/y/z.txt"));

    // Below the threshold the file is written in place.
    KivdtrFileWriterSettings small = atomicSettings();
    small.atomicLikeSavingThreshold = 100;
    Entry inPlace = entry("small", 2);
    bind(*inPlace);
    KivdtrDirectoryModifier unused;
    auto* writer = inPlace->getWriterPtr(&unused, small, manager_, nullptr, false, nullptr);
    EXPECT_FALSE(inPlace->isAtomicLikeSavingInForce());
    EXPECT_TRUE(writer->getTemporaryPath().empty());
    inPlace->closeWriter(destination_.get(), manager_);
}

TEST_F(KivdtrFileTest, AnExistingFileIsRenamedAsideByTheClock) {
    tmp.write("D/x", "first");
    Entry file = entry("x", 6, 0, true);
    bind(*file);
    writeThrough(*file, "second", atomicSettings());
    struct tm local {};
    const time_t seconds = now_.tv_sec;
    ::localtime_r(&seconds, &local);
    const std::string aside = KivdtrFile::makeRenameAsideName(dir_ + "/x", local, 0);
    EXPECT_EQ("first", kiv_testing::TempDir::read(aside));
    EXPECT_EQ("second", kiv_testing::TempDir::read(dir_ + "/x"));

    // Every name of the second taken: the writer cannot be made.
    for (unsigned counter = 0; counter < 1000; ++counter) {
        tmp.write("D/" + fs::path(KivdtrFile::makeRenameAsideName(dir_ + "/x", local, counter)).filename().string(),
                  "");
    }
    Entry blocked = entry("x", 1, 0, true);
    bind(*blocked);
    KivdtrDirectoryModifier modifier;
    KivdtrFileWriterSettings inPlace;
    try {
        blocked->getWriterPtr(&modifier, inPlace, manager_, nullptr, false, nullptr);
        ADD_FAILURE() << "the writer was made";
    } catch (const KivdException& e) {
        EXPECT_EQ(KivdtrFile::REASON_NOT_PUT_ASIDE_, e.getReason());
    }
    EXPECT_EQ("second", kiv_testing::TempDir::read(dir_ + "/x"));
}

TEST_F(KivdtrFileTest, AFileWrittenInPlaceAfterItsBackupKeepsTheOldPermissions) {
    struct Case {
        const char* name;
        bool rename;
        mode_t mode;
    };
    struct Umask {
        mode_t old = ::umask(022);
        ~Umask() { ::umask(old); }
    } umask;
    for (const Case& c : {Case {"renamed", true, 0600}, Case {"moved", false, 0600}, Case {"read-only", false, 0444},
                          Case {"set-id", true, 04750}}) {
        SCOPED_TRACE(c.name);
        tmp.write(std::string("D/") + c.name, "old");
        ASSERT_EQ(0, ::chmod((dir_ + "/" + c.name).c_str(), c.mode));
        Entry file = c.rename ? entry(c.name, 3, 0, true) : entry(c.name, 3, 0, false, true, false, "bk");
        bind(*file);
        writeThrough(*file, "new", KivdtrFileWriterSettings {});
        struct stat status {};
        ASSERT_EQ(0, ::stat((dir_ + "/" + c.name).c_str(), &status));
        // The set-id bits belong to the old contents and are not given to the new.
        EXPECT_EQ(c.mode & 0777, status.st_mode & 07777);
        EXPECT_EQ("new", kiv_testing::TempDir::read(dir_ + "/" + c.name));
    }
    EXPECT_EQ("old", kiv_testing::TempDir::read(dir_ + "/bk/moved"));
}

TEST_F(KivdtrFileTest, BackupsUnderAtomicSavingNeverLeaveTheNameMissing) {
    tmp.write("D/x", "start");
    std::atomic<bool> done {false};
    std::atomic<int> missing {0};
    std::thread watcher([&] {
        struct stat status {};
        while (!done.load()) {
            if (::stat((dir_ + "/x").c_str(), &status) != 0) {
                missing++;
            }
        }
    });
    for (int i = 0; i < 200; ++i) {
        // Renamed aside by the clock, and moved into a backup directory, in turn.
        Entry file = i % 2 == 0 ? entry("x", 3, 0, true) : entry("x", 3, 0, false, true, false, "bk");
        bind(*file);
        writeThrough(*file, std::to_string(100 + i), atomicSettings());
    }
    done = true;
    watcher.join();
    EXPECT_EQ(0, missing.load());
    EXPECT_EQ("299", kiv_testing::TempDir::read(dir_ + "/x"));
    EXPECT_EQ("298", kiv_testing::TempDir::read(dir_ + "/bk/x"));
}

TEST_F(KivdtrFileTest, CompatibilityBackupKeepsTheRelativeName) {
    tmp.write("D/a/b", "backed up");
    EXPECT_TRUE(KivdtrFile::moveToBackupDirRsyncCompatible(*tree_, dir_ + "/a/b", "a/b", false, destination_.get(),
                                                           manager_, "bk", "~"));
    EXPECT_EQ("backed up", kiv_testing::TempDir::read(dir_ + "/bk/a/b~"));
    EXPECT_FALSE(fs::exists(dir_ + "/a/b"));
    // A directory to be removed is removed, not backed up.
    fs::create_directories(dir_ + "/gone");
    EXPECT_TRUE(KivdtrFile::moveToBackupDirRsyncCompatible(*tree_, dir_ + "/gone", "gone", true, destination_.get(),
                                                           manager_, "bk", "~"));
    EXPECT_FALSE(fs::exists(dir_ + "/gone"));
    EXPECT_FALSE(fs::exists(dir_ + "/bk/gone~"));
    // So is one that stands in a new file's way, whose entries went into the backup before it.
    tmp.write("D/bk/w/n~", "n");
    fs::create_directories(dir_ + "/w");
    EXPECT_TRUE(KivdtrFile::moveToBackupDirRsyncCompatible(*tree_, dir_ + "/w", "w", false, destination_.get(),
                                                           manager_, "bk", ""));
    EXPECT_FALSE(fs::exists(dir_ + "/w"));
    EXPECT_EQ("n", kiv_testing::TempDir::read(dir_ + "/bk/w/n~"));
    // A peer's name cannot climb out of the backup directory.
    tmp.write("D/c", "c");
    EXPECT_THROW(KivdtrFile::moveToBackupDirRsyncCompatible(*tree_, dir_ + "/c", "../../c", false, destination_.get(),
                                                            manager_, "bk", "~"),
                 ::luzo::_rt::LuzoSecurityException);
    EXPECT_THROW(KivdtrFile::moveToBackupDirRsyncCompatible(*tree_, dir_ + "/c", "c", false, nullptr, manager_, "bk",
                                                            "~"),
                 ::luzo::_rt::LuzoNullPointerException);
}

TEST_F(KivdtrFileTest, CompatibilityBackupMakesItsDirectoriesNoMoreOpenThanTheOnesTheyMirror) {
    tmp.write("D/p/q/r/f", "f");
    tmp.write("D/open/g", "g");
    tmp.write("D/bk/kept/h~", "old");
    tmp.write("D/kept/h", "h");
    struct Mode {
        const char* directory;
        mode_t mode;
    };
    for (const Mode& m : {Mode {"p", 0700}, Mode {"p/q", 0750}, Mode {"p/q/r", 0500}, Mode {"open", 01777},
                          Mode {"kept", 0700}, Mode {"bk/kept", 0755}}) {
        ASSERT_EQ(0, ::chmod((dir_ + "/" + m.directory).c_str(), m.mode)) << m.directory;
    }
    for (const char* name : {"p/q/r/f", "open/g", "kept/h"}) {
        EXPECT_TRUE(KivdtrFile::moveToBackupDirRsyncCompatible(*tree_, dir_ + "/" + name, name, false,
                                                               destination_.get(), manager_, "bk", "~"))
            << name;
    }
    // A read-only one still takes its owner's next backup; one that was there keeps its mode.
    for (const Mode& m : {Mode {"bk/p", 0700}, Mode {"bk/p/q", 0750}, Mode {"bk/p/q/r", 0700}, Mode {"bk/open", 01777},
                          Mode {"bk/kept", 0755}}) {
        struct stat status {};
        ASSERT_EQ(0, ::stat((dir_ + "/" + m.directory).c_str(), &status)) << m.directory;
        EXPECT_EQ(m.mode, status.st_mode & 07777) << m.directory;
    }
    EXPECT_EQ("f", kiv_testing::TempDir::read(dir_ + "/bk/p/q/r/f~"));
    EXPECT_EQ("h", kiv_testing::TempDir::read(dir_ + "/bk/kept/h~"));
}

TEST_F(KivdtrFileTest, KeepOnPartialDirectoryResumesFromTheEntry) {
    KivdtrFileWriterSettings s = atomicSettings();
    s.keepOnAbort = true;
    s.partialDirectory = ".~tmp~";
    tmp.write("D/r", "older");
    {
        Entry file = entry("r", 10);
        bind(*file, ".~tmp~");
        EXPECT_EQ(dir_ + "/.~tmp~/r", file->getPartialDirFile());
        KivdtrDirectoryModifier modifier;
        auto* writer = file->getWriterPtr(&modifier, s, manager_, nullptr, false, nullptr);
        writer->_write("01234", 5, 5, false);
        // The entry goes away with the file unfinished.
    }
    EXPECT_EQ("older", kiv_testing::TempDir::read(dir_ + "/r"));
    EXPECT_EQ("01234", kiv_testing::TempDir::read(dir_ + "/.~tmp~/r"));
    Entry again = entry("r", 10);
    bind(*again, ".~tmp~");
    again->setResume(5, false);
    writeThrough(*again, "56789", s);
    EXPECT_EQ("0123456789", kiv_testing::TempDir::read(dir_ + "/r"));
}

TEST_F(KivdtrFileTest, DirectoryModifierAppliesTheRecordsOfCreatedDirectories) {
    KivdtrDirectoryModifier modifier;
    KivdtrDirectoryRules rules;
    rules.preserveAttributes = true;
    rules.switches.mode = true;
    modifier.put(KivdtrDirectory::createInstance(dir_, "ignored"));
    EXPECT_EQ(0u, modifier.getNumberOfRecords());
    modifier.enable(destination_.get(), &manager_, rules, tree_);
    EXPECT_FALSE(modifier.wasRootMissing());
    const std::vector<std::pair<std::string, uint16_t>> records = {{"a", 040700}, {"a/b", 040750}, {"x", 040711}};
    for (const auto& [relative, mode] : records) {
        KivdtrDirectory* directory = KivdtrDirectory::createInstance(dir_, relative + "/");
        const auto record = modeRecord(mode);
        directory->setFileAttributesToWrite(record->getType(), record->getBufferPtr(), record->getLength());
        modifier.put(directory);
    }
    // A second record of the same directory keeps the first.
    modifier.put(KivdtrDirectory::createInstance(dir_, "a"));
    EXPECT_EQ(3u, modifier.getNumberOfRecords());
    fs::create_directories(dir_ + "/a/b/c");
    fs::create_directories(dir_ + "/x");
    ::chmod((dir_ + "/x").c_str(), 0755);
    modifier.onMkdirs(dir_ + "/a/b/c");
    struct stat status {};
    ASSERT_EQ(0, ::stat((dir_ + "/a").c_str(), &status));
    EXPECT_EQ(0700u, status.st_mode & 07777);
    ASSERT_EQ(0, ::stat((dir_ + "/a/b").c_str(), &status));
    EXPECT_EQ(0750u, status.st_mode & 07777);
    ASSERT_EQ(0, ::stat((dir_ + "/x").c_str(), &status));
    EXPECT_EQ(0755u, status.st_mode & 07777);
    EXPECT_EQ(1u, modifier.getNumberOfRecords());

    // Compatibility mode applies nothing this way.
    KivdtrDirectoryModifier compatible;
    rules.rsyncCompatible = true;
    compatible.enable(destination_.get(), &manager_, rules, tree_);
    compatible.put(KivdtrDirectory::createInstance(dir_, "x"));
    compatible.onMkdirs(dir_ + "/x");
    EXPECT_EQ(1u, compatible.getNumberOfRecords());
    EXPECT_THROW(compatible.enable(nullptr, &manager_, rules, tree_), ::luzo::_rt::LuzoNullPointerException);
    EXPECT_THROW(compatible.enable(destination_.get(), &manager_, rules, nullptr),
                 ::luzo::_rt::LuzoNullPointerException);
}

// The first new file of a process is named at once as its temporary file; a later one has no
// name until it is placed. Either way the attributes reach the written file before it is placed.
TEST_F(KivdtrFileTest, AttributesGoToTheTemporaryFileBeforeItTakesTheName) {
    const bool unnamedFilesWork = kivdtr_test::unnamedFilesWorkIn(dir_);
    const struct {
        const char* name;
        KivdtrUnnamedFiles::Namable known;
        bool namedWhileWritten;
    } forms[] = {
        {"first file", KivdtrUnnamedFiles::Namable::UNKNOWN, true},
        {"later file", KivdtrUnnamedFiles::Namable::YES, !unnamedFilesWork},
        {"no unnamed files", KivdtrUnnamedFiles::Namable::NO, true},
    };
    ::_kiv::driver::transfer::responder::KivdtrAttributeSwitches switches;
    switches.mode = true;
    const auto record = modeRecord(0100640);
    for (const auto& form : forms) {
        SCOPED_TRACE(form.name);
        unnamed_.learn(form.known);
        const std::string name = std::string("m-") + std::to_string(static_cast<int>(form.known));
        Entry file = entry(name, 4);
        bind(*file);
        file->setFileAttributesToWrite(record->getType(), record->getBufferPtr(), record->getLength());
        KivdtrDirectoryModifier modifier;
        auto* writer = file->getWriterPtr(&modifier, atomicSettings(), manager_, nullptr, false, nullptr);
        writer->_write("mode", 4, 4, false);
        file->finalizeWriter();
        EXPECT_EQ(writer->getTemporaryPath(), file->getFileToModifyAttributes());
        bool changed = false;
        file->writeFileAttributes(switches, changed);
        struct stat status {};
        ASSERT_EQ(0, ::fstat(writer->getDescriptor(), &status));
        EXPECT_EQ(0640u, status.st_mode & 07777);
        EXPECT_EQ(form.namedWhileWritten ? 0 : -1, ::access(writer->getTemporaryPath().c_str(), F_OK));
        file->closeWriter(destination_.get(), manager_);
        ASSERT_EQ(0, ::stat((dir_ + "/" + name).c_str(), &status));
        EXPECT_EQ(0640u, status.st_mode & 07777);
        EXPECT_EQ(dir_ + "/" + name, file->getFileToModifyAttributes());
    }
    bool changed = false;
    struct stat status {};

    // A link entry given a record of the followed kind leaves the link's target alone.
    const std::string outside = tmp.write("target", "t");
    ASSERT_EQ(0, ::chmod(outside.c_str(), 0600));
    ASSERT_EQ(0, ::symlink(outside.c_str(), (dir_ + "/ln").c_str()));
    Entry link = entry("ln", 0);
    link->setPath(dir_ + "/ln", outside, true, 0, true, 0, false, true, false, false, "", false);
    const auto followed = modeRecord(0100777);
    ASSERT_NE(LuzoFileAttributes::TYPE_LSTAT, followed->getType());
    link->setFileAttributesToWrite(followed->getType(), followed->getBufferPtr(), followed->getLength());
    link->writeFileAttributes(switches, changed);
    ASSERT_EQ(0, ::stat(outside.c_str(), &status));
    EXPECT_EQ(0600u, status.st_mode & 07777);

    Entry unloaded = entry("u", 1);
    unloaded->setFileAttributesToWrite(record->getType(), record->getBufferPtr(), record->getLength());
    unloaded->writeFileAttributes(switches, changed);
    EXPECT_FALSE(changed);
    EXPECT_THROW(unloaded->setFileAttributesToWrite(0, nullptr, 0), ::luzo::_rt::LuzoNullPointerException);
}

// The caller keeps the entry's look after a write that changed nothing, so "untouched" must
// never be said of a write that changed anything.
TEST_F(KivdtrFileTest, AnAttributeWriteSaysWhenItLeftTheEntryAsItWas) {
    const struct timespec kept {1700000000, 0};
    const struct timespec other {1700000100, 0};
    const struct {
        const char* name;
        uint16_t mode;
        struct timespec modified;
        bool modeSwitch;
        bool modifiedSwitch;
        bool untouched;
    } cases[] = {
        {"everything in place", 0100640, kept, true, true, true},
        {"another mode", 0100600, kept, true, true, false},
        {"another time", 0100640, other, true, true, false},
        {"another time, times not kept", 0100640, other, true, false, true},
        {"another mode, modes not kept", 0100600, kept, false, true, true},
    };
    // Given as bytes, or as a record already read (the bytes and what reading them gave).
    for (const bool read : {false, true}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (read ? ", given read" : ", given as bytes"));
            const std::string path = tmp.write("D/a", "abc");
            ASSERT_EQ(0, ::chmod(path.c_str(), 0640));
            const struct timespec times[2] = {kept, kept};
            ASSERT_EQ(0, ::utimensat(AT_FDCWD, path.c_str(), times, 0));
            Entry file = entry("a", 3);
            bind(*file);
            const std::unique_ptr<LuzoFileAttributes> record(LuzoFileAttributes::createByLoadAttributes(
                LuzoFileAttributes::FLAG_MODE | LuzoFileAttributes::FLAG_MTIME, c.mode, 0, 0, nullptr, &c.modified,
                nullptr, 0, 0, false, nullptr, 0, nullptr, 0));
            const std::vector<uint8_t> bytes(record->getBufferPtr(), record->getBufferPtr() + record->getLength());
            if (read) {
                LuzoFileAttributes given(record->getType(), bytes.data(), bytes.size());
                file->setFileAttributesToWrite(std::move(given));
                ASSERT_NE(file->getFileAttributesToWriteRead(), nullptr);
            } else {
                file->setFileAttributesToWrite(record->getType(), bytes.data(), bytes.size());
                EXPECT_EQ(file->getFileAttributesToWriteRead(), nullptr);
            }
            EXPECT_TRUE(file->hasFileAttributesToWrite());
            EXPECT_EQ(file->getFileAttributesToWriteType(), record->getType());
            ASSERT_EQ(file->getFileAttributesToWriteLength(), bytes.size());
            EXPECT_EQ(std::vector<uint8_t>(file->getFileAttributesToWritePtr(),
                                           file->getFileAttributesToWritePtr() + bytes.size()),
                      bytes);
            ::_kiv::driver::transfer::responder::KivdtrAttributeSwitches switches;
            switches.mode = c.modeSwitch;
            switches.modified = c.modifiedSwitch;
            bool changed = false;
            bool untouched = !c.untouched;
            file->writeFileAttributes(switches, changed, &untouched);
            EXPECT_EQ(c.untouched, untouched);
            struct stat now {};
            ASSERT_EQ(0, ::lstat(path.c_str(), &now));
            const bool same = (now.st_mode & 07777) == 0640 && now.st_mtim.tv_sec == kept.tv_sec;
            EXPECT_EQ(c.untouched, same);
            if (untouched) {
                struct stat looked {};
                ASSERT_TRUE(file->currentDestinationStatus(looked));
                EXPECT_EQ(now.st_mode, looked.st_mode);
                EXPECT_EQ(now.st_mtim.tv_sec, looked.st_mtim.tv_sec);
            }
        }
    }
    // Nothing to write at all touches nothing either.
    Entry bare = entry("a", 3);
    bind(*bare);
    bool changed = true;
    bool untouched = false;
    bare->writeFileAttributes({}, changed, &untouched);
    EXPECT_TRUE(untouched);
    EXPECT_FALSE(changed);
}

TEST_F(KivdtrFileTest, TheOldModeIsKeptOnTheReplacement) {
    tmp.write("D/keep", "old");
    ASSERT_EQ(0, ::chmod((dir_ + "/keep").c_str(), 0604));
    Entry file = entry("keep", 3);
    bind(*file);
    file->onBeforePerformingOperation(true);
    EXPECT_FALSE(file->isToCreateNewFile());
    KivdtrDirectoryModifier modifier;
    auto* writer = file->getWriterPtr(&modifier, atomicSettings(), manager_, nullptr, false, nullptr);
    writer->_write("new", 3, 3, false);
    file->finalizeWriter();
    file->keepModeOrOthersAsPossible(false);
    file->closeWriter(destination_.get(), manager_);
    struct stat status {};
    ASSERT_EQ(0, ::stat((dir_ + "/keep").c_str(), &status));
    EXPECT_EQ(0604u, status.st_mode & 07777);
    EXPECT_EQ("new", kiv_testing::TempDir::read(dir_ + "/keep"));

    Entry fresh = entry("fresh", 1);
    bind(*fresh);
    fresh->onBeforePerformingOperation(true);
    auto* other = fresh->getWriterPtr(&modifier, atomicSettings(), manager_, nullptr, false, nullptr);
    other->_write("f", 1, 1, false);
    EXPECT_THROW(fresh->keepModeOrOthersAsPossible(false), ::luzo::_rt::LuzoIllegalStateException);
    fresh->closeWriter(destination_.get(), manager_);
}

TEST_F(KivdtrFileTest, TheReaderNeverReadsThroughALink) {
    tmp.write("D/plain", "content");
    const std::string outside = tmp.write("secret", "outside");
    ASSERT_EQ(0, ::symlink(outside.c_str(), (dir_ + "/link").c_str()));
    Entry plain = entry("plain", 7);
    bind(*plain);
    auto* reader = plain->getReaderPtr(false, 0, 0, -1, nullptr);
    ASSERT_NE(nullptr, reader);
    char buffer[16] = {};
    bool hole = false;
    EXPECT_EQ(7u, reader->_read(buffer, sizeof(buffer), hole));
    EXPECT_EQ("content", std::string(buffer, 7));
    plain->closeReader();
    EXPECT_FALSE(plain->hasReader());

    Entry link = entry("link", 7);
    bind(*link);
    EXPECT_THROW(link->getReaderPtr(false, 0, 0, -1, nullptr), KivdException);
}

TEST_F(KivdtrFileTest, DirectoriesMadeForAWriterReachTheModifier) {
    KivdtrDirectoryModifier modifier;
    KivdtrDirectoryRules rules;
    rules.preserveAttributes = true;
    rules.switches.mode = true;
    modifier.enable(destination_.get(), &manager_, rules, tree_);
    KivdtrDirectory* record = KivdtrDirectory::createInstance(dir_, "p/q");
    const auto mode = modeRecord(040701);
    record->setFileAttributesToWrite(mode->getType(), mode->getBufferPtr(), mode->getLength());
    modifier.put(record);
    Entry file = entry("p/q/r", 1);
    bind(*file);
    auto* writer = file->getWriterPtr(&modifier, atomicSettings(), manager_, nullptr, false, nullptr);
    writer->_write("r", 1, 1, false);
    file->closeWriter(destination_.get(), manager_);
    EXPECT_EQ(1, manager_.mkdirsAsked);
    struct stat status {};
    ASSERT_EQ(0, ::stat((dir_ + "/p/q").c_str(), &status));
    EXPECT_EQ(0701u, status.st_mode & 07777);
    EXPECT_EQ(0u, modifier.getNumberOfRecords());
}

// What an outside entry is as far as attributes go; the test compares it before and after.
using Attributes = kiv_testing::EntryLook;

Attributes attributesOf(const std::string& path) {
    struct stat status {};
    EXPECT_EQ(0, ::lstat(path.c_str(), &status)) << path;
    return Attributes::of(status);
}

// A record of the source's attributes: another mode, owner and time than any test entry has.
std::unique_ptr<LuzoFileAttributes> sourceRecord(uint16_t mode) {
    const struct timespec modified { 1000000000, 0 };
    return std::unique_ptr<LuzoFileAttributes>(LuzoFileAttributes::createByLoadAttributes(
        LuzoFileAttributes::FLAG_MODE | LuzoFileAttributes::FLAG_UID | LuzoFileAttributes::FLAG_GID |
            LuzoFileAttributes::FLAG_MTIME | LuzoFileAttributes::FLAG_ATIME,
        mode, 65534, 65534, &modified, &modified, nullptr, 0, 0, false, nullptr, 0, nullptr, 0));
}

// The destination's directory S is looked at, then swapped for a link to a folder outside before
// the attributes are applied (another user renaming in the area): nothing outside takes them.
class KivdtrSwappedDirectoryTest : public KivdtrFileTest {
protected:
    void SetUp() override {
        KivdtrFileTest::SetUp();
        outside_ = tmp.file("outside");
        for (const std::string& base : {dir_ + "/S", outside_}) {
            fs::create_directories(base + "/sub");
            tmp.write(base.substr(tmp.path().size() + 1) + "/f", "same\n");
            ASSERT_EQ(0, ::chmod((base + "/f").c_str(), 0644));
            ASSERT_EQ(0, ::chmod((base + "/sub").c_str(), 0755));
        }
        ASSERT_EQ(0, ::chmod(outside_.c_str(), 0755));
    }
    // Each case starts from the same outside: what an earlier case wrongly gave it would hide a
    // later one's fault.
    void resetOutside() {
        for (const auto& [path, mode] :
             {std::pair{outside_, 0755}, {outside_ + "/f", 0644}, {outside_ + "/sub", 0755}}) {
            ASSERT_EQ(0, ::chmod(path.c_str(), static_cast<mode_t>(mode)));
            if (::geteuid() == 0) {
                ASSERT_EQ(0, ::lchown(path.c_str(), 0, 0));
            }
            setModificationTime(path, 1600000000);
        }
    }
    void swap() {
        ASSERT_EQ(0, ::rename((dir_ + "/S").c_str(), (dir_ + "/S.real").c_str()));
        ASSERT_EQ(0, ::symlink(outside_.c_str(), (dir_ + "/S").c_str()));
    }
    std::vector<Attributes> outsideNow() const {
        return {attributesOf(outside_), attributesOf(outside_ + "/f"), attributesOf(outside_ + "/sub")};
    }
    std::string outside_;
};

TEST_F(KivdtrSwappedDirectoryTest, AttributesOfAnEntryLookedAtBeforeTheSwapStayInside) {
    using Switches = ::_kiv::driver::transfer::responder::KivdtrAttributeSwitches;
    const auto only = [](bool Switches::*member) {
        Switches s;
        s.*member = true;
        return s;
    };
    const struct {
        const char* name;
        const char* specifier;
        Switches switches;
    } cases[] = {
        {"a file, all (-a)", "S/f", only(&Switches::all)},
        {"a file, mode (-p)", "S/f", only(&Switches::mode)},
        {"a file, owner and group (-o -g)", "S/f", only(&Switches::ownerGroup)},
        {"a file, times (-t)", "S/f", only(&Switches::timestamps)},
        {"a directory below it, all", "S/sub", only(&Switches::all)},
        {"a directory below it, mode", "S/sub", only(&Switches::mode)},
        {"the swapped directory itself, all", "S", only(&Switches::all)},
        {"the swapped directory itself, mode", "S", only(&Switches::mode)},
        {"the swapped directory itself, times", "S", only(&Switches::modified)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (::geteuid() != 0 && c.switches.ownerGroup) {
            continue;
        }
        resetOutside();
        const std::vector<Attributes> before = outsideNow();
        Entry file = entry(c.specifier, 5);
        bind(*file);
        const bool directory = std::string(c.specifier) != "S/f";
        const auto record = sourceRecord(directory ? 040705 : 0100600);
        file->setFileAttributesToWrite(record->getType(), record->getBufferPtr(), record->getLength());
        swap();
        bool changed = false;
        try {
            file->writeFileAttributes(c.switches, changed);
        } catch (const KivdException&) {
            // Refused is as good as left alone: what matters is outside.
        }
        EXPECT_EQ(before, outsideNow());
        ASSERT_EQ(0, ::unlink((dir_ + "/S").c_str()));
        ASSERT_EQ(0, ::rename((dir_ + "/S.real").c_str(), (dir_ + "/S").c_str()));
    }
    // Without the swap the same record lands on the entry.
    Entry file = entry("S/f", 5);
    bind(*file);
    const auto record = sourceRecord(0100600);
    file->setFileAttributesToWrite(record->getType(), record->getBufferPtr(), record->getLength());
    bool changed = false;
    file->writeFileAttributes(only(&Switches::all), changed);
    EXPECT_EQ(0600u, attributesOf(dir_ + "/S/f").mode);
    EXPECT_EQ(1000000000, attributesOf(dir_ + "/S/f").modified);
}

TEST_F(KivdtrSwappedDirectoryTest, TheRecordOfAMadeDirectoryStaysInside) {
    const struct {
        const char* name;
        bool preserve;
        bool modePlus;
        bool ownerByNumber;
    } cases[] = {
        {"the source's attributes", true, false, false},
        {"the directory mode rule", false, true, false},
        {"the owner by number", false, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (::geteuid() != 0 && c.ownerByNumber) {
            continue;
        }
        resetOutside();
        const std::vector<Attributes> before = outsideNow();
        KivdtrDirectoryModifier modifier;
        KivdtrDirectoryRules rules;
        rules.preserveAttributes = c.preserve;
        rules.switches.all = c.preserve;
        rules.usingModeDirectoryPlus = c.modePlus;
        rules.modeDirectoryPlus = 02070;
        rules.usingOwnerNumber = c.ownerByNumber;
        rules.ownerNumber = 65534;
        modifier.enable(destination_.get(), &manager_, rules, tree_);
        for (const char* relative : {"S", "S/sub"}) {
            KivdtrDirectory* record = KivdtrDirectory::createInstance(dir_, relative);
            const auto given = sourceRecord(040705);
            record->setFileAttributesToWrite(given->getType(), given->getBufferPtr(), given->getLength());
            modifier.put(record);
        }
        // The tree walked to the directory as it made it; the swap comes after.
        struct stat status {};
        ASSERT_TRUE(tree_->lstat(dir_ + "/S/sub", status));
        swap();
        modifier.onMkdirs(dir_ + "/S/sub");
        EXPECT_EQ(before, outsideNow());
        ASSERT_EQ(0, ::unlink((dir_ + "/S").c_str()));
        ASSERT_EQ(0, ::rename((dir_ + "/S.real").c_str(), (dir_ + "/S").c_str()));
        // Unswapped, the same records reach the area's own directory.
        KivdtrDirectoryModifier calm;
        calm.enable(destination_.get(), &manager_, rules, tree_);
        KivdtrDirectory* record = KivdtrDirectory::createInstance(dir_, "S/sub");
        const auto given = sourceRecord(040705);
        record->setFileAttributesToWrite(given->getType(), given->getBufferPtr(), given->getLength());
        calm.put(record);
        ASSERT_EQ(0, ::chmod((dir_ + "/S/sub").c_str(), 0755));
        if (::geteuid() == 0) {
            ASSERT_EQ(0, ::chown((dir_ + "/S/sub").c_str(), 0, 0));
        }
        setModificationTime(dir_ + "/S/sub", 1500000000);
        const Attributes unchanged = attributesOf(dir_ + "/S/sub");
        calm.onMkdirs(dir_ + "/S/sub");
        EXPECT_NE(unchanged, attributesOf(dir_ + "/S/sub"));
    }
}

TEST_F(KivdtrFileTest, ADestinationNamingAFileGetsItsParentMade) {
    const std::string target = tmp.file("made/later/b.txt");
    auto tree = std::make_shared<KivdtrDestinationTree>(target);
    std::unique_ptr<KivdtrDestination> destination(KivdtrDestination::createInstance(target));
    Entry file(KivdtrFile::createInstance("a.txt", 2, 1, "", "", "", false, nullptr, 0, false, false, true, false,
                                          false, 0, tree, &time_));
    file->setPath(target, "", true, 0, true, 0, false, false, false, false, "", false);
    KivdtrDirectoryModifier modifier;
    KivdtrFileWriterSettings s = atomicSettings();
    s.destination = destination.get();
    auto* writer = file->getWriterPtr(&modifier, s, manager_, nullptr, false, nullptr);
    writer->_write("ok", 2, 2, false);
    file->closeWriter(destination.get(), manager_);
    EXPECT_EQ("ok", kiv_testing::TempDir::read(target));
    EXPECT_EQ(1, manager_.mkdirsAsked);
}

TEST_F(KivdtrFileTest, TheNullDeviceIsNeverPutAside) {
    // Run without privileges, so that a fault here cannot move the machine's null device.
    const int result = kiv_testing::runInChild([&]() -> int {
        if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) {
            return 10;
        }
        auto tree = std::make_shared<KivdtrDestinationTree>("/dev/null");
        std::unique_ptr<KivdtrDestination> destination(KivdtrDestination::createInstance("/dev/null"));
        for (bool atomic : {false, true}) {
            Entry file(KivdtrFile::createInstance("a", 3, 1, "bk", "~", "~", false, nullptr, 0, false, false, false,
                                                  true, false, 0, tree, &time_));
            file->setPath("/dev/null", "", true, 0, true, 0, false, false, false, false, "", false);
            KivdtrDirectoryModifier modifier;
            KivdtrFileWriterSettings s = atomicSettings();
            s.atomicLikeSaving = atomic;
            s.destination = destination.get();
            try {
                auto* writer = file->getWriterPtr(&modifier, s, manager_, nullptr, false, nullptr);
                if (!writer->isNullDevice()) {
                    return 11;
                }
                writer->_write("abc", 3, 3, false);
                file->finalizeWriter();
                file->closeWriter(destination.get(), manager_);
            } catch (const KivdException&) {
                return 12;
            }
        }
        return 0;
    });
    EXPECT_EQ(0, result);
    struct stat status {};
    ASSERT_EQ(0, ::lstat("/dev/null", &status));
    EXPECT_TRUE(S_ISCHR(status.st_mode));
}

TEST(KivdtrNoApplicationIODestinationTest, YieldsItsSyntheticFiles) {
    using ::_kiv::driver::transfer::responder::KivdtrNoApplicationIODestination;
    std::unique_ptr<KivdtrNoApplicationIODestination> root(KivdtrNoApplicationIODestination::createInstance("/d", 3, 42));
    EXPECT_TRUE(root->exists(false));
    EXPECT_TRUE(root->isDirectory(false));
    EXPECT_FALSE(root->isFile(false));
    root->resetDirectoryIterator();
    std::vector<std::string> names;
    while (root->hasNext()) {
        std::unique_ptr<::_kiv::_rt::KivFile> next(root->createNext());
        EXPECT_EQ(42u, next->length());
        EXPECT_TRUE(next->isFile(false));
        names.push_back(next->getPath());
    }
    EXPECT_EQ((std::vector<std::string> {"/d/file_nodiskio_0", "/d/file_nodiskio_1", "/d/file_nodiskio_2"}), names);
    EXPECT_THROW(root->createNext(), ::luzo::_rt::LuzoIllegalStateException);
    root->resetDirectoryIterator();
    root->abortDirectoryIterator();
    EXPECT_FALSE(root->hasNext());
    std::unique_ptr<KivdtrNoApplicationIODestination> file(KivdtrNoApplicationIODestination::createInstance("/f", 0, 0));
    EXPECT_TRUE(file->isFile(false));
    EXPECT_TRUE(file->isEmpty());
    std::unique_ptr<KivdtrNoApplicationIODestination> clone(root->createClone());
    EXPECT_TRUE(clone->isDirectory(false));
}

}  // namespace
