#pragma once

#include <cstdint>

#include "transfer/kivdt_data_chunk.h"

namespace _kiv::driver::transfer::initiator {

// A chunk of source data on its way to the session, with what the receiving side is to expect of
// its buffer. The chunk owns its data buffer (payload memory of the process runtime) and its digest
// buffer (heap) until they are taken; whatever is still owned goes back with the chunk.
class KivdtiDataChunk : public ::_kiv::driver::transfer::KivdtDataChunk {
public:
    static constexpr const char* CLAZZ = "_kiv::driver::transfer::initiator::KivdtiDataChunk";

    KivdtiDataChunk() = default;
    ~KivdtiDataChunk() override;

    // The buffer becomes owned; one set before it goes back first. A null buffer carries no data.
    void setData(void* buffer, uint64_t offset, uint64_t size, int mallocType, bool mallocCache,
                 uint64_t alignedCapacity);
    // The digest buffer (from malloc) becomes owned.
    void setHash(uint8_t algorithm, void* bytes, uint64_t length);

    // Asks to be sent at once rather than wait in a bundle.
    void setFlush(bool flush) { flush_ = flush; }
    bool hasFlush() const;
    // An expected type above 0 is an aligned kind.
    bool getAlignmentExpected() const;
    void setMallocTypeExpected(int type) { mallocTypeExpected_ = type; }
    int getMallocTypeExpected() const;
    void setMallocCacheExpected(bool cache) { mallocCacheExpected_ = cache; }
    bool getMallocCacheExpected() const;
    void setSpecificAlignment(uint32_t alignment) { specificAlignment_ = alignment; }
    uint32_t getSpecificAlignment() const;
    // Hand the buffers over; the chunk no longer frees them.
    void* takeDataPtr();
    void* takeHashPtr();

protected:
    void* data_ = nullptr;
    int dataMallocType_ = 0;
    bool dataMallocCache_ = false;
    uint64_t dataCapacity_ = 0;
    void* hash_ = nullptr;
    bool flush_ = false;
    int mallocTypeExpected_ = 0;
    bool mallocCacheExpected_ = false;
    uint32_t specificAlignment_ = 0;

private:
    void _releaseData() noexcept;
};

}  // namespace _kiv::driver::transfer::initiator
