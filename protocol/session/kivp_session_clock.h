#pragma once

#include <sys/time.h>

#include "transport/kivt_clock.h"

namespace _kiv::proto {

// Sleeps the calling thread for the given number of microseconds.
using KivpSessionSleep = void (*)(long long microseconds);

// Where the session engine reads the time and sleeps: keep-alive timing, polls, back-offs and
// intervals all go through here, so that tests can install a synthetic clock whose sleep only
// advances its own time. Both are process-wide; installing takes effect for the next call.
class KivpSessionClock {
public:
    static constexpr const char* CLAZZ = "_kiv::proto::KivpSessionClock";

    // 0 on success, like gettimeofday.
    static int now(struct timeval* tv);
    // Raises LuzoStdException with errno when the clock fails.
    static struct timeval nowOrThrow(const char* clazz, int line);
    static void sleepMicroseconds(long long microseconds);

    // Null restores the system's clock or sleep.
    static void install(::_kiv::transport::KivtClock clock, KivpSessionSleep sleep);
    static void restore() { install(nullptr, nullptr); }

    // The system's sleep.
    static void systemSleep(long long microseconds);
};

}  // namespace _kiv::proto
