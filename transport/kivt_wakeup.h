#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace _kiv::transport {

class KivtTimeSource;

// The doorbell of one idle thread (a module, a session's sender): whoever hands it work rings it, so
// it wakes at once instead of at the end of its idle pause. A ring costs one atomic increment while nobody
// waits; a thread holding its wake-ups (LuzoWakeBatch) wakes a sleeping module at the end of its
// burst. The pause stays the upper bound of every wait, so a hand-off that rings nothing is only
// slower, never lost.
class KivtWakeup {
public:
    KivtWakeup() = default;
    KivtWakeup(const KivtWakeup&) = delete;
    KivtWakeup& operator=(const KivtWakeup&) = delete;

    void ring();
    // Read before looking for work; a ring after it ends the next wait at once.
    uint64_t seen() const { return rings_.load(); }
    // Waits until a ring after seen() or for the microseconds, through the time source; false when
    // the time ran out without a ring.
    bool waitSince(uint64_t seen, long long microseconds, KivtTimeSource& time);
    // Threads inside waitSince now, and the waits a ring ended; for inspection.
    uint32_t _getWaiters() const { return waiters_.load(); }
    uint64_t _getRungWaits() const { return rungWaits_.load(); }

private:
    static void _wakeWaiters(void* target);

    std::atomic<uint64_t> rings_ {0};
    // Changes with every ring. A wait through the system's time source sleeps on this word
    // itself: a condition variable hands its lock back marked contended, so each wake-up cost
    // one more system call, and each ring a turn on the lock.
    std::atomic<uint32_t> bell_ {0};
    std::atomic<uint32_t> waiters_ {0};
    // Of those, the waits through another time source (a test's), on the condition.
    std::atomic<uint32_t> sourceWaiters_ {0};
    std::atomic<uint64_t> rungWaits_ {0};
    std::mutex mutex_;
    std::condition_variable condition_;
};

}  // namespace _kiv::transport
