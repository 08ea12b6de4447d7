// The certificate model's own answers (exceptions, list entries, the X.509 list's revocation
// test) over small stand-ins for the concrete classes.
#include <gtest/gtest.h>

#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "pki/cert/luzo_cert_exceptions.h"
#include "pki/cert/luzo_certificate_factory.h"
#include "pki/cert/luzo_x509_crl.h"
#include "pki/cert/luzo_x509_crl_entry.h"
#include "testing/pki/cert_test_support_test.h"
#include "testing/kivp_log_capture.h"

namespace {

using luzo::_rt::LuzoIllegalArgumentException;
using luzo::_rt::LuzoIllegalStateException;
using luzo::security::auth::x500::LuzoX500Principal;
using luzo::security::cert::LuzoCertificate;
using luzo::security::cert::LuzoCertificateException;
using luzo::security::cert::LuzoCertificateExpiredException;
using luzo::security::cert::LuzoCertificateFactory;
using luzo::security::cert::LuzoCertificateNotYetValidException;
using luzo::security::cert::LuzoCertPath;
using luzo::security::cert::LuzoCertPathValidatorException;
using luzo::security::cert::LuzoCRLException;
using luzo::security::cert::LuzoCRLReason;
using luzo::security::cert::LuzoX509CRLEntry;
using luzo::security::cert::param::LuzoCertificateFactoryCertPathCreationParameter;
namespace fx = kiv_testing::pki;
using namespace kiv_pki_testing;

// Principals compare by name text alone here, so the entry tests can build issuers without any
// DER. getEncoded reports 0 bytes and writes nothing, which is enough because no test in this file
// encodes a principal.
class TextPrincipal : public LuzoX500Principal {
public:
    explicit TextPrincipal(const std::string& name) : LuzoX500Principal(name) {}
    TextPrincipal* createClone() const override { return new TextPrincipal(*this); }
    size_t getEncoded(void*, size_t) const override { return 0; }
    bool equals(const LuzoX500Principal& other) const override { return other.getName() == getName(); }
};

// Supplies the pure operations with fixed answers so that the issuer and reason handling inherited
// from LuzoX509CRLEntry can be tested alone. Nothing here overrides the issuer queries or
// getRevocationReason.
class PlainEntry : public LuzoX509CRLEntry {
public:
    // Leaves the base without principals, the state in which both issuer queries must raise.
    PlainEntry() = default;
    PlainEntry(const LuzoX500Principal& crlIssuer, const LuzoX500Principal& certificateIssuer, LuzoCRLReason reason)
        : LuzoX509CRLEntry(crlIssuer, certificateIssuer, reason) {}
    PlainEntry* createClone() const override { return new PlainEntry(*this); }
    bool equals(const LuzoX509CRLEntry&) const override { return false; }
    size_t getEncoded(void*, size_t) const override { return 0; }
    void getRevocationDate(tm*) const override {}
    const luzo::_rt::LuzoBigInteger& getSerialNumber() const override { return serial_; }
    bool hasExtensions() const override { return false; }
    size_t getExtensionValue(const std::string&, unsigned char*, size_t) const override { return 0; }
    bool hasUnsupportedCriticalExtension() const override { return false; }

private:
    // A member and not a temporary, since getSerialNumber hands out a reference that has to
    // outlive the call.
    luzo::_rt::LuzoBigInteger serial_;
};

// A certificate of any type name whose other operations must never be reached.
class OtherCertificate : public LuzoCertificate {
public:
    explicit OtherCertificate(const std::string& type) : LuzoCertificate(type) {}
    OtherCertificate* createClone() const override { return new OtherCertificate(*this); }
    // The throw is the detector: a std::logic_error leaving the code under test fails the
    // surrounding EXPECT_FALSE. getType is not overridden, so asking for the type name stays
    // allowed.
    bool equals(const LuzoCertificate&) override { throw std::logic_error("touched"); }
    size_t getEncoded(void*, size_t) const override { throw std::logic_error("touched"); }
    const luzo::security::key::LuzoPublicKey& getPublicKey() const override { throw std::logic_error("touched"); }
    void verify(const luzo::security::key::LuzoPublicKey&) const override { throw std::logic_error("touched"); }
};

TEST(LuzoCertificateExceptions, WhatNamesTheTypeThrowerLineAndMessage) {
    LuzoCertificateException e("luzo::security::_pki::openssl::LuzoOpenSSLCertificateFactorySpiImpl", 42,
                               "Unknown type of certificate factory was given.");
    EXPECT_STREQ(e.what(),
                 "luzo::security::cert::LuzoCertificateException @ "
                 "luzo::security::_pki::openssl::LuzoOpenSSLCertificateFactorySpiImpl:L42 : "
                 "Unknown type of certificate factory was given.");

    // Holding the exceptions by base pointer sends what() and createClone() through virtual
    // dispatch, so a subclass that failed to override its clone would show up with the wrong class
    // name.
    const struct {
        std::unique_ptr<luzo::_rt::LuzoException> made;
        const char* type;
    } cases[] = {
        {std::make_unique<LuzoCertificateExpiredException>("c", 1, "m"),
         "luzo::security::cert::LuzoCertificateExpiredException"},
        {std::make_unique<LuzoCertificateNotYetValidException>("c", 1, "m"),
         "luzo::security::cert::LuzoCertificateNotYetValidException"},
        {std::make_unique<LuzoCRLException>("c", 1, "m"), "luzo::security::cert::LuzoCRLException"},
        {std::make_unique<LuzoCertPathValidatorException>("c", 1, "m"),
         "luzo::security::cert::LuzoCertPathValidatorException"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(std::string(c.made->what()), std::string(c.type) + " @ c:L1 : m");
        std::unique_ptr<luzo::_rt::LuzoException> clone(c.made->createClone());
        ASSERT_NE(clone, nullptr);
        EXPECT_STREQ(clone->what(), c.made->what()) << "a clone keeps its class";
    }

    // A cause adds " > " and its own full text after the outer message, so a chain reads from the
    // outermost failure inwards.
    LuzoCRLException cause("inner", 7, "bad list");
    LuzoCertificateException outer("outer", 8, "wrapped", &cause);
    EXPECT_EQ(std::string(outer.what()),
              "luzo::security::cert::LuzoCertificateException @ outer:L8 : wrapped > "
              "luzo::security::cert::LuzoCRLException @ inner:L7 : bad list");
}

// Callers that catch LuzoCertificateException must also receive the two validity failures, while
// list and path failures must pass that handler by.
TEST(LuzoCertificateExceptions, ValidityFailuresAreCertificateFailuresButListFailuresAreNot) {
    auto caught = [](auto thrown) {
        try {
            // The parameter is deduced by value, so the exception is thrown with its exact class.
            // Handlers are tried in order, which is why the narrower one stands first. An
            // exception belonging to neither class would escape the lambda and fail the test, so a
            // false answer also proves descent from LuzoGeneralSecurityException.
            throw thrown;
        } catch (const LuzoCertificateException&) {
            return true;
        } catch (const luzo::security::LuzoGeneralSecurityException&) {
            return false;
        }
    };
    EXPECT_TRUE(caught(LuzoCertificateExpiredException("c", 1)));
    EXPECT_TRUE(caught(LuzoCertificateNotYetValidException("c", 1)));
    EXPECT_FALSE(caught(LuzoCRLException("c", 1)));
    EXPECT_FALSE(caught(LuzoCertPathValidatorException("c", 1)));
}

// Builds a path in the order given, so callers list the target first and the anchor side last.
std::unique_ptr<LuzoCertPath> pathOf(const std::vector<const fx::Identity*>& identities) {
    std::unique_ptr<LuzoCertificateFactoryCertPathCreationParameter> parameter(
        LuzoCertificateFactoryCertPathCreationParameter::createInstance());
    for (const fx::Identity* identity : identities) {
        // The certificate from certOf is a temporary that dies at the end of this statement; this
        // works because the parameter keeps its own copy.
        parameter->addCertificate(*certOf(identity->der()));
    }
    return std::unique_ptr<LuzoCertPath>(factory()->createCertPath(*parameter));
}

// Covers each way of constructing the exception, then the ownership of the path under destruction,
// cloning and assignment.
TEST(LuzoCertPathValidatorException, KeepsItsOwnPathIndexAndReason) {
    LuzoCertPathValidatorException plain("c", 1, "m");
    EXPECT_FALSE(plain.hasCertPath());
    EXPECT_EQ(plain.getIndex(), 0);
    // Without a reason argument the getter answers 6, both here and for withIndex below, which is
    // given a path and an index but no reason.
    EXPECT_EQ(plain.getReason(), 6);
    EXPECT_THROW(plain.getCertPath(), LuzoIllegalStateException);

    LuzoCertPathValidatorException reasoned("c", 1, "m", nullptr, LuzoCertPathValidatorException::REVOKED);
    EXPECT_FALSE(reasoned.hasCertPath());
    EXPECT_EQ(reasoned.getReason(), 4);

    fx::Identity root = fx::makeCertificate({name("root"), 1, {fx::caConstraints()}}, nullptr);
    fx::Identity leaf = fx::makeCertificate({name("leaf"), 2}, &root);
    std::unique_ptr<LuzoCertPath> path = pathOf({&leaf, &root});
    // An independent copy taken before path is destroyed, to serve as the expected value in the
    // later comparisons.
    std::unique_ptr<LuzoCertPath> same(path->createClone());

    // Index 3 lies beyond this path of two certificates and is still reported unchanged below: the
    // constructor does not check the index against the path.
    auto withIndex = std::make_unique<LuzoCertPathValidatorException>("c", 1, "m", nullptr, *path, 3);
    auto anchorless = std::make_unique<LuzoCertPathValidatorException>(
        "c", 2, "No valid trust anchor was found in certificate path validation.", nullptr, *path, 1,
        LuzoCertPathValidatorException::NO_TRUST_ANCHOR);
    // Destroying the source path here makes the checks below depend on the copies held by the
    // exceptions.
    path.reset();

    EXPECT_EQ(withIndex->getIndex(), 3);
    EXPECT_EQ(withIndex->getReason(), 6);
    ASSERT_TRUE(withIndex->hasCertPath());
    EXPECT_TRUE(withIndex->getCertPath().equals(*same)) << "the path outlives the one it was made from";
    EXPECT_EQ(withIndex->getCertPath().getNumberOfCertificates(), 2u);

    std::unique_ptr<LuzoCertPathValidatorException> clone(anchorless->createClone());
    // Kept for its address alone. The clone was made while the original path was still alive, so
    // two different addresses prove two separate path objects.
    const LuzoCertPath* original = &anchorless->getCertPath();
    anchorless.reset();
    ASSERT_NE(clone, nullptr);
    EXPECT_EQ(clone->getReason(), 11);
    EXPECT_EQ(clone->getIndex(), 1);
    ASSERT_TRUE(clone->hasCertPath());
    EXPECT_NE(&clone->getCertPath(), original);
    EXPECT_TRUE(clone->getCertPath().equals(*same));

    // Starts with no path and index 0, so the values read afterwards can only have come from the
    // assignment.
    LuzoCertPathValidatorException assigned("x", 9);
    assigned = *withIndex;
    EXPECT_EQ(assigned.getIndex(), 3);
    EXPECT_TRUE(assigned.getCertPath().equals(*same));
}

TEST(LuzoX509CRLEntry, IssuerQueriesTellTheRevokedCertificatesIssuerApart) {
    TextPrincipal listIssuer("CN=list");
    TextPrincipal other("CN=other");

    // The same principal for the list and for the certificate counts as having no separate
    // certificate issuer: the query answers false and the getter raises instead of returning the
    // list's issuer.
    PlainEntry same(listIssuer, listIssuer, LuzoCRLReason::KEY_COMPROMISE);
    EXPECT_FALSE(same.hasCertificateIssuer());
    EXPECT_THROW(same.getCertificateIssuer(), LuzoIllegalStateException);
    EXPECT_EQ(same.getRevocationReason(), LuzoCRLReason::KEY_COMPROMISE);

    // A differing issuer is the indirect case, where the entry belongs to a certificate issued by
    // someone other than the issuer of the list.
    PlainEntry indirect(listIssuer, other, LuzoCRLReason::SUPERSEDED);
    EXPECT_TRUE(indirect.hasCertificateIssuer());
    EXPECT_EQ(indirect.getCertificateIssuer().getName(), "CN=other");
    std::unique_ptr<LuzoX509CRLEntry> copy(indirect.createClone());
    EXPECT_EQ(copy->getCertificateIssuer().getName(), "CN=other");
    EXPECT_NE(&copy->getCertificateIssuer(), &indirect.getCertificateIssuer()) << "the copy owns its principals";
    EXPECT_EQ(copy->getRevocationReason(), LuzoCRLReason::SUPERSEDED);

    // An entry made without principals still has a reason, UNSPECIFIED, but its issuer queries
    // raise and log, unlike the silent refusal for equal issuers above.
    PlainEntry empty;
    EXPECT_EQ(empty.getRevocationReason(), LuzoCRLReason::UNSPECIFIED);
    // One fresh capture per round, so the line logged by the first query cannot satisfy the check
    // on the second.
    for (int query = 0; query < 2; ++query) {
        kiv_testing::KivpLogCapture capture;
        if (query == 0) {
            EXPECT_THROW(empty.hasCertificateIssuer(), LuzoIllegalStateException);
        } else {
            EXPECT_THROW(empty.getCertificateIssuer(), LuzoIllegalStateException);
        }
        EXPECT_TRUE(capture.contains("Internal error.")) << query;
    }
}

TEST(LuzoX509CRL, IsRevokedAsksOnlyForX509Certificates) {
    fx::Identity ca = fx::makeCertificate({name("ca"), 1, {fx::caConstraints()}}, nullptr);
    fx::Identity leaf = fx::makeCertificate({name("leaf"), 5}, &ca);
    fx::CrlSpec spec;
    // Serial 5 is the one given to leaf above, so the list revokes exactly the certificate asked
    // about last.
    spec.revoked.emplace_back(5);
    auto crl = crlOf(fx::der(fx::makeCrl(spec, ca).get()));

    OtherCertificate lower("x.509");
    EXPECT_FALSE(crl->isRevoked(lower)) << "an X.509 type by name that is no X.509 class has no serial to ask";
    OtherCertificate pgp("PGP");
    EXPECT_FALSE(crl->isRevoked(pgp)) << "no operation of another type's certificate is touched";
    // The positive case shows that the list really holds the entry; without it the two false
    // answers above could come from an empty list.
    EXPECT_TRUE(crl->isRevoked(*certOf(leaf.der())));
}

TEST(LuzoCertificateFactoryCertPathCreationParameter, CountsAndRefusesIndexesPastTheEnd) {
    std::unique_ptr<LuzoCertificateFactoryCertPathCreationParameter> parameter(
        LuzoCertificateFactoryCertPathCreationParameter::createInstance());
    EXPECT_EQ(parameter->getNumberOfCertificates(), 0u);
    // Index 0 is already past the end while the parameter is empty.
    EXPECT_THROW(parameter->getCertificate(0), LuzoIllegalArgumentException);

    std::vector<fx::Identity> made;
    for (const char* cn : {"A", "B", "C"}) {
        // The identities are kept beyond the loop so that the third certificate can be rebuilt
        // from the same DER and compared with the stored copy.
        made.push_back(fx::makeCertificate({name(cn), 1}, nullptr));
        auto certificate = certOf(made.back().der());
        parameter->addCertificate(*certificate);
        certificate.reset();  // the parameter holds its own copy
    }
    EXPECT_EQ(parameter->getNumberOfCertificates(), 3u);
    // With three certificates, index 2 is the last one accepted and index 3, equal to the count,
    // the first refused. Comparing with "C" also shows that insertion order is kept.
    auto c = certOf(made[2].der());
    EXPECT_TRUE(c->equals(parameter->getCertificate(2)));
    EXPECT_THROW(parameter->getCertificate(3), LuzoIllegalArgumentException);
}

TEST(LuzoCertificateFactory, AcceptsOnlyX509InAnyCase) {
    // The factory reports the canonical spelling "X.509" and not the caller's "x.509".
    std::unique_ptr<LuzoCertificateFactory> lower(LuzoCertificateFactory::createInstance("x.509"));
    EXPECT_EQ(lower->getType(), "X.509");
    try {
        std::unique_ptr<LuzoCertificateFactory> pkcs7(LuzoCertificateFactory::createInstance("PKCS7"));
        // Reached only if no exception was thrown. FAIL returns from the test body and does not
        // throw, so the handler below is not involved.
        FAIL() << "PKCS7 is no factory type";
    } catch (const LuzoCertificateException& e) {
        // The line number is matched as any digits, so edits that move the throw within its source
        // do not break the test; the thrower's class name and the message stay fixed.
        EXPECT_TRUE(std::regex_match(
            e.what(), std::regex("luzo::security::cert::LuzoCertificateException @ "
                                 "luzo::security::_pki::openssl::LuzoOpenSSLCertificateFactorySpiImpl:L[0-9]+ : "
                                 "Unknown type of certificate factory was given\\.")))
            << e.what();
    }
}

}  // namespace
