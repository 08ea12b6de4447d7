#pragma once

#include <cstdint>

#include "driver/kivd_responder_statistics.h"
#include "transfer/responder/kivdtr_statistics.h"

namespace _kiv::driver::transfer {

// A snapshot of the receiving side: its file counters and the statistics of its seven
// modules. The receiving side fills one on the monitoring thread; query copies between
// snapshots and takes no lock.
class KivdtResponderStatistics : public ::_kiv::driver::KivdResponderStatistics {
public:
    static constexpr const char* CLAZZ = "_kiv::driver::transfer::KivdtResponderStatistics";

    KivdtResponderStatistics() = default;
    ~KivdtResponderStatistics() override = default;

    // The base line, the file counters, then each module's line.
    void printToStd() override;
    void query(KivdtResponderStatistics& target) const;

    responder::KivdtrFileResponderStatistics& getFileResponderStatistics() { return fileResponder_; }
    responder::KivdtrFileDigestCalculatorStatistics& getFileDigestCalculatorStatistics() { return digestCalculator_; }
    responder::KivdtrFileFinderStatistics& getFileFinderStatistics() { return fileFinder_; }
    responder::KivdtrFileSyncDeleterStatistics& getFileSyncDeleterStatistics() { return syncDeleter_; }
    responder::KivdtrFileSyncRequesterStatistics& getFileSyncRequesterStatistics() { return syncRequester_; }
    responder::KivdtrDataChunkReceiverStatistics& getDataChunkReceiverStatistics() { return chunkReceiver_; }
    responder::KivdtrDataChunkWriterStatistics& getDataChunkWriterStatistics() { return chunkWriter_; }

    // The file counters, filled from the receiving manager.
    uint64_t getNumberOfFilesEndReceived() const { return filesEndReceived_; }
    void setNumberOfFilesEndReceived(uint64_t n) { filesEndReceived_ = n; }
    uint64_t getNumberOfFilesWritten() const { return filesWritten_; }
    void setNumberOfFilesWritten(uint64_t n) { filesWritten_ = n; }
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
    responder::KivdtrFileResponderStatistics fileResponder_;
    responder::KivdtrFileDigestCalculatorStatistics digestCalculator_;
    responder::KivdtrFileFinderStatistics fileFinder_;
    responder::KivdtrFileSyncDeleterStatistics syncDeleter_;
    responder::KivdtrFileSyncRequesterStatistics syncRequester_;
    responder::KivdtrDataChunkReceiverStatistics chunkReceiver_;
    responder::KivdtrDataChunkWriterStatistics chunkWriter_;
    uint64_t filesEndReceived_ = 0;
    uint64_t filesWritten_ = 0;
    uint64_t filesCompleted_ = 0;
    uint64_t directoriesCompleted_ = 0;
    uint64_t regularFilesCompleted_ = 0;
    uint64_t filesRejected_ = 0;
    uint64_t filesInError_ = 0;
    uint64_t payloadBytes_ = 0;
};

}  // namespace _kiv::driver::transfer
