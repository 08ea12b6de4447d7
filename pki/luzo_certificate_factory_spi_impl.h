/*
 * Sets the interface that a certificate provider fills in: single certificates, certificate lists,
 * certification paths and CRLs, each from bytes in memory or from a file, and paths also from a
 * parameter object. The base keeps just the type name; the parsing is left to the derived class
 * that createInstance picks.
 */
#pragma once

#include <cstddef>
#include <string>

#include "foundation/io/luzo_file.h"
#include "pki/cert/luzo_certificate_factory.h"

namespace luzo::security::_pki {

// The provider behind a certificate factory; OpenSSL's is the only one.
class LuzoCertificateFactorySpiImpl {
public:
    // "X.509" in any letter case gives the OpenSSL-backed provider; any other type raises
    // LuzoCertificateException.
    static LuzoCertificateFactorySpiImpl* createInstance(const std::string& type);

    LuzoCertificateFactorySpiImpl(const LuzoCertificateFactorySpiImpl&) = delete;
    LuzoCertificateFactorySpiImpl& operator=(const LuzoCertificateFactorySpiImpl&) = delete;
    // Virtual, so deleting a provider through a pointer to this base also runs the derived
    // destructor.
    virtual ~LuzoCertificateFactorySpiImpl() = default;

    virtual const std::string& getType() const { return type_; }
    // This and the other pure methods must all be overridden before a provider can be
    // instantiated.
    virtual ::luzo::security::cert::LuzoCertificate* createCertificate(const void* data, size_t length) = 0;
    virtual ::luzo::security::cert::LuzoCertificate* createCertificate(const ::luzo::io::LuzoFile& file) = 0;
    virtual ::luzo::security::cert::ctx::LuzoCertificateFactoryCertificatesCreationContext*
    createCreateCertificatesContext(const void* data, size_t length) = 0;
    virtual ::luzo::security::cert::ctx::LuzoCertificateFactoryCertificatesCreationContext*
    createCreateCertificatesContext(const ::luzo::io::LuzoFile& file) = 0;
    virtual ::luzo::security::cert::LuzoCertPath* createCertPath(const void* data, size_t length) = 0;
    virtual ::luzo::security::cert::LuzoCertPath* createCertPath(const ::luzo::io::LuzoFile& file) = 0;
    virtual ::luzo::security::cert::LuzoCertPath* createCertPath(
        const ::luzo::security::cert::param::LuzoCertificateFactoryCertPathCreationParameter& parameter) = 0;
    virtual ::luzo::security::cert::LuzoCRL* createCRL(const void* data, size_t length) = 0;
    virtual ::luzo::security::cert::LuzoCRL* createCRL(const ::luzo::io::LuzoFile& file) = 0;

protected:
    // Stores the name as the derived class passes it, so that class decides the spelling getType
    // reports.
    explicit LuzoCertificateFactorySpiImpl(const std::string& type) : type_(type) {}

private:
    // Set once at construction, with no setter.
    std::string type_;
};

}  // namespace luzo::security::_pki
