/*
 * Stands in for the session under one half of a print-working-directory operation. SessionManager
 * answers from its copy of the settings and hands the driver an adapter at the bind, for the
 * configured role alone. The initiator's adapter records accepted texts and the order of calls,
 * while the responder's uses the shared adapter double as it is. The test reaches the adapter
 * through a pointer that is null until the bind.
 */
#pragma once

// Test doubles of the working-directory session layer.

#include <functional>
#include <string>
#include <vector>

#include "operations/pwd/kivd_pwd_types.h"
#include "operations/pwd/session/kivd_pwd_session_adapters.h"
#include "operations/pwd/session/kivd_pwd_session_manager.h"
#include "testing/operations/text/kivd_text_test_support.h"

namespace kivd_pwd_test {

struct PwdSettings : kivd_text_test::SessionSettings {
    // The two flags are passed on as given; both or neither may be set.
    bool logical = false;
    bool physical = false;
};

struct SentText {
    uint16_t sequence;
    std::string text;
    bool operator==(const SentText& other) const { return sequence == other.sequence && text == other.text; }
};

using ResponderAdapter =
    kivd_text_test::AdapterDouble<::_kiv::driver::pwd::session::KivdPrintWorkingDirectoryResponderSessionAdapter>;

class InitiatorAdapter : public kivd_text_test::AdapterDouble<
                             ::_kiv::driver::pwd::session::KivdPrintWorkingDirectoryInitiatorSessionAdapter> {
public:
    // Runs before the text is taken; false refuses it (the queue is full).
    std::function<bool(const SentText&)> onText;

    // The hook gets a copied value and runs without the mutex, so it may block or wait on this
    // adapter. A refusal returns before texts or order change.
    bool requestText(::_kiv::driver::pwd::KivdPrintWorkingDirectoryText* text) override {
        const SentText sent {text->getSequence(), text->getText()};
        if (onText && !onText(sent)) {
            return false;
        }
        std::lock_guard<std::mutex> lock(mutex);
        texts.push_back(sent);
        order.push_back("text");
        cond.notify_all();
        return true;
    }
    // Counts the call and returns at once, without blocking.
    void waitForRequestText(uint32_t) override {
        std::lock_guard<std::mutex> lock(mutex);
        textWaits++;
        cond.notify_all();
    }
    void flushTextBlockRequests() override {}
    void shutdownTextBlocks(bool wait) override {
        std::lock_guard<std::mutex> lock(mutex);
        order.push_back(wait ? "shutdown-wait" : "shutdown");
    }

    std::vector<SentText> texts;
    std::vector<std::string> order;
    int textWaits = 0;
};

class SessionManager
    : public kivd_text_test::SessionDouble<::_kiv::driver::pwd::session::KivdPrintWorkingDirectorySessionManager> {
public:
    // The base stores the shared part of the settings; flags_ keeps the whole object, including
    // logical and physical.
    explicit SessionManager(const PwdSettings& settings) : SessionDouble(settings), flags_(settings) {}

    ResponderAdapter* responderAdapter = nullptr;
    InitiatorAdapter* initiatorAdapter = nullptr;

    ::_kiv::driver::pwd::session::KivdPrintWorkingDirectoryInitiatorSessionAdapter* bindTransactionHandler(
        ::_kiv::driver::pwd::KivdPrintWorkingDirectoryInitiator*) override {
        if (!flags_.initiator) {
            return nullptr;
        }
        // Never deleted here, so the caller has to own it, and the test must not use its pointer
        // after that owner has deleted the adapter.
        initiatorAdapter = new InitiatorAdapter();
        return initiatorAdapter;
    }
    ::_kiv::driver::pwd::session::KivdPrintWorkingDirectoryResponderSessionAdapter* bindTransactionHandler(
        ::_kiv::driver::pwd::KivdPrintWorkingDirectoryResponder*) override {
        if (flags_.initiator) {
            return nullptr;
        }
        responderAdapter = new ResponderAdapter();
        return responderAdapter;
    }
    bool isLogical() const override { return flags_.logical; }
    bool isPhysical() const override { return flags_.physical; }

private:
    PwdSettings flags_;
};

}  // namespace kivd_pwd_test
