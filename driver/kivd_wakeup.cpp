#include "driver/kivd_wakeup.h"

#include "transport/kivt_clock.h"

namespace _kiv::driver {

void KivdWakeup::ring() {
    rings_.fetch_add(1);
    // Both counters are sequentially consistent: a waiter that registered after this load sees
    // the new count before it sleeps.
    if (waiters_.load() > 0) {
        std::lock_guard<std::mutex> lock(mutex_);
        condition_.notify_all();
    }
}

bool KivdWakeup::waitSince(uint64_t seen, long long microseconds, ::_kiv::transport::KivtTimeSource& time) {
    std::unique_lock<std::mutex> lock(mutex_);
    waiters_.fetch_add(1);
    bool rung = rings_.load() != seen;
    if (!rung) {
        time.waitFor(condition_, lock, microseconds);
        rung = rings_.load() != seen;
    }
    waiters_.fetch_sub(1);
    return rung;
}

}  // namespace _kiv::driver
