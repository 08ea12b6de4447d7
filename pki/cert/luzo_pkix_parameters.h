#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "crypto/security/key/luzo_key.h"
#include "crypto/security/key/luzo_key_store.h"
#include "pki/cert/luzo_cert_selector.h"
#include "pki/cert/luzo_cert_store.h"
#include "pki/cert/luzo_x500_principal.h"
#include "pki/cert/luzo_x509_certificate.h"

namespace luzo::security::cert {

// The parameters of a path validation.
class LuzoCertPathParameters {
public:
    LuzoCertPathParameters() = default;
    virtual ~LuzoCertPathParameters() = default;
    virtual LuzoCertPathParameters* createClone() const = 0;

protected:
    LuzoCertPathParameters(const LuzoCertPathParameters&) = default;
    LuzoCertPathParameters& operator=(const LuzoCertPathParameters&) = default;
};

// One check applied to each certificate of a path.
class LuzoCertPathChecker {
public:
    LuzoCertPathChecker() = default;
    virtual ~LuzoCertPathChecker() = default;

    // Returns when the certificate passes; raises LuzoCertPathValidatorException otherwise.
    virtual void check(const LuzoCertificate& certificate) = 0;
    // Prepares a new run over a path; the validator passes false.
    virtual void init(bool forward) = 0;
    virtual bool isForwardCheckingSupported() const = 0;

protected:
    LuzoCertPathChecker(const LuzoCertPathChecker&) = default;
    LuzoCertPathChecker& operator=(const LuzoCertPathChecker&) = default;
};

// A path checker the parameters can copy.
class LuzoPKIXCertPathChecker : public LuzoCertPathChecker {
public:
    virtual LuzoPKIXCertPathChecker* createClone() const = 0;
};

// A trusted certification authority: its certificate, or a name or principal with its key.
class LuzoTrustAnchor {
public:
    static constexpr const char* CLAZZ = "luzo::security::cert::LuzoTrustAnchor";

    LuzoTrustAnchor() = default;
    LuzoTrustAnchor(const std::string& caName, const ::luzo::security::key::LuzoPublicKey& key,
                    const unsigned char* nameConstraints, size_t length);
    LuzoTrustAnchor(const ::luzo::security::auth::x500::LuzoX500Principal& ca,
                    const ::luzo::security::key::LuzoPublicKey& key, const unsigned char* nameConstraints,
                    size_t length);
    // The certificate's key and subject become the anchor's; the CA name stays empty.
    LuzoTrustAnchor(const LuzoX509Certificate& certificate, const unsigned char* nameConstraints, size_t length);
    LuzoTrustAnchor(const LuzoTrustAnchor& other);
    LuzoTrustAnchor& operator=(const LuzoTrustAnchor& other);
    virtual ~LuzoTrustAnchor();

    virtual LuzoTrustAnchor* createClone() const;
    virtual bool hasCA() const { return ca_ != nullptr; }
    virtual const ::luzo::security::auth::x500::LuzoX500Principal& getCA() const;
    virtual const std::string& getCAName() const { return caName_; }
    virtual const ::luzo::security::key::LuzoPublicKey& getPublicKey() const;
    // A capacity below their length raises LuzoInsufficientBufferException.
    virtual size_t getNameConstraints(unsigned char* buffer, size_t capacity) const;
    virtual bool hasTrustedCert() const { return trustedCert_ != nullptr; }
    virtual const LuzoX509Certificate* getTrustedCert() const { return trustedCert_.get(); }

private:
    void _copyInDeep(const LuzoTrustAnchor& other);
    void _setNameConstraints(const unsigned char* nameConstraints, size_t length);

    std::string caName_;
    std::unique_ptr<::luzo::security::auth::x500::LuzoX500Principal> ca_;
    std::unique_ptr<::luzo::security::key::LuzoPublicKey> publicKey_;
    std::unique_ptr<LuzoX509Certificate> trustedCert_;
    std::vector<unsigned char> nameConstraints_;
};

// The PKIX validation parameters: trust anchors (tried in the order added), the stores in
// which revocation lists are looked up, extra checkers, the date and the switches.
class LuzoPKIXParameters : public LuzoCertPathParameters {
public:
    static constexpr const char* CLAZZ = "luzo::security::cert::LuzoPKIXParameters";

    static LuzoPKIXParameters* createInstance();
    // Every trusted X.509 certificate of the key store becomes an anchor.
    static LuzoPKIXParameters* createInstance(::luzo::security::key::LuzoKeyStore* keyStore);

    explicit LuzoPKIXParameters(const LuzoCertSelector& targetConstraints);
    LuzoPKIXParameters(::luzo::security::key::LuzoKeyStore* keyStore, const LuzoCertSelector& targetConstraints);
    LuzoPKIXParameters& operator=(const LuzoPKIXParameters&) = delete;
    ~LuzoPKIXParameters() override;

    // Plain PKIX parameters, also for builder parameters.
    LuzoPKIXParameters* createClone() const override;
    // LuzoIllegalStateException once fixed.
    virtual void addTrustAnchor(const LuzoTrustAnchor& anchor);
    virtual void fix() { fixed_ = true; }
    virtual void addCertPathChecker(const LuzoPKIXCertPathChecker& checker);
    // The store stays the caller's and must outlive the parameters' use.
    virtual void addCertStore(LuzoCertStore* store);
    virtual size_t getNumberOfCertPathCheckers() const { return checkers_.size(); }
    virtual const LuzoPKIXCertPathChecker& getCertPathChecker(size_t index) const;
    virtual size_t getNumberOfCertStores() const { return stores_.size(); }
    virtual LuzoCertStore* getCertStore(size_t index) const;
    virtual bool hasDate() const { return date_ != nullptr; }
    virtual void getDate(tm* out) const;
    virtual void resetInitialPoliciesIterator();
    virtual bool hasNextInitialPolicy() const;
    virtual const std::string& nextInitialPolicy();
    virtual bool getPolicyQualifiersRejected() const { return policyQualifiersRejected_; }
    virtual const std::string& getSigProvider() const { return sigProvider_; }
    virtual const LuzoCertSelector& getTargetCertConstraints() const;
    virtual void resetTrustAnchorsIterator() const;
    virtual bool hasNextTrustAnchor() const;
    virtual const LuzoTrustAnchor& nextTrustAnchor() const;
    virtual bool isAnyPolicyInhibited() const { return anyPolicyInhibited_; }
    virtual bool isExplicitPolicyRequired() const { return explicitPolicyRequired_; }
    virtual bool isPolicyMappingInhibited() const { return policyMappingInhibited_; }
    virtual bool isRevocationEnabled() const { return revocationEnabled_; }
    // With revocation enabled, revocation lists are always checked and OCSP only while this is
    // true (the default).
    virtual bool isOCSPRevocationEnabled() const { return ocspRevocationEnabled_; }
    // Whether the target must be fit to serve TLS (key usage, extended key usage, authorities'
    // constraints), as a TLS client asks of a server; false by default.
    virtual bool isServerPurposeRequired() const { return serverPurposeRequired_; }
    virtual void setAnyPolicyInhibited(bool flag) { anyPolicyInhibited_ = flag; }
    virtual void newCertPathCheckers();
    virtual void fixCertPathCheckers() { checkersOpen_ = false; }
    virtual void newCertStores();
    virtual void fixCertStores() { storesOpen_ = false; }
    virtual void setDate(tm* date);
    virtual void setExplicitPolicyRequired(bool flag) { explicitPolicyRequired_ = flag; }
    virtual void newInitialPolicies();
    virtual void fixInitialPolicies() { policiesOpen_ = false; }
    virtual void setPolicyMappingInhibited(bool flag) { policyMappingInhibited_ = flag; }
    virtual void setPolicyQualifiersRejected(bool flag) { policyQualifiersRejected_ = flag; }
    virtual void setRevocationEnabled(bool flag) { revocationEnabled_ = flag; }
    virtual void setOCSPRevocationEnabled(bool flag) { ocspRevocationEnabled_ = flag; }
    virtual void setServerPurposeRequired(bool flag) { serverPurposeRequired_ = flag; }
    virtual void setSigProvider(const std::string& provider) { sigProvider_ = provider; }
    virtual void setTargetCertConstraints(const LuzoCertSelector& selector);
    virtual void newTrustAnchors();
    virtual void fixTrustAnchors() { anchorsOpen_ = false; }

protected:
    LuzoPKIXParameters() = default;
    LuzoPKIXParameters(const LuzoPKIXParameters& other);
    void _loadTrustAnchors(::luzo::security::key::LuzoKeyStore* keyStore);

private:
    bool fixed_ = false;
    bool anchorsOpen_ = false;
    std::vector<std::unique_ptr<LuzoTrustAnchor>> anchors_;
    mutable size_t nextAnchor_ = 0;
    bool storesOpen_ = false;
    std::vector<LuzoCertStore*> stores_;
    bool checkersOpen_ = false;
    std::vector<std::unique_ptr<LuzoPKIXCertPathChecker>> checkers_;
    bool policiesOpen_ = false;
    std::set<std::string> policies_;
    size_t nextPolicy_ = 0;
    std::string lastPolicy_;
    bool anyPolicyInhibited_ = false;
    bool explicitPolicyRequired_ = false;
    bool policyMappingInhibited_ = false;
    bool revocationEnabled_ = false;
    bool ocspRevocationEnabled_ = true;
    bool serverPurposeRequired_ = false;
    bool policyQualifiersRejected_ = false;
    std::string sigProvider_;
    std::unique_ptr<LuzoCertSelector> targetConstraints_;
    std::unique_ptr<tm> date_;
};

class LuzoPKIXBuilderParameters : public LuzoPKIXParameters {
public:
    static constexpr const char* CLAZZ = "luzo::security::cert::LuzoPKIXBuilderParameters";

    static LuzoPKIXBuilderParameters* createInstance();
    static LuzoPKIXBuilderParameters* createInstance(const LuzoCertSelector& targetConstraints);
    static LuzoPKIXBuilderParameters* createInstance(::luzo::security::key::LuzoKeyStore* keyStore);
    static LuzoPKIXBuilderParameters* createInstance(::luzo::security::key::LuzoKeyStore* keyStore,
                                                     const LuzoCertSelector& targetConstraints);
    ~LuzoPKIXBuilderParameters() override = default;

    virtual int32_t getMaxPathLength() const { return maxPathLength_; }
    virtual void setMaxPathLength(int32_t length) { maxPathLength_ = length; }

private:
    LuzoPKIXBuilderParameters() = default;

    int32_t maxPathLength_ = 0;
};

}  // namespace luzo::security::cert
