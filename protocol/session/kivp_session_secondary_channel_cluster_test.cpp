#include "protocol/session/kivp_session_secondary_channel_cluster.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "foundation/rt/exceptions.h"
#include "protocol/session/kivp_session_channel_default_handler.h"
#include "protocol/session/kivp_session_handler.h"
#include "protocol/session/kivp_session_identifier.h"
#include "protocol/session/kivp_session_primary_channel.h"
#include "protocol/session/kivp_session_properties.h"
#include "protocol/session/kivp_session_secondary_channel.h"
#include "protocol/session/kivp_session_secondary_channel_double_test.h"
#include "testing/kivp_synthetic_clock.h"
#include "transport/kivt_local_loopback.h"

namespace {

using _kiv::proto::KivpSecondaryChannelBindException;
using _kiv::proto::KivpSecondaryChannelBoundException;
using _kiv::proto::KivpSessionChannel;
using _kiv::proto::KivpSessionHandler;
using _kiv::proto::KivpSessionPrimaryChannel;
using _kiv::proto::KivpSessionSecondaryChannelCluster;
using kiv_testing::secondaryChannelDouble;

using Calls = std::vector<std::string>;

// Records the registrations the cluster reports.
class RecordingChannelHandler : public _kiv::proto::KivpSessionChannelDefaultHandler {
public:
    void onSecondaryChannelRegistered(const KivpSessionChannel& channel, unsigned short port, bool, bool,
                                      unsigned short, bool, bool, const std::string& hostname) override {
        registered.push_back(std::to_string(channel.getIndex()) + " " + std::to_string(port) + " " + hostname);
    }
    std::vector<std::string> registered;
};

// A client session's primary channel over the loop-back and a cluster of two channels.
class KivpSecondaryChannelClusterTest : public ::testing::Test {
protected:
    void SetUp() override { secondaryChannelDouble.reset(); }
    void TearDown() override { secondaryChannelDouble.reset(); }

    std::unique_ptr<KivpSessionSecondaryChannelCluster> cluster(size_t channels, uint32_t interval = 0,
                                                                bool outOfOrder = false) {
        const std::vector<unsigned char> id(128, 0x5A);
        std::unique_ptr<KivpSessionSecondaryChannelCluster> made(KivpSessionSecondaryChannelCluster::createInstance(
            id.data(), static_cast<uint16_t>(id.size()), false, primary.get(), outOfOrder, interval, nullptr,
            nullptr, nullptr));
        for (size_t i = 0; i < channels; i++) {
            made->addChannel(static_cast<unsigned short>(8740 + i), true, false, 0, false, false, "peer",
                             handler.get());
        }
        made->fixChannels();
        secondaryChannelDouble.calls.clear();
        return made;
    }

    RecordingChannelHandler* channelHandler = new RecordingChannelHandler;
    std::unique_ptr<KivpSessionHandler> handler {
        KivpSessionHandler::createInstanceAsLocalLoopbackClient(new _kiv::proto::KivpSessionProperties, channelHandler,
                                                                nullptr)};
    _kiv::transport::KivtLocalLoopbackChannel loopback;
    std::unique_ptr<KivpSessionPrimaryChannel> primary {
        KivpSessionPrimaryChannel::createInstance(loopback.getClient(), handler.get(), false)};
};

TEST_F(KivpSecondaryChannelClusterTest, ChannelsGetConsecutiveIndicesUntilFixed) {
    const std::vector<unsigned char> id = {1, 2, 3};
    std::unique_ptr<KivpSessionSecondaryChannelCluster> made(KivpSessionSecondaryChannelCluster::createInstance(
        id.data(), 3, true, primary.get(), false, 0, nullptr, nullptr, nullptr));
    EXPECT_THROW(made->bindTransport(nullptr, 0, nullptr, 0, nullptr, 0, nullptr),
                 luzo::_rt::LuzoIllegalStateException);
    made->addChannel(9000, true, false, 0, false, false, "a", handler.get());
    made->addChannel(9001, true, false, 0, false, false, "b", handler.get());
    EXPECT_EQ(secondaryChannelDouble.calls, Calls({"1:create 9000 a server", "2:create 9001 b server"}));
    EXPECT_EQ(channelHandler->registered, std::vector<std::string>({"1 9000 a", "2 9001 b"}));
    made->fixChannels();
    EXPECT_THROW(made->addChannel(9002, true, false, 0, false, false, "c", handler.get()),
                 luzo::_rt::LuzoIllegalStateException);
    EXPECT_EQ(made->getNumberOfChannels(), 2);
    EXPECT_EQ(made->getChannel(1)->getIndex(), 2);
    EXPECT_THROW(made->getChannel(2), luzo::_rt::LuzoIllegalStateException);

    uint16_t length = 3;
    unsigned char copy[3] = {};
    made->querySessionIdEncoded(copy, length);
    EXPECT_EQ(std::vector<unsigned char>(copy, copy + 3), id);
    EXPECT_EQ(made->getSessionIdentifier()->getEncodedLength(), 3);
    EXPECT_THROW(KivpSessionSecondaryChannelCluster::createInstance(id.data(), 3, true, nullptr, false, 0, nullptr,
                                                                    nullptr, nullptr),
                 luzo::_rt::LuzoNullPointerException);
}

TEST_F(KivpSecondaryChannelClusterTest, StartingHonoursTheDegreeAndTheInterval) {
    struct Case {
        int degree;
        uint32_t interval;
        bool inThisThread;
        Calls calls;
        std::vector<long long> sleeps;
    };
    const Case cases[] = {
        {1, 5, false, {}, {}},
        {0, 5, false, {"1:__start", "2:__start", "3:__start"}, {5000, 5000, 5000}},
        {-1, 0, false, {"1:__start", "2:__start", "3:__start"}, {}},
        {3, 5, false, {"1:__start", "2:__start"}, {5000, 5000}},
        {0, 5, true, {"1:___start", "2:___start", "3:___start"}, {}},
    };
    for (const Case& c : cases) {
        kiv_testing::KivpSyntheticClock clock;
        auto made = cluster(3, c.interval);
        made->startAllChannels(c.inThisThread, c.degree);
        EXPECT_EQ(secondaryChannelDouble.calls, c.calls) << c.degree << "/" << c.interval;
        EXPECT_EQ(clock.sleeps(), c.sleeps) << c.degree << "/" << c.interval;
    }
}

TEST_F(KivpSecondaryChannelClusterTest, BindingWalksTheChannelsAndNamesTheBusyRefusal) {
    auto made = cluster(3);
    secondaryChannelDouble.accepting = 2;
    EXPECT_TRUE(made->bindTransport(nullptr, 0, nullptr, 0, nullptr, 0, nullptr));
    EXPECT_EQ(secondaryChannelDouble.calls, Calls({"1:bind 0", "2:bind 0"}));

    struct Case {
        std::vector<unsigned short> busy;
        uint16_t reason;
    };
    for (const Case& c : {Case {{3}, 0xBFF3}, Case {{}, 0}}) {
        secondaryChannelDouble.accepting = 0;
        secondaryChannelDouble.busy = c.busy;
        try {
            made->bindTransport(nullptr, 2, nullptr, 0, nullptr, 0, nullptr);
            ADD_FAILURE() << "bound without a taker";
        } catch (const KivpSecondaryChannelBindException& e) {
            EXPECT_EQ(e.getReason(), c.reason);
        }
    }
    secondaryChannelDouble.accepting = 3;
    EXPECT_TRUE(made->setupBoundTransport(3, nullptr));
    secondaryChannelDouble.accepting = 0;
    try {
        made->setupBoundTransport(3, nullptr);
        ADD_FAILURE() << "set up without a taker";
    } catch (const KivpSecondaryChannelBindException& e) {
        EXPECT_EQ(e.getReason(), 0);
    }
}

TEST_F(KivpSecondaryChannelClusterTest, StartedTimeIsKnownOnlyAfterAWait) {
    kiv_testing::KivpSyntheticClock clock;
    auto made = cluster(2);
    struct timeval started {};
    EXPECT_FALSE(made->queryStartedDateAndTime(&started));
    EXPECT_THROW(made->queryStartedDateAndTime(nullptr), luzo::_rt::LuzoNullPointerException);
    made->waitForAllChannelsStarted();
    EXPECT_EQ(secondaryChannelDouble.calls, Calls({"1:waitForStarted", "2:waitForStarted"}));
    ASSERT_TRUE(made->queryStartedDateAndTime(&started));
    EXPECT_EQ(static_cast<long long>(started.tv_sec) * 1000000 + started.tv_usec, clock.nowMicroseconds());
    auto other = cluster(1);
    other->waitForAllChannelsBound();
    EXPECT_EQ(secondaryChannelDouble.calls, Calls({"1:waitForBound"}));
    EXPECT_TRUE(other->queryStartedDateAndTime(&started));
}

TEST_F(KivpSecondaryChannelClusterTest, ContentMovesOffThePrimaryOnlyWithOutOfOrderHeaderMessaging) {
    cluster(1, 0, false)->disableSendContentOnPrimaryChannel();
    EXPECT_TRUE(primary->canSendContent());
    cluster(1, 0, true)->disableSendContentOnPrimaryChannel();
    EXPECT_FALSE(primary->canSendContent());
}

TEST_F(KivpSecondaryChannelClusterTest, ManagementCallsReachEveryChannelInIndexOrder) {
    auto made = cluster(2);
    made->shutdownAllChannels(true, false);
    made->_stop();
    made->joinAllChannels();
    made->_join();
    made->unbindTransportAllChannels();
    EXPECT_EQ(secondaryChannelDouble.calls, Calls({"1:shutdown", "2:shutdown", "1:__stop", "2:__stop", "1:join",
                                                   "2:join", "1:__join", "2:__join", "1:unbind", "2:unbind"}));
    EXPECT_EQ(made->countChannelsEstablished(), 2);
    secondaryChannelDouble.established = false;
    EXPECT_EQ(made->countChannelsEstablished(), 0);
}

TEST_F(KivpSecondaryChannelClusterTest, JoinProofUsesTheIdentifiersLength) {
    auto made = cluster(1);
    std::vector<unsigned char> key(48, 7);
    made->setupAuthenticationHandler(key.data(), key.size());
    std::vector<unsigned char> data(256);
    std::vector<unsigned char> mac(128);
    size_t dataLength = data.size();
    size_t macLength = mac.size();
    made->queryMessageAuthenticationCode(1, data.data(), &dataLength, mac.data(), &macLength);
    EXPECT_EQ(dataLength, 160u);
    made->validateMessageAuthenticationCode(1, data.data(), dataLength, mac.data(), macLength);
    EXPECT_THROW(made->validateMessageAuthenticationCode(2, data.data(), dataLength, mac.data(), macLength),
                 _kiv::proto::KivpException);
}

TEST(KivpSecondaryChannelBoundExceptionTest, CloneKeepsProcessIdAndReason) {
    const KivpSecondaryChannelBoundException e("c", 1, "bound", 4321, 0xBFF3);
    std::unique_ptr<KivpSecondaryChannelBoundException> clone(e.createClone());
    ASSERT_NE(clone, nullptr);
    EXPECT_EQ(clone->getPID(), 4321);
    EXPECT_EQ(clone->getReason(), 0xBFF3);
    EXPECT_NE(std::string(clone->what()).find("_kiv::proto::KivpSecondaryChannelBoundException"), std::string::npos);
    EXPECT_EQ(KivpSecondaryChannelBoundException().getPID(), 0);
}

}  // namespace
