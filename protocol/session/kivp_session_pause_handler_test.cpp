#include "protocol/session/kivp_session_pause_handler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "foundation/rt/exceptions.h"
#include "protocol/session/kivp_session_sender.h"
#include "testing/kivp_log_capture.h"
#include "testing/kivp_synthetic_clock.h"
#include "transport/kivt_local_loopback.h"
#include "transport/kivt_tcp_pair_test.h"
#include "transport/kivt_tx_ctrl_end_point.h"

namespace {

using _kiv::proto::KivpSessionPauseHandler;
using _kiv::proto::msg::KivpNopMessage;

std::unique_ptr<KivpNopMessage> take(KivpSessionPauseHandler& handler) {
    return std::unique_ptr<KivpNopMessage>(handler.takeNextMessage());
}

bool isPause(const KivpNopMessage& nop) { return nop.hasFlags(KivpSessionPauseHandler::NOP_FLAG_PAUSE_); }
bool isResume(const KivpNopMessage& nop) { return nop.hasFlags(KivpSessionPauseHandler::NOP_FLAG_RESUME_); }

// Idle passes one second apart until the handler queues a keep-alive; the seconds it took
// after the first pass, or -1 within the limit.
int secondsToKeepAlive(KivpSessionPauseHandler& handler, kiv_testing::KivpSyntheticClock& clock, uint32_t timeout,
                       int limit) {
    EXPECT_EQ(handler.transportIdling(timeout, nullptr), nullptr);
    for (int s = 1; s <= limit; ++s) {
        clock.advanceSeconds(1);
        EXPECT_EQ(handler.transportIdling(timeout, nullptr), nullptr);
        std::unique_ptr<KivpNopMessage> nop = take(handler);
        if (nop) {
            EXPECT_TRUE(nop->isSessionLayerMessage());
            EXPECT_FALSE(isPause(*nop) || isResume(*nop));
            return s;
        }
    }
    return -1;
}

TEST(KivpSessionPauseHandlerTest, KeepAliveIntervalFollowsTheTimeout) {
    struct Case {
        uint32_t timeout;
        int seconds;
    };
    for (const Case& c : std::vector<Case> {{60, 3}, {300, 3}, {10, 3}, {15, 3}, {16, 1}, {40, 2}}) {
        SCOPED_TRACE(c.timeout);
        EXPECT_EQ(KivpSessionPauseHandler::keepAliveIntervalSeconds(c.timeout), static_cast<uint32_t>(c.seconds));
        kiv_testing::KivpSyntheticClock clock;
        KivpSessionPauseHandler handler;
        handler.pause(true);
        ASSERT_NE(take(handler), nullptr);  // the pause announcement
        EXPECT_EQ(secondsToKeepAlive(handler, clock, c.timeout, 40), c.seconds);
        // The next period starts afresh with the next idle pass.
        EXPECT_EQ(secondsToKeepAlive(handler, clock, c.timeout, 40), c.seconds);
    }
}

TEST(KivpSessionPauseHandlerTest, KeepAliveNeedsAnUnbrokenIdlePeriodWhilePaused) {
    kiv_testing::KivpSyntheticClock clock;
    KivpSessionPauseHandler handler;
    // Not paused: never a keep-alive, however long the sender idles.
    for (int s = 0; s < 10; ++s) {
        EXPECT_EQ(handler.transportIdling(60, nullptr), nullptr);
        clock.advanceSeconds(1);
    }
    EXPECT_EQ(take(handler), nullptr);

    handler.pause(false);
    handler.transportIdling(60, nullptr);  // starts the timing
    clock.advanceSeconds(2);
    handler.transportIdling(60, nullptr);
    clock.advanceSeconds(4);  // the sender was busy longer than an interval
    handler.transportIdling(60, nullptr);
    EXPECT_EQ(take(handler), nullptr);
    // The timing starts again on the next pass and completes one interval later.
    EXPECT_EQ(secondsToKeepAlive(handler, clock, 60, 10), 3);
}

TEST(KivpSessionPauseHandlerTest, OneKeepAliveWaitsWhileUntaken) {
    kiv_testing::KivpSyntheticClock clock;
    KivpSessionPauseHandler handler;
    handler.pause(false);
    for (int s = 0; s < 20; ++s) {
        handler.transportIdling(60, nullptr);
        clock.advanceSeconds(1);
    }
    EXPECT_NE(take(handler), nullptr);
    EXPECT_EQ(take(handler), nullptr);
}

TEST(KivpSessionPauseHandlerTest, PendingPauseGoesBeforeAKeepAlive) {
    kiv_testing::KivpSyntheticClock clock;
    KivpSessionPauseHandler handler;
    handler.pause(true);
    for (int s = 0; s <= 3; ++s) {
        handler.transportIdling(60, nullptr);
        clock.advanceSeconds(1);
    }
    std::unique_ptr<KivpNopMessage> first = take(handler);
    std::unique_ptr<KivpNopMessage> second = take(handler);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_TRUE(isPause(*first));
    EXPECT_FALSE(first->isSessionLayerMessage());
    EXPECT_TRUE(second->isSessionLayerMessage());
    EXPECT_EQ(take(handler), nullptr);
}

TEST(KivpSessionPauseHandlerTest, ASenderKeepsItsOwnTiming) {
    kiv_testing::KivpSyntheticClock clock;
    KivpSessionPauseHandler handler;
    _kiv::transport::KivtLocalLoopbackChannel loopback;
    std::unique_ptr<_kiv::proto::KivpSessionSender> sender(
        _kiv::proto::KivpSessionSender::createInstance(loopback.getClient(), nullptr, nullptr));
    handler.pause(false);
    EXPECT_EQ(handler.transportIdling(60, sender.get()), nullptr);  // the sender starts its wait
    clock.advanceSeconds(3);                                        // 60 s / 16
    std::unique_ptr<KivpNopMessage> nop(handler.transportIdling(60, sender.get()));
    ASSERT_NE(nop, nullptr);
    EXPECT_TRUE(nop->isSessionLayerMessage());
    EXPECT_EQ(take(handler), nullptr);
}

// A bonded connection that the pacing or the other connections leave without traffic is kept
// alive within the peer's time-out whether the session is paused or running; a session's own
// idle passes (no sender) give keep-alives only while paused.
TEST(KivpSessionPauseHandlerTest, AnIdleBondedConnectionIsKeptAliveWithinTheTimeout) {
    struct Case {
        const char* name;
        bool paused;
        bool bonded;
        bool keptAlive;
    };
    for (const Case& c : std::vector<Case> {{"running, bonded", false, true, true},
                                            {"paused, bonded", true, true, true},
                                            {"running, one connection", false, false, false},
                                            {"paused, one connection", true, false, true}}) {
        SCOPED_TRACE(c.name);
        kiv_testing::KivpSyntheticClock clock;
        KivpSessionPauseHandler handler;
        _kiv::transport::KivtLocalLoopbackChannel loopback;
        std::unique_ptr<_kiv::proto::KivpSessionSender> sender(
            _kiv::proto::KivpSessionSender::createInstance(loopback.getClient(), nullptr, nullptr));
        if (c.paused) {
            handler.pause(false);
        }
        // Idle passes a quarter second apart for the whole default time-out of 10 seconds.
        bool kept = false;
        for (int pass = 0; pass < 40 && !kept; ++pass) {
            std::unique_ptr<KivpNopMessage> nop(handler.transportIdling(10, c.bonded ? sender.get() : nullptr));
            if (!nop) {
                nop = take(handler);
            }
            kept = nop != nullptr && nop->isSessionLayerMessage();
            clock.advance(250000);
        }
        EXPECT_EQ(kept, c.keptAlive);
    }
}

// The peer's time-out is its own: a client at 180 s (or more) against a serving side at its default
// 10 s. Over two minutes of idle passes a quarter second apart, the peer is never left without a
// keep-alive for as long as its time-out, on a bonded connection (the sender's timing) as on a
// paused one (the handler's).
TEST(KivpSessionPauseHandlerTest, AnIdleConnectionIsKeptAliveWithinAShorterPeerTimeout) {
    const long long peerTimeout = 10 * 1000000LL;
    for (const uint32_t own : {180U, 300U, 3600U, 60U, 10U, 0U}) {
        for (const bool bonded : {true, false}) {
            SCOPED_TRACE(std::to_string(own) + (bonded ? " s, bonded" : " s, paused"));
            kiv_testing::KivpSyntheticClock clock;
            KivpSessionPauseHandler handler;
            _kiv::transport::KivtLocalLoopbackChannel loopback;
            std::unique_ptr<_kiv::proto::KivpSessionSender> sender(
                _kiv::proto::KivpSessionSender::createInstance(loopback.getClient(), nullptr, nullptr));
            if (!bonded) {
                handler.pause(true);
                ASSERT_NE(take(handler), nullptr);  // the pause announcement
            }
            long long now = 0;
            long long last = 0;
            long long longest = 0;
            for (int pass = 0; pass < 480; ++pass) {
                std::unique_ptr<KivpNopMessage> nop(handler.transportIdling(own, bonded ? sender.get() : nullptr));
                if (!nop) {
                    nop = take(handler);
                }
                if (nop) {
                    EXPECT_TRUE(nop->isSessionLayerMessage());
                    longest = std::max(longest, now - last);
                    last = now;
                }
                clock.advance(250000);
                now += 250000;
            }
            longest = std::max(longest, now - last);
            EXPECT_LT(longest, peerTimeout);
        }
    }
}

TEST(KivpSessionPauseHandlerTest, CountsAndAnnouncements) {
    KivpSessionPauseHandler handler;
    EXPECT_TRUE(handler.pause(true));
    EXPECT_TRUE(handler.isPausingByLocal());
    EXPECT_THROW(handler.pause(true), luzo::_rt::LuzoIllegalStateException);
    std::unique_ptr<KivpNopMessage> pause = take(handler);
    ASSERT_NE(pause, nullptr);
    EXPECT_TRUE(isPause(*pause));

    EXPECT_FALSE(handler.pause(false));  // the peer too
    EXPECT_FALSE(handler.unpause(true));  // still paused by the peer
    EXPECT_FALSE(handler.isPausingByLocal());
    std::unique_ptr<KivpNopMessage> resume = take(handler);
    ASSERT_NE(resume, nullptr);
    EXPECT_TRUE(isResume(*resume));
    EXPECT_THROW(handler.unpause(true), luzo::_rt::LuzoIllegalStateException);
    EXPECT_TRUE(handler.unpause(false));  // now running

    // A resume the peer announces without a pause changes nothing and cannot wrap the count.
    kiv_testing::KivpLogCapture capture;
    EXPECT_FALSE(handler.unpause(false));
    EXPECT_TRUE(capture.contains("unpause remote ignored"));
    EXPECT_TRUE(handler.pause(false));
    EXPECT_TRUE(handler.unpause(false));

    // A local pause while the peer has paused is queued but changes nothing.
    EXPECT_TRUE(handler.pause(false));
    EXPECT_FALSE(handler.pause(true));
    std::unique_ptr<KivpNopMessage> queued = take(handler);
    ASSERT_NE(queued, nullptr);
    EXPECT_TRUE(isPause(*queued));
}

TEST(KivpSessionPauseHandlerTest, AnUnsentAnnouncementIsCancelledByItsOpposite) {
    KivpSessionPauseHandler handler;
    EXPECT_TRUE(handler.pause(true));
    EXPECT_TRUE(handler.unpause(true));
    EXPECT_EQ(take(handler), nullptr);  // the peer hears of neither

    EXPECT_TRUE(handler.pause(true));
    ASSERT_NE(take(handler), nullptr);
    EXPECT_TRUE(handler.unpause(true));
    EXPECT_TRUE(handler.pause(true));  // before the resume went out
    EXPECT_EQ(take(handler), nullptr);
    EXPECT_TRUE(handler.isPausingByLocal());
}

TEST(KivpSessionPauseHandlerTest, SendMonitorOfATcpEndPointFollowsThePause) {
    kiv_testing::KivtTcpPair pair;
    std::unique_ptr<_kiv::transport::KivtTxCtrlEndPoint> endPoint(
        _kiv::transport::KivtTxCtrlEndPoint::createWithSocket(pair.takeClient(), false));
    endPoint->setTimeoutMonitorSending(true);
    KivpSessionPauseHandler handler;
    handler.init(endPoint.get());

    EXPECT_TRUE(handler.pause(true));
    EXPECT_FALSE(endPoint->isTimeoutMonitorSendingEnabled());
    ASSERT_NE(take(handler), nullptr);
    EXPECT_FALSE(handler.pause(false));
    EXPECT_FALSE(handler.unpause(true));
    std::unique_ptr<KivpNopMessage> resume = take(handler);
    ASSERT_NE(resume, nullptr);
    EXPECT_TRUE(isResume(*resume));
    EXPECT_FALSE(endPoint->isTimeoutMonitorSendingEnabled());
    EXPECT_TRUE(handler.unpause(false));
    EXPECT_TRUE(endPoint->isTimeoutMonitorSendingEnabled());
}

TEST(KivpSessionPauseHandlerTest, AFailingClockRaises) {
    kiv_testing::KivpSyntheticClock clock;
    KivpSessionPauseHandler handler;
    handler.pause(false);
    clock.setFailing(true);
    EXPECT_THROW(handler.transportIdling(60, nullptr), luzo::_rt::LuzoStdException);
    clock.setFailing(false);
}

TEST(KivpSessionPauseHandlerTest, ConcurrentPausesAndIdlePassesLoseNothing) {
    kiv_testing::KivpSyntheticClock clock;
    KivpSessionPauseHandler handler;
    std::atomic<bool> done {false};
    std::vector<uint8_t> announcements;  // in the order taken
    size_t keepAlives = 0;

    std::thread sender([&] {
        auto drain = [&] {
            while (std::unique_ptr<KivpNopMessage> nop = take(handler)) {
                if (nop->isSessionLayerMessage()) {
                    ++keepAlives;
                } else {
                    announcements.push_back(isPause(*nop) ? 0x80 : 0x40);
                }
            }
        };
        while (!done.load()) {
            EXPECT_EQ(handler.transportIdling(30, nullptr), nullptr);
            clock.advance(250000);
            drain();
        }
        drain();
    });
    constexpr int ROUNDS = 20000;
    for (int i = 0; i < ROUNDS; ++i) {
        handler.pause(true);
        handler.pause(false);
        handler.unpause(true);
        handler.unpause(false);
    }
    done.store(true);
    sender.join();

    EXPECT_FALSE(handler.isPausingByLocal());
    EXPECT_FALSE(handler.unpause(false));  // the peer's count came back to 0
    // Whatever was cancelled, what went out alternates, starting with a pause and ending with a resume.
    for (size_t i = 0; i < announcements.size(); ++i) {
        EXPECT_EQ(announcements[i], i % 2 == 0 ? 0x80 : 0x40) << i;
    }
    EXPECT_EQ(announcements.size() % 2, 0U);
    (void)keepAlives;
}

}  // namespace
