#include "protocol/messages/kivp_request_message.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "foundation/rt/exceptions.h"
#include "protocol/messages/kivp_message_exception.h"
#include "testing/protocol/messages/kivp_session_message_test_util.h"
#include "protocol/messages/struct/kivp_struct_exception.h"
#include "transport/io/kivt_exceptions.h"

namespace {

using _kiv::proto::msg::KivpMessageException;
using _kiv::proto::msg::KivpRequestMessage;
using kiv_testing::kivpChainIds;
using kiv_testing::kivpMessageReceived;
using kiv_testing::kivpMessageSent;
using kiv_testing::kivpReceiptFailure;
using kiv_testing::kivpString;
using kiv_testing::kivpText;
using kiv_testing::KivpWire;
using Request = KivpRequestMessage;

std::unique_ptr<Request> newRequest(bool sessionLayer = true) {
    return std::unique_ptr<Request>(Request::createInstance(sessionLayer));
}

std::vector<uint8_t> chainOf(Request& request, const KivpWire& wire) {
    const size_t payload = request.getHeader()->_length();
    return kivpChainIds(wire, payload, payload + Request::PAYLOAD_HEAD_LENGTH_);
}

TEST(KivpRequestMessageTest, EmptyRequestIsTheHeadOnly) {
    auto request = newRequest();
    request->setFlags(0x80);
    const KivpWire wire = kivpMessageSent(*request);
    const size_t payload = request->getHeader()->_length();
    EXPECT_EQ(request->_length(), payload + 4);
    ASSERT_EQ(wire.size(), payload + 4);
    EXPECT_EQ(wire[payload], 0);
    EXPECT_EQ(wire[payload + 1], 0x80);
    auto back = kivpMessageReceived<Request>(wire);
    EXPECT_TRUE(back->isRequest());
    EXPECT_TRUE(back->hasFlags(0x80));  // unnamed bits travel unchanged
    EXPECT_FALSE(back->hasSource());
    EXPECT_FALSE(back->hasAbort());
}

TEST(KivpRequestMessageTest, MembersGoOutInChainOrderWhateverTheFillingOrder) {
    auto request = newRequest();
    request->setOperationModuleControlFlags(0x40);
    request->setOperationModuleControlModuleNumber(3);
    request->setDestinationPath(5, kivpText("/dest"));
    request->addSourcePath(4, kivpText("/src"));
    const KivpWire wire = kivpMessageSent(*request);
    EXPECT_EQ(chainOf(*request, wire), (std::vector<uint8_t>{5, 6, 27, 0}));
    auto back = kivpMessageReceived<Request>(wire);
    EXPECT_EQ(kivpString(back->getDestinationPathPtr(), back->getDestinationPathLength()), "/dest");
    EXPECT_EQ(kivpString(back->getSourcePathPtr(0), back->getSourcePathLength(0)), "/src");
    EXPECT_TRUE(back->hasOperationModuleControlFlags(0x40));
    EXPECT_EQ(back->getOperationModuleControlModuleNumber(), 3);
}

TEST(KivpRequestMessageTest, AbortOnlyRequest) {
    auto request = newRequest();
    request->setAbort(0x9004);
    const KivpWire wire = kivpMessageSent(*request);
    EXPECT_EQ(chainOf(*request, wire), (std::vector<uint8_t>{126, 0}));
    EXPECT_EQ(kivpMessageReceived<Request>(wire)->getAbortReason(), 0x9004);
}

TEST(KivpRequestMessageTest, OperationRequestRoundTrip) {
    auto request = newRequest();
    request->setFlags(Request::FLAGS_FIN_);
    request->setOperationIndicatorType(3);
    request->setOperationIndicatorSequence(0x1234);
    request->setOperationIndicatorFlags(0x01);
    request->setModes(2, 3, 1);
    request->setPath('/', 4, kivpText("/tmp"));
    request->setFinFlags(0x80);
    request->setFinExitCode(23);
    request->setOperationOptionsFlagOptions(0x01020304);
    request->setTextBlockText(5, kivpText("ls -l"));
    request->addDestinationListPath(2, kivpText("/a"));
    request->setDestinationListFlags(0x80);
    request->setProtocolVersionFirst(0x20);
    request->setChallengeResponse(false, 3, kivpText("abc"), 0, nullptr);
    request->setKeyExchange();
    request->setApplicationAttributeId(2);
    request->setApplicationAttributeStringBytes(3, kivpText("xyz"));
    request->fixApplicationAttribute();
    request->setUNCAuthenticationRequestResourcePath(9, kivpText("\\\\srv\\doc"));
    request->setUNCAuthenticationRequestUsername(4, kivpText("user"));
    request->setUNCAuthenticationRequestWNetFlags(0x0004);
    request->fixUNCAuthenticationRequest();
    request->setUNCAuthenticationChallengeFlags(0x0001);
    request->setTransferSyncExOptionsBwLimit(1000000);
    request->fixTransferSyncExOptions();

    const KivpWire wire = kivpMessageSent(*request);
    ASSERT_EQ(wire.size(), request->_length());
    EXPECT_EQ(chainOf(*request, wire),
              (std::vector<uint8_t>{81, 9, 16, 19, 80, 20, 65, 83, 21, 22, 25, 23, 30, 31, 0}));

    auto back = kivpMessageReceived<Request>(wire);
    EXPECT_TRUE(back->hasFlags(Request::FLAGS_FIN_));
    EXPECT_EQ(back->getOperationIndicatorType(), 3);
    EXPECT_EQ(back->getOperationIndicatorSequence(), 0x1234);
    EXPECT_TRUE(back->hasOperationIndicatorFlags(0x01));
    EXPECT_EQ(back->getModeCopy(), 2);
    EXPECT_EQ(back->getModeOverwrite(), 3);
    EXPECT_EQ(back->getModeFaultAction(), 1);
    EXPECT_EQ(back->getPathSeparator(), '/');
    EXPECT_EQ(kivpString(back->getPathPtr(), back->getPathLength()), "/tmp");
    EXPECT_TRUE(back->hasFinFlags(0x80));
    EXPECT_EQ(back->getFinExitCode(), 23);
    EXPECT_EQ(back->getOperationOptionsFlagOptions(), 0x01020304u);
    EXPECT_EQ(kivpString(back->getTextBlockTextPtr(), back->getTextBlockTextLength()), "ls -l");
    EXPECT_EQ(back->getNumberOfDestinationListPaths(), 1);
    EXPECT_TRUE(back->hasDestinationListFlags(0x80));
    EXPECT_EQ(back->getProtocolVersionFirst(), 0x20);
    bool pre = true;
    back->queryChallengeResponseOptions(&pre);
    EXPECT_FALSE(pre);
    EXPECT_EQ(kivpString(back->getChallengeResponsePtr(), back->getChallengeResponseLength()), "abc");
    EXPECT_TRUE(back->hasKeyExchange());
    back->resetApplicationAttributeIterator();
    ASSERT_TRUE(back->hasNextApplicationAttribute());
    back->nextApplicationAttribute();
    EXPECT_EQ(
        kivpString(back->getApplicationAttributeStringBytesPtr(), back->getApplicationAttributeStringBytesLength()),
        "xyz");
    ASSERT_EQ(back->getNumberOfUNCAuthenticationRequests(), 1u);
    back->resetUNCAuthenticationRequestIterator();
    back->nextUNCAuthenticationRequest();
    EXPECT_EQ(
        kivpString(back->getUNCAuthenticationRequestUsernamePtr(), back->getUNCAuthenticationRequestUsernameLength()),
        "user");
    EXPECT_TRUE(back->hasUNCAuthenticationRequestWNetFlags(0x0004));
    EXPECT_TRUE(back->hasUNCAuthenticationChallengeFlags(0x0001));
    EXPECT_FALSE(back->hasTransferSyncExOptions());
    back->resetTransferSyncExOptionsIterator();
    ASSERT_TRUE(back->hasNextTransferSyncExOptions());
    back->nextTransferSyncExOptions();
    EXPECT_TRUE(back->hasTransferSyncExOptions());
    EXPECT_EQ(back->getTransferSyncExOptionsBwLimit(), 1000000u);
    EXPECT_FALSE(back->hasNextTransferSyncExOptions());
}

// First ids and chain ids the request does not know, the must-understand bit and ids of
// other messages among them.
TEST(KivpRequestMessageTest, UnknownBodiesAreRefused) {
    auto request = newRequest();
    request->setDestinationPath(2, kivpText("/d"));
    const KivpWire wire = kivpMessageSent(*request);
    const size_t payload = request->getHeader()->_length();
    for (uint8_t id : {uint8_t{0x85}, uint8_t{0x7F}, uint8_t{8}, uint8_t{10}}) {
        KivpWire first = wire;
        first[payload] = id;
        EXPECT_EQ(kivpReceiptFailure<Request>(first), "Unknown next message body on RequestMessage.") << int(id);
    }
    KivpWire next = wire;
    next[payload + 4] = 10;
    EXPECT_EQ(kivpReceiptFailure<Request>(next), "Unknown next message body on RequestMessage.");
}

TEST(KivpRequestMessageTest, RepeatedIdKeepsTheLaterBodyAndReservedBytesAreIgnored) {
    // Two fin bodies: the first names 21 again.
    auto request = newRequest();
    request->setFinExitCode(1);
    request->setOperationModuleControlModuleNumber(9);
    KivpWire wire = kivpMessageSent(*request);
    const size_t payload = request->getHeader()->_length();
    const std::vector<size_t> heads = kiv_testing::kivpBodyHeads(wire, payload + 4);
    ASSERT_EQ(heads.size(), 2u);
    ASSERT_EQ(heads[1] - heads[0], 8u);
    KivpWire twice(wire.begin(), wire.begin() + static_cast<long>(heads[1]));
    twice[heads[0]] = 21;
    twice.insert(twice.end(), wire.begin() + static_cast<long>(heads[0]), wire.begin() + static_cast<long>(heads[1]));
    twice[heads[1]] = 0;
    twice[heads[1] + 6] = 0;
    twice[heads[1] + 7] = 2;  // the later fin's exit code
    twice[payload + 2] = 0xAB;
    twice[payload + 3] = 0xCD;
    twice.resize(wire.size(), 0);
    auto back = kivpMessageReceived<Request>(twice);
    EXPECT_TRUE(back->hasFin());
    EXPECT_FALSE(back->hasOperationModuleControl());
    EXPECT_EQ(back->getFinExitCode(), 2);
}

TEST(KivpRequestMessageTest, ShortPayloadHeadIsAnIOFailure) {
    auto request = newRequest();
    const KivpWire wire = kivpMessageSent(*request);
    EXPECT_THROW(kivpMessageReceived<Request>(wire, request->getHeader()->_length() + 3),
                 ::_kiv::transport::io::KivtIOException);
}

TEST(KivpRequestMessageTest, AccessorKinds) {
    auto request = newRequest();
    EXPECT_TRUE(request->hasFlags(0));
    request->setFlags(0x01);
    EXPECT_FALSE(request->hasFlags(0x81));

    // Creating and if-present bit clearers.
    request->clearOperationIndicatorFlags(0x01);
    EXPECT_TRUE(request->hasOperationIndicator());
    request->clearSourceFlags(0x80);
    EXPECT_FALSE(request->hasSource());
    request->clearProtocolVersionFirst();
    request->clearFinFlags(0x80);
    EXPECT_FALSE(request->hasFin());
    const KivpWire wire = kivpMessageSent(*request);
    EXPECT_EQ(chainOf(*request, wire), (std::vector<uint8_t>{20, 0}));

    // The challenge response is replaced, never kept.
    auto challenge = newRequest();
    bool untouched = true;
    challenge->queryChallengeResponseOptions(&untouched);
    EXPECT_TRUE(untouched);
    challenge->setChallengeResponse(true, 2, kivpText("r1"), 2, kivpText("m1"));
    challenge->setChallengeResponse(false, 0, nullptr, 0, nullptr);
    EXPECT_EQ(challenge->getChallengeResponseLength(), 0);
    EXPECT_EQ(challenge->getChallengeResponseModifierLength(), 0);
    challenge->queryChallengeResponseOptions(&untouched);
    EXPECT_FALSE(untouched);

    // The path getters of a source pass a body failure on as a message failure; those of a
    // destination list let the body's own pass.
    auto paths = newRequest();
    paths->addSourcePath(2, kivpText("/s"));
    paths->addDestinationListPath(2, kivpText("/d"));
    EXPECT_THROW(paths->getSourcePathLength(3), KivpMessageException);
    EXPECT_THROW(paths->getDestinationListPathLength(3), ::_kiv::proto::msg::_struct::KivpStructException);
}

TEST(KivpRequestMessageTest, FullSourceBodyRefusesAsMessageFailure) {
    auto request = newRequest();
    const std::string path(0x7000, 'p');
    request->addSourcePath(static_cast<uint16_t>(path.size()), path.data());
    request->addSourcePath(static_cast<uint16_t>(path.size()), path.data());
    EXPECT_THROW(request->addSourcePath(static_cast<uint16_t>(path.size()), path.data()), KivpMessageException);
    EXPECT_EQ(request->getNumberOfSourcePaths(), 2);
}

TEST(KivpRequestMessageTest, ExtraOptionsForwarders) {
    auto request = newRequest();
    const uint32_t bare = request->_length();
    EXPECT_EQ(request->getTransferSyncExOptionsBwLimit(), 0u);
    EXPECT_FALSE(request->hasTransferSyncExOptions());
    bool a = true, b = false, c = true;
    request->getTransferSyncExOptionsGivenPathInfoFlags(a, b, c);
    EXPECT_TRUE(a);
    EXPECT_FALSE(b);
    EXPECT_TRUE(c);
    uint8_t operations[8] = {7, 7, 7, 7, 7, 7, 7, 7};
    request->getTransferSyncExOptionsModeModifierOperations(operations);
    EXPECT_EQ(operations[0], 7);
    request->fixTransferSyncExOptions();
    request->_reset_length_cache();
    EXPECT_EQ(request->_length(), bare);  // no getter made a bundle

    request->setTransferSyncExOptionsBwLimit(4096);
    EXPECT_TRUE(request->hasTransferSyncExOptions());
    EXPECT_FALSE(request->hasChangeAttributesOperationOptions());
    EXPECT_EQ(request->getTransferSyncExOptionsBwLimit(), 4096u);
    request->setTransferSyncExOptionsExtraFlags(0x0001);
    EXPECT_TRUE(request->hasTransferSyncExOptionsExtraFlags(0x0001));
    request->setTransferSyncExOptionsFilesFrom(5, kivpText("files"));
    EXPECT_EQ(
        kivpString(request->getTransferSyncExOptionsFilesFromPtr(), request->getTransferSyncExOptionsFilesFromLength()),
        "files");

    // Another group's setter on a transfer entry is refused and leaves it as it was.
    EXPECT_THROW(request->setChangeAttributesOperationOptionsUidNumber(501), ::luzo::_rt::LuzoIllegalStateException);
    EXPECT_TRUE(request->hasTransferSyncExOptions());
    // Fixing another kind does nothing.
    request->fixChangeAttributesOperationOptions();
    EXPECT_TRUE(request->hasTransferSyncExOptions());

    request->fixTransferSyncExOptions();
    EXPECT_FALSE(request->hasTransferSyncExOptions());
    EXPECT_EQ(request->getTransferSyncExOptionsBwLimit(), 0u);

    request->setChangeAttributesOperationOptionsUidNumber(501);
    EXPECT_TRUE(request->hasChangeAttributesOperationOptions());
    request->fixChangeAttributesOperationOptions();
    request->setRemoteOperationOperationOptionsApplicationType(7);
    request->fixRemoteOperationOperationOptions();

    const KivpWire wire = kivpMessageSent(*request);
    // Three id-23 entries of types 1, 10 and 79, the type byte after each head.
    const size_t payload = request->getHeader()->_length();
    const std::vector<size_t> heads = kiv_testing::kivpBodyHeads(wire, payload + 4);
    ASSERT_EQ(heads.size(), 3u);
    EXPECT_EQ(wire[heads[0] + 4], 1);
    EXPECT_EQ(wire[heads[1] + 4], 10);
    EXPECT_EQ(wire[heads[2] + 4], 79);
    EXPECT_EQ(chainOf(*request, wire), (std::vector<uint8_t>{23, 23, 23, 0}));
    auto back = kivpMessageReceived<Request>(wire);
    back->resetTransferSyncExOptionsIterator();
    back->nextTransferSyncExOptions();
    EXPECT_TRUE(back->hasTransferSyncExOptions());
    EXPECT_EQ(back->getTransferSyncExOptionsBwLimit(), 4096u);
    EXPECT_TRUE(back->hasTransferSyncExOptionsExtraFlags(0x0001));
    back->nextTransferSyncExOptions();
    EXPECT_FALSE(back->hasTransferSyncExOptions());
    EXPECT_TRUE(back->hasChangeAttributesOperationOptions());
    EXPECT_EQ(back->getChangeAttributesOperationOptionsUidNumber(), 501u);
    EXPECT_EQ(back->getTransferSyncExOptionsBwLimit(), 0u);
    back->nextTransferSyncExOptions();
    EXPECT_TRUE(back->hasRemoteOperationOperationOptions());
    EXPECT_EQ(back->getRemoteOperationOperationOptionsApplicationType(), 7);
    EXPECT_FALSE(back->hasNextTransferSyncExOptions());
    EXPECT_THROW(back->nextTransferSyncExOptions(), ::_kiv::proto::msg::_struct::KivpStructException);
}

TEST(KivpRequestMessageTest, ClearerCreatesTheTransferEntry) {
    auto request = newRequest();
    request->clearTransferSyncExOptionsStrategyFlags(0x0001);
    EXPECT_TRUE(request->hasTransferSyncExOptions());
    request->fixTransferSyncExOptions();
    const KivpWire wire = kivpMessageSent(*request);
    EXPECT_EQ(chainOf(*request, wire), (std::vector<uint8_t>{23, 0}));
}

TEST(KivpRequestMessageTest, UnfixedEntriesStayOffTheWire) {
    // A bundle with no listed entry would put its id in the chain with no body behind it.
    auto request = newRequest();
    request->setTransferSyncExOptionsBwLimit(1);
    request->setApplicationAttributeId(1);
    request->setFinExitCode(3);
    const KivpWire wire = kivpMessageSent(*request);
    EXPECT_EQ(chainOf(*request, wire), (std::vector<uint8_t>{21, 0}));
    EXPECT_EQ(wire.size(), request->_length());
    EXPECT_EQ(kivpMessageReceived<Request>(wire)->getFinExitCode(), 3);
}

TEST(KivpRequestMessageTest, FixOfBundlesRecomputesTheLength) {
    auto request = newRequest();
    const uint32_t bare = request->_length();
    request->setUNCAuthenticationRequestUsername(4, kivpText("user"));
    request->fixUNCAuthenticationRequest();
    const uint32_t withUnc = request->_length();
    EXPECT_GT(withUnc, bare);
    request->setX509CredentialEncoded(3, kivpText("der"));
    request->fixX509Credential();
    EXPECT_EQ(request->_length(), withUnc);  // the credential fix leaves the cache alone
    EXPECT_EQ(request->getNumberOfX509Credentials(), 1u);
}

}  // namespace
