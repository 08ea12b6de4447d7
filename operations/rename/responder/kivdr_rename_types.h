#pragma once

#include <cstdint>
#include <string>

#include "driver/kivd_operation_responder_listeners.h"
#include "driver/kivd_operation_responder_workers.h"
#include "foundation/log/luzo_output_log.h"
#include "operations/rename/kivd_rename_event.h"
#include "operations/rename/kivd_rename_file.h"
#include "operations/rename/kivd_rename_properties.h"

namespace _kiv::driver::rename::responder {

// The client's entry, held by the file map and the module answering for it.
class KivdrRenameFile : public ::_kiv::driver::rename::KivdRenameFile, public ::_kiv::driver::KivdHeldEntry {
public:
    static constexpr const char* CLAZZ = "_kiv::driver::rename::responder::KivdrRenameFile";

    // LuzoStdException when it cannot be allocated.
    static KivdrRenameFile* createInstance(uint32_t sequence, const std::string& specifier, bool renameAsDirectory,
                                           bool destinationAsDirectory, uint32_t sourceIndex);
    KivdrRenameFile(uint32_t sequence, uint32_t sourceIndex, const std::string& specifier, bool renameAsDirectory,
                    bool destinationAsDirectory)
        : KivdRenameFile(sequence, sourceIndex, specifier, renameAsDirectory, destinationAsDirectory) {}
    ~KivdrRenameFile() override;

    uint8_t updateState(uint8_t state, uint8_t* previous) override;
    uint8_t updateState(uint8_t state, uint16_t reason, uint8_t* previous) override;

    void setNotPermitted(bool value) { notPermitted_ = value; }
    bool isNotPermitted() const { return notPermitted_; }

private:
    bool notPermitted_ = false;
};

class KivdrRenameFileEvent : public ::_kiv::driver::KivdOperationFileEvent {
public:
    virtual ~KivdrRenameFileEvent() = default;
    bool isRenamed() const { return _isPerformed(); }
};

class KivdrRenameEvent : public ::_kiv::driver::rename::KivdRenameEvent {};

class KivdrRenameEventListener
    : public ::_kiv::driver::KivdOperationResponderEventListener<::_kiv::driver::rename::KivdRenameEventListener,
                                                                 KivdrRenameFileEvent> {};

// The default: DEBUG lines only.
class KivdrRenameEventListenerImpl
    : public ::_kiv::driver::KivdOperationResponderEventListenerImpl<
          KivdrRenameEventListenerImpl, KivdrRenameEventListener, ::_kiv::driver::rename::KivdRenameEvent, KivdrRenameFileEvent,
          &KivdrRenameFileEvent::isRenamed> {
public:
    static constexpr const char* CLAZZ = "_kiv::driver::rename::responder::KivdrRenameEventListenerImpl";
    static constexpr const char* PERFORMED_NAME_ = "renamed";
};

class KivdrRenameOutputListener : public ::_kiv::driver::KivdOperationResponderOutputListener {
public:
};

// The "FM" record lines of the output record file (a null handler is the default output log).
class KivdrRenameOutputListenerImpl
    : public ::_kiv::driver::KivdOperationResponderOutputListenerImpl<KivdrRenameOutputListenerImpl,
                                                                      KivdrRenameOutputListener> {
public:
    static constexpr const char* CLAZZ = "_kiv::driver::rename::responder::KivdrRenameOutputListenerImpl";
    static constexpr const char* RECORD_CODE_ = "FM";

};

class KivdrRenameProperties : public ::_kiv::driver::rename::KivdRenameProperties {
public:
    static constexpr const char* CLAZZ = "_kiv::driver::rename::responder::KivdrRenameProperties";

    void setup(session::KivdRenameSessionManager* sessionManager, const ::_kiv::node::KivnProperties& nodeProperties,
               ::_kiv::driver::KivdStringConverter* converter);
};

}  // namespace _kiv::driver::rename::responder
