/*
 * Creates keys, certificates and revocation lists in memory with OpenSSL, to the details a test
 * specifies. makeCertificate makes a key and passes it to signCertificate, which fills in the
 * fields and signs; the resulting Identity can then issue further certificates or, through
 * makeCrl, a revocation list. The der and pem functions encode the results by way of a memory BIO.
 * Failed OpenSSL calls that are checked end in a std::runtime_error naming the step, so a test
 * does not continue with a half-built object.
 */
#include "testing/pki_fixture.h"

#include <openssl/asn1.h>
#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/x509v3.h>

#include <stdexcept>

namespace kiv_testing::pki {

namespace {

// Reports the oldest queued OpenSSL error and clears the rest, so that a later failure is not
// blamed on this one. With an empty queue the text stays empty and the message ends after "failed
// ".
[[noreturn]] void fail(const std::string& what) {
    char text[256] = "";
    unsigned long code = ERR_get_error();
    if (code != 0) {
        ERR_error_string_n(code, text, sizeof(text));
    }
    ERR_clear_error();
    throw std::runtime_error("pki fixture: " + what + " failed " + text);
}

void check(bool ok, const char* what) {
    if (!ok) {
        fail(what);
    }
}

struct BioFree {
    void operator()(BIO* p) const noexcept { BIO_free(p); }
};
using BioPtr = std::unique_ptr<BIO, BioFree>;

// The data pointer refers to memory inside the BIO, so the bytes are copied out while it is still
// alive. The explicit length keeps zero bytes, which DER may contain.
std::string contentOf(BIO* bio) {
    char* data = nullptr;
    long length = BIO_get_mem_data(bio, &data);
    return std::string(data, static_cast<size_t>(length));
}

// Runs one OpenSSL writer against a fresh memory BIO. The writer has to return 1 for success;
// another result throws with the given step name.
template <class Write>
std::string written(Write&& write, const char* what) {
    BioPtr bio(BIO_new(BIO_s_mem()));
    check(bio != nullptr, "BIO_new");
    check(write(bio.get()) == 1, what);
    return contentOf(bio.get());
}

// Adds the entries in the order of the list, which becomes their order in the encoded name.
// Position -1 appends, and set 0 makes each entry a separate component.
std::unique_ptr<X509_NAME, void (*)(X509_NAME*)> nameOf(const Name& name) {
    std::unique_ptr<X509_NAME, void (*)(X509_NAME*)> out(X509_NAME_new(), X509_NAME_free);
    check(out != nullptr, "X509_NAME_new");
    for (const auto& [field, value] : name) {
        check(X509_NAME_add_entry_by_txt(out.get(), field.c_str(), MBSTRING_UTF8,
                                         reinterpret_cast<const unsigned char*>(value.data()),
                                         static_cast<int>(value.size()), -1, 0) == 1,
              "X509_NAME_add_entry_by_txt");
    }
    return out;
}

// Ed25519 signs the message without a separate digest, and OpenSSL requires a null one for it, so
// the name is ignored for such keys. For other keys an unknown digest name throws.
const EVP_MD* digestOf(EVP_PKEY* key, const std::string& name) {
    if (EVP_PKEY_get_base_id(key) == EVP_PKEY_ED25519) {
        return nullptr;
    }
    const EVP_MD* md = EVP_get_digestbyname(name.c_str());
    check(md != nullptr, "EVP_get_digestbyname");
    return md;
}

// Pass either cert or crl and null for the other: a non-null cert receives the extensions,
// otherwise crl does. They are added in list order.
void addExtensions(X509V3_CTX* ctx, const std::vector<Extension>& extensions, X509* cert, X509_CRL* crl) {
    for (const Extension& extension : extensions) {
        X509_EXTENSION* made = X509V3_EXT_nconf(nullptr, ctx, extension.name.c_str(), extension.value.c_str());
        check(made != nullptr, ("X509V3_EXT_nconf " + extension.name).c_str());
        int rc = cert != nullptr ? X509_add_ext(cert, made, -1) : X509_CRL_add_ext(crl, made, -1);
        // The add call stores a copy, so this one is freed in either case, and before the check,
        // which may throw.
        X509_EXTENSION_free(made);
        check(rc == 1, "adding an extension");
    }
}

}  // namespace

KeyPtr makeKey(KeyKind kind) {
    EVP_PKEY* key = nullptr;
    switch (kind) {
        case KeyKind::EC_P256:
            key = EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256");
            break;
        case KeyKind::RSA_2048:
            // The argument is variadic and OpenSSL reads it as a size_t, so the cast is needed; a
            // plain int could be read wrongly.
            key = EVP_PKEY_Q_keygen(nullptr, nullptr, "RSA", static_cast<size_t>(2048));
            break;
        case KeyKind::ED25519:
            key = EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519");
            break;
    }
    // Also catches a kind that matches no case, since key is then still null.
    check(key != nullptr, "EVP_PKEY_Q_keygen");
    return KeyPtr(key);
}

KeyPtr makeRsaKey(size_t bits) {
    EVP_PKEY* key = EVP_PKEY_Q_keygen(nullptr, nullptr, "RSA", bits);
    check(key != nullptr, "EVP_PKEY_Q_keygen");
    return KeyPtr(key);
}

// A negative length leaves the limit out: -1 gives "critical,CA:TRUE", while 0 gives
// "critical,CA:TRUE,pathlen:0", a CA that may issue end certificates but no further CAs below it.
Extension caConstraints(int pathLength) {
    std::string value = "critical,CA:TRUE";
    if (pathLength >= 0) {
        value += ",pathlen:" + std::to_string(pathLength);
    }
    return Extension{"basicConstraints", value};
}

// The qualified name is needed because the member der hides the free function of the same name.
std::string Identity::der() const { return pki::der(cert.get()); }

std::string Identity::pem() const { return pki::pem(cert.get()); }

// No cipher and no passphrase are given, so the PEM text holds the key unencrypted.
std::string Identity::privateKeyPem() const {
    return written(
        [this](BIO* bio) { return PEM_write_bio_PrivateKey(bio, key.get(), nullptr, nullptr, 0, nullptr, nullptr); },
        "PEM_write_bio_PrivateKey");
}

// Encodes the public half of key as a SubjectPublicKeyInfo, taken from the key itself and not from
// the certificate.
std::string Identity::publicKeyDer() const {
    return written([this](BIO* bio) { return i2d_PUBKEY_bio(bio, key.get()); }, "i2d_PUBKEY_bio");
}

// A null issuerCert makes the subject its own issuer, but issuerKey is still the key that signs,
// so pass the subject's key for a self-signed result. The keys and the issuer are borrowed.
// Whether issuerKey belongs to issuerCert is not checked here.
CertPtr signCertificate(const CertSpec& spec, EVP_PKEY* subjectKey, const X509* issuerCert, EVP_PKEY* issuerKey) {
    CertPtr cert(X509_new());
    check(cert != nullptr, "X509_new");
    // X.509 stores the version less one: version 3 is written as 2 and version 1 as 0.
    check(X509_set_version(cert.get(), spec.version - 1) == 1, "X509_set_version");
    check(ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), spec.serial) == 1, "ASN1_INTEGER_set");
    check(ASN1_TIME_set(X509_getm_notBefore(cert.get()), spec.notBefore) != nullptr, "ASN1_TIME_set");
    check(ASN1_TIME_set(X509_getm_notAfter(cert.get()), spec.notAfter) != nullptr, "ASN1_TIME_set");
    auto subject = nameOf(spec.subject);
    check(X509_set_subject_name(cert.get(), subject.get()) == 1, "X509_set_subject_name");
    const X509_NAME* issuerName = issuerCert != nullptr ? X509_get_subject_name(issuerCert) : subject.get();
    check(X509_set_issuer_name(cert.get(), issuerName) == 1, "X509_set_issuer_name");
    check(X509_set_pubkey(cert.get(), subjectKey) == 1, "X509_set_pubkey");
    X509V3_CTX ctx;
    // Gives extensions the certificates they may refer to, such as a key identifier computed from
    // the subject's key. The names and public key are therefore set before this point. A
    // self-issued certificate is its own issuer here too.
    X509V3_set_ctx(&ctx, issuerCert != nullptr ? const_cast<X509*>(issuerCert) : cert.get(), cert.get(), nullptr,
                   nullptr, 0);
    addExtensions(&ctx, spec.extensions, cert.get(), nullptr);
    // Comes last because the signature covers the fields and extensions above. X509_sign returns
    // the signature's size, hence the test for more than 0.
    check(X509_sign(cert.get(), issuerKey, digestOf(issuerKey, spec.digest)) > 0, "X509_sign");
    return cert;
}

// Without an issuer the new key signs its own certificate. An issuer must have both its
// certificate and its key set, and is not changed.
Identity makeCertificate(const CertSpec& spec, const Identity* issuer, KeyKind kind) {
    Identity made;
    made.key = makeKey(kind);
    made.cert = signCertificate(spec, made.key.get(), issuer != nullptr ? issuer->cert.get() : nullptr,
                                issuer != nullptr ? issuer->key.get() : made.key.get());
    return made;
}

// Negative or zero values in the spec leave optional parts out: nextUpdate 0, a reason below 0 and
// a crlNumber below 0 each omit their element. The version is stored less one, so version 2 is
// written as 1.
CrlPtr makeCrl(const CrlSpec& spec, const Identity& issuer) {
    CrlPtr crl(X509_CRL_new());
    check(crl != nullptr, "X509_CRL_new");
    check(X509_CRL_set_version(crl.get(), spec.version - 1) == 1, "X509_CRL_set_version");
    check(X509_CRL_set_issuer_name(crl.get(), X509_get_subject_name(issuer.cert.get())) == 1,
          "X509_CRL_set_issuer_name");
    // One time object serves the whole function. The setters copy it, so it can be overwritten for
    // nextUpdate and for each revocation date.
    std::unique_ptr<ASN1_TIME, void (*)(ASN1_TIME*)> time(ASN1_TIME_set(nullptr, spec.lastUpdate), ASN1_TIME_free);
    check(time != nullptr && X509_CRL_set1_lastUpdate(crl.get(), time.get()) == 1, "X509_CRL_set1_lastUpdate");
    if (spec.nextUpdate != 0) {
        check(ASN1_TIME_set(time.get(), spec.nextUpdate) != nullptr &&
                  X509_CRL_set1_nextUpdate(crl.get(), time.get()) == 1,
              "X509_CRL_set1_nextUpdate");
    }
    for (const Revocation& revocation : spec.revoked) {
        X509_REVOKED* revoked = X509_REVOKED_new();
        check(revoked != nullptr, "X509_REVOKED_new");
        // Frees the entry if a later check throws before the list has taken it over.
        std::unique_ptr<X509_REVOKED, void (*)(X509_REVOKED*)> owned(revoked, X509_REVOKED_free);
        std::unique_ptr<ASN1_INTEGER, void (*)(ASN1_INTEGER*)> serial(ASN1_INTEGER_new(), ASN1_INTEGER_free);
        check(serial && ASN1_INTEGER_set(serial.get(), revocation.serial) == 1 &&
                  X509_REVOKED_set_serialNumber(revoked, serial.get()) == 1,
              "X509_REVOKED_set_serialNumber");
        check(ASN1_TIME_set(time.get(), revocation.date) != nullptr &&
                  X509_REVOKED_set_revocationDate(revoked, time.get()) == 1,
              "X509_REVOKED_set_revocationDate");
        if (revocation.reason >= 0) {
            std::unique_ptr<ASN1_ENUMERATED, void (*)(ASN1_ENUMERATED*)> reason(ASN1_ENUMERATED_new(),
                                                                               ASN1_ENUMERATED_free);
            // The two zeros mark the extension as not critical and ask for a plain add, which
            // fails if the entry already has one.
            check(reason && ASN1_ENUMERATED_set(reason.get(), revocation.reason) == 1 &&
                      X509_REVOKED_add1_ext_i2d(revoked, NID_crl_reason, reason.get(), 0, 0) == 1,
                  "reasonCode");
        }
        // Names the issuer of the revoked certificate when it is not the signer of this list, as
        // in an indirect CRL. The extension is added as critical.
        if (!revocation.certificateIssuer.empty()) {
            GENERAL_NAMES* names = GENERAL_NAMES_new();
            GENERAL_NAME* name = GENERAL_NAME_new();
            check(names != nullptr && name != nullptr, "GENERAL_NAMES_new");
            auto directory = nameOf(revocation.certificateIssuer);
            // The name takes over directory and the push hands the name to the list, so the single
            // free of names below releases all of it. The extension holds its own encoded copy.
            GENERAL_NAME_set0_value(name, GEN_DIRNAME, directory.release());
            sk_GENERAL_NAME_push(names, name);
            int rc = X509_REVOKED_add1_ext_i2d(revoked, NID_certificate_issuer, names, 1, 0);
            GENERAL_NAMES_free(names);
            check(rc == 1, "certificateIssuer");
        }
        // The list takes ownership of the entry, so owned gives it up here to avoid freeing it
        // twice.
        check(X509_CRL_add0_revoked(crl.get(), owned.release()) == 1, "X509_CRL_add0_revoked");
    }
    if (spec.crlNumber >= 0) {
        std::unique_ptr<ASN1_INTEGER, void (*)(ASN1_INTEGER*)> number(ASN1_INTEGER_new(), ASN1_INTEGER_free);
        check(number && ASN1_INTEGER_set(number.get(), spec.crlNumber) == 1 &&
                  X509_CRL_add1_ext_i2d(crl.get(), NID_crl_number, number.get(), 0, 0) == 1,
              "cRLNumber");
    }
    X509V3_CTX ctx;
    X509V3_set_ctx(&ctx, issuer.cert.get(), nullptr, nullptr, crl.get(), 0);
    addExtensions(&ctx, spec.extensions, nullptr, crl.get());
    // Orders the entries by serial number, so serials 9 and 4 come out as 4 and 9 whatever their
    // order in the spec. It has to happen before signing, because the order is part of the signed
    // bytes.
    check(X509_CRL_sort(crl.get()) == 1, "X509_CRL_sort");
    check(X509_CRL_sign(crl.get(), issuer.key.get(), digestOf(issuer.key.get(), spec.digest)) > 0, "X509_CRL_sign");
    return crl;
}

// The result is binary and may contain zero bytes, so use it with its size and not as a C string.
std::string der(const X509* cert) {
    return written([cert](BIO* bio) { return i2d_X509_bio(bio, const_cast<X509*>(cert)); }, "i2d_X509_bio");
}

std::string pem(const X509* cert) {
    return written([cert](BIO* bio) { return PEM_write_bio_X509(bio, const_cast<X509*>(cert)); },
                   "PEM_write_bio_X509");
}

std::string der(const X509_CRL* crl) {
    return written([crl](BIO* bio) { return i2d_X509_CRL_bio(bio, const_cast<X509_CRL*>(crl)); },
                   "i2d_X509_CRL_bio");
}

std::string pem(const X509_CRL* crl) {
    return written([crl](BIO* bio) { return PEM_write_bio_X509_CRL(bio, const_cast<X509_CRL*>(crl)); },
                   "PEM_write_bio_X509_CRL");
}

}  // namespace kiv_testing::pki
