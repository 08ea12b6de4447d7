#pragma once

#include <cstdint>
#include <string>

#include "library/evt/kiv_operation_events.h"
#include "library/interaction/kiv_interaction_handlers.h"
#include "library/mod/kiv_single_operation_apis.h"
#include "library/output/kiv_output_listeners.h"
#include "operations/rename/interaction/kivdr_rename_confirmation.h"
#include "operations/rename/kivd_rename_event.h"
#include "operations/rename/responder/kivdr_rename_types.h"

namespace kiv::_mod::evt {

// The public rename records with their setters, filled by the event adapter.
class KivRenameEventAPI : public ::kiv::evt::rename::KivRenameEvent {
public:
    void setValues(uint16_t reason) { reason_ = reason; }
};

class KivRenameFileEventAPI : public ::kiv::evt::rename::KivRenameFileEvent {
public:
    void setValues(uint32_t sourceIndex, uint32_t sequence, const std::string& path, bool done, uint16_t reason) {
        sourceIndex_ = sourceIndex;
        sequence_ = sequence;
        path_ = path;
        renamed_ = done;
        reason_ = reason;
    }
};

}  // namespace kiv::_mod::evt

namespace kiv::_mod {

struct KivRenameEventListenerTraits {
    static constexpr const char* CLAZZ = "kiv::_mod::KivdrRenameEventListenerAPI";
    using DriverListener = ::_kiv::driver::rename::responder::KivdrRenameEventListener;
    using RunEvent = ::_kiv::driver::rename::KivdRenameEvent;
    using FileEvent = ::_kiv::driver::rename::responder::KivdrRenameFileEvent;
    using Listener = ::kiv::evt::rename::KivRenameEventListener;
    using RunRecord = evt::KivRenameEventAPI;
    using FileRecord = evt::KivRenameFileEventAPI;
    using FileRecordBase = ::kiv::evt::rename::KivRenameFileEvent;

    static void begun(Listener& listener, const RunRecord& record) { listener.renameBegun(record); }
    static void completed(Listener& listener, const RunRecord& record) { listener.renameCompleted(record); }
    static void failed(Listener& listener, const RunRecord& record) { listener.renameFailed(record); }
    static bool done(const FileEvent& event) { return event.isRenamed(); }
};

struct KivRenameOutputListenerTraits {
    static constexpr const char* CLAZZ = "kiv::_mod::KivdrRenameOutputListenerAPI";
    using DriverOutput = ::_kiv::driver::rename::responder::KivdrRenameOutputListener;
    using Output = ::kiv::output::KivRenameOutputListener;
};

struct KivRenameConfirmationTraits {
    static constexpr const char* CLAZZ = "kiv::_mod::KivdrRenameConfirmationEventHandlerAPI";
    static constexpr const char* NO_RESPONSE_FORMAT_ =
        "Returning no response on request of confirmation on renaming because of an user thrown exception. %s";
    using DriverHandler = ::_kiv::driver::rename::interaction::KivdrRenameConfirmationEventHandler;
    using Event = ::_kiv::driver::rename::interaction::KivdrRenameConfirmationEvent;
    using Response = ::_kiv::driver::rename::interaction::KivdrRenameConfirmationEventResponse;
    using Handler = ::kiv::interaction::KivRenameInteractionHandler;

    static bool exists(const Event& event) { return event.renameToExists(); }
    static bool confirm(Handler& handler, const Event& event) {
        const std::string source = event.getSourcePath();
        const std::string destination = event.getDestinationPath();
        return handler.confirmRename(source, destination, event.isDestinationAsDirectory());
    }
};

// The rename client's events to the caller's public rename event listener.
class KivdrRenameEventListenerAPI : public KivSingleOperationEventListenerAPI<KivRenameEventListenerTraits> {
public:
    using KivSingleOperationEventListenerAPI::KivSingleOperationEventListenerAPI;
    static KivdrRenameEventListenerAPI* createInstance(Listener* listener) {
        return kivModCreate<KivdrRenameEventListenerAPI>(CLAZZ, __LINE__, listener);
    }
};

// The rename client's seven output calls to the caller's public rename output listener, whose
// onFileTransfer the rename program never calls.
class KivdrRenameOutputListenerAPI : public KivSingleOperationOutputListenerAPI<KivRenameOutputListenerTraits> {
public:
    using KivSingleOperationOutputListenerAPI::KivSingleOperationOutputListenerAPI;
    static KivdrRenameOutputListenerAPI* createInstance(Listener* listener) {
        return kivModCreate<KivdrRenameOutputListenerAPI>(CLAZZ, __LINE__, listener);
    }
};

// The rename client's overwrite question to the caller's public rename interaction handler.
class KivdrRenameConfirmationEventHandlerAPI
    : public KivSingleOperationConfirmationEventHandlerAPI<KivRenameConfirmationTraits> {
public:
    using KivSingleOperationConfirmationEventHandlerAPI::KivSingleOperationConfirmationEventHandlerAPI;
    static KivdrRenameConfirmationEventHandlerAPI* createInstance(Handler* handler) {
        return kivModCreate<KivdrRenameConfirmationEventHandlerAPI>(CLAZZ, __LINE__, handler);
    }
};

}  // namespace kiv::_mod
