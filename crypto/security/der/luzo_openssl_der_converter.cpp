/*
 * Finds out which elliptic curve a DER-encoded certificate, private key or public key uses, with
 * OpenSSL doing the parsing. readKey() turns each of the three kinds into one EVP_PKEY,
 * getECurveName() maps that key to a curve name, and the two field tests decide from the name
 * alone. Unreadable data raises an exception, while a readable key without a supported curve gives
 * an empty name. No state is kept between calls, so each call parses the data again.
 */
#include "crypto/security/der/luzo_openssl_der_converter.h"

#include <openssl/core_names.h>
#include <openssl/ec.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/objects.h>
#include <openssl/params.h>
#include <openssl/x509.h>

#include <climits>
#include <cstring>
#include <memory>
#include <new>

#include "foundation/rt/exceptions.h"
#include "foundation/rt/text.h"

namespace luzo::security::_pki {

// The factory of the abstract class is defined here, which keeps OpenSSL out of the header its
// callers include.
LuzoDERConverter* LuzoDERConverter::createInstance() {
    try {
        return new openssl::LuzoOpenSSLDERConverter();
    } catch (const std::bad_alloc& e) {
        throw ::luzo::_rt::LuzoStdException(CLAZZ, __LINE__, e);
    }
}

namespace openssl {

using ::luzo::_rt::LuzoIllegalArgumentException;
using ::luzo::_rt::LuzoStdException;

namespace {

struct PkeyFree {
    void operator()(EVP_PKEY* p) const noexcept { EVP_PKEY_free(p); }
};
using Pkey = std::unique_ptr<EVP_PKEY, PkeyFree>;

// These are OpenSSL's short names, compared exactly. OpenSSL calls secp192r1 and secp256r1
// prime192v1 and prime256v1, hence those two spellings.
const char* const SUPPORTED_CURVES[] = {
    "prime192v1", "prime256v1", "secp112r1", "secp112r2", "secp128r1", "secp128r2", "secp160k1",
    "secp160r1",  "secp160r2",  "secp192k1", "secp224k1", "secp224r1", "secp256k1", "secp384r1",
    "secp521r1",  "sect113r1",  "sect113r2", "sect131r1", "sect131r2", "sect163k1", "sect163r1",
    "sect163r2",  "sect193r1",  "sect193r2", "sect233k1", "sect233r1", "sect239k1", "sect283k1",
    "sect283r1",  "sect409k1",  "sect409r1", "sect571k1", "sect571r1",
};

// Returns the name only if the curve is in the table; a curve OpenSSL knows but the table lacks,
// such as brainpoolP256r1, gives an empty string.
std::string supportedName(int nid) {
    if (nid == NID_undef) {
        return std::string();
    }
    const char* sn = OBJ_nid2sn(nid);
    if (sn == nullptr) {
        return std::string();
    }
    for (const char* curve : SUPPORTED_CURVES) {
        if (std::strcmp(curve, sn) == 0) {
            return curve;
        }
    }
    return std::string();
}

// The named curve that explicit parameters describe, if any.
int nidOfExplicitParameters(EVP_PKEY* key) {
    OSSL_PARAM* params = nullptr;
    if (EVP_PKEY_todata(key, EVP_PKEY_KEY_PARAMETERS, &params) != 1) {
        return NID_undef;
    }
    EC_GROUP* group = EC_GROUP_new_from_params(params, nullptr, nullptr);
    OSSL_PARAM_free(params);
    if (group == nullptr) {
        return NID_undef;
    }
    int nid = EC_GROUP_get_curve_name(group);
    if (nid == NID_undef) {
        // A group built from bare numbers may carry no name, so its parameters are compared with
        // the built-in curves. This call can return -1 on error, which the final test turns into
        // NID_undef.
        nid = EC_GROUP_check_named_curve(group, 0, nullptr);
    }
    EC_GROUP_free(group);
    return nid > 0 ? nid : NID_undef;
}

Pkey readKey(int kind, const void* der, size_t length, const char* clazz) {
    if (kind < LuzoDERConverter::DER_X509_CERTIFICATE || kind > LuzoDERConverter::DER_PUBLIC_KEY_INFO) {
        throw LuzoIllegalArgumentException(clazz, __LINE__, "Unknown type of encoded data as DER.");
    }
    // The d2i functions take a long, so a length above LONG_MAX would not survive the cast below.
    if (der == nullptr || length == 0 || length > static_cast<size_t>(LONG_MAX)) {
        throw LuzoStdException(clazz, __LINE__, "No DER data of the given type is found.");
    }
    const unsigned char* start = static_cast<const unsigned char*>(der);
    // The d2i calls move p past what they read; start stays behind so that the consumed length can
    // be checked.
    const unsigned char* p = start;
    long len = static_cast<long>(length);
    Pkey key;
    if (kind == LuzoDERConverter::DER_X509_CERTIFICATE) {
        X509* certificate = d2i_X509(nullptr, &p, len);
        if (certificate != nullptr) {
            // X509_get_pubkey gives a reference of its own, so the certificate can be freed at
            // once.
            key.reset(X509_get_pubkey(certificate));
            X509_free(certificate);
        }
    } else if (kind == LuzoDERConverter::DER_PKCS8_PRIVATE_KEY_INFO) {
        PKCS8_PRIV_KEY_INFO* info = d2i_PKCS8_PRIV_KEY_INFO(nullptr, &p, len);
        if (info != nullptr) {
            key.reset(EVP_PKCS82PKEY(info));
            PKCS8_PRIV_KEY_INFO_free(info);
        }
    } else {
        key.reset(d2i_PUBKEY(nullptr, &p, len));
    }
    // Trailing bytes mean the buffer is not one object of the kind.
    if (!key || p != start + length) {
        ERR_clear_error();
        throw LuzoStdException(clazz, __LINE__, "The given data could not be read as DER of the given type.");
    }
    return key;
}

}  // namespace

std::string LuzoOpenSSLDERConverter::getECurveName(int kind, const void* der, size_t length) {
    Pkey key = readKey(kind, der, length, CLAZZ);
    // The signature and key agreement types of each curve share one name: Ed25519 and X25519 both
    // give "Curve25519". An RSA key, having no curve, ends in the default case.
    switch (EVP_PKEY_get_base_id(key.get())) {
        case EVP_PKEY_ED25519:
        case EVP_PKEY_X25519:
            return "Curve25519";
        case EVP_PKEY_ED448:
        case EVP_PKEY_X448:
            return "Curve448";
        case EVP_PKEY_EC:
            break;
        default:
            return std::string();
    }
    char group[80] = {0};
    size_t groupLength = 0;
    int nid = NID_undef;
    if (EVP_PKEY_get_group_name(key.get(), group, sizeof group, &groupLength) == 1 && groupLength > 0) {
        nid = OBJ_sn2nid(group);
        // OBJ_sn2nid knows short names only; OBJ_txt2nid also takes long names and dotted object
        // identifiers.
        if (nid == NID_undef) {
            nid = OBJ_txt2nid(group);
        }
    } else {
        nid = nidOfExplicitParameters(key.get());
    }
    // Failed lookups above may leave entries in the thread's error queue even though they are a
    // normal outcome here, so later OpenSSL callers must not find them.
    ERR_clear_error();
    return supportedName(nid);
}

// The two prime names are listed because they lack the "secp" prefix. An empty name matches
// nothing, so a key without a supported curve gives false here and in the binary test.
bool LuzoOpenSSLDERConverter::hasECOverPrimeField(int kind, const void* der, size_t length) {
    std::string name = getECurveName(kind, der, length);
    return ::luzo::_rt::tcsncasecmp(name.c_str(), "secp", 4) == 0 ||
           ::luzo::_rt::tcscasecmp(name.c_str(), "prime192v1") == 0 ||
           ::luzo::_rt::tcscasecmp(name.c_str(), "prime256v1") == 0;
}

bool LuzoOpenSSLDERConverter::hasECOverBinaryField(int kind, const void* der, size_t length) {
    std::string name = getECurveName(kind, der, length);
    return name.compare(0, 4, "sect") == 0;
}

}  // namespace openssl
}  // namespace luzo::security::_pki
