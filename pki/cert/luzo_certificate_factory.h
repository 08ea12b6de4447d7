#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "crypto/security/cert/luzo_certificate.h"
#include "foundation/io/luzo_file.h"
#include "pki/cert/luzo_cert_path.h"
#include "pki/cert/luzo_crl.h"

namespace luzo::security::_pki {
class LuzoCertificateFactorySpiImpl;
}

namespace luzo::security::cert {

namespace param {

// The ordered certificates from which a certificate path is made; it owns clones of them.
class LuzoCertificateFactoryCertPathCreationParameter {
public:
    static constexpr const char* CLAZZ = "luzo::security::cert::param::LuzoCertificateFactoryCertPathCreationParameter";

    // A new empty list owned by the caller.
    static LuzoCertificateFactoryCertPathCreationParameter* createInstance();

    LuzoCertificateFactoryCertPathCreationParameter(const LuzoCertificateFactoryCertPathCreationParameter&) = delete;
    LuzoCertificateFactoryCertPathCreationParameter& operator=(const LuzoCertificateFactoryCertPathCreationParameter&) =
        delete;
    virtual ~LuzoCertificateFactoryCertPathCreationParameter();

    // Appends a clone of the certificate.
    virtual void addCertificate(const LuzoCertificate& certificate);
    virtual size_t getNumberOfCertificates() const { return certificates_.size(); }
    // Counted from 0; an index at or past the end raises LuzoIllegalArgumentException.
    virtual const LuzoCertificate& getCertificate(size_t index) const;

private:
    LuzoCertificateFactoryCertPathCreationParameter() = default;

    std::vector<std::unique_ptr<LuzoCertificate>> certificates_;
};

}  // namespace param

namespace ctx {

// Reads the certificates of one encoded text one after the other.
class LuzoCertificateFactoryCertificatesCreationContext {
public:
    LuzoCertificateFactoryCertificatesCreationContext() = default;
    LuzoCertificateFactoryCertificatesCreationContext(const LuzoCertificateFactoryCertificatesCreationContext&) = delete;
    LuzoCertificateFactoryCertificatesCreationContext& operator=(
        const LuzoCertificateFactoryCertificatesCreationContext&) = delete;
    virtual ~LuzoCertificateFactoryCertificatesCreationContext() = default;

    virtual bool hasNext() = 0;
    // The next certificate, owned by the caller.
    virtual LuzoCertificate* createNextCertificate() = 0;
};

}  // namespace ctx

// Turns encoded certificates, paths and revocation lists (PEM or DER) into objects of the
// certificate model. Every object returned belongs to the caller.
class LuzoCertificateFactory {
public:
    static constexpr const char* CLAZZ = "luzo::security::cert::LuzoCertificateFactory";

    // "X.509" in any letter case; any other type raises LuzoCertificateException.
    static LuzoCertificateFactory* createInstance(const std::string& type);

    LuzoCertificateFactory(const LuzoCertificateFactory&) = delete;
    LuzoCertificateFactory& operator=(const LuzoCertificateFactory&) = delete;
    virtual ~LuzoCertificateFactory();

    virtual const std::string& getType() const;
    virtual LuzoCertificate* createCertificate(const void* data, size_t length);
    virtual LuzoCertificate* createCertificate(const ::luzo::io::LuzoFile& file);
    virtual ctx::LuzoCertificateFactoryCertificatesCreationContext* createCreateCertificatesContext(const void* data,
                                                                                                    size_t length);
    virtual ctx::LuzoCertificateFactoryCertificatesCreationContext* createCreateCertificatesContext(
        const ::luzo::io::LuzoFile& file);
    virtual LuzoCertPath* createCertPath(const void* data, size_t length);
    virtual LuzoCertPath* createCertPath(const ::luzo::io::LuzoFile& file);
    virtual LuzoCertPath* createCertPath(const param::LuzoCertificateFactoryCertPathCreationParameter& parameter);
    virtual LuzoCRL* createCRL(const void* data, size_t length);
    virtual LuzoCRL* createCRL(const ::luzo::io::LuzoFile& file);

private:
    explicit LuzoCertificateFactory(::luzo::security::_pki::LuzoCertificateFactorySpiImpl* provider);
    ::luzo::security::_pki::LuzoCertificateFactorySpiImpl& _provider() const;

    std::unique_ptr<::luzo::security::_pki::LuzoCertificateFactorySpiImpl> provider_;
};

}  // namespace luzo::security::cert
