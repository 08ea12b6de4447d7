/*
 * Lets threads sleep on an atomic word and be woken through the Linux futex system call. The
 * private operations used here work only between threads of one process.
 */
#include "foundation/rt/luzo_word_wait.h"

#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <climits>
#include <ctime>

namespace luzo::_rt {

// The kernel reads the word as a plain 32-bit integer, so the atomic must have exactly that size
// and no lock of its own.
static_assert(sizeof(std::atomic<uint32_t>) == sizeof(uint32_t) && std::atomic<uint32_t>::is_always_lock_free);

void LuzoWordWait::sleepWhile(std::atomic<uint32_t>& word, uint32_t expected, long long microseconds) {
    timespec pause {};
    if (microseconds >= 0) {
        pause.tv_sec = static_cast<time_t>(microseconds / 1000000);
        // 1500000 microseconds become 1 second and 500000000 nanoseconds, which keeps tv_nsec
        // below one second.
        pause.tv_nsec = static_cast<long>(microseconds % 1000000) * 1000;
    }
    syscall(SYS_futex, reinterpret_cast<uint32_t*>(&word), FUTEX_WAIT_PRIVATE, expected,
            microseconds >= 0 ? &pause : nullptr, nullptr, 0);
}

void LuzoWordWait::wakeAll(std::atomic<uint32_t>& word) {
    syscall(SYS_futex, reinterpret_cast<uint32_t*>(&word), FUTEX_WAKE_PRIVATE, INT_MAX, nullptr, nullptr, 0);
}

}  // namespace luzo::_rt
