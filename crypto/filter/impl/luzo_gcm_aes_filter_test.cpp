/*
 * Checks AES/GCM/NoPadding, reached through LuzoCipher, against ciphertext and tags that OpenSSL
 * computes for the same input. A small helper initialises one cipher and feeds it a message in
 * pieces, so that update and doFinal are tested together; other tests call the cipher directly
 * where buffer room, tag placement or refusals matter. A sealed message is the ciphertext followed
 * by a sixteen-byte tag, unless the tag is handed over separately at initialisation. Mode 1 seals
 * and mode 2 opens. Every message needs an initialisation or a resync before its data.
 */
#include "crypto/filter/impl/luzo_gcm_aes_filter.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "crypto/crypto_exceptions.h"
#include "crypto/key/luzo_secret_key.h"
#include "crypto/luzo_cipher.h"
#include "crypto/security/security_exceptions.h"
#include "testing/crypto/test_support_test.h"

namespace {

using kiv_crypto_testing::hex;
using kiv_crypto_testing::toHex;
using luzo::crypto::LuzoCipher;
using luzo::crypto::key::LuzoSecretKey;
using Bytes = std::vector<uint8_t>;

// Reference AES-GCM from OpenSSL, an independent implementation, for 16-byte IVs.
Bytes referenceSeal(const Bytes& key, const Bytes& iv, const Bytes& aad, const Bytes& plain) {
    // OpenSSL gets the key as a bare pointer and reads as many bytes as the chosen cipher needs,
    // so callers must pass 16, 24 or 32 bytes; any size other than 16 or 24 is taken as 32.
    const EVP_CIPHER* type = key.size() == 16 ? EVP_aes_128_gcm() : key.size() == 24 ? EVP_aes_192_gcm() : EVP_aes_256_gcm();
    std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> ctx(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
    EVP_EncryptInit_ex(ctx.get(), type, nullptr, nullptr, nullptr);
    // GCM in OpenSSL expects a 12-byte IV by default. The length has to be set after the cipher is
    // chosen and before the IV is read, which is why initialisation is split into two calls.
    EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, static_cast<int>(iv.size()), nullptr);
    EVP_EncryptInit_ex(ctx.get(), nullptr, nullptr, key.data(), iv.data());
    int n = 0;
    if (!aad.empty()) {
        // A null output pointer marks the input as additional data, which is authenticated but not
        // encrypted. It has to go in before the plaintext.
        EVP_EncryptUpdate(ctx.get(), nullptr, &n, aad.data(), static_cast<int>(aad.size()));
    }
    // GCM does not pad: the ciphertext is as long as the plaintext, and the tag takes the last 16
    // bytes. A 20-byte message gives 36 bytes.
    Bytes out(plain.size() + 16);
    int written = 0;
    if (!plain.empty()) {
        EVP_EncryptUpdate(ctx.get(), out.data(), &written, plain.data(), static_cast<int>(plain.size()));
    }
    // Writes no further bytes for GCM but completes the tag, so it must come before the tag is
    // fetched.
    EVP_EncryptFinal_ex(ctx.get(), out.data() + written, &n);
    EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, 16, out.data() + plain.size());
    return out;
}

// Keeps one cipher across calls, so a test that seals and opens with the same object also checks
// that a used filter can be initialised again, even in the other direction.
struct Gcm {
    std::unique_ptr<LuzoCipher> cipher{LuzoCipher::createInstance("AES/GCM/NoPadding")};

    Bytes seal(const Bytes& key, const Bytes& iv, const Bytes& aad, const Bytes& plain) {
        LuzoSecretKey k(key.data(), key.size(), "AES");
        // The null tag of length 0 makes doFinal append the tag to the ciphertext.
        cipher->initWithAuth(1, k, iv.data(), iv.size(), aad.empty() ? nullptr : aad.data(), aad.size(), nullptr, 0);
        // Seven-byte pieces do not line up with the sixteen-byte AES blocks, so the filter has to
        // carry partial blocks from one call to the next.
        return finish(plain, 7);
    }
    // No tag is passed separately, so the last sixteen bytes of the sealed input count as the tag.
    // A mismatch surfaces as an exception and no plaintext is returned.
    Bytes open(const Bytes& key, const Bytes& iv, const Bytes& aad, const Bytes& sealed, size_t piece = 7) {
        LuzoSecretKey k(key.data(), key.size(), "AES");
        cipher->initWithAuth(2, k, iv.data(), iv.size(), aad.empty() ? nullptr : aad.data(), aad.size(), nullptr, 0);
        return finish(sealed, piece);
    }
    // Needs a freshly initialised or resynced cipher and a piece of at least 1, since a piece of 0
    // would never advance. The strict comparison leaves the last 1 to piece bytes for doFinal: 60
    // bytes in pieces of 7 make eight updates and a doFinal with 4, while 14 bytes make one update
    // and a doFinal with 7.
    Bytes finish(const Bytes& in, size_t piece) {
        // Sealing adds 16 bytes; the further 16 are spare, so lack of room never influences these
        // results.
        Bytes out(in.size() + 32);
        size_t written = 0;
        size_t fed = 0;
        while (in.size() - fed > piece) {
            // An update may return fewer bytes than it was fed, above all when opening, so input
            // and output positions are counted separately.
            written += cipher->update(in.data() + fed, piece, out.data() + written, out.size() - written);
            fed += piece;
        }
        written += cipher->doFinal(in.data() + fed, in.size() - fed, out.data() + written, out.size() - written);
        out.resize(written);
        return out;
    }
};

TEST(LuzoGCM_AESFilterTest, MatchesReferenceForAllKeySizesWithAndWithoutAad) {
    Bytes plain = hex(
        "d9313225f88406e5a55909c5aff5269a86a7a9531534f7da2e4c303d8a318a721c3c0c95956809532fcf0e2449a6b525b16aedf5aa0de657"
        "ba637b39");
    Bytes aad = hex("feedfacedeadbeeffeedfacedeadbeefabaddad2");
    Bytes iv = hex("cafebabefacedbaddecaf888deadbeef");
    for (size_t keyLength : {size_t{16}, size_t{24}, size_t{32}}) {
        Bytes key(keyLength);
        // The largest value is 0x11 * 14 + 3 = 241, so nothing overflows a byte, and the first
        // fifteen key bytes all differ.
        for (size_t i = 0; i < keyLength; ++i) key[i] = static_cast<uint8_t>(0x11 * (i % 15) + 3);
        for (bool withAad : {false, true}) {
            Bytes a = withAad ? aad : Bytes();
            Gcm gcm;
            Bytes sealed = gcm.seal(key, iv, a, plain);
            EXPECT_EQ(toHex(sealed), toHex(referenceSeal(key, iv, a, plain))) << keyLength << " aad " << withAad;
            // The 60-byte message seals to 76 bytes. Pieces of 1 make 75 updates, pieces of 15
            // make five and pieces of 16 make four, each with a remainder for doFinal; a piece of
            // 100 sends everything through doFinal alone.
            for (size_t piece : {size_t{1}, size_t{15}, size_t{16}, size_t{100}}) {
                EXPECT_EQ(gcm.open(key, iv, a, sealed, piece), plain) << keyLength << " aad " << withAad;
            }
        }
    }
}

TEST(LuzoGCM_AESFilterTest, EmptyMessageIsTheTagAlone) {
    Bytes key(16, 1);
    Bytes iv(16, 2);
    Bytes aad(5, 3);
    Gcm gcm;
    // With no plaintext the loop in finish does not run, and a single doFinal without input has to
    // produce the tag over the additional data.
    Bytes sealed = gcm.seal(key, iv, aad, {});
    EXPECT_EQ(sealed.size(), 16u);
    EXPECT_EQ(sealed, referenceSeal(key, iv, aad, {}));
    // An empty result here means that the tag was accepted, because a rejected one would throw.
    EXPECT_TRUE(gcm.open(key, iv, aad, sealed).empty());
}

TEST(LuzoGCM_AESFilterTest, AnyChangedByteFailsAtDoFinal) {
    Bytes key(32, 9);
    Bytes iv(16, 4);
    Bytes aad(13, 5);
    Bytes plain(50, 6);
    Gcm gcm;
    Bytes sealed = gcm.seal(key, iv, aad, plain);
    // The 66 sealed bytes are 50 of ciphertext and 16 of tag, so these positions are the first and
    // last ciphertext byte and the last tag byte.
    for (size_t at : {size_t{0}, size_t{49}, sealed.size() - 1}) {
        Bytes forged = sealed;
        forged[at] ^= 0x80;
        try {
            gcm.open(key, iv, aad, forged);
            ADD_FAILURE() << "forgery at " << at << " accepted";
        } catch (const luzo::_rt::LuzoStdException& e) {
            // A search that may only match at position 0 is a test for a prefix; the library's own
            // wording after it is left open.
            EXPECT_EQ(e.getMessage().rfind("CryptoPP::Exception DATA_INTEGRITY_CHECK_FAILED ", 0), 0u) << e.getMessage();
        }
    }
    Bytes otherAad = aad;
    otherAad[0] ^= 1;
    // Additional data is not part of the sealed bytes, yet the tag covers it, so untouched
    // ciphertext must fail as well.
    EXPECT_THROW(gcm.open(key, iv, otherAad, sealed), luzo::_rt::LuzoStdException);
    // The same holds without additional data.
    Bytes bare = gcm.seal(key, iv, {}, plain);
    bare[3] ^= 1;
    EXPECT_THROW(gcm.open(key, iv, {}, bare), luzo::_rt::LuzoStdException);
}

TEST(LuzoGCM_AESFilterTest, HeldTagReleasesOnlyTheBytesBeforeTheLastSixteen) {
    Bytes key(16, 1);
    Bytes iv(16, 2);
    Bytes aad(4, 3);
    Bytes plain(24, 7);
    Gcm gcm;
    Bytes sealed = gcm.seal(key, iv, aad, plain);
    ASSERT_EQ(sealed.size(), 40u);

    LuzoSecretKey k(key.data(), key.size(), "AES");
    gcm.cipher->initWithAuth(2, k, iv.data(), 16, aad.data(), aad.size(), nullptr, 0);
    uint8_t out[64];
    size_t n = gcm.cipher->update(sealed.data(), 1, out, sizeof(out));
    n += gcm.cipher->update(sealed.data() + 1, 15, out + n, sizeof(out) - n);
    EXPECT_EQ(n, 0u);  // all sixteen may still be the tag
    // Now 40 bytes have been seen and at most 40 - 16 = 24 can be released. The filter may hold
    // back more until doFinal, so only the upper bound is checked here.
    n += gcm.cipher->update(sealed.data() + 16, 24, out + n, sizeof(out) - n);
    EXPECT_LE(n, 24u);
    n += gcm.cipher->doFinal(nullptr, 0, out + n, sizeof(out) - n);
    ASSERT_EQ(n, 24u);
    EXPECT_EQ(Bytes(out, out + n), plain);

    gcm.cipher->initWithAuth(2, k, iv.data(), 16, aad.data(), aad.size(), nullptr, 0);
    gcm.cipher->update(sealed.data(), 10, out, sizeof(out));
    try {
        // Ten bytes cannot contain a sixteen-byte tag. This is reported as a wrong state with its
        // own text, not as a failed integrity check.
        gcm.cipher->doFinal(nullptr, 0, out, sizeof(out));
        FAIL();
    } catch (const luzo::_rt::LuzoIllegalStateException& e) {
        EXPECT_EQ(e.getMessage(), "Invalid length of authentication tag data is input.");
    }
}

TEST(LuzoGCM_AESFilterTest, SeparateTagWithAdditionalData) {
    Bytes key(16, 1);
    Bytes iv(16, 2);
    Bytes aad(4, 3);
    Bytes plain(20, 7);
    Gcm gcm;
    Bytes sealed = gcm.seal(key, iv, aad, plain);
    Bytes body(sealed.begin(), sealed.end() - 16);
    Bytes tag(sealed.end() - 16, sealed.end());
    LuzoSecretKey k(key.data(), key.size(), "AES");
    // With the tag given up front, all the input is ciphertext and nothing has to be held back as
    // a possible tag: 20 bytes in, 20 bytes out.
    gcm.cipher->initWithAuth(2, k, iv.data(), 16, aad.data(), aad.size(), tag.data(), tag.size());
    EXPECT_EQ(gcm.finish(body, 6), plain);
    tag[0] ^= 1;
    gcm.cipher->initWithAuth(2, k, iv.data(), 16, aad.data(), aad.size(), tag.data(), tag.size());
    EXPECT_THROW(gcm.finish(body, 6), luzo::_rt::LuzoStdException);
}

TEST(LuzoGCM_AESFilterTest, OutputCapacityAndRefusals) {
    Bytes key(16, 1);
    Bytes iv(16, 2);
    LuzoSecretKey k(key.data(), key.size(), "AES");
    auto cipher = std::unique_ptr<LuzoCipher>(LuzoCipher::createInstance("AES/GCM/NoPadding"));
    EXPECT_THROW(cipher->getOutputSize(1), luzo::_rt::LuzoIllegalStateException);
    // GCM cannot start without an IV, so the form that takes only a key is refused.
    EXPECT_THROW(cipher->init(1, k), luzo::_rt::LuzoUnsupportedOperationException);
    EXPECT_TRUE(cipher->canResync());
    EXPECT_TRUE(cipher->canAuthenticateMessage());

    Bytes plain(100, 5);
    Bytes out(116);
    cipher->initWithIV(1, k, iv.data(), 16);
    // The reported size leaves out the tag: 100 bytes are announced, while the sealing doFinal
    // below needs 116.
    EXPECT_EQ(cipher->getOutputSize(100), 100u);
    try {
        cipher->doFinal(plain.data(), 100, out.data(), 100);
        FAIL();
    } catch (const luzo::_rt::LuzoIllegalStateException& e) {
        EXPECT_EQ(e.getMessage(), "Unexpected maximum retrievable length.");
    }
    cipher->initWithIV(1, k, iv.data(), 16);
    EXPECT_EQ(cipher->doFinal(plain.data(), 100, out.data(), 116), 116u);

    try {
        // The buffer does hold 16 bytes; only the stated length is wrong. Even 12, the usual IV
        // length for GCM, is refused.
        cipher->initWithAuth(1, k, iv.data(), 12, nullptr, 0, nullptr, 0);
        FAIL();
    } catch (const luzo::_rt::LuzoIllegalArgumentException& e) {
        EXPECT_EQ(e.getMessage(), "Invalid IV vector size (not 16 in bytes).");
    }
    for (size_t length : {8u, 20u, 31u}) {
        // Only the length matters here, so the bytes are simply borrowed from the plaintext.
        LuzoSecretKey refused(plain.data(), length, "AES");
        for (int mode : {1, 2}) {
            try {
                cipher->initWithAuth(mode, refused, iv.data(), 16, nullptr, 0, nullptr, 0);
                ADD_FAILURE() << "took a key of " << length;
            } catch (const luzo::security::LuzoInvalidKeyException& e) {
                EXPECT_EQ(e.getMessage(), "CryptoPP::Exception INVALID_ARGUMENT AES: " + std::to_string(length) +
                                              " is not a valid key length");
            }
        }
    }
    try {
        // Key and IV are valid, which leaves the mode as the only reason to refuse.
        cipher->initWithAuth(0, k, iv.data(), 16, nullptr, 0, nullptr, 0);
        FAIL();
    } catch (const luzo::_rt::LuzoIllegalArgumentException& e) {
        EXPECT_EQ(e.getMessage(), "Unknown mode for block cipher.");
    }
    uint8_t got[16];
    EXPECT_THROW(cipher->getIV(got, 15), luzo::crypto::LuzoShortBufferException);
}

TEST(LuzoGCM_AESFilterTest, ResyncWithAuthEqualsAFreshInitialisation) {
    Bytes key(24, 1);
    Bytes iv1(16, 2);
    Bytes iv2(16, 3);
    Bytes aad2(7, 4);
    Bytes plain(33, 5);
    LuzoSecretKey k(key.data(), key.size(), "AES");
    Gcm reused;
    // The first message has no additional data, so the resync has to bring in the new data along
    // with the new IV while the key stays.
    reused.seal(key, iv1, {}, plain);
    reused.cipher->resyncWithAuth(iv2.data(), 16, aad2.data(), aad2.size(), nullptr, 0);
    Bytes again = reused.finish(plain, 9);
    Gcm fresh;
    EXPECT_EQ(again, fresh.seal(key, iv2, aad2, plain));

    // Decrypting side: resync to the next message's IV and data.
    reused.open(key, iv1, {}, Gcm().seal(key, iv1, {}, plain));
    reused.cipher->resyncWithAuth(iv2.data(), 16, aad2.data(), aad2.size(), nullptr, 0);
    EXPECT_EQ(reused.finish(again, 5), plain);
}

// Output that does not fit the caller's buffer waits for the next call; whatever the cut, both
// directions give the reference bytes, and the tag fails just the same after a cut.
TEST(LuzoGCM_AESFilterTest, OutputBeyondTheCallersRoomComesWithTheNextCall) {
    Bytes key(32, 9);
    Bytes iv(16, 4);
    Bytes aad(16, 5);
    Bytes plain(1000);
    for (size_t i = 0; i < plain.size(); ++i) {
        // The pattern repeats only after 256 bytes, so a chunk that is lost, doubled or out of
        // place shows up in the comparison.
        plain[i] = static_cast<uint8_t>(i * 13);
    }
    const Bytes sealed = referenceSeal(key, iv, aad, plain);
    LuzoSecretKey k(key.data(), key.size(), "AES");
    for (const size_t room : {size_t{1}, size_t{15}, size_t{100}, size_t{999}}) {
        for (const int mode : {1, 2}) {
            auto cipher = std::unique_ptr<LuzoCipher>(LuzoCipher::createInstance("AES/GCM/NoPadding"));
            cipher->initWithAuth(mode, k, iv.data(), 16, aad.data(), aad.size(), nullptr, 0);
            const Bytes& in = mode == 1 ? plain : sealed;
            Bytes out(in.size() + 16);
            size_t written = 0;
            // All input at once into a small room, then calls without input drain the rest.
            written += cipher->update(in.data(), in.size(), out.data(), room);
            EXPECT_LE(written, room);
            // Stops up to 64 bytes short of the input length, because the last bytes may rightly
            // be held until doFinal. When opening, 1016 bytes go in but only 1000 come out, so the
            // loop ends once 952 are written.
            while (written + 64 < in.size()) {
                const size_t n = cipher->update(nullptr, 0, out.data() + written, std::min(room, out.size() - written));
                // Without progress the loop would never end, so a call that yields nothing stops
                // the test.
                ASSERT_GT(n, 0u) << room;
                written += n;
            }
            written += cipher->doFinal(nullptr, 0, out.data() + written, out.size() - written);
            out.resize(written);
            EXPECT_EQ(out, mode == 1 ? sealed : plain) << "room " << room << " mode " << mode;
        }
        Bytes forged = sealed;
        forged[500] ^= 1;
        auto cipher = std::unique_ptr<LuzoCipher>(LuzoCipher::createInstance("AES/GCM/NoPadding"));
        cipher->initWithAuth(2, k, iv.data(), 16, aad.data(), aad.size(), nullptr, 0);
        Bytes out(forged.size());
        cipher->update(forged.data(), forged.size(), out.data(), room);
        // The buffer now has room for the whole message, so the exception comes from the tag and
        // not from a lack of space.
        EXPECT_THROW(cipher->doFinal(nullptr, 0, out.data(), out.size()), luzo::_rt::LuzoStdException) << room;
    }
}

// The key schedule is kept only while the key stays: a filter given another key seals as a new
// filter with that key does, in both directions.
TEST(LuzoGCM_AESFilterTest, AnotherKeyOnTheSameFilterIsUsed) {
    Bytes key1(16, 1);
    Bytes key2(16, 1);
    // The keys differ in the last byte alone, so a comparison that did not cover the whole key
    // would wrongly keep the old schedule.
    key2[15] = 2;
    Bytes key3(32, 3);
    Bytes iv(16, 6);
    Bytes plain(77, 8);
    Gcm reused;
    // The third key also changes the length, and the first one returns at the end to show that
    // nothing of the others remains.
    for (const Bytes* key : {&key1, &key2, &key3, &key1}) {
        const Bytes sealed = reused.seal(*key, iv, {}, plain);
        EXPECT_EQ(sealed, referenceSeal(*key, iv, {}, plain));
        EXPECT_EQ(reused.open(*key, iv, {}, sealed), plain);
    }
    const Bytes sealed = reused.seal(key1, iv, {}, plain);
    // The filter last worked with key1. Had it kept that schedule, the message would open and
    // nothing would be thrown.
    EXPECT_THROW(reused.open(key2, iv, {}, sealed), luzo::_rt::LuzoStdException);
}

TEST(LuzoGCM_AESFilterTest, ASecondMessageWithoutNewIvIsRefused) {
    Bytes key(16, 1);
    Bytes iv(16, 2);
    Bytes plain(20, 5);
    Gcm gcm;
    gcm.seal(key, iv, {}, plain);
    // Sealing two messages under one key and IV would repeat the keystream and expose the XOR of
    // the plaintexts, so a finished filter takes no more data until it gets an initialisation or a
    // resync.
    EXPECT_THROW(gcm.finish(plain, 7), luzo::_rt::LuzoStdException);
}

}  // namespace
