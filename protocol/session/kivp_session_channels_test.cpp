#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "foundation/rt/exceptions.h"
#include "protocol/messages/kivp_request_message.h"
#include "protocol/messages/kivp_signal_message.h"
#include "protocol/session/kivp_session_channel_default_handler.h"
#include "protocol/session/kivp_session_primary_channel.h"
#include "protocol/session/kivp_session_properties.h"
#include "protocol/session/kivp_session_receiver.h"
#include "protocol/session/kivp_session_sender.h"
#include "protocol/session/kivp_session_statistics.h"
#include "protocol/session/kivp_transport_statistics.h"
#include "testing/kivp_session_handler_channel_double.h"
#include "testing/kivp_synthetic_clock.h"
#include "transport/kivt_local_loopback.h"
#include "transport/kivt_tcp_pair_test.h"
#include "transport/kivt_tx_ctrl_end_point.h"

namespace {

using _kiv::proto::KivpSessionPrimaryChannel;
using _kiv::proto::msg::KivpRequestMessage;
using _kiv::proto::msg::KivpSignalMessage;
using kiv_testing::ScriptedSessionHandler;

// Waits on the real clock only as a bound for a condition another thread makes true.
template <class F>
bool eventually(F condition) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < end) {
        if (condition()) {
            return true;
        }
        std::this_thread::yield();
    }
    return condition();
}

// One half of a session: a scripted handler with the default channel handler and a primary channel.
struct Half {
    ScriptedSessionHandler scripted;
    std::unique_ptr<_kiv::proto::KivpSessionChannelDefaultHandler> channelHandler {
        _kiv::proto::KivpSessionChannelDefaultHandler::createInstance()};
    _kiv::proto::KivpSessionProperties properties;
    std::unique_ptr<KivpSessionPrimaryChannel> channel;

    Half() {
        scripted.script.channelHandler = channelHandler.get();
        scripted.script.properties = &properties;
    }
    void over(_kiv::transport::KivtLocalLoopback* loopback, bool server) {
        channel.reset(KivpSessionPrimaryChannel::createInstance(loopback, &scripted.handler, server));
    }
    void over(int fd, bool server) {
        channel.reset(KivpSessionPrimaryChannel::createInstance(_kiv::transport::KivtTxCtrlEndPoint::createWithSocket(fd, false),
                                                                &scripted.handler, server));
    }
    void run() {
        channel->setup();
        channel->start();
    }
    void finish() {
        scripted.script.finished = true;
        channel->shutdown(true, false);
        channel->join();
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

TEST(KivpSessionChannelsTest, LoopbackCarriesMessagesBothWaysInOrder) {
    kiv_testing::KivpSyntheticClock clock;
    _kiv::transport::KivtLocalLoopbackChannel loopback;
    Half client;
    Half server;
    client.over(loopback.getClient(), false);
    server.over(loopback.getServer(), true);
    for (uint16_t sequence = 1; sequence <= 5; ++sequence) {
        KivpRequestMessage* request = KivpRequestMessage::createInstance(false);
        request->setOperationSequence(sequence);
        client.scripted.script.push(request);
        KivpSignalMessage* signal = KivpSignalMessage::createInstance(0, false);
        signal->setOperationSequence(static_cast<uint16_t>(100 + sequence));
        server.scripted.script.push(signal);
    }
    client.run();
    server.run();
    EXPECT_FALSE(client.channel->isPrimary());  // no end point: the loop-back is not a network primary
    EXPECT_FALSE(client.channel->worksWithEncryption());
    EXPECT_FALSE(client.channel->worksWithCompression());
    ASSERT_TRUE(eventually([&] { return server.scripted.script.notifiedCount() == 5 &&
                                        client.scripted.script.notifiedCount() == 5 &&
                                        client.scripted.script.completedCount() == 5 &&
                                        server.scripted.script.completedCount() == 5; }));
    client.finish();
    server.finish();
    const std::vector<std::string> toServer = {"req:1", "req:2", "req:3", "req:4", "req:5"};
    const std::vector<std::string> toClient = {"sig:101", "sig:102", "sig:103", "sig:104", "sig:105"};
    EXPECT_EQ(server.scripted.script.notified, toServer);
    EXPECT_EQ(client.scripted.script.completed, toServer);
    EXPECT_EQ(client.scripted.script.notified, toClient);
    EXPECT_EQ(server.scripted.script.completed, toClient);
    EXPECT_TRUE(client.channel->isFinished());
}

TEST(KivpSessionChannelsTest, TcpClientIsPrimaryAtOnceServingOnlyWhenFixed) {
    kiv_testing::KivtTcpPair pair;
    Half client;
    Half server;
    client.over(pair.takeClient(), false);
    server.over(dup(pair.server()), true);
    EXPECT_TRUE(client.channel->isPrimary());
    EXPECT_FALSE(server.channel->isPrimary());
    EXPECT_TRUE(server.channel->isOnDeterminePrimary());
    server.channel->fixAsPrimary();
    EXPECT_TRUE(server.channel->isPrimary());
}

TEST(KivpSessionChannelsTest, ReceiverFailuresChooseTheReason) {
    struct Case {
        const char* name;
        std::function<void()> raise;  // null: the peer closes
        int reason;
        bool resetSignal;
    };
    const std::vector<Case> cases = {
        {"peer closes", nullptr, 0xBFFC, false},
        {"runtime", [] { throw luzo::_rt::LuzoIllegalStateException("driver", 1); }, 0xFFFE, true},
        {"bare", [] { throw luzo::_rt::LuzoException("driver", 1); }, 0xFFFF, true},
        {"bad_alloc", [] { throw std::bad_alloc(); }, 0xFFFE, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        kiv_testing::KivpSyntheticClock clock;
        kiv_testing::KivtTcpPair pair;
        Half client;
        Half server;
        client.over(pair.takeClient(), false);
        server.over(dup(pair.server()), true);
        server.channel->fixAsPrimary();
        server.channel->setTransportTimeout(30, 0);
        if (c.raise) {
            server.scripted.script.onNotify = [&](_kiv::proto::msg::KivpMessage*) { c.raise(); };
        }
        client.run();
        server.run();
        if (c.raise) {
            KivpRequestMessage* request = KivpRequestMessage::createInstance(false);
            request->setOperationSequence(7);
            client.scripted.script.push(request);
        } else {
            client.scripted.script.finished = true;
            client.channel->shutdown(true, false);
            client.channel->join();
        }
        ASSERT_TRUE(eventually([&] { return server.scripted.script.noTransportWorkReason.load() >= 0; }));
        EXPECT_EQ(server.scripted.script.noTransportWorkReason.load(), c.reason);
        if (c.resetSignal) {
            EXPECT_TRUE(eventually([&] {
                std::lock_guard<std::mutex> lock(server.scripted.script.mutex);
                return !server.scripted.script.completedSignalReasons.empty();
            }));
        }
        server.finish();
        if (c.raise) {
            client.finish();
        }
        std::vector<uint16_t> expected;
        if (c.resetSignal) {
            expected.push_back(static_cast<uint16_t>(c.reason));
        }
        EXPECT_EQ(server.scripted.script.completedSignalReasons, expected);
    }
}

TEST(KivpSessionChannelsTest, SettingsOnAChannel) {
    kiv_testing::KivtTcpPair pair;
    Half client;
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
    Half local;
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
