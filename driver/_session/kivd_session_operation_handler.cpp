#include "driver/_session/kivd_session_operation_handler.h"

#include "foundation/rt/exceptions.h"
#include "protocol/messages/kivp_message.h"
#include "protocol/session/kivp_session_handler.h"
#include "protocol/session/kivp_session_properties.h"
#include "protocol/session/records/kivn_initiator_properties.h"
#include "protocol/session/records/kivn_responder_properties.h"

namespace _kiv::driver::_session {

namespace lr = ::luzo::_rt;

KivdSessionOperationHandler::KivdSessionOperationHandler() = default;

KivdSessionOperationHandler::KivdSessionOperationHandler(
    bool negotiated, uint16_t sequence, uint8_t type, bool responder, ::_kiv::proto::KivpSessionProperties* properties,
    ::_kiv::proto::KivpSessionHandler* handler, ::_kiv::driver::KivdStringConverter* converter,
    const ::_kiv::node::KivnInitiatorProperties& nodeProperties, ::_kiv::node::KivnListeners* listeners,
    ::_kiv::node::KivnHandlers* handlers)
    : KivpSessionOperationHandler(negotiated, sequence, type, responder, properties, handler, converter),
      listeners_(listeners),
      handlers_(handlers) {
    if (!s_hasSequence(sequence)) {
        // The operation negotiated with the session owns the session's option word.
        _clearSessionOptions(0xFFFFFFFFU);
        _setSessionPropertiesOptions(OPTION_NO_APPLICATION_IO_, nodeProperties.isNoApplicationIO());
        _sessionProperties()->setNoApplicationIO(
            nodeProperties.getNoApplicationIONumberOfFiles(),
            static_cast<uint64_t>(nodeProperties.getNoApplicationIOFileSize()),
            nodeProperties.isNoApplicationIOUsingSpecialDevices(), nodeProperties.isNoApplicationIOReadingDevZero(),
            nodeProperties.isNoApplicationIOReadingDevZeroViaMmap(),
            nodeProperties.getNoApplicationIOTimeToMeasureInSec());
    }
    _setOptions(sequence, OPTION_VALIDATE_DOCUMENT_POINT_IN_CANONICAL_,
                nodeProperties.isValidateDocumentPointInCanonical());
}

KivdSessionOperationHandler::KivdSessionOperationHandler(
    bool negotiated, uint16_t sequence, uint8_t type, bool responder, ::_kiv::proto::KivpSessionProperties* properties,
    ::_kiv::proto::KivpSessionHandler* handler, ::_kiv::driver::KivdStringConverter* converter,
    const ::_kiv::node::KivnResponderProperties&)
    : KivpSessionOperationHandler(negotiated, sequence, type, responder, properties, handler, converter) {
    if (!s_hasSequence(sequence)) {
        _clearSessionOptions(0xFFFFFFFFU);
    }
}

KivdSessionOperationHandler::~KivdSessionOperationHandler() = default;

bool KivdSessionOperationHandler::_hasOptions(uint32_t bits) const {
    return hasSequence() ? __hasOptions(bits) : _hasSessionOptions(bits);
}

void KivdSessionOperationHandler::_setOptions(uint16_t sequence, uint32_t bits, bool on) {
    if (s_hasSequence(sequence)) {
        on ? __setOptions(bits) : __clearOptions(bits);
    } else {
        _setSessionPropertiesOptions(bits, on);
    }
}

void KivdSessionOperationHandler::_setSessionPropertiesOptions(uint32_t bits, bool on) {
    on ? _setSessionOptions(bits) : _clearSessionOptions(bits);
}

void KivdSessionOperationHandler::_checkOwnOptions(int line) const {
    if (!hasSequence()) {
        throw lr::LuzoIllegalStateException(CLAZZ, line, "The operation without a sequence has no own options.");
    }
}

uint32_t KivdSessionOperationHandler::_getOptionsAsInt() const {
    _checkOwnOptions(__LINE__);
    return options_;
}

void KivdSessionOperationHandler::_setOptionsAsInt(uint32_t options) {
    _checkOwnOptions(__LINE__);
    options_ = options;
}

void KivdSessionOperationHandler::_setupAbortReason(uint16_t reason) {
    const ::_kiv::proto::KivpSessionHandler* handler = _sessionHandler();
    if (handler->isEstablished() || !handler->isAuthenticationFailed()) {
        driverAbortReason_ = reason;
    }
}

void KivdSessionOperationHandler::_setupAbort(::_kiv::proto::msg::KivpMessage* message) const {
    if (message == nullptr || driverAbortReason_ == 0) {
        return;
    }
    if (!message->hasAbort() || message->getAbortReason() == 0) {
        message->setAbort(driverAbortReason_);
    }
}

#define KIVD_BUNDLE_GETTER_(bundle, Type, getter) \
    Type* KivdSessionOperationHandler::getter() const { return bundle == nullptr ? nullptr : bundle->getter(); }

KIVD_BUNDLE_GETTER_(listeners_, ::_kiv::node::KivnListeners::AuthenticationListener, getAuthenticationEventListener)
KIVD_BUNDLE_GETTER_(listeners_, ::_kiv::node::KivnListeners::ConnectionListener, getConnectionEventListener)
KIVD_BUNDLE_GETTER_(listeners_, ::_kiv::node::KivnListeners::HostnameResolutionListener,
                    getHostnameResolutionEventListener)
KIVD_BUNDLE_GETTER_(listeners_, ::_kiv::node::KivnListeners::MessageListener, getMessageEventListener)
KIVD_BUNDLE_GETTER_(listeners_, ::_kiv::node::KivnListeners::OperationListener, getOperationEventListener)
KIVD_BUNDLE_GETTER_(listeners_, ::_kiv::node::KivnListeners::SocketStatisticsListener, getSocketStatisticsListener)
KIVD_BUNDLE_GETTER_(listeners_, ::_kiv::node::KivnListeners::QwtpStatisticsListener, getQwtpStatisticsListener)
KIVD_BUNDLE_GETTER_(listeners_, ::_kiv::node::KivnListeners::WebSocketStatisticsListener,
                    getWebSocketStatisticsListener)
KIVD_BUNDLE_GETTER_(listeners_, ::_kiv::node::KivnApplicationStatisticsListener, getApplicationStatisticsListener)
KIVD_BUNDLE_GETTER_(handlers_, ::_kiv::node::KivnHandlers::KnownHostsKeyConfirmationHandler,
                    getKnownHostsKeyConfirmationEventHandler)
KIVD_BUNDLE_GETTER_(handlers_, ::_kiv::node::KivnHandlers::PassphraseInputHandler, getPassphraseInputEventHandler)
KIVD_BUNDLE_GETTER_(handlers_, ::_kiv::node::KivnHandlers::UsernameInputHandler, getUsernameInputEventHandler)

#undef KIVD_BUNDLE_GETTER_

}  // namespace _kiv::driver::_session
