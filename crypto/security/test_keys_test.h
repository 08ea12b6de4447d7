/*
 * Generates key pairs with OpenSSL and turns them into PKCS #8 and SubjectPublicKeyInfo bytes for
 * the tests. The makers create an EVP_PKEY, have derOf encode both halves and free the key once
 * derOf returns. privateKeyOf and publicKeyOf wrap such bytes as library key objects, and
 * encodedOf goes the other way. A failed OpenSSL step surfaces as std::runtime_error naming it.
 */
#pragma once

// Keys made for the tests: EC keys from OpenSSL in their DER forms, and one RSA pair per
// test binary (RSA generation is slow under the sanitizers).

#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/x509.h>

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "crypto/security/key/luzo_key.h"
#include "crypto/security/key/luzo_key_pair_generator.h"
#include "testing/crypto/test_support_test.h"

namespace kiv_crypto_testing {

struct DerKeyPair {
    std::vector<uint8_t> pkcs8;
    std::vector<uint8_t> spki;
};

// Only borrows the key: the caller still has to free it.
inline DerKeyPair derOf(EVP_PKEY* key) {
    DerKeyPair pair;
    PKCS8_PRIV_KEY_INFO* info = EVP_PKEY2PKCS8(key);
    if (info == nullptr) {
        throw std::runtime_error("EVP_PKEY2PKCS8");
    }
    // With a null pointer, i2d allocates the buffer itself and sets out to it, so the bytes are
    // copied and then released with OPENSSL_free.
    unsigned char* out = nullptr;
    int n = i2d_PKCS8_PRIV_KEY_INFO(info, &out);
    PKCS8_PRIV_KEY_INFO_free(info);
    if (n <= 0) {
        throw std::runtime_error("i2d_PKCS8_PRIV_KEY_INFO");
    }
    pair.pkcs8.assign(out, out + n);
    OPENSSL_free(out);
    // Must be null again, or the second i2d call would write through the pointer just freed.
    out = nullptr;
    n = i2d_PUBKEY(key, &out);
    if (n <= 0) {
        throw std::runtime_error("i2d_PUBKEY");
    }
    pair.spki.assign(out, out + n);
    OPENSSL_free(out);
    return pair;
}

// An EC key on the named curve; with explicitParameters the DER carries the curve's
// parameters instead of its identifier.
inline DerKeyPair makeECKey(const char* curve, bool explicitParameters = false) {
    EVP_PKEY* key = EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", curve);
    if (key == nullptr) {
        throw std::runtime_error(std::string("EC key generation failed for ") + curve);
    }
    // Has to be set before derOf, because the encoding choice is read when the key is written as
    // DER.
    if (explicitParameters &&
        EVP_PKEY_set_utf8_string_param(key, OSSL_PKEY_PARAM_EC_ENCODING, OSSL_PKEY_EC_ENCODING_EXPLICIT) != 1) {
        EVP_PKEY_free(key);
        throw std::runtime_error("explicit EC parameters");
    }
    DerKeyPair pair = derOf(key);
    EVP_PKEY_free(key);
    return pair;
}

// For types that need no further argument, such as "ED25519". EVP_PKEY_Q_keygen expects a size for
// "RSA" and a curve for "EC", and none is passed here.
inline DerKeyPair makeKeyOfType(const char* type) {
    EVP_PKEY* key = EVP_PKEY_Q_keygen(nullptr, nullptr, type);
    if (key == nullptr) {
        throw std::runtime_error(std::string("key generation failed for ") + type);
    }
    DerKeyPair pair = derOf(key);
    EVP_PKEY_free(key);
    return pair;
}

// RFC 8410 forms of a raw Ed25519 private key and public key.
inline std::vector<uint8_t> ed25519PKCS8(const std::string& seedHex) {
    // The prefix has fixed DER lengths, so seedHex must be exactly 64 hex digits, the 32 bytes of
    // an Ed25519 seed.
    return hex("302e020100300506032b657004220420" + seedHex);
}
inline std::vector<uint8_t> ed25519SPKI(const std::string& publicHex) {
    return hex("302a300506032b6570032100" + publicHex);
}

inline luzo::security::key::_factory::LuzoPKCS8PrivateKey privateKeyOf(const std::vector<uint8_t>& der,
                                                                      const std::string& algorithm) {
    return luzo::security::key::_factory::LuzoPKCS8PrivateKey(der.data(), der.size(), algorithm);
}
inline luzo::security::key::_factory::LuzoX509PublicKey publicKeyOf(const std::vector<uint8_t>& der,
                                                                  const std::string& algorithm) {
    return luzo::security::key::_factory::LuzoX509PublicKey(der.data(), der.size(), algorithm);
}

// One RSA-2048 pair for the whole test binary.
inline const luzo::security::key::LuzoKeyPair& rsa2048() {
    // The lambda runs on the first call only; later calls return the same pair, so tests share it
    // and get it as const.
    static std::unique_ptr<luzo::security::key::LuzoKeyPair> pair = [] {
        std::unique_ptr<luzo::security::key::LuzoKeyPairGenerator> generator(
            luzo::security::key::LuzoKeyPairGenerator::createInstance("RSA"));
        generator->initialize(2048);
        return std::unique_ptr<luzo::security::key::LuzoKeyPair>(generator->createKeyPair());
    }();
    return *pair;
}

inline std::vector<uint8_t> encodedOf(const luzo::security::key::LuzoKey& key) {
    std::vector<uint8_t> bytes(8192);
    // Cuts the 8192-byte buffer down to the count getEncoded returns.
    bytes.resize(key.getEncoded(bytes.data(), bytes.size()));
    return bytes;
}

}  // namespace kiv_crypto_testing
