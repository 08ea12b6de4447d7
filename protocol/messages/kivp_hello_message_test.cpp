#include "protocol/messages/kivp_hello_message.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "protocol/messages/kivp_message_exception.h"
#include "testing/protocol/messages/kivp_session_message_test_util.h"
#include "transport/io/kivt_exceptions.h"

namespace {

using _kiv::proto::msg::KivpHelloMessage;
using _kiv::proto::msg::KivpMessageException;
using kiv_testing::kivpChainIds;
using kiv_testing::kivpMessageReceived;
using kiv_testing::kivpMessageSent;
using kiv_testing::kivpReceiptFailure;
using kiv_testing::kivpString;
using kiv_testing::kivpText;
using kiv_testing::KivpWire;
using Hello = KivpHelloMessage;

std::unique_ptr<Hello> newHello() { return std::unique_ptr<Hello>(Hello::createInstance(true)); }

// Where the bodies start: header, 12 fixed bytes, the 12-byte session properties record and
// the code-page list as written (2 + 2n).
size_t bodiesAt(Hello& hello, size_t encodings) { return hello.getHeader()->_length() + 12 + 12 + 2 + 2 * encodings; }

const uint8_t KEY[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
const uint8_t HASH[] = {0xAA, 0xBB, 0xCC, 0xDD};

TEST(KivpHelloMessageTest, FullHelloRoundTripsAndCutsModes) {
    auto hello = newHello();
    hello->setFlags(Hello::FLAGS_SRC_);
    hello->setApplicationType(1);
    hello->setModes(65, 3, 17);
    hello->setOptions(0x80000001u);
    hello->setSessionFlags(0x08);
    hello->setQwtpCongModeRequest(2);
    hello->setBufferSize(0x123456789ULL);
    hello->setEncoding(65001);
    hello->addSourcePath(4, kivpText("/src"));
    EXPECT_EQ(hello->addSourcePath(5, kivpText("/more")), 2);
    hello->setNoApplicationIOSpec(3, 4096);
    hello->setNoApplicationIOFlags(0x80);
    hello->setNoApplicationIOTimeToMeasure(9);
    hello->setChallengeResponse(true, 0, nullptr, 4, kivpText("user"), true, true);
    hello->addBlockCipherFlags(0x01);
    hello->addBlockCipherTransformation(1);
    hello->addBlockCipherTransformation(2);
    hello->setCompressorFlags(0x80, 0x0081);
    hello->addMessageDigestAlgorithm(9);
    hello->addMessageDigestAlgorithm(4);
    hello->setKeyExchangeResponse(0x80, 0, sizeof(KEY), KEY, 9, sizeof(HASH), HASH);
    hello->set2ndKeyExchangeResponse(0x40, 7, 3, KEY, 9, 2, HASH);
    hello->setAbort(0x9004);
    hello->setProtocolVersionFirst(0x21);
    hello->setApplicationAttributeId(5);
    hello->setApplicationAttributeUint16(0xBEEF);
    hello->fixApplicationAttribute();

    const KivpWire wire = kivpMessageSent(*hello);
    ASSERT_EQ(wire.size(), hello->_length() - 4);  // the code-page list counts 4 more than it writes
    // Modes on the wire: copy and overwrite in 6 bits, fault action in 4.
    const size_t payload = hello->getHeader()->_length();
    EXPECT_EQ(((wire[payload + 4] << 8) | wire[payload + 5]), (1 << 10) | (3 << 4) | 1);
    EXPECT_EQ(kivpChainIds(wire, payload, bodiesAt(*hello, 1)),
              (std::vector<uint8_t>{6, 7, 9, 10, 12, 14, 17, 17, 126, 19, 25, 0}));

    auto back = kivpMessageReceived<Hello>(wire);
    EXPECT_TRUE(back->isHello());
    EXPECT_TRUE(back->hasFlags(Hello::FLAGS_SRC_));
    EXPECT_EQ(back->getApplicationType(), 1);
    EXPECT_EQ(back->getModeCopy(), 1);
    EXPECT_EQ(back->getModeOverwrite(), 3);
    EXPECT_EQ(back->getModeFaultAction(), 1);
    EXPECT_EQ(back->getOptions(), 0x80000001u);
    EXPECT_TRUE(back->hasSessionFlags(0x08));
    EXPECT_EQ(back->getQwtpCongModeRequest(), 2);
    EXPECT_EQ(back->getBufferSize(), 0x123456789ULL);
    EXPECT_EQ(back->getEncoding(), 65001);
    ASSERT_EQ(back->getNumberOfSourcePaths(), 2);
    EXPECT_EQ(kivpString(back->getSourcePathPtr(1), back->getSourcePathLength(1)), "/more");
    EXPECT_EQ(back->getNoApplicationIOSpecNumberOfFiles(), 3u);
    EXPECT_EQ(back->getNoApplicationIOSpecFileLength(), 4096u);
    EXPECT_TRUE(back->hasNoApplicationIOFlags(0x80));
    EXPECT_EQ(back->getNoApplicationIOTimeToMeasure(), 9u);
    bool pre = false;
    back->queryChallengeResponseOptions(&pre);
    EXPECT_TRUE(pre);
    EXPECT_EQ(kivpString(back->getChallengeResponseModifierPtr(), back->getChallengeResponseModifierLength()), "user");
    EXPECT_EQ(back->getChallengeResponseLength(), 0);
    EXPECT_TRUE(back->hasChallengeResponseModifierProtected());
    EXPECT_TRUE(back->hasChallengeResponseLocalHashedAccessAuthenticationRequested());
    EXPECT_TRUE(back->hasBlockCipherFlags(0x01));
    ASSERT_EQ(back->getBlockCipherNumberOfTransformations(), 2);
    EXPECT_EQ(back->getBlockCipherTransformation(1), 2);
    EXPECT_EQ(back->getCompressorFlagsAlgorithm(), 0x80);
    EXPECT_EQ(back->getCompressorFlagsLevel(), 0x0081);
    ASSERT_EQ(back->getNumberOfMessageDigestAlgorithms(), 2);
    EXPECT_EQ(back->getMessageDigestAlgorithm(0), 9);
    EXPECT_EQ(back->getKeyExchangeResponseKeyFormat(), 0x80);
    EXPECT_EQ(back->getKeyExchangeResponseKeyLength(), sizeof(KEY));
    EXPECT_EQ(back->getKeyExchangeResponseKeyPtr()[9], 10);
    EXPECT_EQ(back->getKeyExchangeResponseKeyHashLength(), sizeof(HASH));
    EXPECT_EQ(back->get2ndKeyExchangeResponseKeyFormat(), 0x40);
    EXPECT_EQ(back->get2ndKeyExchangeResponseKeySlot(), 7);
    EXPECT_EQ(back->get2ndKeyExchangeResponseKeyHashAlgorithm(), 9);
    EXPECT_EQ(back->get2ndKeyExchangeResponseKeyHashLength(), 2);
    EXPECT_EQ(back->getAbortReason(), 0x9004);
    EXPECT_TRUE(back->hasProtocolVersionFirst());
    EXPECT_FALSE(back->hasProtocolVersionSecond());
    EXPECT_EQ(back->getProtocolVersionFirst(), 0x21);
    back->resetApplicationAttributeIterator();
    ASSERT_TRUE(back->hasNextApplicationAttribute());
    back->nextApplicationAttribute();
    EXPECT_EQ(back->getApplicationAttributeId(), 5);
    EXPECT_EQ(back->getApplicationAttributeUint16(), 0xBEEF);
}

TEST(KivpHelloMessageTest, EmptyHelloCarriesOnlyTheFixedPartAndRecords) {
    auto hello = newHello();
    hello->setEncoding(65001);
    const KivpWire wire = kivpMessageSent(*hello);
    const size_t payload = hello->getHeader()->_length();
    EXPECT_EQ(hello->_get_next_message_header(), 0);
    EXPECT_EQ(wire.size(), bodiesAt(*hello, 1));
    EXPECT_EQ(wire[payload], 0);
    auto back = kivpMessageReceived<Hello>(wire);
    EXPECT_FALSE(back->hasBlockCipher());
    EXPECT_FALSE(back->hasKeyExchangeResponse());
    EXPECT_FALSE(back->hasSecondaryChannelRequest());
    EXPECT_FALSE(back->hasAbort());
}

TEST(KivpHelloMessageTest, ReservedBytesAreIgnored) {
    auto hello = newHello();
    hello->setApplicationType(3);
    KivpWire wire = kivpMessageSent(*hello);
    const size_t payload = hello->getHeader()->_length();
    wire[payload + 2] = 0xFF;
    wire[payload + 6] = 0xFF;
    wire[payload + 7] = 0xFF;
    auto back = kivpMessageReceived<Hello>(wire);
    EXPECT_EQ(back->getApplicationType(), 3);
    EXPECT_EQ(back->getModeCopy(), 0);
}

TEST(KivpHelloMessageTest, OnlySecondKeyExchangeGoesOutAsTheFirst) {
    auto hello = newHello();
    hello->set2ndKeyExchangeResponse(0x40, 3, sizeof(KEY), KEY, 9, sizeof(HASH), HASH);
    const KivpWire wire = kivpMessageSent(*hello);
    EXPECT_EQ(kivpChainIds(wire, hello->getHeader()->_length(), bodiesAt(*hello, 0)), (std::vector<uint8_t>{17, 0}));
    auto back = kivpMessageReceived<Hello>(wire);
    EXPECT_TRUE(back->hasKeyExchangeResponse());
    EXPECT_FALSE(back->has2ndKeyExchangeResponse());
    EXPECT_EQ(back->getKeyExchangeResponseKeySlot(), 3);
    EXPECT_EQ(back->getKeyExchangeResponseKeyFormat(), 0x40);
}

// Refused chains, made by rewriting next-body bytes of a hello with two key exchange
// responses and a protocol version body.
TEST(KivpHelloMessageTest, RefusedChains) {
    auto hello = newHello();
    hello->setKeyExchangeResponse(0x80, 0, sizeof(KEY), KEY, 9, sizeof(HASH), HASH);
    hello->set2ndKeyExchangeResponse(0x40, 1, sizeof(KEY), KEY, 9, sizeof(HASH), HASH);
    hello->setProtocolVersionFirst(0x20);
    const KivpWire wire = kivpMessageSent(*hello);
    const size_t payload = hello->getHeader()->_length();
    const std::vector<size_t> heads = kiv_testing::kivpBodyHeads(wire, bodiesAt(*hello, 0));
    ASSERT_EQ(heads.size(), 3u);
    ASSERT_EQ(wire[heads[1]], 19);
    EXPECT_EQ(kivpReceiptFailure<Hello>(wire), "<none>");

    KivpWire third = wire;
    third[heads[1]] = 17;
    EXPECT_EQ(kivpReceiptFailure<Hello>(third), "Unexpected key exchange response.");

    for (uint8_t id : {uint8_t{3}, uint8_t{8}, uint8_t{16}, uint8_t{0x91}}) {
        KivpWire unknown = wire;
        unknown[payload] = id;
        EXPECT_EQ(kivpReceiptFailure<Hello>(unknown), "Unknown next message body on HelloMessage.") << int(id);
    }
}

TEST(KivpHelloMessageTest, RepeatedBodyKeepsTheLaterOne) {
    // A hello whose long source body leaves room to put two block cipher bodies in its place.
    auto hello = newHello();
    const std::string path(48, 'p');
    hello->addSourcePath(static_cast<uint16_t>(path.size()), path.data());
    hello->addBlockCipherTransformation(1);
    const KivpWire wire = kivpMessageSent(*hello);
    const size_t payload = hello->getHeader()->_length();
    const std::vector<size_t> heads = kiv_testing::kivpBodyHeads(wire, bodiesAt(*hello, 0));
    ASSERT_EQ(heads.size(), 2u);

    auto two = newHello();
    two->addBlockCipherTransformation(1);
    two->addBlockCipherTransformation(2);
    const KivpWire twoWire = kivpMessageSent(*two);
    const size_t twoAt = bodiesAt(*two, 0);

    KivpWire repeated(wire.begin(), wire.begin() + static_cast<long>(heads[0]));
    repeated.insert(repeated.end(), twoWire.begin() + static_cast<long>(twoAt), twoWire.end());
    repeated[heads[0]] = 10;
    repeated.insert(repeated.end(), wire.begin() + static_cast<long>(heads[1]), wire.end());
    repeated[payload] = 10;
    ASSERT_LE(repeated.size(), wire.size());
    repeated.resize(wire.size(), 0);

    auto back = kivpMessageReceived<Hello>(repeated);
    EXPECT_TRUE(back->hasBlockCipher());
    EXPECT_EQ(back->getBlockCipherNumberOfTransformations(), 1);
    EXPECT_EQ(back->getNumberOfSourcePaths(), 0);
}

TEST(KivpHelloMessageTest, AccessorRules) {
    auto hello = newHello();
    try {
        hello->setEncoding(932);
        ADD_FAILURE() << "code page 932 accepted";
    } catch (const KivpMessageException& e) {
        EXPECT_EQ(e.getMessage(), "Unsupported transport encoding.");
    }
    hello->setEncoding(65001);
    hello->setEncoding(65001);
    EXPECT_EQ(hello->getEncoding(), 65001);

    hello->addSourcePath(2, kivpText("/a"));
    try {
        hello->setDestinationPath(2, kivpText("/b"));
        ADD_FAILURE() << "destination accepted after a source";
    } catch (const KivpMessageException& e) {
        EXPECT_EQ(e.getMessage(), "A source was already loaded though specifying a destination.");
    }
    EXPECT_EQ(hello->getNumberOfSourcePaths(), 1);
    EXPECT_EQ(hello->getDestinationPathLength(), 0);
    EXPECT_THROW(hello->getSourcePathLength(5), KivpMessageException);

    auto other = newHello();
    other->setDestinationPath(2, kivpText("/b"));
    try {
        other->addSourcePath(2, kivpText("/a"));
        ADD_FAILURE() << "source accepted after a destination";
    } catch (const KivpMessageException& e) {
        EXPECT_EQ(e.getMessage(), "A destination was already loaded though specifying a source.");
    }

    // Clearing flags of an absent body leaves an empty body that is sent.
    auto clearing = newHello();
    clearing->clearBlockCipherFlags(0x01);
    EXPECT_TRUE(clearing->hasBlockCipher());
    const KivpWire wire = kivpMessageSent(*clearing);
    EXPECT_EQ(wire[clearing->getHeader()->_length()], 10);

    // Clearing one protocol version field never creates the body.
    auto versions = newHello();
    versions->clearProtocolVersionFirst();
    versions->_fix2send();
    EXPECT_EQ(versions->_get_next_message_header(), 0);
}

TEST(KivpHelloMessageTest, EmptyEncodingListFailsAsMessageFailure) {
    auto hello = newHello();
    EXPECT_THROW(hello->getEncoding(), KivpMessageException);
}

TEST(KivpHelloMessageTest, LengthStaysCachedUntilRecomputed) {
    auto hello = newHello();
    const uint32_t empty = hello->_length();
    hello->addMessageDigestAlgorithm(9);
    EXPECT_EQ(hello->_length(), empty);
    hello->_reset_length_cache();
    const uint32_t withDigest = hello->_length();
    EXPECT_GT(withDigest, empty);
    hello->setApplicationAttributeId(1);
    hello->setApplicationAttributeUint8(1);
    hello->fixApplicationAttribute();
    EXPECT_GT(hello->_length(), withDigest);
}

TEST(KivpHelloMessageTest, SecondaryChannelHelloCarriesOnlyItsRequest) {
    auto hello = newHello();
    const uint8_t id[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    hello->setSecondaryChannelRequestChannelIndex(2);
    hello->setSecondaryChannelRequestIdEncoded(sizeof(id), id);
    const KivpWire wire = kivpMessageSent(*hello);
    EXPECT_EQ(kivpChainIds(wire, hello->getHeader()->_length(), bodiesAt(*hello, 0)), (std::vector<uint8_t>{29, 0}));
    auto back = kivpMessageReceived<Hello>(wire);
    EXPECT_EQ(back->getSecondaryChannelRequestChannelIndex(), 2);
    EXPECT_EQ(back->getSecondaryChannelRequestIdEncodedLength(), 8);
}

TEST(KivpHelloMessageTest, BodyClearedAfterTheFixIsNotSent) {
    auto hello = newHello();
    hello->setKeyExchangeResponse(0x80, 0, sizeof(KEY), KEY, 9, sizeof(HASH), HASH);
    hello->setProtocolVersionFirst(0x20);
    hello->_fix2send();
    hello->clearKeyExchangeResponse();
    kiv_testing::KivpMemoryFilter memory;
    EXPECT_THROW(hello->s_send(memory.filter.get()), KivpMessageException);
}

TEST(KivpHelloMessageTest, ShortFixedPartIsAnIOFailure) {
    auto hello = newHello();
    const KivpWire wire = kivpMessageSent(*hello);
    const size_t payload = hello->getHeader()->_length();
    EXPECT_THROW(kivpMessageReceived<Hello>(wire, payload + 11), ::_kiv::transport::io::KivtIOException);
}

}  // namespace
