#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace luzo::_rt {

// Reads for a run of items made on a thread of its own, ahead of the thread that uses them: a walk
// that reads a status per entry hands the reads of the entries to come to the helper while it
// judges the current one. The user never waits for a look: claim() takes the helper's finished
// result, or takes the item from the helper, begun or not, and the caller then looks at it itself.
// A look the helper is on when its item is claimed runs to its end and is thrown away, so a look
// must write only what belongs to its own item, which the caller reads only after a claim that
// answered true. The helper takes the items in order and passes over those already claimed;
// overtaken by the user, or about to take the very item the user claims next, it goes on LEAD_
// items beyond the user's, so that the two do not take turns on every other item. It stays at most
// WINDOW items ahead of the user's last claim, so what the looks hold does not grow with the run.
// Runs follow one another: a new start ends the run before, and a claim or finish naming a run
// that has ended answers as for an item never begun. One user thread calls start, claim and
// finish.
class LuzoLookAhead {
public:
    // Looks at item i; false (or a throw) leaves the item to the caller.
    using Look = std::function<bool(size_t)>;

    LuzoLookAhead() = default;
    ~LuzoLookAhead();
    LuzoLookAhead(const LuzoLookAhead&) = delete;
    LuzoLookAhead& operator=(const LuzoLookAhead&) = delete;

    // Ends the run before, then has the helper look at items 0 to count - 1; answers the run's
    // number, 0 when nothing was started. The helper thread starts with the first run.
    uint64_t start(size_t count, Look look);
    // True when the helper had looked at the item and its look answered true: what it wrote is
    // visible to the caller now. False: the caller looks itself; when takenOver is given it tells
    // whether a look of the helper was under way, whose writes for this item are then never to be
    // read (else the helper never touched the item in this run).
    bool claim(uint64_t run, size_t index, bool* takenOver = nullptr);
    // When run is the one going on: no look of it runs once this returns, and none ever will; what
    // the looks wrote stays.
    void finish(uint64_t run);
    // Items of the run going on; 0 when none is.
    size_t count() const { return active_ ? count_ : 0; }
    // Whether run is the one going on: ended by a finish or by a later start, it is not.
    bool isGoingOn(uint64_t run) const { return active_ && run == run_; }
    // How far beyond the user's last claim the helper goes.
    static constexpr size_t WINDOW = 256;

private:
    enum : uint8_t { FREE_, BUSY_, DONE_, FAILED_, TAKEN_ };
    static constexpr size_t LEAD_ = 4;
    // Not parked: the helper is not waiting for the user to catch up.
    static constexpr size_t NOT_PARKED_ = static_cast<size_t>(-1);
    void _finish();
    void _run();

    std::mutex mutex_;
    // The helper sleeps on this word between runs, outside the lock: a condition variable would
    // hand it the lock back marked contended, so that every wake-up cost one more system call.
    std::atomic<uint32_t> bell_ {0};
    // 1 while the helper is inside a run; a finish that must wait for it sleeps on this word.
    std::atomic<uint32_t> running_ {0};
    std::atomic<bool> idleWaiter_ {false};
    // The helper waits here, WINDOW items ahead, for the user's claims to come within half of it.
    std::condition_variable caughtUp_;
    std::atomic<size_t> parkedAt_ {NOT_PARKED_};
    std::unique_ptr<std::atomic<uint8_t>[]> states_;
    size_t capacity_ = 0;
    size_t count_ = 0;
    Look look_;
    // Written under mutex_: a run is waiting for the helper, the helper is asleep, the end. Between runs the helper sleeps at once, and start wakes it only then: kept awake
    // for the next run it spun through more time than the wake-ups it saved.
    bool pending_ = false;
    bool sleeping_ = false;
    // The bell was rung and the helper has not yet come back to the lock: a start meanwhile need
    // not ring again (a run finished before the helper woke leaves it in this state).
    bool rung_ = false;
    bool stopping_ = false;
    std::atomic<bool> cancel_ {false};
    // One beyond the item the user claimed last.
    std::atomic<size_t> userNext_ {0};
    // The user's own view: the run going on, if one was started and not finished.
    bool active_ = false;
    uint64_t run_ = 0;
    std::thread thread_;
};

}  // namespace luzo::_rt
