#include "foundation/rt/text.h"
#include "pki/luzo_pki_utility.h"

namespace luzo::security::_pki {

bool LuzoPKIUtility::isRSAKeyAlg(const std::string& name) { return ::luzo::_rt::tcscasecmp(name.c_str(), "RSA") == 0; }

bool LuzoPKIUtility::isECKeyAlg(const std::string& name) { return ::luzo::_rt::tcscasecmp(name.c_str(), "EC") == 0; }

bool LuzoPKIUtility::isEdDSAKeyAlg(const std::string& name) {
    return ::luzo::_rt::tcscasecmp(name.c_str(), "EdDSA") == 0;
}

bool LuzoPKIUtility::isEd25519KeyAlg(const std::string& name) {
    return ::luzo::_rt::tcscasecmp(name.c_str(), "Ed25519") == 0;
}

}  // namespace luzo::security::_pki
