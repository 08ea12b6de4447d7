/*
 * Runs the validator against certificates generated on the spot and the real process-wide stores.
 * A test writes its CA and revocation files into a temporary directory, sets up the key store and
 * the certificate store from them, and then builds a fresh validator for each verdict. The stores
 * keep their content from one test to the next, so each test sets up both before it validates.
 * Refusals are told apart by the captured log lines or by getFailure(), since validate() itself
 * gives only true or false.
 */
#include "security/kivs_cert_path_validator.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "pki/cert/luzo_certificate_factory.h"
#include "security/kivs_cert_store.h"
#include "security/kivs_key_store.h"
#include "testing/kivp_log_capture.h"
#include "testing/pki_fixture.h"
#include "testing/temp_dir.h"

namespace {

using _kiv::security::KivsCertPathValidator;
using _kiv::security::KivsCertStore;
using _kiv::security::KivsKeyStore;
using luzo::security::cert::LuzoCertificate;
using luzo::security::cert::LuzoCertificateFactory;
namespace pki = kiv_testing::pki;

std::unique_ptr<LuzoCertificate> certificateOf(const pki::Identity& identity) {
    std::unique_ptr<LuzoCertificateFactory> factory(LuzoCertificateFactory::createInstance("X.509"));
    const std::string der = identity.der();
    return std::unique_ptr<LuzoCertificate>(factory->createCertificate(der.data(), der.size()));
}

// A root, an intermediate and leaves for "www.example.com", with the process-wide stores set up
// from a CA file and a revocation file.
struct Chain {
    // The order of these members matters: each certificate is signed with the one declared above
    // it, and members are initialised in declaration order. The leaf's serial number 3 is the one
    // the revocation test puts on its list.
    pki::Identity root = pki::makeCertificate({{{"CN", "root"}}, 1, {pki::caConstraints()}}, nullptr);
    pki::Identity inter = pki::makeCertificate({{{"CN", "inter"}}, 2, {pki::caConstraints()}}, &root);
    pki::Identity leaf = pki::makeCertificate({{{"CN", "www.example.com"}}, 3}, &inter);
    kiv_testing::TempDir tmp;

    // Both stores read the same CA file and share it out: self-signed certificates are left out of
    // the certificate store, which keeps the intermediates. Without crlText the revocation file is
    // written empty; it is not passed as named, so holding no list is no problem and revocation
    // does not decide the verdict.
    void install(const std::string& caText, const std::string& crlText = "") {
        const std::string ca = tmp.write("ca.pem", caText);
        const std::string crl = tmp.write("crl.pem", crlText);
        KivsKeyStore::setup(ca, "");
        KivsCertStore::setup(ca, "", crl, "");
    }
    // Builds a new validator for each call, so no switch carries over from an earlier one. The
    // name and date checks are always on here and OCSP is always off; the parameters vary only the
    // rest.
    bool validate(const pki::Identity& target, const std::string& host, bool ignoreUnknownCA = false,
                  bool ignoreRevocation = false, std::string* failure = nullptr, bool serverPurpose = true) {
        std::unique_ptr<LuzoCertificate> certificate = certificateOf(target);
        std::unique_ptr<KivsCertPathValidator> validator(KivsCertPathValidator::createInstance(*certificate));
        validator->setup(host, false, false, ignoreUnknownCA, ignoreRevocation, false);
        validator->setServerPurposeRequired(serverPurpose);
        const bool valid = validator->validate();
        // Copied out now because getFailure() returns a reference into the validator, which is
        // destroyed on return.
        if (failure != nullptr) *failure = validator->getFailure();
        return valid;
    }
};

TEST(KivsCertPathValidator, TrustedChainPassesAnUnknownCAFailsUnlessIgnored) {
    Chain c;
    c.install(c.root.pem() + c.inter.pem());
    // The host is given in upper case on purpose: names are compared without regard to case.
    EXPECT_TRUE(c.validate(c.leaf, "WWW.example.com"));
    {
        kiv_testing::KivpLogCapture log;
        EXPECT_FALSE(c.validate(c.leaf, "other.example.com"));
        EXPECT_TRUE(log.contains("Validation of common name in the certificate was failed."));
    }

    pki::Identity stranger = pki::makeCertificate({{{"CN", "stranger"}}, 9, {pki::caConstraints()}}, nullptr);
    // The intermediate is still on file, so the path can be built up to it, but its root is no
    // longer among the trusted certificates. The same path must then pass once unknown CAs are
    // ignored.
    c.install(stranger.pem() + c.inter.pem());
    kiv_testing::KivpLogCapture log;
    EXPECT_FALSE(c.validate(c.leaf, "www.example.com"));
    EXPECT_TRUE(log.contains("Validation of certificate path was failed (11)."));
    EXPECT_TRUE(c.validate(c.leaf, "www.example.com", true));
    EXPECT_TRUE(log.contains("Ignored unknown CA in certificate path validation."));
}

TEST(KivsCertPathValidator, ExpiredAndNotYetValidLeavesFailOnTheirDates) {
    Chain c;
    // No CA is installed, so no path here can reach a trusted certificate. The calls below ignore
    // the unknown CA, which leaves the dates as the only reason to refuse.
    c.install("");
    const time_t now = time(nullptr);
    // Each window is an hour long and lies an hour away from now, one in the past and one in the
    // future, so a slow run cannot drift into it.
    struct Case {
        time_t from, to;
        const char* line;
    } cases[] = {{now - 7200, now - 3600, "validate_date_and_time skipped [expired]."},
                 {now + 3600, now + 7200, "validate_date_and_time skipped [no_yet_valid]."}};
    for (const Case& k : cases) {
        pki::Identity leaf =
            pki::makeCertificate(pki::CertSpec({{"CN", "www.example.com"}}, 5).during(k.from, k.to), &c.inter);
        kiv_testing::KivpLogCapture log;
        EXPECT_FALSE(c.validate(leaf, "www.example.com", true));
        EXPECT_TRUE(log.contains(k.line)) << k.line;
    }
}

TEST(KivsCertPathValidator, NamesFollowRFC6125) {
    Chain c;
    c.install("");
    struct Case {
        const char* cn;
        const char* san;  // empty: none
        const char* host;
        bool matches;
    } cases[] = {
        {"*.example.com", "", "a.example.com", true},
        {"*.example.com", "", "a.b.example.com", false},
        {"*.example.com", "", "example.com", false},
        {"*", "", "anything", false},
        {"*", "", "*", false},
        {"www.example.com", "DNS:api.example.com", "www.example.com", false},
        {"www.example.com", "DNS:api.example.com", "api.example.com", true},
        {"host", "IP:127.0.0.1", "127.0.0.1", true},
        {"127.0.0.2", "", "127.0.0.2", false},
    };
    long serial = 10;
    for (const Case& k : cases) {
        SCOPED_TRACE(std::string(k.cn) + " / " + k.san + " / " + k.host);
        std::vector<pki::Extension> extensions;
        // An empty entry must add no extension at all, because the common name is consulted only
        // when the certificate carries no alternative name.
        if (*k.san != '\0') {
            extensions.push_back({"subjectAltName", k.san});
        }
        pki::Identity leaf = pki::makeCertificate({{{"CN", k.cn}}, serial++, extensions}, &c.inter);
        // The CA is unknown here as well and is ignored, so the result depends on the name alone.
        EXPECT_EQ(c.validate(leaf, k.host, true), k.matches);
    }
}

TEST(KivsCertPathValidator, ALeafRevokedByTheIntermediatesListFailsWithOCSPOff) {
    Chain c;
    pki::CrlSpec revoking;
    // Serial number 3 is the leaf of Chain. The list is signed by the intermediate, since a
    // certificate is revoked by its own issuer.
    revoking.revoked.emplace_back(3);
    pki::CrlPtr list = pki::makeCrl(revoking, c.inter);
    c.install(c.root.pem() + c.inter.pem(), pki::pem(list.get()));
    kiv_testing::KivpLogCapture log;
    EXPECT_FALSE(c.validate(c.leaf, "www.example.com"));
    EXPECT_TRUE(log.contains("Validation of certificate path was failed (4)."));
    // Only revocation is ignored this time and the CA must still be known, which shows that the
    // list was the sole reason for the refusal above.
    EXPECT_TRUE(c.validate(c.leaf, "www.example.com", false, true));
}

TEST(KivsCertPathValidator, TheIssuerWalkStopsAtACertificateAlreadyInThePath) {
    // Two authorities that issued each other: the store holds both, the walk must end.
    pki::Identity a = pki::makeCertificate({{{"CN", "a"}}, 1, {pki::caConstraints()}}, nullptr);
    pki::Identity b = pki::makeCertificate({{{"CN", "b"}}, 2, {pki::caConstraints()}}, &a);
    // A second certificate for the name and key of a, this time issued by b. With it the issuers
    // form a ring: leaf, b, a, then b again.
    pki::CertPtr aByB = pki::signCertificate({{{"CN", "a"}}, 3, {pki::caConstraints()}}, a.key.get(), b.cert.get(),
                                             b.key.get());
    pki::Identity leaf = pki::makeCertificate({{{"CN", "www.example.com"}}, 4}, &b);
    kiv_testing::TempDir tmp;
    // The self-signed certificate of a is left out of the file. Neither of the two written here is
    // self-signed, so both go to the certificate store and the walk finds an issuer at every step.
    const std::string ca = tmp.write("ca.pem", b.pem() + pki::pem(aByB.get()));
    KivsKeyStore::setup(ca, "");
    KivsCertStore::setup(ca, "", tmp.file("none"), "");
    std::unique_ptr<LuzoCertificate> certificate = certificateOf(leaf);
    std::unique_ptr<KivsCertPathValidator> validator(KivsCertPathValidator::createInstance(*certificate));
    // No self-signed root ends this path, so the unknown CA is ignored; what is tested is that
    // createInstance() returned at all and that the path it built is usable.
    validator->setup("www.example.com", false, false, true, true, false);
    EXPECT_TRUE(validator->validate());
}

// A revocation file the user named must serve: one that cannot be read or holds no list refuses
// every path unless revocation is ignored, and with lists at hand a certificate whose issuer has
// none is refused. A default file that is missing is no revocation file.
TEST(KivsCertPathValidator, ARevocationFileThatCannotServeRefusesThePath) {
    Chain c;
    const std::string ca = c.tmp.write("ca.pem", c.root.pem() + c.inter.pem());
    pki::Identity stranger = pki::makeCertificate({{{"CN", "stranger"}}, 9, {pki::caConstraints()}}, nullptr);
    const std::string strangers = c.tmp.write("strangers.crl", pki::pem(pki::makeCrl({}, stranger).get()));
    // The path needs two lists, the intermediate's for the leaf and the root's for the
    // intermediate, so this file is the one that satisfies the check.
    const std::string both = c.tmp.write(
        "both.crl", pki::pem(pki::makeCrl({}, c.inter).get()) + pki::pem(pki::makeCrl({}, c.root).get()));
    const std::string missing = c.tmp.file("missing.crl");
    const std::string certificates = c.tmp.write("certificates.crl", c.root.pem());
    // The failure text is compared whole, so rewording a message in the certificate store means
    // changing it here too. An empty text goes with an accepted path. Rows that leave out the
    // directory get an empty one, which counts as not set.
    const struct {
        const char* what;
        std::string file;
        bool named;
        bool ignoreRevocation;
        bool valid;
        std::string failure;
        std::string directory = "";  // CARevocationPath
    } cases[] = {
        {"a named file that does not exist", missing, true, false, false,
         "cannot read CARevocationFile \"" + missing + "\": No such file or directory"},
        {"a named directory", c.tmp.path(), true, false, false,
         "cannot read CARevocationFile \"" + c.tmp.path() + "\": Is a directory"},
        {"a named file without a list", certificates, true, false, false,
         "CARevocationFile \"" + certificates + "\" holds no revocation list"},
        {"a named file of another issuer's list", strangers, true, false, false, "unable to get certificate CRL"},
        {"a named file with every issuer's list", both, true, false, true, ""},
        {"a named file that does not exist, revocation ignored", missing, true, true, true, ""},
        {"a default file that does not exist", missing, false, false, true, ""},
        {"a revocation directory, which is not read", both, true, false, false,
         "CARevocationPath \"" + c.tmp.path() + "\" is not read; name the revocation lists in CARevocationFile",
         c.tmp.path()},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        KivsKeyStore::setup(ca, "");
        KivsCertStore::setup(ca, "", k.file, k.directory, k.named);
        std::string failure;
        EXPECT_EQ(c.validate(c.leaf, "www.example.com", false, k.ignoreRevocation, &failure), k.valid);
        EXPECT_EQ(failure, k.failure);
    }
    // Clears the problem that the last row left in the process-wide store, which would otherwise
    // refuse the paths of later tests. The file is missing but not named, so nothing is recorded.
    KivsCertStore::setup(ca, "", missing, "");
}

// A server's certificate must be fit to serve TLS and as strong as TLS asks by default; a
// certificate that speaks for a client is not held to the server purpose.
TEST(KivsCertPathValidator, AServersCertificateIsCheckedForItsPurposeAndStrength) {
    Chain c;
    c.install(c.root.pem() + c.inter.pem());
    // Each leaf is judged twice: failure belongs to the run with the server purpose, forClients to
    // the run without it. The purpose rows are refused first and accepted second, while the weak
    // key and the weak digest are refused both times, because strength does not depend on the
    // purpose.
    const struct {
        const char* what;
        std::vector<pki::Extension> extensions;
        size_t rsaBits;  // 0: an EC key
        const char* digest;
        const char* failure;  // null: accepted
        bool forClients;      // accepted without the server purpose
    } cases[] = {
        {"a TLS server's leaf", {{"extendedKeyUsage", "serverAuth"}}, 0, "SHA256", nullptr, true},
        {"a leaf for CRL signing and TLS clients", {{"keyUsage", "critical,cRLSign"}, {"extendedKeyUsage", "clientAuth"}},
         0, "SHA256", "unsuitable certificate purpose", true},
        {"a leaf for certificate signing only", {{"keyUsage", "critical,keyCertSign"}}, 0, "SHA256",
         "unsuitable certificate purpose", true},
        {"a leaf for code signing", {{"extendedKeyUsage", "codeSigning"}}, 0, "SHA256",
         "unsuitable certificate purpose", true},
        {"an RSA 1024 leaf", {}, 1024, "SHA256", "EE certificate key too weak", false},
        {"a SHA-1 signed leaf", {}, 0, "SHA1", "CA signature digest algorithm too weak", false},
    };
    long serial = 30;
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        pki::CertSpec spec({{"CN", "www.example.com"}}, serial++, k.extensions);
        spec.digest = k.digest;
        const pki::KeyPtr key = k.rsaBits == 0 ? pki::makeKey() : pki::makeRsaKey(k.rsaBits);
        pki::Identity leaf;
        // Signed directly so that the row can choose the key. Only the certificate is filled in,
        // which is enough, as validation reads nothing but its DER encoding.
        leaf.cert = pki::signCertificate(spec, key.get(), c.inter.cert.get(), c.inter.key.get());
        std::string failure;
        EXPECT_EQ(c.validate(leaf, "www.example.com", false, false, &failure), k.failure == nullptr);
        EXPECT_EQ(failure, k.failure == nullptr ? "" : k.failure);
        EXPECT_EQ(c.validate(leaf, "www.example.com", false, false, &failure, false), k.forClients);
    }
}

}  // namespace
