#pragma once

#include <cstdint>

#include "node/kivn_end_point_single_operation.h"
#include "operations/pwd/kivd_pwd_initiator.h"
#include "operations/pwd/kivd_pwd_responder.h"
#include "operations/pwd/point/kivn_initiator_print_working_directory_properties.h"
#include "operations/pwd/point/kivn_print_working_directory_bundles.h"
#include "operations/pwd/session/kivd_pwd_session_manager.h"
#include "operations/pwd/session/kivd_pwd_session_negotiation_intercepter.h"
#include "operations/pwd/session/kivd_pwd_session_operation_handler.h"

namespace _kiv::node {

// What the working-directory operation gives the single-operation end point. It has no file
// results: the reason is the driver's alone and no file is counted.
struct KivnPrintWorkingDirectoryPointTraits {
    static constexpr const char* CLAZZ = "_kiv::node::KivnEndPointPrintWorkingDirectory";
    static constexpr uint8_t OPERATION_TYPE_ = 7;
    static constexpr const char* APPLICATION_NAME_ = "kivpwd";
    static constexpr const char* IN_SESSION_APPLICATION_NAME_ = "pwd";

    using Properties = KivnInitiatorPrintWorkingDirectoryProperties;
    using Listeners = KivnPrintWorkingDirectoryListeners;
    using Handlers = KivnPrintWorkingDirectoryHandlers;
    using Statistics = KivnEndPointPrintWorkingDirectoryStatistics;
    using OperationHandler = ::_kiv::driver::pwd::session::KivdPrintWorkingDirectorySessionOperationHandler;
    using Intercepter = ::_kiv::driver::pwd::session::KivdPrintWorkingDirectorySessionNegotiationIntercepter;
    using SessionManager = ::_kiv::driver::pwd::session::KivdPrintWorkingDirectorySessionManager;
    using Initiator = ::_kiv::driver::pwd::KivdPrintWorkingDirectoryInitiator;
    using Responder = ::_kiv::driver::pwd::KivdPrintWorkingDirectoryResponder;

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

// The node end point of the print-working-directory operation (type 7): a client end point
// connects to the host of its properties and prints the server's answer; an end point built
// inside a session runs the half of that session's role.
class KivnEndPointPrintWorkingDirectory : public KivnEndPointSingleOperation<KivnPrintWorkingDirectoryPointTraits> {
public:
    static constexpr const char* CLAZZ = KivnPrintWorkingDirectoryPointTraits::CLAZZ;

    using KivnEndPointSingleOperation::KivnEndPointSingleOperation;

    // Connected and negotiated; the bundles (either may be null) are the end point's from the
    // call on. Failures are KivnException with the transport's or the protocol's exception as
    // cause; nothing stays connected.
    static KivnEndPointPrintWorkingDirectory* build(KivnInitiatorPrintWorkingDirectoryProperties& properties,
                                                    KivnPrintWorkingDirectoryListeners* listeners,
                                                    KivnPrintWorkingDirectoryHandlers* handlers);
    // The serving side inside a session a serving process accepted; the three objects become the
    // end point's (the session and the intercepter unless inSession).
    static KivnEndPointPrintWorkingDirectory* buildInSession(::_kiv::proto::KivpSession* session,
                                                             SessionIntercepter* intercepter,
                                                             OperationHandler* operationHandler,
                                                             const KivnResponderProperties& properties,
                                                             bool inSession);
    // A client operation inside an existing session, which stays its owner's.
    static KivnEndPointPrintWorkingDirectory* buildInSession(::_kiv::proto::KivpSession* session,
                                                             SessionIntercepter* intercepter,
                                                             OperationHandler* operationHandler,
                                                             KivnInitiatorPrintWorkingDirectoryProperties& properties);

    // Hand the listener to the loaded half; nothing without one.
    void _setInitiatorEventListener(::_kiv::driver::pwd::initiator::KivdiPrintWorkingDirectoryEventListener* listener);
    void _setResponderEventListener(::_kiv::driver::pwd::responder::KivdrPrintWorkingDirectoryEventListener* listener);
    void _setResponderOutputListener(
        ::_kiv::driver::pwd::responder::KivdrPrintWorkingDirectoryOutputListener* listener);
};

// Builds working-directory end points; the provider's one way to a running operation.
class KivnPrintWorkingDirectoryFactory : public KivnSingleOperationFactory<KivnEndPointPrintWorkingDirectory> {
public:
    static constexpr const char* CLAZZ = "_kiv::node::KivnPrintWorkingDirectoryFactory";
};

}  // namespace _kiv::node
