/*
 * Prepares RSA PKCS #1 v1.5 signing and verification for the signature filter base class, with the
 * digest fixed when the filter is constructed. An init call checks the algorithm name, decodes the
 * DER into keys_, and switches on digest_ to reach the template for that hash. The signer or
 * verifier and its accumulator are built in local pointers and handed to the base class together.
 */
#include "crypto/security/filter/impl/luzo_rsa_signature_filter.h"

#include <crypto++/pssr.h>
#include <crypto++/rsa.h>
#include <crypto++/sha.h>

#include "crypto/security/cert/luzo_certificate.h"
#include "crypto/security/filter/impl/luzo_signature_filter_support.h"
#include "crypto/security/key/luzo_key_algorithm.h"

namespace luzo::security::_filter::impl {

using ::luzo::_rt::LuzoStdException;
using ::luzo::security::key::LuzoKeyAlgorithm;
using ::luzo::crypto::_filter::impl::LuzoFilterUtility;

// Holds the raw RSA functions without padding or hash, so one pair of types serves all three
// digests.
struct LuzoRSA_PKCS1Filter::Keys {
    CryptoPP::InvertibleRSAFunction privateKey;
    CryptoPP::RSAFunction publicKey;
};

namespace {

// Binds the PKCS #1 v1.5 padding to a hash, giving the signer and verifier types the helpers below
// create.
template <class Hash>
struct Scheme {
    using Signer = typename CryptoPP::RSASS<CryptoPP::PKCS1v15, Hash>::Signer;
    using Verifier = typename CryptoPP::RSASS<CryptoPP::PKCS1v15, Hash>::Verifier;
};

// Fills both pointers, signer first, because the accumulator comes from it. The results go through
// references so that the caller still owns the signer if making the accumulator throws.
template <class Hash>
void makeSigner(const CryptoPP::InvertibleRSAFunction& key, CryptoPP::RandomNumberGenerator& prng,
                std::unique_ptr<CryptoPP::PK_Signer>& signer, std::unique_ptr<CryptoPP::PK_MessageAccumulator>& acc) {
    signer = std::make_unique<typename Scheme<Hash>::Signer>(key);
    acc.reset(signer->NewSignatureAccumulator(prng));
}

// Same order as makeSigner, but without a generator, as verification uses no randomness.
template <class Hash>
void makeVerifier(const CryptoPP::RSAFunction& key, std::unique_ptr<CryptoPP::PK_Verifier>& verifier,
                  std::unique_ptr<CryptoPP::PK_MessageAccumulator>& acc) {
    verifier = std::make_unique<typename Scheme<Hash>::Verifier>(key);
    acc.reset(verifier->NewVerificationAccumulator());
}

}  // namespace

LuzoRSA_PKCS1Filter::LuzoRSA_PKCS1Filter(const char* clazz, Digest digest) : digest_(digest) {
    clazz_ = clazz;
    // A base-class flag that this filter sets, while the ECDSA and Ed25519 filters leave it alone.
    shortSignatureAccepted_ = true;
    try {
        keys_ = std::make_unique<Keys>();
    } catch (const std::bad_alloc& e) {
        throw LuzoStdException(clazz_, __LINE__, e);
    }
}

// Drops the accumulator before the signer and verifier it came from, and stands here because keys_
// needs the complete Keys to be destroyed.
LuzoRSA_PKCS1Filter::~LuzoRSA_PKCS1Filter() {
    _replaceAccumulator(nullptr);
    _replaceSigner(nullptr);
    _replaceVerifier(nullptr);
}

void LuzoRSA_PKCS1Filter::initSign(const ::luzo::security::key::LuzoPrivateKey& key) {
    // The pool number is a template argument and must be a constant, hence three separate calls
    // instead of one taking digest_. SHA-1 gets pool 1, SHA-256 pool 256, and anything else pool
    // 512.
    CryptoPP::RandomNumberGenerator& prng = digest_ == Digest::SHA1     ? familyRandomPool<1>()
                                            : digest_ == Digest::SHA256 ? familyRandomPool<256>()
                                                                        : familyRandomPool<512>();
    if (!LuzoKeyAlgorithm::isRSA(key.getAlgorithm())) {
        throw LuzoInvalidKeyException(clazz_, __LINE__, "The algorithm of the given key is not RSA.");
    }
    {
        // der lives only for this block, so the encoded private key is gone before the signer is
        // built.
        auto der = encodedKeyOf(key, clazz_, __LINE__);
        decodeKey(keys_->privateKey, der->data(), der->size(), clazz_, __LINE__);
    }
    std::unique_ptr<CryptoPP::PK_Signer> signer;
    std::unique_ptr<CryptoPP::PK_MessageAccumulator> accumulator;
    makeAccumulated(
        [&] {
            // Turns the run-time digest into a template argument. There is no default, so a new
            // Digest value needs a case here and in initVerify; without one the pointers would
            // stay null.
            switch (digest_) {
                case Digest::SHA1:
                    makeSigner<CryptoPP::SHA1>(keys_->privateKey, prng, signer, accumulator);
                    break;
                case Digest::SHA256:
                    makeSigner<CryptoPP::SHA256>(keys_->privateKey, prng, signer, accumulator);
                    break;
                case Digest::SHA512:
                    makeSigner<CryptoPP::SHA512>(keys_->privateKey, prng, signer, accumulator);
                    break;
            }
        },
        accumulator, clazz_, __LINE__);
    // Nothing in the base class is replaced until decoding and building have succeeded, so a
    // refused key leaves the earlier signer there.
    _replaceSigner(signer.release());
    _replaceAccumulator(accumulator.release());
}

// Uses the certificate only as a carrier of the public key.
void LuzoRSA_PKCS1Filter::initVerify(const ::luzo::security::cert::LuzoCertificate& certificate) {
    initVerify(certificate.getPublicKey());
}

void LuzoRSA_PKCS1Filter::initVerify(const ::luzo::security::key::LuzoPublicKey& key) {
    if (!LuzoKeyAlgorithm::isRSA(key.getAlgorithm())) {
        throw LuzoInvalidKeyException(clazz_, __LINE__, "The algorithm of the given key is not RSA.");
    }
    {
        auto der = encodedKeyOf(key, clazz_, __LINE__);
        // Decodes into the public member, leaving the private key of an earlier initSign as it
        // was.
        decodeKey(keys_->publicKey, der->data(), der->size(), clazz_, __LINE__);
    }
    std::unique_ptr<CryptoPP::PK_Verifier> verifier;
    std::unique_ptr<CryptoPP::PK_MessageAccumulator> accumulator;
    makeAccumulated(
        [&] {
            switch (digest_) {
                case Digest::SHA1:
                    makeVerifier<CryptoPP::SHA1>(keys_->publicKey, verifier, accumulator);
                    break;
                case Digest::SHA256:
                    makeVerifier<CryptoPP::SHA256>(keys_->publicKey, verifier, accumulator);
                    break;
                case Digest::SHA512:
                    makeVerifier<CryptoPP::SHA512>(keys_->publicKey, verifier, accumulator);
                    break;
            }
        },
        accumulator, clazz_, __LINE__);
    // Ownership of both objects passes to the base class here.
    _replaceVerifier(verifier.release());
    _replaceAccumulator(accumulator.release());
}

}  // namespace luzo::security::_filter::impl
