/*
 * Defines the members of KivsCertPathValidator for a test binary, so that code under test receives
 * validators whose verdict the test has chosen. The factories count their calls, the one for a
 * certificate also keeps its encoding, setup() keeps its arguments, and validate() returns the
 * preset answer. All of this sits in static fields that outlive each validator, so a test calls
 * reset() to be free of values left by an earlier one.
 */
#include "security/kivs_cert_path_validator_double_test.h"

#include "foundation/rt/exceptions.h"
#include "pki/cert/luzo_cert_path.h"
#include "pki/cert/luzo_certificate.h"
#include "security/kivs_cert_path_validator.h"

namespace kiv_security_testing {

bool CertPathValidatorDouble::answer = false;
int CertPathValidatorDouble::created = 0;
std::vector<uint8_t> CertPathValidatorDouble::certificate;
std::string CertPathValidatorDouble::expectedHostName;
std::vector<bool> CertPathValidatorDouble::switches;

void CertPathValidatorDouble::reset() {
    answer = false;
    created = 0;
    certificate.clear();
    expectedHostName.clear();
    switches.clear();
}

}  // namespace kiv_security_testing

namespace _kiv::security {

using kiv_security_testing::CertPathValidatorDouble;

KivsCertPathValidator* KivsCertPathValidator::createInstance(const ::luzo::security::cert::LuzoCertPath&) {
    ++CertPathValidatorDouble::created;
    return new KivsCertPathValidator();
}

KivsCertPathValidator* KivsCertPathValidator::createInstance(const ::luzo::security::cert::LuzoCertificate& c) {
    ++CertPathValidatorDouble::created;
    size_t n = 0;
    try {
        // Asks for the size first: with no room given the call throws, and the exception carries
        // the length that the second call needs.
        c.getEncoded(nullptr, 0);
    } catch (const ::luzo::_rt::LuzoInsufficientBufferException& e) {
        n = static_cast<size_t>(e.getRequired());
    }
    CertPathValidatorDouble::certificate.assign(n, 0);
    c.getEncoded(CertPathValidatorDouble::certificate.data(), n);
    return new KivsCertPathValidator();
}

// Defaulted here, where the path and certificate types are complete; the header only declares
// them, and unique_ptr needs the full type to delete.
KivsCertPathValidator::~KivsCertPathValidator() = default;

void KivsCertPathValidator::setup(std::string expectedHostName, bool ignoreCertCNInvalid,
                                  bool ignoreCertDateAndTimeInvalid, bool ignoreUnknownCA, bool ignoreRevocation,
                                  bool ocspRevocationEnabled) {
    CertPathValidatorDouble::expectedHostName = expectedHostName;
    CertPathValidatorDouble::switches = {ignoreCertCNInvalid, ignoreCertDateAndTimeInvalid, ignoreUnknownCA,
                                         ignoreRevocation, ocspRevocationEnabled};
}

bool KivsCertPathValidator::validate() const { return CertPathValidatorDouble::answer; }

}  // namespace _kiv::security
