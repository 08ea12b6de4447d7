#pragma once

#include <cstdint>
#include <string>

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

    // Name texts for log lines: the subject of an X.509 certificate and the issuer of an
    // X.509 revocation list; empty for other types.
    static std::string getSubjectName(const ::luzo::security::cert::LuzoCertificate& certificate);
    static std::string getIssuerName(const ::luzo::security::cert::LuzoCRL& crl);

    virtual ~LuzoPKIUtility() = default;
};

}  // namespace luzo::security::_pki
