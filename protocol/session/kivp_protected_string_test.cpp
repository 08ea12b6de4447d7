/*
 * Exercises the protected string through its public calls: layout, round trips, key handling,
 * altered and malformed forms, and size limits. The helpers protect and unprotect use separate
 * objects, so a round trip depends on nothing but the key and the serialised bytes. The tests
 * locate fields by the layout of an 8-byte header, the encrypted part, 32 bytes of nonce and 32
 * bytes of digest.
 */
#include "protocol/session/kivp_protected_string.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "protocol/messages/kivp_exception.h"

namespace {

using _kiv::proto::KivpException;
using _kiv::proto::KivpProtectedString;
using _kiv::proto::KivpString;

// Byte i is first + 7 * i modulo 256, giving 1, 8, 15 and so on, so neighbouring bytes differ and
// a shifted or partly copied key would show.
std::vector<uint8_t> keyOf(size_t length, uint8_t first = 1) {
    std::vector<uint8_t> key(length);
    for (size_t i = 0; i < length; ++i) {
        key[i] = static_cast<uint8_t>(first + i * 7);
    }
    return key;
}

// Follows the two-step use of getProetctedBytes: a null buffer to learn the size, then a buffer of
// exactly that size, which must be filled completely.
std::vector<uint8_t> protect(const std::vector<uint8_t>& key, const std::string& text) {
    std::unique_ptr<KivpProtectedString> p(KivpProtectedString::createInstance(key.data(), key.size()));
    p->setString(KivpString(static_cast<uint16_t>(text.size()), text.data()));
    uint16_t needed = 0;
    try {
        p->getProetctedBytes(nullptr, 0);
    } catch (const luzo::_rt::LuzoInsufficientBufferException& e) {
        needed = static_cast<uint16_t>(e.getRequired());
    }
    std::vector<uint8_t> form(needed);
    EXPECT_EQ(p->getProetctedBytes(form.data(), needed), needed);
    return form;
}

std::string unprotect(const std::vector<uint8_t>& key, const std::vector<uint8_t>& form) {
    std::unique_ptr<KivpProtectedString> p(
        KivpProtectedString::createInstance(key.data(), key.size(), form.data(), form.size()));
    std::unique_ptr<KivpString> clear(p->createString());
    return std::string(reinterpret_cast<const char*>(clear->getBytesPtr()), clear->getLength());
}

uint16_t be16(const std::vector<uint8_t>& form, size_t at) {
    return static_cast<uint16_t>((form[at] << 8) | form[at + 1]);
}

TEST(KivpProtectedStringTest, FormLayoutAndRoundTrips) {
    const std::vector<uint8_t> key = keyOf(32);
    struct Case {
        std::string text;
        size_t encrypted;
        size_t total;
    };
    // Encrypted size is a 16-byte vector plus the text padded to the next full block; the total
    // adds 72. With 15 bytes that is 16 + 16 = 32 and 104, while 16 bytes need an extra padding
    // block: 16 + 32 = 48 and 120.
    const Case cases[] = {
        {"", 32, 104}, {std::string(16, 'u'), 48, 120}, {"alice", 32, 104}, {std::string(15, 'v'), 32, 104}};
    for (const Case& c : cases) {
        const std::vector<uint8_t> form = protect(key, c.text);
        ASSERT_EQ(form.size(), c.total) << c.text.size();
        EXPECT_EQ(form[0], 1);
        EXPECT_EQ(form[1], 1);
        EXPECT_EQ(be16(form, 2), 32);
        EXPECT_EQ(be16(form, 4), 0);
        EXPECT_EQ(be16(form, 6), c.encrypted);
        EXPECT_EQ(unprotect(key, form), c.text);
    }
    // A fresh vector and nonce each time.
    const std::vector<uint8_t> a = protect(key, "alice");
    const std::vector<uint8_t> b = protect(key, "alice");
    EXPECT_NE(a, b);
    EXPECT_EQ(unprotect(key, a), "alice");
    EXPECT_EQ(unprotect(key, b), "alice");
}

TEST(KivpProtectedStringTest, OnlyTheFirst32KeyBytesCount) {
    const std::vector<uint8_t> longKey = keyOf(64);
    const std::vector<uint8_t> form = protect(longKey, "bob");
    const std::vector<uint8_t> first32(longKey.begin(), longKey.begin() + 32);
    EXPECT_EQ(unprotect(first32, form), "bob");
    std::vector<uint8_t> otherTail = longKey;
    // Index 40 lies behind the 32 bytes in use, so changing it must not matter.
    otherTail[40] ^= 0xFF;
    EXPECT_EQ(unprotect(otherTail, form), "bob");

    const std::vector<uint8_t> shortKey = keyOf(31);
    EXPECT_THROW(KivpProtectedString::createInstance(shortKey.data(), shortKey.size()),
                 luzo::_rt::LuzoIllegalArgumentException);
    EXPECT_THROW(KivpProtectedString::createInstance(nullptr, 32), luzo::_rt::LuzoNullPointerException);
}

// Decrypts the form into a buffer the test can look at afterwards.
void expectRefusedLeavingZeros(const std::vector<uint8_t>& key, const std::vector<uint8_t>& form) {
    std::unique_ptr<KivpProtectedString> p(
        KivpProtectedString::createInstance(key.data(), key.size(), form.data(), form.size()));
    // The fill of 0xEE makes the final comparison meaningful: zeros can only come from the code
    // under test. The size is the encrypted length, the smallest that decrypt accepts.
    std::vector<uint8_t> buffer(be16(form, 6), 0xEE);
    try {
        p->decrypt(buffer.data(), buffer.size());
        ADD_FAILURE() << "an altered form was accepted";
    } catch (const KivpException& e) {
        // A digest mismatch, or the padding check of the cipher (reason 0, cipher failure as cause).
        EXPECT_TRUE(e.getReason() == 0xA004 || (e.getReason() == 0 && e.hasCause())) << e.what();
    }
    EXPECT_EQ(buffer, std::vector<uint8_t>(buffer.size(), 0));
}

TEST(KivpProtectedStringTest, AlteredFormsFailAndLeaveNoClearText) {
    const std::vector<uint8_t> key = keyOf(32);
    // 40 bytes are padded to 48, which with the vector gives an encrypted part of 64 and a form of
    // 136 bytes. The positions below are then 8, 24, 71, 72, 103 and 135.
    const std::vector<uint8_t> form = protect(key, std::string(40, 'c'));
    const size_t encrypted = be16(form, 6);
    // Vector, first and last cipher block, nonce, digest.
    const size_t positions[] = {8, 8 + 16, 8 + encrypted - 1, 8 + encrypted, 8 + encrypted + 31, form.size() - 1};
    for (const size_t at : positions) {
        std::vector<uint8_t> altered = form;
        // One flipped bit is enough. In the vector, nonce or digest it leaves the padding valid,
        // so only the digest check can refuse it; in the last cipher block the padding check
        // usually fails first.
        altered[at] ^= 0x01;
        expectRefusedLeavingZeros(key, altered);
    }
    std::vector<uint8_t> otherKey = key;
    // An intact form under a key that differs in one bit must be refused in the same way.
    otherKey[0] ^= 0x80;
    expectRefusedLeavingZeros(otherKey, form);
}

TEST(KivpProtectedStringTest, MalformedFormsAreRefused) {
    const std::vector<uint8_t> key = keyOf(32);
    const std::vector<uint8_t> form = protect(key, "x");
    std::vector<std::vector<uint8_t>> bad;
    // One byte short of the header. The entries after it change the cipher id, then the digest id.
    bad.emplace_back(form.begin(), form.begin() + 7);
    bad.push_back(form);
    bad.back()[0] = 2;
    bad.push_back(form);
    bad.back()[1] = 0;
    bad.emplace_back(form.begin(), form.begin() + 8 + 31);       // encrypted part cut
    bad.emplace_back(form.begin(), form.begin() + 8 + 32 + 31);  // nonce cut
    bad.emplace_back(form.begin(), form.end() - 1);              // digest cut
    bad.push_back(form);
    // The encrypted length 0x0020 becomes 0xFF20, or 65312, while just 96 bytes follow the header.
    bad.back()[6] = 0xFF;  // encrypted length past the end
    for (const std::vector<uint8_t>& b : bad) {
        EXPECT_THROW(KivpProtectedString::createInstance(key.data(), key.size(), b.data(), b.size()),
                     luzo::_rt::LuzoIllegalArgumentException)
            << b.size();
    }
    // Bytes after the digest are ignored.
    std::vector<uint8_t> longer = form;
    longer.push_back(0x55);
    EXPECT_EQ(unprotect(key, longer), "x");
}

TEST(KivpProtectedStringTest, TextsAbove65503BytesAreRefused) {
    const std::vector<uint8_t> key = keyOf(32);
    std::unique_ptr<KivpProtectedString> p(KivpProtectedString::createInstance(key.data(), key.size()));
    // 65504 + 32 is 65536, one more than a 16-bit size can hold.
    const std::string tooLong(65504, 't');
    EXPECT_THROW(p->setString(KivpString(static_cast<uint16_t>(tooLong.size()), tooLong.data())),
                 luzo::_rt::LuzoIllegalArgumentException);
    // Nothing was protected.
    EXPECT_THROW(p->getProetctedBytes(nullptr, 0), luzo::_rt::LuzoIllegalStateException);

    // The longest text still encrypts and decrypts; its form is longer than a 16-bit length can tell.
    const std::string longest(65503, 'l');
    p->setString(KivpString(static_cast<uint16_t>(longest.size()), longest.data()));
    // 65503 bytes are padded to 65504; with the vector and the other 72 bytes the form would take
    // 65592, above 65535. Decryption does not go through the form and still works.
    EXPECT_THROW(p->getProetctedBytes(nullptr, 0), luzo::_rt::LuzoIllegalStateException);
    std::unique_ptr<KivpString> clear(p->createString());
    ASSERT_EQ(clear->getLength(), longest.size());
    EXPECT_EQ(std::memcmp(clear->getBytesPtr(), longest.data(), longest.size()), 0);
}

TEST(KivpProtectedStringTest, ShortBuffersAreAnsweredWithTheSizeNeeded) {
    const std::vector<uint8_t> key = keyOf(32);
    const std::vector<uint8_t> form = protect(key, "carol");
    std::unique_ptr<KivpProtectedString> p(
        KivpProtectedString::createInstance(key.data(), key.size(), form.data(), form.size()));
    // One byte less than the encrypted part, though far more than the 5 bytes of clear text.
    std::vector<uint8_t> small(31);
    try {
        p->decrypt(small.data(), small.size());
        FAIL() << "a short buffer was taken";
    } catch (const luzo::_rt::LuzoInsufficientBufferException& e) {
        EXPECT_EQ(e.getRequired(), 32U);
    }
    std::vector<uint8_t> room(32);
    EXPECT_EQ(p->decrypt(room.data(), room.size()), 5U);
    EXPECT_EQ(std::memcmp(room.data(), "carol", 5), 0);

    std::unique_ptr<KivpProtectedString> fresh(KivpProtectedString::createInstance(key.data(), key.size()));
    fresh->setString(KivpString(5, "carol"));
    // One byte less than the 104 the form takes.
    std::vector<uint8_t> out(103);
    try {
        fresh->getProetctedBytes(out.data(), static_cast<uint16_t>(out.size()));
        FAIL() << "a short buffer was taken";
    } catch (const luzo::_rt::LuzoInsufficientBufferException& e) {
        EXPECT_EQ(e.getRequired(), 104U);
    }
    // Without a key nothing is encrypted or decrypted.
    KivpProtectedString empty;
    // The default constructor leaves both ids at 0, so the key check throws. In decrypt it comes
    // before the size check, so the state error wins whatever the buffer.
    EXPECT_THROW(empty.setString(KivpString(5, "carol")), luzo::_rt::LuzoIllegalStateException);
    EXPECT_THROW(empty.decrypt(room.data(), room.size()), luzo::_rt::LuzoIllegalStateException);
}

}  // namespace
