/*
 * Ties the generic single-operation bundles to the change-attribute types, so that the end point's
 * traits can name one listener bundle, one handler bundle and one statistics record. The listener
 * bundle puts the event wrappers between the modules and the caller, and those wrappers keep the
 * file reasons the end point asks for later. The handlers serve the session alone, and the
 * statistics record has one part for each side.
 */
#pragma once

#include "node/kivn_end_point_single_operation_statistics.h"
#include "node/kivn_single_operation_bundles.h"
#include "operations/chattr/kivd_chattr_common.h"
#include "operations/chattr/point/kivn_change_attribute_event_listeners.h"
#include "protocol/session/records/kivn_handlers.h"

namespace _kiv::node {

// A change-attribute caller's listeners. Both wrappers are always made, also for a null caller's
// listener, so that every event is logged and every file result counts.
class KivnChangeAttributeListeners
    : public KivnSingleOperationListeners<KivnChangeAttributeInitiatorEventListener,
                                          KivnChangeAttributeResponderEventListener,
                                          ::_kiv::driver::chattr::responder::KivdrChangeAttributeOutputListener> {
public:
    static constexpr const char* CLAZZ = "_kiv::node::KivnChangeAttributeListeners";

    // Any of the listeners may be null. A null responderOutputListener stays null in the bundle,
    // because output listeners get no wrapper.
    static KivnChangeAttributeListeners* createInstance(
        ::_kiv::driver::chattr::initiator::KivdiChangeAttributeEventListener* initiatorListener,
        ::_kiv::driver::chattr::responder::KivdrChangeAttributeEventListener* responderListener,
        ::_kiv::driver::chattr::responder::KivdrChangeAttributeOutputListener* responderOutputListener,
        AuthenticationListener* authentication, ConnectionListener* connection,
        HostnameResolutionListener* hostnameResolution, SessionListener* session, MessageListener* message,
        OperationListener* operation, SocketStatisticsListener* socketStatistics,
        QwtpStatisticsListener* qwtpStatistics, WebSocketStatisticsListener* webSocketStatistics,
        KivnApplicationStatisticsListener* applicationStatistics);

private:
    // Gives the base template access to what is not public here. The constructors inherited on the
    // next line keep the access they have in the base, whatever section the using-declaration
    // stands in.
    friend KivnSingleOperationListeners;
    using KivnSingleOperationListeners::KivnSingleOperationListeners;
};

// A change-attribute caller's handlers: the session's only (the operation asks nothing).
class KivnChangeAttributeHandlers : public KivnHandlers {
public:
    static constexpr const char* CLAZZ = "_kiv::node::KivnChangeAttributeHandlers";

    static KivnChangeAttributeHandlers* createInstance(KnownHostsKeyConfirmationHandler* knownHostsKeyConfirmation,
                                                       PassphraseInputHandler* passphraseInput,
                                                       UsernameInputHandler* usernameInput);

    // The base takes a fourth handler, for which this bundle has no parameter; it is fixed to
    // null, and getWebSocketProxyAuthHandler() is expected to return null.
    KivnChangeAttributeHandlers(KnownHostsKeyConfirmationHandler* knownHostsKeyConfirmation,
                                PassphraseInputHandler* passphraseInput, UsernameInputHandler* usernameInput)
        : KivnHandlers(knownHostsKeyConfirmation, passphraseInput, usernameInput, nullptr) {}
    // The override shows that the base destructor is virtual, so a bundle may be deleted through a
    // KivnHandlers pointer.
    ~KivnChangeAttributeHandlers() override = default;
};

// The statistics record of a change-attribute end point.
class KivnEndPointChangeAttributeStatistics
    : public KivnEndPointSingleOperationStatistics<::_kiv::driver::chattr::KivdChangeAttributeInitiatorStatistics,
                                                   ::_kiv::driver::chattr::KivdChangeAttributeResponderStatistics> {
public:
    // The base holds the initiator's and the responder's statistics apart; queryInitiator() and
    // queryResponder() of the end point's traits each fill their own side.
    static constexpr const char* CLAZZ = "_kiv::node::KivnEndPointChangeAttributeStatistics";
};

}  // namespace _kiv::node
