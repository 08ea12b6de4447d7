#pragma once

#include <sys/time.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <ctime>
#include <mutex>

#include "foundation/rt/luzo_wake_batch.h"

namespace _kiv::transport {

// Where interval measurements read the wall clock: 0 on success, like gettimeofday.
using KivtClock = int (*)(struct timeval*);

// The system's wall clock.
int KivtSystemClock(struct timeval* tv);

// Microseconds from a to b; negative when b lies before a.
inline long long _kivtMicrosecondsBetween(const struct timeval& a, const struct timeval& b) {
    return (static_cast<long long>(b.tv_sec) - static_cast<long long>(a.tv_sec)) * 1000000LL +
           (static_cast<long long>(b.tv_usec) - static_cast<long long>(a.tv_usec));
}

// The runtime's one source of time: every back-off, wait and time-out of the session and the
// drivers reads the clock, sleeps and waits on conditions through the installed source, so that a
// test can install one whose time only moves when it is told to.
class KivtTimeSource {
public:
    KivtTimeSource() = default;
    KivtTimeSource(const KivtTimeSource&) = delete;
    KivtTimeSource& operator=(const KivtTimeSource&) = delete;
    virtual ~KivtTimeSource() = default;

    // 0 on success, like gettimeofday.
    virtual int now(struct timeval* tv) = 0;
    // Nothing for 0 or less.
    virtual void sleep(long long microseconds) = 0;
    // Waits on the condition for at most that long, the lock held on entry and on return; false
    // when the time ran out. A wake-up may come early: callers re-check what they wait for.
    virtual bool waitFor(std::condition_variable& condition, std::unique_lock<std::mutex>& lock,
                         long long microseconds) = 0;

    // The installed source, the system's unless a test installed another.
    static KivtTimeSource& current() {
        KivtTimeSource* installed = _installed().load(std::memory_order_acquire);
        return installed != nullptr ? *installed : system();
    }
    // Borrowed until replaced; null restores the system's source.
    static void install(KivtTimeSource* source) { _installed().store(source, std::memory_order_release); }
    static KivtTimeSource& system();

private:
    static std::atomic<KivtTimeSource*>& _installed() {
        static std::atomic<KivtTimeSource*> installed {nullptr};
        return installed;
    }
};

class KivtSystemTimeSource : public KivtTimeSource {
public:
    int now(struct timeval* tv) override { return ::gettimeofday(tv, nullptr); }
    void sleep(long long microseconds) override {
        if (microseconds <= 0) {
            return;
        }
        // Nobody waits for what this thread handed on while it sleeps.
        ::luzo::_rt::LuzoWakeBatch::ringHeld();
        struct timespec rest {static_cast<time_t>(microseconds / 1000000),
                              static_cast<long>(microseconds % 1000000) * 1000};
        while (::nanosleep(&rest, &rest) != 0 && errno == EINTR) {
        }
    }
    bool waitFor(std::condition_variable& condition, std::unique_lock<std::mutex>& lock,
                 long long microseconds) override {
        if (microseconds <= 0) {
            return false;
        }
        ::luzo::_rt::LuzoWakeBatch::ringHeld();
        return condition.wait_for(lock, std::chrono::microseconds(microseconds)) == std::cv_status::no_timeout;
    }
};

inline KivtTimeSource& KivtTimeSource::system() {
    static KivtSystemTimeSource source;
    return source;
}

// The installed source's clock, for code that takes a KivtClock.
inline int KivtTimeSourceClock(struct timeval* tv) { return KivtTimeSource::current().now(tv); }

}  // namespace _kiv::transport
