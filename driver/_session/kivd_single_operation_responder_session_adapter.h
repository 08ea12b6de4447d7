#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "driver/_session/kivd_session_adapter.h"
#include "driver/_session/kivd_simple_file_response_message_queue.h"
#include "driver/kivd_exception.h"
#include "driver/transfer/session/kivp_session_adapter_support.h"
#include "foundation/log/luzo_log.h"
#include "foundation/rt/exceptions.h"
#include "protocol/messages/kivp_file_request_message.h"
#include "protocol/messages/kivp_single_file_request_message.h"
#include "protocol/messages/kivp_file_response_messages.h"
#include "protocol/messages/kivp_multiple_file_request_message.h"
#include "protocol/messages/kivp_multiple_file_response_message.h"
#include "protocol/messages/kivp_request_message.h"
#include "protocol/messages/kivp_signal_message.h"
#include "protocol/session/evt/kivp_event.h"
#include "protocol/session/kivp_exception.h"
#include "protocol/session/kivp_session_clock.h"

namespace _kiv::driver::_session {

// The client side's meeting point of a single-operation driver and the session's threads. The
// sender takes file responses (bundled), requests (the pending source request first) and reset
// signals; the receiver hands in requests, file requests and signals, which become calls on the
// bound client module on that thread. A signal goes out only in a call that hands out no message
// made before its reset. Once closed, every producer only logs and reports success. The adapter
// mutex is always taken before the signal queue's lock.
//
// Handler is the operation's client module; RequestQueue its source request queue. Each
// operation delivers the entries of its file requests (_deliverFileRequest*).
template <class Handler, class RequestQueue>
class KivdSingleOperationResponderSessionAdapter : public KivdResponderSessionAdapter {
public:
    static constexpr uint32_t DEFAULT_WAIT_MICROSECONDS_ = 16000;
    static constexpr uint8_t EVENT_TYPE_HEADER_ = 1;
    static constexpr uint8_t MODULE_FINISHED_ = 0x40;

    KivdSingleOperationResponderSessionAdapter(bool loopback, bool noMoreMessagesSupported)
        : KivdResponderSessionAdapter(loopback, noMoreMessagesSupported) {}
    ~KivdSingleOperationResponderSessionAdapter() override { handler_.store(nullptr); }

    // Bound once: LuzoIllegalStateException "Transaction handler is already set." for a second.
    virtual void setApplicationHandler(Handler* handler) {
        if (handler_.load() != nullptr) {
            throw ::luzo::_rt::LuzoIllegalStateException(_className(), __LINE__, "Transaction handler is already set.");
        }
        _setResponder(handler);
        requests_.setResponder(handler);
        handler_.store(handler);
    }

    bool hasApplicationHandler() const { return handler_.load() != nullptr; }

    // ---- producers (the client module's threads)

    virtual void setMaximumNumberOfFileResponses(uint32_t count) { fileResponses_.setMaximumNumberOfMessagesOnce(count); }
    virtual bool respondFileToConfirm(uint32_t sequence, uint16_t reason) { return _respondFile(sequence, reason, __LINE__); }
    virtual bool respondFileToNotify(uint32_t sequence, uint16_t reason) { return _respondFile(sequence, reason, __LINE__); }
    virtual void waitForRespondFile(long long microseconds) {
        std::unique_lock<std::mutex> lock(mutex_);
        if (fileResponses_.isFull()) {
            ::_kiv::proto::KivpSessionClock::waitFor(cond_, lock, microseconds <= 0 ? DEFAULT_WAIT_MICROSECONDS_
                                                                                    : microseconds);
        }
    }
    virtual void flushFileResponses() {
        std::lock_guard<std::mutex> lock(mutex_);
        if (_refused(__LINE__)) {
            return;
        }
        fileResponses_.flushBuffered();
    }
    virtual bool hasRequestMessage() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return requests_.hasSourceMessage();
    }
    virtual bool requestSource(const std::string& source) {
        std::lock_guard<std::mutex> lock(mutex_);
        if (_refused(__LINE__)) {
            return true;
        }
        if (!requests_.offerSource(source)) {
            return false;
        }
        cond_.notify_all();
        return true;
    }
    virtual void requestSourceFinished() {
        std::lock_guard<std::mutex> lock(mutex_);
        if (_refused(__LINE__)) {
            return;
        }
        requests_.offerSourceFinished();
    }
    // A full event queue leaves the block size as the session has it; the modules go on.
    virtual void requestHeaderBlockSizeSetup(uint64_t initial, uint64_t maximum) {
        if (_bundlesByHeaderBlockSize()) {
            fileResponses_.setMaximumSizeOfMessagesOnce(static_cast<unsigned int>(initial));
        }
        (void)_eventQueue().offerBlockSizeSetup(static_cast<unsigned int>(initial),
                                                 static_cast<unsigned int>(maximum), EVENT_TYPE_HEADER_);
    }
    virtual void requestHeaderBlockSizeUsing(uint64_t size) {
        if (_bundlesByHeaderBlockSize()) {
            fileResponses_.setMaximumSizeOfMessagesOnce(static_cast<unsigned int>(size));
        }
        (void)_eventQueue().offerBlockSizeUsing(static_cast<unsigned int>(size), EVENT_TYPE_HEADER_);
    }
    virtual void requestHeaderBlockSizeRetryOptimization() {}

    // ---- control (the framework's manager)

    bool requestModuleFinished(unsigned char module) override {
        std::lock_guard<std::mutex> lock(mutex_);
        if (_refused(__LINE__)) {
            // Nothing queued: the manager records why.
            return false;
        }
        if (!requests_.offerModuleFin(module)) {
            return false;
        }
        cond_.notify_all();
        return true;
    }
    bool requestReset(unsigned short reason) override {
        std::lock_guard<std::mutex> lock(mutex_);
        if (_refused(__LINE__)) {
            return false;
        }
        if (!_signalQueue().offer(reason)) {
            return false;
        }
        _markSignaled();
        cond_.notify_all();
        return true;
    }
    void noFurtherRequests() override {
        std::lock_guard<std::mutex> lock(mutex_);
        fileResponses_.noFurtherOffer();
        requests_.noFurtherOffer();
        _setNoFurtherRequests();
    }
    void abortRequests() override {
        std::lock_guard<std::mutex> lock(mutex_);
        fileResponses_.abort();
        requests_.abort();
        if (isClosingSignalOnAbort()) {
            if (_signalQueue().offer(REASON_CLOSING_SIGNAL_)) {
                _markSignaled();
            } else {
                _LUZOLogInfo(_className(), 0, __LINE__, "Requesting a signal of APP_NO_MORE_MSG was failed.");
            }
        }
        _setNoFurtherRequests();
    }

    // ---- the session's threads

    bool isNotAnyMoreRequestesPerformed() const override {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!isClosedForFurtherRequests()) {
            return false;
        }
        if (isNoTransportWorkAnyMore()) {
            return true;
        }
        // The signal queue locks itself; reading its size changes nothing.
        auto* self = const_cast<KivdSingleOperationResponderSessionAdapter*>(this);
        const uint64_t responses = self->_signalQueue().size() +
                                   fileResponses_.size() + (fileResponses_.hasBuffered() ? 1 : 0);
        return responses == 0 && requests_.size() == 0;
    }
    // The flag is set first: a notice still waiting for a module that never bound ends on it.
    void noTransportWorkAnyMore() override {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            _setNoTransportWorkAnyMore();
            cond_.notify_all();
        }
        _checkHandler(__LINE__)->notifyTransportIntoUnavailable();
    }
    virtual void nextMessage(::_kiv::proto::msg::KivpFileResponseMessage** fileResponse,
                             ::_kiv::proto::msg::KivpRequestMessage** request,
                             ::_kiv::proto::msg::KivpSignalMessage** signal) {
        std::lock_guard<std::mutex> lock(mutex_);
        if (isSignalImmediately()) {
            _nextMessageOnSignalImmediately(signal);
            return;
        }
        bool handed = false;
        bool holdSignal = false;
        if (!fileResponses_.isEmpty()) {
            if (fileResponse == nullptr) {
                throw ::luzo::_rt::LuzoNullPointerException(_className(), __LINE__);
            }
            auto* taken = static_cast<::_kiv::proto::msg::KivpFileResponseMessage*>(fileResponses_.poll());
            *fileResponse = taken;
            handed = true;
            holdSignal = holdSignal || !taken->isAfterSignal();
        }
        if (!requests_.isEmpty()) {
            if (request == nullptr) {
                throw ::luzo::_rt::LuzoNullPointerException(_className(), __LINE__);
            }
            auto* taken = static_cast<::_kiv::proto::msg::KivpRequestMessage*>(requests_.poll());
            *request = taken;
            handed = true;
            holdSignal = holdSignal || !taken->isAfterSignal();
        }
        if (!holdSignal && signal != nullptr && _signalQueue().size() != 0) {
            _nextSignal(signal);
            handed = true;
        }
        if (handed) {
            cond_.notify_all();
        }
    }
    virtual void waitForNextMessage(uint32_t microseconds) {
        if (microseconds == 0) {
            return;
        }
        std::unique_lock<std::mutex> lock(mutex_);
        ::_kiv::proto::KivpSessionClock::waitFor(cond_, lock, microseconds);
    }

    virtual void completeRequest(::_kiv::proto::msg::KivpRequestMessage* request) {
        if (request != nullptr) {
            _checkHandler(__LINE__)->completeRequest(request->hasFlags(::_kiv::proto::msg::KivpRequestMessage::FLAGS_FIN_));
        }
    }
    virtual void failRequest(::_kiv::proto::msg::KivpRequestMessage* request) {
        if (request != nullptr) {
            _checkHandler(__LINE__)->failRequest(request->hasFlags(::_kiv::proto::msg::KivpRequestMessage::FLAGS_FIN_));
        }
    }
    virtual void completeFileResponse(::_kiv::proto::msg::KivpFileResponseMessage* response) {
        if (response != nullptr) {
            Handler* handler = _checkHandler(__LINE__);
            _eachResponse(response, [handler](uint32_t sequence) { handler->completeFileResponse(sequence); });
        }
    }
    virtual void failFileResponse(::_kiv::proto::msg::KivpFileResponseMessage* response) {
        if (response != nullptr) {
            Handler* handler = _checkHandler(__LINE__);
            _eachResponse(response, [handler](uint32_t sequence) { handler->failFileResponse(sequence); });
            _LUZOLogInfo(_className(), 0, __LINE__, "A file response was failed.");
        }
    }
    virtual void completeSignal(::_kiv::proto::msg::KivpSignalMessage* signal) {
        if (signal != nullptr) {
            Handler* handler = _checkHandler(__LINE__);
            if (signal->getResetReason() != REASON_CLOSING_SIGNAL_) {
                handler->completeReset(signal->getResetReason());
            }
        }
    }
    virtual void failSignal(::_kiv::proto::msg::KivpSignalMessage* signal) {
        if (signal != nullptr) {
            Handler* handler = _checkHandler(__LINE__);
            if (signal->getResetReason() != REASON_CLOSING_SIGNAL_) {
                handler->failReset(signal->getResetReason());
            }
        }
    }

    virtual void notifyRequest(::_kiv::proto::msg::KivpRequestMessage* request) {
        if (request == nullptr) {
            return;
        }
        Handler* handler = _requestHandler();
        if (request->hasOperationModuleControl()) {
            const uint8_t module = request->getOperationModuleControlModuleNumber();
            if (module == 0) {
                throw ::_kiv::proto::KivpException(_className(), __LINE__, "A module-control request names no module.",
                                                   0);
            }
            if (request->hasOperationModuleControlFlags(MODULE_FINISHED_)) {
                handler->notifyRequestModuleFinished(module);
            }
        }
        handler->notifyRequest(request->hasFlags(::_kiv::proto::msg::KivpRequestMessage::FLAGS_FIN_));
    }
    virtual void notifyFileRequest(::_kiv::proto::msg::KivpFileRequestMessage* request) {
        if (request == nullptr) {
            throw ::luzo::_rt::LuzoNullPointerException(_className(), __LINE__);
        }
        if (request->isSingleFileRequest()) {
            Handler* handler = _awaitHandler();
            _deliver([&] { _deliverSingleFileRequest(*handler, *static_cast<::_kiv::proto::msg::KivpSingleFileRequestMessage*>(request)); });
            return;
        }
        if (!request->isMultipleFileRequest()) {
            throw ::_kiv::proto::KivpException(_className(), __LINE__, "A file request of no known kind.", 0);
        }
        Handler* handler = _awaitHandler();
        auto* multiple = static_cast<::_kiv::proto::msg::KivpMultipleFileRequestMessage*>(request);
        multiple->resetIterator();
        while (multiple->hasNext()) {
            multiple->next();
            _deliver([&] { _deliverMultipleFileRequestEntry(*handler, *multiple); });
        }
    }
    virtual void notifySignal(::_kiv::proto::msg::KivpSignalMessage* signal) {
        if (signal == nullptr) {
            return;
        }
        Handler* handler = _awaitHandler();
        if (!signal->hasReset()) {
            return;
        }
        handler->notifySignal(true, signal->getResetReason());
        if (signal->getResetReason() == REASON_CLOSING_SIGNAL_) {
            _setNoFurtherNotification();
        }
    }
    void notifyEvent(::_kiv::proto::evt::KivpEvent* event) override {
        if (event == nullptr || event->getDirection() != ::_kiv::proto::evt::KivpEvent::FROM_SESS_) {
            return;
        }
        Handler* handler = _awaitHandler();
        if (event->getId() == ::_kiv::proto::evt::KivpTxUnitSizeEvent::ID_) {
            auto* size = static_cast<::_kiv::proto::evt::KivpTxUnitSizeEvent*>(event);
            if (size->getType() == EVENT_TYPE_HEADER_) {
                handler->notifyHeaderBlockSize(size->getSize());
            }
        }
    }

protected:
    virtual const char* _className() const = 0;
    // One entry of an inbound file request to the handler.
    virtual void _deliverSingleFileRequest(Handler& handler, ::_kiv::proto::msg::KivpSingleFileRequestMessage& request) = 0;
    virtual void _deliverMultipleFileRequestEntry(Handler& handler,
                                                  ::_kiv::proto::msg::KivpMultipleFileRequestMessage& request) = 0;

    // Whether the header block size also bounds a bundle of file responses; without it each
    // response message carries the responses offered before the next one.
    virtual bool _bundlesByHeaderBlockSize() const { return true; }
    // The handler an inbound request goes to: by default one must be bound already.
    virtual Handler* _requestHandler() { return _checkHandler(__LINE__); }

    // The bound handler; LuzoIllegalStateException without one (no wait).
    Handler* _checkHandler(int line) const {
        Handler* handler = handler_.load();
        if (handler == nullptr) {
            throw ::luzo::_rt::LuzoIllegalStateException(_className(), line, "No transaction handler is bound.");
        }
        return handler;
    }
    // Waits for the binding only while the adapter still has transport work (see the support).
    Handler* _awaitHandler() {
        return ::_kiv::driver::transfer::session::support::awaitDriver(handler_, *this, _className());
    }
    q::KivdSimpleFileResponseMessageQueue& _fileResponses() { return fileResponses_; }
    RequestQueue& _requests() { return requests_; }

private:
    // The caller holds the mutex.
    bool _refused(int line) {
        if (!isClosedForFurtherRequests()) {
            return false;
        }
        _LUZOLogDebug(_className(), 0, line, "offer_req could_not_be_performed (%s:L%d).", _className(), line);
        return true;
    }
    void _markSignaled() {
        fileResponses_.setSignaled();
        requests_.setSignaled();
        _setSignaled();
    }
    bool _respondFile(uint32_t sequence, uint16_t reason, int line) {
        std::lock_guard<std::mutex> lock(mutex_);
        if (_refused(line)) {
            return true;
        }
        if (!fileResponses_.offer(sequence, reason, false)) {
            return false;
        }
        cond_.notify_all();
        return true;
    }
    // The caller holds the mutex.
    void _nextMessageOnSignalImmediately(::_kiv::proto::msg::KivpSignalMessage** signal) {
        bool found = false;
        if (signal != nullptr && _signalQueue().size() != 0) {
            _nextSignal(signal);
            found = true;
        }
        if (!fileResponses_.isEmpty()) {
            delete fileResponses_.poll();
            found = true;
        }
        if (!requests_.isEmpty()) {
            delete requests_.poll();
            found = true;
        }
        if (found) {
            cond_.notify_all();
        }
    }
    template <class Fn>
    static void _eachResponse(::_kiv::proto::msg::KivpFileResponseMessage* response, Fn fn) {
        if (response->isSingleFileResponse()) {
            fn(static_cast<::_kiv::proto::msg::KivpSingleFileResponseMessage*>(response)->getFileSequence());
        } else if (response->isMultipleFileResponse()) {
            auto* multiple = static_cast<::_kiv::proto::msg::KivpMultipleFileResponseMessage*>(response);
            multiple->resetIterator();
            while (multiple->hasNext()) {
                multiple->next();
                fn(multiple->getFileSequence());
            }
        }
    }
    // A driver failure while an entry is delivered reaches the session as KivpException (reason 0).
    template <class Fn>
    void _deliver(Fn fn) {
        try {
            fn();
        } catch (const ::_kiv::driver::KivdException& e) {
            throw ::_kiv::proto::KivpException(_className(), __LINE__, &e, 0);
        }
    }

    mutable std::mutex mutex_;
    std::condition_variable cond_;
    std::atomic<Handler*> handler_ {nullptr};
    q::KivdSimpleFileResponseMessageQueue fileResponses_;
    RequestQueue requests_;
};

}  // namespace _kiv::driver::_session
