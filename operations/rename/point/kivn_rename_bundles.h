#pragma once

#include "operations/rename/kivd_rename_event.h"
#include "operations/rename/responder/kivdr_rename_types.h"
#include "node/kivn_end_point_single_operation_statistics.h"
#include "operations/rename/point/kivn_rename_event_listeners.h"
#include "node/kivn_single_operation_bundles.h"

namespace _kiv::driver::rename::interaction {
class KivdrRenameConfirmationEventHandler;
}  // namespace _kiv::driver::rename::interaction

namespace _kiv::node {

// A rename caller's listeners. Both wrappers are always made, also for a null caller's listener, so
// that every event is logged and every file result counts.
class KivnRenameListeners
    : public KivnSingleOperationListeners<KivnRenameInitiatorEventListener, KivnRenameResponderEventListener,
                                          ::_kiv::driver::rename::responder::KivdrRenameOutputListener> {
public:
    static constexpr const char* CLAZZ = "_kiv::node::KivnRenameListeners";
    // The name an allocation failure of the bundle carries.
    static constexpr const char* ALLOCATION_CLAZZ = "_kiv::node::KivnRenameFormatListeners";

    static KivnRenameListeners* createInstance(
        ::_kiv::driver::rename::initiator::KivdiRenameEventListener* initiatorListener,
        ::_kiv::driver::rename::responder::KivdrRenameEventListener* responderListener,
        ::_kiv::driver::rename::responder::KivdrRenameOutputListener* responderOutputListener,
        AuthenticationListener* authentication, ConnectionListener* connection,
        HostnameResolutionListener* hostnameResolution, SessionListener* session, MessageListener* message,
        OperationListener* operation, SocketStatisticsListener* socketStatistics,
        QwtpStatisticsListener* qwtpStatistics, WebSocketStatisticsListener* webSocketStatistics,
        KivnApplicationStatisticsListener* applicationStatistics);

private:
    friend KivnSingleOperationListeners;
    using KivnSingleOperationListeners::KivnSingleOperationListeners;
};

// A rename caller's handlers: the client's overwrite question besides the session's handlers.
class KivnRenameHandlers
    : public KivnSingleOperationHandlers<::_kiv::driver::rename::interaction::KivdrRenameConfirmationEventHandler> {
public:
    static constexpr const char* CLAZZ = "_kiv::node::KivnRenameHandlers";

    static KivnRenameHandlers* createInstance(
        ::_kiv::driver::rename::interaction::KivdrRenameConfirmationEventHandler* confirmation,
        KnownHostsKeyConfirmationHandler* knownHostsKeyConfirmation, PassphraseInputHandler* passphraseInput,
        UsernameInputHandler* usernameInput);

    using KivnSingleOperationHandlers::KivnSingleOperationHandlers;
};

// The statistics record of a rename end point.
class KivnEndPointRenameStatistics
    : public KivnEndPointSingleOperationStatistics<::_kiv::driver::rename::KivdRenameInitiatorStatistics,
                                                   ::_kiv::driver::rename::KivdRenameResponderStatistics> {
public:
    static constexpr const char* CLAZZ = "_kiv::node::KivnEndPointRenameStatistics";
};

}  // namespace _kiv::node
