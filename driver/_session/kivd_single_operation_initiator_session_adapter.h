#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>

#include "driver/_session/kivd_session_adapter.h"
#include "driver/_session/kivd_session_adapter_support.h"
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
#include "protocol/session/kivp_string.h"
#include "protocol/session/records/kivd_exception.h"

namespace _kiv::driver::_session {

// The serving side's meeting point of a single-operation driver and the session's threads. The
// sender takes the file requests of two queues in turn (notify first), module-finished requests
// and reset signals; the receiver hands in requests with trailing sources, file responses and
// signals, which become calls on the bound serving module on that thread. Once closed, every
// producer only logs and reports success. The adapter mutex is always taken before the signal
// queue's lock.
//
// Handler is the operation's serving module, File its file entry, ConfirmQueue and NotifyQueue
// its two file-request queues.
template <class Handler, class File, class ConfirmQueue, class NotifyQueue>
class KivdSingleOperationInitiatorSessionAdapter
    : public KivdSingleOperationSessionAdapter<Handler, KivdInitiatorSessionAdapter, q::KivdRequestMessageQueue> {
    using Base = KivdSingleOperationSessionAdapter<Handler, KivdInitiatorSessionAdapter, q::KivdRequestMessageQueue>;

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
    static constexpr uint8_t EVENT_TYPE_CONTENT_ = 2;
    static constexpr uint8_t SOURCE_FLAGS_COMPLETE_ = 0x80;
    static constexpr uint8_t RESPONSE_DONE_ = 0x01;
    static constexpr uint8_t RESPONSE_ERROR_ = 0x02;

    KivdSingleOperationInitiatorSessionAdapter(bool loopback, bool noMoreMessagesSupported)
        : Base(loopback, noMoreMessagesSupported) {}
    ~KivdSingleOperationInitiatorSessionAdapter() override = default;

    // Bound once: LuzoIllegalStateException "Transaction handler is already set." for a second.
    virtual void setApplicationHandler(Handler* handler) {
        this->_checkUnbound(__LINE__);
        this->_setInitiator(handler);
        _bindQueues(handler);
        handler_.store(handler);
    }

    // ---- producers (the serving module's threads)

    virtual void setMaximumNumberOfFileRequests(uint32_t count) {
        std::lock_guard<std::mutex> lock(mutex_);
        confirms_.setMaximumNumberOfMessagesOnce(count);
        notifies_.setMaximumNumberOfMessagesOnce(count);
    }
    virtual bool requestFileToConfirm(File& file, uint16_t reason) { return _offer(confirms_, file, reason, __LINE__); }
    virtual bool requestFileToNotify(File& file, uint16_t reason) { return _offer(notifies_, file, reason, __LINE__); }
    virtual void waitForRequestFileToConfirm(long long microseconds) { this->_waitWhileFull(confirms_, microseconds); }
    virtual void waitForRequestFileToNotify(long long microseconds) { this->_waitWhileFull(notifies_, microseconds); }
    virtual void flushFileRequestsToConfirm() { this->_flush(confirms_, __LINE__); }
    virtual void flushFileRequestsToNotify() { this->_flush(notifies_, __LINE__); }
    // No further entries; with wait, until both queues are sent or the transport has gone.
    virtual void shutdownFileRequests(bool wait) {
        std::unique_lock<std::mutex> lock(mutex_);
        if (_refused(__LINE__)) {
            return;
        }
        confirms_.noFurtherOffer();
        notifies_.noFurtherOffer();
        if (!wait) {
            return;
        }
        while (!this->isNoTransportWorkAnyMore() && (!confirms_.isEmpty() || !notifies_.isEmpty())) {
            ::_kiv::proto::KivpSessionClock::waitFor(cond_, lock, DEFAULT_WAIT_MICROSECONDS_);
        }
    }
    virtual void requestHeaderBlockSizeSetup(uint64_t initial, uint64_t maximum) {
        confirms_.setMaximumSizeOfMessagesOnce(static_cast<unsigned int>(initial));
        notifies_.setMaximumSizeOfMessagesOnce(static_cast<unsigned int>(initial));
        (void)this->_eventQueue().offerBlockSizeSetup(static_cast<unsigned int>(initial), static_cast<unsigned int>(maximum),
                                                EVENT_TYPE_HEADER_);
    }
    virtual void requestHeaderBlockSizeUsing(uint64_t size) {
        confirms_.setMaximumSizeOfMessagesOnce(static_cast<unsigned int>(size));
        notifies_.setMaximumSizeOfMessagesOnce(static_cast<unsigned int>(size));
        (void)this->_eventQueue().offerBlockSizeUsing(static_cast<unsigned int>(size), EVENT_TYPE_HEADER_);
    }
    virtual void requestHeaderBlockSizeRetryOptimization() {}

    // ---- the session's threads

    virtual void nextMessage(::_kiv::proto::msg::KivpFileRequestMessage** fileRequest,
                             ::_kiv::proto::msg::KivpRequestMessage** request,
                             ::_kiv::proto::msg::KivpSignalMessage** signal) {
        std::lock_guard<std::mutex> lock(mutex_);
        if (this->isSignalImmediately()) {
            bool found = false;
            if (signal != nullptr && this->_signalQueue().size() != 0) {
                this->_nextSignal(signal);
                found = true;
            }
            if (::_kiv::proto::msg::KivpMessage* dropped = _takeFileRequest()) {
                delete dropped;
                found = true;
            }
            if (!requests_.isEmpty()) {
                delete requests_.poll();
                found = true;
            }
            if (found) {
                cond_.notify_all();
            }
            return;
        }
        bool handed = false;
        bool holdSignal = false;
        if (!confirms_.isEmpty() || !notifies_.isEmpty()) {
            if (fileRequest == nullptr) {
                throw ::luzo::_rt::LuzoNullPointerException(_className(), __LINE__);
            }
            auto* taken = static_cast<::_kiv::proto::msg::KivpFileRequestMessage*>(_takeFileRequest());
            *fileRequest = taken;
            handed = true;
            holdSignal = !taken->isAfterSignal();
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
    virtual void completeFileRequest(::_kiv::proto::msg::KivpFileRequestMessage* request) {
        if (request != nullptr) {
            Handler* handler = _checkHandler(__LINE__);
            _eachRequest(request, [handler](uint32_t sequence) { handler->completeFileRequest(sequence); });
        }
    }
    virtual void failFileRequest(::_kiv::proto::msg::KivpFileRequestMessage* request) {
        if (request != nullptr) {
            Handler* handler = _checkHandler(__LINE__);
            _eachRequest(request, [handler](uint32_t sequence) { handler->failFileRequest(sequence); });
            _LUZOLogInfo(_className(), 0, __LINE__, "A file request was failed.");
        }
    }
    virtual void notifyRequest(::_kiv::proto::msg::KivpRequestMessage* request) {
        if (request == nullptr) {
            return;
        }
        Handler* handler = _awaitHandler();
        if constexpr (requires(Handler& h, const std::string& path) { h.notifyRequestTarget(path); }) {
            // A serving module of targets gets the trailing ones in the destination list.
            for (uint16_t i = 0; i < request->getNumberOfDestinationListPaths(); ++i) {
                const ::_kiv::proto::KivpString text(request->getDestinationListPathLength(i),
                                                     request->getDestinationListPathPtr(i));
                handler->notifyRequestTarget(handler->invert(text));
            }
            if (request->hasDestinationListFlags(SOURCE_FLAGS_COMPLETE_)) {
                handler->notifyRequestTargetFinished();
            }
        } else if (request->hasSource()) {
            for (uint16_t i = 0; i < request->getNumberOfSourcePaths(); ++i) {
                const ::_kiv::proto::KivpString text(request->getSourcePathLength(i), request->getSourcePathPtr(i));
                handler->notifyRequestSource(handler->invert(text));
            }
            if (request->hasSourceFlags(SOURCE_FLAGS_COMPLETE_)) {
                handler->notifyRequestSourceFinished();
            }
        }
        this->_notifyModuleControlAndRequest(*handler, *request);
    }
    virtual void notifyFileResponse(::_kiv::proto::msg::KivpFileResponseMessage* response) {
        if (response == nullptr) {
            throw ::luzo::_rt::LuzoNullPointerException(_className(), __LINE__);
        }
        if (response->isSingleFileResponse()) {
            Handler* handler = _awaitHandler();
            auto* single = static_cast<::_kiv::proto::msg::KivpSingleFileResponseMessage*>(response);
            _deliverResponse(*handler, single->getFileSequence(), single->hasFlags(RESPONSE_DONE_),
                             single->hasFlags(RESPONSE_ERROR_), single->getErrorReason());
            return;
        }
        if (!response->isMultipleFileResponse()) {
            throw ::_kiv::proto::KivpException(_className(), __LINE__, "A file response of no known kind.", 0);
        }
        Handler* handler = _awaitHandler();
        auto* multiple = static_cast<::_kiv::proto::msg::KivpMultipleFileResponseMessage*>(response);
        multiple->resetIterator();
        while (multiple->hasNext()) {
            multiple->next();
            _deliverResponse(*handler, multiple->getFileSequence(), multiple->hasResponseFlags(RESPONSE_DONE_),
                             multiple->hasResponseFlags(RESPONSE_ERROR_), multiple->getErrorReason());
        }
    }
    void notifyEvent(::_kiv::proto::evt::KivpEvent* event) override {
        if (event == nullptr) {
            return;
        }
        Handler* handler = _awaitHandler();
        if (event->getDirection() != ::_kiv::proto::evt::KivpEvent::FROM_SESS_) {
            return;
        }
        if (event->getId() == ::_kiv::proto::evt::KivpTxUnitSizeEvent::ID_) {
            auto* size = static_cast<::_kiv::proto::evt::KivpTxUnitSizeEvent*>(event);
            if (size->getType() == EVENT_TYPE_HEADER_) {
                handler->notifyHeaderBlockSize(size->getSize());
            } else if constexpr (requires(Handler& h) { h.notifyContentBlockSize(0U); }) {
                if (size->getType() == EVENT_TYPE_CONTENT_) {
                    handler->notifyContentBlockSize(size->getSize());
                }
            }
        }
    }

    // The number of file requests handed out so far.
    uint32_t getTurn() const { return turn_; }

protected:
    using Base::_className;
    // The queues that encode paths learn the serving module.
    virtual void _bindQueues(Handler* handler) = 0;

    // Whether a reset also marks the module-finished requests queued after it, so that they no
    // longer hold the signal back.
    virtual bool _marksRequestsOnSignal() const { return false; }
    // Whether a reset marks the confirm and notify entries queued after it; without it the signal
    // waits until none is left.
    virtual bool _marksFileRequestsOnSignal() const { return true; }

    ConfirmQueue& _confirms() { return confirms_; }
    NotifyQueue& _notifies() { return notifies_; }

private:
    void _noFurtherFileOffers() override {
        confirms_.noFurtherOffer();
        notifies_.noFurtherOffer();
    }
    void _abortFileQueues() override {
        confirms_.abort();
        notifies_.abort();
    }
    void _markQueuesSignaled() override {
        if (_marksFileRequestsOnSignal()) {
            confirms_.setSignaled();
            notifies_.setSignaled();
        }
        if (_marksRequestsOnSignal()) {
            requests_.setSignaled();
        }
    }
    bool _fileQueuesEmpty() const override {
        return confirms_.isEmpty() && !confirms_.hasBuffered() && notifies_.isEmpty() && !notifies_.hasBuffered();
    }
    template <class Queue>
    bool _offer(Queue& queue, File& file, uint16_t reason, int line) {
        return this->_offerLocked(line, [&] { return queue.offer(&file, reason); });
    }
    // Notify first on an even turn; the turn grows only when something was taken. The caller
    // holds the mutex.
    ::_kiv::proto::msg::KivpMessage* _takeFileRequest() {
        if (confirms_.isEmpty() && notifies_.isEmpty()) {
            return nullptr;
        }
        ::_kiv::proto::msg::KivpMessage* taken = nullptr;
        if (turn_ % 2 == 0) {
            taken = !notifies_.isEmpty() ? notifies_.poll() : confirms_.poll();
        } else {
            taken = !confirms_.isEmpty() ? confirms_.poll() : notifies_.poll();
        }
        if (taken == nullptr) {
            throw ::luzo::_rt::LuzoIllegalStateException(_className(), __LINE__,
                                                         "A file-request queue reported messages but yielded none.");
        }
        turn_++;
        return taken;
    }
    template <class Fn>
    static void _eachRequest(::_kiv::proto::msg::KivpFileRequestMessage* request, Fn fn) {
        if (request->isSingleFileRequest()) {
            fn(static_cast<::_kiv::proto::msg::KivpSingleFileRequestMessage*>(request)->getFileSequence());
        } else if (request->isMultipleFileRequest()) {
            auto* multiple = static_cast<::_kiv::proto::msg::KivpMultipleFileRequestMessage*>(request);
            multiple->resetIterator();
            while (multiple->hasNext()) {
                multiple->next();
                fn(multiple->getFileSequence());
            }
        }
    }
    void _deliverResponse(Handler& handler, uint32_t sequence, bool done, bool error, uint16_t reason) {
        if (!error && !done) {
            throw ::_kiv::proto::KivpException(_className(), __LINE__, "A file response is neither done nor failed.",
                                               0);
        }
        try {
            if (error) {
                handler.notifyFileResponse(sequence, false, true, reason);
            } else {
                handler.notifyFileResponse(sequence, true, false, 0);
            }
        } catch (const ::_kiv::driver::KivdException& e) {
            throw ::_kiv::proto::KivpException(_className(), __LINE__, &e, 0);
        } catch (const ::luzo::_rt::LuzoRuntimeException& e) {
            throw ::_kiv::proto::KivpException(_className(), __LINE__, &e, 0);
        }
    }

    uint32_t turn_ = 0;
    ConfirmQueue confirms_;
    NotifyQueue notifies_;
};

}  // namespace _kiv::driver::_session
