#include "transfer/kivdt_initiator_statistics.h"

#include <cstdio>

namespace _kiv::driver::transfer {

void KivdtInitiatorStatistics::printToStd() {
    KivdInitiatorStatistics::printToStd();
    std::printf("Transfer initiator statistics : files %llu/%llu/%llu\n",
                static_cast<unsigned long long>(filesCompleted_), static_cast<unsigned long long>(filesRejected_),
                static_cast<unsigned long long>(filesInError_));
    fileFinder_.printToStd();
    fileRequester_.printToStd();
    digestCalculator_.printToStd();
    syncResponder_.printToStd();
    chunkGenerator_.printToStd();
    chunkSupplier_.printToStd();
}

void KivdtInitiatorStatistics::query(KivdtInitiatorStatistics& target) const {
    KivdInitiatorStatistics::query(target);
    target.filesCompleted_ = filesCompleted_;
    target.directoriesCompleted_ = directoriesCompleted_;
    target.regularFilesCompleted_ = regularFilesCompleted_;
    target.filesRejected_ = filesRejected_;
    target.filesInError_ = filesInError_;
    target.payloadBytes_ = payloadBytes_;
    fileFinder_.query(target.fileFinder_);
    fileRequester_.query(target.fileRequester_);
    digestCalculator_.query(target.digestCalculator_);
    syncResponder_.query(target.syncResponder_);
    chunkGenerator_.query(target.chunkGenerator_);
    chunkSupplier_.query(target.chunkSupplier_);
}

}  // namespace _kiv::driver::transfer
