#include "node/rename/kivn_rename_bundles.h"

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
    std::unique_ptr<KivnRenameInitiatorEventListener> initiator(
        KivnRenameInitiatorEventListener::createInstance(initiatorListener, false));
    std::unique_ptr<KivnRenameResponderEventListener> responder(
        KivnRenameResponderEventListener::createInstance(responderListener, false));
    try {
        return new KivnRenameListeners(KivnListeners(authentication, connection, hostnameResolution, session, message,
                                                   operation, socketStatistics, qwtpStatistics, webSocketStatistics,
                                                   applicationStatistics),
                                     std::move(initiator), std::move(responder), responderOutputListener);
    } catch (const std::bad_alloc& e) {
        throw ::luzo::_rt::LuzoStdException(ALLOCATION_CLAZZ, __LINE__, e);
    }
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
