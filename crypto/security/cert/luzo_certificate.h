#pragma once

#include <cstddef>
#include <string>

#include "crypto/security/key/luzo_key.h"

namespace luzo::security::cert {

// A certificate of some type ("X.509" for X.509 certificates). The certificate owns the
// public key it hands out.
class LuzoCertificate {
public:
    LuzoCertificate() = default;
    explicit LuzoCertificate(std::string type) : type_(std::move(type)) {}
    virtual ~LuzoCertificate() = default;

    // A new copy owned by the caller.
    virtual LuzoCertificate* createClone() const = 0;
    // Whether both have the same encoding.
    virtual bool equals(const LuzoCertificate& other) = 0;
    // The DER encoding; a null or short buffer raises LuzoInsufficientBufferException with
    // the length required.
    virtual size_t getEncoded(void* buffer, size_t capacity) const = 0;
    // The subject public key; LuzoIllegalStateException when the certificate holds none.
    virtual const ::luzo::security::key::LuzoPublicKey& getPublicKey() const = 0;
    virtual const std::string& getType() const { return type_; }
    // Returns when the certificate's signature verifies under key, raises otherwise.
    virtual void verify(const ::luzo::security::key::LuzoPublicKey& key) const = 0;

protected:
    LuzoCertificate(const LuzoCertificate& other) { _copyInDeep(other); }
    LuzoCertificate& operator=(const LuzoCertificate& other) {
        if (this != &other) {
            _copyInDeep(other);
        }
        return *this;
    }

private:
    void _copyInDeep(const LuzoCertificate& other) { type_ = other.type_; }

    std::string type_;
};

}  // namespace luzo::security::cert
