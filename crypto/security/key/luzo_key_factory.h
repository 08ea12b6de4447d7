#pragma once

#include <string>

#include "crypto/security/key/luzo_key.h"
#include "crypto/security/spec/luzo_key_spec.h"

namespace luzo::security::key {

// Makes key objects of one algorithm ("RSA", "EC", "EdDSA" or "Ed25519", any letter case)
// from encoded keys.
class LuzoKeyFactory {
public:
    static constexpr const char* CLAZZ = "luzo::security::key::LuzoKeyFactory";

    // A new factory owned by the caller; other algorithms raise LuzoNoSuchAlgorithmException.
    static LuzoKeyFactory* createInstance(const std::string& algorithm);

    LuzoKeyFactory(const LuzoKeyFactory&) = delete;
    LuzoKeyFactory& operator=(const LuzoKeyFactory&) = delete;
    virtual ~LuzoKeyFactory() = default;

    const std::string& getAlgorithm() const { return algorithm_; }
    // A new public key owned by the caller from an X.509 encoded key of the factory's
    // algorithm; any other encoded key raises LuzoInvalidKeySpecException.
    LuzoPublicKey* createPublic(const ::luzo::security::spec::LuzoKeySpec& spec);
    // A new private key owned by the caller from a PKCS #8 encoded key of the factory's
    // algorithm; any other encoded key raises LuzoInvalidKeySpecException.
    LuzoPrivateKey* createPrivate(const ::luzo::security::spec::LuzoKeySpec& spec);

private:
    explicit LuzoKeyFactory(const std::string& algorithm) : algorithm_(algorithm) {}
    bool _isOwnAlgorithm(const std::string& name) const;

    std::string algorithm_;
};

}  // namespace luzo::security::key
