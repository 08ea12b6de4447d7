/*
 * Declares a store that is made through createInstance, owns its collection parameters and hands
 * out references rather than copies. The certificate and CRL queries, and getCertStoreParameters,
 * all work on that one owned object.
 */
#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "pki/cert/luzo_cert_store.h"

namespace luzo::security::_pki {

// The "Collection" store behind a certificate store front end.
class LuzoCertStoreSpiImpl {
public:
    static constexpr const char* CLAZZ = "luzo::security::_pki::LuzoCertStoreSpiImpl";

    // Refuses (LuzoIllegalArgumentException) any type but "Collection" and any parameters not
    // exactly of the collection class.
    static LuzoCertStoreSpiImpl* createInstance(const std::string& type,
                                                const ::luzo::security::cert::LuzoCertStoreParameters& parameters);

    LuzoCertStoreSpiImpl(const LuzoCertStoreSpiImpl&) = delete;
    LuzoCertStoreSpiImpl& operator=(const LuzoCertStoreSpiImpl&) = delete;
    virtual ~LuzoCertStoreSpiImpl();

    virtual const std::string& getType() const { return type_; }
    virtual size_t getNumberOfCertificates(const ::luzo::security::cert::LuzoCertSelector& selector) const;
    virtual const ::luzo::security::cert::LuzoCertificate& getCertificate(
        const ::luzo::security::cert::LuzoCertSelector& selector, size_t index) const;
    virtual bool hasCertStoreParameters() const { return true; }
    // Although the method is const, the reference is to the store's own object and can be written
    // through: a change made there shows in later queries. It is valid only while the store lives.
    virtual ::luzo::security::cert::LuzoCollectionCertStoreParameters& getCertStoreParameters() const {
        return *parameters_;
    }
    virtual size_t getNumberOfCRLs(const ::luzo::security::cert::LuzoCRLSelector& selector) const;
    virtual const ::luzo::security::cert::LuzoCRL& getCRL(const ::luzo::security::cert::LuzoCRLSelector& selector,
                                                           size_t index) const;

private:
    // Takes ownership of the pointer, which must come from new and have no other owner afterwards.
    explicit LuzoCertStoreSpiImpl(::luzo::security::cert::LuzoCollectionCertStoreParameters* parameters);

    // getType reports this fixed spelling, not the text given to createInstance.
    std::string type_ = "Collection";
    // Declared last so that ownership is taken after type_ is built; a failure before that leaves
    // the pointer with createInstance.
    std::unique_ptr<::luzo::security::cert::LuzoCollectionCertStoreParameters> parameters_;
};

}  // namespace luzo::security::_pki
