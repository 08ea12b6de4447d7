#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "driver/kivd_operation_responder_listeners.h"
#include "driver/kivd_operation_responder_workers.h"
#include "foundation/log/luzo_output_log.h"
#include "operations/link/kivd_link_event.h"
#include "operations/link/kivd_link_file.h"
#include "operations/link/kivd_link_properties.h"

namespace _kiv::driver::link::responder {

// The client's entry, held by the file table and the worker answering for it.
class KivdrLinkFile : public ::_kiv::driver::link::KivdLinkFile, public ::_kiv::driver::KivdHeldEntry {
public:
    static constexpr const char* CLAZZ = "_kiv::driver::link::responder::KivdrLinkFile";

    KivdrLinkFile(uint32_t sequence, uint32_t sourceIndex, const std::string& specifier, bool linkAsDirectory,
                  bool destinationAsDirectory)
        : KivdLinkFile(sequence, sourceIndex, specifier, linkAsDirectory, destinationAsDirectory) {}
    ~KivdrLinkFile() override;

    uint8_t updateState(uint8_t state, uint8_t* previous) override;
    uint8_t updateState(uint8_t state, uint16_t reason, uint8_t* previous) override;

    void setNotPermitted(bool value) { notPermitted_ = value; }
    bool isNotPermitted() const { return notPermitted_; }

private:
    bool notPermitted_ = false;
};

class KivdrLinkFileEvent : public ::_kiv::driver::KivdOperationFileEvent {
public:
    bool isCreated() const { return _isPerformed(); }
};

class KivdrLinkEvent : public ::_kiv::driver::link::KivdLinkEvent {};

class KivdrLinkEventListener
    : public ::_kiv::driver::KivdOperationResponderEventListener<::_kiv::driver::link::KivdLinkEventListener,
                                                                 KivdrLinkFileEvent> {};

// The default: DEBUG lines only.
class KivdrLinkEventListenerImpl
    : public ::_kiv::driver::KivdOperationResponderEventListenerImpl<
          KivdrLinkEventListenerImpl, KivdrLinkEventListener, ::_kiv::driver::link::KivdLinkEvent, KivdrLinkFileEvent,
          &KivdrLinkFileEvent::isCreated> {
public:
    static constexpr const char* CLAZZ = "_kiv::driver::link::responder::KivdrLinkEventListenerImpl";
    static constexpr const char* PERFORMED_NAME_ = "created";
};

class KivdrLinkOutputListener : public ::_kiv::driver::KivdOperationResponderOutputListener {
public:
    virtual void onFileTransfer(uint32_t sourceIndex, uint32_t sequence, const char* result,
                                const std::string& path) = 0;
};

// The record lines of the output log (a null handler is the default output log).
class KivdrLinkOutputListenerImpl
    : public ::_kiv::driver::KivdOperationResponderOutputListenerImpl<KivdrLinkOutputListenerImpl,
                                                                      KivdrLinkOutputListener> {
public:
    static constexpr const char* CLAZZ = "_kiv::driver::link::responder::KivdrLinkOutputListenerImpl";
    static constexpr const char* RECORD_CODE_ = "FL";

    void onFileTransfer(uint32_t, uint32_t sequence, const char* result, const std::string& path) override {
        _recordStep(result, sequence, path);
    }
};

class KivdrLinkProperties : public ::_kiv::driver::link::KivdLinkProperties {
public:
    static constexpr const char* CLAZZ = "_kiv::driver::link::responder::KivdrLinkProperties";

    void setup(session::KivdLinkSessionManager* sessionManager, const ::_kiv::node::KivnProperties& nodeProperties,
               ::_kiv::driver::KivdStringConverter* converter) {
        _setup(sessionManager, nodeProperties, converter);
    }
};

}  // namespace _kiv::driver::link::responder
