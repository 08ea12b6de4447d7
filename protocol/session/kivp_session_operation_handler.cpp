#include "protocol/session/kivp_session_operation_handler.h"

#include <cstdlib>
#include <cstring>
#include <exception>

#include "foundation/io/io_exceptions.h"
#include "foundation/log/luzo_log.h"
#include "foundation/rt/exceptions.h"
#include "protocol/messages/kivp_data_chunk_messages.h"
#include "protocol/messages/kivp_exception.h"
#include "protocol/messages/kivp_file_request_message.h"
#include "protocol/messages/kivp_file_response_messages.h"
#include "protocol/messages/kivp_file_sync_messages.h"
#include "protocol/messages/kivp_hello_message.h"
#include "protocol/messages/kivp_request_message.h"
#include "protocol/messages/kivp_response_message.h"
#include "protocol/messages/kivp_text_block_messages.h"
#include "protocol/messages/kivp_welcome_message.h"
#include "protocol/session/evt/kivp_event.h"
#include "protocol/session/kivp_session_clock.h"
#include "protocol/session/kivp_session_handler.h"
#include "protocol/session/kivp_session_properties.h"
#include "runtime/kiv_exception.h"
#include "runtime/kiv_file.h"
#include "runtime/log/kiv_log.h"
#include "runtime/util/kivu_unique_file_generator.h"

namespace _kiv::proto {

namespace lr = ::luzo::_rt;
using namespace ::_kiv::proto::msg;
using ::_kiv::proto::evt::KivpEvent;

_KFMP_SESS_DRIVER* KivpAllocateSessionDriverTable() {
    void* table = std::malloc(sizeof(_KFMP_SESS_DRIVER));
    if (table != nullptr) {
        std::memset(table, 0, sizeof(_KFMP_SESS_DRIVER));
    }
    return static_cast<_KFMP_SESS_DRIVER*>(table);
}

namespace {

// The back-off of the handler's condition waits: one immediate re-check, then 1, 2, 4 ... 64 ms.
class Backoff {
public:
    // False for the immediate re-check, true after a timed wait.
    void wait(std::condition_variable& condition, std::unique_lock<std::mutex>& lock) {
        if (milliseconds_ == 0) {
            milliseconds_ = 1;
            return;
        }
        KivpSessionClock::waitFor(condition, lock, static_cast<long long>(milliseconds_) * 1000);
        if (milliseconds_ < 64) {
            milliseconds_ *= 2;
        }
    }

private:
    uint32_t milliseconds_ = 0;
};

}  // namespace

KivpSessionOperationHandler::KivpSessionOperationHandler() = default;

KivpSessionOperationHandler::KivpSessionOperationHandler(bool negotiated, uint16_t sequence, uint8_t type,
                                                         bool responder, KivpSessionProperties* properties,
                                                         KivpSessionHandler* handler,
                                                         ::_kiv::driver::KivdStringConverter* converter)
    : sequence_(sequence),
      type_(type),
      responder_(responder),
      negotiated_(negotiated),
      established_(negotiated),
      properties_(properties),
      sessionHandler_(handler),
      converter_(converter) {}

KivpSessionOperationHandler::~KivpSessionOperationHandler() {
    KIVLogHandlerRelease(parameterOutput_);
    KIVLogHandlerRelease(resultOutput_);
}

void KivpSessionOperationHandler::applySequence(KivpMessage* message) {
    if (message != nullptr && !message->isSessionLayerMessage() && sequence_ != 0) {
        message->setOperationSequence(sequence_);
    }
}

void KivpSessionOperationHandler::setSessionHandler(KivpSessionHandler* handler) {
    if (sessionHandler_ != nullptr) {
        throw lr::LuzoIllegalStateException(CLAZZ, __LINE__, "A session handler is already set.");
    }
    sessionHandler_ = handler;
}

void KivpSessionOperationHandler::setStringConverter(::_kiv::driver::KivdStringConverter* converter) {
    if (converter_ != nullptr) {
        throw lr::LuzoIllegalStateException(CLAZZ, __LINE__, "A string converter is already set.");
    }
    converter_ = converter;
}

KivpSessionProperties* KivpSessionOperationHandler::_sessionProperties() const {
    if (properties_ == nullptr) {
        throw lr::LuzoIllegalStateException(CLAZZ, __LINE__, "Session properties are not set.");
    }
    return properties_;
}

KivpSessionHandler* KivpSessionOperationHandler::_sessionHandler() const {
    if (sessionHandler_ == nullptr) {
        throw lr::LuzoIllegalStateException(CLAZZ, __LINE__, "A session handler is not set.");
    }
    return sessionHandler_;
}

::_kiv::driver::KivdStringConverter* KivpSessionOperationHandler::_sconv() const {
    if (converter_ == nullptr) {
        throw lr::LuzoIllegalStateException(CLAZZ, __LINE__, "A string converter is not set.");
    }
    return converter_;
}

bool KivpSessionOperationHandler::_hasSessionOptions(uint32_t bits) const {
    return _sessionProperties()->hasOptions(bits);
}
void KivpSessionOperationHandler::_setSessionOptions(uint32_t bits) { _sessionProperties()->setOptions(bits); }
void KivpSessionOperationHandler::_clearSessionOptions(uint32_t bits) { _sessionProperties()->clearOptions(bits); }

void KivpSessionOperationHandler::queryMaxBufferSizeLimitParameters(bool& managed, int& factor, bool& encrypted,
                                                                    bool& compressed, unsigned int& limit) {
    _sessionHandler()->queryMaxBufferSizeLimitParameters(managed, factor, encrypted, compressed, limit);
}

bool KivpSessionOperationHandler::_hasProtocolVersion() const {
    const KivpSessionHandler* handler = _sessionHandler();
    return handler->isEstablished() || handler->hasValidatedProtocolVersion() ||
           handler->hasNegotiatingProtocolVersion();
}

uint8_t KivpSessionOperationHandler::_getProtocolVersion() const {
    const KivpSessionHandler* handler = _sessionHandler();
    if (handler->isEstablished()) {
        return _sessionProperties()->getNegotiatedProtocolVersion();
    }
    if (handler->hasValidatedProtocolVersion()) {
        return handler->getValidatedProtocolVersion();
    }
    if (handler->hasNegotiatingProtocolVersion()) {
        return handler->getNegotiatingProtocolVersion();
    }
    throw lr::LuzoIllegalStateException(CLAZZ, __LINE__, "No protocol version is known yet.");
}

uint8_t KivpSessionOperationHandler::_getPeerProtocolVersion() const {
    return _sessionProperties()->getPeerProtocolVersion();
}

// FIN exchange: each mark acts only on a message of this operation.

// The FIN messages are session-layer messages, which applySequence leaves alone.
void KivpSessionOperationHandler::onFinRequest(KivpMessage* request) {
    if (request != nullptr && sequence_ != 0) {
        request->setOperationSequence(sequence_);
    }
}
void KivpSessionOperationHandler::onFinRequested(KivpMessage* request) {
    if (request != nullptr && request->getOperationSequence() == sequence_) {
        finRequested_.store(true);
    }
}
void KivpSessionOperationHandler::onFinSent(KivpMessage* request) {
    if (request != nullptr && request->getOperationSequence() == sequence_) {
        finSent_.store(true);
    }
}
void KivpSessionOperationHandler::onFinRespRequest(KivpMessage* response) {
    if (response != nullptr && sequence_ != 0) {
        response->setOperationSequence(sequence_);
    }
}
void KivpSessionOperationHandler::onFinRespRequested(KivpMessage* response) {
    if (response != nullptr && response->getOperationSequence() == sequence_) {
        finRespRequested_.store(true);
    }
}
void KivpSessionOperationHandler::onFinRespSent(KivpMessage* response) {
    if (response != nullptr && response->getOperationSequence() == sequence_) {
        finRespSent_.store(true);
    }
}
void KivpSessionOperationHandler::onNotifyFinReceived(KivpMessage* request) {
    if (request != nullptr && request->getOperationSequence() == sequence_) {
        finReceived_.store(true);
    }
}
void KivpSessionOperationHandler::onNotifyFinRespReceived(KivpMessage* response) {
    if (response != nullptr && response->getOperationSequence() == sequence_) {
        finRespReceived_.store(true);
    }
}

// References.

bool KivpSessionOperationHandler::retain() {
    // Taken and dropped for every message: no lock. Either this sees the closing mark, or the
    // unloading waiter sees the reference.
    const uint32_t held = references_.fetch_add(1, std::memory_order_seq_cst) + 1;
    if (closing_.load(std::memory_order_seq_cst)) {
        _drop();
        return false;
    }
    _LUZOVLogDebug(CLAZZ, 0, __LINE__, "retain done (opseq=%u, ref=%u)", sequence_, held);
    return true;
}

void KivpSessionOperationHandler::release() {
    uint32_t held = references_.load(std::memory_order_relaxed);
    do {
        if (held == 0) {
            throw lr::LuzoIllegalStateException(CLAZZ, __LINE__, "No reference is held.");
        }
    } while (!references_.compare_exchange_weak(held, held - 1, std::memory_order_seq_cst));
    _LUZOVLogDebug(CLAZZ, 0, __LINE__, "release done (opseq=%u, ref=%u)", sequence_, held - 1);
    if (held == 1) {
        _notifyIfUnloading();
    }
}

void KivpSessionOperationHandler::_drop() {
    if (references_.fetch_sub(1, std::memory_order_seq_cst) == 1) {
        _notifyIfUnloading();
    }
}

void KivpSessionOperationHandler::_notifyIfUnloading() {
    // The unloading waiter sees the last release at once rather than at its next back-off step;
    // it checks under the lock, so a notification under it is not missed.
    if (closing_.load(std::memory_order_seq_cst)) {
        std::lock_guard<std::mutex> lock(referenceMutex_);
        referenceSignal_.notify_all();
    }
}

void KivpSessionOperationHandler::waitForUnloading() {
    {
        std::lock_guard<std::mutex> lock(negotiationMutex_);
        closing_.store(true);
        negotiationSignal_.notify_all();
    }
    std::unique_lock<std::mutex> lock(referenceMutex_);
    Backoff backoff;
    while (references_.load(std::memory_order_seq_cst) != 0) {
        backoff.wait(referenceSignal_, lock);
    }
}

// Driver table.

void KivpSessionOperationHandler::loadDriver(_KFMP_SESS_DRIVER* table) {
    if (table == nullptr) {
        throw lr::LuzoNullPointerException(CLAZZ, __LINE__);
    }
    _KFMP_SESS_DRIVER* expected = nullptr;
    if (!table_.compare_exchange_strong(expected, table, std::memory_order_acq_rel)) {
        throw lr::LuzoIllegalStateException(CLAZZ, __LINE__, "A driver is already loaded.");
    }
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "load_driver done (opseq=%u, driver=%p).", sequence_,
                  static_cast<void*>(table));
}

void KivpSessionOperationHandler::unloadDriver() {
    _KFMP_SESS_DRIVER* table = table_.exchange(nullptr, std::memory_order_acq_rel);
    if (table != nullptr) {
        _LUZOLogDebug(CLAZZ, 0, __LINE__, "unload_driver done (opseq=%u, driver=%p).", sequence_,
                      static_cast<void*>(table));
    }
}

bool KivpSessionOperationHandler::isDriverLoaded() const {
    const _KFMP_SESS_DRIVER* table = getDriverHandle();
    return table != nullptr && table->adapter != nullptr;
}

template <class Entry, class... Args>
int KivpSessionOperationHandler::_call(Entry _KFMP_SESS_DRIVER::*slot, int line, bool raise, Args... args) {
    const _KFMP_SESS_DRIVER* table = getDriverHandle();
    if (table == nullptr || table->adapter == nullptr) {
        return KFMP_SESS_DRIVER_NOT_LOADED_;
    }
    Entry entry = table->*slot;
    if (entry == nullptr) {
        return KFMP_SESS_DRIVER_EMPTY_;
    }
    lr::LuzoException* exception = nullptr;
    const int status = entry(table->adapter, args..., &exception);
    std::unique_ptr<lr::LuzoException> handedBack(exception);
    if (status == KFMP_SESS_DRIVER_EXCEPTION_ && raise) {
        if (handedBack) {
            throw KivpException(CLAZZ, line, handedBack.get(), 0);
        }
        throw KivpException(CLAZZ, line, static_cast<uint16_t>(0));
    }
    return status;
}

bool KivpSessionOperationHandler::isNotAnyMoreRequestesPerformed(int& status) {
    bool answer = false;
    status = _call(&_KFMP_SESS_DRIVER::isNotAnyMoreRequestesPerformed, __LINE__, false, &answer);
    return answer;
}

bool KivpSessionOperationHandler::isNotAnyMoreNotificationArizes(int& status) {
    bool answer = false;
    status = _call(&_KFMP_SESS_DRIVER::isNotAnyMoreRequestesArizes, __LINE__, false, &answer);
    return answer;
}

void KivpSessionOperationHandler::noTransportWorkAnyMore(int& status) {
    status = _call(&_KFMP_SESS_DRIVER::noTransportWorkAnyMore, __LINE__, false);
}

void KivpSessionOperationHandler::noFurtherNotification(int& status) {
    status = _call(&_KFMP_SESS_DRIVER::noFurtherNotification, __LINE__, false);
}

void KivpSessionOperationHandler::nextMessage(const KivpMessageSlots& slots, int& status) {
    // The table takes the data chunk after the two file-sync slots.
    status = _call(&_KFMP_SESS_DRIVER::nextMessage, __LINE__, true, slots.request, slots.response, slots.fileRequest,
                   slots.fileResponse, slots.fileSyncRequest, slots.fileSyncResponse, slots.dataChunk, slots.textBlock,
                   slots.signal);
}

void KivpSessionOperationHandler::waitForNextMessage(int microseconds, int& status) {
    status = _call(&_KFMP_SESS_DRIVER::waitForNextMessage, __LINE__, true, microseconds);
}

void KivpSessionOperationHandler::nextEvent(KivpEvent** event, int& status) {
    status = _call(&_KFMP_SESS_DRIVER::nextEvent, __LINE__, true, event);
}

bool KivpSessionOperationHandler::_waitForLoadingDriver() {
    std::unique_lock<std::mutex> lock(negotiationMutex_);
    Backoff backoff;
    // Also given up once the operation is aborting or closing: a driver that never loads must not
    // hold a receiver thread, nor the unloading that waits for that thread's reference.
    while (getDriverHandle() == nullptr && (!negotiated_.load() || established_.load()) &&
           !abortRequested_.load() && !aborted_.load() && !closing_.load()) {
        backoff.wait(negotiationSignal_, lock);
    }
    return getDriverHandle() != nullptr;
}

template <class Entry, class Item>
void KivpSessionOperationHandler::_notify(Entry _KFMP_SESS_DRIVER::*slot, int line, Item* item, int& status) {
    if (aborted_.load()) {
        status = KFMP_SESS_DRIVER_DONE_;
        return;
    }
    if (getDriverHandle() == nullptr && !_waitForLoadingDriver()) {
        status = KFMP_SESS_DRIVER_NOT_LOADED_;
        return;
    }
    status = _call(slot, line, true, item);
}

// Make failKind and notifyKind for every kind below, and completeKind for all but Signal:
// Welcome, Hello, Request, Response, FileRequest, DataChunk, FileResponse, FileSyncRequest,
// FileSyncResponse, TextBlock, Signal, Event.
#define KIVP_OPERATION_HANDLER_FORWARD_DEFS_(Kind, Type)                                    \
    void KivpSessionOperationHandler::fail##Kind(Type* item, int& status) {                 \
        status = _call(&_KFMP_SESS_DRIVER::fail##Kind, __LINE__, true, item);               \
    }                                                                                       \
    void KivpSessionOperationHandler::notify##Kind(Type* item, int& status) {               \
        _notify(&_KFMP_SESS_DRIVER::notify##Kind, __LINE__, item, status);                  \
    }
#define KIVP_OPERATION_HANDLER_COMPLETE_DEF_(Kind, Type)                                    \
    void KivpSessionOperationHandler::complete##Kind(Type* item, int& status) {             \
        status = _call(&_KFMP_SESS_DRIVER::complete##Kind, __LINE__, true, item);           \
    }
KIVP_OPERATION_HANDLER_FORWARD_DEFS_(Welcome, KivpWelcomeMessage)
KIVP_OPERATION_HANDLER_FORWARD_DEFS_(Hello, KivpHelloMessage)
KIVP_OPERATION_HANDLER_FORWARD_DEFS_(Request, KivpRequestMessage)
KIVP_OPERATION_HANDLER_FORWARD_DEFS_(Response, KivpResponseMessage)
KIVP_OPERATION_HANDLER_FORWARD_DEFS_(FileRequest, KivpFileRequestMessage)
KIVP_OPERATION_HANDLER_FORWARD_DEFS_(DataChunk, KivpDataChunkMessage)
KIVP_OPERATION_HANDLER_FORWARD_DEFS_(FileResponse, KivpFileResponseMessage)
KIVP_OPERATION_HANDLER_FORWARD_DEFS_(FileSyncRequest, KivpFileSyncRequestMessage)
KIVP_OPERATION_HANDLER_FORWARD_DEFS_(FileSyncResponse, KivpFileSyncResponseMessage)
KIVP_OPERATION_HANDLER_FORWARD_DEFS_(TextBlock, KivpTextBlockMessage)
KIVP_OPERATION_HANDLER_FORWARD_DEFS_(Signal, KivpSignalMessage)
KIVP_OPERATION_HANDLER_FORWARD_DEFS_(Event, KivpEvent)
KIVP_OPERATION_HANDLER_COMPLETE_DEF_(Welcome, KivpWelcomeMessage)
KIVP_OPERATION_HANDLER_COMPLETE_DEF_(Hello, KivpHelloMessage)
KIVP_OPERATION_HANDLER_COMPLETE_DEF_(Request, KivpRequestMessage)
KIVP_OPERATION_HANDLER_COMPLETE_DEF_(Response, KivpResponseMessage)
KIVP_OPERATION_HANDLER_COMPLETE_DEF_(FileRequest, KivpFileRequestMessage)
KIVP_OPERATION_HANDLER_COMPLETE_DEF_(DataChunk, KivpDataChunkMessage)
KIVP_OPERATION_HANDLER_COMPLETE_DEF_(FileResponse, KivpFileResponseMessage)
KIVP_OPERATION_HANDLER_COMPLETE_DEF_(FileSyncRequest, KivpFileSyncRequestMessage)
KIVP_OPERATION_HANDLER_COMPLETE_DEF_(FileSyncResponse, KivpFileSyncResponseMessage)
KIVP_OPERATION_HANDLER_COMPLETE_DEF_(TextBlock, KivpTextBlockMessage)
KIVP_OPERATION_HANDLER_COMPLETE_DEF_(Event, KivpEvent)
#undef KIVP_OPERATION_HANDLER_FORWARD_DEFS_
#undef KIVP_OPERATION_HANDLER_COMPLETE_DEF_

void KivpSessionOperationHandler::completeSignal(KivpSignalMessage* signal, int& status) {
    if (abortRequested_.load()) {
        const uint16_t reason = signal != nullptr ? signal->getResetReason() : 0;
        _LUZOLogInfo(CLAZZ, 0, __LINE__, "Signal on aborting : 0x%04X", reason);
        if (reason == REASON_CLOSING_SIGNAL_) {
            aborted_.store(true);
        }
        status = KFMP_SESS_DRIVER_DONE_;
        return;
    }
    status = _call(&_KFMP_SESS_DRIVER::completeSignal, __LINE__, true, signal);
}

// Abort.

bool KivpSessionOperationHandler::_abort(uint16_t reason) {
    {
        std::lock_guard<std::mutex> lock(abortMutex_);
        if (pendingAbortSignal_ || pendingClosingSignal_) {
            return false;
        }
        std::unique_ptr<KivpSignalMessage> abortSignal(KivpSignalMessage::createInstance(reason, false));
        std::unique_ptr<KivpSignalMessage> closingSignal;
        if (sequence_ != 0) {
            closingSignal.reset(KivpSignalMessage::createInstance(REASON_CLOSING_SIGNAL_, false));
        }
        pendingAbortSignal_ = std::move(abortSignal);
        pendingClosingSignal_ = std::move(closingSignal);
        if (__setAbort(reason, true)) {
            _LUZOLogInfo(CLAZZ, 0, __LINE__, "Abort set : 0x%04X", reason);
        } else {
            _LUZOLogInfo(CLAZZ, 0, __LINE__, "Abort signal set : 0x%04X", reason);
        }
    }
    // A receiver waiting for a driver gives up at once.
    std::lock_guard<std::mutex> lock(negotiationMutex_);
    negotiationSignal_.notify_all();
    return true;
}

bool KivpSessionOperationHandler::abort(uint16_t reason) {
    try {
        return _abort(reason);
    } catch (const lr::LuzoException& e) {
        if (LUZOLogGetLevel() > LUZO_LOG_LEVEL_DEBUG) {
            _LUZOLogInfo(CLAZZ, 0, __LINE__, "%s", e.getMessages().c_str());
        } else {
            _LUZOLogDebug(CLAZZ, 0, __LINE__, "%s", e.what());
        }
    } catch (const std::exception& e) {
        _LUZOLogUnexpected(CLAZZ, 0, __LINE__, "Unexpected std::exception was caught.%s", e.what());
    } catch (...) {
        _LUZOLogUnexpected(CLAZZ, 0, __LINE__, "Unexpected something as exception was caught.");
    }
    return false;
}

bool KivpSessionOperationHandler::nextSignalMessage(KivpSignalMessage** signal) {
    if (signal == nullptr || *signal != nullptr) {
        return false;
    }
    std::lock_guard<std::mutex> lock(abortMutex_);
    std::unique_ptr<KivpSignalMessage>& pending = pendingAbortSignal_ ? pendingAbortSignal_ : pendingClosingSignal_;
    if (!pending) {
        return false;
    }
    *signal = pending.release();
    _LUZOLogInfo(CLAZZ, 0, __LINE__, "Abort signal retrieved : 0x%04X", (*signal)->getResetReason());
    return true;
}

bool KivpSessionOperationHandler::_onAborted(uint16_t reason) {
    std::lock_guard<std::mutex> lock(abortMutex_);
    return __setAbort(reason, false);
}

bool KivpSessionOperationHandler::__setAbort(uint16_t reason, bool requested) {
    if (abortRequested_.load() || aborted_.load()) {
        return false;
    }
    abortReason_.store(reason);
    if (requested) {
        abortRequested_.store(true);
    } else {
        aborted_.store(true);
    }
    return true;
}

void KivpSessionOperationHandler::_onNegotiated(bool established, uint16_t reason) {
    std::lock_guard<std::mutex> lock(negotiationMutex_);
    negotiated_.store(true);
    negotiationFailureReason_.store(reason);
    established_.store(established);
    if (!established) {
        _LUZOLogDebug(CLAZZ, 0, __LINE__, "on_negotiated op_info_exchange failed (reason=%04X).", reason);
    }
    negotiationSignal_.notify_all();
}

// Callback-script files.

std::string KivpSessionOperationHandler::_prepareCallbackFile(const std::string& directory, const char* suffix,
                                                              const char* description) {
    constexpr int TRIES = 10;
    for (int attempt = 0; attempt < TRIES; attempt++) {
        const std::string name =
            ::_kiv::util::KivuUniqueFileGenerator::generate(directory, "kiv.cb.", suffix, description, false);
        if (!name.empty()) {
            std::unique_ptr<::_kiv::_rt::KivFile> file(::_kiv::_rt::KivFile::createInstance(directory, name));
            return file->getPath();
        }
        KivpSessionClock::sleepMicroseconds(16000);
    }
    _LUZOLogUnexpected(CLAZZ, 0, __LINE__, "Internal error.");
    throw ::_kiv::_rt::KivException(CLAZZ, __LINE__,
                                    std::string("Generating a file for ") + description + " was failed. " +
                                        "You could not create a lock file after tries in 10 times (at=" + directory +
                                        ").");
}

void KivpSessionOperationHandler::prepareCallbackResources() {
    KivpSessionProperties* properties = _sessionProperties();
    if (!properties->isUsingCallbackScript()) {
        return;
    }
    const std::string directory = properties->getCallbackScriptDataStorePath();
    callbackParametersPath_ = _prepareCallbackFile(directory, ".param", "parameter file of callback");
    callbackOutputPath_ = _prepareCallbackFile(directory, ".out", "result file of callback");
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "prepare_callback_resources done (p=%s, o=%s).",
                  callbackParametersPath_.c_str(), callbackOutputPath_.c_str());

    if (callbackParametersPath_.empty()) {
        throw lr::LuzoIllegalArgumentException(CLAZZ, __LINE__);
    }
    LUZOLogHandler* parameters = KIVLogHandlerCreate(callbackParametersPath_.c_str(), nullptr, 0, 1, 0, 0);
    if (parameters == nullptr) {
        _LUZOLogInfo(CLAZZ, 0, __LINE__, "Creating log handler for parameter output was failed (path=%s).",
                     callbackParametersPath_.c_str());
        throw ::luzo::io::LuzoIOException(CLAZZ, __LINE__);
    }
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "prepare_callback_output log_handler (parameter_output, %p, path=%s).",
                  static_cast<void*>(parameters), callbackParametersPath_.c_str());
    if (callbackOutputPath_.empty()) {
        KIVLogHandlerRelease(parameters);
        throw lr::LuzoIllegalArgumentException(CLAZZ, __LINE__);
    }
    LUZOLogHandler* result = KIVLogHandlerCreate(callbackOutputPath_.c_str(), nullptr, 0, 1, 0, 0);
    if (result == nullptr) {
        _LUZOLogInfo(CLAZZ, 0, __LINE__, "Creating log handler for result output was failed (path=%s).",
                     callbackOutputPath_.c_str());
        KIVLogHandlerRelease(parameters);
        throw ::luzo::io::LuzoIOException(CLAZZ, __LINE__);
    }
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "prepare_callback_output log_handler (result_output, %p, path=%s).",
                  static_cast<void*>(result), callbackOutputPath_.c_str());
    KIVLogHandlerRelease(parameterOutput_);
    KIVLogHandlerRelease(resultOutput_);
    parameterOutput_ = parameters;
    resultOutput_ = result;
}

}  // namespace _kiv::proto
