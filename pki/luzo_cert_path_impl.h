#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "pki/cert/luzo_cert_path.h"
#include "pki/cert/luzo_certificate_factory.h"

namespace luzo::security::_pki {

// A path of X.509 certificates that owns copies of them. Its one encoding is "PKCS7": a
// degenerate PKCS #7 SignedData holding the certificates in path order.
class LuzoCertPathImpl : public ::luzo::security::cert::LuzoCertPath {
public:
    static constexpr const char* CLAZZ = "luzo::security::_pki::LuzoCertPathImpl";
    static const std::string ENCODING_PKCS7;  // "PKCS7"

    // From PEM text of certificate blocks (in path order), a PEM PKCS7 block, or a DER
    // PKCS #7 SignedData; anything else raises LuzoCertificateException.
    static LuzoCertPathImpl* createInstance(const void* data, size_t length);
    // From the parameter's certificates, in its order.
    static LuzoCertPathImpl* createInstance(
        const ::luzo::security::cert::param::LuzoCertificateFactoryCertPathCreationParameter& parameter);

    LuzoCertPathImpl(const LuzoCertPathImpl& other);
    LuzoCertPathImpl& operator=(const LuzoCertPathImpl&) = delete;
    ~LuzoCertPathImpl() override;

    LuzoCertPathImpl* createClone() const override;
    // Same type, same length and pairwise equal certificates.
    bool equals(const ::luzo::security::cert::LuzoCertPath& other) const override;
    size_t getNumberOfCertificates() const override { return certificates_.size(); }
    // An index at or past the end raises LuzoIllegalArgumentException.
    const ::luzo::security::cert::LuzoCertificate& getCertificate(size_t index) const override;
    size_t getEncoded(void* buffer, size_t capacity) const override;
    // Only "PKCS7" (any letter case); another name raises LuzoCertificateException, and so does
    // a path holding a certificate that is not X.509.
    size_t getEncodedWithEncoding(void* buffer, size_t capacity, const std::string& encoding) const override;
    size_t getNumberOfEncodings() const override { return 1; }
    const std::string& getEncoding(size_t index) const override;

private:
    LuzoCertPathImpl() : LuzoCertPath("X.509") {}

    std::vector<std::unique_ptr<::luzo::security::cert::LuzoCertificate>> certificates_;
};

}  // namespace luzo::security::_pki
