#pragma once

#include <sys/time.h>

#include <condition_variable>
#include <mutex>

#include "transport/kivt_clock.h"

namespace _kiv::proto {

// Where the session engine reads the time, sleeps and waits: keep-alive timing, polls, back-offs
// and intervals all go through the runtime's one time source (transport/kivt_clock.h), so that a
// test's synthetic source, installed there, drives them all.
class KivpSessionClock {
public:
    static constexpr const char* CLAZZ = "_kiv::proto::KivpSessionClock";

    // 0 on success, like gettimeofday.
    static int now(struct timeval* tv) { return ::_kiv::transport::KivtTimeSource::current().now(tv); }
    // Raises LuzoStdException with errno when the clock fails.
    static struct timeval nowOrThrow(const char* clazz, int line);
    static void sleepMicroseconds(long long microseconds) {
        ::_kiv::transport::KivtTimeSource::current().sleep(microseconds);
    }
    // A timed condition wait; false when the time ran out.
    static bool waitFor(std::condition_variable& condition, std::unique_lock<std::mutex>& lock,
                        long long microseconds) {
        return ::_kiv::transport::KivtTimeSource::current().waitFor(condition, lock, microseconds);
    }
};

}  // namespace _kiv::proto
