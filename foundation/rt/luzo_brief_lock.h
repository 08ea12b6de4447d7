#pragma once

#include <mutex>

namespace luzo::_rt {

// Holds a mutex whose holders keep it for a few hundred nanoseconds at most, such as a map of
// entries two pipeline threads touch once per file each. Waiting in the kernel for such a lock
// costs a sleep and a wake-up each time the two meet; a short spin first often finds it free, and
// only then does it block as a plain lock would. The spin is worth it only while the holder can be
// running on another processor: a process given one processor never spins, and a waiter only
// reads the lock while it is held, so that its tries do not take the holder's cache line away.
class LuzoBriefLock {
public:
    // Tries after the first, each after a pause, before the waiter blocks: a holder that is
    // running lets go within them, one that was preempted will not.
    static constexpr int SPINS = 16;

    explicit LuzoBriefLock(std::mutex& mutex) : mutex_(mutex) { acquire(mutex_); }
    LuzoBriefLock(const LuzoBriefLock&) = delete;
    LuzoBriefLock& operator=(const LuzoBriefLock&) = delete;
    ~LuzoBriefLock() { mutex_.unlock(); }

    // The same spin, for a lock a std::unique_lock must hold (a condition variable waits on one).
    [[nodiscard]] static std::unique_lock<std::mutex> unique(std::mutex& mutex) {
        acquire(mutex);
        return std::unique_lock<std::mutex>(mutex, std::adopt_lock);
    }

    // One spin-wait hint to the processor; for other short waits on a value another thread sets.
    static void pause() {
#if defined(__x86_64__) || defined(__i386__)
        __builtin_ia32_pause();
#endif
    }

    // The spin for a process that may run on that many processors: none on one.
    static constexpr int spinsFor(long processors) { return processors > 1 ? SPINS : 0; }
    // The spin of this process, from the processors it was given when it first locked.
    static int spins();

private:
    static void acquire(std::mutex& mutex) {
        if (mutex.try_lock()) {
            return;
        }
        for (int i = spins(); i > 0; --i) {
            pause();
            if (!isHeld(mutex) && mutex.try_lock()) {
                return;
            }
        }
        mutex.lock();
    }
    // A plain read of the lock word where the C library shows it; elsewhere every try locks.
    static bool isHeld(std::mutex& mutex) {
#if defined(__GLIBC__)
        return __atomic_load_n(&mutex.native_handle()->__data.__lock, __ATOMIC_RELAXED) != 0;
#else
        static_cast<void>(mutex);
        return false;
#endif
    }

    std::mutex& mutex_;
};

}  // namespace luzo::_rt
