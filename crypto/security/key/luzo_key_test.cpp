/*
 * Tests the key classes, the helper that returns a key's encoding on the heap, and the security
 * exception types. Keys hold their bytes, format and algorithm, and hand out the bytes through
 * getEncoded, which reports the needed size by throwing when the buffer is null or too short.
 * LuzoKeyUtility builds on that convention, so a key class that breaks it is simulated here to see
 * which exception comes out. Buffers from the helper are released with free, not delete.
 */
#include "crypto/security/key/luzo_key.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <typeinfo>

#include "crypto/crypto_exceptions.h"
#include "crypto/key/luzo_secret_key.h"
#include "crypto/security/security_exceptions.h"

namespace {

using luzo::crypto::key::LuzoSecretKey;
using luzo::security::key::LuzoKey;
using luzo::security::key::LuzoPrivateKey;
using luzo::security::key::LuzoPublicKey;
using luzo::security::key::_factory::LuzoKeyUtility;
using luzo::security::key::_factory::LuzoPKCS8PrivateKey;
using luzo::security::key::_factory::LuzoX509PublicKey;

// Position i holds i + 1, so slices from different offsets have different contents: KEY32 + 8
// starts with 9.
const uint8_t KEY32[32] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16,
                           17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32};

TEST(LuzoKeyTest, SecretKeyReportsRawFormatAndRefusesShortBuffer) {
    LuzoSecretKey key(KEY32, sizeof(KEY32), "AES");
    EXPECT_EQ(key.getFormat(), "RAW");
    EXPECT_EQ(key.getAlgorithm(), "AES");
    uint8_t out[32] = {};
    try {
        // One byte less than the 32 needed. The exception must name the full size, and its message
        // is checked word for word, so changing the text breaks this test.
        key.getEncoded(out, 31);
        FAIL() << "a short buffer was accepted";
    } catch (const luzo::_rt::LuzoInsufficientBufferException& e) {
        EXPECT_EQ(e.getRequired(), 32u);
        EXPECT_EQ(e.getMessage(), "The given length is less than the length encoded.");
    }
    // A null buffer is refused whatever size is claimed with it; 64 would have been enough for 32
    // bytes.
    EXPECT_THROW(key.getEncoded(nullptr, 64), luzo::_rt::LuzoInsufficientBufferException);
    EXPECT_EQ(key.getEncoded(out, sizeof(out)), 32u);
    EXPECT_EQ(0, memcmp(out, KEY32, 32));
}

TEST(LuzoKeyTest, ClonesKeepTheirDynamicTypeAndAreDeepCopies) {
    // Held as base pointers, so createClone has to find the right class through virtual dispatch;
    // a class without its own override would come back as its parent type.
    std::unique_ptr<LuzoKey> keys[] = {
        std::make_unique<LuzoSecretKey>(KEY32, 16, "AES"),
        std::make_unique<LuzoPrivateKey>(KEY32, 8, "PKCS#8", "RSA"),
        std::make_unique<LuzoPublicKey>(KEY32, 8, "X.509", "RSA"),
        std::make_unique<LuzoPKCS8PrivateKey>(KEY32, 12, "EC"),
        std::make_unique<LuzoX509PublicKey>(KEY32, 12, "EdDSA"),
    };
    for (const auto& key : keys) {
        std::unique_ptr<LuzoKey> clone(key->createClone());
        // typeid on a reference to a polymorphic object gives the class of the object, not the
        // declared type LuzoKey.
        const LuzoKey& cloned = *clone;
        const LuzoKey& original = *key;
        EXPECT_EQ(typeid(cloned), typeid(original));
        EXPECT_EQ(clone->getFormat(), key->getFormat());
        EXPECT_EQ(clone->getAlgorithm(), key->getAlgorithm());
        size_t a = 0;
        size_t b = 0;
        uint8_t* ea = LuzoKeyUtility::getEncoded(*key, &a);
        uint8_t* eb = LuzoKeyUtility::getEncoded(*clone, &b);
        ASSERT_EQ(a, b);
        EXPECT_NE(ea, eb);
        EXPECT_EQ(0, memcmp(ea, eb, a));
        free(ea);
        free(eb);
    }
    // These two classes take no format argument and supply it themselves.
    EXPECT_EQ(LuzoPKCS8PrivateKey(KEY32, 1, "RSA").getFormat(), "PKCS#8");
    EXPECT_EQ(LuzoX509PublicKey(KEY32, 1, "RSA").getFormat(), "X.509");
}

TEST(LuzoKeyTest, CopyAssignmentReplacesBytesFormatAndAlgorithm) {
    LuzoSecretKey a(KEY32, 32, "AES");
    // Bytes 9 to 16, shorter than the 32 bytes of the target and different from its beginning. An
    // assignment that kept the old length or the old bytes would show up below.
    LuzoSecretKey b(KEY32 + 8, 8, "DES");
    a = b;
    EXPECT_EQ(a.getAlgorithm(), "DES");
    uint8_t out[32] = {};
    ASSERT_EQ(a.getEncoded(out, sizeof(out)), 8u);
    EXPECT_EQ(0, memcmp(out, KEY32 + 8, 8));
    LuzoSecretKey copy(a);
    EXPECT_EQ(copy.getEncoded(out, sizeof(out)), 8u);
    // Going through a reference makes both sides the same object. An assignment that freed its
    // bytes before copying would lose them here.
    const LuzoSecretKey& self = a;
    a = self;  // self-assignment keeps the bytes
    EXPECT_EQ(a.getEncoded(out, sizeof(out)), 8u);
}

TEST(LuzoKeyUtilityTest, ReturnsAHeapCopyAndRefusesANullLength) {
    LuzoSecretKey key(KEY32, 24, "DES-EDE3");
    size_t length = 0;
    uint8_t* bytes = LuzoKeyUtility::getEncoded(key, &length);
    ASSERT_NE(bytes, nullptr);
    EXPECT_EQ(length, 24u);
    EXPECT_EQ(0, memcmp(bytes, KEY32, 24));
    free(bytes);

    try {
        LuzoKeyUtility::getEncoded(key, nullptr);
        FAIL();
    } catch (const luzo::_rt::LuzoIllegalArgumentException& e) {
        EXPECT_EQ(e.getMessage(), "The given pointer for storing a length is null.");
    }

    // A default-constructed key has no bytes, yet the helper still returns a pointer that is not
    // null and must be freed. Callers can therefore recognise an empty key by the length, not by
    // the pointer.
    LuzoSecretKey empty;
    bytes = LuzoKeyUtility::getEncoded(empty, &length);
    EXPECT_NE(bytes, nullptr);
    EXPECT_EQ(length, 0u);
    free(bytes);
}

// A key whose size query and copy disagree: the second call fails.
class ShrinkingKey : public LuzoKey {
public:
    // Holds 16 bytes, although the size query below announces 4.
    ShrinkingKey() : LuzoKey(KEY32, 16, "RAW", "X") {}
    ShrinkingKey* createClone() const override { return new ShrinkingKey(*this); }
    // A null buffer is the size query, answered with 4. A real copy goes to the base class, which
    // needs 16 and refuses the 4-byte buffer allocated from that answer.
    size_t getEncoded(void* buffer, size_t size) const override {
        if (buffer == nullptr) {
            throw luzo::_rt::LuzoInsufficientBufferException("ShrinkingKey", __LINE__, 4);
        }
        return LuzoKey::getEncoded(buffer, size);
    }
};

TEST(LuzoKeyUtilityTest, AKeyRefusingTheCopyBecomesInvalidKeyWithCause) {
    ShrinkingKey key;
    size_t length = 0;
    try {
        LuzoKeyUtility::getEncoded(key, &length);
        FAIL();
    } catch (const luzo::security::LuzoInvalidKeyException& e) {
        // The helper must not let the buffer exception escape as it is: callers see an invalid
        // key, and the original exception stays reachable as its cause.
        EXPECT_TRUE(e.hasCause());
        EXPECT_NE(dynamic_cast<const luzo::_rt::LuzoInsufficientBufferException*>(&e.getCause()), nullptr);
    }
}

TEST(SecurityExceptionsTest, TypesChainAndCloneAsTheirOwnClass) {
    luzo::security::LuzoInvalidKeyException cause("A", 1, "bad key");
    luzo::security::LuzoNoSuchAlgorithmException e("B", 2, "no such", &cause);
    // The clone is taken through the base interface and must keep both the concrete class and the
    // chained cause, whose message is looked for in what() below.
    std::unique_ptr<luzo::_rt::LuzoException> clone(e.createClone());
    ASSERT_NE(clone, nullptr);
    const luzo::_rt::LuzoException& cloned = *clone;
    EXPECT_EQ(typeid(cloned), typeid(luzo::security::LuzoNoSuchAlgorithmException));
    EXPECT_NE(dynamic_cast<luzo::security::LuzoGeneralSecurityException*>(clone.get()), nullptr);
    EXPECT_NE(std::string(clone->what()).find("luzo::security::LuzoNoSuchAlgorithmException"), std::string::npos);
    EXPECT_NE(std::string(clone->what()).find("bad key"), std::string::npos);

    luzo::crypto::LuzoNoSuchPaddingException p("C", 3, "pad");
    EXPECT_NE(std::string(p.what()).find("luzo::io::LuzoNoSuchPaddingException"), std::string::npos);
    luzo::crypto::LuzoShortBufferException s("C", 4);
    EXPECT_NE(std::string(s.what()).find("luzo::io::LuzoShortBufferException"), std::string::npos);
    // This exception was built without a message; cloning must keep its class all the same.
    std::unique_ptr<luzo::_rt::LuzoException> sc(s.createClone());
    const luzo::_rt::LuzoException& shortClone = *sc;
    EXPECT_EQ(typeid(shortClone), typeid(luzo::crypto::LuzoShortBufferException));
}

}  // namespace
