#pragma once

#include <cstddef>
#include <memory>

#include "crypto/security/hash/luzo_hash_transformation.h"
#include "crypto/security/key/luzo_key.h"

namespace CryptoPP {
class MessageAuthenticationCode;
}

namespace luzo::security::_hash {

// A keyed MAC of the library (HMAC over a digest, VMAC over AES) behind the hash
// transformation interface. It must be keyed with init before any data goes in.
class LuzoAuthenticationMessageCode : public LuzoHashTransformation {
public:
    static constexpr const char* CLAZZ = "luzo::security::_hash::LuzoAuthenticationMessageCode";

    // Takes ownership of mac, whose tags are length bytes (a VMAC knows its own only once keyed).
    LuzoAuthenticationMessageCode(CryptoPP::MessageAuthenticationCode* mac, size_t length);
    ~LuzoAuthenticationMessageCode() override;

    // Keys the MAC with the bytes of a LuzoSecretKey and, when iv is not null, with the IV
    // (the VMAC nonce). Any other key class raises LuzoInvalidKeyException.
    void init(const ::luzo::security::key::LuzoKey& key, const void* iv, size_t ivLen);

    size_t getDigestLength() const override;
    // Restarts the MAC under the same key.
    void reset() override;
    void update(const void* data, size_t length) override;
    // Writes the MAC and restarts under the same key.
    size_t digest(void* out, size_t size) override;

private:
    void _checkMac() const;
    void _checkKeyed() const;

    std::unique_ptr<CryptoPP::MessageAuthenticationCode> mac_;
    size_t length_ = 0;
    bool keyed_ = false;
};

}  // namespace luzo::security::_hash
