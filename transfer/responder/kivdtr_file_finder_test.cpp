/*
 * Drives the destination walk over real directories, one perform() call at a time, and checks
 * which entries it offers, under which names and in what order. The fixture's setUp() negotiates
 * the client options, brings a manager through setup and loading, and hands it with the queue to
 * the finder. From there walk() steps the finder, drains the queue and completes the entries with
 * the manager, which is what empties the manager's list again. Client options and most directory
 * contents therefore have to stand before setUp() is called; tests that change the disk after it
 * do so to act on a walk already under way.
 */
#include "transfer/responder/kivdtr_file_finder.h"

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "protocol/session/records/kivn_properties.h"
#include "testing/temp_dir.h"
#include "testing/transfer/kivdt_recording_listener.h"
#include "testing/transfer/responder/kivdtr_file_sync_test_support.h"
#include "testing/transfer/responder/kivdtr_test_support.h"
#include "transfer/kivdt_file_map.h"
#include "transfer/responder/kivdtr_manager.h"
#include "transfer/responder/kivdtr_properties.h"
#include "transfer/responder/kivdtr_sync_file.h"
#include "transfer/responder/kivdtr_temporary_leftovers.h"
#include "transfer/session/kivp_session_responder.h"

namespace {

using _kiv::driver::KivdModuleState;
using _kiv::driver::KivdOperationFileQueue;
using _kiv::driver::transfer::KivdtModuleState;
using _kiv::driver::transfer::responder::KivdtrFileFinder;
using _kiv::driver::transfer::responder::KivdtrManager;
using _kiv::driver::transfer::responder::KivdtrSyncFile;
using _kiv::driver::transfer::responder::KivdtrTemporaryLeftovers;
using _kiv::driver::transfer::session::KivpSessionResponder_;
using kivdtr_sync_test::Receiving;

// Members are destroyed in reverse order, so the finder goes before the queue, states and adapter
// declared above it. Each test makes its manager as a local, which is gone before any of them;
// whatever the manager points at must therefore live here or be declared ahead of it in the test.
class KivdtrFileFinderTest : public kiv_testing::TempDirTest {
protected:
    // The directory outside lies beside the destination, not in it, and holds a file that must not
    // turn up in a walk: tests point links at it. Recursion and deletion of extraneous entries are
    // on by default, and the queue is wide enough not to fill unless a test lowers its capacity.
    void SetUp() override {
        adapter.setSessionDriver(&driver);
        destination = tmp.file("D");
        outside = tmp.file("outside");
        ASSERT_EQ(::mkdir(destination.c_str(), 0755), 0);
        ASSERT_EQ(::mkdir(outside.c_str(), 0755), 0);
        write(outside + "/secret");
        client = kivdti_test::pushing();
        client.setSyncEx(true);
        client.setSyncExDeleteExtraneousFromDestination(true);
        client.setCopyInRecursive(true);
        queue.setCapacity(10000);
    }

    // The target is separate from the destination directory, so that a test can name a single
    // file, a pattern or a link instead. Callers wrap the call in ASSERT_NO_FATAL_FAILURE, because
    // a failed ASSERT in here returns only from this helper and the test would run on with a
    // manager half set up.
    void setUp(KivdtrManager& manager, const std::string& target) {
        client.setDestination(target);
        manager.bind(&adapter);
        manager.setDataChunkReceiverState(&states[0]);
        manager.setDataChunkWriterState(&states[1]);
        manager.setFileResponderState(&states[2]);
        manager.setFileFinderState(&finder.getState());
        manager.setFileSyncRequesterState(&states[3]);
        manager.setFileSyncDeleterState(&states[4]);
        manager.setEventListener(&events);
        manager.setOutputListener(&output);
        // The manager is given a bare pointer to this object's driver, so the object is kept in
        // the fixture, where it outlives the test's manager.
        receivings.push_back(std::make_unique<Receiving>(kivdtr_sync_test::VERSION_WITH_MODULE_CONTROL));
        receivings.back()->negotiate(client);
        ASSERT_NE(receivings.back()->driver, nullptr);
        manager.setup(receivings.back()->driver.get(), node, nullptr);
        manager.notifyLoading();
        manager.notifyLoaded();
        finder.setManager(&manager);
        finder.setFileQueueOnWaiting(&queue);
        // Comes last, as the finder's setup throws when there is no destination, and it needs the
        // manager and the queue set just before.
        finder.setup();
    }

    // The stream is a temporary, flushed and closed at the end of the statement, so a walk started
    // on the next line already sees the full length.
    static void write(const std::string& path, const std::string& data = "data") { std::ofstream(path) << data; }

    // Steps the walk to its end, taking every offered entry out of the queue; the specifiers in order.
    std::vector<std::string> walk(KivdtrManager& manager, size_t takeEvery = 1) {
        std::vector<std::string> specifiers;
        uint8_t step = 0;
        // The bound turns a walk that never reports its end into a failed expectation below
        // instead of a hanging test.
        for (int i = 0; i < 10000 && step != 127; ++i) {
            step = finder.perform();
            // With takeEvery at 1 the queue is emptied after each step that left something in it.
            // With any other value it is emptied only when a step returns 17, so entries pile up
            // and the finder meets a queue that is really full.
            if (step == 17 || (takeEvery == 1 && queue.size() != 0)) {
                while (auto* entry = static_cast<KivdtrSyncFile*>(queue.poll())) {
                    specifiers.push_back(entry->getSpecifier());
                    // The specifier is read first, because the entry may be freed once it is
                    // completed and must not be touched after this call.
                    manager.notifySyncFileCompleted(entry, false, 0);
                }
            }
        }
        EXPECT_EQ(step, 127);
        // Takes what the loop left behind: with takeEvery at 0 and a wide queue, that is every
        // entry still waiting when the walk ended.
        while (auto* entry = static_cast<KivdtrSyncFile*>(queue.poll())) {
            specifiers.push_back(entry->getSpecifier());
            manager.notifySyncFileCompleted(entry, false, 0);
        }
        return specifiers;
    }
    // A name that is not in the list yields the list's size, one past the last index. As the left
    // side of a less-than check it then fails, but as the right side it passes, so the presence of
    // the names has to be checked separately.
    static size_t at(const std::vector<std::string>& all, const std::string& one) {
        return static_cast<size_t>(std::find(all.begin(), all.end(), one) - all.begin());
    }

    std::string destination, outside;
    kivdti_test::Node client;
    std::vector<std::unique_ptr<Receiving>> receivings;
    _kiv::node::KivnProperties node;
    kiv_testing::KivdtResponderDouble driver;
    KivpSessionResponder_ adapter {false, false};
    KivdtModuleState states[5];
    kiv_testing::KivdtrRecordingListener events;
    kivdtr_test::RecordingOutputListener output;
    KivdOperationFileQueue queue;
    KivdtrFileFinder finder;
};

TEST_F(KivdtrFileFinderTest, EveryEntryComesBeforeItsDirectoryAndLinksAreNeverWalked) {
    ASSERT_EQ(::mkdir((destination + "/a").c_str(), 0755), 0);
    ASSERT_EQ(::mkdir((destination + "/a/empty").c_str(), 0755), 0);
    write(destination + "/a/x");
    write(destination + "/y");
    ASSERT_EQ(::symlink(outside.c_str(), (destination + "/l").c_str()), 0);
    KivdtrManager manager;
    ASSERT_NO_FATAL_FAILURE(setUp(manager, destination));
    const std::vector<std::string> found = walk(manager);
    std::vector<std::string> sorted = found;
    std::sort(sorted.begin(), sorted.end());
    // Directory specifiers end in a slash. The link to a directory has none, being offered as a
    // link, and nothing behind it is listed. Sorting is needed because the order within one
    // directory is up to the file system.
    EXPECT_EQ(sorted, (std::vector<std::string>{"./a/", "./a/empty/", "./a/x", "./l", "./y"}));
    EXPECT_LT(at(found, "./a/x"), at(found, "./a/"));
    EXPECT_LT(at(found, "./a/empty/"), at(found, "./a/"));
    EXPECT_TRUE(finder.getState().isFinished());
    EXPECT_EQ(manager.getSizeOfSyncFiles(), 0U);
}

TEST_F(KivdtrFileFinderTest, ARunWithoutApplicationIOWalksItsSyntheticFilesInsteadOfTheDisk) {
    write(destination + "/real");
    // Three synthetic files are asked for, numbered 0 to 2 in the expected names; the file really
    // on disk must not be among them.
    client.setNoApplicationIO(true, 3, 42, 0, false, false, false);
    KivdtrManager manager;
    ASSERT_NO_FATAL_FAILURE(setUp(manager, destination));
    ASSERT_TRUE(manager.getProperties().isNoApplicationIO());
    std::vector<std::string> found = walk(manager);
    std::sort(found.begin(), found.end());
    EXPECT_EQ(found, (std::vector<std::string> {"./file_nodiskio_0", "./file_nodiskio_1", "./file_nodiskio_2"}));
}

TEST_F(KivdtrFileFinderTest, ADirectorySwappedForALinkWhileWalkedIsOfferedAsTheLinkAndNotEntered) {
    ASSERT_EQ(::mkdir((destination + "/a").c_str(), 0755), 0);
    write(destination + "/a/x");
    KivdtrManager manager;
    ASSERT_NO_FATAL_FAILURE(setUp(manager, destination));
    // The root counts as depth 1, so depth 2 means that a has been entered but its own end has not
    // been offered yet.
    for (int i = 0; i < 100 && finder.getDepth() < 2; ++i) {
        finder.perform();
    }
    ASSERT_EQ(finder.getDepth(), 2U);
    ASSERT_EQ(::rename((destination + "/a").c_str(), tmp.file("moved").c_str()), 0);
    // The path the walk entered as a directory now names a link. The single result has no trailing
    // slash: neither the directory entry nor the x in it is offered.
    ASSERT_EQ(::symlink(outside.c_str(), (destination + "/a").c_str()), 0);
    EXPECT_EQ(walk(manager), (std::vector<std::string>{"./a"}));
    EXPECT_TRUE(::access((outside + "/secret").c_str(), F_OK) == 0);
}

// Entered through a/b, a swapped for a link to outside before a/b is listed: the walk lists
// nothing of what lies outside, and names none of it.
TEST_F(KivdtrFileFinderTest, ADirectoryOnTheWaySwappedForALinkBeforeTheListingListsNothingOutside) {
    ASSERT_EQ(::mkdir((destination + "/a").c_str(), 0755), 0);
    ASSERT_EQ(::mkdir((destination + "/a/b").c_str(), 0755), 0);
    write(destination + "/a/b/x");
    ASSERT_EQ(::mkdir((outside + "/b").c_str(), 0755), 0);
    write(outside + "/b/only-outside");
    KivdtrManager manager;
    ASSERT_NO_FATAL_FAILURE(setUp(manager, destination));
    // Depth 3 is the root, a and a/b: the innermost directory is entered while none of its entries
    // has been offered.
    for (int i = 0; i < 100 && finder.getDepth() < 3; ++i) {
        finder.perform();
    }
    ASSERT_EQ(finder.getDepth(), 3U);
    ASSERT_EQ(::rename((destination + "/a").c_str(), tmp.file("moved").c_str()), 0);
    // Since outside has a b of its own, the path a/b still opens without an error, but to a
    // directory beyond the tree. An existence check would not notice; the walk has to find out
    // that what it opened is not its own.
    ASSERT_EQ(::symlink(outside.c_str(), (destination + "/a").c_str()), 0);
    for (const std::string& found : walk(manager)) {
        EXPECT_EQ(found.find("only-outside"), std::string::npos) << found;
        EXPECT_EQ(found.find("secret"), std::string::npos) << found;
    }
    EXPECT_TRUE(::access((outside + "/b/only-outside").c_str(), F_OK) == 0);
}

TEST_F(KivdtrFileFinderTest, ASingleFileDestinationIsOfferedOnceByItsName) {
    write(destination + "/only");
    KivdtrManager manager;
    ASSERT_NO_FATAL_FAILURE(setUp(manager, destination + "/only"));
    // The destination is itself the entry here, so the specifier is the bare name, without the
    // leading dot and slash of entries found below a directory.
    EXPECT_EQ(walk(manager), (std::vector<std::string>{"only"}));
}

TEST_F(KivdtrFileFinderTest, AMissingDestinationIsAPatternOverItsParent) {
    write(destination + "/a.txt");
    write(destination + "/b.log");
    ASSERT_EQ(::mkdir((destination + "/c.txt").c_str(), 0755), 0);
    write(destination + "/c.txt/inner.log");
    KivdtrManager manager;
    // No entry has this name, so the parent is walked and the last part serves as the pattern. It
    // lets a.txt and the directory c.txt through and holds back b.log. The walk does go into
    // c.txt, where inner.log fails the same pattern.
    ASSERT_NO_FATAL_FAILURE(setUp(manager, destination + "/*.txt"));
    std::vector<std::string> found = walk(manager);
    std::sort(found.begin(), found.end());
    // Entries below a matching directory are matched by their own names too.
    EXPECT_EQ(found, (std::vector<std::string>{"./a.txt", "./c.txt/"}));
}

TEST_F(KivdtrFileFinderTest, AFullQueueKeepsTheEntryForTheNextStepWithoutLossOrRepeat) {
    for (const char* name : {"p", "q", "r", "s"}) {
        write(destination + "/" + name);
    }
    // Four files against room for one: the finder must hold back an entry it has already taken
    // from the listing and offer it again after the drain. Losing it would shorten the result,
    // listing it anew would repeat a name.
    queue.setCapacity(1);
    KivdtrManager manager;
    ASSERT_NO_FATAL_FAILURE(setUp(manager, destination));
    std::vector<std::string> found = walk(manager, 0);
    std::sort(found.begin(), found.end());
    EXPECT_EQ(found, (std::vector<std::string>{"./p", "./q", "./r", "./s"}));
}

TEST_F(KivdtrFileFinderTest, SkipRulesKeepWhatTheSendingSideWouldNotSend) {
    write(destination + "/empty", "");
    write(destination + "/big", "0123456789");
    write(destination + "/kept");
    ASSERT_EQ(::symlink((destination + "/nowhere").c_str(), (destination + "/dead").c_str()), 0);
    ASSERT_EQ(::mkdir((destination + "/sub").c_str(), 0755), 0);
    write(destination + "/sub/inner");
    // Each option accounts for one absence: the empty file, the dead link, and, without recursion,
    // the directory sub together with its contents.
    client.setNoCopyEmptyFile(true);
    client.setNoDeadSymbolicLink(true);
    client.setCopyInRecursive(false);
    KivdtrManager manager;
    ASSERT_NO_FATAL_FAILURE(setUp(manager, destination));
    std::vector<std::string> found = walk(manager);
    std::sort(found.begin(), found.end());
    EXPECT_EQ(found, (std::vector<std::string>{"./big", "./kept"}));
}

// The copy's own temporary file, met while a writer still writes it, is no extraneous entry: asked
// about, it was deleted under the writer, or took a place under --max-delete. A killed run's
// leftover of the same shape is one.
TEST_F(KivdtrFileFinderTest, ATemporaryFileBeingWrittenIsNotOfferedAndALeftoverIs) {
    // Hidden names are included, so a temporary file missing from the result cannot be put down to
    // its being hidden.
    client.setCopyHidden(true);
    client.setAtomicLikeSaving(true, true, ".", "RAND", 0, 6, "", "", 0, false, false, false);
    KivdtrManager manager;
    ASSERT_NO_FATAL_FAILURE(setUp(manager, destination));
    const KivdtrTemporaryLeftovers::Pattern pattern = manager.getTemporaryNamePattern();
    ASSERT_TRUE(pattern.isRandom());
    // As the writer names it: the name, a dot, and a random run signed for the name.
    const auto temporaryName = [&](const std::string& name) {
        // The run is cut to the length the negotiated pattern asks for; the literal offers 16
        // characters at most.
        const std::string drawn = std::string("aBcDeFgHiJkLmNoP").substr(0, pattern.randomSuffixLength);
        return pattern.prefix + name + "." + KivdtrTemporaryLeftovers::sign(name, drawn);
    };
    const std::string live = temporaryName("a");
    const std::string leftover = temporaryName("b");
    std::string middle;
    // Guards the test itself: if the made-up name were not recognised as a temporary one, the test
    // would say nothing about temporary files.
    ASSERT_TRUE(KivdtrTemporaryLeftovers::split(live, pattern, middle)) << live;
    write(destination + "/x");
    write(destination + "/" + leftover);
    // The descriptor stays open until the walk is over, as it would with a writer at work.
    const int writing = ::open((destination + "/" + live).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    ASSERT_GE(writing, 0);
    // The mark and the open descriptor set this file apart from the leftover, whose name is built
    // by the same steps.
    ASSERT_TRUE(_kiv::driver::transfer::responder::kivdtrMarkTemporaryLive(writing));
    std::vector<std::string> found = walk(manager);
    ::close(writing);
    std::sort(found.begin(), found.end());
    EXPECT_EQ(found, (std::vector<std::string>{"./" + leftover, "./x"}));
}

TEST_F(KivdtrFileFinderTest, WithDirsAndNoRecursionADirectoryIsOfferedAsItselfAndNotEntered) {
    ASSERT_EQ(::mkdir((destination + "/sub").c_str(), 0755), 0);
    ASSERT_EQ(::mkdir((destination + "/sub/deeper").c_str(), 0755), 0);
    write(destination + "/sub/inner");
    write(destination + "/top");
    client.setCopyInRecursive(false);
    // This option makes the difference to plain non-recursion, which drops the directory
    // altogether: sub itself is offered, while inner and deeper are not.
    client.setSyncExDirsNoRecursive(true);
    KivdtrManager manager;
    ASSERT_NO_FATAL_FAILURE(setUp(manager, destination));
    std::vector<std::string> found = walk(manager);
    std::sort(found.begin(), found.end());
    EXPECT_EQ(found, (std::vector<std::string>{"./sub/", "./top"}));
}

TEST_F(KivdtrFileFinderTest, ADestinationNamedByALinkIsWalkedAsItsDirectory) {
    ASSERT_EQ(::mkdir((destination + "/a").c_str(), 0755), 0);
    write(destination + "/a/x");
    const std::string linked = tmp.file("linked");
    // A link named as the destination is followed, unlike one met during the walk, and the
    // specifiers stay relative to the directory it leads to.
    ASSERT_EQ(::symlink(destination.c_str(), linked.c_str()), 0);
    KivdtrManager manager;
    ASSERT_NO_FATAL_FAILURE(setUp(manager, linked));
    std::vector<std::string> found = walk(manager);
    std::sort(found.begin(), found.end());
    EXPECT_EQ(found, (std::vector<std::string>{"./a/", "./a/x"}));
}

TEST_F(KivdtrFileFinderTest, TheWalkWaitsForTheSourceNamesAndEndsAtOnceOnAnAbort) {
    write(destination + "/x");
    KivdtModuleState supplier;
    finder.setStateOnSourceSupplier(&supplier);
    KivdtrManager manager;
    ASSERT_NO_FATAL_FAILURE(setUp(manager, destination));
    // While the supplier is still performing, a step returns without opening anything, which is
    // why the depth stays 0.
    supplier.notifyState(KivdModuleState::PERFORMING);
    EXPECT_EQ(finder.perform(), 0);
    EXPECT_EQ(finder.getDepth(), 0U);
    manager.abort(0xA001);
    // The supplier has still not finished at this point, so the abort has to be looked at before
    // the wait; otherwise the finder would go on waiting.
    EXPECT_EQ(finder.perform(), 254);
    EXPECT_TRUE(finder.getState().isFinished());
}

// The sync modules may take an entry to its end and free it the moment it is queued: it is told
// waiting before that, once, also when a full queue kept it back.
TEST_F(KivdtrFileFinderTest, AnEntryIsToldWaitingOnceAndBeforeItIsQueued) {
    struct QueueAtWaiting : kiv_testing::KivdtrRecordingListener {
        KivdOperationFileQueue* queue = nullptr;
        std::vector<size_t> sizes;
        void syncFileOnWaiting(SyncFileEvent& event) override {
            // Records the queue's size at the moment of the event: an entry that had already been
            // queued would count itself.
            sizes.push_back(queue->size());
            KivdtrRecordingListener::syncFileOnWaiting(event);
        }
    } listener;
    listener.queue = &queue;
    write(destination + "/p");
    write(destination + "/q");
    KivdtrManager manager;
    ASSERT_NO_FATAL_FAILURE(setUp(manager, destination));
    manager.setEventListener(&listener);
    // A queue without room refuses every entry, so the five steps keep retrying the first one. One
    // recorded size shows that a retry does not tell it waiting again.
    queue.setCapacity(0);
    for (int i = 0; i < 5; ++i) {
        finder.perform();
    }
    EXPECT_EQ(listener.sizes, (std::vector<size_t> {0})) << "kept back by the full queue, told once";
    queue.setCapacity(10000);
    std::vector<std::string> found = walk(manager, 0);
    // The first entry is in the queue by the time the second is told, as walk() with 0 does not
    // drain between steps; hence 1 for the second. Had either been queued first, its number would
    // be one higher.
    EXPECT_EQ(listener.sizes, (std::vector<size_t> {0, 1})) << "each told before it joined the queue";
    std::sort(found.begin(), found.end());
    EXPECT_EQ(found, (std::vector<std::string> {"./p", "./q"}));
    manager.setEventListener(&events);
}

// The backups of a run under --backup-dir inside the destination: the directory they make after
// the walk began is not the destination's own entry, and deleting it would back the backups up
// into themselves. One that was there before is walked as any other.
TEST_F(KivdtrFileFinderTest, TheBackupDirectoryTheRunMakesIsNotWalked) {
    write(destination + "/x");
    client.setSyncExRsyncCompatible(true);
    client.setSyncExBackup(true);
    client.setSyncExBackupDirectory("./bk/");
    KivdtrManager manager;
    ASSERT_NO_FATAL_FAILURE(setUp(manager, destination));
    // Made only after setUp(), which is what lets the manager take it for the run's own directory.
    ASSERT_EQ(::mkdir((destination + "/bk").c_str(), 0755), 0);
    write(destination + "/bk/x");
    // The comparison looks past the spelling: a doubled slash and a trailing dot still name the
    // same directory. What lies in it and the destination around it do not count as the backup
    // directory.
    EXPECT_TRUE(manager.isBackupDirectoryOfRun(destination + "//bk/."));
    EXPECT_FALSE(manager.isBackupDirectoryOfRun(destination + "/bk/x"));
    EXPECT_FALSE(manager.isBackupDirectoryOfRun(destination));
    EXPECT_EQ(walk(manager), (std::vector<std::string>{"./x"}));
}

TEST_F(KivdtrFileFinderTest, ABackupDirectoryThatWasThereBeforeTheRunIsWalked) {
    // The same directory made before setUp() gives the opposite result: it is offered like any
    // other, after its contents.
    ASSERT_EQ(::mkdir((destination + "/bk").c_str(), 0755), 0);
    write(destination + "/bk/x");
    client.setSyncExRsyncCompatible(true);
    client.setSyncExBackup(true);
    client.setSyncExBackupDirectory("bk");
    KivdtrManager manager;
    ASSERT_NO_FATAL_FAILURE(setUp(manager, destination));
    EXPECT_FALSE(manager.isBackupDirectoryOfRun(destination + "/bk"));
    std::vector<std::string> found = walk(manager);
    std::sort(found.begin(), found.end());
    EXPECT_EQ(found, (std::vector<std::string>{"./bk/", "./bk/x"}));
}

// Past the system's limit for a whole path nothing can be looked at by its path: the walk names
// such an entry as one it cannot reach, does not enter it, and walks the rest.
TEST_F(KivdtrFileFinderTest, AnEntryPastTheWholePathLimitIsOfferedAsUnreachableAndTheWalkGoesOn) {
    const std::string level(200, 'E');
    // Enough levels that one name more, of at most 255 bytes, reaches the limit.
    const size_t levels = (PATH_MAX - destination.size() - 256 + level.size()) / (level.size() + 1);
    const std::string top = destination + "/" + level;
    std::string reachable = destination;
    for (size_t i = 0; i < levels; ++i) reachable += "/" + level;
    // Chosen so that the whole path comes to exactly PATH_MAX bytes, one too many once the
    // terminating null is counted. With PATH_MAX at 4096 and a destination of 30 bytes there are
    // 19 levels, reachable has 30 + 19 * 201 = 3849 bytes and length is 246, for a total of 3849 +
    // 1 + 246 = 4096.
    const size_t length = PATH_MAX - reachable.size() - 1;
    ASSERT_GE(length, 1U);
    ASSERT_LE(length, 255U);
    const std::string deep(length, 'X');
    int at = ::open(destination.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // Built from handle to handle, since the deepest directory cannot be made by its whole path.
    // The loop runs once more than there are levels, and that last round makes the overlong name.
    for (size_t i = 0; i <= levels && at >= 0; ++i) {
        const std::string name = i < levels ? level : deep;
        ASSERT_EQ(::mkdirat(at, name.c_str(), 0755), 0);
        // The last level within the limit also gets a file f, whose path still fits. It has to be
        // offered although its neighbour cannot be reached.
        if (i == levels - 1) {
            const int file = ::openat(at, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            ASSERT_GE(file, 0);
            ::close(::openat(file, "f", O_WRONLY | O_CREAT | O_CLOEXEC, 0644));
            ::close(file);
        }
        const int next = ::openat(at, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ::close(at);
        at = next;
    }
    // The handle now stands in the overlong directory. The file put there would show up in the
    // result only if the walk had entered it.
    ASSERT_GE(at, 0);
    ::close(::openat(at, "inside", O_WRONLY | O_CREAT | O_CLOEXEC, 0644));
    ::close(at);
    write(destination + "/shallow");
    ASSERT_GE(reachable.size() + 1 + deep.size(), static_cast<size_t>(PATH_MAX));

    KivdtrManager manager;
    ASSERT_NO_FATAL_FAILURE(setUp(manager, destination));
    std::vector<std::string> unreachable;
    std::vector<std::string> found;
    uint8_t step = 0;
    // Ends on 255 as well, so that a failed walk stops here and is reported by the check on the
    // step. The loop stands in for walk() because isUnreachable() must be read before the entry is
    // completed.
    for (int i = 0; i < 10000 && step != 127 && step != 255; ++i) {
        step = finder.perform();
        while (auto* entry = static_cast<KivdtrSyncFile*>(queue.poll())) {
            (entry->isUnreachable() ? unreachable : found).push_back(entry->getSpecifier());
            manager.notifySyncFileCompleted(entry, false, 0);
        }
    }
    EXPECT_EQ(step, 127);
    EXPECT_TRUE(finder.getState().isFinished());
    std::string relative = ".";
    for (size_t i = 0; i < levels; ++i) relative += "/" + level;
    // Though it is a directory, the unreachable entry carries no trailing slash.
    EXPECT_EQ(unreachable, (std::vector<std::string>{relative + "/" + deep}));
    EXPECT_NE(std::find(found.begin(), found.end(), "./shallow"), found.end());
    EXPECT_NE(std::find(found.begin(), found.end(), relative + "/f"), found.end());
    for (const std::string& specifier : found) {
        EXPECT_EQ(specifier.find("inside"), std::string::npos) << specifier;
    }
    // Taken apart by handles: a whole path this deep cannot be removed by the fixture's clean-up.
    const std::function<void(int)> empty = [&](int directory) {
        // fdopendir takes over the descriptor, so closing the listing closes it too and callers
        // must not.
        std::unique_ptr<DIR, int (*)(DIR*)> listing(::fdopendir(directory), ::closedir);
        ASSERT_NE(listing, nullptr);
        std::vector<std::string> names;
        // The names are gathered before anything is removed, so that the directory does not change
        // while it is being read.
        while (const struct dirent* item = ::readdir(listing.get())) {
            const std::string name = item->d_name;
            if (name != "." && name != "..") names.push_back(name);
        }
        for (const std::string& name : names) {
            // Opens only for a real directory; a file or a link fails here and is unlinked as a
            // plain entry below.
            const int child =
                ::openat(::dirfd(listing.get()), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (child >= 0) {
                // The directory has to be emptied first, as removing one that still has entries
                // fails.
                empty(child);
                ::unlinkat(::dirfd(listing.get()), name.c_str(), AT_REMOVEDIR);
            } else {
                ::unlinkat(::dirfd(listing.get()), name.c_str(), 0);
            }
        }
    };
    // The topmost level is still short enough to open by path. It is emptied but left in place for
    // the fixture's clean-up.
    empty(::open(top.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
}

}  // namespace
