/*
 * Validates paths made of freshly signed certificates and checks the verdict, and on failure the
 * reason, index and message. The fixture shares one chain, in which root signs sub and sub signs
 * leaf, and an unrelated authority, other. A path test lists DER strings in pathOf, takes its
 * parameters from anchoredAt or builds them by hand, and passes both to validate, which lets
 * exceptions out, or to failureOf, which returns them. The tests after the fixture's work on
 * parameters, anchors and an empty result directly, without a path.
 */
#include "pki/luzo_cert_path_validator_spi_impl.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "crypto/security/key/luzo_key_store.h"
#include "pki/cert/luzo_cert_path_validator.h"
#include "pki/cert/luzo_cert_store.h"
#include "testing/kivp_log_capture.h"
#include "testing/pki/cert_test_support_test.h"

namespace {

using luzo::_rt::LuzoIllegalStateException;
using luzo::security::cert::LuzoCertificate;
using luzo::security::cert::LuzoCertPath;
using luzo::security::cert::LuzoCertPathParameters;
using luzo::security::cert::LuzoCertPathValidator;
using luzo::security::cert::LuzoCertPathValidatorException;
using luzo::security::cert::LuzoCertPathValidatorResult;
using luzo::security::cert::LuzoCertStore;
using luzo::security::cert::LuzoCollectionCertStoreParameters;
using luzo::security::cert::LuzoPKIXCertPathValidatorResult;
using luzo::security::cert::LuzoPKIXParameters;
using luzo::security::cert::LuzoTrustAnchor;
using luzo::security::cert::param::LuzoCertificateFactoryCertPathCreationParameter;
namespace fx = kiv_testing::pki;
using namespace kiv_pki_testing;

// What a certificate needs here to act as an issuer of certificates and revocation lists. A
// certificate made without these, such as plainLeaf below, can still sign, but the path through it
// is refused.
const std::vector<fx::Extension> AUTHORITY = {fx::caConstraints(),
                                              {"keyUsage", "critical,keyCertSign,cRLSign"}};

// The order of the list is the order of the path: target first, then its issuer, and so on
// upwards, without the anchor. The indexes expected in the tests count along this list.
std::unique_ptr<LuzoCertPath> pathOf(const std::vector<std::string>& ders) {
    std::unique_ptr<LuzoCertificateFactoryCertPathCreationParameter> parameter(
        LuzoCertificateFactoryCertPathCreationParameter::createInstance());
    for (const std::string& der : ders) {
        parameter->addCertificate(*certOf(der));
    }
    return std::unique_ptr<LuzoCertPath>(factory()->createCertPath(*parameter));
}

class LuzoCertPathValidatorTest : public ::testing::Test {
protected:
    // Issuers are made before what they sign, because each call needs the issuer's finished
    // identity. A null issuer puts root and other at the top of chains of their own.
    static void SetUpTestSuite() {
        root_ = new fx::Identity(fx::makeCertificate({name("root"), 1, AUTHORITY}, nullptr));
        // The serials 2 here and 3 for the leaf are named again in the revocation lists further
        // down, so a change to either has to be made in both places.
        sub_ = new fx::Identity(fx::makeCertificate({name("sub"), 2, AUTHORITY}, root_));
        leaf_ = new fx::Identity(fx::makeCertificate({name("leaf"), 3}, sub_));
        other_ = new fx::Identity(fx::makeCertificate({name("other"), 1, AUTHORITY}, nullptr));
    }
    static void TearDownTestSuite() {
        delete leaf_;
        delete sub_;
        delete root_;
        delete other_;
    }

    static std::unique_ptr<LuzoPKIXParameters> anchoredAt(const fx::Identity& anchor) {
        std::unique_ptr<LuzoPKIXParameters> parameters(LuzoPKIXParameters::createInstance());
        parameters->addTrustAnchor(LuzoTrustAnchor(*certOf(anchor.der()), nullptr, 0));
        time_t now = time(nullptr);
        // gmtime_r fills the caller's own tm with UTC fields, so the date does not depend on the
        // time zone of the machine.
        tm date{};
        gmtime_r(&now, &date);
        parameters->setDate(&date);
        return parameters;
    }

    // The failure of validating the path, or a failed test when it validates.
    static LuzoCertPathValidatorException failureOf(const LuzoCertPath& path, const LuzoCertPathParameters& parameters) {
        std::unique_ptr<LuzoCertPathValidator> validator(LuzoCertPathValidator::createInstance("PKIX"));
        // An exception of another type is not caught and fails the test by itself, so a returned
        // value means the validator failed in its declared way.
        try {
            std::unique_ptr<LuzoCertPathValidatorResult> result(validator->createValidate(path, parameters));
        } catch (const LuzoCertPathValidatorException& e) {
            return e;
        }
        // ADD_FAILURE records the failure and goes on, while FAIL returns nothing and so cannot be
        // used in a function with a return value. The empty exception lets the caller's own checks
        // still run.
        ADD_FAILURE() << "the path validated";
        return LuzoCertPathValidatorException();
    }

    // The invented algorithm name shows that a name is kept as given and does not decide whether a
    // path validates. Exceptions pass through to the caller, which expects none.
    static std::unique_ptr<LuzoCertPathValidatorResult> validate(const LuzoCertPath& path,
                                                                 const LuzoCertPathParameters& parameters) {
        std::unique_ptr<LuzoCertPathValidator> validator(LuzoCertPathValidator::createInstance("anything"));
        EXPECT_EQ(validator->getAlgorithm(), "anything");
        return std::unique_ptr<LuzoCertPathValidatorResult>(validator->createValidate(path, parameters));
    }

    // Set once in SetUpTestSuite and shared by the fixture's tests, so a test that altered one of
    // these would change what later tests see.
    static fx::Identity* root_;
    static fx::Identity* sub_;
    static fx::Identity* leaf_;
    static fx::Identity* other_;
};

fx::Identity* LuzoCertPathValidatorTest::root_ = nullptr;
fx::Identity* LuzoCertPathValidatorTest::sub_ = nullptr;
fx::Identity* LuzoCertPathValidatorTest::leaf_ = nullptr;
fx::Identity* LuzoCertPathValidatorTest::other_ = nullptr;

TEST_F(LuzoCertPathValidatorTest, ValidPathGivesTheAnchorAndTheTargetsKey) {
    auto path = pathOf({leaf_->der(), sub_->der()});
    auto parameters = anchoredAt(*root_);
    // An anchor of another authority comes first and is passed over.
    std::unique_ptr<LuzoPKIXParameters> two(LuzoPKIXParameters::createInstance());
    two->addTrustAnchor(LuzoTrustAnchor(*certOf(other_->der()), nullptr, 0));
    two->addTrustAnchor(LuzoTrustAnchor(*certOf(root_->der()), nullptr, 0));
    for (const LuzoPKIXParameters* p : {parameters.get(), two.get()}) {
        auto result = validate(*path, *p);
        auto* pkix = dynamic_cast<LuzoPKIXCertPathValidatorResult*>(result.get());
        ASSERT_NE(pkix, nullptr);
        // The key must be the target's, not that of the intermediate or the anchor, which is why
        // its encoding is compared with leaf_'s.
        std::vector<unsigned char> key = bytesOf([&](void* b, size_t n) { return pkix->getPublicKey().getEncoded(b, n); });
        EXPECT_EQ(std::string(key.begin(), key.end()), leaf_->publicKeyDer());
        // With two anchors the result must name the second one, root_, as that is the one the path
        // validated under.
        EXPECT_TRUE(certOf(root_->der())->equals(*pkix->getTrustAnchor().getTrustedCert()));

        std::unique_ptr<LuzoCertPathValidatorResult> clone(pkix->createClone());
        // The original is destroyed before the clone is read, so the clone has to own its key
        // rather than refer to the original's.
        result.reset();
        EXPECT_EQ(dynamic_cast<LuzoPKIXCertPathValidatorResult*>(clone.get())->getPublicKey().getAlgorithm(), "EC");
    }

    // A key-only anchor named as the last certificate's issuer.
    std::unique_ptr<LuzoPKIXParameters> keyOnly(LuzoPKIXParameters::createInstance());
    auto root = certOf(root_->der());
    // This anchor has no certificate, only a name and a key. The name must equal sub_'s issuer,
    // and sub_'s signature is checked with the bare key.
    keyOnly->addTrustAnchor(LuzoTrustAnchor(root->getSubjectX500Principal(), root->getPublicKey(), nullptr, 0));
    EXPECT_NO_THROW(validate(*path, *keyOnly));
    std::unique_ptr<LuzoPKIXParameters> wrongKey(LuzoPKIXParameters::createInstance());
    // The name fits but the key is other_'s, so sub_'s signature does not verify under it. The
    // reason is 2, the same as for the altered signature in the next test.
    wrongKey->addTrustAnchor(
        LuzoTrustAnchor(root->getSubjectX500Principal(), certOf(other_->der())->getPublicKey(), nullptr, 0));
    EXPECT_EQ(failureOf(*path, *wrongKey).getReason(), 2);
}

TEST_F(LuzoCertPathValidatorTest, FailuresCarryReasonAndPosition) {
    const time_t now = time(nullptr);
    // Valid from ten to five days before now, so the certificate is long past its end and the
    // running time of the test cannot matter.
    fx::Identity expired =
        fx::makeCertificate(fx::CertSpec(name("old"), 9).during(now - 10 * 86400, now - 5 * 86400), sub_);
    std::string badSub = sub_->der();
    // Flips one bit in the third byte from the end, inside the signature value that closes a
    // certificate. The encoding still parses and the names still chain, so the signature check is
    // what has to fail.
    badSub[badSub.size() - 3] ^= 0x10;
    fx::Identity plainLeaf = fx::makeCertificate({name("plain"), 4}, sub_);
    // The signature itself is good, but plainLeaf lacks the authority extensions and may not
    // issue.
    fx::Identity leafOfLeaf = fx::makeCertificate({name("under"), 5}, &plainLeaf);

    const struct {
        const char* what;
        std::vector<std::string> path;
        int reason;
        // Counted from the target at 0. A leaf signing a leaf gives 1, as plainLeaf, the unfit
        // issuer, is named and not the certificate it signed. Names not chaining gives 0: the leaf
        // names sub as its issuer, while the next certificate is other.
        int index;
    } cases[] = {
        {"expired leaf", {expired.der(), sub_->der()}, 1, 0},
        {"altered intermediate signature", {leaf_->der(), badSub}, 2, 1},
        {"a leaf signing a leaf", {leafOfLeaf.der(), plainLeaf.der(), sub_->der()}, 6, 1},
        {"names not chaining", {leaf_->der(), other_->der()}, 10, 0},
    };
    auto parameters = anchoredAt(*root_);
    for (const auto& c : cases) {
        auto path = pathOf(c.path);
        LuzoCertPathValidatorException e = failureOf(*path, *parameters);
        EXPECT_EQ(e.getReason(), c.reason) << c.what << ": " << e.what();
        EXPECT_EQ(e.getIndex(), c.index) << c.what;
        ASSERT_TRUE(e.hasCertPath()) << c.what;
        EXPECT_TRUE(e.getCertPath().equals(*path)) << c.what;
    }

    // The path is the same sound one that validates under root_, so the missing anchor alone
    // causes the refusal.
    std::unique_ptr<LuzoPKIXParameters> none(LuzoPKIXParameters::createInstance());
    LuzoCertPathValidatorException noAnchor = failureOf(*pathOf({leaf_->der(), sub_->der()}), *none);
    EXPECT_EQ(noAnchor.getReason(), 11);
    EXPECT_EQ(noAnchor.getMessage(), "No valid trust anchor was found in certificate path validation.");
}

// Derives straight from the base class, so its dynamic type is neither of the two that
// createValidate accepts.
class OtherParameters : public LuzoCertPathParameters {
public:
    OtherParameters* createClone() const override { return new OtherParameters(); }
};

TEST_F(LuzoCertPathValidatorTest, RefusesOtherParameterClasses) {
    OtherParameters other;
    // The type is checked before the validation object is built, so a lone leaf without its issuer
    // will do as the path.
    LuzoCertPathValidatorException e = failureOf(*pathOf({leaf_->der()}), other);
    EXPECT_EQ(e.getMessage(), "Unknown type of parameters for certificate path validation.");
}

TEST_F(LuzoCertPathValidatorTest, RevocationListsOfTheStoresCountForTheirIssuerOnly) {
    // Makes a list with one revoked serial, signed by the issuer. Revocation list extensions, the
    // list number among them, exist only from version 2 on, so a version 1 list is given -1 for no
    // number.
    auto listOf = [](const fx::Identity& issuer, long serial, int version) {
        fx::CrlSpec spec;
        spec.revoked.emplace_back(serial);
        spec.version = version;
        spec.crlNumber = version == 2 ? 1 : -1;
        return crlOf(fx::der(fx::makeCrl(spec, issuer).get()));
    };
    auto path = pathOf({leaf_->der(), sub_->der()});
    enum class Verdict { VALID, REVOKED_LEAF, REVOKED_SUB, NO_LIST_FOR_AN_ISSUER };
    // Every case but the last two has the root's list, which revokes nothing of the path.
    struct Case {
        const char* what;
        std::vector<std::unique_ptr<luzo::security::cert::LuzoX509CRL>> lists;
        Verdict verdict;
    };
    std::vector<Case> cases;
    // The lists are unique_ptrs, which a braced initializer list could not hold because it copies
    // its elements. They come in by value and the fold expression moves them into the case one by
    // one.
    auto add = [&](const char* what, Verdict verdict, auto... lists) {
        Case c{what, {}, verdict};
        (c.lists.push_back(std::move(lists)), ...);
        cases.push_back(std::move(c));
    };
    // The path needs two lists: sub_'s for the leaf with serial 3, and root_'s for sub_ with
    // serial 2. Here sub_ revokes 3, so index 0 is refused, while root_'s entry 9 matches nothing
    // in the path.
    add("the intermediate's list", Verdict::REVOKED_LEAF, listOf(*sub_, 3, 2), listOf(*root_, 9, 2));
    add("a version 1 list without number", Verdict::REVOKED_LEAF, listOf(*sub_, 3, 1), listOf(*root_, 9, 2));
    // A serial has meaning only under its issuer, so other_'s entry 3 does not revoke the leaf.
    // The path is still refused, because no list of sub_ is there to clear the leaf.
    add("another authority's list", Verdict::NO_LIST_FOR_AN_ISSUER, listOf(*other_, 3, 2), listOf(*root_, 9, 2));
    // With sub_'s list present, which names only 4, the leaf is covered and other_'s entry 3 is
    // left without effect.
    add("another authority's list beside the intermediate's", Verdict::VALID, listOf(*other_, 3, 2),
        listOf(*sub_, 4, 2), listOf(*root_, 9, 2));
    add("the intermediate's list of another serial", Verdict::VALID, listOf(*sub_, 4, 2), listOf(*root_, 9, 2));
    // Entry 2 in root_'s list is sub_'s serial, so the failure is at index 1 although sub_'s own
    // list leaves the leaf alone.
    add("the root's list revoking the intermediate", Verdict::REVOKED_SUB, listOf(*sub_, 4, 2), listOf(*root_, 2, 2));
    // Once the stores hold a list, each certificate of the path needs one from its issuer. This
    // case lacks root_'s, the next one sub_'s, and either gap is enough for a refusal.
    add("no list of the intermediate's issuer", Verdict::NO_LIST_FOR_AN_ISSUER, listOf(*sub_, 4, 2));
    add("no list of the leaf's issuer", Verdict::NO_LIST_FOR_AN_ISSUER, listOf(*root_, 9, 2));
    for (const Case& c : cases) {
        std::unique_ptr<LuzoCollectionCertStoreParameters> collection(
            LuzoCollectionCertStoreParameters::createInstance());
        for (const auto& list : c.lists) collection->addCRL(*list);
        std::unique_ptr<LuzoCertStore> store(LuzoCertStore::createInstance("Collection", *collection));
        auto parameters = anchoredAt(*root_);
        // The store is passed as a raw pointer and stays owned by its unique_ptr. Declared before
        // the parameters, it is destroyed after them.
        parameters->addCertStore(store.get());
        // The same lists and path pass while revocation is off, so the verdict checked afterwards
        // comes from switching it on.
        EXPECT_NO_THROW(validate(*path, *parameters)) << c.what << " with revocation off";
        parameters->setRevocationEnabled(true);
        if (c.verdict == Verdict::VALID) {
            EXPECT_NO_THROW(validate(*path, *parameters)) << c.what;
            continue;
        }
        LuzoCertPathValidatorException e = failureOf(*path, *parameters);
        if (c.verdict == Verdict::NO_LIST_FOR_AN_ISSUER) {
            EXPECT_EQ(e.getReason(), LuzoCertPathValidatorException::UNDETERMINED_REVOCATION_STATUS) << c.what;
            EXPECT_EQ(e.getMessage(), "unable to get certificate CRL") << c.what;
            continue;
        }
        EXPECT_EQ(e.getReason(), 4) << c.what;
        EXPECT_EQ(e.getIndex(), c.verdict == Verdict::REVOKED_LEAF ? 0 : 1) << c.what;
        EXPECT_EQ(e.getMessage(), "A certificate is revoked detected by a local CRL.");
    }
    // Without any list only OCSP could speak: a path is not refused for lists nobody configured.
    auto parameters = anchoredAt(*root_);
    parameters->setRevocationEnabled(true);
    // OCSP is on by default, so it must be switched off here to leave no source of revocation
    // status at all.
    parameters->setOCSPRevocationEnabled(false);
    EXPECT_NO_THROW(validate(*path, *parameters));
}

// A path for a session's server is held to what a TLS client of this library asks: the server
// purpose when asked for, and the default security level always.
TEST_F(LuzoCertPathValidatorTest, TheServerPurposeAndTheSecurityLevelAreChecked) {
    struct Case {
        const char* what;
        std::vector<fx::Extension> extensions;
        size_t rsaBits;  // 0: an EC key
        const char* digest;
        const char* refusal;  // null: accepted
        // True when the refusal appears only after setServerPurposeRequired(true). The weak key
        // and the weak digest have false, as they are refused in both rounds.
        bool onlyForTheServerPurpose;
    };
    // Having no usage extensions restricts nothing, so the plain leaf passes for a server too. The
    // SHA-1 message speaks of a CA because the authority made that signature, yet the certificate
    // at fault is the leaf, at index 0.
    const Case cases[] = {
        {"a plain leaf", {}, 0, "SHA256", nullptr, false},
        {"a leaf for TLS servers",
         {{"keyUsage", "critical,digitalSignature,keyEncipherment"}, {"extendedKeyUsage", "serverAuth"}},
         0, "SHA256", nullptr, false},
        {"a leaf for CRL signing and TLS clients", {{"keyUsage", "critical,cRLSign"}, {"extendedKeyUsage", "clientAuth"}},
         0, "SHA256", "unsuitable certificate purpose", true},
        {"a leaf for certificate signing only", {{"keyUsage", "critical,keyCertSign"}}, 0, "SHA256",
         "unsuitable certificate purpose", true},
        {"a leaf for code signing", {{"extendedKeyUsage", "codeSigning"}}, 0, "SHA256",
         "unsuitable certificate purpose", true},
        {"an RSA 1024 leaf", {}, 1024, "SHA256", "EE certificate key too weak", false},
        {"a SHA-1 signed leaf", {}, 0, "SHA1", "CA signature digest algorithm too weak", false},
    };
    // Counts up so that sub_ does not issue two of these leaves under one serial.
    long serial = 40;
    for (const Case& c : cases) {
        fx::CertSpec spec(name("www.example.com"), serial++, c.extensions);
        spec.digest = c.digest;
        const fx::KeyPtr key = c.rsaBits == 0 ? fx::makeKey() : fx::makeRsaKey(c.rsaBits);
        // The case's key is only the leaf's own, and the signature is made with sub_'s key. So
        // rsaBits weakens just the key and digest just the signature, and each refusal has a
        // single cause.
        const fx::CertPtr leaf = fx::signCertificate(spec, key.get(), sub_->cert.get(), sub_->key.get());
        auto path = pathOf({fx::der(leaf.get()), sub_->der()});
        for (const bool server : {false, true}) {
            auto parameters = anchoredAt(*root_);
            parameters->setServerPurposeRequired(server);
            // Validation runs on the clone, so a server purpose lost in cloning would show in the
            // verdict as well as in the getter.
            std::unique_ptr<LuzoPKIXParameters> clone(parameters->createClone());
            EXPECT_EQ(clone->isServerPurposeRequired(), server);
            // The leaf for code signing, for example, passes with server false and is refused with
            // server true, while the RSA 1024 leaf skips this branch both times.
            if (c.refusal == nullptr || (c.onlyForTheServerPurpose && !server)) {
                EXPECT_NO_THROW(validate(*path, *clone)) << c.what << (server ? " for a server" : "");
                continue;
            }
            LuzoCertPathValidatorException e = failureOf(*path, *clone);
            EXPECT_EQ(e.getMessage(), c.refusal) << c.what << (server ? " for a server" : "");
            EXPECT_EQ(e.getIndex(), 0) << c.what;
        }
    }
}

TEST(LuzoPKIXParameters, DefaultsAnchorsFromAKeyStoreAndFix) {
    std::unique_ptr<LuzoPKIXParameters> fresh(LuzoPKIXParameters::createInstance());
    EXPECT_FALSE(fresh->isRevocationEnabled());
    EXPECT_TRUE(fresh->isOCSPRevocationEnabled());
    EXPECT_FALSE(fresh->hasDate());
    EXPECT_TRUE(fresh->getSigProvider().empty());
    // Values that were not set, and iterators with nothing left, throw instead of giving a
    // default, so callers have to ask hasDate or hasNextTrustAnchor first.
    EXPECT_THROW(fresh->getTargetCertConstraints(), LuzoIllegalStateException);
    tm out{};
    EXPECT_THROW(fresh->getDate(&out), LuzoIllegalStateException);
    EXPECT_FALSE(fresh->hasNextTrustAnchor());
    EXPECT_THROW(fresh->nextTrustAnchor(), LuzoIllegalStateException);
    EXPECT_THROW(fresh->nextInitialPolicy(), LuzoIllegalStateException);

    fx::Identity a = fx::makeCertificate({name("A"), 1, AUTHORITY}, nullptr);
    fx::Identity b = fx::makeCertificate({name("B"), 1, AUTHORITY}, nullptr);
    std::unique_ptr<luzo::security::key::LuzoKeyStore> keys(luzo::security::key::LuzoKeyStore::createInstance());
    keys->setCertificateEntry("a", *certOf(a.der()));
    // Held in a variable because the key is built from a pointer into this string, which must not
    // go away before the key does.
    const std::string pem = a.privateKeyPem();
    luzo::security::key::_factory::LuzoPKCS8PrivateKey key(pem.data(), pem.size(), "EC");
    // This entry brings in A's certificate a second time, yet the anchors read back below are A
    // and B, once each.
    keys->newKeyEntry("key", key, nullptr, 0);
    keys->addKeyEntryCertificate(*certOf(a.der()));
    keys->fixKeyEntry();
    keys->setCertificateEntry("b", *certOf(b.der()));

    std::unique_ptr<LuzoPKIXParameters> loaded(LuzoPKIXParameters::createInstance(keys.get()));
    std::vector<std::string> names;
    // The reading position is kept in the parameters themselves, so it is set to the start before
    // the walk.
    loaded->resetTrustAnchorsIterator();
    while (loaded->hasNextTrustAnchor()) {
        const LuzoTrustAnchor& anchor = loaded->nextTrustAnchor();
        EXPECT_TRUE(anchor.getCAName().empty());
        names.push_back(anchor.getCA().getName());
    }
    EXPECT_EQ(names, (std::vector<std::string>{"CN=A, O=Kiv Test, C=XX", "CN=B, O=Kiv Test, C=XX"}));

    // Fixing closes the anchors to additions, while the revocation switches and the stores can
    // still be changed. A clone takes over the closed state together with the settings.
    loaded->fix();
    EXPECT_THROW(loaded->addTrustAnchor(LuzoTrustAnchor(*certOf(a.der()), nullptr, 0)), LuzoIllegalStateException);
    loaded->setRevocationEnabled(true);
    loaded->setOCSPRevocationEnabled(false);
    // A null store is accepted here and carried into the clone. The error comes only when
    // getCertStore reads it.
    loaded->addCertStore(nullptr);
    std::unique_ptr<LuzoPKIXParameters> clone(loaded->createClone());
    EXPECT_TRUE(clone->isRevocationEnabled());
    EXPECT_FALSE(clone->isOCSPRevocationEnabled());
    EXPECT_THROW(clone->addTrustAnchor(LuzoTrustAnchor(*certOf(a.der()), nullptr, 0)), LuzoIllegalStateException);
    {
        kiv_testing::KivpLogCapture capture;
        EXPECT_THROW(clone->getCertStore(0), LuzoIllegalStateException) << "a null store is an internal error";
        EXPECT_TRUE(capture.contains("Internal error."));
    }

    // Drops the old anchors and opens the list again. Reading it throws until fixTrustAnchors is
    // called, and then it is empty, as A and B are gone.
    loaded->newTrustAnchors();
    EXPECT_THROW(loaded->hasNextTrustAnchor(), LuzoIllegalStateException);
    loaded->fixTrustAnchors();
    EXPECT_FALSE(loaded->hasNextTrustAnchor());

    // What counts here is the length: a buffer of 10 bytes takes the whole value, while 9 is
    // refused and the exception tells the caller that 10 are needed.
    const unsigned char constraints[10] = {0x30, 0x08, 1, 2, 3, 4, 5, 6, 7, 8};
    LuzoTrustAnchor constrained(*certOf(a.der()), constraints, sizeof(constraints));
    unsigned char buffer[10];
    EXPECT_EQ(constrained.getNameConstraints(buffer, 10), 10u);
    try {
        constrained.getNameConstraints(buffer, 9);
        FAIL() << "9 bytes are too few";
    } catch (const luzo::_rt::LuzoInsufficientBufferException& e) {
        EXPECT_EQ(e.getRequired(), 10u);
    }
}

}  // namespace

namespace {

TEST(LuzoPKIXCertPathValidatorResult, AnEmptyResultIsAnInternalError) {
    luzo::security::cert::LuzoPKIXCertPathValidatorResult empty;
    for (int getter = 0; getter < 2; ++getter) {
        // A new capture for each round, so the message logged by the first getter cannot satisfy
        // the check for the second.
        kiv_testing::KivpLogCapture capture;
        if (getter == 0) {
            EXPECT_THROW(empty.getPublicKey(), luzo::_rt::LuzoIllegalStateException);
        } else {
            EXPECT_THROW(empty.getTrustAnchor(), luzo::_rt::LuzoIllegalStateException);
        }
        EXPECT_TRUE(capture.contains("Internal error.")) << getter;
    }
}

}  // namespace
