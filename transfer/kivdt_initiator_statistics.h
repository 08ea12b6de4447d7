#pragma once

#include <cstdint>

#include "driver/kivd_initiator_statistics.h"
#include "transfer/initiator/kivdti_statistics.h"

namespace _kiv::driver::transfer {

// A snapshot of the sending side: the manager's file counts and the statistics of its six
// modules. The sending side fills one on the monitoring thread; query copies between snapshots.
// The digest calculator and sync responder parts stay zero when those modules do not run.
class KivdtInitiatorStatistics : public ::_kiv::driver::KivdInitiatorStatistics {
public:
    static constexpr const char* CLAZZ = "_kiv::driver::transfer::KivdtInitiatorStatistics";

    KivdtInitiatorStatistics() = default;
    KivdtInitiatorStatistics(const KivdtInitiatorStatistics&) = delete;
    KivdtInitiatorStatistics& operator=(const KivdtInitiatorStatistics&) = delete;
    ~KivdtInitiatorStatistics() override = default;

    // The base line, the file counts (completed/rejected/error), then each module's line.
    void printToStd() override;
    void query(KivdtInitiatorStatistics& target) const;

    initiator::KivdtiFileFinderStatistics& getFileFinderStatistics() { return fileFinder_; }
    initiator::KivdtiFileRequesterStatistics& getFileRequesterStatistics() { return fileRequester_; }
    initiator::KivdtiFileDigestCalculatorStatistics& getFileDigestCalculatorStatistics() { return digestCalculator_; }
    initiator::KivdtiFileSyncResponderStatistics& getFileSyncResponderStatistics() { return syncResponder_; }
    initiator::KivdtiDataChunkGeneratorStatistics& getDataChunkGeneratorStatistics() { return chunkGenerator_; }
    initiator::KivdtiDataChunkSupplierStatistics& getDataChunkSupplierStatistics() { return chunkSupplier_; }

    uint64_t getNumberOfFilesCompleted() const { return filesCompleted_; }
    void setNumberOfFilesCompleted(uint64_t n) { filesCompleted_ = n; }
    // Directories created or entered, whether sent as entries or as directory-enter marks.
    uint64_t getNumberOfDirectoriesCompleted() const { return directoriesCompleted_; }
    void setNumberOfDirectoriesCompleted(uint64_t n) { directoriesCompleted_ = n; }
    // The regular files among the completed files: no directory, link, device or special file.
    uint64_t getNumberOfRegularFilesCompleted() const { return regularFilesCompleted_; }
    void setNumberOfRegularFilesCompleted(uint64_t n) { regularFilesCompleted_ = n; }
    uint64_t getNumberOfFilesRejected() const { return filesRejected_; }
    void setNumberOfFilesRejected(uint64_t n) { filesRejected_ = n; }
    uint64_t getNumberOfFilesInError() const { return filesInError_; }
    void setNumberOfFilesInError(uint64_t n) { filesInError_ = n; }
    uint64_t getPayloadBytes() const { return payloadBytes_; }
    void setPayloadBytes(uint64_t n) { payloadBytes_ = n; }

private:
    uint64_t filesCompleted_ = 0;
    uint64_t directoriesCompleted_ = 0;
    uint64_t regularFilesCompleted_ = 0;
    uint64_t filesRejected_ = 0;
    uint64_t filesInError_ = 0;
    uint64_t payloadBytes_ = 0;
    initiator::KivdtiFileFinderStatistics fileFinder_;
    initiator::KivdtiFileRequesterStatistics fileRequester_;
    initiator::KivdtiFileDigestCalculatorStatistics digestCalculator_;
    initiator::KivdtiFileSyncResponderStatistics syncResponder_;
    initiator::KivdtiDataChunkGeneratorStatistics chunkGenerator_;
    initiator::KivdtiDataChunkSupplierStatistics chunkSupplier_;
};

}  // namespace _kiv::driver::transfer
