#include "library/mod/kiv_link_apis.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "foundation/rt/exceptions.h"
#include "testing/kivp_log_capture.h"

namespace {

using ::kiv::_mod::KivdrLinkConfirmationEventHandlerAPI;
using ::kiv::_mod::KivdrLinkEventListenerAPI;
using ::kiv::_mod::KivdrLinkOutputListenerAPI;
using RunEvent = ::_kiv::driver::link::KivdLinkEvent;
using FileEvent = ::_kiv::driver::link::responder::KivdrLinkFileEvent;
using ::_kiv::driver::link::interaction::KivdrLinkConfirmationEvent;
using ::_kiv::driver::link::interaction::KivdrLinkConfirmationEventResponse;

class Events : public ::kiv::evt::link::KivLinkEventListener {
public:
    void linkBegun(const ::kiv::evt::link::KivLinkEvent& e) override { run("linkBegun", e); }
    void linkCompleted(const ::kiv::evt::link::KivLinkEvent& e) override { run("linkCompleted", e); }
    void linkFailed(const ::kiv::evt::link::KivLinkEvent& e) override { run("linkFailed", e); }
    void fileWaiting(const ::kiv::evt::link::KivLinkFileEvent& e) override { file("fileWaiting", e); }
    void fileConfirming(const ::kiv::evt::link::KivLinkFileEvent& e) override { file("fileConfirming", e); }
    void fileAccepted(const ::kiv::evt::link::KivLinkFileEvent& e) override { file("fileAccepted", e); }
    void fileNotifying(const ::kiv::evt::link::KivLinkFileEvent& e) override { file("fileNotifying", e); }
    void fileCompleted(const ::kiv::evt::link::KivLinkFileEvent& e) override { file("fileCompleted", e); }
    void fileRejected(const ::kiv::evt::link::KivLinkFileEvent& e) override { file("fileRejected", e); }
    void fileFailed(const ::kiv::evt::link::KivLinkFileEvent& e) override { file("fileFailed", e); }

    std::vector<std::string> calls;

private:
    void run(const char* name, const ::kiv::evt::link::KivLinkEvent& e) {
        calls.push_back(std::string(name) + " " + std::to_string(e.getReason()));
    }
    void file(const char* name, const ::kiv::evt::link::KivLinkFileEvent& e) {
        calls.push_back(std::string(name) + " " + std::to_string(e.getTargetIndex()) + " " +
                        std::to_string(e.getSequence()) + " " + e.getPath() + " " + (e.isCreated() ? "1" : "0") +
                        " " + std::to_string(e.getReason()));
    }
};

class Output : public ::kiv::output::KivLinkOutputListener {
public:
    void sourceDetermined(uint32_t i, const std::string& h, uint16_t p, const std::string& path) override {
        calls.push_back("sourceDetermined " + std::to_string(i) + " " + h + " " + std::to_string(p) + " " + path);
    }
    void destinationDetermined(const std::string& h, uint16_t p, const std::string& path) override {
        calls.push_back("destinationDetermined " + h + " " + std::to_string(p) + " " + path);
    }
    void fileCompleted(uint32_t i, uint32_t s, const std::string& r, uint16_t reason, const std::string& p) override {
        five("fileCompleted", i, s, r, reason, p);
    }
    void fileRejected(uint32_t i, uint32_t s, const std::string& r, uint16_t reason, const std::string& p) override {
        five("fileRejected", i, s, r, reason, p);
    }
    void fileError(uint32_t i, uint32_t s, const std::string& r, uint16_t reason, const std::string& p) override {
        five("fileError", i, s, r, reason, p);
    }
    void fileWaiting(uint32_t i, uint32_t s, const std::string& r, const std::string& p) override {
        calls.push_back("fileWaiting " + std::to_string(i) + " " + std::to_string(s) + " " + r + " " + p);
    }
    void fileTransfer(uint32_t i, uint32_t s, const std::string& r, const std::string& p) override {
        calls.push_back("fileTransfer " + std::to_string(i) + " " + std::to_string(s) + " " + r + " " + p);
    }
    void fileOmitted(uint64_t count) override { calls.push_back("fileOmitted " + std::to_string(count)); }

    std::vector<std::string> calls;

private:
    void five(const char* name, uint32_t i, uint32_t s, const std::string& r, uint16_t reason, const std::string& p) {
        calls.push_back(std::string(name) + " " + std::to_string(i) + " " + std::to_string(s) + " " + r + " " +
                        std::to_string(reason) + " " + p);
    }
};

class Answer : public ::kiv::interaction::KivLinkInteractionHandler {
public:
    bool confirmLink(const std::string& source, const std::string& destination, bool asDirectory) override {
        asked.push_back(source + " " + destination + " " + (asDirectory ? "1" : "0"));
        if (throwing) {
            throw std::runtime_error("no terminal");
        }
        return answer;
    }
    bool answer = true;
    bool throwing = false;
    std::vector<std::string> asked;
};

// Every driver callback through one adapter, in slot order.
void driveAll(::_kiv::driver::link::responder::KivdrLinkEventListener& adapter) {
    RunEvent run;
    run.setValues(0x2C03);
    adapter.onBegin(run);
    adapter.onCompleted(run);
    adapter.onFailed(run);
    FileEvent file;
    file.setValues(2, 9, "t", true, 0xA002);
    adapter.fileOnWaiting(file);
    adapter.fileOnConfirming(file);
    adapter.fileOnAccepted(file);
    adapter.fileOnNotifying(file);
    adapter.fileOnCompleted(file);
    adapter.fileOnRejected(file);
    adapter.fileOnError(file);
}

void outputAll(::_kiv::driver::link::responder::KivdrLinkOutputListener& adapter) {
    adapter.onSourceDetermined(1, "h", 874, "t");
    adapter.onDestinationDetermined("h", 874, "l");
    adapter.onFileCompleted(0, 1, "OK", 0, "t");
    adapter.onFileRejected(0, 2, "NG", 0xA002, "t");
    adapter.onFileError(0, 3, "NG", 0xA003, "t");
    adapter.onFileWaiting(0, 4, "WT", "t");
    adapter.onFileTransfer(0, 5, nullptr, "t");
    adapter.onFileOmitted(5);
}

TEST(KivLinkApisTest, EachDriverEventReachesItsPublicOperationWithTheWholeRecord) {
    Events events;
    std::unique_ptr<KivdrLinkEventListenerAPI> adapter(KivdrLinkEventListenerAPI::createInstance(&events));
    driveAll(*adapter);
    const std::string fields = " 2 9 t 1 " + std::to_string(0xA002);
    EXPECT_EQ(events.calls, (std::vector<std::string> {
                                "linkBegun 11267", "linkCompleted 11267", "linkFailed 11267",
                                "fileWaiting" + fields, "fileConfirming" + fields, "fileAccepted" + fields,
                                "fileNotifying" + fields, "fileCompleted" + fields, "fileRejected" + fields,
                                "fileFailed" + fields}));
}

TEST(KivLinkApisTest, OutputCallsPassThroughUnchanged) {
    Output output;
    std::unique_ptr<KivdrLinkOutputListenerAPI> adapter(KivdrLinkOutputListenerAPI::createInstance(&output));
    outputAll(*adapter);
    EXPECT_EQ(output.calls, (std::vector<std::string> {
                                "sourceDetermined 1 h 874 t", "destinationDetermined h 874 l",
                                "fileCompleted 0 1 OK 0 t", "fileRejected 0 2 NG 40962 t", "fileError 0 3 NG 40963 t",
                                "fileWaiting 0 4 WT t", "fileTransfer 0 5  t", "fileOmitted 5"}));
}

TEST(KivLinkApisTest, AdaptersAroundNullCallNothing) {
    std::unique_ptr<KivdrLinkEventListenerAPI> events(KivdrLinkEventListenerAPI::createInstance(nullptr));
    std::unique_ptr<KivdrLinkOutputListenerAPI> output(KivdrLinkOutputListenerAPI::createInstance(nullptr));
    EXPECT_NO_THROW(driveAll(*events));
    EXPECT_NO_THROW(outputAll(*output));
    // Without a handler the question gets no response: the driver takes that as a refusal.
    std::unique_ptr<KivdrLinkConfirmationEventHandlerAPI> confirmation(
        KivdrLinkConfirmationEventHandlerAPI::createInstance(nullptr));
    KivdrLinkConfirmationEvent question;
    question.setLinkToExists(true);
    std::unique_ptr<::luzo::util::interaction::LuzoInteractiveEventResponse> response(
        confirmation->createPerform(question));
    EXPECT_EQ(response, nullptr);
}

TEST(KivLinkApisTest, TheReplaceQuestion) {
    Answer handler;
    std::unique_ptr<KivdrLinkConfirmationEventHandlerAPI> adapter(
        KivdrLinkConfirmationEventHandlerAPI::createInstance(&handler));
    KivdrLinkConfirmationEvent question;
    question.setSourcePath("t");
    question.setDestinationPath("d");
    question.setDestinationAsDirectory(true);

    // A name that does not exist needs no answer.
    question.setLinkToExists(false);
    std::unique_ptr<::luzo::util::interaction::LuzoInteractiveEventResponse> response(adapter->createPerform(question));
    EXPECT_EQ(response, nullptr);
    EXPECT_TRUE(handler.asked.empty());

    question.setLinkToExists(true);
    for (const bool answer : {true, false}) {
        handler.answer = answer;
        response.reset(adapter->createPerform(question));
        auto* typed = dynamic_cast<KivdrLinkConfirmationEventResponse*>(response.get());
        ASSERT_NE(typed, nullptr);
        EXPECT_EQ(typed->getValue(), answer);
    }
    EXPECT_EQ(handler.asked, (std::vector<std::string> {"t d 1", "t d 1"}));

    handler.throwing = true;
    ::kiv_testing::KivpLogCapture log;
    response.reset(adapter->createPerform(question));
    EXPECT_EQ(response, nullptr);
    EXPECT_TRUE(log.contains("Returning no response on request of confirmation on performing link because of an user "
                             "thrown exception. no terminal"));
}

TEST(KivLinkApisTest, ARaisingListenerReachesTheDriversCall) {
    class Raising : public Events {
    public:
        void fileRejected(const ::kiv::evt::link::KivLinkFileEvent&) override { throw std::runtime_error("x"); }
    } raising;
    std::unique_ptr<KivdrLinkEventListenerAPI> adapter(KivdrLinkEventListenerAPI::createInstance(&raising));
    FileEvent file;
    EXPECT_THROW(adapter->fileOnRejected(file), std::runtime_error);
}

}  // namespace
