/*
 * Allocates the two bundles a change-attribute end point is built with, one of listeners and one
 * of handlers. Both are returned as raw pointers, which the caller owns until it hands them to
 * KivnEndPointChangeAttribute::build().
 */
#include "operations/chattr/point/kivn_change_attribute_bundles.h"

#include <new>

#include "foundation/rt/exceptions.h"

namespace _kiv::node {

KivnChangeAttributeListeners* KivnChangeAttributeListeners::createInstance(
    ::_kiv::driver::chattr::initiator::KivdiChangeAttributeEventListener* initiatorListener,
    ::_kiv::driver::chattr::responder::KivdrChangeAttributeEventListener* responderListener,
    ::_kiv::driver::chattr::responder::KivdrChangeAttributeOutputListener* responderOutputListener,
    AuthenticationListener* authentication, ConnectionListener* connection,
    HostnameResolutionListener* hostnameResolution, SessionListener* session, MessageListener* message,
    OperationListener* operation, SocketStatisticsListener* socketStatistics, QwtpStatisticsListener* qwtpStatistics,
    WebSocketStatisticsListener* webSocketStatistics, KivnApplicationStatisticsListener* applicationStatistics) {
    // The ten listeners that are not specific to this operation travel as one KivnListeners value;
    // only the three change-attribute listeners go to _create() singly, in the order of the base
    // template's parameters.
    return _create<KivnChangeAttributeListeners>(
        CLAZZ, initiatorListener, responderListener, responderOutputListener,
        KivnListeners(authentication, connection, hostnameResolution, session, message, operation, socketStatistics,
                      qwtpStatistics, webSocketStatistics, applicationStatistics));
}

KivnChangeAttributeHandlers* KivnChangeAttributeHandlers::createInstance(
    KnownHostsKeyConfirmationHandler* knownHostsKeyConfirmation, PassphraseInputHandler* passphraseInput,
    UsernameInputHandler* usernameInput) {
    try {
        return new KivnChangeAttributeHandlers(knownHostsKeyConfirmation, passphraseInput, usernameInput);
    } catch (const std::bad_alloc& e) {
        // Only a failed allocation becomes a LuzoStdException, with this class and line as its
        // origin; anything else the constructor throws passes through unchanged.
        throw ::luzo::_rt::LuzoStdException(CLAZZ, __LINE__, e);
    }
}

}  // namespace _kiv::node
