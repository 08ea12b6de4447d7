#include "driver/transfer/responder/kivdtr_statistics.h"

#include <cerrno>
#include <cstdio>

#include "foundation/log/luzo_log.h"

namespace _kiv::driver::transfer::responder {

namespace {

using ull = unsigned long long;

}  // namespace

KivdtrStatisticsClock::KivdtrStatisticsClock(const char* component, const char* message) {
    if (gettimeofday(&start_, nullptr) != 0) {
        error_ = errno != 0 ? errno : -1;
        _LUZOLogInfo(component, 0, __LINE__, message, error_);
    }
}

long long KivdtrStatisticsClock::getElapsed() const {
    if (error_ != 0) {
        return 0;
    }
    timeval now{};
    if (gettimeofday(&now, nullptr) != 0) {
        _LUZOLogInfo("_kiv::driver::transfer::responder::KivdtrStatisticsClock", 0, __LINE__,
                     "Getting a current date and time was failed (err=%d).", errno);
        return 0;
    }
    return (static_cast<long long>(now.tv_sec) - start_.tv_sec) * 1000000LL +
           (static_cast<long long>(now.tv_usec) - start_.tv_usec);
}

void KivdtrStatisticsClock::query(KivdtrStatisticsClock& out) const {
    out.start_ = start_;
    out.error_ = error_;
}

float kivdtrBitsPerSecond(uint64_t bytes, uint64_t microseconds) {
    if (microseconds == 0) {
        return 0.0f;
    }
    return static_cast<float>(static_cast<double>(bytes) * 8 * 1000.0 / (static_cast<double>(microseconds) / 1000.0));
}

KivdtrFileFinderStatistics::KivdtrFileFinderStatistics()
    : clock_(CLAZZ, "Initializing a data and time on a statistics for a module finding files (err=%d).") {}

void KivdtrFileFinderStatistics::query(KivdtrFileFinderStatistics& out) const {
    clock_.query(out.clock_);
    out.files_ = files_;
    out.bytes_ = bytes_;
    out.sleepTimes_ = sleepTimes_;
    out.sleepTime_ = sleepTime_;
    out.perfTimes_ = perfTimes_;
    out.perfTime_ = perfTime_;
}

void KivdtrFileFinderStatistics::printToStd() const {
    std::printf("FileFinder %lld usec, %llu bytes/%llu files, sleep %llu usec/%llu times, perf %llu usec/%llu times\n",
                getElapsed(), ull(bytes_), ull(files_), ull(sleepTime_), ull(sleepTimes_), ull(perfTime_),
                ull(perfTimes_));
}

KivdtrFileResponderStatistics::KivdtrFileResponderStatistics()
    : clock_(CLAZZ,
             "Initializing a data and time on a statistics for a module responding against requests for files "
             "(err=%d).") {}

void KivdtrFileResponderStatistics::query(KivdtrFileResponderStatistics& out) const {
    clock_.query(out.clock_);
    out.preConfirming_ = preConfirming_;
    out.preConfirmed_ = preConfirmed_;
    out.errorPreConfirming_ = errorPreConfirming_;
    out.confirming_ = confirming_;
    out.accepted_ = accepted_;
    out.errorConfirming_ = errorConfirming_;
    out.sleepTimes_ = sleepTimes_;
    out.sleepTime_ = sleepTime_;
    out.preConfirmSize_ = preConfirmSize_;
    out.preConfirmTime_ = preConfirmTime_;
    out.confirmSize_ = confirmSize_;
    out.confirmTime_ = confirmTime_;
}

void KivdtrFileResponderStatistics::printToStd() const {
    std::printf(
        "FileResponder %lld usec, %llu/%llu(err %llu), %llu/%llu(err %llu), sleep %llu usec/%llu times, pre-conf "
        "%llu bytes/%llu usec(%f bps), conf %llu bytes/%llu usec(%f bps)\n",
        getElapsed(), ull(preConfirming_), ull(preConfirmed_), ull(errorPreConfirming_), ull(confirming_),
        ull(accepted_), ull(errorConfirming_), ull(sleepTime_), ull(sleepTimes_), ull(preConfirmSize_),
        ull(preConfirmTime_), static_cast<double>(kivdtrBitsPerSecond(preConfirmSize_, preConfirmTime_)),
        ull(confirmSize_), ull(confirmTime_), static_cast<double>(kivdtrBitsPerSecond(confirmSize_, confirmTime_)));
}

KivdtrFileDigestCalculatorStatistics::KivdtrFileDigestCalculatorStatistics()
    : clock_(CLAZZ, "Initializing a data and time on a statistics for a module calculating digests of files (err=%d).") {}

void KivdtrFileDigestCalculatorStatistics::query(KivdtrFileDigestCalculatorStatistics& out) const {
    clock_.query(out.clock_);
    out.calculations_ = calculations_;
    out.calculationSize_ = calculationSize_;
    out.calculationTime_ = calculationTime_;
}

void KivdtrFileDigestCalculatorStatistics::printToStd() const {
    std::printf("FileDigestCalculatorStatistics %lld usec, %llu calculations, calculation %llu bytes/%llu usec(%f bps)\n",
                getElapsed(), ull(calculations_), ull(calculationSize_), ull(calculationTime_),
                static_cast<double>(kivdtrBitsPerSecond(calculationSize_, calculationTime_)));
}

KivdtrFileSyncRequesterStatistics::KivdtrFileSyncRequesterStatistics()
    : clock_(CLAZZ,
             "Initializing a data and time on a statistics for a module requesting of files in synchronization "
             "(err=%d).") {}

void KivdtrFileSyncRequesterStatistics::query(KivdtrFileSyncRequesterStatistics& out) const {
    clock_.query(out.clock_);
    out.confirming_ = confirming_;
    out.sleepTimes_ = sleepTimes_;
    out.sleepTime_ = sleepTime_;
}

void KivdtrFileSyncRequesterStatistics::printToStd() const {
    std::printf("FileSyncRequesterStatistics %lld usec, %llu, sleep %llu usec/%llu times\n", getElapsed(),
                ull(confirming_), ull(sleepTime_), ull(sleepTimes_));
}

KivdtrFileSyncDeleterStatistics::KivdtrFileSyncDeleterStatistics()
    : clock_(CLAZZ,
             "Initializing a data and time on a statistics for a module deleting files in synchronization (err=%d).") {}

void KivdtrFileSyncDeleterStatistics::query(KivdtrFileSyncDeleterStatistics& out) const {
    clock_.query(out.clock_);
    out.accepted_ = accepted_;
    out.errorConfirming_ = errorConfirming_;
    out.syncing_ = syncing_;
    out.completed_ = completed_;
    out.errorSyncing_ = errorSyncing_;
    out.sleepTimes_ = sleepTimes_;
    out.sleepTime_ = sleepTime_;
}

void KivdtrFileSyncDeleterStatistics::printToStd() const {
    std::printf("FileSyncDeleterStatistics %lld usec, %llu(err %llu), %llu/%llu(err %llu), sleep %llu usec/%llu times\n",
                getElapsed(), ull(accepted_), ull(errorConfirming_), ull(syncing_), ull(completed_), ull(errorSyncing_),
                ull(sleepTime_), ull(sleepTimes_));
}

KivdtrDataChunkReceiverStatistics::KivdtrDataChunkReceiverStatistics()
    : clock_(CLAZZ, "Initializing a data and time on a statistics for a module receiving chunk data (err=%d).") {}

void KivdtrDataChunkReceiverStatistics::query(KivdtrDataChunkReceiverStatistics& out) const {
    clock_.query(out.clock_);
    out.chunks_ = chunks_;
    out.bytes_ = bytes_;
    out.notifySize_ = notifySize_;
    out.notifyTime_ = notifyTime_;
}

void KivdtrDataChunkReceiverStatistics::printToStd() const {
    std::printf("DataChunkReceiver %lld usec, %llu bytes/%llu chunks, notify-chunk %llu bytes/%llu usec(%f bps)\n",
                getElapsed(), ull(bytes_), ull(chunks_), ull(notifySize_), ull(notifyTime_),
                static_cast<double>(kivdtrBitsPerSecond(notifySize_, notifyTime_)));
}

KivdtrDataChunkWriterStatistics::KivdtrDataChunkWriterStatistics()
    : clock_(CLAZZ, "Initializing a data and time on a statistics for a module writing chunk data (err=%d).") {}

void KivdtrDataChunkWriterStatistics::query(KivdtrDataChunkWriterStatistics& out) const {
    clock_.query(out.clock_);
    out.chunks_ = chunks_;
    out.bytes_ = bytes_;
    out.writeSize_ = writeSize_;
    out.writeTime_ = writeTime_;
    out.queryTimes_ = queryTimes_;
    out.queryTime_ = queryTime_;
}

void KivdtrDataChunkWriterStatistics::printToStd() const {
    std::printf(
        "DataChunkWriter %lld usec, %llu bytes/%llu chunks, write-chunk %llu bytes/%llu usec(%f bps), query-file %llu "
        "times/%llu usec\n",
        getElapsed(), ull(bytes_), ull(chunks_), ull(writeSize_), ull(writeTime_),
        static_cast<double>(kivdtrBitsPerSecond(writeSize_, writeTime_)), ull(queryTimes_), ull(queryTime_));
}

}  // namespace _kiv::driver::transfer::responder
