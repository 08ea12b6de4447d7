/*
 * Checks the block cipher filters from outside, through ciphers built by name, in three ways:
 * against stored ciphertexts, against stored refusal messages, and against a model built on
 * Crypto++'s StreamTransformationFilter. The tests lean on state that outlives one message: the
 * CBC chain or CTR key stream runs on until a resync or a new init, so a sealing and an opening
 * cipher must see the same messages in the same order. The randomised comparison makes each call
 * on both the filter and the model, and puts both through a new init together whenever a refusal
 * may have left them in the middle of a message.
 */
#include "crypto/filter/impl/luzo_block_cipher_filters.h"

#include <crypto++/aes.h>
#include <crypto++/des.h>
#include <crypto++/filters.h>
#include <crypto++/modes.h>
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "crypto/crypto_exceptions.h"
#include "crypto/filter/luzo_filter_utility.h"
#include "crypto/key/luzo_secret_key.h"
#include "crypto/luzo_cipher.h"
#include "crypto/security/security_exceptions.h"
#include "testing/crypto/test_support_test.h"
#include "foundation/rt/exceptions.h"

namespace {

using kiv_crypto_testing::hex;
using kiv_crypto_testing::makeCipher;
using kiv_crypto_testing::runMessage;
using kiv_crypto_testing::messageOf;
using kiv_crypto_testing::toHex;
using luzo::crypto::LuzoCipher;
using luzo::crypto::_filter::impl::LuzoFilterUtility;
using luzo::crypto::key::LuzoSecretKey;

// Since start is the offset of the first byte in a longer run, consecutive calls join up:
// pattern(5, 0) followed by pattern(16, 5) equals pattern(21, 0). The bytes begin 7, 38, 69 and
// repeat only after 256, because 31 is odd, so a lost or swapped block shows up in a comparison.
std::vector<uint8_t> pattern(size_t length, size_t start) {
    std::vector<uint8_t> bytes(length);
    for (size_t i = 0; i < length; ++i) {
        bytes[i] = static_cast<uint8_t>((start + i) * 31 + 7);
    }
    return bytes;
}

// Known answers made by the filters as they were when they ran on Crypto++'s stream
// transformation filter: several messages on one initialisation (CBC chains on from the last
// block, CTR's key stream goes on, even from the middle of a block), then a resync and one more.
struct ChainCase {
    const char* name;
    const char* key;
    // Empty on ECB, and the test takes that emptiness as its sign that there is no IV and no
    // resync.
    const char* iv1;
    const char* iv2;
    std::vector<size_t> lengths;  // the last message follows the resync (none on ECB)
    // Expected ciphertext in hex, one entry per entry in lengths. If the counts differ, the test
    // fails and prints what the cipher gave instead of comparing.
    std::vector<const char*> sealed;
};

// In the first row the lengths 5, 16, 0, 37 and 21 seal to 16, 32, 16, 48 and 32 bytes, as padding
// adds 1 to 16 bytes and even an empty message fills a block. In the first AES/CTR row the second
// IV ends in fe and the 50 bytes after the resync span four blocks, so the counter wraps to zero
// at the third block and the carry through all 16 bytes is tested.
const ChainCase CHAIN_CASES[] = {
    {"AES/CBC/PKCS5Padding", "000102030405060708090a0b0c0d0e0f", "101112131415161718191a1b1c1d1e1f",
     "202122232425262728292a2b2c2d2e2f", {5, 16, 0, 37, 21},
     {"432790eddee789ceb3c1c3b91f60990c",
      "1bb89756d4ccdc61826d930ca89a36bc75d958b1e53183382d4210c500d9210e",
      "b2cff2f02ef547671d269f002a4b8adc",
      "4d4efdc56c3882ff2a78c61515ed1492685da430d437dc06dda1739d1b9c1df20d154d0a8e8e1d56da120f032bfc60b1",
      "17dbca2528896f34de8ac5fa88612b91d613aafef163eee9199124d889e685c0"}},
    {"AES/CBC/NoPadding", "603deb1015ca71be2b73aef0857d77811f352c073b6108d72d9810a30914dff4",
     "000102030405060708090a0b0c0d0e0f", "f0f1f2f3f4f5f6f7f8f9fafbfcfdfeff", {32, 16, 48, 16},
     {"d49da5cd9c1395681de2bca35af48597f6c29d6479a20230fe59678bd907ecaa",
      "ca51ea4fdef5ef8e01d4f3d16a8ad7e8",
      "f7c6cad503b1e206d0419a4a01396b94cad4d7764ad2ea8971fa82f9f485f6074167df5632c4eef6fbf79eb8478de977",
      "bc16afb76e23df000bd36b9ca4af19f5"}},
    {"AES/ECB/PKCS5Padding", "8e73b0f7da0e6452c810f32b809079e562f8ead2522c6b7b", "", "", {0, 15, 16, 33},
     {"daa0af074bd8083c8a32d4fc563c55cc",
      "7a294863f3ea21254f1e9afb3f5f5abd",
      "4d7d824df7b5338ae7c71e904eb4afc0daa0af074bd8083c8a32d4fc563c55cc",
      "2bfad3903aad154f62070048da91f2bc831765652217ac59ddf130520d0ce323609d8fb592e1e158b1dad730815548d3"}},
    {"AES/ECB/NoPadding", "2b7e151628aed2a6abf7158809cf4f3c", "", "", {16, 48},
     {"b052f4f76243a9d984e03169b8d12b01",
      "d12c2e581fbd1c307102a782729574e68b68698544da923033fcf81fd9e982ac510cca98ad993384016d26043d2aabdd"}},
    {"AES/CTR/NoPadding", "2b7e151628aed2a6abf7158809cf4f3c", "f0f1f2f3f4f5f6f7f8f9fafbfcfdfeff",
     "fffffffffffffffffffffffffffffffe", {5, 20, 11, 0, 33, 50},
     {"ebaa9a171b",
      "c2bd500dcc2b299104183cc13d496814e1e0b3f7",
      "ae5a9b97dada668d2ae63c",
      "",
      "1b0b968f614ad5274cc0f5fc3f6a2caba38309761be43cf75e06225677eb42dc57",
      "b336b4092508e3ca72e3769d9abbf990d88316ae8c1a8adf4359f4bdf99bae8f3f96eb93a46565a8041b88d00fcea07c6543"}},
    {"AES/CTR/NoPadding", "603deb1015ca71be2b73aef0857d77811f352c073b6108d72d9810a30914dff4",
     "00000000000000000000000000000000", "0102030405060708090a0b0c0d0e0f10", {1, 15, 17, 3},
     {"e2",
      "4eb3e5176db736e853719c388a118c",
      "66032b0978e8aecb2fd9819cc5b4f82cf0",
      "947f43"}},
    {"DESede/CBC/PKCS5Padding", "0123456789abcdef23456789abcdef01456789abcdef0123", "0001020304050607",
     "08090a0b0c0d0e0f", {3, 8, 0, 21, 13},
     {"edbd0b3ce03b8bfd",
      "304af11766272b4494452fdf0976a554",
      "6b620cd4dac55d5b",
      "abf3fc54de2ac82c4e99d0cd69c063d6d4b934b257b7c11c",
      "26c4c527e4dc431a14ab82f498478bbd"}},
    {"DESede/ECB/NoPadding", "0123456789abcdef23456789abcdef01456789abcdef0123", "", "", {8, 24},
     {"663aae23612da431",
      "7822b2d6455e04bc17f2744152a707644f09f2e17825de7d"}},
    {"DESede/CTR/NoPadding", "0123456789abcdef23456789abcdef01456789abcdef0123", "fffffffffffffffd",
     "0000000000000001", {3, 7, 12, 9},
     {"99b6c4",
      "0340bf572fee58",
      "9ea16e8357600ab3d4ff53b6",
      "ef6e1682cfe152c626"}},
};

TEST(LuzoBlockCipherFiltersTest, KnownAnswersChainAcrossMessagesAndResync) {
    for (const ChainCase& c : CHAIN_CASES) {
        std::vector<uint8_t> k = hex(c.key);
        LuzoSecretKey key(k.data(), k.size(), "X");
        std::vector<uint8_t> iv1 = hex(c.iv1);
        std::vector<uint8_t> iv2 = hex(c.iv2);
        const bool ecb = iv1.empty();
        // With an IV this is the index of the last message, so the resync comes just before it. On
        // ECB it equals the message count, an index the loop doesn't reach, so resync isn't
        // called.
        const size_t beforeResync = ecb ? c.lengths.size() : c.lengths.size() - 1;
        // The expected bytes are the same for all three values: 1000 is longer than any message
        // here, 7 divides neither the 8-byte nor the 16-byte block, and 1 is the smallest cut. New
        // ciphers are made for each value so that no chain is left over from the run before.
        for (size_t piece : {size_t{1000}, size_t{7}, size_t{1}}) {
            auto enc = makeCipher(c.name);
            auto dec = makeCipher(c.name);
            enc->initWithIV(1, key, iv1.data(), iv1.size());
            dec->initWithIV(2, key, iv1.data(), iv1.size());
            size_t start = 0;
            for (size_t m = 0; m < c.lengths.size(); ++m) {
                if (m == beforeResync) {
                    // Both sides have to move to the new IV at the same message. If only one did,
                    // the opened text would no longer match, although the sealed text could still
                    // be right.
                    enc->resync(iv2.data(), iv2.size());
                    dec->resync(iv2.data(), iv2.size());
                }
                std::vector<uint8_t> plain = pattern(c.lengths[m], start);
                start += c.lengths[m];
                std::vector<uint8_t> sealed = runMessage(*enc, plain, piece);
                if (c.sealed.size() == c.lengths.size()) {
                    EXPECT_EQ(toHex(sealed), c.sealed[m]) << c.name << " message " << m << " piece " << piece;
                } else if (piece == 1000) {
                    // Printed for one piece size only, so a row with missing answers lists each
                    // message once, ready to be compared or copied.
                    ADD_FAILURE() << c.name << " message " << m << ": \"" << toHex(sealed) << "\"";
                }
                // This also moves the opening cipher's chain on to where the sealing cipher now
                // stands, so it can't be skipped for a message without spoiling the ones after it.
                EXPECT_EQ(runMessage(*dec, sealed, piece), plain) << c.name << " message " << m << " piece " << piece;
            }
        }
    }
}

// Callers may see these texts, so they are compared whole. The test goes through wrong key
// lengths, then bad padding, then input that is not whole blocks.
TEST(LuzoBlockCipherFiltersTest, RefusalsKeepTheirMessages) {
    std::vector<uint8_t> k(32, 1);
    std::vector<uint8_t> iv(16, 2);
    struct KeyCase {
        const char* name;
        size_t length;
        const char* message;
    } keys[] = {
        {"AES/CBC/PKCS5Padding", 20, "CryptoPP::Exception INVALID_ARGUMENT AES/CBC: 20 is not a valid key length"},
        {"AES/CTR/NoPadding", 0, "CryptoPP::Exception INVALID_ARGUMENT AES/CTR: 0 is not a valid key length"},
        {"AES/ECB/NoPadding", 31, "CryptoPP::Exception INVALID_ARGUMENT AES: 31 is not a valid key length"},
        {"DESede/CBC/NoPadding", 16, "CryptoPP::Exception INVALID_ARGUMENT DES-EDE3/CBC: 16 is not a valid key length"},
        {"DESede/ECB/PKCS5Padding", 8, "CryptoPP::Exception INVALID_ARGUMENT DES-EDE3: 8 is not a valid key length"},
        {"DESede/CTR/NoPadding", 32, "CryptoPP::Exception INVALID_ARGUMENT DES-EDE3/CTR: 32 is not a valid key length"},
    };
    // The lengths come from one 32-byte buffer, so the zero-length key still has a valid pointer
    // and it is the length alone that is refused.
    for (const KeyCase& c : keys) {
        auto cipher = makeCipher(c.name);
        LuzoSecretKey key(k.data(), c.length, "X");
        try {
            cipher->initWithIV(1, key, iv.data(), cipher->getIVSize());
            ADD_FAILURE() << c.name << " took a key of " << c.length;
        } catch (const luzo::security::LuzoInvalidKeyException& e) {
            EXPECT_EQ(e.getMessage(), c.message);
        }
        // The refused init was the first on this cipher, so it must still count as uninitialised.
        // A filter that marked itself ready before checking the key would return a size here.
        EXPECT_THROW(cipher->getOutputSize(0), luzo::_rt::LuzoIllegalStateException) << c.name;
    }

    const std::string notMultiple = "CryptoPP::Exception INVALID_DATA_FORMAT StreamTransformationFilter: ciphertext length is not a multiple of block size";
    const std::string plainNotMultiple = "CryptoPP::Exception INVALID_DATA_FORMAT StreamTransformationFilter: plaintext length is not a multiple of block size and NO_PADDING is specified";
    const std::string badPad = "CryptoPP::Exception INVALID_DATA_FORMAT StreamTransformationFilter: invalid PKCS #7 block padding found";
    LuzoSecretKey aes(k.data(), 16, "AES");
    LuzoSecretKey tdes(k.data(), 24, "DESede");
    // Plaintext blocks whose last bytes make a good or a bad PKCS #5 padding once sealed without padding.
    struct PadCase {
        const char* name;
        std::vector<uint8_t> lastBlock;
        const char* message;  // null: accepted
        // How many bytes of lastBlock are left once the padding is taken off; it plays no part
        // when message is set.
        size_t kept;
    };
    std::vector<uint8_t> threes(16, 0);
    // Thirteen zeros and then 3, 3, 3: a correct padding of three bytes that leaves 13.
    threes[13] = threes[14] = threes[15] = 3;
    std::vector<uint8_t> brokenThrees = threes;
    // The last byte still claims three bytes of padding but the one before it is 2, so a check of
    // the last byte alone would accept the block.
    brokenThrees[14] = 2;
    // A whole block of padding, which leaves nothing of the block. The broken copy differs only in
    // its first byte, so the check must reach all 16 bytes to refuse it.
    std::vector<uint8_t> sixteens(16, 16);
    std::vector<uint8_t> sixteensBroken = sixteens;
    sixteensBroken[0] = 15;
    std::vector<uint8_t> eights(8, 8);
    // Nine is more than the 8-byte block can hold. The AES rows do the same with 17, and the zero
    // block covers the other end, a padding length of 0.
    std::vector<uint8_t> nines(8, 9);
    std::vector<uint8_t> zero(16, 0);
    PadCase pads[] = {
        {"AES/CBC", threes, nullptr, 13},      {"AES/CBC", brokenThrees, badPad.c_str(), 0},
        {"AES/CBC", sixteens, nullptr, 0},     {"AES/CBC", sixteensBroken, badPad.c_str(), 0},
        {"AES/ECB", zero, badPad.c_str(), 0},  {"AES/ECB", std::vector<uint8_t>(16, 17), badPad.c_str(), 0},
        {"DESede/CBC", eights, nullptr, 0},    {"DESede/ECB", nines, badPad.c_str(), 0},
    };
    for (const PadCase& c : pads) {
        // Searching back from position 0 can match only at the very start, so this is a prefix
        // test: true for "DESede/CBC", false for "AES/CBC", where "ES" follows the A.
        const bool des = std::string(c.name).rfind("DES", 0) == 0;
        const LuzoSecretKey& key = des ? tdes : aes;
        // Sealing without padding lets the test choose the last plaintext block byte for byte; the
        // padded opener then takes that block for padding.
        auto sealer = makeCipher(std::string(c.name) + "/NoPadding");
        auto opener = makeCipher(std::string(c.name) + "/PKCS5Padding");
        // An ordinary block goes in front, so the padding is not in the first block and the opener
        // has data to give back before it. For the threes case the opened size is 16 + 13 = 29.
        std::vector<uint8_t> plain = pattern(sealer->getBlockSize(), 3);
        plain.insert(plain.end(), c.lastBlock.begin(), c.lastBlock.end());
        sealer->initWithIV(1, key, iv.data(), sealer->getIVSize());
        opener->initWithIV(2, key, iv.data(), opener->getIVSize());
        std::vector<uint8_t> sealed = runMessage(*sealer, plain, 1000);
        if (c.message == nullptr) {
            std::vector<uint8_t> opened = runMessage(*opener, sealed, 5);
            EXPECT_EQ(opened.size(), sealer->getBlockSize() + c.kept) << c.name;
            EXPECT_EQ(0, memcmp(opened.data(), plain.data(), opened.size())) << c.name;
        } else {
            // The opener must refuse with this text; if nothing were thrown, messageOf would give
            // "<no exception>" and the comparison would fail.
            EXPECT_EQ(messageOf([&] { runMessage(*opener, sealed, 5); }), c.message) << c.name;
        }
    }

    struct LengthCase {
        const char* name;
        int mode;
        size_t length;
        const std::string* message;
    } lengths[] = {
        {"AES/CBC/NoPadding", 1, 20, &plainNotMultiple},     {"AES/ECB/NoPadding", 1, 1, &plainNotMultiple},
        {"AES/CBC/NoPadding", 2, 20, &notMultiple},          {"AES/ECB/NoPadding", 2, 31, &notMultiple},
        {"AES/CBC/PKCS5Padding", 2, 0, &notMultiple},        {"AES/CBC/PKCS5Padding", 2, 17, &notMultiple},
        {"AES/ECB/PKCS5Padding", 2, 40, &notMultiple},       {"DESede/CBC/PKCS5Padding", 2, 12, &notMultiple},
        {"DESede/ECB/NoPadding", 1, 7, &plainNotMultiple},   {"DESede/CBC/NoPadding", 2, 9, &notMultiple},
    };
    // Without padding, both directions need whole blocks, and the text says whether plaintext or
    // ciphertext was short. With padding only opening can fail this way. Zero bytes are refused
    // there too, since a padded message has at least one block, whereas 17 bytes are one AES block
    // and one byte over.
    for (const LengthCase& c : lengths) {
        auto cipher = makeCipher(c.name);
        const LuzoSecretKey& key = std::string(c.name).rfind("DES", 0) == 0 ? tdes : aes;
        cipher->initWithIV(c.mode, key, iv.data(), cipher->getIVSize());
        EXPECT_EQ(messageOf([&] { runMessage(*cipher, pattern(c.length, 0), 16); }), *c.message)
            << c.name << " " << c.length;
    }
}

// Guards the key schedules that are kept between inits: a changed key must take effect, an earlier
// key must work again, and the two directions must not disturb each other. Every result is held
// against a filter that has had just one key, or against text already known to be right.
TEST(LuzoBlockCipherFiltersTest, AnotherKeyOnAReusedFilterIsUsedAndTheFirstComesBack) {
    std::vector<uint8_t> k1(32, 0x11);
    std::vector<uint8_t> k2(32, 0x22);
    std::vector<uint8_t> iv(16, 0x33);
    std::vector<uint8_t> plain = pattern(45, 0);
    for (const char* name : {"AES/CBC/PKCS5Padding", "AES/CTR/NoPadding", "AES/ECB/PKCS5Padding",
                             "DESede/CBC/PKCS5Padding", "DESede/ECB/PKCS5Padding"}) {
        // Only the triple DES names start with D; they need 24 bytes, and the AES names get the 32
        // of AES-256.
        const size_t keyLength = std::string(name)[0] == 'D' ? 24 : 32;
        LuzoSecretKey first(k1.data(), keyLength, "X");
        LuzoSecretKey second(k2.data(), keyLength, "X");
        // These 16 bytes are also the first 16 of the second key, so a test for "same key" that
        // looked at the shared bytes and not at the length would wrongly keep the old schedule.
        LuzoSecretKey shorter(k2.data(), 16, "X");
        // Makes a filter that has held no other key, the measure for what the reused one should
        // give. The object returned lives to the end of the statement that uses it, long enough
        // for runMessage.
        auto freshOf = [&](const LuzoSecretKey& key, int mode) {
            auto cipher = makeCipher(name);
            cipher->initWithIV(mode, key, iv.data(), cipher->getIVSize());
            return cipher;
        };
        auto reused = makeCipher(name);
        const size_t ivSize = reused->getIVSize();
        reused->initWithIV(1, first, iv.data(), ivSize);
        std::vector<uint8_t> underFirst = runMessage(*reused, plain, 9);
        EXPECT_EQ(underFirst, runMessage(*freshOf(first, 1), plain, 9)) << name;
        reused->initWithIV(1, second, iv.data(), ivSize);
        std::vector<uint8_t> underSecond = runMessage(*reused, plain, 9);
        EXPECT_EQ(underSecond, runMessage(*freshOf(second, 1), plain, 9)) << name;
        // Without this, a filter that ignored the key altogether would pass the two comparisons
        // above.
        EXPECT_NE(underFirst, underSecond) << name;
        // Run right after the second key, whose leading bytes it shares. Triple DES is left out
        // because it refuses 16 bytes.
        if (keyLength == 32) {
            reused->initWithIV(1, shorter, iv.data(), ivSize);
            EXPECT_EQ(runMessage(*reused, plain, 9), runMessage(*freshOf(shorter, 1), plain, 9)) << name;
        }
        reused->initWithIV(1, first, iv.data(), ivSize);
        EXPECT_EQ(runMessage(*reused, plain, 9), underFirst) << name;
        // The other direction keeps its own key: switching back and forth changes neither.
        reused->initWithIV(2, second, iv.data(), ivSize);
        EXPECT_EQ(runMessage(*reused, underSecond, 4), plain) << name;
        reused->initWithIV(1, first, iv.data(), ivSize);
        EXPECT_EQ(runMessage(*reused, plain, 9), underFirst) << name;
        reused->initWithIV(2, first, iv.data(), ivSize);
        EXPECT_EQ(runMessage(*reused, underFirst, 45), plain) << name;
        // A refused key leaves the key the direction had.
        LuzoSecretKey bad(k1.data(), 20, "X");
        // Twenty bytes suit neither cipher. The init after this one uses the key the direction
        // already held, so a refusal that had half replaced the stored key or schedule would show
        // in the text opened next.
        EXPECT_THROW(reused->initWithIV(2, bad, iv.data(), ivSize), luzo::security::LuzoInvalidKeyException);
        reused->initWithIV(2, first, iv.data(), ivSize);
        EXPECT_EQ(runMessage(*reused, underFirst, 16), plain) << name;
    }
}

// The same cipher on Crypto++'s own mode objects behind its stream transformation filter,
// driven the way the filters were driven before they went to OpenSSL: the oracle for how much
// each call gives back, what it gives and what it refuses.
template <class Enc, class Dec, bool ECB>
class Reference {
public:
    explicit Reference(int padding) : padding_(padding) {}

    // Sets key and IV on the mode object of the chosen direction, then wraps that object in a new
    // stream filter, which drops any unread output and any partial block of an earlier message.
    void init(int mode, const std::vector<uint8_t>& key, const std::vector<uint8_t>& iv) {
        CryptoPP::StreamTransformation* object = nullptr;
        if (mode == 1) {
            keyOne(enc_, key, iv);
            object = &enc_;
        } else {
            keyOne(dec_, key, iv);
            object = &dec_;
        }
        encrypting_ = mode == 1;
        // With no attachment given, Crypto++ puts a message queue behind the filter, and output
        // waits there until update or doFinal fetches it. The padding scheme is cast straight from
        // the number, so both sides must use the same values for it.
        stream_ = std::make_unique<CryptoPP::StreamTransformationFilter>(
            *object, nullptr, static_cast<CryptoPP::BlockPaddingSchemeDef::BlockPaddingScheme>(padding_));
        pending_ = 0;
    }
    // Keeps the key and direction and changes only the IV, but still needs a new stream filter, as
    // the old one may hold part of a block. pending_ is left as it was, so outputSize goes on
    // counting bytes from before the resync; the filter is held to the same figures.
    void resync(const std::vector<uint8_t>& iv) {
        CryptoPP::StreamTransformation* object = nullptr;
        if (encrypting_) {
            enc_.Resynchronize(iv.data(), static_cast<int>(iv.size()));
            object = &enc_;
        } else {
            dec_.Resynchronize(iv.data(), static_cast<int>(iv.size()));
            object = &dec_;
        }
        stream_ = std::make_unique<CryptoPP::StreamTransformationFilter>(
            *object, nullptr, static_cast<CryptoPP::BlockPaddingSchemeDef::BlockPaddingScheme>(padding_));
    }
    // Gives back what is ready, up to capacity, and leaves the rest queued for a later call. For
    // example, 40 bytes sealed with AES/CBC make 32 ready; with room for 10, the call returns 10
    // and pending_ becomes 30.
    size_t update(const uint8_t* in, size_t length, uint8_t* out, size_t capacity) {
        translate([&] { stream_->Put(in, length); });
        pending_ += length;
        size_t taken = std::min<size_t>(static_cast<size_t>(stream_->MaxRetrievable()), capacity);
        if (taken > 0) {
            taken = stream_->Get(out, taken);
        }
        pending_ -= taken;
        return taken;
    }
    size_t doFinal(const uint8_t* in, size_t length, uint8_t* out, size_t capacity) {
        // Checked before any input is taken, so after this refusal the message is untouched and
        // the same call can be made again with more room.
        if (outputSize(length) > capacity) {
            throw luzo::crypto::LuzoShortBufferException("reference", __LINE__);
        }
        translate([&] {
            stream_->Put(in, length);
            stream_->MessageEnd();
        });
        const size_t ready = static_cast<size_t>(stream_->MaxRetrievable());
        // Can be reached in CTR, where outputSize counts only the new input. If an update of 20
        // bytes had room for 5, then 15 are still queued; ending with 3 more bytes and room for 3
        // passes the first check, but 18 are ready.
        if (ready > capacity) {
            throw luzo::_rt::LuzoIllegalStateException("reference", __LINE__, "Unexpected maximum retrievable length.");
        }
        size_t taken = ready > 0 ? stream_->Get(out, ready) : 0;
        // The queue keeps messages apart and counts only the current one, so without this step the
        // next message's output would not be seen. The mode object is not given a new IV, which is
        // how chaining runs on into the next message.
        stream_->GetNextMessage();
        pending_ = 0;
        return taken;
    }
    // CTR has a mandatory block size of 1 and returns the length alone. Padded sealing always adds
    // at least one byte, so 16 bytes in AES need (16 / 16 + 1) * 16 = 32 and an empty message
    // needs 16.
    size_t outputSize(size_t length) const {
        const size_t block = enc_.MandatoryBlockSize();
        const size_t total = pending_ + length;
        if (block == 1) {
            return length;
        }
        if (encrypting_ && padding_ == LuzoFilterUtility::PKCS5_PADDING) {
            return (total / block + 1) * block;
        }
        return LuzoFilterUtility::getOutputSize(total, 0, static_cast<unsigned>(block));
    }

private:
    template <class Mode>
    static void keyOne(Mode& mode, const std::vector<uint8_t>& key, const std::vector<uint8_t>& iv) {
        // Chosen at compile time, because ECB has no IV to pass on.
        if constexpr (ECB) {
            (void)iv;
            mode.SetKey(key.data(), key.size());
        } else {
            mode.SetKeyWithIV(key.data(), key.size(), iv.data(), iv.size());
        }
    }
    // Turns a Crypto++ error into the library's own exception, with the text made by
    // LuzoFilterUtility, so that refusals from both sides can be compared as strings.
    static void translate(const std::function<void()>& f) {
        try {
            f();
        } catch (const CryptoPP::Exception& e) {
            throw luzo::_rt::LuzoStdException("reference", __LINE__, LuzoFilterUtility::toExceptionMessage(e));
        }
    }

    Enc enc_;
    Dec dec_;
    int padding_;
    bool encrypting_ = false;
    // Holds a reference to enc_ or dec_, so it is declared after them and therefore destroyed
    // before them.
    std::unique_ptr<CryptoPP::StreamTransformationFilter> stream_;
    // Input bytes taken in minus output bytes handed out in the current message, which covers both
    // partial blocks and output not yet fetched.
    size_t pending_ = 0;
};

// Drives the filter and the reference with the same random calls: cuts, output room (none
// included), messages on one initialisation, resyncs, re-initialisations with the same or another
// key in either direction; every return, every byte and every refusal must agree.
template <class Ref>
void compareWithReference(const char* name, int padding, size_t keyLength, uint32_t seed) {
    // The standard fixes the sequence of mt19937 for a given seed, and pick uses a plain remainder
    // rather than a library distribution, so a failing step number comes up again on the next run.
    std::mt19937 random(seed);
    auto pick = [&](size_t n) { return static_cast<size_t>(random() % n); };
    auto bytes = [&](size_t n) {
        std::vector<uint8_t> v(n);
        for (auto& b : v) b = static_cast<uint8_t>(random());
        return v;
    };
    auto cipher = makeCipher(name);
    Ref reference(padding);
    const size_t ivSize = cipher->getIVSize();
    std::vector<std::vector<uint8_t>> keys = {bytes(keyLength), bytes(keyLength)};
    int mode = 1;
    // Draws direction, key and IV once and gives them to both sides. With only two keys to choose
    // from, about half the draws repeat a key, so kept schedules and changed ones both come up
    // often.
    auto initBoth = [&] {
        mode = pick(2) == 0 ? 1 : 2;
        const std::vector<uint8_t>& key = keys[pick(2)];
        std::vector<uint8_t> iv = bytes(ivSize);
        LuzoSecretKey secret(key.data(), key.size(), "X");
        cipher->initWithIV(mode, secret, iv.data(), ivSize);
        reference.init(mode, key, iv);
    };
    // Has to come before the loop, because each step begins with getOutputSize, which throws on a
    // cipher that has not been initialised.
    initBoth();
    std::vector<uint8_t> got(600);
    std::vector<uint8_t> want(600);
    for (int step = 0; step < 3000; ++step) {
        const size_t action = pick(20);
        // A quarter of the draws give 0 to 2 bytes, so empty and tiny inputs are common; the
        // others give 0 to 69, enough to cross several blocks.
        const size_t length = pick(4) == 0 ? pick(3) : pick(70);
        std::vector<uint8_t> in = bytes(length);
        SCOPED_TRACE(std::string(name) + " step " + std::to_string(step) + " action " + std::to_string(action) +
                     " length " + std::to_string(length));
        // Compared before every action, so a difference in buffered byte counts shows up even when
        // the data returned so far has agreed.
        ASSERT_EQ(cipher->getOutputSize(length), reference.outputSize(length));
        // Of 20 actions, 0 to 11 are updates, 12 to 16 end the message, 17 and 18 resync and 19
        // starts over. ECB has no resync, so there 17 and 18 start over too.
        if (action < 12) {
            // A third of the updates get room for only 0 to 19 bytes, which forces output to be
            // held back and given out by later calls.
            const size_t capacity = pick(3) == 0 ? pick(20) : 600;
            const size_t a = cipher->update(in.data(), length, got.data(), capacity);
            const size_t b = reference.update(in.data(), length, want.data(), capacity);
            ASSERT_EQ(a, b);
            ASSERT_EQ(0, memcmp(got.data(), want.data(), a));
        } else if (action < 17) {
            const size_t needed = reference.outputSize(length);
            // About one call in six is a byte short and must be refused; the others get the exact
            // size or up to two bytes more.
            const size_t capacity = pick(6) == 0 && needed > 0 ? needed - 1 : needed + pick(3);
            std::string failure = "<no exception>";
            size_t a = 0;
            size_t b = 0;
            try {
                b = reference.doFinal(in.data(), length, want.data(), capacity);
            } catch (const luzo::_rt::LuzoException& e) {
                failure = e.getMessage();
            }
            const std::string refused = messageOf([&] { a = cipher->doFinal(in.data(), length, got.data(), capacity); });
            if (failure == "<no exception>") {
                ASSERT_EQ(refused, "<no exception>");
                ASSERT_EQ(a, b);
                ASSERT_EQ(0, memcmp(got.data(), want.data(), a));
            } else {
                ASSERT_EQ(refused, failure);
                // Below the needed size, both sides refused before taking input and can carry on
                // with the same message. With enough room, the failure came while finishing it, so
                // neither state can be relied on.
                if (capacity >= needed) {
                    // After a refused end both start afresh.
                    initBoth();
                }
            }
        } else if (action < 19 && ivSize != 0) {
            std::vector<uint8_t> iv = bytes(ivSize);
            cipher->resync(iv.data(), ivSize);
            reference.resync(iv);
        } else {
            initBoth();
        }
    }
}

TEST(LuzoBlockCipherFiltersTest, EveryCallAgreesWithCryptoPlusPlusStreamFilter) {
    using namespace CryptoPP;
    // The CTR references use the Encryption type for both directions, since CTR opens by XORing
    // the same key stream that sealed.
    constexpr int NONE = LuzoFilterUtility::NO_PADDING;
    constexpr int PKCS5 = LuzoFilterUtility::PKCS5_PADDING;
    using AesEcb = Reference<ECB_Mode<AES>::Encryption, ECB_Mode<AES>::Decryption, true>;
    using AesCbc = Reference<CBC_Mode<AES>::Encryption, CBC_Mode<AES>::Decryption, false>;
    using AesCtr = Reference<CTR_Mode<AES>::Encryption, CTR_Mode<AES>::Encryption, false>;
    using TdesEcb = Reference<ECB_Mode<DES_EDE3>::Encryption, ECB_Mode<DES_EDE3>::Decryption, true>;
    using TdesCbc = Reference<CBC_Mode<DES_EDE3>::Encryption, CBC_Mode<DES_EDE3>::Decryption, false>;
    using TdesCtr = Reference<CTR_Mode<DES_EDE3>::Encryption, CTR_Mode<DES_EDE3>::Encryption, false>;
    // The last two arguments are the key length in bytes and the random seed. The seeds all
    // differ, so each run makes its own sequence of calls.
    compareWithReference<AesEcb>("AES/ECB/NoPadding", NONE, 16, 1);
    compareWithReference<AesEcb>("AES/ECB/PKCS5Padding", PKCS5, 24, 2);
    compareWithReference<AesCbc>("AES/CBC/NoPadding", NONE, 32, 3);
    compareWithReference<AesCbc>("AES/CBC/PKCS5Padding", PKCS5, 16, 4);
    compareWithReference<AesCbc>("AES/CBC/PKCS5Padding", PKCS5, 32, 5);
    compareWithReference<AesCtr>("AES/CTR/NoPadding", NONE, 16, 6);
    compareWithReference<AesCtr>("AES/CTR/NoPadding", NONE, 32, 7);
    compareWithReference<TdesEcb>("DESede/ECB/PKCS5Padding", PKCS5, 24, 8);
    compareWithReference<TdesCbc>("DESede/CBC/NoPadding", NONE, 24, 9);
    compareWithReference<TdesCbc>("DESede/CBC/PKCS5Padding", PKCS5, 24, 10);
    compareWithReference<TdesCtr>("DESede/CTR/NoPadding", NONE, 24, 11);
}

}  // namespace
