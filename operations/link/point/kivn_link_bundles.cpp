#include "operations/link/point/kivn_link_bundles.h"

#include <memory>
#include <new>

#include "foundation/rt/exceptions.h"

namespace _kiv::node {

KivnLinkListeners* KivnLinkListeners::createInstance(
    ::_kiv::driver::link::initiator::KivdiLinkEventListener* initiatorListener,
    ::_kiv::driver::link::responder::KivdrLinkEventListener* responderListener,
    ::_kiv::driver::link::responder::KivdrLinkOutputListener* responderOutputListener,
    AuthenticationListener* authentication, ConnectionListener* connection,
    HostnameResolutionListener* hostnameResolution, SessionListener* session, MessageListener* message,
    OperationListener* operation, SocketStatisticsListener* socketStatistics, QwtpStatisticsListener* qwtpStatistics,
    WebSocketStatisticsListener* webSocketStatistics, KivnApplicationStatisticsListener* applicationStatistics) {
    return _create<KivnLinkListeners>(ALLOCATION_CLAZZ, initiatorListener, responderListener, responderOutputListener,
                                      KivnListeners(authentication, connection, hostnameResolution, session, message,
                                                    operation, socketStatistics, qwtpStatistics, webSocketStatistics,
                                                    applicationStatistics));
}

KivnLinkHandlers* KivnLinkHandlers::createInstance(
    ::_kiv::driver::link::interaction::KivdrLinkConfirmationEventHandler* confirmation,
    KnownHostsKeyConfirmationHandler* knownHostsKeyConfirmation, PassphraseInputHandler* passphraseInput,
    UsernameInputHandler* usernameInput) {
    try {
        return new KivnLinkHandlers(confirmation, knownHostsKeyConfirmation, passphraseInput, usernameInput);
    } catch (const std::bad_alloc& e) {
        throw ::luzo::_rt::LuzoStdException(CLAZZ, __LINE__, e);
    }
}

}  // namespace _kiv::node
