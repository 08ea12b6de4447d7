/*
 * Checks the MAC class against published HMAC values and, for VMAC, against its own results on
 * fresh objects. Most HMAC checks run twice, with the digests driven by the class itself and with
 * the library's HMAC, so that both ways must agree. macOf() runs the usual order of calls: init,
 * getMacLength, doFinal. The remaining tests cover names and lengths, refused calls and the state
 * that a reused object carries from one message or nonce to the next.
 */
#include "crypto/luzo_mac.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "crypto/crypto_exceptions.h"
#include "crypto/key/luzo_secret_key.h"
#include "crypto/security/security_exceptions.h"
#include "testing/crypto/test_support_test.h"
#include "foundation/rt/exceptions.h"

namespace {

using kiv_crypto_testing::hex;
using kiv_crypto_testing::toHex;
using luzo::crypto::LuzoMac;
using luzo::crypto::key::LuzoSecretKey;

std::vector<uint8_t> bytesOf(const std::string& text) { return std::vector<uint8_t>(text.begin(), text.end()); }

// Keys the given object afresh on each call, so one object can serve several keys in a row. The
// buffer is sized from getMacLength(), and only the length that doFinal() returns is turned into
// hex.
std::string macOf(LuzoMac& mac, const std::vector<uint8_t>& key, const std::vector<uint8_t>& data) {
    LuzoSecretKey secret(key.data(), key.size(), "HMAC");
    mac.init(secret, nullptr, 0);
    std::vector<uint8_t> out(mac.getMacLength());
    size_t n = mac.doFinal(data.data(), data.size(), out.data(), out.size());
    return toHex(out.data(), n);
}

struct HmacVector {
    const char* name;
    std::vector<uint8_t> key;
    std::string data;
    const char* mac;
};

std::vector<HmacVector> hmacVectors() {
    // The key lengths choose the path through the key preparation. Keys of 4, 16 and 20 bytes are
    // padded with zeros; 80 bytes exceed the 64-byte block of MD5 and SHA-1, and 131 bytes exceed
    // even the 128-byte block of SHA-384 and SHA-512, so those keys are hashed first.
    std::vector<uint8_t> k20(20, 0x0b), k16(16, 0x0b), k80(80, 0xaa), k131(131, 0xaa);
    std::vector<uint8_t> jefe = bytesOf("Jefe");
    const std::string hi = "Hi There";
    const std::string what = "what do ya want for nothing?";
    const std::string large = "Test Using Larger Than Block-Size Key - Hash Key First";
    // Here the message is longer than one block too, so the inner digest has to process several
    // blocks after the padded key.
    const std::string largeBoth =
        "This is a test using a larger than block-size key and a larger than block-size data. The key needs to be "
        "hashed before being used by the HMAC algorithm.";
    return {
        // RFC 2202
        {"HmacMD5", k16, hi, "9294727a3638bb1c13f48ef8158bfc9d"},
        {"HmacMD5", jefe, what, "750c783e6ab0b503eaa86e310a5db738"},
        {"HmacMD5", k80, large, "6b1ab7fe4bd7bf8f0b62e6ce61b9d0cd"},
        {"HmacSHA1", k20, hi, "b617318655057264e28bc0b6fb378c8ef146be00"},
        {"HmacSHA1", jefe, what, "effcdf6ae5eb2fa2d27416d5f184df9c259a7c79"},
        {"HmacSHA1", k80, large, "aa4ae5e15272d00e95705637ce8a3b55ed402112"},
        // RFC 4231
        {"HmacSHA224", k20, hi, "896fb1128abbdf196832107cd49df33f47b4b1169912ba4f53684b22"},
        {"HmacSHA224", k131, large, "95e9a0db962095adaebe9b2d6f0dbce2d499f112f2d2b7273fa6870e"},
        {"HmacSHA256", k20, hi, "b0344c61d8db38535ca8afceaf0bf12b881dc200c9833da726e9376c2e32cff7"},
        {"HmacSHA256", jefe, what, "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843"},
        {"HmacSHA256", k131, large, "60e431591ee0b67f0d8a26aacbf5b77f8e0bc6213728c5140546040f0ee37f54"},
        {"HmacSHA256", k131, largeBoth, "9b09ffa71b942fcb27635fbcd5b0e944bfdc63644f0713938a7f51535c3a35e2"},
        {"HmacSHA384", jefe, what,
         "af45d2e376484031617f78d2b58a6b1b9c7ef464f5a01b47e42ec3736322445e8e2240ca5e69e2c78b3239ecfab21649"},
        {"HmacSHA384", k131, large,
         "4ece084485813e9088d2c63a041bc5b44f9ef1012a2b588f3cd11f05033ac4c60c2ef6ab4030fe8296248df163f44952"},
        {"HmacSHA512", k20, hi,
         "87aa7cdea5ef619d4ff0b4241a1d6cb02379f4e2ce4ec2787ad0b30545e17cdedaa833b7d6b8a702038b274eaea3f4e4be9d914eeb"
         "61f1702e696c203a126854"},
        {"HmacSHA512", jefe, what,
         "164b7a7bfcf819e2e395fbe73b56e0a387bd64222e831fd610270cd7ea2505549758bf75c05a994a6d034f65f8f0e6fdcaeab1a34d"
         "4a6b4b636e070a38bce737"},
        {"HmacSHA512", k131, large,
         "80b24263c7c1a3ebb71493c1dd7be8b49b46d1f41b4aeec1121b013783f8f3526b56d037e05f2598bd0fd2215d6a1e5295e64f73f6"
         "3f0aec8b915a985d786598"},
    };
}

TEST(LuzoMacTest, HmacGivesThePublishedValuesOwnAndLibrary) {
    for (bool library : {false, true}) {
        for (const HmacVector& v : hmacVectors()) {
            // The trace names the implementation, the start of the message and the key length,
            // because several vectors share an algorithm name.
            SCOPED_TRACE(std::string(v.name) + (library ? " library " : " own ") + v.data.substr(0, 12) + " key " +
                         std::to_string(v.key.size()));
            std::unique_ptr<LuzoMac> mac(LuzoMac::createInstance(v.name, library));
            EXPECT_EQ(v.mac, macOf(*mac, v.key, bytesOf(v.data)));
        }
    }
}

// Lengths are read from objects that were never keyed, so getMacLength() must not depend on
// init().
TEST(LuzoMacTest, MacLengthsInNameOrder) {
    const std::vector<std::pair<std::string, size_t>> lengths = {
        {LuzoMac::HmacMD5, 16},    {LuzoMac::HmacSHA1, 20},   {LuzoMac::HmacSHA224, 28}, {LuzoMac::HmacSHA256, 32},
        {LuzoMac::HmacSHA384, 48}, {LuzoMac::HmacSHA512, 64}, {LuzoMac::VmacAES, 16},    {LuzoMac::VmacAES64, 8},
    };
    for (const auto& [name, length] : lengths) {
        std::unique_ptr<LuzoMac> mac(LuzoMac::createInstance(name, false));
        EXPECT_EQ(length, mac->getMacLength()) << name;
        EXPECT_TRUE(LuzoMac::isSupported(name));
        EXPECT_EQ(LuzoMac::isVmac(name), name.rfind("Vmac", 0) == 0) << name;
        // Each supported name belongs to exactly one of the two families.
        EXPECT_NE(LuzoMac::isHmac(name), LuzoMac::isVmac(name)) << name;
    }
}

// The object keeps the name as it was passed, while the digest behind it is chosen without regard
// to case; the expected value is the same as for "HmacSHA256" in the table.
TEST(LuzoMacTest, NamesIgnoreCaseAndKeepTheGivenSpelling) {
    std::unique_ptr<LuzoMac> mac(LuzoMac::createInstance("hmacsha256", false));
    EXPECT_EQ("hmacsha256", mac->getAlgorithm());
    EXPECT_EQ("5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843",
              macOf(*mac, bytesOf("Jefe"), bytesOf("what do ya want for nothing?")));
    // A well-formed name outside the supported list is refused before any object is made.
    EXPECT_THROW(LuzoMac::createInstance("HmacSHA3-256", false), luzo::_rt::LuzoIllegalArgumentException);
    EXPECT_THROW(LuzoMac::createInstance("", true), luzo::_rt::LuzoIllegalArgumentException);
}

// The way a message is cut up must not change its MAC. The 28 bytes are fed as 4, 0, 10 and a last
// 14 in doFinal(), and the result must equal the one from a single call.
TEST(LuzoMacTest, PiecesResetAndRekeying) {
    for (bool library : {false, true}) {
        SCOPED_TRACE(library);
        std::unique_ptr<LuzoMac> mac(LuzoMac::createInstance(LuzoMac::HmacSHA256, library));
        const std::vector<uint8_t> data = bytesOf("what do ya want for nothing?");
        const std::string whole = macOf(*mac, bytesOf("Jefe"), data);

        // reset() keeps the key, so the pieces below run under "Jefe" without another init().
        mac->reset();
        mac->update(data.data(), 4);
        // An empty piece with a null pointer is accepted and leaves the message as it was.
        mac->update(nullptr, 0);
        mac->update(data.data() + 4, 10);
        std::vector<uint8_t> out(32);
        ASSERT_EQ(32u, mac->doFinal(data.data() + 14, data.size() - 14, out.data(), out.size()));
        EXPECT_EQ(whole, toHex(out));

        // A message right after doFinal, without reset, is a new message under the same key.
        ASSERT_EQ(32u, mac->doFinal(data.data(), data.size(), out.data(), out.size()));
        EXPECT_EQ(whole, toHex(out));

        // A new key on the same object must replace both pads; had the old ones survived, this
        // would still equal the first value.
        EXPECT_NE(whole, macOf(*mac, bytesOf("Jeff"), data));
        // With an empty key and an empty message, the padded key is a whole block of zeros before
        // the two pad constants are applied.
        EXPECT_EQ("b613679a0814d9ec772f95d778c35fc5ff1697c493715653c6c712144292c5ad", macOf(*mac, {}, {}));
    }
}

// Both implementations must refuse the same misuse. The first four refusals raise the same
// exception types for each; only a short output buffer is reported differently.
TEST(LuzoMacTest, Refusals) {
    std::unique_ptr<LuzoMac> own(LuzoMac::createInstance(LuzoMac::HmacSHA1, false));
    std::unique_ptr<LuzoMac> library(LuzoMac::createInstance(LuzoMac::HmacSHA1, true));
    uint8_t out[64];
    for (LuzoMac* mac : {own.get(), library.get()}) {
        // The keyed state is checked before the implementation is chosen, which is why the two
        // objects behave alike here.
        EXPECT_THROW(mac->update("a", 1), luzo::_rt::LuzoIllegalStateException);
        EXPECT_THROW(mac->doFinal("a", 1, out, sizeof out), luzo::_rt::LuzoIllegalStateException);
        luzo::security::key::LuzoPrivateKey privateKey("k", 1, "PKCS#8", "RSA");
        // A key of the wrong class must be refused by init(), whichever implementation receives
        // it.
        EXPECT_THROW(mac->init(privateKey, nullptr, 0), luzo::security::LuzoInvalidKeyException);
        LuzoSecretKey key("key", 3, "HMAC");
        mac->init(key, nullptr, 0);
        // The null output is noticed before the last bytes are fed, so this call adds no "a" to
        // the message.
        EXPECT_THROW(mac->doFinal("a", 1, nullptr, 20), luzo::_rt::LuzoNullPointerException);
    }
    // An HmacSHA1 value takes 20 bytes, so 19 is the largest size that must still fail.
    EXPECT_THROW(own->doFinal("a", 1, out, 19), luzo::crypto::LuzoShortBufferException);
    try {
        library->doFinal("a", 1, out, 19);
        FAIL() << "no exception";
    } catch (const luzo::security::LuzoDigestException& e) {
        EXPECT_EQ("Insufficient buffer to save digest value.", e.getMessage());
    }
    // After a refused output the message can still be finished.
    EXPECT_EQ(20u, own->doFinal(nullptr, 0, out, 20));
}

// The same key, message and nonce must give the same tag, and another nonce a different one. Both
// tag lengths are tried, the second under a lower-case name.
TEST(LuzoMacTest, VmacTagsDependOnTheNonce) {
    const std::vector<uint8_t> key = hex("000102030405060708090a0b0c0d0e0f");
    LuzoSecretKey secret(key.data(), key.size(), "AES");
    std::vector<uint8_t> nonce = hex("00112233445566778899aabbccddeeff");
    const std::string message = "abcabcabcabcabcabcabcabcabcabcabcabc";
    for (const auto& [name, length] : std::vector<std::pair<std::string, size_t>>{{"VmacAES", 16}, {"vmacaes64", 8}}) {
        SCOPED_TRACE(name);
        std::unique_ptr<LuzoMac> mac(LuzoMac::createInstance(name, false));
        auto tag = [&](const std::vector<uint8_t>& n) {
            mac->init(secret, n.data(), n.size());
            // The buffer is larger than either tag on purpose; the returned length, 16 or 8, tells
            // how much of it is the tag.
            std::vector<uint8_t> out(32);
            size_t got = mac->doFinal(message.data(), message.size(), out.data(), out.size());
            out.resize(got);
            return out;
        };
        std::vector<uint8_t> first = tag(nonce);
        EXPECT_EQ(length, first.size());
        EXPECT_EQ(first, tag(nonce));
        std::vector<uint8_t> other = nonce;
        // Changes the last nonce byte from 0xff to 0xfd and leaves the other 15 as they were.
        other[15] ^= 0x02;
        EXPECT_NE(first, tag(other));

        // One byte short: 15 for the 128-bit tag and 7 for the 64-bit one.
        std::vector<uint8_t> shortOut(length - 1);
        mac->init(secret, nonce.data(), nonce.size());
        EXPECT_THROW(mac->doFinal("x", 1, shortOut.data(), shortOut.size()), luzo::security::LuzoDigestException);
        // Without a nonce the library refuses to key a VMAC.
        EXPECT_THROW(mac->init(secret, nullptr, 0), luzo::_rt::LuzoStdException);
    }
}

// Expected values come from a new object for each key and nonce, so anything that a reused object
// keeps from earlier messages shows up as a difference.
TEST(LuzoMacTest, VmacOnAReusedObjectMatchesAFreshOneForEveryNonce) {
    const std::vector<uint8_t> key = hex("000102030405060708090a0b0c0d0e0f");
    const std::vector<uint8_t> otherKey = hex("0f0e0d0c0b0a09080706050403020100");
    std::vector<uint8_t> first = hex("00112233445566778899aabbccddeeff");
    std::vector<uint8_t> lastBit = first;
    lastBit[15] ^= 0x01;
    std::vector<uint8_t> secondBit = first;
    secondBit[15] ^= 0x02;
    std::vector<uint8_t> second = first;
    // This nonce differs near its front, 0x33 becoming 0x73 in the fourth byte, whereas the two
    // above differ only in the lowest bits of the last byte.
    second[3] ^= 0x40;
    const std::string message = "abcabcabcabcabcabcabcabcabcabcabcabcabcabc";
    for (const char* name : {"VmacAES", "VmacAES64"}) {
        SCOPED_TRACE(name);
        auto tagOf = [&](LuzoMac& mac, const std::vector<uint8_t>& k, const std::vector<uint8_t>& nonce) {
            LuzoSecretKey secret(k.data(), k.size(), "AES");
            mac.init(secret, nonce.data(), nonce.size());
            std::vector<uint8_t> out(mac.getMacLength());
            mac.doFinal(message.data(), message.size(), out.data(), out.size());
            return toHex(out);
        };
        auto fresh = [&](const std::vector<uint8_t>& k, const std::vector<uint8_t>& nonce) {
            std::unique_ptr<LuzoMac> mac(LuzoMac::createInstance(name, false));
            return tagOf(*mac, k, nonce);
        };
        std::unique_ptr<LuzoMac> reused(LuzoMac::createInstance(name, false));
        // The 64-bit tag shares a pad between nonces that differ only in the last bit; the
        // library's resynchronisation alone gets the next one wrong, so each nonce keys afresh.
        for (std::vector<uint8_t>* nonce : {&first, &lastBit, &secondBit, &second, &first, &first, &lastBit}) {
            EXPECT_EQ(tagOf(*reused, key, *nonce), fresh(key, *nonce));
        }
        // Changes the key while the nonce stays the same, then goes back to the first key, so a
        // result remembered by nonce alone would fail.
        EXPECT_EQ(tagOf(*reused, otherKey, second), fresh(otherKey, second));
        EXPECT_EQ(tagOf(*reused, key, second), fresh(key, second));
        // A message left unfinished does not reach into the next one.
        LuzoSecretKey secret(key.data(), key.size(), "AES");
        reused->init(secret, first.data(), first.size());
        // These nine bytes are never finished; the init() inside tagOf() has to discard them.
        reused->update("left over", 9);
        EXPECT_EQ(tagOf(*reused, key, lastBit), fresh(key, lastBit));
    }
}

// Calls the factory directly, because createInstance() checks the name first and raises a
// different exception.
TEST(LuzoMacTest, MakeMacRefusesUnknownNames) {
    try {
        // The delete frees the object should the call return one instead of raising.
        delete luzo::security::_hash::LuzoHashTransformationFactory::makeMac("HmacRIPEMD160");
        FAIL() << "no exception";
    } catch (const luzo::security::LuzoNoSuchAlgorithmException& e) {
        EXPECT_EQ("No MAC function for the given name as algorithm was not found.", e.getMessage());
    }
    // The factory ignores case as well, and gives the digest length before a key is set.
    std::unique_ptr<luzo::security::_hash::LuzoAuthenticationMessageCode> mac(
        luzo::security::_hash::LuzoHashTransformationFactory::makeMac("HMACSHA384"));
    EXPECT_EQ(48u, mac->getDigestLength());
    // This object has no LuzoMac around it, so the refusal of an unkeyed update comes from the
    // library MAC itself.
    EXPECT_THROW(mac->update("a", 1), luzo::_rt::LuzoIllegalStateException);
}

TEST(LuzoMacTest, IsEqualComparesLengthsAndBytes) {
    EXPECT_TRUE(LuzoMac::isEqual("", 0, "", 0));
    EXPECT_TRUE(LuzoMac::isEqual("abc", 3, "abc", 3));
    // The shorter input is a prefix of the longer one, so only the length tells them apart.
    EXPECT_FALSE(LuzoMac::isEqual("abc", 3, "abcd", 4));
    EXPECT_FALSE(LuzoMac::isEqual("abd", 3, "abc", 3));
}

}  // namespace
