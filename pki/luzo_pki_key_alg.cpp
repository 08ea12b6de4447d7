/*
 * Passes each key algorithm question straight to LuzoKeyAlgorithm, so the rules for which names
 * count as RSA, EC, EdDSA or Ed25519 stay in that one class.
 */
#include "crypto/security/key/luzo_key_algorithm.h"
#include "pki/luzo_pki_utility.h"

namespace luzo::security::_pki {

using ::luzo::security::key::LuzoKeyAlgorithm;

bool LuzoPKIUtility::isRSAKeyAlg(const std::string& name) { return LuzoKeyAlgorithm::isRSA(name); }

bool LuzoPKIUtility::isECKeyAlg(const std::string& name) { return LuzoKeyAlgorithm::isEC(name); }

bool LuzoPKIUtility::isEdDSAKeyAlg(const std::string& name) { return LuzoKeyAlgorithm::isEdDSA(name); }

bool LuzoPKIUtility::isEd25519KeyAlg(const std::string& name) { return LuzoKeyAlgorithm::isEd25519(name); }

}  // namespace luzo::security::_pki
