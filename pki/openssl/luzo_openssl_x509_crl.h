#pragma once

#include <cstddef>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "pki/cert/luzo_x509_crl.h"
#include "pki/cert/luzo_x509_crl_entry.h"
#include "pki/luzo_x500_principal_impl.h"
#include "pki/openssl/luzo_openssl_support.h"

namespace luzo::security::_pki::openssl {

// One entry of a revocation list decoded by OpenSSL. Its certificate issuer is the one the
// entry (or an entry before it, in an indirect list) names, else the list's issuer.
class LuzoOpenSSLX509CRLEntry : public ::luzo::security::cert::LuzoX509CRLEntry {
public:
    static constexpr const char* CLAZZ = "luzo::security::_pki::openssl::LuzoOpenSSLX509CRLEntry";

    LuzoOpenSSLX509CRLEntry(const X509_REVOKED* revoked, const LuzoX500PrincipalImpl& crlIssuer,
                            const LuzoX500PrincipalImpl& certificateIssuer);
    LuzoOpenSSLX509CRLEntry(const LuzoOpenSSLX509CRLEntry& other);
    LuzoOpenSSLX509CRLEntry& operator=(const LuzoOpenSSLX509CRLEntry&) = delete;
    ~LuzoOpenSSLX509CRLEntry() override;

    LuzoOpenSSLX509CRLEntry* createClone() const override;
    bool equals(const ::luzo::security::cert::LuzoX509CRLEntry& other) const override;
    size_t getEncoded(void* buffer, size_t capacity) const override;
    void getRevocationDate(tm* out) const override;
    const ::luzo::_rt::LuzoBigInteger& getSerialNumber() const override { return serial_; }
    bool hasExtensions() const override { return !extensions_.empty(); }
    size_t getExtensionValue(const std::string& oid, unsigned char* buffer, size_t capacity) const override;
    // A critical entry extension other than the certificate issuer.
    bool hasUnsupportedCriticalExtension() const override;

    const ASN1_INTEGER* _serial() const { return asn1Serial_.get(); }

private:
    struct Extension {
        std::string oid;
        int nid;
        bool critical;
        std::vector<unsigned char> value;
    };

    std::vector<unsigned char> der_;
    ::luzo::_rt::LuzoBigInteger serial_;
    _support::Asn1IntegerPtr asn1Serial_;
    tm revocationDate_{};
    std::vector<Extension> extensions_;
};

// An X.509 revocation list decoded by OpenSSL.
class LuzoOpenSSLX509CRL : public ::luzo::security::cert::LuzoX509CRL {
public:
    static constexpr const char* CLAZZ = "luzo::security::_pki::openssl::LuzoOpenSSLX509CRL";

    // A new list owned by the caller from one whole DER list; bytes that do not decode raise
    // LuzoCRLException with OpenSSL's failure as cause.
    static LuzoOpenSSLX509CRL* createInstance(const void* der, size_t length);
    static LuzoOpenSSLX509CRL* createInstance(_support::X509CrlPtr crl);

    LuzoOpenSSLX509CRL(const LuzoOpenSSLX509CRL&) = delete;
    LuzoOpenSSLX509CRL& operator=(const LuzoOpenSSLX509CRL&) = delete;
    ~LuzoOpenSSLX509CRL() override;

    LuzoOpenSSLX509CRL* createClone() const override;
    bool equals(const ::luzo::security::cert::LuzoX509CRL& other) const override;
    size_t getEncoded(void* buffer, size_t capacity) const override;
    const ::luzo::security::auth::x500::LuzoX500Principal& getIssuerX500Principal() const override;
    void getNextUpdate(tm* out, bool* present) const override;
    // Looked up by OpenSSL; an entry that only removes the serial from a base list does not count.
    bool hasRevokedCertificateBySerialNumber(const ::luzo::_rt::LuzoBigInteger& serial) const override;
    const ::luzo::security::cert::LuzoX509CRLEntry& getRevokedCertificateBySerialNumber(
        const ::luzo::_rt::LuzoBigInteger& serial) const override;
    // In an indirect list several issuers may have revoked the same serial number: the entry
    // of the certificate's own issuer counts.
    bool hasRevokedCertificate(const ::luzo::security::cert::LuzoX509Certificate& certificate) const override;
    const ::luzo::security::cert::LuzoX509CRLEntry& getRevokedCertificate(
        const ::luzo::security::cert::LuzoX509Certificate& certificate) const override;
    size_t getNumberOfRevokedCertificates() const override { return entries_.size(); }
    const ::luzo::security::cert::LuzoX509CRLEntry& getRevokedCertificate(size_t index) const override;
    const std::string& getSigAlgName() const override { return sigAlgName_; }
    const std::string& getSigAlgOID() const override { return sigAlgOID_; }
    size_t getSigAlgParams(void* buffer, size_t capacity) const override;
    size_t getSignature(void* buffer, size_t capacity) const override;
    size_t getTBSCertList(void* buffer, size_t capacity) const override;
    void getThisUpdate(tm* out) const override;
    int getVersion() const override;
    void verify(const ::luzo::security::key::LuzoPublicKey& key) const override;
    size_t getExtensionValue(const std::string& oid, unsigned char* buffer, size_t capacity) const override;
    // A critical list extension that OpenSSL's revocation check does not process.
    bool hasUnsupportedCriticalExtension() const override;

    const X509_CRL* _crl() const { return crl_.get(); }

private:
    struct Entry {
        const X509_REVOKED* source;
        std::unique_ptr<LuzoOpenSSLX509CRLEntry> entry;
    };

    explicit LuzoOpenSSLX509CRL(_support::X509CrlPtr crl);
    const LuzoOpenSSLX509CRLEntry* _findBySerial(const ::luzo::_rt::LuzoBigInteger& serial, bool revokedOnly) const;
    const LuzoOpenSSLX509CRLEntry* _findFor(const ::luzo::security::cert::LuzoX509Certificate& certificate) const;

    _support::X509CrlPtr crl_;
    std::vector<unsigned char> der_;
    std::unique_ptr<LuzoX500PrincipalImpl> issuer_;
    std::vector<Entry> entries_;
    std::string sigAlgName_;
    std::string sigAlgOID_;
};

}  // namespace luzo::security::_pki::openssl
