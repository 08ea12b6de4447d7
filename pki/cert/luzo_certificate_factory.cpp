/*
 * Creates certificate model objects by handing each request to a provider object chosen by type
 * name. The factory owns that provider and reaches it through one checked accessor, so the public
 * methods hold no parsing logic and let the provider's exceptions pass. A separate parameter class
 * collects cloned certificates in order, for the createCertPath overload that builds a path from
 * objects instead of encoded data.
 */
#include "pki/cert/luzo_certificate_factory.h"

#include <new>

#include "foundation/rt/exceptions.h"
#include "pki/luzo_certificate_factory_spi_impl.h"

namespace luzo::security::cert {

using ::luzo::_rt::LuzoIllegalArgumentException;
using ::luzo::_rt::LuzoIllegalStateException;
using ::luzo::_rt::LuzoStdException;
using ::luzo::security::_pki::LuzoCertificateFactorySpiImpl;

namespace param {

// The constructor is private, so this is how callers get a list; running out of memory surfaces as
// LuzoStdException, not as std::bad_alloc.
LuzoCertificateFactoryCertPathCreationParameter* LuzoCertificateFactoryCertPathCreationParameter::createInstance() {
    try {
        return new LuzoCertificateFactoryCertPathCreationParameter();
    } catch (const std::bad_alloc& e) {
        throw LuzoStdException(CLAZZ, __LINE__, e);
    }
}

LuzoCertificateFactoryCertPathCreationParameter::~LuzoCertificateFactoryCertPathCreationParameter() = default;

void LuzoCertificateFactoryCertPathCreationParameter::addCertificate(const LuzoCertificate& certificate) {
    try {
        // The clone has an owner before the vector grows, so a failed push_back frees it and
        // leaves the list as it was.
        std::unique_ptr<LuzoCertificate> clone(certificate.createClone());
        certificates_.push_back(std::move(clone));
    } catch (const std::bad_alloc& e) {
        throw LuzoStdException(CLAZZ, __LINE__, e);
    }
}

const LuzoCertificate& LuzoCertificateFactoryCertPathCreationParameter::getCertificate(size_t index) const {
    if (index >= certificates_.size()) {
        throw LuzoIllegalArgumentException(CLAZZ, __LINE__);
    }
    // The vector stores pointers, so the returned reference stays valid when later additions make
    // it grow, and ends with this parameter object.
    return *certificates_[index];
}

}  // namespace param

LuzoCertificateFactory* LuzoCertificateFactory::createInstance(const std::string& type) {
    // Made outside the try block, so the provider's own exception for an unknown type reaches the
    // caller unchanged.
    std::unique_ptr<LuzoCertificateFactorySpiImpl> provider(LuzoCertificateFactorySpiImpl::createInstance(type));
    try {
        LuzoCertificateFactory* factory = new LuzoCertificateFactory(provider.get());
        // Ownership passes in two steps: the factory already holds the pointer, so the local owner
        // must let go or the provider would be deleted twice. If the allocation above throws, the
        // local owner still frees it.
        provider.release();
        return factory;
    } catch (const std::bad_alloc& e) {
        throw LuzoStdException(CLAZZ, __LINE__, e);
    }
}

LuzoCertificateFactory::LuzoCertificateFactory(LuzoCertificateFactorySpiImpl* provider) : provider_(provider) {}

// Defined here because the header only forward-declares the provider class, and unique_ptr needs
// the complete type to delete it.
LuzoCertificateFactory::~LuzoCertificateFactory() = default;

// Each forwarding method below goes through this check, so a factory without a provider raises
// LuzoIllegalStateException instead of dereferencing null.
LuzoCertificateFactorySpiImpl& LuzoCertificateFactory::_provider() const {
    if (!provider_) {
        throw LuzoIllegalStateException(CLAZZ, __LINE__, "The certificate factory is not initialized.");
    }
    return *provider_;
}

const std::string& LuzoCertificateFactory::getType() const { return _provider().getType(); }

LuzoCertificate* LuzoCertificateFactory::createCertificate(const void* data, size_t length) {
    return _provider().createCertificate(data, length);
}

LuzoCertificate* LuzoCertificateFactory::createCertificate(const ::luzo::io::LuzoFile& file) {
    return _provider().createCertificate(file);
}

ctx::LuzoCertificateFactoryCertificatesCreationContext* LuzoCertificateFactory::createCreateCertificatesContext(
    const void* data, size_t length) {
    return _provider().createCreateCertificatesContext(data, length);
}

ctx::LuzoCertificateFactoryCertificatesCreationContext* LuzoCertificateFactory::createCreateCertificatesContext(
    const ::luzo::io::LuzoFile& file) {
    return _provider().createCreateCertificatesContext(file);
}

LuzoCertPath* LuzoCertificateFactory::createCertPath(const void* data, size_t length) {
    return _provider().createCertPath(data, length);
}

LuzoCertPath* LuzoCertificateFactory::createCertPath(const ::luzo::io::LuzoFile& file) {
    return _provider().createCertPath(file);
}

LuzoCertPath* LuzoCertificateFactory::createCertPath(
    const param::LuzoCertificateFactoryCertPathCreationParameter& parameter) {
    return _provider().createCertPath(parameter);
}

LuzoCRL* LuzoCertificateFactory::createCRL(const void* data, size_t length) {
    return _provider().createCRL(data, length);
}

LuzoCRL* LuzoCertificateFactory::createCRL(const ::luzo::io::LuzoFile& file) { return _provider().createCRL(file); }

}  // namespace luzo::security::cert
