#pragma once

#include <cstdint>

#include "node/kivn_end_point_single_operation.h"
#include "operations/chattr/kivd_chattr_initiator.h"
#include "operations/chattr/kivd_chattr_responder.h"
#include "operations/chattr/point/kivn_change_attribute_bundles.h"
#include "operations/chattr/point/kivn_initiator_change_attribute_properties.h"
#include "operations/chattr/session/kivd_chattr_session_manager.h"
#include "operations/chattr/session/kivd_chattr_session_negotiation_intercepter.h"
#include "operations/chattr/session/kivd_chattr_session_operation_handler.h"

namespace _kiv::node {

// What the change-attribute operation gives the single-operation end point.
struct KivnChangeAttributePointTraits {
    static constexpr const char* CLAZZ = "_kiv::node::KivnEndPointChangeAttribute";
    static constexpr uint8_t OPERATION_TYPE_ = 10;
    // A client run is named by what it changes: kivchown for an owner or a group, else kivchmod.
    static constexpr const char* APPLICATION_NAME_ = "kivchmod";
    static constexpr const char* OWNER_APPLICATION_NAME_ = "kivchown";
    static constexpr const char* IN_SESSION_APPLICATION_NAME_ = "chattr";

    using Properties = KivnInitiatorChangeAttributeProperties;
    using Listeners = KivnChangeAttributeListeners;
    using Handlers = KivnChangeAttributeHandlers;
    using Statistics = KivnEndPointChangeAttributeStatistics;
    using OperationHandler = ::_kiv::driver::chattr::session::KivdChangeAttributeSessionOperationHandler;
    using Intercepter = ::_kiv::driver::chattr::session::KivdChangeAttributeSessionNegotiationIntercepter;
    using SessionManager = ::_kiv::driver::chattr::session::KivdChangeAttributeSessionManager;
    using Initiator = ::_kiv::driver::chattr::KivdChangeAttributeInitiator;
    using Responder = ::_kiv::driver::chattr::KivdChangeAttributeResponder;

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
    // The operation counts no files in its statistics row.
    static uint64_t initiatorFiles(const Initiator&) { return 0; }
    static uint64_t responderFiles(const Responder&) { return 0; }
    static const char* applicationName(const OperationHandler* operationHandler);
};

// The node end point of the change-attribute operation (type 10): a client end point connects to
// the host of its properties and runs the client's module; an end point built inside a session
// runs the module of that session's role.
class KivnEndPointChangeAttribute : public KivnEndPointSingleOperation<KivnChangeAttributePointTraits> {
public:
    static constexpr const char* CLAZZ = KivnChangeAttributePointTraits::CLAZZ;

    using KivnEndPointSingleOperation::KivnEndPointSingleOperation;

    // Connected and negotiated; the bundles (either may be null) are the end point's from the
    // call on. Failures are KivnException with the transport's or the protocol's exception as
    // cause; nothing stays connected.
    static KivnEndPointChangeAttribute* build(KivnInitiatorChangeAttributeProperties& properties,
                                              KivnChangeAttributeListeners* listeners,
                                              KivnChangeAttributeHandlers* handlers);
    // The serving side inside a session a serving process accepted; the three objects become the
    // end point's (the session and the intercepter unless inSession).
    static KivnEndPointChangeAttribute* buildInSession(::_kiv::proto::KivpSession* session,
                                                       SessionIntercepter* intercepter,
                                                       OperationHandler* operationHandler,
                                                       const KivnResponderProperties& properties, bool inSession);
    // A client operation inside an existing session, which stays its owner's.
    static KivnEndPointChangeAttribute* buildInSession(::_kiv::proto::KivpSession* session,
                                                       SessionIntercepter* intercepter,
                                                       OperationHandler* operationHandler,
                                                       KivnInitiatorChangeAttributeProperties& properties);

    // Hand the listener to the loaded module; nothing without one.
    void _setInitiatorEventListener(::_kiv::driver::chattr::initiator::KivdiChangeAttributeEventListener* listener);
    void _setResponderEventListener(::_kiv::driver::chattr::responder::KivdrChangeAttributeEventListener* listener);
    void _setResponderOutputListener(::_kiv::driver::chattr::responder::KivdrChangeAttributeOutputListener* listener);
};

// Builds change-attribute end points; the provider's one way to a running change-attribute
// operation.
class KivnChangeAttributeFactory : public KivnSingleOperationFactory<KivnEndPointChangeAttribute> {
public:
    static constexpr const char* CLAZZ = "_kiv::node::KivnChangeAttributeFactory";
};

}  // namespace _kiv::node
