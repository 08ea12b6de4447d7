#pragma once

#include <memory>

#include "crypto/security/filter/luzo_signature_filter.h"

namespace luzo::security::_filter::impl {

// Pure Ed25519 of RFC 8032; keys come as PKCS #8 (RFC 8410) or X.509 SubjectPublicKeyInfo
// in DER with the algorithm name "EdDSA".
class LuzoEd25519Filter final : public LuzoSignatureFilter {
public:
    static constexpr const char* CLAZZ = "luzo::security::_filter::impl::LuzoEd25519Filter";

    LuzoEd25519Filter();
    ~LuzoEd25519Filter() override;

    void initSign(const ::luzo::security::key::LuzoPrivateKey& key) override;
    void initVerify(const ::luzo::security::cert::LuzoCertificate& certificate) override;
    void initVerify(const ::luzo::security::key::LuzoPublicKey& key) override;

private:
    struct Keys;
    std::unique_ptr<Keys> keys_;
};

}  // namespace luzo::security::_filter::impl
