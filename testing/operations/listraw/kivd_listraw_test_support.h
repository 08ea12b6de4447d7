/*
 * Lets a test run one half of a raw listing with no real session behind it. A SessionManager
 * answers the driver's questions from its own copy of the settings and, when the driver binds its
 * handler, creates the adapter for the configured role and keeps a pointer to it for the test. The
 * driver then calls that adapter, which stores what it is given under the inherited mutex.
 * Optional hooks run before the record is made and can refuse an offer. Bind before using an
 * adapter pointer: both start as null, and the one for the other role stays null.
 */
#pragma once

// Test doubles of the raw-listing session layer: the session manager with the negotiated
// listing settings as plain fields, and both adapters recording what the driver offers.

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "operations/listraw/kivd_listraw_initiator.h"
#include "operations/listraw/kivd_listraw_responder.h"
#include "operations/listraw/kivd_listraw_types.h"
#include "operations/listraw/session/kivd_listraw_session_adapters.h"
#include "operations/listraw/session/kivd_listraw_session_manager.h"
#include "testing/operations/text/kivd_text_test_support.h"

namespace kivd_listraw_test {

struct ListRawSettings : kivd_text_test::SessionSettings {
    bool query = false;
    std::string options;
    std::vector<std::string> paths;
    // Nothing here derives this flag from supplying, so a test that queues further paths has to
    // set it to false itself. The paths vector is read by index and left intact, while supplying
    // is used up from the front.
    bool supplyFinished = true;
    std::deque<std::string> supplying;
};

struct SentText {
    uint16_t sequence;
    std::string text;
    bool lineBreak;
    // The line break counts too: the same sequence and text sent once with and once without it are
    // two different records.
    bool operator==(const SentText& other) const {
        return sequence == other.sequence && text == other.text && lineBreak == other.lineBreak;
    }
};

class ResponderAdapter
    : public kivd_text_test::AdapterDouble<::_kiv::driver::listraw::session::KivdListRawResponderSessionAdapter> {
public:
    // Runs before the path is taken; false refuses it.
    std::function<bool(const std::string&)> onPath;
    // Called without the mutex held and before pathsFinished is set, so a waiter that sees the
    // flag knows this hook has returned.
    std::function<void()> onPathsFinished;

    bool hasRequestMessage() const override {
        std::lock_guard<std::mutex> lock(mutex);
        return pending;
    }
    // The hook runs before the mutex is taken, so it may block or wait on this adapter without a
    // deadlock. A refused path is not recorded and wakes nobody.
    bool requestPath(const std::string& path) override {
        if (onPath && !onPath(path)) {
            return false;
        }
        std::lock_guard<std::mutex> lock(mutex);
        paths.push_back(path);
        cond.notify_all();
        return true;
    }
    void requestPathFinished() override {
        if (onPathsFinished) {
            onPathsFinished();
        }
        std::lock_guard<std::mutex> lock(mutex);
        pathsFinished = true;
        cond.notify_all();
    }

    // The answer of hasRequestMessage, which no method here changes. Set it under the mutex if the
    // driver is already running.
    bool pending = false;
    std::vector<std::string> paths;
    bool pathsFinished = false;
};

class InitiatorAdapter
    : public kivd_text_test::AdapterDouble<::_kiv::driver::listraw::session::KivdListRawInitiatorSessionAdapter> {
public:
    // Run before the offer is taken; false refuses it (the queue is full).
    std::function<bool(const SentText&)> onText;
    std::function<bool(uint16_t)> onExitCode;

    void setMaximumNumberOfTextBlocks(uint32_t maximum) override {
        std::lock_guard<std::mutex> lock(mutex);
        maximumTextBlocks = maximum;
    }
    bool requestContentBlockSizeSetup(uint32_t initial, uint32_t maximum) override {
        std::lock_guard<std::mutex> lock(mutex);
        // Replaced, not appended to, so this holds the last request: the initial size at index 0
        // and the maximum at index 1. It stays empty if no setup was requested.
        contentBlockSizes = {initial, maximum};
        return true;
    }
    // The fields are copied out first, so the hook and the records work on values and no pointer
    // to the text is kept. A text refused once and accepted at the second offer therefore appears
    // once in texts and once in order.
    bool requestText(::_kiv::driver::listraw::KivdListRawText* text) override {
        const SentText sent {text->getSequence(), text->getText(), text->includeLineBreak()};
        if (onText && !onText(sent)) {
            return false;
        }
        std::lock_guard<std::mutex> lock(mutex);
        texts.push_back(sent);
        order.push_back("text");
        cond.notify_all();
        return true;
    }
    // Returns at once whatever the argument is; it counts the call and does not block.
    void waitForRequestText(uint32_t) override {
        std::lock_guard<std::mutex> lock(mutex);
        textWaits++;
        cond.notify_all();
    }
    bool requestExitCode(uint16_t exitCode) override {
        if (onExitCode && !onExitCode(exitCode)) {
            return false;
        }
        std::lock_guard<std::mutex> lock(mutex);
        exitCodes.push_back(exitCode);
        order.push_back("exit");
        cond.notify_all();
        return true;
    }
    void waitForRequestExitCode(uint32_t) override {
        std::lock_guard<std::mutex> lock(mutex);
        exitWaits++;
        cond.notify_all();
    }
    void flushTextBlockRequests() override {}
    void shutdownTextBlocks(bool wait) override {
        std::lock_guard<std::mutex> lock(mutex);
        shutdowns.push_back(wait);
        order.push_back(wait ? "shutdown-wait" : "shutdown");
    }

    uint32_t maximumTextBlocks = 0;
    std::vector<uint32_t> contentBlockSizes;
    std::vector<SentText> texts;
    std::vector<uint16_t> exitCodes;
    std::vector<bool> shutdowns;
    // Shows the sequence across different calls, which the separate vectors cannot. Two accepted
    // texts, an exit code and a waiting shutdown give text, text, exit, shutdown-wait.
    std::vector<std::string> order;
    int textWaits = 0;
    int exitWaits = 0;
};

class SessionManager
    : public kivd_text_test::SessionDouble<::_kiv::driver::listraw::session::KivdListRawSessionManager> {
public:
    // The base keeps just the SessionSettings part of the argument, so the whole object is copied
    // again into listing_ for the listing questions.
    explicit SessionManager(const ListRawSettings& settings) : SessionDouble(settings), listing_(settings) {}

    ResponderAdapter* responderAdapter = nullptr;
    InitiatorAdapter* initiatorAdapter = nullptr;

    ::_kiv::driver::listraw::session::KivdListRawInitiatorSessionAdapter* bindTransactionHandler(
        ::_kiv::driver::listraw::KivdListRawInitiator*) override {
        // A handler of the role that was not configured gets null, and no adapter is made for it.
        if (!listing_.initiator) {
            return nullptr;
        }
        // This class never deletes the adapter, so the caller has to own it. The test's pointer is
        // valid only as long as that owner keeps the object, and a second bind overwrites it.
        initiatorAdapter = new InitiatorAdapter();
        return initiatorAdapter;
    }
    ::_kiv::driver::listraw::session::KivdListRawResponderSessionAdapter* bindTransactionHandler(
        ::_kiv::driver::listraw::KivdListRawResponder*) override {
        if (listing_.initiator) {
            return nullptr;
        }
        responderAdapter = new ResponderAdapter();
        return responderAdapter;
    }
    bool isQueryType() const override { return listing_.query; }
    std::string getOptions() const override { return listing_.options; }
    // The count has to fit in 16 bits, so keep paths at 65535 entries or fewer. An index outside
    // the vector makes getPath throw std::out_of_range.
    uint16_t getNumberOfPaths() const override { return static_cast<uint16_t>(listing_.paths.size()); }
    std::string getPath(uint16_t index) const override { return listing_.paths.at(index); }
    bool isPathSupplyFinished() const override { return listing_.supplyFinished; }
    bool hasNextSupplyingPath() override { return !listing_.supplying.empty(); }
    // Removes the path it returns. With "a" and "b" queued, two calls give "a" and then "b", and a
    // third throws, so ask hasNextSupplyingPath first.
    std::string getNextSuppliyingPath() override {
        if (listing_.supplying.empty()) {
            throw ::luzo::_rt::LuzoIllegalStateException("SessionManager", __LINE__);
        }
        std::string next = listing_.supplying.front();
        listing_.supplying.pop_front();
        return next;
    }

private:
    ListRawSettings listing_;
};

}  // namespace kivd_listraw_test
