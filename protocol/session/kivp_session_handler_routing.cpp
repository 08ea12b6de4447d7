// The session handler's routing half: next-message choice, delivery of every message kind to its
// operation, abort and the session's state. Kept apart from construction so that the operation
// registry's callers link without the channels and security handlers.
#include <exception>
#include <memory>

#include "foundation/log/luzo_log.h"
#include "foundation/rt/exceptions.h"
#include "protocol/messages/kivp_data_chunk_messages.h"
#include "protocol/messages/kivp_exception.h"
#include "protocol/messages/kivp_file_request_message.h"
#include "protocol/messages/kivp_file_response_messages.h"
#include "protocol/messages/kivp_file_sync_messages.h"
#include "protocol/messages/kivp_message_header.h"
#include "protocol/messages/kivp_nop_message.h"
#include "protocol/messages/kivp_request_message.h"
#include "protocol/messages/kivp_response_message.h"
#include "protocol/messages/kivp_signal_message.h"
#include "protocol/messages/kivp_text_block_messages.h"
#include "protocol/messages/struct/body/kivp_struct_compressor_extension_body.h"
#include "protocol/session/filter/kivp_session_channel_bonding_filter.h"
#include "protocol/session/kivp_session_channel.h"
#include "protocol/session/kivp_session_clock.h"
#include "protocol/session/kivp_session_handler.h"
#include "protocol/session/kivp_session_operation_manager.h"
#include "protocol/session/kivp_session_pause_handler.h"
#include "protocol/session/kivp_session_properties.h"
#include "protocol/session/kivp_session_secondary_channel_cluster.h"
#include "security/interaction/kivp_notification_events.h"
#include "security/interaction/listener/kivp_event_listeners.h"
#include "transport/kivt_clock.h"

namespace _kiv::proto {

namespace lr = ::luzo::_rt;
using Operation = KivpSessionOperationHandler;

namespace {

// Holds one retained operation and releases it on every path.
class Retained {
public:
    explicit Retained(Operation* op) : op_(op) {}
    Retained(const Retained&) = delete;
    Retained& operator=(const Retained&) = delete;
    ~Retained() {
        if (op_ != nullptr) {
            op_->release();
        }
    }
    Operation* get() const { return op_; }
    Operation* operator->() const { return op_; }
    explicit operator bool() const { return op_ != nullptr; }

private:
    Operation* op_;
};

bool shouldCheck(int status) { return KivpSessionOperationManager::shouldCheckStatus(status); }

// The statuses a driver call may answer besides done and a raised exception without failing.
bool toleratedNoOperation(int status) { return status == KFMP_SESS_DRIVER_NO_OPERATION_; }
bool toleratedNoOperationOrNotLoaded(int status) {
    return status == KFMP_SESS_DRIVER_NO_OPERATION_ || status == KFMP_SESS_DRIVER_NOT_LOADED_;
}

// Runs one driver call and raises at the caller's line on a status it does not tolerate.
template <class Call>
int checkedCall(Call&& call, bool (*tolerated)(int), int line) {
    int status = 0;
    call(status);
    if (shouldCheck(status) && !tolerated(status)) {
        throw KivpException(KivpSessionHandler::CLAZZ, line, 0);
    }
    return status;
}

// Rings the sender's turns once the notice is handled, whichever way it leaves: what the
// sender makes next may depend on it.
class TurnAfter {
public:
    explicit TurnAfter(::_kiv::transport::KivtWakeup& turns) : turns_(turns) {}
    ~TurnAfter() { turns_.ring(); }
    TurnAfter(const TurnAfter&) = delete;
    TurnAfter& operator=(const TurnAfter&) = delete;

private:
    ::_kiv::transport::KivtWakeup& turns_;
};

}  // namespace

#define KIVP_CHECK_MEMBER_(Name, Type, member)   \
    Type KivpSessionHandler::Name() const {      \
        if (member == nullptr) {                 \
            throw lr::LuzoIllegalStateException(CLAZZ, __LINE__); \
        }                                        \
        return member;                           \
    }
KIVP_CHECK_MEMBER_(_checkProps, KivpSessionProperties*, properties)
KIVP_CHECK_MEMBER_(_checkSessServerCertHandler, security::KivpSessionServerCertHandler*, sessionServerCertHandler)
KIVP_CHECK_MEMBER_(_checkServSessServerCertHandler, security::KivpServerSessionServerCertHandler*,
                   serverSessionServerCertHandler)
KIVP_CHECK_MEMBER_(_checkSessClientAuthHandler, security::KivpSessionClientAuthHandler*, sessionClientAuthHandler)
KIVP_CHECK_MEMBER_(_checkServSessClientAuthHandler, security::KivpServerSessionClientAuthHandler*,
                   serverSessionClientAuthHandler)
KIVP_CHECK_MEMBER_(_checkKeyExchangeHandler, security::KivpKeyExchangeHandler*, keyExchangeHandler)
KIVP_CHECK_MEMBER_(_checkProtectedKeyManager, security::KivpProtectedKeyManager*, protectedKeyManager)
KIVP_CHECK_MEMBER_(_checkPrimaryChannel, KivpSessionChannel*, primaryChannel)
KIVP_CHECK_MEMBER_(_checkSecondaryChannelCluster, KivpSessionSecondaryChannelCluster*, secondaryChannelCluster)
KIVP_CHECK_MEMBER_(_checkChannelHandler, KivpSessionChannelHandler*, channelHandler)
#undef KIVP_CHECK_MEMBER_
uint8_t KivpSessionHandler::getNegotiatingProtocolVersion() const {
    if (!hasNegotiatingVersion) {
        throw lr::LuzoIllegalStateException(CLAZZ, __LINE__);
    }
    return negotiatingVersion;
}

uint8_t KivpSessionHandler::getValidatedProtocolVersion() const {
    if (!hasValidatedVersion) {
        throw lr::LuzoIllegalStateException(CLAZZ, __LINE__);
    }
    return validatedVersion;
}

Operation* KivpSessionHandler::_retainOperationHandler(uint16_t sequence, bool required, bool fallBack) {
    return operationManager->retainOperationHandler(sequence, required, fallBack);
}

void KivpSessionHandler::_messageEventListenerOnNextMessage(msg::KivpMessage* message) {
    interaction::KivpMessageEvent event;
    event.setMessage(message);
    if (messageEventListener != nullptr) {
        messageEventListener->onNextMessage(event);
    }
}

void KivpSessionHandler::_messageEventListenerOnNotified(msg::KivpMessage* message) {
    interaction::KivpMessageEvent event;
    event.setMessage(message);
    if (messageEventListener != nullptr) {
        messageEventListener->onNotified(event);
    }
}

// Requests and responses.

void KivpSessionHandler::completeRequest(msg::KivpRequestMessage* request) {
    if (request == nullptr) {
        return;
    }
    // The negotiation counter advances on every path while the session negotiates.
    struct CountOnExit {
        KivpSessionHandler& h;
        ~CountOnExit() {
            if (!h.negotiated) {
                h.negotiationMessageCount++;
            }
        }
    } count {*this};
    if (!negotiated || !_isAliveForMessaging()) {
        return;
    }
    _LUZOLogTrace(CLAZZ, 0, __LINE__, "_retainOperationHandler");
    Retained op(_retainOperationHandler(request->getOperationSequence(), true, true));
    if (!op->isNegotiated()) {
        if (op->getSequence() != 0) {
            op->onComplete(request, PHASE_);
            op->onCompleted(request, PHASE_);
        }
        return;
    }
    if (op->isSessionLevel()) {
        txStatistics.countNumberOfRequestsCompleted(1);
        txStatisticsMultipleSupported.countNumberOfRequestsCompleted(1);
    } else {
        int status = 0;
        op->completeRequest(request, status);
        if (shouldCheck(status)) {
            throw KivpException(CLAZZ, __LINE__, 0);
        }
        if (status == 0) {
            txStatistics.countNumberOfRequestsCompleted(1);
            txStatisticsMultipleSupported.countNumberOfRequestsCompleted(1);
        }
    }
    if (!op->isFinSent() && request->hasFlags(msg::KivpRequestMessage::FLAGS_FIN_)) {
        op->onFinSent(request);
        _LUZOLogDebug(CLAZZ, 0, __LINE__, "complete_req FIN sent.");
    }
}

void KivpSessionHandler::failRequest(msg::KivpRequestMessage* request) {
    if (request == nullptr || !negotiated || !_isAliveForMessaging()) {
        return;
    }
    _LUZOLogTrace(CLAZZ, 0, __LINE__, "_retainOperationHandler");
    Retained op(_retainOperationHandler(request->getOperationSequence(), true, true));
    if (!op->isNegotiated()) {
        if (op->getSequence() != 0) {
            op->onFail(request, PHASE_);
            op->onFailed(request, PHASE_);
        }
        return;
    }
    if (op->isSessionLevel()) {
        txStatistics.countNumberOfRequestsFailed(1);
        txStatisticsMultipleSupported.countNumberOfRequestsFailed(1);
        return;
    }
    int status = 0;
    op->failRequest(request, status);
    if (shouldCheck(status)) {
        throw KivpException(CLAZZ, __LINE__, 0);
    }
    if (status == 0) {
        txStatistics.countNumberOfRequestsFailed(1);
        txStatisticsMultipleSupported.countNumberOfRequestsFailed(1);
    }
}

void KivpSessionHandler::completeResponse(msg::KivpResponseMessage* response) {
    if (response == nullptr) {
        return;
    }
    if (!negotiated) {
        // The counter advances after the step, also when the step ends the negotiation.
        struct CountOnExit {
            KivpSessionHandler& h;
            ~CountOnExit() { h.negotiationMessageCount++; }
        } count {*this};
        if (isServingSide && response->hasFlags(msg::KivpResponseMessage::FLAGS_NEG_)) {
            _completeResponseOnNegotiation(response);
        }
        return;
    }
    txStatistics.countNumberOfResponsesCompleted(1);
    txStatisticsMultipleSupported.countNumberOfResponsesCompleted(1);
    if (!_isAliveForMessaging()) {
        return;
    }
    Retained op(_retainOperationHandler(response->getOperationSequence(), false, true));
    if (!op) {
        return;
    }
    if (!op->isNegotiated()) {
        if (op->getSequence() != 0) {
            op->onComplete(response, PHASE_);
            op->onCompleted(response, PHASE_);
        }
        return;
    }
    if (op->isFinReceived() && !op->isFinRespSent() && response->hasFlags(msg::KivpResponseMessage::FLAGS_ACK_)) {
        op->onFinRespSent(response);
        _LUZOLogDebug(CLAZZ, 0, __LINE__, "complete_resp FIN response sent.");
        KivpSessionOperationManager::operationHandlerOnGracefulFinished(op.get());
    }
}

void KivpSessionHandler::failResponse(msg::KivpResponseMessage* response) {
    if (response == nullptr || !negotiated || !_isAliveForMessaging()) {
        return;
    }
    Retained op(_retainOperationHandler(response->getOperationSequence(), false, true));
    if (!op) {
        return;
    }
    if (!op->isNegotiated()) {
        if (op->getSequence() != 0) {
            op->onFail(response, PHASE_);
            op->onFailed(response, PHASE_);
        }
        return;
    }
    txStatistics.countNumberOfResponsesFailed(1);
    txStatisticsMultipleSupported.countNumberOfResponsesFailed(1);
}

void KivpSessionHandler::notifyRequest(msg::KivpRequestMessage* request) {
    if (request == nullptr) {
        return;
    }
    const TurnAfter turn(senderTurns_);
    rxStatistics.countNumberOfRequestsNotifying(1);
    rxStatisticsMultipleSupported.countNumberOfRequestsNotifying(1);
    if (!negotiated) {
        if (isServingSide) {
            _notifyRequestOnNegotiation(request);
        }
        return;
    }
    if (!_isAliveForMessaging()) {
        return;
    }
    Retained op(_retainOperationHandler(request->getOperationSequence(), false, true));
    try {
        const uint16_t indicator = request->getOperationIndicatorSequence();
        if (op && (indicator == 0 || op->canJoin(indicator))) {
            if (op->isNegotiated()) {
                if (!op->isSessionLevel()) {
                    int status = 0;
                    op->notifyRequest(request, status);
                    if (shouldCheck(status)) {
                        throw KivpException(CLAZZ, __LINE__, 0);
                    }
                }
                rxStatistics.countNumberOfRequestsCompleted(1);
                rxStatisticsMultipleSupported.countNumberOfRequestsCompleted(1);
                if (!op->isFinReceived() && request->hasFlags(msg::KivpRequestMessage::FLAGS_FIN_)) {
                    op->onNotifyFinReceived(request);
                    _LUZOLogDebug(CLAZZ, 0, __LINE__, "notify_req_msg FIN received.");
                }
            } else {
                op->onNotify(request, PHASE_);
                rxStatistics.countNumberOfRequestsCompleted(1);
                rxStatisticsMultipleSupported.countNumberOfRequestsCompleted(1);
                op->onNotified(request, PHASE_);
            }
        } else if (request->hasOperationIndicator() && generalHandler != nullptr && !noFurtherOperations_) {
            generalHandler->onNotify(request, PHASE_);
            generalHandler->onNotified(request, PHASE_);
        }
    } catch (...) {
        _messageEventListenerOnNotified(request);
        throw;
    }
    _messageEventListenerOnNotified(request);
}

void KivpSessionHandler::notifyResponse(msg::KivpResponseMessage* response) {
    if (response == nullptr) {
        return;
    }
    const TurnAfter turn(senderTurns_);
    if (!negotiated) {
        if (!isServingSide) {
            _notifyResponseOnNegotiation(response);
        }
        return;
    }
    if (!_isAliveForMessaging()) {
        return;
    }
    Retained op(_retainOperationHandler(response->getOperationSequence(), false, true));
    if (!op) {
        return;
    }
    try {
        if (op->isNegotiated()) {
            if (!op->isFinRespReceived() && response->hasFlags(msg::KivpResponseMessage::FLAGS_ACK_)) {
                op->onNotifyFinRespReceived(response);
                _LUZOLogDebug(CLAZZ, 0, __LINE__, "notify_resp_msg FIN response received.");
                KivpSessionOperationManager::operationHandlerOnGracefulFinished(op.get());
            }
        } else {
            op->onNotify(response, PHASE_);
            rxStatistics.countNumberOfResponsesCompleted(1);
            rxStatisticsMultipleSupported.countNumberOfResponsesCompleted(1);
            op->onNotified(response, PHASE_);
        }
    } catch (...) {
        _messageEventListenerOnNotified(response);
        throw;
    }
    _messageEventListenerOnNotified(response);
}

// Operation handlers.

void KivpSessionHandler::validateOperationHandler(Operation* operation) {
    operationManager->validateOperationHandlerEstablished(operation);
}

Operation* KivpSessionHandler::waitForNextOperation() { return operationManager->waitForNextOperation(); }

void KivpSessionHandler::unloadOperationHandler(Operation* operation) {
    operationManager->unloadOperationHandler(operation);
    senderTurns_.ring();
}

void KivpSessionHandler::setStringConverter(::_kiv::driver::KivdStringConverter* converter) {
    operationManager->setStringConverter(converter);
}

void KivpSessionHandler::_loadOperationHandler(Operation* operation) {
    if (!isCompleted() && !aborted) {
        operationManager->loadOperationHandlerNegotiating(operation);
        senderTurns_.ring();
        return;
    }
    throw KivpException(CLAZZ, __LINE__, negotiationFailureReason != 0 ? negotiationFailureReason : abortReason);
}

void KivpSessionHandler::noFurtherOperations() {
    if (!noFurtherOperations_) {
        _LUZOLogDebug(CLAZZ, 0, __LINE__, "no_further_op ...");
    }
    // The general handler itself stays until the session goes: the session's sending and
    // receiving threads may be in it right now. The mark alone keeps new operations out.
    noFurtherOperations_ = true;
    // A sender that waits only for this mark ends now, not at the end of its idle step.
    senderTurns_.ring();
}

void KivpSessionHandler::waitForOperationTerminated(Operation* operation) {
    if (operation == nullptr) {
        throw lr::LuzoNullPointerException(CLAZZ, __LINE__);
    }
    long long sleep = 0;
    for (;;) {
        if ((!operation->isSessionLevel() && !operation->isDriverLoaded()) || operation->isFinished() || aborted) {
            return;
        }
        KivpSessionClock::sleepMicroseconds(sleep);
        sleep = sleep == 0 ? 1000 : (sleep >= 64000 ? 64000 : sleep * 2);
    }
}

// State.

bool KivpSessionHandler::isCompleted() {
    if (!noFurtherOperations_) {
        return false;
    }
    Retained op(operationManager->getFinalOperationHandler());
    if (!op) {
        return true;
    }
    return op->isFinRespReceived() && op->isFinRespSent();
}

bool KivpSessionHandler::isFinished(bool force) {
    if (isCompleted()) {
        return true;
    }
    if (!aborted) {
        return false;
    }
    if (force) {
        return true;
    }
    {
        std::lock_guard<std::mutex> lock(stateMutex);
        if (pendingNopMessage != nullptr) {
            return false;
        }
    }
    int status = 0;
    const bool answer = operationManager->isNotAnyMoreRequestesPerformed(status);
    if (!shouldCheck(status)) {
        return answer;
    }
    return status == KFMP_SESS_DRIVER_NO_OPERATION_ || status == KFMP_SESS_DRIVER_NOT_LOADED_;
}

bool KivpSessionHandler::isAwaitingPeerFinish() {
    if (aborted) {
        return false;
    }
    Retained op(operationManager->getFinalOperationHandler());
    return op && !op->isFinRespReceived();
}

bool KivpSessionHandler::canAcceptFurtherOperation() { return !isCompleted() && !aborted; }

void KivpSessionHandler::_abort(uint16_t reason) {
    std::lock_guard<std::mutex> lock(stateMutex);
    if (reason != 0 && !aborted) {
        abortReason = reason;
        aborted = true;
        _LUZOLogDebug(CLAZZ, 0, __LINE__, "abort done %u", reason);
    }
    senderTurns_.ring();
}

// The sending side.

uint16_t KivpSessionHandler::nextMessage(const msg::KivpMessageSlots& slots, bool* finalizing) {
    // A turn rung from here on ends the wait after this look.
    senderSeen_.store(senderTurns_.seen());
    uint16_t count = 0;
    if (!negotiated) {
        // The side's negotiation message; the negotiation steps fill it.
        if (isServingSide && slots.response != nullptr) {
            std::unique_ptr<msg::KivpResponseMessage> message(
                msg::KivpResponseMessage::createInstance(msg::KivpMessageHeader::createInstance(true)));
            _prepareResponseOnNegotiation(message.get());
            *slots.response = message.release();
            return 1;
        }
        if (!isServingSide && slots.request != nullptr) {
            std::unique_ptr<msg::KivpRequestMessage> message(msg::KivpRequestMessage::createInstance(true));
            _prepareRequestOnNegotiation(message.get());
            *slots.request = message.release();
            return 1;
        }
    }
    if (!established) {
        return 0;
    }
    Retained negotiating(slots.request != nullptr && slots.response != nullptr
                             ? operationManager->getOperationHandlerNegotiating()
                             : nullptr);
    if (negotiating) {
        if (negotiating->isNextMessageRequired(PHASE_)) {
            if (isServingSide) {
                std::unique_ptr<msg::KivpResponseMessage> message(msg::KivpResponseMessage::createInstance(true));
                negotiating->onNextMessage(message.get(), PHASE_);
                *slots.response = message.release();
                _messageEventListenerOnNextMessage(*slots.response);
            } else {
                std::unique_ptr<msg::KivpRequestMessage> message(msg::KivpRequestMessage::createInstance(true));
                negotiating->onNextMessage(message.get(), PHASE_);
                *slots.request = message.release();
                _messageEventListenerOnNextMessage(*slots.request);
            }
            count++;
        }
    } else if (generalHandler != nullptr && !noFurtherOperations_) {
        if (generalHandler->isNextMessageRequired(PHASE_) && slots.request != nullptr && slots.response != nullptr) {
            msg::KivpMessage* placed = nullptr;
            if (isServingSide) {
                std::unique_ptr<msg::KivpResponseMessage> message(msg::KivpResponseMessage::createInstance(true));
                generalHandler->onNextMessage(message.get(), PHASE_);
                Operation* created = generalHandler->createOperationHandler();
                *slots.response = message.release();
                placed = *slots.response;
                _messageEventListenerOnNextMessage(placed);
                count++;
                _loadOperationHandler(created);
            } else {
                std::unique_ptr<msg::KivpRequestMessage> message(msg::KivpRequestMessage::createInstance(true));
                generalHandler->onNextMessage(message.get(), PHASE_);
                Operation* created = generalHandler->createOperationHandler();
                *slots.request = message.release();
                placed = *slots.request;
                _messageEventListenerOnNextMessage(placed);
                count++;
                _loadOperationHandler(created);
            }
        }
    } else {
        int status = 0;
        operationManager->nextMessage(slots, aborted, finalizing, status);
        if (slots.request != nullptr && *slots.request != nullptr) {
            count++;
            txStatistics.countNumberOfRequestsSending(1);
            txStatisticsMultipleSupported.countNumberOfRequestsSending(1);
        }
        if (slots.response != nullptr && *slots.response != nullptr) {
            count++;
            txStatistics.countNumberOfResponsesSending(1);
            txStatisticsMultipleSupported.countNumberOfResponsesSending(1);
        }
        if (slots.fileRequest != nullptr && *slots.fileRequest != nullptr) {
            count++;
            txStatistics.countNumberOfFileRequestsSending(1);
            txStatisticsMultipleSupported.countNumberOfFileRequestsSending(
                (*slots.fileRequest)->getNumberOfFileRequests());
        }
        if (slots.dataChunk != nullptr && *slots.dataChunk != nullptr) {
            count++;
            txStatistics.countNumberOfDataChunksSending(1);
            txStatisticsMultipleSupported.countNumberOfDataChunksSending(
                (*slots.dataChunk)->getNumberOfDataChunkSlices());
        }
        if (slots.textBlock != nullptr && *slots.textBlock != nullptr) {
            count++;
            txStatistics.countNumberOfTextBlocksSending(1);
            txStatisticsMultipleSupported.countNumberOfTextBlocksSending((*slots.textBlock)->getNumberOfTextBlocks());
        }
        if (slots.fileResponse != nullptr && *slots.fileResponse != nullptr) {
            count++;
            txStatistics.countNumberOfFileResponsesSending(1);
            txStatisticsMultipleSupported.countNumberOfFileResponsesSending(
                (*slots.fileResponse)->getNumberOfFileResponses());
        }
    }
    _nextSessionMessage(slots.signal, slots.nop, count);
    return count;
}

void KivpSessionHandler::_nextSessionMessage(msg::KivpSignalMessage**, msg::KivpNopMessage** nop, uint16_t& count) {
    _nextNopMessage(nop, count);
}

void KivpSessionHandler::_nextNopMessage(msg::KivpNopMessage** nop, uint16_t& count) {
    if (nop == nullptr || *nop != nullptr) {
        return;
    }
    msg::KivpNopMessage* taken = nullptr;
    {
        // The receiver thread queues it; only one sender takes it.
        std::lock_guard<std::mutex> lock(stateMutex);
        taken = pendingNopMessage;
        pendingNopMessage = nullptr;
    }
    if (taken != nullptr) {
        *nop = taken;
        count++;
        _messageEventListenerOnNextMessage(taken);
    }
}

void KivpSessionHandler::_prepareNopMessage() {
    std::unique_ptr<msg::KivpNopMessage> nop(msg::KivpNopMessage::createInstance(false));
    std::lock_guard<std::mutex> lock(stateMutex);
    if (pendingNopMessage == nullptr) {
        pendingNopMessage = nop.release();
    }
}

void KivpSessionHandler::waitForNextMessage(int usecs) {
    const uint64_t seen = senderSeen_.load();
    // Once every operation has made its FIN, what is left comes from the session's own turns
    // (the peer's FIN, the end of operations), which the drivers' waits never hear of.
    if (!operationManager->isEveryFinRequested()) {
        int status = 0;
        operationManager->waitForNextMessage(usecs, status);
        if (!shouldCheck(status)) {
            return;
        }
    }
    senderTurns_.waitSince(seen, usecs, ::_kiv::transport::KivtTimeSource::current());
}

// Makes completeKind and failKind for FileRequest, DataChunk, FileResponse and TextBlock.
#define KIVP_SENT_(Kind, Type, Tolerated, Counted, itemCount)                                        \
    void KivpSessionHandler::complete##Kind(Type* message) {                                         \
        if (message == nullptr || !_isAliveForMessaging()) {                                         \
            return;                                                                                  \
        }                                                                                            \
        const int status = checkedCall(                                                              \
            [&](int& s) { operationManager->complete##Kind(message, s); }, Tolerated, __LINE__);           \
        if (status == 0 && Counted) {                                                                \
            txStatistics.countNumberOf##Kind##sCompleted(1);                                          \
            txStatisticsMultipleSupported.countNumberOf##Kind##sCompleted(itemCount);                 \
        }                                                                                            \
    }                                                                                                \
    void KivpSessionHandler::fail##Kind(Type* message) {                                             \
        if (message == nullptr || !_isAliveForMessaging()) {                                         \
            return;                                                                                  \
        }                                                                                            \
        const int status = checkedCall(                                                              \
            [&](int& s) { operationManager->fail##Kind(message, s); }, toleratedNoOperation, __LINE__);           \
        if (status == 0 && Counted) {                                                                \
            txStatistics.countNumberOf##Kind##sFailed(1);                                             \
            txStatisticsMultipleSupported.countNumberOf##Kind##sFailed(itemCount);                    \
        }                                                                                            \
    }


KIVP_SENT_(FileRequest, msg::KivpFileRequestMessage, toleratedNoOperation, true, message->getNumberOfFileRequests())
KIVP_SENT_(DataChunk, msg::KivpDataChunkMessage, toleratedNoOperation, true, message->getNumberOfDataChunkSlices())
KIVP_SENT_(FileResponse, msg::KivpFileResponseMessage, toleratedNoOperation, true, message->getNumberOfFileResponses())
KIVP_SENT_(TextBlock, msg::KivpTextBlockMessage, toleratedNoOperation, true, message->getNumberOfTextBlocks())
#undef KIVP_SENT_

void KivpSessionHandler::completeFileSyncRequest(msg::KivpFileSyncRequestMessage* message) {
    if (message == nullptr || !_isAliveForMessaging()) {
        return;
    }
    checkedCall([&](int& s) { operationManager->completeFileSyncRequest(message, s); }, toleratedNoOperation, __LINE__);
}

void KivpSessionHandler::failFileSyncRequest(msg::KivpFileSyncRequestMessage* message) {
    if (message == nullptr || !_isAliveForMessaging()) {
        return;
    }
    checkedCall([&](int& s) { operationManager->failFileSyncRequest(message, s); }, toleratedNoOperation, __LINE__);
}

void KivpSessionHandler::completeFileSyncResponse(msg::KivpFileSyncResponseMessage* message) {
    if (message == nullptr || !_isAliveForMessaging()) {
        return;
    }
    checkedCall([&](int& s) { operationManager->completeFileSyncResponse(message, s); }, toleratedNoOperation,
                __LINE__);
}

void KivpSessionHandler::failFileSyncResponse(msg::KivpFileSyncResponseMessage* message) {
    if (message == nullptr || !_isAliveForMessaging()) {
        return;
    }
    checkedCall([&](int& s) { operationManager->failFileSyncResponse(message, s); }, toleratedNoOperation, __LINE__);
}

void KivpSessionHandler::completeSignal(msg::KivpSignalMessage* signal) {
    if (signal == nullptr || !_isAliveForMessaging()) {
        return;
    }
    const uint16_t sequence = signal->getOperationSequence();
    const uint16_t reason = signal->getResetReason();
    if (sequence != 0) {
        _LUZOLogInfo(CLAZZ, 0, __LINE__,
                     "A signal message was sent to the remote host. The session will abort in a reason specified by "
                     "the message (reason=0x%04X, oseq=%u).",
                     reason, sequence);
    } else {
        _LUZOLogInfo(CLAZZ, 0, __LINE__,
                     "A signal message was sent to the remote host. The session will abort in a reason specified by "
                     "the message (reason=0x%04X).",
                     reason);
    }
    if (signal->hasReset() && reason == KivpSessionOperationManager::REASON_IDLING_TIMEOUT_) {
        operationManager->completeIdlingTimeoutSignal();
    }
    const int status =
        checkedCall([&](int& s) { operationManager->completeSignal(signal, s); }, toleratedNoOperationOrNotLoaded,
                    __LINE__);
    if (status == 0) {
        txStatistics.countNumberOfSignalsCompleted(1);
        txStatisticsMultipleSupported.countNumberOfSignalsCompleted(1);
    }
    if (sequence == 0) {
        _abort(reason);
    }
}

void KivpSessionHandler::failSignal(msg::KivpSignalMessage* signal) {
    if (signal == nullptr || !_isAliveForMessaging()) {
        return;
    }
    const int status =
        checkedCall([&](int& s) { operationManager->failSignal(signal, s); }, toleratedNoOperation, __LINE__);
    if (status == 0) {
        txStatistics.countNumberOfSignalsFailed(1);
        txStatisticsMultipleSupported.countNumberOfSignalsFailed(1);
    }
}

// Delivery of received messages.

#define KIVP_NOTIFIED_(Kind, Type, Counted, itemCount)                                        \
    void KivpSessionHandler::notify##Kind(Type* message) {                                    \
        if (message == nullptr || !_isAliveForMessaging()) {                                  \
            return;                                                                           \
        }                                                                                     \
        _LUZOLogTrace(CLAZZ, 0, __LINE__, "_retainOperationHandler");                        \
        Retained op(_retainOperationHandler(message->getOperationSequence(), true, true));    \
        try {                                                                                 \
            if (!op->isNegotiated()) {                                                        \
                throw KivpException(CLAZZ, __LINE__, 0);                                      \
            }                                                                                 \
            if (Counted) {                                                                    \
                rxStatistics.countNumberOf##Kind##sNotifying(1);                              \
                rxStatisticsMultipleSupported.countNumberOf##Kind##sNotifying(itemCount);     \
            }                                                                                 \
            int status = 0;                                                                   \
            op->notify##Kind(message, status);                                                \
            if (shouldCheck(status)) {                                                        \
                throw KivpException(CLAZZ, __LINE__, 0);                                      \
            }                                                                                 \
            if (status == 0 && Counted) {                                                     \
                rxStatistics.countNumberOf##Kind##sCompleted(1);                              \
                rxStatisticsMultipleSupported.countNumberOf##Kind##sCompleted(itemCount);     \
            }                                                                                 \
        } catch (...) {                                                                       \
            _messageEventListenerOnNotified(message);                                         \
            throw;                                                                            \
        }                                                                                     \
        _messageEventListenerOnNotified(message);                                             \
    }
KIVP_NOTIFIED_(FileRequest, msg::KivpFileRequestMessage, true, message->getNumberOfFileRequests())
KIVP_NOTIFIED_(DataChunk, msg::KivpDataChunkMessage, true, message->getNumberOfDataChunkSlices())
KIVP_NOTIFIED_(FileResponse, msg::KivpFileResponseMessage, true, message->getNumberOfFileResponses())
KIVP_NOTIFIED_(TextBlock, msg::KivpTextBlockMessage, true, message->getNumberOfTextBlocks())
#undef KIVP_NOTIFIED_

#define KIVP_NOTIFIED_SYNC_(Kind, Type)                                                       \
    void KivpSessionHandler::notify##Kind(Type* message) {                                    \
        if (message == nullptr || !_isAliveForMessaging()) {                                  \
            return;                                                                           \
        }                                                                                     \
        _LUZOLogTrace(CLAZZ, 0, __LINE__, "_retainOperationHandler");                        \
        Retained op(_retainOperationHandler(message->getOperationSequence(), true, true));    \
        try {                                                                                 \
            if (!op->isNegotiated()) {                                                        \
                throw KivpException(CLAZZ, __LINE__, 0);                                      \
            }                                                                                 \
            int status = 0;                                                                   \
            op->notify##Kind(message, status);                                                \
            if (shouldCheck(status)) {                                                        \
                throw KivpException(CLAZZ, __LINE__, 0);                                      \
            }                                                                                 \
        } catch (...) {                                                                       \
            _messageEventListenerOnNotified(message);                                         \
            throw;                                                                            \
        }                                                                                     \
        _messageEventListenerOnNotified(message);                                             \
    }
KIVP_NOTIFIED_SYNC_(FileSyncRequest, msg::KivpFileSyncRequestMessage)
KIVP_NOTIFIED_SYNC_(FileSyncResponse, msg::KivpFileSyncResponseMessage)
#undef KIVP_NOTIFIED_SYNC_

void KivpSessionHandler::notifySignal(msg::KivpSignalMessage* signal) {
    if (signal == nullptr) {
        return;
    }
    const TurnAfter turn(senderTurns_);
    rxStatistics.countNumberOfSignalsNotifying(1);
    rxStatisticsMultipleSupported.countNumberOfSignalsNotifying(1);
    if (!_isAliveForMessaging()) {
        rxStatistics.countNumberOfSignalsCompleted(1);
        rxStatisticsMultipleSupported.countNumberOfSignalsCompleted(1);
        return;
    }
    const uint16_t sequence = signal->getOperationSequence();
    const uint16_t reason = signal->getResetReason();
    _LUZOLogTrace(CLAZZ, 0, __LINE__, "_retainOperationHandler");
    {
        Retained op(_retainOperationHandler(sequence, false, true));
        if (op && !op->isNegotiated()) {
            op->onNotify(signal, PHASE_);
            rxStatistics.countNumberOfSignalsCompleted(1);
            rxStatisticsMultipleSupported.countNumberOfSignalsCompleted(1);
            op->onNotified(signal, PHASE_);
            _messageEventListenerOnNotified(signal);
            return;
        }
        if (sequence != 0) {
            _LUZOLogInfo(CLAZZ, 0, __LINE__,
                         "A signal message was received from the remote host. The session will abort in a reason "
                         "specified by the message (reason=0x%04X, oseq=%u).",
                         reason, sequence);
        } else {
            _LUZOLogInfo(CLAZZ, 0, __LINE__,
                         "A signal message was received from the remote host. The session will abort in a reason "
                         "specified by the message (reason=0x%04X).",
                         reason);
        }
        if (op) {
            int status = 0;
            op->notifySignal(signal, status);
            if (shouldCheck(status) && status != KFMP_SESS_DRIVER_NOT_LOADED_) {
                _messageEventListenerOnNotified(signal);
                throw KivpException(CLAZZ, __LINE__, 0);
            }
            if (status == 0) {
                rxStatistics.countNumberOfSignalsCompleted(1);
                rxStatisticsMultipleSupported.countNumberOfSignalsCompleted(1);
            }
        }
    }
    if (sequence == 0) {
        _prepareNopMessage();
        _abort(reason);
    }
    _messageEventListenerOnNotified(signal);
}

void KivpSessionHandler::notifyNop(msg::KivpNopMessage* nop) {
    if (nop == nullptr) {
        return;
    }
    const TurnAfter turn(senderTurns_);
    if (nop->hasFlags(msg::KivpNopMessage::FLAGS_PAUSE_)) {
        pauseHandler->pause(false);
    } else if (nop->hasFlags(msg::KivpNopMessage::FLAGS_UNPAUSE_)) {
        pauseHandler->unpause(false);
    } else {
        return;
    }
    _messageEventListenerOnNotified(nop);
}

void KivpSessionHandler::pause() { pauseHandler->pause(true); }

void KivpSessionHandler::unpause() { pauseHandler->unpause(true); }

msg::KivpNopMessage* KivpSessionHandler::transportSleeping(unsigned int timeout, KivpSessionSender* sender) {
    return pauseHandler->transportIdling(timeout, sender);
}

void KivpSessionHandler::noFurtherNotification() {
    if (!established) {
        return;
    }
    checkedCall([&](int& s) { operationManager->noFurtherNotification(s); }, toleratedNoOperation, __LINE__);
}

void KivpSessionHandler::noTransportWorkAnyMore(uint16_t reason) {
    _LUZOLogInfo(CLAZZ, 0, __LINE__,
                 "Failure in transport was detected.The session will abort in a reason (reason=0x%04X).", reason);
    int status = 0;
    operationManager->noTransportWorkAnyMore(status);
    if (shouldCheck(status) && status != KFMP_SESS_DRIVER_NO_OPERATION_ && status != KFMP_SESS_DRIVER_NOT_LOADED_) {
        _LUZOLogInfo(CLAZZ, 0, __LINE__, "Unexpected driver status on calling noTransportWorkAnyMore : %d", status);
    }
    _abort(reason);
}

// Events of the session's event thread.

void KivpSessionHandler::nextEvent(evt::KivpEvent** event) {
    if (event == nullptr) {
        throw lr::LuzoNullPointerException(CLAZZ, __LINE__);
    }
    checkedCall([&](int& s) { operationManager->nextEvent(event, s); }, toleratedNoOperationOrNotLoaded, __LINE__);
}

void KivpSessionHandler::completeEvent(evt::KivpEvent* event) {
    if (event == nullptr) {
        return;
    }
    checkedCall([&](int& s) { operationManager->completeEvent(event, s); }, toleratedNoOperation, __LINE__);
}

void KivpSessionHandler::failEvent(evt::KivpEvent* event) {
    if (event == nullptr) {
        return;
    }
    checkedCall([&](int& s) { operationManager->failEvent(event, s); }, toleratedNoOperation, __LINE__);
}

void KivpSessionHandler::notifyEvent(evt::KivpEvent* event) {
    if (event == nullptr) {
        return;
    }
    checkedCall([&](int& s) { operationManager->notifyEvent(event, s); }, toleratedNoOperationOrNotLoaded, __LINE__);
}

// Buffer-size limits (the operations ask for them too).

void KivpSessionHandler::queryMaxBufferSizeLimitParameters(bool& bonded, int& channels, bool& encrypted,
                                                           bool& compressed, unsigned int& limit) {
    if (channelBondingFilter != nullptr) {
        bonded = true;
        channelBondingFilter->queryMaxBufferSizeLimitParameters(channels, encrypted, compressed, limit);
    } else {
        KivpSessionChannel* channel = _checkPrimaryChannel();
        bonded = false;
        channels = 1;
        channel->queryMaxBufferSizeLimitParameters(encrypted, compressed, limit);
    }
    if (primaryChannel != nullptr && !primaryChannel->isSetup()) {
        encrypted = encryptionFilter != nullptr && decryptionFilter != nullptr;
        KivpSessionProperties* props = _checkProps();
        compressed = props->getCompressorAlgorithm() == msg::_struct::body::KivpStructCompressorExtensionBody::FLAG_ALG_DEFLATE_ &&
                     (props->isHeaderMessageCompression() || props->isContentMessageCompression());
    }
}

void KivpSessionHandler::setupMaxBufferSizeLimit() {
    if (channelBondingFilter != nullptr) {
        channelBondingFilter->setupMaxBufferSizeLimit();
        return;
    }
    _checkPrimaryChannel()->setupMaxBufferSizeLimit(0, true);
}

}  // namespace _kiv::proto
