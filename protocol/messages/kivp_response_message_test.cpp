#include "protocol/messages/kivp_response_message.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "protocol/messages/kivp_message_exception.h"
#include "testing/protocol/messages/kivp_session_message_test_util.h"
#include "protocol/messages/struct/kivp_struct_exception.h"
#include "transport/io/kivt_exceptions.h"

namespace {

using _kiv::proto::msg::KivpMessageException;
using _kiv::proto::msg::KivpResponseMessage;
using kiv_testing::kivpChainIds;
using kiv_testing::kivpMessageReceived;
using kiv_testing::kivpMessageSent;
using kiv_testing::kivpReceiptFailure;
using kiv_testing::kivpString;
using kiv_testing::kivpText;
using kiv_testing::KivpWire;
using Response = KivpResponseMessage;

std::unique_ptr<Response> newResponse() { return std::unique_ptr<Response>(Response::createInstance(true)); }

std::vector<uint8_t> chainOf(Response& response, const KivpWire& wire) {
    const size_t payload = response.getHeader()->_length();
    return kivpChainIds(wire, payload, payload + Response::PAYLOAD_HEAD_LENGTH_);
}

const uint8_t KEY[] = {9, 8, 7, 6, 5, 4, 3, 2};
const uint8_t HASH[] = {1, 2, 3};

TEST(KivpResponseMessageTest, EmptyResponseAndItsFlags) {
    auto response = newResponse();
    response->setFlags(Response::FLAGS_ACK_ | Response::FLAGS_NEG_ | Response::FLAGS_VAR_);
    KivpWire wire = kivpMessageSent(*response);
    const size_t payload = response->getHeader()->_length();
    ASSERT_EQ(wire.size(), payload + 4);
    EXPECT_EQ(wire[payload], 0);
    wire[payload + 2] = 0x55;
    wire[payload + 3] = 0xAA;
    auto back = kivpMessageReceived<Response>(wire);
    EXPECT_TRUE(back->isResponse());
    EXPECT_TRUE(back->hasFlags(Response::FLAGS_ACK_ | Response::FLAGS_NEG_ | Response::FLAGS_VAR_));
    EXPECT_FALSE(back->hasSessionProperties());
    EXPECT_FALSE(back->hasKeyExchangeResponse());
}

TEST(KivpResponseMessageTest, NegotiationAnswerRoundTripsInChainOrder) {
    auto response = newResponse();
    response->setFlags(Response::FLAGS_NEG_);
    response->setSourceFlags(0x80);
    response->addSourcePath(3, kivpText("/in"));
    response->setProtocolVersionFirst(0x20);
    response->setAbort(0x9001);
    response->setError(0x1234);
    response->setMessageDigest(9, 512);
    response->setCompressorScheme(0x80, 6);
    response->addCompressorFlags(0x01);
    response->setBlockCipherTransformation(5);
    response->addBlockCipherFlags(0x02);
    response->setChallenge(false, true, 4, kivpText("chal"), 5, kivpText("realm"));
    response->setSessionBufferSize(1u << 20);
    response->setSessionQwtpCongModeResponse(2);
    response->setOperationModuleControlResponseCode(7);
    response->setEnvironmentModifierCommand(1);
    response->setEnvironmentModifierName(4, kivpText("PATH"));
    response->setEnvironmentModifierValue(4, kivpText("/bin"));
    response->fixEnvironmentModifier();
    response->setSecondaryChannelOptionPortNumber(874);
    response->setSecondaryChannelOptionFlags(0x08);
    response->setQSecondaryChannelOptionwtpPortNumber(65520);
    response->setSecondaryChannelOptionHostname(4, kivpText("host"));
    response->fixSecondaryChannelOption();
    response->setApplicationAttributeId(3);
    response->setApplicationAttributeUint32(77);
    response->fixApplicationAttribute();

    const KivpWire wire = kivpMessageSent(*response);
    ASSERT_EQ(wire.size(), response->_length());
    EXPECT_EQ(chainOf(*response, wire), (std::vector<uint8_t>{2, 8, 11, 13, 15, 127, 126, 19, 25, 26, 27, 6, 28, 0}));

    auto back = kivpMessageReceived<Response>(wire);
    EXPECT_TRUE(back->hasFlags(Response::FLAGS_NEG_));
    EXPECT_FALSE(back->hasFlags(Response::FLAGS_ACK_));
    EXPECT_EQ(back->getSessionBufferSize(), 1u << 20);
    EXPECT_EQ(back->getSessionQwtpCongModeResponse(), 2);
    bool pre = true, required = false;
    back->queryChallengeOptions(&pre, &required);
    EXPECT_FALSE(pre);
    EXPECT_TRUE(required);
    EXPECT_EQ(kivpString(back->getChallengePtr(), back->getChallengeLength()), "chal");
    EXPECT_EQ(kivpString(back->getChallengeRealmPtr(), back->getChallengeRealmLength()), "realm");
    EXPECT_EQ(back->getBlockCipherTransformation(), 5);
    EXPECT_TRUE(back->hasBlockCipherFlags(0x02));
    EXPECT_EQ(back->getCompressorSchemeAlgorithm(), 0x80);
    EXPECT_EQ(back->getCompressorSchemeLevel(), 6);
    EXPECT_TRUE(back->hasCompressorFlags(0x01));
    EXPECT_EQ(back->getMessageDigestAlgorithm(), 9);
    EXPECT_EQ(back->getMessageDigestLengthInBits(), 512u);
    EXPECT_EQ(back->getErrorReason(), 0x1234);
    EXPECT_TRUE(back->hasAbort());
    EXPECT_EQ(back->getAbortReason(), 0x9001);
    EXPECT_EQ(back->getProtocolVersionFirst(), 0x20);
    EXPECT_FALSE(back->hasProtocolVersionSecond());
    back->resetApplicationAttributeIterator();
    back->nextApplicationAttribute();
    EXPECT_EQ(back->getApplicationAttributeUint32(), 77u);
    back->resetEnvironmentModifierIterator();
    ASSERT_TRUE(back->hasNextEnvironmentModifier());
    back->nextEnvironmentModifier();
    EXPECT_EQ(back->getEnvironmentModifierCommand(), 1);
    EXPECT_EQ(kivpString(back->getEnvironmentModifierValuePtr(), back->getEnvironmentModifierValueLength()), "/bin");
    EXPECT_EQ(back->getOperationModuleControlResponseCode(), 7);
    EXPECT_TRUE(back->hasSourceFlags(0x80));
    EXPECT_EQ(kivpString(back->getSourcePathPtr(0), back->getSourcePathLength(0)), "/in");
    ASSERT_EQ(back->getNumberOfSecondaryChannelOptions(), 1u);
    back->resetSecondaryChannelOptionIterator();
    back->nextSecondaryChannelOption();
    EXPECT_EQ(back->getSecondaryChannelOptionPortNumber(), 874);
    EXPECT_EQ(back->getSecondaryChannelOptionQwtpPortNumber(), 65520);
    EXPECT_EQ(kivpString(back->getSecondaryChannelOptionHostnamePtr(), back->getSecondaryChannelOptionHostnameLength()),
              "host");
}

TEST(KivpResponseMessageTest, KeyExchangeResponsesTakeTheirPlacesInTurn) {
    auto only2nd = newResponse();
    only2nd->set2ndKeyExchangeResponse(0x40, 5, sizeof(KEY), KEY, 9, sizeof(HASH), HASH);
    const KivpWire one = kivpMessageSent(*only2nd);
    EXPECT_EQ(chainOf(*only2nd, one), (std::vector<uint8_t>{17, 0}));
    auto back = kivpMessageReceived<Response>(one);
    EXPECT_TRUE(back->hasKeyExchangeResponse());
    EXPECT_FALSE(back->has2ndKeyExchangeResponse());
    EXPECT_EQ(back->getKeyExchangeResponseKeySlot(), 5);

    auto both = newResponse();
    both->setKeyExchangeResponse(0x80, 0, sizeof(KEY), KEY, 9, sizeof(HASH), HASH);
    both->set2ndKeyExchangeResponse(0x40, 6, 2, KEY, 9, 1, HASH);
    both->setProtocolVersionFirst(0x20);
    const KivpWire two = kivpMessageSent(*both);
    EXPECT_EQ(chainOf(*both, two), (std::vector<uint8_t>{17, 17, 19, 0}));
    auto backBoth = kivpMessageReceived<Response>(two);
    EXPECT_EQ(backBoth->getKeyExchangeResponseKeyFormat(), 0x80);
    EXPECT_EQ(backBoth->getKeyExchangeResponseKeyLength(), sizeof(KEY));
    EXPECT_EQ(backBoth->get2ndKeyExchangeResponseKeyFormat(), 0x40);
    EXPECT_EQ(backBoth->get2ndKeyExchangeResponseKeySlot(), 6);
    EXPECT_EQ(backBoth->get2ndKeyExchangeResponseKeyHashLength(), 1);

    // A third id-17 body is refused before it is read.
    const size_t payload = both->getHeader()->_length();
    const std::vector<size_t> heads = kiv_testing::kivpBodyHeads(two, payload + 4);
    ASSERT_EQ(heads.size(), 3u);
    KivpWire third = two;
    third[heads[1]] = 17;
    EXPECT_EQ(kivpReceiptFailure<Response>(third), "Unexpected key exchange response.");
}

TEST(KivpResponseMessageTest, KeyExchangeClearedAfterTheFixIsNotSent) {
    auto response = newResponse();
    response->setKeyExchangeResponse(0x80, 0, sizeof(KEY), KEY, 9, sizeof(HASH), HASH);
    response->set2ndKeyExchangeResponse(0x40, 1, sizeof(KEY), KEY, 9, sizeof(HASH), HASH);
    response->_fix2send();
    response->clear2ndKeyExchangeResponse();
    kiv_testing::KivpMemoryFilter memory;
    EXPECT_THROW(response->s_send(memory.filter.get()), KivpMessageException);
}

TEST(KivpResponseMessageTest, UnknownBodiesAreRefused) {
    auto response = newResponse();
    response->setError(1);
    const KivpWire wire = kivpMessageSent(*response);
    const size_t payload = response->getHeader()->_length();
    for (uint8_t id : {uint8_t{3}, uint8_t{9}, uint8_t{0x82}, uint8_t{0xFF}}) {
        KivpWire unknown = wire;
        unknown[payload] = id;
        EXPECT_EQ(kivpReceiptFailure<Response>(unknown), "Unknown next message body on ResponseMessage.") << int(id);
    }
}

TEST(KivpResponseMessageTest, JumboResponse) {
    auto response = newResponse();
    const std::string text(40000, 't');
    for (uint8_t id = 1; id <= 2; ++id) {
        response->setApplicationAttributeId(id);
        response->setApplicationAttributeStringBytes(static_cast<uint16_t>(text.size()), text.data());
        response->fixApplicationAttribute();
    }
    ASSERT_GT(response->_length(), 0xFFFFu);
    const KivpWire wire = kivpMessageSent(*response);
    EXPECT_EQ(wire.size(), response->_length());
    EXPECT_EQ(response->getHeader()->_length(), 16u);  // the jumbo frame header is there
    auto back = kivpMessageReceived<Response>(wire);
    back->resetApplicationAttributeIterator();
    back->nextApplicationAttribute();
    back->nextApplicationAttribute();
    EXPECT_EQ(back->getApplicationAttributeId(), 2);
    EXPECT_EQ(back->getApplicationAttributeStringBytesLength(), text.size());
}

TEST(KivpResponseMessageTest, MessageDigestLength) {
    auto response = newResponse();
    response->setMessageDigest(8, 256);
    EXPECT_EQ(response->getMessageDigestLengthInBits(), 256u);
    // Digest "none" has no byte to announce: no body rather than a length that reads as 2048 bits.
    response->setMessageDigest(1, 0);
    EXPECT_FALSE(response->hasMessageDigest());
    const KivpWire wire = kivpMessageSent(*response);
    EXPECT_EQ(chainOf(*response, wire), (std::vector<uint8_t>{0}));
    EXPECT_EQ(kivpMessageReceived<Response>(wire)->getMessageDigestLengthInBits(), 0u);
}

TEST(KivpResponseMessageTest, AccessorRules) {
    auto response = newResponse();
    response->clearSessionFlags(0x01);
    EXPECT_TRUE(response->hasSessionProperties());
    response->clearSourceFlags(0x80);
    EXPECT_FALSE(response->hasSource());
    response->clearProtocolVersionSecond();
    EXPECT_EQ(response->getSessionIdEncodedLength(), 0);
    const KivpWire wire = kivpMessageSent(*response);
    EXPECT_EQ(chainOf(*response, wire), (std::vector<uint8_t>{2, 0}));

    auto challenge = newResponse();
    bool pre = true, required = true;
    challenge->queryChallengeOptions(&pre, &required);
    EXPECT_TRUE(pre);
    challenge->setChallenge(true, true, 2, kivpText("c1"), 0, nullptr);
    challenge->setChallenge(false, false, 0, nullptr, 0, nullptr);
    challenge->queryChallengeOptions(&pre, &required);
    EXPECT_FALSE(pre);
    EXPECT_FALSE(required);
    EXPECT_EQ(challenge->getChallengeLength(), 0);
    EXPECT_EQ(challenge->getChallengeRealmLength(), 0);

    auto source = newResponse();
    source->addSourcePath(2, kivpText("/s"));
    EXPECT_THROW(source->getSourcePathLength(1), KivpMessageException);
    const std::string path(0x7000, 'p');
    source->addSourcePath(static_cast<uint16_t>(path.size()), path.data());
    source->addSourcePath(static_cast<uint16_t>(path.size()), path.data());
    EXPECT_THROW(source->addSourcePath(static_cast<uint16_t>(path.size()), path.data()), KivpMessageException);
}

TEST(KivpResponseMessageTest, BundlesWithoutListedEntriesStayOffTheWire) {
    auto response = newResponse();
    response->setEnvironmentModifierCommand(1);
    response->setSecondaryChannelOptionPortNumber(874);
    response->setUNCAuthenticationRequestUsername(4, kivpText("user"));
    response->setError(5);
    const KivpWire wire = kivpMessageSent(*response);
    EXPECT_EQ(chainOf(*response, wire), (std::vector<uint8_t>{127, 0}));
    EXPECT_EQ(wire.size(), response->_length());
    EXPECT_EQ(kivpMessageReceived<Response>(wire)->getErrorReason(), 5);
}

TEST(KivpResponseMessageTest, TransferOptionSetsComeBackInOrder) {
    auto response = newResponse();
    EXPECT_EQ(response->getTransferSyncExOptionsBufferSize(), 0u);
    EXPECT_FALSE(response->hasTransferSyncExOptions());
    const uint32_t bare = response->_length();
    response->_reset_length_cache();
    EXPECT_EQ(response->_length(), bare);  // the getter made no bundle

    response->setTransferSyncExOptionsBufferSize(1024);
    response->setTransferSyncExOptionsGivenPathInfo(true, false, true, 4, kivpText("/dst"));
    response->fixTransferSyncExOptions();
    EXPECT_EQ(response->getTransferSyncExOptionsBufferSize(), 0u);  // no current entry after the fix
    response->setTransferSyncExOptionsBufferSize(2048);
    response->setTransferSyncExOptionsUsermap(1, 3, kivpText("bob"), 4, kivpText("1001"));
    response->fixTransferSyncExOptions();
    response->setChangeAttributesOperationOptionsModeFlags(0x80);
    response->setChangeAttributesOperationOptionsModesNumberSubst(0755);
    response->fixChangeAttributesOperationOptions();

    const KivpWire wire = kivpMessageSent(*response);
    EXPECT_EQ(chainOf(*response, wire), (std::vector<uint8_t>{23, 23, 23, 0}));
    auto back = kivpMessageReceived<Response>(wire);
    EXPECT_EQ(back->getTransferSyncExOptionsBufferSize(), 0u);  // nothing current before the first next
    bool source = false, exists = true, directory = false;
    back->getTransferSyncExOptionsGivenPathInfoFlags(source, exists, directory);
    EXPECT_FALSE(source);  // left as it was
    back->resetTransferSyncExOptionsIterator();
    back->nextTransferSyncExOptions();
    EXPECT_EQ(back->getTransferSyncExOptionsBufferSize(), 1024u);
    back->getTransferSyncExOptionsGivenPathInfoFlags(source, exists, directory);
    EXPECT_TRUE(source);
    EXPECT_FALSE(exists);
    EXPECT_TRUE(directory);
    EXPECT_EQ(kivpString(back->getTransferSyncExOptionsGivenPathInfoPtr(),
                         back->getTransferSyncExOptionsGivenPathInfoLength()),
              "/dst");
    back->nextTransferSyncExOptions();
    EXPECT_EQ(back->getTransferSyncExOptionsBufferSize(), 2048u);
    EXPECT_EQ(kivpString(back->getTransferSyncExOptionsUsermapToPtr(), back->getTransferSyncExOptionsUsermapToLength()),
              "1001");
    back->nextTransferSyncExOptions();
    EXPECT_FALSE(back->hasTransferSyncExOptions());
    EXPECT_TRUE(back->hasChangeAttributesOperationOptionsModeFlags(0x80));
    EXPECT_EQ(back->getChangeAttributesOperationOptionsModesNumberSubst(), 0755u);
    EXPECT_FALSE(back->hasNextTransferSyncExOptions());
}

TEST(KivpResponseMessageTest, ClearerCreatesTheOptionSet) {
    auto response = newResponse();
    response->clearTransferSyncExOptionsFileIOFlags(0);
    EXPECT_TRUE(response->hasTransferSyncExOptions());
    response->fixTransferSyncExOptions();
    const KivpWire wire = kivpMessageSent(*response);
    EXPECT_EQ(chainOf(*response, wire), (std::vector<uint8_t>{23, 0}));
}

}  // namespace
