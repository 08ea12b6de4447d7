#pragma once

#include <cstddef>
#include <ctime>
#include <string>

#include "foundation/rt/luzo_big_integer.h"
#include "pki/cert/luzo_crl.h"
#include "pki/cert/luzo_x500_principal.h"
#include "pki/cert/luzo_x509_certificate.h"
#include "pki/cert/luzo_x509_crl_entry.h"
#include "pki/cert/luzo_x509_extension.h"

namespace luzo::security::cert {

// An X.509 revocation list. Dates are broken-down UTC times.
class LuzoX509CRL : public LuzoCRL, public LuzoX509Extension {
public:
    static constexpr const char* CLAZZ = "luzo::security::cert::LuzoX509CRL";

    LuzoX509CRL() : LuzoCRL("X.509") {}
    ~LuzoX509CRL() override = default;

    // False for a certificate of another type; otherwise whether an entry revokes a
    // certificate of this serial number issued by the certificate's issuer.
    bool isRevoked(const LuzoCertificate& certificate) const override;
    virtual bool equals(const LuzoX509CRL& other) const = 0;
    virtual size_t getEncoded(void* buffer, size_t capacity) const = 0;
    virtual const ::luzo::security::auth::x500::LuzoX500Principal& getIssuerX500Principal() const = 0;
    virtual void getNextUpdate(tm* out, bool* present) const = 0;
    // Whether an entry carries the serial number, whatever issuer it names.
    virtual bool hasRevokedCertificateBySerialNumber(const ::luzo::_rt::LuzoBigInteger& serial) const = 0;
    // The first entry for the serial number; none raises LuzoIllegalArgumentException.
    virtual const LuzoX509CRLEntry& getRevokedCertificateBySerialNumber(
        const ::luzo::_rt::LuzoBigInteger& serial) const = 0;
    // Whether an entry revokes the certificate: its serial number and its issuer.
    virtual bool hasRevokedCertificate(const LuzoX509Certificate& certificate) const;
    // That entry; none raises LuzoIllegalArgumentException.
    virtual const LuzoX509CRLEntry& getRevokedCertificate(const LuzoX509Certificate& certificate) const;
    virtual size_t getNumberOfRevokedCertificates() const = 0;
    // An index past the end raises LuzoIllegalArgumentException.
    virtual const LuzoX509CRLEntry& getRevokedCertificate(size_t index) const = 0;
    virtual const std::string& getSigAlgName() const = 0;
    virtual const std::string& getSigAlgOID() const = 0;
    virtual size_t getSigAlgParams(void* buffer, size_t capacity) const = 0;
    virtual size_t getSignature(void* buffer, size_t capacity) const = 0;
    virtual size_t getTBSCertList(void* buffer, size_t capacity) const = 0;
    virtual void getThisUpdate(tm* out) const = 0;
    virtual int getVersion() const = 0;
    // Returns when the list's signature verifies under key, raises LuzoCRLException otherwise.
    virtual void verify(const ::luzo::security::key::LuzoPublicKey& key) const = 0;
    size_t getExtensionValue(const std::string& oid, unsigned char* buffer, size_t capacity) const override = 0;
    bool hasUnsupportedCriticalExtension() const override = 0;

protected:
    LuzoX509CRL(const LuzoX509CRL&) = default;
    LuzoX509CRL& operator=(const LuzoX509CRL&) = default;

    // Whether the entry names the issuer: its certificate issuer, else the list's issuer.
    bool _namesIssuer(const LuzoX509CRLEntry& entry,
                      const ::luzo::security::auth::x500::LuzoX500Principal& issuer) const;
};

}  // namespace luzo::security::cert
