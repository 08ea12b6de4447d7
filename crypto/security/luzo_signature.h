#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "crypto/security/filter/luzo_signature_filter.h"
#include "crypto/security/key/luzo_key.h"

namespace luzo::security {

// A signature chosen by algorithm name (any letter case): RSA PKCS #1 v1.5, Ed25519 or
// ECDSA. One init, any number of updates, then one sign or verify.
class LuzoSignature {
public:
    static constexpr const char* CLAZZ = "luzo::security::LuzoSignature";

    static const std::string SHA1_RSA;      // "SHA1WithRSA"
    static const std::string SHA256_RSA;    // "SHA256WithRSA"
    static const std::string SHA512_RSA;    // "SHA512WithRSA"
    static const std::string SHA256_ECDSA;  // "SHA256withECDSA"
    static const std::string SHA384_ECDSA;  // "SHA384withECDSA"
    static const std::string SHA512_ECDSA;  // "SHA512withECDSA"
    static const std::string EdDSA;         // "EdDSA"
    static const std::string Ed25519;       // "Ed25519"

    // A new signature owned by the caller; an unknown name raises LuzoNoSuchAlgorithmException.
    static LuzoSignature* createInstance(const std::string& name);

    LuzoSignature(const LuzoSignature&) = delete;
    LuzoSignature& operator=(const LuzoSignature&) = delete;
    virtual ~LuzoSignature();

    // The name as given to createInstance.
    const std::string& getAlgorithm() const { return algorithm_; }
    void initSign(const ::luzo::security::key::LuzoPrivateKey& key);
    void initVerify(const ::luzo::security::cert::LuzoCertificate& certificate);
    void initVerify(const ::luzo::security::key::LuzoPublicKey& key);
    void update(const void* data, size_t length);
    size_t sign(void* buffer, size_t size);
    bool verify(const void* signature, size_t length);

private:
    LuzoSignature(const std::string& name, _filter::LuzoSignatureFilter* filter);

    std::string algorithm_;
    std::unique_ptr<_filter::LuzoSignatureFilter> filter_;
};

}  // namespace luzo::security
