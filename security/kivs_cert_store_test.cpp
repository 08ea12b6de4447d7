/*
 * Checks how the entries of mixed PEM files are shared out between the key store and the
 * certificate store. The two helpers turn a store into a list of names, so that content and order
 * can be compared in one step. The test then sets the certificate store up again from files that
 * do not exist, to show that this replaces the earlier content with an empty store.
 */
#include "security/kivs_cert_store.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "pki/cert/luzo_crl_selector.h"
#include "pki/cert/luzo_x509_certificate.h"
#include "pki/cert/luzo_x509_crl.h"
#include "security/kivs_key_store.h"
#include "testing/pki_fixture.h"
#include "testing/temp_dir.h"

namespace {

using _kiv::security::KivsCertStore;
using _kiv::security::KivsKeyStore;
using luzo::security::cert::LuzoCertSelector;
using luzo::security::cert::LuzoX509Certificate;
using luzo::security::cert::LuzoX509CertSelector;
using luzo::security::cert::LuzoX509CRL;
using luzo::security::cert::LuzoX509CRLSelector;
namespace pki = kiv_testing::pki;

std::vector<std::string> subjects(const luzo::security::cert::LuzoCertStore& store) {
    LuzoX509CertSelector every;
    std::vector<std::string> out;
    for (size_t i = 0; i < store.getNumberOfCertificates(every); ++i) {
        out.push_back(dynamic_cast<const LuzoX509Certificate&>(store.getCertificate(every, i))
                          .getSubjectX500Principal()
                          .getName());
    }
    return out;
}

std::vector<std::string> crlIssuers(const luzo::security::cert::LuzoCertStore& store) {
    LuzoX509CRLSelector every;
    std::vector<std::string> out;
    for (size_t i = 0; i < store.getNumberOfCRLs(every); ++i) {
        out.push_back(dynamic_cast<const LuzoX509CRL&>(store.getCRL(every, i)).getIssuerX500Principal().getName());
    }
    return out;
}

TEST(KivsCertStore, RootGoesToTheKeyStoreIntermediatesAndListsToTheCertStore) {
    pki::Identity root = pki::makeCertificate({{{"CN", "root"}}, 1, {pki::caConstraints()}}, nullptr);
    pki::Identity inter = pki::makeCertificate({{{"CN", "inter"}}, 2, {pki::caConstraints()}}, &root);
    pki::Identity inter2 = pki::makeCertificate({{{"CN", "inter2"}}, 3, {pki::caConstraints()}}, &root);
    pki::Identity leaf = pki::makeCertificate({{{"CN", "leaf"}}, 4}, &inter);
    pki::CrlSpec revokeLeaf;
    revokeLeaf.revoked.emplace_back(4);
    pki::CrlPtr interList = pki::makeCrl(revokeLeaf, inter);
    // A list that revokes nothing is still a list and must be kept.
    pki::CrlPtr rootList = pki::makeCrl(pki::CrlSpec{}, root);

    kiv_testing::TempDir tmp;
    // A leaf (no CA) and a key are skipped; both intermediates are kept in file order.
    const std::string ca = tmp.write("ca.pem", "intro\n" + inter.pem() + leaf.pem() + root.pem() + inter2.pem() +
                                                   root.privateKeyPem());
    // The certificate between the two lists must be skipped without ending the scan, or the root's
    // list would be lost.
    const std::string crl = tmp.write("crl.pem", pki::pem(interList.get()) + inter.pem() + pki::pem(rootList.get()));
    KivsKeyStore::setup(ca, "");
    KivsCertStore::setup(ca, "", crl, "");

    auto* store = KivsCertStore::getSystemCertStore().getCertStore();
    ASSERT_NE(store, nullptr);
    EXPECT_EQ(store->getType(), "Collection");
    EXPECT_EQ(subjects(*store), (std::vector<std::string>{"CN=inter", "CN=inter2"}));
    EXPECT_EQ(crlIssuers(*store), (std::vector<std::string>{"CN=inter", "CN=root"}));
    // Only the root counts as trusted; the intermediates, the leaf and the key in the same file
    // must not end up here.
    EXPECT_EQ(KivsKeyStore::getSystemKeyStore().getKeyStore()->size(), 1u);

    // Missing files leave an empty store, not a failure.
    KivsCertStore::setup(tmp.file("missing.pem"), "", tmp.file("missing.crl"), "");
    // Fetched again because setup() has destroyed the store that the old pointer referred to.
    store = KivsCertStore::getSystemCertStore().getCertStore();
    ASSERT_NE(store, nullptr);
    EXPECT_TRUE(subjects(*store).empty());
    EXPECT_TRUE(crlIssuers(*store).empty());
}

}  // namespace
