#pragma once

#include <sys/time.h>

#include <cstdint>
#include <mutex>

#include "foundation/rt/luzo_brief_lock.h"

namespace _kiv::driver::transfer {

// What the statistics of every transfer module share, on both halves: the time the object was
// made, timed steps, the rate of a step, and the counters under the object's own lock. The
// module's thread times its own steps; query copies the counters for the monitoring thread.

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

private:
    timeval start_ {};
};

// The start time and the counters of one statistics object. Every change of the counters and
// every copy runs under the object's lock, so the monitoring thread's query never reads a
// counter while the module's thread adds to it.
template <typename Counters>
class KivdtStatisticsState {
public:
    KivdtStatisticsState(const char* component, const char* message) : clock_(component, message) {}
    KivdtStatisticsState(const KivdtStatisticsState&) = delete;
    KivdtStatisticsState& operator=(const KivdtStatisticsState&) = delete;
    ~KivdtStatisticsState() { counters_ = Counters(); }

    long long getElapsed() const { return clock_.getElapsed(); }
    void query(KivdtStatisticsState& out) const {
        if (&out == this) {
            return;
        }
        std::scoped_lock lock(mutex_, out.mutex_);
        clock_.query(out.clock_);
        out.counters_ = counters_;
    }
    // Runs change on the counters under the lock.
    template <typename Change>
    void update(Change change) {
        // The module's thread and, on a hand-over, the thread delivering to it both count.
        ::luzo::_rt::LuzoBriefLock lock(mutex_);
        change(counters_);
    }
    Counters snapshot() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return counters_;
    }
    // Unlocked: read on a copy made by query, or by the module's own thread.
    const Counters& counters() const { return counters_; }

private:
    KivdtStatisticsClock clock_;
    mutable std::mutex mutex_;
    Counters counters_;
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
    KivdtStatisticsStep perf_;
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
