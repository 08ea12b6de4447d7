/*
 * Reads the subject name of a certificate or the issuer name of a CRL when the object is of the
 * X.509 class, and gives an empty string for other kinds.
 */
#include "pki/cert/luzo_x509_certificate.h"
#include "pki/cert/luzo_x509_crl.h"
#include "pki/luzo_pki_utility.h"

namespace luzo::security::_pki {

std::string LuzoPKIUtility::getSubjectName(const ::luzo::security::cert::LuzoCertificate& certificate) {
    // Casting the pointer gives null on a mismatch, where a reference cast would throw.
    const auto* x509 = dynamic_cast<const ::luzo::security::cert::LuzoX509Certificate*>(&certificate);
    return x509 != nullptr ? x509->getSubjectX500Principal().getName() : std::string();
}

std::string LuzoPKIUtility::getIssuerName(const ::luzo::security::cert::LuzoCRL& crl) {
    const auto* x509 = dynamic_cast<const ::luzo::security::cert::LuzoX509CRL*>(&crl);
    return x509 != nullptr ? x509->getIssuerX500Principal().getName() : std::string();
}

}  // namespace luzo::security::_pki
