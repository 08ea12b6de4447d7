#pragma once

#include <atomic>
#include <cstdint>

namespace luzo::_rt {

// Sleeping on a 32-bit word itself, without a lock: a condition variable hands its lock back
// marked contended, so each of its wake-ups costs one more system call. A sleep may end early
// (a signal, a spurious wake-up): callers look at their own state again.
class LuzoWordWait {
public:
    // Sleeps while word still holds expected, at most microseconds when that is not negative.
    static void sleepWhile(std::atomic<uint32_t>& word, uint32_t expected, long long microseconds = -1);
    // Wakes every thread asleep on word.
    static void wakeAll(std::atomic<uint32_t>& word);
};

}  // namespace luzo::_rt
