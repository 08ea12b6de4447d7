/*
 * Keeps counters and a start time for seven kinds of module and gives them out through getters,
 * copies and print lines. Every statistics class is built alike: a private Counters struct is
 * wrapped by KivdtrStatisticsState, which inherits the counters and adds a KivdtrStatisticsClock.
 * The clock starts when the object is constructed, so elapsed time runs from then and not from the
 * first counted event. query overwrites the object it is given with both parts. Nothing declared
 * here takes a lock, so a caller that copies or reads while another thread counts must provide the
 * exclusion itself.
 */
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
    // Reads the time at once; a failure is logged under the component and kept in error_, and
    // nothing is thrown.
    explicit KivdtrStatisticsClock(const char* component, const char* message);
    // 0 when the start time could not be taken.
    long long getElapsed() const;
    // Overwrites out entirely, including an error it may have recorded itself.
    void query(KivdtrStatisticsClock& out) const;

private:
    // Seconds and microseconds of the system clock, written by the constructor and by another
    // clock's query.
    timeval start_{};
    // 0 means start_ is valid. Any other value makes getElapsed answer 0 for the rest of the
    // object's life, unless query overwrites it.
    int error_ = 0;
};

// Bits per second of a timed step: 0 when no time was counted.
float kivdtrBitsPerSecond(uint64_t bytes, uint64_t microseconds);

// The start time and the counters of one statistics object, copied together by query.
template <typename Counters>
class KivdtrStatisticsState : public Counters {
public:
    // Counters is not named here, so its own member initializers set every counter to 0.
    KivdtrStatisticsState(const char* component, const char* message) : clock_(component, message) {}
    long long getElapsed() const { return clock_.getElapsed(); }
    // out must be a state of the same Counters type, which the signature enforces. Its former
    // counts are replaced, not added to.
    void query(KivdtrStatisticsState& out) const {
        clock_.query(out.clock_);
        // The casts select the base part, so this assigns the counters alone; the clock was copied
        // above through its own query.
        static_cast<Counters&>(out) = static_cast<const Counters&>(*this);
    }

private:
    // Private, while the inherited counters stay public, so the owning class can reach them
    // directly as state_.files_ but gets the time only through getElapsed.
    KivdtrStatisticsClock clock_;
};

// Counts files and bytes, and keeps a count with a total time for sleeps and for a second timed
// step, perf.
class KivdtrFileFinderStatistics {
public:
    // Handed to the clock as the component of its log line when the start time cannot be taken.
    static constexpr const char* CLAZZ = "_kiv::driver::transfer::responder::KivdtrFileFinderStatistics";
    KivdtrFileFinderStatistics();
    virtual ~KivdtrFileFinderStatistics() = default;
    void query(KivdtrFileFinderStatistics& out) const;
    void printToStd() const;
    // Computed at each call, so two calls on the same object, or on a copy made by query, normally
    // differ even when no counter has moved.
    long long getElapsed() const { return state_.getElapsed(); }
    uint64_t getNumberOfFiles() const { return state_.files_; }
    uint64_t getAmountOfSize() const { return state_.bytes_; }
    uint64_t getSleepNumberOfTimes() const { return state_.sleepTimes_; }
    uint64_t getSleepTime() const { return state_.sleepTime_; }
    uint64_t getPerfNumberOfTimes() const { return state_.perfTimes_; }
    uint64_t getPerfTime() const { return state_.perfTime_; }

private:
    // Must be complete before state_ is declared, because the state template derives from it.
    // Being private, it keeps the counters' layout out of reach of users, who go through the
    // getters.
    struct Counters {
        // Each = 0 matters: without it the counter would start with an indeterminate value. A new
        // counter placed here is copied by query without further work, but needs its own getter
        // and a place in printToStd.
        uint64_t files_ = 0, bytes_ = 0, sleepTimes_ = 0, sleepTime_ = 0, perfTimes_ = 0, perfTime_ = 0;
    };
    KivdtrStatisticsState<Counters> state_;
};

// Follows files through two stages, pre-confirming and confirming, each with a started, a finished
// and an error count and its own size and time. It has no virtual destructor, so an object of a
// derived class must not be deleted through a pointer to this one.
class KivdtrFileResponderStatistics {
public:
    static constexpr const char* CLAZZ = "_kiv::driver::transfer::initiator::KivdtrFileResponderStatistics";
    KivdtrFileResponderStatistics();
    void query(KivdtrFileResponderStatistics& out) const;
    void printToStd() const;
    long long getElapsed() const { return state_.getElapsed(); }
    uint64_t getNumberOfFilesPreConfirming() const { return state_.preConfirming_; }
    uint64_t getNumberOfFilesPreConfirmed() const { return state_.preConfirmed_; }
    uint64_t getNumberOfFilesErrorPreConfirming() const { return state_.errorPreConfirming_; }
    uint64_t getNumberOfFilesConfirming() const { return state_.confirming_; }
    uint64_t getNumberOfFilesAccepted() const { return state_.accepted_; }
    uint64_t getNumberOfFilesErrorConfirming() const { return state_.errorConfirming_; }
    uint64_t getSleepNumberOfTimes() const { return state_.sleepTimes_; }
    uint64_t getSleepTime() const { return state_.sleepTime_; }
    uint64_t getPerfPreConfirmSize() const { return state_.preConfirmSize_; }
    uint64_t getPerfPreConfirmTime() const { return state_.preConfirmTime_; }
    uint64_t getPerfConfirmSize() const { return state_.confirmSize_; }
    uint64_t getPerfConfirmTime() const { return state_.confirmTime_; }

private:
    // The size and time of a stage belong together: they are the two inputs of its printed rate,
    // so an update has to move both.
    struct Counters {
        uint64_t preConfirming_ = 0, preConfirmed_ = 0, errorPreConfirming_ = 0, confirming_ = 0, accepted_ = 0,
                 errorConfirming_ = 0, sleepTimes_ = 0, sleepTime_ = 0, preConfirmSize_ = 0, preConfirmTime_ = 0,
                 confirmSize_ = 0, confirmTime_ = 0;
    };
    KivdtrStatisticsState<Counters> state_;
};

// Counts digest calculations with their total bytes and microseconds, from which the print line
// derives an average rate over all of them.
class KivdtrFileDigestCalculatorStatistics {
public:
    static constexpr const char* CLAZZ = "_kiv::driver::transfer::responder::KivdtrFileDigestCalcualtorStatistics";
    KivdtrFileDigestCalculatorStatistics();
    virtual ~KivdtrFileDigestCalculatorStatistics() = default;
    void query(KivdtrFileDigestCalculatorStatistics& out) const;
    void printToStd() const;
    long long getElapsed() const { return state_.getElapsed(); }
    uint64_t getNumberOfCalculation() const { return state_.calculations_; }
    uint64_t getCalculationSize() const { return state_.calculationSize_; }
    uint64_t getCalculationTime() const { return state_.calculationTime_; }

private:
    struct Counters {
        uint64_t calculations_ = 0, calculationSize_ = 0, calculationTime_ = 0;
    };
    KivdtrStatisticsState<Counters> state_;
};

// Holds a single progress count beside the sleeps; it has no finished or error count.
class KivdtrFileSyncRequesterStatistics {
public:
    static constexpr const char* CLAZZ = "_kiv::driver::transfer::responder::KivdtrFileSyncRequesterStatistics";
    KivdtrFileSyncRequesterStatistics();
    virtual ~KivdtrFileSyncRequesterStatistics() = default;
    void query(KivdtrFileSyncRequesterStatistics& out) const;
    void printToStd() const;
    long long getElapsed() const { return state_.getElapsed(); }
    uint64_t getNumberOfFilesConfirming() const { return state_.confirming_; }
    uint64_t getSleepNumberOfTimes() const { return state_.sleepTimes_; }
    uint64_t getSleepTime() const { return state_.sleepTime_; }

private:
    struct Counters {
        uint64_t confirming_ = 0, sleepTimes_ = 0, sleepTime_ = 0;
    };
    KivdtrStatisticsState<Counters> state_;
};

// Covers the later part of the deletion path: entries accepted or failed in confirming, then
// entries syncing, completed or failed in syncing.
class KivdtrFileSyncDeleterStatistics {
public:
    static constexpr const char* CLAZZ = "_kiv::driver::transfer::responder::KivdtrFileSyncDeleterStatistics";
    KivdtrFileSyncDeleterStatistics();
    virtual ~KivdtrFileSyncDeleterStatistics() = default;
    void query(KivdtrFileSyncDeleterStatistics& out) const;
    void printToStd() const;
    long long getElapsed() const { return state_.getElapsed(); }
    uint64_t getNumberOfFilesAccepted() const { return state_.accepted_; }
    uint64_t getNumberOfFilesErrorConfirming() const { return state_.errorConfirming_; }
    uint64_t getNumberOfFilesSyncing() const { return state_.syncing_; }
    uint64_t getNumberOfFilesCompleted() const { return state_.completed_; }
    uint64_t getNumberOfFilesErrorSyncing() const { return state_.errorSyncing_; }
    uint64_t getSleepNumberOfTimes() const { return state_.sleepTimes_; }
    uint64_t getSleepTime() const { return state_.sleepTime_; }

private:
    // The two error counters are kept apart by stage, so a total of failures is errorConfirming_ +
    // errorSyncing_.
    struct Counters {
        uint64_t accepted_ = 0, errorConfirming_ = 0, syncing_ = 0, completed_ = 0, errorSyncing_ = 0, sleepTimes_ = 0,
                 sleepTime_ = 0;
    };
    KivdtrStatisticsState<Counters> state_;
};

// Counts received chunks and bytes, and separately the size and time of the notify step, so the
// printed rate is that of the notify step and not of the whole run.
class KivdtrDataChunkReceiverStatistics {
public:
    static constexpr const char* CLAZZ = "_kiv::driver::transfer::initiator::KivdtrDataChunkReceiverStatistics";
    KivdtrDataChunkReceiverStatistics();
    virtual ~KivdtrDataChunkReceiverStatistics() = default;
    void query(KivdtrDataChunkReceiverStatistics& out) const;
    void printToStd() const;
    long long getElapsed() const { return state_.getElapsed(); }
    uint64_t getNumberOfChunks() const { return state_.chunks_; }
    uint64_t getAmountOfData() const { return state_.bytes_; }
    uint64_t getNotifyChunkSize() const { return state_.notifySize_; }
    uint64_t getNotifyChunkTime() const { return state_.notifyTime_; }

private:
    struct Counters {
        uint64_t chunks_ = 0, bytes_ = 0, notifySize_ = 0, notifyTime_ = 0;
    };
    KivdtrStatisticsState<Counters> state_;
};

// Like the receiver's statistics with writing as the timed step, plus a count and a time for file
// queries.
class KivdtrDataChunkWriterStatistics {
public:
    static constexpr const char* CLAZZ = "_kiv::driver::transfer::initiator::KivdtrDataChunkWriterStatistics";
    KivdtrDataChunkWriterStatistics();
    virtual ~KivdtrDataChunkWriterStatistics() = default;
    void query(KivdtrDataChunkWriterStatistics& out) const;
    void printToStd() const;
    long long getElapsed() const { return state_.getElapsed(); }
    uint64_t getNumberOfChunks() const { return state_.chunks_; }
    uint64_t getAmountOfData() const { return state_.bytes_; }
    uint64_t getWriteChunkSize() const { return state_.writeSize_; }
    uint64_t getWriteChunkTime() const { return state_.writeTime_; }
    uint64_t getQueryFileNumberOfTimes() const { return state_.queryTimes_; }
    uint64_t getQueryFileTime() const { return state_.queryTime_; }

private:
    // bytes_ and writeSize_ are independent counters; nothing here keeps them equal.
    struct Counters {
        uint64_t chunks_ = 0, bytes_ = 0, writeSize_ = 0, writeTime_ = 0, queryTimes_ = 0, queryTime_ = 0;
    };
    KivdtrStatisticsState<Counters> state_;
};

}  // namespace _kiv::driver::transfer::responder
