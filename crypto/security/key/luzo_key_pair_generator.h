#pragma once

#include <memory>
#include <string>

#include "crypto/security/key/luzo_key.h"

namespace luzo::security::key {

// A private key and its public key, both owned by the pair.
class LuzoKeyPair {
public:
    static constexpr const char* CLAZZ = "luzo::security::key::LuzoKeyPair";

    // Takes ownership of both keys.
    LuzoKeyPair(LuzoPrivateKey* privateKey, LuzoPublicKey* publicKey);
    LuzoKeyPair(const LuzoKeyPair&) = delete;
    LuzoKeyPair& operator=(const LuzoKeyPair&) = delete;
    virtual ~LuzoKeyPair() = default;

    const LuzoPrivateKey& getPrivate() const;
    const LuzoPublicKey& getPublic() const;

private:
    std::unique_ptr<LuzoPrivateKey> private_;
    std::unique_ptr<LuzoPublicKey> public_;
};

// Generates RSA key pairs (public exponent 65537) from the operating system's secure random
// source; the keys come as PKCS #8 and X.509 DER.
class LuzoKeyPairGenerator {
public:
    static constexpr const char* CLAZZ = "luzo::security::key::LuzoKeyPairGenerator";
    static constexpr unsigned DEFAULT_BITS = 2048;
    static constexpr unsigned MIN_BITS = 1024;
    static constexpr unsigned MAX_BITS = 16384;

    // A new generator owned by the caller; algorithms other than "RSA" (any letter case)
    // raise LuzoNoSuchAlgorithmException.
    static LuzoKeyPairGenerator* createInstance(const std::string& algorithm);

    LuzoKeyPairGenerator(const LuzoKeyPairGenerator&) = delete;
    LuzoKeyPairGenerator& operator=(const LuzoKeyPairGenerator&) = delete;
    virtual ~LuzoKeyPairGenerator() = default;

    const std::string& getAlgorithm() const { return algorithm_; }
    // The modulus length; outside MIN_BITS to MAX_BITS raises LuzoIllegalArgumentException.
    void initialize(unsigned bits);
    // A new pair owned by the caller.
    LuzoKeyPair* createKeyPair();

private:
    explicit LuzoKeyPairGenerator(const std::string& algorithm) : algorithm_(algorithm) {}

    std::string algorithm_;
    unsigned bits_ = DEFAULT_BITS;
};

}  // namespace luzo::security::key
