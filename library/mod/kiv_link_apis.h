#pragma once

#include <cstdint>
#include <string>

#include "library/evt/kiv_operation_events.h"
#include "library/interaction/kiv_interaction_handlers.h"
#include "library/mod/kiv_single_operation_apis.h"
#include "library/output/kiv_output_listeners.h"
#include "operations/link/interaction/kivdr_link_confirmation.h"
#include "operations/link/kivd_link_event.h"
#include "operations/link/responder/kivdr_link_types.h"

namespace kiv::_mod::evt {

// The public link records with their setters, filled by the event adapter.
class KivLinkEventAPI : public ::kiv::evt::link::KivLinkEvent {
public:
    void setValues(uint16_t reason) { reason_ = reason; }
};

class KivLinkFileEventAPI : public ::kiv::evt::link::KivLinkFileEvent {
public:
    void setValues(uint32_t targetIndex, uint32_t sequence, const std::string& path, bool created, uint16_t reason) {
        targetIndex_ = targetIndex;
        sequence_ = sequence;
        path_ = path;
        created_ = created;
        reason_ = reason;
    }
};

}  // namespace kiv::_mod::evt

namespace kiv::_mod {

struct KivLinkEventListenerTraits {
    static constexpr const char* CLAZZ = "kiv::_mod::KivdrLinkEventListenerAPI";
    using DriverListener = ::_kiv::driver::link::responder::KivdrLinkEventListener;
    using RunEvent = ::_kiv::driver::link::KivdLinkEvent;
    using FileEvent = ::_kiv::driver::link::responder::KivdrLinkFileEvent;
    using Listener = ::kiv::evt::link::KivLinkEventListener;
    using RunRecord = evt::KivLinkEventAPI;
    using FileRecord = evt::KivLinkFileEventAPI;
    using FileRecordBase = ::kiv::evt::link::KivLinkFileEvent;

    static void begun(Listener& listener, const RunRecord& record) { listener.linkBegun(record); }
    static void completed(Listener& listener, const RunRecord& record) { listener.linkCompleted(record); }
    static void failed(Listener& listener, const RunRecord& record) { listener.linkFailed(record); }
    static bool done(const FileEvent& event) { return event.isCreated(); }
};

struct KivLinkOutputListenerTraits {
    static constexpr const char* CLAZZ = "kiv::_mod::KivdrLinkOutputListenerAPI";
    using DriverOutput = ::_kiv::driver::link::responder::KivdrLinkOutputListener;
    using Output = ::kiv::output::KivLinkOutputListener;
};

struct KivLinkConfirmationTraits {
    static constexpr const char* CLAZZ = "kiv::_mod::KivdrLinkConfirmationEventHandlerAPI";
    static constexpr const char* NO_RESPONSE_FORMAT_ =
        "Returning no response on request of confirmation on performing link because of an user thrown exception. %s";
    using DriverHandler = ::_kiv::driver::link::interaction::KivdrLinkConfirmationEventHandler;
    using Event = ::_kiv::driver::link::interaction::KivdrLinkConfirmationEvent;
    using Response = ::_kiv::driver::link::interaction::KivdrLinkConfirmationEventResponse;
    using Handler = ::kiv::interaction::KivLinkInteractionHandler;

    static bool exists(const Event& event) { return event.isLinkToExists(); }
    static bool confirm(Handler& handler, const Event& event) {
        const std::string source = event.getSourcePath();
        const std::string destination = event.getDestinationPath();
        return handler.confirmLink(source, destination, event.isDestinationAsDirectory());
    }
};

// The link client's events to the caller's public link event listener.
class KivdrLinkEventListenerAPI : public KivSingleOperationEventListenerAPI<KivLinkEventListenerTraits> {
public:
    using KivSingleOperationEventListenerAPI::KivSingleOperationEventListenerAPI;
    static KivdrLinkEventListenerAPI* createInstance(Listener* listener) {
        return kivModCreate<KivdrLinkEventListenerAPI>(CLAZZ, __LINE__, listener);
    }
};

// The link client's output calls to the caller's public link output listener.
class KivdrLinkOutputListenerAPI : public KivSingleOperationTransferOutputListenerAPI<KivLinkOutputListenerTraits> {
public:
    using KivSingleOperationTransferOutputListenerAPI::KivSingleOperationTransferOutputListenerAPI;
    static KivdrLinkOutputListenerAPI* createInstance(Listener* listener) {
        return kivModCreate<KivdrLinkOutputListenerAPI>(CLAZZ, __LINE__, listener);
    }
};

// The link client's replace question to the caller's public link interaction handler.
class KivdrLinkConfirmationEventHandlerAPI
    : public KivSingleOperationConfirmationEventHandlerAPI<KivLinkConfirmationTraits> {
public:
    using KivSingleOperationConfirmationEventHandlerAPI::KivSingleOperationConfirmationEventHandlerAPI;
    static KivdrLinkConfirmationEventHandlerAPI* createInstance(Handler* handler) {
        return kivModCreate<KivdrLinkConfirmationEventHandlerAPI>(CLAZZ, __LINE__, handler);
    }
};

}  // namespace kiv::_mod
