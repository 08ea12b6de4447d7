#pragma once

#include <openssl/evp.h>
#include <openssl/x509.h>

#include <cstddef>
#include <ctime>
#include <memory>
#include <string>
#include <utility>
#include <vector>

// Real keys, certificates and revocation lists made with OpenSSL for tests. Every failure
// throws std::runtime_error naming the OpenSSL call.
namespace kiv_testing::pki {

struct KeyFree {
    void operator()(EVP_PKEY* p) const noexcept { EVP_PKEY_free(p); }
};
struct CertFree {
    void operator()(X509* p) const noexcept { X509_free(p); }
};
struct CrlFree {
    void operator()(X509_CRL* p) const noexcept { X509_CRL_free(p); }
};
using KeyPtr = std::unique_ptr<EVP_PKEY, KeyFree>;
using CertPtr = std::unique_ptr<X509, CertFree>;
using CrlPtr = std::unique_ptr<X509_CRL, CrlFree>;

enum class KeyKind { EC_P256, RSA_2048, ED25519 };

KeyPtr makeKey(KeyKind kind = KeyKind::EC_P256);
// An RSA key of any size, such as one below what TLS takes at the default security level.
KeyPtr makeRsaKey(size_t bits);

// Name attributes in encoding order, e.g. {{"CN", "leaf"}, {"OU", "ops"}, {"O", "Kiv Test"}, {"C", "XX"}};
// values are UTF-8.
using Name = std::vector<std::pair<std::string, std::string>>;

// An extension by OpenSSL's short name ("basicConstraints") or dotted identifier, with its
// value in OpenSSL's configuration syntax ("critical,CA:TRUE,pathlen:1", "critical,DER:05:00").
struct Extension {
    std::string name;
    std::string value;
};

// basicConstraints of an authority; pathLength -1 leaves the limit out.
Extension caConstraints(int pathLength = -1);

struct CertSpec {
    CertSpec(Name subjectName = {}, long serialNumber = 1, std::vector<Extension> extensionList = {})
        : subject(std::move(subjectName)), serial(serialNumber), extensions(std::move(extensionList)) {}
    CertSpec& during(time_t from, time_t to) {
        notBefore = from;
        notAfter = to;
        return *this;
    }
    CertSpec& asVersion(int number) {
        version = number;
        return *this;
    }

    Name subject;
    long serial = 1;
    // Defaults: an hour ago to a year ahead.
    time_t notBefore = time(nullptr) - 3600;
    time_t notAfter = time(nullptr) + 365L * 86400;
    // 1 makes a version 1 certificate, which carries no extensions.
    int version = 3;
    std::vector<Extension> extensions;
    // Ignored for Ed25519 keys, which sign without a separate digest.
    std::string digest = "SHA256";
};

// A key with the certificate made for it.
struct Identity {
    KeyPtr key;
    CertPtr cert;

    std::string der() const;
    std::string pem() const;
    // The PKCS #8 private key in PEM, unencrypted (for tools such as the OCSP responder).
    std::string privateKeyPem() const;
    // The SubjectPublicKeyInfo in DER.
    std::string publicKeyDer() const;
};

// A certificate for a new key of the kind, signed by issuer, or self-signed when issuer is null.
Identity makeCertificate(const CertSpec& spec, const Identity* issuer, KeyKind kind = KeyKind::EC_P256);
// The same for a key the caller has, signed with issuerKey under issuerCert's name (its own
// subject when issuerCert is null).
CertPtr signCertificate(const CertSpec& spec, EVP_PKEY* subjectKey, const X509* issuerCert, EVP_PKEY* issuerKey);

struct Revocation {
    Revocation(long serialNumber, int reasonCode = -1, Name issuer = {})
        : serial(serialNumber), reason(reasonCode), certificateIssuer(std::move(issuer)) {}

    long serial;
    time_t date = time(nullptr) - 60;
    // A reasonCode entry extension when 0 or more.
    int reason = -1;
    // A critical certificateIssuer entry extension naming this directory name when not empty.
    Name certificateIssuer;
};

struct CrlSpec {
    time_t lastUpdate = time(nullptr) - 60;
    // 0 leaves the next update out.
    time_t nextUpdate = time(nullptr) + 7L * 86400;
    std::vector<Revocation> revoked;
    // A cRLNumber extension when 0 or more.
    long crlNumber = -1;
    // 1 makes a version 1 list, which carries no extensions.
    int version = 2;
    std::vector<Extension> extensions;
    std::string digest = "SHA256";
};

// A revocation list signed by the issuer under its subject name.
CrlPtr makeCrl(const CrlSpec& spec, const Identity& issuer);

std::string der(const X509* cert);
std::string pem(const X509* cert);
std::string der(const X509_CRL* crl);
std::string pem(const X509_CRL* crl);

}  // namespace kiv_testing::pki
