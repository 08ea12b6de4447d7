#include "transport/kivt_wakeup.h"

#include "foundation/rt/luzo_brief_lock.h"
#include "foundation/rt/luzo_wake_batch.h"
#include "foundation/rt/luzo_word_wait.h"
#include "transport/kivt_clock.h"

namespace _kiv::transport {

void KivtWakeup::ring() {
    rings_.fetch_add(1);
    bell_.fetch_add(1);
    // All counters are sequentially consistent: a waiter that registered after this load sees
    // the new count before it sleeps. One already asleep is woken now, or once the ringing
    // thread's burst is over.
    if (waiters_.load() > 0 && !::luzo::_rt::LuzoWakeBatch::hold(this, &KivtWakeup::_wakeWaiters)) {
        _wakeWaiters(this);
    }
}

void KivtWakeup::_wakeWaiters(void* target) {
    auto* wakeup = static_cast<KivtWakeup*>(target);
    if (wakeup->waiters_.load() == 0) {
        return;
    }
    if (wakeup->sourceWaiters_.load() > 0) {
        // Taking the lock orders this after a waiter's check of the count; the waiter is woken
        // once the lock is free again, so that it does not wake only to wait for it.
        { ::luzo::_rt::LuzoBriefLock lock(wakeup->mutex_); }
        wakeup->condition_.notify_all();
    }
    ::luzo::_rt::LuzoWordWait::wakeAll(wakeup->bell_);
}

bool KivtWakeup::waitSince(uint64_t seen, long long microseconds, KivtTimeSource& time) {
    // What this thread handed others must not wait while it sleeps; rung before this wait,
    // since ringing takes the other wake-ups' locks.
    ::luzo::_rt::LuzoWakeBatch::ringHeld();
    bool rung = false;
    if (&time == &KivtTimeSource::system()) {
        waiters_.fetch_add(1);
        // Read before the look at the count: a ring after the look changes the word first, so
        // the sleep below does not begin, or the ring's wake-up finds it.
        const uint32_t bell = bell_.load();
        rung = rings_.load() != seen;
        if (!rung && microseconds > 0) {
            ::luzo::_rt::LuzoWordWait::sleepWhile(bell_, bell, microseconds);
            rung = rings_.load() != seen;
        }
        waiters_.fetch_sub(1);
    } else {
        std::unique_lock<std::mutex> lock = ::luzo::_rt::LuzoBriefLock::unique(mutex_);
        sourceWaiters_.fetch_add(1);
        waiters_.fetch_add(1);
        rung = rings_.load() != seen;
        if (!rung) {
            time.waitFor(condition_, lock, microseconds);
            rung = rings_.load() != seen;
        }
        waiters_.fetch_sub(1);
        sourceWaiters_.fetch_sub(1);
    }
    if (rung) {
        rungWaits_.fetch_add(1);
    }
    return rung;
}

}  // namespace _kiv::transport
