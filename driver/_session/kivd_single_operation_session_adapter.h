#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "driver/_session/kivd_session_adapter.h"
#include "driver/_session/kivd_session_adapter_support.h"
#include "foundation/log/luzo_log.h"
#include "foundation/rt/exceptions.h"
#include "protocol/messages/kivp_exception.h"
#include "protocol/messages/kivp_request_message.h"
#include "protocol/messages/kivp_signal_message.h"
#include "protocol/session/kivp_session_clock.h"

namespace _kiv::driver::_session {

// What both halves' adapters of a single-operation program share: the mutex and condition that
// guard the outbound queues, the bound module, the request queue, resets, closing and aborting,
// the reports of sent and failed requests and signals, and inbound signals and module-control
// requests. Each role adds its file-message queues through the hooks. The adapter mutex is always
// taken before the signal queue's lock.
template <class Handler, class AdapterBase, class RequestQueue>
class KivdSingleOperationSessionAdapter : public AdapterBase {
public:
    static constexpr uint32_t DEFAULT_WAIT_MICROSECONDS_ = 16000;
    static constexpr uint8_t EVENT_TYPE_HEADER_ = 1;
    static constexpr uint8_t MODULE_FINISHED_ = 0x40;

    KivdSingleOperationSessionAdapter(bool loopback, bool noMoreMessagesSupported)
        : AdapterBase(loopback, noMoreMessagesSupported) {}
    ~KivdSingleOperationSessionAdapter() override { handler_.store(nullptr); }

    bool hasApplicationHandler() const { return handler_.load() != nullptr; }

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
        if (!this->_signalQueue().offer(reason)) {
            return false;
        }
        _markSignaled();
        cond_.notify_all();
        return true;
    }
    void noFurtherRequests() override {
        std::lock_guard<std::mutex> lock(mutex_);
        _noFurtherFileOffers();
        requests_.noFurtherOffer();
        this->_setNoFurtherRequests();
    }
    void abortRequests() override {
        std::lock_guard<std::mutex> lock(mutex_);
        _abortFileQueues();
        requests_.abort();
        if (this->isClosingSignalOnAbort()) {
            if (this->_signalQueue().offer(KivdSessionAdapter::REASON_CLOSING_SIGNAL_)) {
                _markSignaled();
            } else {
                _LUZOLogInfo(_className(), 0, __LINE__, "Requesting a signal of APP_NO_MORE_MSG was failed.");
            }
        }
        this->_setNoFurtherRequests();
    }

    // ---- the session's threads

    bool isNotAnyMoreRequestesPerformed() const override {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!this->isClosedForFurtherRequests()) {
            return false;
        }
        if (this->isNoTransportWorkAnyMore()) {
            return true;
        }
        // The signal queue locks itself; reading its size changes nothing.
        auto* self = const_cast<KivdSingleOperationSessionAdapter*>(this);
        return self->_signalQueue().size() == 0 && _fileQueuesEmpty() && requests_.isEmpty();
    }
    // The flag is set first: a notice still waiting for a module that never bound ends on it.
    void noTransportWorkAnyMore() override {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            this->_setNoTransportWorkAnyMore();
            cond_.notify_all();
        }
        _checkHandler(__LINE__)->notifyTransportIntoUnavailable();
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
    // The adapter's own closing signal is not reported to the module.
    virtual void completeSignal(::_kiv::proto::msg::KivpSignalMessage* signal) {
        if (signal != nullptr) {
            Handler* handler = _checkHandler(__LINE__);
            if (signal->getResetReason() != KivdSessionAdapter::REASON_CLOSING_SIGNAL_) {
                handler->completeReset(signal->getResetReason());
            }
        }
    }
    virtual void failSignal(::_kiv::proto::msg::KivpSignalMessage* signal) {
        if (signal != nullptr) {
            Handler* handler = _checkHandler(__LINE__);
            if (signal->getResetReason() != KivdSessionAdapter::REASON_CLOSING_SIGNAL_) {
                handler->failReset(signal->getResetReason());
            }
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
        if (signal->getResetReason() == KivdSessionAdapter::REASON_CLOSING_SIGNAL_) {
            this->_setNoFurtherNotification();
        }
    }

protected:
    virtual const char* _className() const = 0;
    // The role's file-message queues; the caller holds the mutex.
    virtual void _noFurtherFileOffers() = 0;
    virtual void _abortFileQueues() = 0;
    // The queues whose later messages no longer hold a reset back.
    virtual void _markQueuesSignaled() = 0;
    virtual bool _fileQueuesEmpty() const = 0;

    // LuzoIllegalStateException "Transaction handler is already set." once one is bound.
    void _checkUnbound(int line) const {
        if (handler_.load() != nullptr) {
            throw ::luzo::_rt::LuzoIllegalStateException(_className(), line, "Transaction handler is already set.");
        }
    }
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
        return ::_kiv::driver::_session::support::awaitDriver(handler_, *this, _className());
    }
    // The module-control body (module 0 raises before the module hears), then the request itself.
    void _notifyModuleControlAndRequest(Handler& handler, ::_kiv::proto::msg::KivpRequestMessage& request) {
        if (request.hasOperationModuleControl()) {
            const uint8_t module = request.getOperationModuleControlModuleNumber();
            if (module == 0) {
                throw ::_kiv::proto::KivpException(_className(), __LINE__, "A module-control request names no module.",
                                                   0);
            }
            if (request.hasOperationModuleControlFlags(MODULE_FINISHED_)) {
                handler.notifyRequestModuleFinished(module);
            }
        }
        handler.notifyRequest(request.hasFlags(::_kiv::proto::msg::KivpRequestMessage::FLAGS_FIN_));
    }
    // The caller holds the mutex.
    bool _refused(int line) {
        if (!this->isClosedForFurtherRequests()) {
            return false;
        }
        _LUZOLogDebug(_className(), 0, line, "offer_req could_not_be_performed (%s:L%d).", _className(), line);
        return true;
    }
    // An offer of the role's own: under the mutex, dropped but accepted once closed, waiters woken
    // when it was queued.
    template <class Offer>
    bool _offerLocked(int line, Offer offer) {
        std::lock_guard<std::mutex> lock(mutex_);
        if (_refused(line)) {
            return true;
        }
        if (!offer()) {
            return false;
        }
        cond_.notify_all();
        return true;
    }
    // While the queue is full, waits that long (0: the default).
    template <class Queue>
    void _waitWhileFull(Queue& queue, long long microseconds) {
        std::unique_lock<std::mutex> lock(mutex_);
        if (queue.isFull()) {
            ::_kiv::proto::KivpSessionClock::waitFor(cond_, lock,
                                                     microseconds <= 0 ? DEFAULT_WAIT_MICROSECONDS_ : microseconds);
        }
    }
    // Closes the message being filled, unless the adapter is closed.
    template <class Queue>
    void _flush(Queue& queue, int line) {
        std::lock_guard<std::mutex> lock(mutex_);
        if (_refused(line)) {
            return;
        }
        queue.flushBuffered();
    }
    RequestQueue& _requests() { return requests_; }

    mutable std::mutex mutex_;
    std::condition_variable cond_;
    std::atomic<Handler*> handler_ {nullptr};
    RequestQueue requests_;

private:
    void _markSignaled() {
        _markQueuesSignaled();
        this->_setSignaled();
    }
};

}  // namespace _kiv::driver::_session
