#pragma once

#include <cstddef>
#include <ctime>
#include <memory>
#include <vector>

#include "foundation/rt/luzo_big_integer.h"
#include "pki/cert/luzo_cert_mod.h"
#include "pki/cert/luzo_crl.h"
#include "pki/cert/luzo_x500_principal.h"
#include "pki/cert/luzo_x509_certificate.h"

namespace luzo::security::cert {

// Which revocation lists a caller looks for.
class LuzoCRLSelector {
public:
    LuzoCRLSelector() = default;
    virtual ~LuzoCRLSelector() = default;

    virtual LuzoCRLSelector* createClone() const = 0;
    virtual bool match(const LuzoCRL& crl) const = 0;

protected:
    LuzoCRLSelector(const LuzoCRLSelector&) = default;
    LuzoCRLSelector& operator=(const LuzoCRLSelector&) = default;
};

// The X.509 revocation-list selector: it matches on the issuer and on the bounds of the list
// number; the issuer names in DER, the certificate being checked and the date are only kept.
class LuzoX509CRLSelector : public LuzoCRLSelector {
public:
    static constexpr const char* CLAZZ = "luzo::security::cert::LuzoX509CRLSelector";

    LuzoX509CRLSelector() = default;
    // Copies every criterion; the copy's lists are closed.
    LuzoX509CRLSelector(const LuzoX509CRLSelector& other);
    // Releases what this selector holds, then copies; its lists keep their building state.
    LuzoX509CRLSelector& operator=(const LuzoX509CRLSelector& other);
    ~LuzoX509CRLSelector() override;

    LuzoX509CRLSelector* createClone() const override;
    // An X.509 list of an accepted issuer whose number lies within the bounds. A list without
    // a number matches only while no bound is set.
    bool match(const LuzoCRL& crl) const override;

    // Appends the issuer to the issuers and its DER to the issuer names.
    virtual void addIssuer(const ::luzo::security::auth::x500::LuzoX500Principal& issuer);
    // Appends the decoded name to the issuers and the bytes to the issuer names.
    virtual void addIssuerName(const unsigned char* name, size_t length);
    virtual bool hasCertificateChecking() const { return certificateChecking_ != nullptr; }
    virtual const LuzoX509Certificate& getCertificateChecking() const;
    virtual bool hasDateAndTime() const { return dateAndTime_ != nullptr; }
    virtual void getDateAndTime(tm* out) const;
    virtual size_t getNumberOfIssuerNames() const { return issuerNames_.size(); }
    virtual size_t getIssuerName(size_t index, unsigned char* buffer, size_t capacity) const;
    virtual size_t getNumberOfIssuers() const { return issuers_.size(); }
    virtual const ::luzo::security::auth::x500::LuzoX500Principal& getIssuer(size_t index) const;
    virtual bool hasMaxCRL() const { return maxCRL_ != nullptr; }
    virtual const ::luzo::_rt::LuzoBigInteger& getMaxCRL() const;
    virtual bool hasMinCRL() const { return minCRL_ != nullptr; }
    virtual const ::luzo::_rt::LuzoBigInteger& getMinCRL() const;
    virtual void setCertificateChecking(const LuzoX509Certificate& certificate);
    virtual void removeCertificateChecking() { certificateChecking_.reset(); }
    virtual void setDateAndTime(const tm* date);
    virtual void newIssuers();
    virtual void fixIssuers() { issuersOpen_ = false; }
    virtual void newIssuerNames();
    virtual void fixIssuerNames() { issuerNamesOpen_ = false; }
    virtual void setMaxCRLNumber(const ::luzo::_rt::LuzoBigInteger& number);
    virtual void removeMaxCRLNumber() { maxCRL_.reset(); }
    virtual void setMinCRLNumber(const ::luzo::_rt::LuzoBigInteger& number);
    virtual void removeMinCRLNumber() { minCRL_.reset(); }

private:
    void _copyInDeep(const LuzoX509CRLSelector& other);

    bool issuersOpen_ = false;
    std::vector<std::unique_ptr<::luzo::security::auth::x500::LuzoX500Principal>> issuers_;
    bool issuerNamesOpen_ = false;
    std::vector<std::unique_ptr<_mod::LuzoIssuerName>> issuerNames_;
    std::unique_ptr<LuzoX509Certificate> certificateChecking_;
    std::unique_ptr<::luzo::_rt::LuzoBigInteger> maxCRL_;
    std::unique_ptr<::luzo::_rt::LuzoBigInteger> minCRL_;
    std::unique_ptr<tm> dateAndTime_;
};

}  // namespace luzo::security::cert
