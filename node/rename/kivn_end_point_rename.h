#pragma once

#include <cstdint>

#include "driver/rename/kivd_rename_initiator.h"
#include "driver/rename/kivd_rename_responder.h"
#include "driver/rename/session/kivd_rename_session_manager.h"
#include "driver/rename/session/kivd_rename_session_negotiation_intercepter.h"
#include "driver/rename/session/kivd_rename_session_operation_handler.h"
#include "node/kivn_end_point_single_operation.h"
#include "node/rename/kivn_initiator_rename_properties.h"
#include "node/rename/kivn_rename_bundles.h"

namespace _kiv::node {

// What the rename operation gives the single-operation end point.
struct KivnRenamePointTraits {
    static constexpr const char* CLAZZ = "_kiv::node::KivnEndPointRename";
    static constexpr uint8_t OPERATION_TYPE_ = 5;
    static constexpr const char* APPLICATION_NAME_ = "kivmv";
    static constexpr const char* IN_SESSION_APPLICATION_NAME_ = "rename";

    using Properties = KivnInitiatorRenameProperties;
    using Listeners = KivnRenameListeners;
    using Handlers = KivnRenameHandlers;
    using Statistics = KivnEndPointRenameStatistics;
    using OperationHandler = ::_kiv::driver::rename::session::KivdRenameSessionOperationHandler;
    using Intercepter = ::_kiv::driver::rename::session::KivdRenameSessionNegotiationIntercepter;
    using SessionManager = ::_kiv::driver::rename::session::KivdRenameSessionManager;
    using Initiator = ::_kiv::driver::rename::KivdRenameInitiator;
    using Responder = ::_kiv::driver::rename::KivdRenameResponder;

    static OperationHandler* createOperationHandler(::_kiv::proto::KivpSessionProperties* sessionProperties,
                                                    const Properties& properties, Listeners* listeners,
                                                    Handlers* handlers);
    static Intercepter* createIntercepter(::_kiv::proto::KivpSessionProperties* sessionProperties,
                                          OperationHandler* operationHandler, const Properties& properties,
                                          KivnListeners::AuthenticationListener* authentication);
    static void load(SessionManager* manager, const KivnProperties& properties,
                     ::_kiv::driver::KivdStringConverter* converter, Initiator** initiator, Responder** responder);
    static void bindInitiator(Initiator& initiator, OperationHandler& operationHandler);
    static void bindResponder(Responder& responder, OperationHandler& operationHandler);
    static uint16_t initiatorFileReason(const OperationHandler* operationHandler);
    static uint16_t responderFileReason(const OperationHandler* operationHandler);
    static void queryInitiator(const Initiator& initiator, Statistics& statistics);
    static void queryResponder(const Responder& responder, Statistics& statistics);
    static uint64_t initiatorFiles(const Initiator& initiator);
    static uint64_t responderFiles(const Responder& responder);
};

// The node end point of the rename operation (type 5): a client end point connects to the host of
// its properties and runs the client's rename module; an end point built inside a session runs
// the module of that session's role.
class KivnEndPointRename : public KivnEndPointSingleOperation<KivnRenamePointTraits> {
public:
    static constexpr const char* CLAZZ = KivnRenamePointTraits::CLAZZ;

    using KivnEndPointSingleOperation::KivnEndPointSingleOperation;

    // Connected and negotiated; the bundles (either may be null) are the end point's from the
    // call on. Failures are KivnException with the transport's or the protocol's exception as
    // cause; nothing stays connected.
    static KivnEndPointRename* build(KivnInitiatorRenameProperties& properties, KivnRenameListeners* listeners,
                                   KivnRenameHandlers* handlers);
    // The serving side inside a session a serving process accepted; the three objects become the
    // end point's (the session and the intercepter unless inSession).
    static KivnEndPointRename* buildInSession(::_kiv::proto::KivpSession* session, SessionIntercepter* intercepter,
                                            OperationHandler* operationHandler,
                                            const KivnResponderProperties& properties, bool inSession);
    // A client operation inside an existing session, which stays its owner's.
    static KivnEndPointRename* buildInSession(::_kiv::proto::KivpSession* session, SessionIntercepter* intercepter,
                                            OperationHandler* operationHandler,
                                            KivnInitiatorRenameProperties& properties);

    // Hand the listener or handler to the loaded module; nothing without one.
    void _setInitiatorEventListener(::_kiv::driver::rename::initiator::KivdiRenameEventListener* listener);
    void _setResponderEventListener(::_kiv::driver::rename::responder::KivdrRenameEventListener* listener);
    void _setResponderOutputListener(::_kiv::driver::rename::responder::KivdrRenameOutputListener* listener);
    void _setResponderConfirmationEventHandler(
        ::_kiv::driver::rename::interaction::KivdrRenameConfirmationEventHandler* handler);
};

// Builds rename end points; the provider's one way to a running rename operation.
class KivnRenameFactory : public KivnSingleOperationFactory<KivnEndPointRename> {
public:
    static constexpr const char* CLAZZ = "_kiv::node::KivnRenameFactory";
};

}  // namespace _kiv::node
