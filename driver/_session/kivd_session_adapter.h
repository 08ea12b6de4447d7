#pragma once

#include <atomic>

#include "driver/_session/kivd_session_queues.h"
#include "driver/kivd_wakeup.h"
#include "foundation/rt/reasons.h"

namespace _kiv::proto::evt {
class KivpEvent;
}  // namespace _kiv::proto::evt

namespace _kiv::driver {
class KivdInitiator;
class KivdResponder;
}  // namespace _kiv::driver

namespace _kiv::driver::_session {

// The driver-side object that slot 0 of the driver table points to. The base owns what every
// driver shares: the lifecycle flags the table's state entries read and set (each only moves from
// false to true), a queue of signals and a queue of events for the session. Each driver's adapter
// adds its outbound queues and its next-message, complete, fail and notify operations.
class KivdSessionAdapter {
public:
    static constexpr const char* CLAZZ = "_kiv::driver::_session::KivdSessionAdapter";

    static constexpr unsigned short REASON_CLOSING_SIGNAL_ = ::_kiv::reason::CLOSING_SIGNAL;

    KivdSessionAdapter(bool loopback, bool closingSignalOnAbort);
    KivdSessionAdapter(const KivdSessionAdapter&) = delete;
    KivdSessionAdapter& operator=(const KivdSessionAdapter&) = delete;
    virtual ~KivdSessionAdapter();

    virtual bool isClosedForFurtherRequests() const { return noFurtherRequests_.load(); }
    virtual bool isNotAnyMoreRequestesPerformed() const = 0;
    virtual bool isNotAnyMoreNotificationArizes() const { return noFurtherNotification_.load(); }
    virtual void noFurtherRequests() = 0;
    virtual void abortRequests() = 0;
    virtual void setSignalImmediately() { signalImmediately_.store(true); }
    // False whenever nothing was queued (request side closed, queue full).
    virtual bool requestReset(unsigned short reason) = 0;
    virtual bool requestModuleFinished(unsigned char module) = 0;
    // False when the event queue is full.
    virtual bool requestPause(bool pause);
    virtual void noFurtherNotification() { _setNoFurtherNotification(); }
    virtual void noTransportWorkAnyMore() = 0;
    // Raises LuzoNullPointerException for a null out-pointer; the event or null.
    virtual ::_kiv::proto::evt::KivpEvent* nextEvent(::_kiv::proto::evt::KivpEvent** event);
    // Both delete the event.
    virtual void completeEvent(::_kiv::proto::evt::KivpEvent* event);
    virtual void failEvent(::_kiv::proto::evt::KivpEvent* event);
    virtual void notifyEvent(::_kiv::proto::evt::KivpEvent* event) = 0;

    bool isLoopback() const { return loopback_; }
    bool isClosingSignalOnAbort() const { return closingSignalOnAbort_; }
    bool isSignaled() const { return signaled_.load(); }
    bool isSignalImmediately() const { return signalImmediately_.load(); }
    bool isNoTransportWorkAnyMore() const { return noTransportWorkAnyMore_.load(); }
    // Rung after each of the three lifecycle flags is set, for whoever waits for the adapter's
    // end; null for none. Cleared by its owner before the bell goes.
    void setStateBell(::_kiv::driver::KivdWakeup* bell) { stateBell_.store(bell); }

protected:
    void _setNoFurtherNotification() {
        noFurtherNotification_.store(true);
        _ringState();
    }
    void _setNoFurtherRequests() {
        noFurtherRequests_.store(true);
        _ringState();
    }
    void _setNoTransportWorkAnyMore() {
        noTransportWorkAnyMore_.store(true);
        _ringState();
    }
    void _setSignaled() { signaled_.store(true); }
    void _setSignalImmediately() { signalImmediately_.store(true); }
    // The oldest queued signal into a non-null out-pointer; the slot stays as it was when none.
    void _nextSignal(::_kiv::proto::msg::KivpSignalMessage** signal);
    // The shared part of a reset request: refused (false, with a debug line) once the request side
    // is closed; otherwise whether the signal queue took it, which also sets signaled. The driver
    // marks its outbound queues signaled and wakes its sender.
    bool _offerReset(unsigned short reason, const char* file, int line);
    // The shared part of an abort: when closing signal on abort is set, queues the 0x9FFA signal;
    // true when it was queued (then signaled is set).
    bool _offerClosingSignal();
    q::KivdSignalMessageQueue& _signalQueue() { return signals_; }
    q::KivdEventQueue& _eventQueue() { return events_; }

private:
    void _ringState() {
        if (::_kiv::driver::KivdWakeup* bell = stateBell_.load()) {
            bell->ring();
        }
    }

    std::atomic<::_kiv::driver::KivdWakeup*> stateBell_ {nullptr};
    std::atomic<bool> noFurtherRequests_ {false};
    std::atomic<bool> noFurtherNotification_ {false};
    std::atomic<bool> noTransportWorkAnyMore_ {false};
    const bool loopback_;
    const bool closingSignalOnAbort_;
    std::atomic<bool> signaled_ {false};
    std::atomic<bool> signalImmediately_ {false};
    q::KivdSignalMessageQueue signals_;
    q::KivdEventQueue events_;
};

// The base of the adapters of an initiator-side driver.
class KivdInitiatorSessionAdapter : public KivdSessionAdapter {
public:
    static constexpr const char* CLAZZ = "_kiv::driver::_session::KivdInitiatorSessionAdapter";

    KivdInitiatorSessionAdapter(bool loopback, bool closingSignalOnAbort)
        : KivdSessionAdapter(loopback, closingSignalOnAbort) {}
    ~KivdInitiatorSessionAdapter() override { initiator_ = nullptr; }

protected:
    void _setInitiator(::_kiv::driver::KivdInitiator* initiator) { initiator_ = initiator; }
    ::_kiv::driver::KivdInitiator* _checkInitiator() const;

private:
    ::_kiv::driver::KivdInitiator* initiator_ = nullptr;
};

// The base of the adapters of a responder-side driver.
class KivdResponderSessionAdapter : public KivdSessionAdapter {
public:
    static constexpr const char* CLAZZ = "_kiv::driver::_session::KivdResponderSessionAdapter";

    KivdResponderSessionAdapter(bool loopback, bool closingSignalOnAbort)
        : KivdSessionAdapter(loopback, closingSignalOnAbort) {}
    ~KivdResponderSessionAdapter() override { responder_ = nullptr; }

protected:
    void _setResponder(::_kiv::driver::KivdResponder* responder) { responder_ = responder; }
    ::_kiv::driver::KivdResponder* _checkResponder() const;

private:
    ::_kiv::driver::KivdResponder* responder_ = nullptr;
};

}  // namespace _kiv::driver::_session
