#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "foundation/rt/exceptions.h"
#include "protocol/messages/kivp_nop_message.h"
#include "protocol/messages/kivp_request_message.h"
#include "protocol/messages/kivp_signal_message.h"
#include "protocol/session/kivp_session_channel_default_handler.h"
#include "protocol/session/kivp_session_handler.h"
#include "protocol/session/kivp_session_primary_channel.h"
#include "protocol/session/kivp_session_properties.h"
#include "protocol/session/kivp_session_receiver.h"
#include "protocol/session/kivp_session_sender.h"
#include "protocol/session/kivp_session_statistics.h"
#include "protocol/session/kivp_transport_statistics.h"
#include "testing/kivp_synthetic_clock.h"
#include "transport/kivt_local_loopback.h"
#include "transport/kivt_tcp_pair_test.h"
#include "transport/kivt_tx_ctrl_end_point.h"

namespace {

using _kiv::proto::KivpSessionPrimaryChannel;
using _kiv::proto::msg::KivpRequestMessage;
using _kiv::proto::msg::KivpSignalMessage;

// One half of a session: the real handler of its side with the default channel handler, and a
// primary channel over the given transport. The handler owns its properties and channel handler.
struct Half {
    std::unique_ptr<_kiv::proto::KivpSessionHandler> handler;
    std::unique_ptr<KivpSessionPrimaryChannel> channel;

    explicit Half(bool server)
        : handler(server ? _kiv::proto::KivpSessionHandler::createInstanceAsLocalLoopbackServer(
                               new _kiv::proto::KivpSessionProperties,
                               _kiv::proto::KivpSessionChannelDefaultHandler::createInstance())
                         : _kiv::proto::KivpSessionHandler::createInstanceAsLocalLoopbackClient(
                               new _kiv::proto::KivpSessionProperties,
                               _kiv::proto::KivpSessionChannelDefaultHandler::createInstance(), nullptr)) {}
    void over(_kiv::transport::KivtLocalLoopback* loopback, bool server) {
        channel.reset(KivpSessionPrimaryChannel::createInstance(loopback, handler.get(), server));
    }
    void over(int fd, bool server) {
        channel.reset(KivpSessionPrimaryChannel::createInstance(_kiv::transport::KivtTxCtrlEndPoint::createWithSocket(fd, false),
                                                                handler.get(), server));
    }
};

TEST(KivpSessionStatisticsTest, TextsOfFreshRecords) {
    _kiv::proto::KivpTransportStatistics transport;
    _kiv::proto::KivpSessionRxStatistics rx;
    _kiv::proto::KivpSessionTxStatistics tx;
    testing::internal::CaptureStdout();
    transport.printToStd();
    rx.printToStd(nullptr);
    tx.printToStd(", multiple aware");
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out,
              "Transport statistics : tx/rx 0 bytes/0 bytes\n"
              "Session statistics (receiver) : req 0/0/0 resp 0/0/0 freq 0/0/0 fresp 0/0/0 dchunk 0/0/0 "
              "tblock 0/0/0 sig 0/0/0\n"
              "Session statistics (sender, multiple aware) : req 0/0/0/0 resp 0/0/0/0 freq 0/0/0/0 fresp 0/0/0/0 "
              "dchunk 0/0/0/0 tblock 0/0/0/0 sig 0/0/0/0\n");
    EXPECT_EQ(transport.getLimitTx(), -1);
}

TEST(KivpSessionStatisticsTest, QueryCopiesEveryCounter) {
    _kiv::proto::KivpSessionRxStatistics rx;
    rx.countNumberOfRequestsCompleted(2);
    rx.countNumberOfResponsesCompleted(5);
    rx.countNumberOfDataChunksNotifying(0);
    _kiv::proto::KivpSessionRxStatistics rxCopy;
    rx.query(rxCopy);
    EXPECT_EQ(rxCopy.getNumberOfRequestsCompleted(), 2U);
    EXPECT_EQ(rxCopy.getNumberOfResponsesCompleted(), 5U);
    EXPECT_EQ(rxCopy.getNumberOfDataChunksNotifying(), 0U);
    _kiv::proto::KivpSessionTxStatistics tx;
    tx.countNumberOfResponsesCompleted(3);
    tx.countNumberOfFileResponsesCompleted(4);
    _kiv::proto::KivpSessionTxStatistics txCopy;
    tx.query(txCopy);
    EXPECT_EQ(txCopy.getNumberOfResponsesCompleted(), 3U);
    EXPECT_EQ(txCopy.getNumberOfFileResponsesCompleted(), 4U);
}

TEST(KivpSessionChannelsTest, TcpClientIsPrimaryAtOnceServingOnlyWhenFixed) {
    kiv_testing::KivtTcpPair pair;
    Half client(false);
    Half server(true);
    client.over(pair.takeClient(), false);
    server.over(dup(pair.server()), true);
    EXPECT_TRUE(client.channel->isPrimary());
    EXPECT_FALSE(server.channel->isPrimary());
    EXPECT_TRUE(server.channel->isOnDeterminePrimary());
    server.channel->fixAsPrimary();
    EXPECT_TRUE(server.channel->isPrimary());
}

TEST(KivpSessionChannelsTest, SettingsOnAChannel) {
    kiv_testing::KivtTcpPair pair;
    Half client(false);
    client.over(pair.takeClient(), false);
    struct Timeout {
        unsigned int timeout;
        unsigned int io;
    };
    for (const Timeout& t : std::vector<Timeout> {{30, 0}, {30, 3}, {5, 0}}) {
        client.channel->setTransportTimeout(t.timeout, t.io);
        EXPECT_EQ(client.channel->getTransportTimeout(), t.timeout);
    }
    struct Next {
        long sec;
        long usec;
        long wantUsec;
    };
    _kiv::transport::KivtLocalLoopbackChannel loopback;
    Half local(false);
    local.over(loopback.getClient(), false);
    for (const Next& n : std::vector<Next> {{2, 0, 128000}, {0, 50000, 50000}, {0, 0, 128000}}) {
        timeval next {n.sec, n.usec};
        local.channel->runStatisticsRecording(&next, false);
        EXPECT_EQ(next.tv_sec, 0);
        EXPECT_EQ(next.tv_usec, n.wantUsec);
    }
    EXPECT_THROW(client.channel->performPrivilegeSeparation(), luzo::_rt::LuzoIllegalStateException);
    EXPECT_NO_THROW(client.channel->onProcessSeparationAborted());
}

TEST(KivpSessionChannelsTest, KeepAliveIntervalOfABondedSender) {
    struct Case {
        uint32_t timeout;
        long long seconds;
    };
    for (const Case& c : std::vector<Case> {{40, 2}, {15, 3}, {0, 3}}) {
        SCOPED_TRACE(c.timeout);
        kiv_testing::KivpSyntheticClock clock;
        _kiv::transport::KivtLocalLoopbackChannel loopback;
        std::unique_ptr<_kiv::proto::KivpSessionSender> sender(
            _kiv::proto::KivpSessionSender::createInstance(loopback.getClient(), nullptr, nullptr));
        EXPECT_EQ(sender->transportIdling(c.timeout), nullptr);
        // Calls one second apart: the keep-alive comes exactly at the interval.
        for (long long s = 1; s < c.seconds; ++s) {
            clock.advanceSeconds(1);
            EXPECT_EQ(sender->transportIdling(c.timeout), nullptr);
        }
        clock.advanceSeconds(1);
        std::unique_ptr<_kiv::proto::msg::KivpNopMessage> nop(sender->transportIdling(c.timeout));
        ASSERT_NE(nop, nullptr);
        EXPECT_FALSE(nop->hasMessageSequence());
        // Calls further apart than the interval never make one.
        for (int i = 0; i < 4; ++i) {
            clock.advanceSeconds(c.seconds + 1);
            EXPECT_EQ(sender->transportIdling(c.timeout), nullptr);
        }
    }
}

}  // namespace
