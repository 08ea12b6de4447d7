#include "operations/link/kivd_link_responder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "foundation/rt/exceptions.h"
#include "operations/link/kivd_link_loader.h"
#include "protocol/session/records/kivd_exception.h"
#include "protocol/session/records/kivn_initiator_properties.h"
#include "testing/kivp_log_capture.h"
#include "testing/kivp_synthetic_clock.h"
#include "testing/operations/link/kivd_link_test_support.h"
#include "testing/temp_dir.h"

namespace {

using _kiv::driver::link::KivdLinkEvent;
using _kiv::driver::link::KivdLinkResponder;
using _kiv::driver::link::KivdLinkResponderStatistics;
using _kiv::driver::link::interaction::KivdrLinkConfirmationEvent;
using _kiv::driver::link::interaction::KivdrLinkConfirmationEventHandler;
using _kiv::driver::link::interaction::KivdrLinkConfirmationEventResponse;
using _kiv::driver::link::responder::KivdrLinkEventListener;
using _kiv::driver::link::responder::KivdrLinkFileEvent;
using kivd_link_test::Answer;
using kivd_link_test::LinkSettings;
using kivd_link_test::RecordFile;
using kivd_link_test::ResponderAdapter;
using kivd_link_test::SessionManager;

// Answers the replace question as scripted and counts the questions.
class ScriptedHandler : public KivdrLinkConfirmationEventHandler {
public:
    std::optional<bool> answer;
    std::atomic<int> asked {0};
    std::string path;
    bool insideDestination = false;

protected:
    luzo::util::interaction::LuzoInteractiveEventResponse* _createPerform(
        const KivdrLinkConfirmationEvent& event) override {
        asked++;
        path = event.getSourcePath();
        insideDestination = event.isDestinationAsDirectory();
        return answer ? KivdrLinkConfirmationEventResponse::createInstance(*answer) : nullptr;
    }
};

// Counts the endings, so a test can wait until an entry's record is written.
class CountingListener : public KivdrLinkEventListener {
public:
    void onBegin(KivdLinkEvent&) override {}
    void onCompleted(KivdLinkEvent&) override { _bump(completed); }
    void onFailed(KivdLinkEvent& event) override {
        failedReason = event.getReason();
        _bump(failed);
    }
    void fileOnWaiting(KivdrLinkFileEvent&) override {}
    void fileOnConfirming(KivdrLinkFileEvent&) override {}
    void fileOnAccepted(KivdrLinkFileEvent&) override {}
    void fileOnNotifying(KivdrLinkFileEvent&) override {}
    void fileOnCompleted(KivdrLinkFileEvent&) override { _bump(ended); }
    void fileOnRejected(KivdrLinkFileEvent&) override { _bump(ended); }
    void fileOnError(KivdrLinkFileEvent&) override { _bump(ended); }

    bool waitForEndings(int count) {
        return kivd_link_test::waitUntil(mutex, cond, [&] { return ended >= count; });
    }

    std::mutex mutex;
    std::condition_variable cond;
    int ended = 0;
    int completed = 0;
    int failed = 0;
    uint16_t failedReason = 0;

private:
    void _bump(int& counter) {
        std::lock_guard<std::mutex> lock(mutex);
        counter++;
        cond.notify_all();
    }
};

class LinkResponderTest : public kiv_testing::TempDirTest {
protected:
    void load(LinkSettings settings) {
        records = std::make_unique<RecordFile>(tmp.file("kiv.out." + std::to_string(++loads)));
        node.setOutputLogHandler(records->handler());
        SessionManager* sessionManager = SessionManager::create(settings);
        responder.reset(KivdLinkResponder::load(sessionManager, node, nullptr));
        adapter = sessionManager->responderAdapter;
        responder->setConfirmationEventHandler(&handler);
        responder->setEventListener(&listener);
    }
    void TearDown() override {
        if (responder && responder->getManager().isLoaded()) {
            responder->unload();
        }
    }
    void confirm(uint32_t sequence, const std::string& path, bool exists, uint16_t abortReason = 0,
                 bool insideDestination = false) {
        responder->notifyFileRequest(sequence, 0, true, false, exists, exists, false, '/', path.size(), path.c_str(),
                                     insideDestination, false, insideDestination, abortReason);
    }
    void notify(uint32_t sequence, const std::string& path, uint16_t abortReason = 0) {
        responder->notifyFileRequest(sequence, 0, false, true, false, false, abortReason == 0, '/', path.size(),
                                     path.c_str(), false, false, false, abortReason);
    }

    _kiv::node::KivnInitiatorProperties node;
    std::unique_ptr<RecordFile> records;
    std::unique_ptr<KivdLinkResponder> responder;
    ResponderAdapter* adapter = nullptr;
    int loads = 0;
    ScriptedHandler handler;
    CountingListener listener;
};

TEST_F(LinkResponderTest, ConfirmAnswersFollowForceInteractiveAndTheUsersAnswer) {
    struct Case {
        const char* name;
        bool force;
        bool interactive;
        bool exists;
        std::optional<bool> user;
        uint16_t answer;
        int asked;
        const char* record;
    };
    const std::vector<Case> cases = {
        {"exists, neither force nor interactive", false, false, true, true, 0xA002, 0, "NG A002 FL 00000001 t/a"},
        {"exists, interactive, the user declines", false, true, true, false, 0x2C03, 1, "OK 2C03 FL 00000001 t/a"},
        {"exists, interactive, the user agrees", false, true, true, true, 0, 1, "OK 0000 FL 00000001 t/a"},
        {"exists, interactive, no answer at all", false, true, true, std::nullopt, 0x2C03, 1,
         "OK 2C03 FL 00000001 t/a"},
        {"exists, force and interactive", true, true, true, false, 0, 0, "OK 0000 FL 00000001 t/a"},
        {"exists, force", true, false, true, false, 0, 0, "OK 0000 FL 00000001 t/a"},
        {"missing, interactive", false, true, false, false, 0, 0, "OK 0000 FL 00000001 t/a"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LinkSettings settings;
        settings.force = c.force;
        settings.interactive = c.interactive;
        settings.destination = "dst";
        settings.sources = {"t/a"};
        handler.answer = c.user;
        handler.asked = 0;
        listener.ended = 0;
        load(settings);
        responder->start();

        confirm(1, "t/a", c.exists);
        ASSERT_TRUE(adapter->waitForAnswers(1));
        EXPECT_EQ(adapter->answers()[0].reason, c.answer);
        EXPECT_TRUE(adapter->answers()[0].confirm);
        EXPECT_EQ(handler.asked, c.asked);
        if (c.asked != 0) {
            std::lock_guard<std::mutex> lock(adapter->mutex);
            EXPECT_EQ(adapter->pauses, (std::vector<bool> {true, false})) << "the server is paused around the question";
        }
        if (c.answer == 0) {
            notify(1, "t/a");
            ASSERT_TRUE(adapter->waitForAnswers(2));
            EXPECT_FALSE(adapter->answers()[1].confirm);
            EXPECT_EQ(adapter->answers()[1].reason, 0);
        }
        ASSERT_TRUE(listener.waitForEndings(1));
        EXPECT_EQ(records->lines(), (std::vector<std::string> {c.record}));
        KivdLinkResponderStatistics statistics;
        responder->queryStatistics(statistics);
        EXPECT_EQ(statistics.getNumberOfFilesCompleted(), c.answer == 0 ? 1U : 0U);
        EXPECT_EQ(statistics.getNumberOfFilesRejected(), c.answer == 0 ? 0U : 1U);
        EXPECT_EQ(responder->getManager().getNumberOfFiles(), 0U);
        responder->unload();
    }
}

TEST_F(LinkResponderTest, ThePromptNamesTheLinkInsideTheDestinationDirectory) {
    LinkSettings settings;
    settings.interactive = true;
    settings.destination = "/srv/dir";
    settings.sources = {"/data/a", "/data/b"};
    load(settings);
    _kiv::driver::link::interaction::KivdrLinkConfirmationEventDefaultHandler defaults;
    KivdrLinkConfirmationEvent event;
    event.setDestinationPath("/srv/dir");
    event.setSourcePath("/data/a");
    event.setDestinationAsDirectory(true);
    EXPECT_EQ(defaults._getLinkTo(event), "/srv/dir/a");
    event.setDestinationAsDirectory(false);
    EXPECT_EQ(defaults._getLinkTo(event), "/srv/dir");
    EXPECT_EQ(defaults.createPerform(event), nullptr) << "a link name that does not exist needs no question";

    handler.answer = true;
    responder->start();
    confirm(7, "/data/a", true, 0, true);
    ASSERT_TRUE(adapter->waitForAnswers(1));
    EXPECT_TRUE(handler.insideDestination);
    EXPECT_EQ(handler.path, "/data/a");
}

TEST_F(LinkResponderTest, RequestsOutsideTheExchangeAndRefusedEntries) {
    LinkSettings settings;
    settings.destination = "dst";
    settings.sources = {"a"};
    load(settings);
    responder->start();

    notify(9, "x");
    ASSERT_TRUE(adapter->waitForAnswers(1));
    EXPECT_EQ(adapter->answers()[0].reason, 0x9005) << "unknown sequence";

    confirm(1, "out", false, 0xAFFE);
    confirm(2, "denied", false, 0xA003);
    ASSERT_TRUE(listener.waitForEndings(2));

    // An entry still waiting for its confirm answer is not notified.
    handler.answer = true;
    confirm(3, "late", false);
    ASSERT_TRUE(adapter->waitForAnswers(2));
    notify(3, "late", 0xA007);
    ASSERT_TRUE(listener.waitForEndings(3));

    EXPECT_EQ(adapter->answers().size(), 2U) << "refused entries get no answer";
    EXPECT_EQ(records->lines(), (std::vector<std::string> {"NG A003 FL 00000002 denied", "NG A007 FL 00000003 late"}));
    KivdLinkResponderStatistics statistics;
    responder->queryStatistics(statistics);
    EXPECT_EQ(statistics.getNumberOfFilesRejected(), 2U);
    EXPECT_EQ(statistics.getNumberOfFilesError(), 1U);
    EXPECT_THROW(responder->notifyFileRequest(4, 0, false, false, false, false, false, '/', 1, "z", false, false, false,
                                              0),
                 _kiv::driver::KivdException);
}

TEST_F(LinkResponderTest, AFullFileTableAnswersFileRequestQueueFull) {
    LinkSettings settings;
    settings.destination = "dst";
    load(settings);
    for (uint32_t sequence = 1; sequence <= 100000; sequence++) {
        confirm(sequence, "f", false);
    }
    EXPECT_TRUE(adapter->answers().empty());
    kiv_testing::KivpLogCapture capture;
    confirm(100001, "f", false);
    ASSERT_EQ(adapter->answers().size(), 1U);
    EXPECT_EQ(adapter->answers()[0].sequence, 100001U);
    EXPECT_EQ(adapter->answers()[0].reason, 0x9FFF);
    EXPECT_TRUE(capture.contains("File map full (100001)."));
}

TEST_F(LinkResponderTest, BothFinsEndTheOperationOnceEvenWhenTheyCross) {
    for (int round = 0; round < 20; round++) {
        SCOPED_TRACE(round);
        listener.completed = 0;
        LinkSettings settings;
        settings.destination = "dst";
        load(settings);
        responder->start();
        std::atomic<bool> go {false};
        std::thread receiver([&] {
            while (!go) {
            }
            responder->notifyRequest(true);
        });
        std::thread sender([&] {
            while (!go) {
            }
            responder->completeRequest(true);
        });
        go = true;
        receiver.join();
        sender.join();
        ASSERT_TRUE(kivd_link_test::waitUntil(adapter->mutex, adapter->cond, [&] { return adapter->closed > 0; }))
            << "the workers finish after the serving side's FIN";
        std::lock_guard<std::mutex> lock(listener.mutex);
        EXPECT_EQ(listener.completed, 1);
        EXPECT_EQ(listener.failed, 0);
        responder->unload();
    }
}

TEST_F(LinkResponderTest, AReasonWithBit15EndsFailedAndTheFinsChangeNothing) {
    LinkSettings settings;
    settings.destination = "dst";
    load(settings);
    responder->start();
    responder->notifyTransportIntoUnavailable();
    responder->notifyRequest(true);
    responder->completeRequest(true);
    EXPECT_EQ(responder->getErrorCode(), 0xBFFC);
    std::lock_guard<std::mutex> lock(listener.mutex);
    EXPECT_EQ(listener.failed, 1);
    EXPECT_EQ(listener.completed, 0);
}

TEST_F(LinkResponderTest, TheSupplierSendsTheHeldBackTargetsOnlyWhenTheListIsOpen) {
    LinkSettings open;
    open.destination = "dst";
    open.supplyFinished = false;
    open.supplying = {"b", "c"};
    load(open);
    EXPECT_TRUE(responder->hasSourceSupplier());
    responder->start();
    ASSERT_TRUE(kivd_link_test::waitUntil(adapter->mutex, adapter->cond, [&] { return adapter->sourcesFinished; }));
    {
        std::lock_guard<std::mutex> lock(adapter->mutex);
        EXPECT_EQ(adapter->sources, (std::vector<std::string> {"b", "c"}));
    }
    responder->unload();

    LinkSettings closed;
    closed.destination = "dst";
    load(closed);
    EXPECT_FALSE(responder->hasSourceSupplier());
    responder->start();
    responder->notifyRequestModuleFinished(2);
    ASSERT_TRUE(kivd_link_test::waitUntil(adapter->mutex, adapter->cond, [&] { return adapter->closed > 0; }))
        << "without a supplier the two workers end the client's requests";
}

TEST_F(LinkResponderTest, ANoticeBeforeLoadingWaitsThirtyChecksAtMost) {
    LinkSettings settings;
    settings.destination = "dst";
    load(settings);
    responder->unload();
    kiv_testing::KivpSyntheticClock clock;
    responder->notifySignal(true, 0x9FFA);
    EXPECT_EQ(clock.sleeps(), std::vector<long long>(30, 100000));
    std::lock_guard<std::mutex> lock(listener.mutex);
    EXPECT_EQ(listener.failed, 1) << "handled anyway after the last check";
    EXPECT_EQ(listener.failedReason, 0x9FFA);
}

// The serving side may notify an accepted entry, and the client complete and free it, before the
// thread that answered the confirm is done with it.
TEST_F(LinkResponderTest, AnAcceptedEntryOutlivesItsNotifyCompletingFirst) {
    LinkSettings settings;
    settings.force = true;
    settings.destination = "dst";
    load(settings);
    adapter->onAnswer = [&](const Answer& answer) {
        if (!answer.confirm || answer.reason != 0) {
            return;
        }
        std::thread receiver([&, sequence = answer.sequence] { notify(sequence, "a"); });
        receiver.join();
        listener.waitForEndings(static_cast<int>(answer.sequence));
    };
    responder->start();
    for (uint32_t sequence = 1; sequence <= 20; sequence++) {
        confirm(sequence, "a", true);
    }
    ASSERT_TRUE(listener.waitForEndings(20));
    ASSERT_TRUE(adapter->waitForAnswers(40));
    for (const Answer& answer : adapter->answers()) {
        EXPECT_EQ(answer.reason, 0) << answer.sequence << (answer.confirm ? " confirm" : " notify");
    }
    EXPECT_EQ(records->lines().size(), 20U);
}

TEST_F(LinkResponderTest, HeaderBlockSizesAreAppliedAtTheNextAnswerAndTheLastOneWins) {
    LinkSettings settings;
    settings.force = true;
    settings.destination = "dst";
    load(settings);
    kiv_testing::KivpLogCapture capture;
    responder->notifyHeaderBlockSize(0);
    EXPECT_TRUE(capture.contains("notify_block_size skipped [same_block_size] (saved=0, given=0)."));
    responder->notifyHeaderBlockSize(4096);
    responder->notifyHeaderBlockSize(8192);
    EXPECT_TRUE(capture.contains("notify_block_size already_notified (saved=4096, given=8192)."));
    responder->start();
    confirm(1, "a", false);
    ASSERT_TRUE(adapter->waitForAnswers(1));
    ASSERT_TRUE(kivd_link_test::waitUntil(adapter->mutex, adapter->cond, [&] { return !adapter->blockSizes.empty(); },
                                          std::chrono::milliseconds(20000)));
    std::lock_guard<std::mutex> lock(adapter->mutex);
    EXPECT_EQ(adapter->blockSizes, (std::vector<uint64_t> {8192}));
}

TEST_F(LinkResponderTest, TheLoaderRefusesMissingArgumentsAndPicksTheHalfByRole) {
    _kiv::driver::link::KivdLinkInitiator* initiator = nullptr;
    KivdLinkResponder* built = nullptr;
    EXPECT_THROW(_kiv::driver::link::KivdLinkLoader::load(nullptr, node, nullptr, &initiator, &built),
                 luzo::_rt::LuzoNullPointerException);
    LinkSettings settings;
    settings.destination = "dst";
    SessionManager* sessionManager = SessionManager::create(settings);
    EXPECT_THROW(_kiv::driver::link::KivdLinkLoader::load(sessionManager, node, nullptr, &initiator, nullptr),
                 luzo::_rt::LuzoNullPointerException);
    _kiv::driver::link::KivdLinkLoader::load(sessionManager, node, nullptr, &initiator, &built);
    std::unique_ptr<KivdLinkResponder> owned(built);
    EXPECT_EQ(initiator, nullptr);
    ASSERT_NE(built, nullptr);
    EXPECT_TRUE(built->getManager().isLoaded());
    built->unload();
}

}  // namespace
