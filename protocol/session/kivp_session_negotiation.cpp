// The client's half of the session negotiation, the validation of the operations negotiated
// with it, and the serving side's steps after its negotiation.
#include <algorithm>
#include <cstdio>
#include <memory>

#include "foundation/io/io_exceptions.h"
#include "foundation/log/luzo_log.h"
#include "foundation/rt/exceptions.h"
#include "foundation/rt/failure_detail.h"
#include "foundation/rt/reasons.h"
#include "protocol/messages/filter/kivp_message_decryption_filter.h"
#include "protocol/messages/filter/kivp_message_encryption_filter.h"
#include "protocol/messages/filter/kivp_message_io_filter.h"
#include "protocol/messages/kivp_exception.h"
#include "protocol/messages/kivp_hello_message.h"
#include "protocol/messages/kivp_message_exception.h"
#include "protocol/messages/kivp_message_header.h"
#include "protocol/messages/kivp_request_message.h"
#include "protocol/messages/kivp_response_message.h"
#include "protocol/messages/kivp_secure_message.h"
#include "protocol/messages/kivp_signal_message.h"
#include "protocol/messages/kivp_welcome_message.h"
#include "protocol/messages/struct/header/kivp_struct_extension_header.h"
#include "protocol/session/kivp_server_session.h"
#include "protocol/session/kivp_session.h"
#include "protocol/session/kivp_session_clock.h"
#include "protocol/session/kivp_session_handler.h"
#include "protocol/session/kivp_session_negotiation_intercepter.h"
#include "protocol/session/kivp_session_operation_handler.h"
#include "protocol/session/kivp_session_port_binding.h"
#include "protocol/session/kivp_session_primary_channel.h"
#include "protocol/session/kivp_session_properties.h"
#include "protocol/session/kivp_session_thread_util.h"
#include "runtime/kiv_system.h"
#include "runtime/std/kiv_std_signal.h"
#include "security/interaction/kivp_notification_events.h"
#include "security/interaction/listener/kivp_event_listeners.h"
#include "transport/io/kivt_exceptions.h"
#include "transport/kivt_clock.h"

namespace _kiv::proto {

namespace lr = ::luzo::_rt;
using namespace ::_kiv::proto::msg;
using Reset = ::_kiv::proto::msg::_struct::header::KivpStructResetExtensionHeader;

namespace {

template <class M>
void drop(M* message) {
    if (message != nullptr && message->release()) {
        delete message;
    }
}

// Runs a read of a negotiation message: end of stream and time-outs pass as they are, what the
// transport or message layer refuses becomes the protocol error of the negotiation.
template <class Read>
void readRefusing(const char* clazz, int line, Read read) {
    try {
        read();
    } catch (const ::luzo::io::LuzoIOException&) {
        throw;
    } catch (const KivpMessageException& e) {
        throw KivpException(clazz, line, &e, Reset::REASON_PROTO_ERROR);
    } catch (const KivpException&) {
        throw;
    } catch (const lr::LuzoException& e) {
        throw KivpException(clazz, line, &e, Reset::REASON_PROTO_ERROR);
    }
}

// The reason of a Signal that arrived instead of a negotiation message.
uint16_t reasonOfSignal(KivpSignalMessage* signal) {
    const uint16_t reason = signal->getResetReason();
    return reason != 0 ? reason : Reset::REASON_SETUP_FAILURE;
}

constexpr const char* NOT_KIVP_SERVER_ = "the peer is not a Kivp server";
constexpr const char* SILENT_PEER_ =
    "Server busy, or the peer is not a Kivp server: it sent nothing and closed the connection (a WSS or WS "
    "port needs --wss or --ws)";
constexpr long long SILENT_PEER_MICROSECONDS_ = 3000000;
// The same peer when it holds the connection open: format with the seconds waited.
constexpr const char* SILENT_OPEN_PEER_ =
    "Server busy, or the peer is not a Kivp server: it sent nothing within %u s and kept the connection open (a "
    "WSS or WS port needs --wss or --ws)";

constexpr const char* NO_WELCOME_ =
    "No welcome message from the server was received. The server might refuse your request to connect subject to "
    "its admission control or access control list.";

}  // namespace

#define KIVP_HOOK_(Hook, phase, message, flag) \
    _checkIntercepter(__LINE__)->Hook(_checkHandler(__LINE__)->getProperties(), phase, message, flag)
#define KIVP_CHECK_(Hook, phase) \
    _checkIntercepter(__LINE__)->Hook(_checkHandler(__LINE__)->getProperties(), phase)

void KivpSession::negotiate(KivpSessionOperationHandler* operation) {
    if (operation == nullptr) {
        throw lr::LuzoNullPointerException(CLAZZ, __LINE__);
    }
    if (serverSide_) {
        throw KivpException(CLAZZ, __LINE__, "The session is in server side.", 0);
    }
    KivpSessionHandler* handler = _checkHandler(__LINE__);
    KivpSessionPrimaryChannel* channel = _checkPrimaryChannel(__LINE__);
    handler->loadOperationHandler(operation);
    interaction::KivpSessionEvent event;
    if (sessionListener_ != nullptr) {
        handler->querySessionEvent(event);
        sessionListener_->onNegotiating(event);
    }
    channel->setupReceiveLimit(KivpSessionChannel::NEGOTIATION_RECEIVE_LIMIT_);
    channel->setSignalHandling(true);
    try {
        _negotiate(operation, true);
    } catch (...) {
        channel->setSignalHandling(false);
        _failNegotiation();
        throw;
    }
    channel->setSignalHandling(false);
    try {
        _waitForNegotiated();
    } catch (...) {
        _failNegotiation();
        throw;
    }
    if (!handler->isEstablished()) {
        // A stop at the password prompt ends the login untried: the run was stopped, not refused.
        uint16_t reason = _kiv_std_signal_manager_stop_reason();
        if (reason == 0 && handler->isAuthenticationFailed()) {
            reason = reason::AUTH_FAILED;
        } else if (reason == 0) {
            reason = handler->getReasonOnNegotiationFailure();
            if (reason == 0) {
                reason = reason::NEGOTIATION_FAILED;
            }
        }
        if (sessionListener_ != nullptr) {
            event.setReason(reason);
            event.reset();
            handler->querySessionEvent(event);
            sessionListener_->onNegotiationFailed(event);
        }
        _failNegotiation();
        throw KivpException(CLAZZ, __LINE__, reason);
    }
    channel->setupReceiveLimit(KivpSessionChannel::receiveLimitOf(handler->getProperties()->getBufferSize()));
    if (sessionListener_ != nullptr) {
        event.setReason(0);
        event.reset();
        handler->querySessionEvent(event);
        sessionListener_->onNegotiated(event);
    }
    intercepter_ = nullptr;
}

void KivpSession::_negotiate(KivpSessionOperationHandler*, bool) {
    KivpSessionHandler* handler = _checkHandler(__LINE__);
    _receiveWelcome();
    KIVP_CHECK_(validate, 1);
    KIVP_CHECK_(setup, 1);
    const bool isolation = handler->requiresApplicationIsolationOnSessionNegotiation();
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "negotiate app_iso_on_sess_nego_required %d", isolation ? 1 : 0);
    const bool carrying = !isolation;
    _sendHello(carrying);
    _receiveResponse(carrying);
    KIVP_CHECK_(validate, 4);
    KIVP_CHECK_(setup, 4);
    if (isolation && handler->supportsAuthenticationRetry()) {
        while (!handler->isNegotiated() && !handler->isAuthenticationFinished()) {
            _exchange(false);
        }
    } else {
        if (!isolation && handler->supportsAuthenticationRetry()) {
            throw lr::LuzoIllegalStateException(CLAZZ, __LINE__);
        }
        if (handler->require2ndSequence()) {
            _exchange(carrying);
        }
    }
    if (isolation && !handler->isNegotiated()) {
        if (handler->isAuthenticationCompleted() || !handler->isOnAuthentication()) {
            _exchange(true);
        }
        handler->finishNegotiation();
    }
}

void KivpSession::_exchange(bool carrying) {
    _sendRequest(carrying);
    _receive2ndResponse(carrying);
    KIVP_CHECK_(validate, 16);
    KIVP_CHECK_(setup, 16);
}

// The handler finishes the negotiation once its last response was taken; a handler that never
// does is given up after the transport time-out rather than waited for without end.
void KivpSession::_waitForNegotiated() {
    KivpSessionHandler* handler = _checkHandler(__LINE__);
    const unsigned int seconds = std::max(_checkPrimaryChannel(__LINE__)->getTransportTimeout(),
                                          MIN_NEGOTIATED_WAIT_SECONDS_);
    const struct timeval start = KivpSessionClock::nowOrThrow(CLAZZ, __LINE__);
    while (!handler->isNegotiated()) {
        const struct timeval now = KivpSessionClock::nowOrThrow(CLAZZ, __LINE__);
        if (::_kiv::transport::_kivtMicrosecondsBetween(start, now) >= static_cast<long long>(seconds) * 1000000LL) {
            const uint16_t reason = handler->getReasonOnNegotiationFailure();
            throw KivpException(CLAZZ, __LINE__, reason != 0 ? reason : Reset::REASON_SETUP_FAILURE);
        }
        KivpSessionClock::sleepMicroseconds(NEGOTIATED_POLL_MICROSECONDS_);
    }
}

// A failed negotiation ends the connection, so the peer reads the end of the stream instead of
// waiting for the next message.
void KivpSession::_failNegotiation() {
    if (primaryChannel_ == nullptr) {
        return;
    }
    try {
        primaryChannel_->shutdown(true, false);
    } catch (const lr::LuzoException& e) {
        KivpSessionThreadUtil::logCaught(CLAZZ, __LINE__, e, nullptr);
    }
}

void KivpSession::_receiveWelcome() {
    KivpSessionHandler* handler = _checkHandler(__LINE__);
    KivpSessionPrimaryChannel* channel = _checkPrimaryChannel(__LINE__);
    KivpWelcomeMessage* welcome = nullptr;
    const struct timeval asked = KivpSessionClock::nowOrThrow(CLAZZ, __LINE__);
    try {
        readRefusing(CLAZZ, __LINE__, [&] { channel->receiveWelcome(&welcome); });
    } catch (const ::luzo::io::LuzoIOException&) {
        // Nothing came within the transport time-out and the peer did not close: said as seen.
        const unsigned int timeout = channel->getTransportTimeout();
        const struct timeval ended = KivpSessionClock::nowOrThrow(CLAZZ, __LINE__);
        if (timeout == 0 || ::_kiv::transport::_kivtMicrosecondsBetween(asked, ended) <
                                static_cast<long long>(timeout) * 1000000LL) {
            throw;
        }
        char detail[256];
        std::snprintf(detail, sizeof(detail), SILENT_OPEN_PEER_, timeout);
        ::_kiv::reason::noteFailureDetail({reason::BUSY, "", "", detail});
        throw KivpException(CLAZZ, __LINE__, NO_WELCOME_, Reset::REASON_BUSY);
    } catch (const KivpException& e) {
        const bool noKivpMessage = e.getReason() == Reset::REASON_PROTO_ERROR &&
                                   dynamic_cast<const KivpMessageException*>(&e.getCause()) != nullptr;
        if (!noKivpMessage) {
            throw;
        }
        // The first bytes of the peer are no Kivp message: another service listens there, so no
        // server was reached, and the run fails as a refused connection does. A Kivp message of
        // another kind stays the peer's protocol error.
        ::_kiv::reason::noteFailureDetail({reason::CONNECTION_REFUSED, "", "", NOT_KIVP_SERVER_});
        throw KivpException(CLAZZ, __LINE__, NOT_KIVP_SERVER_, &e, reason::CONNECTION_REFUSED);
    }
    if (welcome == nullptr) {
        // A busy server turns a connection away as it accepts it; a TLS or WebSocket server, which
        // waits for the client to speak first, ends a silent one only after a handshake time-out.
        const struct timeval ended = KivpSessionClock::nowOrThrow(CLAZZ, __LINE__);
        if (::_kiv::transport::_kivtMicrosecondsBetween(asked, ended) >= SILENT_PEER_MICROSECONDS_) {
            ::_kiv::reason::noteFailureDetail({reason::BUSY, "", "", SILENT_PEER_});
        }
        throw KivpException(CLAZZ, __LINE__, NO_WELCOME_, Reset::REASON_BUSY);
    }
    try {
        KIVP_HOOK_(onNotify, 0, welcome, false);
        handler->notifyWelcome(welcome);
        KIVP_HOOK_(onNotified, 1, welcome, !handler->requiresApplicationIsolationOnSessionNegotiation());
    } catch (...) {
        channel->welcomeOnNotified(welcome);
        throw;
    }
    channel->welcomeOnNotified(welcome);
}

void KivpSession::_sendHello(bool carrying) {
    KivpSessionHandler* handler = _checkHandler(__LINE__);
    KivpSessionPrimaryChannel* channel = _checkPrimaryChannel(__LINE__);
    if (handler->isNegotiated()) {
        return;
    }
    KivpHelloMessage* hello = nullptr;
    handler->nextHello(&hello, nullptr);
    if (hello == nullptr) {
        throw KivpException(CLAZZ, __LINE__, 0);
    }
    std::unique_ptr<KivpHelloMessage, void (*)(KivpHelloMessage*)> owned(hello, &drop<KivpHelloMessage>);
    KIVP_HOOK_(onNextMessage, 1, hello, carrying);
    hello->_fix2send();
    try {
        channel->sendHello(hello);
    } catch (...) {
        KIVP_HOOK_(onFail, 1, hello, carrying);
        handler->failHello(hello);
        KIVP_HOOK_(onFailed, 2, hello, carrying);
        throw;
    }
    KIVP_HOOK_(onComplete, 1, hello, carrying);
    handler->completeHello(hello);
    KIVP_HOOK_(onCompleted, 2, hello, carrying);
}

void KivpSession::_receiveResponse(bool carrying) {
    KivpSessionHandler* handler = _checkHandler(__LINE__);
    KivpSessionPrimaryChannel* channel = _checkPrimaryChannel(__LINE__);
    if (handler->isNegotiated()) {
        return;
    }
    KivpResponseMessage* response = nullptr;
    KivpSignalMessage* signal = nullptr;
    while (response == nullptr && signal == nullptr) {
        bool endOfStream = false;
        readRefusing(CLAZZ, __LINE__,
                     [&] { channel->receiveNextMessage({.response = &response, .signal = &signal}, &endOfStream); });
        if (endOfStream && response == nullptr && signal == nullptr) {
            throw ::_kiv::transport::io::KivtIOException(CLAZZ, __LINE__, "end of stream in negotiation.");
        }
        if (response == nullptr && signal == nullptr) {
            channel->awaitNextMessage(POLL_MICROSECONDS_);
        }
    }
    if (signal != nullptr) {
        const uint16_t reason = reasonOfSignal(signal);
        drop(signal);
        if (response != nullptr) {
            channel->responseOnNotified(response);
        }
        throw KivpException(CLAZZ, __LINE__, reason);
    }
    try {
        KIVP_HOOK_(onNotify, 2, response, carrying);
        handler->notifyResponse(response);
        KIVP_HOOK_(onNotified, 4, response, carrying);
    } catch (...) {
        channel->responseOnNotified(response);
        throw;
    }
    channel->responseOnNotified(response);
    encryptionFilter_ = handler->getEncryptionMessageIOFilter();
    decryptionFilter_ = handler->getDecryptionMessageIOFilter();
}

bool KivpSession::_secureExchanges() const {
    return encryptionFilter_ != nullptr && primaryChannel_ != nullptr && !primaryChannel_->isLocalLoopback();
}

void KivpSession::_sendRequest(bool carrying) {
    KivpSessionHandler* handler = _checkHandler(__LINE__);
    KivpSessionPrimaryChannel* channel = _checkPrimaryChannel(__LINE__);
    if (handler->isNegotiated()) {
        return;
    }
    KivpRequestMessage* request = nullptr;
    handler->nextMessage({.request = &request}, nullptr);
    if (request == nullptr) {
        throw KivpException(CLAZZ, __LINE__, 0);
    }
    std::unique_ptr<KivpRequestMessage, void (*)(KivpRequestMessage*)> owned(request, &drop<KivpRequestMessage>);
    KIVP_HOOK_(onNextMessage, 4, request, carrying);
    request->_fix2send();
    if (_secureExchanges()) {
        std::unique_ptr<KivpSecureMessage> secure(_encrypt(request));
        if (!secure) {
            throw KivpException(CLAZZ, __LINE__, 0);
        }
        try {
            secure->_fix2send();
            channel->sendSecure(secure.get());
        } catch (...) {
            secure->takeSource();
            KIVP_HOOK_(onFail, 4, request, carrying);
            handler->failRequest(request);
            KIVP_HOOK_(onFailed, 8, request, carrying);
            throw;
        }
        secure->takeSource();
    } else {
        try {
            channel->sendReq(request);
        } catch (...) {
            KIVP_HOOK_(onFail, 4, request, carrying);
            handler->failRequest(request);
            KIVP_HOOK_(onFailed, 8, request, carrying);
            throw;
        }
    }
    KIVP_HOOK_(onComplete, 4, request, carrying);
    handler->completeRequest(request);
    KIVP_HOOK_(onCompleted, 8, request, carrying);
}

KivpSecureMessage* KivpSession::_encrypt(KivpRequestMessage* request) {
    if (request == nullptr) {
        throw lr::LuzoNullPointerException(CLAZZ, __LINE__);
    }
    if (encryptionFilter_ == nullptr || encryptionFilter_->getEncryptionFilter() == nullptr) {
        throw lr::LuzoIllegalStateException(CLAZZ, __LINE__);
    }
    try {
        request->s_send(encryptionFilter_);
    } catch (const KivpMessageException& e) {
        throw KivpException(CLAZZ, __LINE__, &e, 0);
    }
    return encryptionFilter_->getEncryptionFilter()->takeEncrypted();
}

void KivpSession::_receive2ndResponse(bool carrying) {
    KivpSessionHandler* handler = _checkHandler(__LINE__);
    KivpSessionPrimaryChannel* channel = _checkPrimaryChannel(__LINE__);
    if (handler->isNegotiated()) {
        return;
    }
    // Once a cipher is in force off the loop-back a plain response is refused.
    const bool secureOnly = _secureExchanges();
    KivpResponseMessage* response = nullptr;
    KivpSignalMessage* signal = nullptr;
    KivpSecureMessage* secure = nullptr;
    // The serving side ends the connection without a word when it cannot verify the first message
    // it got encrypted; over a cipher bound to the port that is a forward changing the port.
    const bool firstEncrypted = secureOnly && !verifiedOnce_ && kivpSessionBindsPort(encryptionFilter_);
    while (response == nullptr && signal == nullptr && secure == nullptr) {
        bool endOfStream = false;
        try {
            readRefusing(CLAZZ, __LINE__, [&] {
                channel->receiveNextMessage(
                    {.response = secureOnly ? nullptr : &response, .signal = &signal, .secure = &secure},
                    &endOfStream);
            });
        } catch (const ::luzo::io::LuzoIOException&) {
            if (firstEncrypted) {
                kivpTellPortForwardFailure(CLAZZ, __LINE__, KIVP_PORT_FORWARD_FAILURE_);
            }
            throw;
        }
        if (endOfStream && response == nullptr && signal == nullptr && secure == nullptr) {
            if (firstEncrypted) {
                kivpTellPortForwardFailure(CLAZZ, __LINE__, KIVP_PORT_FORWARD_FAILURE_);
            }
            throw ::_kiv::transport::io::KivtIOException(CLAZZ, __LINE__, "end of stream in negotiation.");
        }
        if (response == nullptr && signal == nullptr && secure == nullptr) {
            channel->awaitNextMessage(POLL_MICROSECONDS_);
        }
    }
    if (signal != nullptr) {
        const uint16_t reason = reasonOfSignal(signal);
        drop(signal);
        delete secure;
        if (response != nullptr) {
            channel->responseOnNotified(response);
        }
        throw KivpException(CLAZZ, __LINE__, reason);
    }
    if (secure != nullptr) {
        std::unique_ptr<KivpSecureMessage> ownedSecure(secure);
        readRefusing(CLAZZ, __LINE__, [&] {
            try {
                response = _decrypt(secure);
            } catch (const KivpException&) {
                throw;
            } catch (const lr::LuzoException& e) {
                // The cipher refused the server's first message: the port it is bound to differs.
                if (verifiedOnce_ || !kivpSessionBindsPort(decryptionFilter_)) {
                    throw;
                }
                kivpTellPortForwardFailure(CLAZZ, __LINE__, KIVP_PORT_FORWARD_FAILURE_CLIENT_);
                throw KivpException(CLAZZ, __LINE__, KIVP_PORT_FORWARD_FAILURE_CLIENT_, &e, Reset::REASON_PROTO_ERROR);
            }
        });
        if (response == nullptr) {
            throw KivpException(CLAZZ, __LINE__, 0);
        }
        verifiedOnce_ = true;
    }
    try {
        KIVP_HOOK_(onNotify, 8, response, carrying);
        handler->notifyResponse(response);
        KIVP_HOOK_(onNotified, 16, response, carrying);
    } catch (...) {
        channel->responseOnNotified(response);
        throw;
    }
    channel->responseOnNotified(response);
}

KivpResponseMessage* KivpSession::_decrypt(KivpSecureMessage* secure) {
    if (secure == nullptr) {
        throw lr::LuzoNullPointerException(CLAZZ, __LINE__);
    }
    if (decryptionFilter_ == nullptr) {
        throw KivpException(CLAZZ, __LINE__, 0);
    }
    auto* stage = decryptionFilter_->getDecryptionFilter();
    if (stage == nullptr) {
        throw lr::LuzoIllegalStateException(CLAZZ, __LINE__);
    }
    try {
        stage->setEncrypted(secure);
        std::unique_ptr<KivpMessageHeader> header(KivpMessageHeader::createInstance(true));
        bool endOfStream = false;
        header->s_recv(decryptionFilter_, &endOfStream);
        if (endOfStream) {
            throw KivpException(CLAZZ, __LINE__, "Unexpected end of stream in decrypting message.", 0);
        }
        if (!header->isResponse()) {
            throw KivpException(CLAZZ, __LINE__, 0);
        }
        std::unique_ptr<KivpResponseMessage> response(KivpResponseMessage::createInstance(header.get()));
        header.release();
        response->s_recv(decryptionFilter_);
        return response.release();
    } catch (const KivpMessageException& e) {
        throw KivpException(CLAZZ, __LINE__, &e, 0);
    }
}

// Validating the negotiated operations.

void KivpSession::validateNegotiatedOperation(KivpSessionOperationHandler* operation) {
    if (operation == nullptr) {
        throw lr::LuzoNullPointerException(CLAZZ, __LINE__);
    }
    _checkHandler(__LINE__);
    if (!operation->isNegotiated()) {
        throw lr::LuzoIllegalStateException(CLAZZ, __LINE__);
    }
    _validateNegotiatedOperation(operation);
}

void KivpSession::_validateNegotiatedOperation(KivpSessionOperationHandler* operation) {
    if (operation == nullptr) {
        throw lr::LuzoNullPointerException(CLAZZ, __LINE__);
    }
    KivpSessionHandler* handler = _checkHandler(__LINE__);
    long long wait = 0;
    while (!operation->isNegotiated()) {
        KivpSessionClock::sleepMicroseconds(wait);
        wait = wait == 0 ? BACKOFF_FIRST_MICROSECONDS_ : std::min(wait * 2, BACKOFF_MAX_MICROSECONDS_);
    }
    if (operation->isEstablished()) {
        handler->validateOperationHandler(operation);
        return;
    }
    const uint16_t reason = operation->getNegotiationFailureReason();
    handler->unloadOperationHandler(operation);
    throw KivpException(CLAZZ, __LINE__, reason != 0 ? reason : reason::NEGOTIATION_FAILED);
}

void KivpSession::negotiateOperation(KivpSessionOperationHandler* operation) {
    _checkHandler(__LINE__)->loadOperationHandler(operation);
    _validateNegotiatedOperation(operation);
}

KivpSessionOperationHandler* KivpSession::waitForNextOperation() {
    KivpSessionHandler* handler = _checkHandler(__LINE__);
    for (;;) {
        KivpSessionOperationHandler* operation = handler->waitForNextOperation();
        if (operation == nullptr) {
            return nullptr;
        }
        try {
            _validateNegotiatedOperation(operation);
            return operation;
        } catch (const KivpException& e) {
            KivpSessionThreadUtil::logCaught(CLAZZ, __LINE__, e, nullptr);
            delete operation;
        }
    }
}

// Serving-side steps.

void KivpSession::setupAfterNegotiationOnServer(KivpServerSession* serverSession,
                                                KivpSessionNegotiationIntercepter* intercepter) {
    if (serverSession == nullptr) {
        throw lr::LuzoNullPointerException(CLAZZ, __LINE__);
    }
    serverSession_ = serverSession;
    intercepter_ = intercepter;
    serverSession->setApplicationSessionNegotiationIntercepter(intercepter);
}

void KivpSession::validateNegotiatedOperationAfterSessionNegotiationOnServiceProcess(
    KivpSessionOperationHandler* operation, bool unload) {
    KivpSessionHandler* handler = _checkHandler(__LINE__);
    if (handler->requiresApplicationIsolationOnSessionNegotiation() &&
        ::_kiv::_rt::KivSystem::usePrivilegeSeparation()) {
        return;
    }
    validateNegotiatedOperation(operation);
    if (unload) {
        handler->unloadOperationHandler(operation);
    }
}

void KivpSession::negotiateAfterPrivilegeSeparation(KivpSessionOperationHandler* operation, bool unload) {
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "negotiate_after_privilege_separation ...");
    if (!serverSide_) {
        throw lr::LuzoUnsupportedOperationException(CLAZZ, __LINE__);
    }
    // A process that switches users without separate processes gets here too: negotiate left the
    // operation's parameters for after its switch as well.
    if (!KivpSessionHandler::resumesNegotiationAfterSwitch()) {
        throw lr::LuzoUnsupportedOperationException(CLAZZ, __LINE__);
    }
    KivpSessionHandler* handler = _checkHandler(__LINE__);
    if (!handler->requiresApplicationIsolationOnSessionNegotiation()) {
        _LUZOLogDebug(CLAZZ, 0, __LINE__, "negotiate_after_privilege_separation skipped [not_required].");
        return;
    }
    if (serverSession_ == nullptr) {
        throw lr::LuzoIllegalStateException(CLAZZ, __LINE__);
    }
    serverSession_->negotiateAfterPrivilegeSeparation();
    validateNegotiatedOperation(operation);
    if (unload) {
        handler->unloadOperationHandler(operation);
    }
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "negotiate_after_privilege_separation auth_finished %d",
                  handler->isAuthenticationFinished() ? 1 : 0);
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "negotiate_after_privilege_separation done.");
}

#undef KIVP_HOOK_
#undef KIVP_CHECK_

}  // namespace _kiv::proto
