/*
 * Implements the start clock, the bits-per-second figure and, for seven statistics classes, the
 * same trio of constructor, query and printToStd. Each constructor hands its class name and a
 * failure text to its state, whose clock takes the start time at that moment. query passes the
 * call on to the state, which copies clock and counters together. printToStd reads the current
 * counters and writes one line to standard output; where that line shows a rate, it comes from
 * kivdtrBitsPerSecond.
 */
#include "driver/transfer/responder/kivdtr_statistics.h"

#include <cerrno>
#include <cstdio>

#include "foundation/log/luzo_log.h"

namespace _kiv::driver::transfer::responder {

namespace {

using ull = unsigned long long;

}  // namespace

// The message is a format with one %d, filled with the error number. The clock stores neither
// pointer; both serve only the log line below.
KivdtrStatisticsClock::KivdtrStatisticsClock(const char* component, const char* message) {
    if (gettimeofday(&start_, nullptr) != 0) {
        // Falls back to -1 when errno is 0, because error_ being 0 is how getElapsed knows that
        // start_ is valid.
        error_ = errno != 0 ? errno : -1;
        _LUZOLogInfo(component, 0, __LINE__, message, error_);
    }
}

long long KivdtrStatisticsClock::getElapsed() const {
    // After a failed start start_ holds no real time, so the subtraction below would have no
    // meaning.
    if (error_ != 0) {
        return 0;
    }
    timeval now{};
    if (gettimeofday(&now, nullptr) != 0) {
        _LUZOLogInfo("_kiv::driver::transfer::responder::KivdtrStatisticsClock", 0, __LINE__,
                     "Getting a current date and time was failed (err=%d).", errno);
        // A failed reading looks like no time passed. Unlike a failed start it is not remembered,
        // so the next call tries again.
        return 0;
    }
    // The microsecond difference may be negative and then borrows from the seconds: from 10 s
    // 900000 to 12 s 100000 gives 2000000 - 800000 = 1200000. The result is signed because
    // gettimeofday follows the system clock, which can be set back between the two readings.
    return (static_cast<long long>(now.tv_sec) - start_.tv_sec) * 1000000LL +
           (static_cast<long long>(now.tv_usec) - start_.tv_usec);
}

// Copies the start, not the elapsed time, so the copy goes on counting from the original's start
// and drops the one it took when it was made.
void KivdtrStatisticsClock::query(KivdtrStatisticsClock& out) const {
    out.start_ = start_;
    out.error_ = error_;
}

float kivdtrBitsPerSecond(uint64_t bytes, uint64_t microseconds) {
    // Dividing by zero would put infinity, or NaN for zero bytes, into the print lines.
    if (microseconds == 0) {
        return 0.0f;
    }
    // Works in double so that bytes * 8 cannot wrap as a 64-bit integer would. For 1000000 bytes
    // in 500000 microseconds: 8000000 * 1000 / 500 = 16000000 bits per second.
    return static_cast<float>(static_cast<double>(bytes) * 8 * 1000.0 / (static_cast<double>(microseconds) / 1000.0));
}

KivdtrFileFinderStatistics::KivdtrFileFinderStatistics()
    : state_(CLAZZ, "Initializing a data and time on a statistics for a module finding files (err=%d).") {}

void KivdtrFileFinderStatistics::query(KivdtrFileFinderStatistics& out) const {
    state_.query(out.state_);
}

void KivdtrFileFinderStatistics::printToStd() const {
    // The state derives from Counters, so this binds to its base part without a copy or a lock.
    const Counters& c = state_;
    // The arguments follow the format and not the declaration order: bytes before files, time
    // before times. The ull casts give %llu its exact type, since uint64_t is unsigned long on
    // some platforms.
    std::printf("FileFinder %lld usec, %llu bytes/%llu files, sleep %llu usec/%llu times, perf %llu usec/%llu times\n",
                getElapsed(), ull(c.bytes_), ull(c.files_), ull(c.sleepTime_), ull(c.sleepTimes_), ull(c.perfTime_),
                ull(c.perfTimes_));
}

KivdtrFileResponderStatistics::KivdtrFileResponderStatistics()
    : state_(CLAZZ,
             "Initializing a data and time on a statistics for a module responding against requests for files "
             "(err=%d).") {}

void KivdtrFileResponderStatistics::query(KivdtrFileResponderStatistics& out) const {
    state_.query(out.state_);
}

void KivdtrFileResponderStatistics::printToStd() const {
    const Counters& c = state_;
    // The first two groups read started/finished(err failed), one for pre-confirming and one for
    // confirming, where accepted_ is the finished count. Each rate is worked out from the size and
    // time printed just before it.
    std::printf(
        "FileResponder %lld usec, %llu/%llu(err %llu), %llu/%llu(err %llu), sleep %llu usec/%llu times, pre-conf "
        "%llu bytes/%llu usec(%f bps), conf %llu bytes/%llu usec(%f bps)\n",
        getElapsed(), ull(c.preConfirming_), ull(c.preConfirmed_), ull(c.errorPreConfirming_), ull(c.confirming_),
        ull(c.accepted_), ull(c.errorConfirming_), ull(c.sleepTime_), ull(c.sleepTimes_), ull(c.preConfirmSize_),
        ull(c.preConfirmTime_), static_cast<double>(kivdtrBitsPerSecond(c.preConfirmSize_, c.preConfirmTime_)),
        ull(c.confirmSize_), ull(c.confirmTime_),
        static_cast<double>(kivdtrBitsPerSecond(c.confirmSize_, c.confirmTime_)));
}

KivdtrFileDigestCalculatorStatistics::KivdtrFileDigestCalculatorStatistics()
    : state_(CLAZZ, "Initializing a data and time on a statistics for a module calculating digests of files (err=%d).") {}

void KivdtrFileDigestCalculatorStatistics::query(KivdtrFileDigestCalculatorStatistics& out) const {
    state_.query(out.state_);
}

void KivdtrFileDigestCalculatorStatistics::printToStd() const {
    const Counters& c = state_;
    std::printf("FileDigestCalculatorStatistics %lld usec, %llu calculations, calculation %llu bytes/%llu usec(%f bps)\n",
                getElapsed(), ull(c.calculations_), ull(c.calculationSize_), ull(c.calculationTime_),
                static_cast<double>(kivdtrBitsPerSecond(c.calculationSize_, c.calculationTime_)));
}

KivdtrFileSyncRequesterStatistics::KivdtrFileSyncRequesterStatistics()
    : state_(CLAZZ,
             "Initializing a data and time on a statistics for a module requesting of files in synchronization "
             "(err=%d).") {}

void KivdtrFileSyncRequesterStatistics::query(KivdtrFileSyncRequesterStatistics& out) const {
    state_.query(out.state_);
}

void KivdtrFileSyncRequesterStatistics::printToStd() const {
    const Counters& c = state_;
    std::printf("FileSyncRequesterStatistics %lld usec, %llu, sleep %llu usec/%llu times\n", getElapsed(),
                ull(c.confirming_), ull(c.sleepTime_), ull(c.sleepTimes_));
}

KivdtrFileSyncDeleterStatistics::KivdtrFileSyncDeleterStatistics()
    : state_(CLAZZ,
             "Initializing a data and time on a statistics for a module deleting files in synchronization (err=%d).") {}

void KivdtrFileSyncDeleterStatistics::query(KivdtrFileSyncDeleterStatistics& out) const {
    state_.query(out.state_);
}

void KivdtrFileSyncDeleterStatistics::printToStd() const {
    const Counters& c = state_;
    // The first err belongs to confirming and the second to syncing, so the two must keep their
    // places.
    std::printf("FileSyncDeleterStatistics %lld usec, %llu(err %llu), %llu/%llu(err %llu), sleep %llu usec/%llu times\n",
                getElapsed(), ull(c.accepted_), ull(c.errorConfirming_), ull(c.syncing_), ull(c.completed_),
                ull(c.errorSyncing_), ull(c.sleepTime_), ull(c.sleepTimes_));
}

KivdtrDataChunkReceiverStatistics::KivdtrDataChunkReceiverStatistics()
    : state_(CLAZZ, "Initializing a data and time on a statistics for a module receiving chunk data (err=%d).") {}

void KivdtrDataChunkReceiverStatistics::query(KivdtrDataChunkReceiverStatistics& out) const {
    state_.query(out.state_);
}

void KivdtrDataChunkReceiverStatistics::printToStd() const {
    const Counters& c = state_;
    std::printf("DataChunkReceiver %lld usec, %llu bytes/%llu chunks, notify-chunk %llu bytes/%llu usec(%f bps)\n",
                getElapsed(), ull(c.bytes_), ull(c.chunks_), ull(c.notifySize_), ull(c.notifyTime_),
                static_cast<double>(kivdtrBitsPerSecond(c.notifySize_, c.notifyTime_)));
}

KivdtrDataChunkWriterStatistics::KivdtrDataChunkWriterStatistics()
    : state_(CLAZZ, "Initializing a data and time on a statistics for a module writing chunk data (err=%d).") {}

void KivdtrDataChunkWriterStatistics::query(KivdtrDataChunkWriterStatistics& out) const {
    state_.query(out.state_);
}

void KivdtrDataChunkWriterStatistics::printToStd() const {
    const Counters& c = state_;
    // The rate uses writeSize_ and writeTime_, not the bytes_ total at the front of the line. The
    // file queries have a count and a time but no size, hence no rate.
    std::printf(
        "DataChunkWriter %lld usec, %llu bytes/%llu chunks, write-chunk %llu bytes/%llu usec(%f bps), query-file %llu "
        "times/%llu usec\n",
        getElapsed(), ull(c.bytes_), ull(c.chunks_), ull(c.writeSize_), ull(c.writeTime_),
        static_cast<double>(kivdtrBitsPerSecond(c.writeSize_, c.writeTime_)), ull(c.queryTimes_), ull(c.queryTime_));
}

}  // namespace _kiv::driver::transfer::responder
