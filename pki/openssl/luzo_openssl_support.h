#pragma once

#include <openssl/asn1.h>
#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/evp.h>
#include <openssl/pkcs7.h>
#include <openssl/x509.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "crypto/security/key/luzo_key.h"
#include "crypto/security/security_exceptions.h"
#include "foundation/rt/exceptions.h"
#include "foundation/rt/luzo_big_integer.h"

// Small helpers shared by the OpenSSL-backed certificate classes.
namespace luzo::security::_pki::openssl::_support {

template <class T, void (*Free)(T*)>
struct OpenSSLFree {
    void operator()(T* p) const noexcept { Free(p); }
};

inline void bioFree(BIO* b) { BIO_free(b); }
inline void asn1StringFree(ASN1_STRING* s) { ASN1_STRING_free(s); }
inline void crypto_free(unsigned char* p) { OPENSSL_free(p); }

using X509Ptr = std::unique_ptr<X509, OpenSSLFree<X509, X509_free>>;
using X509CrlPtr = std::unique_ptr<X509_CRL, OpenSSLFree<X509_CRL, X509_CRL_free>>;
using X509NamePtr = std::unique_ptr<X509_NAME, OpenSSLFree<X509_NAME, X509_NAME_free>>;
using EvpPkeyPtr = std::unique_ptr<EVP_PKEY, OpenSSLFree<EVP_PKEY, EVP_PKEY_free>>;
using BioPtr = std::unique_ptr<BIO, OpenSSLFree<BIO, bioFree>>;
using Pkcs7Ptr = std::unique_ptr<PKCS7, OpenSSLFree<PKCS7, PKCS7_free>>;
using Asn1IntegerPtr = std::unique_ptr<ASN1_INTEGER, OpenSSLFree<ASN1_INTEGER, ASN1_INTEGER_free>>;
using Asn1TypePtr = std::unique_ptr<ASN1_TYPE, OpenSSLFree<ASN1_TYPE, ASN1_TYPE_free>>;
using BignumPtr = std::unique_ptr<BIGNUM, OpenSSLFree<BIGNUM, BN_free>>;
using OpenSSLBytes = std::unique_ptr<unsigned char, OpenSSLFree<unsigned char, crypto_free>>;

// Empties OpenSSL's error queue of this thread into one exception whose message begins with
// what; it serves as the cause of the exception the caller raises.
::luzo::security::LuzoGeneralSecurityException drainErrors(const char* clazz, int32_t line, const char* what);

// The byte-output rule: copies length bytes and returns length; a null or short buffer
// raises LuzoInsufficientBufferException carrying length (with message when given).
size_t copyOut(const char* clazz, int32_t line, const void* data, size_t length, void* buffer, size_t capacity,
               const char* message = nullptr);

// The DER that an i2d call (given as a callable over its output pointer) writes, in a
// vector; an encoder failure raises LuzoStdException naming clazz.
template <class Encoder>
std::vector<unsigned char> encode(const char* clazz, int32_t line, Encoder&& i2d) {
    unsigned char* out = nullptr;
    int length = i2d(&out);
    if (length <= 0 || out == nullptr) {
        OPENSSL_free(out);
        throw drainErrors(clazz, line, "The DER encoding cannot be made.");
    }
    OpenSSLBytes owned(out);
    return std::vector<unsigned char>(out, out + length);
}

// Raises Failure with message for DER bytes that did not decode, OpenSSL's failure (what)
// as its cause.
template <class Failure>
[[noreturn]] void throwUndecodable(const char* clazz, int32_t line, const char* what, const char* message) {
    ::luzo::security::LuzoGeneralSecurityException cause = drainErrors(clazz, line, what);
    throw Failure(clazz, line, message, &cause);
}

// The wrapper that make builds over the decoded object owned. A null object raises
// LuzoNullPointerException and a failed allocation LuzoStdException; a Failure passes as it
// is, and any other security or argument failure becomes Failure with message unreadable.
template <class Failure, class Owned, class Make>
auto adoptDecoded(const char* clazz, int32_t line, Owned owned, const char* unreadable, Make&& make)
    -> decltype(make(std::move(owned))) {
    if (!owned) {
        throw ::luzo::_rt::LuzoNullPointerException(clazz, line);
    }
    try {
        return make(std::move(owned));
    } catch (const std::bad_alloc& e) {
        throw ::luzo::_rt::LuzoStdException(clazz, line, e);
    } catch (const Failure&) {
        throw;
    } catch (const ::luzo::security::LuzoGeneralSecurityException& e) {
        throw Failure(clazz, line, unreadable, &e);
    } catch (const ::luzo::_rt::LuzoIllegalArgumentException& e) {
        throw Failure(clazz, line, unreadable, &e);
    }
}

// The dotted text of an object identifier ("" for a null one).
std::string oidText(const ASN1_OBJECT* object);

// A serial number, its sign kept.
::luzo::_rt::LuzoBigInteger bigIntegerOf(const char* clazz, int32_t line, const ASN1_INTEGER* integer);
// The ASN1_INTEGER of a big integer, sign and magnitude, for OpenSSL's own lookups.
Asn1IntegerPtr asn1IntegerOf(const char* clazz, int32_t line, const ::luzo::_rt::LuzoBigInteger& number);

// The key as OpenSSL's EVP_PKEY: its encoded form must be an X.509 SubjectPublicKeyInfo,
// else LuzoInvalidKeyException.
EvpPkeyPtr pkeyOf(const char* clazz, int32_t line, const ::luzo::security::key::LuzoPublicKey& key);
// A public key of the landed key classes from OpenSSL's key, or null when the key factory
// does not handle its algorithm.
std::unique_ptr<::luzo::security::key::LuzoPublicKey> publicKeyOf(const char* clazz, int32_t line,
                                                                  EVP_PKEY* pkey);

// Whether the text, after leading white space, starts with the label's PEM header
// ("-----BEGIN " label "-----"); compareCase false ignores letter case.
bool startsWithPEMHeader(const void* data, size_t length, const char* label, bool ignoreCase);

// A read-only memory BIO over the bytes; lengths past INT_MAX raise LuzoIllegalArgumentException.
BioPtr memoryBio(const char* clazz, int32_t line, const void* data, size_t length);

// A time from a broken-down UTC time; LuzoIllegalArgumentException when it cannot be converted.
time_t timeOfUTC(const char* clazz, int32_t line, const tm* date);
// An ASN1_TIME into a broken-down UTC time; LuzoNullPointerException for a null out.
void tmOf(const char* clazz, int32_t line, const ASN1_TIME* time, tm* out);

}  // namespace luzo::security::_pki::openssl::_support
