#pragma once

#include <sys/time.h>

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

}  // namespace _kiv::transport
