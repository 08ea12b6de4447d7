#pragma once

#include "node/kivn_end_point_single_operation_statistics.h"
#include "node/kivn_single_operation_bundles.h"
#include "operations/listraw/kivd_listraw_types.h"
#include "operations/listraw/point/kivn_list_raw_event_listeners.h"
#include "protocol/session/records/kivn_handlers.h"

namespace _kiv::node {

// A raw-listing caller's listeners. Both wrappers are always made, also for a null caller's
// listener, so that every event is logged.
class KivnListRawListeners
    : public KivnSingleOperationListeners<KivnListRawInitiatorEventListener, KivnListRawResponderEventListener,
                                          ::_kiv::driver::listraw::responder::KivdrListRawOutputListener> {
public:
    static constexpr const char* CLAZZ = "_kiv::node::KivnListRawListeners";

    // LuzoStdException naming this class when it cannot be allocated.
    static KivnListRawListeners* createInstance(
        ::_kiv::driver::listraw::initiator::KivdiListRawEventListener* initiatorListener,
        ::_kiv::driver::listraw::responder::KivdrListRawEventListener* responderListener,
        ::_kiv::driver::listraw::responder::KivdrListRawOutputListener* responderOutputListener,
        AuthenticationListener* authentication, ConnectionListener* connection,
        HostnameResolutionListener* hostnameResolution, SessionListener* session, MessageListener* message,
        OperationListener* operation, SocketStatisticsListener* socketStatistics,
        QwtpStatisticsListener* qwtpStatistics, WebSocketStatisticsListener* webSocketStatistics,
        KivnApplicationStatisticsListener* applicationStatistics);

private:
    friend KivnSingleOperationListeners;
    using KivnSingleOperationListeners::KivnSingleOperationListeners;
};

// A raw-listing caller's handlers: the session's only (the operation asks nothing).
class KivnListRawHandlers : public KivnHandlers {
public:
    static constexpr const char* CLAZZ = "_kiv::node::KivnListRawHandlers";

    static KivnListRawHandlers* createInstance(KnownHostsKeyConfirmationHandler* knownHostsKeyConfirmation,
                                               PassphraseInputHandler* passphraseInput,
                                               UsernameInputHandler* usernameInput);

    KivnListRawHandlers(KnownHostsKeyConfirmationHandler* knownHostsKeyConfirmation,
                        PassphraseInputHandler* passphraseInput, UsernameInputHandler* usernameInput)
        : KivnHandlers(knownHostsKeyConfirmation, passphraseInput, usernameInput, nullptr) {}
    ~KivnListRawHandlers() override = default;
};

// The statistics record of a raw-listing end point.
class KivnEndPointListRawStatistics
    : public KivnEndPointSingleOperationStatistics<::_kiv::driver::listraw::KivdListRawInitiatorStatistics,
                                                   ::_kiv::driver::listraw::KivdListRawResponderStatistics> {
public:
    static constexpr const char* CLAZZ = "_kiv::node::KivnEndPointListRawStatistics";
};

}  // namespace _kiv::node
