#pragma once

#include <cstddef>
#include <ctime>
#include <string>

#include "crypto/security/cert/luzo_certificate.h"
#include "foundation/rt/luzo_big_integer.h"
#include "pki/cert/luzo_x500_principal.h"
#include "pki/cert/luzo_x509_extension.h"

namespace luzo::security::cert {

// An X.509 certificate. Dates are broken-down UTC times.
class LuzoX509Certificate : public LuzoCertificate, protected LuzoX509Extension {
public:
    LuzoX509Certificate() : LuzoCertificate("X.509") {}
    ~LuzoX509Certificate() override = default;

    // Returns while now lies inside the validity period; raises LuzoCertificateNotYetValidException
    // or LuzoCertificateExpiredException otherwise.
    virtual void checkValidity() const = 0;
    // The same for the given date.
    virtual void checkValidity(const tm* date) const = 0;
    // -1 for a certificate that is not a certification authority, else its path length
    // limit, 2147483647 without a limit.
    virtual int getBasicConstraints() const = 0;
    virtual size_t getNumberOfExtendedKeyUsages() const = 0;
    // Dotted object identifier; an index past the end raises LuzoIllegalArgumentException.
    virtual const std::string& getExtendedKeyUsage(size_t index) const = 0;
    virtual const ::luzo::security::auth::x500::LuzoX500Principal& getIssuerX500Principal() const = 0;
    // Always 8: digitalSignature, nonRepudiation, keyEncipherment, dataEncipherment,
    // keyAgreement, keyCertSign, cRLSign, encipherOnly.
    virtual size_t getNumberOfKeyUsages() const = 0;
    // An index of 8 or more raises LuzoIllegalArgumentException.
    virtual bool getKeyUsage(size_t index) const = 0;
    virtual void getNotAfter(tm* out) const = 0;
    virtual void getNotBefore(tm* out) const = 0;
    virtual const ::luzo::_rt::LuzoBigInteger& getSerialNumber() const = 0;
    virtual const std::string& getSigAlgName() const = 0;
    virtual const std::string& getSigAlgOID() const = 0;
    // The DER of the parameters; 0 when there are none.
    virtual size_t getSigAlgParams(void* buffer, size_t capacity) const = 0;
    virtual size_t getSignature(void* buffer, size_t capacity) const = 0;
    virtual const ::luzo::security::auth::x500::LuzoX500Principal& getSubjectX500Principal() const = 0;
    // The DER of the signed part.
    virtual size_t getTBSCertificate(void* buffer, size_t capacity) const = 0;
    // 1, 2 or 3.
    virtual int getVersion() const = 0;
    size_t getExtensionValue(const std::string& oid, unsigned char* buffer, size_t capacity) const override = 0;
    bool hasUnsupportedCriticalExtension() const override = 0;

protected:
    LuzoX509Certificate(const LuzoX509Certificate&) = default;
    LuzoX509Certificate& operator=(const LuzoX509Certificate&) = default;
};

}  // namespace luzo::security::cert
