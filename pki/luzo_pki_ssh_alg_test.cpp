/*
 * Checks the SSH name tests and the key size helpers of LuzoPKIUtility. The names are tried
 * against each other in a table, so that a name accepted by a wrong test shows up as well as one
 * refused by its own. The size checks take key texts from SshKeygenKeys, which pass from PEM
 * through a key spec and a key factory before they reach the helper.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "crypto/security/key/luzo_key_factory.h"
#include "crypto/security/security_exceptions.h"
#include "crypto/security/spec/luzo_key_spec.h"
#include "pki/luzo_pki_utility.h"
#include "pki/ssh_keygen_keys_test.h"

namespace {

using luzo::security::_pki::LuzoPKIUtility;
using namespace kiv_pki_testing;

// Seven predicates meet seven names: of the 49 pairs, the 7 where predicate and name belong
// together must be true and the other 42 false.
TEST(LuzoPKIUtility, SSHSignatureNamesAreComparedWithoutRegardToCase) {
    using Test = bool (*)(const std::string&);
    const std::vector<std::pair<Test, std::string>> tests = {
        {&LuzoPKIUtility::isRFC4253_RSASig, "ssh-rsa"},
        {&LuzoPKIUtility::isRFC4253_RSA_SHA256Sig, "rsa-sha2-256"},
        {&LuzoPKIUtility::isRFC4253_RSA_SHA512Sig, "rsa-sha2-512"},
        {&LuzoPKIUtility::isRFC4253_ECDSA_NISTP256Sig, "ecdsa-sha2-nistp256"},
        {&LuzoPKIUtility::isRFC4253_ECDSA_NISTP384Sig, "ecdsa-sha2-nistp384"},
        {&LuzoPKIUtility::isRFC4253_ECDSA_NISTP521Sig, "ecdsa-sha2-nistp521"},
        {&LuzoPKIUtility::isRFC4253_Ed25519Sig, "ssh-ed25519"},
    };
    for (size_t i = 0; i < tests.size(); ++i) {
        std::string upper = tests[i].second;
        // toupper leaves digits and dashes alone, so "ssh-rsa" becomes "SSH-RSA" and differs in
        // letter case only.
        for (char& c : upper) c = static_cast<char>(toupper(c));
        EXPECT_TRUE(tests[i].first(tests[i].second)) << tests[i].second;
        EXPECT_TRUE(tests[i].first(upper)) << upper;
        // Each test answers only for its own name.
        for (size_t j = 0; j < tests.size(); ++j) {
            if (j != i) {
                EXPECT_FALSE(tests[i].first(tests[j].second)) << tests[j].second;
            }
        }
        // The comparison ignores case but does not trim, so a trailing blank makes another name.
        EXPECT_FALSE(tests[i].first(tests[i].second + " "));
    }
}

TEST(LuzoPKIUtility, CurveAndSignatureSizesOfKeys) {
    SshKeygenKeys& keys = SshKeygenKeys::get();
    // The factory is made for the algorithm the spec reports, so one lambda serves EC and Ed25519
    // keys alike. The returned unique_ptr keeps the key alive until the expression that
    // dereferences it ends.
    auto privateKeyOf = [&](const std::string& file) {
        std::string text = keys.text(file);
        std::unique_ptr<luzo::security::spec::LuzoPKCS8EncodedKeySpec> spec(
            luzo::security::spec::LuzoPKCS8EncodedKeySpec::createInstanceFromPEM(text.data(), text.size(), nullptr));
        std::unique_ptr<luzo::security::key::LuzoKeyFactory> factory(
            luzo::security::key::LuzoKeyFactory::createInstance(spec->getAlgorithm()));
        return std::unique_ptr<luzo::security::key::LuzoPrivateKey>(factory->createPrivate(*spec));
    };
    auto publicKeyOf = [&](const std::string& file) {
        std::string text = keys.text(file);
        std::unique_ptr<luzo::security::spec::LuzoX509EncodedKeySpec> spec(
            luzo::security::spec::LuzoX509EncodedKeySpec::createInstanceFromPEM(text.data(), text.size()));
        std::unique_ptr<luzo::security::key::LuzoKeyFactory> factory(
            luzo::security::key::LuzoKeyFactory::createInstance(spec->getAlgorithm()));
        return std::unique_ptr<luzo::security::key::LuzoPublicKey>(factory->createPublic(*spec));
    };
    EXPECT_EQ(LuzoPKIUtility::getECurveSize(*privateKeyOf("ecdsa256")), 256);
    EXPECT_EQ(LuzoPKIUtility::getECurveSize(*privateKeyOf("ecdsa384")), 384);
    EXPECT_EQ(LuzoPKIUtility::getECurveSize(*privateKeyOf("ecdsa521")), 521);
    // This is a private key of another type, so it is the type check of getECurveSize that has to
    // refuse it.
    EXPECT_THROW(LuzoPKIUtility::getECurveSize(*privateKeyOf("ed25519")), luzo::security::LuzoInvalidKeyException);
    EXPECT_EQ(LuzoPKIUtility::getRSASigSize(*publicKeyOf("rsa.pub")), 2048);
    EXPECT_THROW(LuzoPKIUtility::getRSASigSize(*publicKeyOf("ecdsa256.pub")), luzo::security::LuzoInvalidKeyException);

    // 521 is the curve size that rounding changes: (521 + 7) / 8 * 8 = 528. A single bit goes up
    // to a whole byte, and 0 stays 0.
    const std::vector<std::pair<int, int>> sizes = {{256, 256}, {384, 384}, {521, 528}, {1, 8}, {0, 0}};
    for (const auto& [bits, rounded] : sizes) {
        EXPECT_EQ(LuzoPKIUtility::getECSigSize(bits), rounded) << bits;
    }
}

}  // namespace
