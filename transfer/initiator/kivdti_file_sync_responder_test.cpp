#include "transfer/initiator/kivdti_file_sync_responder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "foundation/rt/exceptions.h"
#include "protocol/messages/kivp_file_sync_messages.h"
#include "protocol/session/records/kivd_exception.h"
#include "runtime/kiv_file.h"
#include "testing/kiv_fork.h"
#include "testing/kivp_log_capture.h"
#include "testing/temp_dir.h"
#include "testing/transfer/initiator/kivdti_test_support.h"
#include "testing/transfer/kivdt_recording_listener.h"
#include "testing/transfer/kivdt_transfer_doubles.h"
#include "testing/transfer/session/kivd_transfer_session_test_support.h"
#include "transfer/initiator/kivdti_manager.h"
#include "transfer/initiator/kivdti_sync_file.h"
#include "transfer/session/kivp_session_initiator.h"

namespace {

namespace lr = ::luzo::_rt;
using _kiv::driver::KivdException;
using _kiv::driver::KivdModuleState;
using _kiv::driver::transfer::KivdtModuleState;
using _kiv::driver::transfer::initiator::KivdtiFileSyncResponder;
using _kiv::driver::transfer::initiator::KivdtiFileSyncResponderStatistics;
using _kiv::driver::transfer::initiator::KivdtiManager;
using _kiv::driver::transfer::initiator::KivdtiSyncFile;
using _kiv::driver::transfer::session::KivpSessionInitiator_;
using _kiv::proto::msg::KivpFileSyncResponseMessage;
using _kiv::proto::msg::KivpMultipleFileSyncResponseMessage;
using Answers = std::vector<std::pair<uint32_t, uint16_t>>;
using Events = std::vector<std::pair<std::string, uint16_t>>;

constexpr uint16_t KEEP = 0;
constexpr uint16_t LIMIT = 0x2FFE;
constexpr uint16_t PROTECTED = 0x2FFF;
constexpr uint16_t DELETE = 0xA001;

// One run: a loaded manager over a push negotiated from the client's settings, and the
// responder set up on it.
class Push {
public:
    Push(const kivdti_test::Node& client, _kiv::node::KivnProperties& node) {
        adapter.setSessionDriver(&driver);
        sending = std::make_unique<kivdti_test::Sending>();
        sending->negotiate(client);
        if (sending->driver == nullptr) {
            ADD_FAILURE() << "the push was not negotiated";
            return;
        }
        manager.bind(&adapter);
        manager.setDataChunkGeneratorState(&generator);
        manager.setDataChunkSupplierState(&supplier);
        manager.setFileFinderState(&finder);
        manager.setFileRequesterState(&requester);
        manager.setFileSyncResponderState(&responder.getState());
        manager.setEventListener(&events);
        manager.setup(sending->driver.get(), node, nullptr);
        manager.notifyLoading();
        manager.notifyLoaded();
        responder.setManager(&manager);
        responder.setSessionInitiator(&adapter);
        responder.setup();
    }

    // Asks about the specifier and runs the cycles on this thread: the one that answers asks for
    // no pause, the next finds nothing, sends the answer and idles.
    void ask(const std::string& specifier, uint32_t sequence, uint16_t reason = 0) {
        KivdtiSyncFile* file = manager.ensureSyncFile(specifier, sequence);
        ASSERT_NE(file, nullptr);
        responder.notifyFileSync(file, reason, false);
        EXPECT_EQ(responder.perform(), KivdtiFileSyncResponder::STATUS_DONE_);
        EXPECT_EQ(responder.perform(), KivdtiFileSyncResponder::STATUS_IDLE_);
    }

    // The messages the adapter sends, each with its answers in order.
    std::vector<Answers> messages() {
        std::vector<Answers> out;
        for (;;) {
            KivpFileSyncResponseMessage* message = nullptr;
            adapter.nextMessage(nullptr, &message, nullptr, nullptr, nullptr);
            if (message == nullptr) {
                return out;
            }
            auto bundle = kiv_testing::kivdtThroughWire<KivpMultipleFileSyncResponseMessage>(message);
            if (bundle == nullptr) {
                return out;
            }
            Answers answers;
            bundle->resetIterator();
            for (uint32_t i = 0; i < bundle->getNumberOfFileResponses(); ++i) {
                bundle->next();
                answers.emplace_back(bundle->getFileSequence(), bundle->hasError() ? bundle->getErrorReason() : 0);
            }
            out.push_back(answers);
        }
    }

    // The answers the adapter sends, in order.
    Answers answers() {
        Answers out;
        for (;;) {
            KivpFileSyncResponseMessage* message = nullptr;
            adapter.nextMessage(nullptr, &message, nullptr, nullptr, nullptr);
            if (message == nullptr) {
                return out;
            }
            auto bundle = kiv_testing::kivdtThroughWire<KivpMultipleFileSyncResponseMessage>(message);
            if (bundle == nullptr) {
                return out;
            }
            bundle->resetIterator();
            for (uint32_t i = 0; i < bundle->getNumberOfFileResponses(); ++i) {
                bundle->next();
                out.emplace_back(bundle->getFileSequence(), bundle->hasError() ? bundle->getErrorReason() : 0);
            }
        }
    }

    // The recorded outcomes of the sync entries: completed or rejected, with the reason.
    Events outcomes() const {
        Events out;
        for (const auto& event : events.record.events()) {
            if (event.first == "syncFileOnCompleted" || event.first == "syncFileOnRejected") {
                out.push_back(event);
            }
        }
        return out;
    }

    std::unique_ptr<kivdti_test::Sending> sending;
    kiv_testing::KivdtInitiatorDouble driver;
    KivpSessionInitiator_ adapter {0, false, true};
    KivdtModuleState generator, supplier, finder, requester;
    kiv_testing::KivdtiRecordingListener events;
    KivdtiManager manager;
    KivdtiFileSyncResponder responder;
};

class KivdtiFileSyncResponderTest : public kiv_testing::TempDirTest {
protected:
    void SetUp() override {
        client.setDstHost("server");
        client.setDestination("/tmp");
        client.setSyncEx(true);
        client.setSyncExDeleteExtraneousFromDestination(true);
        client.setCopyInRecursive(true);
        client.setSyncExNumberOfMaximumDeletion(-1);
        // The source tree: src/{a, sub/x, sub/link -> nowhere, plain}, and a single file.
        tmp.write("src/a", "a");
        tmp.write("src/sub/x", "x");
        tmp.write("src/plain", "p");
        tmp.write("single.txt", "s");
        EXPECT_EQ(::symlink("nowhere", tmp.file("src/sub/link").c_str()), 0);
    }

    void setUpResponder(const std::vector<std::string>& sources) {
        for (const std::string& source : sources) {
            client.addSource(source);
        }
        run = std::make_unique<Push>(client, node);
    }
    void ask(const std::string& specifier, uint32_t sequence, uint16_t reason = 0) {
        run->ask(specifier, sequence, reason);
    }
    Answers answers() { return run->answers(); }
    Events outcomes() const { return run->outcomes(); }

    kivdti_test::Node client;
    _kiv::node::KivnProperties node;
    std::unique_ptr<Push> run;
};

TEST_F(KivdtiFileSyncResponderTest, AnswersByWhatTheSourcesHold) {
    ASSERT_NO_FATAL_FAILURE(setUpResponder({tmp.file("src")}));
    struct Case {
        const char* specifier;
        uint16_t answer;
    };
    // Without a trailing separator the source takes only "./src/...".
    const Case cases[] = {
        {"./src/a", KEEP},
        {"./src/sub/x", KEEP},
        {"./src/sub/", KEEP},
        {"./src/sub/link", KEEP},     // a dangling link exists
        {"./src/gone", DELETE},
        {"./src/sub/gone/", DELETE},
        {"./src/plain/", KEEP},       // a destination directory whose name is a file at the source
        {"./a", KEEP},                // outside the source's name: not determined
        {"./other/a", KEEP},
        {"./src", KEEP},
    };
    uint32_t sequence = 1;
    Answers expected;
    Events expectedOutcomes;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.specifier);
        ASSERT_NO_FATAL_FAILURE(ask(c.specifier, sequence));
        expected.emplace_back(sequence++, c.answer);
        expectedOutcomes.emplace_back("syncFileOnCompleted", c.answer);
    }
    EXPECT_EQ(answers(), expected);
    EXPECT_EQ(outcomes(), expectedOutcomes);
    EXPECT_EQ(run->responder.getDeletionCount(), 2u);
    KivdtiFileSyncResponderStatistics statistics;
    run->responder.query(statistics);
    EXPECT_EQ(statistics.getNumberOfFilesSyncing(), std::size(cases));
}

// The answer tells the peer whether something is there: a link below the source is looked
// through only where the walk follows links too, never to tell what lies where it leads. Not
// followed, the link is a non-directory on the way: what the destination has below that name is
// the link's to replace, not extraneous, and is kept (it stays when the link is skipped).
TEST_F(KivdtiFileSyncResponderTest, ALinkBelowTheSourceIsFollowedOnlyWhereTheWalkFollowsLinks) {
    tmp.write("elsewhere/secret", "s");
    ASSERT_EQ(::symlink(tmp.file("elsewhere").c_str(), tmp.file("src/away").c_str()), 0);
    ASSERT_EQ(::symlink("sub", tmp.file("src/near").c_str()), 0);
    ASSERT_EQ(::symlink("loop", tmp.file("src/loop").c_str()), 0);
    struct Case {
        const char* specifier;
        uint16_t withoutFollowing;
        uint16_t following;
    };
    const Case cases[] = {
        {"./src/away/secret", KEEP, KEEP},
        {"./src/away/none", KEEP, DELETE},
        {"./src/near/x", KEEP, KEEP},
        {"./src/away", KEEP, KEEP},  // the link itself is there
        {"./src/loop/x", KEEP, KEEP},  // a link that cannot be resolved tells nothing
    };
    for (const bool follow : {false, true}) {
        SCOPED_TRACE(follow ? "following links" : "not following links");
        kivdti_test::Node settings = client;
        settings.setFollowSymbolicLink(follow);
        settings.addSource(tmp.file("src"));
        Push push(settings, node);
        uint32_t sequence = 1;
        Answers expected;
        for (const Case& c : cases) {
            SCOPED_TRACE(c.specifier);
            ASSERT_NO_FATAL_FAILURE(push.ask(c.specifier, sequence));
            expected.emplace_back(sequence++, follow ? c.following : c.withoutFollowing);
        }
        EXPECT_EQ(push.answers(), expected);
    }
}

// A directory of the source that cannot be read tells nothing of what it holds: what the
// destination has in it stays, while an entry missing beside it still goes.
TEST_F(KivdtiFileSyncResponderTest, NothingBelowAnUnreadableDirectoryOfTheSourceIsDeleted) {
    tmp.write("src/locked/x", "x");
    const std::string src = tmp.file("src");
    const std::string root = src.substr(0, src.rfind('/'));
    const pid_t child = kiv_testing::forkQuietly();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Permissions bind only a user who is not root: the child gives them up.
        bool ready = ::chmod(root.c_str(), 0755) == 0 && ::chmod(src.c_str(), 0755) == 0 &&
                     ::chmod((src + "/locked").c_str(), 0) == 0;
        if (ready && ::geteuid() == 0) {
            ready = ::setgid(65534) == 0 && ::setuid(65534) == 0;
        }
        if (!ready) {
            ::_exit(2);
        }
        int failed = 0;
        for (const bool follow : {false, true}) {
            kivdti_test::Node settings = client;
            settings.setFollowSymbolicLink(follow);
            settings.addSource(src + "/");
            Push push(settings, node);
            push.ask("./locked/x", 1);
            push.ask("./gone", 2);
            if (push.answers() != Answers {{1, KEEP}, {2, DELETE}}) {
                failed |= follow ? 4 : 8;
            }
        }
        ::_exit(failed);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ::chmod((src + "/locked").c_str(), 0755);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "2: no user to give the rights up to, 4: following links, 8: not following";
}

TEST_F(KivdtiFileSyncResponderTest, ASourceWithATrailingSeparatorStandsForItsContent) {
    ASSERT_NO_FATAL_FAILURE(setUpResponder({tmp.file("src") + "/"}));
    ASSERT_NO_FATAL_FAILURE(ask("./sub/x", 1));
    ASSERT_NO_FATAL_FAILURE(ask("./a", 2));
    ASSERT_NO_FATAL_FAILURE(ask("./src/a", 3));  // src/src/a is not there
    ASSERT_NO_FATAL_FAILURE(ask("./gone", 4));
    // Below a file of the source, the destination's directory of that name: the file's to replace.
    ASSERT_NO_FATAL_FAILURE(ask("./plain/k", 5));
    ASSERT_NO_FATAL_FAILURE(ask("./sub/gone", 6));
    EXPECT_EQ(answers(), (Answers {{1, KEEP}, {2, KEEP}, {3, DELETE}, {4, DELETE}, {5, KEEP}, {6, DELETE}}));
}

TEST_F(KivdtiFileSyncResponderTest, PathsOutsideTheTransferAreKeptWithoutLookingAtTheDisk) {
    ASSERT_NO_FATAL_FAILURE(setUpResponder({tmp.file("src") + "/"}));
    kiv_testing::KivpLogCapture log;
    // Looked up below the source, each of these is missing and would be deleted.
    ASSERT_NO_FATAL_FAILURE(ask("./../x", 1));
    ASSERT_NO_FATAL_FAILURE(ask("/etc/passwd", 2));
    ASSERT_NO_FATAL_FAILURE(ask("/nonexistent-kiv/x", 3));
    ASSERT_NO_FATAL_FAILURE(ask("./sub/../../gone", 4));
    ASSERT_NO_FATAL_FAILURE(ask("./..", 5));
    ASSERT_NO_FATAL_FAILURE(ask("./..x", 6));  // a name, not a climb
    EXPECT_EQ(answers(), (Answers {{1, KEEP}, {2, KEEP}, {3, KEEP}, {4, KEEP}, {5, KEEP}, {6, DELETE}}));
    EXPECT_TRUE(log.contains("A file synchronization request for a path outside of the transfer was kept as "
                             "existing : ./../x."));
    EXPECT_TRUE(log.contains("existing : /etc/passwd."));
    EXPECT_EQ(run->responder.getDeletionCount(), 1u);
    EXPECT_EQ(outcomes().size(), 6u);
}

TEST_F(KivdtiFileSyncResponderTest, SingleFileSourcesMatchTheirExactNameAndLeaveTheRestUndetermined) {
    ASSERT_NO_FATAL_FAILURE(setUpResponder({tmp.file("single.txt")}));
    ASSERT_NO_FATAL_FAILURE(ask("./single.txt", 1));
    ASSERT_NO_FATAL_FAILURE(ask("single.txt", 2));
    ASSERT_NO_FATAL_FAILURE(ask("./SINGLE.TXT", 3));
    ASSERT_NO_FATAL_FAILURE(ask("./gone", 4));
    EXPECT_EQ(answers(), (Answers {{1, KEEP}, {2, KEEP}, {3, KEEP}, {4, KEEP}}));
    EXPECT_EQ(run->responder.getDeletionCount(), 0u) << "no source takes an entry as a directory's content";
}

TEST_F(KivdtiFileSyncResponderTest, TheDeletionLimitCountsAllowedDeletionsOnly) {
    client.addSource(tmp.file("src") + "/");
    client.addSyncExFilter("- *.keep");
    struct Case {
        int32_t limit;
        Answers answers;
        Events outcomes;
    };
    // The limit is looked at before the filter rules; a question the peer sends with a reason of
    // its own is refused with it.
    const Case cases[] = {
        {0,
         {{1, LIMIT}, {2, KEEP}, {3, LIMIT}, {4, LIMIT}, {5, 0xA00C}},
         {{"syncFileOnRejected", LIMIT}, {"syncFileOnCompleted", KEEP}, {"syncFileOnRejected", LIMIT},
          {"syncFileOnRejected", LIMIT}, {"syncFileOnRejected", 0xA00C}}},
        {1,
         {{1, DELETE}, {2, KEEP}, {3, LIMIT}, {4, LIMIT}, {5, 0xA00C}},
         {{"syncFileOnCompleted", DELETE}, {"syncFileOnCompleted", KEEP}, {"syncFileOnRejected", LIMIT},
          {"syncFileOnRejected", LIMIT}, {"syncFileOnRejected", 0xA00C}}},
        {-1,
         {{1, DELETE}, {2, KEEP}, {3, DELETE}, {4, PROTECTED}, {5, 0xA00C}},
         {{"syncFileOnCompleted", DELETE}, {"syncFileOnCompleted", KEEP}, {"syncFileOnCompleted", DELETE},
          {"syncFileOnCompleted", PROTECTED}, {"syncFileOnRejected", 0xA00C}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.limit);
        client.setSyncExNumberOfMaximumDeletion(c.limit);
        Push one(client, node);
        ASSERT_NO_FATAL_FAILURE(one.ask("./gone1", 1));
        ASSERT_NO_FATAL_FAILURE(one.ask("./a", 2));
        ASSERT_NO_FATAL_FAILURE(one.ask("./gone2", 3));
        ASSERT_NO_FATAL_FAILURE(one.ask("./gone.keep", 4));
        ASSERT_NO_FATAL_FAILURE(one.ask("./gone3", 5, 0xA00C));
        EXPECT_EQ(one.answers(), c.answers);
        EXPECT_EQ(one.outcomes(), c.outcomes);
        EXPECT_EQ(one.responder.getDeletionLimit(), c.limit);
    }
}

// An excluded or protected directory is none of the transfer's business, nor is anything under
// it: each directory above an entry is asked as a directory, and a directory entry itself too.
TEST_F(KivdtiFileSyncResponderTest, FilterRulesProtectADirectoryAndEverythingUnderIt) {
    client.addSource(tmp.file("src") + "/");
    struct Case {
        std::vector<std::string> rules;
        const char* specifier;
        uint16_t answer;
    };
    const std::vector<Case> cases = {
        {{"- e/"}, "./e/", PROTECTED},
        {{"- e/"}, "./e/1", PROTECTED},
        {{"- e/"}, "./e/sub/s", PROTECTED},
        {{"- e/"}, "./e", DELETE},  // a file of the name is no directory
        {{"- /e/sub"}, "./e/sub/s", PROTECTED},
        {{"- /e/sub"}, "./e/1", DELETE},
        {{"P e/"}, "./e/1", PROTECTED},
        {{"- *.o"}, "./x.o/in", PROTECTED},
        {{"- k/", "P k/k.o"}, "./k/kk", PROTECTED},
        {{"- e/*"}, "./e/sub/s", PROTECTED},
        {{"+ e/", "+ e/keep", "- *"}, "./e/1", PROTECTED},
        {{"+ */", "- *"}, "./e/sub/", DELETE},
        {{"- sub/"}, "./e/1", DELETE},
    };
    uint32_t sequence = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.specifier);
        kivdti_test::Node rules = client;
        for (const std::string& rule : c.rules) {
            rules.addSyncExFilter(rule);
        }
        Push one(rules, node);
        ASSERT_NO_FATAL_FAILURE(one.ask(c.specifier, sequence));
        EXPECT_EQ(one.answers(), (Answers {{sequence, c.answer}})) << c.rules.front();
        ++sequence;
    }
}

TEST_F(KivdtiFileSyncResponderTest, InCompatibilityModeADeletionCompletesWithThePeersReport) {
    client.setSyncExRsyncCompatible(true);
    ASSERT_NO_FATAL_FAILURE(setUpResponder({tmp.file("src") + "/"}));
    ASSERT_NO_FATAL_FAILURE(ask("./gone", 1));
    ASSERT_NO_FATAL_FAILURE(ask("./a", 2));
    EXPECT_EQ(answers(), (Answers {{1, DELETE}, {2, KEEP}}));
    EXPECT_EQ(outcomes(), (Events {{"syncFileOnCompleted", KEEP}})) << "the deletion waits for the peer";
    EXPECT_EQ(run->responder.getDeletionCount(), 1u) << "counted when allowed";
    ASSERT_NE(run->manager.querySyncFile(1), nullptr);

    // The peer's deleter reports its outcome; the entry completes with it.
    run->responder.notifyFileSync(run->manager.querySyncFile(1), 0x2C0C, true);
    run->responder.notifyFin();
    EXPECT_EQ(run->responder.perform(), KivdtiFileSyncResponder::STATUS_DONE_);
    EXPECT_EQ(outcomes(), (Events {{"syncFileOnCompleted", KEEP}, {"syncFileOnCompleted", 0x2C0C}}));
    EXPECT_EQ(run->manager.querySyncFile(1), nullptr);
    EXPECT_EQ(run->responder.perform(), KivdtiFileSyncResponder::STATUS_IDLE_) << "the peer's deleter still runs";
    run->responder.notifySyncDeleterFin();
    EXPECT_EQ(run->responder.perform(), KivdtiFileSyncResponder::STATUS_FINISHED_);
    EXPECT_TRUE(run->responder.getState().isFinished());
}

// Every destination entry is a question: a pause after each answer made a mirror of many entries
// wait a millisecond or two per entry. Questions that wait are answered one step after another,
// and their answers leave bundled.
TEST_F(KivdtiFileSyncResponderTest, WaitingQuestionsAreAnsweredWithoutAPauseAndLeaveTogether) {
    ASSERT_NO_FATAL_FAILURE(setUpResponder({tmp.file("src") + "/"}));
    // Bundles as a run's file requester sets them.
    run->adapter.setMaximumNumberOfFileRequests(16);
    ASSERT_TRUE(run->adapter.requestHeaderBlockSizeSetup(0x10000, 0x10000));
    Answers expected;
    for (uint32_t sequence = 1; sequence <= 5; ++sequence) {
        KivdtiSyncFile* file = run->manager.ensureSyncFile(sequence % 2 == 0 ? "./a" : "./gone", sequence);
        ASSERT_NE(file, nullptr);
        run->responder.notifyFileSync(file, 0, false);
        expected.emplace_back(sequence, sequence % 2 == 0 ? KEEP : DELETE);
    }
    for (uint32_t step = 1; step <= 5; ++step) {
        EXPECT_EQ(run->responder.perform(), KivdtiFileSyncResponder::STATUS_DONE_) << "step " << step;
    }
    EXPECT_EQ(run->responder.perform(), KivdtiFileSyncResponder::STATUS_IDLE_) << "nothing left to answer";
    const std::vector<Answers> messages = run->messages();
    Answers sent;
    for (const Answers& message : messages) sent.insert(sent.end(), message.begin(), message.end());
    EXPECT_EQ(sent, expected);
    EXPECT_EQ(messages.size(), 1u) << "the answers left one by one";
}

TEST_F(KivdtiFileSyncResponderTest, TheThreadAnswersUntilThePeerHasNoMoreQuestions) {
    ASSERT_NO_FATAL_FAILURE(setUpResponder({tmp.file("src")}));
    run->responder.start();
    Answers expected;
    for (uint32_t sequence = 1; sequence <= 50; ++sequence) {
        const bool kept = sequence % 3 == 0;
        KivdtiSyncFile* file = run->manager.ensureSyncFile(kept ? "./src/a" : "./src/gone", sequence);
        ASSERT_NE(file, nullptr);
        run->responder.notifyFileSync(file, 0, false);
        expected.emplace_back(sequence, kept ? KEEP : DELETE);
    }
    run->responder.notifyFin();
    run->responder.join();
    EXPECT_TRUE(run->responder.getState().isFinished());
    EXPECT_EQ(answers(), expected);
    EXPECT_EQ(run->outcomes().size(), expected.size());
}

TEST_F(KivdtiFileSyncResponderTest, AnAbortEndsTheModule) {
    ASSERT_NO_FATAL_FAILURE(setUpResponder({tmp.file("src")}));
    EXPECT_EQ(run->responder.perform(), KivdtiFileSyncResponder::STATUS_IDLE_);
    ASSERT_TRUE(run->manager.abort(0x9FFD));
    EXPECT_EQ(run->responder.perform(), KivdtiFileSyncResponder::STATUS_ABORTED_);
    EXPECT_TRUE(run->responder.getState().isFinished());
    EXPECT_THROW(run->responder.notifySource(tmp.file("late")), KivdException) << "the sources are complete";

    KivdtiFileSyncResponder unbound;
    EXPECT_THROW(unbound.setup(), lr::LuzoIllegalStateException);
    EXPECT_THROW(unbound.notifyFileSync(nullptr, 0, false), lr::LuzoNullPointerException);
}

TEST_F(KivdtiFileSyncResponderTest, WithinOneFileSystemAMissingEntryBesideTheSourceIsStillDeleted) {
    // No mount point is at hand here: the walk up from a missing entry ends on the source's own
    // device, so the entry is deleted as without the setting.
    client.setSyncExOneFileSystem(1);
    ASSERT_NO_FATAL_FAILURE(setUpResponder({tmp.file("src")}));
    ASSERT_TRUE(run->manager.keepsTransferInOneFileSystem());
    ASSERT_NO_FATAL_FAILURE(ask("./src/none/deeper/gone", 1));
    ASSERT_NO_FATAL_FAILURE(ask("./src/sub/x", 2));
    EXPECT_EQ(answers(), (Answers {{1, DELETE}, {2, KEEP}}));
}

TEST(KivdtiSyncFileTest, SpecifiersBelowTheRoot) {
    struct Case {
        const char* specifier;
        bool contained;
    };
    const Case cases[] = {{"./a", true},      {"a/b", true},       {"./..x/y", true},  {"./a../b", true},
                          {".", true},        {"", false},         {"/etc/passwd", false}, {"..", false},
                          {"./..", false},    {"./a/../../b", false}, {"a/..", false}, {"./a/../", false}};
    for (const Case& c : cases) {
        EXPECT_EQ(KivdtiSyncFile::isContainedSpecifier(c.specifier), c.contained) << c.specifier;
    }
}

// With --relative a destination entry belongs to a source only under the path the source's
// entries travel under, never under its last name alone.
TEST(KivdtiSyncFileTest, RelativeNamesOfSourcesAndTheEntriesTheyTake) {
    const std::pair<const char*, const char*> names[] = {
        {"src/a", "src/a"},        {"src/a/", "src/a"}, {"./src/a", "src/a"}, {"src/./a", "a"},
        {"src/./a/", "a"},         {"src//a", "src/a"}, {"/abs/src/a", "abs/src/a"}, {"src/.", "src"},
        {"src/./", ""},            {".", ""},           {"./", ""},           {"src/./a/./b", "a/./b"}};
    for (const auto& [given, name] : names) {
        EXPECT_EQ(KivdtiSyncFile::relativeNameOf(given), name) << given;
        EXPECT_EQ(KivdtiSyncFile::travelNameOf(given, true), std::optional<std::string>(name)) << given;
    }
    // Without --relative only a source standing for its content names its entries otherwise: at the root.
    const std::pair<const char*, std::optional<std::string>> plain[] = {
        {"src", std::nullopt}, {"src/a", std::nullopt}, {"src/..", std::nullopt}, {"src/", ""},
        {"src/.", ""},         {"src/./", ""},          {".", ""},               {"./", ""}};
    for (const auto& [given, name] : plain) {
        EXPECT_EQ(KivdtiSyncFile::travelNameOf(given, false), name) << given;
    }
    struct Case {
        const char* specifier;
        std::string relativeName;
        bool asDirectory;
        const char* path;  // null: not taken
    };
    const Case cases[] = {
        {"./src/a/x", "src/a", true, "/base/src/a/x"},
        {"./src/a/", "src/a", true, "/base/src/a"},
        {"./a/x", "src/a", true, nullptr},
        {"./top", "src/a", true, nullptr},
        {"./src/x", "src/a", true, nullptr},
        {"./x", "", true, "/base/src/a/x"},
        {"./src/a", "src/a", false, "/base/src/a"},
        {"./a", "src/a", false, nullptr},
    };
    const std::string directory = ::testing::TempDir() + "kivdti-relative-names";
    std::filesystem::create_directories(directory);
    const std::string file = directory + "/single";
    std::ofstream(file) << "x";
    for (const Case& c : cases) {
        std::unique_ptr<KivdtiSyncFile> entry(KivdtiSyncFile::createInstance(1, c.specifier));
        std::unique_ptr<_kiv::_rt::KivFile> source(
            _kiv::_rt::KivFile::createInstance(std::string(c.asDirectory ? "/base/src/a" : file)));
        const bool taken = entry->setSource(*source, 0, c.asDirectory, &c.relativeName);
        EXPECT_EQ(taken, c.path != nullptr) << c.specifier << " under " << c.relativeName;
        if (taken) {
            EXPECT_EQ(entry->getPath(), c.asDirectory ? std::string(c.path) : file) << c.specifier;
        }
    }
    std::filesystem::remove_all(directory);
}

// A single source holds its name whatever its kind, so the destination's entry of that name is
// never taken for extraneous (and deleted after it was copied).
TEST(KivdtiSyncFileTest, ASingleSourceOfAnyKindTakesItsName) {
    const std::string directory = ::testing::TempDir() + "kivdti-single-kinds";
    std::filesystem::remove_all(directory);
    std::filesystem::create_directories(directory + "/sub");
    std::ofstream(directory + "/file") << "x";
    std::filesystem::create_symlink("file", directory + "/tofile");
    std::filesystem::create_symlink("nowhere", directory + "/dead");
    std::filesystem::create_symlink("sub", directory + "/todir");
    ASSERT_EQ(::mkfifo((directory + "/fifo").c_str(), 0600), 0);
    for (const char* name : {"file", "tofile", "dead", "todir", "fifo"}) {
        std::unique_ptr<KivdtiSyncFile> entry(KivdtiSyncFile::createInstance(1, std::string("./") + name));
        std::unique_ptr<_kiv::_rt::KivFile> source(_kiv::_rt::KivFile::createInstance(directory + "/" + name));
        EXPECT_TRUE(entry->setSource(*source, 0, false)) << name;
        EXPECT_EQ(entry->getPath(), directory + "/" + name) << name;
        std::unique_ptr<KivdtiSyncFile> other(KivdtiSyncFile::createInstance(1, "./another"));
        EXPECT_FALSE(other->setSource(*source, 0, false)) << "another name is not " << name;
    }
    std::filesystem::remove_all(directory);
}

TEST(KivdtiSyncFileTest, TheSourceIndexIsFixedOnce) {
    std::unique_ptr<KivdtiSyncFile> file(KivdtiSyncFile::createInstance(7, "./x"));
    EXPECT_FALSE(file->hasFixedSourceIndex());
    EXPECT_THROW(file->getFixedSourceIndex(), lr::LuzoIllegalStateException);
    std::unique_ptr<_kiv::_rt::KivFile> source(_kiv::_rt::KivFile::createInstance(std::string("/nowhere/dir/")));
    ASSERT_TRUE(file->setSource(*source, 3, true));
    EXPECT_EQ(file->getPath(), "/nowhere/dir/x");
    EXPECT_EQ(file->getSourceIndex(), 3u);
    file->fixSourceIndex(3);
    ASSERT_TRUE(file->setSource(*source, 4, true));
    EXPECT_EQ(file->getSourceIndex(), 3u) << "a fixed index stays";
    EXPECT_EQ(file->getFixedSourceIndex(), 3u);
    EXPECT_FALSE(file->setSource(*source, 5, false)) << "a missing single file takes nothing";
}

}  // namespace
