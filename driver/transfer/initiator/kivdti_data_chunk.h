#pragma once

#include <cstdint>

#include "driver/transfer/kivdt_data_chunk.h"

namespace _kiv::driver::transfer::initiator {

// A chunk of source data on its way to the session, with what the receiving side is to expect of
// its buffer.
class KivdtiDataChunk : public ::_kiv::driver::transfer::KivdtDataChunk {
public:
    static constexpr const char* CLAZZ = "_kiv::driver::transfer::initiator::KivdtiDataChunk";

    // Asks to be sent at once rather than wait in a bundle.
    bool hasFlush() const;
    bool getAlignmentExpected() const;
    // 1, 2 or 3 when an aligned receive buffer is expected.
    int getMallocTypeExpected() const;
    bool getMallocCacheExpected() const;
    uint32_t getSpecificAlignment() const;
    // Hand the buffers over; the chunk no longer frees them.
    void* takeDataPtr();
    void* takeHashPtr();
};

}  // namespace _kiv::driver::transfer::initiator
