#pragma once

#include <cstdint>

namespace luzo::io::_util {

// Byte-array comparison, copies and diagnostic dumps.
class LuzoByteArrayUtility {
public:
    static constexpr const char* CLAZZ = "luzo::io::_util::LuzoByteArrayUtility";

    virtual ~LuzoByteArrayUtility() = default;

    // For equal lengths the time taken depends on the length only, never on where the arrays differ.
    static bool isEqual(const void* a, uint64_t aLength, const void* b, uint64_t bLength);
    // A malloc'ed copy that the caller releases with free.
    static void* createBytes(const void* source, uint64_t length, uint64_t* outLength);
    static void dumpAndDigest(const char* label, const void* data, uint64_t length);
};

}  // namespace luzo::io::_util
