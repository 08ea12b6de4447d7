#include "library/mod/kiv_change_attribute_apis.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "testing/kivp_log_capture.h"

namespace {

using ::kiv::_mod::KivdrChangeAttributeEventListenerAPI;
using ::kiv::_mod::KivdrChangeAttributeOutputListenerAPI;
using RunEvent = ::_kiv::driver::chattr::KivdChangeAttributeEvent;
using FileEvent = ::_kiv::driver::chattr::responder::KivdrChangeAttributeFileEvent;
using PublicEvent = ::kiv::evt::chattr::KivChangeAttributeEvent;

class Events : public ::kiv::evt::chattr::KivChangeAttributeEventListener {
public:
    void changeAttributeBegun(const PublicEvent& e) override { record("begun", e); }
    void changeAttributeCompleted(const PublicEvent& e) override { record("completed", e); }
    void changeAttributeFailed(const PublicEvent& e) override {
        record("failed", e);
        if (throwOnFailure) {
            throw std::runtime_error("listener failed");
        }
    }
    std::vector<std::string> calls;
    bool throwOnFailure = false;

private:
    void record(const char* name, const PublicEvent& e) { calls.push_back(std::string(name) + " " + std::to_string(e.getReason())); }
};

TEST(KivChangeAttributeApisTest, RunEventsReachThePublicListenerWithTheirReasonAndFileEventsDoNot) {
    Events events;
    std::unique_ptr<KivdrChangeAttributeEventListenerAPI> adapter(
        KivdrChangeAttributeEventListenerAPI::createInstance(&events));
    RunEvent run;
    run.setValues(0);
    adapter->onBegin(run);
    run.setValues(0xA001);
    adapter->onCompleted(run);
    run.setValues(0x9FFD);
    adapter->onFailed(run);
    FileEvent file;
    file.setValues(0, 1, "f", true, 0xAFFE);
    adapter->fileOnWaiting(file);
    adapter->fileOnAccepted(file);
    adapter->fileOnNotifying(file);
    adapter->fileOnCompleted(file);
    adapter->fileOnRejected(file);
    adapter->fileOnError(file);
    EXPECT_EQ(events.calls,
              (std::vector<std::string> {"begun 0", "completed " + std::to_string(0xA001), "failed " + std::to_string(0x9FFD)}));
}

TEST(KivChangeAttributeApisTest, AListenersExceptionStopsAtTheAdapterAndNoListenerIsNoCall) {
    Events events;
    events.throwOnFailure = true;
    KivdrChangeAttributeEventListenerAPI adapter(&events);
    RunEvent run;
    run.setValues(0xBFFB);
    ::kiv_testing::KivpLogCapture log;
    EXPECT_NO_THROW(adapter.onFailed(run));
    EXPECT_EQ(events.calls.size(), 1u);
    EXPECT_TRUE(log.contains("listener failed"));

    KivdrChangeAttributeEventListenerAPI none(nullptr);
    EXPECT_NO_THROW(none.onBegin(run));
    EXPECT_NO_THROW(none.onCompleted(run));
    EXPECT_NO_THROW(none.onFailed(run));
}

TEST(KivChangeAttributeApisTest, TheOutputAdapterTakesTheClientsLinesAndPassesNothing) {
    ::kiv::output::KivChangeAttributeOutputListener output;
    std::unique_ptr<KivdrChangeAttributeOutputListenerAPI> adapter(
        KivdrChangeAttributeOutputListenerAPI::createInstance(&output));
    EXPECT_EQ(adapter->getListener(), &output);
    EXPECT_NO_THROW(adapter->onFileDetermined(0, "h", 874, "f"));
    EXPECT_NO_THROW(adapter->onFileCompleted(0, 1, "OK", 0, "f"));
    EXPECT_NO_THROW(adapter->onFileRejected(0, 1, "NG", 0xAFFE, "f"));
    EXPECT_NO_THROW(adapter->onFileError(0, 1, "NG", 0xA001, "f"));
    std::unique_ptr<KivdrChangeAttributeOutputListenerAPI> none(KivdrChangeAttributeOutputListenerAPI::createInstance(nullptr));
    EXPECT_EQ(none->getListener(), nullptr);
}

}  // namespace
