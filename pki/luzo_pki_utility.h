#pragma once

#include <cstdint>
#include <string>

namespace luzo::security::key {
class LuzoPrivateKey;
class LuzoPublicKey;
}  // namespace luzo::security::key

namespace luzo::security::cert {
class LuzoCertificate;
class LuzoCRL;
}  // namespace luzo::security::cert

namespace luzo::security::_pki {

// Static helpers of the key-file and certificate code, and the counted start and stop of that layer.
class LuzoPKIUtility {
public:
    static constexpr const char* CLAZZ = "luzo::security::_pki::LuzoPKIUtility";

    // True when started or already started; false once the counter cannot count further.
    static bool startupPKI();
    // The release that brings the counter to zero ends the layer.
    static void cleanupPKI();
    static uint32_t _startCount();

    // Key algorithm names, compared without regard to case.
    static bool isRSAKeyAlg(const std::string& name);
    static bool isECKeyAlg(const std::string& name);
    static bool isEdDSAKeyAlg(const std::string& name);
    static bool isEd25519KeyAlg(const std::string& name);

    // SSH signature and key type names, compared without regard to case.
    static bool isRFC4253_RSASig(const std::string& name);             // "ssh-rsa"
    static bool isRFC4253_RSA_SHA256Sig(const std::string& name);      // "rsa-sha2-256"
    static bool isRFC4253_RSA_SHA512Sig(const std::string& name);      // "rsa-sha2-512"
    static bool isRFC4253_ECDSA_NISTP256Sig(const std::string& name);  // "ecdsa-sha2-nistp256"
    static bool isRFC4253_ECDSA_NISTP384Sig(const std::string& name);  // "ecdsa-sha2-nistp384"
    static bool isRFC4253_ECDSA_NISTP521Sig(const std::string& name);  // "ecdsa-sha2-nistp521"
    static bool isRFC4253_Ed25519Sig(const std::string& name);         // "ssh-ed25519"

    // The curve size in bits of an EC private key; another key raises LuzoInvalidKeyException.
    static int getECurveSize(const ::luzo::security::key::LuzoPrivateKey& key);
    // Bits rounded up to a whole number of bytes, in bits.
    static int getECSigSize(int bits);
    // The modulus length in bits of an RSA public key; another key raises LuzoInvalidKeyException.
    static int getRSASigSize(const ::luzo::security::key::LuzoPublicKey& key);

    // Name texts for log lines: the subject of an X.509 certificate and the issuer of an
    // X.509 revocation list; empty for other types.
    static std::string getSubjectName(const ::luzo::security::cert::LuzoCertificate& certificate);
    static std::string getIssuerName(const ::luzo::security::cert::LuzoCRL& crl);

    virtual ~LuzoPKIUtility() = default;
};

}  // namespace luzo::security::_pki
