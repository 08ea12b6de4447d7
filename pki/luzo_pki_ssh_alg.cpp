/*
 * Answers which SSH signature algorithm a name stands for and how many bits a key or signature
 * takes. The name tests share one comparison without regard to case. For the key sizes, decode
 * turns the key's DER bytes into an EVP_PKEY, whose type is checked before its bit count is
 * returned. A key that cannot be decoded and a key of the wrong type end in the same
 * LuzoInvalidKeyException.
 */
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/x509.h>

#include <climits>
#include <memory>
#include <vector>

#include "crypto/security/key/luzo_key.h"
#include "crypto/security/security_exceptions.h"
#include "foundation/rt/text.h"
#include "pki/luzo_pki_utility.h"

namespace luzo::security::_pki {

namespace {

bool same(const std::string& name, const char* expected) {
    return ::luzo::_rt::tcscasecmp(name.c_str(), expected) == 0;
}

struct KeyFree {
    void operator()(EVP_PKEY* key) const noexcept { EVP_PKEY_free(key); }
};

// The key's DER bytes read back by OpenSSL; null when they are not a key.
std::unique_ptr<EVP_PKEY, KeyFree> decode(const ::luzo::security::key::LuzoKey& key, bool isPrivate) {
    size_t length = 0;
    uint8_t* der = ::luzo::security::key::_factory::LuzoKeyUtility::getEncoded(key, &length);
    EVP_PKEY* pkey = nullptr;
    // The d2i functions take the length as a long, so a longer encoding counts as no key instead
    // of being cut by the cast.
    if (der != nullptr && length != 0 && length <= static_cast<size_t>(LONG_MAX)) {
        // d2i moves the pointer it is given, so a copy is passed and der still points at the start
        // of the buffer for freeEncoded.
        const unsigned char* p = der;
        if (isPrivate) {
            PKCS8_PRIV_KEY_INFO* info = d2i_PKCS8_PRIV_KEY_INFO(nullptr, &p, static_cast<long>(length));
            if (info != nullptr) {
                pkey = EVP_PKCS82PKEY(info);
            }
            PKCS8_PRIV_KEY_INFO_free(info);
        } else {
            pkey = d2i_PUBKEY(nullptr, &p, static_cast<long>(length));
        }
    }
    ::luzo::security::key::_factory::LuzoKeyUtility::freeEncoded(der, length);
    // A failed parse leaves entries in OpenSSL's error queue, where a later, unrelated error check
    // on this thread would find them.
    ERR_clear_error();
    return std::unique_ptr<EVP_PKEY, KeyFree>(pkey);
}

}  // namespace

bool LuzoPKIUtility::isRFC4253_RSASig(const std::string& name) { return same(name, "ssh-rsa"); }
bool LuzoPKIUtility::isRFC4253_RSA_SHA256Sig(const std::string& name) { return same(name, "rsa-sha2-256"); }
bool LuzoPKIUtility::isRFC4253_RSA_SHA512Sig(const std::string& name) { return same(name, "rsa-sha2-512"); }
bool LuzoPKIUtility::isRFC4253_ECDSA_NISTP256Sig(const std::string& name) {
    return same(name, "ecdsa-sha2-nistp256");
}
bool LuzoPKIUtility::isRFC4253_ECDSA_NISTP384Sig(const std::string& name) {
    return same(name, "ecdsa-sha2-nistp384");
}
bool LuzoPKIUtility::isRFC4253_ECDSA_NISTP521Sig(const std::string& name) {
    return same(name, "ecdsa-sha2-nistp521");
}
bool LuzoPKIUtility::isRFC4253_Ed25519Sig(const std::string& name) { return same(name, "ssh-ed25519"); }

int LuzoPKIUtility::getECurveSize(const ::luzo::security::key::LuzoPrivateKey& key) {
    auto pkey = decode(key, true);
    if (!pkey || EVP_PKEY_get_base_id(pkey.get()) != EVP_PKEY_EC) {
        throw ::luzo::security::LuzoInvalidKeyException(CLAZZ, __LINE__, "The given key is not an EC private key.");
    }
    return EVP_PKEY_get_bits(pkey.get());
}

// Adding 7 before the division rounds up to whole bytes: 521 gives 528 / 8 = 66 bytes, so 528
// bits, while 256 stays 256. Zero and negative input give 0.
int LuzoPKIUtility::getECSigSize(int bits) { return bits <= 0 ? 0 : (bits + 7) / 8 * 8; }

int LuzoPKIUtility::getRSASigSize(const ::luzo::security::key::LuzoPublicKey& key) {
    auto pkey = decode(key, false);
    if (!pkey || EVP_PKEY_get_base_id(pkey.get()) != EVP_PKEY_RSA) {
        throw ::luzo::security::LuzoInvalidKeyException(CLAZZ, __LINE__, "The given key is not an RSA public key.");
    }
    return EVP_PKEY_get_bits(pkey.get());
}

}  // namespace luzo::security::_pki
