#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "pki/cert/luzo_x500_principal.h"

namespace luzo::security::_pki {

// A distinguished name decoded by OpenSSL. Its text form holds the CN, C, L, ST, O and OU
// attributes as "label=value" in UTF-8, joined by ", " in the order the encoding has them.
class LuzoX500PrincipalImpl : public ::luzo::security::auth::x500::LuzoX500Principal {
public:
    static constexpr const char* CLAZZ = "luzo::security::_pki::LuzoX500PrincipalImpl";

    // A new principal owned by the caller from one whole DER Name; anything else raises
    // LuzoIllegalArgumentException with OpenSSL's failure as cause.
    static LuzoX500PrincipalImpl* createInstance(const void* der, size_t length);

    LuzoX500PrincipalImpl(const LuzoX500PrincipalImpl&) = default;
    LuzoX500PrincipalImpl& operator=(const LuzoX500PrincipalImpl&) = default;
    ~LuzoX500PrincipalImpl() override = default;

    LuzoX500PrincipalImpl* createClone() const override;
    size_t getEncoded(void* buffer, size_t capacity) const override;
    // Compares the names as OpenSSL does (X509_NAME_cmp over their canonical forms).
    bool equals(const ::luzo::security::auth::x500::LuzoX500Principal& other) const override;

    const std::vector<unsigned char>& _der() const { return der_; }

private:
    LuzoX500PrincipalImpl(const std::string& name, std::vector<unsigned char> der)
        : LuzoX500Principal(name), der_(std::move(der)) {}

    std::vector<unsigned char> der_;
};

}  // namespace luzo::security::_pki
