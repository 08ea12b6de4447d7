#pragma once

#include <cstdint>
#include <string>

#include "library/evt/kiv_operation_events.h"
#include "library/output/kiv_output_listeners.h"
#include "operations/chattr/kivd_chattr_common.h"
#include "operations/chattr/responder/kivdr_chattr_types.h"

namespace kiv::_mod::evt {

// The public change-attribute record with its setter, filled by the event adapter.
class KivChangeAttributeEventAPI : public ::kiv::evt::chattr::KivChangeAttributeEvent {
public:
    void setValues(uint16_t reason) { reason_ = reason; }
};

}  // namespace kiv::_mod::evt

namespace kiv::_mod {

// The change-attribute client's run events to the caller's public listener, which has no per-file
// operations. The caller's listener is not owned and may be null. Nothing a listener raises
// reaches the driver's thread.
class KivdrChangeAttributeEventListenerAPI : public ::_kiv::driver::chattr::responder::KivdrChangeAttributeEventListener {
public:
    static constexpr const char* CLAZZ = "kiv::_mod::KivdrChangeAttributeEventListenerAPI";
    using Listener = ::kiv::evt::chattr::KivChangeAttributeEventListener;

    // LuzoStdException when it cannot be allocated.
    static KivdrChangeAttributeEventListenerAPI* createInstance(Listener* listener);

    explicit KivdrChangeAttributeEventListenerAPI(Listener* listener) noexcept : listener_(listener) {}
    ~KivdrChangeAttributeEventListenerAPI() override { listener_ = nullptr; }

    void onBegin(::_kiv::driver::chattr::KivdChangeAttributeEvent& event) override;
    void onCompleted(::_kiv::driver::chattr::KivdChangeAttributeEvent& event) override;
    void onFailed(::_kiv::driver::chattr::KivdChangeAttributeEvent& event) override;
    void fileOnWaiting(::_kiv::driver::chattr::responder::KivdrChangeAttributeFileEvent&) override {}
    void fileOnAccepted(::_kiv::driver::chattr::responder::KivdrChangeAttributeFileEvent&) override {}
    void fileOnNotifying(::_kiv::driver::chattr::responder::KivdrChangeAttributeFileEvent&) override {}
    void fileOnCompleted(::_kiv::driver::chattr::responder::KivdrChangeAttributeFileEvent&) override {}
    void fileOnRejected(::_kiv::driver::chattr::responder::KivdrChangeAttributeFileEvent&) override {}
    void fileOnError(::_kiv::driver::chattr::responder::KivdrChangeAttributeFileEvent&) override {}

private:
    void _run(const ::_kiv::driver::chattr::KivdChangeAttributeEvent& event,
              void (Listener::*operation)(const ::kiv::evt::chattr::KivChangeAttributeEvent&));

    Listener* listener_;
};

// Stands for the caller's public output listener, which has no operations: once set, the client
// writes no "CA" record lines of its own.
class KivdrChangeAttributeOutputListenerAPI
    : public ::_kiv::driver::chattr::responder::KivdrChangeAttributeOutputListener {
public:
    static constexpr const char* CLAZZ = "kiv::_mod::KivdrChangeAttributeOutputListenerAPI";
    using Listener = ::kiv::output::KivChangeAttributeOutputListener;

    static KivdrChangeAttributeOutputListenerAPI* createInstance(Listener* listener);

    explicit KivdrChangeAttributeOutputListenerAPI(Listener* listener) noexcept : listener_(listener) {}
    ~KivdrChangeAttributeOutputListenerAPI() override { listener_ = nullptr; }

    void onFileDetermined(uint32_t, const std::string&, uint16_t, const std::string&) override {}
    void onFileCompleted(uint32_t, uint32_t, const std::string&, uint16_t, const std::string&) override {}
    void onFileRejected(uint32_t, uint32_t, const std::string&, uint16_t, const std::string&) override {}
    void onFileError(uint32_t, uint32_t, const std::string&, uint16_t, const std::string&) override {}

    Listener* getListener() const { return listener_; }

private:
    Listener* listener_;
};

}  // namespace kiv::_mod
