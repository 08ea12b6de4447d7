#include "crypto/security/spec/luzo_key_spec.h"

#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/x509.h>

#include <climits>
#include <cstring>
#include <new>

#include "crypto/security/key/luzo_key.h"
#include "crypto/security/security_exceptions.h"
#include "foundation/rt/exceptions.h"

namespace luzo::security::spec {

using ::luzo::_rt::LuzoInsufficientBufferException;
using ::luzo::_rt::LuzoStdException;
using ::luzo::security::key::_factory::LuzoPKCS8PrivateKey;
using ::luzo::security::key::_factory::LuzoX509PublicKey;

namespace _der {

namespace {

std::string nameOf(EVP_PKEY* key, const char* clazz) {
    int id = EVP_PKEY_get_base_id(key);
    EVP_PKEY_free(key);
    switch (id) {
        case EVP_PKEY_RSA:
            return "RSA";
        case EVP_PKEY_EC:
            return "EC";
        case EVP_PKEY_ED25519:
        case EVP_PKEY_ED448:
            return "EdDSA";
        default:
            break;
    }
    throw LuzoInvalidKeySpecException(clazz, __LINE__, "The algorithm of the given key is not supported.");
}

void checkInput(const void* der, size_t length, const char* clazz) {
    if (der == nullptr || length == 0 || length > static_cast<size_t>(LONG_MAX)) {
        throw LuzoInvalidKeySpecException(clazz, __LINE__, "No encoded key is given.");
    }
}

}  // namespace

std::string algorithmOfPublicKeyInfo(const void* der, size_t length, const char* clazz) {
    checkInput(der, length, clazz);
    const unsigned char* start = static_cast<const unsigned char*>(der);
    const unsigned char* p = start;
    EVP_PKEY* key = d2i_PUBKEY(nullptr, &p, static_cast<long>(length));
    if (key == nullptr || p != start + length) {
        EVP_PKEY_free(key);
        ERR_clear_error();
        throw LuzoInvalidKeySpecException(clazz, __LINE__, "The given bytes are not a DER SubjectPublicKeyInfo.");
    }
    return nameOf(key, clazz);
}

std::string algorithmOfPrivateKeyInfo(const void* der, size_t length, const char* clazz) {
    checkInput(der, length, clazz);
    const unsigned char* start = static_cast<const unsigned char*>(der);
    const unsigned char* p = start;
    PKCS8_PRIV_KEY_INFO* info = d2i_PKCS8_PRIV_KEY_INFO(nullptr, &p, static_cast<long>(length));
    EVP_PKEY* key = nullptr;
    if (info != nullptr && p == start + length) {
        key = EVP_PKCS82PKEY(info);
    }
    PKCS8_PRIV_KEY_INFO_free(info);
    if (key == nullptr) {
        ERR_clear_error();
        throw LuzoInvalidKeySpecException(clazz, __LINE__, "The given bytes are not a DER PrivateKeyInfo.");
    }
    return nameOf(key, clazz);
}

}  // namespace _der

LuzoEncodedKeySpec::LuzoEncodedKeySpec(const void* der, size_t length, const std::string& algorithm) {
    try {
        const uint8_t* bytes = static_cast<const uint8_t*>(der);
        encoded_.assign(bytes, bytes + length);
        algorithm_ = algorithm;
    } catch (const std::bad_alloc& e) {
        _wipe();
        throw LuzoStdException(CLAZZ, __LINE__, e);
    }
}

LuzoEncodedKeySpec::LuzoEncodedKeySpec(const LuzoEncodedKeySpec& other) : LuzoKeySpec(other) {
    try {
        encoded_ = other.encoded_;
        algorithm_ = other.algorithm_;
    } catch (const std::bad_alloc& e) {
        throw LuzoStdException(CLAZZ, __LINE__, e);
    }
}

LuzoEncodedKeySpec& LuzoEncodedKeySpec::operator=(const LuzoEncodedKeySpec& other) {
    if (this != &other) {
        _wipe();
        try {
            encoded_ = other.encoded_;
            algorithm_ = other.algorithm_;
        } catch (const std::bad_alloc& e) {
            throw LuzoStdException(CLAZZ, __LINE__, e);
        }
    }
    return *this;
}

LuzoEncodedKeySpec::~LuzoEncodedKeySpec() { _wipe(); }

void LuzoEncodedKeySpec::_wipe() noexcept {
    if (!encoded_.empty()) {
        OPENSSL_cleanse(encoded_.data(), encoded_.size());
    }
    encoded_.clear();
    encoded_.shrink_to_fit();
}

size_t LuzoEncodedKeySpec::getEncoded(void* buffer, size_t size) const {
    if (buffer == nullptr || size < encoded_.size()) {
        throw LuzoInsufficientBufferException(CLAZZ, __LINE__, encoded_.size(),
                                              "The given length is less than the length encoded.");
    }
    if (!encoded_.empty()) {
        std::memcpy(buffer, encoded_.data(), encoded_.size());
    }
    return encoded_.size();
}

LuzoX509EncodedKeySpec* LuzoX509EncodedKeySpec::createInstanceFromX509PublicKeyInfo(const void* der,
                                                                                      size_t length) {
    std::string algorithm = _der::algorithmOfPublicKeyInfo(der, length, CLAZZ);
    try {
        return new LuzoX509EncodedKeySpec(der, length, algorithm);
    } catch (const std::bad_alloc& e) {
        throw LuzoStdException(CLAZZ, __LINE__, e);
    }
}

LuzoX509EncodedKeySpec* LuzoX509EncodedKeySpec::createClone() const {
    try {
        return new LuzoX509EncodedKeySpec(*this);
    } catch (const std::bad_alloc& e) {
        throw LuzoStdException(CLAZZ, __LINE__, e);
    }
}

const std::string& LuzoX509EncodedKeySpec::getFormat() const { return LuzoX509PublicKey::FORMAT; }

LuzoPKCS8EncodedKeySpec* LuzoPKCS8EncodedKeySpec::createInstanceFromPKCS8PrivateKeyInfo(const void* der,
                                                                                         size_t length) {
    std::string algorithm = _der::algorithmOfPrivateKeyInfo(der, length, CLAZZ);
    try {
        return new LuzoPKCS8EncodedKeySpec(der, length, algorithm);
    } catch (const std::bad_alloc& e) {
        throw LuzoStdException(CLAZZ, __LINE__, e);
    }
}

LuzoPKCS8EncodedKeySpec* LuzoPKCS8EncodedKeySpec::createClone() const {
    try {
        return new LuzoPKCS8EncodedKeySpec(*this);
    } catch (const std::bad_alloc& e) {
        throw LuzoStdException(CLAZZ, __LINE__, e);
    }
}

const std::string& LuzoPKCS8EncodedKeySpec::getFormat() const { return LuzoPKCS8PrivateKey::FORMAT; }

}  // namespace luzo::security::spec
