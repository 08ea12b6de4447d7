/*
 * Decodes one X.509 certificate and answers queries about it. The constructor does the work that
 * can fail: it encodes the parsed object to DER, then reads extension flags, names, serial,
 * algorithm, extended usages and public key into members. Later queries read those members or
 * borrow from the parsed object, and byte results go through copyOut with its size-query rule.
 * Creation failures leave as LuzoCertificateException, because both createInstance forms end in
 * adoptDecoded. getTBSCertificate works on a second decoding, so the shared object is left
 * unchanged.
 */
#include "pki/openssl/luzo_openssl_x509_certificate.h"

#include <openssl/err.h>
#include <openssl/objects.h>
#include <openssl/x509v3.h>

#include <climits>
#include <ctime>
#include <new>

#include "foundation/rt/exceptions.h"
#include "foundation/rt/text.h"
#include "pki/cert/luzo_cert_exceptions.h"

namespace luzo::security::_pki::openssl {

using ::luzo::_rt::LuzoIllegalArgumentException;
using ::luzo::_rt::LuzoIllegalStateException;
using ::luzo::_rt::LuzoInsufficientBufferException;
using ::luzo::_rt::LuzoStdException;
using ::luzo::security::LuzoGeneralSecurityException;
using ::luzo::security::auth::x500::LuzoX500Principal;
using ::luzo::security::cert::LuzoCertificate;
using ::luzo::security::cert::LuzoCertificateException;
using ::luzo::security::cert::LuzoCertificateExpiredException;
using ::luzo::security::cert::LuzoCertificateNotYetValidException;
namespace support = _support;

namespace {

// The getEncoded test compares this text exactly.
constexpr const char* ENCODED_TOO_SHORT = "The given length is less than the length encoded.";

// Key usage bits in the order of the flags (digitalSignature first); decipherOnly is not one of them.
constexpr uint32_t KEY_USAGE_BITS[8] = {KU_DIGITAL_SIGNATURE, KU_NON_REPUDIATION, KU_KEY_ENCIPHERMENT,
                                        KU_DATA_ENCIPHERMENT, KU_KEY_AGREEMENT,   KU_KEY_CERT_SIGN,
                                        KU_CRL_SIGN,          KU_ENCIPHER_ONLY};

// Returns null on failure and leaves the reason in OpenSSL's error queue for the caller to drain.
// Null, empty or over-long input returns before OpenSSL is called, so the queue then gains no
// entry.
support::X509Ptr decode(const void* der, size_t length) {
    if (der == nullptr || length == 0 || length > static_cast<size_t>(LONG_MAX)) {
        return nullptr;
    }
    const unsigned char* start = static_cast<const unsigned char*>(der);
    const unsigned char* p = start;
    support::X509Ptr x509(d2i_X509(nullptr, &p, static_cast<long>(length)));
    // d2i_X509 stops after one certificate and moves p there. OpenSSL sees trailing bytes as no
    // failure, so an error is raised by hand to give the exception a cause: one extra byte reads
    // "1 bytes follow the certificate".
    if (x509 && p != start + length) {
        ERR_raise_data(ERR_LIB_ASN1, ASN1_R_TOO_LONG, "%zu bytes follow the certificate",
                       static_cast<size_t>(start + length - p));
        x509.reset();
    }
    return x509;
}

// Goes through DER because the principal class is built from an encoded name, not from an
// X509_NAME. A failure in the constructor's use of it reaches adoptDecoded.
std::unique_ptr<LuzoX500PrincipalImpl> principalOf(const X509_NAME* name) {
    std::vector<unsigned char> der = support::encode(LuzoOpenSSLX509Certificate::CLAZZ, __LINE__,
                                                     [name](unsigned char** out) { return i2d_X509_NAME(name, out); });
    return std::unique_ptr<LuzoX500PrincipalImpl>(LuzoX500PrincipalImpl::createInstance(der.data(), der.size()));
}

// Gets the encoding of a certificate of some other class through its public interface: the first
// call raises with the needed size, the second fills the buffer. If the first call does not raise,
// the result is empty.
std::vector<unsigned char> encodingOf(const LuzoCertificate& certificate) {
    size_t length = 0;
    try {
        certificate.getEncoded(nullptr, 0);
    } catch (const LuzoInsufficientBufferException& e) {
        length = static_cast<size_t>(e.getRequired());
    }
    std::vector<unsigned char> der(length);
    if (length > 0) {
        certificate.getEncoded(der.data(), der.size());
    }
    return der;
}

}  // namespace

LuzoOpenSSLX509Certificate* LuzoOpenSSLX509Certificate::createInstance(const void* der, size_t length) {
    support::X509Ptr x509 = decode(der, length);
    if (!x509) {
        // Must follow decode directly, since it drains the error queue into the cause; another
        // OpenSSL call in between could change what is reported.
        support::throwUndecodable<LuzoCertificateException>(CLAZZ, __LINE__, "d2i_X509 failed.",
                                                            "The given bytes are not a DER certificate.");
    }
    return createInstance(std::move(x509));
}

LuzoOpenSSLX509Certificate* LuzoOpenSSLX509Certificate::createInstance(support::X509Ptr x509) {
    // The constructor may throw midway. Ownership has moved into x509_ by then, so the certificate
    // is freed, and adoptDecoded turns security and argument failures into
    // LuzoCertificateException.
    return support::adoptDecoded<LuzoCertificateException>(
        CLAZZ, __LINE__, std::move(x509), "The certificate cannot be read.",
        [](support::X509Ptr owned) { return new LuzoOpenSSLX509Certificate(std::move(owned)); });
}

LuzoOpenSSLX509Certificate::LuzoOpenSSLX509Certificate(support::X509Ptr x509) : x509_(std::move(x509)) {
    X509* x = x509_.get();
    // der_ comes from the parsed object, not from the caller's input, so both createInstance forms
    // fill it alike. equals, createClone, getEncoded and getTBSCertificate depend on it.
    der_ = support::encode(CLAZZ, __LINE__, [x](unsigned char** out) { return i2d_X509(x, out); });
    // Caches OpenSSL's reading of the extensions once, before the object is shared.
    extensionFlags_ = X509_get_extension_flags(x);
    // X509_get_key_usage returns all bits set when the extension is absent. Testing the flag first
    // turns that into 0, so getKeyUsage reports no usage in that case.
    keyUsage_ = (extensionFlags_ & EXFLAG_KUSAGE) != 0 ? X509_get_key_usage(x) : 0;
    // -1 when the certificate states no path length; getBasicConstraints interprets it.
    pathLength_ = X509_get_pathlen(x);

    issuer_ = principalOf(X509_get_issuer_name(x));
    subject_ = principalOf(X509_get_subject_name(x));
    serial_ = support::bigIntegerOf(CLAZZ, __LINE__, X509_get0_serialNumber(x));

    const ASN1_BIT_STRING* signature = nullptr;
    const X509_ALGOR* algorithm = nullptr;
    X509_get0_signature(&signature, &algorithm, x);
    const ASN1_OBJECT* object = nullptr;
    X509_ALGOR_get0(&object, nullptr, nullptr, algorithm);
    // object is borrowed from the certificate, so only its text is kept.
    sigAlgOID_ = support::oidText(object);
    const char* longName = OBJ_nid2ln(X509_get_signature_nid(x));
    sigAlgName_ = longName != nullptr ? longName : sigAlgOID_;

    int critical = 0;
    // Without the extension this returns null and the list stays empty. Otherwise the result is a
    // new object that must be freed, which owned does even if push_back throws.
    auto* usages = static_cast<EXTENDED_KEY_USAGE*>(X509_get_ext_d2i(x, NID_ext_key_usage, &critical, nullptr));
    if (usages != nullptr) {
        std::unique_ptr<EXTENDED_KEY_USAGE, support::OpenSSLFree<EXTENDED_KEY_USAGE, EXTENDED_KEY_USAGE_free>> owned(
            usages);
        for (int i = 0; i < sk_ASN1_OBJECT_num(usages); ++i) {
            // Keeps the certificate's order and stores dotted text, for example
            // "1.3.6.1.5.5.7.3.1" for serverAuth.
            extendedKeyUsages_.push_back(support::oidText(sk_ASN1_OBJECT_value(usages, i)));
        }
    }

    // May leave publicKey_ null without failing the construction: a certificate whose key type is
    // not offered can still be read, and only getPublicKey refuses.
    publicKey_ = support::publicKeyOf(CLAZZ, __LINE__, X509_get0_pubkey(x));
    // Nothing that OpenSSL noted while reading is left for the next caller.
    ERR_clear_error();
}

LuzoOpenSSLX509Certificate::~LuzoOpenSSLX509Certificate() = default;

LuzoOpenSSLX509Certificate* LuzoOpenSSLX509Certificate::createClone() const {
    // Parses the bytes again, so the clone shares no OpenSSL object with this one and outlives it.
    // The caller owns the result.
    return createInstance(der_.data(), der_.size());
}

bool LuzoOpenSSLX509Certificate::equals(const LuzoCertificate& other) {
    if (&other == this) {
        return true;
    }
    // For the same class the stored bytes can be compared directly. Another class goes through
    // encodingOf, which costs two getEncoded calls.
    if (const auto* mine = dynamic_cast<const LuzoOpenSSLX509Certificate*>(&other)) {
        return mine->der_ == der_;
    }
    return encodingOf(other) == der_;
}

size_t LuzoOpenSSLX509Certificate::getEncoded(void* buffer, size_t capacity) const {
    return support::copyOut(CLAZZ, __LINE__, der_.data(), der_.size(), buffer, capacity, ENCODED_TOO_SHORT);
}

// The reference points into this object and is valid only as long as the certificate lives.
const ::luzo::security::key::LuzoPublicKey& LuzoOpenSSLX509Certificate::getPublicKey() const {
    if (!publicKey_) {
        throw LuzoIllegalStateException(CLAZZ, __LINE__, "The certificate holds no usable public key.");
    }
    return *publicKey_;
}

void LuzoOpenSSLX509Certificate::verify(const ::luzo::security::key::LuzoPublicKey& key) const {
    support::EvpPkeyPtr pkey = support::pkeyOf(CLAZZ, __LINE__, key);
    // X509_verify gives 1 for a good signature, 0 for a bad one and a negative value on error, so
    // comparing with 1 catches both failures. Only the signature is checked here, not the validity
    // period or the issuer's name. A key that pkeyOf cannot convert raises LuzoInvalidKeyException
    // before this point.
    if (X509_verify(x509_.get(), pkey.get()) != 1) {
        LuzoGeneralSecurityException cause = support::drainErrors(CLAZZ, __LINE__, "X509_verify failed.");
        throw LuzoCertificateException(CLAZZ, __LINE__, "Signature in certificate is invalid.", &cause);
    }
}

void LuzoOpenSSLX509Certificate::_checkValidity(time_t at) const {
    // X509_cmp_time is positive when the certificate's time is later than at, and negative when it
    // is earlier or equal. A moment equal to notBefore is therefore already valid.
    int before = X509_cmp_time(X509_get0_notBefore(x509_.get()), &at);
    int after = X509_cmp_time(X509_get0_notAfter(x509_.get()), &at);
    // 0 means the time could not be read, never that the times are equal. It is tested first
    // because neither sign check below would catch it, and a malformed period would pass.
    if (before == 0 || after == 0) {
        LuzoGeneralSecurityException cause = support::drainErrors(CLAZZ, __LINE__, "X509_cmp_time failed.");
        throw LuzoCertificateException(CLAZZ, __LINE__, "The validity period of the certificate is malformed.",
                                       &cause);
    }
    if (before > 0) {
        throw LuzoCertificateNotYetValidException(CLAZZ, __LINE__, "Certificate is not yet valid.");
    }
    if (after < 0) {
        throw LuzoCertificateExpiredException(CLAZZ, __LINE__, "Certificate is expired.");
    }
}

void LuzoOpenSSLX509Certificate::checkValidity() const { _checkValidity(time(nullptr)); }

void LuzoOpenSSLX509Certificate::checkValidity(const tm* date) const {
    _checkValidity(support::timeOfUTC(CLAZZ, __LINE__, date));
}

int LuzoOpenSSLX509Certificate::getBasicConstraints() const {
    // -1 stands for "not a CA": either the extension is missing or it says CA:FALSE.
    if ((extensionFlags_ & EXFLAG_BCONS) == 0 || (extensionFlags_ & EXFLAG_CA) == 0) {
        return -1;
    }
    // A CA with no stated path length has pathLength_ -1 and reports INT_MAX, meaning no limit. A
    // stated 0 stays 0. The upper test matters where long is wider than int.
    if (pathLength_ < 0 || pathLength_ > INT_MAX) {
        return INT_MAX;
    }
    return static_cast<int>(pathLength_);
}

const std::string& LuzoOpenSSLX509Certificate::getExtendedKeyUsage(size_t index) const {
    if (index >= extendedKeyUsages_.size()) {
        throw LuzoIllegalArgumentException(CLAZZ, __LINE__);
    }
    return extendedKeyUsages_[index];
}

const LuzoX500Principal& LuzoOpenSSLX509Certificate::getIssuerX500Principal() const { return *issuer_; }

const LuzoX500Principal& LuzoOpenSSLX509Certificate::getSubjectX500Principal() const { return *subject_; }

bool LuzoOpenSSLX509Certificate::getKeyUsage(size_t index) const {
    if (index >= 8) {
        throw LuzoIllegalArgumentException(CLAZZ, __LINE__);
    }
    // The index counts flags in the table's order, not bit values: 0 is digitalSignature, 5
    // keyCertSign and 6 cRLSign.
    return (keyUsage_ & KEY_USAGE_BITS[index]) != 0;
}

void LuzoOpenSSLX509Certificate::getNotAfter(tm* out) const {
    support::tmOf(CLAZZ, __LINE__, X509_get0_notAfter(x509_.get()), out);
}

void LuzoOpenSSLX509Certificate::getNotBefore(tm* out) const {
    support::tmOf(CLAZZ, __LINE__, X509_get0_notBefore(x509_.get()), out);
}

size_t LuzoOpenSSLX509Certificate::getSigAlgParams(void* buffer, size_t capacity) const {
    const ASN1_BIT_STRING* signature = nullptr;
    const X509_ALGOR* algorithm = nullptr;
    X509_get0_signature(&signature, &algorithm, x509_.get());
    int type = V_ASN1_UNDEF;
    const void* value = nullptr;
    X509_ALGOR_get0(nullptr, &type, &value, algorithm);
    // Absent and NULL parameters both count as none. This returns before copyOut, so a size query
    // with a null buffer gives 0 here instead of raising.
    if (type == V_ASN1_UNDEF || type == V_ASN1_NULL) {
        return 0;
    }
    support::Asn1TypePtr parameters(ASN1_TYPE_new());
    // ASN1_TYPE_set1 copies value, which still belongs to the certificate. With set0 both objects
    // would free it.
    if (!parameters || ASN1_TYPE_set1(parameters.get(), type, value) != 1) {
        throw LuzoStdException(CLAZZ, __LINE__, std::bad_alloc());
    }
    ASN1_TYPE* p = parameters.get();
    std::vector<unsigned char> der =
        support::encode(CLAZZ, __LINE__, [p](unsigned char** out) { return i2d_ASN1_TYPE(p, out); });
    return support::copyOut(CLAZZ, __LINE__, der.data(), der.size(), buffer, capacity);
}

size_t LuzoOpenSSLX509Certificate::getSignature(void* buffer, size_t capacity) const {
    const ASN1_BIT_STRING* signature = nullptr;
    const X509_ALGOR* algorithm = nullptr;
    X509_get0_signature(&signature, &algorithm, x509_.get());
    // These are the signature's own bytes, without the DER tag, length and unused-bits byte of the
    // BIT STRING.
    return support::copyOut(CLAZZ, __LINE__, ASN1_STRING_get0_data(signature),
                            static_cast<size_t>(ASN1_STRING_length(signature)), buffer, capacity);
}

size_t LuzoOpenSSLX509Certificate::getTBSCertificate(void* buffer, size_t capacity) const {
    // Re-encoding marks the parsed object as changed, so it is done on a copy of our own.
    support::X509Ptr copy = decode(der_.data(), der_.size());
    if (!copy) {
        throw support::drainErrors(CLAZZ, __LINE__, "d2i_X509 failed.");
    }
    X509* x = copy.get();
    // x must stay alive until the encoding is done; copy holds it to the end of the method. Each
    // call decodes der_ again, so a size query followed by a fill does this work twice.
    std::vector<unsigned char> tbs =
        support::encode(CLAZZ, __LINE__, [x](unsigned char** out) { return i2d_re_X509_tbs(x, out); });
    return support::copyOut(CLAZZ, __LINE__, tbs.data(), tbs.size(), buffer, capacity);
}

// X.509 stores the version counted from zero: a v3 certificate holds 2 and reports 3.
int LuzoOpenSSLX509Certificate::getVersion() const { return static_cast<int>(X509_get_version(x509_.get())) + 1; }

// Looks for the first extension whose dotted identifier matches and gives the content of its OCTET
// STRING, without that wrapper's tag and length. An unknown identifier gives 0 and leaves the
// buffer alone, even when it is null; a found one follows copyOut and raises on a null or short
// buffer.
size_t LuzoOpenSSLX509Certificate::getExtensionValue(const std::string& oid, unsigned char* buffer,
                                                     size_t capacity) const {
    int count = X509_get_ext_count(x509_.get());
    for (int i = 0; i < count; ++i) {
        X509_EXTENSION* extension = X509_get_ext(x509_.get(), i);
        if (::luzo::_rt::tcscasecmp(support::oidText(X509_EXTENSION_get_object(extension)).c_str(), oid.c_str()) !=
            0) {
            continue;
        }
        const ASN1_OCTET_STRING* value = X509_EXTENSION_get_data(extension);
        return support::copyOut(CLAZZ, __LINE__, ASN1_STRING_get0_data(value),
                                static_cast<size_t>(ASN1_STRING_length(value)), buffer, capacity);
    }
    return 0;
}

bool LuzoOpenSSLX509Certificate::hasUnsupportedCriticalExtension() const {
    // OpenSSL sets EXFLAG_CRITICAL when it meets a critical extension it does not handle itself; a
    // non-critical unknown one leaves it clear.
    return (extensionFlags_ & EXFLAG_CRITICAL) != 0;
}

}  // namespace luzo::security::_pki::openssl
