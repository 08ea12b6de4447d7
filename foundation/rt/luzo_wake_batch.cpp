/*
 * Keeps one thread's wake-ups in a thread-local record, so no lock is needed. hold enters a target
 * at most once and counts each accepted call; ringHeld calls the stored functions and empties the
 * list.
 */
#include "foundation/rt/luzo_wake_batch.h"

#include <utility>
#include <vector>

namespace luzo::_rt {

namespace {

struct Held {
    uint32_t scopes = 0;
    // Counts accepted calls, not targets: 32 holds of one target reach LIMIT_ with a single entry
    // in the list.
    uint32_t count = 0;
    bool ringing = false;
    std::vector<std::pair<void*, LuzoWakeBatch::Ring>> targets;
};

thread_local Held held_;

}  // namespace

bool LuzoWakeBatch::hold(void* target, Ring ring) {
    Held& held = held_;
    // A ring made while the held ones ring goes out at once.
    if (held.scopes == 0 || held.ringing) {
        return false;
    }
    bool known = false;
    for (const auto& entry : held.targets) {
        if (entry.first == target) {
            known = true;
            break;
        }
    }
    if (!known) {
        try {
            held.targets.emplace_back(target, ring);
        } catch (...) {
            // Nothing was stored or counted, so the caller has to ring.
            return false;
        }
    }
    if (++held.count >= LIMIT_) {
        ringHeld();
    }
    return true;
}

void LuzoWakeBatch::ringHeld() noexcept {
    Held& held = held_;
    held.count = 0;
    if (held.targets.empty() || held.ringing) {
        return;
    }
    // While this is set, hold refuses and a nested ringHeld returns early, so a ring function
    // cannot change the list under the loop.
    held.ringing = true;
    for (const auto& entry : held.targets) {
        entry.second(entry.first);
    }
    held.targets.clear();
    held.ringing = false;
}

uint32_t LuzoWakeBatch::held() noexcept { return held_.count; }

LuzoWakeBatch::Scope::Scope() noexcept { ++held_.scopes; }

LuzoWakeBatch::Scope::~Scope() {
    LuzoWakeBatch::ringHeld();
    --held_.scopes;
}

}  // namespace luzo::_rt
