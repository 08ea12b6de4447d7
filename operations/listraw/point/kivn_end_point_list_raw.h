#pragma once

#include <cstdint>

#include "node/kivn_end_point_single_operation.h"
#include "operations/listraw/kivd_listraw_initiator.h"
#include "operations/listraw/kivd_listraw_responder.h"
#include "operations/listraw/point/kivn_initiator_list_raw_properties.h"
#include "operations/listraw/point/kivn_list_raw_bundles.h"
#include "operations/listraw/session/kivd_listraw_session_manager.h"
#include "operations/listraw/session/kivd_listraw_session_negotiation_intercepter.h"
#include "operations/listraw/session/kivd_listraw_session_operation_handler.h"

namespace _kiv::node {

// What the raw-listing operation gives the single-operation end point. Its reason is the loaded
// half's alone: the listing has no per-file results.
struct KivnListRawPointTraits {
    static constexpr const char* CLAZZ = "_kiv::node::KivnEndPointListRaw";
    static constexpr uint8_t OPERATION_TYPE_ = 3;
    static constexpr const char* APPLICATION_NAME_ = "kiv-ls";
    static constexpr const char* IN_SESSION_APPLICATION_NAME_ = "listraw";

    using Properties = KivnInitiatorListRawProperties;
    using Listeners = KivnListRawListeners;
    using Handlers = KivnListRawHandlers;
    using Statistics = KivnEndPointListRawStatistics;
    using OperationHandler = ::_kiv::driver::listraw::session::KivdListRawSessionOperationHandler;
    using Intercepter = ::_kiv::driver::listraw::session::KivdListRawSessionNegotiationIntercepter;
    using SessionManager = ::_kiv::driver::listraw::session::KivdListRawSessionManager;
    using Initiator = ::_kiv::driver::listraw::KivdListRawInitiator;
    using Responder = ::_kiv::driver::listraw::KivdListRawResponder;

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
    static uint16_t initiatorFileReason(const OperationHandler*) { return 0; }
    static uint16_t responderFileReason(const OperationHandler*) { return 0; }
    static void queryInitiator(const Initiator& initiator, Statistics& statistics);
    static void queryResponder(const Responder& responder, Statistics& statistics);
    static uint64_t initiatorFiles(const Initiator&) { return 0; }
    static uint64_t responderFiles(const Responder&) { return 0; }
};

// The node end point of the raw listing (type 3): a client end point connects to the host of its
// properties and runs the client's listing modules; an end point built inside a session runs the
// module of that session's role.
class KivnEndPointListRaw : public KivnEndPointSingleOperation<KivnListRawPointTraits> {
public:
    static constexpr const char* CLAZZ = KivnListRawPointTraits::CLAZZ;

    using KivnEndPointSingleOperation::KivnEndPointSingleOperation;

    // Connected and negotiated; the bundles (either may be null) are the end point's from the
    // call on. Failures are KivnException with the transport's or the protocol's exception as
    // cause; nothing stays connected.
    static KivnEndPointListRaw* build(KivnInitiatorListRawProperties& properties, KivnListRawListeners* listeners,
                                      KivnListRawHandlers* handlers);
    // The serving side inside a session a serving process accepted; the three objects become the
    // end point's (the session and the intercepter unless inSession).
    static KivnEndPointListRaw* buildInSession(::_kiv::proto::KivpSession* session, SessionIntercepter* intercepter,
                                               OperationHandler* operationHandler,
                                               const KivnResponderProperties& properties, bool inSession);
    // A client operation inside an existing session, which stays its owner's.
    static KivnEndPointListRaw* buildInSession(::_kiv::proto::KivpSession* session, SessionIntercepter* intercepter,
                                               OperationHandler* operationHandler,
                                               KivnInitiatorListRawProperties& properties);

    // Hand the listener to the loaded module; nothing without one.
    void _setInitiatorEventListener(::_kiv::driver::listraw::initiator::KivdiListRawEventListener* listener);
    void _setResponderEventListener(::_kiv::driver::listraw::responder::KivdrListRawEventListener* listener);
    void _setResponderOutputListener(::_kiv::driver::listraw::responder::KivdrListRawOutputListener* listener);
};

// Builds raw-listing end points; the provider's one way to a running listing.
class KivnListRawFactory : public KivnSingleOperationFactory<KivnEndPointListRaw> {
public:
    static constexpr const char* CLAZZ = "_kiv::node::KivnListRawFactory";
};

}  // namespace _kiv::node
