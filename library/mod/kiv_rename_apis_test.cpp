#include "library/mod/kiv_rename_apis.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "foundation/rt/exceptions.h"
#include "testing/kivp_log_capture.h"

namespace {

using ::kiv::_mod::KivdrRenameConfirmationEventHandlerAPI;
using ::kiv::_mod::KivdrRenameEventListenerAPI;
using ::kiv::_mod::KivdrRenameOutputListenerAPI;
using RunEvent = ::_kiv::driver::rename::KivdRenameEvent;
using FileEvent = ::_kiv::driver::rename::responder::KivdrRenameFileEvent;
using ::_kiv::driver::rename::interaction::KivdrRenameConfirmationEvent;
using ::_kiv::driver::rename::interaction::KivdrRenameConfirmationEventResponse;
using PublicFileEvent = ::kiv::evt::rename::KivRenameFileEvent;

class Events : public ::kiv::evt::rename::KivRenameEventListener {
public:
    void renameBegun(const ::kiv::evt::rename::KivRenameEvent& e) override { run("renameBegun", e); }
    void renameCompleted(const ::kiv::evt::rename::KivRenameEvent& e) override { run("renameCompleted", e); }
    void renameFailed(const ::kiv::evt::rename::KivRenameEvent& e) override { run("renameFailed", e); }
    void fileWaiting(const PublicFileEvent& e) override { file("fileWaiting", e); }
    void fileConfirming(const PublicFileEvent& e) override { file("fileConfirming", e); }
    void fileAccepted(const PublicFileEvent& e) override { file("fileAccepted", e); }
    void fileNotifying(const PublicFileEvent& e) override { file("fileNotifying", e); }
    void fileCompleted(const PublicFileEvent& e) override { file("fileCompleted", e); }
    void fileRejected(const PublicFileEvent& e) override { file("fileRejected", e); }
    void fileFailed(const PublicFileEvent& e) override { file("fileFailed", e); }

    std::vector<std::string> calls;

private:
    void run(const char* name, const ::kiv::evt::rename::KivRenameEvent& e) {
        calls.push_back(std::string(name) + " " + std::to_string(e.getReason()));
    }
    void file(const char* name, const PublicFileEvent& e) {
        calls.push_back(std::string(name) + " " + std::to_string(e.getSourceIndex()) + " " +
                        std::to_string(e.getSequence()) + " " + e.getPath() + " " + (e.isRenamed() ? "1" : "0") +
                        " " + std::to_string(e.getReason()));
    }
};

class Output : public ::kiv::output::KivRenameOutputListener {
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
    void fileTransfer(uint32_t, uint32_t, const std::string&, const std::string&) override {
        calls.push_back("fileTransfer");
    }
    void fileOmitted(uint64_t count) override { calls.push_back("fileOmitted " + std::to_string(count)); }

    std::vector<std::string> calls;

private:
    void five(const char* name, uint32_t i, uint32_t s, const std::string& r, uint16_t reason, const std::string& p) {
        calls.push_back(std::string(name) + " " + std::to_string(i) + " " + std::to_string(s) + " " + r + " " +
                        std::to_string(reason) + " " + p);
    }
};

class Answer : public ::kiv::interaction::KivRenameInteractionHandler {
public:
    bool confirmRename(const std::string& source, const std::string& destination, bool asDirectory) override {
        asked.push_back(source + " " + destination + " " + (asDirectory ? "1" : "0"));
        if (throwing) {
            throw ::luzo::_rt::LuzoRuntimeException("Answer", __LINE__, "no terminal");
        }
        return answer;
    }
    bool answer = true;
    bool throwing = false;
    std::vector<std::string> asked;
};

void driveAll(::_kiv::driver::rename::responder::KivdrRenameEventListener& adapter, bool renamed) {
    RunEvent run;
    run.setValues(0x2C03);
    adapter.onBegin(run);
    adapter.onCompleted(run);
    adapter.onFailed(run);
    FileEvent file;
    file.setValues(1, 9, "a", renamed, 0xA002);
    adapter.fileOnWaiting(file);
    adapter.fileOnConfirming(file);
    adapter.fileOnAccepted(file);
    adapter.fileOnNotifying(file);
    adapter.fileOnCompleted(file);
    adapter.fileOnRejected(file);
    adapter.fileOnError(file);
}

TEST(KivRenameApisTest, EachDriverEventReachesItsPublicOperationWithTheDoneFlagAndReason) {
    for (const bool renamed : {true, false}) {
        Events events;
        std::unique_ptr<KivdrRenameEventListenerAPI> adapter(KivdrRenameEventListenerAPI::createInstance(&events));
        driveAll(*adapter, renamed);
        const std::string fields = std::string(" 1 9 a ") + (renamed ? "1 " : "0 ") + std::to_string(0xA002);
        EXPECT_EQ(events.calls, (std::vector<std::string> {
                                    "renameBegun 11267", "renameCompleted 11267", "renameFailed 11267",
                                    "fileWaiting" + fields, "fileConfirming" + fields, "fileAccepted" + fields,
                                    "fileNotifying" + fields, "fileCompleted" + fields, "fileRejected" + fields,
                                    "fileFailed" + fields}));
    }
    // Around null nothing is called and nothing fails.
    std::unique_ptr<KivdrRenameEventListenerAPI> none(KivdrRenameEventListenerAPI::createInstance(nullptr));
    EXPECT_NO_THROW(driveAll(*none, true));
}

TEST(KivRenameApisTest, TheSevenOutputCallsPassThroughAndNoneIsATransfer) {
    Output output;
    std::unique_ptr<KivdrRenameOutputListenerAPI> adapter(KivdrRenameOutputListenerAPI::createInstance(&output));
    ::_kiv::driver::rename::responder::KivdrRenameOutputListener& driver = *adapter;
    driver.onSourceDetermined(1, "h", 874, "a");
    driver.onDestinationDetermined("h", 874, "b");
    driver.onFileCompleted(0, 1, "OK", 0, "a");
    driver.onFileRejected(0, 2, "NG", 0xA002, "a");
    driver.onFileError(0, 3, nullptr, 0xA003, "a");
    driver.onFileWaiting(0, 4, "WT", "a");
    driver.onFileOmitted(5);
    EXPECT_EQ(output.calls, (std::vector<std::string> {
                                "sourceDetermined 1 h 874 a", "destinationDetermined h 874 b",
                                "fileCompleted 0 1 OK 0 a", "fileRejected 0 2 NG 40962 a", "fileError 0 3  40963 a",
                                "fileWaiting 0 4 WT a", "fileOmitted 5"}));
}

TEST(KivRenameApisTest, TheOverwriteQuestion) {
    Answer handler;
    std::unique_ptr<KivdrRenameConfirmationEventHandlerAPI> adapter(
        KivdrRenameConfirmationEventHandlerAPI::createInstance(&handler));
    KivdrRenameConfirmationEvent question;
    question.setSourcePath("a");
    question.setDestinationPath("dir");
    question.setDestinationAsDirectory(true);

    // A target that does not exist needs no answer: the handler is not asked.
    question.setRenameToExists(false);
    std::unique_ptr<::luzo::util::interaction::LuzoInteractiveEventResponse> response(adapter->createPerform(question));
    EXPECT_EQ(response, nullptr);
    EXPECT_TRUE(handler.asked.empty());

    question.setRenameToExists(true);
    for (const bool answer : {true, false}) {
        handler.answer = answer;
        response.reset(adapter->createPerform(question));
        auto* typed = dynamic_cast<KivdrRenameConfirmationEventResponse*>(response.get());
        ASSERT_NE(typed, nullptr);
        EXPECT_EQ(typed->getValue(), answer);
    }
    EXPECT_EQ(handler.asked, (std::vector<std::string> {"a dir 1", "a dir 1"}));

    // A handler that throws gives no response, which the driver counts as a refusal.
    handler.throwing = true;
    ::kiv_testing::KivpLogCapture log;
    response.reset(adapter->createPerform(question));
    EXPECT_EQ(response, nullptr);
    EXPECT_TRUE(log.contains("Returning no response on request of confirmation on renaming because of an user "
                             "thrown exception."));
    EXPECT_TRUE(log.contains("no terminal"));

    std::unique_ptr<KivdrRenameConfirmationEventHandlerAPI> none(
        KivdrRenameConfirmationEventHandlerAPI::createInstance(nullptr));
    response.reset(none->createPerform(question));
    EXPECT_EQ(response, nullptr);
}

}  // namespace
