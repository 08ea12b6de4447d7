#pragma once

#include <cstdint>

#include "transfer/kivdt_module_statistics.h"

namespace _kiv::driver::transfer::initiator {

// The statistics of the sending side's modules: counters in microseconds, bytes and counts,
// changed by the module under the object's lock, timed steps of the module's own thread, the
// copy the monitoring thread takes (query) and one print line each.

class KivdtiFileFinderStatistics : public ::_kiv::driver::transfer::KivdtFileFinderStatisticsBase {
public:
    static constexpr const char* CLAZZ = "_kiv::driver::transfer::initiator::KivdtiFileFinderStatistics";
    KivdtiFileFinderStatistics() : KivdtFileFinderStatisticsBase(CLAZZ) {}
    virtual ~KivdtiFileFinderStatistics() = default;
    void query(KivdtiFileFinderStatistics& out) const { _query(out); }
    // Adds the six counters into out, whose start time stays.
    void queryInMerge(KivdtiFileFinderStatistics& out) const { _queryInMerge(out); }
};

class KivdtiFileRequesterStatistics {
public:
    static constexpr const char* CLAZZ = "_kiv::driver::transfer::initiator::KivdtiFileRequesterStatistics";
    KivdtiFileRequesterStatistics();
    virtual ~KivdtiFileRequesterStatistics() = default;
    void query(KivdtiFileRequesterStatistics& out) const { state_.query(out.state_); }
    void printToStd() const;
    long long getElapsed() const { return state_.getElapsed(); }

    void updateOnFileForPreConfirming();
    void updateOnFileForPreConfirmed();
    void updateOnFileForErrorPreConfirming();
    void updateOnFileForConfirming();
    void updateOnFileForAccepted();
    void updateOnFileForErrorConfirming();
    void startSleep() { sleep_.start(); }
    void endSleep();
    void startMakePreConfirm() { preConfirm_.start(); }
    void endMakePreConfirm(uint64_t size);
    void startMakeConfirm() { confirm_.start(); }
    void endMakeConfirm(uint64_t size);

    uint64_t getNumberOfFilesPreConfirming() const { return state_.counters().preConfirming; }
    uint64_t getNumberOfFilesPreConfirmed() const { return state_.counters().preConfirmed; }
    uint64_t getNumberOfFilesErrorPreConfirming() const { return state_.counters().errorPreConfirming; }
    uint64_t getNumberOfFilesConfirming() const { return state_.counters().confirming; }
    uint64_t getNumberOfFilesAccepted() const { return state_.counters().accepted; }
    uint64_t getNumberOfFilesErrorConfirming() const { return state_.counters().errorConfirming; }
    uint64_t getSleepNumberOfTimes() const { return state_.counters().sleepTimes; }
    uint64_t getSleepTime() const { return state_.counters().sleepTime; }
    uint64_t getMakePreConfirmSize() const { return state_.counters().preConfirmSize; }
    uint64_t getMakePreConfirmTime() const { return state_.counters().preConfirmTime; }
    uint64_t getMakeConfirmSize() const { return state_.counters().confirmSize; }
    uint64_t getMakeConfirmTime() const { return state_.counters().confirmTime; }

private:
    ::_kiv::driver::transfer::KivdtStatisticsState<::_kiv::driver::transfer::KivdtFileRequestCounters> state_;
    ::_kiv::driver::transfer::KivdtStatisticsStep sleep_;
    ::_kiv::driver::transfer::KivdtEntryStep preConfirm_, confirm_;
};

class KivdtiFileDigestCalculatorStatistics : public ::_kiv::driver::transfer::KivdtFileDigestCalculatorStatisticsBase {
public:
    static constexpr const char* CLAZZ = "_kiv::driver::transfer::initator::KivdtiFileDigestCalculatorStatistics";
    KivdtiFileDigestCalculatorStatistics() : KivdtFileDigestCalculatorStatisticsBase(CLAZZ) {}
    virtual ~KivdtiFileDigestCalculatorStatistics() = default;
    void query(KivdtiFileDigestCalculatorStatistics& out) const { _query(out); }
};

class KivdtiFileSyncResponderStatistics {
public:
    static constexpr const char* CLAZZ = "_kiv::driver::transfer::initiator::KivdtiFileSyncResponderStatistics";
    KivdtiFileSyncResponderStatistics();
    virtual ~KivdtiFileSyncResponderStatistics() = default;
    void query(KivdtiFileSyncResponderStatistics& out) const { state_.query(out.state_); }
    void printToStd() const;
    long long getElapsed() const { return state_.getElapsed(); }

    void updateOnFileForConfirming();
    void updateOnFileForAccepted();
    void updateOnFileForErrorConfirming();
    void updateOnFileForSyncing();
    void updateOnFileForCompleted();
    void updateOnFileForErrorSyncing();
    void startSleep() { sleep_.start(); }
    void endSleep();

    uint64_t getNumberOfFilesConfirming() const { return state_.counters().confirming; }
    uint64_t getNumberOfFilesAccepted() const { return state_.counters().accepted; }
    uint64_t getNumberOfFilesErrorConfirming() const { return state_.counters().errorConfirming; }
    uint64_t getNumberOfFilesSyncing() const { return state_.counters().syncing; }
    uint64_t getNumberOfFilesCompleted() const { return state_.counters().completed; }
    uint64_t getNumberOfFilesErrorSyncing() const { return state_.counters().errorSyncing; }
    uint64_t getSleepNumberOfTimes() const { return state_.counters().sleepTimes; }
    uint64_t getSleepTime() const { return state_.counters().sleepTime; }

private:
    struct Counters {
        uint64_t confirming = 0, accepted = 0, errorConfirming = 0, syncing = 0, completed = 0, errorSyncing = 0,
                 sleepTimes = 0, sleepTime = 0;
    };
    ::_kiv::driver::transfer::KivdtStatisticsState<Counters> state_;
    ::_kiv::driver::transfer::KivdtStatisticsStep sleep_;
};

class KivdtiDataChunkGeneratorStatistics {
public:
    static constexpr const char* CLAZZ = "_kiv::driver::transfer::initiator::KivdtiDataChunkGeneratorStatistics";
    KivdtiDataChunkGeneratorStatistics();
    void query(KivdtiDataChunkGeneratorStatistics& out) const { state_.query(out.state_); }
    void printToStd() const;
    long long getElapsed() const { return state_.getElapsed(); }

    void updateOnDataChunkGenerated(uint64_t size);
    void startMalloc() { malloc_.start(); }
    void endMalloc(uint64_t size);
    void startReadChunk() { read_.start(); }
    void endReadChunk(uint64_t size);
    void startOfferChunk() { offer_.start(); }
    void endOfferChunk(uint64_t size);

    uint64_t getNumberOfChunks() const { return state_.counters().chunks; }
    uint64_t getAmountOfData() const { return state_.counters().bytes; }
    uint64_t getMallocSize() const { return state_.counters().mallocSize; }
    uint64_t getMallocTime() const { return state_.counters().mallocTime; }
    uint64_t getReadChunkSize() const { return state_.counters().readSize; }
    uint64_t getReadChunkTime() const { return state_.counters().readTime; }
    uint64_t getOfferChunkSize() const { return state_.counters().offerSize; }
    uint64_t getOfferChunkTime() const { return state_.counters().offerTime; }

private:
    struct Counters {
        uint64_t chunks = 0, bytes = 0, mallocSize = 0, mallocTime = 0, readSize = 0, readTime = 0, offerSize = 0,
                 offerTime = 0;
    };
    ::_kiv::driver::transfer::KivdtStatisticsState<Counters> state_;
    ::_kiv::driver::transfer::KivdtStatisticsStep malloc_, read_, offer_;
};

class KivdtiDataChunkSupplierStatistics {
public:
    static constexpr const char* CLAZZ = "_kiv::driver::transfer::initiator::KivdtiDataChunkSupplierStatistics";
    KivdtiDataChunkSupplierStatistics();
    void query(KivdtiDataChunkSupplierStatistics& out) const { state_.query(out.state_); }
    void printToStd() const;
    long long getElapsed() const { return state_.getElapsed(); }

    void updateOnDataChunkSupplied(uint64_t size);
    void startRequestChunk() { request_.start(); }
    void endRequestChunk(uint64_t size);

    uint64_t getNumberOfChunks() const { return state_.counters().chunks; }
    uint64_t getAmountOfData() const { return state_.counters().bytes; }
    uint64_t getRequestChunkSize() const { return state_.counters().requestSize; }
    uint64_t getRequestChunkTime() const { return state_.counters().requestTime; }
    uint64_t getRequestChunkNumberOfTimes() const { return state_.counters().requestTimes; }

private:
    struct Counters {
        uint64_t chunks = 0, bytes = 0, requestSize = 0, requestTime = 0, requestTimes = 0;
    };
    ::_kiv::driver::transfer::KivdtStatisticsState<Counters> state_;
    ::_kiv::driver::transfer::KivdtStatisticsStep request_;
};

}  // namespace _kiv::driver::transfer::initiator
