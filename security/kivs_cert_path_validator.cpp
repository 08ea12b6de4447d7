/*
 * Decides whether a certificate path is acceptable for an expected host. A validator is created
 * from a finished path, or from one certificate whose issuers are looked up in the system
 * certificate store; setup() then sets the host name and the checks to be ignored. validate() runs
 * PKIX validation over the whole path first, then checks the dates and the name of the end entity
 * alone, and stops at the first failure. The reason is left in failure_, which the const
 * validate() rewrites on each call, so concurrent calls on one object would share it.
 */
#include "security/kivs_cert_path_validator.h"

#include <arpa/inet.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <new>
#include <vector>

#include "foundation/log/luzo_log.h"
#include "foundation/rt/exceptions.h"
#include "pki/cert/luzo_cert_exceptions.h"
#include "pki/cert/luzo_cert_path.h"
#include "pki/cert/luzo_cert_path_validator.h"
#include "pki/cert/luzo_cert_selector.h"
#include "pki/cert/luzo_certificate_factory.h"
#include "pki/cert/luzo_pkix_parameters.h"
#include "pki/cert/luzo_x509_certificate.h"
#include "security/kivs_caught_log.h"
#include "security/kivs_cert_store.h"
#include "security/kivs_key_store.h"
#include "security/kivs_utility.h"

namespace _kiv::security {

using ::luzo::_rt::LuzoException;
using ::luzo::_rt::LuzoInsufficientBufferException;
using ::luzo::_rt::LuzoNullPointerException;
using ::luzo::_rt::LuzoStdException;
using ::luzo::security::cert::LuzoCertificate;
using ::luzo::security::cert::LuzoCertificateExpiredException;
using ::luzo::security::cert::LuzoCertificateFactory;
using ::luzo::security::cert::LuzoCertificateNotYetValidException;
using ::luzo::security::cert::LuzoCertPath;
using ::luzo::security::cert::LuzoCertPathValidator;
using ::luzo::security::cert::LuzoCertPathValidatorException;
using ::luzo::security::cert::LuzoCertPathValidatorResult;
using ::luzo::security::cert::LuzoCertStore;
using ::luzo::security::cert::LuzoPKIXParameters;
using ::luzo::security::cert::LuzoX509Certificate;
using ::luzo::security::cert::LuzoX509CertSelector;
using ::luzo::security::cert::param::LuzoCertificateFactoryCertPathCreationParameter;

namespace {

// Takes exactly one string: the exception's text through kivsLogCaught(), or a fixed text when
// memory runs out.
constexpr const char* UNEXPECTED = "Unexpected error in validating a certificate path. %s";

// Lets a unique_ptr free the OpenSSL certificate on every return path of _validateName().
struct X509Free {
    void operator()(X509* p) const noexcept { X509_free(p); }
};

// Asks for the size first: the call without a buffer is expected to throw, and the exception
// carries the required length. For a 900-byte encoding, getRequired() gives 900 and the second
// call fills a vector of that size. If the first call does not throw, the length stays 0 and the
// result is empty.
std::vector<unsigned char> encodingOf(const LuzoCertificate& certificate) {
    size_t length = 0;
    try {
        certificate.getEncoded(nullptr, 0);
    } catch (const LuzoInsufficientBufferException& e) {
        length = static_cast<size_t>(e.getRequired());
    }
    std::vector<unsigned char> der(length);
    if (length > 0) {
        certificate.getEncoded(der.data(), der.size());
    }
    return der;
}

// inet_pton() returns 1 only for a complete literal, so a dotted form with fewer than four parts
// or an IPv6 literal in brackets counts as a host name. The buffer has the size of the larger IPv6
// form and serves both calls.
bool isAddress(const std::string& host) {
    unsigned char buffer[sizeof(in6_addr)];
    return inet_pton(AF_INET, host.c_str(), buffer) == 1 || inet_pton(AF_INET6, host.c_str(), buffer) == 1;
}

}  // namespace

KivsCertPathValidator::KivsCertPathValidator(LuzoCertPath* path) : path_(path) {
    if (!path_) {
        throw LuzoNullPointerException(CLAZZ, __LINE__);
    }
    try {
        // Index 0 is taken as the end entity. The date and name checks work on this clone, while
        // PKIX validation uses path_.
        endEntity_.reset(path_->getCertificate(0).createClone());
    } catch (const LuzoException& e) {
        throw LuzoStdException(CLAZZ, __LINE__, &e);
    }
}

KivsCertPathValidator::~KivsCertPathValidator() = default;

KivsCertPathValidator* KivsCertPathValidator::createInstance(const LuzoCertPath& path) {
    std::unique_ptr<LuzoCertPath> copy(path.createClone());
    try {
        KivsCertPathValidator* validator = new KivsCertPathValidator(copy.get());
        copy.release();
        return validator;
    } catch (const std::bad_alloc& e) {
        throw LuzoStdException(CLAZZ, __LINE__, e);
    }
}

// Builds the path from the certificate upward. The given certificate is added first because the
// constructor reads the end entity from index 0. A certificate that is not of an X.509 type gets
// no issuer lookup and forms a path of one.
KivsCertPathValidator* KivsCertPathValidator::createInstance(const LuzoCertificate& certificate) {
    std::unique_ptr<LuzoCertificateFactoryCertPathCreationParameter> parameter(
        LuzoCertificateFactoryCertPathCreationParameter::createInstance());
    parameter->addCertificate(certificate);
    if (KivsUtility::isX509Type(certificate.getType())) {
        LuzoCertStore* store = KivsCertStore::getSystemCertStore().getCertStore();
        if (store == nullptr) {
            throw LuzoNullPointerException(CLAZZ, __LINE__, "No system certificate store is loaded.");
        }
        const LuzoCertificate* current = &certificate;
        // Issuers upward; a certificate already in the path ends the walk, so a cycle of
        // issuers in the store cannot make it run forever.
        for (;;) {
            const auto* x509 = dynamic_cast<const LuzoX509Certificate*>(current);
            if (x509 == nullptr) {
                break;
            }
            LuzoX509CertSelector selector;
            // An issuer is looked up by name: its subject must equal the current certificate's
            // issuer. The first X.509 match is taken; signatures are left to the PKIX validation
            // in validate().
            selector.setSubject(x509->getIssuerX500Principal());
            const size_t count = store->getNumberOfCertificates(selector);
            const LuzoCertificate* issuer = nullptr;
            for (size_t i = 0; i < count && issuer == nullptr; ++i) {
                const LuzoCertificate& candidate = store->getCertificate(selector, i);
                if (KivsUtility::isX509Type(candidate.getType())) {
                    issuer = &candidate;
                }
            }
            // Running out of issuers is no error here. The path simply ends, and validate() later
            // decides whether it leads to a trust anchor.
            if (issuer == nullptr) {
                break;
            }
            bool seen = false;
            for (size_t i = 0; i < parameter->getNumberOfCertificates() && !seen; ++i) {
                // Whole encodings are compared, so two certificates that share a subject but
                // differ otherwise count as different. A self-signed root is the usual end: with
                // leaf, intermediate and root collected, the root's issuer lookup yields the root
                // again, and the walk stops at three certificates.
                seen = encodingOf(parameter->getCertificate(i)) == encodingOf(*issuer);
            }
            if (seen) {
                break;
            }
            parameter->addCertificate(*issuer);
            current = issuer;
        }
    }
    std::unique_ptr<LuzoCertificateFactory> factory(LuzoCertificateFactory::createInstance("X.509"));
    std::unique_ptr<LuzoCertPath> path(factory->createCertPath(*parameter));
    try {
        KivsCertPathValidator* validator = new KivsCertPathValidator(path.get());
        path.release();
        return validator;
    } catch (const std::bad_alloc& e) {
        throw LuzoStdException(CLAZZ, __LINE__, e);
    }
}

// The settings take effect at the next validate(). serverPurposeRequired_, which validate() also
// reads, is not touched here.
void KivsCertPathValidator::setup(std::string expectedHostName, bool ignoreCertCNInvalid,
                                  bool ignoreCertDateAndTimeInvalid, bool ignoreUnknownCA, bool ignoreRevocation,
                                  bool ocspRevocationEnabled) {
    expectedHostName_ = std::move(expectedHostName);
    ignoreCertCNInvalid_ = ignoreCertCNInvalid;
    ignoreCertDateAndTimeInvalid_ = ignoreCertDateAndTimeInvalid;
    ignoreUnknownCA_ = ignoreUnknownCA;
    ignoreRevocation_ = ignoreRevocation;
    ocspRevocationEnabled_ = ocspRevocationEnabled;
}

bool KivsCertPathValidator::validate() const {
    // Cleared first so that a reason from an earlier call does not outlive a later success.
    failure_.clear();
    // A revocation file named and unusable leaves revocation undecided: no path passes on it.
    const std::string& revocationProblem = KivsCertStore::getSystemCertStore().getRevocationFileProblem();
    if (!ignoreRevocation_ && !revocationProblem.empty()) {
        _LUZOLogInfo(CLAZZ, 0, __LINE__, "Validation of certificate path was failed (%s).", revocationProblem.c_str());
        failure_ = revocationProblem;
        return false;
    }
    try {
        std::unique_ptr<LuzoCertPathValidator> validator(LuzoCertPathValidator::createInstance("PKIX"));
        std::unique_ptr<LuzoPKIXParameters> parameters(
            LuzoPKIXParameters::createInstance(KivsKeyStore::getSystemKeyStore().getKeyStore()));
        // The process-wide lists count whenever revocation is not ignored; OCSP only when on.
        parameters->setRevocationEnabled(!ignoreRevocation_);
        parameters->setOCSPRevocationEnabled(ocspRevocationEnabled_);
        parameters->setServerPurposeRequired(serverPurposeRequired_);
        LuzoCertStore* store = KivsCertStore::getSystemCertStore().getCertStore();
        // Validation goes on without a store, whereas building a path from a single X.509
        // certificate requires one.
        if (store != nullptr) {
            parameters->addCertStore(store);
        }
        try {
            // Success means that no exception was thrown; the result object itself is not used.
            std::unique_ptr<LuzoCertPathValidatorResult> result(validator->createValidate(*path_, *parameters));
        } catch (const LuzoCertPathValidatorException& e) {
            // Of the validator's reasons only a missing trust anchor can be ignored. Control then
            // falls through to the date and name checks, so an unknown CA does not excuse an
            // expired certificate or a wrong host unless those checks are ignored as well.
            if (e.getReason() == LuzoCertPathValidatorException::NO_TRUST_ANCHOR && ignoreUnknownCA_) {
                _LUZOLogInfo(CLAZZ, 0, __LINE__, "Ignored unknown CA in certificate path validation.");
            } else {
                _LUZOLogInfo(CLAZZ, 0, __LINE__, "Validation of certificate path was failed (%u).",
                             static_cast<unsigned>(e.getReason()));
                // No trusted authority is the case OpenSSL itself names so.
                failure_ = e.getReason() == LuzoCertPathValidatorException::NO_TRUST_ANCHOR
                               ? X509_verify_cert_error_string(X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY)
                               : e.getMessage();
                return false;
            }
        }
    } catch (const LuzoException& e) {
        kivsLogCaught(CLAZZ, __LINE__, UNEXPECTED, e);
        failure_ = e.getMessage();
        return false;
    } catch (const std::bad_alloc&) {
        _LUZOLogInfo(CLAZZ, 0, __LINE__, UNEXPECTED, "Out of memory.");
        failure_ = "out of memory";
        return false;
    }
    // This check and the name check run outside the try block, so an exception they do not handle
    // themselves reaches the caller instead of becoming a false result.
    if (!_validateDateAndTime()) {
        _LUZOLogInfo(CLAZZ, 0, __LINE__, "Validation of date and time in the certificate was failed.");
        failure_ = "the certificate is expired or not yet valid";
        return false;
    }
    if (!_validateName()) {
        _LUZOLogInfo(CLAZZ, 0, __LINE__, "Validation of common name in the certificate was failed.");
        failure_ = "the certificate does not name " + expectedHostName_;
        return false;
    }
    return true;
}

bool KivsCertPathValidator::_validateDateAndTime() const {
    if (ignoreCertDateAndTimeInvalid_) {
        _LUZOLogDebug(CLAZZ, 0, __LINE__, "validate_date_and_time skipped [ignore_cert_date_and_time_invalid].");
        return true;
    }
    const auto* x509 = dynamic_cast<const LuzoX509Certificate*>(endEntity_.get());
    // Without a usable X.509 end entity the validity period cannot be read, so the check fails
    // rather than passes.
    if (x509 == nullptr || !KivsUtility::isX509Type(x509->getType())) {
        return false;
    }
    try {
        // checkValidity() reports through exceptions; returning normally means the current time
        // lies within the certificate's period. Other exception types pass through.
        x509->checkValidity();
    } catch (const LuzoCertificateNotYetValidException&) {
        _LUZOLogDebug(CLAZZ, 0, __LINE__, "validate_date_and_time skipped [no_yet_valid].");
        return false;
    } catch (const LuzoCertificateExpiredException&) {
        _LUZOLogDebug(CLAZZ, 0, __LINE__, "validate_date_and_time skipped [expired].");
        return false;
    }
    return true;
}

// RFC 6125 through OpenSSL: subjectAltName DNS names first, the subject's CN only without
// them; a wildcard only as the whole left-most label, standing for exactly one label.
bool KivsCertPathValidator::_validateName() const {
    if (ignoreCertCNInvalid_) {
        _LUZOLogDebug(CLAZZ, 0, __LINE__, "validate_common_name skipped [ignore_cert_cn_invalid].");
        return true;
    }
    // A host name holding "*" is no host: a certificate's "*" must never match literally.
    if (!KivsUtility::isX509Type(endEntity_->getType()) || expectedHostName_.empty() ||
        expectedHostName_.find('*') != std::string::npos) {
        // An empty expected name ends here too, so a caller that sets no host name must ignore the
        // CN check for validate() to succeed.
        return false;
    }
    std::vector<unsigned char> der = encodingOf(*endEntity_);
    // d2i_X509() advances the pointer it is given, so it gets a separate variable. An empty or
    // malformed encoding yields null and fails the check below.
    const unsigned char* p = der.data();
    std::unique_ptr<X509, X509Free> x509(d2i_X509(nullptr, &p, static_cast<long>(der.size())));
    if (!x509) {
        return false;
    }
    // Addresses need their own call: it compares with the certificate's IP address entries, while
    // X509_check_host() compares DNS names.
    if (isAddress(expectedHostName_)) {
        // The comparison with 1 matters: OpenSSL returns 0 for a mismatch and negative values for
        // errors, and a negative value converted to bool would count as a match.
        return X509_check_ip_asc(x509.get(), expectedHostName_.c_str(), 0) == 1;
    }
    // With this flag "*.example.com" matches "a.example.com" but not "a.b.example.com", and a
    // pattern such as "a*.example.com" matches no host through its wildcard. As above, only 1 is a
    // match.
    return X509_check_host(x509.get(), expectedHostName_.c_str(), expectedHostName_.size(),
                           X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS, nullptr) == 1;
}

}  // namespace _kiv::security
