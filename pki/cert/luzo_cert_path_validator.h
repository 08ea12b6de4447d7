#pragma once

#include <memory>
#include <string>

#include "crypto/security/key/luzo_key.h"
#include "pki/cert/luzo_cert_exceptions.h"
#include "pki/cert/luzo_cert_path.h"
#include "pki/cert/luzo_pkix_parameters.h"

namespace luzo::security::_pki {
class LuzoCertPathValidatorSpiImpl;
}

namespace luzo::security::cert {

// The outcome of a PKIX validation: the anchor that validated the path and the target's key.
class LuzoPKIXCertPathValidatorResult : public LuzoCertPathValidatorResult {
public:
    static constexpr const char* CLAZZ = "luzo::security::cert::LuzoPKIXCertPathValidatorResult";

    static LuzoPKIXCertPathValidatorResult* createInstance(const LuzoTrustAnchor& anchor,
                                                           const ::luzo::security::key::LuzoPublicKey& key);

    LuzoPKIXCertPathValidatorResult() = default;
    LuzoPKIXCertPathValidatorResult& operator=(const LuzoPKIXCertPathValidatorResult&) = delete;
    ~LuzoPKIXCertPathValidatorResult() override;

    LuzoPKIXCertPathValidatorResult* createClone() const override;
    // LuzoIllegalStateException (after an "Internal error." line) for a result made empty.
    virtual const ::luzo::security::key::LuzoPublicKey& getPublicKey() const;
    virtual const LuzoTrustAnchor& getTrustAnchor() const;

private:
    LuzoPKIXCertPathValidatorResult(const LuzoPKIXCertPathValidatorResult& other);

    std::unique_ptr<LuzoTrustAnchor> anchor_;
    std::unique_ptr<::luzo::security::key::LuzoPublicKey> key_;
};

// Validates certificate paths against PKIX parameters through its one implementation.
class LuzoCertPathValidator {
public:
    static constexpr const char* CLAZZ = "luzo::security::cert::LuzoCertPathValidator";

    // Any algorithm name gives the PKIX implementation, which keeps the name.
    static LuzoCertPathValidator* createInstance(const std::string& algorithm);

    LuzoCertPathValidator(const LuzoCertPathValidator&) = delete;
    LuzoCertPathValidator& operator=(const LuzoCertPathValidator&) = delete;
    virtual ~LuzoCertPathValidator();

    const std::string& getAlgorithm() const;
    // A new result owned by the caller; failures are LuzoCertPathValidatorException.
    LuzoCertPathValidatorResult* createValidate(const LuzoCertPath& path, const LuzoCertPathParameters& parameters);

private:
    explicit LuzoCertPathValidator(::luzo::security::_pki::LuzoCertPathValidatorSpiImpl* implementation);
    ::luzo::security::_pki::LuzoCertPathValidatorSpiImpl& _implementation() const;

    std::unique_ptr<::luzo::security::_pki::LuzoCertPathValidatorSpiImpl> implementation_;
};

}  // namespace luzo::security::cert
