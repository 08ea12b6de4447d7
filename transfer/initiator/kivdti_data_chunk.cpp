#include "transfer/initiator/kivdti_data_chunk.h"

#include <cstdlib>
#include <utility>

#include "runtime/kiv_system.h"

namespace _kiv::driver::transfer::initiator {

KivdtiDataChunk::~KivdtiDataChunk() {
    _releaseData();
    std::free(hash_);
    hash_ = nullptr;
}

void KivdtiDataChunk::_releaseData() noexcept {
    if (data_ == nullptr) {
        return;
    }
    void* data = std::exchange(data_, nullptr);
    ::_kiv::_rt::KivSystem::releasePayloadBuffer(data, dataMallocType_, static_cast<size_t>(dataCapacity_),
                                                 dataMallocCache_);
}

void KivdtiDataChunk::setData(void* buffer, uint64_t offset, uint64_t size, int mallocType, bool mallocCache,
                              uint64_t alignedCapacity) {
    _releaseData();
    // The base only describes the buffer; this chunk gives it back, so that a taken buffer is
    // never released twice.
    _setData(buffer, offset, size, true, false, mallocType, mallocCache, alignedCapacity);
    data_ = buffer;
    dataMallocType_ = mallocType;
    dataMallocCache_ = mallocCache;
    dataCapacity_ = alignedCapacity;
}

void KivdtiDataChunk::setHash(uint8_t algorithm, void* bytes, uint64_t length) {
    if (hash_ != bytes) {
        std::free(hash_);
    }
    hash_ = bytes;
    _setHash(algorithm, bytes, bytes == nullptr ? 0 : length);
}

bool KivdtiDataChunk::hasFlush() const { return flush_; }
bool KivdtiDataChunk::getAlignmentExpected() const { return mallocTypeExpected_ > 0; }
int KivdtiDataChunk::getMallocTypeExpected() const { return mallocTypeExpected_; }
bool KivdtiDataChunk::getMallocCacheExpected() const { return mallocCacheExpected_; }
uint32_t KivdtiDataChunk::getSpecificAlignment() const { return specificAlignment_; }

void* KivdtiDataChunk::takeDataPtr() { return std::exchange(data_, nullptr); }
void* KivdtiDataChunk::takeHashPtr() { return std::exchange(hash_, nullptr); }

}  // namespace _kiv::driver::transfer::initiator
