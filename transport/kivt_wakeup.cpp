#include "transport/kivt_wakeup.h"

#include "foundation/rt/luzo_brief_lock.h"
#include "foundation/rt/luzo_wake_batch.h"
#include "transport/kivt_clock.h"

namespace _kiv::transport {

void KivtWakeup::ring() {
    rings_.fetch_add(1);
    // Both counters are sequentially consistent: a waiter that registered after this load sees
    // the new count before it sleeps. One already asleep is woken now, or once the ringing
    // thread's burst is over.
    if (waiters_.load() > 0 && !::luzo::_rt::LuzoWakeBatch::hold(this, &KivtWakeup::_wakeWaiters)) {
        _wakeWaiters(this);
    }
}

void KivtWakeup::_wakeWaiters(void* target) {
    auto* wakeup = static_cast<KivtWakeup*>(target);
    if (wakeup->waiters_.load() > 0) {
        // Taking the lock orders this after a waiter's check of the count; the waiter is woken
        // once the lock is free again, so that it does not wake only to wait for it.
        { ::luzo::_rt::LuzoBriefLock lock(wakeup->mutex_); }
        wakeup->condition_.notify_all();
    }
}

bool KivtWakeup::waitSince(uint64_t seen, long long microseconds, KivtTimeSource& time) {
    // What this thread handed others must not wait while it sleeps; rung before this lock is
    // taken, since ringing takes the other wake-ups' locks.
    ::luzo::_rt::LuzoWakeBatch::ringHeld();
    std::unique_lock<std::mutex> lock = ::luzo::_rt::LuzoBriefLock::unique(mutex_);
    waiters_.fetch_add(1);
    bool rung = rings_.load() != seen;
    if (!rung) {
        time.waitFor(condition_, lock, microseconds);
        rung = rings_.load() != seen;
    }
    waiters_.fetch_sub(1);
    if (rung) {
        rungWaits_.fetch_add(1);
    }
    return rung;
}

}  // namespace _kiv::transport
