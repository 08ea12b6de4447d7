#include "foundation/rt/luzo_look_ahead.h"

#include <utility>

#include "foundation/rt/luzo_word_wait.h"

namespace luzo::_rt {

LuzoLookAhead::~LuzoLookAhead() {
    _finish();
    if (!thread_.joinable()) {
        return;
    }
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
        bell_.fetch_add(1);
    }
    LuzoWordWait::wakeAll(bell_);
    thread_.join();
}

uint64_t LuzoLookAhead::start(size_t count, Look look) {
    _finish();
    if (count == 0 || !look) {
        return 0;
    }
    bool wake = false;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // The helper is out of every earlier run (finish), so the states are the user's to reset.
        if (count > capacity_) {
            states_ = std::make_unique<std::atomic<uint8_t>[]>(count);
            capacity_ = count;
        }
        for (size_t i = 0; i < count; ++i) {
            states_[i].store(FREE_, std::memory_order_relaxed);
        }
        count_ = count;
        look_ = std::move(look);
        cancel_.store(false, std::memory_order_relaxed);
        userNext_.store(0, std::memory_order_relaxed);
        pending_ = true;
        active_ = true;
        ++run_;
        if (!thread_.joinable()) {
            thread_ = std::thread([this] { _run(); });
        }
        wake = sleeping_ && !rung_;
        if (wake) {
            rung_ = true;
            bell_.fetch_add(1);
        }
    }
    if (wake) {
        LuzoWordWait::wakeAll(bell_);
    }
    return run_;
}

bool LuzoLookAhead::claim(uint64_t run, size_t index, bool* takenOver) {
    if (takenOver != nullptr) {
        *takenOver = false;
    }
    if (!active_ || run != run_ || index >= count_) {
        return false;
    }
    // Both sides store, then read the other's word (seq_cst): the helper never parks unseen.
    userNext_.store(index + 1);
    const size_t parkedAt = parkedAt_.load();
    if (parkedAt != NOT_PARKED_ && index + 1 + WINDOW / 2 >= parkedAt) {
        std::lock_guard<std::mutex> lock(mutex_);
        caughtUp_.notify_one();
    }
    uint8_t state = FREE_;
    if (states_[index].compare_exchange_strong(state, TAKEN_, std::memory_order_acq_rel)) {
        return false;
    }
    // The helper is on this item: waiting for it cost more than the look itself whenever the two
    // share a processor, so the caller takes it over and the helper's look goes to waste.
    if (state == BUSY_ && states_[index].compare_exchange_strong(state, TAKEN_, std::memory_order_acq_rel)) {
        if (takenOver != nullptr) {
            *takenOver = true;
        }
        return false;
    }
    return state == DONE_;
}

void LuzoLookAhead::finish(uint64_t run) {
    if (run == run_) {
        _finish();
    }
}

void LuzoLookAhead::_finish() {
    if (!active_) {
        return;
    }
    active_ = false;
    cancel_.store(true, std::memory_order_relaxed);
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // A run the helper has not begun is never begun; one it has begun set running_ under
        // this lock.
        pending_ = false;
        caughtUp_.notify_one();
    }
    if (running_.load() != 0) {
        // Both sides store, then read the other's word (seq_cst): the helper sees this waiter,
        // or this waiter sees the run over before it sleeps.
        idleWaiter_.store(true);
        while (running_.load() != 0) {
            LuzoWordWait::sleepWhile(running_, 1);
        }
        idleWaiter_.store(false);
    }
    look_ = nullptr;
}

void LuzoLookAhead::_run() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        while (!stopping_ && !pending_) {
            // A start that sees sleeping_ rings after this read, so the sleep ends at once.
            const uint32_t bell = bell_.load();
            sleeping_ = true;
            lock.unlock();
            LuzoWordWait::sleepWhile(bell_, bell);
            lock.lock();
            sleeping_ = false;
            rung_ = false;
        }
        if (stopping_) {
            return;
        }
        pending_ = false;
        running_.store(1);
        const size_t count = count_;
        std::atomic<uint8_t>* states = states_.get();
        const Look& look = look_;
        lock.unlock();
        for (size_t i = 0; i < count && !cancel_.load(std::memory_order_relaxed); ++i) {
            size_t user = userNext_.load(std::memory_order_relaxed);
            if (i >= user + WINDOW) {
                std::unique_lock<std::mutex> parked(mutex_);
                parkedAt_.store(i);
                caughtUp_.wait(parked, [this, i] {
                    return cancel_.load(std::memory_order_relaxed) || userNext_.load() + WINDOW / 2 >= i;
                });
                parkedAt_.store(NOT_PARKED_);
                if (cancel_.load(std::memory_order_relaxed)) {
                    break;
                }
                user = userNext_.load(std::memory_order_relaxed);
            }
            // Overtaken, or about to take the item the user claims next: the two would go on in
            // step, the user waiting out every look. The helper goes on LEAD_ beyond the user's
            // last claim and leaves the items between to the user, so that it gets ahead again.
            if (i < user || (i == user && user != 0)) {
                i = user + LEAD_ - 1;
                if (i >= count) {
                    break;
                }
            }
            uint8_t state = FREE_;
            if (!states[i].compare_exchange_strong(state, BUSY_, std::memory_order_acq_rel)) {
                continue;
            }
            bool done = false;
            try {
                done = look(i);
            } catch (...) {
                // The caller reads the item itself and meets the failure there.
                done = false;
            }
            // A claim took the item meanwhile: it stays the caller's.
            uint8_t busy = BUSY_;
            states[i].compare_exchange_strong(busy, done ? DONE_ : FAILED_, std::memory_order_release,
                                              std::memory_order_relaxed);
        }
        // What the looks wrote is published by this store to the finish that waits for it.
        running_.store(0);
        if (idleWaiter_.load()) {
            LuzoWordWait::wakeAll(running_);
        }
        lock.lock();
    }
}

}  // namespace luzo::_rt
