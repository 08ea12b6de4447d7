#pragma once

// A link stand-in for the sending side's sync-file entry, which the sync responder's side builds
// later: it keeps its fields as declared. The definitions are compiled in one test source of the
// binary, which defines KIV_TESTING_KIVDTI_SYNC_FILE_STAND_IN before it includes this header.

#include <cstdint>
#include <mutex>
#include <string>

#include "driver/transfer/initiator/kivdti_sync_file.h"
#include "foundation/rt/exceptions.h"

#ifdef KIV_TESTING_KIVDTI_SYNC_FILE_STAND_IN

namespace _kiv::driver::transfer::initiator {

KivdtiSyncFile* KivdtiSyncFile::createInstance(uint32_t sequence, const std::string& specifier) {
    return new KivdtiSyncFile(sequence, specifier);
}
KivdtiSyncFile::KivdtiSyncFile(uint32_t sequence, const std::string& specifier)
    : KivdtSyncFile(sequence), specifier_(specifier) {}
KivdtiSyncFile::~KivdtiSyncFile() = default;
uint8_t KivdtiSyncFile::updateState(uint8_t state, uint8_t* previous) {
    std::lock_guard<std::mutex> lock(_getMutex());
    return _updateState(state, previous);
}
uint8_t KivdtiSyncFile::updateState(uint8_t state, uint16_t reason, uint8_t* previous) {
    std::lock_guard<std::mutex> lock(_getMutex());
    return _updateState(state, reason, previous);
}
bool KivdtiSyncFile::hasFixedSourceIndex() const { return sourceIndexFixed_; }
uint32_t KivdtiSyncFile::getFixedSourceIndex() const {
    if (!sourceIndexFixed_) {
        throw ::luzo::_rt::LuzoIllegalStateException(CLAZZ, __LINE__);
    }
    return sourceIndex_;
}
void KivdtiSyncFile::fixSourceIndex(uint32_t index) {
    sourceIndexFixed_ = true;
    sourceIndex_ = index;
}
void KivdtiSyncFile::setAbortReason(uint16_t reason) { abortReason_ = reason; }
uint16_t KivdtiSyncFile::getAbortReason() const { return abortReason_; }
const std::string& KivdtiSyncFile::getSpecifier() const { return specifier_; }

}  // namespace _kiv::driver::transfer::initiator

#endif  // KIV_TESTING_KIVDTI_SYNC_FILE_STAND_IN
