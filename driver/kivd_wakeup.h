#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace _kiv::transport {
class KivtTimeSource;
}

namespace _kiv::driver {

// The doorbell of one idle module: whoever hands the module work rings it, so the module wakes at
// once instead of at the end of its idle pause. A ring costs one atomic increment while nobody
// waits; a thread holding its wake-ups (LuzoWakeBatch) wakes a sleeping module at the end of its
// burst. The pause stays the upper bound of every wait, so a hand-off that rings nothing is only
// slower, never lost.
class KivdWakeup {
public:
    KivdWakeup() = default;
    KivdWakeup(const KivdWakeup&) = delete;
    KivdWakeup& operator=(const KivdWakeup&) = delete;

    void ring();
    // Read before looking for work; a ring after it ends the next wait at once.
    uint64_t seen() const { return rings_.load(); }
    // Waits until a ring after seen() or for the microseconds, through the time source; false when
    // the time ran out without a ring.
    bool waitSince(uint64_t seen, long long microseconds, ::_kiv::transport::KivtTimeSource& time);
    // Threads inside waitSince now; for inspection.
    uint32_t _getWaiters() const { return waiters_.load(); }

private:
    static void _wakeWaiters(void* target);

    std::atomic<uint64_t> rings_ {0};
    std::atomic<uint32_t> waiters_ {0};
    std::mutex mutex_;
    std::condition_variable condition_;
};

// The two ends a queue wakes: its consumer when an entry arrives, its producer when room is made.
// Either may be unset; each is set by its module when the stages are joined.
class KivdHandOff {
public:
    void setConsumer(KivdWakeup* wakeup) { consumer_.store(wakeup); }
    void setProducer(KivdWakeup* wakeup) { producer_.store(wakeup); }
    void arrived() { _ring(consumer_.load()); }
    void left() { _ring(producer_.load()); }

private:
    static void _ring(KivdWakeup* wakeup) {
        if (wakeup != nullptr) {
            wakeup->ring();
        }
    }

    std::atomic<KivdWakeup*> consumer_ {nullptr};
    std::atomic<KivdWakeup*> producer_ {nullptr};
};

}  // namespace _kiv::driver
