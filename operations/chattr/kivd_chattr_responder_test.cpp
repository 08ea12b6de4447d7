#include "operations/chattr/kivd_chattr_responder.h"

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "driver/kivd_operation_file.h"
#include "foundation/rt/exceptions.h"
#include "operations/chattr/kivd_chattr_initiator.h"
#include "operations/chattr/kivd_chattr_loader.h"
#include "protocol/session/records/kivd_exception.h"
#include "protocol/session/records/kivn_initiator_properties.h"
#include "testing/kiv_yield_until.h"
#include "testing/kivp_log_capture.h"
#include "testing/kivp_synthetic_clock.h"
#include "testing/operations/chattr/kivd_chattr_test_support.h"
#include "testing/temp_dir.h"

namespace {

using namespace kivd_chattr_test;
using ::_kiv::driver::KivdRunner;
using ::_kiv::driver::chattr::KivdChangeAttributeEvent;
using ::_kiv::driver::chattr::KivdChangeAttributeInitiator;
using ::_kiv::driver::chattr::KivdChangeAttributeLoader;
using ::_kiv::driver::chattr::KivdChangeAttributeResponder;
using ::_kiv::driver::chattr::responder::KivdrChangeAttributeEventListener;
using ::_kiv::driver::chattr::responder::KivdrChangeAttributeFileEvent;
using ::_kiv::driver::chattr::responder::KivdrChangeAttributeOutputListenerImpl;

class RecordingListener : public KivdrChangeAttributeEventListener {
public:
    void onBegin(KivdChangeAttributeEvent&) override { add("begin", 0, 0); }
    void onCompleted(KivdChangeAttributeEvent& e) override { add("completed", 0, e.getReason()); }
    void onFailed(KivdChangeAttributeEvent& e) override { add("failed", 0, e.getReason()); }
    void fileOnWaiting(KivdrChangeAttributeFileEvent& e) override { add("waiting", e.getSequence(), e.getReason()); }
    void fileOnAccepted(KivdrChangeAttributeFileEvent& e) override { add("accepted", e.getSequence(), e.getReason()); }
    void fileOnNotifying(KivdrChangeAttributeFileEvent& e) override {
        add("notifying", e.getSequence(), e.getReason());
    }
    void fileOnCompleted(KivdrChangeAttributeFileEvent& e) override {
        add("file_completed", e.getSequence(), e.getReason());
    }
    void fileOnRejected(KivdrChangeAttributeFileEvent& e) override {
        add("rejected", e.getSequence(), e.getReason());
    }
    void fileOnError(KivdrChangeAttributeFileEvent& e) override { add("error", e.getSequence(), e.getReason()); }

    struct Event {
        std::string kind;
        uint32_t sequence;
        uint16_t reason;
        bool operator==(const Event& o) const { return kind == o.kind && sequence == o.sequence && reason == o.reason; }
    };
    std::vector<Event> events() {
        std::lock_guard<std::mutex> lock(mutex_);
        return events_;
    }
    size_t count(const std::string& kind) {
        size_t n = 0;
        for (const Event& e : events()) {
            n += e.kind == kind ? 1 : 0;
        }
        return n;
    }
    void clear() {
        std::lock_guard<std::mutex> lock(mutex_);
        events_.clear();
    }

private:
    void add(const std::string& kind, uint32_t sequence, uint16_t reason) {
        std::lock_guard<std::mutex> lock(mutex_);
        events_.push_back({kind, sequence, reason});
    }
    std::mutex mutex_;
    std::vector<Event> events_;
};

class ChattrResponderTest : public ::testing::Test {
protected:
    void load(ChattrSettings settings = ChattrSettings()) {
        settings.initiator = false;
        SessionManager* sessionManager = SessionManager::create(settings);
        KivdChangeAttributeInitiator* initiator = nullptr;
        KivdChangeAttributeResponder* responder = nullptr;
        KivdChangeAttributeLoader::load(sessionManager, node, nullptr, &initiator, &responder);
        ASSERT_EQ(initiator, nullptr);
        ASSERT_NE(responder, nullptr);
        driver.reset(responder);
        adapter = sessionManager->responderAdapter;
        records = std::make_unique<RecordFile>(tmp.file("kiv.out"));
        output.setup(records->handler());
        driver->setOutputListener(&output);
        driver->setEventListener(&listener);
    }
    void TearDown() override {
        if (driver && driver->getManager().isLoaded()) {
            driver->unload();
        }
    }
    void notify(uint32_t sequence, const std::string& path, bool modified, uint16_t reason) {
        driver->notifyFileRequest(sequence, 0, true, modified, '/', static_cast<uint16_t>(path.size()), path.c_str(),
                                  reason);
    }
    // Module 1's steps on this thread until its queue is empty.
    void answerAll() {
        while (driver->getResponderModule().perform() == KivdRunner::STATUS_DONE_) {
        }
    }

    kiv_testing::KivpSyntheticClock clock;
    kiv_testing::TempDir tmp;
    ::_kiv::node::KivnInitiatorProperties node;
    std::unique_ptr<KivdChangeAttributeResponder> driver;
    ResponderAdapter* adapter = nullptr;
    std::unique_ptr<RecordFile> records;
    KivdrChangeAttributeOutputListenerImpl output;
    RecordingListener listener;
};

TEST_F(ChattrResponderTest, LinesAnswersAndEventsPerResult) {
    load();
    struct Case {
        uint32_t sequence;
        std::string path;
        bool modified;
        uint16_t reason;
        std::string line;  // empty: none
        bool answered;
        std::string ending;
        uint16_t endingReason;
    };
    const std::vector<Case> cases = {
        {42, "dir/a.txt", true, 0, "OK 0000 CA 0000002A dir/a.txt", true, "file_completed", 0},
        {43, "b", true, 0x2C03, "OK 2C03 CA 0000002B b", false, "rejected", 0x2C03},
        {44, "c", false, 0xA003, "NG A003 CA 0000002C c", false, "rejected", 0xA003},
        {45, "d", false, 0xAFFE, "NG AFFE CA 0000002D d", false, "rejected", 0xAFFE},
        {46, "e", false, 0, "NG 2C01 CA 0000002E e", true, "error", 0x2C01},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const size_t linesBefore = records->lines().size();
        const size_t answersBefore = adapter->answers.size();
        listener.clear();
        notify(c.sequence, c.path, c.modified, c.reason);
        answerAll();
        const std::vector<std::string> lines = records->lines();
        if (c.line.empty()) {
            EXPECT_EQ(lines.size(), linesBefore);
        } else {
            ASSERT_EQ(lines.size(), linesBefore + 1);
            EXPECT_EQ(lines.back(), c.line);
        }
        EXPECT_EQ(adapter->answers.size(), answersBefore + (c.answered ? 1 : 0));
        if (c.answered) {
            EXPECT_EQ(adapter->answers.back().sequence, c.sequence);
            EXPECT_EQ(adapter->answers.back().reason, 0);
        }
        const auto events = listener.events();
        ASSERT_FALSE(events.empty());
        EXPECT_EQ(events.front(), (RecordingListener::Event {"accepted", c.sequence, 0}));
        EXPECT_EQ(events.back(), (RecordingListener::Event {c.ending, c.sequence, c.endingReason}));
        EXPECT_EQ(driver->getManager().getNumberOfFiles(), 0U) << "the ended file left the map";
    }
    EXPECT_EQ(listener.count("begin") + listener.count("waiting"), 0U);
}

TEST_F(ChattrResponderTest, AFullFileMapAnswersAtOnceWithoutARecord) {
    load();
    const size_t limit = ::_kiv::driver::KivdOperationFileMap::MAX_ENTRIES;
    for (uint32_t sequence = 1; sequence <= limit; sequence++) {
        notify(sequence, "f", true, 0);
    }
    ASSERT_EQ(driver->getManager().getNumberOfFiles(), limit);
    listener.clear();
    notify(static_cast<uint32_t>(limit + 1), "over", true, 0);
    ASSERT_EQ(adapter->answers.size(), 1U);
    EXPECT_EQ(adapter->answers[0].sequence, limit + 1);
    EXPECT_EQ(adapter->answers[0].reason, 0x9005);
    EXPECT_TRUE(listener.events().empty());
    EXPECT_TRUE(records->lines().empty());
}

TEST_F(ChattrResponderTest, BadNotifications) {
    load();
    try {
        driver->notifyFileRequest(1, 0, false, true, '/', 1, "a", 0);
        ADD_FAILURE() << "a notification of another request type was taken";
    } catch (const ::_kiv::driver::KivdException& e) {
        EXPECT_EQ(e.getReason(), 0);
    }
    // A repeated sequence is not answered or ended twice.
    notify(7, "a", true, 0);
    notify(7, "a", true, 0);
    answerAll();
    EXPECT_EQ(adapter->answers.size(), 1U);
    EXPECT_EQ(records->lines().size(), 1U);
}

TEST_F(ChattrResponderTest, TheFirstFinishingNoticeWins) {
    load();
    driver->notifyRequest(true);
    driver->completeRequest(true);
    driver->notifyTransportIntoUnavailable();
    EXPECT_EQ(listener.count("completed"), 1U);
    EXPECT_EQ(listener.count("failed"), 0U);

    driver->unload();
    load();
    listener.clear();
    driver->abort(0xBFF0, false);
    EXPECT_EQ(adapter->resets, (std::vector<uint16_t> {0xBFF0}));
    EXPECT_TRUE(listener.events().empty()) << "an abort only asks for the reset";
    driver->completeReset(0xBFF0);
    EXPECT_EQ(driver->getErrorCode(), 0xBFF0);
    driver->notifyRequest(true);
    driver->completeRequest(true);
    EXPECT_EQ(listener.events(), (std::vector<RecordingListener::Event> {{"failed", 0, 0}}));
}

TEST_F(ChattrResponderTest, ReasonsThatLeaveTheAnswersGoing) {
    for (const uint16_t reason : {0xA002, 0x2C05, 0xBFFC}) {
        SCOPED_TRACE(reason);
        load();
        notify(1, "a", true, 0);
        driver->getManager().setAbort(reason);
        const uint8_t status = driver->getResponderModule().perform();
        if (reason == 0xBFFC) {
            EXPECT_EQ(status, KivdRunner::STATUS_ABORTED_);
            EXPECT_TRUE(adapter->answers.empty());
        } else {
            EXPECT_EQ(status, KivdRunner::STATUS_DONE_);
            EXPECT_EQ(adapter->answers.size(), 1U);
        }
        driver->unload();
    }
}

TEST_F(ChattrResponderTest, TheTargetSupplierRetriesARefusedPathFirst) {
    ChattrSettings settings;
    settings.paths = {"a"};
    settings.supplyFinished = false;
    settings.supplying = {"b", "c"};
    load(settings);
    ASSERT_TRUE(driver->hasTargetSupplier());
    int refusals = 1;
    adapter->onTarget = [&](const std::string&) { return refusals-- <= 0; };
    driver->start();
    EXPECT_TRUE(kivd_link_test::waitUntil(adapter->mutex, adapter->cond, [&] { return adapter->targetsFinished; }));
    std::lock_guard<std::mutex> lock(adapter->mutex);
    EXPECT_EQ(adapter->targets, (std::vector<std::string> {"b", "c"}));
}

TEST_F(ChattrResponderTest, AnAbortWhileWaitingForRoomEndsTheModuleQuietly) {
    load();
    kiv_testing::KivpLogCapture logs;
    adapter->onAnswer = [](const Answer&) { return false; };
    bool aborted = false;
    adapter->onWaitForRespond = [&] {
        if (!aborted) {
            aborted = true;
            driver->abort(0xBFF0, false);
        }
    };
    notify(1, "a", true, 0);
    driver->notifyRequest(true);
    driver->start();
    kiv_testing::yieldUntil([&] { return driver->getResponderModule().isFinished(); });
    driver->unload();
    EXPECT_TRUE(aborted);
    EXPECT_TRUE(driver->getResponderModule().isFinished());
    EXPECT_FALSE(logs.contains("Performing abort was not applied"));
    EXPECT_EQ(driver->getManager().getReasonAborting(), 0xBFF0);
    EXPECT_TRUE(adapter->answers.empty());
}

}  // namespace
