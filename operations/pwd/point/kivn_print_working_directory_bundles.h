#pragma once

#include "node/kivn_end_point_single_operation_statistics.h"
#include "node/kivn_single_operation_bundles.h"
#include "operations/pwd/kivd_pwd_types.h"
#include "operations/pwd/point/kivn_print_working_directory_event_listeners.h"
#include "operations/pwd/responder/kivdr_pwd_manager.h"
#include "protocol/session/records/kivn_handlers.h"

namespace _kiv::node {

// A working-directory caller's listeners. Both wrappers are always made, also for a null caller's
// listener, so that every event is logged.
class KivnPrintWorkingDirectoryListeners
    : public KivnSingleOperationListeners<KivnPrintWorkingDirectoryInitiatorEventListener,
                                          KivnPrintWorkingDirectoryResponderEventListener,
                                          ::_kiv::driver::pwd::responder::KivdrPrintWorkingDirectoryOutputListener> {
public:
    static constexpr const char* CLAZZ = "_kiv::node::KivnPrintWorkingDirectoryListeners";

    static KivnPrintWorkingDirectoryListeners* createInstance(
        ::_kiv::driver::pwd::initiator::KivdiPrintWorkingDirectoryEventListener* initiatorListener,
        ::_kiv::driver::pwd::responder::KivdrPrintWorkingDirectoryEventListener* responderListener,
        ::_kiv::driver::pwd::responder::KivdrPrintWorkingDirectoryOutputListener* responderOutputListener,
        AuthenticationListener* authentication, ConnectionListener* connection,
        HostnameResolutionListener* hostnameResolution, SessionListener* session, MessageListener* message,
        OperationListener* operation, SocketStatisticsListener* socketStatistics,
        QwtpStatisticsListener* qwtpStatistics, WebSocketStatisticsListener* webSocketStatistics,
        KivnApplicationStatisticsListener* applicationStatistics);

private:
    friend KivnSingleOperationListeners;
    using KivnSingleOperationListeners::KivnSingleOperationListeners;
};

// A working-directory caller's handlers: the session's only (the operation asks nothing).
class KivnPrintWorkingDirectoryHandlers : public KivnHandlers {
public:
    static constexpr const char* CLAZZ = "_kiv::node::KivnPrintWorkingDirectoryHandlers";

    static KivnPrintWorkingDirectoryHandlers* createInstance(
        KnownHostsKeyConfirmationHandler* knownHostsKeyConfirmation, PassphraseInputHandler* passphraseInput,
        UsernameInputHandler* usernameInput);

    KivnPrintWorkingDirectoryHandlers(KnownHostsKeyConfirmationHandler* knownHostsKeyConfirmation,
                                      PassphraseInputHandler* passphraseInput, UsernameInputHandler* usernameInput)
        : KivnHandlers(knownHostsKeyConfirmation, passphraseInput, usernameInput, nullptr) {}
    ~KivnPrintWorkingDirectoryHandlers() override = default;
};

// The statistics record of a working-directory end point.
class KivnEndPointPrintWorkingDirectoryStatistics
    : public KivnEndPointSingleOperationStatistics<::_kiv::driver::pwd::KivdPrintWorkingDirectoryInitiatorStatistics,
                                                   ::_kiv::driver::pwd::KivdPrintWorkingDirectoryResponderStatistics> {
public:
    static constexpr const char* CLAZZ = "_kiv::node::KivnEndPointPrintWorkingDirectoryStatistics";
};

}  // namespace _kiv::node
