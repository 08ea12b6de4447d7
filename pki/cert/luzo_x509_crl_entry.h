#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <memory>

#include "foundation/rt/luzo_big_integer.h"
#include "pki/cert/luzo_x500_principal.h"
#include "pki/cert/luzo_x509_extension.h"

namespace luzo::security::cert {

// Revocation reasons as the reasonCode entry extension numbers them; 0 when not given.
enum class LuzoCRLReason : int32_t {
    UNSPECIFIED = 0,
    KEY_COMPROMISE = 1,
    CA_COMPROMISE = 2,
    AFFILIATION_CHANGED = 3,
    SUPERSEDED = 4,
    CESSATION_OF_OPERATION = 5,
    CERTIFICATE_HOLD = 6,
    REMOVE_FROM_CRL = 8,
    PRIVILEGE_WITHDRAWN = 9,
    AA_COMPROMISE = 10,
};

// One revoked certificate of an X.509 revocation list, with the list's issuer and the issuer
// of the revoked certificate.
class LuzoX509CRLEntry : public LuzoX509Extension {
public:
    static constexpr const char* CLAZZ = "luzo::security::cert::LuzoX509CRLEntry";

    LuzoX509CRLEntry() = default;
    // Stores clones of both principals.
    LuzoX509CRLEntry(const ::luzo::security::auth::x500::LuzoX500Principal& crlIssuer,
                     const ::luzo::security::auth::x500::LuzoX500Principal& certificateIssuer, LuzoCRLReason reason);
    ~LuzoX509CRLEntry() override;

    virtual LuzoX509CRLEntry* createClone() const = 0;
    virtual bool equals(const LuzoX509CRLEntry& other) const = 0;
    // Whether the revoked certificate's issuer differs from the list's issuer.
    // LuzoIllegalStateException when either is unknown.
    virtual bool hasCertificateIssuer() const;
    // The revoked certificate's issuer when it differs from the list's issuer; otherwise
    // LuzoIllegalStateException.
    virtual const ::luzo::security::auth::x500::LuzoX500Principal& getCertificateIssuer() const;
    virtual size_t getEncoded(void* buffer, size_t capacity) const = 0;
    virtual void getRevocationDate(tm* out) const = 0;
    virtual LuzoCRLReason getRevocationReason() const { return reason_; }
    virtual const ::luzo::_rt::LuzoBigInteger& getSerialNumber() const = 0;
    virtual bool hasExtensions() const = 0;

protected:
    LuzoX509CRLEntry(const LuzoX509CRLEntry& other);
    LuzoX509CRLEntry& operator=(const LuzoX509CRLEntry& other);

private:
    void _copyInDeep(const LuzoX509CRLEntry& other);
    void _destruct() noexcept;

    std::unique_ptr<::luzo::security::auth::x500::LuzoX500Principal> crlIssuer_;
    std::unique_ptr<::luzo::security::auth::x500::LuzoX500Principal> certificateIssuer_;
    LuzoCRLReason reason_ = LuzoCRLReason::UNSPECIFIED;
};

}  // namespace luzo::security::cert
