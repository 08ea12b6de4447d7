/*
 * Measures elapsed time with the wall clock and adds up what the file finder and the digest
 * calculator report, for printing as one line each. A clock records the start of a statistics
 * object, while the steps time single sleeps, perf sections and calculations, whose microseconds
 * end up in counters. Counters are changed through update on the shared state object, and the
 * print methods turn the totals into rates.
 */
#include "transfer/kivdt_module_statistics.h"

#include <atomic>
#include <cerrno>
#include <cstdio>

#include "foundation/log/luzo_log.h"

namespace _kiv::driver::transfer {

namespace {

using ull = unsigned long long;

// Both messages are passed to the log as its format, with the error number as the only argument,
// so each must keep exactly one %d.
const char* const FINDER_START_MESSAGE =
    "Initializing a data and time on a statistics for a module finding files (err=%d).";
const char* const DIGEST_START_MESSAGE =
    "Initializing a data and time on a statistics for a module calculating digests of files (err=%d).";

}  // namespace

KivdtStatisticsClock::KivdtStatisticsClock(const char* component, const char* message) : component_(component) {
    if (gettimeofday(&start_, nullptr) != 0) {
        // A nonzero error_ marks the clock as unusable, so a failure that leaves errno at 0 is
        // stored as -1.
        error_ = errno != 0 ? errno : -1;
        _LUZOLogInfo(component, 0, __LINE__, message, error_);
    }
}

// Microseconds since the start, or 0 when the start or the current time could not be read.
long long KivdtStatisticsClock::getElapsed() const {
    if (error_ != 0) {
        return 0;
    }
    timeval now {};
    if (gettimeofday(&now, nullptr) != 0) {
        _LUZOLogInfo(component_, 0, __LINE__, "Getting a current date and time was failed (err=%d).", errno);
        return 0;
    }
    // The microsecond part may be negative, so the sum has to be signed: from 10 s 900000 to 12 s
    // 100000 it is 2000000 - 800000 = 1200000.
    return (static_cast<long long>(now.tv_sec) - start_.tv_sec) * 1000000LL +
           (static_cast<long long>(now.tv_usec) - start_.tv_usec);
}

// Copies the start and its error state but not the component, so the target goes on logging under
// its own name.
void KivdtStatisticsClock::query(KivdtStatisticsClock& out) const {
    out.start_ = start_;
    out.error_ = error_;
}

// Numbers threads from 1 in the order of their first call; a thread keeps its number for life.
// Relaxed order is enough, because only the number's uniqueness matters and no other data is
// published with it.
uint64_t kivdtCountingThread() {
    static std::atomic<uint64_t> last {0};
    thread_local const uint64_t mine = last.fetch_add(1, std::memory_order_relaxed) + 1;
    return mine;
}

// One million bytes in 2000000 microseconds give 1000000 * 8 * 1000 / 2000 = 4000000 bits per
// second. Without any time the rate is 0, which avoids the division by zero.
float kivdtBitsPerSecond(uint64_t bytes, uint64_t microseconds) {
    if (microseconds == 0) {
        return 0.0f;
    }
    return static_cast<float>(static_cast<double>(bytes) * 8 * 1000.0 / (static_cast<double>(microseconds) / 1000.0));
}

// The result is unsigned and is added to running totals, so a negative difference would wrap to a
// huge value and spoil the sum for good.
uint64_t KivdtStatisticsStep::elapsed() const {
    timeval now {};
    gettimeofday(&now, nullptr);
    const long long difference = (static_cast<long long>(now.tv_sec) - start_.tv_sec) * 1000000LL +
                                 (static_cast<long long>(now.tv_usec) - start_.tv_usec);
    // The wall clock may step back between start and end; such a step counts no time.
    return difference > 0 ? static_cast<uint64_t>(difference) : 0;
}

// The arguments must follow the format's order exactly. The ull casts are needed because %llu
// expects unsigned long long, which uint64_t is not on every platform.
void kivdtPrintFileRequestLine(const char* word, long long elapsed, const KivdtFileRequestCounters& c) {
    std::printf(
        "%s %lld usec, %llu/%llu(err %llu), %llu/%llu(err %llu), sleep %llu usec/%llu times, pre-conf %llu "
        "bytes/%llu usec(%f bps), conf %llu bytes/%llu usec(%f bps)\n",
        word, elapsed, ull(c.preConfirming), ull(c.preConfirmed), ull(c.errorPreConfirming), ull(c.confirming),
        ull(c.accepted), ull(c.errorConfirming), ull(c.sleepTime), ull(c.sleepTimes), ull(c.preConfirmSize),
        ull(c.preConfirmTime), static_cast<double>(kivdtBitsPerSecond(c.preConfirmSize, c.preConfirmTime)),
        ull(c.confirmSize), ull(c.confirmTime), static_cast<double>(kivdtBitsPerSecond(c.confirmSize, c.confirmTime)));
}

// ---- file finder

KivdtFileFinderStatisticsBase::KivdtFileFinderStatisticsBase(const char* component)
    : state_(component, FINDER_START_MESSAGE) {}

void KivdtFileFinderStatisticsBase::updateOnFileOfferedForWaiting(uint64_t size) {
    state_.update([size](Counters& c) {
        c.files++;
        c.bytes += size;
    });
}

void KivdtFileFinderStatisticsBase::endSleep() {
    // The time is taken before update is entered, so the bookkeeping is not counted as sleep.
    const uint64_t time = sleep_.elapsed();
    state_.update([time](Counters& c) {
        c.sleepTime += time;
        c.sleepTimes++;
    });
}

void KivdtFileFinderStatisticsBase::endPerf() {
    const uint64_t time = perf_.elapsed();
    state_.update([time](Counters& c) {
        c.perfTime += time;
        c.perfTimes++;
    });
}

// Adds to the target instead of replacing it: 2 files merged into 3 give 5, and a second merge
// gives 7. Merging an object into itself would double its totals, hence the early return.
void KivdtFileFinderStatisticsBase::_queryInMerge(KivdtFileFinderStatisticsBase& out) const {
    if (&out == this) {
        return;
    }
    // Taking a copy first means this object's state is no longer in use while the target's is
    // being updated.
    const Counters mine = state_.snapshot();
    out.state_.update([&mine](Counters& c) {
        c.files += mine.files;
        c.bytes += mine.bytes;
        c.sleepTimes += mine.sleepTimes;
        c.sleepTime += mine.sleepTime;
        c.perfTimes += mine.perfTimes;
        c.perfTime += mine.perfTime;
    });
}

void KivdtFileFinderStatisticsBase::printToStd() const {
    const Counters& c = state_.counters();
    // The first figure is the time since the statistics began; the sleep and perf figures are sums
    // of their single steps.
    std::printf("FileFinder %lld usec, %llu bytes/%llu files, sleep %llu usec/%llu times, perf %llu usec/%llu times\n",
                getElapsed(), ull(c.bytes), ull(c.files), ull(c.sleepTime), ull(c.sleepTimes), ull(c.perfTime),
                ull(c.perfTimes));
}

// ---- digest calculator

KivdtFileDigestCalculatorStatisticsBase::KivdtFileDigestCalculatorStatisticsBase(const char* component)
    : state_(component, DIGEST_START_MESSAGE) {}

// The size is given at the end, so a calculation enters the totals in one go, with its count,
// bytes and time together.
void KivdtFileDigestCalculatorStatisticsBase::endCalculation(uint64_t size) {
    const uint64_t time = calculation_.elapsed();
    state_.update([time, size](Counters& c) {
        c.calculations++;
        c.calculationSize += size;
        c.calculationTime += time;
    });
}

void KivdtFileDigestCalculatorStatisticsBase::printToStd() const {
    const Counters& c = state_.counters();
    std::printf("FileDigestCalculatorStatistics %lld usec, %llu calculations, calculation %llu bytes/%llu usec(%f bps)\n",
                getElapsed(), ull(c.calculations), ull(c.calculationSize), ull(c.calculationTime),
                static_cast<double>(kivdtBitsPerSecond(c.calculationSize, c.calculationTime)));
}

}  // namespace _kiv::driver::transfer
