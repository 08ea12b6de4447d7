/*
 * Runs the deleter against real files, directories and links in a temporary directory and checks,
 * entry by entry, the result line on the output listener and what is left on disk. Outside the
 * turn test everything happens on one thread: calling notifyFileSyncResponse stands for the
 * receiving side, and calling perform() for the deletion thread, so a queued entry goes only when
 * a test steps the deleter. Options are set on the client first, because setUp() negotiates with
 * it and sets the deleter up from that. The requester is no more than a state that tests move to
 * FINISHED by hand, and the deleter does not end before that.
 */
#include "transfer/responder/kivdtr_file_sync_deleter.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <fstream>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "protocol/session/records/kivd_document_root.h"
#include "protocol/session/records/kivd_exception.h"
#include "protocol/session/records/kivn_properties.h"
#include "runtime/kiv_file.h"
#include "testing/kiv_scoped_environment.h"
#include "testing/temp_dir.h"
#include "testing/transfer/initiator/kivdti_test_support.h"
#include "testing/transfer/kivdt_recording_listener.h"
#include "testing/transfer/kivdt_transfer_doubles.h"
#include "testing/transfer/responder/kivdtr_file_sync_test_support.h"
#include "testing/transfer/responder/kivdtr_test_support.h"
#include "transfer/kivdt_file_map.h"
#include "transfer/responder/kivdtr_manager.h"
#include "transfer/responder/kivdtr_sync_file.h"
#include "transfer/session/kivp_session_responder.h"

namespace {

using _kiv::driver::KivdDocumentRoot;
using _kiv::driver::KivdModuleState;
using _kiv::driver::transfer::KivdtModuleState;
using _kiv::driver::transfer::responder::KivdtrFileSyncDeleter;
using _kiv::driver::transfer::responder::KivdtrManager;
using _kiv::driver::transfer::responder::KivdtrSyncFile;
using _kiv::driver::transfer::session::KivdtSessionDriver;
using _kiv::driver::transfer::session::KivpSessionResponder_;
using kivdti_test::Node;

using kivdtr_sync_test::HomeManager;
using kivdtr_sync_test::Receiving;
using kivdtr_sync_test::RefusingManager;
using kivdtr_sync_test::VERSION_1_0;
using kivdtr_sync_test::VERSION_WITH_MODULE_CONTROL;

// The manager is a local of each test, since its type and home differ from test to test;
// everything it is bound to lives here and so outlasts it.
class KivdtrFileSyncDeleterTest : public kiv_testing::TempDirTest {
protected:
    // The tree "outside" lies next to D, not in it, so a link or a name that climbs out reaches
    // real files there. Were it empty or absent, a deletion that left D would go unnoticed.
    void SetUp() override {
        adapter.setSessionDriver(&driver);
        destination = tmp.file("D");
        outside = tmp.file("outside");
        ASSERT_EQ(::mkdir(destination.c_str(), 0755), 0);
        ASSERT_EQ(::mkdir(outside.c_str(), 0755), 0);
        write(outside + "/x");
        ASSERT_EQ(::mkdir((outside + "/sub").c_str(), 0755), 0);
        write(outside + "/sub/y");
        client = kivdti_test::pushing();
        client.setDestination(destination);
        client.setSyncEx(true);
        client.setSyncExDeleteExtraneousFromDestination(true);
    }

    // Changes to the client after this call do not reach the session, for its options go over in
    // negotiate(). The module states are bound before manager.setup(), and deleter.setup() comes
    // last because it raises LuzoIllegalStateException without a manager. An ASSERT in here only
    // returns from this helper, so callers wrap the call in ASSERT_NO_FATAL_FAILURE to stop the
    // test as well.
    void setUp(KivdtrManager& manager, uint8_t version = VERSION_WITH_MODULE_CONTROL) {
        manager.bind(&adapter);
        manager.setDataChunkReceiverState(&receiver);
        manager.setDataChunkWriterState(&writer);
        manager.setFileResponderState(&responder);
        manager.setFileFinderState(&finder);
        manager.setFileSyncRequesterState(&requester);
        manager.setFileSyncDeleterState(&deleter.getState());
        manager.setEventListener(&events);
        manager.setOutputListener(&output);
        // Kept in the fixture because the manager gets a bare pointer to the driver inside; a
        // local would be gone when this helper returns.
        receivings.push_back(std::make_unique<Receiving>(version));
        receivings.back()->negotiate(client);
        ASSERT_NE(receivings.back()->driver, nullptr);
        manager.setup(receivings.back()->driver.get(), node, nullptr);
        manager.notifyLoading();
        manager.notifyLoaded();
        deleter.setManager(&manager);
        deleter.setSessionResponder(&adapter);
        deleter.setRequesterState(&requester);
        deleter.setup();
    }

    static void write(const std::string& path) { std::ofstream(path) << "data"; }
    // Asks lstat, not stat: a link counts as itself, so a removed link reads as gone while its
    // target still exists.
    static bool exists(const std::string& path) {
        struct stat status {};
        return ::lstat(path.c_str(), &status) == 0;
    }
    // The outside tree as it was made.
    void expectOutsideUnchanged() {
        EXPECT_TRUE(exists(outside + "/x"));
        EXPECT_TRUE(exists(outside + "/sub"));
        EXPECT_TRUE(exists(outside + "/sub/y"));
    }

    // Registers the entry with the manager, as the deleter's entries are expected to be. Without a
    // path it is built from the specifier, so "./gone" is stored as "D/./gone"; a test passes its
    // own path to show that the stored one is not what a deletion goes by.
    KivdtrSyncFile* entry(KivdtrManager& manager, unsigned int sequence, const std::string& specifier,
                          const std::string& path = "") {
        auto* file = KivdtrSyncFile::createInstance(
            _kiv::_rt::KivFile::createInstance(path.empty() ? destination + "/" + specifier : path), sequence,
            specifier);
        EXPECT_TRUE(manager.putSyncFile(file));
        return file;
    }

    // The result line of the entry: "<word> <reason>[ deleted]".
    std::string result(unsigned int sequence) {
        // The spaces on both sides make the number match as a whole field and not as part of a
        // longer one. Eight digits, two spaces and the end mark need 11 of the 16 bytes.
        char hex[16];
        std::snprintf(hex, sizeof(hex), " %X ", sequence);
        for (const auto& line : output.lines()) {
            // rfind from position 0 can match only at the start, so this is a prefix test.
            if (line.rfind("sync-", 0) == 0 && line.find(hex) != std::string::npos) {
                // Keeps the first three words. For a line beginning "sync-completed OK 2C0C " the
                // spaces are at 14, 17 and 22, so the second part has 22 - 14 - 1 = 7 characters,
                // "OK 2C0C".
                const size_t first = line.find(' ');
                const size_t third = line.find(' ', line.find(' ', first + 1) + 1);
                // The size is checked first because size() - 8 is unsigned and would wrap round on
                // a shorter line.
                const bool deleted = line.size() > 8 && line.compare(line.size() - 8, 8, " deleted") == 0;
                return line.substr(0, first) + " " + line.substr(first + 1, third - first - 1) +
                       (deleted ? " deleted" : "");
            }
        }
        // Tests also expect this value, to show that an entry has no outcome yet. The first
        // matching line wins, so output must be cleared before a sequence number is used again.
        return "none";
    }

    // Steps the deleter until it has nothing more to delete now.
    void drain() {
        // The queue is looked at again after each step, so a directory that is queued when its
        // last entry settles is deleted in the same call. The bound turns a queue that never
        // empties into failed checks instead of a hang.
        for (int i = 0; i < 100000 && deleter.getNumberOfQueuedFiles() != 0; ++i) {
            deleter.perform();
        }
    }
    // Steps the deleter to its end (at most ten steps) and returns its last result. No sender
    // drains the adapter here: the deleter's last step would wait for it.
    uint8_t finishDeleting() {
        adapter.noTransportWorkAnyMore();
        uint8_t step = 0;
        // If ten steps do not reach 127, the last value is returned and the caller's comparison
        // shows it.
        for (int i = 0; i < 10 && step != 127; ++i) {
            step = deleter.perform();
        }
        return step;
    }
    // Tells the deleter, which was given this state in setUp(), that no further question will be
    // asked and so no further answer will come.
    void finishRequester() {
        requester.notifyState(KivdModuleState::PERFORMING);
        requester.notifyState(KivdModuleState::FINISHED);
    }

    std::string destination, outside;
    Node client;
    std::vector<std::unique_ptr<Receiving>> receivings;
    _kiv::node::KivnProperties node;
    kiv_testing::KivdtResponderDouble driver;
    KivpSessionResponder_ adapter {false, false};
    KivdtModuleState receiver, writer, responder, finder, requester;
    kiv_testing::KivdtrRecordingListener events;
    kivdtr_test::RecordingOutputListener output;
    // Declared last and therefore destroyed first, while the adapter and the requester's state it
    // points to still exist.
    KivdtrFileSyncDeleter deleter;
};

// Runs without compatibility mode, where an entry that stays is reported as 2C0D whatever the
// cause: the full directory, the swapped parent and the climbing name all look alike. The same
// situations give A018 and A00C in the compatibility test below.
TEST_F(KivdtrFileSyncDeleterTest, AnswersKeepDeleteOrRejectAndDeletionsNeverLeaveTheTree) {
    write(destination + "/gone");
    write(destination + "/kept");
    ASSERT_EQ(::mkdir((destination + "/full").c_str(), 0755), 0);
    write(destination + "/full/f");
    ASSERT_EQ(::mkdir((destination + "/empty").c_str(), 0755), 0);
    ASSERT_EQ(::symlink(outside.c_str(), (destination + "/l").c_str()), 0);
    ASSERT_EQ(::symlink(outside.c_str(), (destination + "/swapped").c_str()), 0);
    KivdtrManager manager;
    ASSERT_NO_FATAL_FAILURE(setUp(manager));

    struct Case {
        unsigned int sequence;
        std::string specifier;
        std::string storedPath;  // what a stored record or a peer would make of it, "" for the usual one
        uint16_t answer;
        std::string expected;
    };
    // Three kinds of answer: 0x0000 keeps the entry, 0xA001 has it deleted, and any other reason
    // used here ends as sync-rejected with that reason passed on unchanged.
    const std::vector<Case> cases = {
        {0x80000001, "./kept", "", 0x0000, "sync-completed OK 0"},
        {0x80000002, "./gone", "", 0xA001, "sync-completed OK 2C0C deleted"},
        {0x80000003, "./full/", "", 0xA001, "sync-completed OK 2C0D"},
        {0x80000004, "./empty/", "", 0xA001, "sync-completed OK 2C0C deleted"},
        // A link to a directory outside goes as a link; what it points to stays.
        {0x80000005, "./l", "", 0xA001, "sync-completed OK 2C0C deleted"},
        // The parent was swapped for a link to outside before the deleter ran: refused.
        {0x80000006, "./swapped/x", "", 0xA001, "sync-completed OK 2C0D"},
        // A name that climbs out, and a stored full path outside the tree: never used.
        {0x80000007, "./../outside/x", "", 0xA001, "sync-completed OK 2C0D"},
        {0x80000008, "./missing", outside + "/x", 0xA001, "sync-completed OK 2C0D"},
        {0x80000009, "./peer-error", "", 0x2C0B, "sync-rejected OK 2C0B"},
        {0x8000000A, "./peer-failure", "", 0xAFFF, "sync-rejected NG AFFF"},
    };
    for (const Case& c : cases) {
        deleter.notifyFileSyncResponse(entry(manager, c.sequence, c.specifier, c.storedPath), c.answer);
    }
    drain();
    for (const Case& c : cases) {
        EXPECT_EQ(result(c.sequence), c.expected) << c.specifier;
    }
    EXPECT_TRUE(exists(destination + "/kept"));
    EXPECT_FALSE(exists(destination + "/gone"));
    EXPECT_TRUE(exists(destination + "/full/f"));
    EXPECT_FALSE(exists(destination + "/empty"));
    EXPECT_FALSE(exists(destination + "/l"));
    EXPECT_TRUE(exists(destination + "/swapped"));
    expectOutsideUnchanged();
    // An entry that could not be deleted fails alone; the transfer as a whole must not be aborted
    // by it.
    EXPECT_EQ(manager.getReasonAborting(), 0);

    // Nothing left: the deleter ends once the requester has.
    EXPECT_EQ(deleter.perform(), 17);
    // An empty queue does not end the deleter. The step before this gave 17 because the requester
    // could still ask; the one after it gives 127.
    finishRequester();
    EXPECT_EQ(deleter.perform(), 127);
}

TEST_F(KivdtrFileSyncDeleterTest, CompatibilityModeTellsThePeerWhyAnEntryStayed) {
    client.setSyncExRsyncCompatible(true);
    write(destination + "/gone");
    ASSERT_EQ(::mkdir((destination + "/full").c_str(), 0755), 0);
    write(destination + "/full/f");
    ASSERT_EQ(::symlink((outside + "/sub").c_str(), (destination + "/l").c_str()), 0);
    ASSERT_EQ(::symlink((outside + "/sub").c_str(), (destination + "/k").c_str()), 0);
    // A link the source put where this side cleared a directory to make way for it.
    ASSERT_EQ(::symlink((outside + "/sub").c_str(), (destination + "/made").c_str()), 0);
    KivdtrManager manager;
    ASSERT_NO_FATAL_FAILURE(setUp(manager));
    // Records that this side cleared a directory at "made". That record is the difference between
    // "./made/inner/" and "./k/y": both lie under a link that stays, but the first counts as gone
    // already (2C0D) and the second is refused (A00C).
    KivdtrManager::ClearingToMakeWay(manager, "made").cleared();
    // The order matters, since entries are deleted as they were queued: "./l" and "./gone" must
    // come before "./l/y" and "./gone/y", whose parents are then already gone. Placed earlier,
    // "./l/y" would lie under a link that is still there, as "./k/y" does.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"./gone", "sync-completed OK 2C0C deleted"},
        {"./full/", "sync-completed OK A018"},
        // A link to a directory is no directory of the tree: it goes as a link.
        {"./l", "sync-completed OK 2C0C deleted"},
        // Gone already (a directory in the way took it, or its parent went): kept quiet, no failure.
        {"./missing", "sync-completed OK 2C0D"},
        {"./l/y", "sync-completed OK 2C0D"},
        {"./gone/y", "sync-completed OK 2C0D"},
        {"./made/inner/", "sync-completed OK 2C0D"},
        // Under a link that stays: refused, and what it points to stays.
        {"./k/y", "sync-completed OK A00C"},
    };
    unsigned int sequence = 0x80000001;
    for (const auto& c : cases) {
        deleter.notifyFileSyncResponse(entry(manager, sequence++, c.first), 0xA001);
    }
    drain();
    // Starts again at the first number, so that case n is looked up under the number it was given
    // in the loop above.
    sequence = 0x80000001;
    for (const auto& c : cases) {
        EXPECT_EQ(result(sequence++), c.second) << c.first;
    }
    EXPECT_TRUE(exists(destination + "/full/f"));
    expectOutsideUnchanged();
    finishRequester();
    // Outcomes go to the peer through the adapter in this mode, and with no sender to empty it the
    // deleter's last step would wait.
    adapter.noTransportWorkAnyMore();
    EXPECT_EQ(deleter.perform(), 127);
}

// Nothing below a directory is walked without recursion: the directory answered missing is held
// while the requester asks about what it holds (here by hand, deepest first), and goes once each of
// those is settled. What it holds goes entry by entry, a link as a link.
TEST_F(KivdtrFileSyncDeleterTest, WithDirsAndNoRecursionAnExtraneousDirectoryGoesAfterWhatItHolds) {
    client.setSyncExRsyncCompatible(true);
    client.setCopyInRecursive(false);
    client.setSyncExDirsNoRecursive(true);
    ASSERT_EQ(::mkdir((destination + "/full").c_str(), 0755), 0);
    ASSERT_EQ(::mkdir((destination + "/full/deeper").c_str(), 0755), 0);
    write(destination + "/full/f");
    write(destination + "/full/deeper/g");
    ASSERT_EQ(::symlink(outside.c_str(), (destination + "/full/out").c_str()), 0);
    ASSERT_EQ(::symlink((outside + "/sub").c_str(), (destination + "/full/deeper/sub").c_str()), 0);
    KivdtrManager manager;
    ASSERT_NO_FATAL_FAILURE(setUp(manager));
    ASSERT_TRUE(deleter.expandsDirectories());
    deleter.notifyFileSyncResponse(entry(manager, 0x80000001, "./full/"), 0xA001);
    drain();
    EXPECT_EQ(result(0x80000001), "none") << "held for what it holds";
    // Takes the part of the requester, which fetches a held directory here in order to list it.
    KivdtrSyncFile* held = deleter.getHeldDirectories().takeToExpand();
    ASSERT_NE(held, nullptr);
    EXPECT_EQ(held->getSequence(), 0x80000001u);
    const std::vector<std::pair<unsigned int, std::string>> found = {{0x80000002, "./full/deeper/g"},
                                                                     {0x80000003, "./full/deeper/sub"},
                                                                     {0x80000004, "./full/deeper/"},
                                                                     {0x80000005, "./full/f"},
                                                                     {0x80000006, "./full/out"}};
    std::vector<KivdtrSyncFile*> entries;
    // Each entry is tied to the directory holding it before that directory is reported as listed;
    // otherwise "./full/" would seem to hold nothing and be let go too early. "g" and "sub" belong
    // to 0x80000004, which like "f" and "out" belongs to 0x80000001.
    for (const auto& [sequence, specifier] : found) {
        deleter.getHeldDirectories().adopt(
            sequence, specifier == "./full/deeper/g" || specifier == "./full/deeper/sub" ? 0x80000004 : 0x80000001);
        entries.push_back(entry(manager, sequence, specifier));
    }
    // Only the outermost directory is reported. "./full/deeper/" was found during that same
    // listing and needs no call of its own: it goes once it is answered, as its two entries are
    // settled by then.
    deleter.notifyDirectoryExpanded(0x80000001);
    // After the first four entries "./full/" still has no result. The fifth, "./full/out", is the
    // last it waited for, so settling it queues the directory and the same drain() deletes both.
    for (size_t i = 0; i < found.size(); ++i) {
        deleter.notifyFileSyncResponse(entries[i], 0xA001);
        drain();
        EXPECT_EQ(result(found[i].first), "sync-completed OK 2C0C deleted") << found[i].second;
        EXPECT_EQ(result(0x80000001), i + 1 < found.size() ? "none" : "sync-completed OK 2C0C deleted")
            << "after " << found[i].second;
    }
    EXPECT_FALSE(exists(destination + "/full"));
    expectOutsideUnchanged();
    finishRequester();
    adapter.noTransportWorkAnyMore();
    EXPECT_EQ(deleter.perform(), 127);
}

// A directory's exit sets the source's times while the deleter works in the same directory: the
// deleter looks, removes and gives the times back within its turn, or its look from before the
// exit would undo the exit's times.
TEST_F(KivdtrFileSyncDeleterTest, ADeletionWaitsForTheDirectorysExitToEndItsTurnWithTheTimes) {
    write(destination + "/x");
    KivdtrManager manager;
    ASSERT_NO_FATAL_FAILURE(setUp(manager));
    // Declared outside the block on purpose: the destructor of a future from std::async waits for
    // its task, and inside the block it would do so with the turn still held, so neither could go
    // on.
    std::future<void> deleting;
    {
        // The mutex is recursive, so a deletion on this same thread would walk straight through
        // the turn. It has to run on another thread to be held up.
        const std::unique_lock<std::recursive_mutex> exit = manager.takeDirectoryTimesTurn();
        deleting = std::async(std::launch::async, [&] {
            deleter.notifyFileSyncResponse(entry(manager, 0x80000001, "./x"), 0xA001);
            drain();
        });
        EXPECT_EQ(deleting.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout);
        EXPECT_TRUE(exists(destination + "/x")) << "nothing is removed during another's turn";
    }
    // Comes after the block, when the turn has been given back. It also waits for the other
    // thread, so the checks below do not race with it, and passes on an exception thrown there.
    deleting.get();
    EXPECT_FALSE(exists(destination + "/x"));
    EXPECT_EQ(result(0x80000001), "sync-completed OK 2C0C deleted");
    std::array<struct timespec, 2> times {};
    EXPECT_FALSE(manager.exitedDirectoryTimes(destination, times)) << "no exit has set the times";
}

TEST_F(KivdtrFileSyncDeleterTest, WithDirsWhatADirectoryHoldsCountsAgainstTheDeletionLimit) {
    client.setSyncExRsyncCompatible(true);
    client.setCopyInRecursive(false);
    client.setSyncExDirsNoRecursive(true);
    // Three entries meet a limit of two. "f" and "g" bring the count to 2, and only then is
    // "./full/" let go, so it finds the limit used up and gets 2FFE.
    client.setSyncExNumberOfMaximumDeletion(2);
    ASSERT_EQ(::mkdir((destination + "/full").c_str(), 0755), 0);
    write(destination + "/full/f");
    write(destination + "/full/g");
    KivdtrManager manager;
    ASSERT_NO_FATAL_FAILURE(setUp(manager));
    deleter.notifyFileSyncResponse(entry(manager, 0x80000001, "./full/"), 0xA001);
    // The call is needed for more than the check: it takes the directory for listing, as the
    // requester would, before its entries are adopted.
    ASSERT_NE(deleter.getHeldDirectories().takeToExpand(), nullptr);
    deleter.getHeldDirectories().adopt(0x80000002, 0x80000001);
    deleter.getHeldDirectories().adopt(0x80000003, 0x80000001);
    KivdtrSyncFile* f = entry(manager, 0x80000002, "./full/f");
    KivdtrSyncFile* g = entry(manager, 0x80000003, "./full/g");
    deleter.notifyDirectoryExpanded(0x80000001);
    deleter.notifyFileSyncResponse(f, 0xA001);
    deleter.notifyFileSyncResponse(g, 0xA001);
    drain();
    // The two files fill the limit: the directory stays, as one the limit stopped.
    EXPECT_EQ(result(0x80000002), "sync-completed OK 2C0C deleted");
    EXPECT_EQ(result(0x80000003), "sync-completed OK 2C0C deleted");
    EXPECT_EQ(result(0x80000001), "sync-completed OK 2FFE");
    EXPECT_TRUE(exists(destination + "/full"));
}

// Compatibility mode is off here, yet the refusal keeps its own reason, AFFE, instead of becoming
// 2C0D.
TEST_F(KivdtrFileSyncDeleterTest, ARefusedDeletionKeepsTheEntryWhateverTheProtocolVersion) {
    for (uint8_t version : {VERSION_1_0, VERSION_WITH_MODULE_CONTROL}) {
        SCOPED_TRACE(static_cast<int>(version));
        // Written anew in each pass, because the pass before deleted "allowed".
        write(destination + "/refused");
        write(destination + "/allowed");
        output.clear();
        // Each pass needs its own deleter, manager and adapter: binding a second manager to a
        // deleter raises LuzoIllegalStateException.
        KivdtrFileSyncDeleter fresh;
        RefusingManager manager;
        KivpSessionResponder_ bound(false, false);
        bound.setSessionDriver(&driver);
        manager.bind(&bound);
        KivdtModuleState states[6];
        KivdtModuleState requesterState;
        manager.setDataChunkReceiverState(&states[0]);
        manager.setDataChunkWriterState(&states[1]);
        manager.setFileResponderState(&states[2]);
        manager.setFileFinderState(&states[3]);
        manager.setFileSyncRequesterState(&requesterState);
        manager.setFileSyncDeleterState(&fresh.getState());
        manager.setOutputListener(&output);
        receivings.push_back(std::make_unique<Receiving>(version));
        receivings.back()->negotiate(client);
        ASSERT_NE(receivings.back()->driver, nullptr);
        manager.setup(receivings.back()->driver.get(), node, nullptr);
        manager.notifyLoading();
        manager.notifyLoaded();
        fresh.setManager(&manager);
        fresh.setSessionResponder(&bound);
        fresh.setRequesterState(&requesterState);
        fresh.setup();
        fresh.notifyFileSyncResponse(entry(manager, 0x80000001, "./refused"), 0xA001);
        fresh.notifyFileSyncResponse(entry(manager, 0x80000002, "./allowed"), 0xA001);
        while (fresh.getNumberOfQueuedFiles() != 0) {
            fresh.perform();
        }
        EXPECT_EQ(result(0x80000001), "sync-completed OK AFFE");
        EXPECT_EQ(result(0x80000002), "sync-completed OK 2C0C deleted");
        EXPECT_TRUE(exists(destination + "/refused"));
        EXPECT_FALSE(exists(destination + "/allowed"));
        // The manager is asked once for each entry, in queue order, and by the full path without
        // the "./" of the specifier.
        EXPECT_EQ(manager.asked, (std::vector<std::string>{destination + "/refused", destination + "/allowed"}));
    }
}

TEST_F(KivdtrFileSyncDeleterTest, CompatibilityBackupsMoveTheEntryInsteadOfDeletingIt) {
    client.setSyncExRsyncCompatible(true);
    client.setSyncExBackup(true);
    // A relative name, taken from the destination: with the suffix "~", "./gone" moves to
    // D/bk/gone~. The directory does not exist beforehand, so the run has to make it.
    client.setSyncExBackupDirectory("bk");
    client.setSyncExBackupSuffix("~");
    write(destination + "/gone");
    ASSERT_EQ(::symlink(outside.c_str(), (destination + "/swapped").c_str()), 0);
    KivdtrManager manager;
    ASSERT_NO_FATAL_FAILURE(setUp(manager));
    deleter.notifyFileSyncResponse(entry(manager, 0x80000001, "./gone"), 0xA001);
    deleter.notifyFileSyncResponse(entry(manager, 0x80000002, "./swapped/x"), 0xA001);
    drain();
    // A backup is reported with the same line as a deletion; only the disk shows the difference.
    EXPECT_EQ(result(0x80000001), "sync-completed OK 2C0C deleted");
    EXPECT_EQ(result(0x80000002), "sync-completed OK A00C");
    EXPECT_FALSE(exists(destination + "/gone"));
    EXPECT_TRUE(exists(destination + "/bk/gone~"));
    expectOutsideUnchanged();
}

// A directory the walk could not read, or a name the peer could not judge (not carried by the
// transfer encoding, asked about under its escaped form), is never deleted, whatever the peer
// answers; it fails as an entry and the peer hears why in compatibility mode.
TEST_F(KivdtrFileSyncDeleterTest, ADirectoryTheWalkCouldNotReadOrANameThePeerCouldNotJudgeIsKeptAndReported) {
    client.setSyncExRsyncCompatible(true);
    ASSERT_EQ(::mkdir((destination + "/closed").c_str(), 0755), 0);
    write(destination + "/closed/inside");
    write(destination + "/gone");
    write(destination + "/x");
    KivdtrManager manager;
    ASSERT_NO_FATAL_FAILURE(setUp(manager));
    KivdtrSyncFile* closed = entry(manager, 0x80000001, "./closed/");
    // The mark has to be on the entry before it is handed over. The directory is not empty and
    // would stay in any case, but then with A018; A003 shows that the mark decided.
    closed->setUnreadable();
    deleter.notifyFileSyncResponse(closed, 0xA001);
    deleter.notifyFileSyncResponse(entry(manager, 0x80000002, "./gone"), 0xA001);
    // Its escaped name happens to name a file here: still nothing is deleted.
    KivdtrSyncFile* uncarried = entry(manager, 0x80000003, "./x");
    uncarried->setUncarried();
    deleter.notifyFileSyncResponse(uncarried, 0xA001);
    drain();
    EXPECT_EQ(result(0x80000001), "sync-completed OK A003");
    EXPECT_EQ(result(0x80000002), "sync-completed OK 2C0C deleted");
    EXPECT_EQ(result(0x80000003), "sync-completed OK A00C");
    EXPECT_TRUE(exists(destination + "/closed/inside"));
    EXPECT_FALSE(exists(destination + "/gone"));
    EXPECT_TRUE(exists(destination + "/x"));
    EXPECT_EQ(manager.getReasonAborting(), 0);
}

// A trial run touches nothing, but reports each entry it would delete as the deletion it is, so
// that the line of the deletion is written.
TEST_F(KivdtrFileSyncDeleterTest, WithoutApplicationIONothingIsTouched) {
    client.setNoApplicationIO(true, 0, 0, 30, false, false, false);
    write(destination + "/gone");
    KivdtrManager manager;
    ASSERT_NO_FATAL_FAILURE(setUp(manager));
    deleter.notifyFileSyncResponse(entry(manager, 0x80000001, "./gone"), 0xA001);
    drain();
    EXPECT_EQ(result(0x80000001), "sync-completed OK 2C0C deleted");
    // The result line equals that of a real deletion, so this check alone proves that the file was
    // left in place.
    EXPECT_TRUE(exists(destination + "/gone"));
}

TEST_F(KivdtrFileSyncDeleterTest, DelayedDeletionsWaitForEveryOtherModuleAndTheListGoesAfterwards) {
    client.setSyncExRsyncCompatible(true);
    client.setSyncExDeleteDelay(true);
    write(destination + "/gone");
    ASSERT_EQ(::symlink(outside.c_str(), (destination + "/swapped").c_str()), 0);
    // Gives the manager a home inside the temporary directory, as the delayed list is written
    // below the home and must not land in that of the user running the test.
    HomeManager manager(tmp.file("home"));
    ASSERT_NO_FATAL_FAILURE(setUp(manager));
    ASSERT_TRUE(deleter.hasDelayedDeletionList());
    EXPECT_TRUE(deleter.getState().isPaused());
    const std::string listDirectory = manager.getHomeDirectory() + "/.kiv";
    EXPECT_EQ(manager.getHomeDirectory(), tmp.file("home"));
    // Counts only the list named after this process, so lists of other runs do not matter. A
    // directory that cannot be opened counts as zero.
    const auto listFiles = [&]() {
        size_t n = 0;
        if (DIR* directory = ::opendir(listDirectory.c_str())) {
            const std::string mine = ".sync.delayed_delete." + std::to_string(::getpid());
            while (const dirent* e = ::readdir(directory)) {
                n += mine == e->d_name ? 1 : 0;
            }
            ::closedir(directory);
        }
        return n;
    };
    EXPECT_EQ(listFiles(), 1U);

    // The record holds a full path outside; the deleter goes by the specifier alone.
    deleter.notifyFileSyncResponse(entry(manager, 0x80000001, "./gone"), 0xA001);
    deleter.notifyFileSyncResponse(entry(manager, 0x80000002, "./swapped/x", outside + "/x"), 0xA001);
    deleter.notifyFileSyncResponse(entry(manager, 0x80000003, "./kept"), 0x0000);
    // Entries to be deleted now exist only as records in the list, and the kept one is finished,
    // so the manager holds none of the three.
    EXPECT_EQ(manager.getSizeOfSyncFiles(), 0U);
    EXPECT_EQ(deleter.perform(), 2);  // paused
    // Done by hand here to end the pause. Two conditions guard the list: this state and the
    // requester's end. Each of the steps around this line gives 2 because one of them is unmet.
    deleter.getState().notifyState(KivdModuleState::PERFORMING);
    EXPECT_EQ(deleter.perform(), 2);  // the requester is still at work
    EXPECT_TRUE(exists(destination + "/gone"));
    finishRequester();
    EXPECT_EQ(finishDeleting(), 127);
    EXPECT_EQ(result(0x80000001), "sync-completed OK 2C0C deleted");
    EXPECT_EQ(result(0x80000002), "sync-completed OK A00C");
    EXPECT_FALSE(exists(destination + "/gone"));
    expectOutsideUnchanged();
    EXPECT_EQ(listFiles(), 0U);
}

// A home that cannot hold the list (here a file) no longer fails the run at set-up: the list
// goes to a private temporary directory and the delayed deletion still happens.
TEST_F(KivdtrFileSyncDeleterTest, DelayedDeletionsRunWhenTheHomeCannotHoldTheList) {
    client.setSyncExRsyncCompatible(true);
    client.setSyncExDeleteDelay(true);
    write(destination + "/gone");
    const std::string temporary = tmp.file("tmp");
    ASSERT_EQ(::mkdir(temporary.c_str(), 0755), 0);
    // Has to be in place before setUp(), since the list is created there and not at the first
    // answer.
    const kiv_testing::ScopedEnvironment tmpdir("TMPDIR", temporary);
    // Makes the home a plain file, so no directory can be created below it.
    write(tmp.file("home"));
    HomeManager manager(tmp.file("home"));
    ASSERT_NO_FATAL_FAILURE(setUp(manager));
    ASSERT_TRUE(deleter.hasDelayedDeletionList());
    deleter.notifyFileSyncResponse(entry(manager, 0x80000001, "./gone"), 0xA001);
    deleter.getState().notifyState(KivdModuleState::PERFORMING);
    finishRequester();
    EXPECT_EQ(finishDeleting(), 127);
    EXPECT_FALSE(exists(destination + "/gone"));
    // rmdir succeeds only on an empty directory, so this proves that both the list and the private
    // directory around it are gone.
    EXPECT_EQ(::rmdir(temporary.c_str()), 0) << "the private directory was left behind";
}

}  // namespace
