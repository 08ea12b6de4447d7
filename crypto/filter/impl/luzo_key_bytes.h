#pragma once

#include <openssl/crypto.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <typeinfo>

#include "crypto/key/luzo_secret_key.h"
#include "crypto/security/key/luzo_key.h"
#include "crypto/security/security_exceptions.h"

namespace luzo::crypto::_filter::impl {

// A copy of a key's encoded bytes, wiped when it goes. A key that fits the inline room (every
// symmetric key) is read in one call, without the length probe, which raises, or a heap copy:
// ciphers and MACs read their key for every message.
class LuzoKeyBytes {
public:
    explicit LuzoKeyBytes(const ::luzo::security::key::LuzoKey& key) {
        try {
            length_ = key.getEncoded(inline_, sizeof(inline_));
            bytes_ = inline_;
        } catch (...) {
            // Too long for the room, or a failure the utility reports in its own way.
            OPENSSL_cleanse(inline_, sizeof(inline_));
            length_ = 0;
            bytes_ = ::luzo::security::key::_factory::LuzoKeyUtility::getEncoded(key, &length_);
        }
    }
    LuzoKeyBytes(const LuzoKeyBytes&) = delete;
    LuzoKeyBytes& operator=(const LuzoKeyBytes&) = delete;
    ~LuzoKeyBytes() {
        if (bytes_ == inline_) {
            OPENSSL_cleanse(inline_, sizeof(inline_));
        } else {
            ::luzo::security::key::_factory::LuzoKeyUtility::freeEncoded(bytes_, length_);
        }
    }

    const uint8_t* data() const { return bytes_; }
    size_t size() const { return length_; }

private:
    size_t length_ = 0;
    uint8_t* bytes_ = nullptr;
    uint8_t inline_[128] = {};
};

// True for exactly a LuzoSecretKey (a reference, so that typeid reads the object without a call).
inline bool isSecretKey(const ::luzo::security::key::LuzoKey& key) {
    return typeid(key) == typeid(::luzo::crypto::key::LuzoSecretKey);
}

// The raw bytes of a key whose clone is exactly a LuzoSecretKey; any other key raises
// LuzoInvalidKeyException naming the caller.
inline std::unique_ptr<LuzoKeyBytes> readSecretKeyBytes(const ::luzo::security::key::LuzoKey& key, const char* clazz,
                                                        int32_t line) {
    // Exactly a LuzoSecretKey clones to one with the same bytes, so it is read as it is.
    if (isSecretKey(key)) {
        return std::make_unique<LuzoKeyBytes>(key);
    }
    std::unique_ptr<::luzo::security::key::LuzoKey> clone(key.createClone());
    if (!clone || !isSecretKey(*clone)) {
        throw ::luzo::security::LuzoInvalidKeyException(clazz, line,
                                                        "The given key object is not for symmetric cipher.");
    }
    return std::make_unique<LuzoKeyBytes>(*clone);
}

}  // namespace luzo::crypto::_filter::impl
