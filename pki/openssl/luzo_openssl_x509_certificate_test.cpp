/*
 * Tests the certificate class and the factory over certificates generated at run time. The fixture
 * makes one CA and one leaf signed by it for the whole suite, and tests that need other names,
 * extensions, keys or dates make their own. Most checks compare a getter with what was asked for
 * at generation or with the generated DER. The factory tests feed broken input and files, and
 * check that failures carry OpenSSL's report and leave its error queue empty.
 */
#include "pki/openssl/luzo_openssl_x509_certificate.h"

#include <gtest/gtest.h>
#include <openssl/err.h>

#include <climits>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "foundation/io/luzo_file.h"
#include "pki/cert/luzo_cert_exceptions.h"
#include "pki/luzo_pki_utility.h"
#include "testing/pki/cert_test_support_test.h"
#include "testing/temp_dir.h"

namespace {

using luzo::_rt::LuzoIllegalArgumentException;
using luzo::_rt::LuzoInsufficientBufferException;
using luzo::security::cert::LuzoCertificate;
using luzo::security::cert::LuzoCertificateException;
using luzo::security::cert::LuzoCertificateExpiredException;
using luzo::security::cert::LuzoCertificateNotYetValidException;
using luzo::security::cert::LuzoX509Certificate;
namespace fx = kiv_testing::pki;
using namespace kiv_pki_testing;

// Runs from CN to C; the name test expects the same order back.
const fx::Name LEAF_NAME = {{"CN", "leaf"}, {"OU", "ops"}, {"O", "Kiv Test"}, {"C", "XX"}};

class LuzoOpenSSLX509CertificateTest : public ::testing::Test {
protected:
    // The CA has to exist first, because the leaf is signed with it; a null issuer makes a
    // self-signed certificate. Several tests rely on the values chosen here: path length 1, serial
    // 0x1234, and the two key usage lists.
    static void SetUpTestSuite() {
        ca_ = new fx::Identity(fx::makeCertificate(
            {name("ca"), 1,
             {fx::caConstraints(1), {"keyUsage", "critical,keyCertSign,cRLSign"}, {"subjectKeyIdentifier", "hash"}}},
            nullptr));
        leaf_ = new fx::Identity(fx::makeCertificate(
            {LEAF_NAME, 0x1234,
             {{"keyUsage", "critical,digitalSignature,keyEncipherment"},
              {"extendedKeyUsage", "serverAuth,clientAuth"}}},
            ca_));
    }
    static void TearDownTestSuite() {
        delete leaf_;
        delete ca_;
    }

    // Shared by every test in the suite, so tests read them and alter only copies.
    static fx::Identity* ca_;
    static fx::Identity* leaf_;
};

fx::Identity* LuzoOpenSSLX509CertificateTest::ca_ = nullptr;
fx::Identity* LuzoOpenSSLX509CertificateTest::leaf_ = nullptr;

// Checks that the input form leaves no trace in the result, and walks through getEncoded's buffer
// rule: a size query, one byte short, then an exact fit.
TEST_F(LuzoOpenSSLX509CertificateTest, PEMAndDERGiveTheSameCertificateAndEncoding) {
    auto fromPem = certOf(leaf_->pem());
    auto fromDer = certOf(leaf_->der());
    ASSERT_NE(fromPem, nullptr);
    EXPECT_EQ(fromPem->getType(), "X.509");
    EXPECT_TRUE(fromPem->equals(*fromDer));
    EXPECT_FALSE(fromPem->equals(*certOf(ca_->der())));

    const std::string der = leaf_->der();
    EXPECT_EQ(requiredBy([&](void* b, size_t c) { return fromPem->getEncoded(b, c); }), der.size());
    std::vector<unsigned char> buffer(der.size());
    try {
        fromPem->getEncoded(buffer.data(), der.size() - 1);
        FAIL() << "one byte short must not be written";
    } catch (const LuzoInsufficientBufferException& e) {
        // A short buffer reports the full size, not the missing part, so a caller can allocate
        // from it directly.
        EXPECT_EQ(e.getRequired(), der.size());
        EXPECT_EQ(e.getMessage(), "The given length is less than the length encoded.");
    }
    EXPECT_EQ(fromPem->getEncoded(buffer.data(), buffer.size()), der.size());
    EXPECT_EQ(std::memcmp(buffer.data(), der.data(), der.size()), 0);

    std::unique_ptr<LuzoCertificate> clone(fromDer->createClone());
    // Destroying the source first shows that the clone does not depend on its parsed object or
    // bytes.
    fromDer.reset();
    EXPECT_TRUE(clone->equals(*fromPem));
}

// Checks that getName keeps the order of the encoded name instead of sorting it into a fixed one.
TEST_F(LuzoOpenSSLX509CertificateTest, NamesAreGivenInTheCertificatesOrder) {
    auto leaf = certOf(leaf_->der());
    EXPECT_EQ(leaf->getSubjectX500Principal().getName(), "CN=leaf, OU=ops, O=Kiv Test, C=XX");
    EXPECT_EQ(leaf->getIssuerX500Principal().getName(), "CN=ca, O=Kiv Test, C=XX");
    // Compares principals taken from two separate certificates, which is how a leaf is matched to
    // its issuer.
    EXPECT_TRUE(leaf->getIssuerX500Principal().equals(certOf(ca_->der())->getSubjectX500Principal()));
    EXPECT_FALSE(leaf->getIssuerX500Principal().equals(leaf->getSubjectX500Principal()));
    EXPECT_EQ(luzo::security::_pki::LuzoPKIUtility::getSubjectName(*leaf), "CN=leaf, OU=ops, O=Kiv Test, C=XX");

    // Country first, a locality and a state, an attribute outside the six, and UTF-8 text.
    fx::Identity other = fx::makeCertificate(
        {{{"C", "XX"}, {"ST", "Kiv State"}, {"L", "Kiv Town"}, {"O", "キヴ テスト"}, {"emailAddress", "a@example.invalid"}, {"CN", "x"}}, 1},
        nullptr);
    // emailAddress stood between O and CN in the request and is missing from the expected text,
    // while the attributes around it keep their places.
    EXPECT_EQ(certOf(other.der())->getSubjectX500Principal().getName(), "C=XX, ST=Kiv State, L=Kiv Town, O=キヴ テスト, CN=x");
}

TEST_F(LuzoOpenSSLX509CertificateTest, BasicConstraintsGivePathLengths) {
    // Covers both ways to get -1, no extension and CA:FALSE, and keeps a stated limit of 0 apart
    // from an unstated one, which is INT_MAX.
    const struct {
        std::vector<fx::Extension> extensions;
        int expected;
    } cases[] = {
        {{}, -1},
        {{{"basicConstraints", "critical,CA:FALSE"}}, -1},
        {{fx::caConstraints(1)}, 1},
        {{fx::caConstraints(0)}, 0},
        {{fx::caConstraints()}, INT_MAX},
    };
    for (const auto& c : cases) {
        fx::Identity made = fx::makeCertificate({name("bc"), 1, c.extensions}, nullptr);
        // The expected value is printed on failure to show which row it was; both -1 rows print
        // the same.
        EXPECT_EQ(certOf(made.der())->getBasicConstraints(), c.expected) << c.expected;
    }
}

// Checks a signature by another key, a self-signature, a wrong key and a damaged signature.
TEST_F(LuzoOpenSSLX509CertificateTest, VerifiesUnderTheIssuersKeyOnly) {
    auto leaf = certOf(leaf_->der());
    auto ca = certOf(ca_->der());
    EXPECT_NO_THROW(leaf->verify(ca->getPublicKey()));
    // The CA was made without an issuer, so its own key verifies it.
    EXPECT_NO_THROW(ca->verify(ca->getPublicKey()));
    try {
        leaf->verify(leaf->getPublicKey());
        FAIL() << "the leaf is not self-signed";
    } catch (const LuzoCertificateException& e) {
        // The cause is the exception built from OpenSSL's error queue after X509_verify.
        EXPECT_TRUE(e.hasCause());
    }

    // A flipped bit in the signature.
    std::string damaged = leaf_->der();
    // The signature closes the encoding, so this byte lies in its value. Flipping a bit there
    // changes no outer length and leaves the signed part as it was.
    damaged[damaged.size() - 2] ^= 0x01;
    EXPECT_THROW(certOf(damaged)->verify(ca->getPublicKey()), LuzoCertificateException);
}

// Runs one self-signed certificate per key kind through key conversion in both directions:
// getPublicKey hands out a library key, and verify turns it back into an EVP_PKEY.
TEST(LuzoOpenSSLX509Certificate, PublicKeysOfEveryKindVerifyTheirOwnSignature) {
    const struct {
        fx::KeyKind kind;
        const char* algorithm;
        const char* sigAlgName;
        const char* sigAlgOID;
    } cases[] = {
        {fx::KeyKind::EC_P256, "EC", "ecdsa-with-SHA256", "1.2.840.10045.4.3.2"},
        {fx::KeyKind::RSA_2048, "RSA", "sha256WithRSAEncryption", "1.2.840.113549.1.1.11"},
        {fx::KeyKind::ED25519, "EdDSA", "ED25519", "1.3.101.112"},
    };
    for (const auto& c : cases) {
        fx::Identity self = fx::makeCertificate({name(c.algorithm), 1}, nullptr, c.kind);
        auto certificate = certOf(self.der());
        // The key's algorithm name comes from the library's key classes and differs from OpenSSL's
        // signature names: the Ed25519 row has "EdDSA" here and "ED25519" below.
        EXPECT_EQ(certificate->getPublicKey().getAlgorithm(), c.algorithm);
        EXPECT_NO_THROW(certificate->verify(certificate->getPublicKey())) << c.algorithm;
        EXPECT_EQ(certificate->getSigAlgName(), c.sigAlgName);
        EXPECT_EQ(certificate->getSigAlgOID(), c.sigAlgOID);
        // None of these algorithms carries parameters beyond an absent or NULL field.
        EXPECT_EQ(certificate->getSigAlgParams(nullptr, 0), 0u) << c.algorithm;
        // The key handed out is the certificate's own SubjectPublicKeyInfo.
        std::vector<unsigned char> spki =
            bytesOf([&](void* b, size_t n) { return certificate->getPublicKey().getEncoded(b, n); });
        // publicKeyOf encodes and re-reads the key; equal bytes show that nothing was lost or
        // reordered on the way.
        EXPECT_EQ(std::string(spki.begin(), spki.end()), self.publicKeyDer());
    }
}

TEST_F(LuzoOpenSSLX509CertificateTest, ValidityIsCheckedAgainstNowAndAGivenDate) {
    // Read once, so that both validity periods and the dates below are measured from the same
    // second.
    const time_t now = time(nullptr);
    // Valid from two days ago to one day ago; the next one runs from one day ahead to two days
    // ahead.
    fx::Identity expired = fx::makeCertificate(fx::CertSpec(name("old")).during(now - 2 * 86400, now - 86400), nullptr);
    fx::Identity future = fx::makeCertificate(fx::CertSpec(name("new")).during(now + 86400, now + 2 * 86400), nullptr);

    EXPECT_NO_THROW(certOf(leaf_->der())->checkValidity());
    EXPECT_THROW(certOf(expired.der())->checkValidity(), LuzoCertificateExpiredException);
    EXPECT_THROW(certOf(future.der())->checkValidity(), LuzoCertificateNotYetValidException);
    try {
        certOf(expired.der())->checkValidity();
    } catch (const LuzoCertificateException& e) {
        // Caught through the general certificate exception, so this also needs the expired
        // exception to derive from it.
        EXPECT_EQ(e.getMessage(), "Certificate is expired.");
    }

    // Dates are broken-down UTC: the expired one was valid a day and a half ago.
    time_t then = now - 86400 - 43200;
    tm date{};
    gmtime_r(&then, &date);
    // 86400 + 43200 is 129600 seconds ago, between the period's start at 172800 and its end at
    // 86400, so a certificate expired today passes for that date.
    EXPECT_NO_THROW(certOf(expired.der())->checkValidity(&date));
    then = now + 3 * 86400;
    gmtime_r(&then, &date);
    // Three days ahead lies past the end of this period, so the certificate that is not yet valid
    // now counts as expired then. The given date decides, not the clock.
    EXPECT_THROW(certOf(future.der())->checkValidity(&date), LuzoCertificateExpiredException);

    tm notBefore{};
    tm notAfter{};
    auto certificate = certOf(expired.der());
    certificate->getNotBefore(&notBefore);
    certificate->getNotAfter(&notAfter);
    // timegm reads the fields as UTC, matching what getNotBefore writes; mktime would shift the
    // result by the local offset.
    EXPECT_EQ(timegm(&notBefore), now - 2 * 86400);
    EXPECT_EQ(timegm(&notAfter), now - 86400);
}

// Checks the index order of the key usage flags, the bounds of both indexed getters and the
// version number.
TEST_F(LuzoOpenSSLX509CertificateTest, KeyUsagesExtendedKeyUsagesAndVersion) {
    auto leaf = certOf(leaf_->der());
    EXPECT_EQ(leaf->getNumberOfKeyUsages(), 8u);
    // Index 0 is digitalSignature and index 2 keyEncipherment, the two usages the leaf was given.
    const bool expected[8] = {true, false, true, false, false, false, false, false};
    for (size_t i = 0; i < 8; ++i) {
        EXPECT_EQ(leaf->getKeyUsage(i), expected[i]) << i;
    }
    EXPECT_THROW(leaf->getKeyUsage(8), LuzoIllegalArgumentException);
    auto ca = certOf(ca_->der());
    // Indexes 5 and 6 are keyCertSign and cRLSign, the CA's two usages.
    EXPECT_TRUE(ca->getKeyUsage(5));
    EXPECT_TRUE(ca->getKeyUsage(6));
    EXPECT_FALSE(ca->getKeyUsage(0));

    ASSERT_EQ(leaf->getNumberOfExtendedKeyUsages(), 2u);
    // Usages requested by name come back as dotted identifiers, in the order requested:
    // serverAuth, then clientAuth.
    EXPECT_EQ(leaf->getExtendedKeyUsage(0), "1.3.6.1.5.5.7.3.1");
    EXPECT_EQ(leaf->getExtendedKeyUsage(1), "1.3.6.1.5.5.7.3.2");
    EXPECT_THROW(leaf->getExtendedKeyUsage(2), LuzoIllegalArgumentException);
    EXPECT_EQ(leaf->getVersion(), 3);

    // Without a key usage extension no flag is set (OpenSSL itself would allow every usage).
    fx::Identity v1 = fx::makeCertificate(fx::CertSpec(name("v1")).asVersion(1), nullptr);
    auto old = certOf(v1.der());
    // Version 1 is stored as 0, so this checks the added one at its lowest value.
    EXPECT_EQ(old->getVersion(), 1);
    for (size_t i = 0; i < 8; ++i) {
        EXPECT_FALSE(old->getKeyUsage(i)) << i;
    }
    EXPECT_EQ(old->getNumberOfExtendedKeyUsages(), 0u);
}

TEST_F(LuzoOpenSSLX509CertificateTest, SerialSignatureAndSignedPartComeFromTheEncoding) {
    auto leaf = certOf(leaf_->der());
    const luzo::_rt::LuzoBigInteger& serial = leaf->getSerialNumber();
    // 0x1234 takes two bytes, most significant first, with no leading zero byte.
    ASSERT_EQ(serial.getLength(), 2u);
    EXPECT_EQ(serial.getBytes()[0], 0x12);
    EXPECT_EQ(serial.getBytes()[1], 0x34);

    const std::string der = leaf_->der();
    // bytesOf gives the whole output of a getter that follows the buffer rule.
    std::vector<unsigned char> tbs = bytesOf([&](void* b, size_t n) { return leaf->getTBSCertificate(b, n); });
    std::vector<unsigned char> signature = bytesOf([&](void* b, size_t n) { return leaf->getSignature(b, n); });
    ASSERT_FALSE(tbs.empty());
    ASSERT_FALSE(signature.empty());
    // The signed part follows the outer header; the signature bits end the certificate.
    EXPECT_NE(der.find(std::string(tbs.begin(), tbs.end())), std::string::npos);
    // The comparison holds only if getSignature leaves out the BIT STRING's header and unused-bits
    // byte, since the raw signature is the tail of the encoding.
    EXPECT_EQ(der.substr(der.size() - signature.size()), std::string(signature.begin(), signature.end()));
    // The outer SEQUENCE header takes 4 bytes for a content of 256 to 65535 bytes: the tag, a byte
    // announcing two length bytes, and those two. The signed part starts right after it.
    EXPECT_EQ(der.find(std::string(tbs.begin(), tbs.end())), 4u);
}

TEST_F(LuzoOpenSSLX509CertificateTest, ExtensionValuesAndUnknownCriticalExtensions) {
    auto ca = certOf(ca_->der());
    // basicConstraints CA:TRUE, pathlen 1 as its DER value.
    const unsigned char constraints[] = {0x30, 0x06, 0x01, 0x01, 0xFF, 0x02, 0x01, 0x01};
    EXPECT_EQ(requiredBy([&](void* b, size_t n) {
                  return ca->getExtensionValue("2.5.29.19", static_cast<unsigned char*>(b), n);
              }),
              sizeof(constraints));
    unsigned char value[16];
    // The result is the length written, not the buffer's 16 bytes.
    ASSERT_EQ(ca->getExtensionValue("2.5.29.19", value, sizeof(value)), sizeof(constraints));
    EXPECT_EQ(std::memcmp(value, constraints, sizeof(constraints)), 0);
    // An extension the certificate does not have gives 0 and no exception.
    EXPECT_EQ(ca->getExtensionValue("1.2.3.4", value, sizeof(value)), 0u);
    EXPECT_FALSE(ca->hasUnsupportedCriticalExtension());

    fx::Identity odd = fx::makeCertificate(
        {name("odd"), 1, {{"1.3.6.1.4.1.55555.1", "critical,DER:05:00"}}}, nullptr);
    auto certificate = certOf(odd.der());
    // Being unknown to OpenSSL and critical together set the flag; the certificate still decodes
    // and its value stays readable.
    EXPECT_TRUE(certificate->hasUnsupportedCriticalExtension());
    ASSERT_EQ(certificate->getExtensionValue("1.3.6.1.4.1.55555.1", value, sizeof(value)), 2u);
    EXPECT_EQ(value[0], 0x05);

    fx::Identity mild = fx::makeCertificate(
        {name("mild"), 1, {{"1.3.6.1.4.1.55555.1", "DER:05:00"}}}, nullptr);
    // The same extension without the critical mark, which shows that being unknown is not enough.
    EXPECT_FALSE(certOf(mild.der())->hasUnsupportedCriticalExtension());
}

// Each broken input must raise LuzoCertificateException with a cause, whether it fails as PEM or
// as DER. The self-signed certificate supplies sound bytes to cut or extend.
TEST(LuzoOpenSSLCertificateFactory, BadInputRaisesTheCertificateFailureWithItsCause) {
    fx::Identity self = fx::makeCertificate({name("self"), 1}, nullptr);
    const std::string der = self.der();
    const std::string pem = self.pem();
    const std::string body = "-----BEGIN CERTIFICATE-----\nTm90IGEgY2VydGlmaWNhdGU=\n-----END CERTIFICATE-----\n";
    // The trailing-byte row is the one where OpenSSL itself decodes a certificate; decode refuses
    // it because not all of the input was used.
    const struct {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"truncated DER", der.substr(0, der.size() / 2)},
        {"DER with a trailing byte", der + std::string(1, '\0')},
        {"PEM header over garbage", "-----BEGIN CERTIFICATE-----\n!!!!\n"},
        {"PEM block of no certificate", body},
        {"PEM cut short", pem.substr(0, pem.size() / 2)},
        {"empty", ""},
        {"one byte", "0"},
    };
    auto certificates = factory();
    for (const auto& c : cases) {
        try {
            std::unique_ptr<LuzoCertificate> made(certificates->createCertificate(c.bytes.data(), c.bytes.size()));
            // Reached only if no exception was raised; made then frees the certificate.
            // ADD_FAILURE lets the remaining rows run.
            ADD_FAILURE() << c.what << " was read";
        } catch (const LuzoCertificateException& e) {
            EXPECT_TRUE(e.hasCause()) << c.what;
            // An entry left in the queue would turn up in the report of a later, unrelated failure
            // on this thread.
            EXPECT_EQ(ERR_peek_error(), 0u) << c.what << ": OpenSSL's queue went into the cause";
        }
    }
    EXPECT_THROW(certificates->createCertificate(nullptr, 10), LuzoCertificateException);
    try {
        std::unique_ptr<LuzoCertificate> made(certificates->createCertificate(der.data(), der.size() - 1));
    } catch (const LuzoCertificateException& e) {
        // "error:" begins each entry that ERR_error_string_n formats, so finding it shows that
        // OpenSSL's own text reached the cause and not just the fixed wording.
        EXPECT_NE(e.getCause().getMessage().find("error:"), std::string::npos) << e.what();
    }
}

// Reads the same certificate from a PEM and a DER file, and a PEM revocation list, through the
// factory's file overloads.
TEST(LuzoOpenSSLCertificateFactory, ReadsCertificatesAndListsFromFiles) {
    kiv_testing::TempDir tmp;
    fx::Identity self = fx::makeCertificate({name("file"), 1}, nullptr);
    fx::CrlSpec spec;
    spec.revoked.emplace_back(9);
    // The list is signed by the same identity, whose name is expected as the issuer at the end.
    const std::string crlPem = fx::pem(fx::makeCrl(spec, self).get());

    auto certificates = factory();
    std::unique_ptr<luzo::io::LuzoFile> pemFile(luzo::io::LuzoFile::createInstance(tmp.write("c.pem", self.pem())));
    std::unique_ptr<luzo::io::LuzoFile> derFile(luzo::io::LuzoFile::createInstance(tmp.write("c.der", self.der())));
    std::unique_ptr<luzo::io::LuzoFile> crlFile(luzo::io::LuzoFile::createInstance(tmp.write("l.crl", crlPem)));
    std::unique_ptr<LuzoCertificate> a(certificates->createCertificate(*pemFile));
    std::unique_ptr<LuzoCertificate> b(certificates->createCertificate(*derFile));
    // Equality is over DER, so the file form makes no difference.
    EXPECT_TRUE(a->equals(*b));
    std::unique_ptr<luzo::security::cert::LuzoCRL> crl(certificates->createCRL(*crlFile));
    EXPECT_EQ(crl->getType(), "X.509");
    // Reads the issuer through the general LuzoCRL type returned by the factory.
    EXPECT_EQ(luzo::security::_pki::LuzoPKIUtility::getIssuerName(*crl), "CN=file, O=Kiv Test, C=XX");
}

}  // namespace
