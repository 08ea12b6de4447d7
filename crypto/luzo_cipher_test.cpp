/*
 * Exercises LuzoCipher through the real filters: how names are parsed and refused, known vectors,
 * round trips, output sizes, key and IV checks, and resync. A typical test builds a cipher by
 * name, initialises it, sends a message through runMessage in pieces of a given size and compares
 * the bytes. Several tests reuse one cipher for a chain of calls, and what they expect next
 * depends on what the earlier calls left behind, so statements inside them cannot be reordered
 * freely. Between tests only constant tables and initCipher are shared.
 */
#include "crypto/luzo_cipher.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "crypto/crypto_exceptions.h"
#include "crypto/key/luzo_secret_key.h"
#include "crypto/security/key/luzo_key.h"
#include "crypto/security/security_exceptions.h"
#include "testing/crypto/test_support_test.h"

namespace {

using kiv_crypto_testing::hex;
using kiv_crypto_testing::makeCipher;
using kiv_crypto_testing::runMessage;
using kiv_crypto_testing::messageOf;
using kiv_crypto_testing::toHex;
using luzo::crypto::LuzoCipher;
using luzo::crypto::key::LuzoSecretKey;

// getAlgorithm reports the filter's own spelling, not the caller's. Case is ignored, extra slashes
// are skipped and a fourth part is dropped. DESede comes back as DES-EDE3, a name that
// createInstance itself does not accept, as the next test shows, so a reported name cannot always
// be fed back in.
TEST(LuzoCipherNamesTest, ReportsCanonicalNames) {
    struct Case {
        const char* given;
        const char* reported;
    } cases[] = {
        {"aes/cbc/nopadding", "AES/CBC/NoPadding"},
        {"AES/CBC/pkcs5padding", "AES/CBC/PKCS5Padding"},
        {"/AES//CBC/NoPadding/", "AES/CBC/NoPadding"},
        {"AES/CBC/NoPadding/Extra", "AES/CBC/NoPadding"},
        {"AES/ECB/PKCS5Padding", "AES/ECB/PKCS5Padding"},
        {"AES/CTR/NoPadding", "AES/CTR/NoPadding"},
        {"AES/GCM/NoPadding", "AES/GCM/NoPadding"},
        {"DESede/CBC/PKCS5Padding", "DES-EDE3/CBC/PKCS5Padding"},
        {"desede/ctr/nopadding", "DES-EDE3/CTR/NoPadding"},
        {"DES/ECB/NoPadding", "DES/ECB/NoPadding"},
        {"Blowfish/CBC/PKCS5Padding", "Blowfish/CBC/PKCS5Padding"},
        {"rsa/ecb/pkcs1padding", "RSA/ECB/PKCS1Padding"},
    };
    for (const Case& c : cases) {
        auto cipher = makeCipher(c.given);
        EXPECT_EQ(cipher->getAlgorithm(), c.reported) << c.given;
    }
}

// The messages show the order of the checks. "AES" lacks both mode and padding and is refused for
// its mode, so the mode is looked at before the padding. The last case has 18 + 238 = 256
// characters, one too many for the parse buffer, so no part is read and the refusal names the
// algorithm although the name starts with a valid transformation.
TEST(LuzoCipherNamesTest, RefusalsCarryTheirMessages) {
    struct Case {
        std::string name;
        const char* message;
        bool padding;  // LuzoNoSuchPaddingException rather than LuzoNoSuchAlgorithmException
    } cases[] = {
        {"AES", "The given mode is not supported.", false},
        {"AES/CBC", "The given padding is not supported.", true},
        {"AES/CTR/PKCS5Padding", "The given padding rather than NoPadding is not supported ont CTR mode.", true},
        {"AES/GCM/PKCS5Padding", "The given padding rather than NoPadding is not supported ont CTR mode.", true},
        {"AES/CBC/ZeroPadding", "The given padding is not supported.", true},
        {"RSA/CBC/PKCS1Padding", "The given mode is not supported.", false},
        {"RSA/ECB/NoPadding", "The given padding is not supported.", true},
        {"Blowfish/GCM/NoPadding", "The given mode is not supported.", false},
        {"DES-EDE3/CBC/NoPadding", "The given algorithm is not supported.", false},
        {"", "The given algorithm is not supported.", false},
        {"AES/CBC/NoPadding/" + std::string(256 - 18, 'x'), "The given algorithm is not supported.", false},
    };
    // The padding flag pins down the exception type as well as the text, since callers may catch
    // the two types separately.
    for (const Case& c : cases) {
        try {
            makeCipher(c.name);
            ADD_FAILURE() << c.name << " was accepted";
        } catch (const luzo::crypto::LuzoNoSuchPaddingException& e) {
            EXPECT_TRUE(c.padding) << c.name;
            EXPECT_EQ(e.getMessage(), c.message) << c.name;
        } catch (const luzo::security::LuzoNoSuchAlgorithmException& e) {
            EXPECT_FALSE(c.padding) << c.name;
            EXPECT_EQ(e.getMessage(), c.message) << c.name;
        }
    }
    // 255 characters are still parsed.
    std::string longest = "AES/CBC/NoPadding/" + std::string(255 - 18, 'x');
    // Makes sure the name sits exactly on the limit, 18 + 237; a shorter one would pass without
    // testing the boundary.
    ASSERT_EQ(longest.size(), 255u);
    EXPECT_EQ(makeCipher(longest)->getAlgorithm(), "AES/CBC/NoPadding");
}

// These values come from the filter before any init, so callers can size an IV first. ECB takes no
// IV and cannot resync, and among these rows GCM alone authenticates. CTR still reports the block
// size of its underlying cipher, although it produces output of any length.
TEST(LuzoCipherNamesTest, TableOfSizesAndCapabilities) {
    struct Case {
        const char* name;
        size_t block;
        size_t iv;
        bool resync;
        bool auth;
    } cases[] = {
        {"AES/ECB/NoPadding", 16, 0, false, false},     {"AES/CBC/NoPadding", 16, 16, true, false},
        {"AES/CTR/NoPadding", 16, 16, true, false},     {"AES/GCM/NoPadding", 16, 16, true, true},
        {"DES/ECB/NoPadding", 8, 0, false, false},      {"DES/CBC/NoPadding", 8, 8, true, false},
        {"DES/CTR/NoPadding", 8, 8, true, false},       {"DESede/ECB/NoPadding", 8, 0, false, false},
        {"DESede/CBC/NoPadding", 8, 8, true, false},    {"DESede/CTR/NoPadding", 8, 8, true, false},
        {"Blowfish/ECB/NoPadding", 8, 0, false, false}, {"Blowfish/CBC/NoPadding", 8, 8, true, false},
        {"Blowfish/CTR/NoPadding", 8, 8, true, false},
    };
    for (const Case& c : cases) {
        auto cipher = makeCipher(c.name);
        EXPECT_EQ(cipher->getBlockSize(), c.block) << c.name;
        EXPECT_EQ(cipher->getIVSize(), c.iv) << c.name;
        EXPECT_EQ(cipher->canResync(), c.resync) << c.name;
        EXPECT_EQ(cipher->canAuthenticateMessage(), c.auth) << c.name;
    }
}

TEST(LuzoCipherTest, CipherWithoutFilterAndResyncOnEcbAreIllegalState) {
    // The default constructor leaves the filter null. The null arguments below do no harm because
    // _filter() raises before they are passed on.
    LuzoCipher empty;
    EXPECT_THROW(empty.getAlgorithm(), luzo::_rt::LuzoIllegalStateException);
    EXPECT_THROW(empty.update(nullptr, 0, nullptr, 0), luzo::_rt::LuzoIllegalStateException);
    uint8_t iv[16] = {};
    // ECB and RSA are turned away by LuzoCipher itself, which asks canResync first; the filter's
    // resync is not reached.
    EXPECT_THROW(makeCipher("AES/ECB/NoPadding")->resync(iv, 16), luzo::_rt::LuzoIllegalStateException);
    EXPECT_THROW(makeCipher("RSA/ECB/PKCS1Padding")->resync(iv, 16), luzo::_rt::LuzoIllegalStateException);
    // On CBC the call reaches the filter, which checks the IV length.
    EXPECT_THROW(makeCipher("AES/CBC/NoPadding")->resync(iv, 15), luzo::_rt::LuzoIllegalArgumentException);
}

// Expectations exist for x86-64 only. On other hosts the test merely checks that the query returns
// without raising.
TEST(LuzoCipherTest, HardwareAvailabilityOnThisHost) {
    luzo::crypto::LuzoCipherHardwareAvailability availability;
    LuzoCipher::queryHardwareAvailability(availability);
#if defined(__x86_64__)
    EXPECT_TRUE(availability.isOnIntel());
    EXPECT_FALSE(availability.isOnARM());
    EXPECT_FALSE(availability.hasARM_AES());
    EXPECT_FALSE(availability.hasARM_SHA1());
    EXPECT_FALSE(availability.hasARM_SHA2());
    EXPECT_FALSE(availability.hasARM_SHA3());
    EXPECT_FALSE(availability.hasARM_SHA512());
#endif
}

// NIST SP 800-38A, F.1 to F.5.
const char* PLAIN =
    "6bc1bee22e409f96e93d7e117393172aae2d8a571e03ac9c9eb76fac45af8e51"
    "30c81c46a35ce411e5fbc1191a0a52eff69f2445df4f9b17ad2b417be66c3710";

// Key, IV and ciphertext are hex strings; the plaintext is the same for every row and stands in
// PLAIN.
struct Sp80038aCase {
    const char* name;
    const char* key;
    const char* iv;
    const char* cipher;
};

// Three modes, each with a key of 16, 24 and 32 bytes. The filter has to take the AES variant from
// the key length, since the transformation name does not carry it.
const Sp80038aCase SP800_38A[] = {
    {"AES/ECB/NoPadding", "2b7e151628aed2a6abf7158809cf4f3c", "",
     "3ad77bb40d7a3660a89ecaf32466ef97f5d3d58503b9699de785895a96fdbaaf"
     "43b1cd7f598ece23881b00e3ed0306887b0c785e27e8ad3f8223207104725dd4"},
    {"AES/ECB/NoPadding", "8e73b0f7da0e6452c810f32b809079e562f8ead2522c6b7b", "",
     "bd334f1d6e45f25ff712a214571fa5cc974104846d0ad3ad7734ecb3ecee4eef"
     "ef7afd2270e2e60adce0ba2face6444e9a4b41ba738d6c72fb16691603c18e0e"},
    {"AES/ECB/NoPadding", "603deb1015ca71be2b73aef0857d77811f352c073b6108d72d9810a30914dff4", "",
     "f3eed1bdb5d2a03c064b5a7e3db181f8591ccb10d410ed26dc5ba74a31362870"
     "b6ed21b99ca6f4f9f153e7b1beafed1d23304b7a39f9f3ff067d8d8f9e24ecc7"},
    {"AES/CBC/NoPadding", "2b7e151628aed2a6abf7158809cf4f3c", "000102030405060708090a0b0c0d0e0f",
     "7649abac8119b246cee98e9b12e9197d5086cb9b507219ee95db113a917678b2"
     "73bed6b8e3c1743b7116e69e222295163ff1caa1681fac09120eca307586e1a7"},
    {"AES/CBC/NoPadding", "8e73b0f7da0e6452c810f32b809079e562f8ead2522c6b7b", "000102030405060708090a0b0c0d0e0f",
     "4f021db243bc633d7178183a9fa071e8b4d9ada9ad7dedf4e5e738763f69145a"
     "571b242012fb7ae07fa9baac3df102e008b0e27988598881d920a9e64f5615cd"},
    {"AES/CBC/NoPadding", "603deb1015ca71be2b73aef0857d77811f352c073b6108d72d9810a30914dff4",
     "000102030405060708090a0b0c0d0e0f",
     "f58c4c04d6e5f1ba779eabfb5f7bfbd69cfc4e967edb808d679f777bc6702c7d"
     "39f23369a9d9bacfa530e26304231461b2eb05e2c39be9fcda6c19078c6a9d1b"},
    {"AES/CTR/NoPadding", "2b7e151628aed2a6abf7158809cf4f3c", "f0f1f2f3f4f5f6f7f8f9fafbfcfdfeff",
     "874d6191b620e3261bef6864990db6ce9806f66b7970fdff8617187bb9fffdff"
     "5ae4df3edbd5d35e5b4f09020db03eab1e031dda2fbe03d1792170a0f3009cee"},
    {"AES/CTR/NoPadding", "8e73b0f7da0e6452c810f32b809079e562f8ead2522c6b7b", "f0f1f2f3f4f5f6f7f8f9fafbfcfdfeff",
     "1abc932417521ca24f2b0459fe7e6e0b090339ec0aa6faefd5ccc2c6f4ce8e94"
     "1e36b26bd1ebc670d1bd1d665620abf74f78a7f6d29809585a97daec58c6b050"},
    {"AES/CTR/NoPadding", "603deb1015ca71be2b73aef0857d77811f352c073b6108d72d9810a30914dff4",
     "f0f1f2f3f4f5f6f7f8f9fafbfcfdfeff",
     "601ec313775789a5b7a7f504bbf3d228f443e3ca4d62b59aca84e990cacaf5c5"
     "2b0930daa23de94ce87017ba2d84988ddfc9c58db67aada613c2dd08457941a6"},
};

// The IV is taken by value because initWithIV wants a non-const pointer, and the copy keeps the
// caller's bytes out of reach. An empty vector selects init, which modes that need an IV refuse.
void initCipher(LuzoCipher& cipher, int mode, const LuzoSecretKey& key, std::vector<uint8_t> iv) {
    if (iv.empty()) {
        cipher.init(mode, key);
    } else {
        cipher.initWithIV(mode, key, iv.data(), iv.size());
    }
}

TEST(LuzoCipherTest, Sp80038aVectorsInBothDirectionsAndAnyCut) {
    for (const Sp80038aCase& c : SP800_38A) {
        std::vector<uint8_t> keyBytes = hex(c.key);
        LuzoSecretKey key(keyBytes.data(), keyBytes.size(), "AES");
        // The cut must not change the result. 64 is the whole message and 16 one block; 7 and 1
        // force the block modes to hold bytes until a block is full, so with 7 the first block is
        // complete only in the third piece.
        for (size_t piece : {size_t{64}, size_t{16}, size_t{7}, size_t{1}}) {
            auto enc = makeCipher(c.name);
            initCipher(*enc, 1, key, hex(c.iv));
            EXPECT_EQ(toHex(runMessage(*enc, hex(PLAIN), piece)), c.cipher) << c.name << " " << c.key << " piece " << piece;
            // A new cipher for each direction and cut keeps one run's chaining value or counter
            // out of the next.
            auto dec = makeCipher(c.name);
            initCipher(*dec, 2, key, hex(c.iv));
            EXPECT_EQ(toHex(runMessage(*dec, hex(c.cipher), piece)), PLAIN) << c.name << " " << c.key << " piece " << piece;
        }
    }
}

// Only encryption is compared here; decryption with these three ciphers is covered by the round
// trips below. The DESede row repeats the DES ciphertext because, with equal keys, the decryption
// in the middle cancels the first encryption.
TEST(LuzoCipherTest, ClassicSingleBlockVectorsOfTheSixtyFourBitCiphers) {
    struct Case {
        const char* name;
        const char* key;
        const char* plain;
        const char* cipher;
    } cases[] = {
        {"DES/ECB/NoPadding", "133457799bbcdff1", "0123456789abcdef", "85e813540f0ab405"},
        {"Blowfish/ECB/NoPadding", "0000000000000000", "0000000000000000", "4ef997456198dd78"},
        // Three equal keys make EDE3 single DES.
        {"DESede/ECB/NoPadding", "133457799bbcdff1133457799bbcdff1133457799bbcdff1", "0123456789abcdef",
         "85e813540f0ab405"},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> k = hex(c.key);
        // The key's algorithm name matches none of the ciphers, yet init takes it: the name plays
        // no part in the check.
        LuzoSecretKey key(k.data(), k.size(), "X");
        auto enc = makeCipher(c.name);
        enc->init(1, key);
        EXPECT_EQ(toHex(runMessage(*enc, hex(c.plain), 8)), c.cipher) << c.name;
    }
}

// The list also holds three CTR entries without padding, which accept any length as they are and
// so fit the same loop.
TEST(LuzoCipherTest, PaddedRoundTripsForEveryPaddedMember) {
    const char* names[] = {"AES/ECB/PKCS5Padding",    "AES/CBC/PKCS5Padding",      "DES/ECB/PKCS5Padding",
                           "DES/CBC/PKCS5Padding",    "DESede/ECB/PKCS5Padding",   "DESede/CBC/PKCS5Padding",
                           "Blowfish/ECB/PKCS5Padding", "Blowfish/CBC/PKCS5Padding", "DES/CTR/NoPadding",
                           "DESede/CTR/NoPadding",    "Blowfish/CTR/NoPadding"};
    std::vector<uint8_t> k = hex("000102030405060708090a0b0c0d0e0f1011121314151617");
    for (const char* name : names) {
        auto enc = makeCipher(name);
        // The slash in "DES/" keeps DESede out of the first branch. DES gets 8 bytes, AES 16, and
        // DESede and Blowfish the full 24.
        size_t keyLength = std::string(name).rfind("DES/", 0) == 0 ? 8 : (std::string(name)[0] == 'A' ? 16 : 24);
        LuzoSecretKey key(k.data(), keyLength, "X");
        // For ECB the size is 0, so the vector is empty and initCipher calls init without an IV.
        std::vector<uint8_t> iv(enc->getIVSize(), 0x5a);
        // Covers the empty message, a single byte, one byte short of an AES block, exact blocks,
        // and one byte past two AES blocks.
        for (size_t length : {size_t{0}, size_t{1}, size_t{15}, size_t{16}, size_t{33}}) {
            std::vector<uint8_t> plain(length);
            // The bytes all differ, as the largest is 32 * 7 = 224 and nothing wraps, so swapped
            // or repeated pieces show up in the comparison.
            for (size_t i = 0; i < length; ++i) plain[i] = static_cast<uint8_t>(i * 7);
            // The encrypting cipher is reused for every length. Without this init, CBC and CTR
            // would carry on from the previous message, and the new decrypting cipher, which
            // starts from the IV, would not match.
            initCipher(*enc, 1, key, iv);
            std::vector<uint8_t> sealed = runMessage(*enc, plain, 5);
            size_t block = enc->getBlockSize();
            if (std::string(name).find("CTR") != std::string::npos) {
                EXPECT_EQ(sealed.size(), length) << name;
            } else {
                // Padding is added even to exact blocks: 16 bytes become 32 with a 16-byte block
                // and 24 with an 8-byte one, and an empty message becomes one whole block.
                EXPECT_EQ(sealed.size(), (length / block + 1) * block) << name;
            }
            auto dec = makeCipher(name);
            initCipher(*dec, 2, key, iv);
            // Cutting at 3 here and at 5 above makes the two directions meet different block
            // boundaries.
            EXPECT_EQ(runMessage(*dec, sealed, 3), plain) << name << " " << length;
        }
    }
}

TEST(LuzoCipherTest, CorruptPaddingAndPartialBlocksFailAtDoFinal) {
    std::vector<uint8_t> k(16, 1);
    LuzoSecretKey key(k.data(), k.size(), "AES");
    std::vector<uint8_t> iv(16, 2);
    uint8_t out[64];

    auto noPad = makeCipher("AES/CBC/NoPadding");
    noPad->initWithIV(1, key, iv.data(), iv.size());
    std::vector<uint8_t> partial(20, 3);
    // Of the 20 bytes, one block of 16 comes out and 4 stay behind. Without padding they cannot be
    // completed, so the error appears only when doFinal ends the message.
    EXPECT_EQ(noPad->update(partial.data(), partial.size(), out, sizeof(out)), 16u);
    try {
        noPad->doFinal(nullptr, 0, out, sizeof(out));
        FAIL();
    } catch (const luzo::_rt::LuzoStdException& e) {
        // Only the prefix is compared, because the rest is the crypto library's own wording.
        EXPECT_EQ(e.getMessage().rfind("CryptoPP::Exception ", 0), 0u) << e.getMessage();
    }

    auto enc = makeCipher("AES/CBC/PKCS5Padding");
    enc->initWithIV(1, key, iv.data(), iv.size());
    std::vector<uint8_t> sealed = runMessage(*enc, std::vector<uint8_t>(10, 4), 10);
    // 10 bytes seal into a single block, and one changed ciphertext bit garbles that whole block
    // on decryption, padding included. Key, IV and text are fixed, so the outcome is the same on
    // every run; other values could by chance decrypt to valid padding and break the expectation
    // below.
    sealed.back() ^= 0x01;
    auto dec = makeCipher("AES/CBC/PKCS5Padding");
    dec->initWithIV(2, key, iv.data(), iv.size());
    EXPECT_THROW(runMessage(*dec, sealed, 16), luzo::_rt::LuzoStdException);
}

TEST(LuzoCipherTest, OutputSizesAndShortBuffers) {
    std::vector<uint8_t> k(16, 1);
    LuzoSecretKey key(k.data(), k.size(), "AES");
    std::vector<uint8_t> iv(16, 2);

    auto padded = makeCipher("AES/CBC/PKCS5Padding");
    // The size depends on the direction, which is unknown before init.
    EXPECT_THROW(padded->getOutputSize(0), luzo::_rt::LuzoIllegalStateException);
    padded->initWithIV(1, key, iv.data(), iv.size());
    // When encrypting, the size is (pending + input) / 16 + 1 blocks: 0 and 15 bytes need one
    // block, 16 already need two.
    EXPECT_EQ(padded->getOutputSize(0), 16u);
    EXPECT_EQ(padded->getOutputSize(15), 16u);
    EXPECT_EQ(padded->getOutputSize(16), 32u);
    padded->initWithIV(2, key, iv.data(), iv.size());
    // When decrypting, this is an upper bound, since the padding is not known yet: the 32 sealed
    // bytes further down yield only 16.
    EXPECT_EQ(padded->getOutputSize(32), 32u);
    auto plain = makeCipher("AES/CBC/NoPadding");
    plain->initWithIV(1, key, iv.data(), iv.size());
    EXPECT_EQ(plain->getOutputSize(16), 16u);
    auto ctr = makeCipher("AES/CTR/NoPadding");
    ctr->initWithIV(1, key, iv.data(), iv.size());
    EXPECT_EQ(ctr->getOutputSize(5), 5u);

    // A short doFinal feeds nothing; the message can still be finished.
    padded->initWithIV(1, key, iv.data(), iv.size());
    uint8_t data[16] = {};
    uint8_t out[32];
    // 16 bytes plus a padding block need 32. If the refused call had consumed its input, the
    // repeat would have 32 bytes to seal and need 48, so its success shows that nothing was taken.
    EXPECT_THROW(padded->doFinal(data, 16, out, 31), luzo::crypto::LuzoShortBufferException);
    EXPECT_EQ(padded->doFinal(data, 16, out, 32), 32u);

    // A padded message does not skew the output size of the next one.
    padded->initWithIV(1, key, iv.data(), iv.size());
    EXPECT_EQ(padded->doFinal(data, 10, out, 32), 16u);
    // The first message took in 10 bytes and gave out 16. That difference must not linger: with
    // nothing pending, only a padding block of 16 is due.
    EXPECT_EQ(padded->getOutputSize(0), 16u);
    // Starts a second message without a new init. Encryption releases a full block at once, so the
    // next size again counts the padding block alone.
    EXPECT_EQ(padded->update(data, 16, out, 32), 16u);
    EXPECT_EQ(padded->getOutputSize(0), 16u);
    EXPECT_EQ(padded->doFinal(nullptr, 0, out, 16), 16u);
    padded->initWithIV(2, key, iv.data(), iv.size());
    uint8_t sealed[32];
    auto sealer = makeCipher("AES/CBC/PKCS5Padding");
    sealer->initWithIV(1, key, iv.data(), iv.size());
    ASSERT_EQ(sealer->doFinal(data, 16, sealed, 32), 32u);
    EXPECT_EQ(padded->doFinal(sealed, 32, out, 32), 16u);
    // Asks again after a decryption that took 32 bytes and returned 16; the removed padding must
    // not be counted as output still owed.
    EXPECT_EQ(padded->getOutputSize(32), 32u);

    // Output kept back by a zero capacity comes out later.
    padded->initWithIV(1, key, iv.data(), iv.size());
    EXPECT_EQ(padded->update(data, 16, out, 0), 0u);
    // The 16 bytes held back by the zero capacity come out together with the padding block, 16 +
    // 16.
    EXPECT_EQ(padded->doFinal(nullptr, 0, out, 32), 32u);
}

TEST(LuzoCipherTest, IvAndKeyChecks) {
    // 57 is one byte more than the longest Blowfish key tried as valid below, and 17 one more than
    // the AES block, so the oversized cases read inside real buffers.
    std::vector<uint8_t> k(57, 1);
    std::vector<uint8_t> iv(17, 2);
    LuzoSecretKey aes16(k.data(), 16, "AES");

    auto cbc = makeCipher("AES/CBC/NoPadding");
    for (size_t length : {size_t{15}, size_t{17}}) {
        EXPECT_EQ(messageOf([&] { cbc->initWithIV(1, aes16, iv.data(), length); }),
                  "Invalid IV vector size (not 16 in bytes).");
    }
    // The refused inits must leave the cipher uninitialised, so update still raises. CBC needs an
    // IV and offers no authentication, hence the two unsupported calls that follow.
    EXPECT_THROW(cbc->update(iv.data(), 1, k.data(), 16), luzo::_rt::LuzoIllegalStateException);
    EXPECT_THROW(cbc->init(1, aes16), luzo::_rt::LuzoUnsupportedOperationException);
    EXPECT_THROW(cbc->initWithAuth(1, aes16, iv.data(), 16, nullptr, 0, nullptr, 0),
                 luzo::_rt::LuzoUnsupportedOperationException);
    // The required size in the message follows the cipher: DES wants 8 bytes and refuses an IV
    // that would suit AES.
    EXPECT_EQ(messageOf([&] { makeCipher("DES/CBC/NoPadding")->initWithIV(1, aes16, iv.data(), 16); }),
              "Invalid IV vector size (not 8 in bytes).");

    auto ecb = makeCipher("AES/ECB/NoPadding");
    EXPECT_EQ(messageOf([&] { ecb->initWithIV(1, aes16, iv.data(), 16); }), "ECB dose not use IV.");
    // The length decides, not the pointer: ECB accepts a non-null IV of length 0.
    ecb->initWithIV(1, aes16, iv.data(), 0);
    EXPECT_THROW(ecb->resyncWithAuth(iv.data(), 16, nullptr, 0, nullptr, 0), luzo::_rt::LuzoIllegalStateException);
    uint8_t untouched[4] = {9, 9, 9, 9};
    // ECB has no IV to hand out, so a capacity of 0 is enough and nothing is written.
    ecb->getIV(untouched, 0);
    EXPECT_EQ(untouched[0], 9);

    // Mode 3 stores the IV but leaves the filter as it was.
    auto fresh = makeCipher("AES/CBC/NoPadding");
    EXPECT_EQ(messageOf([&] { fresh->initWithIV(3, aes16, iv.data(), 16); }), "Unknown mode for block cipher.");
    uint8_t got[16];
    fresh->getIV(got, 16);
    EXPECT_EQ(0, memcmp(got, iv.data(), 16));
    EXPECT_THROW(fresh->getOutputSize(0), luzo::_rt::LuzoIllegalStateException);
    // getIV returns the whole IV or raises; it does not cut it to 15 bytes.
    EXPECT_THROW(fresh->getIV(got, 15), luzo::crypto::LuzoShortBufferException);

    // Lengths sit on both sides of what is allowed: AES takes 16, 24 or 32, DESede 24 but not 16,
    // Blowfish 4 to 56, DES 8.
    struct KeyCase {
        const char* name;
        size_t length;
        bool accepted;
    } keys[] = {
        {"AES/CBC/NoPadding", 16, true},     {"AES/CBC/NoPadding", 24, true},     {"AES/CBC/NoPadding", 32, true},
        {"AES/CBC/NoPadding", 20, false},    {"DESede/CBC/NoPadding", 24, true},  {"DESede/CBC/NoPadding", 16, false},
        {"Blowfish/CBC/NoPadding", 4, true}, {"Blowfish/CBC/NoPadding", 56, true}, {"Blowfish/CBC/NoPadding", 3, false},
        {"Blowfish/CBC/NoPadding", 57, false}, {"DES/CBC/NoPadding", 8, true},    {"DES/CBC/NoPadding", 7, false},
    };
    for (const KeyCase& c : keys) {
        auto cipher = makeCipher(c.name);
        LuzoSecretKey key(k.data(), c.length, "X");
        if (c.accepted) {
            // Asking the cipher for its IV size keeps the IV valid in each row, so only the key
            // can cause a refusal.
            EXPECT_NO_THROW(cipher->initWithIV(2, key, iv.data(), cipher->getIVSize())) << c.name << c.length;
        } else {
            try {
                cipher->initWithIV(2, key, iv.data(), cipher->getIVSize());
                ADD_FAILURE() << c.name << " took a key of " << c.length;
            } catch (const luzo::security::LuzoInvalidKeyException& e) {
                // The library's complaint about the key length is passed on as
                // LuzoInvalidKeyException, with its text behind this prefix.
                EXPECT_EQ(e.getMessage().rfind("CryptoPP::Exception INVALID_ARGUMENT ", 0), 0u) << e.getMessage();
            }
        }
    }

    // Only a secret key, and nothing derived from it, is taken.
    struct DerivedSecret : LuzoSecretKey {
        using LuzoSecretKey::LuzoSecretKey;
        // Returns its own type, so that a clone would keep the derived dynamic type as well.
        DerivedSecret* createClone() const override { return new DerivedSecret(*this); }
    };
    // All three keys hold 16 bytes, a valid AES length, so only their type can be the reason for
    // the refusal. The derived key even names AES as its algorithm.
    luzo::security::key::LuzoPublicKey publicKey(k.data(), 16, "X.509", "RSA");
    luzo::security::key::_factory::LuzoPKCS8PrivateKey privateKey(k.data(), 16, "RSA");
    DerivedSecret derived(k.data(), 16, "AES");
    for (const luzo::security::key::LuzoKey* key :
         std::initializer_list<const luzo::security::key::LuzoKey*>{&publicKey, &privateKey, &derived}) {
        EXPECT_EQ(messageOf([&] { makeCipher("AES/CBC/NoPadding")->initWithIV(1, *key, iv.data(), 16); }),
                  "The given key object is not for symmetric cipher.");
    }
}

// Compares a reused cipher with new ones in two situations: going on without resync, and starting
// over with one. The key is set once in the reused cipher and has to survive the resync.
TEST(LuzoCipherTest, ResyncMatchesAFreshFilterAndCarriesOnOtherwise) {
    std::vector<uint8_t> k(16, 7);
    std::vector<uint8_t> iv1(16, 1);
    std::vector<uint8_t> iv2(16, 2);
    std::vector<uint8_t> plain(32, 0x33);
    for (const char* name : {"AES/CBC/NoPadding", "AES/CTR/NoPadding", "DES/CTR/NoPadding"}) {
        // DES takes the first 8 of the 16 key bytes, and ivSize likewise limits how much of each
        // IV is read.
        LuzoSecretKey key(k.data(), std::string(name)[0] == 'D' ? 8 : 16, "X");
        auto fresh = makeCipher(name);
        size_t ivSize = fresh->getIVSize();
        fresh->initWithIV(1, key, iv2.data(), ivSize);
        std::vector<uint8_t> expected = runMessage(*fresh, plain, 32);

        auto reused = makeCipher(name);
        reused->initWithIV(1, key, iv1.data(), ivSize);
        std::vector<uint8_t> first = runMessage(*reused, plain, 32);
        // Without resync the next message goes on from the mode's state: CBC chains on from
        // the last ciphertext block, CTR's counter runs on.
        std::vector<uint8_t> second = runMessage(*reused, plain, 32);
        ASSERT_EQ(second.size(), plain.size()) << name;
        auto reference = makeCipher(name);
        if (std::string(name).find("CBC") != std::string::npos) {
            // The last ciphertext block serves as the IV of the reference. 16 bytes fit because
            // the only CBC entry uses AES; an 8-byte block cipher added to the list would need its
            // last 8 bytes instead.
            std::vector<uint8_t> chained(first.end() - 16, first.end());
            reference->initWithIV(1, key, chained.data(), ivSize);
            EXPECT_EQ(second, runMessage(*reference, plain, 32)) << name;
        } else {
            reference->initWithIV(1, key, iv1.data(), ivSize);
            // The second CTR message must equal bytes 32 to 63 of one 64-byte message, as the
            // counter does not restart between the two.
            std::vector<uint8_t> doubled(plain);
            doubled.insert(doubled.end(), plain.begin(), plain.end());
            std::vector<uint8_t> both = runMessage(*reference, doubled, 64);
            EXPECT_EQ(second, std::vector<uint8_t>(both.begin() + 32, both.end())) << name;
        }
        // After two messages the state is far from its start, so equality with the fresh cipher
        // shows that resync replaces the chaining value or counter completely.
        reused->resync(iv2.data(), ivSize);
        EXPECT_EQ(runMessage(*reused, plain, 32), expected) << name;
    }

    // A resync before any initialisation only stores the IV.
    auto never = makeCipher("AES/CBC/NoPadding");
    never->resync(iv2.data(), 16);
    uint8_t got[16];
    never->getIV(got, sizeof(got));
    EXPECT_EQ(0, memcmp(got, iv2.data(), 16));
    // Storing an IV does not count as initialisation, as there is still neither key nor direction.
    EXPECT_THROW(never->getOutputSize(0), luzo::_rt::LuzoIllegalStateException);
    auto neverCtr = makeCipher("AES/CTR/NoPadding");
    // The check here is only that the call returns; an exception would fail the test.
    neverCtr->resync(iv2.data(), 16);
}

TEST(LuzoCipherTest, BlockModesReleaseWholeBlocksAndCtrAnyCut) {
    std::vector<uint8_t> k(16, 7);
    LuzoSecretKey key(k.data(), k.size(), "AES");
    std::vector<uint8_t> iv(16, 1);
    uint8_t data[40] = {};
    uint8_t out[64];

    auto cbc = makeCipher("AES/CBC/NoPadding");
    cbc->initWithIV(1, key, iv.data(), 16);
    EXPECT_EQ(cbc->update(data, 10, out, sizeof(out)), 0u);
    // 10 + 10 = 20 bytes are in by now: one block comes out and 4 bytes stay.
    EXPECT_EQ(cbc->update(data, 10, out, sizeof(out)), 16u);

    auto dec = makeCipher("AES/CBC/PKCS5Padding");
    dec->initWithIV(2, key, iv.data(), 16);
    auto enc = makeCipher("AES/CBC/PKCS5Padding");
    enc->initWithIV(1, key, iv.data(), 16);
    std::vector<uint8_t> sealed = runMessage(*enc, std::vector<uint8_t>(16, 1), 16);
    ASSERT_EQ(sealed.size(), 32u);
    // While decrypting with padding, the filter cannot tell whether the block it has just received
    // is the last one, so it holds that block back.
    EXPECT_EQ(dec->update(sealed.data(), 32, out, sizeof(out)), 16u);  // the last block waits for doFinal
    // The 16-byte message filled its block exactly, so the held block is nothing but padding and
    // yields no data.
    EXPECT_EQ(dec->doFinal(nullptr, 0, out, sizeof(out)), 0u);

    auto ctr = makeCipher("AES/CTR/NoPadding");
    ctr->initWithIV(1, key, iv.data(), 16);
    uint8_t whole[5];
    EXPECT_EQ(ctr->doFinal(data, 5, whole, 5), 5u);
    // Restarts the counter, so that both runs use the same keystream from its beginning.
    ctr->initWithIV(1, key, iv.data(), 16);
    uint8_t cut[5];
    size_t n = ctr->update(data, 3, cut, 5);
    // After the 3 bytes of the update, exactly 2 remain in the buffer, just what doFinal asks for;
    // it would refuse a smaller capacity.
    n += ctr->doFinal(data + 3, 2, cut + n, 5 - n);
    EXPECT_EQ(n, 5u);
    EXPECT_EQ(0, memcmp(whole, cut, 5));
}

}  // namespace
