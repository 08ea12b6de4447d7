#include "pki/cert/luzo_cert_store.h"

#include <new>

#include "foundation/log/luzo_log.h"
#include "foundation/rt/exceptions.h"
#include "pki/luzo_cert_store_spi_impl.h"

namespace luzo::security {

namespace cert {

using ::luzo::_rt::LuzoIllegalArgumentException;
using ::luzo::_rt::LuzoIllegalStateException;
using ::luzo::_rt::LuzoStdException;

LuzoCollectionCertStoreParameters* LuzoCollectionCertStoreParameters::createInstance() {
    try {
        return new LuzoCollectionCertStoreParameters();
    } catch (const std::bad_alloc& e) {
        throw LuzoStdException(CLAZZ, __LINE__, e);
    }
}

LuzoCollectionCertStoreParameters::LuzoCollectionCertStoreParameters(const LuzoCollectionCertStoreParameters& other)
    : LuzoCertStoreParameters(other), fixed_(other.fixed_) {
    for (const auto& element : other.elements_) {
        elements_.emplace_back(element->createClone());
    }
}

LuzoCollectionCertStoreParameters::~LuzoCollectionCertStoreParameters() = default;

LuzoCollectionCertStoreParameters* LuzoCollectionCertStoreParameters::createClone() const {
    try {
        return new LuzoCollectionCertStoreParameters(*this);
    } catch (const std::bad_alloc& e) {
        throw LuzoStdException(CLAZZ, __LINE__, e);
    }
}

void LuzoCollectionCertStoreParameters::addCertificate(const LuzoCertificate& certificate) {
    if (fixed_) {
        throw LuzoIllegalStateException(CLAZZ, __LINE__);
    }
    std::unique_ptr<_mod::LuzoCertCRLContainer> element(_mod::LuzoCertCRLContainer::createInstance(certificate));
    try {
        elements_.push_back(std::move(element));
    } catch (const std::bad_alloc& e) {
        throw LuzoStdException(CLAZZ, __LINE__, e);
    }
}

void LuzoCollectionCertStoreParameters::addCRL(const LuzoCRL& crl) {
    if (fixed_) {
        throw LuzoIllegalStateException(CLAZZ, __LINE__);
    }
    std::unique_ptr<_mod::LuzoCertCRLContainer> element(_mod::LuzoCertCRLContainer::createInstance(crl));
    try {
        elements_.push_back(std::move(element));
    } catch (const std::bad_alloc& e) {
        throw LuzoStdException(CLAZZ, __LINE__, e);
    }
}

const _mod::LuzoCertCRLContainer& LuzoCollectionCertStoreParameters::_at(size_t index) const {
    if (index >= elements_.size()) {
        throw LuzoIllegalArgumentException(CLAZZ, __LINE__);
    }
    return *elements_[index];
}

bool LuzoCollectionCertStoreParameters::isCertificate(size_t index) const { return _at(index).isCertificate(); }

bool LuzoCollectionCertStoreParameters::isCRL(size_t index) const { return _at(index).isCRL(); }

const LuzoCertificate& LuzoCollectionCertStoreParameters::getCertificate(size_t index) const {
    const _mod::LuzoCertCRLContainer& element = _at(index);
    if (!element.isCertificate()) {
        throw LuzoIllegalArgumentException(CLAZZ, __LINE__);
    }
    return element.getCertificate();
}

const LuzoCRL& LuzoCollectionCertStoreParameters::getCRL(size_t index) const {
    const _mod::LuzoCertCRLContainer& element = _at(index);
    if (!element.isCRL()) {
        throw LuzoIllegalArgumentException(CLAZZ, __LINE__);
    }
    return element.getCRL();
}

LuzoCertStore* LuzoCertStore::createInstance(const std::string& type, const LuzoCertStoreParameters& parameters) {
    std::unique_ptr<_pki::LuzoCertStoreSpiImpl> provider(_pki::LuzoCertStoreSpiImpl::createInstance(type, parameters));
    try {
        LuzoCertStore* store = new LuzoCertStore(provider.get());
        provider.release();
        return store;
    } catch (const std::bad_alloc& e) {
        throw LuzoStdException(CLAZZ, __LINE__, e);
    }
}

LuzoCertStore::LuzoCertStore(_pki::LuzoCertStoreSpiImpl* provider) : provider_(provider) {}

LuzoCertStore::~LuzoCertStore() = default;

_pki::LuzoCertStoreSpiImpl& LuzoCertStore::_provider() const {
    if (!provider_) {
        _LUZOLogUnexpected(CLAZZ, 0, __LINE__, "Internal error.");
        throw LuzoIllegalStateException(CLAZZ, __LINE__);
    }
    return *provider_;
}

const std::string& LuzoCertStore::getType() const { return _provider().getType(); }

size_t LuzoCertStore::getNumberOfCertificates(const LuzoCertSelector& selector) const {
    return _provider().getNumberOfCertificates(selector);
}

const LuzoCertificate& LuzoCertStore::getCertificate(const LuzoCertSelector& selector, size_t index) const {
    return _provider().getCertificate(selector, index);
}

bool LuzoCertStore::hasCertStoreParameters() const { return _provider().hasCertStoreParameters(); }

LuzoCollectionCertStoreParameters& LuzoCertStore::getCertStoreParameters() const {
    return _provider().getCertStoreParameters();
}

size_t LuzoCertStore::getNumberOfCRLs(const LuzoCRLSelector& selector) const {
    return _provider().getNumberOfCRLs(selector);
}

const LuzoCRL& LuzoCertStore::getCRL(const LuzoCRLSelector& selector, size_t index) const {
    return _provider().getCRL(selector, index);
}

}  // namespace cert

}  // namespace luzo::security
