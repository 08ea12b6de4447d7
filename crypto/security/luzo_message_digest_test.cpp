/*
 * Tests the digest class against known values for "abc", then its lengths, names, restart
 * behaviour, refusals and comparison. Results are compared as hex text, so a failure prints
 * readable digests.
 */
#include "crypto/security/luzo_message_digest.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "crypto/security/security_exceptions.h"
#include "testing/crypto/test_support_test.h"

namespace {

using kiv_crypto_testing::toHex;
using luzo::security::LuzoMessageDigest;

// Runs one whole message through a new digest. The 64-byte buffer fits the longest supported
// values, those of SHA-512, SHA3-512 and Whirlpool, and only the n bytes written are converted.
std::string digestOf(const std::string& name, const std::string& text) {
    std::unique_ptr<LuzoMessageDigest> md(LuzoMessageDigest::createInstance(name));
    md->update(text.data(), text.size());
    uint8_t out[64];
    size_t n = md->digest(out, sizeof(out));
    return toHex(out, n);
}

TEST(LuzoMessageDigestTest, KnownAnswersForAbc) {
    // Two hex digits stand for one byte, so the 32 digits for MD5 are its 16 bytes. The SHA-512
    // value is split into two literals that the compiler joins.
    struct Case {
        const char* name;
        const char* digest;
    } cases[] = {
        {"MD5", "900150983cd24fb0d6963f7d28e17f72"},
        {"SHA-1", "a9993e364706816aba3e25717850c26c9cd0d89d"},
        {"SHA-224", "23097d223405d8228642a477bda255b32aadbce4bda0b3f7e36c9da7"},
        {"SHA-256", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"SHA-384",
         "cb00753f45a35e8bb5a03d699ac65007272c32ab0eded1631a8b605a43ff5bed8086072ba1e7cc2358baeca134c825a7"},
        {"SHA-512",
         "ddaf35a193617abacc417349ae20413112e6fa4e89a97ea20a9eeee64b55d39a2192992a274fc1a836ba3c23a3feebbd454d4423643ce80e"
         "2a9ac94fa54ca49f"},
        {"SHA3-256", "3a985da74fe225b2045c172d6bd390bd855f086e3e9d525b46bfe24511431532"},
        {"RIPEMD-160", "8eb208f7e05d987a9b044a8e98c6b087f15a0bfc"},
        {"MD4", "a448017aaf21d8525fc10ae87aa6729d"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(digestOf(c.name, "abc"), c.digest) << c.name;
    }
}

TEST(LuzoMessageDigestTest, LengthsNamesAndRestartAfterDigest) {
    struct Case {
        const char* name;
        size_t length;
    } cases[] = {{"MD2", 16},      {"MD4", 16},        {"MD5", 16},        {"SHA-1", 20},     {"SHA-224", 28},
                 {"SHA-256", 32},  {"SHA-384", 48},    {"SHA-512", 64},    {"SHA3-224", 28},  {"SHA3-256", 32},
                 {"SHA3-384", 48}, {"SHA3-512", 64},   {"RIPEMD-128", 16}, {"RIPEMD-160", 20}, {"RIPEMD-256", 32},
                 {"RIPEMD-320", 40}, {"Tiger", 24},    {"Whirlpool", 64}};
    // Runs through all eighteen names. The lengths are in bytes: SHA-224 gives 224 / 8 = 28.
    for (const Case& c : cases) {
        ASSERT_TRUE(LuzoMessageDigest::isSupported(c.name)) << c.name;
        std::unique_ptr<LuzoMessageDigest> md(LuzoMessageDigest::createInstance(c.name));
        EXPECT_EQ(md->getDigestLength(), c.length) << c.name;
        EXPECT_EQ(md->getAlgorithm(), c.name);
        uint8_t first[64];
        uint8_t second[64];
        md->update("xyz", 3);
        md->digest(first, sizeof(first));
        md->update("xyz", 3);  // the digest started afresh
        md->digest(second, sizeof(second));
        // Compares just the first c.length bytes, because the rest of both buffers was never
        // written.
        EXPECT_EQ(toHex(first, c.length), toHex(second, c.length)) << c.name;
        // Leaves unfinished data in the hash; if reset kept any of it, the next digest would cover
        // "junkxyz" instead of "xyz".
        md->update("junk", 4);
        md->reset();
        md->update("xyz", 3);
        md->digest(second, sizeof(second));
        EXPECT_EQ(toHex(first, c.length), toHex(second, c.length)) << c.name;
    }
    EXPECT_EQ(digestOf("sha-256", "abc"), digestOf("SHA-256", "abc"));
    std::unique_ptr<LuzoMessageDigest> md(LuzoMessageDigest::createInstance("sha-256"));
    EXPECT_EQ(md->getAlgorithm(), "SHA-256");
}

TEST(LuzoMessageDigestTest, RefusalsAndShortBuffers) {
    // Only letter case is forgiven in a name; without its hyphen it is unknown.
    EXPECT_FALSE(LuzoMessageDigest::isSupported("SHA256"));
    EXPECT_FALSE(LuzoMessageDigest::isSupported(""));
    EXPECT_THROW(LuzoMessageDigest::createInstance("SHA-999"), luzo::security::LuzoNoSuchAlgorithmException);
    std::unique_ptr<LuzoMessageDigest> md(LuzoMessageDigest::createInstance("SHA-256"));
    uint8_t out[32];
    try {
        // One byte less than the 32 that SHA-256 needs.
        md->digest(out, 31);
        FAIL();
    } catch (const luzo::security::LuzoDigestException& e) {
        EXPECT_EQ(e.getMessage(), "Insufficient buffer to save digest value.");
    }
}

TEST(LuzoMessageDigestTest, IsEqualComparesLengthsAndBytes) {
    const uint8_t a[] = {1, 2, 3, 4};
    const uint8_t b[] = {1, 2, 3, 5};
    EXPECT_TRUE(LuzoMessageDigest::isEqual(a, 4, a, 4));
    // The arrays differ in the last byte alone, so a comparison that stopped early would miss it;
    // limited to three bytes, as further down, they are equal.
    EXPECT_FALSE(LuzoMessageDigest::isEqual(a, 4, b, 4));
    EXPECT_FALSE(LuzoMessageDigest::isEqual(a, 3, a, 4));
    EXPECT_TRUE(LuzoMessageDigest::isEqual(a, 3, b, 3));
    // Null pointers are fine as long as both lengths are 0.
    EXPECT_TRUE(LuzoMessageDigest::isEqual(nullptr, 0, nullptr, 0));
}

}  // namespace
