/*
 * Holds one private clone of a parameter collection and answers certificate and CRL queries by
 * scanning it from the start on each call. A counting method gives the number of elements a
 * selector matches, and the matching getter then takes a position from 0 up to that number less
 * one. The two agree only while the selector and the collection stay the same between the calls.
 */
#include "pki/luzo_cert_store_spi_impl.h"

#include <new>
#include <typeinfo>

#include "foundation/rt/exceptions.h"
#include "foundation/rt/text.h"

namespace luzo::security {

namespace _pki {

using ::luzo::_rt::LuzoIllegalArgumentException;
using ::luzo::_rt::LuzoIllegalStateException;
using ::luzo::_rt::LuzoStdException;
using ::luzo::security::cert::LuzoCollectionCertStoreParameters;

LuzoCertStoreSpiImpl* LuzoCertStoreSpiImpl::createInstance(const std::string& type,
                                                           const cert::LuzoCertStoreParameters& parameters) {
    if (::luzo::_rt::tcscasecmp(type.c_str(), "Collection") != 0 ||
        typeid(parameters) != typeid(LuzoCollectionCertStoreParameters)) {
        // The exact type test is what makes the static_cast below valid; a class derived from the
        // collection class is refused too.
        throw LuzoIllegalArgumentException(CLAZZ, __LINE__);
    }
    std::unique_ptr<LuzoCollectionCertStoreParameters> copy(
        static_cast<const LuzoCollectionCertStoreParameters&>(parameters).createClone());
    try {
        // The constructor takes over the raw pointer, so copy lets go only once construction has
        // succeeded. If new throws bad_alloc, copy still owns the clone and frees it.
        LuzoCertStoreSpiImpl* made = new LuzoCertStoreSpiImpl(copy.get());
        copy.release();
        return made;
    } catch (const std::bad_alloc& e) {
        throw LuzoStdException(CLAZZ, __LINE__, e);
    }
}

LuzoCertStoreSpiImpl::LuzoCertStoreSpiImpl(LuzoCollectionCertStoreParameters* parameters) : parameters_(parameters) {}

LuzoCertStoreSpiImpl::~LuzoCertStoreSpiImpl() = default;

size_t LuzoCertStoreSpiImpl::getNumberOfCertificates(const cert::LuzoCertSelector& selector) const {
    size_t count = 0;
    for (size_t i = 0; i < parameters_->getNumberOfElements(); ++i) {
        // The kind test must come first, because the collection mixes certificates and CRLs and
        // getCertificate(i) is meant only for the former.
        if (parameters_->isCertificate(i) && selector.match(parameters_->getCertificate(i))) {
            ++count;
        }
    }
    return count;
}

const cert::LuzoCertificate& LuzoCertStoreSpiImpl::getCertificate(const cert::LuzoCertSelector& selector,
                                                                  size_t index) const {
    size_t count = 0;
    for (size_t i = 0; i < parameters_->getNumberOfElements(); ++i) {
        if (parameters_->isCertificate(i) && selector.match(parameters_->getCertificate(i))) {
            // Here index counts matches while i counts elements. With a match at 0, a CRL at 1 and
            // a match at 3, index 1 returns element 3 and index 2 reaches the throw below.
            if (count == index) {
                return parameters_->getCertificate(i);
            }
            ++count;
        }
    }
    throw LuzoIllegalStateException(CLAZZ, __LINE__);
}

size_t LuzoCertStoreSpiImpl::getNumberOfCRLs(const cert::LuzoCRLSelector& selector) const {
    size_t count = 0;
    for (size_t i = 0; i < parameters_->getNumberOfElements(); ++i) {
        if (parameters_->isCRL(i) && selector.match(parameters_->getCRL(i))) {
            ++count;
        }
    }
    return count;
}

const cert::LuzoCRL& LuzoCertStoreSpiImpl::getCRL(const cert::LuzoCRLSelector& selector, size_t index) const {
    size_t count = 0;
    for (size_t i = 0; i < parameters_->getNumberOfElements(); ++i) {
        if (parameters_->isCRL(i) && selector.match(parameters_->getCRL(i))) {
            // Compared before counting, so index 0 gives the first matching CRL; an index at or
            // past the number of matches ends in LuzoIllegalStateException.
            if (count == index) {
                return parameters_->getCRL(i);
            }
            ++count;
        }
    }
    throw LuzoIllegalStateException(CLAZZ, __LINE__);
}

}  // namespace _pki

}  // namespace luzo::security
