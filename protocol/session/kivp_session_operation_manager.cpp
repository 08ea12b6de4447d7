#include "protocol/session/kivp_session_operation_manager.h"

#include <unistd.h>

#include <cerrno>
#include <exception>

#include "foundation/log/luzo_log.h"
#include "foundation/rt/exceptions.h"
#include "foundation/rt/luzo_system.h"
#include "protocol/messages/kivp_data_chunk_messages.h"
#include "protocol/messages/kivp_exception.h"
#include "protocol/messages/kivp_file_request_message.h"
#include "protocol/messages/kivp_file_response_messages.h"
#include "protocol/messages/kivp_file_sync_messages.h"
#include "protocol/messages/kivp_hello_message.h"
#include "protocol/messages/kivp_nop_message.h"
#include "protocol/messages/kivp_request_message.h"
#include "protocol/messages/kivp_text_block_messages.h"
#include "protocol/messages/kivp_welcome_message.h"
#include "protocol/session/evt/kivp_event.h"
#include "protocol/session/kivp_session_clock.h"
#include "protocol/session/kivp_session_handler.h"
#include "protocol/session/kivp_session_pause_handler.h"
#include "protocol/session/kivp_session_properties.h"
#include "protocol/session/kivp_string.h"
#include "protocol/session/records/kivd_string_converter.h"
#include "runtime/kiv_system.h"
#include "security/interaction/kivp_notification_events.h"
#include "security/interaction/listener/kivp_event_listeners.h"

namespace _kiv::proto {

namespace lr = ::luzo::_rt;
using namespace ::_kiv::proto::msg;
using ::_kiv::proto::evt::KivpEvent;
using ::_kiv::proto::interaction::KivpMessageEvent;
using ::_kiv::proto::interaction::KivpOperationEvent;

// The caller's out-slots of one nextMessage call, and how many of them the walk has filled.
struct KivpSessionOperationManager::Slots : KivpMessageSlots {
    uint32_t handedOut = 0;
};

namespace {

// Releases a retained operation when the call through it ends, also by an exception.
class Retained {
public:
    explicit Retained(KivpSessionOperationHandler* op) : op_(op) {}
    ~Retained() {
        if (op_ != nullptr) {
            op_->release();
        }
    }
    Retained(const Retained&) = delete;
    Retained& operator=(const Retained&) = delete;
    KivpSessionOperationHandler* get() const { return op_; }

private:
    KivpSessionOperationHandler* op_;
};

template <class T>
bool isEmptySlot(T** slot) {
    return slot != nullptr && *slot == nullptr;
}

template <class T>
T* filledSince(T** slot, T* before) {
    return slot != nullptr && *slot != nullptr && *slot != before ? *slot : nullptr;
}

template <class T>
void destroyInto(T*& scratch) {
    delete scratch;
    scratch = nullptr;
}

}  // namespace

KivpSessionOperationManager::KivpSessionOperationManager()
    : nextMessageCursor_(nextMessageRotation_.end()),
      waitCursor_(waitRotation_.end()),
      eventCursor_(eventRotation_.end()) {}

KivpSessionOperationManager::~KivpSessionOperationManager() {
    std::lock_guard<std::mutex> lock(mutex_);
    pendingSessionSignal_.reset();
    pendingSessionResponse_.reset();
    map_.clear();
    operations_.clear();
    nextMessageRotation_.clear();
    waitRotation_.clear();
    eventRotation_.clear();
    negotiating_ = nullptr;
    sessionHandler_ = nullptr;
    properties_ = nullptr;
    pauseHandler_ = nullptr;
    operationListener_ = nullptr;
    messageListener_ = nullptr;
    converter_ = nullptr;
}

void KivpSessionOperationManager::exportViaIPCIOFilter(::_kiv::ipc::KivInterProcessIOFilter*) {
    _LUZOLogUnexpected(CLAZZ, 0, __LINE__, "Internal error.");
    throw ::_kiv::ipc::KivInterProcessException(CLAZZ, __LINE__);
}

void KivpSessionOperationManager::importViaIPCIOFilter(::_kiv::ipc::KivInterProcessIOFilter*) {}

void KivpSessionOperationManager::init(KivpSessionProperties* properties, KivpSessionHandler* handler,
                                       KivpSessionPauseHandler* pauseHandler,
                                       ::_kiv::proto::interaction::listener::KivpOperationEventListener* operationListener,
                                       ::_kiv::proto::interaction::listener::KivpMessageEventListener* messageListener,
                                       bool noIdleTimeout) {
    if (properties == nullptr || handler == nullptr || pauseHandler == nullptr) {
        throw lr::LuzoNullPointerException(CLAZZ, __LINE__);
    }
    std::lock_guard<std::mutex> lock(mutex_);
    if (properties_ != nullptr || sessionHandler_ != nullptr || pauseHandler_ != nullptr) {
        throw lr::LuzoIllegalStateException(CLAZZ, __LINE__, "The operation manager is already initialized.");
    }
    if (!noIdleTimeout) {
        idleReference_ = KivpSessionClock::nowOrThrow(CLAZZ, __LINE__);
        idleTimeout_ = properties->getIdleTimeout();
        idleTimeoutMicroseconds_ = static_cast<long long>(idleTimeout_) * 1000000LL;
    }
    properties_ = properties;
    sessionHandler_ = handler;
    pauseHandler_ = pauseHandler;
    operationListener_ = operationListener;
    messageListener_ = messageListener;
}

void KivpSessionOperationManager::setStringConverter(::_kiv::driver::KivdStringConverter* converter) {
    std::lock_guard<std::mutex> lock(mutex_);
    converter_ = converter;
}

KivpSessionProperties* KivpSessionOperationManager::_checkProps() const {
    if (properties_ == nullptr) {
        throw lr::LuzoIllegalStateException(CLAZZ, __LINE__, "Session properties are not set.");
    }
    return properties_;
}

KivpSessionPauseHandler* KivpSessionOperationManager::_checkPauseHandler() const {
    if (pauseHandler_ == nullptr) {
        throw lr::LuzoIllegalStateException(CLAZZ, __LINE__, "A pause handler is not set.");
    }
    return pauseHandler_;
}

KivpSessionHandler* KivpSessionOperationManager::_checkSessHandler() const {
    if (sessionHandler_ == nullptr) {
        throw lr::LuzoIllegalStateException(CLAZZ, __LINE__, "A session handler is not set.");
    }
    return sessionHandler_;
}

::_kiv::driver::KivdStringConverter* KivpSessionOperationManager::_checkSconv() const {
    if (converter_ == nullptr) {
        throw lr::LuzoIllegalStateException(CLAZZ, __LINE__, "A string converter is not set.");
    }
    return converter_;
}

void KivpSessionOperationManager::_logRegistry(int line, const char* format, Operation* op) {
    _LUZOLogDebug(CLAZZ, 0, line, format, op->getSequence(), op->getType(), map_.size(), operations_.size(),
                  nextMessageRotation_.size(), waitRotation_.size(), eventRotation_.size(),
                  static_cast<void*>(negotiating_));
}

// Registry.

void KivpSessionOperationManager::loadOperationHandlerNegotiating(Operation* op) {
    if (op == nullptr) {
        throw lr::LuzoNullPointerException(CLAZZ, __LINE__);
    }
    std::unique_lock<std::mutex> lock(mutex_);
    if (idleTimeoutDetected_) {
        throw lr::LuzoIllegalStateException(CLAZZ, __LINE__, "The session has met its idling timeout.");
    }
    uint32_t sleep = 0;
    while (negotiating_ != nullptr) {
        if (sleep == 0) {
            sleep = 1;
            continue;
        }
        KivpSessionClock::waitFor(operationSignal_, lock, static_cast<long long>(sleep) * 1000);
        if (sleep < 64) {
            sleep *= 2;
        }
    }
    if (map_.empty() && _checkProps()->requirePauseOutOfOperation() && _checkPauseHandler()->isPausingByLocal()) {
        pauseHandler_->unpause(true);
    }
    negotiating_ = op;
    _logRegistry(__LINE__,
                 "load_op_handler_negotiating loaded (opseq=%u, optype=%02X, opreg[map=%zu, lists=%zu[%zu, %zu, "
                 "%zu], neg=%p]).",
                 op);
    if (operationListener_ != nullptr) {
        KivpOperationEvent event;
        event.setSequence(op->getSequence());
        event.setType(op->getType());
        operationListener_->onNegotiating(event);
    }
}

KivpSessionOperationManager::Operation* KivpSessionOperationManager::getOperationHandlerNegotiating() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (negotiating_ == nullptr || !negotiating_->retain()) {
        return nullptr;
    }
    return negotiating_;
}

bool KivpSessionOperationManager::hasOperationHandlerNegotiating() {
    std::lock_guard<std::mutex> lock(mutex_);
    return negotiating_ != nullptr;
}

void KivpSessionOperationManager::validateOperationHandlerEstablished(Operation* op) {
    if (op == nullptr) {
        throw lr::LuzoNullPointerException(CLAZZ, __LINE__);
    }
    std::lock_guard<std::mutex> lock(mutex_);
    _registerOperation(op);
}

void KivpSessionOperationManager::_registerOperation(Operation* op) {
    if (negotiating_ == nullptr || negotiating_ != op) {
        throw lr::LuzoIllegalStateException(CLAZZ, __LINE__, "The operation is not the negotiating one.");
    }
    map_.emplace(op->getSequence(), op);
    operations_.push_front(op);
    nextMessageRotation_.push_front(op);
    nextMessageCursor_ = nextMessageRotation_.begin();
    waitRotation_.push_front(op);
    waitCursor_ = waitRotation_.begin();
    eventRotation_.push_front(op);
    eventCursor_ = eventRotation_.begin();
    KivpOperationEvent event;
    event.setSequence(op->getSequence());
    event.setType(op->getType());
    if (operationListener_ != nullptr) {
        operationListener_->onNegotiated(event);
    }
    negotiating_ = nullptr;
    _logRegistry(__LINE__, "reg_op loaded (opseq=%u, optype=%02X, opreg[map=%zu, lists=%zu[%zu, %zu, %zu], neg=%p]).",
                 op);
    if (operationListener_ != nullptr) {
        operationListener_->onLoaded(event);
    }
    _updateMaxBufferSizeLimitManaged();
}

void KivpSessionOperationManager::unloadOperationHandler(Operation* op) {
    if (op == nullptr) {
        throw lr::LuzoNullPointerException(CLAZZ, __LINE__);
    }
    {
        std::lock_guard<std::mutex> lock(mutex_);
        _checkProps();
        _LUZOVLogDebug(CLAZZ, 0, __LINE__, "call _findOperation : %u", op->getSequence());
        if (!_hasOperation(op, true)) {
            return;
        }
    }
    op->waitForUnloading();
    if (op->isDriverLoaded() || op->getDriverHandle() != nullptr) {
        op->unloadDriver();
    }
    std::lock_guard<std::mutex> lock(mutex_);
    _unregisterOperation(op);
}

void KivpSessionOperationManager::_unregisterOperation(Operation* op) {
    const bool last = op->isLastSequence();
    const bool wasNegotiating = negotiating_ == op;
    if (wasNegotiating) {
        negotiating_ = nullptr;
    } else {
        auto found = map_.find(op->getSequence());
        if (found != map_.end() && found->second == op) {
            map_.erase(found);
        }
        operations_.remove(op);
        nextMessageRotation_.remove(op);
        waitRotation_.remove(op);
        eventRotation_.remove(op);
        nextMessageCursor_ = nextMessageRotation_.begin();
        waitCursor_ = waitRotation_.begin();
        eventCursor_ = eventRotation_.begin();
    }
    _logRegistry(__LINE__,
                 "unreg_op unloaded (opseq=%u, optype=%02X, opreg[map=%zu, lists=%zu[%zu, %zu, %zu], neg=%p]).", op);
    if (operationListener_ != nullptr) {
        KivpOperationEvent event;
        event.setSequence(op->getSequence());
        event.setType(op->getType());
        if (wasNegotiating) {
            event.setReason(op->getNegotiationFailureReason());
            operationListener_->onNegotiationFailed(event);
        } else {
            event.setReason(op->getAbortReason());
            operationListener_->onUnloaded(event);
        }
    }
    struct timeval now {};
    if (KivpSessionClock::now(&now) != 0) {
        _LUZOLogInfo(CLAZZ, 0, __LINE__,
                     "Updating timestamp when operation handler is unloaded was failed. It would affects detection of "
                     "operation idling timeout.");
    } else {
        idleReference_ = now;
    }
    if (map_.empty() && negotiating_ == nullptr && properties_->requirePauseOutOfOperation() &&
        pauseHandler_ != nullptr && !pauseHandler_->isPausingByLocal() && !last) {
        pauseHandler_->pause(true);
    }
    _updateMaxBufferSizeLimitManaged();
    operationSignal_.notify_all();
}

KivpSessionOperationManager::Operation* KivpSessionOperationManager::retainOperationHandler(uint16_t sequence,
                                                                                            bool mustExist,
                                                                                            bool acceptNegotiating) {
    std::lock_guard<std::mutex> lock(mutex_);
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "call _findOperation : %u", sequence);
    return _findOperation(sequence, mustExist, acceptNegotiating);
}

KivpSessionOperationManager::Operation* KivpSessionOperationManager::_findOperation(uint16_t sequence, bool mustExist,
                                                                                    bool acceptNegotiating) {
    Operation* op = nullptr;
    auto found = map_.find(sequence);
    if (found != map_.end()) {
        if (found->second == nullptr) {
            throw lr::LuzoIllegalStateException(CLAZZ, __LINE__, "A registered operation is missing.");
        }
        op = found->second;
    } else if (acceptNegotiating && negotiating_ != nullptr && (sequence == 0 || negotiating_->canJoin(sequence))) {
        op = negotiating_;
    }
    if (op == nullptr) {
        _LUZOLogDebug(CLAZZ, 0, __LINE__, "find_op skipped [not_found, %u, %p, %d, %d].", sequence,
                      static_cast<void*>(negotiating_), acceptNegotiating ? 1 : 0, mustExist ? 1 : 0);
        if (mustExist) {
            throw lr::LuzoIllegalStateException(CLAZZ, __LINE__, "No operation has the sequence.");
        }
        return nullptr;
    }
    if (!op->retain()) {
        _LUZOLogDebug(CLAZZ, 0, __LINE__, "find_op skipped [retain_failed].");
        return nullptr;
    }
    return op;
}

bool KivpSessionOperationManager::_hasOperation(Operation* op, bool acceptNegotiating) {
    if (op == nullptr) {
        return false;
    }
    auto found = map_.find(op->getSequence());
    if (found != map_.end()) {
        return found->second == op;
    }
    if (acceptNegotiating && negotiating_ != nullptr && negotiating_->canJoin(op->getSequence())) {
        return negotiating_ == op;
    }
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "has_op skipped [not_found, %u, %p, %d].", op->getSequence(),
                  static_cast<void*>(negotiating_), acceptNegotiating ? 1 : 0);
    throw lr::LuzoIllegalStateException(CLAZZ, __LINE__, "The operation is not registered.");
}

void KivpSessionOperationManager::operationHandlerOnGracefulFinished(Operation* op) {
    if (op == nullptr) {
        throw lr::LuzoNullPointerException(CLAZZ, __LINE__);
    }
    if (op->isFinRespSent() && op->isFinRespReceived() && !op->isSessionLevel()) {
        int status = KFMP_SESS_DRIVER_NO_OPERATION_;
        op->noFurtherNotification(status);
        if (shouldCheckStatus(status)) {
            throw KivpException(CLAZZ, __LINE__, static_cast<uint16_t>(0));
        }
    }
}

bool KivpSessionOperationManager::isEveryFinRequested() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (operations_.empty()) {
        return false;
    }
    for (const Operation* op : operations_) {
        if (!op->isFinRequested()) {
            return false;
        }
    }
    return true;
}

KivpSessionOperationManager::Operation* KivpSessionOperationManager::getFinalOperationHandler() {
    std::lock_guard<std::mutex> lock(mutex_);
    for (Operation* op : operations_) {
        if ((op->getSequence() == 0 || op->isSessionLevel()) && op->retain()) {
            return op;
        }
    }
    return nullptr;
}

bool KivpSessionOperationManager::hasNoAnyOperationHandlers() {
    std::lock_guard<std::mutex> lock(mutex_);
    return map_.empty() && negotiating_ == nullptr;
}

bool KivpSessionOperationManager::hasWorkingOperationHandlers() {
    std::lock_guard<std::mutex> lock(mutex_);
    return !map_.empty();
}

bool KivpSessionOperationManager::updateOperationHandlerOnStarted() {
    std::lock_guard<std::mutex> lock(mutex_);
    bool started = false;
    for (Operation* op : operations_) {
        if (!op->isSessionLevel() && !op->isStarted() && op->isDriverLoaded()) {
            op->onStarted();
            started = true;
        }
    }
    return started;
}

// Rotations.

KivpSessionOperationManager::Operation* KivpSessionOperationManager::_nextRotation(Rotation& rotation,
                                                                                   Rotation::iterator& cursor,
                                                                                   Operation* start) {
    if (rotation.empty()) {
        return nullptr;
    }
    if (cursor == rotation.end()) {
        cursor = rotation.begin();
    }
    Operation* op = *cursor;
    if (op == nullptr) {
        throw lr::LuzoIllegalStateException(CLAZZ, __LINE__, "A rotation holds no operation.");
    }
    if (op == start) {
        return nullptr;
    }
    ++cursor;
    return op->retain() ? op : nullptr;
}

void KivpSessionOperationManager::_reportNextMessage(KivpMessage* message) {
    if (message != nullptr && messageListener_ != nullptr) {
        KivpMessageEvent event;
        event.setMessage(message);
        messageListener_->onNextMessage(event);
    }
}

void KivpSessionOperationManager::_nextSessionMessage(Slots& slots) {
    KivpSignalMessage* signal = nullptr;
    KivpNopMessage* nop = nullptr;
    KivpResponseMessage* response = nullptr;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (isEmptySlot(slots.signal) && pendingSessionSignal_) {
            signal = pendingSessionSignal_.release();
            *slots.signal = signal;
        }
        if (isEmptySlot(slots.nop) && pauseHandler_ != nullptr) {
            nop = pauseHandler_->takeNextMessage();
            *slots.nop = nop;
        }
        if (isEmptySlot(slots.response) && pendingSessionResponse_) {
            response = pendingSessionResponse_.release();
            *slots.response = response;
        }
    }
    for (KivpMessage* message : {static_cast<KivpMessage*>(signal), static_cast<KivpMessage*>(nop),
                                 static_cast<KivpMessage*>(response)}) {
        if (message != nullptr) {
            slots.handedOut++;
            _reportNextMessage(message);
        }
    }
}

void KivpSessionOperationManager::_onFinalize(Operation* op, Slots& slots, bool aborting, bool* sessionEnding) {
    if (aborting) {
        return;
    }
    if (op->getSequence() == 0 || op->isSessionLevel()) {
        if (sessionEnding != nullptr) {
            *sessionEnding = true;
        }
        slots.handedOut++;
    }
    if (isEmptySlot(slots.request) && !op->isFinRequested()) {
        std::unique_ptr<KivpRequestMessage> request(KivpRequestMessage::createInstance(true));
        request->setFlags(KivpRequestMessage::FLAGS_FIN_);
        op->onFinRequest(request.get());
        *slots.request = request.release();
        op->onFinRequested(*slots.request);
        slots.handedOut++;
        _LUZOLogDebug(CLAZZ, 0, __LINE__, "on_finalize done (req=%p, FIN).", static_cast<void*>(*slots.request));
    } else if (op->isFinReceived() && isEmptySlot(slots.response) && !op->isFinRespRequested()) {
        std::unique_ptr<KivpResponseMessage> response(KivpResponseMessage::createInstance(true));
        response->setFlags(KivpResponseMessage::FLAGS_ACK_);
        op->onFinRespRequest(response.get());
        *slots.response = response.release();
        op->onFinRespRequested(*slots.response);
        slots.handedOut++;
        _LUZOLogDebug(CLAZZ, 0, __LINE__, "on_finalize done (resp=%p, FIN).", static_cast<void*>(*slots.response));
    }
}

bool KivpSessionOperationManager::_nextMessage(Operation* op, Slots& slots, bool aborting, bool* sessionEnding,
                                               int& status) {
    const uint32_t handedBefore = slots.handedOut;
    if (op->isSessionLevel()) {
        _nextSessionMessage(slots);
        _onFinalize(op, slots, aborting, sessionEnding);
        return slots.handedOut != handedBefore;
    }
    if (!op->isStarted()) {
        bool started = false;
        if (op->isDriverLoaded()) {
            op->onStarted();
            started = true;
        }
        _nextSessionMessage(slots);
        return started || slots.handedOut != handedBefore;
    }
    if (op->isAbortRequested()) {
        if (isEmptySlot(slots.signal) && op->nextSignalMessage(slots.signal)) {
            op->applySequence(*slots.signal);
            slots.handedOut++;
        }
        if (op->isAborted()) {
            _onFinalize(op, slots, aborting, sessionEnding);
        }
        return slots.handedOut != handedBefore;
    }
    const bool noMoreRequests = op->isNotAnyMoreRequestesPerformed(status);
    if (shouldCheckStatus(status)) {
        throw lr::LuzoException(CLAZZ, __LINE__, "Asking an operation for further requests was failed.");
    }
    if (noMoreRequests) {
        _nextSessionMessage(slots);
        _onFinalize(op, slots, aborting, sessionEnding);
        return slots.handedOut != handedBefore;
    }

    KivpRequestMessage* const request0 = slots.request != nullptr ? *slots.request : nullptr;
    KivpResponseMessage* const response0 = slots.response != nullptr ? *slots.response : nullptr;
    KivpFileRequestMessage* const fileRequest0 = slots.fileRequest != nullptr ? *slots.fileRequest : nullptr;
    KivpDataChunkMessage* const dataChunk0 = slots.dataChunk != nullptr ? *slots.dataChunk : nullptr;
    KivpFileResponseMessage* const fileResponse0 = slots.fileResponse != nullptr ? *slots.fileResponse : nullptr;
    KivpFileSyncRequestMessage* const fileSyncRequest0 =
        slots.fileSyncRequest != nullptr ? *slots.fileSyncRequest : nullptr;
    KivpFileSyncResponseMessage* const fileSyncResponse0 =
        slots.fileSyncResponse != nullptr ? *slots.fileSyncResponse : nullptr;
    KivpTextBlockMessage* const textBlock0 = slots.textBlock != nullptr ? *slots.textBlock : nullptr;
    KivpSignalMessage* const signal0 = slots.signal != nullptr ? *slots.signal : nullptr;

    if (aborting) {
        // Only the driver's Signal may still go; whatever else it makes is dropped unsent.
        KivpRequestMessage* request = nullptr;
        KivpResponseMessage* response = nullptr;
        KivpFileRequestMessage* fileRequest = nullptr;
        KivpDataChunkMessage* dataChunk = nullptr;
        KivpFileResponseMessage* fileResponse = nullptr;
        KivpFileSyncRequestMessage* fileSyncRequest = nullptr;
        KivpFileSyncResponseMessage* fileSyncResponse = nullptr;
        KivpTextBlockMessage* textBlock = nullptr;
        op->nextMessage({.request = &request,
                         .response = &response,
                         .fileRequest = &fileRequest,
                         .dataChunk = &dataChunk,
                         .fileResponse = &fileResponse,
                         .fileSyncRequest = &fileSyncRequest,
                         .fileSyncResponse = &fileSyncResponse,
                         .textBlock = &textBlock,
                         .signal = slots.signal},
                        status);
        destroyInto(request);
        destroyInto(response);
        destroyInto(fileRequest);
        destroyInto(dataChunk);
        destroyInto(fileResponse);
        destroyInto(fileSyncRequest);
        destroyInto(fileSyncResponse);
        destroyInto(textBlock);
    } else {
        op->nextMessage(slots, status);
    }
    if (shouldCheckStatus(status)) {
        throw KivpException(CLAZZ, __LINE__, static_cast<uint16_t>(0));
    }
    _nextSessionMessage(slots);

    // Sequenced and reported in this order, the signal last.
    KivpMessage* const filled[] = {
        filledSince(slots.request, request0),         filledSince(slots.response, response0),
        filledSince(slots.fileRequest, fileRequest0), filledSince(slots.dataChunk, dataChunk0),
        filledSince(slots.textBlock, textBlock0),     filledSince(slots.fileResponse, fileResponse0),
        filledSince(slots.fileSyncRequest, fileSyncRequest0), filledSince(slots.fileSyncResponse, fileSyncResponse0),
    };
    for (KivpMessage* message : filled) {
        if (message != nullptr) {
            op->applySequence(message);
            slots.handedOut++;
            _reportNextMessage(message);
        }
    }
    if (KivpSignalMessage* signal = filledSince(slots.signal, signal0)) {
        op->applySequence(signal);
        slots.handedOut++;
        _reportNextMessage(signal);
        if (sessionEnding != nullptr && (op->getSequence() == 0 || _isSessionLevelReason(signal->getResetReason()))) {
            *sessionEnding = true;
        }
    }
    return slots.handedOut != handedBefore;
}

void KivpSessionOperationManager::nextMessage(const KivpMessageSlots& out, bool aborting, bool* sessionEnding,
                                              int& status) {
    status = KFMP_SESS_DRIVER_NO_OPERATION_;
    Slots slots {out};
    Operation* firstOp = nullptr;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        firstOp = _nextRotation(nextMessageRotation_, nextMessageCursor_, nullptr);
    }
    if (firstOp == nullptr) {
        _nextSessionMessage(slots);
        return;
    }
    // The first operation stays retained for the whole walk, so it cannot leave the registry
    // while it marks where the round ends.
    Retained first(firstOp);
    Operation* op = firstOp;
    while (true) {
        bool handed = false;
        if (op == firstOp) {
            handed = _nextMessage(op, slots, aborting, sessionEnding, status);
        } else {
            Retained asked(op);
            handed = _nextMessage(op, slots, aborting, sessionEnding, status);
        }
        if (handed || status != 0) {
            return;
        }
        std::lock_guard<std::mutex> lock(mutex_);
        _LUZOVLogDebug(CLAZZ, 0, __LINE__, "call _hasOperation : %u", firstOp->getSequence());
        if (!_hasOperation(firstOp, false)) {
            return;
        }
        op = _nextRotation(nextMessageRotation_, nextMessageCursor_, firstOp);
        if (op == nullptr) {
            return;
        }
    }
}

void KivpSessionOperationManager::waitForNextMessage(int microseconds, int& status) {
    status = KFMP_SESS_DRIVER_NO_OPERATION_;
    Operation* firstOp = nullptr;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        firstOp = _nextRotation(waitRotation_, waitCursor_, nullptr);
    }
    if (firstOp == nullptr) {
        return;
    }
    Retained first(firstOp);
    Operation* op = firstOp;
    while (true) {
        {
            Retained asked(op == firstOp ? nullptr : op);
            if (!op->isSessionLevel()) {
                op->waitForNextMessage(microseconds, status);
            }
        }
        if (status != 0) {
            return;
        }
        std::lock_guard<std::mutex> lock(mutex_);
        op = _nextRotation(waitRotation_, waitCursor_, firstOp);
        if (op == nullptr) {
            return;
        }
    }
}

void KivpSessionOperationManager::nextEvent(KivpEvent** event, int& status) {
    status = KFMP_SESS_DRIVER_NO_OPERATION_;
    Operation* firstOp = nullptr;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        firstOp = _nextRotation(eventRotation_, eventCursor_, nullptr);
    }
    if (firstOp == nullptr) {
        return;
    }
    Retained first(firstOp);
    Operation* op = firstOp;
    while (true) {
        {
            Retained asked(op == firstOp ? nullptr : op);
            if (!op->isSessionLevel()) {
                op->nextEvent(event, status);
            }
        }
        if (status != 0 || (event != nullptr && *event != nullptr)) {
            return;
        }
        std::lock_guard<std::mutex> lock(mutex_);
        op = _nextRotation(eventRotation_, eventCursor_, firstOp);
        if (op == nullptr) {
            return;
        }
    }
}

// Completions, failures and arrivals go to the operation of the message's sequence.

template <class Call>
void KivpSessionOperationManager::_forward(uint16_t sequence, int& status, Call call) {
    status = KFMP_SESS_DRIVER_NO_OPERATION_;
    Operation* op = nullptr;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        _LUZOVLogDebug(CLAZZ, 0, __LINE__, "call _findOperation : %u", sequence);
        op = _findOperation(sequence, false, false);
    }
    if (op == nullptr) {
        return;
    }
    Retained retained(op);
    call(op);
}

// Makes completeKind, failKind and notifyKind for Welcome, Hello, Request, Response, FileRequest,
// DataChunk, FileResponse, FileSyncRequest, FileSyncResponse, TextBlock and Signal.
#define KIVP_OPERATION_MANAGER_FORWARD_DEFS_(Kind, Type)                                                   \
    void KivpSessionOperationManager::complete##Kind(Type* item, int& status) {                            \
        _forward(item != nullptr ? item->getOperationSequence() : 0, status,                               \
                 [&](Operation* op) { op->complete##Kind(item, status); });                                \
    }                                                                                                      \
    void KivpSessionOperationManager::fail##Kind(Type* item, int& status) {                                \
        _forward(item != nullptr ? item->getOperationSequence() : 0, status,                               \
                 [&](Operation* op) { op->fail##Kind(item, status); });                                    \
    }                                                                                                      \
    void KivpSessionOperationManager::notify##Kind(Type* item, int& status) {                              \
        _forward(item != nullptr ? item->getOperationSequence() : 0, status,                               \
                 [&](Operation* op) { op->notify##Kind(item, status); });                                  \
    }
KIVP_OPERATION_MANAGER_FORWARD_DEFS_(Welcome, KivpWelcomeMessage)
KIVP_OPERATION_MANAGER_FORWARD_DEFS_(Hello, KivpHelloMessage)
KIVP_OPERATION_MANAGER_FORWARD_DEFS_(Request, KivpRequestMessage)
KIVP_OPERATION_MANAGER_FORWARD_DEFS_(Response, KivpResponseMessage)
KIVP_OPERATION_MANAGER_FORWARD_DEFS_(FileRequest, KivpFileRequestMessage)
KIVP_OPERATION_MANAGER_FORWARD_DEFS_(DataChunk, KivpDataChunkMessage)
KIVP_OPERATION_MANAGER_FORWARD_DEFS_(FileResponse, KivpFileResponseMessage)
KIVP_OPERATION_MANAGER_FORWARD_DEFS_(FileSyncRequest, KivpFileSyncRequestMessage)
KIVP_OPERATION_MANAGER_FORWARD_DEFS_(FileSyncResponse, KivpFileSyncResponseMessage)
KIVP_OPERATION_MANAGER_FORWARD_DEFS_(TextBlock, KivpTextBlockMessage)
KIVP_OPERATION_MANAGER_FORWARD_DEFS_(Signal, KivpSignalMessage)
#undef KIVP_OPERATION_MANAGER_FORWARD_DEFS_

// The event thread hands each event back to the operation that gave it, whose driver releases it;
// once that operation has ended no one is left to, so it goes here.
void KivpSessionOperationManager::completeEvent(KivpEvent* item, int& status) {
    bool taken = false;
    _forward(item != nullptr ? item->getOperationSequence() : 0, status, [&](Operation* op) {
        taken = true;
        op->completeEvent(item, status);
    });
    if (!taken) {
        delete item;
    }
}
void KivpSessionOperationManager::failEvent(KivpEvent* item, int& status) {
    bool taken = false;
    _forward(item != nullptr ? item->getOperationSequence() : 0, status, [&](Operation* op) {
        taken = true;
        op->failEvent(item, status);
    });
    if (!taken) {
        delete item;
    }
}
void KivpSessionOperationManager::notifyEvent(KivpEvent* item, int& status) {
    _forward(item != nullptr ? item->getOperationSequence() : 0, status,
             [&](Operation* op) { op->notifyEvent(item, status); });
}

// Broadcasts, newest first, under the mutex.

bool KivpSessionOperationManager::_broadcastAnswer(bool requests, int& status) {
    status = KFMP_SESS_DRIVER_NO_OPERATION_;
    std::lock_guard<std::mutex> lock(mutex_);
    for (Operation* op : operations_) {
        if (!op->retain()) {
            continue;
        }
        Retained retained(op);
        // A session-level operation has no driver to ask: it answers yes and leaves the status as it was, so met
        // before any other answer it ends the walk on the status still at KFMP_SESS_DRIVER_NO_OPERATION_.
        const bool answer =
            op->isSessionLevel() ||
            (requests ? op->isNotAnyMoreRequestesPerformed(status) : op->isNotAnyMoreNotificationArizes(status));
        if (status != 0 || !answer) {
            return false;
        }
    }
    return true;
}

bool KivpSessionOperationManager::isNotAnyMoreRequestesPerformed(int& status) { return _broadcastAnswer(true, status); }

bool KivpSessionOperationManager::isNotAnyMoreNotificationArizes(int& status) {
    return _broadcastAnswer(false, status);
}

template <class Call>
void KivpSessionOperationManager::_broadcast(int& status, Call call) {
    status = KFMP_SESS_DRIVER_NO_OPERATION_;
    std::lock_guard<std::mutex> lock(mutex_);
    for (Operation* op : operations_) {
        if (!op->retain()) {
            continue;
        }
        Retained retained(op);
        call(op);
        if (status != 0) {
            return;
        }
    }
}

void KivpSessionOperationManager::noTransportWorkAnyMore(int& status) {
    _broadcast(status, [&](Operation* op) { op->noTransportWorkAnyMore(status); });
}

void KivpSessionOperationManager::noFurtherNotification(int& status) {
    _broadcast(status, [&](Operation* op) { op->noFurtherNotification(status); });
}

KivpSignalMessage* KivpSessionOperationManager::takeIdlingTimeoutSignal() {
    std::lock_guard<std::mutex> lock(mutex_);
    return pendingSessionSignal_.release();
}

void KivpSessionOperationManager::completeIdlingTimeoutSignal() {
    std::lock_guard<std::mutex> lock(mutex_);
    idleSignalCompleted_ = true;
}

// Idling of a serving side.

KivpSessionOperationManager::Operation* KivpSessionOperationManager::waitForNextOperation() {
    std::unique_lock<std::mutex> lock(mutex_);
    KivpSessionHandler* handler = _checkSessHandler();
    if (negotiating_ != nullptr) {
        nextSleep_ = 1;
        return negotiating_;
    }
    while (negotiating_ == nullptr && _canIdling() && handler->canAcceptFurtherOperation() &&
           !handler->isNoFurtherOperations()) {
        if (nextSleep_ == 0) {
            nextSleep_ = 1;
            continue;
        }
        KivpSessionClock::waitFor(operationSignal_, lock, static_cast<long long>(nextSleep_) * 1000);
        if (nextSleep_ < 64) {
            nextSleep_ *= 2;
        }
    }
    if (negotiating_ != nullptr) {
        nextSleep_ = 1;
    }
    _LUZOLogDebug(CLAZZ, 0, __LINE__,
                  "wait_for_next_op next_sleep=%u, neg_op=%p, no_further_op=%d, can_accept_further_op=%d, "
                  "idling_timeo=%d/%d",
                  nextSleep_, static_cast<void*>(negotiating_), handler->isNoFurtherOperations() ? 1 : 0,
                  handler->canAcceptFurtherOperation() ? 1 : 0, idleTimeoutDetected_ ? 1 : 0,
                  idleSignalCompleted_ ? 1 : 0);
    return negotiating_;
}

bool KivpSessionOperationManager::_canIdling() {
    if (idleTimeout_ == 0) {
        return true;
    }
    struct timeval now {};
    if (KivpSessionClock::now(&now) != 0) {
        _LUZOLogInfo(CLAZZ, 0, __LINE__,
                     "Querying the current timestamp was failed. It would affects detection of operation idling "
                     "timeout.");
        return false;
    }
    if (idleSignalCompleted_) {
        if (completionNotices_ == 0) {
            completionNotices_++;
            _LUZOLogInfo(CLAZZ, 0, __LINE__, "Notifying session idling timeout is completed.");
        }
        return false;
    }
    const long long elapsed = ::_kiv::transport::_kivtMicrosecondsBetween(idleReference_, now);
    if (idleTimeoutDetected_) {
        if (elapsed < 0 || elapsed > 2 * idleTimeoutMicroseconds_) {
            if (failureNotices_ == 0) {
                failureNotices_++;
                _LUZOLogInfo(CLAZZ, 0, __LINE__, "Notifying session idling timeout was failed.");
            }
            return false;
        }
        return true;
    }
    if (!map_.empty()) {
        return true;
    }
    if (elapsed < 0 || elapsed > idleTimeoutMicroseconds_) {
        _LUZOLogInfo(CLAZZ, 0, __LINE__, "Session idling timeout is detected (%u sec).", idleTimeout_);
        idleTimeoutDetected_ = true;
        pendingSessionSignal_.reset(KivpSignalMessage::createInstance(REASON_IDLING_TIMEOUT_, true));
    }
    return true;
}

void KivpSessionOperationManager::_updateMaxBufferSizeLimitManaged() {
    if (!::_kiv::_rt::KivSystem::hasMaxBufferSizeLimitManagement() || properties_ == nullptr ||
        properties_->getApplicationType() != 0x7E) {
        return;
    }
    bool transfer = false;
    for (const auto& entry : map_) {
        if (entry.second != nullptr && entry.second->getType() == 1) {
            transfer = true;
            break;
        }
    }
    ::_kiv::_rt::KivSystem::setMaxBufferSizeLimitManaged(static_cast<unsigned long long>(::getpid()),
                                                         properties_->getApplicationType(), transfer);
}

// The serving side's environment-modifier Response.

void KivpSessionOperationManager::onPrivilegeSeparationPerformed() {
    std::lock_guard<std::mutex> lock(mutex_);
    KivpEnvironmentVariableModifierSet* set = _checkProps()->getEnvironmentVariableModifierSetAsResponse();
    if (set == nullptr || !set->hasModifiers() || !set->isInitialized() || !set->isFixed()) {
        return;
    }
    ::_kiv::driver::KivdStringConverter* converter = _checkSconv();
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "prepare_resp_msg env-modifiers ...");
    std::unique_ptr<KivpResponseMessage> response(KivpResponseMessage::createInstance(true));
    set->resetIterator();
    const bool responseSet = set->isResponse();
    while (set->hasNext()) {
        uint8_t command = 0;
        bool overwrite = false;
        std::string name;
        std::string value;
        uint16_t errorCode = 0;
        set->next(command, overwrite, name, value, errorCode);
        // A value that may hold a credential stays out of the log, as the set itself logs it.
        const bool secret = lr::LuzoSystem::isSecretVariable(name);
        const char* shown = secret ? "********" : value.c_str();
        _LUZOLogDebug(CLAZZ, 0, __LINE__, "prepare_resp_msg env_modifier_as_resp %u, %d, %s, %s, %u", command,
                      overwrite ? 1 : 0, name.c_str(), shown, errorCode);
        uint8_t flags = overwrite ? 0x01 : 0x00;
        if (responseSet) {
            flags |= 0x80;
        }
        if (!set->hasNext()) {
            flags |= 0x40;
        }
        response->setEnvironmentModifierCommand(command);
        response->setEnvironmentModifierFlags(flags);
        std::unique_ptr<KivpString> nameBytes(converter->convert(name, false));
        response->setEnvironmentModifierName(nameBytes->getLength(), nameBytes->getBytesPtr());
        std::unique_ptr<KivpString> valueBytes(converter->convert(value, secret));
        response->setEnvironmentModifierValue(valueBytes->getLength(), valueBytes->getBytesPtr());
        response->setEnvironmentModifierErrorCode(errorCode);
        response->fixEnvironmentModifier();
    }
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "prepare_resp_msg env-modifiers done.");
    pendingSessionResponse_ = std::move(response);
}

}  // namespace _kiv::proto
