#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "foundation/rt/exceptions.h"
#include "runtime/util/kivu_hash_wrapper.h"
#include "security/kivs_hash_manager.h"
#include "security/kivs_utility.h"

namespace {

using _kiv::security::KivsHashManager;
using _kiv::security::KivsUtility;
using Bytes = std::vector<uint8_t>;
namespace lr = luzo::_rt;

TEST(KivsUtilityTest, RandomBytesRefuseSizesNotOfWholeWords) {
    uint8_t buffer[8] = {};
    for (size_t n : {size_t{1}, size_t{2}, size_t{3}, size_t{6}, size_t{7}}) {
        SCOPED_TRACE(n);
        EXPECT_THROW(KivsUtility::generateRandomBytes(buffer, n), lr::LuzoIllegalArgumentException);
    }
    KivsUtility::generateRandomBytes(nullptr, 0);  // nothing to do
    EXPECT_THROW(KivsUtility::generateRandomBytes(nullptr, 4), lr::LuzoNullPointerException);
}

TEST(KivsUtilityTest, RandomBytesFillTheWholeBuffer) {
    // Every byte of a 64-byte buffer changes from its sentinel in at least one of a few draws,
    // and no two draws are alike; a constant or partial fill fails this.
    std::vector<bool> touched(64, false);
    std::vector<Bytes> draws;
    for (int round = 0; round < 6; ++round) {
        Bytes buffer(68, 0xA5);
        KivsUtility::generateRandomBytes(buffer.data(), 64);
        EXPECT_EQ(Bytes(buffer.begin() + 64, buffer.end()), Bytes(4, 0xA5)) << "nothing past the length";
        for (size_t i = 0; i < 64; ++i) {
            touched[i] = touched[i] || buffer[i] != 0xA5;
        }
        for (const Bytes& earlier : draws) {
            EXPECT_NE(earlier, buffer);
        }
        draws.push_back(buffer);
    }
    for (size_t i = 0; i < 64; ++i) {
        EXPECT_TRUE(touched[i]) << i;
    }
}

TEST(KivsUtilityTest, DigestOutputSizeIsLearntFromTheRefusal) {
    const Bytes data = {'a', 'b', 'c'};
    uint8_t out[64];
    try {
        KivsUtility::calculateDigest("SHA-512", data.data(), data.size(), out, 63);
        ADD_FAILURE();
    } catch (const lr::LuzoInsufficientBufferException& e) {
        EXPECT_EQ(e.getRequired(), 64u);
    }
    EXPECT_THROW(KivsUtility::calculateDigest("SHA-512", data.data(), data.size(), nullptr, 0),
                 lr::LuzoInsufficientBufferException);
    EXPECT_EQ(KivsUtility::calculateDigest("SHA-512", data.data(), data.size(), out, 64), 64u);
    // SHA-512("abc") begins ddaf35a1 93617aba.
    EXPECT_EQ(Bytes(out, out + 8), (Bytes{0xdd, 0xaf, 0x35, 0xa1, 0x93, 0x61, 0x7a, 0xba}));
}

TEST(KivsUtilityTest, DigestRefusals) {
    uint8_t out[64];
    EXPECT_THROW(KivsUtility::calculateDigest("SHA-256", nullptr, 0, out, sizeof(out)), lr::LuzoNullPointerException);
    const uint8_t byte = 1;
    EXPECT_THROW(KivsUtility::calculateDigest("NO-SUCH-DIGEST", &byte, 1, out, sizeof(out)), lr::LuzoRuntimeException);
    // An empty first array is allowed.
    EXPECT_EQ(KivsUtility::calculateDigest("SHA-256", &byte, 0, out, sizeof(out)), 32u);
}

TEST(KivsUtilityTest, SeveralArraysDigestAsTheirConcatenation) {
    const Bytes a = {1, 2, 3};
    const Bytes b = {4, 5};
    const Bytes c = {6, 7, 8, 9};
    Bytes all = a;
    all.insert(all.end(), b.begin(), b.end());
    all.insert(all.end(), c.begin(), c.end());
    Bytes whole(32), two(32), three(32), skipped(32), ab(32);
    KivsUtility::calculateDigest("SHA-256", all.data(), all.size(), whole.data(), 32);
    KivsUtility::calculateDigestThreeByteArrays("SHA-256", a.data(), a.size(), b.data(), b.size(), c.data(), c.size(),
                                                three.data(), 32);
    EXPECT_EQ(three, whole);
    Bytes bc = b;
    bc.insert(bc.end(), c.begin(), c.end());
    KivsUtility::calculateDigestTwoByteArrays("SHA-256", a.data(), a.size(), bc.data(), bc.size(), two.data(), 32);
    EXPECT_EQ(two, whole);
    // An absent or empty middle array is skipped.
    Bytes ac = a;
    ac.insert(ac.end(), c.begin(), c.end());
    KivsUtility::calculateDigest("SHA-256", ac.data(), ac.size(), ab.data(), 32);
    KivsUtility::calculateDigestThreeByteArrays("SHA-256", a.data(), a.size(), nullptr, 5, c.data(), c.size(),
                                                skipped.data(), 32);
    EXPECT_EQ(skipped, ab);
    KivsUtility::calculateDigestThreeByteArrays("SHA-256", a.data(), a.size(), b.data(), 0, c.data(), c.size(),
                                                skipped.data(), 32);
    EXPECT_EQ(skipped, ab);
}

TEST(KivsUtilityTest, VerifyingDigests) {
    const Bytes a = {'k', 'i', 'v'};
    const Bytes b = {'s'};
    Bytes digest(20);
    KivsUtility::calculateDigestTwoByteArrays("SHA-1", a.data(), a.size(), b.data(), b.size(), digest.data(), 20);
    EXPECT_TRUE(KivsUtility::verifyDigestTwoByteArrays("SHA-1", a.data(), a.size(), b.data(), b.size(), digest.data(),
                                                       digest.size()));
    EXPECT_FALSE(KivsUtility::verifyDigest("SHA-1", a.data(), a.size(), digest.data(), digest.size()));
    // One byte short is a mismatch even though those bytes agree.
    EXPECT_FALSE(KivsUtility::verifyDigestTwoByteArrays("SHA-1", a.data(), a.size(), b.data(), b.size(),
                                                        digest.data(), digest.size() - 1));
    Bytes flipped = digest;
    flipped[19] ^= 1;
    EXPECT_FALSE(KivsUtility::verifyDigestThreeByteArrays("SHA-1", a.data(), a.size(), b.data(), b.size(), nullptr, 0,
                                                          flipped.data(), flipped.size()));
    EXPECT_THROW(KivsUtility::verifyDigest("NO-SUCH-DIGEST", a.data(), a.size(), digest.data(), 20),
                 lr::LuzoRuntimeException);
    EXPECT_TRUE(KivsUtility::isEqual(a.data(), 3, Bytes{'k', 'i', 'v'}.data(), 3));
    EXPECT_FALSE(KivsUtility::isEqual(a.data(), 3, a.data(), 2));
}

// Stand-ins for an X.509 certificate and its names.
struct FakePrincipal {
    std::string name;
    bool equals(const FakePrincipal& other) const { return name == other.name; }
};

struct FakeCertificate {
    std::string type = "X.509";
    int basicConstraints = -1;
    FakePrincipal subject{"CN=host"};
    FakePrincipal issuer{"CN=ca"};
    const std::string& getType() const { return type; }
    int getBasicConstraints() { return basicConstraints; }
    const FakePrincipal& getSubjectX500Principal() const { return subject; }
    const FakePrincipal& getIssuerX500Principal() const { return issuer; }
};

TEST(KivsUtilityTest, CertificateAuthorityAndSelfSignedTests) {
    FakeCertificate leaf;
    EXPECT_FALSE(KivsUtility::isCA(leaf));
    EXPECT_FALSE(KivsUtility::isSelfSigned(leaf));

    FakeCertificate ca;
    ca.basicConstraints = 2147483647;
    ca.issuer = ca.subject;  // self-issued: no signature is checked
    EXPECT_TRUE(KivsUtility::isCA(ca));
    EXPECT_TRUE(KivsUtility::isSelfSigned(ca));

    ca.type = "x.509";
    EXPECT_TRUE(KivsUtility::isCA(ca));
    ca.type = "PGP";
    EXPECT_FALSE(KivsUtility::isCA(ca));
    EXPECT_FALSE(KivsUtility::isSelfSigned(ca));
}

TEST(KivsHashManagerTest, FirstNameMustBeADigestSpelledExactly) {
    for (const char* good : {"", "SHA-1", "SHA-224", "SHA-256", "SHA-384", "SHA-512", "RIPEMD-256", "RIPEMD-320",
                             "Tiger", "Whirlpool", "MD5"}) {
        SCOPED_TRACE(good);
        std::unique_ptr<KivsHashManager> manager(KivsHashManager::createInstance(good, "anything"));
        EXPECT_EQ(manager->getAlgorithm(KivsHashManager::DATA_INTEGRITY), good);
    }
    for (const char* bad : {"SHA3-256", "XXH-64", "sha-256", "CRC32", "MD4"}) {
        SCOPED_TRACE(bad);
        EXPECT_THROW(KivsHashManager::createInstance(bad, ""), lr::LuzoIllegalArgumentException);
    }
}

TEST(KivsHashManagerTest, HashesByPurpose) {
    std::unique_ptr<KivsHashManager> manager(KivsHashManager::createInstance("SHA-256", "XXH-64"));
    std::unique_ptr<_kiv::util::KivuHashWrapper> integrity(manager->createHash(KivsHashManager::DATA_INTEGRITY));
    ASSERT_NE(integrity, nullptr);
    EXPECT_EQ(integrity->getHashLength(), 32u);
    for (auto purpose : {KivsHashManager::FILE_DIGEST, KivsHashManager::DATA_ERROR_DETECTION}) {
        std::unique_ptr<_kiv::util::KivuHashWrapper> second(manager->createHash(purpose));
        ASSERT_NE(second, nullptr);
        EXPECT_EQ(second->getAlgorithm(), "XXH-64");
        EXPECT_EQ(manager->getAlgorithm(purpose), "XXH-64");
    }

    std::unique_ptr<KivsHashManager> checksums(KivsHashManager::createInstance("", "Adler32"));
    EXPECT_EQ(checksums->createHash(KivsHashManager::DATA_INTEGRITY), nullptr);
    std::unique_ptr<_kiv::util::KivuHashWrapper> adler(checksums->createHash(KivsHashManager::FILE_DIGEST));
    ASSERT_NE(adler, nullptr);
    EXPECT_EQ(adler->getHashLength(), 4u);

    std::unique_ptr<KivsHashManager> empty(KivsHashManager::createInstance("MD5", ""));
    EXPECT_EQ(empty->createHash(KivsHashManager::FILE_DIGEST), nullptr);

    std::unique_ptr<KivsHashManager> unknown(KivsHashManager::createInstance("MD5", "NO-SUCH-HASH"));
    EXPECT_THROW(unknown->createHash(KivsHashManager::DATA_ERROR_DETECTION), lr::LuzoIllegalArgumentException);
}

}  // namespace
