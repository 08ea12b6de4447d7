#include "pki/cert/luzo_cert_selector.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "pki/cert/luzo_crl_selector.h"
#include "testing/pki/cert_test_support_test.h"
#include "testing/kivp_log_capture.h"

namespace {

using luzo::_rt::LuzoBigInteger;
using luzo::_rt::LuzoIllegalArgumentException;
using luzo::_rt::LuzoIllegalStateException;
using luzo::_rt::LuzoInsufficientBufferException;
using luzo::_rt::LuzoNullPointerException;
using luzo::security::cert::LuzoCertificate;
using luzo::security::cert::LuzoCertSelector;
using luzo::security::cert::LuzoCRLSelector;
using luzo::security::cert::LuzoX509CertSelector;
using luzo::security::cert::LuzoX509CRLSelector;
namespace fx = kiv_testing::pki;
using namespace kiv_pki_testing;

// A certificate of another type with a one-byte encoding; its key must not be needed.
class OtherCertificate : public LuzoCertificate {
public:
    explicit OtherCertificate(const std::string& type) : LuzoCertificate(type) {}
    OtherCertificate* createClone() const override { return new OtherCertificate(*this); }
    bool equals(const LuzoCertificate& other) override { return &other == this; }
    size_t getEncoded(void* buffer, size_t capacity) const override {
        if (buffer == nullptr || capacity < 1) {
            throw LuzoInsufficientBufferException("OtherCertificate", __LINE__, 1);
        }
        static_cast<unsigned char*>(buffer)[0] = 0x01;
        return 1;
    }
    const luzo::security::key::LuzoPublicKey& getPublicKey() const override { throw std::logic_error("touched"); }
    void verify(const luzo::security::key::LuzoPublicKey&) const override { throw std::logic_error("touched"); }
};

class LuzoX509CertSelectorTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        ca_ = new fx::Identity(fx::makeCertificate({name("ca"), 1, {fx::caConstraints()}}, nullptr));
        leaf_ = new fx::Identity(fx::makeCertificate({name("leaf"), 2}, ca_));
    }
    static void TearDownTestSuite() {
        delete leaf_;
        delete ca_;
    }
    static fx::Identity* ca_;
    static fx::Identity* leaf_;
};

fx::Identity* LuzoX509CertSelectorTest::ca_ = nullptr;
fx::Identity* LuzoX509CertSelectorTest::leaf_ = nullptr;

TEST_F(LuzoX509CertSelectorTest, MatchesOnCertificateIssuerAndSubjectOnly) {
    auto leaf = certOf(leaf_->der());
    auto ca = certOf(ca_->der());
    OtherCertificate other("PGP");

    LuzoX509CertSelector empty;
    EXPECT_TRUE(empty.match(*leaf));
    EXPECT_TRUE(empty.match(other));

    LuzoX509CertSelector bySubject;
    bySubject.setSubject(leaf->getIssuerX500Principal());
    EXPECT_TRUE(bySubject.match(*ca));
    EXPECT_FALSE(bySubject.match(*leaf));
    EXPECT_TRUE(bySubject.match(other)) << "names are not asked of another type";
    bySubject.setSubject(leaf->getSubjectX500Principal());
    EXPECT_TRUE(bySubject.match(*leaf)) << "the second subject replaces the first";
    EXPECT_FALSE(bySubject.match(*ca));

    LuzoX509CertSelector byIssuer;
    byIssuer.setIssuer(ca->getSubjectX500Principal());
    EXPECT_TRUE(byIssuer.match(*leaf));
    EXPECT_TRUE(byIssuer.match(*ca));  // self-signed

    LuzoX509CertSelector byCertificate;
    byCertificate.setCertificate(*leaf);
    EXPECT_TRUE(byCertificate.match(*certOf(leaf_->pem())));
    EXPECT_FALSE(byCertificate.match(*ca));
    EXPECT_FALSE(byCertificate.match(other)) << "the whole-certificate test applies to every type";

    // Criteria that only are kept do not narrow the match.
    LuzoX509CertSelector kept;
    const unsigned char one = 1;
    kept.setSerialNumber(LuzoBigInteger(&one, 1));
    kept.setBasicConstraints(5);
    kept.setSubjectPublicKeyAlgID("1.2.840.10045.2.1");
    EXPECT_TRUE(kept.match(*leaf));
}

TEST_F(LuzoX509CertSelectorTest, ListsFollowOpenAddFixAndKeyUsageStopsAtEight) {
    LuzoX509CertSelector selector;
    selector.newPolicies();
    selector.addPolicy("1.2.3");
    EXPECT_EQ(selector.getNumberOfPolicies(), 1u);
    EXPECT_THROW(selector.getPolicy(0), LuzoIllegalStateException);
    selector.fixPolicies();
    EXPECT_EQ(selector.getPolicy(0), "1.2.3");
    EXPECT_THROW(selector.getPolicy(1), LuzoIllegalArgumentException);
    selector.newPolicies();
    EXPECT_EQ(selector.getNumberOfPolicies(), 0u) << "opening empties the list";

    selector.newKeyUsage();
    for (int i = 0; i < 8; ++i) {
        selector.addKeyUsage(i % 2 == 0);
    }
    try {
        selector.addKeyUsage(true);
        FAIL() << "a ninth flag";
    } catch (const LuzoIllegalStateException& e) {
        EXPECT_EQ(e.getMessage(), "The number of items for key usage is 8.");
    }
    EXPECT_THROW(selector.getKeyUsage(0), LuzoIllegalStateException);
    // A clone's usage lists are closed, its policy list keeps its state.
    std::unique_ptr<LuzoX509CertSelector> clone(selector.createClone());
    EXPECT_TRUE(clone->getKeyUsage(0));
    EXPECT_FALSE(clone->getKeyUsage(1));
    clone->addPolicy("4.5");
    EXPECT_THROW(clone->getPolicy(0), LuzoIllegalStateException);
}

TEST_F(LuzoX509CertSelectorTest, NamesInTextOrBytesAndByteCriteria) {
    LuzoX509CertSelector selector;
    unsigned char der[] = {0x30, 0x00};
    selector.addPathToName(4, der, sizeof(der));
    selector.addPathToName(2, "kiv.example");
    EXPECT_THROW(selector.addPathToName(4, nullptr, 5), LuzoNullPointerException);
    EXPECT_THROW(selector.addPathToName(4, der, 0), LuzoIllegalArgumentException);
    ASSERT_EQ(selector.getNumberOfPathToNames(), 2u);
    EXPECT_TRUE(selector.isBytesOfPathToname(0));
    EXPECT_FALSE(selector.isBytesOfPathToname(1));
    unsigned char out[4];
    EXPECT_EQ(selector.getPathToNameAsBytes(0, out, sizeof(out)), 2u);
    EXPECT_EQ(selector.getPathToNameAsString(1), "kiv.example");
    EXPECT_THROW(selector.getPathToNameAsString(0), LuzoIllegalStateException);
    {
        kiv_testing::KivpLogCapture capture;
        EXPECT_THROW(selector.getPathToNameAsBytes(1, out, sizeof(out)), luzo::_rt::LuzoRuntimeException);
        EXPECT_TRUE(capture.contains("Internal error."));
    }

    try {
        selector.getIssuerAsBytes(nullptr, 0);
        FAIL() << "nothing stored still follows the byte-output rule";
    } catch (const LuzoInsufficientBufferException& e) {
        EXPECT_EQ(e.getRequired(), 0u);
    }
    const std::string issuer = "\x30\x0b\x31\x09\x30\x07\x06\x03\x55\x04\x03\x0c\x00";
    selector.setIssuerAsBytes(reinterpret_cast<const unsigned char*>(issuer.data()), issuer.size());
    std::vector<unsigned char> buffer(issuer.size());
    try {
        selector.getIssuerAsBytes(buffer.data(), buffer.size() - 1);
        FAIL() << "one byte short";
    } catch (const LuzoInsufficientBufferException& e) {
        EXPECT_EQ(e.getRequired(), issuer.size());
    }
    EXPECT_EQ(selector.getIssuerAsBytes(buffer.data(), buffer.size()), issuer.size());
    EXPECT_FALSE(selector.hasIssuer()) << "the byte form and the principal are kept apart";

    EXPECT_THROW(selector.getCertificateValid(nullptr), LuzoNullPointerException);
    tm out2{};
    EXPECT_THROW(selector.getCertificateValid(&out2), LuzoIllegalStateException);
    tm date{};
    date.tm_year = 125;
    date.tm_mday = 3;
    selector.setCertificateValid(&date);
    selector.getCertificateValid(&out2);
    EXPECT_EQ(out2.tm_year, 125);

    std::string spki = leaf_->publicKeyDer();
    selector.setSubjectPublicKeyAsBytes(reinterpret_cast<const unsigned char*>(spki.data()), spki.size());
    EXPECT_EQ(selector.getSubjectPublicKey().getAlgorithm(), "EC");
}

TEST(LuzoX509CRLSelector, IssuersAndListNumberBounds) {
    fx::Identity a = fx::makeCertificate({name("A"), 1, {fx::caConstraints()}}, nullptr);
    fx::Identity b = fx::makeCertificate({name("B"), 1, {fx::caConstraints()}}, nullptr);
    fx::Identity c = fx::makeCertificate({name("C"), 1, {fx::caConstraints()}}, nullptr);
    auto listOf = [](const fx::Identity& issuer, long number) {
        fx::CrlSpec spec;
        spec.crlNumber = number;
        return crlOf(fx::der(fx::makeCrl(spec, issuer).get()));
    };

    LuzoX509CRLSelector selector;
    selector.addIssuer(certOf(a.der())->getSubjectX500Principal());
    std::string bName;
    {
        auto certificate = certOf(b.der());
        std::vector<unsigned char> der =
            bytesOf([&](void* p, size_t n) { return certificate->getSubjectX500Principal().getEncoded(p, n); });
        selector.addIssuerName(der.data(), der.size());
    }
    EXPECT_EQ(selector.getNumberOfIssuers(), 2u);
    EXPECT_EQ(selector.getNumberOfIssuerNames(), 2u);
    EXPECT_TRUE(selector.match(*listOf(b, 3)));
    EXPECT_FALSE(selector.match(*listOf(c, 3)));

    LuzoX509CRLSelector bounded;
    const unsigned char two = 2;
    const unsigned char five = 5;
    bounded.setMinCRLNumber(LuzoBigInteger(&two, 1));
    bounded.setMaxCRLNumber(LuzoBigInteger(&five, 1));
    const struct {
        long number;
        bool matches;
    } cases[] = {{1, false}, {2, true}, {5, true}, {6, false}, {300, false}, {-1, false}};
    for (const auto& k : cases) {
        EXPECT_EQ(bounded.match(*listOf(a, k.number)), k.matches) << k.number;
    }
    // A list without a number passes a selector without bounds.
    EXPECT_TRUE(LuzoX509CRLSelector().match(*listOf(a, -1)));

    selector.newIssuers();
    EXPECT_THROW(selector.getIssuer(0), LuzoIllegalStateException);
    unsigned char out[256];
    EXPECT_GT(selector.getIssuerName(0, out, sizeof(out)), 0u) << "the issuer names stay";
    std::unique_ptr<LuzoCRLSelector> clone(selector.createClone());
    auto* x509 = dynamic_cast<LuzoX509CRLSelector*>(clone.get());
    ASSERT_NE(x509, nullptr);
    EXPECT_EQ(x509->getNumberOfIssuers(), 0u);
    EXPECT_EQ(x509->getNumberOfIssuerNames(), 2u);
}

}  // namespace
