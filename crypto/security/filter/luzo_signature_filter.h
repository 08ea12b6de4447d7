#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "crypto/security/key/luzo_key.h"

namespace CryptoPP {
class PK_Signer;
class PK_Verifier;
class PK_MessageAccumulator;
}  // namespace CryptoPP

namespace luzo::security::cert {
class LuzoCertificate;
}

namespace luzo::security::_filter {

// Base of every signature filter: a subclass turns a key into a signer or verifier and
// opens a message accumulator; the data, signing and verifying go through here. One
// thread at a time.
class LuzoSignatureFilter {
public:
    static constexpr const char* CLAZZ = "luzo::security::_filter::LuzoSignatureFilter";

    LuzoSignatureFilter(const LuzoSignatureFilter&) = delete;
    LuzoSignatureFilter& operator=(const LuzoSignatureFilter&) = delete;
    virtual ~LuzoSignatureFilter();

    virtual void initSign(const ::luzo::security::key::LuzoPrivateKey& key) = 0;
    virtual void initVerify(const ::luzo::security::cert::LuzoCertificate& certificate) = 0;
    virtual void initVerify(const ::luzo::security::key::LuzoPublicKey& key) = 0;

    void update(const void* data, size_t length);
    // Signs the data fed since the last init and returns the signature length. A buffer
    // shorter than the longest signature raises LuzoSignatureException and keeps the data.
    size_t sign(void* buffer, size_t size);
    // True when the signature is valid for the data fed; the data is consumed either way.
    bool verify(const void* signature, size_t length);

protected:
    LuzoSignatureFilter();

    // Take ownership of a signer, verifier or accumulator, releasing the one held before.
    void _replaceSigner(CryptoPP::PK_Signer* signer) noexcept;
    void _replaceVerifier(CryptoPP::PK_Verifier* verifier) noexcept;
    void _replaceAccumulator(CryptoPP::PK_MessageAccumulator* accumulator) noexcept;

    std::unique_ptr<CryptoPP::PK_Signer> signer_;
    std::unique_ptr<CryptoPP::PK_Verifier> verifier_;
    std::unique_ptr<CryptoPP::PK_MessageAccumulator> accumulator_;
    // RSA signatures are integers: a shorter one is read as having leading zeros. The other
    // schemes have one fixed length.
    bool shortSignatureAccepted_ = false;
    // The class named in the exceptions of the data operations.
    const char* clazz_ = CLAZZ;

private:
    void _checkAccumulator() const;
};

class LuzoSignatureFilterFactory {
public:
    static constexpr const char* CLAZZ = "luzo::security::_filter::LuzoSignatureFilterFactory";

    // A new filter owned by the caller for a signature algorithm name (any letter case);
    // other names and "Ed448" raise LuzoNoSuchAlgorithmException.
    static LuzoSignatureFilter* createInstance(const std::string& name);
};

}  // namespace luzo::security::_filter
