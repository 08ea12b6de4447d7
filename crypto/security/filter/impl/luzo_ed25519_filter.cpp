/*
 * Prepares Ed25519 signing and verification for the signature filter base class. Curve and hash
 * are fixed by the scheme, so no DER converter or digest table is needed. An init call checks the
 * algorithm name, decodes the DER into the key objects in keys_, builds a signer or verifier with
 * its accumulator, and passes both to the base class.
 */
#include "crypto/security/filter/impl/luzo_ed25519_filter.h"

#include <crypto++/xed25519.h>

#include "crypto/security/cert/luzo_certificate.h"
#include "crypto/security/filter/impl/luzo_signature_filter_support.h"
#include "crypto/security/key/luzo_key_algorithm.h"

namespace luzo::security::_filter::impl {

using ::luzo::_rt::LuzoStdException;
using ::luzo::crypto::_filter::impl::LuzoFilterUtility;
using ::luzo::security::key::LuzoKeyAlgorithm;

namespace {
constexpr const char* NOT_EDDSA = "The algorithm of the given key is not 'EdDSA'.";
constexpr int ED25519_FAMILY = 25519;
}  // namespace

// Defined here so that the header needs no Crypto++ key types. The same two objects are decoded
// into again on each init.
struct LuzoEd25519Filter::Keys {
    CryptoPP::ed25519PrivateKey privateKey;
    CryptoPP::ed25519PublicKey publicKey;
};

LuzoEd25519Filter::LuzoEd25519Filter() {
    clazz_ = CLAZZ;
    try {
        keys_ = std::make_unique<Keys>();
    } catch (const std::bad_alloc& e) {
        throw LuzoStdException(CLAZZ, __LINE__, e);
    }
}

// Has to be defined after Keys, since destroying the unique_ptr needs the complete type.
LuzoEd25519Filter::~LuzoEd25519Filter() {
    _replaceAccumulator(nullptr);
    _replaceSigner(nullptr);
    _replaceVerifier(nullptr);
}

void LuzoEd25519Filter::initSign(const ::luzo::security::key::LuzoPrivateKey& key) {
    // Ed25519 signatures are deterministic; the pool is there because NewSignatureAccumulator
    // takes a generator.
    CryptoPP::RandomNumberGenerator& prng = familyRandomPool<ED25519_FAMILY>();
    if (!LuzoKeyAlgorithm::isEdDSA(key.getAlgorithm())) {
        throw LuzoInvalidKeyException(CLAZZ, __LINE__, NOT_EDDSA);
    }
    {
        // The inner block ends the life of der once the key is decoded, before the signer is
        // built.
        auto der = encodedKeyOf(key, CLAZZ, __LINE__);
        decodeKey(keys_->privateKey, der->data(), der->size(), CLAZZ, __LINE__);
    }
    std::unique_ptr<CryptoPP::PK_Signer> signer;
    std::unique_ptr<CryptoPP::PK_MessageAccumulator> accumulator;
    makeAccumulated(
        [&] {
            // The signer must exist before its accumulator. Both are made inside the call, so a
            // failure in either passes through makeAccumulated.
            signer = std::make_unique<CryptoPP::ed25519Signer>(keys_->privateKey);
            accumulator.reset(signer->NewSignatureAccumulator(prng));
        },
        accumulator, CLAZZ, __LINE__);
    // Reached only when both objects exist; ownership goes to the base class.
    _replaceSigner(signer.release());
    _replaceAccumulator(accumulator.release());
}

void LuzoEd25519Filter::initVerify(const ::luzo::security::cert::LuzoCertificate& certificate) {
    initVerify(certificate.getPublicKey());
}

void LuzoEd25519Filter::initVerify(const ::luzo::security::key::LuzoPublicKey& key) {
    // EdDSA is also the name for Ed448, so passing this check does not yet settle the curve; the
    // encoded key does.
    if (!LuzoKeyAlgorithm::isEdDSA(key.getAlgorithm())) {
        throw LuzoInvalidKeyException(CLAZZ, __LINE__, NOT_EDDSA);
    }
    {
        auto der = encodedKeyOf(key, CLAZZ, __LINE__);
        decodeKey(keys_->publicKey, der->data(), der->size(), CLAZZ, __LINE__);
    }
    std::unique_ptr<CryptoPP::PK_Verifier> verifier;
    std::unique_ptr<CryptoPP::PK_MessageAccumulator> accumulator;
    makeAccumulated(
        [&] {
            // Built from the key just decoded, so decodeKey has to come first.
            verifier = std::make_unique<CryptoPP::ed25519Verifier>(keys_->publicKey);
            accumulator.reset(verifier->NewVerificationAccumulator());
        },
        accumulator, CLAZZ, __LINE__);
    _replaceVerifier(verifier.release());
    _replaceAccumulator(accumulator.release());
}

}  // namespace luzo::security::_filter::impl
