/*
 * Turns encoded key specs into key objects, checking the algorithm twice: first the name the spec
 * reports, then the name found in the DER itself. Both checks go through _isOwnAlgorithm, which
 * compares with the name createInstance admitted. The DER passes through a temporary buffer that
 * is wiped on return and on throw, while the new key holds its own copy.
 */
#include "crypto/security/key/luzo_key_factory.h"

#include <openssl/crypto.h>

#include <memory>
#include <new>
#include <vector>

#include "crypto/security/security_exceptions.h"
#include "foundation/rt/exceptions.h"
#include "foundation/rt/text.h"

namespace luzo::security::key {

using ::luzo::_rt::LuzoStdException;
using ::luzo::security::spec::LuzoEncodedKeySpec;
using ::luzo::security::spec::LuzoPKCS8EncodedKeySpec;
using ::luzo::security::spec::LuzoX509EncodedKeySpec;

namespace {

bool same(const std::string& a, const char* b) { return ::luzo::_rt::tcscasecmp(a.c_str(), b) == 0; }

// The encoded key bytes, wiped when they go.
class SpecBytes {
public:
    // A spec of length 0 leaves the vector empty and is not asked for bytes, since data() of an
    // empty vector may be null.
    explicit SpecBytes(const LuzoEncodedKeySpec& spec) : bytes_(spec.getEncodedLength()) {
        if (!bytes_.empty()) {
            spec.getEncoded(bytes_.data(), bytes_.size());
        }
    }
    // A plain memset just before the memory is freed may be optimised away; OPENSSL_cleanse is
    // not. The vector gets its full size once and never grows, so no reallocation leaves an
    // unwiped block behind.
    ~SpecBytes() {
        if (!bytes_.empty()) {
            OPENSSL_cleanse(bytes_.data(), bytes_.size());
        }
    }
    const uint8_t* data() const { return bytes_.data(); }
    size_t size() const { return bytes_.size(); }

private:
    std::vector<uint8_t> bytes_;
};

}  // namespace

LuzoKeyFactory* LuzoKeyFactory::createInstance(const std::string& algorithm) {
    if (!same(algorithm, "RSA") && !same(algorithm, "EC") && !same(algorithm, "EdDSA") && !same(algorithm, "Ed25519")) {
        throw LuzoNoSuchAlgorithmException(CLAZZ, __LINE__, "The given algorithm is not supported.");
    }
    try {
        // The name is stored in the caller's letter case: a factory made for "rsa" returns "rsa"
        // from getAlgorithm. Comparisons with it must therefore ignore case.
        return new LuzoKeyFactory(algorithm);
    } catch (const std::bad_alloc& e) {
        throw LuzoStdException(CLAZZ, __LINE__, e);
    }
}

// Ed25519 keys are EdDSA keys in their DER form.
bool LuzoKeyFactory::_isOwnAlgorithm(const std::string& name) const {
    // The two names are interchangeable in both directions: an "EdDSA" factory takes a key named
    // "ed25519" and the reverse. An "RSA" or "EC" factory takes just its own name.
    if (same(algorithm_, "EdDSA") || same(algorithm_, "Ed25519")) {
        return same(name, "EdDSA") || same(name, "Ed25519");
    }
    return ::luzo::_rt::tcscasecmp(algorithm_.c_str(), name.c_str()) == 0;
}

LuzoPublicKey* LuzoKeyFactory::createPublic(const ::luzo::security::spec::LuzoKeySpec& spec) {
    // The spec's dynamic type decides what it holds, so a PKCS #8 spec gives null here and is
    // refused before its bytes are read.
    const auto* x509 = dynamic_cast<const LuzoX509EncodedKeySpec*>(&spec);
    if (x509 == nullptr) {
        throw LuzoInvalidKeySpecException(CLAZZ, __LINE__, "The given encoded key is not a public key.");
    }
    if (!_isOwnAlgorithm(x509->getAlgorithm())) {
        throw LuzoInvalidKeySpecException(CLAZZ, __LINE__,
                                          "The algorithm of the given encoded key is not the factory's.");
    }
    try {
        SpecBytes bytes(*x509);
        // The bytes are read again: the key must really be of the algorithm it is named by.
        std::string algorithm =
            ::luzo::security::spec::_der::algorithmOfPublicKeyInfo(bytes.data(), bytes.size(), CLAZZ);
        if (!_isOwnAlgorithm(algorithm)) {
            throw LuzoInvalidKeySpecException(CLAZZ, __LINE__,
                                              "The algorithm of the given encoded key is not the factory's.");
        }
        // The key carries the name the spec reports, not the one read from the DER; the two can
        // differ, as "EdDSA" and "Ed25519" do.
        return new _factory::LuzoX509PublicKey(bytes.data(), bytes.size(), x509->getAlgorithm());
    } catch (const std::bad_alloc& e) {
        throw LuzoStdException(CLAZZ, __LINE__, e);
    }
}

LuzoPrivateKey* LuzoKeyFactory::createPrivate(const ::luzo::security::spec::LuzoKeySpec& spec) {
    const auto* pkcs8 = dynamic_cast<const LuzoPKCS8EncodedKeySpec*>(&spec);
    if (pkcs8 == nullptr) {
        throw LuzoInvalidKeySpecException(CLAZZ, __LINE__, "The given encoded key is not a private key.");
    }
    if (!_isOwnAlgorithm(pkcs8->getAlgorithm())) {
        throw LuzoInvalidKeySpecException(CLAZZ, __LINE__,
                                          "The algorithm of the given encoded key is not the factory's.");
    }
    try {
        // This copy of the private key lives only inside the try block and is wiped before a
        // handler runs or the caller gets the result.
        SpecBytes bytes(*pkcs8);
        std::string algorithm =
            ::luzo::security::spec::_der::algorithmOfPrivateKeyInfo(bytes.data(), bytes.size(), CLAZZ);
        if (!_isOwnAlgorithm(algorithm)) {
            throw LuzoInvalidKeySpecException(CLAZZ, __LINE__,
                                              "The algorithm of the given encoded key is not the factory's.");
        }
        return new _factory::LuzoPKCS8PrivateKey(bytes.data(), bytes.size(), pkcs8->getAlgorithm());
    } catch (const std::bad_alloc& e) {
        throw LuzoStdException(CLAZZ, __LINE__, e);
    }
}

}  // namespace luzo::security::key
