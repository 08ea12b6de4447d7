/*
 * Prepares ECDSA signing and verification for the signature filter base class. An init call checks
 * the key's algorithm name, asks the DER converter whether the curve is over a prime or a binary
 * field, and looks up the digest name. Those two answers index a table of functions, since
 * Crypto++ fixes field and hash as template arguments while here they are known only at run time.
 * The chosen function decodes the key into a signer or verifier, an accumulator is made from that,
 * and both are handed to the base class.
 */
#include "crypto/security/filter/impl/luzo_ecdsa_filter.h"

#include <crypto++/ec2n.h>
#include <crypto++/eccrypto.h>
#include <crypto++/ecp.h>
#include <crypto++/sha.h>
#include <crypto++/sha3.h>

#include "crypto/security/cert/luzo_certificate.h"
#include "crypto/security/der/luzo_der_converter.h"
#include "crypto/security/filter/impl/luzo_signature_filter_support.h"
#include "crypto/security/key/luzo_key_algorithm.h"
#include "crypto/security/luzo_message_digest.h"
#include "foundation/rt/text.h"

namespace luzo::security::_filter::impl {

using ::luzo::_rt::LuzoStdException;
using ::luzo::crypto::_filter::impl::LuzoFilterUtility;
using ::luzo::security::_pki::LuzoDERConverter;
using ::luzo::security::key::LuzoKeyAlgorithm;

namespace {

constexpr const char* NOT_EC = "The algorithm of the given key is not 'EC'.";
// Template argument for familyRandomPool. 0xEC is 236, which differs from the 1, 256, 512 and
// 25519 that the RSA and Ed25519 filters pass.
constexpr int ECDSA_FAMILY = 0xEC;

// Decodes the private key and returns a new signer that the caller owns. The signer copies the
// key, so the local one may go out of scope. Crypto++ errors and failed allocation while building
// it are turned into LuzoStdException.
template <class Field, class Hash>
CryptoPP::PK_Signer* signerOf(const uint8_t* der, size_t length) {
    typename CryptoPP::ECDSA<Field, Hash>::PrivateKey key;
    decodeKey(key, der, length, LuzoECDSAFilter::CLAZZ, __LINE__);
    try {
        return new typename CryptoPP::ECDSA<Field, Hash>::Signer(key);
    } catch (const CryptoPP::Exception& e) {
        throw LuzoStdException(LuzoECDSAFilter::CLAZZ, __LINE__, LuzoFilterUtility::toExceptionMessage(e));
    } catch (const std::bad_alloc& e) {
        throw LuzoStdException(LuzoECDSAFilter::CLAZZ, __LINE__, e);
    }
}

// Counterpart of signerOf for a public key; the caller owns the verifier, and errors are
// translated in the same way.
template <class Field, class Hash>
CryptoPP::PK_Verifier* verifierOf(const uint8_t* der, size_t length) {
    typename CryptoPP::ECDSA<Field, Hash>::PublicKey key;
    decodeKey(key, der, length, LuzoECDSAFilter::CLAZZ, __LINE__);
    try {
        return new typename CryptoPP::ECDSA<Field, Hash>::Verifier(key);
    } catch (const CryptoPP::Exception& e) {
        throw LuzoStdException(LuzoECDSAFilter::CLAZZ, __LINE__, LuzoFilterUtility::toExceptionMessage(e));
    } catch (const std::bad_alloc& e) {
        throw LuzoStdException(LuzoECDSAFilter::CLAZZ, __LINE__, e);
    }
}

// The order must match LUZO_ECDSA_DIGESTS, because an index found here selects a row of the tables
// built from that macro. SHA_256 is at index 2, as X(SHA256) is third in the macro. Pointers are
// kept instead of copies, so start-up does not depend on the strings being constructed first.
const std::string* const DIGEST_NAMES[] = {
    &LuzoMessageDigest::SHA_1,    &LuzoMessageDigest::SHA_224,  &LuzoMessageDigest::SHA_256,
    &LuzoMessageDigest::SHA_384,  &LuzoMessageDigest::SHA_512,  &LuzoMessageDigest::SHA3_224,
    &LuzoMessageDigest::SHA3_256, &LuzoMessageDigest::SHA3_384, &LuzoMessageDigest::SHA3_512,
};

}  // namespace

// Defines the four static members the header declares for a digest: sign and verify, each for ECP
// and EC2N. With nine digests that makes 36 functions, so a digest added to the list gets its
// functions without further code here.
#define LUZO_ECDSA_DEFINE_INITIALISERS(D)                                                           \
    CryptoPP::PK_Signer* LuzoECDSAFilter::_initSign_ECP_##D(const uint8_t* der, size_t length) {     \
        return signerOf<CryptoPP::ECP, CryptoPP::D>(der, length);                                    \
    }                                                                                                \
    CryptoPP::PK_Signer* LuzoECDSAFilter::_initSign_EC2N_##D(const uint8_t* der, size_t length) {    \
        return signerOf<CryptoPP::EC2N, CryptoPP::D>(der, length);                                   \
    }                                                                                                \
    CryptoPP::PK_Verifier* LuzoECDSAFilter::_initVerify_ECP_##D(const uint8_t* der, size_t length) { \
        return verifierOf<CryptoPP::ECP, CryptoPP::D>(der, length);                                  \
    }                                                                                                \
    CryptoPP::PK_Verifier* LuzoECDSAFilter::_initVerify_EC2N_##D(const uint8_t* der, size_t length) { \
        return verifierOf<CryptoPP::EC2N, CryptoPP::D>(der, length);                                 \
    }
LUZO_ECDSA_DIGESTS(LUZO_ECDSA_DEFINE_INITIALISERS)
#undef LUZO_ECDSA_DEFINE_INITIALISERS

LuzoECDSAFilter::LuzoECDSAFilter(const std::string& digestName) : digestName_(digestName) { clazz_ = CLAZZ; }

// The accumulator was made by the signer or verifier, so it is dropped before them.
LuzoECDSAFilter::~LuzoECDSAFilter() {
    _replaceAccumulator(nullptr);
    _replaceSigner(nullptr);
    _replaceVerifier(nullptr);
}

// Returns the digest's row, 0 to 8. The constructor stores the name unchecked, so an unknown one
// shows up only here, as a LuzoStdException out of initSign or initVerify.
int LuzoECDSAFilter::_digestIndex() const {
    for (int i = 0; i < static_cast<int>(sizeof DIGEST_NAMES / sizeof DIGEST_NAMES[0]); ++i) {
        if (::luzo::_rt::tcscasecmp(digestName_.c_str(), DIGEST_NAMES[i]->c_str()) == 0) {
            return i;
        }
    }
    throw LuzoStdException(CLAZZ, __LINE__);
}

// Only the algorithm name is checked here; whether the curve is supported is found out in
// _initSign from the encoded key.
void LuzoECDSAFilter::initSign(const ::luzo::security::key::LuzoPrivateKey& key) {
    if (!LuzoKeyAlgorithm::isEC(key.getAlgorithm())) {
        throw LuzoInvalidKeyException(CLAZZ, __LINE__, NOT_EC);
    }
    _initSign(key);
}

void LuzoECDSAFilter::_initSign(const ::luzo::security::key::LuzoPrivateKey& key) {
    using Init = CryptoPP::PK_Signer* (*)(const uint8_t*, size_t);
// Makes one row per digest with the prime-field function in column 0 and the binary-field one in
// column 1. The field variable below relies on that order.
#define LUZO_ECDSA_SIGN_ENTRY(D) {&_initSign_ECP_##D, &_initSign_EC2N_##D},
    static const Init initialisers[][2] = {LUZO_ECDSA_DIGESTS(LUZO_ECDSA_SIGN_ENTRY)};
#undef LUZO_ECDSA_SIGN_ENTRY
    CryptoPP::RandomNumberGenerator& prng = familyRandomPool<ECDSA_FAMILY>();
    auto der = encodedKeyOf(key, CLAZZ, __LINE__);
    std::unique_ptr<LuzoDERConverter> converter(LuzoDERConverter::createInstance());
    int field = 0;
    // The converter itself throws LuzoStdException if the bytes do not read as PKCS #8, so a false
    // answer means a readable key on some other curve.
    if (converter->hasECOverPrimeField(LuzoDERConverter::DER_PKCS8_PRIVATE_KEY_INFO, der->data(), der->size())) {
        field = 0;
    } else if (converter->hasECOverBinaryField(LuzoDERConverter::DER_PKCS8_PRIVATE_KEY_INFO, der->data(),
                                               der->size())) {
        field = 1;
    } else {
        throw LuzoStdException(CLAZZ, __LINE__);
    }
    int digest = _digestIndex();
    // For SHA-256 on prime256v1, digest is 2 and field is 0, which calls _initSign_ECP_SHA256. The
    // result is owned here at once, so a later exception does not leak it.
    std::unique_ptr<CryptoPP::PK_Signer> signer(initialisers[digest][field](der->data(), der->size()));
    std::unique_ptr<CryptoPP::PK_MessageAccumulator> accumulator;
    makeAccumulated(
        [&] {
            accumulator.reset(signer->NewSignatureAccumulator(prng));
        },
        accumulator, CLAZZ, __LINE__);
    // The base class gets the new objects only after all the steps above have succeeded, so a key
    // refused earlier leaves the previous signer in place. release() gives up ownership to it.
    _replaceSigner(signer.release());
    _replaceAccumulator(accumulator.release());
}

// Only the public key is taken from the certificate; its dates and issuer are not looked at here.
void LuzoECDSAFilter::initVerify(const ::luzo::security::cert::LuzoCertificate& certificate) {
    initVerify(certificate.getPublicKey());
}

void LuzoECDSAFilter::initVerify(const ::luzo::security::key::LuzoPublicKey& key) {
    if (!LuzoKeyAlgorithm::isEC(key.getAlgorithm())) {
        throw LuzoInvalidKeyException(CLAZZ, __LINE__, NOT_EC);
    }
    _initVerify(key);
}

void LuzoECDSAFilter::_initVerify(const ::luzo::security::key::LuzoPublicKey& key) {
    using Init = CryptoPP::PK_Verifier* (*)(const uint8_t*, size_t);
// Same column order as in the signing table: prime field, then binary field.
#define LUZO_ECDSA_VERIFY_ENTRY(D) {&_initVerify_ECP_##D, &_initVerify_EC2N_##D},
    static const Init initialisers[][2] = {LUZO_ECDSA_DIGESTS(LUZO_ECDSA_VERIFY_ENTRY)};
#undef LUZO_ECDSA_VERIFY_ENTRY
    auto der = encodedKeyOf(key, CLAZZ, __LINE__);
    std::unique_ptr<LuzoDERConverter> converter(LuzoDERConverter::createInstance());
    int field = 0;
    // The key is read as a SubjectPublicKeyInfo here, not as PKCS #8, so the kind passed must
    // differ from the one in _initSign.
    if (converter->hasECOverPrimeField(LuzoDERConverter::DER_PUBLIC_KEY_INFO, der->data(), der->size())) {
        field = 0;
    } else if (converter->hasECOverBinaryField(LuzoDERConverter::DER_PUBLIC_KEY_INFO, der->data(), der->size())) {
        field = 1;
    } else {
        // Reached by an EC key on a curve the converter does not name, such as brainpoolP256r1,
        // for which both queries are false.
        throw LuzoStdException(CLAZZ, __LINE__);
    }
    int digest = _digestIndex();
    std::unique_ptr<CryptoPP::PK_Verifier> verifier(initialisers[digest][field](der->data(), der->size()));
    std::unique_ptr<CryptoPP::PK_MessageAccumulator> accumulator;
    makeAccumulated(
        [&] {
            // Verification needs no randomness, so unlike signing no pool is fetched.
            accumulator.reset(verifier->NewVerificationAccumulator());
        },
        accumulator, CLAZZ, __LINE__);
    // As in _initSign, ownership moves only once the verifier and its accumulator both exist.
    _replaceVerifier(verifier.release());
    _replaceAccumulator(accumulator.release());
}

}  // namespace luzo::security::_filter::impl
