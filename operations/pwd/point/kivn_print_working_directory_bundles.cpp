#include "operations/pwd/point/kivn_print_working_directory_bundles.h"

#include <new>

#include "foundation/rt/exceptions.h"

namespace _kiv::node {

KivnPrintWorkingDirectoryListeners* KivnPrintWorkingDirectoryListeners::createInstance(
    ::_kiv::driver::pwd::initiator::KivdiPrintWorkingDirectoryEventListener* initiatorListener,
    ::_kiv::driver::pwd::responder::KivdrPrintWorkingDirectoryEventListener* responderListener,
    ::_kiv::driver::pwd::responder::KivdrPrintWorkingDirectoryOutputListener* responderOutputListener,
    AuthenticationListener* authentication, ConnectionListener* connection,
    HostnameResolutionListener* hostnameResolution, SessionListener* session, MessageListener* message,
    OperationListener* operation, SocketStatisticsListener* socketStatistics, QwtpStatisticsListener* qwtpStatistics,
    WebSocketStatisticsListener* webSocketStatistics, KivnApplicationStatisticsListener* applicationStatistics) {
    return _create<KivnPrintWorkingDirectoryListeners>(
        CLAZZ, initiatorListener, responderListener, responderOutputListener,
        KivnListeners(authentication, connection, hostnameResolution, session, message, operation, socketStatistics,
                      qwtpStatistics, webSocketStatistics, applicationStatistics));
}

KivnPrintWorkingDirectoryHandlers* KivnPrintWorkingDirectoryHandlers::createInstance(
    KnownHostsKeyConfirmationHandler* knownHostsKeyConfirmation, PassphraseInputHandler* passphraseInput,
    UsernameInputHandler* usernameInput) {
    try {
        return new KivnPrintWorkingDirectoryHandlers(knownHostsKeyConfirmation, passphraseInput, usernameInput);
    } catch (const std::bad_alloc& e) {
        throw ::luzo::_rt::LuzoStdException(CLAZZ, __LINE__, e);
    }
}

}  // namespace _kiv::node
