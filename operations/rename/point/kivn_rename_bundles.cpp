#include "operations/rename/point/kivn_rename_bundles.h"

#include <memory>
#include <new>

#include "foundation/rt/exceptions.h"

namespace _kiv::node {

KivnRenameListeners* KivnRenameListeners::createInstance(
    ::_kiv::driver::rename::initiator::KivdiRenameEventListener* initiatorListener,
    ::_kiv::driver::rename::responder::KivdrRenameEventListener* responderListener,
    ::_kiv::driver::rename::responder::KivdrRenameOutputListener* responderOutputListener,
    AuthenticationListener* authentication, ConnectionListener* connection,
    HostnameResolutionListener* hostnameResolution, SessionListener* session, MessageListener* message,
    OperationListener* operation, SocketStatisticsListener* socketStatistics, QwtpStatisticsListener* qwtpStatistics,
    WebSocketStatisticsListener* webSocketStatistics, KivnApplicationStatisticsListener* applicationStatistics) {
    return _create<KivnRenameListeners>(ALLOCATION_CLAZZ, initiatorListener, responderListener,
                                        responderOutputListener,
                                        KivnListeners(authentication, connection, hostnameResolution, session, message,
                                                      operation, socketStatistics, qwtpStatistics,
                                                      webSocketStatistics, applicationStatistics));
}

KivnRenameHandlers* KivnRenameHandlers::createInstance(
    ::_kiv::driver::rename::interaction::KivdrRenameConfirmationEventHandler* confirmation,
    KnownHostsKeyConfirmationHandler* knownHostsKeyConfirmation, PassphraseInputHandler* passphraseInput,
    UsernameInputHandler* usernameInput) {
    try {
        return new KivnRenameHandlers(confirmation, knownHostsKeyConfirmation, passphraseInput, usernameInput);
    } catch (const std::bad_alloc& e) {
        throw ::luzo::_rt::LuzoStdException(CLAZZ, __LINE__, e);
    }
}

}  // namespace _kiv::node
