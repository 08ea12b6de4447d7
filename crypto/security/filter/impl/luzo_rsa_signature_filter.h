/*
 * Declares one RSA signature filter that does all the work and three final classes that only
 * choose its digest and class name. Callers construct one of the three, then call an init method
 * to load a key.
 */
#pragma once

#include <memory>

#include "crypto/security/filter/luzo_signature_filter.h"

namespace luzo::security::_filter::impl {

// RSASSA-PKCS1-v1_5 over one digest; keys come as PKCS #8 PrivateKeyInfo or X.509
// SubjectPublicKeyInfo in DER. The three digests differ only in their class names.
class LuzoRSA_PKCS1Filter : public LuzoSignatureFilter {
public:
    ~LuzoRSA_PKCS1Filter() override;

    void initSign(const ::luzo::security::key::LuzoPrivateKey& key) override;
    void initVerify(const ::luzo::security::cert::LuzoCertificate& certificate) override;
    void initVerify(const ::luzo::security::key::LuzoPublicKey& key) override;

protected:
    enum class Digest { SHA1, SHA256, SHA512 };
    // Protected, so a filter is made only through a subclass, which must pass a name and digest
    // that belong together.
    LuzoRSA_PKCS1Filter(const char* clazz, Digest digest);

private:
    // Left incomplete to keep Crypto++ RSA types out of this header; the destructor is therefore
    // defined in the .cpp.
    struct Keys;
    Digest digest_;
    std::unique_ptr<Keys> keys_;
};

class LuzoRSA_PKCS1_SHA1Filter final : public LuzoRSA_PKCS1Filter {
public:
    static constexpr const char* CLAZZ = "luzo::security::_filter::impl::LuzoRSA_PKCS1_SHA1Filter";
    // CLAZZ is a static constant, so it can be passed before the base is constructed.
    LuzoRSA_PKCS1_SHA1Filter() : LuzoRSA_PKCS1Filter(CLAZZ, Digest::SHA1) {}
};

class LuzoRSA_PKCS1_SHA256Filter final : public LuzoRSA_PKCS1Filter {
public:
    static constexpr const char* CLAZZ = "luzo::security::_filter::impl::LuzoRSA_PKCS1_SHA256Filter";
    LuzoRSA_PKCS1_SHA256Filter() : LuzoRSA_PKCS1Filter(CLAZZ, Digest::SHA256) {}
};

class LuzoRSA_PKCS1_SHA512Filter final : public LuzoRSA_PKCS1Filter {
public:
    static constexpr const char* CLAZZ = "luzo::security::_filter::impl::LuzoRSA_PKCS1_SHA512Filter";
    LuzoRSA_PKCS1_SHA512Filter() : LuzoRSA_PKCS1Filter(CLAZZ, Digest::SHA512) {}
};

}  // namespace luzo::security::_filter::impl
