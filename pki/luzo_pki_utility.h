#pragma once

#include <string>

namespace luzo::security::_pki {

// Static helpers of the key-file and certificate code.
class LuzoPKIUtility {
public:
    static constexpr const char* CLAZZ = "luzo::security::_pki::LuzoPKIUtility";

    // Key algorithm names, compared without regard to case.
    static bool isRSAKeyAlg(const std::string& name);
    static bool isECKeyAlg(const std::string& name);
    static bool isEdDSAKeyAlg(const std::string& name);
    static bool isEd25519KeyAlg(const std::string& name);
};

}  // namespace luzo::security::_pki
