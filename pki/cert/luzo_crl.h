#pragma once

#include <string>

#include "crypto/security/cert/luzo_certificate.h"

namespace luzo::security::cert {

// A certificate revocation list of some type ("X.509" for X.509 lists).
class LuzoCRL {
public:
    LuzoCRL() = default;
    explicit LuzoCRL(std::string type) : type_(std::move(type)) {}
    virtual ~LuzoCRL() = default;

    // A new copy owned by the caller.
    virtual LuzoCRL* createClone() const = 0;
    virtual const std::string& getType() const { return type_; }
    virtual bool isRevoked(const LuzoCertificate& certificate) const = 0;

protected:
    LuzoCRL(const LuzoCRL& other) { _copyInDeep(other); }
    LuzoCRL& operator=(const LuzoCRL& other) {
        if (this != &other) {
            _copyInDeep(other);
        }
        return *this;
    }

private:
    void _copyInDeep(const LuzoCRL& other) { type_ = other.type_; }

    std::string type_;
};

}  // namespace luzo::security::cert
