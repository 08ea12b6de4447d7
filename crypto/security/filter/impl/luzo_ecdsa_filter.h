#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "crypto/security/filter/luzo_signature_filter.h"

namespace luzo::security::_filter::impl {

#define LUZO_ECDSA_DIGESTS(X) \
    X(SHA1) X(SHA224) X(SHA256) X(SHA384) X(SHA512) X(SHA3_224) X(SHA3_256) X(SHA3_384) X(SHA3_512)

// ECDSA over the prime-field and binary-field curves the DER converter names, with one of
// nine digests; signatures are r || s of fixed length.
class LuzoECDSAFilter final : public LuzoSignatureFilter {
public:
    static constexpr const char* CLAZZ = "luzo::security::_filter::impl::LuzoECDSAFilter";

    explicit LuzoECDSAFilter(const std::string& digestName);
    ~LuzoECDSAFilter() override;

    void initSign(const ::luzo::security::key::LuzoPrivateKey& key) override;
    void initVerify(const ::luzo::security::cert::LuzoCertificate& certificate) override;
    void initVerify(const ::luzo::security::key::LuzoPublicKey& key) override;

private:
    void _initSign(const ::luzo::security::key::LuzoPrivateKey& key);
    void _initVerify(const ::luzo::security::key::LuzoPublicKey& key);
    int _digestIndex() const;

    // One per curve field and digest; each decodes the key and makes a new signer or verifier.
#define LUZO_ECDSA_DECLARE_INITIALISERS(D)                                                \
    static CryptoPP::PK_Signer* _initSign_ECP_##D(const uint8_t* der, size_t length);     \
    static CryptoPP::PK_Signer* _initSign_EC2N_##D(const uint8_t* der, size_t length);    \
    static CryptoPP::PK_Verifier* _initVerify_ECP_##D(const uint8_t* der, size_t length); \
    static CryptoPP::PK_Verifier* _initVerify_EC2N_##D(const uint8_t* der, size_t length);
    LUZO_ECDSA_DIGESTS(LUZO_ECDSA_DECLARE_INITIALISERS)
#undef LUZO_ECDSA_DECLARE_INITIALISERS

    std::string digestName_;
};

}  // namespace luzo::security::_filter::impl
