#pragma once

#include <cstddef>
#include <string>

#include "crypto/security/der/luzo_der_converter.h"

namespace luzo::security::_pki::openssl {

class LuzoOpenSSLDERConverter : public LuzoDERConverter {
public:
    static constexpr const char* CLAZZ = "luzo::security::_pki::openssl::LuzoOpenSSLDERConverter";

    LuzoOpenSSLDERConverter() = default;
    ~LuzoOpenSSLDERConverter() override = default;

    // kind 1 an X.509 certificate, 2 a PKCS #8 PrivateKeyInfo, 3 a SubjectPublicKeyInfo; any
    // other kind raises LuzoIllegalArgumentException, data that does not read as the kind
    // LuzoStdException.
    std::string getECurveName(int kind, const void* der, size_t length) override;
    bool hasECOverPrimeField(int kind, const void* der, size_t length) override;
    bool hasECOverBinaryField(int kind, const void* der, size_t length) override;
};

}  // namespace luzo::security::_pki::openssl
