#pragma once

#include "operations/link/kivd_link_initiator.h"
#include "operations/link/kivd_link_event.h"
#include "node/kivn_end_point_single_operation_statistics.h"
#include "operations/link/point/kivn_link_event_listeners.h"
#include "node/kivn_single_operation_bundles.h"

namespace _kiv::driver::link::interaction {
class KivdrLinkConfirmationEventHandler;
}  // namespace _kiv::driver::link::interaction

namespace _kiv::node {

// A link caller's listeners. Both wrappers are always made, also for a null caller's listener, so
// that every event is logged and every file result counts.
class KivnLinkListeners
    : public KivnSingleOperationListeners<KivnLinkInitiatorEventListener, KivnLinkResponderEventListener,
                                          ::_kiv::driver::link::responder::KivdrLinkOutputListener> {
public:
    static constexpr const char* CLAZZ = "_kiv::node::KivnLinkListeners";
    // The name an allocation failure of the bundle carries.
    static constexpr const char* ALLOCATION_CLAZZ = "_kiv::node::KivnLinkFormatListeners";

    static KivnLinkListeners* createInstance(
        ::_kiv::driver::link::initiator::KivdiLinkEventListener* initiatorListener,
        ::_kiv::driver::link::responder::KivdrLinkEventListener* responderListener,
        ::_kiv::driver::link::responder::KivdrLinkOutputListener* responderOutputListener,
        AuthenticationListener* authentication, ConnectionListener* connection,
        HostnameResolutionListener* hostnameResolution, SessionListener* session, MessageListener* message,
        OperationListener* operation, SocketStatisticsListener* socketStatistics,
        QwtpStatisticsListener* qwtpStatistics, WebSocketStatisticsListener* webSocketStatistics,
        KivnApplicationStatisticsListener* applicationStatistics);

private:
    friend KivnSingleOperationListeners;
    using KivnSingleOperationListeners::KivnSingleOperationListeners;
};

// A link caller's handlers: the client's replace question besides the session's handlers.
class KivnLinkHandlers
    : public KivnSingleOperationHandlers<::_kiv::driver::link::interaction::KivdrLinkConfirmationEventHandler> {
public:
    static constexpr const char* CLAZZ = "_kiv::node::KivnLinkHandlers";

    static KivnLinkHandlers* createInstance(
        ::_kiv::driver::link::interaction::KivdrLinkConfirmationEventHandler* confirmation,
        KnownHostsKeyConfirmationHandler* knownHostsKeyConfirmation, PassphraseInputHandler* passphraseInput,
        UsernameInputHandler* usernameInput);

    using KivnSingleOperationHandlers::KivnSingleOperationHandlers;
};

// The statistics record of a link end point.
class KivnEndPointLinkStatistics
    : public KivnEndPointSingleOperationStatistics<::_kiv::driver::link::KivdLinkInitiatorStatistics,
                                                   ::_kiv::driver::link::KivdLinkResponderStatistics> {
public:
    static constexpr const char* CLAZZ = "_kiv::node::KivnEndPointLinkStatistics";
};

}  // namespace _kiv::node
