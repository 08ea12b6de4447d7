#include "protocol/session/kivp_session_secondary_channel_cluster.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "foundation/rt/exceptions.h"
#include "protocol/session/kivn_exception.h"
#include "protocol/session/kivp_session_channel_default_handler.h"
#include "protocol/session/kivp_session_handler.h"
#include "protocol/session/kivp_session_identifier.h"
#include "protocol/session/kivp_session_primary_channel.h"
#include "protocol/session/kivp_session_properties.h"
#include "protocol/session/kivp_session_secondary_channel.h"
#include "testing/kivp_log_capture.h"
#include "testing/kivp_synthetic_clock.h"
#include "transport/kivt_local_loopback.h"
#include "transport/kivt_tcp_pair_test.h"
#include "transport/kivt_tx_ctrl_end_point.h"

namespace {

using _kiv::proto::KivpSecondaryChannelBindException;
using _kiv::proto::KivpSecondaryChannelBoundException;
using _kiv::proto::KivpSessionChannel;
using _kiv::proto::KivpSessionHandler;
using _kiv::proto::KivpSessionPrimaryChannel;
using _kiv::proto::KivpSessionSecondaryChannelCluster;

using Calls = std::vector<std::string>;

// Records the registrations and the failed connects the cluster's channels report.
class RecordingChannelHandler : public _kiv::proto::KivpSessionChannelDefaultHandler {
public:
    void onSecondaryChannelRegistered(const KivpSessionChannel& channel, unsigned short port, bool, bool,
                                      unsigned short, bool, bool, const std::string& hostname) override {
        registered.push_back(std::to_string(channel.getIndex()) + " " + std::to_string(port) + " " + hostname);
    }
    void onConnectFailed(const KivpSessionChannel& channel, const luzo::_rt::LuzoException&) override {
        std::lock_guard<std::mutex> lock(mutex);
        connectFailed.push_back(channel.getIndex());
    }
    // The default handler binds nothing; a serving node's own handler decides.
    bool canBindTransport(const KivpSessionChannel&, unsigned short, bool, bool, unsigned short, bool,
                          bool) override {
        return true;
    }
    std::vector<unsigned short> failedConnects() {
        std::lock_guard<std::mutex> lock(mutex);
        std::vector<unsigned short> out = connectFailed;
        std::sort(out.begin(), out.end());
        return out;
    }
    std::vector<std::string> registered;
    std::mutex mutex;
    std::vector<unsigned short> connectFailed;
};

unsigned short localPort(int fd) {
    sockaddr_in address {};
    socklen_t length = sizeof(address);
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    return ntohs(address.sin_port);
}

// A client session's primary channel over the loop-back and a cluster of two channels.
class KivpSecondaryChannelClusterTest : public ::testing::Test {
protected:
    // Client channels connect to ports of 127.0.0.1 where nothing listens (1, 2, ...); serving ones
    // wait for connections to the given port.
    std::unique_ptr<KivpSessionSecondaryChannelCluster> cluster(size_t channels, uint32_t interval = 0,
                                                                bool outOfOrder = false, bool server = false,
                                                                unsigned short port = 0) {
        const std::vector<unsigned char> id(128, 0x5A);
        std::unique_ptr<KivpSessionSecondaryChannelCluster> made(KivpSessionSecondaryChannelCluster::createInstance(
            id.data(), static_cast<uint16_t>(id.size()), server, primary.get(), outOfOrder, interval, nullptr,
            nullptr, nullptr));
        for (size_t i = 0; i < channels; i++) {
            made->addChannel(server ? port : static_cast<unsigned short>(1 + i), true, false, 0, false, false,
                             "127.0.0.1", handler.get());
        }
        made->fixChannels();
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
        std::vector<unsigned short> started;
        std::vector<long long> sleeps;
    };
    const Case cases[] = {
        {1, 5, {}, {}},
        {0, 5, {1, 2, 3}, {5000, 5000, 5000}},
        {-1, 0, {1, 2, 3}, {}},
        {3, 5, {1, 2}, {5000, 5000}},
    };
    for (const Case& c : cases) {
        channelHandler->connectFailed.clear();
        auto made = cluster(3, c.interval);
        {
            kiv_testing::KivpSyntheticClock clock;
            made->startAllChannels(false, c.degree);
            EXPECT_EQ(clock.sleeps(), c.sleeps) << c.degree << "/" << c.interval;
        }
        made->_join();
        // Each started channel tried its own connection on its own thread.
        EXPECT_EQ(channelHandler->failedConnects(), c.started) << c.degree << "/" << c.interval;
    }
    // On the calling thread the first failed connect ends the start.
    channelHandler->connectFailed.clear();
    auto inThread = cluster(2);
    EXPECT_THROW(inThread->startAllChannels(true, 0), _kiv::node::KivnException);
    EXPECT_EQ(channelHandler->failedConnects(), (std::vector<unsigned short> {1}));
    // A channel without a transport kind cannot connect.
    std::unique_ptr<KivpSessionSecondaryChannelCluster> none(KivpSessionSecondaryChannelCluster::createInstance(
        "id", 2, false, primary.get(), false, 0, nullptr, nullptr, nullptr));
    none->addChannel(1, false, false, 0, false, false, "127.0.0.1", handler.get());
    none->fixChannels();
    EXPECT_THROW(none->startAllChannels(true, 0), luzo::_rt::LuzoIllegalStateException);
}

TEST_F(KivpSecondaryChannelClusterTest, BindingWalksTheChannelsAndNamesTheClosedRefusal) {
    kiv_testing::KivtTcpPair pair;
    const unsigned short port = localPort(pair.server());
    auto made = cluster(3, 0, false, true, port);
    std::vector<unsigned char> key(48, 7);
    made->setupAuthenticationHandler(key.data(), key.size());
    std::vector<unsigned char> data(256);
    std::vector<unsigned char> mac(128);
    size_t dataLength = data.size();
    size_t macLength = mac.size();
    made->queryMessageAuthenticationCode(2, data.data(), &dataLength, mac.data(), &macLength);
    std::unique_ptr<_kiv::transport::KivtTxCtrlEndPoint> endPoint(
        _kiv::transport::KivtTxCtrlEndPoint::createWithSocket(pair.server(), true));

    // The proof names channel 2: the other channels do not take the connection.
    EXPECT_THROW(made->bindTransport(endPoint.get(), 2, data.data(), dataLength, mac.data(), macLength - 1, nullptr),
                 luzo::_rt::LuzoIllegalArgumentException);
    try {
        made->bindTransport(endPoint.get(), 3, data.data(), dataLength, mac.data(), macLength, nullptr);
        ADD_FAILURE() << "channel 3 took channel 2's proof";
    } catch (const KivpSecondaryChannelBindException& e) {
        ADD_FAILURE() << "no channel should refuse before checking: " << e.getReason();
    } catch (const _kiv::proto::KivpException& e) {
        EXPECT_NE(std::string(e.what()).find("MAC is invalid."), std::string::npos);
    }
    EXPECT_TRUE(made->bindTransport(endPoint.get(), 2, data.data(), dataLength, mac.data(), macLength, nullptr));
    EXPECT_FALSE(made->getChannel(0)->isBound());
    EXPECT_TRUE(made->getChannel(1)->isBound());
    _kiv::transport::KivtTxCtrlEndPoint* taken = endPoint.release();
    EXPECT_EQ(made->getChannel(1)->getTxcTep(), taken);

    // A second connection with the same proof: channel 2 is taken, the rest do not match.
    kiv_testing::KivtTcpPair other;
    std::unique_ptr<_kiv::transport::KivtTxCtrlEndPoint> second(
        _kiv::transport::KivtTxCtrlEndPoint::createWithSocket(other.server(), true));
    try {
        made->bindTransport(second.get(), 2, data.data(), dataLength, mac.data(), macLength, nullptr);
        ADD_FAILURE() << "bound twice";
    } catch (const KivpSecondaryChannelBindException& e) {
        EXPECT_EQ(e.getReason(), 0);
    }
    // After shutdown every channel refuses as closed, and the bound one is no longer set up: the
    // session has joined its channels.
    made->shutdownAllChannels(true, false);
    try {
        made->bindTransport(second.get(), 0, data.data(), dataLength, mac.data(), macLength, nullptr);
        ADD_FAILURE() << "bound after shutdown";
    } catch (const KivpSecondaryChannelBindException& e) {
        EXPECT_EQ(e.getReason(), 0xBFF3);
    }
    {
        kiv_testing::KivpLogCapture capture;
        EXPECT_TRUE(made->setupBoundTransport(2, nullptr));
        EXPECT_TRUE(capture.contains("setup_bound_transport skipped [cannot_acquired] (CH[2])."));
    }
    EXPECT_FALSE(made->getChannel(1)->isEstablished());
    EXPECT_FALSE(made->getChannel(1)->isStarted());
    try {
        made->setupBoundTransport(3, nullptr);
        ADD_FAILURE() << "set up an unbound channel";
    } catch (const luzo::_rt::LuzoIllegalStateException&) {
    }
}

TEST_F(KivpSecondaryChannelClusterTest, WaitingWithoutATransportTimeOutChecksOnceAndGivesUp) {
    kiv_testing::KivpSyntheticClock clock;
    auto made = cluster(2);
    struct timeval started {};
    EXPECT_FALSE(made->queryStartedDateAndTime(&started));
    EXPECT_THROW(made->queryStartedDateAndTime(nullptr), luzo::_rt::LuzoNullPointerException);
    for (const auto& wait : {&KivpSessionSecondaryChannelCluster::waitForAllChannelsStarted,
                             &KivpSessionSecondaryChannelCluster::waitForAllChannelsBound}) {
        clock.clearRecords();
        try {
            ((*made).*wait)();
            ADD_FAILURE() << "no channel started";
        } catch (const _kiv::proto::KivpException& e) {
            EXPECT_EQ(e.getReason(), 0xBFFB);
        }
        EXPECT_EQ(clock.sleeps(), (std::vector<long long> {16000}));
        EXPECT_FALSE(made->queryStartedDateAndTime(&started));
    }
    auto empty = cluster(0);
    empty->waitForAllChannelsStarted();
    ASSERT_TRUE(empty->queryStartedDateAndTime(&started));
    EXPECT_EQ(static_cast<long long>(started.tv_sec) * 1000000 + started.tv_usec, clock.nowMicroseconds());
}

TEST_F(KivpSecondaryChannelClusterTest, ContentMovesOffThePrimaryOnlyWithOutOfOrderHeaderMessaging) {
    cluster(1, 0, false)->disableSendContentOnPrimaryChannel();
    EXPECT_TRUE(primary->canSendContent());
    cluster(1, 0, true)->disableSendContentOnPrimaryChannel();
    EXPECT_FALSE(primary->canSendContent());
}

TEST_F(KivpSecondaryChannelClusterTest, AfterShutdownNoChannelStarts) {
    auto made = cluster(2);
    made->shutdownAllChannels(true, false);
    kiv_testing::KivpLogCapture capture;
    made->startAllChannels(true, 0);
    EXPECT_TRUE(capture.contains("start skipped [cannot_acquired] (CH[1])."));
    EXPECT_TRUE(capture.contains("start skipped [cannot_acquired] (CH[2])."));
    EXPECT_TRUE(channelHandler->failedConnects().empty());
    EXPECT_EQ(made->countChannelsEstablished(), 0);
    made->joinAllChannels();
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
