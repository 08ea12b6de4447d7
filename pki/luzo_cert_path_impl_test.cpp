/*
 * Tests certificate paths and the factory's certificate-by-certificate reading, on a root, sub and
 * leaf chain that is made once for the suite. The paths are made through the factory, from a
 * parameter, from PKCS7 bytes and from PEM text, and compared with certificates decoded afresh
 * from the chain. The chain is stored root first while paths run leaf first, so path index i
 * matches chain index 2 - i. The tests only read the shared chain, so their order does not matter.
 */
#include "pki/luzo_cert_path_impl.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "pki/cert/luzo_cert_exceptions.h"
#include "testing/pki/cert_test_support_test.h"

namespace {

using luzo::_rt::LuzoIllegalArgumentException;
using luzo::_rt::LuzoIllegalStateException;
using luzo::security::cert::LuzoCertificate;
using luzo::security::cert::LuzoCertificateException;
using luzo::security::cert::LuzoCertPath;
using luzo::security::cert::ctx::LuzoCertificateFactoryCertificatesCreationContext;
using luzo::security::cert::param::LuzoCertificateFactoryCertPathCreationParameter;
namespace fx = kiv_testing::pki;
using namespace kiv_pki_testing;

class LuzoCertPathImplTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        chain_ = new std::vector<fx::Identity>();
        // The root has no issuer argument; the next two are given the identity before them. Each
        // makeCertificate call finishes before push_back can move the elements, so the pointer
        // into the vector is valid while it is used.
        chain_->push_back(fx::makeCertificate({name("root"), 1, {fx::caConstraints()}}, nullptr));
        chain_->push_back(fx::makeCertificate({name("sub"), 2, {fx::caConstraints(0)}}, &(*chain_)[0]));
        chain_->push_back(fx::makeCertificate({name("leaf"), 3}, &(*chain_)[1]));
    }
    static void TearDownTestSuite() { delete chain_; }

    // leaf, sub, root: from the target towards the anchor.
    static std::unique_ptr<LuzoCertPath> path() {
        std::unique_ptr<LuzoCertificateFactoryCertPathCreationParameter> parameter(
            LuzoCertificateFactoryCertPathCreationParameter::createInstance());
        // Counting from 2 down to 0 adds the leaf first, since the chain starts with the root.
        for (int i = 2; i >= 0; --i) {
            parameter->addCertificate(*certOf((*chain_)[i].der()));
        }
        return std::unique_ptr<LuzoCertPath>(factory()->createCertPath(*parameter));
    }

    static void expectOrder(const LuzoCertPath& path) {
        // A failed ASSERT leaves just this helper. It keeps the loop from indexing a path of the
        // wrong length, while the calling test goes on.
        ASSERT_EQ(path.getNumberOfCertificates(), 3u);
        for (size_t i = 0; i < 3; ++i) {
            auto expected = certOf((*chain_)[2 - i].der());
            EXPECT_TRUE(expected->equals(path.getCertificate(i))) << i;
        }
    }

    static std::vector<fx::Identity>* chain_;
};

std::vector<fx::Identity>* LuzoCertPathImplTest::chain_ = nullptr;

TEST_F(LuzoCertPathImplTest, KeepsItsOrderThroughPKCS7) {
    std::unique_ptr<LuzoCertPath> made = path();
    EXPECT_EQ(made->getType(), "X.509");
    expectOrder(*made);
    // With three certificates, 3 is the first index past the end.
    EXPECT_THROW(made->getCertificate(3), LuzoIllegalArgumentException);
    ASSERT_EQ(made->getNumberOfEncodings(), 1u);
    EXPECT_EQ(made->getEncoding(0), "PKCS7");

    std::vector<unsigned char> der = bytesOf([&](void* b, size_t n) { return made->getEncoded(b, n); });
    // The lower-case name must select the same encoding and give the same bytes.
    std::vector<unsigned char> named =
        bytesOf([&](void* b, size_t n) { return made->getEncodedWithEncoding(b, n, "pkcs7"); });
    EXPECT_EQ(der, named);
    // The null buffer plays no part here, because the encoding name is refused first.
    EXPECT_THROW(made->getEncodedWithEncoding(nullptr, 0, "PkiPath"), LuzoCertificateException);

    // Reading the encoded bytes back shows that PKCS7 keeps the certificate order, not merely the
    // set.
    std::unique_ptr<LuzoCertPath> back(factory()->createCertPath(der.data(), der.size()));
    expectOrder(*back);
    EXPECT_TRUE(back->equals(*made));

    std::unique_ptr<LuzoCertPath> clone(made->createClone());
    // The original goes before the clone is read, so a certificate shared between them would show
    // up here.
    made.reset();
    expectOrder(*clone);
}

TEST_F(LuzoCertPathImplTest, ReadsPEMBlocksInOrderAndTellsDifferentPaths) {
    const std::string text = (*chain_)[2].pem() + (*chain_)[1].pem() + (*chain_)[0].pem();
    std::unique_ptr<LuzoCertPath> fromPem(factory()->createCertPath(text.data(), text.size()));
    expectOrder(*fromPem);

    const std::string shorter = (*chain_)[2].pem() + (*chain_)[1].pem();
    std::unique_ptr<LuzoCertPath> two(factory()->createCertPath(shorter.data(), shorter.size()));
    // Two certificates against three: equals stops at the count.
    EXPECT_FALSE(two->equals(*fromPem));
    // The same three certificates with the first two exchanged. The counts agree, so the
    // comparison has to fail at index 0.
    const std::string swapped = (*chain_)[1].pem() + (*chain_)[2].pem() + (*chain_)[0].pem();
    std::unique_ptr<LuzoCertPath> other(factory()->createCertPath(swapped.data(), swapped.size()));
    EXPECT_FALSE(other->equals(*fromPem));

    // The good leaf comes first, so the reader already holds a certificate when it meets the
    // broken block. That must not pass for the normal end of the text.
    const std::string broken = (*chain_)[2].pem() + "-----BEGIN CERTIFICATE-----\n@@\n-----END CERTIFICATE-----\n";
    try {
        std::unique_ptr<LuzoCertPath> bad(factory()->createCertPath(broken.data(), broken.size()));
        FAIL() << "a broken block is no part of a path";
    } catch (const LuzoCertificateException& e) {
        // The cause carries the OpenSSL errors behind the refusal.
        EXPECT_TRUE(e.hasCause());
    }
    // Without a PEM header these bytes go to the DER reader, which refuses them as no complete
    // PKCS7 structure.
    const std::string garbage = "\x30\x03\x02\x01";
    EXPECT_THROW(factory()->createCertPath(garbage.data(), garbage.size()), LuzoCertificateException);
}

TEST_F(LuzoCertPathImplTest, ContextHandsOutEveryBlockThenStops) {
    // This text is root first, so block i is chain index i. The extra newline after the first
    // block must be skipped.
    const std::string pem = (*chain_)[0].pem() + "\n" + (*chain_)[1].pem() + (*chain_)[2].pem();
    std::unique_ptr<LuzoCertificateFactoryCertificatesCreationContext> context(
        factory()->createCreateCertificatesContext(pem.data(), pem.size()));
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(context->hasNext()) << i;
        std::unique_ptr<LuzoCertificate> next(context->createNextCertificate());
        EXPECT_TRUE(certOf((*chain_)[i].der())->equals(*next)) << i;
    }
    EXPECT_FALSE(context->hasNext());
    // Past the end the context reports a wrong state, not a broken certificate.
    EXPECT_THROW(context->createNextCertificate(), LuzoIllegalStateException);

    // DER certificates one after the other.
    const std::string der = (*chain_)[1].der() + (*chain_)[2].der();
    std::unique_ptr<LuzoCertificateFactoryCertificatesCreationContext> ders(
        factory()->createCreateCertificatesContext(der.data(), der.size()));
    int count = 0;
    while (ders->hasNext()) {
        std::unique_ptr<LuzoCertificate> next(ders->createNextCertificate());
        // The DER data starts with the sub certificate at chain index 1, so counts 0 and 1 match
        // chain indexes 1 and 2.
        EXPECT_TRUE(certOf((*chain_)[1 + count].der())->equals(*next));
        ++count;
    }
    EXPECT_EQ(count, 2);

    // A broken block fails once and is passed over.
    const std::string mixed =
        "-----BEGIN CERTIFICATE-----\n@@\n-----END CERTIFICATE-----\n" + (*chain_)[2].pem();
    std::unique_ptr<LuzoCertificateFactoryCertificatesCreationContext> skipping(
        factory()->createCreateCertificatesContext(mixed.data(), mixed.size()));
    // hasNext promises another block to try, not a readable certificate, so it is true before the
    // broken one.
    ASSERT_TRUE(skipping->hasNext());
    EXPECT_THROW(skipping->createNextCertificate(), LuzoCertificateException);
    ASSERT_TRUE(skipping->hasNext());
    // The failed call has moved past the broken block, so the next call gives the leaf instead of
    // failing again.
    std::unique_ptr<LuzoCertificate> after(skipping->createNextCertificate());
    EXPECT_TRUE(certOf((*chain_)[2].der())->equals(*after));
    EXPECT_FALSE(skipping->hasNext());

    // Truncated DER fails and ends the context.
    const std::string cut = (*chain_)[2].der().substr(0, 40);
    std::unique_ptr<LuzoCertificateFactoryCertificatesCreationContext> truncated(
        factory()->createCreateCertificatesContext(cut.data(), cut.size()));
    ASSERT_TRUE(truncated->hasNext());
    EXPECT_THROW(truncated->createNextCertificate(), LuzoCertificateException);
    // DER has no header line from which to resume, so unlike the PEM case nothing follows the
    // failure.
    EXPECT_FALSE(truncated->hasNext());
}

}  // namespace
