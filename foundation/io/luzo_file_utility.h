#pragma once

#include <cstdint>

#include "foundation/io/luzo_file.h"

namespace luzo::io::_util {

// Reads whole files into heap buffers that the caller releases with free.
class LuzoFileUtility {
public:
    static constexpr const char* CLAZZ = "luzo::io::LuzoFileUtility";
    static constexpr uint64_t READ_PIECE = 8192;

    virtual ~LuzoFileUtility() = default;

    static void* readFully(const LuzoFile& file, uint64_t* size);
};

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
