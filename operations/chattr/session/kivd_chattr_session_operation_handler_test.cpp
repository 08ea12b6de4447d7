#include "operations/chattr/session/kivd_chattr_session_operation_handler.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "testing/driver/_session/kivd_single_operation_session_test_support.h"
#include "operations/chattr/session/kivd_chattr_session_negotiation_intercepter.h"
#include "foundation/rt/exceptions.h"
#include "protocol/messages/kivp_exception.h"
#include "protocol/messages/kivp_message_exception.h"
#include "protocol/messages/kivp_welcome_message.h"
#include "protocol/session/version/kivp_protocol_version_utility.h"
#include "runtime/kiv_system.h"
#include "testing/kivp_log_capture.h"

namespace {

using namespace ::kivd_single_operation_session_test;
using Handler = ::_kiv::driver::chattr::session::KivdChangeAttributeSessionOperationHandler;
using Node = ::_kiv::node::KivnInitiatorChangeAttributeProperties;
using Peers = OperationPeers<Handler, Node>;
using Features = ::_kiv::proto::version::KivpProtocolVersionUtility;
using Record = ::_kiv::proto::msg::_struct::body::KivpStructChangeAttributesExtraOptions;
using kiv_testing::KivpLogCapture;

Node targets(const std::vector<std::string>& paths) {
    Node node;
    for (const std::string& path : paths) {
        node.addPath(path);
    }
    return node;
}

Node owner(const std::vector<std::string>& paths) {
    Node node = targets(paths);
    node.setUsingOwnerUidString(true);
    node.setUidString("alice");
    node.setUsingOwnerGidString(true);
    node.setGidString("staff");
    return node;
}

std::string pathAt(const Request& request, uint16_t i) {
    return std::string(reinterpret_cast<const char*>(request.getDestinationListPathPtr(i)),
                       request.getDestinationListPathLength(i));
}

// The records of the request, each as its mode flags, owner flags and whether it holds a modifier.
struct RecordSeen {
    bool modeSubst;
    bool ownerUidString;
    bool ownerGidString;
    bool modifier;
    uint16_t modifierFlags;
};

std::vector<RecordSeen> records(Request& request) {
    std::vector<RecordSeen> out;
    request.resetTransferSyncExOptionsIterator();
    while (request.hasNextTransferSyncExOptions()) {
        request.nextTransferSyncExOptions();
        EXPECT_TRUE(request.hasChangeAttributesOperationOptions());
        out.push_back({request.hasChangeAttributesOperationOptionsModeFlags(Record::MODE_FLAGS_SUBST_),
                       request.hasChangeAttributesOperationOptionsOwnerFlags(Record::OWNER_FLAGS_UID_STRING_),
                       request.hasChangeAttributesOperationOptionsOwnerFlags(Record::OWNER_FLAGS_GID_STRING_),
                       request.hasChangeAttributesOperationOptionsModeFlags(Record::MODE_FLAGS_MODIFIER_),
                       request.getChangeAttributesOperationOptionsModeModifierFlags()});
    }
    return out;
}

void expectOutcome(Peers& peers, bool established, uint16_t reason) {
    for (Handler* handler : {peers.client.handler.get(), peers.server.handler.get()}) {
        SCOPED_TRACE(handler->isInitiator() ? "serving side" : "client");
        EXPECT_TRUE(handler->isNegotiated());
        EXPECT_EQ(handler->isEstablished(), established);
        EXPECT_EQ(handler->getNegotiationFailureReason(), reason);
    }
}

class KivdChangeAttributeSessionOperationHandlerTest : public ::testing::Test {
protected:
    void SetUp() override { _kiv::_rt::KivSystem::setHostEncoding("UTF8"); }
};

TEST_F(KivdChangeAttributeSessionOperationHandlerTest, AnOwnerAndThreeTargetsTravelInOneRequest) {
    Peers peers;
    peers.build(owner({"a", "b", "c"}));
    ASSERT_NO_FATAL_FAILURE(peers.run());

    Request& request = *peers.requestReceived;
    ASSERT_EQ(request.getNumberOfDestinationListPaths(), 3);
    EXPECT_EQ(pathAt(request, 0), "a");
    EXPECT_EQ(pathAt(request, 2), "c");
    EXPECT_TRUE(request.hasDestinationListFlags(0x80));
    EXPECT_FALSE(request.hasSource());
    const std::vector<RecordSeen> seen = records(request);
    ASSERT_EQ(seen.size(), 1U);
    EXPECT_TRUE(seen[0].ownerUidString && seen[0].ownerGidString);
    EXPECT_FALSE(seen[0].modeSubst || seen[0].modifier);

    const Handler& server = *peers.server.handler;
    ASSERT_EQ(server.getNumberOfPaths(), 3);
    EXPECT_EQ(server.getPath(1), "b");
    EXPECT_TRUE(server.isPathSupplyFinished());
    EXPECT_EQ(server.getUidString(), "alice");
    EXPECT_EQ(server.getGidString(), "staff");
    EXPECT_TRUE(server.willModifyOwner());
    EXPECT_TRUE(server.willModifyGroup());
    EXPECT_FALSE(server.willModifyMode());
    EXPECT_FALSE(server.isUsingOwnerUidNumber());
    expectOutcome(peers, true, 0);
}

TEST_F(KivdChangeAttributeSessionOperationHandlerTest, EachModeModifierHasItsRecordAndTheFirstHoldsTheRest) {
    Peers peers;
    Node node = owner({"a"});
    node.setModeModifiers("u+x,g-w,o=r");
    node.setUsingModeSubstitute(true);
    node.setModesSubstitute(0640);
    peers.build(node);
    ASSERT_NO_FATAL_FAILURE(peers.run());

    const std::vector<RecordSeen> seen = records(*peers.requestReceived);
    ASSERT_EQ(seen.size(), 3U);
    EXPECT_TRUE(seen[0].modeSubst && seen[0].ownerUidString && seen[0].ownerGidString && seen[0].modifier);
    for (size_t i = 1; i < seen.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_FALSE(seen[i].modeSubst || seen[i].ownerUidString || seen[i].ownerGidString);
        EXPECT_TRUE(seen[i].modifier);
    }
    const Handler& server = *peers.server.handler;
    EXPECT_EQ(server.getModeModifiers().size(), 3U);
    EXPECT_EQ(server.getModeModifiers().apply(0644, false, 022, 0),
              peers.client.handler->getModeModifiers().apply(0644, false, 022, 0))
        << "the modifiers arrive as they were given";
    EXPECT_TRUE(server.isUsingModeSubstitute());
    EXPECT_EQ(server.getModesSubstitute(), 0640U);
    EXPECT_TRUE(server.willModifyMode());
}

TEST_F(KivdChangeAttributeSessionOperationHandlerTest, TheSessionsOperationCarriesItsOptionBitsInTheHello) {
    Peers peers;
    Node node = owner({"a"});
    node.setRecursive(true);
    node.setNoFollow(true);
    peers.build(node);
    EXPECT_EQ(peers.client.properties.getOptionsAsInt() & 0x3FU, 0x24U);
    ASSERT_NO_FATAL_FAILURE(peers.run());
    EXPECT_FALSE(peers.requestReceived->hasOperationOptions());
    const Handler& server = *peers.server.handler;
    EXPECT_TRUE(server.isRecursive() && server.isNoFollow());
    EXPECT_FALSE(server.isNoDereference() || server.isIgnoreLink() || server.isFollowAll() ||
                 server.isFollowCmdLinkDir());
}

TEST_F(KivdChangeAttributeSessionOperationHandlerTest, TargetsThatDoNotFitFollowOnlyForAServerThatTakesThem) {
    std::vector<std::string> paths;
    for (int i = 0; i < 8; ++i) {
        paths.push_back("/t" + std::to_string(i) + "/" + std::string(10000, static_cast<char>('a' + i)));
    }
    uint8_t with = 0;
    uint8_t without = 0;
    for (int v = 0; v <= V4_0; ++v) {
        (Features::isSupported(Features::FEATURE_LARGE_FINPUT_MKD_LISTRAW_, static_cast<uint8_t>(v)) ? with
                                                                                                        : without) =
            static_cast<uint8_t>(v);
    }
    {
        Peers peers(0, with);
        peers.build(owner(paths));
        KivpLogCapture log;
        ASSERT_NO_FATAL_FAILURE(peers.run());
        EXPECT_TRUE(log.contains("A size of target paths might be over limitation each message. Remaining paths will "
                                 "be sent on other trailing messages during operation."));
        const uint16_t carried = peers.requestReceived->getNumberOfDestinationListPaths();
        ASSERT_GT(carried, 0);
        ASSERT_LT(carried, 8);
        EXPECT_FALSE(peers.requestReceived->hasDestinationListFlags(0x80));
        EXPECT_FALSE(peers.server.handler->isPathSupplyFinished());
        Handler& client = *peers.client.handler;
        std::vector<std::string> rest;
        while (client.hasNextSupplyingPath()) {
            rest.push_back(client.getNextSuppliyingPath());
        }
        EXPECT_EQ(rest, std::vector<std::string>(paths.begin() + carried, paths.end()));
        EXPECT_THROW(client.getNextSuppliyingPath(), luzo::_rt::LuzoIllegalStateException);
        EXPECT_EQ(records(*peers.requestReceived).size(), 1U) << "the change still travels";
        expectOutcome(peers, true, 0);
    }
    {
        Peers peers(0, without);
        peers.build(owner(paths));
        std::unique_ptr<Request> request(Request::createInstance(false));
        EXPECT_THROW(peers.client.handler->onNextMessage(request.get(), 2), ::_kiv::proto::msg::KivpMessageException);
    }
}

TEST_F(KivdChangeAttributeSessionOperationHandlerTest, WithoutTargetOrWithARefusalTheOperationDoesNotRun) {
    {
        Peers peers;
        peers.build(owner({}));
        KivpLogCapture log;
        ASSERT_NO_FATAL_FAILURE(peers.run());
        EXPECT_TRUE(log.contains("No available input was set for changing file attributes."));
        expectOutcome(peers, false, 0);
    }
    {
        Peers peers;
        peers.build(owner({"a"}));
        ASSERT_NO_FATAL_FAILURE(peers.hello());
        ASSERT_NO_FATAL_FAILURE(peers.request());
        std::unique_ptr<Response> answer(Response::createInstance(false));
        answer->setAbort(0xA003);
        std::unique_ptr<Response> received = carried(*answer);
        peers.client.handler->onNotified(received.get(), 2);
        EXPECT_TRUE(peers.client.handler->isNegotiated());
        EXPECT_FALSE(peers.client.handler->isEstablished());
        EXPECT_EQ(peers.client.handler->getNegotiationFailureReason(), 0xA003);
    }
}

TEST_F(KivdChangeAttributeSessionOperationHandlerTest, ARequestWithoutAChangeIsAProtocolError) {
    Peers peers;
    peers.build(owner({"a"}));
    ASSERT_NO_FATAL_FAILURE(peers.hello());
    std::unique_ptr<Request> bare(Request::createInstance(false));
    bare->addDestinationListPath(1, "a");
    bare->setDestinationListFlags(0x80);
    std::unique_ptr<Request> received = carried(*bare);
    try {
        peers.server.handler->onNotified(received.get(), 2);
        FAIL() << "a request without a change-attribute record was taken";
    } catch (const ::_kiv::proto::KivpException& e) {
        EXPECT_EQ(e.getReason(), 0);
    }
}

// The feature set before the Hello: the common ones and the relative-link one, each also when it
// came in a newer branch.
class RecordingIntercepter : public ::_kiv::driver::chattr::session::KivdChangeAttributeSessionNegotiationIntercepter {
public:
    using KivdChangeAttributeSessionNegotiationIntercepter::KivdChangeAttributeSessionNegotiationIntercepter;
    std::set<int> unsupported;

protected:
    void _onOverrideOperationFeatures(Properties* properties, Message* message, std::set<int>& set,
                                      uint8_t peerVersion) override {
        KivdChangeAttributeSessionNegotiationIntercepter::_onOverrideOperationFeatures(properties, message, set,
                                                                                       peerVersion);
        unsupported = set;
    }
};

TEST_F(KivdChangeAttributeSessionOperationHandlerTest, TheHelloDropsTheThirteenFeaturesTheServerLacks) {
    const int features[] = {19, 30, 28, 29, 23, 16, 17, 18, 20, 21, 22, 24, 25};
    for (int v = 0; v <= V4_0; v += 4) {
        SCOPED_TRACE(v);
        OperationSide<Handler> client(false);
        client.properties.setPeerProtocolVersion(static_cast<uint8_t>(v));
        const Node node = owner({"a"});
        std::unique_ptr<Handler> handler(Handler::createInstanceAsSession(client.session.getProperties(), nullptr,
                                                                          nullptr, node, nullptr, nullptr));
        client.session.getProperties()->setPeerProtocolVersion(static_cast<uint8_t>(v));
        RecordingIntercepter intercepter(client.session.getProperties(), handler.get(), node, nullptr);
        intercepter.setSessionHandler(&client.session);
        std::unique_ptr<Hello> hello(Hello::createInstance(true));
        hello->setProtocolVersion(V4_0);
        intercepter._onNextMessageAfterWelcomeOverrideProtocolVersion(client.session.getProperties(), hello.get());
        std::set<int> expected;
        for (int f : features) {
            if (!Features::isSupported(f, static_cast<uint8_t>(v)) || Features::isIntroducedInNewerBranch(f)) {
                expected.insert(f);
            }
        }
        for (int f : expected) {
            EXPECT_TRUE(intercepter.unsupported.count(f)) << "feature " << f;
        }
    }
}

}  // namespace
