/*
 * Drives KivdtiFile entries against real files, links and FIFOs in a temporary directory, checking
 * state changes, resume arithmetic, digest limits, reader handling and the attribute records they
 * build. A typical test gets an entry from a factory, puts it into a state through updateState or
 * setResume and reads the outcome back through the getters. The attribute tests build two entries
 * over one path by different routes and compare the resulting bytes. Entries are reference
 * counted, so the smart pointer here drops a hold, and the last test follows that count through
 * KivdtiWorkingFileMap and a second thread. Promises order the threads where sequence matters; the
 * completion test lets them race.
 */
#include "transfer/initiator/kivdti_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <ctime>
#include <filesystem>
#include <future>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "foundation/rt/exceptions.h"
#include "protocol/session/records/kivd_exception.h"
#include "runtime/kiv_file.h"
#include "testing/kivp_log_capture.h"
#include "testing/temp_dir.h"
#include "transfer/initiator/kivdti_working_file_map.h"
#include "transfer/kivdt_file_reader.h"

namespace {

using _kiv::_rt::KivFile;
using _kiv::driver::KivdException;
using _kiv::driver::transfer::KivdtFile;
using _kiv::driver::transfer::KivdtFileReader;
using _kiv::driver::transfer::initiator::KivdtiDirectory;
using _kiv::driver::transfer::initiator::KivdtiFile;
using _kiv::driver::transfer::initiator::KivdtiWorkingFileMap;

// Releases the creator's hold when the test lets go of the entry.
struct Releaser {
    // Calls release() and not delete, because another thread or container may still hold the
    // entry; the object goes away with its last hold.
    void operator()(KivdtiFile* file) const { file->release(); }
};
using EntryPtr = std::unique_ptr<KivdtiFile, Releaser>;

// The local KivFile is destroyed on return, so the entry has to carry its own copy of what it
// needs from it. The path need not exist: a missing file shows up later, when a reader is opened.
EntryPtr makeEntry(const std::string& path, unsigned int sequence = 1) {
    std::unique_ptr<KivFile> file(KivFile::createInstance(path));
    return EntryPtr(KivdtiFile::createInstance(file.get(), sequence, "spec", "", false, true, false, false, false,
                                               false, 0, false, false, false));
}

// Fixes the long positional argument list so that tests vary just the resume seek and the created
// flag. created may be null when the caller does not care whether this call made the reader.
KivdtFileReader* openReader(KivdtiFile& entry, bool seekToResume, bool* created) {
    return entry.getReaderPtr(false, 0, 0, 0, false, 0, 0, 0, false, -1, false, false, false, false, false, nullptr,
                              0, 0, nullptr, seekToResume, created);
}

class KivdtiFileTest : public kiv_testing::TempDirTest {
protected:
    // One of each kind of entry a walk lists: a file, a directory, a link to the file, a dangling
    // link and a FIFO.
    struct Kinds {
        std::string file, dir, link, dangling, fifo;
    };
    Kinds makeEveryKind() {
        const Kinds kinds {tmp.file("f"), tmp.file("d"), tmp.file("l"), tmp.file("dangling"), tmp.file("fifo")};
        for (const std::string* path : {&kinds.file, &kinds.dir, &kinds.link, &kinds.dangling, &kinds.fifo}) {
            remake(kinds, *path);
        }
        return kinds;
    }
    // Makes the entry at path again as makeEveryKind made it.
    void remake(const Kinds& kinds, const std::string& path) {
        // Compares path with the five names in kinds, and a path outside them does nothing. The
        // caller must have cleared the path first, since mkdir, symlink and mkfifo fail on an
        // existing name.
        if (path == kinds.file) {
            tmp.write("f", "content");
        } else if (path == kinds.dir) {
            ASSERT_EQ(0, ::mkdir(path.c_str(), 0750));
        } else if (path == kinds.link) {
            ASSERT_EQ(0, ::symlink(kinds.file.c_str(), path.c_str()));
        } else if (path == kinds.dangling) {
            // The target is relative, so it resolves beside the link, where no entry called
            // "missing" is made.
            ASSERT_EQ(0, ::symlink("missing", path.c_str()));
        } else if (path == kinds.fifo) {
            ASSERT_EQ(0, ::mkfifo(path.c_str(), 0640));
        }
    }
    // A file object as the finder leaves it: its status held, and asked once while it was judged.
    static std::unique_ptr<KivFile> listedFile(const std::string& path) {
        std::unique_ptr<KivFile> local(KivFile::createInstance(path));
        // Holding has to come before the question, so that the answer to isDirectory is kept. Its
        // return value is dropped because the call is made for that effect.
        local->holdStatus();
        local->isDirectory(false);
        return local;
    }
    // Builds the string from pointer and length, since the record is binary and may contain zero
    // bytes that would cut a C string short. Load the attributes before calling this.
    static std::string attributeBytes(const KivdtiFile& entry) {
        return std::string(reinterpret_cast<const char*>(entry.getFileAttributesPtr()), entry.getFileAttributesLength());
    }
};

// Uses both forms of updateState. The one taking a reason stores the state as given, which lets a
// row start anywhere; the one without a reason applies the transition rule under test.
TEST_F(KivdtiFileTest, StateRuleCompletesOnceAndNeverMovesBack) {
    const std::string path = tmp.write("a", "x");
    constexpr uint8_t R = KivdtiFile::STATE_READ_FINISHED_;
    constexpr uint8_t S = KivdtiFile::STATE_SUPPLY_FINISHED_;
    constexpr uint8_t W = KivdtiFile::STATE_WFIN_RECEIVED_;
    constexpr uint8_t C = KivdtiFile::STATE_COMPLETED_;
    constexpr uint8_t READING = KivdtiFile::STATE_READING_;
    struct Case {
        uint8_t from;
        uint8_t update;
        uint8_t expected;
    };
    // Completion needs both supply-finished and write-finish, in either order. From R, an update S
    // gives S and then W gives C; equally, W gives W and then S gives C. One of the two alone,
    // even repeated, does not complete the entry.
    const Case cases[] = {
        {KivdtiFile::STATE_ACCEPTED_, READING, READING},
        {READING, R, R},
        {R, READING, R},  // reading after read-finished
        {S, READING, S},
        {W, READING, W},
        {S, R, S},  // read-finished after supply-finished
        {W, R, W},
        {R, S, S},
        {W, S, C},  // supply-finished on write-finish
        {S, W, C},  // write-finish on supply-finished
        {R, W, W},
        {W, W, W},  // write-finish twice
        // A finished or refused entry keeps its state against late progress notifications.
        {C, READING, C},
        {C, R, C},
        {C, S, C},
        {C, W, C},
        {KivdtiFile::STATE_REJECTED_, READING, KivdtiFile::STATE_REJECTED_},
        {KivdtiFile::STATE_ERROR_, R, KivdtiFile::STATE_ERROR_},
        {KivdtiFile::STATE_REJECTED_, S, KivdtiFile::STATE_REJECTED_},
        // Anything else is stored as given.
        {C, KivdtiFile::STATE_ERROR_, KivdtiFile::STATE_ERROR_},
        {KivdtiFile::STATE_WAITING_, KivdtiFile::STATE_PRE_CONFIRMING_, KivdtiFile::STATE_PRE_CONFIRMING_},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.from) + " <- " + std::to_string(c.update));
        EntryPtr entry = makeEntry(path);
        entry->updateState(c.from, 0, nullptr);
        // A marker value, so that a call which left previous unwritten would show up in the
        // comparison with c.from.
        uint8_t previous = 0xEE;
        EXPECT_EQ(entry->updateState(c.update, &previous), c.expected);
        EXPECT_EQ(previous, c.from);
        EXPECT_EQ(entry->getState(), c.expected);
    }

    // Write-finish twice: 126 both times, and no call reports a completion.
    EntryPtr twice = makeEntry(path);
    twice->updateState(R, 0, nullptr);
    uint8_t previous = 0;
    EXPECT_EQ(twice->updateState(W, &previous), W);
    EXPECT_EQ(twice->updateState(W, &previous), W);
    EXPECT_EQ(previous, W);

    // The reason variant sets both with no rule.
    EntryPtr reasoned = makeEntry(path);
    reasoned->updateState(W, 0, nullptr);
    EXPECT_EQ(reasoned->updateState(KivdtiFile::STATE_REJECTED_, 0x2C0A, &previous), KivdtiFile::STATE_REJECTED_);
    EXPECT_EQ(previous, W);
    EXPECT_EQ(reasoned->getReason(), 0x2C0A);
}

// Starts from read-finished and lets the two finishing notifications race. If the supplier wins,
// it moves R to S and counts nothing, then the receiver moves S to C and counts one; the other
// order mirrors this. Were reading and storing the state not one atomic step, both threads could
// start from R and neither would complete. Many rounds vary the interleaving.
TEST_F(KivdtiFileTest, RacedFinishingNotificationsCompleteExactlyOnce) {
    const std::string path = tmp.write("a", "x");
    for (int round = 0; round < 200; round++) {
        EntryPtr entry = makeEntry(path);
        entry->updateState(KivdtiFile::STATE_READ_FINISHED_, 0, nullptr);
        std::atomic<int> completions {0};
        auto finish = [&](uint8_t state) {
            uint8_t previous = 0;
            // The returned state is not enough: an update on an already completed entry returns
            // COMPLETED too. Checking previous singles out the call that made the transition.
            if (entry->updateState(state, &previous) == KivdtiFile::STATE_COMPLETED_ &&
                previous != KivdtiFile::STATE_COMPLETED_) {
                completions++;
            }
        };
        std::thread supplier(finish, KivdtiFile::STATE_SUPPLY_FINISHED_);
        std::thread receiver(finish, KivdtiFile::STATE_WFIN_RECEIVED_);
        // Both threads must be joined before the count is read, and before entry and completions,
        // which they use by reference, go out of scope.
        supplier.join();
        receiver.join();
        ASSERT_EQ(completions.load(), 1);
        ASSERT_EQ(entry->getState(), KivdtiFile::STATE_COMPLETED_);
    }
}

TEST_F(KivdtiFileTest, ResumePositionAndAmountsToSend) {
    const std::string path = tmp.write("data", std::string(1000, 'd'));
    EntryPtr entry = makeEntry(path);
    ASSERT_EQ(entry->getFileSize(), 1000U);

    // The position may equal the file size but not exceed it. With 1000 bytes, 1000 is accepted
    // and 1001 throws, and the refused call changes neither the position nor the skip-head flag.
    entry->setResume(1000, false);  // the whole size is a valid position
    EXPECT_EQ(entry->getResumePosition(), 1000U);
    EXPECT_THROW(entry->setResume(1001, true), luzo::_rt::LuzoIllegalArgumentException);
    EXPECT_EQ(entry->getResumePosition(), 1000U);
    EXPECT_FALSE(entry->isSkipHead());

    // Without skip-head the head is sent again.
    entry->setResume(400, false);
    EXPECT_TRUE(entry->hasResumePosition());
    EXPECT_EQ(entry->getActualAmountToSend(), 1000U);

    // Skipping the head leaves 1000 - 400 = 600 bytes to send. Adding 100 leaves 500; adding 700
    // is then cut to those 500, and a further 700 adds 0. The return value is the amount really
    // counted, so the sum cannot pass 600.
    entry->setResume(400, true);
    EXPECT_EQ(entry->getActualAmountToSend(), 600U);
    EXPECT_EQ(entry->getAmountSentRemaining(), 600U);
    EXPECT_EQ(entry->addAmountSentInFileSize(100), 100U);
    EXPECT_EQ(entry->getAmountSentRemaining(), 500U);
    EXPECT_EQ(entry->addAmountSentInFileSize(700), 500U);
    EXPECT_EQ(entry->addAmountSentInFileSize(700), 0U);
    EXPECT_EQ(entry->getAmountSentRemaining(), 0U);

    // A new entry has nothing counted yet, so the cap is met on the very first call: 700 is cut to
    // 600.
    EntryPtr fresh = makeEntry(path);
    fresh->setResume(400, true);
    EXPECT_EQ(fresh->addAmountSentInFileSize(700), 600U);
    EXPECT_EQ(fresh->addAmountSentInFileSize(1), 0U);
    // Position 0 means no resume, so setting it takes back an earlier position.
    fresh->setResume(0, false);
    EXPECT_FALSE(fresh->hasResumePosition());
}

TEST_F(KivdtiFileTest, DigestIsBoundedAndKindsAreDerived) {
    EntryPtr entry = makeEntry(tmp.write("a", "x"));
    // One byte more than the 256 a digest may have. The refused call must leave no trace, so the
    // algorithm stays 0 and not 3. The bytes count upward, so finding 255 at index 255 shows that
    // the last permitted byte was kept.
    unsigned char digest[257];
    for (int i = 0; i < 257; i++) {
        digest[i] = static_cast<unsigned char>(i);
    }
    EXPECT_THROW(entry->setDigest(digest, 257, 3), luzo::_rt::LuzoIllegalArgumentException);
    EXPECT_FALSE(entry->hasDigest());
    EXPECT_EQ(entry->getDigestAlgorithm(), 0);
    entry->setDigest(digest, 256, 3);
    EXPECT_TRUE(entry->hasDigest());
    EXPECT_EQ(entry->getDigestLength(), 256);
    EXPECT_EQ(entry->getDigestPtr()[255], 255);
    EXPECT_EQ(entry->getDigestAlgorithm(), 3);

    struct Case {
        bool directory, link, device, special;
        bool regular, directoryNonReferent;
    };
    // A link to a directory, with both flags set, counts neither as a regular file nor as a
    // directory proper.
    const Case cases[] = {{false, false, false, false, true, false}, {true, false, false, false, false, true},
                          {true, true, false, false, false, false},  {false, false, true, false, false, false},
                          {false, false, false, true, false, false}};
    std::unique_ptr<KivFile> file(KivFile::createInstance(tmp.file("a")));
    for (const Case& c : cases) {
        // The same regular file backs all these entries, so the derived kind can come from the
        // flags passed in and not from what is on disk.
        EntryPtr kind(KivdtiFile::createInstance(file.get(), 2, "a", "", false, false, c.directory, c.link, c.device,
                                                 c.special, 0, false, false, false));
        EXPECT_EQ(kind->isToPerformAsRegularFile(), c.regular);
        EXPECT_EQ(kind->isToPerformAsDirectoryNonReferent(), c.directoryNonReferent);
    }
}

TEST_F(KivdtiFileTest, ReaderIsCreatedOnceAndSeeksToTheResumePosition) {
    const std::string path = tmp.write("data", std::string(1000, 'r'));
    EntryPtr entry = makeEntry(path);
    entry->setResume(400, true);
    bool created = false;
    KivdtFileReader* first = openReader(*entry, true, &created);
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(created);
    EXPECT_EQ(first->offset(), 400U);
    // Reset so that the true left by the first call cannot be mistaken for the outcome of the
    // second, which has to return the existing reader.
    created = false;
    EXPECT_EQ(openReader(*entry, true, &created), first);
    EXPECT_FALSE(created);
    entry->closeReader();
    EXPECT_FALSE(entry->hasReader());
    // Closing again with no reader open must be harmless.
    entry->closeReader();

    // Creating the entry succeeds although nothing stands at the path; opening the reader is what
    // fails. The failure carries reason 0 with the underlying error as its cause, and leaves the
    // entry without a reader.
    EntryPtr gone = makeEntry(tmp.file("missing"));
    created = false;
    try {
        openReader(*gone, false, &created);
        FAIL() << "opening a missing file succeeded";
    } catch (const KivdException& e) {
        EXPECT_EQ(e.getReason(), 0);
        EXPECT_TRUE(e.hasCause());
    }
    EXPECT_FALSE(created);
    EXPECT_FALSE(gone->hasReader());
}

TEST_F(KivdtiFileTest, ReadingCountRefusesRefusedEntriesAndAbortsTheirReading) {
    const std::string path = tmp.write("data", "abc");
    kiv_testing::KivpLogCapture log;
    LUZOLogEnableVerbose();
    // The level is remembered because it is changed for the log messages checked below and put
    // back at the end.
    const uint8_t verboseLevel = LUZOLogGetVerboseLevel();
    LUZOLogSetVerboseLevel(LUZO_LOG_LEVEL_TRACE);
    EntryPtr entry = makeEntry(path);
    bool abort = false;
    entry->checkAbortReading(abort);
    EXPECT_FALSE(abort);  // no reader yet

    entry->readingStarted();
    EXPECT_EQ(entry->getReadingCount(), 1);
    EXPECT_TRUE(log.contains("readingCount++ : 1"));
    openReader(*entry, false, nullptr);
    entry->checkAbortReading(abort);
    EXPECT_FALSE(abort);

    // Once the entry is rejected, readingStarted throws before counting, so the count stays at 1
    // for the reader that began earlier. That reader learns of the refusal through
    // checkAbortReading, which now sets abort.
    entry->updateState(KivdtiFile::STATE_REJECTED_, 0x2C0A, nullptr);
    EXPECT_THROW(entry->readingStarted(), KivdException);
    EXPECT_EQ(entry->getReadingCount(), 1);
    entry->checkAbortReading(abort);
    EXPECT_TRUE(abort);
    entry->updateState(KivdtiFile::STATE_ERROR_, 0xA001, nullptr);
    EXPECT_THROW(entry->readingStarted(), KivdException);

    // The wait ends once the other reader is done.
    std::promise<void> waiting;
    // Ends the one reading counted above, taking the count from 1 to 0. The promise lets the
    // thread go just before the main thread starts to wait, so the wait may block or may find the
    // count already 0; both must return.
    std::thread reader([&] {
        waiting.get_future().wait();
        entry->readingEnded();
    });
    waiting.set_value();
    entry->waitForNoReadingReference();
    reader.join();
    EXPECT_EQ(entry->getReadingCount(), 0);
    EXPECT_TRUE(log.contains("readingCount-- : 0"));
    EXPECT_TRUE(log.contains("readingCount wait : 0"));
    LUZOLogSetVerboseLevel(verboseLevel);
    LUZOLogDisableVerbose();
}

TEST_F(KivdtiFileTest, DirectoriesAreOwnedAndCarryTheirAttributes) {
    const std::string dir = tmp.file("dir");
    ASSERT_EQ(::mkdir(dir.c_str(), 0750), 0);
    const std::string link = tmp.file("dirlink");
    ASSERT_EQ(::symlink(dir.c_str(), link.c_str()), 0);

    EntryPtr entry = makeEntry(tmp.write("dir/f", "x"));
    // Kept as a raw pointer because addDirectory hands ownership to the entry; deleting it here as
    // well would free it twice. It stays usable as long as the entry lives.
    KivdtiDirectory* inner = KivdtiDirectory::createInstance(dir, "dir", true);
    inner->readFileAttributes();
    EXPECT_GT(inner->getFileAttributesLength(), 0U);
    EXPECT_NE(inner->getFileAttributesPtr(), nullptr);
    entry->addDirectory(inner);
    EXPECT_EQ(entry->getNumberOfDirectories(), 1U);
    EXPECT_EQ(entry->getDirectory(0), inner);
    EXPECT_EQ(entry->getDirectory(0)->getRelative(), "dir");
    EXPECT_THROW(entry->getDirectory(1), std::out_of_range);

    // Followed, the link reads as the directory; not followed, as the link itself.
    std::unique_ptr<KivdtiDirectory> followed(KivdtiDirectory::createInstance(link, "dirlink", false));
    // The last argument decides whether a link is kept as itself (true) or followed (false).
    std::unique_ptr<KivdtiDirectory> kept(KivdtiDirectory::createInstance(link, "dirlink", true));
    followed->readFileAttributes();
    kept->readFileAttributes();
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(followed->getFileAttributesPtr()),
                          followed->getFileAttributesLength()),
              std::string(reinterpret_cast<const char*>(inner->getFileAttributesPtr()),
                          inner->getFileAttributesLength()));
    EXPECT_NE(std::string(reinterpret_cast<const char*>(kept->getFileAttributesPtr()), kept->getFileAttributesLength()),
              std::string(reinterpret_cast<const char*>(inner->getFileAttributesPtr()),
                          inner->getFileAttributesLength()));

    // The clone is a separate object that the caller must free. It already has the attributes read
    // by inner, with no read of its own.
    std::unique_ptr<KivdtiDirectory> clone(inner->createClone());
    EXPECT_EQ(clone->getPath(), inner->getPath());
    EXPECT_EQ(clone->getRelative(), "dir");
    EXPECT_EQ(clone->getFileAttributesLength(), inner->getFileAttributesLength());

    // Creating a directory object does not require the path to exist; reading its attributes does.
    std::unique_ptr<KivdtiDirectory> missing(KivdtiDirectory::createInstance(tmp.file("none"), "none", true));
    EXPECT_THROW(missing->readFileAttributes(), KivdException);
}

// The record a request carries, built from the status the finder held, is the one read by path at
// request time for every kind of entry and every set of flags the requests ask for.
TEST_F(KivdtiFileTest, AttributesFromTheListedStatusAreTheOnesReadByPath) {
    using A = ::luzo::io::LuzoFileAttributes;
    const Kinds kinds = makeEveryKind();
    const std::string& file = kinds.file;
    const std::string& link = kinds.link;
    struct Case {
        std::string path;
        bool asLink;
        bool listed;  // whether the listing's status serves (a dangling link followed is read by path)
    };
    const std::vector<Case> cases = {
        {file, false, true},          {kinds.dir, false, true},       {link, false, true},
        {link, true, true},           {kinds.dangling, true, true},   {kinds.dangling, false, false},
        {kinds.fifo, false, true},    {"/dev/null", false, true},
    };
    // The file object dies when the lambda returns, so a listed status must have passed into the
    // entry during creation. With held false there is none to pass, and the entry serves as the
    // by-path reference.
    const auto entryOver = [](const std::string& path, bool asLink, bool held) {
        std::unique_ptr<KivFile> local(held ? listedFile(path) : std::unique_ptr<KivFile>(KivFile::createInstance(path)));
        return EntryPtr(KivdtiFile::createInstance(local.get(), 1, "spec", "", false, true, false, asLink, false,
                                                   false, 0, false, false, false));
    };
    for (const Case& c : cases) {
        for (const uint32_t flags : {0u, A::FLAG_DEVICE, A::FLAG_OWNER_NAME | A::FLAG_GROUP_NAME}) {
            SCOPED_TRACE(c.path + (c.asLink ? " as link" : "") + " flags " + std::to_string(flags));
            EntryPtr listed = entryOver(c.path, c.asLink, true);
            EntryPtr byPath = entryOver(c.path, c.asLink, false);
            EXPECT_EQ(c.listed, listed->hasListedStatus());
            EXPECT_FALSE(byPath->hasListedStatus());
            listed->loadListedFileAttributes(flags);
            byPath->readFileAttributes(flags);
            EXPECT_EQ(listed->getFileSize(), byPath->getFileSize());
            EXPECT_EQ(listed->getFileAttributesType(), byPath->getFileAttributesType());
            EXPECT_EQ(attributeBytes(*listed), attributeBytes(*byPath));
            EXPECT_EQ(listed->isDereferenceSymlink(), byPath->isDereferenceSymlink());
            EXPECT_EQ(listed->isListedSymlink(), byPath->isListedSymlink());
        }
    }
    // The record names the target the finder sent, whatever stands at the path by then.
    EntryPtr listedLink = entryOver(link, true, true);
    EntryPtr listedFile = entryOver(file, false, true);
    ASSERT_EQ(0, ::unlink(link.c_str()));
    ASSERT_EQ(0, ::rename(file.c_str(), link.c_str()));
    ASSERT_EQ(0, ::symlink("elsewhere", file.c_str()));
    EXPECT_TRUE(listedLink->isListedSymlink());
    EXPECT_FALSE(listedFile->isListedSymlink());
}

// The walk hands a listed entry's file object over to the entry it makes instead of copying it:
// the entry must come out as a copy does, and then ask the file system afresh as a copy does,
// whatever the listing held.
TEST_F(KivdtiFileTest, AnEntryThatTakesTheListedFileOverIsTheEntryACopyMakes) {
    using A = ::luzo::io::LuzoFileAttributes;
    const Kinds kinds = makeEveryKind();
    // A link's access time moves when it is read, so the entry loaded second could see a later
    // second than the first: an access time ahead of the change time is one the kernel keeps.
    for (const std::string* path : {&kinds.file, &kinds.dir, &kinds.link, &kinds.dangling, &kinds.fifo}) {
        // UTIME_OMIT leaves the modification time alone. AT_SYMLINK_NOFOLLOW sets the time of the
        // link itself; without it the call would fail on the dangling link, which has no target.
        const timespec times[2] = {{::time(nullptr) + 3600, 0}, {0, UTIME_OMIT}};
        ASSERT_EQ(0, ::utimensat(AT_FDCWD, path->c_str(), times, AT_SYMLINK_NOFOLLOW)) << *path;
    }
    struct Case {
        std::string path;
        bool asLink;
        bool replaceable;  // the test may put a file of its own at the path afterwards
    };
    const std::vector<Case> cases = {
        {kinds.file, false, true},     {kinds.dir, false, true},      {kinds.link, false, true},
        {kinds.link, true, true},      {kinds.dangling, true, true},  {kinds.dangling, false, true},
        {kinds.fifo, false, true},     {"/dev/null", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path + (c.asLink ? " as link" : ""));
        // Two separate file objects are needed because taking one over empties it.
        std::unique_ptr<KivFile> copied = listedFile(c.path);
        std::unique_ptr<KivFile> taken = listedFile(c.path);
        EntryPtr copy(KivdtiFile::createInstance(copied.get(), 1, "spec", "", false, true, false, c.asLink, false,
                                                 false, 0, false, false, false));
        // The trailing true asks for the takeover. The entry takes the contents and leaves an
        // insubstantial shell, which the caller's unique_ptr still owns, while the copied file
        // object stays substantial.
        EntryPtr take(KivdtiFile::createInstance(taken.get(), 2, "spec", "", false, true, false, c.asLink, false,
                                                 false, 0, false, false, false, true));
        EXPECT_TRUE(copied->isSubstantial());
        EXPECT_FALSE(taken->isSubstantial());
        EXPECT_EQ(c.path, take->getPath());
        EXPECT_EQ(copy->getFileSize(), take->getFileSize());
        EXPECT_EQ(copy->hasListedStatus(), take->hasListedStatus());
        EXPECT_EQ(copy->isDereferenceSymlink(), take->isDereferenceSymlink());
        EXPECT_EQ(copy->isListedSymlink(), take->isListedSymlink());
        for (const uint32_t flags : {0u, A::FLAG_DEVICE, A::FLAG_OWNER_NAME | A::FLAG_GROUP_NAME}) {
            copy->loadListedFileAttributes(flags);
            take->loadListedFileAttributes(flags);
            EXPECT_EQ(copy->getFileAttributesType(), take->getFileAttributesType()) << flags;
            EXPECT_EQ(attributeBytes(*copy), attributeBytes(*take)) << flags;
        }
        // Replacing means deleting what is at the path, which must not happen to /dev/null.
        if (!c.replaceable) {
            continue;
        }
        // Something else stands at the path now: the status the listing held is not the answer.
        std::filesystem::remove_all(c.path);
        // remove_all deletes a link and not its target, so the file behind it survives for later
        // rows. The removal has to come first: writing through a link would land in the target,
        // and opening a FIFO for writing waits for a reader. The name after the last slash is used
        // because tmp.write works within the temporary directory.
        tmp.write(c.path.substr(c.path.rfind('/') + 1), "new");
        // These questions go to the file system and must describe the new file, whose content
        // "new" is 3 bytes long, whatever kind was listed before.
        for (const KivdtiFile* entry : {copy.get(), take.get()}) {
            EXPECT_TRUE(entry->isFile(false));
            EXPECT_FALSE(entry->isSymlink());
            EXPECT_FALSE(entry->isDirectory(false));
            EXPECT_EQ(3u, entry->length());
        }
        // What the listing saw still goes out, for both alike.
        EXPECT_EQ(copy->isListedSymlink(), take->isListedSymlink());
        copy->loadListedFileAttributes(0);
        take->loadListedFileAttributes(0);
        EXPECT_EQ(attributeBytes(*copy), attributeBytes(*take));
        // Put back for the next row.
        std::filesystem::remove_all(c.path);
        // A failed ASSERT inside remake returns from remake alone, so this wrapper is needed to
        // stop the test before the next row runs on a missing entry.
        ASSERT_NO_FATAL_FAILURE(remake(kinds, c.path));
    }
}

// An entry that tells when it is destroyed.
class ProbeEntry : public KivdtiFile {
public:
    // Keeps a reference to destroyed, so the flag must outlive the entry. Sequence 9 and the
    // specifier "probe" are read back later to show that the entry is still valid.
    ProbeEntry(KivFile* file, std::atomic<bool>& destroyed)
        : KivdtiFile(file, 9, "probe", "", false, true, false, false, false, false, 0, false, false, false),
          destroyed_(destroyed) {}
    ~ProbeEntry() override { destroyed_ = true; }

private:
    std::atomic<bool>& destroyed_;
};

// Plays two holders against each other: the map gives up its hold first, either by being destroyed
// or by removal and an explicit release, while a second thread keeps one. The entry must survive
// that and be deleted by the thread's release.
TEST_F(KivdtiFileTest, LastReleaseDestroysAnEntryAnotherThreadStillHolds) {
    std::unique_ptr<KivFile> file(KivFile::createInstance(tmp.write("probe", std::string(50, 'p'))));
    for (bool byDestruction : {false, true}) {
        SCOPED_TRACE(byDestruction ? "map destroyed" : "entry removed and released");
        std::atomic<bool> destroyed {false};
        KivdtiFile* entry = new ProbeEntry(file.get(), destroyed);
        auto map = std::make_unique<KivdtiWorkingFileMap>();
        map->setCapacity(1000);
        // The creator's hold passes to the map here, so the test does not release the entry itself
        // unless it first takes it out again.
        ASSERT_TRUE(map->put(entry->getSequence(), entry, nullptr));

        std::promise<void> held;
        std::promise<void> letGo;
        std::shared_future<void> letGoFuture = letGo.get_future().share();
        // Starts as true, the failing value, so the check at the end passes only if the thread
        // really recorded that the entry was still alive.
        std::atomic<bool> destroyedBeforeRelease {true};
        std::atomic<bool> releaseDeleted {false};
        std::thread generator([&] {
            // The hold must be taken before held is signalled. In the other order the main thread
            // could drop the last hold while this thread was about to retain a deleted entry.
            entry->retain();
            held.set_value();
            letGoFuture.wait();
            // Still valid: the manager's hold is gone but this one is not.
            EXPECT_EQ(entry->getSequence(), 9U);
            EXPECT_EQ(entry->getSpecifier(), "probe");
            destroyedBeforeRelease = destroyed.load();
            releaseDeleted = entry->release();
        });
        held.get_future().wait();
        if (byDestruction) {
            map.reset();
        } else {
            // Removal returns the entry with the map's hold still on it, so the caller has to
            // release it. That release returns false because the thread's hold keeps the entry
            // from being deleted.
            ASSERT_EQ(map->remove(entry->getSequence()), entry);
            EXPECT_FALSE(entry->release());
        }
        EXPECT_FALSE(destroyed.load());
        letGo.set_value();
        // After the join the thread's results are final. Its release returned true, meaning that
        // this call deleted the entry, and the probe's destructor has run.
        generator.join();
        EXPECT_FALSE(destroyedBeforeRelease.load());
        EXPECT_TRUE(releaseDeleted.load());
        EXPECT_TRUE(destroyed.load());
    }
}

}  // namespace
