#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "crypto/security/cert/luzo_certificate.h"
#include "crypto/security/key/luzo_key.h"
#include "foundation/rt/luzo_big_integer.h"
#include "pki/cert/luzo_cert_mod.h"
#include "pki/cert/luzo_x500_principal.h"
#include "pki/cert/luzo_x509_certificate.h"

namespace luzo::security::cert {

// Which certificates a caller looks for.
class LuzoCertSelector {
public:
    LuzoCertSelector() = default;
    virtual ~LuzoCertSelector() = default;

    virtual LuzoCertSelector* createClone() const = 0;
    virtual bool match(const LuzoCertificate& certificate) const = 0;

protected:
    LuzoCertSelector(const LuzoCertSelector&) = default;
    LuzoCertSelector& operator=(const LuzoCertSelector&) = default;
};

namespace _sel {

// A list built by open (new...), add and close (fix...): while open, indexed reads fail.
template <class T>
struct OpenList {
    bool open = false;
    std::vector<T> items;

    void reopen() {
        items.clear();
        open = true;
    }
    const T& at(const char* clazz, int32_t line, size_t index) const;
};

}  // namespace _sel

// The X.509 certificate selector. It keeps many criteria but matches on three: the whole
// certificate, the issuer and the subject; the others are only stored and read back.
class LuzoX509CertSelector : public LuzoCertSelector {
public:
    static constexpr const char* CLAZZ = "luzo::security::cert::LuzoX509CertSelector";

    LuzoX509CertSelector() = default;
    LuzoX509CertSelector& operator=(const LuzoX509CertSelector&) = delete;
    ~LuzoX509CertSelector() override;

    LuzoX509CertSelector* createClone() const override;
    bool match(const LuzoCertificate& certificate) const override;

    virtual void addPathToName(int32_t type, unsigned char* bytes, size_t length);
    virtual void addPathToName(int32_t type, const std::string& name);
    virtual void addSubjectAlternativeName(int32_t type, unsigned char* bytes, size_t length);
    virtual void addSubjectAlternativeName(int32_t type, const std::string& name);
    virtual size_t getAuthorityKeyIdentifier(unsigned char* buffer, size_t capacity) const;
    virtual int32_t getBasicConstraints() const { return basicConstraints_; }
    virtual bool hasCertificate() const { return certificate_ != nullptr; }
    virtual const LuzoX509Certificate& getCertificate() const;
    virtual void getCertificateValid(tm* out) const;
    virtual size_t getNumberOfExtendedKeyUsage() const { return extendedKeyUsage_.items.size(); }
    virtual const std::string& getExtendedKeyUsage(size_t index) const;
    virtual bool hasIssuer() const { return issuer_ != nullptr; }
    virtual const ::luzo::security::auth::x500::LuzoX500Principal& getIssuer() const;
    virtual size_t getIssuerAsBytes(unsigned char* buffer, size_t capacity) const;
    virtual size_t getNumberOfKeyUsage() const { return keyUsage_.items.size(); }
    virtual bool getKeyUsage(size_t index) const;
    virtual bool getMatchAllSubjectAltNames() const { return matchAllSubjectAltNames_; }
    virtual size_t getNameConstraints(unsigned char* buffer, size_t capacity) const;
    virtual size_t getNumberOfPathToNames() const { return pathToNames_.items.size(); }
    virtual bool isBytesOfPathToname(size_t index) const;
    virtual size_t getPathToNameAsBytes(size_t index, unsigned char* buffer, size_t capacity) const;
    virtual const std::string& getPathToNameAsString(size_t index) const;
    virtual size_t getNumberOfPolicies() const { return policies_.items.size(); }
    virtual const std::string& getPolicy(size_t index) const;
    virtual void getPrivateKeyValid(tm* out) const;
    virtual bool hasSerialNumber() const { return serialNumber_ != nullptr; }
    virtual const ::luzo::_rt::LuzoBigInteger& getSerialNumber() const;
    virtual bool hasSubject() const { return subject_ != nullptr; }
    virtual const ::luzo::security::auth::x500::LuzoX500Principal& getSubject() const;
    virtual size_t getNumberOfSubjectAlternativeNames() const { return subjectAlternativeNames_.items.size(); }
    virtual bool isBytesOfSubjectAlternativeName(size_t index) const;
    virtual size_t getSubjectAlternativeNameAsBytes(size_t index, unsigned char* buffer, size_t capacity) const;
    virtual const std::string& getSubjectAlternativeNameAsString(size_t index) const;
    virtual size_t getSubjectAsBytes(unsigned char* buffer, size_t capacity) const;
    virtual size_t getSubjectKeyIdentifier(unsigned char* buffer, size_t capacity) const;
    virtual bool hasSubjectPublicKey() const { return subjectPublicKey_ != nullptr; }
    virtual const ::luzo::security::key::LuzoPublicKey& getSubjectPublicKey() const;
    virtual const std::string& getSubjectPublicKeyAlgID() const { return subjectPublicKeyAlgID_; }
    virtual void setAuthorityKeyIdentifier(const unsigned char* bytes, size_t length);
    virtual void setBasicConstraints(int32_t value) { basicConstraints_ = value; }
    virtual void setCertificate(const LuzoX509Certificate& certificate);
    virtual void setCertificateValid(const tm* date);
    virtual void newExtendedKeyUsage() { extendedKeyUsage_.reopen(); }
    virtual void addExtendedKeyUsage(const std::string& oid);
    virtual void fixExtendedKeyUsage() { extendedKeyUsage_.open = false; }
    virtual void setIssuerAsBytes(const unsigned char* bytes, size_t length);
    virtual void setIssuer(const ::luzo::security::auth::x500::LuzoX500Principal& issuer);
    virtual void newKeyUsage() { keyUsage_.reopen(); }
    // A ninth flag raises LuzoIllegalStateException "The number of items for key usage is 8.".
    virtual void addKeyUsage(bool flag);
    virtual void fixKeyUsage() { keyUsage_.open = false; }
    virtual void setMatchAllSubjectAltNames(bool flag) { matchAllSubjectAltNames_ = flag; }
    virtual void setNameConstraints(const unsigned char* bytes, size_t length);
    virtual void newPathToNames() { pathToNames_.reopen(); }
    virtual void fixPathToNames() { pathToNames_.open = false; }
    virtual void newPolicies() { policies_.reopen(); }
    virtual void addPolicy(const std::string& policy);
    virtual void fixPolicies() { policies_.open = false; }
    virtual void setPrivateKeyValid(const tm* date);
    virtual void setSerialNumber(const ::luzo::_rt::LuzoBigInteger& serial);
    virtual void setSubjectAsBytes(const unsigned char* bytes, size_t length);
    virtual void setSubject(const ::luzo::security::auth::x500::LuzoX500Principal& subject);
    virtual void newSubjectAlternativeNames() { subjectAlternativeNames_.reopen(); }
    virtual void fixSubjectAlternativeNames() { subjectAlternativeNames_.open = false; }
    virtual void setSubjectKeyIdentifier(const unsigned char* bytes, size_t length);
    // A DER SubjectPublicKeyInfo made into a key through the key factory of its algorithm.
    virtual void setSubjectPublicKeyAsBytes(const unsigned char* bytes, size_t length);
    virtual void setSubjectPublicKey(const ::luzo::security::key::LuzoPublicKey& key);
    virtual void setSubjectPublicKeyAlgID(const std::string& oid) { subjectPublicKeyAlgID_ = oid; }

private:
    LuzoX509CertSelector(const LuzoX509CertSelector& other);

    std::unique_ptr<LuzoX509Certificate> certificate_;
    std::unique_ptr<::luzo::security::auth::x500::LuzoX500Principal> issuer_;
    std::unique_ptr<::luzo::security::auth::x500::LuzoX500Principal> subject_;
    std::unique_ptr<::luzo::_rt::LuzoBigInteger> serialNumber_;
    std::unique_ptr<::luzo::security::key::LuzoPublicKey> subjectPublicKey_;
    std::vector<unsigned char> issuerBytes_;
    std::vector<unsigned char> subjectBytes_;
    std::vector<unsigned char> subjectKeyIdentifier_;
    std::vector<unsigned char> nameConstraints_;
    std::vector<unsigned char> authorityKeyIdentifier_;
    int32_t basicConstraints_ = 0;
    std::string subjectPublicKeyAlgID_;
    bool matchAllSubjectAltNames_ = false;
    std::unique_ptr<tm> privateKeyValid_;
    std::unique_ptr<tm> certificateValid_;
    _sel::OpenList<std::unique_ptr<_mod::LuzoPathToName>> pathToNames_;
    _sel::OpenList<std::unique_ptr<_mod::LuzoSubjectAlternativeName>> subjectAlternativeNames_;
    _sel::OpenList<std::string> policies_;
    _sel::OpenList<std::string> extendedKeyUsage_;
    _sel::OpenList<unsigned char> keyUsage_;
};

}  // namespace luzo::security::cert
