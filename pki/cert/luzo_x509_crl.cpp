/*
 * Decides whether a revocation list covers a certificate, on top of the lookups by serial number
 * that derived classes supply. A serial number is unique only within one issuer, so a hit counts
 * only once _namesIssuer has matched the issuer as well.
 */
#include "pki/cert/luzo_x509_crl.h"

#include "foundation/rt/exceptions.h"
#include "foundation/rt/text.h"

namespace luzo::security::cert {

using ::luzo::security::auth::x500::LuzoX500Principal;

bool LuzoX509CRL::isRevoked(const LuzoCertificate& certificate) const {
    if (::luzo::_rt::tcscasecmp(certificate.getType().c_str(), "X.509") != 0) {
        return false;
    }
    const auto* x509 = dynamic_cast<const LuzoX509Certificate*>(&certificate);
    if (x509 == nullptr) {
        // Of type X.509 by name but not by class: nothing to look up.
        return false;
    }
    return hasRevokedCertificate(*x509);
}

// An entry may name an issuer of its own, which then replaces the list's. If the list comes from
// Root and the entry names Branch, the entry fits certificates issued by Branch and not those
// issued by Root.
bool LuzoX509CRL::_namesIssuer(const LuzoX509CRLEntry& entry, const LuzoX500Principal& issuer) const {
    if (entry.hasCertificateIssuer()) {
        return entry.getCertificateIssuer().equals(issuer);
    }
    return getIssuerX500Principal().equals(issuer);
}

bool LuzoX509CRL::hasRevokedCertificate(const LuzoX509Certificate& certificate) const {
    const ::luzo::_rt::LuzoBigInteger& serial = certificate.getSerialNumber();
    // Asked first because the lookup below raises an exception when no entry has the serial
    // number.
    if (!hasRevokedCertificateBySerialNumber(serial)) {
        return false;
    }
    return _namesIssuer(getRevokedCertificateBySerialNumber(serial), certificate.getIssuerX500Principal());
}

const LuzoX509CRLEntry& LuzoX509CRL::getRevokedCertificate(const LuzoX509Certificate& certificate) const {
    const ::luzo::_rt::LuzoBigInteger& serial = certificate.getSerialNumber();
    if (hasRevokedCertificateBySerialNumber(serial)) {
        const LuzoX509CRLEntry& entry = getRevokedCertificateBySerialNumber(serial);
        if (_namesIssuer(entry, certificate.getIssuerX500Principal())) {
            return entry;
        }
    }
    // Reached both when the serial number is not listed and when its entry belongs to another
    // issuer.
    throw ::luzo::_rt::LuzoIllegalArgumentException(CLAZZ, __LINE__);
}

}  // namespace luzo::security::cert
