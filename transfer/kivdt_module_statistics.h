#pragma once

#include <sys/time.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <type_traits>

#include "foundation/log/luzo_log.h"

namespace _kiv::driver::transfer {

// What the statistics of every transfer module share, on both halves: the time the object was
// made, timed steps, the rate of a step, and the counters of each counting thread. The module's
// thread times its own steps; query copies the totals for the monitoring thread.

// When a statistics object started, and the microseconds since.
class KivdtStatisticsClock {
public:
    // Logs message (with the error) at info level under component when the time cannot be taken.
    KivdtStatisticsClock(const char* component, const char* message);
    // 0 when the start time could not be taken, or the current time cannot be read.
    long long getElapsed() const;
    void query(KivdtStatisticsClock& out) const;

private:
    const char* component_;
    timeval start_ {};
    int error_ = 0;
};

// Bits per second of a timed step: 0 when no time was counted.
float kivdtBitsPerSecond(uint64_t bytes, uint64_t microseconds);

// The start of one timed step, kept between its start and end calls by the module's own thread.
class KivdtStatisticsStep {
public:
    void start() { gettimeofday(&start_, nullptr); }
    // Microseconds since start().
    uint64_t elapsed() const;

protected:
    timeval start_ {};
};

// A step taken once per entry. Its time is read only where the statistics are printed, with
// verbose logging: without it the step reads no clock and counts no time, as two clock reads cost
// about as much as the step itself.
class KivdtEntryStep : public KivdtStatisticsStep {
public:
    void start() {
        if (LUZOLogVerboseEnabled()) {
            KivdtStatisticsStep::start();
        } else {
            start_ = timeval {};
        }
    }
    uint64_t elapsed() const {
        return start_.tv_sec == 0 && start_.tv_usec == 0 ? 0 : KivdtStatisticsStep::elapsed();
    }
};

// The number of the calling thread among those that ever counted into statistics, from 1.
uint64_t kivdtCountingThread();

// The start time and the counters of one statistics object. Each thread that counts (the
// module's own and, on a hand-over, the thread delivering to it) adds into a slot of its own, a
// cache line apart from the others, with plain stores and no lock; a read sums the slots. Threads
// beyond the slots count into one shared set under the object's lock. Counters is a struct of
// 64-bit counters, and every change adds to them.
template <typename Counters>
class KivdtStatisticsState {
    static_assert(std::is_trivially_copyable_v<Counters> && sizeof(Counters) % sizeof(uint64_t) == 0,
                  "counters are 64-bit words");
    static constexpr size_t WORDS_ = sizeof(Counters) / sizeof(uint64_t);

public:
    // Threads that count without a lock.
    static constexpr size_t SLOTS = 4;

    KivdtStatisticsState(const char* component, const char* message) : clock_(component, message) {}
    KivdtStatisticsState(const KivdtStatisticsState&) = delete;
    KivdtStatisticsState& operator=(const KivdtStatisticsState&) = delete;

    long long getElapsed() const { return clock_.getElapsed(); }
    // out's counters become this one's totals.
    void query(KivdtStatisticsState& out) const {
        if (&out == this) {
            return;
        }
        const Counters totals = counters();
        std::lock_guard<std::mutex> lock(out.mutex_);
        clock_.query(out.clock_);
        for (Slot& slot : out.slots_) {
            for (uint64_t& word : slot.words) {
                std::atomic_ref<uint64_t>(word).store(0, std::memory_order_relaxed);
            }
        }
        out.shared_ = totals;
    }
    // Runs change, which adds to the counters it is given, for the calling thread.
    template <typename Change>
    void update(Change change) {
        Counters added {};
        change(added);
        Slot* slot = _slotOfThisThread();
        if (slot == nullptr) {
            std::lock_guard<std::mutex> lock(mutex_);
            change(shared_);
            return;
        }
        uint64_t words[WORDS_];
        std::memcpy(words, &added, sizeof(words));
        for (size_t i = 0; i < WORDS_; ++i) {
            if (words[i] != 0) {
                // Only this thread writes the slot: a load and a store, no locked add.
                std::atomic_ref<uint64_t> word(slot->words[i]);
                word.store(word.load(std::memory_order_relaxed) + words[i], std::memory_order_relaxed);
            }
        }
    }
    // The totals of every thread's counts.
    Counters counters() const {
        uint64_t totals[WORDS_];
        {
            std::lock_guard<std::mutex> lock(mutex_);
            std::memcpy(totals, &shared_, sizeof(totals));
        }
        for (const Slot& slot : slots_) {
            for (size_t i = 0; i < WORDS_; ++i) {
                totals[i] += std::atomic_ref<uint64_t>(const_cast<uint64_t&>(slot.words[i])).load(std::memory_order_relaxed);
            }
        }
        Counters out;
        std::memcpy(&out, totals, sizeof(out));
        return out;
    }
    Counters snapshot() const { return counters(); }

private:
    struct alignas(64) Slot {
        // The counting thread's number; 0 while the slot is free.
        std::atomic<uint64_t> owner {0};
        uint64_t words[WORDS_] {};
    };
    Slot* _slotOfThisThread() {
        const uint64_t me = kivdtCountingThread();
        for (Slot& slot : slots_) {
            if (slot.owner.load(std::memory_order_relaxed) == me) {
                return &slot;
            }
        }
        for (Slot& slot : slots_) {
            uint64_t free = 0;
            if (slot.owner.compare_exchange_strong(free, me, std::memory_order_relaxed)) {
                return &slot;
            }
        }
        return nullptr;
    }

    KivdtStatisticsClock clock_;
    Slot slots_[SLOTS];
    mutable std::mutex mutex_;
    Counters shared_ {};
};

// The counters of the modules that take files through the pre-confirm and confirm steps: the
// sending file requester and the receiving file responder.
struct KivdtFileRequestCounters {
    uint64_t preConfirming = 0, preConfirmed = 0, errorPreConfirming = 0, confirming = 0, accepted = 0,
             errorConfirming = 0, sleepTimes = 0, sleepTime = 0, preConfirmSize = 0, preConfirmTime = 0,
             confirmSize = 0, confirmTime = 0;
};
// "<word> %lld usec, pre-confirming/pre-confirmed(err), confirming/accepted(err), sleep, pre-conf, conf".
void kivdtPrintFileRequestLine(const char* word, long long elapsed, const KivdtFileRequestCounters& counters);

// The directory walk's statistics, the same on both halves but for the class name in the logs.
class KivdtFileFinderStatisticsBase {
public:
    struct Counters {
        uint64_t files = 0, bytes = 0, sleepTimes = 0, sleepTime = 0, perfTimes = 0, perfTime = 0;
    };

    void updateOnFileOfferedForWaiting(uint64_t size);
    void startSleep() { sleep_.start(); }
    void endSleep();
    void startPerf() { perf_.start(); }
    void endPerf();
    long long getElapsed() const { return state_.getElapsed(); }
    uint64_t getNumberOfFiles() const { return state_.counters().files; }
    uint64_t getAmountOfSize() const { return state_.counters().bytes; }
    uint64_t getSleepNumberOfTimes() const { return state_.counters().sleepTimes; }
    uint64_t getSleepTime() const { return state_.counters().sleepTime; }
    uint64_t getPerfNumberOfTimes() const { return state_.counters().perfTimes; }
    uint64_t getPerfTime() const { return state_.counters().perfTime; }
    void printToStd() const;

protected:
    explicit KivdtFileFinderStatisticsBase(const char* component);
    ~KivdtFileFinderStatisticsBase() = default;
    void _query(KivdtFileFinderStatisticsBase& out) const { state_.query(out.state_); }
    // Adds the six counters into out; out keeps its start time.
    void _queryInMerge(KivdtFileFinderStatisticsBase& out) const;

private:
    KivdtStatisticsState<Counters> state_;
    KivdtStatisticsStep sleep_;
    KivdtEntryStep perf_;
};

// The digest calculator's statistics, the same on both halves but for the class name in the logs.
class KivdtFileDigestCalculatorStatisticsBase {
public:
    struct Counters {
        uint64_t calculations = 0, calculationSize = 0, calculationTime = 0;
    };

    void startCalculation() { calculation_.start(); }
    void endCalculation(uint64_t size);
    long long getElapsed() const { return state_.getElapsed(); }
    uint64_t getNumberOfCalculation() const { return state_.counters().calculations; }
    uint64_t getCalculationSize() const { return state_.counters().calculationSize; }
    uint64_t getCalculationTime() const { return state_.counters().calculationTime; }
    void printToStd() const;

protected:
    explicit KivdtFileDigestCalculatorStatisticsBase(const char* component);
    ~KivdtFileDigestCalculatorStatisticsBase() = default;
    void _query(KivdtFileDigestCalculatorStatisticsBase& out) const { state_.query(out.state_); }

private:
    KivdtStatisticsState<Counters> state_;
    KivdtStatisticsStep calculation_;
};

}  // namespace _kiv::driver::transfer
