#pragma once

#include <cstdint>
#include <string>

#include "library/evt/kiv_operation_events.h"
#include "library/mod/kiv_mod_create.h"
#include "library/output/kiv_output_listeners.h"
#include "operations/pwd/kivd_pwd_types.h"
#include "operations/pwd/responder/kivdr_pwd_manager.h"
#include "operations/pwd/session/kivd_pwd_session_adapters.h"

namespace kiv::_mod::evt {

// The public working-directory record with its setter, filled by the event adapter.
class KivPrintWorkingDirectoryEventAPI : public ::kiv::evt::pwd::KivPrintWorkingDirectoryEvent {
public:
    void setValues(uint16_t reason) { reason_ = reason; }
};

}  // namespace kiv::_mod::evt

namespace kiv::_mod {

// The working-directory client's events to the caller's public listener; nothing without one.
class KivdrPrintWorkingDirectoryEventListenerAPI
    : public ::_kiv::driver::pwd::responder::KivdrPrintWorkingDirectoryEventListener {
public:
    static constexpr const char* CLAZZ = "kiv::_mod::KivdrPrintWorkingDirectoryEventListenerAPI";
    using Listener = ::kiv::evt::pwd::KivPrintWorkingDirectoryEventListener;
    using Event = ::_kiv::driver::pwd::KivdPrintWorkingDirectoryEvent;

    static KivdrPrintWorkingDirectoryEventListenerAPI* createInstance(Listener* listener) {
        return kivModCreate<KivdrPrintWorkingDirectoryEventListenerAPI>(CLAZZ, __LINE__, listener);
    }
    explicit KivdrPrintWorkingDirectoryEventListenerAPI(Listener* listener) noexcept : listener_(listener) {}
    ~KivdrPrintWorkingDirectoryEventListenerAPI() override { listener_ = nullptr; }

    void onBegin(Event& event) override { _forward(event, &Listener::printWorkingDirectoryBegun); }
    void onCompleted(Event& event) override { _forward(event, &Listener::printWorkingDirectoryCompleted); }
    void onFailed(Event& event) override { _forward(event, &Listener::printWorkingDirectoryFailed); }

private:
    void _forward(const Event& event, void (Listener::*operation)(const ::kiv::evt::pwd::KivPrintWorkingDirectoryEvent&)) {
        if (listener_ == nullptr) {
            return;
        }
        evt::KivPrintWorkingDirectoryEventAPI record;
        record.setValues(event.getReason());
        (listener_->*operation)(record);
    }

    Listener* listener_;
};

// The working-directory client's text to the caller's public output listener; nothing without one.
class KivdrPrintWorkingDirectoryOutputListenerAPI
    : public ::_kiv::driver::pwd::responder::KivdrPrintWorkingDirectoryOutputListener {
public:
    static constexpr const char* CLAZZ = "kiv::_mod::KivdrPrintWorkingDirectoryOutputListenerAPI";
    using Listener = ::kiv::output::KivPrintWorkingDirectoryOutputListener;

    static KivdrPrintWorkingDirectoryOutputListenerAPI* createInstance(Listener* listener) {
        return kivModCreate<KivdrPrintWorkingDirectoryOutputListenerAPI>(CLAZZ, __LINE__, listener);
    }
    explicit KivdrPrintWorkingDirectoryOutputListenerAPI(Listener* listener) noexcept : listener_(listener) {}
    ~KivdrPrintWorkingDirectoryOutputListenerAPI() override { listener_ = nullptr; }

    void onWorkingDirectoryReceived(const std::string& text) override {
        if (listener_ != nullptr) {
            listener_->workingDirectoryReceived(text);
        }
    }

private:
    Listener* listener_;
};

}  // namespace kiv::_mod
