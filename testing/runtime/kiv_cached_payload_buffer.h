#pragma once

// A payload buffer from the process's buffer cache, as the sending side takes one for a chunk:
// the cache takes back only what it handed out. Header-only; the binary links the runtime.

#include <cstddef>
#include <cstring>
#include <string>

#include "runtime/kiv_system.h"

namespace kiv_testing {

// capacity bytes of mallocType, starting with bytes; the caller hands it on or gives it back
// with KivSystem::releasePayloadBuffer(p, mallocType, capacity, true).
inline void* cachedPayloadBuffer(int mallocType, size_t capacity, const std::string& bytes = "") {
    bool done = false;
    void* p = ::_kiv::_rt::KivSystem::tryToAcquirePayloadBuffer(capacity, &done, mallocType, 0, true);
    if (p != nullptr) {
        std::memcpy(p, bytes.data(), bytes.size() < capacity ? bytes.size() : capacity);
    }
    return p;
}

}  // namespace kiv_testing
