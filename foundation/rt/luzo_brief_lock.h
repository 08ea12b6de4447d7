#pragma once

#include <mutex>

namespace luzo::_rt {

// Holds a mutex whose holders keep it for a few hundred nanoseconds at most, such as a map of
// entries two pipeline threads touch once per file each. Waiting in the kernel for such a lock
// costs a sleep and a wake-up each time the two meet; a short spin first nearly always finds it
// free, and only then does it block as a plain lock would.
class LuzoBriefLock {
public:
    static constexpr int SPINS = 100;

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

private:
    static void acquire(std::mutex& mutex) {
        for (int i = 0; i < SPINS; ++i) {
            if (mutex.try_lock()) {
                return;
            }
            pause();
        }
        mutex.lock();
    }

    std::mutex& mutex_;
};

}  // namespace luzo::_rt
