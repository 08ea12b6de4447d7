#pragma once

#include <cstdint>

namespace luzo::_rt {

// The wake-ups one thread owes other threads, held while it works through a burst: a thread that
// hands a consumer many entries in a row wakes it once, when it has held LIMIT_ wake-ups, when it
// is about to wait or sleep, or when its scope ends, instead of once per entry. Only a thread
// inside a Scope holds; everywhere else a wake-up rings at once. What is held is only the wake-up
// of a sleeping consumer: the entry itself is in its queue already, where a consumer that looks
// finds it.
class LuzoWakeBatch {
public:
    using Ring = void (*)(void* target);
    static constexpr uint32_t LIMIT_ = 32;

    // True when the calling thread holds the wake-up of target for later; false: ring it now.
    // Repeated wake-ups of one target are rung once.
    static bool hold(void* target, Ring ring);
    // Rings what the calling thread holds, in the order first held. Called by every wait and
    // sleep of a holding thread, before it waits, and by the thread itself once a burst is over.
    static void ringHeld() noexcept;
    // Wake-ups held by the calling thread since the last ring; for inspection.
    static uint32_t held() noexcept;

    // While one lives on a thread, the thread holds its wake-ups; they ring at its end.
    class Scope {
    public:
        Scope() noexcept;
        ~Scope();
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;
    };
};

}  // namespace luzo::_rt
