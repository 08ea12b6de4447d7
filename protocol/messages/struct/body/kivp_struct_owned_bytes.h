#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>

#include <openssl/crypto.h>

#include "foundation/rt/exceptions.h"
#include "protocol/messages/struct/kivp_struct_utility.h"

namespace _kiv::proto::msg::_struct::body {

// A heap copy of length bytes (none for 0); a failed allocation is LuzoStdException naming clazz.
inline std::unique_ptr<uint8_t[]> _kivp_owned_copy(const char* clazz, int32_t line, size_t length,
                                                   const void* bytes) {
    if (length == 0 || bytes == nullptr) {
        return nullptr;
    }
    std::unique_ptr<uint8_t[]> copy(new (std::nothrow) uint8_t[length]);
    if (!copy) {
        throw ::luzo::_rt::LuzoStdException(clazz, line, std::bad_alloc());
    }
    std::memcpy(copy.get(), bytes, length);
    return copy;
}

// A zero-filled receive buffer of length bytes.
inline std::unique_ptr<uint8_t[]> _kivp_owned_zeroed(const char* clazz, int32_t line, size_t length) {
    std::unique_ptr<uint8_t[]> buffer(new (std::nothrow) uint8_t[length == 0 ? 1 : length]());
    if (!buffer) {
        throw ::luzo::_rt::LuzoStdException(clazz, line, std::bad_alloc());
    }
    return buffer;
}

// Frees a buffer that held session secrets, zeroing it first.
inline void _kivp_owned_wipe(std::unique_ptr<uint8_t[]>& buffer, size_t length) noexcept {
    if (buffer && length > 0) {
        OPENSSL_cleanse(buffer.get(), length);
    }
    buffer.reset();
}

// The shift k of a session identifier of exactly 8 << k bytes (k = 0..7); the shift alone
// would also take lengths between the powers of two.
inline uint8_t _kivp_exact_id_shift(const char* clazz, int32_t line, uint16_t length) {
    const uint8_t shift = KivpStructUtility::getShiftForSessionDataLength(length);
    if ((8U << shift) != length) {
        throw ::luzo::_rt::LuzoIllegalArgumentException(clazz, line);
    }
    return shift;
}

}  // namespace _kiv::proto::msg::_struct::body
