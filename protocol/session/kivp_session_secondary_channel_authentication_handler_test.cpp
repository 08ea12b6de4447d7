/*
 * Tests the proof that a joining connection presents: one handler makes a pair of ciphertext and
 * MAC, and the same or a second handler checks it. The helpers build predictable keys, fetch a
 * pair cut to its real size and expect a refusal. The cases cover key length, buffer sizes,
 * binding to index and key, and malformed arguments. A proof that fails the check must raise
 * KivpException, while arguments of impossible shape must raise LuzoIllegalArgumentException.
 */
#include "protocol/session/kivp_session_secondary_channel_authentication_handler.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/rt/exceptions.h"
#include "protocol/messages/kivp_exception.h"

namespace {

using _kiv::proto::KivpException;
using _kiv::proto::KivpSessionSecondaryChannelAuthenticationHandler;

// Consecutive byte values keep the keys predictable: 32 bytes from 1 give 1 to 32, and from 9 they
// give 9 to 40, a different key.
std::vector<unsigned char> keyBytes(size_t length, unsigned char first = 1) {
    std::vector<unsigned char> key(length);
    for (size_t i = 0; i < length; i++) {
        key[i] = static_cast<unsigned char>(first + i);
    }
    return key;
}

// The buffers start larger than needed, and query() cuts them to the lengths the handler reports.
struct Proof {
    std::vector<unsigned char> data = std::vector<unsigned char>(256);
    std::vector<unsigned char> mac = std::vector<unsigned char>(128);
};

Proof query(KivpSessionSecondaryChannelAuthenticationHandler& handler, uint16_t index) {
    Proof proof;
    size_t dataLength = proof.data.size();
    size_t macLength = proof.mac.size();
    handler.queryMessageAuthenticationCode(index, proof.data.data(), &dataLength, proof.mac.data(), &macLength);
    proof.data.resize(dataLength);
    proof.mac.resize(macLength);
    return proof;
}

// The reason must be 0 and the text the same for the different kinds of wrong proof. Just
// KivpException is caught, so an exception of an unrelated type escapes and fails the test.
void expectInvalid(KivpSessionSecondaryChannelAuthenticationHandler& handler, uint16_t index, const Proof& proof) {
    try {
        handler.validateMessageAuthenticationCode(index, proof.data.data(), proof.data.size(), proof.mac.data(),
                                                  proof.mac.size());
        FAIL() << "a wrong proof for index " << index << " passed";
    } catch (const KivpException& e) {
        EXPECT_NE(std::string(e.getMessages()).find("MAC is invalid."), std::string::npos);
        EXPECT_EQ(e.getReason(), 0);
    }
}

TEST(KivpSecondaryChannelAuthenticationTest, KeyLengthAndOnlyTheFirst32BytesCount) {
    KivpSessionSecondaryChannelAuthenticationHandler handler;
    // One byte short of the 32 the handler needs.
    const auto shortKey = keyBytes(31);
    EXPECT_THROW(handler.setup(shortKey.data(), shortKey.size(), 128), luzo::_rt::LuzoIllegalArgumentException);
    EXPECT_FALSE(handler.isReady());

    // A joining side keyed with the first 32 bytes only must match a side keyed with all 64.
    auto longKey = keyBytes(64);
    handler.setup(longKey.data(), longKey.size(), 128);
    Proof proof = query(handler, 2);
    // 16 bytes of vector plus 144 of ciphertext: padding adds a whole block to 128 bytes of data,
    // as they already fill their blocks.
    EXPECT_EQ(proof.data.size(), 160u);
    EXPECT_EQ(proof.mac.size(), 32u);
    // Byte 40 lies beyond the first 32, so the change must not alter the derived keys.
    longKey[40] ^= 0xFF;
    KivpSessionSecondaryChannelAuthenticationHandler same;
    same.setup(longKey.data(), longKey.size(), 128);
    // Acceptance is a plain return, so the call is itself the check: a refusal would throw and
    // fail the test.
    same.validateMessageAuthenticationCode(2, proof.data.data(), proof.data.size(), proof.mac.data(),
                                              proof.mac.size());
}

TEST(KivpSecondaryChannelAuthenticationTest, TooSmallBuffersReportTheSizesNeeded) {
    KivpSessionSecondaryChannelAuthenticationHandler handler;
    const auto key = keyBytes(32);
    handler.setup(key.data(), key.size(), 128);
    struct Case {
        size_t data;
        size_t mac;
        bool nullData;
    };
    // The data buffer is one byte short, then the MAC buffer is, and last a null data pointer with
    // zero sizes asks for the lengths.
    for (const Case& c : {Case {159, 32, false}, Case {160, 31, false}, Case {0, 0, true}}) {
        // The extra byte keeps data() from being null when the stated size is 0.
        std::vector<unsigned char> data(c.data + 1);
        std::vector<unsigned char> mac(c.mac + 1);
        size_t dataLength = c.data;
        size_t macLength = c.mac;
        try {
            handler.queryMessageAuthenticationCode(1, c.nullData ? nullptr : data.data(), &dataLength, mac.data(),
                                                   &macLength);
            FAIL() << "buffers " << c.data << "/" << c.mac << " were taken";
        } catch (const luzo::_rt::LuzoInsufficientBufferException& e) {
            // The exception names the data size, 160, even when just the MAC buffer was too small.
            EXPECT_EQ(e.getRequired(), 160u);
        }
        EXPECT_EQ(dataLength, 160u);
        EXPECT_EQ(macLength, 32u);
        // The length variables now hold the sizes needed, so the retry can use them unchanged.
        data.resize(dataLength);
        mac.resize(macLength);
        handler.queryMessageAuthenticationCode(1, data.data(), &dataLength, mac.data(), &macLength);
        EXPECT_EQ(dataLength, 160u);
        EXPECT_EQ(macLength, 32u);
    }
    EXPECT_THROW(handler.queryMessageAuthenticationCode(1, nullptr, nullptr, nullptr, nullptr),
                 luzo::_rt::LuzoIllegalArgumentException);
}

TEST(KivpSecondaryChannelAuthenticationTest, ProofIsBoundToTheIndexAndTheKey) {
    KivpSessionSecondaryChannelAuthenticationHandler handler;
    const auto key = keyBytes(32);
    handler.setup(key.data(), key.size(), 128);
    const Proof first = query(handler, 2);
    const Proof second = query(handler, 2);
    EXPECT_NE(first.data, second.data);  // a fresh vector each time
    // The MAC covers the index and the plain data but not the vector, so it repeats while the
    // ciphertext changes.
    EXPECT_EQ(first.mac, second.mac);
    handler.validateMessageAuthenticationCode(2, first.data.data(), first.data.size(), first.mac.data(),
                                              first.mac.size());
    handler.validateMessageAuthenticationCode(2, second.data.data(), second.data.size(), second.mac.data(),
                                              second.mac.size());
    // The pair was made for index 2, and the index goes into the MAC.
    expectInvalid(handler, 3, first);

    Proof flippedLast = first;
    flippedLast.data.back() ^= 0x01;  // breaks the padding: same answer as a wrong tag
    expectInvalid(handler, 2, flippedLast);
    Proof flippedMac = first;
    flippedMac.mac[0] ^= 0x01;
    expectInvalid(handler, 2, flippedMac);
    Proof truncated = first;
    truncated.data.resize(16 + 7);  // not whole blocks
    expectInvalid(handler, 2, truncated);

    KivpSessionSecondaryChannelAuthenticationHandler other;
    const auto otherKey = keyBytes(32, 9);
    other.setup(otherKey.data(), otherKey.size(), 128);
    expectInvalid(other, 2, first);

    // Without a key, validation refuses even a genuine pair, and a query reports zero lengths
    // instead of throwing.
    KivpSessionSecondaryChannelAuthenticationHandler noKey;
    expectInvalid(noKey, 2, first);
    size_t dataLength = 256;
    size_t macLength = 128;
    std::vector<unsigned char> data(dataLength);
    std::vector<unsigned char> mac(macLength);
    noKey.queryMessageAuthenticationCode(1, data.data(), &dataLength, mac.data(), &macLength);
    EXPECT_EQ(dataLength, 0u);
    EXPECT_EQ(macLength, 0u);
}

TEST(KivpSecondaryChannelAuthenticationTest, MalformedInputIsRefusedAsAnArgument) {
    KivpSessionSecondaryChannelAuthenticationHandler handler;
    const auto key = keyBytes(32);
    handler.setup(key.data(), key.size(), 128);
    const Proof proof = query(handler, 1);
    EXPECT_THROW(handler.validateMessageAuthenticationCode(1, nullptr, 160, proof.mac.data(), 32),
                 luzo::_rt::LuzoIllegalArgumentException);
    // 15 bytes cannot even hold the 16-byte vector, so this is a bad argument, unlike the 23 bytes
    // refused above as an invalid proof.
    EXPECT_THROW(handler.validateMessageAuthenticationCode(1, proof.data.data(), 15, proof.mac.data(), 32),
                 luzo::_rt::LuzoIllegalArgumentException);
    EXPECT_THROW(handler.validateMessageAuthenticationCode(1, proof.data.data(), 160, proof.mac.data(), 31),
                 luzo::_rt::LuzoIllegalArgumentException);
    EXPECT_THROW(handler.exportViaIPCIOFilter(nullptr), _kiv::ipc::KivInterProcessException);
}

}  // namespace
