#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "driver/_session/kivd_session_adapter.h"
#include "driver/_session/kivd_session_adapter_support.h"
#include "driver/_session/kivd_simple_file_response_message_queue.h"
#include "driver/_session/kivd_single_operation_session_adapter.h"
#include "foundation/log/luzo_log.h"
#include "foundation/rt/exceptions.h"
#include "protocol/messages/kivp_exception.h"
#include "protocol/messages/kivp_file_request_message.h"
#include "protocol/messages/kivp_file_response_messages.h"
#include "protocol/messages/kivp_multiple_file_request_message.h"
#include "protocol/messages/kivp_multiple_file_response_message.h"
#include "protocol/messages/kivp_request_message.h"
#include "protocol/messages/kivp_signal_message.h"
#include "protocol/messages/kivp_single_file_request_message.h"
#include "protocol/session/evt/kivp_event.h"
#include "protocol/session/kivp_session_clock.h"
#include "protocol/session/records/kivd_exception.h"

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
class KivdSingleOperationResponderSessionAdapter
    : public KivdSingleOperationSessionAdapter<Handler, KivdResponderSessionAdapter, RequestQueue> {
    using Base = KivdSingleOperationSessionAdapter<Handler, KivdResponderSessionAdapter, RequestQueue>;

protected:
    using Base::_awaitHandler;
    using Base::_checkHandler;
    using Base::_refused;
    using Base::cond_;
    using Base::handler_;
    using Base::mutex_;
    using Base::requests_;

public:
    using Base::DEFAULT_WAIT_MICROSECONDS_;
    using Base::EVENT_TYPE_HEADER_;

    KivdSingleOperationResponderSessionAdapter(bool loopback, bool noMoreMessagesSupported)
        : Base(loopback, noMoreMessagesSupported) {}
    ~KivdSingleOperationResponderSessionAdapter() override = default;

    // Bound once: LuzoIllegalStateException "Transaction handler is already set." for a second.
    virtual void setApplicationHandler(Handler* handler) {
        this->_checkUnbound(__LINE__);
        this->_setResponder(handler);
        requests_.setResponder(handler);
        handler_.store(handler);
    }

    // ---- producers (the client module's threads)

    virtual void setMaximumNumberOfFileResponses(uint32_t count) { fileResponses_.setMaximumNumberOfMessagesOnce(count); }
    virtual bool respondFileToConfirm(uint32_t sequence, uint16_t reason) { return _respondFile(sequence, reason, __LINE__); }
    virtual bool respondFileToNotify(uint32_t sequence, uint16_t reason) { return _respondFile(sequence, reason, __LINE__); }
    virtual void waitForRespondFile(long long microseconds) { this->_waitWhileFull(fileResponses_, microseconds); }
    virtual void flushFileResponses() { this->_flush(fileResponses_, __LINE__); }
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
        (void)this->_eventQueue().offerBlockSizeSetup(static_cast<unsigned int>(initial),
                                                      static_cast<unsigned int>(maximum), EVENT_TYPE_HEADER_);
    }
    virtual void requestHeaderBlockSizeUsing(uint64_t size) {
        if (_bundlesByHeaderBlockSize()) {
            fileResponses_.setMaximumSizeOfMessagesOnce(static_cast<unsigned int>(size));
        }
        (void)this->_eventQueue().offerBlockSizeUsing(static_cast<unsigned int>(size), EVENT_TYPE_HEADER_);
    }
    virtual void requestHeaderBlockSizeRetryOptimization() {}

    // ---- the session's threads

    virtual void nextMessage(::_kiv::proto::msg::KivpFileResponseMessage** fileResponse,
                             ::_kiv::proto::msg::KivpRequestMessage** request,
                             ::_kiv::proto::msg::KivpSignalMessage** signal) {
        std::lock_guard<std::mutex> lock(mutex_);
        if (this->isSignalImmediately()) {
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
        if (!holdSignal && signal != nullptr && this->_signalQueue().size() != 0) {
            this->_nextSignal(signal);
            handed = true;
        }
        if (handed) {
            cond_.notify_all();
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
    virtual void notifyRequest(::_kiv::proto::msg::KivpRequestMessage* request) {
        if (request == nullptr) {
            return;
        }
        this->_notifyModuleControlAndRequest(*_requestHandler(), *request);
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
    // Only a client module that takes header block sizes hears of the session's events.
    void notifyEvent(::_kiv::proto::evt::KivpEvent* event) override {
        if constexpr (requires(Handler& h) { h.notifyHeaderBlockSize(0U); }) {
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
        } else {
            (void)event;
        }
    }

protected:
    using Base::_className;
    // One entry of an inbound file request to the handler.
    virtual void _deliverSingleFileRequest(Handler& handler, ::_kiv::proto::msg::KivpSingleFileRequestMessage& request) = 0;
    virtual void _deliverMultipleFileRequestEntry(Handler& handler,
                                                  ::_kiv::proto::msg::KivpMultipleFileRequestMessage& request) = 0;

    // Whether the header block size also bounds a bundle of file responses; without it each
    // response message carries the responses offered before the next one.
    virtual bool _bundlesByHeaderBlockSize() const { return true; }
    // The handler an inbound request goes to: by default one must be bound already.
    virtual Handler* _requestHandler() { return _checkHandler(__LINE__); }
    // Whether a reset also marks the file responses queued after it, so that they no longer hold
    // the signal back; without it the signal waits until no file response is left.
    virtual bool _marksFileResponsesOnSignal() const { return true; }

    q::KivdSimpleFileResponseMessageQueue& _fileResponses() { return fileResponses_; }

private:
    void _noFurtherFileOffers() override { fileResponses_.noFurtherOffer(); }
    void _abortFileQueues() override { fileResponses_.abort(); }
    void _markQueuesSignaled() override {
        if (_marksFileResponsesOnSignal()) {
            fileResponses_.setSignaled();
        }
        requests_.setSignaled();
    }
    bool _fileQueuesEmpty() const override { return fileResponses_.size() == 0 && !fileResponses_.hasBuffered(); }
    bool _respondFile(uint32_t sequence, uint16_t reason, int line) {
        return this->_offerLocked(line, [&] { return fileResponses_.offer(sequence, reason, false); });
    }
    // The caller holds the mutex.
    void _nextMessageOnSignalImmediately(::_kiv::proto::msg::KivpSignalMessage** signal) {
        bool found = false;
        if (signal != nullptr && this->_signalQueue().size() != 0) {
            this->_nextSignal(signal);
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

    q::KivdSimpleFileResponseMessageQueue fileResponses_;
};

}  // namespace _kiv::driver::_session
