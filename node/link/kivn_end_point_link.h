#pragma once

#include <cstdint>

#include "driver/link/kivd_link_initiator.h"
#include "driver/link/kivd_link_responder.h"
#include "driver/link/session/kivd_link_session_manager.h"
#include "driver/link/session/kivd_link_session_negotiation_intercepter.h"
#include "driver/link/session/kivd_link_session_operation_handler.h"
#include "node/kivn_end_point_single_operation.h"
#include "node/kivn_initiator_link_properties.h"
#include "node/kivn_link_bundles.h"

namespace _kiv::node {

// What the link operation gives the single-operation end point.
struct KivnLinkPointTraits {
    static constexpr const char* CLAZZ = "_kiv::node::KivnEndPointLink";
    static constexpr uint8_t OPERATION_TYPE_ = 11;
    static constexpr const char* APPLICATION_NAME_ = "kivln";
    static constexpr const char* IN_SESSION_APPLICATION_NAME_ = "link";

    using Properties = KivnInitiatorLinkProperties;
    using Listeners = KivnLinkListeners;
    using Handlers = KivnLinkHandlers;
    using Statistics = KivnEndPointLinkStatistics;
    using OperationHandler = ::_kiv::driver::link::session::KivdLinkSessionOperationHandler;
    using Intercepter = ::_kiv::driver::link::session::KivdLinkSessionNegotiationIntercepter;
    using SessionManager = ::_kiv::driver::link::session::KivdLinkSessionManager;
    using Initiator = ::_kiv::driver::link::KivdLinkInitiator;
    using Responder = ::_kiv::driver::link::KivdLinkResponder;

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

// The node end point of the link operation (type 11): a client end point connects to the host of
// its properties and runs the client's link module; an end point built inside a session runs
// the module of that session's role.
class KivnEndPointLink : public KivnEndPointSingleOperation<KivnLinkPointTraits> {
public:
    static constexpr const char* CLAZZ = KivnLinkPointTraits::CLAZZ;

    using KivnEndPointSingleOperation::KivnEndPointSingleOperation;

    // Connected and negotiated; the bundles (either may be null) are the end point's from the
    // call on. Failures are KivnException with the transport's or the protocol's exception as
    // cause; nothing stays connected.
    static KivnEndPointLink* build(KivnInitiatorLinkProperties& properties, KivnLinkListeners* listeners,
                                   KivnLinkHandlers* handlers);
    // The serving side inside a session a serving process accepted; the three objects become the
    // end point's (the session and the intercepter unless inSession).
    static KivnEndPointLink* buildInSession(::_kiv::proto::KivpSession* session, SessionIntercepter* intercepter,
                                            OperationHandler* operationHandler,
                                            const KivnResponderProperties& properties, bool inSession);
    // A client operation inside an existing session, which stays its owner's.
    static KivnEndPointLink* buildInSession(::_kiv::proto::KivpSession* session, SessionIntercepter* intercepter,
                                            OperationHandler* operationHandler,
                                            KivnInitiatorLinkProperties& properties);

    // Hand the listener or handler to the loaded module; nothing without one.
    void _setInitiatorEventListener(::_kiv::driver::link::initiator::KivdiLinkEventListener* listener);
    void _setResponderEventListener(::_kiv::driver::link::responder::KivdrLinkEventListener* listener);
    void _setResponderOutputListener(::_kiv::driver::link::responder::KivdrLinkOutputListener* listener);
    void _setResponderConfirmationEventHandler(
        ::_kiv::driver::link::interaction::KivdrLinkConfirmationEventHandler* handler);
};

// Builds link end points; the provider's one way to a running link operation.
class KivnLinkFactory : public KivnSingleOperationFactory<KivnEndPointLink> {
public:
    static constexpr const char* CLAZZ = "_kiv::node::KivnLinkFactory";
};

}  // namespace _kiv::node
