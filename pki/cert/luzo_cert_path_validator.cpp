/*
 * Creates certificate path validators and the results that describe a validated path. A validator
 * owns one SPI object, chosen by algorithm name at creation, and passes its calls through
 * _implementation(), which refuses to run without one. A PKIX result owns clones of the trust
 * anchor and the public key, so it stays valid after the objects it was made from are gone.
 * Allocation failures in the creating methods leave as LuzoStdException.
 */
#include "pki/cert/luzo_cert_path_validator.h"

#include <new>

#include "foundation/log/luzo_log.h"
#include "foundation/rt/exceptions.h"
#include "pki/luzo_cert_path_validator_spi_impl.h"

namespace luzo::security::cert {

using ::luzo::_rt::LuzoIllegalStateException;
using ::luzo::_rt::LuzoStdException;

LuzoPKIXCertPathValidatorResult* LuzoPKIXCertPathValidatorResult::createInstance(
    const LuzoTrustAnchor& anchor, const ::luzo::security::key::LuzoPublicKey& key) {
    try {
        // Held by a smart pointer while it is filled: if cloning the key throws, the result and
        // the anchor already cloned are freed.
        std::unique_ptr<LuzoPKIXCertPathValidatorResult> made(new LuzoPKIXCertPathValidatorResult());
        made->anchor_.reset(anchor.createClone());
        made->key_.reset(key.createClone());
        return made.release();
    } catch (const std::bad_alloc& e) {
        throw LuzoStdException(CLAZZ, __LINE__, e);
    }
}

LuzoPKIXCertPathValidatorResult::LuzoPKIXCertPathValidatorResult(const LuzoPKIXCertPathValidatorResult& other)
    : LuzoCertPathValidatorResult(other) {
    // A result made by the default constructor has neither part, and its copy stays equally empty.
    if (other.anchor_) {
        anchor_.reset(other.anchor_->createClone());
    }
    if (other.key_) {
        key_.reset(other.key_->createClone());
    }
}

LuzoPKIXCertPathValidatorResult::~LuzoPKIXCertPathValidatorResult() = default;

LuzoPKIXCertPathValidatorResult* LuzoPKIXCertPathValidatorResult::createClone() const {
    try {
        return new LuzoPKIXCertPathValidatorResult(*this);
    } catch (const std::bad_alloc& e) {
        throw LuzoStdException(CLAZZ, __LINE__, e);
    }
}

const ::luzo::security::key::LuzoPublicKey& LuzoPKIXCertPathValidatorResult::getPublicKey() const {
    // Only a default-constructed result, or a clone of one, gets here; createInstance fills both
    // parts.
    if (!key_) {
        _LUZOLogUnexpected(CLAZZ, 0, __LINE__, "Internal error.");
        throw LuzoIllegalStateException(CLAZZ, __LINE__);
    }
    return *key_;
}

const LuzoTrustAnchor& LuzoPKIXCertPathValidatorResult::getTrustAnchor() const {
    if (!anchor_) {
        _LUZOLogUnexpected(CLAZZ, 0, __LINE__, "Internal error.");
        throw LuzoIllegalStateException(CLAZZ, __LINE__);
    }
    return *anchor_;
}

LuzoCertPathValidator* LuzoCertPathValidator::createInstance(const std::string& algorithm) {
    std::unique_ptr<_pki::LuzoCertPathValidatorSpiImpl> implementation(
        _pki::LuzoCertPathValidatorSpiImpl::createInstance(algorithm));
    // A null implementation is reported as an allocation failure.
    if (!implementation) {
        throw LuzoStdException(CLAZZ, __LINE__, std::bad_alloc());
    }
    try {
        LuzoCertPathValidator* made = new LuzoCertPathValidator(implementation.get());
        // Ownership is given up only after construction succeeded, so a failing new leaves the
        // implementation with the local pointer, which frees it.
        implementation.release();
        return made;
    } catch (const std::bad_alloc& e) {
        throw LuzoStdException(CLAZZ, __LINE__, e);
    }
}

LuzoCertPathValidator::LuzoCertPathValidator(_pki::LuzoCertPathValidatorSpiImpl* implementation)
    : implementation_(implementation) {}

// Defined here because the header only forward-declares the SPI class, and unique_ptr needs the
// complete type to delete it.
LuzoCertPathValidator::~LuzoCertPathValidator() = default;

_pki::LuzoCertPathValidatorSpiImpl& LuzoCertPathValidator::_implementation() const {
    if (!implementation_) {
        throw LuzoIllegalStateException(CLAZZ, __LINE__);
    }
    return *implementation_;
}

const std::string& LuzoCertPathValidator::getAlgorithm() const { return _implementation().getAlgorithm(); }

LuzoCertPathValidatorResult* LuzoCertPathValidator::createValidate(const LuzoCertPath& path,
                                                                   const LuzoCertPathParameters& parameters) {
    return _implementation().createValidate(path, parameters);
}

}  // namespace luzo::security::cert
