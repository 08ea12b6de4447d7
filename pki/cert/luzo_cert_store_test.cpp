/*
 * Exercises the collection certificate store and its parameters through their public interface.
 * Certificates and a revocation list made by the fixtures go into a parameters object, a store is
 * made from it, and selectors then pick elements by a position counted among the matches. The
 * expectations cover ordering, the separation of the store from the caller's parameters, positions
 * out of range and the fixed state.
 */
#include "pki/cert/luzo_cert_store.h"

#include <gtest/gtest.h>

#include <memory>

#include "pki/cert/luzo_cert_selector.h"
#include "pki/cert/luzo_crl_selector.h"
#include "testing/pki/cert_test_support_test.h"

namespace {

using luzo::_rt::LuzoIllegalArgumentException;
using luzo::_rt::LuzoIllegalStateException;
using luzo::security::cert::LuzoCertStore;
using luzo::security::cert::LuzoCollectionCertStoreParameters;
using luzo::security::cert::LuzoX509CertSelector;
using luzo::security::cert::LuzoX509CRLSelector;
namespace fx = kiv_testing::pki;
using namespace kiv_pki_testing;

TEST(LuzoCertStore, HandsOutWhatTheSelectorAcceptsInCollectionOrder) {
    // A is issued by other, B and C by root, so a selector on root's name has to skip A.
    fx::Identity root = fx::makeCertificate({name("root"), 1, {fx::caConstraints()}}, nullptr);
    fx::Identity other = fx::makeCertificate({name("other"), 1, {fx::caConstraints()}}, nullptr);
    fx::Identity a = fx::makeCertificate({name("A"), 2}, &other);
    fx::Identity b = fx::makeCertificate({name("B"), 3}, &root);
    fx::Identity c = fx::makeCertificate({name("C"), 4}, &root);
    fx::CrlSpec spec;
    spec.crlNumber = 1;
    auto list = crlOf(fx::der(fx::makeCrl(spec, root).get()));

    std::unique_ptr<LuzoCollectionCertStoreParameters> parameters(LuzoCollectionCertStoreParameters::createInstance());
    parameters->addCertificate(*certOf(a.der()));
    parameters->addCRL(*list);
    parameters->addCertificate(*certOf(b.der()));
    parameters->addCertificate(*certOf(c.der()));
    // The elements sit at 0 (A), 1 (the list), 2 (B) and 3 (C): index 1 exists but is the wrong
    // kind for getCertificate, and 4 is the first index past the end.
    EXPECT_TRUE(parameters->isCRL(1));
    EXPECT_THROW(parameters->getCertificate(1), LuzoIllegalArgumentException);
    EXPECT_THROW(parameters->isCRL(4), LuzoIllegalArgumentException);

    EXPECT_THROW(LuzoCertStore::createInstance("LDAP", *parameters), LuzoIllegalArgumentException);
    std::unique_ptr<LuzoCertStore> store(LuzoCertStore::createInstance("collection", *parameters));
    // The store reports its own spelling of the type, not the lower-case one passed in.
    EXPECT_EQ(store->getType(), "Collection");

    // The caller's later changes do not reach the store.
    parameters->addCertificate(*certOf(root.der()));
    // With the parameters destroyed before the first lookup, the results below can come only from
    // the store's own copy.
    parameters.reset();

    LuzoX509CertSelector byIssuer;
    byIssuer.setIssuer(certOf(root.der())->getSubjectX500Principal());
    ASSERT_EQ(store->getNumberOfCertificates(byIssuer), 2u);
    EXPECT_TRUE(certOf(b.der())->equals(store->getCertificate(byIssuer, 0)));
    EXPECT_TRUE(certOf(c.der())->equals(store->getCertificate(byIssuer, 1)));
    // Positions count matches, not elements: B and C, elements 2 and 3, become 0 and 1, so 2 is
    // out of range although the collection has an element 2.
    EXPECT_THROW(store->getCertificate(byIssuer, 2), LuzoIllegalStateException);

    LuzoX509CertSelector any;
    ASSERT_EQ(store->getNumberOfCertificates(any), 3u);
    EXPECT_TRUE(certOf(a.der())->equals(store->getCertificate(any, 0)));
    LuzoX509CRLSelector lists;
    ASSERT_EQ(store->getNumberOfCRLs(lists), 1u);
    // Three certificates and one list; root, added after the store was made, would have made it
    // five.
    EXPECT_EQ(store->getCertStoreParameters().getNumberOfElements(), 4u);
}

TEST(LuzoCollectionCertStoreParameters, FixedParametersRefuseMoreAndCloneFixed) {
    fx::Identity self = fx::makeCertificate({name("self"), 1}, nullptr);
    std::unique_ptr<LuzoCollectionCertStoreParameters> parameters(LuzoCollectionCertStoreParameters::createInstance());
    parameters->addCertificate(*certOf(self.der()));
    parameters->fix();
    EXPECT_THROW(parameters->addCertificate(*certOf(self.der())), LuzoIllegalStateException);
    EXPECT_EQ(parameters->getNumberOfElements(), 1u);
    std::unique_ptr<LuzoCollectionCertStoreParameters> clone(parameters->createClone());
    // The clone takes over the fixed state along with the elements, so cloning does not reopen a
    // collection.
    EXPECT_THROW(clone->addCertificate(*certOf(self.der())), LuzoIllegalStateException);

    std::unique_ptr<LuzoCollectionCertStoreParameters> empty(LuzoCollectionCertStoreParameters::createInstance());
    std::unique_ptr<LuzoCertStore> store(LuzoCertStore::createInstance("Collection", *empty));
    LuzoX509CertSelector any;
    // An empty collection still makes a store: counting gives 0, while asking for the first match
    // raises.
    EXPECT_EQ(store->getNumberOfCertificates(any), 0u);
    EXPECT_THROW(store->getCertificate(any, 0), LuzoIllegalStateException);
}

}  // namespace
