/*
 * Gives each module of the receiving side a class that counts its work and times its steps. The
 * file finder and the digest calculator get their counters from base classes; the other five hold
 * a KivdtStatisticsState with a counter struct, plus step timers beside it. A start method touches
 * only its timer, and the matching end method reads that timer and adds the result to the
 * counters, so start must come first, on the same object. To report, a caller has query fill a
 * second object of the same class and then uses the getters or the print method on that one.
 */
#pragma once

#include <cstdint>

#include "transfer/kivdt_module_statistics.h"

namespace _kiv::driver::transfer::responder {

// The statistics of the receiving side's modules: counters in microseconds, bytes and counts,
// changed by the module under the object's lock, timed steps of the module's own thread, the
// copy the monitoring thread takes (query) and one print line each.

class KivdtrFileFinderStatistics : public ::_kiv::driver::transfer::KivdtFileFinderStatisticsBase {
public:
    // Passed to the base class, which gets the name from the derived class because it cannot know
    // which module it serves.
    static constexpr const char* CLAZZ = "_kiv::driver::transfer::responder::KivdtrFileFinderStatistics";
    KivdtrFileFinderStatistics() : KivdtFileFinderStatisticsBase(CLAZZ) {}
    virtual ~KivdtrFileFinderStatistics() = default;
    // Takes the same derived type rather than the base, so the figures of one module's class
    // cannot be filled into another's by mistake.
    void query(KivdtrFileFinderStatistics& out) const { _query(out); }
    // Adds the six counters into out, whose start time stays.
    void queryInMerge(KivdtrFileFinderStatistics& out) const { _queryInMerge(out); }
};

// Counts two stages of answering file requests, pre-confirming and confirming, each with a begin,
// a success and an error counter and a size and time sum. The counter struct is the shared
// KivdtFileRequestCounters and not a private one, so the common print function can format it.
class KivdtrFileResponderStatistics {
public:
    static constexpr const char* CLAZZ = "_kiv::driver::transfer::initiator::KivdtrFileResponderStatistics";
    KivdtrFileResponderStatistics();
    // Hands over state_ only; the step timers of out are left alone, so a step running in this
    // object cannot be ended on the copy.
    void query(KivdtrFileResponderStatistics& out) const { state_.query(out.state_); }
    void printToStd() const;
    // Comes from the state and not from the step timers, so it goes on independently of any start
    // or end call.
    long long getElapsed() const { return state_.getElapsed(); }

    void updateOnFileForPreConfirming();
    void updateOnFileForPreConfirmed();
    void updateOnFileForErrorPreConfirming();
    void updateOnFileForConfirming();
    void updateOnFileForAccepted();
    void updateOnFileForErrorConfirming();
    // Only sets the timer and leaves the counters alone: a sleep still running is missing from the
    // totals until endSleep is called.
    void startSleep() { sleep_.start(); }
    void endSleep();
    // This timer is separate from the one for confirming, so a step of each kind may be open at
    // once without disturbing the other.
    void startPerfPreConfirm() { preConfirm_.start(); }
    void endPerfPreConfirm(uint64_t size);
    void startPerfConfirm() { confirm_.start(); }
    void endPerfConfirm(uint64_t size);

    // The getters read the counters one by one with separate calls. For figures that belong
    // together, call them on an object filled by query, which the module no longer changes.
    uint64_t getNumberOfFilesPreConfirming() const { return state_.counters().preConfirming; }
    uint64_t getNumberOfFilesPreConfirmed() const { return state_.counters().preConfirmed; }
    uint64_t getNumberOfFilesErrorPreConfirming() const { return state_.counters().errorPreConfirming; }
    uint64_t getNumberOfFilesConfirming() const { return state_.counters().confirming; }
    uint64_t getNumberOfFilesAccepted() const { return state_.counters().accepted; }
    uint64_t getNumberOfFilesErrorConfirming() const { return state_.counters().errorConfirming; }
    // Pairs with getSleepTime; check it for zero before dividing to get an average.
    uint64_t getSleepNumberOfTimes() const { return state_.counters().sleepTimes; }
    uint64_t getSleepTime() const { return state_.counters().sleepTime; }
    // Size in bytes that goes with getPerfPreConfirmTime in microseconds; both are raised by the
    // same call of endPerfPreConfirm.
    uint64_t getPerfPreConfirmSize() const { return state_.counters().preConfirmSize; }
    uint64_t getPerfPreConfirmTime() const { return state_.counters().preConfirmTime; }
    uint64_t getPerfConfirmSize() const { return state_.counters().confirmSize; }
    uint64_t getPerfConfirmTime() const { return state_.counters().confirmTime; }

private:
    ::_kiv::driver::transfer::KivdtStatisticsState<::_kiv::driver::transfer::KivdtFileRequestCounters> state_;
    ::_kiv::driver::transfer::KivdtStatisticsStep sleep_;
    ::_kiv::driver::transfer::KivdtEntryStep preConfirm_, confirm_;
};

// Counters and timing come from the base class; this class adds the name and a query limited to
// its own type.
class KivdtrFileDigestCalculatorStatistics : public ::_kiv::driver::transfer::KivdtFileDigestCalculatorStatisticsBase {
public:
    static constexpr const char* CLAZZ = "_kiv::driver::transfer::responder::KivdtrFileDigestCalcualtorStatistics";
    KivdtrFileDigestCalculatorStatistics() : KivdtFileDigestCalculatorStatisticsBase(CLAZZ) {}
    virtual ~KivdtrFileDigestCalculatorStatistics() = default;
    void query(KivdtrFileDigestCalculatorStatistics& out) const { _query(out); }
};

// Follows requests made by the synchronization walk: one counter for files put to the peer and the
// sleep figures. Outcomes are not counted here but in the sync deleter's statistics.
class KivdtrFileSyncRequesterStatistics {
public:
    static constexpr const char* CLAZZ = "_kiv::driver::transfer::responder::KivdtrFileSyncRequesterStatistics";
    KivdtrFileSyncRequesterStatistics();
    virtual ~KivdtrFileSyncRequesterStatistics() = default;
    // Works on the private state_ of another object, which C++ allows inside the same class; the
    // private Counters type thus never has to be named outside.
    void query(KivdtrFileSyncRequesterStatistics& out) const { state_.query(out.state_); }
    void printToStd() const;
    long long getElapsed() const { return state_.getElapsed(); }

    void updateOnFileForConfirming();
    void startSleep() { sleep_.start(); }
    void endSleep();

    uint64_t getNumberOfFilesConfirming() const { return state_.counters().confirming; }
    uint64_t getSleepNumberOfTimes() const { return state_.counters().sleepTimes; }
    uint64_t getSleepTime() const { return state_.counters().sleepTime; }

private:
    // The zero initializers matter: a new object has to report zeros before the first update. A
    // counter added here also needs an update method, a getter and a place in the print line.
    struct Counters {
        uint64_t confirming = 0, sleepTimes = 0, sleepTime = 0;
    };
    ::_kiv::driver::transfer::KivdtStatisticsState<Counters> state_;
    ::_kiv::driver::transfer::KivdtStatisticsStep sleep_;
};

// Follows an entry from the answer to its deletion: accepted or errorConfirming for the answer,
// then syncing, and completed or errorSyncing for the result.
class KivdtrFileSyncDeleterStatistics {
public:
    static constexpr const char* CLAZZ = "_kiv::driver::transfer::responder::KivdtrFileSyncDeleterStatistics";
    KivdtrFileSyncDeleterStatistics();
    virtual ~KivdtrFileSyncDeleterStatistics() = default;
    void query(KivdtrFileSyncDeleterStatistics& out) const { state_.query(out.state_); }
    void printToStd() const;
    long long getElapsed() const { return state_.getElapsed(); }

    void updateOnFileForAccepted();
    void updateOnFileForErrorConfirming();
    void updateOnFileForSyncing();
    void updateOnFileForCompleted();
    void updateOnFileForErrorSyncing();
    void startSleep() { sleep_.start(); }
    void endSleep();

    uint64_t getNumberOfFilesAccepted() const { return state_.counters().accepted; }
    uint64_t getNumberOfFilesErrorConfirming() const { return state_.counters().errorConfirming; }
    // Counts deletions begun and is not lowered when one ends, so those still open are this value
    // less completed and errorSyncing, provided the module reports each outcome once.
    uint64_t getNumberOfFilesSyncing() const { return state_.counters().syncing; }
    uint64_t getNumberOfFilesCompleted() const { return state_.counters().completed; }
    uint64_t getNumberOfFilesErrorSyncing() const { return state_.counters().errorSyncing; }
    uint64_t getSleepNumberOfTimes() const { return state_.counters().sleepTimes; }
    uint64_t getSleepTime() const { return state_.counters().sleepTime; }

private:
    // Holds the two error counters apart, so a failed confirmation can be told from a failed
    // deletion.
    struct Counters {
        uint64_t accepted = 0, errorConfirming = 0, syncing = 0, completed = 0, errorSyncing = 0, sleepTimes = 0,
                 sleepTime = 0;
    };
    ::_kiv::driver::transfer::KivdtStatisticsState<Counters> state_;
    ::_kiv::driver::transfer::KivdtStatisticsStep sleep_;
};

// Counts arriving chunks and, separately, the time spent passing them on as notifications.
class KivdtrDataChunkReceiverStatistics {
public:
    static constexpr const char* CLAZZ = "_kiv::driver::transfer::initiator::KivdtrDataChunkReceiverStatistics";
    KivdtrDataChunkReceiverStatistics();
    virtual ~KivdtrDataChunkReceiverStatistics() = default;
    void query(KivdtrDataChunkReceiverStatistics& out) const { state_.query(out.state_); }
    void printToStd() const;
    long long getElapsed() const { return state_.getElapsed(); }

    void updateOnDataChunkReceived(uint64_t size);
    // There is one notify timer, so the steps must follow one another: a second start before the
    // end would replace the first start time.
    void startNotifyChunk() { notify_.start(); }
    void endNotifyChunk(uint64_t size);

    uint64_t getNumberOfChunks() const { return state_.counters().chunks; }
    // Sum of the sizes given to updateOnDataChunkReceived; a chunk of size zero raises the chunk
    // count but not this sum.
    uint64_t getAmountOfData() const { return state_.counters().bytes; }
    uint64_t getNotifyChunkSize() const { return state_.counters().notifySize; }
    uint64_t getNotifyChunkTime() const { return state_.counters().notifyTime; }

private:
    struct Counters {
        uint64_t chunks = 0, bytes = 0, notifySize = 0, notifyTime = 0;
    };
    ::_kiv::driver::transfer::KivdtStatisticsState<Counters> state_;
    ::_kiv::driver::transfer::KivdtStatisticsStep notify_;
};

// Counts written chunks and times two kinds of step, the write itself and the file query, with a
// timer for each so that neither time is part of the other's sum unless the module nests the
// steps.
class KivdtrDataChunkWriterStatistics {
public:
    static constexpr const char* CLAZZ = "_kiv::driver::transfer::initiator::KivdtrDataChunkWriterStatistics";
    KivdtrDataChunkWriterStatistics();
    virtual ~KivdtrDataChunkWriterStatistics() = default;
    void query(KivdtrDataChunkWriterStatistics& out) const { state_.query(out.state_); }
    void printToStd() const;
    long long getElapsed() const { return state_.getElapsed(); }

    // Does not stop the write timer; that is the work of endWriteChunk, which is called on its
    // own.
    void updateOnDataChunkWritten(uint64_t size);
    void startWriteChunk() { write_.start(); }
    void endWriteChunk(uint64_t size);
    void startQueryFile() { queryFile_.start(); }
    void endQueryFile();

    uint64_t getNumberOfChunks() const { return state_.counters().chunks; }
    uint64_t getAmountOfData() const { return state_.counters().bytes; }
    uint64_t getWriteChunkSize() const { return state_.counters().writeSize; }
    uint64_t getWriteChunkTime() const { return state_.counters().writeTime; }
    // Raised in the same update as getQueryFileTime, so on a queried copy the two give a matching
    // average.
    uint64_t getQueryFileNumberOfTimes() const { return state_.counters().queryTimes; }
    uint64_t getQueryFileTime() const { return state_.counters().queryTime; }

private:
    // Here chunks and bytes come from updateOnDataChunkWritten, the write pair from endWriteChunk
    // and the query pair from endQueryFile.
    struct Counters {
        uint64_t chunks = 0, bytes = 0, writeSize = 0, writeTime = 0, queryTimes = 0, queryTime = 0;
    };
    ::_kiv::driver::transfer::KivdtStatisticsState<Counters> state_;
    ::_kiv::driver::transfer::KivdtStatisticsStep write_, queryFile_;
};

}  // namespace _kiv::driver::transfer::responder
