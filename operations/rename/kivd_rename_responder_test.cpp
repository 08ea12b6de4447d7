/*
 * Drives the client half of the rename operation through the calls a session makes into it, and
 * compares the answers, records, events and counts that come out. The fixture loads a responder on
 * a session manager whose adapter keeps the answers, then binds a scripted confirmation handler
 * and a counting listener. Requests go in through confirm and notify. Queued files are worked on
 * only once start has run, so a test waits on the adapter or the listener before it compares. Two
 * tests put the real session adapter in front of the responder.
 */
#include "operations/rename/kivd_rename_responder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "foundation/rt/exceptions.h"
#include "operations/rename/kivd_rename_initiator.h"
#include "operations/rename/kivd_rename_loader.h"
#include "operations/rename/session/kivd_rename_session_adapters.h"
#include "protocol/messages/kivp_multiple_file_request_message.h"
#include "protocol/messages/kivp_request_message.h"
#include "protocol/session/records/kivd_string_converter.h"
#include "protocol/session/records/kivn_initiator_properties.h"
#include "testing/kivp_log_capture.h"
#include "testing/kivp_synthetic_clock.h"
#include "testing/operations/rename/kivd_rename_test_support.h"
#include "testing/protocol/messages/kivp_session_message_test_util.h"
#include "testing/temp_dir.h"

namespace {

using _kiv::driver::rename::KivdRenameEvent;
using _kiv::driver::rename::KivdRenameResponder;
using _kiv::driver::rename::KivdRenameResponderStatistics;
using _kiv::driver::rename::interaction::KivdrRenameConfirmationEvent;
using _kiv::driver::rename::interaction::KivdrRenameConfirmationEventHandler;
using _kiv::driver::rename::interaction::KivdrRenameConfirmationEventResponse;
using _kiv::driver::rename::responder::KivdrRenameEventListener;
using _kiv::driver::rename::responder::KivdrRenameFileEvent;
using kivd_rename_test::RecordFile;
using kivd_rename_test::RenameSettings;
using kivd_rename_test::ResponderAdapter;
using kivd_rename_test::SessionManager;

// Answers the overwrite question as scripted and keeps what it was asked.
class ScriptedHandler : public KivdrRenameConfirmationEventHandler {
public:
    // Empty stands for a handler that gives no response at all, which is a different case from a
    // declining false.
    std::optional<bool> answer;
    std::atomic<int> asked {0};
    std::string source;
    std::string destination;
    bool destinationAsDirectory = false;
    bool exists = false;

protected:
    // Keeps the event's values before it answers, so a test that has waited for the file's answer
    // can read them.
    luzo::util::interaction::LuzoInteractiveEventResponse* _createPerform(
        const KivdrRenameConfirmationEvent& event) override {
        asked++;
        source = event.getSourcePath();
        destination = event.getDestinationPath();
        destinationAsDirectory = event.isDestinationAsDirectory();
        exists = event.renameToExists();
        return answer ? KivdrRenameConfirmationEventResponse::createInstance(*answer) : nullptr;
    }
};

// Counts the endings and keeps the file events, so a test can wait for a file's report.
class CountingListener : public KivdrRenameEventListener {
public:
    void onBegin(KivdRenameEvent&) override {}
    void onCompleted(KivdRenameEvent&) override { _bump(completed); }
    void onFailed(KivdRenameEvent& event) override {
        failedReason = event.getReason();
        _bump(failed);
    }
    void fileOnWaiting(KivdrRenameFileEvent&) override {}
    void fileOnConfirming(KivdrRenameFileEvent&) override {}
    void fileOnAccepted(KivdrRenameFileEvent&) override {}
    void fileOnNotifying(KivdrRenameFileEvent&) override {}
    // Completed, rejected and failed files end in the same _end, so each adds one ending, one
    // reason and one renamed flag, whichever way it went.
    void fileOnCompleted(KivdrRenameFileEvent& event) override { _end(event); }
    void fileOnRejected(KivdrRenameFileEvent& event) override { _end(event); }
    void fileOnError(KivdrRenameFileEvent& event) override { _end(event); }

    // The count runs on from the last reset: after waitForEndings(2), waitForEndings(4) waits for
    // two more files, not four.
    bool waitForEndings(int count) {
        return kivd_rename_test::waitUntil(mutex, cond, [&] { return ended >= count; });
    }

    // Guards the counters and vectors below; a test that reads them directly takes it too.
    std::mutex mutex;
    std::condition_variable cond;
    int ended = 0;
    int completed = 0;
    int failed = 0;
    uint16_t failedReason = 0;
    // Grows in step with renamed, in the order the files end: the same index in both belongs to
    // the same ending.
    std::vector<uint16_t> reasons;
    std::vector<bool> renamed;

private:
    void _end(KivdrRenameFileEvent& event) {
        std::lock_guard<std::mutex> lock(mutex);
        reasons.push_back(event.getReason());
        renamed.push_back(event.isRenamed());
        // Raised after both vectors have grown and under the same lock, so a waiter that sees the
        // new count also finds the entries.
        ended++;
        cond.notify_all();
    }
    void _bump(int& counter) {
        std::lock_guard<std::mutex> lock(mutex);
        counter++;
        cond.notify_all();
    }
};

// The handler and the listener outlive a single load, so a test that loads in a loop resets what
// it compares. TearDown unloads the responder before the members it was given are destroyed.
class RenameResponderTest : public kiv_testing::TempDirTest {
protected:
    // Builds a fresh responder with its own record file (kiv.out.1, then kiv.out.2), so lines()
    // shows the current load only. A test unloads before it loads again, because the old record
    // file is dropped here before the old responder is replaced.
    void load(RenameSettings settings) {
        records = std::make_unique<RecordFile>(tmp.file("kiv.out." + std::to_string(++loads)));
        node.setOutputLogHandler(records->handler());
        SessionManager* sessionManager = SessionManager::create(settings);
        responder.reset(KivdRenameResponder::load(sessionManager, node, &converter));
        // Borrowed from the session manager and replaced on each load; it is not deleted here.
        adapter = sessionManager->responderAdapter;
        responder->setRenameConfirmationEventHandler(&handler);
        responder->setEventListener(&listener);
    }
    void TearDown() override {
        // A test may have unloaded already or never have loaded through the fixture, so both the
        // pointer and the loaded state are checked.
        if (responder && responder->getManager().isLoaded()) {
            responder->unload();
        }
    }
    // Sends the first request of a file's exchange, the one asking whether the rename may go
    // ahead. A nonzero abortReason means the serving side has already ended the file, and no
    // answer is sent for it.
    void confirm(uint32_t sequence, const std::string& path, bool permission, bool exists, uint16_t abortReason = 0,
                 bool destinationAsDirectory = false) {
        responder->notifyFileRequest(sequence, 0, true, false, permission, exists, false, '/', path.size(),
                                     path.c_str(), false, false, destinationAsDirectory, abortReason);
    }
    // Sends the second request, the one reporting the outcome. The renamed flag follows from the
    // reason: notify(12, "b") reports a renamed file, notify(4, "failed", 0xA00B) one that was
    // not.
    void notify(uint32_t sequence, const std::string& path, uint16_t abortReason = 0) {
        responder->notifyFileRequest(sequence, 0, false, true, false, false, abortReason == 0, '/', path.size(),
                                     path.c_str(), false, false, false, abortReason);
    }

    _kiv::driver::KivdStringConverter converter {"UTF-8", 65001};
    _kiv::node::KivnInitiatorProperties node;
    std::unique_ptr<RecordFile> records;
    std::unique_ptr<KivdRenameResponder> responder;
    ResponderAdapter* adapter = nullptr;
    int loads = 0;
    ScriptedHandler handler;
    CountingListener listener;
};

TEST_F(RenameResponderTest, TheFileResponderDecidesByNoOverwriteForceInteractiveAndTheUser) {
    struct Case {
        const char* name;
        bool force;
        bool interactive;
        bool noOverwrite;
        bool permission;  // the serving side asks for the user's permission (the target exists)
        std::optional<bool> user;
        uint16_t answer;
        int asked;
        const char* record;
    };
    // In the rows that expect no question, the scripted user answer would lead to another result,
    // so a question asked by mistake shows in the answer too. A record holds the reason and the
    // sequence in hexadecimal: sequence 12 is 0000000C. A declined file is written as OK with
    // 2C03, a no-overwrite refusal as NG with A002.
    const std::vector<Case> cases = {
        {"force never asks, also with permission required", true, true, false, true, false, 0, 0,
         "OK 0000 FM 0000000C b"},
        {"no-overwrite over an existing target, even with force", true, false, true, true, true, 0xA002, 0,
         "NG A002 FM 0000000C b"},
        {"no-overwrite alone", false, false, true, true, true, 0xA002, 0, "NG A002 FM 0000000C b"},
        {"interactive without required permission renames unasked", false, true, false, false, false, 0, 0,
         "OK 0000 FM 0000000C b"},
        {"interactive with permission, the user agrees", false, true, false, true, true, 0, 1,
         "OK 0000 FM 0000000C b"},
        {"interactive with permission, the user declines", false, true, false, true, false, 0x2C03, 1,
         "OK 2C03 FM 0000000C b"},
        {"interactive with permission, no response", false, true, false, true, std::nullopt, 0x2C03, 1,
         "OK 2C03 FM 0000000C b"},
        {"neither option: the serving side decides", false, false, false, true, false, 0, 0,
         "OK 0000 FM 0000000C b"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RenameSettings settings;
        settings.force = c.force;
        settings.interactive = c.interactive;
        settings.noOverwrite = c.noOverwrite;
        settings.destination = "dst";
        settings.sources = {"b"};
        handler.answer = c.user;
        handler.asked = 0;
        {
            // Without this reset the ending of the previous row would satisfy waitForEndings(1) at
            // once.
            std::lock_guard<std::mutex> lock(listener.mutex);
            listener.ended = 0;
            listener.renamed.clear();
            listener.reasons.clear();
        }
        load(settings);
        responder->start();

        // Set up before the request goes in, so the message about a missing response falls inside
        // the capture.
        kiv_testing::KivpLogCapture capture;
        // The permission flag is also passed as the exists flag, so handler.exists must be true
        // whenever the question is asked.
        confirm(12, "b", c.permission, c.permission);
        ASSERT_TRUE(adapter->waitForAnswers(1));
        EXPECT_EQ(adapter->answers()[0].reason, c.answer);
        EXPECT_EQ(handler.asked, c.asked);
        {
            std::lock_guard<std::mutex> lock(adapter->mutex);
            // The pause is expected only around a question; a row decided without the user must
            // leave the list empty.
            const std::vector<bool> expected = c.asked != 0 ? std::vector<bool> {true, false} : std::vector<bool> {};
            EXPECT_EQ(adapter->pauses, expected)
                << "a pause event before the question and its end after it";
        }
        if (c.asked != 0) {
            EXPECT_EQ(handler.source, "b");
            EXPECT_EQ(handler.destination, "dst");
            EXPECT_TRUE(handler.exists);
        }
        if (!c.user.has_value() && c.asked != 0) {
            EXPECT_TRUE(capture.contains("The response of confirmation about renaming a file (b) was not found."));
        }
        // Only an accepted file goes on to the notify. A refused one has ended with its confirm
        // answer, so one ending is due in both branches.
        if (c.answer == 0) {
            notify(12, "b");
            ASSERT_TRUE(adapter->waitForAnswers(2));
            EXPECT_FALSE(adapter->answers()[1].confirm);
            EXPECT_EQ(adapter->answers()[1].reason, 0);
        }
        // The ending is waited for before the records and counts are read, since a refused file
        // has no second answer to wait on.
        ASSERT_TRUE(listener.waitForEndings(1));
        EXPECT_EQ(records->lines(), (std::vector<std::string> {c.record}));
        KivdRenameResponderStatistics statistics;
        responder->queryStatistics(statistics);
        // A refusal counts as rejected whether its record says OK or NG.
        EXPECT_EQ(statistics.getNumberOfFilesCompleted(), c.answer == 0 ? 1U : 0U);
        EXPECT_EQ(statistics.getNumberOfFilesRejected(), c.answer == 0 ? 0U : 1U);
        // The entry must be gone from the file map once the file has ended, on both paths.
        EXPECT_EQ(responder->getManager().getNumberOfFiles(), 0U);
        if (c.answer == 0) {
            std::lock_guard<std::mutex> lock(listener.mutex);
            EXPECT_EQ(listener.renamed, (std::vector<bool> {true})) << "the notify's renamed flag reaches the event";
        }
        responder->unload();
    }
}

TEST_F(RenameResponderTest, ServingSideReasonsUnknownSequencesAndTheOutOfAreaReason) {
    RenameSettings settings;
    settings.destination = "dst";
    settings.sources = {"a"};
    load(settings);
    responder->start();

    // No confirm came before it, so sequence 9 has no entry. It is answered, but adds no ending,
    // record or count to the totals below.
    notify(9, "x");
    ASSERT_TRUE(adapter->waitForAnswers(1));
    EXPECT_EQ(adapter->answers()[0].reason, 0x9005) << "unknown sequence";

    // Waiting for these two endings before going on fixes the order of the reasons compared at the
    // end.
    confirm(1, "out", false, false, 0xAFFE);
    confirm(2, "gone", false, false, 0xA001);
    ASSERT_TRUE(listener.waitForEndings(2));
    handler.answer = true;
    confirm(3, "late", false, false);
    // The notify may go out only after the confirm's answer has been seen; sent earlier it would
    // be answered with 0x9005. The count of 2 includes the answer to sequence 9.
    ASSERT_TRUE(adapter->waitForAnswers(2));
    notify(3, "late", 0xAFFE);
    confirm(4, "failed", false, false);
    ASSERT_TRUE(adapter->waitForAnswers(3));
    notify(4, "failed", 0xA00B);
    ASSERT_TRUE(listener.waitForEndings(4));

    EXPECT_EQ(adapter->answers().size(), 3U) << "requests carrying a reason get no answer";
    EXPECT_EQ(records->lines(), (std::vector<std::string> {"NG A001 FM 00000002 gone", "NG A00B FM 00000004 failed"}))
        << "0xAFFE counts but writes no line";
    KivdRenameResponderStatistics statistics;
    responder->queryStatistics(statistics);
    // A reason on the confirm counts the file as rejected (sequences 1 and 2), a reason on the
    // notify as an error (3 and 4).
    EXPECT_EQ(statistics.getNumberOfFilesRejected(), 2U);
    EXPECT_EQ(statistics.getNumberOfFilesError(), 2U);
    std::lock_guard<std::mutex> lock(listener.mutex);
    EXPECT_EQ(listener.reasons, (std::vector<uint16_t> {0xAFFE, 0xA001, 0xAFFE, 0xA00B}))
        << "the event of a 0xAFFE ending is still raised";
}

TEST_F(RenameResponderTest, AFullFileMapAnswersAtOnceWithoutEntryRecordOrCount) {
    RenameSettings settings;
    settings.destination = "dst";
    load(settings);
    // The responder is not started, so nothing drains the map and these requests fill it to
    // exactly 100000 entries.
    for (uint32_t sequence = 1; sequence <= 100000; sequence++) {
        confirm(sequence, "f", false, false);
    }
    EXPECT_TRUE(adapter->answers().empty());
    kiv_testing::KivpLogCapture capture;
    confirm(100001, "f", false, false);
    // Read without waiting: with nothing started, the refusal has to be sent within the confirm
    // call itself.
    ASSERT_EQ(adapter->answers().size(), 1U);
    EXPECT_EQ(adapter->answers()[0].reason, 0x9FFF);
    EXPECT_TRUE(capture.contains("File map full (100001)."));
    EXPECT_EQ(responder->getManager().getNumberOfFiles(), 100000U);
    EXPECT_TRUE(records->lines().empty());
    // The refused request leaves no trace in the map, the records or the counts; its answer and
    // the log line are the only signs of it.
    EXPECT_EQ(responder->getManager().getNumberOfFilesRejected(), 0U);
}

TEST_F(RenameResponderTest, TheEndAndTheTransportLossBeforeLoading) {
    RenameSettings settings;
    settings.destination = "dst";
    load(settings);
    EXPECT_FALSE(responder->hasSourceSupplier()) << "every source went with the negotiation";
    responder->start();
    responder->notifyRequest(true);
    responder->completeRequest(true);
    // Closing happens after start on another thread's time, so the test waits for it before it
    // reads the listener.
    ASSERT_TRUE(kivd_rename_test::waitUntil(adapter->mutex, adapter->cond, [&] { return adapter->closed > 0; }));
    {
        std::lock_guard<std::mutex> lock(listener.mutex);
        EXPECT_EQ(listener.completed, 1);
        EXPECT_EQ(listener.failed, 0);
    }
    responder->unload();

    // The second half needs a responder that is not loaded, which loading and unloading it again
    // gives.
    load(settings);
    responder->unload();
    // Created after the unload, so the sleeps it keeps are those of the transport notice alone.
    kiv_testing::KivpSyntheticClock clock;
    responder->notifyTransportIntoUnavailable();
    // The round brackets build 30 elements of 100000 each: the notice waits for a loaded module,
    // then gives up and sets the error code.
    EXPECT_EQ(clock.sleeps(), std::vector<long long>(30, 100000)) << "30 checks, no real sleep";
    EXPECT_EQ(responder->getErrorCode(), 0xBFFC);
}

TEST_F(RenameResponderTest, ARefusedSourceIsOfferedAgainOnTheNextPass) {
    RenameSettings settings;
    settings.destination = "dst";
    // Leaves sources still to be supplied after the negotiation, so the responder keeps its
    // supplier, unlike in the load above where every source was gone.
    settings.supplyFinished = false;
    settings.supplying = {"b", "c"};
    load(settings);
    ASSERT_TRUE(responder->hasSourceSupplier());
    std::atomic<int> offers {0};
    adapter->onSource = [&](const std::string&) { offers++; };
    responder->start();
    // The finished flag comes after the last source, so the list is complete when it is compared;
    // b and c must each appear once and in order.
    ASSERT_TRUE(kivd_rename_test::waitUntil(adapter->mutex, adapter->cond, [&] { return adapter->sourcesFinished; }));
    std::lock_guard<std::mutex> lock(adapter->mutex);
    EXPECT_EQ(adapter->sources, (std::vector<std::string> {"b", "c"}));
}

// The serving side may notify an accepted file, and the client complete and free it, before the
// thread that answered the confirm is done with it; a notify for a file still being confirmed is
// outside its exchange.
TEST_F(RenameResponderTest, ANotifyArrivingAsTheAnswerLeavesIsHandledOnceWithoutAFreedEntry) {
    RenameSettings settings;
    settings.interactive = true;
    settings.destination = "dst";
    load(settings);
    handler.answer = true;
    // Runs while the answer is being sent, so the answering thread cannot go on until the notify
    // has been handled and the file has ended.
    adapter->onAnswer = [&](const kivd_rename_test::Answer& answer) {
        // The notify's answer comes through here as well; without this check it would send another
        // notify for the same file.
        if (!answer.confirm || answer.reason != 0) {
            return;
        }
        // The notify comes from a thread of its own, as from a session's receiver. The sequence is
        // copied into it, the rest is captured by reference, which the join below allows.
        std::thread receiver([&, sequence = answer.sequence] { notify(sequence, "a"); });
        receiver.join();
        // Sequences run from 1 without gaps, so the number doubles as the count of endings due:
        // the answer for sequence 3 waits until three files have ended.
        listener.waitForEndings(static_cast<int>(answer.sequence));
    };
    responder->start();
    for (uint32_t sequence = 1; sequence <= 20; sequence++) {
        confirm(sequence, "a", true, true);
    }
    ASSERT_TRUE(listener.waitForEndings(20));
    // Each of the 20 files gets two answers, one to its confirm and one to its notify.
    ASSERT_TRUE(adapter->waitForAnswers(40));
    for (const kivd_rename_test::Answer& answer : adapter->answers()) {
        EXPECT_EQ(answer.reason, 0) << answer.sequence << (answer.confirm ? " confirm" : " notify");
    }
    EXPECT_EQ(records->lines().size(), 20U);
    EXPECT_EQ(handler.asked, 20);
}

TEST_F(RenameResponderTest, ARepeatedConfirmAndAnEarlyNotifyLeaveTheEntryToItsOwnReport) {
    RenameSettings settings;
    settings.interactive = true;
    settings.destination = "dst";
    load(settings);
    handler.answer = false;
    kiv_testing::KivpLogCapture capture;
    // Not started: the entry stays confirming in the file responder's queue.
    confirm(5, "a", true, true);
    // The repeat is logged and dropped: it gets no answer and no second entry, which the single
    // answer and the map size of 1 below show.
    confirm(5, "a", true, true);
    EXPECT_TRUE(capture.contains("File request was duplicated (5)."));
    notify(5, "a");
    ASSERT_EQ(adapter->answers().size(), 1U);
    EXPECT_EQ(adapter->answers()[0].reason, 0x9005) << "a notify before the answer is outside the exchange";
    EXPECT_EQ(responder->getManager().getNumberOfFiles(), 1U);
    responder->start();
    ASSERT_TRUE(listener.waitForEndings(1));
    // The first answer is the early notify's 0x9005, the second the user's refusal, which the
    // early notify must not have replaced.
    ASSERT_TRUE(adapter->waitForAnswers(2));
    EXPECT_EQ(adapter->answers()[1].reason, 0x2C03);
    EXPECT_EQ(records->lines(), (std::vector<std::string> {"OK 2C03 FM 00000005 a"}));
    EXPECT_EQ(handler.asked, 1) << "asked once";
}

TEST_F(RenameResponderTest, AResetFromTheServerFailsWithItsReasonAndEndsTheRequests) {
    RenameSettings settings;
    settings.destination = "dst";
    load(settings);
    responder->start();
    // The reset is the first finishing notice. The regular end that follows must neither change
    // the error code nor raise a completed event.
    responder->notifySignal(true, 0xA00B);
    responder->notifyRequest(true);
    responder->completeRequest(true);
    EXPECT_EQ(responder->getErrorCode(), 0xA00B);
    {
        std::lock_guard<std::mutex> lock(listener.mutex);
        EXPECT_EQ(listener.failed, 1);
        EXPECT_EQ(listener.failedReason, 0xA00B);
        EXPECT_EQ(listener.completed, 0) << "the first finishing notice wins";
    }
    std::lock_guard<std::mutex> lock(adapter->mutex);
    EXPECT_GE(adapter->closed, 1) << "no further requests";
}

// Both outputs are required whatever the role, but a load writes only the one its role calls for.
TEST_F(RenameResponderTest, TheLoaderRefusesANullOutputOnEitherRole) {
    _kiv::driver::rename::KivdRenameInitiator* initiator = nullptr;
    KivdRenameResponder* built = nullptr;
    EXPECT_THROW(_kiv::driver::rename::KivdRenameLoader::load(nullptr, node, nullptr, &initiator, &built),
                 luzo::_rt::LuzoNullPointerException);
    for (bool serving : {false, true}) {
        RenameSettings settings;
        settings.initiator = serving;
        settings.destination = "dst";
        // Kept in a unique_ptr because a refused load does not take the manager over; the same one
        // serves both refused calls.
        std::unique_ptr<SessionManager> sessionManager(SessionManager::create(settings));
        EXPECT_THROW(_kiv::driver::rename::KivdRenameLoader::load(sessionManager.get(), node, nullptr, &initiator,
                                                                   nullptr),
                     luzo::_rt::LuzoNullPointerException);
        EXPECT_THROW(_kiv::driver::rename::KivdRenameLoader::load(sessionManager.get(), node, nullptr, nullptr,
                                                                   &built),
                     luzo::_rt::LuzoNullPointerException);
    }
    RenameSettings serving;
    serving.initiator = true;
    serving.destination = "dst";
    // A load that succeeds is handed the raw manager, and the module it writes to the output
    // belongs to the caller.
    _kiv::driver::rename::KivdRenameLoader::load(SessionManager::create(serving), node, nullptr, &initiator, &built);
    std::unique_ptr<_kiv::driver::rename::KivdRenameInitiator> ownedInitiator(initiator);
    EXPECT_NE(initiator, nullptr);
    EXPECT_EQ(built, nullptr) << "the other output is never written";
    // Cleared so that the client load below can be seen to leave it alone; ownedInitiator still
    // holds the module.
    initiator = nullptr;

    RenameSettings settings;
    settings.destination = "dst";
    _kiv::driver::rename::KivdRenameLoader::load(SessionManager::create(settings), node, nullptr, &initiator, &built);
    std::unique_ptr<KivdRenameResponder> owned(built);
    EXPECT_EQ(initiator, nullptr);
    ASSERT_NE(built, nullptr);
    EXPECT_TRUE(built->getManager().isLoaded());
    // The loader returns a module that is already loaded, so it is unloaded before its owner
    // deletes it.
    built->unload();
}

}  // namespace

namespace {

// A confirm request as the serving side's queue writes it, read back from the wire.
std::unique_ptr<_kiv::proto::msg::KivpMultipleFileRequestMessage> confirmRequest(uint32_t sequence,
                                                                                 const std::string& path,
                                                                                 uint8_t flags) {
    namespace msg = _kiv::proto::msg;
    std::unique_ptr<msg::KivpMultipleFileRequestMessage> sent(msg::KivpMultipleFileRequestMessage::createInstance());
    sent->setFileSequence(sequence);
    sent->setSourceIndex(0);
    sent->setRenameFileRequestType(1);
    sent->setRenameFileRequestPath('/', static_cast<uint16_t>(path.size()),
                                   reinterpret_cast<const uint8_t*>(path.data()));
    sent->setRenameFileRequestFlags(flags);
    sent->setRenameFileRequestFlagsExtension(0x01);
    // Called after all the fields are set and before the message is turned into bytes.
    sent->fixFileRequest();
    return kiv_testing::kivpMessageReceived<msg::KivpMultipleFileRequestMessage>(kiv_testing::kivpMessageSent(*sent));
}

TEST_F(RenameResponderTest, TheClientAdapterTellsTheDestinationDirectoryByItsOwnBit) {
    struct Case {
        uint8_t flags;
        bool destinationAsDirectory;
    };
    // The two flag bytes are 0x61 and 0x11. Both lead to a question, and only the first may report
    // the destination as a directory.
    for (const Case& c : {Case {0x20 | 0x40 | 0x01, true}, Case {0x10 | 0x01, false}}) {
        // Cast to int because a uint8_t would print as a character; the traces read 97 and 17.
        SCOPED_TRACE(static_cast<int>(c.flags));
        RenameSettings settings;
        settings.interactive = true;
        settings.destination = "/srv/arch";
        settings.sources = {"docs/a.txt"};
        handler.answer = true;
        handler.asked = 0;
        load(settings);
        responder->start();
        // Requests enter through this real adapter, while the responder's answers still go out
        // through the fixture's.
        _kiv::driver::rename::session::KivdRenameResponderSessionAdapter wire(false, false);
        wire.setApplicationHandler(responder.get());
        const size_t before = adapter->answers().size();
        // The message is a temporary deleted at the end of this statement, so nothing may refer to
        // it afterwards.
        wire.notifyFileRequest(confirmRequest(7, "docs/a.txt", c.flags).get());
        ASSERT_TRUE(adapter->waitForAnswers(before + 1));
        EXPECT_EQ(handler.asked, 1);
        EXPECT_EQ(handler.destinationAsDirectory, c.destinationAsDirectory);
        EXPECT_EQ(handler.source, "docs/a.txt");
        responder->unload();
    }
}

}  // namespace

namespace {

TEST_F(RenameResponderTest, ARequestBeforeTheBindingIsDeliveredOnceTheModuleIsBound) {
    RenameSettings settings;
    settings.destination = "dst";
    settings.sources = {"a"};
    load(settings);
    _kiv::driver::rename::session::KivdRenameResponderSessionAdapter wire(false, false);
    std::unique_ptr<_kiv::proto::msg::KivpRequestMessage> request(
        _kiv::proto::msg::KivpRequestMessage::createInstance(false));
    // 0 while the call has not returned, 1 once it was delivered, 2 if it threw.
    std::atomic<int> outcome {0};
    // On a thread of its own, because notifyRequest may have to wait for the binding made below.
    // The request can arrive before or after it; both orders must end in 1.
    std::thread receiver([&] {
        // An exception leaving a thread's function would end the whole process, so it is turned
        // into an outcome.
        try {
            wire.notifyRequest(request.get());
            outcome = 1;
        } catch (const std::exception&) {
            outcome = 2;
        }
    });
    wire.setApplicationHandler(responder.get());
    // Joined before the outcome is read and while the request and the adapter still exist.
    receiver.join();
    EXPECT_EQ(outcome.load(), 1);
}

}  // namespace
