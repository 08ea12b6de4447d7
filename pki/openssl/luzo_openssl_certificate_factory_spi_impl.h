#pragma once

#include <cstddef>
#include <string>

#include "pki/luzo_certificate_factory_spi_impl.h"

namespace luzo::security::_pki::openssl {

// The certificate factory provider over OpenSSL: PEM text is recognised by its header,
// anything else is read as DER.
class LuzoOpenSSLCertificateFactorySpiImpl : public LuzoCertificateFactorySpiImpl {
public:
    static constexpr const char* CLAZZ = "luzo::security::_pki::openssl::LuzoOpenSSLCertificateFactorySpiImpl";

    // "X.509" in any letter case; any other type raises LuzoCertificateException.
    static LuzoOpenSSLCertificateFactorySpiImpl* createInstance(const std::string& type);

    ~LuzoOpenSSLCertificateFactorySpiImpl() override = default;

    // A PEM CERTIFICATE or TRUSTED CERTIFICATE block, or one whole DER certificate; anything
    // else raises LuzoCertificateException with OpenSSL's failure as cause.
    ::luzo::security::cert::LuzoCertificate* createCertificate(const void* data, size_t length) override;
    ::luzo::security::cert::LuzoCertificate* createCertificate(const ::luzo::io::LuzoFile& file) override;
    ::luzo::security::cert::ctx::LuzoCertificateFactoryCertificatesCreationContext* createCreateCertificatesContext(
        const void* data, size_t length) override;
    ::luzo::security::cert::ctx::LuzoCertificateFactoryCertificatesCreationContext* createCreateCertificatesContext(
        const ::luzo::io::LuzoFile& file) override;
    ::luzo::security::cert::LuzoCertPath* createCertPath(const void* data, size_t length) override;
    ::luzo::security::cert::LuzoCertPath* createCertPath(const ::luzo::io::LuzoFile& file) override;
    ::luzo::security::cert::LuzoCertPath* createCertPath(
        const ::luzo::security::cert::param::LuzoCertificateFactoryCertPathCreationParameter& parameter) override;
    // A PEM X509 CRL block (header in any letter case) or one whole DER list; anything else
    // raises LuzoCRLException with OpenSSL's failure as cause.
    ::luzo::security::cert::LuzoCRL* createCRL(const void* data, size_t length) override;
    ::luzo::security::cert::LuzoCRL* createCRL(const ::luzo::io::LuzoFile& file) override;

private:
    LuzoOpenSSLCertificateFactorySpiImpl() : LuzoCertificateFactorySpiImpl("X.509") {}
};

// Hands out the certificates of one text in order: PEM certificate blocks, or DER
// certificates one after the other. It keeps its own copy of the text.
class LuzoOpenSSLCertificatesCreationContext
    : public ::luzo::security::cert::ctx::LuzoCertificateFactoryCertificatesCreationContext {
public:
    static constexpr const char* CLAZZ = "luzo::security::_pki::openssl::LuzoOpenSSLCertificatesCreationContext";

    LuzoOpenSSLCertificatesCreationContext(const void* data, size_t length);
    ~LuzoOpenSSLCertificatesCreationContext() override = default;

    bool hasNext() override;
    // LuzoIllegalStateException past the last certificate; a block that does not decode raises
    // LuzoCertificateException and is skipped.
    ::luzo::security::cert::LuzoCertificate* createNextCertificate() override;

private:
    // Where the next PEM certificate block begins, or npos.
    size_t _nextBlock() const;

    std::string text_;
    bool pem_ = false;
    size_t offset_ = 0;
};

}  // namespace luzo::security::_pki::openssl
