/*
 * Declares the OpenSSL-backed certificate class, whose objects are made through createInstance and
 * do not change afterwards. Values that need decoding or conversion are held as members, filled
 * once by the private constructor, while validity times, signature and extension values are read
 * from the parsed certificate on request. References returned by the getters point into the object
 * and end with it.
 */
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "pki/cert/luzo_x509_certificate.h"
#include "pki/luzo_x500_principal_impl.h"
#include "pki/openssl/luzo_openssl_support.h"

namespace luzo::security::_pki::openssl {

// An X.509 certificate decoded by OpenSSL. It keeps its DER bytes and answers every query
// from the parsed certificate.
class LuzoOpenSSLX509Certificate : public ::luzo::security::cert::LuzoX509Certificate {
public:
    // Names this class in the exceptions it raises.
    static constexpr const char* CLAZZ = "luzo::security::_pki::openssl::LuzoOpenSSLX509Certificate";

    // A new certificate owned by the caller from one whole DER certificate; bytes that do not
    // decode raise LuzoCertificateException with OpenSSL's failure as cause.
    static LuzoOpenSSLX509Certificate* createInstance(const void* der, size_t length);
    // Takes over the decoded certificate.
    static LuzoOpenSSLX509Certificate* createInstance(_support::X509Ptr x509);

    // Copying is closed off; createClone gives an independent certificate instead.
    LuzoOpenSSLX509Certificate(const LuzoOpenSSLX509Certificate&) = delete;
    LuzoOpenSSLX509Certificate& operator=(const LuzoOpenSSLX509Certificate&) = delete;
    ~LuzoOpenSSLX509Certificate() override;

    LuzoOpenSSLX509Certificate* createClone() const override;
    // Byte for byte over the DER encodings.
    bool equals(const ::luzo::security::cert::LuzoCertificate& other) override;
    // A null or short buffer raises LuzoInsufficientBufferException with the needed size, so
    // (nullptr, 0) serves as a size query.
    size_t getEncoded(void* buffer, size_t capacity) const override;
    // Raises LuzoIllegalStateException when publicKey_ is null.
    const ::luzo::security::key::LuzoPublicKey& getPublicKey() const override;
    void verify(const ::luzo::security::key::LuzoPublicKey& key) const override;

    void checkValidity() const override;
    void checkValidity(const tm* date) const override;
    // -1 when not a CA, INT_MAX for a CA without a path limit, otherwise the limit.
    int getBasicConstraints() const override;
    size_t getNumberOfExtendedKeyUsages() const override { return extendedKeyUsages_.size(); }
    const std::string& getExtendedKeyUsage(size_t index) const override;
    const ::luzo::security::auth::x500::LuzoX500Principal& getIssuerX500Principal() const override;
    // Fixed, whatever the certificate holds; it must match the table that getKeyUsage indexes.
    size_t getNumberOfKeyUsages() const override { return 8; }
    bool getKeyUsage(size_t index) const override;
    void getNotAfter(tm* out) const override;
    void getNotBefore(tm* out) const override;
    const ::luzo::_rt::LuzoBigInteger& getSerialNumber() const override { return serial_; }
    const std::string& getSigAlgName() const override { return sigAlgName_; }
    const std::string& getSigAlgOID() const override { return sigAlgOID_; }
    // Returns 0 for absent or NULL parameters, even with a null buffer.
    size_t getSigAlgParams(void* buffer, size_t capacity) const override;
    size_t getSignature(void* buffer, size_t capacity) const override;
    const ::luzo::security::auth::x500::LuzoX500Principal& getSubjectX500Principal() const override;
    size_t getTBSCertificate(void* buffer, size_t capacity) const override;
    int getVersion() const override;
    size_t getExtensionValue(const std::string& oid, unsigned char* buffer, size_t capacity) const override;
    bool hasUnsupportedCriticalExtension() const override;

    // The parsed certificate, still owned by this object.
    const X509* _x509() const { return x509_.get(); }

private:
    // Expects a non-null certificate; adoptDecoded checks that before calling.
    explicit LuzoOpenSSLX509Certificate(_support::X509Ptr x509);
    void _checkValidity(time_t at) const;

    // Owns what the borrowed names, times and extension pointers refer to.
    _support::X509Ptr x509_;
    std::vector<unsigned char> der_;
    std::unique_ptr<LuzoX500PrincipalImpl> issuer_;
    std::unique_ptr<LuzoX500PrincipalImpl> subject_;
    ::luzo::_rt::LuzoBigInteger serial_;
    // Null when the key classes do not offer the key's algorithm.
    std::unique_ptr<::luzo::security::key::LuzoPublicKey> publicKey_;
    std::string sigAlgName_;
    std::string sigAlgOID_;
    std::vector<std::string> extendedKeyUsages_;
    // KU_ bits; 0 also when the extension is absent.
    uint32_t keyUsage_ = 0;
    uint32_t extensionFlags_ = 0;
    // -1 when no path length is stated.
    long pathLength_ = -1;
};

}  // namespace luzo::security::_pki::openssl
