/*
 * Prints a receiving-side snapshot to standard output and copies one snapshot into another. Both
 * operations let the base class go first and then pass the call on to the statistics of each
 * module, so a new module or counter needs a line in both methods.
 */
#include "transfer/kivdt_responder_statistics.h"

#include <cstdio>

namespace _kiv::driver::transfer {

void KivdtResponderStatistics::printToStd() {
    KivdResponderStatistics::printToStd();
    // The five figures are, in order, files end received, written, completed, rejected and in
    // error. The counts of directories and regular files and the payload bytes are copied by query
    // but not printed.
    std::printf("Transfer responder statistics : files %llu/%llu/%llu/%llu/%llu\n",
                static_cast<unsigned long long>(filesEndReceived_), static_cast<unsigned long long>(filesWritten_),
                static_cast<unsigned long long>(filesCompleted_), static_cast<unsigned long long>(filesRejected_),
                static_cast<unsigned long long>(filesInError_));
    fileResponder_.printToStd();
    digestCalculator_.printToStd();
    fileFinder_.printToStd();
    syncRequester_.printToStd();
    syncDeleter_.printToStd();
    chunkReceiver_.printToStd();
    chunkWriter_.printToStd();
}

// The file counters are assigned, not added, so a target that is used again keeps none of its old
// figures.
void KivdtResponderStatistics::query(KivdtResponderStatistics& target) const {
    KivdResponderStatistics::query(target);
    target.filesEndReceived_ = filesEndReceived_;
    target.filesWritten_ = filesWritten_;
    target.filesCompleted_ = filesCompleted_;
    target.directoriesCompleted_ = directoriesCompleted_;
    target.regularFilesCompleted_ = regularFilesCompleted_;
    target.filesRejected_ = filesRejected_;
    target.filesInError_ = filesInError_;
    target.payloadBytes_ = payloadBytes_;
    fileResponder_.query(target.fileResponder_);
    digestCalculator_.query(target.digestCalculator_);
    fileFinder_.query(target.fileFinder_);
    syncDeleter_.query(target.syncDeleter_);
    syncRequester_.query(target.syncRequester_);
    chunkReceiver_.query(target.chunkReceiver_);
    chunkWriter_.query(target.chunkWriter_);
}

}  // namespace _kiv::driver::transfer
