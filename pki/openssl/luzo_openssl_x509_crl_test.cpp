/*
 * Reads certificate revocation lists through the library's own interface and checks what they say
 * about serials, entries, extensions, dates, signatures and bad input. A test fills a fx::CrlSpec,
 * has an authority sign it, encodes it as DER or PEM and parses the bytes again, so the
 * expectations are on the parsed list and not on the spec. Two authorities are made once for the
 * suite and shared, which lets one serial exist under two issuers. The tests only read them, so
 * they can run in any order.
 */
#include "pki/openssl/luzo_openssl_x509_crl.h"

#include <gtest/gtest.h>
#include <openssl/err.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "pki/cert/luzo_cert_exceptions.h"
#include "testing/pki/cert_test_support_test.h"

namespace {

using luzo::_rt::LuzoBigInteger;
using luzo::_rt::LuzoIllegalArgumentException;
using luzo::security::cert::LuzoCRL;
using luzo::security::cert::LuzoCRLException;
using luzo::security::cert::LuzoCRLReason;
using luzo::security::cert::LuzoX509CRL;
using luzo::security::cert::LuzoX509CRLEntry;
namespace fx = kiv_testing::pki;
using namespace kiv_pki_testing;

// The one byte is a magnitude, so this makes only the numbers 0 to 255. A negative serial needs
// the constructor's third argument, as the test of negative serials shows.
LuzoBigInteger serialOf(unsigned char value) { return LuzoBigInteger(&value, 1); }

// Serial 1, with cRLSign in a critical keyUsage, because these identities sign lists as well as
// certificates. The null second argument stands where other calls pass the issuing identity, so no
// other authority is named as issuer.
fx::Identity authority(const std::string& cn) {
    return fx::makeCertificate({name(cn), 1, {fx::caConstraints(), {"keyUsage", "critical,keyCertSign,cRLSign"}}},
                               nullptr);
}

class LuzoOpenSSLX509CRLTest : public ::testing::Test {
protected:
    // Runs once before the first test of the suite, so the tests that compare issuers work on the
    // same two names and keys. The pointers own the identities until TearDownTestSuite deletes
    // them.
    static void SetUpTestSuite() {
        ca_ = new fx::Identity(authority("ca"));
        other_ = new fx::Identity(authority("other"));
    }
    static void TearDownTestSuite() {
        delete ca_;
        delete other_;
    }

    // ca's list revoking serials 5 (key compromise) and 7 (no reason), list number 7.
    static std::string listOfFiveAndSeven() {
        fx::CrlSpec spec;
        spec.revoked.emplace_back(5, 1);
        // back() is still the entry for serial 5 here; set after the next emplace_back, the date
        // would go to serial 7 instead. The two minutes are what the date check on entry 5 counts
        // on.
        spec.revoked.back().date = time(nullptr) - 120;
        spec.revoked.emplace_back(7);
        spec.crlNumber = 7;
        return fx::der(fx::makeCrl(spec, *ca_).get());
    }

    // Static because the suite's set-up has no fixture object to work on; null until it has run.
    static fx::Identity* ca_;
    static fx::Identity* other_;
};

fx::Identity* LuzoOpenSSLX509CRLTest::ca_ = nullptr;
fx::Identity* LuzoOpenSSLX509CRLTest::other_ = nullptr;

TEST_F(LuzoOpenSSLX509CRLTest, RevokesASerialOnlyForItsOwnIssuer) {
    auto crl = crlOf(listOfFiveAndSeven());
    ASSERT_NE(crl, nullptr);
    EXPECT_TRUE(crl->hasRevokedCertificateBySerialNumber(serialOf(5)));
    EXPECT_FALSE(crl->hasRevokedCertificateBySerialNumber(serialOf(6)));
    // Leading zero bytes do not make another number.
    const unsigned char padded[] = {0x00, 0x05};
    EXPECT_TRUE(crl->hasRevokedCertificateBySerialNumber(LuzoBigInteger(padded, 2)));

    // The three certificates vary one half of the lookup at a time: mine matches issuer and
    // serial, theirs only the serial 5, kept only the issuer. A match on the serial alone would
    // report theirs as revoked.
    fx::Identity mine = fx::makeCertificate({name("mine"), 5}, ca_);
    fx::Identity theirs = fx::makeCertificate({name("theirs"), 5}, other_);
    fx::Identity kept = fx::makeCertificate({name("kept"), 6}, ca_);
    EXPECT_TRUE(crl->isRevoked(*certOf(mine.der())));
    EXPECT_FALSE(crl->isRevoked(*certOf(theirs.der()))) << "another authority's certificate only shares the serial";
    EXPECT_FALSE(crl->isRevoked(*certOf(kept.der())));
    EXPECT_THROW(crl->getRevokedCertificate(*certOf(theirs.der())), LuzoIllegalArgumentException);
    EXPECT_EQ(crl->getRevokedCertificate(*certOf(mine.der())).getRevocationReason(), LuzoCRLReason::KEY_COMPROMISE);
}

// A serial below zero breaks the rules for serials, but a list may carry one: it is that number,
// never its positive twin, whether asked for by number, by the entry's own serial or by a
// certificate.
TEST_F(LuzoOpenSSLX509CRLTest, ANegativeSerialIsFoundAsItselfAndOnlyAsItself) {
    fx::CrlSpec spec;
    spec.revoked.emplace_back(-5, 1);
    spec.revoked.emplace_back(7);
    auto crl = crlOf(fx::der(fx::makeCrl(spec, *ca_).get()));
    ASSERT_NE(crl, nullptr);
    const unsigned char five = 5, seven = 7;
    // Each magnitude is asked for with both signs, and the list holds just one of the two: -5 but
    // not 5, 7 but not -7. A comparison that dropped the sign would fail the second and the fourth
    // case.
    const struct {
        const char* name;
        LuzoBigInteger serial;
        bool revoked;
    } cases[] = {
        {"-5", LuzoBigInteger(&five, 1, true), true},
        {"5", LuzoBigInteger(&five, 1), false},
        {"7", LuzoBigInteger(&seven, 1), true},
        {"-7", LuzoBigInteger(&seven, 1, true), false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(crl->hasRevokedCertificateBySerialNumber(c.serial), c.revoked) << c.name;
    }
    ASSERT_EQ(crl->getNumberOfRevokedCertificates(), 2u);
    for (size_t i = 0; i < 2; ++i) {
        const LuzoBigInteger& serial = crl->getRevokedCertificate(i).getSerialNumber();
        EXPECT_TRUE(crl->hasRevokedCertificateBySerialNumber(serial)) << i;
        // Addresses are compared, not values: the search by serial has to return the list's own
        // entry, the same object that the index gives.
        EXPECT_EQ(&crl->getRevokedCertificateBySerialNumber(serial), &crl->getRevokedCertificate(i)) << i;
    }
    const LuzoX509CRLEntry& negative = crl->getRevokedCertificateBySerialNumber(LuzoBigInteger(&five, 1, true));
    EXPECT_EQ(negative.getSerialNumber().signum(), -1);
    EXPECT_EQ(negative.getRevocationReason(), LuzoCRLReason::KEY_COMPROMISE);

    fx::Identity minusFive = fx::makeCertificate({name("minus five"), -5}, ca_);
    fx::Identity plusFive = fx::makeCertificate({name("plus five"), 5}, ca_);
    // Checked first, so that the next two results rest on a certificate that really kept its minus
    // sign. Issuer and magnitude are the same for both certificates, which leaves the sign to
    // decide.
    EXPECT_EQ(certOf(minusFive.der())->getSerialNumber().signum(), -1);
    EXPECT_TRUE(crl->isRevoked(*certOf(minusFive.der())));
    EXPECT_FALSE(crl->isRevoked(*certOf(plusFive.der())));
}

TEST_F(LuzoOpenSSLX509CRLTest, ListNumberIsReadAsAnExtensionValue) {
    auto crl = crlOf(listOfFiveAndSeven());
    // cRLNumber 7: INTEGER 7.
    EXPECT_EQ(requiredBy([&](void* b, size_t n) {
                  return crl->getExtensionValue("2.5.29.20", static_cast<unsigned char*>(b), n);
              }),
              3u);
    unsigned char value[3];
    ASSERT_EQ(crl->getExtensionValue("2.5.29.20", value, sizeof(value)), 3u);
    EXPECT_EQ(value[0], 0x02);
    EXPECT_EQ(value[1], 0x01);
    EXPECT_EQ(value[2], 0x07);
    EXPECT_EQ(crl->getExtensionValue("2.5.29.21", value, sizeof(value)), 0u);
    EXPECT_EQ(crl->getExtensionValue("not an identifier", value, sizeof(value)), 0u);
    EXPECT_FALSE(crl->hasUnsupportedCriticalExtension());
}

TEST_F(LuzoOpenSSLX509CRLTest, EntriesCarrySerialDateReasonAndTheListsIssuer) {
    auto crl = crlOf(listOfFiveAndSeven());
    ASSERT_EQ(crl->getNumberOfRevokedCertificates(), 2u);
    // The two entries have the indexes 0 and 1, so 2 is the first one past the end. An unknown
    // index and an unknown serial raise the same exception.
    EXPECT_THROW(crl->getRevokedCertificate(static_cast<size_t>(2)), LuzoIllegalArgumentException);
    EXPECT_THROW(crl->getRevokedCertificateBySerialNumber(serialOf(6)), LuzoIllegalArgumentException);

    const LuzoX509CRLEntry& five = crl->getRevokedCertificateBySerialNumber(serialOf(5));
    EXPECT_EQ(five.getSerialNumber().getBytes()[0], 5);
    EXPECT_EQ(five.getRevocationReason(), LuzoCRLReason::KEY_COMPROMISE);
    // The reason code is itself an entry extension, so entry 5 has extensions. Entry 7 was made
    // without one: it has none and its reason reads as UNSPECIFIED.
    EXPECT_TRUE(five.hasExtensions());
    EXPECT_FALSE(five.hasCertificateIssuer()) << "a direct list's entry names no other issuer";
    EXPECT_THROW(five.getCertificateIssuer(), luzo::_rt::LuzoIllegalStateException);
    EXPECT_FALSE(five.hasUnsupportedCriticalExtension());

    const LuzoX509CRLEntry& seven = crl->getRevokedCertificateBySerialNumber(serialOf(7));
    EXPECT_EQ(seven.getRevocationReason(), LuzoCRLReason::UNSPECIFIED);
    EXPECT_FALSE(seven.hasExtensions());
    EXPECT_FALSE(seven.equals(five));
    std::unique_ptr<LuzoX509CRLEntry> copy(seven.createClone());
    EXPECT_TRUE(copy->equals(seven));
    EXPECT_FALSE(copy->hasCertificateIssuer());

    // timegm reads the fields as UTC. The list was made before this moment, so its date is at most
    // now minus 120 seconds; the lower bound of an hour leaves room for a slow run.
    tm date{};
    five.getRevocationDate(&date);
    EXPECT_LE(timegm(&date), time(nullptr) - 120);
    EXPECT_GT(timegm(&date), time(nullptr) - 3600);
}

TEST_F(LuzoOpenSSLX509CRLTest, IndirectEntriesNameTheRevokedCertificatesIssuer) {
    // ca's list revokes serial 5 of its own and serials 5 and 8 of the other authority; the
    // certificate issuer named at serial 5 (other) holds for the entries after it.
    fx::CrlSpec spec;
    fx::Name otherName = name("other");
    // Serial 3 comes before any named issuer and so belongs to ca, the list's signer. Serial 8
    // names none either, but follows the entry that names other and takes over that issuer, so the
    // order of these three lines decides the results below.
    spec.revoked.emplace_back(3);
    spec.revoked.emplace_back(5, -1, otherName);
    spec.revoked.emplace_back(8);
    auto crl = crlOf(fx::der(fx::makeCrl(spec, *ca_).get()));
    ASSERT_EQ(crl->getNumberOfRevokedCertificates(), 3u);

    EXPECT_TRUE(crl->isRevoked(*certOf(fx::makeCertificate({name("t5"), 5}, other_).der())));
    EXPECT_TRUE(crl->isRevoked(*certOf(fx::makeCertificate({name("t8"), 8}, other_).der())));
    EXPECT_TRUE(crl->isRevoked(*certOf(fx::makeCertificate({name("m3"), 3}, ca_).der())));
    // The two refusals swap the issuers: 8 was revoked for other and not for ca, 3 for ca and not
    // for other. They fail if the issuer is carried too far or not at all.
    EXPECT_FALSE(crl->isRevoked(*certOf(fx::makeCertificate({name("m8"), 8}, ca_).der())));
    EXPECT_FALSE(crl->isRevoked(*certOf(fx::makeCertificate({name("t3"), 3}, other_).der())));

    const LuzoX509CRLEntry& eight = crl->getRevokedCertificateBySerialNumber(serialOf(8));
    ASSERT_TRUE(eight.hasCertificateIssuer());
    EXPECT_EQ(eight.getCertificateIssuer().getName(), "CN=other, O=Kiv Test, C=XX");
    const LuzoX509CRLEntry& five = crl->getRevokedCertificateBySerialNumber(serialOf(5));
    EXPECT_FALSE(five.hasUnsupportedCriticalExtension()) << "the certificate issuer extension is processed";
}

TEST_F(LuzoOpenSSLX509CRLTest, DatesVersionSignatureAndCopies) {
    // Taken once, so that the dates can be compared for equality: both sides are whole seconds
    // from the same reading of the clock.
    const time_t now = time(nullptr);
    fx::CrlSpec spec;
    spec.lastUpdate = now - 100;
    spec.nextUpdate = now + 100;
    const std::string pem = fx::pem(fx::makeCrl(spec, *ca_).get());
    auto crl = crlOf(pem);
    tm when{};
    bool present = false;
    crl->getThisUpdate(&when);
    EXPECT_EQ(timegm(&when), now - 100);
    crl->getNextUpdate(&when, &present);
    EXPECT_TRUE(present);
    EXPECT_EQ(timegm(&when), now + 100);
    EXPECT_EQ(crl->getVersion(), 2);
    EXPECT_EQ(crl->getSigAlgName(), "ecdsa-with-SHA256");
    EXPECT_EQ(crl->getSigAlgOID(), "1.2.840.10045.4.3.2");

    EXPECT_NO_THROW(crl->verify(certOf(ca_->der())->getPublicKey()));
    EXPECT_THROW(crl->verify(certOf(other_->der())->getPublicKey()), LuzoCRLException);

    std::unique_ptr<LuzoCRL> copy(crl->createClone());
    auto* x509 = dynamic_cast<LuzoX509CRL*>(copy.get());
    ASSERT_NE(x509, nullptr);
    EXPECT_TRUE(x509->equals(*crl));
    std::vector<unsigned char> der = bytesOf([&](void* b, size_t n) { return crl->getEncoded(b, n); });
    std::vector<unsigned char> tbs = bytesOf([&](void* b, size_t n) { return crl->getTBSCertList(b, n); });
    std::vector<unsigned char> signature = bytesOf([&](void* b, size_t n) { return crl->getSignature(b, n); });
    std::string whole(der.begin(), der.end());
    // The signature covers the exact bytes of the inner list, so these must occur unchanged in the
    // full encoding. The signature value is the last field of the DER, hence the comparison with
    // the tail.
    EXPECT_NE(whole.find(std::string(tbs.begin(), tbs.end())), std::string::npos);
    EXPECT_EQ(whole.substr(whole.size() - signature.size()), std::string(signature.begin(), signature.end()));

    fx::CrlSpec v1;
    v1.version = 1;
    // With 0 here the list is expected to have no next update, which shows only in the present
    // flag. The time in when is not looked at after that call.
    v1.nextUpdate = 0;
    v1.revoked.emplace_back(5);
    auto old = crlOf(fx::der(fx::makeCrl(v1, *ca_).get()));
    EXPECT_EQ(old->getVersion(), 1);
    old->getNextUpdate(&when, &present);
    EXPECT_FALSE(present);
    // A version 1 list has no list extensions, so the list number is absent and the answer is 0
    // even for a null buffer of length 0.
    EXPECT_EQ(old->getExtensionValue("2.5.29.20", nullptr, 0), 0u);
    EXPECT_TRUE(old->isRevoked(*certOf(fx::makeCertificate({name("v1"), 5}, ca_).der())));
}

TEST_F(LuzoOpenSSLX509CRLTest, UnknownCriticalListExtensionIsUnsupported) {
    fx::CrlSpec spec;
    // 05:00 is a DER NULL. The critical mark is what matters: a reader that does not know such an
    // extension has to say so.
    spec.extensions.push_back({"1.3.6.1.4.1.55555.2", "critical,DER:05:00"});
    EXPECT_TRUE(crlOf(fx::der(fx::makeCrl(spec, *ca_).get()))->hasUnsupportedCriticalExtension());
}

TEST_F(LuzoOpenSSLX509CRLTest, BadInputRaisesTheListFailureWithItsCause) {
    const std::string der = listOfFiveAndSeven();
    const struct {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"truncated DER", der.substr(0, der.size() - 3)},
        {"a certificate", ca_->der()},
        {"PEM header over garbage", "-----BEGIN X509 CRL-----\nAAAA@@@@\n-----END X509 CRL-----\n"},
        {"lower-case PEM header over garbage", "-----begin x509 crl-----\nAAAA\n"},
        {"empty", ""},
    };
    auto certificates = factory();
    for (const auto& c : cases) {
        try {
            std::unique_ptr<LuzoCRL> made(certificates->createCRL(c.bytes.data(), c.bytes.size()));
            // Without this a case that raises nothing would pass unnoticed. An exception of
            // another type is not caught here and fails the test as well.
            ADD_FAILURE() << c.what << " was read";
        } catch (const LuzoCRLException& e) {
            EXPECT_TRUE(e.hasCause()) << c.what;
            // OpenSSL keeps its error queue per thread. An entry left there could be taken for the
            // failure of a later, unrelated call.
            EXPECT_EQ(ERR_peek_error(), 0u) << c.what << ": OpenSSL's queue went into the cause";
        }
    }
}

}  // namespace
