#pragma once

#include <string>

#include "crypto/security/key/luzo_key.h"

namespace luzo::crypto::key {

// Raw key bytes of a symmetric cipher or MAC, format "RAW". Ciphers and MACs accept a key
// only when its dynamic type is exactly this class.
class LuzoSecretKey : public ::luzo::security::key::LuzoKey {
public:
    static constexpr const char* CLAZZ = "luzo::crypto::key::LuzoSecretKey";
    static const std::string FORMAT;  // "RAW"

    LuzoSecretKey() noexcept = default;
    LuzoSecretKey(const void* bytes, size_t length, const std::string& algorithm)
        : LuzoKey(bytes, length, FORMAT, algorithm) {}
    LuzoSecretKey(const LuzoSecretKey&) = default;
    LuzoSecretKey& operator=(const LuzoSecretKey&) = default;
    ~LuzoSecretKey() override = default;
    LuzoSecretKey* createClone() const override;
};

}  // namespace luzo::crypto::key
