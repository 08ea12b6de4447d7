#pragma once

#include <cstddef>

namespace _kiv::auth::token {

// Where a serving side finds the key that decrypts an encrypted token: the session's data
// encryption key.
class KivsaTokenDecryptionKeyResolver {
public:
    virtual ~KivsaTokenDecryptionKeyResolver() = default;
    // Copies the key into the buffer and returns its length; a null or short buffer raises
    // LuzoInsufficientBufferException carrying the key length.
    virtual size_t queryTokenDecryptionKey(void* buffer, size_t length) = 0;
};

}  // namespace _kiv::auth::token
