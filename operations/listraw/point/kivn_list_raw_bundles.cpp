#include "operations/listraw/point/kivn_list_raw_bundles.h"

#include <new>

#include "foundation/rt/exceptions.h"

namespace _kiv::node {

KivnListRawListeners* KivnListRawListeners::createInstance(
    ::_kiv::driver::listraw::initiator::KivdiListRawEventListener* initiatorListener,
    ::_kiv::driver::listraw::responder::KivdrListRawEventListener* responderListener,
    ::_kiv::driver::listraw::responder::KivdrListRawOutputListener* responderOutputListener,
    AuthenticationListener* authentication, ConnectionListener* connection,
    HostnameResolutionListener* hostnameResolution, SessionListener* session, MessageListener* message,
    OperationListener* operation, SocketStatisticsListener* socketStatistics, QwtpStatisticsListener* qwtpStatistics,
    WebSocketStatisticsListener* webSocketStatistics, KivnApplicationStatisticsListener* applicationStatistics) {
    return _create<KivnListRawListeners>(
        CLAZZ, initiatorListener, responderListener, responderOutputListener,
        KivnListeners(authentication, connection, hostnameResolution, session, message, operation, socketStatistics,
                      qwtpStatistics, webSocketStatistics, applicationStatistics));
}

KivnListRawHandlers* KivnListRawHandlers::createInstance(KnownHostsKeyConfirmationHandler* knownHostsKeyConfirmation,
                                                         PassphraseInputHandler* passphraseInput,
                                                         UsernameInputHandler* usernameInput) {
    try {
        return new KivnListRawHandlers(knownHostsKeyConfirmation, passphraseInput, usernameInput);
    } catch (const std::bad_alloc& e) {
        throw ::luzo::_rt::LuzoStdException(CLAZZ, __LINE__, e);
    }
}

}  // namespace _kiv::node
