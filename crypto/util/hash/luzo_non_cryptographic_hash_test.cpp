/*
 * Checks the hash and checksum front ends against the xxHash library, the Murmur3 functions and
 * fixed literals. hashOf runs pieces of input through a fresh hash object and returns hex, so
 * one-piece and split feeding can be compared; le32 and le64 bring Murmur numbers into the
 * digest's byte order. The last test drives the transformations directly, beneath the front ends.
 * Together the tests pin down what differs between algorithms: byte order, whether splitting the
 * input changes the result, and whether reading restarts the state.
 */
#include "crypto/util/hash/luzo_non_cryptographic_hash.h"

#include <gtest/gtest.h>
#include <xxhash.h>

#include <memory>
#include <string>
#include <vector>

#include "crypto/security/hash/luzo_hash_transformation.h"
#include "crypto/security/security_exceptions.h"
#include "testing/crypto/test_support_test.h"
#include "foundation/cutil/luzo_murmur3.h"

namespace {

using kiv_crypto_testing::toHex;
using luzo::security::_hash::LuzoHashTransformation;
using luzo::security::_hash::LuzoHashTransformationFactory;
using luzo::util::hash::LuzoChecksum;
using luzo::util::hash::LuzoNonCryptographicHash;

// Each piece is one update call, which matters for the "MM-" names. An empty list makes no update
// at all and gives the hash of empty input.
std::string hashOf(const std::string& name, const std::vector<std::string>& pieces) {
    std::unique_ptr<LuzoNonCryptographicHash> h(LuzoNonCryptographicHash::createInstance(name));
    for (const std::string& p : pieces) {
        h->update(p.data(), p.size());
    }
    // Sixteen bytes hold the longest digest, that of the 128-bit hashes.
    uint8_t out[16];
    size_t n = h->hash(out, sizeof(out));
    EXPECT_EQ(static_cast<int>(n), h->getHashLength());
    return toHex(out, n);
}

// Lowest byte first on any host: 0x01020304 gives "04030201".
std::string le32(uint32_t v) {
    uint8_t b[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
    return toHex(b, 4);
}

std::string le64(uint64_t v) {
    uint8_t b[8];
    for (int i = 0; i < 8; ++i) b[i] = uint8_t(v >> (8 * i));
    return toHex(b, 8);
}

// At 67 bytes it fills two 32-byte XXH64 blocks and leaves 3 over, so both the block loop and the
// tail handling run.
const std::string TEXT = "The quick brown fox jumps over the lazy dog, twice over for length.";

TEST(LuzoNonCryptographicHashTest, XxHashMatchesTheLibraryForAnySplit) {
    // The canonical forms are big-endian, so the expected hex does not depend on the host's byte
    // order.
    XXH32_canonical_t c32;
    XXH32_canonicalFromHash(&c32, XXH32(TEXT.data(), TEXT.size(), 0));
    XXH64_canonical_t c64;
    XXH64_canonicalFromHash(&c64, XXH64(TEXT.data(), TEXT.size(), 0));
    XXH64_canonical_t c3;
    XXH64_canonicalFromHash(&c3, XXH3_64bits(TEXT.data(), TEXT.size()));
    XXH128_canonical_t c128;
    XXH128_canonicalFromHash(&c128, XXH3_128bits(TEXT.data(), TEXT.size()));
    struct Case {
        const char* name;
        std::string expected;
    } cases[] = {
        {"XXH-32", toHex(c32.digest, 4)},
        {"xxh-64", toHex(c64.digest, 8)},
        {"Xxh-3", toHex(c3.digest, 8)},
        {"XXH-128", toHex(c128.digest, 16)},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(hashOf(c.name, {TEXT}), c.expected) << c.name;
        // Pieces of 5, 30 and 32 bytes: the cuts at 5 and 35 miss the 16- and 32-byte block edges,
        // so input must be carried over between updates.
        EXPECT_EQ(hashOf(c.name, {TEXT.substr(0, 5), TEXT.substr(5, 30), TEXT.substr(35)}), c.expected) << c.name;
    }
    XXH64_canonical_t empty;
    XXH64_canonicalFromHash(&empty, XXH64("", 0, 0));
    EXPECT_EQ(hashOf("XXH-64", {}), toHex(empty.digest, 8));
    EXPECT_EQ(hashOf("XXH-64", {}), "ef46db3751d8e999");
}

TEST(LuzoNonCryptographicHashTest, MurmurChainsEachUpdate) {
    uint32_t whole = 0;
    // The first update is seeded with 0, so a single piece equals the plain hash.
    Luzo_generate_hash_Murmur3_32("abc", 3, 0, &whole);
    EXPECT_EQ(hashOf("mm-32", {"abc"}), le32(whole));
    uint32_t a = 0;
    uint32_t chained = 0;
    Luzo_generate_hash_Murmur3_32("a", 1, 0, &a);
    // The hash of "a" is the seed for "bc".
    Luzo_generate_hash_Murmur3_32("bc", 2, a, &chained);
    EXPECT_EQ(hashOf("MM-32", {"a", "bc"}), le32(chained));
    // Shows that the split matters: the same three bytes fed in other pieces give another result.
    EXPECT_NE(le32(chained), le32(whole));

    uint64_t h[2];
    Luzo_generate_hash_Murmur3_128(TEXT.data(), static_cast<int32_t>(TEXT.size()), 0, h);
    // The digest is h[0] followed by h[1], each lowest byte first.
    EXPECT_EQ(hashOf("MM-128", {TEXT}), le64(h[0]) + le64(h[1]));
    uint64_t first[2];
    uint64_t second[2];
    Luzo_generate_hash_Murmur3_128("ab", 2, 0, first);
    // The function takes a 32-bit seed, so the 128-bit value so far is folded by XOR of its four
    // 32-bit parts.
    uint32_t seed = uint32_t(first[0]) ^ uint32_t(first[0] >> 32) ^ uint32_t(first[1]) ^ uint32_t(first[1] >> 32);
    Luzo_generate_hash_Murmur3_128("cd", 2, seed, second);
    EXPECT_EQ(hashOf("MM-128", {"ab", "cd"}), le64(second[0]) + le64(second[1]));
}

TEST(LuzoNonCryptographicHashTest, HashKeepsStateAndRefusesShortBuffers) {
    std::unique_ptr<LuzoNonCryptographicHash> h(LuzoNonCryptographicHash::createInstance("XXH-64"));
    h->update("abc", 3);
    uint8_t a[8];
    uint8_t b[8];
    h->hash(a, 8);
    h->hash(b, 8);
    EXPECT_EQ(toHex(a, 8), toHex(b, 8));
    try {
        // One byte short: the call must throw and name the full 8 bytes.
        h->hash(a, 7);
        FAIL();
    } catch (const luzo::_rt::LuzoInsufficientBufferException& e) {
        EXPECT_EQ(e.getRequired(), 8u);
    }
    h->reset();
    h->hash(a, 8);
    // After reset the result is that of empty input, the same literal as in the xxHash test, so
    // nothing of "abc" remains.
    EXPECT_EQ(toHex(a, 8), "ef46db3751d8e999");
    EXPECT_EQ(h->getAlgorithm(), "XXH-64");
}

TEST(LuzoNonCryptographicHashTest, NamesAreExactUpToLetterCase) {
    for (const char* good : {"mm-32", "MM-128", "Xxh-3", "xxh-128", "XXH-64", "xXh-32"}) {
        EXPECT_TRUE(LuzoNonCryptographicHash::isSupported(good)) << good;
    }
    // Near misses in spelling are refused, and so is "CRC32", which belongs to LuzoChecksum.
    for (const char* bad : {"MM32", "XXH3", "XXH--3", "CRC32", ""}) {
        EXPECT_FALSE(LuzoNonCryptographicHash::isSupported(bad)) << bad;
        try {
            LuzoNonCryptographicHash::createInstance(bad);
            ADD_FAILURE() << bad;
        } catch (const luzo::security::LuzoNoSuchAlgorithmException& e) {
            EXPECT_EQ(e.getMessage(), "Unknown algorithm for non-cryptographic hash.");
        }
    }
    // Hyphenated forms are no aliases for checksums, and "MM-32" is valid only as a hash.
    for (const char* bad : {"CRC-32", "Adler-32", "MM-32"}) {
        try {
            LuzoChecksum::createInstance(bad);
            ADD_FAILURE() << bad;
        } catch (const luzo::security::LuzoNoSuchAlgorithmException& e) {
            EXPECT_EQ(e.getMessage(), "Unknown algorithm for checksum.");
        }
    }
    EXPECT_TRUE(LuzoChecksum::isSupported("adler32"));
    EXPECT_TRUE(LuzoChecksum::isSupported("crc32"));
}

// check is the value for "123456789". For Adler-32 the low half is 1 plus the character codes, 1 +
// 477 = 478 = 0x01DE; with no input only that starting 1 is left, hence empty is 1 and not 0.
TEST(LuzoChecksumTest, StandardValuesAndRestartOnRead) {
    struct Case {
        const char* name;
        uint32_t check;
        uint32_t empty;
    } cases[] = {{"CRC32", 0xCBF43926u, 0u}, {"Adler32", 0x091E01DEu, 1u}, {"adler32", 0x091E01DEu, 1u}};
    for (const Case& c : cases) {
        std::unique_ptr<LuzoChecksum> sum(LuzoChecksum::createInstance(c.name));
        EXPECT_EQ(sum->getChecksumLength(), 4);
        EXPECT_EQ(sum->getValue(), c.empty) << c.name;
        // The second read shows that restarting returns to the algorithm's own start value, 1 for
        // Adler-32.
        EXPECT_EQ(sum->getValue(), c.empty) << c.name;
        sum->update("1234", 4);
        sum->update("56789", 5);
        EXPECT_EQ(sum->getValue(), c.check) << c.name;
        EXPECT_EQ(sum->getValue(), c.empty) << c.name;  // reading started it over
        // If reset kept these bytes, the next value would not match check.
        sum->update("zzz", 3);
        sum->reset();
        sum->update("123456789", 9);
        EXPECT_EQ(sum->getValue(), c.check) << c.name;
    }
}

TEST(LuzoHashTransformationTest, FactoryLengthsByteOrdersAndRefusals) {
    struct Case {
        const char* name;
        size_t length;
        const char* digestOf123456789;
    } cases[] = {
        {"crc32", 4, "2639f4cb"},    // little-endian 0xCBF43926
        {"ADLER32", 4, "091e01de"},  // big-endian
        {"mm-32", 4, nullptr},       {"MM-128", 16, nullptr}, {"XXH-3", 8, nullptr},
        {"XXH-128", 16, nullptr},    {"XXH-64", 8, nullptr},  {"XXH-32", 4, nullptr},
    };
    for (const Case& c : cases) {
        std::unique_ptr<LuzoHashTransformation> t(LuzoHashTransformationFactory::make(c.name));
        EXPECT_EQ(t->getDigestLength(), c.length) << c.name;
        t->update("123456789", 9);
        uint8_t out[16];
        // The refused call must also leave the fed data alone, since the next digest still has to
        // give the value for "123456789".
        EXPECT_THROW(t->digest(out, c.length - 1), luzo::security::LuzoDigestException) << c.name;
        ASSERT_EQ(t->digest(out, sizeof(out)), c.length);
        // A null expectation means only the length and the refusal are checked for that name.
        if (c.digestOf123456789 != nullptr) {
            EXPECT_EQ(toHex(out, c.length), c.digestOf123456789) << c.name;
        }
    }
    // The factory refuses unknown names itself, with a message different from those of the two
    // front ends.
    try {
        LuzoHashTransformationFactory::make("SHA-256x");
        FAIL();
    } catch (const luzo::security::LuzoNoSuchAlgorithmException& e) {
        EXPECT_EQ(e.getMessage(), "No hash function for the given name as algorithm was not found.");
    }
}

}  // namespace
