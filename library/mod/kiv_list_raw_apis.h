#pragma once

#include <cstdint>
#include <string>

#include "library/evt/kiv_operation_events.h"
#include "library/mod/kiv_mod_create.h"
#include "library/output/kiv_output_listeners.h"
#include "operations/listraw/kivd_listraw_types.h"
#include "operations/listraw/responder/kivdr_listraw_manager.h"

namespace kiv::_mod::evt {

// The public listing record with its setter, filled by the event adapter.
class KivListRawEventAPI : public ::kiv::evt::listraw::KivListRawEvent {
public:
    void setValues(uint16_t reason) { reason_ = reason; }
};

}  // namespace kiv::_mod::evt

namespace kiv::_mod {

// The listing client's events to the caller's public listing event listener (not owned, may be
// null). The listing has no per-file events.
class KivdrListRawEventListenerAPI : public ::_kiv::driver::listraw::responder::KivdrListRawEventListener {
public:
    static constexpr const char* CLAZZ = "kiv::_mod::KivdrListRawEventListenerAPI";
    using Listener = ::kiv::evt::listraw::KivListRawEventListener;

    explicit KivdrListRawEventListenerAPI(Listener* listener) noexcept : listener_(listener) {}
    ~KivdrListRawEventListenerAPI() override { listener_ = nullptr; }
    static KivdrListRawEventListenerAPI* createInstance(Listener* listener) {
        return kivModCreate<KivdrListRawEventListenerAPI>(CLAZZ, __LINE__, listener);
    }

    void onBegin(::_kiv::driver::listraw::KivdListRawEvent& event) override { _run(event, &Listener::listRawBegun); }
    void onCompleted(::_kiv::driver::listraw::KivdListRawEvent& event) override {
        _run(event, &Listener::listRawCompleted);
    }
    void onFailed(::_kiv::driver::listraw::KivdListRawEvent& event) override { _run(event, &Listener::listRawFailed); }

private:
    void _run(const ::_kiv::driver::listraw::KivdListRawEvent& event,
              void (Listener::*operation)(const ::kiv::evt::listraw::KivListRawEvent&)) {
        if (listener_ == nullptr) {
            return;
        }
        evt::KivListRawEventAPI record;
        record.setValues(event.getReason());
        (listener_->*operation)(record);
    }

    Listener* listener_;
};

// The listing client's output calls to the caller's public listing output listener (not owned,
// may be null), each to the operation in the same place.
class KivdrListRawOutputListenerAPI : public ::_kiv::driver::listraw::responder::KivdrListRawOutputListener {
public:
    static constexpr const char* CLAZZ = "kiv::_mod::KivdrListRawOutputListenerAPI";
    using Listener = ::kiv::output::KivListRawOutputListener;

    explicit KivdrListRawOutputListenerAPI(Listener* listener) noexcept : listener_(listener) {}
    ~KivdrListRawOutputListenerAPI() override { listener_ = nullptr; }
    static KivdrListRawOutputListenerAPI* createInstance(Listener* listener) {
        return kivModCreate<KivdrListRawOutputListenerAPI>(CLAZZ, __LINE__, listener);
    }

    void onStarted() override {
        if (listener_ != nullptr) {
            listener_->started();
        }
    }
    void onFileDetermined(uint32_t index, const std::string& host, uint16_t port, const std::string& path) override {
        if (listener_ != nullptr) {
            listener_->fileDetermined(index, host, port, path);
        }
    }
    void onLineTextReceived(const std::string& text, bool lineBreak) override {
        if (listener_ != nullptr) {
            listener_->lineTextReceived(text, lineBreak);
        }
    }
    void onEndOfLines() override {
        if (listener_ != nullptr) {
            listener_->endOfLines();
        }
    }
    void onExitNotified(uint16_t exitCode) override {
        if (listener_ != nullptr) {
            listener_->exitNotified(exitCode);
        }
    }
    void onExitNotified() override {
        if (listener_ != nullptr) {
            listener_->exitNotified();
        }
    }

private:
    Listener* listener_;
};

}  // namespace kiv::_mod
