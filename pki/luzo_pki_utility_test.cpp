#include "pki/luzo_pki_utility.h"

#include <gtest/gtest.h>

namespace {

using luzo::security::_pki::LuzoPKIUtility;

TEST(LuzoPKIUtilityTest, KeyAlgorithmNamesIgnoreCaseOnly) {
    struct Case {
        const char* name;
        bool rsa, ec, eddsa, ed25519;
    };
    const Case cases[] = {
        {"RSA", true, false, false, false},      {"rsa", true, false, false, false},
        {"EC", false, true, false, false},       {"ec", false, true, false, false},
        {"EdDSA", false, false, true, false},    {"EDDSA", false, false, true, false},
        {"Ed25519", false, false, false, true},  {"ed25519", false, false, false, true},
        {"RSA ", false, false, false, false},    {"ECDSA", false, false, false, false},
        {"", false, false, false, false},        {"Ed448", false, false, false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.rsa, LuzoPKIUtility::isRSAKeyAlg(c.name)) << c.name;
        EXPECT_EQ(c.ec, LuzoPKIUtility::isECKeyAlg(c.name)) << c.name;
        EXPECT_EQ(c.eddsa, LuzoPKIUtility::isEdDSAKeyAlg(c.name)) << c.name;
        EXPECT_EQ(c.ed25519, LuzoPKIUtility::isEd25519KeyAlg(c.name)) << c.name;
    }
}

}  // namespace
