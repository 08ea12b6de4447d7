#include "protocol/session/kivp_server_session.h"

#include <algorithm>
#include <memory>
#include <new>

#include "foundation/io/io_exceptions.h"
#include "foundation/log/luzo_log.h"
#include "foundation/rt/exceptions.h"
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
#include "protocol/session/kivn_exception.h"
#include "protocol/session/kivp_registered_end_point.h"
#include "protocol/session/kivp_session.h"
#include "protocol/session/kivp_session_clock.h"
#include "protocol/session/kivp_session_handler.h"
#include "protocol/session/kivp_session_identifier.h"
#include "protocol/session/kivp_session_negotiation_intercepter.h"
#include "protocol/session/kivp_session_port_binding.h"
#include "protocol/session/kivp_session_primary_channel.h"
#include "protocol/session/kivp_session_properties.h"
#include "protocol/session/kivp_session_secondary_channel.h"
#include "protocol/session/kivp_session_secondary_channel_cluster.h"
#include "protocol/session/kivp_session_thread_util.h"
#include "runtime/kiv_system.h"
#include "transport/io/kivt_exceptions.h"
#include "transport/kivt_local_loopback.h"
#include "transport/kivt_tx_ctrl_end_point.h"

namespace _kiv::proto {

namespace lr = ::luzo::_rt;
using namespace ::_kiv::proto::msg;
using ::_kiv::transport::KivtTxCtrlEndPoint;
using Reset = ::_kiv::proto::msg::_struct::header::KivpStructResetExtensionHeader;

namespace {

template <class M>
void drop(M* message) {
    if (message != nullptr && message->release()) {
        delete message;
    }
}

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

}  // namespace

KivpServerSession::KivpServerSession(KivpSessionHandler* handler, KivpSessionNegotiationIntercepter* intercepter)
    : primaryChannel_(dynamic_cast<KivpSessionPrimaryChannel*>(handler->getPrimaryChannel())),
      ownedHandler_(handler),
      handler_(handler),
      intercepter_(intercepter) {}

KivpServerSession::~KivpServerSession() {
    primaryChannel_ = nullptr;
    intercepter_ = nullptr;
    delete ownedHandler_;
    ownedHandler_ = nullptr;
}

KivpServerSession* KivpServerSession::_build(KivtTxCtrlEndPoint* endPoint,
                                             ::_kiv::transport::KivtLocalLoopback* loopback,
                                             KivpSessionChannelHandler* channelHandler,
                                             KivpSessionProperties* properties,
                                             KivpSessionNegotiationIntercepter* intercepter,
                                             ::_kiv::proto::security::KivpServerAuthHandler* authHandler) {
    std::unique_ptr<KivtTxCtrlEndPoint> ownedEndPoint(endPoint);
    std::unique_ptr<KivpSessionHandler> handler;
    try {
        if (intercepter == nullptr) {
            throw lr::LuzoNullPointerException(CLAZZ, __LINE__);
        }
        if (loopback != nullptr) {
            handler.reset(KivpSessionHandler::createInstanceAsLocalLoopbackServer(properties, channelHandler));
            handler->buildPrimaryChannel(loopback);
        } else {
            handler.reset(KivpSessionHandler::createInstanceAsServer(properties, channelHandler, authHandler));
            handler->buildPrimaryChannel(ownedEndPoint.get());
            ownedEndPoint.release();
        }
        intercepter->setSessionHandler(handler.get());
        auto* session = new KivpServerSession(handler.get(), intercepter);
        handler.release();
        return session;
    } catch (const std::bad_alloc& e) {
        throw lr::LuzoStdException(CLAZZ, __LINE__, e);
    }
}

KivpServerSession* KivpServerSession::buildInSocket(int descriptor, KivpSessionChannelHandler* channelHandler,
                                                    KivpSessionProperties* properties,
                                                    KivpSessionNegotiationIntercepter* intercepter,
                                                    ::_kiv::proto::security::KivpServerAuthHandler* authHandler) {
    if (intercepter == nullptr) {
        throw lr::LuzoNullPointerException(CLAZZ, __LINE__);
    }
    return _build(KivtTxCtrlEndPoint::createWithSocket(descriptor, true), nullptr, channelHandler, properties,
                  intercepter, authHandler);
}

KivpServerSession* KivpServerSession::buildInQwtp(int descriptor, KivpSessionChannelHandler* channelHandler,
                                                  KivpSessionProperties* properties,
                                                  KivpSessionNegotiationIntercepter* intercepter,
                                                  ::_kiv::proto::security::KivpServerAuthHandler* authHandler) {
    if (intercepter == nullptr || properties == nullptr) {
        throw lr::LuzoNullPointerException(CLAZZ, __LINE__);
    }
    return _build(KivtTxCtrlEndPoint::createWithQwtp(descriptor, properties->getConnectionQwtpTargetThroughput(), true),
                  nullptr, channelHandler, properties, intercepter, authHandler);
}

KivpServerSession* KivpServerSession::buildInWebSocket(int descriptor, KivpSessionChannelHandler* channelHandler,
                                                       KivpSessionProperties* properties,
                                                       KivpSessionNegotiationIntercepter* intercepter,
                                                       ::_kiv::proto::security::KivpServerAuthHandler* authHandler) {
    if (intercepter == nullptr || properties == nullptr) {
        throw lr::LuzoNullPointerException(CLAZZ, __LINE__);
    }
    return _build(KivtTxCtrlEndPoint::createWithWebSocket(descriptor, !properties->isWebSocketNoSecure(), true),
                  nullptr, channelHandler, properties, intercepter, authHandler);
}

KivpServerSession* KivpServerSession::buildAsLocalLoopback(::_kiv::transport::KivtLocalLoopback* loopback,
                                                           KivpSessionChannelHandler* channelHandler,
                                                           KivpSessionProperties* properties,
                                                           KivpSessionNegotiationIntercepter* intercepter) {
    if (intercepter == nullptr || loopback == nullptr) {
        throw lr::LuzoNullPointerException(CLAZZ, __LINE__);
    }
    return _build(nullptr, loopback, channelHandler, properties, intercepter, nullptr);
}

void KivpServerSession::exportViaIPCIOFilter(::_kiv::ipc::KivInterProcessIOFilter*) {
    _LUZOLogUnexpected(CLAZZ, 0, __LINE__, "Internal error.");
    throw ::_kiv::ipc::KivInterProcessException(CLAZZ, __LINE__);
}

void KivpServerSession::importViaIPCIOFilter(::_kiv::ipc::KivInterProcessIOFilter*) {
    _LUZOLogUnexpected(CLAZZ, 0, __LINE__, "Internal error.");
    throw ::_kiv::ipc::KivInterProcessException(CLAZZ, __LINE__);
}

KivpSessionHandler* KivpServerSession::_checkHandler(int line) const {
    if (handler_ == nullptr) {
        throw lr::LuzoIllegalStateException(CLAZZ, line);
    }
    return handler_;
}

KivpSessionPrimaryChannel* KivpServerSession::_checkPrimaryChannel(int line) const {
    if (primaryChannel_ == nullptr) {
        throw lr::LuzoIllegalStateException(CLAZZ, line);
    }
    return primaryChannel_;
}

void KivpServerSession::setupStatisticsRecording(unsigned int seconds,
                                                 const ::_kiv::util::KivuStatisticsRecorderParameters& parameters) {
    _checkPrimaryChannel(__LINE__)->setupStatisticsRecording(seconds, parameters);
}

unsigned int KivpServerSession::getStatisticsRecordingInterval() {
    return _checkPrimaryChannel(__LINE__)->getStatisticsRecordingInterval();
}

bool KivpServerSession::runStatisticsRecording(timeval* next, bool final) {
    return _checkPrimaryChannel(__LINE__)->runStatisticsRecording(next, final);
}

void KivpServerSession::setTransportTimeout(unsigned int seconds) {
    _checkHandler(__LINE__);
    _checkPrimaryChannel(__LINE__)->setTransportTimeout(seconds, 0);
}

void KivpServerSession::setBandwidthManagement(long long send, long long receive, long long sendPerConnection,
                                               long long receivePerConnection, bool disableRateControl) {
    _checkHandler(__LINE__);
    _checkPrimaryChannel(__LINE__)->setupBandwidthManagement(sendPerConnection, receivePerConnection, send, receive,
                                                             true, disableRateControl);
}

// The intercepter's hooks, skipped while none is set.

#define KIVP_SNI_(Name, Hook)                                                                          \
    void KivpServerSession::Name(int phase, KivpMessage* message, bool carrying) {                    \
        if (intercepter_ != nullptr) {                                                                \
            intercepter_->Hook(_checkHandler(__LINE__)->getProperties(), phase, message, carrying);   \
        }                                                                                             \
    }
KIVP_SNI_(_SNIOnComplete, onComplete)
KIVP_SNI_(_SNIOnCompleted, onCompleted)
KIVP_SNI_(_SNIOnFail, onFail)
KIVP_SNI_(_SNIOnFailed, onFailed)
KIVP_SNI_(_SNIOnNotify, onNotify)
KIVP_SNI_(_SNIOnNotified, onNotified)
#undef KIVP_SNI_

void KivpServerSession::_SNIValidate(int phase) {
    if (intercepter_ != nullptr) {
        intercepter_->validate(_checkHandler(__LINE__)->getProperties(), phase);
    }
}

void KivpServerSession::_SNISetup(int phase) {
    if (intercepter_ != nullptr) {
        intercepter_->setup(_checkHandler(__LINE__)->getProperties(), phase);
    }
}

void KivpServerSession::_SNIOnNextMessage(int phase, KivpMessage* message, bool carrying) {
    if (intercepter_ == nullptr) {
        return;
    }
    KivpSessionProperties* properties = _checkHandler(__LINE__)->getProperties();
    intercepter_->onNextMessage(properties, phase, message, carrying);
    if (phase != 2) {
        return;
    }
    if (properties == nullptr) {
        throw lr::LuzoIllegalStateException(CLAZZ, __LINE__);
    }
    if (properties->getTotalConnections() >= 2) {
        const uint64_t size = properties->getTotalRecvBufferSize();
        if (!::_kiv::_rt::KivSystem::reservePayloadBuffer(static_cast<size_t>(size))) {
            _LUZOLogInfo(CLAZZ, 0, __LINE__, "Reserving a payload buffer in the size of %llu bytes was failed.",
                         static_cast<unsigned long long>(size));
            throw KivpException(CLAZZ, __LINE__, REASON_PAYLOAD_MEMORY_);
        }
    }
}

// Negotiation.

KivpSession* KivpServerSession::negotiate(KivpSessionOperationHandler* operation) {
    _checkHandler(__LINE__);
    _checkPrimaryChannel(__LINE__)->setupReceiveLimit(KivpSessionChannel::NEGOTIATION_RECEIVE_LIMIT_);
    try {
        return _negotiate(operation);
    } catch (const KivpSecondaryChannelBoundException&) {
        throw;
    } catch (...) {
        _fail();
        throw;
    }
}

// The peer reads the end of the stream instead of waiting on a negotiation that is over.
void KivpServerSession::_fail() {
    if (primaryChannel_ == nullptr) {
        return;
    }
    try {
        primaryChannel_->shutdown(true, false);
    } catch (const lr::LuzoException& e) {
        KivpSessionThreadUtil::logCaught(CLAZZ, __LINE__, e, nullptr);
    }
}

KivpSession* KivpServerSession::_negotiate(KivpSessionOperationHandler* operation) {
    KivpSessionHandler* handler = _checkHandler(__LINE__);
    if (operation != nullptr) {
        handler->loadOperationHandler(operation);
    }
    _sendWelcome();
    _receiveHello();
    _SNIValidate(2);
    _SNISetup(2);
    const bool isolation = handler->requiresApplicationIsolationOnSessionNegotiation();
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "negotiate app_iso_on_sess_nego_required %d", isolation ? 1 : 0);
    _sendResponse(!isolation);
    const bool retry = handler->supportsAuthenticationRetry();
    if (isolation && retry) {
        while (!handler->isNegotiated() && !handler->isAuthenticationFinished()) {
            _receiveRequest(false);
            _SNIValidate(8);
            _SNISetup(8);
            _send2ndResponse(false);
        }
    } else {
        if (!isolation && retry) {
            throw lr::LuzoIllegalStateException(CLAZZ, __LINE__);
        }
        if (handler->require2ndSequence()) {
            _exchange(!isolation);
        }
    }
    std::unique_ptr<KivpSession> session(KivpSession::buildByHandler(handler));
    ownedHandler_ = nullptr;
    try {
        if (isolation) {
            if (::_kiv::_rt::KivSystem::usePrivilegeSeparation()) {
                while (!handler->isNegotiated() && !handler->isAuthenticationFinished()) {
                    KivpSessionClock::sleepMicroseconds(POLL_MICROSECONDS_);
                }
                if (handler->isAuthenticationCompleted()) {
                    return session.release();
                }
                _raiseNegotiationFailure(__LINE__);
            }
            if (!handler->isNegotiated()) {
                if (handler->isAuthenticationCompleted()) {
                    _exchange(true);
                }
                handler->finishNegotiation();
            }
        }
        _waitForNegotiated();
        if (!handler->isEstablished()) {
            _raiseNegotiationFailure(__LINE__);
        }
        primaryChannel_->setupReceiveLimit(KivpSessionChannel::receiveLimitOf(handler->getProperties()->getBufferSize()));
    } catch (...) {
        // The handler and its channel go with the built session.
        _fail();
        session.reset();
        handler_ = nullptr;
        primaryChannel_ = nullptr;
        throw;
    }
    return session.release();
}

void KivpServerSession::_exchange(bool carrying) {
    _receiveRequest(carrying);
    _SNIValidate(8);
    _SNISetup(8);
    _send2ndResponse(carrying);
}

void KivpServerSession::_raiseNegotiationFailure(int line) {
    KivpSessionHandler* handler = _checkHandler(line);
    const uint16_t reason = handler->getReasonOnNegotiationFailure();
    if (reason == ::_kiv::reason::AUTH_FAILED) {
        // The log says whose login failed and why, not only that the session did not come up.
        throw KivpException(CLAZZ, line, handler->describeFailedLogin(), reason);
    }
    throw KivpException(CLAZZ, line, "Unexpected state of the session negotiated, not established.", reason);
}

// Bounded by the transport time-out (at least 3 s): a handler that never finishes is a failure,
// not a reason to poll for ever.
void KivpServerSession::_waitForNegotiated() {
    KivpSessionHandler* handler = _checkHandler(__LINE__);
    const unsigned int seconds =
        std::max(_checkPrimaryChannel(__LINE__)->getTransportTimeout(), MIN_NEGOTIATED_WAIT_SECONDS_);
    const struct timeval start = KivpSessionClock::nowOrThrow(CLAZZ, __LINE__);
    while (!handler->isNegotiated()) {
        const struct timeval now = KivpSessionClock::nowOrThrow(CLAZZ, __LINE__);
        if (::_kiv::transport::_kivtMicrosecondsBetween(start, now) >= static_cast<long long>(seconds) * 1000000LL) {
            const uint16_t reason = handler->getReasonOnNegotiationFailure();
            throw KivpException(CLAZZ, __LINE__, "Unexpected state of the session negotiated, not established.",
                                reason != 0 ? reason : Reset::REASON_SETUP_FAILURE);
        }
        KivpSessionClock::sleepMicroseconds(POLL_MICROSECONDS_);
    }
}

bool KivpServerSession::negotiateAfterPrivilegeSeparation() {
    KivpSessionHandler* handler = _checkHandler(__LINE__);
    handler->resumeNegotiation();
    _receiveRequest(true);
    _SNIValidate(8);
    _SNISetup(8);
    _send2ndResponse(true);
    handler->finishNegotiation();
    _waitForNegotiated();
    if (handler->isEstablished()) {
        return true;
    }
    _raiseNegotiationFailure(__LINE__);
}

void KivpServerSession::_sendWelcome() {
    KivpSessionHandler* handler = _checkHandler(__LINE__);
    KivpSessionPrimaryChannel* channel = _checkPrimaryChannel(__LINE__);
    KivpWelcomeMessage* welcome = nullptr;
    handler->nextWelcome(&welcome, nullptr);
    if (welcome == nullptr) {
        throw KivpException(CLAZZ, __LINE__, 0);
    }
    std::unique_ptr<KivpWelcomeMessage, void (*)(KivpWelcomeMessage*)> owned(welcome, &drop<KivpWelcomeMessage>);
    _SNIOnNextMessage(0, welcome, false);
    try {
        welcome->_fix2send();
        channel->sendWelcome(welcome);
        _SNIOnComplete(0, welcome, false);
        handler->completeWelcome(welcome);
        _SNIOnCompleted(1, welcome, false);
    } catch (...) {
        _SNIOnFail(0, welcome, false);
        handler->failWelcome(welcome);
        _SNIOnFailed(1, welcome, false);
        throw;
    }
}

void KivpServerSession::_receiveHello() {
    KivpSessionHandler* handler = _checkHandler(__LINE__);
    KivpSessionPrimaryChannel* channel = _checkPrimaryChannel(__LINE__);
    if (handler->isNegotiated()) {
        return;
    }
    KivpHelloMessage* hello = nullptr;
    readRefusing(CLAZZ, __LINE__, [&] { channel->receiveHello(&hello); });
    if (hello == nullptr) {
        throw KivpException(CLAZZ, __LINE__, "Hello message was not received.", 0);
    }
    if (hello->hasSecondaryChannelRequest()) {
        int childProcessId = 0;
        uint16_t reason = 0;
        // The channel may have handed its transport over by now: the hello goes here.
        const bool loopback = channel->isLocalLoopback();
        auto release = [&] {
            if (loopback) {
                channel->helloOnNotified(hello);
            } else {
                delete hello;
            }
        };
        try {
            reason = _acceptSecondaryChannel(hello, childProcessId);
        } catch (...) {
            release();
            throw;
        }
        release();
        throw KivpSecondaryChannelBoundException(CLAZZ, __LINE__, childProcessId, reason);
    }
    try {
        channel->fixAsPrimary();
        _SNIOnNotify(1, hello, false);
        handler->notifyHello(hello);
        const bool isolation = handler->requiresApplicationIsolationOnSessionNegotiation();
        _SNIOnNotified(2, hello, !isolation);
    } catch (...) {
        channel->helloOnNotified(hello);
        throw;
    }
    channel->helloOnNotified(hello);
}

void KivpServerSession::_sendResponse(bool carrying) {
    KivpSessionHandler* handler = _checkHandler(__LINE__);
    KivpSessionPrimaryChannel* channel = _checkPrimaryChannel(__LINE__);
    if (handler->isNegotiated()) {
        return;
    }
    KivpResponseMessage* response = nullptr;
    handler->nextMessage({.response = &response}, nullptr);
    if (response == nullptr) {
        throw KivpException(CLAZZ, __LINE__, 0);
    }
    std::unique_ptr<KivpResponseMessage, void (*)(KivpResponseMessage*)> owned(response, &drop<KivpResponseMessage>);
    _SNIOnNextMessage(2, response, carrying);
    response->_fix2send();
    try {
        channel->sendResp(response);
    } catch (...) {
        _SNIOnFail(2, response, carrying);
        handler->failResponse(response);
        _SNIOnFailed(4, response, carrying);
        throw;
    }
    _SNIOnComplete(2, response, carrying);
    handler->completeResponse(response);
    _SNIOnCompleted(4, response, carrying);
    encryptionFilter_ = handler->getEncryptionMessageIOFilter();
    decryptionFilter_ = handler->getDecryptionMessageIOFilter();
}

bool KivpServerSession::_secureExchanges() const {
    return encryptionFilter_ != nullptr && primaryChannel_ != nullptr && !primaryChannel_->isLocalLoopback();
}

void KivpServerSession::_receiveRequest(bool carrying) {
    KivpSessionHandler* handler = _checkHandler(__LINE__);
    KivpSessionPrimaryChannel* channel = _checkPrimaryChannel(__LINE__);
    if (handler->isNegotiated()) {
        return;
    }
    // Once a cipher is in force off the loop-back a plain request is refused.
    const bool secureOnly = decryptionFilter_ != nullptr && !channel->isLocalLoopback();
    KivpRequestMessage* request = nullptr;
    KivpSignalMessage* signal = nullptr;
    KivpSecureMessage* secure = nullptr;
    while (request == nullptr && signal == nullptr && secure == nullptr) {
        bool endOfStream = false;
        readRefusing(CLAZZ, __LINE__, [&] {
            channel->receiveNextMessage(
                {.request = secureOnly ? nullptr : &request, .signal = &signal, .secure = &secure}, &endOfStream);
        });
        if (endOfStream && request == nullptr && signal == nullptr && secure == nullptr) {
            throw ::_kiv::transport::io::KivtIOException(CLAZZ, __LINE__, "end of stream in negotiation.");
        }
        if (request == nullptr && signal == nullptr && secure == nullptr) {
            channel->awaitNextMessage(POLL_MICROSECONDS_);
        }
    }
    if (signal != nullptr) {
        const uint16_t reason = signal->getResetReason();
        drop(signal);
        delete secure;
        if (request != nullptr) {
            channel->requestOnNotified(request);
        }
        throw KivpException(CLAZZ, __LINE__, reason != 0 ? reason : Reset::REASON_SETUP_FAILURE);
    }
    std::unique_ptr<KivpSecureMessage> ownedSecure(secure);
    if (secure != nullptr) {
        readRefusing(CLAZZ, __LINE__, [&] {
            try {
                request = _decrypt(secure);
            } catch (const KivpException&) {
                throw;
            } catch (const lr::LuzoException& e) {
                // The cipher refused the client's first message: the port it is bound to differs.
                if (verifiedOnce_ || !kivpSessionBindsPort(decryptionFilter_)) {
                    throw;
                }
                kivpTellPortForwardFailure(CLAZZ, __LINE__, KIVP_PORT_FORWARD_FAILURE_);
                throw KivpException(CLAZZ, __LINE__, KIVP_PORT_FORWARD_FAILURE_, &e, Reset::REASON_PROTO_ERROR);
            }
        });
        verifiedOnce_ = true;
    }
    try {
        _SNIOnNotify(4, request, carrying);
        handler->notifyRequest(request);
        _SNIOnNotified(8, request, carrying);
    } catch (...) {
        channel->requestOnNotified(request);
        throw;
    }
    channel->requestOnNotified(request);
}

void KivpServerSession::_send2ndResponse(bool carrying) {
    KivpSessionHandler* handler = _checkHandler(__LINE__);
    KivpSessionPrimaryChannel* channel = _checkPrimaryChannel(__LINE__);
    if (handler->isNegotiated()) {
        return;
    }
    KivpResponseMessage* response = nullptr;
    handler->nextMessage({.response = &response}, nullptr);
    if (response == nullptr) {
        throw KivpException(CLAZZ, __LINE__, 0);
    }
    std::unique_ptr<KivpResponseMessage, void (*)(KivpResponseMessage*)> owned(response, &drop<KivpResponseMessage>);
    _SNIOnNextMessage(8, response, carrying);
    response->_fix2send();
    if (_secureExchanges()) {
        std::unique_ptr<KivpSecureMessage> secure(_encrypt(response));
        if (!secure) {
            throw KivpException(CLAZZ, __LINE__, 0);
        }
        try {
            secure->_fix2send();
            channel->sendSecure(secure.get());
        } catch (...) {
            secure->takeSource();
            _SNIOnFail(8, response, carrying);
            handler->failResponse(response);
            _SNIOnFailed(16, response, carrying);
            throw;
        }
        secure->takeSource();
    } else {
        try {
            channel->sendResp(response);
        } catch (...) {
            _SNIOnFail(8, response, carrying);
            handler->failResponse(response);
            _SNIOnFailed(16, response, carrying);
            throw;
        }
    }
    _SNIOnComplete(8, response, carrying);
    handler->completeResponse(response);
    _SNIOnCompleted(16, response, carrying);
}

KivpRequestMessage* KivpServerSession::_decrypt(KivpSecureMessage* secure) {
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
        if (!header->isRequest()) {
            throw KivpException(CLAZZ, __LINE__, 0);
        }
        std::unique_ptr<KivpRequestMessage> request(KivpRequestMessage::createInstance(header.get()));
        header.release();
        request->s_recv(decryptionFilter_);
        return request.release();
    } catch (const KivpMessageException& e) {
        throw KivpException(CLAZZ, __LINE__, &e, 0);
    }
}

KivpSecureMessage* KivpServerSession::_encrypt(KivpResponseMessage* response) {
    if (response == nullptr) {
        throw lr::LuzoNullPointerException(CLAZZ, __LINE__);
    }
    if (encryptionFilter_ == nullptr || encryptionFilter_->getEncryptionFilter() == nullptr) {
        throw lr::LuzoIllegalStateException(CLAZZ, __LINE__);
    }
    try {
        response->s_send(encryptionFilter_);
    } catch (const KivpMessageException& e) {
        throw KivpException(CLAZZ, __LINE__, &e, 0);
    }
    return encryptionFilter_->getEncryptionFilter()->takeEncrypted();
}

// Secondary connections of a bonded session.

void KivpServerSession::_releaseEndPoint(KivpRegisteredEndPoint* endPoint) {
    if (endPoint == nullptr) {
        return;
    }
    bool ownerGaveUp = false;
    endPoint->servReg_unlockShared(ownerGaveUp);
    if (ownerGaveUp) {
        _LUZOLogInfo(CLAZZ, 0, __LINE__, "Deleting an end point (ep=%p) since anyone make reference to it ...",
                     static_cast<void*>(endPoint));
        delete endPoint;
    }
}

uint16_t KivpServerSession::_acceptSecondaryChannel(KivpHelloMessage* hello, int& childProcessId) {
    childProcessId = 0;
    if (hello->getSecondaryChannelRequestIdEncodedLength() == 0 ||
        hello->getSecondaryChannelRequestIdEncodedPtr() == nullptr) {
        _sendResponseSecondaryChannel(REASON_NO_SESSION_ID_);
        return REASON_NO_SESSION_ID_;
    }
    KivpRegisteredEndPoint* endPoint = nullptr;
    uint16_t reason = 0;
    try {
        std::unique_ptr<KivpSessionIdentifier> identifier(
            KivpSessionIdentifier::createInstance(hello->getSecondaryChannelRequestIdEncodedLength(),
                                                  hello->getSecondaryChannelRequestIdEncodedPtr()));
        endPoint = KivpSession::findEndPoint(identifier.get());
        if (endPoint == nullptr) {
            _sendResponseSecondaryChannel(Reset::REASON_SESS_NOT_FOUND);
            return Reset::REASON_SESS_NOT_FOUND;
        }
        childProcessId = endPoint->getChildProcessID();
        KivtTxCtrlEndPoint* transport = _checkPrimaryChannel(__LINE__)->getTxcTep();
        const unsigned short index = hello->getSecondaryChannelRequestChannelIndex();
        // A connection no channel takes is refused; only a bound one is answered with success.
        if (!endPoint->bindTransportOnSecondaryChannels(
                transport, index, hello->getSecondaryChannelRequestEncryptedPtr(),
                hello->getSecondaryChannelRequestEncryptedLength(), hello->getSecondaryChannelRequestMacPtr(),
                hello->getSecondaryChannelRequestMacLength())) {
            throw KivpSecondaryChannelBindException(CLAZZ, __LINE__, 0);
        }
        _sendResponseSecondaryChannel(0);
        // The transport is the other session's from now on: this session's channel forgets it
        // before the set-up may tear it down.
        primaryChannel_->ownTransport();
        primaryChannel_->fixAsSecondary();
        try {
            endPoint->setupBoundTransportOnSecondaryChannels(index);
        } catch (const lr::LuzoException& e) {
            _LUZOLogInfo(CLAZZ, 0, __LINE__, "%s", e.what());
        } catch (const std::exception& e) {
            _LUZOLogUnexpected(CLAZZ, 0, __LINE__, "Unexpected std::exception was caught.%s", e.what());
        } catch (...) {
            _LUZOLogUnexpected(CLAZZ, 0, __LINE__, "Unexpected something as exception was caught.");
        }
        _releaseEndPoint(endPoint);
        return 0;
    } catch (const KivpSecondaryChannelBindException& e) {
        reason = e.getReason() != 0 ? e.getReason() : REASON_BIND_REFUSED_;
        if (e.getReason() == 0) {
            _LUZOLogDebug(CLAZZ, 0, __LINE__, "%s", e.what());
        }
    } catch (const ::_kiv::node::KivnException& e) {
        KivpSessionThreadUtil::logCaught(CLAZZ, __LINE__, e, nullptr);
        const auto* cause = e.hasCause() ? dynamic_cast<const KivpException*>(&e.getCause()) : nullptr;
        reason = cause != nullptr && cause->getReason() != 0 ? cause->getReason() : Reset::REASON_INTERNAL_ERROR;
    } catch (const lr::LuzoException& e) {
        KivpSessionThreadUtil::logCaught(CLAZZ, __LINE__, e, nullptr);
        reason = Reset::REASON_INTERNAL_ERROR;
    } catch (const std::exception& e) {
        _LUZOLogUnexpected(CLAZZ, 0, __LINE__, "Unexpected std::exception was caught.%s", e.what());
        reason = Reset::REASON_GENERAL_ERROR;
    } catch (...) {
        _LUZOLogUnexpected(CLAZZ, 0, __LINE__, "Unexpected something as exception was caught.");
        reason = Reset::REASON_GENERAL_ERROR;
    }
    _releaseEndPoint(endPoint);
    _sendResponseSecondaryChannel(reason);
    return reason;
}

void KivpServerSession::_sendResponseSecondaryChannel(uint16_t reason) {
    if (primaryChannel_ == nullptr) {
        return;
    }
    try {
        std::unique_ptr<KivpResponseMessage> response(KivpResponseMessage::createInstance(true));
        if (reason != 0) {
            response->setError(reason);
        }
        response->_fix2send();
        primaryChannel_->sendResp(response.get());
    } catch (const lr::LuzoException&) {
    } catch (const std::exception& e) {
        _LUZOLogUnexpected(CLAZZ, 0, __LINE__, "Unexpected std::exception was caught.%s", e.what());
    } catch (...) {
        _LUZOLogUnexpected(CLAZZ, 0, __LINE__, "Unexpected something as exception was caught.");
    }
}

}  // namespace _kiv::proto
