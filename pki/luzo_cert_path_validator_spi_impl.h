#pragma once

#include <string>

#include "pki/cert/luzo_cert_path.h"
#include "pki/cert/luzo_cert_path_validator.h"
#include "pki/cert/luzo_pkix_parameters.h"

namespace luzo::security::_pki {

// PKIX path validation over OpenSSL (LuzoCertPathValidatorImpl): for each trust anchor, in the order added, one
// verification of the path (dates, signatures, authority constraints, unhandled critical
// extensions and, when enabled, the revocation lists of the parameters' stores), then the
// parameters' own checkers.
class LuzoCertPathValidatorSpiImpl {
public:
    static constexpr const char* CLAZZ = "luzo::security::_pki::LuzoCertPathValidatorSpiImpl";

    // Any algorithm name; the implementation keeps it.
    static LuzoCertPathValidatorSpiImpl* createInstance(const std::string& algorithm);

    LuzoCertPathValidatorSpiImpl(const LuzoCertPathValidatorSpiImpl&) = delete;
    LuzoCertPathValidatorSpiImpl& operator=(const LuzoCertPathValidatorSpiImpl&) = delete;
    virtual ~LuzoCertPathValidatorSpiImpl() = default;

    virtual const std::string& getAlgorithm() const { return algorithm_; }
    // A new LuzoPKIXCertPathValidatorResult owned by the caller; every failure is a
    // LuzoCertPathValidatorException with the path, the position and the reason.
    virtual ::luzo::security::cert::LuzoCertPathValidatorResult* createValidate(
        const ::luzo::security::cert::LuzoCertPath& path,
        const ::luzo::security::cert::LuzoCertPathParameters& parameters);

private:
    explicit LuzoCertPathValidatorSpiImpl(const std::string& algorithm) : algorithm_(algorithm) {}

    std::string algorithm_;
};

}  // namespace luzo::security::_pki
