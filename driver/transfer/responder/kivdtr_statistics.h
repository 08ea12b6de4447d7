#pragma once

#include <sys/time.h>

#include <cstdint>

namespace _kiv::driver::transfer::responder {

// The statistics of the receiving side's modules: counters in microseconds, bytes and counts
// and the time each object was made. These hold the counters, their copy (query) and their
// print lines; the modules' update operations and locking come with the modules themselves.

// When a statistics object started, and the microseconds since.
class KivdtrStatisticsClock {
public:
    explicit KivdtrStatisticsClock(const char* component, const char* message);
    // 0 when the start time could not be taken.
    long long getElapsed() const;
    void query(KivdtrStatisticsClock& out) const;

private:
    timeval start_{};
    int error_ = 0;
};

// Bits per second of a timed step: 0 when no time was counted.
float kivdtrBitsPerSecond(uint64_t bytes, uint64_t microseconds);

class KivdtrFileFinderStatistics {
public:
    static constexpr const char* CLAZZ = "_kiv::driver::transfer::responder::KivdtrFileFinderStatistics";
    KivdtrFileFinderStatistics();
    virtual ~KivdtrFileFinderStatistics() = default;
    void query(KivdtrFileFinderStatistics& out) const;
    void printToStd() const;
    long long getElapsed() const { return clock_.getElapsed(); }
    uint64_t getNumberOfFiles() const { return files_; }
    uint64_t getAmountOfSize() const { return bytes_; }
    uint64_t getSleepNumberOfTimes() const { return sleepTimes_; }
    uint64_t getSleepTime() const { return sleepTime_; }
    uint64_t getPerfNumberOfTimes() const { return perfTimes_; }
    uint64_t getPerfTime() const { return perfTime_; }

private:
    KivdtrStatisticsClock clock_;
    uint64_t files_ = 0, bytes_ = 0, sleepTimes_ = 0, sleepTime_ = 0, perfTimes_ = 0, perfTime_ = 0;
};

class KivdtrFileResponderStatistics {
public:
    static constexpr const char* CLAZZ = "_kiv::driver::transfer::initiator::KivdtrFileResponderStatistics";
    KivdtrFileResponderStatistics();
    void query(KivdtrFileResponderStatistics& out) const;
    void printToStd() const;
    long long getElapsed() const { return clock_.getElapsed(); }
    uint64_t getNumberOfFilesPreConfirming() const { return preConfirming_; }
    uint64_t getNumberOfFilesPreConfirmed() const { return preConfirmed_; }
    uint64_t getNumberOfFilesErrorPreConfirming() const { return errorPreConfirming_; }
    uint64_t getNumberOfFilesConfirming() const { return confirming_; }
    uint64_t getNumberOfFilesAccepted() const { return accepted_; }
    uint64_t getNumberOfFilesErrorConfirming() const { return errorConfirming_; }
    uint64_t getSleepNumberOfTimes() const { return sleepTimes_; }
    uint64_t getSleepTime() const { return sleepTime_; }
    uint64_t getPerfPreConfirmSize() const { return preConfirmSize_; }
    uint64_t getPerfPreConfirmTime() const { return preConfirmTime_; }
    uint64_t getPerfConfirmSize() const { return confirmSize_; }
    uint64_t getPerfConfirmTime() const { return confirmTime_; }

private:
    KivdtrStatisticsClock clock_;
    uint64_t preConfirming_ = 0, preConfirmed_ = 0, errorPreConfirming_ = 0, confirming_ = 0, accepted_ = 0,
             errorConfirming_ = 0, sleepTimes_ = 0, sleepTime_ = 0, preConfirmSize_ = 0, preConfirmTime_ = 0,
             confirmSize_ = 0, confirmTime_ = 0;
};

class KivdtrFileDigestCalculatorStatistics {
public:
    static constexpr const char* CLAZZ = "_kiv::driver::transfer::responder::KivdtrFileDigestCalcualtorStatistics";
    KivdtrFileDigestCalculatorStatistics();
    virtual ~KivdtrFileDigestCalculatorStatistics() = default;
    void query(KivdtrFileDigestCalculatorStatistics& out) const;
    void printToStd() const;
    long long getElapsed() const { return clock_.getElapsed(); }
    uint64_t getNumberOfCalculation() const { return calculations_; }
    uint64_t getCalculationSize() const { return calculationSize_; }
    uint64_t getCalculationTime() const { return calculationTime_; }

private:
    KivdtrStatisticsClock clock_;
    uint64_t calculations_ = 0, calculationSize_ = 0, calculationTime_ = 0;
};

class KivdtrFileSyncRequesterStatistics {
public:
    static constexpr const char* CLAZZ = "_kiv::driver::transfer::responder::KivdtrFileSyncRequesterStatistics";
    KivdtrFileSyncRequesterStatistics();
    virtual ~KivdtrFileSyncRequesterStatistics() = default;
    void query(KivdtrFileSyncRequesterStatistics& out) const;
    void printToStd() const;
    long long getElapsed() const { return clock_.getElapsed(); }
    uint64_t getNumberOfFilesConfirming() const { return confirming_; }
    uint64_t getSleepNumberOfTimes() const { return sleepTimes_; }
    uint64_t getSleepTime() const { return sleepTime_; }

private:
    KivdtrStatisticsClock clock_;
    uint64_t confirming_ = 0, sleepTimes_ = 0, sleepTime_ = 0;
};

class KivdtrFileSyncDeleterStatistics {
public:
    static constexpr const char* CLAZZ = "_kiv::driver::transfer::responder::KivdtrFileSyncDeleterStatistics";
    KivdtrFileSyncDeleterStatistics();
    virtual ~KivdtrFileSyncDeleterStatistics() = default;
    void query(KivdtrFileSyncDeleterStatistics& out) const;
    void printToStd() const;
    long long getElapsed() const { return clock_.getElapsed(); }
    uint64_t getNumberOfFilesAccepted() const { return accepted_; }
    uint64_t getNumberOfFilesErrorConfirming() const { return errorConfirming_; }
    uint64_t getNumberOfFilesSyncing() const { return syncing_; }
    uint64_t getNumberOfFilesCompleted() const { return completed_; }
    uint64_t getNumberOfFilesErrorSyncing() const { return errorSyncing_; }
    uint64_t getSleepNumberOfTimes() const { return sleepTimes_; }
    uint64_t getSleepTime() const { return sleepTime_; }

private:
    KivdtrStatisticsClock clock_;
    uint64_t accepted_ = 0, errorConfirming_ = 0, syncing_ = 0, completed_ = 0, errorSyncing_ = 0, sleepTimes_ = 0,
             sleepTime_ = 0;
};

class KivdtrDataChunkReceiverStatistics {
public:
    static constexpr const char* CLAZZ = "_kiv::driver::transfer::initiator::KivdtrDataChunkReceiverStatistics";
    KivdtrDataChunkReceiverStatistics();
    virtual ~KivdtrDataChunkReceiverStatistics() = default;
    void query(KivdtrDataChunkReceiverStatistics& out) const;
    void printToStd() const;
    long long getElapsed() const { return clock_.getElapsed(); }
    uint64_t getNumberOfChunks() const { return chunks_; }
    uint64_t getAmountOfData() const { return bytes_; }
    uint64_t getNotifyChunkSize() const { return notifySize_; }
    uint64_t getNotifyChunkTime() const { return notifyTime_; }

private:
    KivdtrStatisticsClock clock_;
    uint64_t chunks_ = 0, bytes_ = 0, notifySize_ = 0, notifyTime_ = 0;
};

class KivdtrDataChunkWriterStatistics {
public:
    static constexpr const char* CLAZZ = "_kiv::driver::transfer::initiator::KivdtrDataChunkWriterStatistics";
    KivdtrDataChunkWriterStatistics();
    virtual ~KivdtrDataChunkWriterStatistics() = default;
    void query(KivdtrDataChunkWriterStatistics& out) const;
    void printToStd() const;
    long long getElapsed() const { return clock_.getElapsed(); }
    uint64_t getNumberOfChunks() const { return chunks_; }
    uint64_t getAmountOfData() const { return bytes_; }
    uint64_t getWriteChunkSize() const { return writeSize_; }
    uint64_t getWriteChunkTime() const { return writeTime_; }
    uint64_t getQueryFileNumberOfTimes() const { return queryTimes_; }
    uint64_t getQueryFileTime() const { return queryTime_; }

private:
    KivdtrStatisticsClock clock_;
    uint64_t chunks_ = 0, bytes_ = 0, writeSize_ = 0, writeTime_ = 0, queryTimes_ = 0, queryTime_ = 0;
};

}  // namespace _kiv::driver::transfer::responder
