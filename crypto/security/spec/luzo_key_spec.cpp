/*
 * Keeps encoded keys as plain bytes with an algorithm name, and writes public keys as PEM text.
 * The X.509 and PKCS #8 factories let OpenSSL decode the input to check it and find the name, then
 * store the given bytes and drop the decoded key. The shared base class owns the bytes and wipes
 * them when they are replaced or destroyed. For an RFC 4253 blob, the name comes from the type
 * string at its start.
 */
#include "crypto/security/spec/luzo_key_spec.h"

#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/x509.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

#include "crypto/security/key/luzo_key.h"
#include "crypto/security/security_exceptions.h"
#include "foundation/cutil/luzo_base64.h"
#include "foundation/cutil/luzo_sshwire.h"
#include "foundation/rt/exceptions.h"

namespace luzo::security::spec {

using ::luzo::_rt::LuzoInsufficientBufferException;
using ::luzo::_rt::LuzoStdException;
using ::luzo::security::key::_factory::LuzoPKCS8PrivateKey;
using ::luzo::security::key::_factory::LuzoX509PublicKey;

namespace _der {

namespace {

// Takes over the key and frees it before the switch, so the throw at the end leaks nothing. The
// caller must not touch the key afterwards.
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
    // Reached by keys that OpenSSL decodes but that have no name here, such as X25519.
    throw LuzoInvalidKeySpecException(clazz, __LINE__, "The algorithm of the given key is not supported.");
}

void checkInput(const void* der, size_t length, const char* clazz) {
    // The d2i functions take the length as a long, so a larger size_t would change its value in
    // the cast.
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
    // The decoder moves p to the end of what it has read. Requiring that to be the end of the
    // input refuses trailing bytes: a 294-byte key followed by one more byte leaves p at 294 of
    // 295.
    if (key == nullptr || p != start + length) {
        EVP_PKEY_free(key);
        // A failed decode leaves entries in OpenSSL's error queue for this thread, where a later,
        // unrelated call could mistake them for its own.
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
    // Stays null if the outer structure is malformed, has trailing bytes or holds a key that
    // cannot be converted, so the three cases share one error path below.
    EVP_PKEY* key = nullptr;
    if (info != nullptr && p == start + length) {
        key = EVP_PKCS82PKEY(info);
    }
    // The converted key does not depend on this structure, which can therefore be freed on success
    // and failure alike; null is accepted.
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
        // The destructor does not run for an object whose constructor throws. If copying the name
        // fails, the key bytes are already stored and have to be wiped here.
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
    // Without this test, assigning an object to itself would wipe the very bytes it is about to
    // copy.
    if (this != &other) {
        // The old bytes are cleared first, because vector assignment may free or reuse their
        // buffer without erasing it.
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
        // Must come before clear, which sets the size to 0. Unlike a plain memset, OPENSSL_cleanse
        // is not optimized away when the memory is not read again.
        OPENSSL_cleanse(encoded_.data(), encoded_.size());
    }
    encoded_.clear();
    encoded_.shrink_to_fit();
}

size_t LuzoEncodedKeySpec::getEncoded(void* buffer, size_t size) const {
    // A null buffer is refused as well, and the exception carries the length needed.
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
    // Throws on null, empty or undecodable input, so the constructor below gets a valid pointer
    // and length.
    std::string algorithm = _der::algorithmOfPublicKeyInfo(der, length, CLAZZ);
    try {
        return new LuzoX509EncodedKeySpec(der, length, algorithm);
    } catch (const std::bad_alloc& e) {
        throw LuzoStdException(CLAZZ, __LINE__, e);
    }
}

namespace {

struct KeyFree {
    void operator()(EVP_PKEY* key) const noexcept { EVP_PKEY_free(key); }
};

}  // namespace

size_t LuzoX509EncodedKeySpec::getEncodedAsPEM(int flags, char* output, size_t size) const {
    const bool pkcs1 = (flags & PEM_AS_RSA_PUBLIC_KEY) != 0;
    const bool info = (flags & PEM_AS_PUBLIC_KEY_INFO) != 0;
    // The flags are equal when both forms are requested or neither is; both cases are refused.
    if (pkcs1 == info) {
        throw ::luzo::_rt::LuzoIllegalArgumentException(CLAZZ, __LINE__,
                                                        "Exactly one of the PEM forms must be chosen.");
    }
    std::vector<uint8_t> der(getEncodedLength());
    getEncoded(der.data(), der.size());
    if (pkcs1) {
        const unsigned char* p = der.data();
        // The holder frees the key on the throwing paths as well. The RSA test is needed because
        // an EC or Ed25519 key decodes here too.
        std::unique_ptr<EVP_PKEY, KeyFree> key(d2i_PUBKEY(nullptr, &p, static_cast<long>(der.size())));
        if (!key || EVP_PKEY_get_base_id(key.get()) != EVP_PKEY_RSA) {
            ERR_clear_error();
            throw LuzoInvalidKeySpecException(CLAZZ, __LINE__, "Only an RSA key has the RSA PUBLIC KEY form.");
        }
        // A null pointer makes i2d_PublicKey allocate the output. The PKCS #1 bytes then replace
        // the key info in der, so the encoding below serves both forms.
        unsigned char* out = nullptr;
        int n = i2d_PublicKey(key.get(), &out);
        if (n <= 0) {
            ERR_clear_error();
            throw LuzoInvalidKeySpecException(CLAZZ, __LINE__, "The RSA key has no PKCS #1 form.");
        }
        der.assign(out, out + n);
        OPENSSL_free(out);
    }
    size_t base64Length = 0;
    // The first call has no output buffer and only obtains the length that body is sized with; the
    // second one fills it.
    Luzo_base64_encode(der.data(), der.size(), nullptr, &base64Length, 0);
    std::string body(base64Length, '\0');
    if (Luzo_base64_encode(der.data(), der.size(), body.data(), &base64Length, 0) != 0) {
        throw LuzoStdException(CLAZZ, __LINE__, "The key cannot be written as Base64.");
    }
    const std::string label = pkcs1 ? "RSA PUBLIC KEY" : "PUBLIC KEY";
    std::string text;
    if ((flags & PEM_WITH_HEADER_AND_FOOTER) != 0) {
        text = "-----BEGIN " + label + "-----\n";
    }
    // Header and footer bring line breaks with them, even if that flag is not set.
    if ((flags & (PEM_WITH_HEADER_AND_FOOTER | PEM_WITH_LINE_BREAKS)) != 0) {
        // append stops at the end of body, so the last line may be short: 392 characters give six
        // lines of 64 and one of 8.
        for (size_t i = 0; i < body.size(); i += 64) {
            text.append(body, i, 64).push_back('\n');
        }
    } else {
        text = body;
    }
    if ((flags & PEM_WITH_HEADER_AND_FOOTER) != 0) {
        text += "-----END " + label + "-----\n";
    }
    // Checked only once the text is complete, so the exception can state the exact length. No
    // terminating zero is counted or written.
    if (output == nullptr || size < text.size()) {
        throw LuzoInsufficientBufferException(CLAZZ, __LINE__, text.size(),
                                              "The given length is less than the length encoded.");
    }
    std::memcpy(output, text.data(), text.size());
    return text.size();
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

const std::string LuzoRFC4253EncodedKeySpec::FORMAT = "RFC4253";

// Returns an empty string for a null blob, an unreadable type string or an unknown type, and does
// not throw for these. The key data after the type string is not checked.
std::string LuzoRFC4253EncodedKeySpec::parseAlgorithm(const void* blob, size_t length) {
    if (blob == nullptr) {
        return "";
    }
    size_t remaining = length;
    unsigned char* name = nullptr;
    size_t nameLength = 0;
    if (Luzo_openssh_marshal_get_string(static_cast<const unsigned char*>(blob), &remaining, &name, &nameLength) ==
        nullptr) {
        return "";
    }
    std::string type(reinterpret_cast<const char*>(name), nameLength);
    // The name is a separate allocation that belongs to this function; type already holds its own
    // copy, so it can go before the returns below.
    free(name);
    if (type == "ssh-rsa") {
        return "RSA";
    }
    // The three curves share one name, so the curve itself cannot be told from the result. The
    // comparison is exact and depends on letter case.
    if (type == "ecdsa-sha2-nistp256" || type == "ecdsa-sha2-nistp384" || type == "ecdsa-sha2-nistp521") {
        return "EC";
    }
    if (type == "ssh-ed25519") {
        return "Ed25519";
    }
    return "";
}

LuzoRFC4253EncodedKeySpec* LuzoRFC4253EncodedKeySpec::createClone() const {
    try {
        return new LuzoRFC4253EncodedKeySpec(*this);
    } catch (const std::bad_alloc& e) {
        throw LuzoStdException(CLAZZ, __LINE__, e);
    }
}

}  // namespace luzo::security::spec
