#pragma once

// The forms both text operations (raw listing and working directory) are built from: the
// default event listener, the client's byte-bounded text queue, the manager skeleton of either
// half, the driver-object skeleton and the serving side's offer loop. Each operation
// instantiates them with its own records, listeners and adapters.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

#include "driver/kivd_manager.h"
#include "driver/kivd_runner.h"
#include "foundation/log/luzo_log.h"
#include "foundation/rt/exceptions.h"
#include "foundation/rt/reasons.h"
#include "operations/link/kivd_link_event.h"
#include "operations/link/kivd_link_worker.h"
#include "protocol/messages/struct/header/kivp_struct_extension_header.h"
#include "protocol/session/records/kivd_exception.h"
#include "transport/kivt_clock.h"

namespace _kiv::driver::text {

// The text as a terminal may show it: control characters other than newline and tab become "?",
// so text from a server cannot drive the user's terminal.
std::string kivdTextForTerminal(const std::string& text);
// Whether standard output is a terminal.
bool kivdTextStdoutIsTerminal();

// A module's state; finished from any state, as an aborted module may end before its first step.
using KivdTextModuleState = ::_kiv::driver::link::KivdLinkModuleState;

// The default event listener of either half: one DEBUG line per event.
template <class Listener, class Event>
class KivdTextEventListenerImpl : public Listener {
public:
    explicit KivdTextEventListenerImpl(const char* clazz) : clazz_(clazz) {}
    void onBegin(Event&) override { _LUZOLogDebug(clazz_, 0, __LINE__, "on_begin ..."); }
    void onCompleted(Event&) override { _LUZOLogDebug(clazz_, 0, __LINE__, "on_completed ..."); }
    void onFailed(Event& event) override {
        _LUZOLogDebug(clazz_, 0, __LINE__, "on_failed %04X ...", static_cast<unsigned>(event.getReason()));
    }

private:
    const char* const clazz_;
};

// The client's queue of received texts, bounded by the bytes it holds. The receiver thread
// pushes, the module thread polls; everything under one mutex.
template <class Text>
class KivdTextQueue {
public:
    static constexpr uint64_t LIMIT_ = 0x10000;
    static constexpr long long WAIT_MICROSECONDS_ = 64000;

    // Appends a clone once fewer than LIMIT_ bytes are queued, testing again every 64 ms; gives
    // up (false, nothing queued) as soon as `stop` says nobody will ever take a text again.
    template <class Stop>
    bool push(const Text& text, Stop stop) {
        std::unique_lock<std::mutex> lock(mutex_);
        while (bytes_ >= LIMIT_) {
            if (stop()) {
                return false;
            }
            ::_kiv::transport::KivtTimeSource::current().waitFor(cond_, lock, WAIT_MICROSECONDS_);
        }
        std::unique_ptr<Text> copy(text.createClone());
        bytes_ += copy->getText().size();
        texts_.push_back(std::move(copy));
        return true;
    }
    // The oldest text or null; wakes a waiting push.
    std::unique_ptr<Text> poll() {
        std::lock_guard<std::mutex> lock(mutex_);
        if (texts_.empty()) {
            return nullptr;
        }
        std::unique_ptr<Text> text = std::move(texts_.front());
        texts_.pop_front();
        bytes_ -= text->getText().size();
        cond_.notify_all();
        return text;
    }
    size_t size() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return texts_.size();
    }
    uint64_t bytes() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return bytes_;
    }
    void wake() { cond_.notify_all(); }
    std::mutex& mutex() const { return mutex_; }

private:
    mutable std::mutex mutex_;
    std::condition_variable cond_;
    std::deque<std::unique_ptr<Text>> texts_;
    uint64_t bytes_ = 0;
};

// What a manager of either half of a text operation does besides its own output: listeners,
// the bound adapter, the one tracked module state (module 1), the end of the operation once
// both FINs are through, and the abort hooks. Traits name the operation's types:
// Base (the operation's manager base), Adapter, Properties, Event, EventListener.
template <class Traits>
class KivdTextManager : public Traits::Base {
public:
    using Adapter = typename Traits::Adapter;
    using EventListener = typename Traits::EventListener;
    using Event = typename Traits::Event;

    KivdTextManager(const char* clazz, const char* role, EventListener* defaultListener)
        : clazz_(clazz), role_(role), defaultEventListener_(defaultListener), eventListener_(defaultListener) {}
    ~KivdTextManager() override {
        adapter_ = nullptr;
        moduleState_ = nullptr;
    }

    void notifyUnloaded() override { ::_kiv::driver::KivdManager::notifyUnloaded(); }
    void notifyFinReceived() override {
        _LUZOLogDebug(clazz_, 0, __LINE__, "notify_fin_received ...");
        ::_kiv::driver::KivdManager::notifyFinReceived();
        _finishIfBothFins();
    }
    void notifyFinSent() override {
        _LUZOLogDebug(clazz_, 0, __LINE__, "notify_fin_sent ...");
        ::_kiv::driver::KivdManager::notifyFinSent();
        _finishIfBothFins();
    }
    void notifyBegin() override {
        Event event;
        eventListener_.load()->onBegin(event);
    }
    void notifyCompleted() override {
        _LUZOLogDebug(clazz_, 0, __LINE__, "notify_completed ...");
        if (this->_acquireToNotifyFinishing()) {
            Event event;
            eventListener_.load()->onCompleted(event);
        }
    }
    void notifyFailure(unsigned short reason) override {
        Event event;
        event.setValues(reason);
        Adapter* adapter = checkAdapter();
        if (!this->_acquireToNotifyFinishing()) {
            return;
        }
        if (reason != 0) {
            this->_setReasonNotified(reason);
        }
        eventListener_.load()->onFailed(event);
        if (reason != 0) {
            adapter->noFurtherRequests();
        }
    }
    void onModuleFinished(unsigned char module, unsigned char status, ::_kiv::driver::KivdModuleState& state) override {
        finishModule(module, status, state);
    }
    // False without module control: the caller then closes the adapter itself.
    bool finishModule(unsigned char module, unsigned char status, ::_kiv::driver::KivdModuleState& state) {
        auto& moduleState = static_cast<KivdTextModuleState&>(state);
        if (!this->supportsOperationModuleControl()) {
            moduleState.finish();
            return false;
        }
        _LUZOLogDebug(clazz_, 0, __LINE__, "on_module_finished %s mod_num=%u", role_, static_cast<unsigned>(module));
        if (status == ::_kiv::driver::KivdRunner::STATUS_FINISHED_) {
            this->notifyModuleFinishedNormally(module);
        }
        moduleState.finish();
        if (moduleState_ == nullptr) {
            throw ::luzo::_rt::LuzoIllegalStateException(clazz_, __LINE__);
        }
        if (moduleState_->isFinished()) {
            checkAdapter()->noFurtherRequests();
            _LUZOLogDebug(clazz_, 0, __LINE__, "on_module_finished no_further_requests.");
        }
        return true;
    }

    uint64_t getInitialHeaderBlockSize() const override { return properties_.getInitialHeaderBlockSize(); }
    uint64_t getMaximumHeaderBlockSize() const override { return properties_.getMaximumHeaderBlockSize(); }
    uint64_t getInitialContentBlockSize() const { return properties_.getInitialContentBlockSize(); }
    uint64_t getMaximumContentBlockSize() const { return properties_.getMaximumContentBlockSize(); }
    bool isAvailableForInteraction() const override { return properties_.isAvailableForInteraction(); }
    bool isUsingSessionSecurity() const override { return properties_.isUsingSessionSecurity(); }
    bool isUsingPrivilegeSeparation() const override { return properties_.isUsingPrivilegeSeparation(); }

    // Null restores the default listener.
    void setEventListener(EventListener* listener) {
        eventListener_ = listener != nullptr ? listener : defaultEventListener_;
    }
    EventListener* getEventListener() const { return eventListener_.load(); }
    const typename Traits::Properties& getProperties() const { return properties_; }

    Adapter* checkAdapter() const {
        if (adapter_ == nullptr) {
            throw ::luzo::_rt::LuzoIllegalStateException(clazz_, __LINE__);
        }
        return adapter_;
    }

protected:
    bool _abortRequestReset(unsigned short reason) override { return checkAdapter()->requestReset(reason); }
    void _onAbortCompleted() override { checkAdapter()->abortRequests(); }
    void _onAbortSet() override { checkAdapter()->abortRequests(); }

    // Set once each: null is a LuzoNullPointerException, a second call a LuzoIllegalStateException.
    void _bindAdapter(Adapter* adapter) {
        ::_kiv::driver::link::kivdLinkSetOnce(adapter_, adapter, clazz_, __LINE__);
        this->_bind(adapter);
    }
    void _setModuleState(::_kiv::driver::KivdModuleState* state) {
        ::_kiv::driver::link::kivdLinkSetOnce(moduleState_, state, clazz_, __LINE__);
    }
    const ::_kiv::driver::KivdModuleState* _moduleState() const { return moduleState_; }

    typename Traits::Properties properties_;

private:
    void _finishIfBothFins() {
        if (!this->_isFinReceived() || !this->_isFinSent()) {
            return;
        }
        if (reason::isFailure(this->getReason())) {
            notifyFailure(0);
        } else {
            notifyCompleted();
        }
    }

    const char* const clazz_;
    const char* const role_;
    EventListener* const defaultEventListener_;
    std::atomic<EventListener*> eventListener_;
    Adapter* adapter_ = nullptr;
    ::_kiv::driver::KivdModuleState* moduleState_ = nullptr;
};

// The driver object's part both text operations share, for either half (Base KivdResponder or
// KivdInitiator): the owned session manager and adapter, the embedded manager and the session's
// notices that only reach the manager. The client's notices on the receiver thread first wait
// for the load; the serving side's do nothing until it is loaded.
template <class Base, class Manager, class SessionManager, class Adapter, bool Client>
class KivdTextDriver : public Base {
public:
    static constexpr int LOAD_WAIT_CHECKS_ = 30;
    static constexpr long long LOAD_WAIT_MICROSECONDS_ = 100000;
    using Reasons = ::_kiv::proto::msg::_struct::header::KivpStructResetExtensionHeader;

    ~KivdTextDriver() override {
        // The derived driver has stopped its modules already.
        if (Client) {
            adapter_.reset();
            sessionManager_.reset();
        } else {
            sessionManager_.reset();
            adapter_.reset();
        }
    }

    bool abort(unsigned short reason, bool immediately) override {
        if (immediately && adapter_) {
            adapter_->setSignalImmediately();
        }
        return manager_.abort(reason);
    }
    bool isPerforming() const override {
        Adapter* adapter = _checkAdapter();
        return !(adapter->isNotAnyMoreRequestesPerformed() && adapter->isNotAnyMoreNotificationArizes());
    }
    unsigned short getErrorCode() const override { return manager_.getReason(); }

    bool completeRequest(bool final) {
        const bool loaded = manager_.isLoaded();
        if (loaded && final) {
            manager_.notifyFinSent();
        }
        return loaded;
    }
    bool failRequest(bool) { return manager_.isLoaded(); }
    void completeReset(unsigned short reason) {
        if (manager_.isLoaded()) {
            manager_.completeAbort(reason);
        }
    }
    void failReset(unsigned short reason) {
        if (manager_.isLoaded()) {
            manager_.failAbort(reason);
        }
    }
    void notifySignal(bool reset, unsigned short reason) {
        if (!_ready()) {
            return;
        }
        if (reset) {
            manager_.notifyFailure(reason);
        }
    }
    void notifyTransportIntoUnavailable() {
        if (_ready()) {
            manager_.setAbort(Reasons::REASON_NET_UNAVAIL);
        }
    }

    Manager& getManager() { return manager_; }

protected:
    KivdTextDriver(SessionManager* sessionManager, ::_kiv::driver::KivdStringConverter* converter)
        : sessionManager_(sessionManager) {
        this->_setStringConverter(converter);
    }

    // True when the notice may go on: the client goes on after at most 30 checks whatever the
    // state, the serving side only once loaded.
    bool _ready() const {
        if (!Client) {
            return manager_.isLoaded();
        }
        for (int check = 0; check < LOAD_WAIT_CHECKS_ && !manager_.isLoaded(); check++) {
            ::_kiv::transport::KivtTimeSource::current().sleep(LOAD_WAIT_MICROSECONDS_);
        }
        return true;
    }
    // Binds this driver to the session manager's adapter and keeps it.
    template <class Self>
    Adapter* _bindAdapter(Self* self) {
        if (!sessionManager_) {
            throw ::luzo::_rt::LuzoNullPointerException(Manager::CLAZZ, __LINE__);
        }
        adapter_.reset(sessionManager_->bindTransactionHandler(self));
        if (!adapter_) {
            throw ::luzo::_rt::LuzoNullPointerException(Manager::CLAZZ, __LINE__);
        }
        return adapter_.get();
    }
    Adapter* _checkAdapter() const {
        if (!adapter_) {
            throw ::luzo::_rt::LuzoIllegalStateException(Manager::CLAZZ, __LINE__);
        }
        return adapter_.get();
    }
    SessionManager* _sessionManager() const { return sessionManager_.get(); }

    Manager manager_;

private:
    std::unique_ptr<SessionManager> sessionManager_;
    std::unique_ptr<Adapter> adapter_;
};

// The serving side's offer of a text or an exit code: repeated until the adapter takes it,
// waiting on the adapter after each refusal; an abort recorded meanwhile ends the offer with a
// KivdException thrown by another reason (the run loop then ends quietly).
template <class Offer, class Wait>
void kivdOfferUntilTaken(const ::_kiv::driver::KivdManager* manager, Offer offer, Wait wait, const char* clazz,
                         int line) {
    while (!offer()) {
        wait();
        if (::_kiv::driver::KivdRunner::hasAbort(manager)) {
            throw ::_kiv::driver::KivdException(clazz, line, true);
        }
    }
}

}  // namespace _kiv::driver::text
