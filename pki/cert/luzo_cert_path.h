#pragma once

#include <cstddef>
#include <string>

#include "crypto/security/cert/luzo_certificate.h"

namespace luzo::security::cert {

// An ordered list of certificates from the target (index 0) towards the trust anchor.
class LuzoCertPath {
public:
    LuzoCertPath() = default;
    explicit LuzoCertPath(std::string type) : type_(std::move(type)) {}
    virtual ~LuzoCertPath() = default;

    // A new copy owned by the caller.
    virtual LuzoCertPath* createClone() const = 0;
    virtual bool equals(const LuzoCertPath& other) const = 0;
    virtual size_t getNumberOfCertificates() const = 0;
    // The certificate stays owned by the path.
    virtual const LuzoCertificate& getCertificate(size_t index) const = 0;
    // The encoding in the default form; a null or short buffer raises
    // LuzoInsufficientBufferException with the length required.
    virtual size_t getEncoded(void* buffer, size_t capacity) const = 0;
    virtual size_t getEncodedWithEncoding(void* buffer, size_t capacity, const std::string& encoding) const = 0;
    virtual size_t getNumberOfEncodings() const = 0;
    virtual const std::string& getEncoding(size_t index) const = 0;
    virtual const std::string& getType() const { return type_; }

protected:
    LuzoCertPath(const LuzoCertPath& other) { _copyInDeep(other); }
    LuzoCertPath& operator=(const LuzoCertPath& other) {
        if (this != &other) {
            _copyInDeep(other);
        }
        return *this;
    }

private:
    void _copyInDeep(const LuzoCertPath& other) { type_ = other.type_; }

    std::string type_;
};

}  // namespace luzo::security::cert
