#pragma once

// A synthetic session clock for tests: time stands still until a sleep or advance() moves it,
// so timing logic runs without waiting on the wall clock. Installed while the object lives.
// Header-only; the binary using it links the protocol library.

#include <sys/time.h>

#include <atomic>
#include <cerrno>

#include "protocol/session/kivp_session_clock.h"

namespace kiv_testing {

class KivpSyntheticClock {
public:
    explicit KivpSyntheticClock(long long startMicroseconds = 1700000000LL * 1000000LL) {
        micros().store(startMicroseconds);
        failing().store(false);
        ::_kiv::proto::KivpSessionClock::install(&read, &sleep);
    }
    ~KivpSyntheticClock() { ::_kiv::proto::KivpSessionClock::restore(); }
    KivpSyntheticClock(const KivpSyntheticClock&) = delete;
    KivpSyntheticClock& operator=(const KivpSyntheticClock&) = delete;

    void advance(long long microseconds) { micros().fetch_add(microseconds); }
    void advanceSeconds(long long seconds) { advance(seconds * 1000000LL); }
    long long nowMicroseconds() const { return micros().load(); }
    // While set, reading the clock fails with EINVAL.
    void setFailing(bool failing_) { failing().store(failing_); }

private:
    static int read(struct timeval* tv) {
        if (failing().load()) {
            errno = EINVAL;
            return -1;
        }
        long long now = micros().load();
        tv->tv_sec = static_cast<time_t>(now / 1000000LL);
        tv->tv_usec = static_cast<suseconds_t>(now % 1000000LL);
        return 0;
    }
    static void sleep(long long microseconds) {
        if (microseconds > 0) {
            micros().fetch_add(microseconds);
        }
    }
    static std::atomic<long long>& micros() {
        static std::atomic<long long> m {0};
        return m;
    }
    static std::atomic<bool>& failing() {
        static std::atomic<bool> f {false};
        return f;
    }
};

}  // namespace kiv_testing
