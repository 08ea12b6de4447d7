/*
 * Builds the listener bundle and the handler bundle of a transfer, turning a failed allocation
 * into the library's own exception. For listeners, a wrapper of each side is made first, and both
 * then move into the bundle together with a copy of the base's listener pointers. Handlers need no
 * wrapping and are stored as given.
 */
#include "transfer/point/kivn_transfer_listeners.h"

#include <new>

#include "foundation/rt/exceptions.h"

namespace _kiv::node {

KivnTransferListeners* KivnTransferListeners::createInstance(
    bool directoriesOmittedIsSuccess, ::_kiv::driver::transfer::initiator::KivdtiEventListener* initiatorListener,
    ::_kiv::driver::transfer::responder::KivdtrEventListener* responderListener,
    InitiatorOutputListener* initiatorOutputListener, ResponderOutputListener* responderOutputListener,
    AuthenticationListener* authentication, ConnectionListener* connection,
    HostnameResolutionListener* hostnameResolution, SessionListener* session, MessageListener* message,
    OperationListener* operation, SocketStatisticsListener* socketStatistics, QwtpStatisticsListener* qwtpStatistics,
    WebSocketStatisticsListener* webSocketStatistics, KivnApplicationStatisticsListener* applicationStatistics,
    bool initiatorReplaceDefault, bool responderReplaceDefault) {
    // Each wrapper is held by a unique_ptr from the start, so if the second one or the bundle
    // itself cannot be made, those already built are deleted.
    std::unique_ptr<KivnTransferInitiatorEventListener> initiator(KivnTransferInitiatorEventListener::createInstance(
        directoriesOmittedIsSuccess, initiatorListener, initiatorReplaceDefault));
    std::unique_ptr<KivnTransferResponderEventListener> responder(KivnTransferResponderEventListener::createInstance(
        directoriesOmittedIsSuccess, responderListener, responderReplaceDefault));
    // The wrappers' own createInstance translates its allocation failures, so this block covers
    // just the bundle.
    try {
        return new KivnTransferListeners(
            KivnListeners(authentication, connection, hostnameResolution, session, message, operation,
                          socketStatistics, qwtpStatistics, webSocketStatistics, applicationStatistics),
            std::move(initiator), std::move(responder), initiatorOutputListener, responderOutputListener);
    } catch (const std::bad_alloc& e) {
        throw ::luzo::_rt::LuzoStdException(CLAZZ, __LINE__, e);
    }
}

// The base is copied from a temporary, which keeps the ten common listeners in one argument. The
// wrappers are moved in, leaving the caller's unique_ptrs empty.
KivnTransferListeners::KivnTransferListeners(const KivnListeners& base,
                                             std::unique_ptr<KivnTransferInitiatorEventListener> initiator,
                                             std::unique_ptr<KivnTransferResponderEventListener> responder,
                                             InitiatorOutputListener* initiatorOutputListener,
                                             ResponderOutputListener* responderOutputListener)
    : KivnListeners(base),
      initiatorEventListener_(std::move(initiator)),
      responderEventListener_(std::move(responder)),
      initiatorOutputListener_(initiatorOutputListener),
      responderOutputListener_(responderOutputListener) {}

// Drops the two borrowed output listeners without deleting them. The wrappers are deleted after
// this body, when their unique_ptr members are destroyed.
KivnTransferListeners::~KivnTransferListeners() {
    initiatorOutputListener_ = nullptr;
    responderOutputListener_ = nullptr;
}

// The overwrite and filter arguments come in pairs of the same type, sending side first, so the
// compiler does not notice if two are swapped.
KivnTransferHandlers* KivnTransferHandlers::createInstance(
    OverwriteHandler* initiatorOverwrite, OverwriteHandler* responderOverwrite, FileFilterHandler* initiatorFilter,
    FileFilterHandler* responderFilter, OutputParser* outputParser,
    KnownHostsKeyConfirmationHandler* knownHostsKeyConfirmation, PassphraseInputHandler* passphraseInput,
    UsernameInputHandler* usernameInput) {
    try {
        return new KivnTransferHandlers(initiatorOverwrite, responderOverwrite, initiatorFilter, responderFilter,
                                        outputParser, knownHostsKeyConfirmation, passphraseInput, usernameInput);
    } catch (const std::bad_alloc& e) {
        throw ::luzo::_rt::LuzoStdException(CLAZZ, __LINE__, e);
    }
}

}  // namespace _kiv::node
