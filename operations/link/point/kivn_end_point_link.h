#pragma once

#include <cstdint>

#include "node/kivn_end_point_operation.h"
#include "operations/link/kivd_link_initiator.h"
#include "operations/link/kivd_link_loader.h"
#include "operations/link/kivd_link_responder.h"
#include "operations/link/point/kivn_initiator_link_properties.h"
#include "operations/link/point/kivn_link_bundles.h"
#include "operations/link/session/kivd_link_session_manager.h"
#include "operations/link/session/kivd_link_session_negotiation_intercepter.h"
#include "operations/link/session/kivd_link_session_operation_handler.h"

namespace _kiv::node {

class KivnLinkInitiatorEventListener;
class KivnLinkResponderEventListener;

// The link operation's classes for the single-operation end point.
struct KivnLinkPointTypes {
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
    using Loader = ::_kiv::driver::link::KivdLinkLoader;
    using InitiatorEventWrapper = KivnLinkInitiatorEventListener;
    using ResponderEventWrapper = KivnLinkResponderEventListener;
    using InitiatorStatistics = ::_kiv::driver::link::KivdLinkInitiatorStatistics;
    using ResponderStatistics = ::_kiv::driver::link::KivdLinkResponderStatistics;
    using InitiatorEventListener = ::_kiv::driver::link::initiator::KivdiLinkEventListener;
    using ResponderEventListener = ::_kiv::driver::link::responder::KivdrLinkEventListener;
    using ResponderOutputListener = ::_kiv::driver::link::responder::KivdrLinkOutputListener;
    using ConfirmationEventHandler = ::_kiv::driver::link::interaction::KivdrLinkConfirmationEventHandler;

    static void setConfirmationEventHandler(::_kiv::driver::link::KivdLinkResponder& responder,
                                            ConfirmationEventHandler* handler) {
        responder.setConfirmationEventHandler(handler);
    }
};

// What the link operation gives the single-operation end point.
struct KivnLinkPointTraits : KivnEndPointOperationTraits<KivnLinkPointTypes> {};

}  // namespace _kiv::node

// Instantiated once, in the source, where the driver's loader and the wrappers are complete.
extern template struct ::_kiv::node::KivnEndPointOperationTraits<::_kiv::node::KivnLinkPointTypes>;

namespace _kiv::node {

// The node end point of the link operation (type 11): a client end point connects to the host of
// its properties and runs the client's link module; an end point built inside a session runs
// the module of that session's role.
class KivnEndPointLink : public KivnEndPointOperation<KivnEndPointLink, KivnLinkPointTraits> {
public:
    static constexpr const char* CLAZZ = KivnLinkPointTraits::CLAZZ;

    using KivnEndPointOperation::KivnEndPointOperation;
};

// Builds link end points; the provider's one way to a running link operation.
class KivnLinkFactory : public KivnSingleOperationFactory<KivnEndPointLink> {
public:
    static constexpr const char* CLAZZ = "_kiv::node::KivnLinkFactory";
};

}  // namespace _kiv::node
