#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "crypto/security/cert/luzo_certificate.h"
#include "pki/cert/luzo_cert_mod.h"
#include "pki/cert/luzo_cert_selector.h"
#include "pki/cert/luzo_crl.h"
#include "pki/cert/luzo_crl_selector.h"

namespace luzo::security::_pki {
class LuzoCertStoreSpiImpl;
}

namespace luzo::security::cert {

// The parameters a certificate store is made from.
class LuzoCertStoreParameters {
public:
    LuzoCertStoreParameters() = default;
    virtual ~LuzoCertStoreParameters() = default;
    virtual LuzoCertStoreParameters* createClone() const = 0;

protected:
    LuzoCertStoreParameters(const LuzoCertStoreParameters&) = default;
    LuzoCertStoreParameters& operator=(const LuzoCertStoreParameters&) = default;
};

// An ordered collection of certificates and revocation lists, each held as a clone.
class LuzoCollectionCertStoreParameters : public LuzoCertStoreParameters {
public:
    static constexpr const char* CLAZZ = "luzo::security::cert::LuzoCollectionCertStoreParameters";

    static LuzoCollectionCertStoreParameters* createInstance();

    LuzoCollectionCertStoreParameters& operator=(const LuzoCollectionCertStoreParameters&) = delete;
    ~LuzoCollectionCertStoreParameters() override;

    LuzoCollectionCertStoreParameters* createClone() const override;
    // LuzoIllegalStateException once fixed.
    virtual void addCertificate(const LuzoCertificate& certificate);
    virtual void addCRL(const LuzoCRL& crl);
    virtual void fix() { fixed_ = true; }
    virtual size_t getNumberOfElements() const { return elements_.size(); }
    // An index past the end (or, for the getters, an element of the other kind) raises
    // LuzoIllegalArgumentException.
    virtual bool isCertificate(size_t index) const;
    virtual bool isCRL(size_t index) const;
    virtual const LuzoCertificate& getCertificate(size_t index) const;
    virtual const LuzoCRL& getCRL(size_t index) const;

private:
    LuzoCollectionCertStoreParameters() = default;
    LuzoCollectionCertStoreParameters(const LuzoCollectionCertStoreParameters& other);
    const _mod::LuzoCertCRLContainer& _at(size_t index) const;

    bool fixed_ = false;
    std::vector<std::unique_ptr<_mod::LuzoCertCRLContainer>> elements_;
};

// Hands out the certificates and lists of its collection that a selector accepts, in
// collection order. Once made it only reads, so it may be shared between threads.
class LuzoCertStore {
public:
    static constexpr const char* CLAZZ = "luzo::security::cert::LuzoCertStore";

    // "Collection" (any letter case) over collection parameters, of which the store keeps
    // its own copy; anything else raises LuzoIllegalArgumentException.
    static LuzoCertStore* createInstance(const std::string& type, const LuzoCertStoreParameters& parameters);

    LuzoCertStore(const LuzoCertStore&) = delete;
    LuzoCertStore& operator=(const LuzoCertStore&) = delete;
    virtual ~LuzoCertStore();

    virtual const std::string& getType() const;
    virtual size_t getNumberOfCertificates(const LuzoCertSelector& selector) const;
    // LuzoIllegalStateException when fewer certificates are accepted.
    virtual const LuzoCertificate& getCertificate(const LuzoCertSelector& selector, size_t index) const;
    virtual bool hasCertStoreParameters() const;
    virtual LuzoCollectionCertStoreParameters& getCertStoreParameters() const;
    virtual size_t getNumberOfCRLs(const LuzoCRLSelector& selector) const;
    virtual const LuzoCRL& getCRL(const LuzoCRLSelector& selector, size_t index) const;

private:
    explicit LuzoCertStore(::luzo::security::_pki::LuzoCertStoreSpiImpl* provider);
    ::luzo::security::_pki::LuzoCertStoreSpiImpl& _provider() const;

    std::unique_ptr<::luzo::security::_pki::LuzoCertStoreSpiImpl> provider_;
};

}  // namespace luzo::security::cert
