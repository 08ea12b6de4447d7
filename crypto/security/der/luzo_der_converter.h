#pragma once

#include <cstddef>
#include <string>

namespace luzo::security::_pki {

// Reads DER-encoded certificates and keys.
class LuzoDERConverter {
public:
    static constexpr const char* CLAZZ = "luzo::security::_pki::LuzoDERConverter";

    // Kinds of encoded data.
    static constexpr int DER_X509_CERTIFICATE = 1;
    static constexpr int DER_PKCS8_PRIVATE_KEY_INFO = 2;
    static constexpr int DER_PUBLIC_KEY_INFO = 3;

    // A new converter owned by the caller.
    static LuzoDERConverter* createInstance();

    LuzoDERConverter() = default;
    LuzoDERConverter(const LuzoDERConverter&) = delete;
    LuzoDERConverter& operator=(const LuzoDERConverter&) = delete;
    virtual ~LuzoDERConverter() = default;

    // The curve name of the key in the data ("prime256v1", "sect571k1", "Curve25519", ...);
    // empty for a curve that is not supported and for keys without a curve.
    virtual std::string getECurveName(int kind, const void* der, size_t length) = 0;
    virtual bool hasECOverPrimeField(int kind, const void* der, size_t length) = 0;
    virtual bool hasECOverBinaryField(int kind, const void* der, size_t length) = 0;
};

}  // namespace luzo::security::_pki
