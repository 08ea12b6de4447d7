/*
 * Feeds message data to a Crypto++ accumulator, signs or verifies it with the signer or verifier
 * that a subclass has installed, and maps algorithm names to such subclasses. A subclass installs
 * its key object and a fresh accumulator through the _replace methods; update then feeds data, and
 * sign or verify ends the round. Both give the accumulator away, so a fresh one must be installed
 * before more data can be fed. Library errors caught in these steps leave as the project's own
 * exceptions.
 */
#include "crypto/security/filter/luzo_signature_filter.h"

#include <crypto++/cryptlib.h>
#include <crypto++/osrng.h>

#include <new>

#include "crypto/filter/luzo_filter_utility.h"
#include "crypto/security/filter/impl/luzo_ecdsa_filter.h"
#include "crypto/security/filter/impl/luzo_ed25519_filter.h"
#include "crypto/security/filter/impl/luzo_rsa_signature_filter.h"
#include "crypto/security/luzo_message_digest.h"
#include "crypto/security/security_exceptions.h"
#include "foundation/rt/exceptions.h"
#include "foundation/rt/text.h"

namespace luzo::security::_filter {

using ::luzo::_rt::LuzoIllegalStateException;
using ::luzo::_rt::LuzoStdException;
using ::luzo::crypto::_filter::impl::LuzoFilterUtility;

namespace {

constexpr const char* NO_ACCUMULATOR = "No message accumulator (any object for making digest) is loaded.";

CryptoPP::RandomNumberGenerator& signingRandomPool() {
    // Seeded with 32 bytes from the operating system's secure source at a thread's first use.
    thread_local CryptoPP::AutoSeededRandomPool _prng(false, 32);
    return _prng;
}

// Sorts library errors: a failed integrity check or malformed data concerns the signature and
// becomes LuzoSignatureException, anything else becomes LuzoStdException. As it never returns, the
// catch blocks of sign and verify need no return value after it.
[[noreturn]] void raise(const char* clazz, int32_t line, const CryptoPP::Exception& e) {
    if (e.GetErrorType() == CryptoPP::Exception::DATA_INTEGRITY_CHECK_FAILED ||
        e.GetErrorType() == CryptoPP::Exception::INVALID_DATA_FORMAT) {
        throw LuzoSignatureException(clazz, line, LuzoFilterUtility::toExceptionMessage(e));
    }
    throw LuzoStdException(clazz, line, LuzoFilterUtility::toExceptionMessage(e));
}

}  // namespace

LuzoSignatureFilter::LuzoSignatureFilter() = default;

// Defined here because the header only forward-declares the library classes, and unique_ptr needs
// the complete types to delete them.
LuzoSignatureFilter::~LuzoSignatureFilter() {
    accumulator_.reset();
    verifier_.reset();
    signer_.reset();
}

void LuzoSignatureFilter::_replaceSigner(CryptoPP::PK_Signer* signer) noexcept { signer_.reset(signer); }

void LuzoSignatureFilter::_replaceVerifier(CryptoPP::PK_Verifier* verifier) noexcept { verifier_.reset(verifier); }

// The pointer must not be the one already held: reset would delete it and keep the dangling
// address. Null just drops the current accumulator, after which _checkAccumulator raises.
void LuzoSignatureFilter::_replaceAccumulator(CryptoPP::PK_MessageAccumulator* accumulator) noexcept {
    accumulator_.reset(accumulator);
}

void LuzoSignatureFilter::_checkAccumulator() const {
    if (!accumulator_) {
        throw LuzoIllegalStateException(clazz_, __LINE__, NO_ACCUMULATOR);
    }
}

void LuzoSignatureFilter::update(const void* data, size_t length) {
    _checkAccumulator();
    // Comes after the accumulator check, so an empty update without an accumulator still raises,
    // while null data with length 0 is accepted.
    if (length == 0) {
        return;
    }
    try {
        accumulator_->Update(static_cast<const CryptoPP::byte*>(data), length);
    } catch (const CryptoPP::Exception& e) {
        raise(clazz_, __LINE__, e);
    } catch (const std::bad_alloc& e) {
        throw LuzoStdException(clazz_, __LINE__, e);
    }
}

size_t LuzoSignatureFilter::sign(void* buffer, size_t size) {
    CryptoPP::RandomNumberGenerator& prng = signingRandomPool();
    _checkAccumulator();
    if (!signer_) {
        throw LuzoIllegalStateException(clazz_, __LINE__);
    }
    // Tested before the accumulator is released, so the caller can retry with a larger buffer:
    // with a longest signature of 256 bytes, a size of 255 raises and 256 goes on.
    if (buffer == nullptr || size < signer_->MaxSignatureLength()) {
        throw LuzoSignatureException(clazz_, __LINE__, "Insufficient length signature buffer.");
    }
    try {
        // The signer takes the accumulator over and deletes it, also when it fails.
        return signer_->Sign(prng, accumulator_.release(), static_cast<CryptoPP::byte*>(buffer));
    } catch (const CryptoPP::Exception& e) {
        raise(clazz_, __LINE__, e);
    } catch (const std::bad_alloc& e) {
        throw LuzoStdException(clazz_, __LINE__, e);
    }
}

bool LuzoSignatureFilter::verify(const void* signature, size_t length) {
    _checkAccumulator();
    if (!verifier_) {
        throw LuzoIllegalStateException(clazz_, __LINE__);
    }
    // Taken out of the member before the signature is looked at, so a wrong length or a library
    // error also ends the round. The local pointer deletes the accumulator if anything throws
    // before Verify takes it over.
    std::unique_ptr<CryptoPP::PK_MessageAccumulator> accumulator(std::move(accumulator_));
    try {
        size_t expected = verifier_->SignatureLength();
        // With an expected length of 64, a length of 65 is refused for every scheme, and 63 passes
        // only where shortSignatureAccepted_ is set. The exception thrown here is caught below and
        // leaves as LuzoSignatureException through raise.
        if (signature == nullptr || length > expected || (length < expected && !shortSignatureAccepted_)) {
            throw CryptoPP::InvalidDataFormat("The length of the given signature is not valid.");
        }
        verifier_->InputSignature(*accumulator, static_cast<const CryptoPP::byte*>(signature), length);
        return verifier_->Verify(accumulator.release());
    } catch (const CryptoPP::Exception& e) {
        raise(clazz_, __LINE__, e);
    } catch (const std::bad_alloc& e) {
        throw LuzoStdException(clazz_, __LINE__, e);
    }
}

LuzoSignatureFilter* LuzoSignatureFilterFactory::createInstance(const std::string& name) {
    auto is = [&name](const char* candidate) { return ::luzo::_rt::tcscasecmp(name.c_str(), candidate) == 0; };
    struct EcdsaName {
        const char* algorithm;
        const std::string* digest;
    };
    const EcdsaName ecdsaNames[] = {
        {"SHA1withECDSA", &LuzoMessageDigest::SHA_1},       {"SHA224withECDSA", &LuzoMessageDigest::SHA_224},
        {"SHA256withECDSA", &LuzoMessageDigest::SHA_256},   {"SHA384withECDSA", &LuzoMessageDigest::SHA_384},
        {"SHA512withECDSA", &LuzoMessageDigest::SHA_512},   {"SHA3-224withECDSA", &LuzoMessageDigest::SHA3_224},
        {"SHA3-256withECDSA", &LuzoMessageDigest::SHA3_256}, {"SHA3-384withECDSA", &LuzoMessageDigest::SHA3_384},
        {"SHA3-512withECDSA", &LuzoMessageDigest::SHA3_512},
    };
    try {
        if (is("SHA1WithRSA")) {
            return new impl::LuzoRSA_PKCS1_SHA1Filter();
        }
        if (is("SHA256WithRSA")) {
            return new impl::LuzoRSA_PKCS1_SHA256Filter();
        }
        if (is("SHA512WithRSA")) {
            return new impl::LuzoRSA_PKCS1_SHA512Filter();
        }
        if (is("EdDSA") || is("Ed25519")) {
            return new impl::LuzoEd25519Filter();
        }
        // Ed448 goes straight to the exception at the end, where a name that matches no table
        // entry ends up too.
        if (!is("Ed448")) {
            for (const EcdsaName& entry : ecdsaNames) {
                if (is(entry.algorithm)) {
                    return new impl::LuzoECDSAFilter(*entry.digest);
                }
            }
        }
    } catch (const std::bad_alloc& e) {
        throw LuzoStdException(CLAZZ, __LINE__, e);
    }
    throw LuzoNoSuchAlgorithmException(CLAZZ, __LINE__, "The given algorithm is not supported.");
}

}  // namespace luzo::security::_filter
