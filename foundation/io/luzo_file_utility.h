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

}  // namespace luzo::io::_util
