#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "protocol/messages/struct/body/kivp_struct_challenge_extension_body.h"
#include "protocol/messages/struct/body/kivp_struct_challenge_response_extension_body.h"
#include "protocol/messages/struct/body/kivp_struct_key_exchange_extension_body.h"
#include "protocol/messages/struct/body/kivp_struct_key_exchange_response_extension_body.h"
#include "protocol/messages/struct/body/kivp_struct_protocol_version_extension_body.h"
#include "protocol/messages/struct/kivp_struct_exception.h"
#include "testing/kivp_memory_filter.h"
#include "transport/io/kivt_exceptions.h"

namespace {

using namespace _kiv::proto::msg::_struct::body;
using _kiv::proto::msg::_struct::KivpStructException;
using _kiv::transport::io::KivtIOException;
using Bytes = std::vector<uint8_t>;
using Challenge = KivpStructChallengeExtensionBody;
using ChallengeResponse = KivpStructChallengeResponseExtensionBody;
using Version = KivpStructProtocolVersionExtensionBody;
using KeyExchange = KivpStructKeyExchangeExtensionBody;
using KeyResponse = KivpStructKeyExchangeResponseExtensionBody;

template <class Body>
Bytes sent(Body& body, uint8_t next = 0) {
    kiv_testing::KivpMemoryFilter memory;
    body._fix2send();
    body.setNextMessageBody(next);
    body.s_send(memory.filter.get());
    body.s_send(memory.filter.get());  // written once
    return memory.stage->sent;
}

// Reads bytes into body; returns what the body reports and checks it matches what it took.
template <class Body>
size_t received(Body& body, Bytes bytes, size_t* consumed = nullptr) {
    kiv_testing::KivpMemoryFilter memory;
    memory.feed(std::move(bytes));
    const size_t n = body.s_recv(memory.filter.get());
    EXPECT_EQ(memory.stage->position, n) << "consumed what it reports";
    EXPECT_EQ(body.s_recv(memory.filter.get()), 0u);  // read once
    if (consumed != nullptr) {
        *consumed = memory.stage->position;
    }
    return n;
}

// Reads and expects a struct failure with the message; returns how many bytes were taken.
template <class Body>
size_t refused(Body& body, Bytes bytes, const std::string& message) {
    kiv_testing::KivpMemoryFilter memory;
    memory.feed(std::move(bytes));
    try {
        body.s_recv(memory.filter.get());
        ADD_FAILURE() << "accepted";
    } catch (const KivpStructException& e) {
        EXPECT_EQ(e.getMessage(), message);
    }
    return memory.stage->position;
}

Bytes pattern(size_t n, uint8_t start) {
    Bytes b(n);
    for (size_t i = 0; i < n; ++i) {
        b[i] = static_cast<uint8_t>(start + i);
    }
    return b;
}

TEST(KivpStructChallengeTest, PreChallengeOfTheWelcome) {
    Challenge body;
    body.setFlags(Challenge::FLAGS_PRE_CHG_);
    body.setOptions(Challenge::OPT_AUTH_REQUIRED_);
    const Bytes wire = sent(body, 16);
    EXPECT_EQ(body._mean_length(), 12u);
    EXPECT_EQ(body._length(), 16u);
    EXPECT_EQ(body.getLength(), 2u);
    EXPECT_EQ(body._get_pad_length(), 4u);
    EXPECT_EQ(wire, (Bytes{16, 4, 0, 2, 0x01, 0, 0x00, 0x01, 0, 0, 0, 0, 0, 0, 0, 0}));

    Challenge back;
    EXPECT_EQ(received(back, wire), 16u);
    EXPECT_TRUE(back.hasFlags(Challenge::FLAGS_PRE_CHG_));
    EXPECT_FALSE(back.hasFlags(Challenge::FLAGS_CHG_));
    EXPECT_TRUE(back.hasOptions(Challenge::OPT_AUTH_REQUIRED_));
    EXPECT_FALSE(back.hasOptions(Challenge::OPT_LHA_AVAILABLE_));
    EXPECT_EQ(back.getNextMessageBody(), 16u);
    EXPECT_EQ(back.getChallengeLength(), 0u);
    EXPECT_EQ(back.getChallengePtr(), nullptr);
    EXPECT_EQ(back.getRealmPtr(), nullptr);
}

TEST(KivpStructChallengeTest, TokenAndRealmLayout) {
    const Bytes token = pattern(32, 0x10);
    const Bytes realm = {'r', 'e', 'a', 'l', 'm'};
    Challenge body;
    body.setFlags(Challenge::FLAGS_CHG_);
    body.setChallenge(static_cast<uint16_t>(token.size()), token.data());
    body.setRealm(static_cast<uint16_t>(realm.size()), realm.data());
    const Bytes wire = sent(body);
    EXPECT_EQ(body._mean_length(), 49u);
    EXPECT_EQ(body.getLength(), 7u);
    EXPECT_EQ(body._get_pad_length(), 7u);
    ASSERT_EQ(wire.size(), 56u);
    EXPECT_EQ(Bytes(wire.begin() + 8, wire.begin() + 12), (Bytes{0, 32, 0, 5}));
    EXPECT_EQ(Bytes(wire.begin() + 12, wire.begin() + 44), token);
    EXPECT_EQ(Bytes(wire.begin() + 44, wire.begin() + 49), realm);
    EXPECT_EQ(Bytes(wire.begin() + 49, wire.end()), Bytes(7, 0));

    Challenge back;
    EXPECT_EQ(received(back, wire), 56u);
    ASSERT_EQ(back.getChallengeLength(), 32u);
    EXPECT_EQ(Bytes(back.getChallengePtr(), back.getChallengePtr() + 32), token);
    ASSERT_EQ(back.getRealmLength(), 5u);
    EXPECT_EQ(Bytes(back.getRealmPtr(), back.getRealmPtr() + 5), realm);
}

TEST(KivpStructChallengeTest, ResponseFlagsAndModifier) {
    struct Case {
        uint8_t flags;
        uint8_t wire;
    };
    for (const Case c : {Case{ChallengeResponse::FLAGS_RESP_, 0x82}, Case{ChallengeResponse::FLAGS_PRE_RESP_, 0x81}}) {
        ChallengeResponse body;
        body.setFlags(c.flags);
        body.setFlags(ChallengeResponse::FLAGS_MOD_PROTECTED_);
        body.setOptions(ChallengeResponse::OPT_LHA_REQUESTED_);
        const Bytes response = pattern(20, 1);
        const Bytes modifier = pattern(3, 0xA0);
        body.setResponse(20, response.data());
        body.setModifier(3, modifier.data());
        const Bytes wire = sent(body);
        EXPECT_EQ(wire[4], c.wire);
        EXPECT_EQ(wire.size(), 40u);  // 12 + 23 = 35, padded

        ChallengeResponse back;
        EXPECT_EQ(received(back, wire), 40u);
        EXPECT_TRUE(back.hasFlags(ChallengeResponse::FLAGS_MOD_PROTECTED_ | c.flags));
        EXPECT_TRUE(back.hasOptions(ChallengeResponse::OPT_LHA_REQUESTED_));
        EXPECT_EQ(Bytes(back.getResponsePtr(), back.getResponsePtr() + back.getResponseLength()), response);
        EXPECT_EQ(Bytes(back.getModifierPtr(), back.getModifierPtr() + back.getModifierLength()), modifier);
    }
}

TEST(KivpStructChallengeTest, SettersCopyAndRefuseNullBuffers) {
    Challenge body;
    Bytes token = {1, 2, 3};
    body.setChallenge(3, token.data());
    token[0] = 9;  // the body holds its own copy
    EXPECT_EQ(body.getChallengePtr()[0], 1u);
    EXPECT_THROW(body.setChallenge(4, nullptr), KivpStructException);
    EXPECT_EQ(body.getChallengeLength(), 3u);  // the previous value stays
    EXPECT_THROW(body.setRealm(1, nullptr), KivpStructException);
    body.setRealm(0, nullptr);
    EXPECT_EQ(body.getRealmLength(), 0u);

    ChallengeResponse response;
    EXPECT_THROW(response.setResponse(2, nullptr), KivpStructException);
    EXPECT_THROW(response.setModifier(2, nullptr), KivpStructException);
}

// Bodies whose lengths do not add up, for both classes: the message, and that nothing after
// the declared body is read.
TEST(KivpStructChallengeTest, InconsistentLengthsAreRefused) {
    struct Case {
        const char* name;
        Bytes wire;
        std::string challengeMessage;
        std::string responseMessage;
    };
    const std::string insufficient = "Insufficient buffer length to read.";
    const Case cases[] = {
        {"no units", {0, 0, 0, 0, 1, 0, 0, 0}, insufficient, insufficient},
        {"head only", {0, 4, 0, 1, 1, 0, 0, 0, 0xEE}, insufficient, insufficient},
        {"token past body",
         {0, 4, 0, 2, 2, 0, 0, 0, 0, 5, 0, 0, 1, 2, 3, 4, 0xEE},
         "Insufficient buffer length to read a challenge.",
         "Insufficient buffer length to read a response."},
        {"second past body",
         {0, 2, 0, 2, 2, 0, 0, 0, 0, 2, 0, 3, 1, 2, 0, 0, 0xEE},
         "Insufficient buffer length to read a realm.",
         "Insufficient buffer length to read a modifier."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const size_t declared = std::max<size_t>(4, (static_cast<size_t>(c.wire[2]) << 8 | c.wire[3]) * 8);
        Challenge challenge;
        EXPECT_EQ(refused(challenge, c.wire, c.challengeMessage), declared);
        ChallengeResponse response;
        EXPECT_EQ(refused(response, c.wire, c.responseMessage), declared);
    }
}

TEST(KivpStructChallengeTest, ShortBodyIsAnIOFailure) {
    Challenge body;
    body.setChallenge(10, pattern(10, 0).data());
    const Bytes wire = sent(body);
    for (size_t cut : {size_t{2}, size_t{4}, wire.size() - 1}) {
        SCOPED_TRACE(cut);
        Challenge back;
        kiv_testing::KivpMemoryFilter memory;
        memory.feed(wire, cut);
        EXPECT_THROW(back.s_recv(memory.filter.get()), KivtIOException);
    }
}

TEST(KivpStructChallengeTest, DeclaredLengthPastTheMessageIsRefusedBeforeAllocation) {
    // A body declaring 65535 units inside a message that holds only 16 bytes.
    kiv_testing::KivpMemoryFilter memory;
    memory.feed({0, 0, 0xFF, 0xFF, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
    memory.filter->_open_message_payload(16, 0);
    Challenge body;
    EXPECT_THROW(body.s_recv(memory.filter.get()), KivpStructException);
    EXPECT_EQ(memory.stage->position, 4u);
}

TEST(KivpStructProtocolVersionTest, FirstVersionOnly) {
    Version body;
    body.setFirst(0x14);  // 2.4
    const Bytes wire = sent(body, 0);
    EXPECT_EQ(wire, (Bytes{0, 0, 0, 1, 0x80, 0, 0x14, 0}));

    Version back;
    EXPECT_EQ(received(back, wire), 8u);
    EXPECT_TRUE(back.hasFirst());
    EXPECT_EQ(back.getFirst(), 0x14u);
    EXPECT_FALSE(back.hasSecond());
    EXPECT_EQ(back.getSecond(), 0u);
}

TEST(KivpStructProtocolVersionTest, BothVersionsAndClearing) {
    Version body;
    body.setFirst(0x14);
    body.setSecond(0x13);
    EXPECT_EQ(sent(body), (Bytes{0, 0, 0, 1, 0xC0, 0, 0x14, 0x13}));
    body.clearFirst();
    EXPECT_FALSE(body.hasFirst());
    EXPECT_EQ(body.getFirst(), 0u);
    EXPECT_TRUE(body.hasSecond());
    body.clearSecond();
    EXPECT_FALSE(body.hasSecond());

    Version back;
    received(back, {0, 0, 0, 1, 0xC0, 0x55, 0x14, 0x13});  // the reserved byte is ignored
    EXPECT_EQ(back.getFirst(), 0x14u);
    EXPECT_EQ(back.getSecond(), 0x13u);
}

TEST(KivpStructProtocolVersionTest, OtherLengthsAndShortReadsAreRefused) {
    for (uint8_t units : {uint8_t{0}, uint8_t{2}}) {
        Version back;
        kiv_testing::KivpMemoryFilter memory;
        memory.feed({0, 0, 0, units, 0x80, 0, 0x14, 0, 0, 0, 0, 0, 0, 0, 0, 0});
        EXPECT_THROW(back.s_recv(memory.filter.get()), KivpStructException);
        EXPECT_EQ(memory.stage->position, 4u) << "refused before the fields";
    }
    Version back;
    kiv_testing::KivpMemoryFilter memory;
    memory.feed({0, 0, 0, 1, 0x80, 0, 0x14});
    EXPECT_THROW(back.s_recv(memory.filter.get()), KivtIOException);
}

TEST(KivpStructKeyExchangeTest, MarkerIsEightBytes) {
    KeyExchange body;
    EXPECT_EQ(sent(body, 18), (Bytes{18, 0, 0, 1, 0, 0, 0, 0}));

    KeyExchange back;
    EXPECT_EQ(received(back, {17, 0, 0, 1, 9, 9, 9, 9}), 8u);  // reserved bytes have no effect
    EXPECT_EQ(back.getNextMessageBody(), 17u);

    KeyExchange shortRead;
    kiv_testing::KivpMemoryFilter memory;
    memory.feed({0, 0, 0, 1, 0});
    EXPECT_THROW(shortRead.s_recv(memory.filter.get()), KivtIOException);
}

TEST(KivpStructKeyExchangeTest, MarkerDeclaringAnotherLengthIsRefused) {
    for (uint8_t units : {uint8_t{0}, uint8_t{2}, uint8_t{3}}) {
        SCOPED_TRACE(units);
        KeyExchange back;
        kiv_testing::KivpMemoryFilter memory;
        memory.feed({0, 0, 0, units, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
        EXPECT_THROW(back.s_recv(memory.filter.get()), KivpStructException);
    }
}

TEST(KivpStructKeyExchangeTest, ResponseWithKeyAndSha512Hash) {
    const Bytes key = pattern(256, 3);
    const Bytes hash = pattern(64, 0x90);
    KeyResponse body;
    body.setKey(KeyResponse::KEY_FORMAT_PROTECTED_DATA_KEY_, 7, 256, key.data());
    body.setKeyHash(9, 64, hash.data());
    const Bytes wire = sent(body, 17);
    EXPECT_EQ(body._mean_length(), 332u);
    EXPECT_EQ(body.getLength(), 42u);
    EXPECT_EQ(body._get_pad_length(), 4u);
    ASSERT_EQ(wire.size(), 336u);
    EXPECT_EQ(Bytes(wire.begin(), wire.begin() + 12), (Bytes{17, 4, 0, 42, 0x40, 9, 1, 0, 0, 0, 0, 7}));
    EXPECT_EQ(Bytes(wire.begin() + 12, wire.begin() + 268), key);
    EXPECT_EQ(Bytes(wire.begin() + 268, wire.begin() + 332), hash);

    KeyResponse back;
    EXPECT_EQ(received(back, wire), 336u);
    EXPECT_EQ(back.getKeyFormat(), 0x40u);
    EXPECT_EQ(back.getKeySlot(), 7u);
    EXPECT_EQ(back.getKeyHashAlgorithm(), 9u);
    ASSERT_EQ(back.getKeyLength(), 256u);
    ASSERT_EQ(back.getKeyHashLength(), 64u);  // from the length field alone
    EXPECT_EQ(Bytes(back.getKeyBytesPtr(), back.getKeyBytesPtr() + 256), key);
    EXPECT_EQ(Bytes(back.getKeyHashPtr(), back.getKeyHashPtr() + 64), hash);
}

TEST(KivpStructKeyExchangeTest, EmptyResponse) {
    KeyResponse body;
    body.setKey(KeyResponse::KEY_FORMAT_PROTECTED_SHARED_KEY_, 0, 0, nullptr);
    EXPECT_EQ(body.getKeyLength(), 0u);
    EXPECT_EQ(body.getKeyBytesPtr(), nullptr);
    const Bytes wire = sent(body);
    EXPECT_EQ(body._mean_length(), 12u);
    EXPECT_EQ(wire, (Bytes{0, 4, 0, 2, 0x80, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));

    KeyResponse back;
    EXPECT_EQ(received(back, {0, 4, 0, 2, 0x80, 0, 0, 0, 0xAB, 0xCD, 0, 0, 0, 0, 0, 0}), 16u);
    EXPECT_EQ(back.getKeyFormat(), 0x80u);
    EXPECT_EQ(back.getKeyLength(), 0u);
    EXPECT_EQ(back.getKeyHashLength(), 0u);
    EXPECT_EQ(back.getKeySlot(), 0u);
}

TEST(KivpStructKeyExchangeTest, ResponseSettersRefuseNullBuffers) {
    KeyResponse body;
    const Bytes key = {1, 2};
    body.setKey(0x80, 1, 2, key.data());
    try {
        body.setKey(0x40, 2, 5, nullptr);
        ADD_FAILURE();
    } catch (const KivpStructException& e) {
        EXPECT_EQ(e.getMessage(), "The given length of key is over zero but the given buffer for that key is null.");
    }
    EXPECT_EQ(body.getKeyFormat(), 0x80u);
    EXPECT_EQ(body.getKeyLength(), 2u);
    try {
        body.setKeyHash(9, 5, nullptr);
        ADD_FAILURE();
    } catch (const KivpStructException& e) {
        EXPECT_EQ(e.getMessage(), "The given length of hash is over zero but the given buffer for that hash is null.");
    }
}

TEST(KivpStructKeyExchangeTest, InconsistentResponsesAreRefused) {
    struct Case {
        const char* name;
        Bytes wire;
    };
    const Case cases[] = {
        // 3 units, key of 20 bytes: the key runs past the body.
        {"key past body", {0, 0, 0, 3, 0x80, 9, 0, 20, 0, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14}},
        {"pad of eight", {0, 8, 0, 3, 0x80, 9, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"shorter than its fixed part", {0, 0, 0, 1, 0x80, 9, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KeyResponse back;
        kiv_testing::KivpMemoryFilter memory;
        memory.feed(c.wire);
        EXPECT_THROW(back.s_recv(memory.filter.get()), KivpStructException);
        EXPECT_EQ(memory.stage->position, 12u) << "nothing read past the fixed part";
    }
}

TEST(KivpStructKeyExchangeTest, ShortResponseReads) {
    KeyResponse body;
    body.setKey(0x40, 3, 16, pattern(16, 0).data());
    body.setKeyHash(9, 8, pattern(8, 0x50).data());
    const Bytes wire = sent(body);
    ASSERT_EQ(wire.size(), 40u);
    for (size_t cut : {size_t{11}, size_t{20}, size_t{30}, size_t{37}}) {
        SCOPED_TRACE(cut);
        KeyResponse back;
        kiv_testing::KivpMemoryFilter memory;
        memory.feed(wire, cut);
        EXPECT_THROW(back.s_recv(memory.filter.get()), KivtIOException);
    }
}

}  // namespace
