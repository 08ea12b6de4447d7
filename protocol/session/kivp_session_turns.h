#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "protocol/session/kivp_session_clock.h"

namespace _kiv::proto {

// The session's own turns a sending thread waits for when no operation's driver has a message for
// it: the peer's negotiation and FIN messages, the end of the operations, an abort. Whoever changes
// what the sender looks at rings; a ring after seen() ends the next wait at once, so a change
// between the sender's look and its wait is not lost. The wait's time stays its upper bound.
class KivpSessionTurns {
public:
    KivpSessionTurns() = default;
    KivpSessionTurns(const KivpSessionTurns&) = delete;
    KivpSessionTurns& operator=(const KivpSessionTurns&) = delete;

    // Read before looking for work.
    uint64_t seen() const { return rings_.load(); }
    // One atomic increment while nobody waits.
    void ring() {
        rings_.fetch_add(1);
        // Both counters are sequentially consistent: a waiter that registered after this load
        // sees the new count before it sleeps.
        if (waiters_.load() > 0) {
            // Taken so that the notice cannot fall between a waiter's check and its sleep.
            { std::lock_guard<std::mutex> lock(mutex_); }
            condition_.notify_all();
        }
    }
    // Waits until a ring after seen or for the microseconds; false when the time ran out first.
    bool waitSince(uint64_t seen, long long microseconds) {
        std::unique_lock<std::mutex> lock(mutex_);
        waiters_.fetch_add(1);
        bool rung = rings_.load() != seen;
        if (!rung && microseconds > 0) {
            KivpSessionClock::waitFor(condition_, lock, microseconds);
            rung = rings_.load() != seen;
        }
        waiters_.fetch_sub(1);
        if (rung) {
            rungWaits_.fetch_add(1);
        }
        return rung;
    }
    // Threads inside waitSince now, and the waits a ring ended; for inspection.
    uint32_t _getWaiters() const { return waiters_.load(); }
    uint64_t _getRungWaits() const { return rungWaits_.load(); }

private:
    std::atomic<uint64_t> rings_ {0};
    std::atomic<uint32_t> waiters_ {0};
    std::atomic<uint64_t> rungWaits_ {0};
    std::mutex mutex_;
    std::condition_variable condition_;
};

}  // namespace _kiv::proto
