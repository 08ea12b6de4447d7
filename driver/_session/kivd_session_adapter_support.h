#pragma once

// What the session adapters share: handing out their messages, and on the receiving path the wait
// for the driver binding and the turning of peer path bytes into host paths.

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <limits>
#include <mutex>
#include <string>
#include <type_traits>

#include "driver/_session/kivd_session_adapter.h"
#include "foundation/log/luzo_log.h"
#include "foundation/rt/luzo_brief_lock.h"
#include "foundation/rt/luzo_wake_batch.h"
#include "foundation/rt/luzo_word_wait.h"
#include "protocol/messages/kivp_exception.h"
#include "protocol/messages/kivp_message.h"
#include "protocol/messages/kivp_signal_message.h"
#include "protocol/session/kivp_session_clock.h"
#include "protocol/session/kivp_string.h"
#include "runtime/kiv_text.h"
#include "transport/kivt_clock.h"

namespace _kiv::driver::_session::support {

// One side's wait on an adapter's queues, used under the adapter's lock: the session's sender
// waiting for a message it can take, or producers and shutdowns waiting for room. A change is
// noted under the lock and rung after it is let go, and only while someone waits, so an entry
// that only grows a bundle, or a message taken while no producer is short of room, wakes nobody.
class Doorbell {
public:
    // Under the lock, after a change the waiters look for; true when one waits and must be rung
    // once the lock is let go.
    bool note() {
        ++noted_;
        return waiters_ > 0;
    }
    // Under the lock: what was noted so far counts as seen.
    void see() { seen_ = noted_; }
    bool hasUnseen() const { return noted_ != seen_; }
    // Under the lock: one timed wait, ended early by a ring (or, rarely, by nothing: callers look
    // again). Through the system's time source it sleeps on a word, outside the lock: a condition
    // variable hands the lock back marked contended, so that the unlock after every wake-up cost
    // one more system call.
    void wait(std::unique_lock<std::mutex>& lock, long long microseconds) {
        ::_kiv::transport::KivtTimeSource& time = ::_kiv::transport::KivtTimeSource::current();
        ++waiters_;
        if (&time != &::_kiv::transport::KivtTimeSource::system()) {
            time.waitFor(condition_, lock, microseconds);
        } else if (microseconds > 0) {
            ::luzo::_rt::LuzoWakeBatch::ringHeld();
            // Read under the lock: a ring after the change it waits for moves the word first.
            const uint32_t bell = bell_.load();
            std::mutex& mutex = *lock.mutex();
            lock.unlock();
            // Counted after the read and before the sleep (sequentially consistent both): a ring
            // that finds no sleeper moved the word first, so the sleep does not begin. The ring
            // takes the count, so that a second ring before this thread is back wakes nobody.
            sleepers_.fetch_add(1);
            ::luzo::_rt::LuzoWordWait::sleepWhile(bell_, bell, microseconds);
            lock = ::luzo::_rt::LuzoBriefLock::unique(mutex);
        }
        --waiters_;
    }
    // A waiter already woken and not yet back at the lock needs no system call.
    void ring() {
        bell_.fetch_add(1);
        if (sleepers_.exchange(0) > 0) {
            ::luzo::_rt::LuzoWordWait::wakeAll(bell_);
        }
        condition_.notify_all();
    }
    // The same, held while the calling thread works through a burst (LuzoWakeBatch).
    void ringSoon() {
        if (!::luzo::_rt::LuzoWakeBatch::hold(this, &Doorbell::_ring)) {
            ring();
        }
    }

private:
    static void _ring(void* bell) { static_cast<Doorbell*>(bell)->ring(); }

    std::condition_variable condition_;
    std::atomic<uint32_t> bell_ {0};
    // Sleeps begun since the last ring that woke them (one ended by its time stays counted).
    std::atomic<uint32_t> sleepers_ {0};
    uint64_t noted_ = 0;
    uint64_t seen_ = 0;
    uint32_t waiters_ = 0;
};

// An adapter's two doorbells and what its operations do with them: the sender's, for a message it
// can take, and the producers' and shutdowns', for room. Every call but the rings is made under
// the adapter's one lock.
class AdapterBells {
public:
    // One producer call: refused quietly once the adapter is closed (true, nothing queued), else
    // the offer under the lock. The sender is rung once the lock is let go when a message it can
    // take came of it (finished() grew), or always when sendable; an entry that only joined a
    // bundle gives it nothing to take yet.
    template <class Offer, class Finished>
    bool produce(std::mutex& mutex, const KivdSessionAdapter& adapter, const char* clazz, int32_t line, Offer offer,
                 Finished finished, bool sendable) {
        bool ring = false;
        {
            // Every module thread and the sender meet on this lock for every message.
            ::luzo::_rt::LuzoBriefLock lock(mutex);
            if (adapter.isClosedForFurtherRequests()) {
                _LUZOLogDebug(clazz, 0, __LINE__, "offer_req could_not_be_performed (%s:L%d).", clazz, line);
                return true;
            }
            const uint64_t before = finished();
            if (!offer()) {
                return false;
            }
            ring = (sendable || finished() > before) && sender_.note();
        }
        if (ring) {
            sender_.ringSoon();
        }
        return true;
    }
    // The sender looks for messages: what came so far counts as seen.
    void looked() { sender_.see(); }
    // The sender took messages: true when a producer waits for room and must be rung (ringRoom)
    // once the lock is let go.
    bool took() { return room_.note(); }
    void ringRoom() { room_.ring(); }
    // The sender's wait: none for 0 or when a message came since it last looked.
    void waitForMessage(std::unique_lock<std::mutex>& lock, uint32_t microseconds) {
        if (microseconds == 0 || sender_.hasUnseen()) {
            return;
        }
        sender_.wait(lock, microseconds);
    }
    void waitForRoom(std::unique_lock<std::mutex>& lock, long long microseconds) { room_.wait(lock, microseconds); }
    // A producer's one wait for room in queue, and only while it is full; 0 waits the default.
    template <class Queue>
    void waitWhileFull(std::mutex& mutex, Queue& queue, uint32_t microseconds, uint32_t defaultMicroseconds) {
        std::unique_lock<std::mutex> lock(mutex);
        if (queue.isFull()) {
            room_.wait(lock, microseconds == 0 ? defaultMicroseconds : microseconds);
        }
    }
    // For the rare changes under the lock that a waiter looks at (a flush on shutdown, closing,
    // the transport gone): rung at once.
    void ringSender() {
        if (sender_.note()) {
            sender_.ring();
        }
    }
    void ringAll() {
        ringSender();
        if (room_.note()) {
            room_.ring();
        }
    }

private:
    Doorbell sender_;
    Doorbell room_;
};

// A free place for one message of a kind and the queue poll that fills it.
template <class Message, class Poll>
struct Slot {
    Message** place;
    Poll poll;
};

template <class Message, class Poll>
Slot<Message, Poll> slot(Message** place, Poll poll) {
    return {place, poll};
}

// One turn of handing out messages, called under the adapter's lock; true when anything left or
// was dropped, so that the waiters are woken. After an immediate abort only the signal leaves and
// one message of each kind is dropped. Otherwise each free place takes its next message, and the
// signal last.
template <class NextSignal, class... Slots>
bool handOutMessages(bool signalImmediately, ::_kiv::proto::msg::KivpSignalMessage** signal, NextSignal nextSignal,
                     Slots... slots) {
    using ::_kiv::proto::msg::KivpMessage;
    if (signalImmediately) {
        bool taken = false;
        if (signal != nullptr && *signal == nullptr) {
            nextSignal(signal);
            taken = *signal != nullptr;
        }
        for (KivpMessage* dropped : {static_cast<KivpMessage*>(slots.poll())...}) {
            if (dropped != nullptr) {
                taken = true;
                delete dropped;
            }
        }
        return taken;
    }
    bool handed = false;
    bool allAfterSignal = true;
    const auto handOut = [&](auto& slot) {
        if (slot.place == nullptr || *slot.place != nullptr) {
            return;
        }
        KivpMessage* message = slot.poll();
        if (message != nullptr) {
            handed = true;
            allAfterSignal = allAfterSignal && message->isAfterSignal();
        }
        *slot.place = static_cast<std::remove_pointer_t<decltype(slot.place)>>(message);
    };
    (handOut(slots), ...);
    // A signal never leaves together with a message created before it was requested.
    if (signal != nullptr && *signal == nullptr && allAfterSignal) {
        nextSignal(signal);
        handed = handed || *signal != nullptr;
    }
    return handed;
}

// The driver once bound, looking again after 0, 1, 2, 4 ... 64 microseconds, then every 64. A
// driver that never binds (its load failed) must not hold the receiver thread, and with it the
// session's join: once the adapter has no transport work or expects no further notification,
// the wait ends with KivpException (reason 0).
template <class Driver>
Driver* awaitDriver(const std::atomic<Driver*>& binding, const ::_kiv::driver::_session::KivdSessionAdapter& adapter,
                    const char* clazz) {
    Driver* driver = binding.load();
    long long pause = 0;
    while (driver == nullptr) {
        if (adapter.isNoTransportWorkAnyMore() || adapter.isNotAnyMoreNotificationArizes()) {
            throw ::_kiv::proto::KivpException(clazz, __LINE__, "No driver is bound to take the notification.", 0);
        }
        ::_kiv::proto::KivpSessionClock::sleepMicroseconds(pause);
        pause = pause == 0 ? 1 : std::min<long long>(pause * 2, 64);
        driver = binding.load();
    }
    return driver;
}

// A host path from the peer's bytes: inverted by the driver, the peer's separator replaced by '/'.
// It ends at a NUL, like the text it becomes. A driver that inverts bytes where they lie is handed
// them so; any other gets a byte string made of them.
template <class Driver>
std::string hostPath(Driver& driver, uint16_t length, const uint8_t* bytes, char separator) {
    std::string inverted;
    if constexpr (requires { driver.invert(length, bytes); }) {
        inverted = driver.invert(length, bytes);
    } else {
        const ::_kiv::proto::KivpString text(length, bytes);
        inverted = driver.invert(text);
    }
    const size_t end = inverted.find('\0');
    if (end != std::string::npos) {
        inverted.resize(end);
    }
    ::_kiv::_rt::treplace_path_separators(inverted.data(), inverted.size(), separator);
    return inverted;
}

// The wire length of a host path handed on; a path that no longer fits is the peer's fault.
inline uint16_t pathLength(const std::string& path, const char* clazz) {
    if (path.size() > std::numeric_limits<uint16_t>::max()) {
        throw ::_kiv::proto::KivpException(clazz, __LINE__, "A path is too long.", 0);
    }
    return static_cast<uint16_t>(path.size());
}

inline const uint8_t* bytesOf(const std::string& text) { return reinterpret_cast<const uint8_t*>(text.data()); }

}  // namespace _kiv::driver::_session::support
