#include "transport/qwtp/src/auto_rate_control.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "testing/transport/qwtp/src/qwtp_test_support.h"

namespace {

using qwtp_test::make;

constexpr uint64_t ISS = 5000000;
constexpr uint64_t MSS = 1236;
constexpr uint64_t NOW = 100000000;  // 100 s on the fake clock

// An established session of the given mode with a 10 ms round trip and 1 MiB written to send.
class QwtpRateControl : public ::testing::Test {
protected:
    void start(int32_t mode, uint64_t rtt = 10000)
    {
        if (s) {
            qwtp_session_teardown(&env.env, s.get(), 0);
        }
        qwtp_session_options options;
        qwtp_session_options_default(&options);
        options.congctrl_mode = mode;
        options.send_buf_max = options.recv_buf_max = 2 * 1048576;
        s = std::make_unique<qwtp_session>();
        const qwtp_peer peer = qwtp_test::peerAt(127, 0, 0, 1, 9);
        qwtp_session_init(s.get(), &options, 1, 2, &peer, 1, ISS, QWTP_SYN_SENT);
        s->remote_iss = 77;
        ASSERT_EQ(qwtp_session_establish(&env.env, s.get(), NOW, rtt), 0);
        std::vector<uint8_t> bytes(1000000);
        ASSERT_EQ(qwtp_write_data_buf(env.env.account, NOW, 2, &s->send_buf, bytes.data(), ISS, bytes.size()), 0);
    }
    void TearDown() override
    {
        if (s) {
            qwtp_session_teardown(&env.env, s.get(), 0);
        }
    }
    // An acknowledgement of everything up to ack with the peer having seen up to seen.
    int ack(uint8_t type, uint64_t acked, uint64_t seen, uint64_t now = NOW)
    {
        qwtp_packet p = make(type, 1, 2, acked, seen);
        return received_control_packet_common(now, s.get(), &p);
    }

    qwtp_test::RecordingEnv env;
    std::unique_ptr<qwtp_session> s;
};

TEST(QwtpCubeRoot, TableValuesAndLargeValuesStayCloseToTheRealRoot)
{
    EXPECT_EQ(qwtp_cube_root(0), 0u);
    EXPECT_EQ(qwtp_cube_root(63), 4u) << "(254 + 35) / 64";
    EXPECT_EQ(qwtp_cube_root(1), 1u);
    EXPECT_EQ(qwtp_cube_root(8), 2u);
    EXPECT_EQ(qwtp_cube_root(27), 3u);
    std::mt19937_64 random(7);
    for (int i = 0; i < 5000; i++) {
        const uint64_t a = 64 + (random() >> (random() % 60));
        const double real = std::cbrt(static_cast<double>(a));
        const double got = static_cast<double>(qwtp_cube_root(a));
        ASSERT_NEAR(got, real, 1.0 + real * 0.02) << a;
    }
}

TEST_F(QwtpRateControl, ResetStartsEachModeFromItsOwnWindow)
{
    struct Case {
        int32_t mode;
        uint64_t cnt;
        uint64_t adjusted;
    } cases[] = {
        {QWTP_MODEST, 5, 89560},
        {QWTP_FAIR, 1, 89560},
        {QWTP_FAIR_FAST_START, 1, 89560},
        {QWTP_AGGRESSIVE, 1, 10000000000ULL},
    };
    for (const auto& c : cases) {
        start(c.mode);
        EXPECT_EQ(s->cwnd, 89560u);
        EXPECT_EQ(s->cnt, c.cnt) << c.mode;
        EXPECT_EQ(s->adjusted_cwnd, c.adjusted) << c.mode;
        EXPECT_EQ(s->in_hystart, 1);
        EXPECT_EQ(s->before_first_congestion, 1);
        EXPECT_EQ(s->burst_probe, 1);
    }
    EXPECT_EQ(s->current_wan_throughput, 1310720u);
}

TEST_F(QwtpRateControl, ModestSlowStartDoublesOnceThenAddsOneHundredThousandPerRound)
{
    qwtp_test::LogCapture log(true);
    start(QWTP_MODEST);
    // Each acknowledgement ends a round with a full window in flight, so every one grows.
    uint64_t seen = ISS + MSS;
    uint64_t perAckGrowth = 0;
    s->send_next_seq = ISS + 89560;
    const uint64_t slowStart[] = {179120, 279120, 379120};
    for (uint64_t expected : slowStart) {
        const uint64_t forward = seen - s->forward_base;
        ASSERT_EQ(ack(QWTP_CONTROL_SINGLE, s->send_buf.head_seq, seen), 0);
        perAckGrowth += forward / 5;
        EXPECT_EQ(s->cwnd - perAckGrowth, expected);
        EXPECT_EQ(s->cnt, 5u);
        seen = s->send_next_seq + MSS;
        s->send_next_seq += s->cwnd;
    }
    EXPECT_TRUE(log.contains("inc cwnd: cwnd = 179120"));
    EXPECT_EQ(s->congestion_events, 0u);
}

TEST_F(QwtpRateControl, TheWindowGrowsOnlyWhenTheRoundsFlightUsedIt)
{
    constexpr uint64_t WINDOW = 1000000;
    struct Case {
        int hystart;
        uint64_t flight;  // most bytes in flight this round
        bool grows;
    } cases[] = {
        {1, 999000, true},   // within three segments of the window
        {1, 950000, true},   // within a sixteenth
        {1, 760000, true},   // what a slow start paced at one window per round trip keeps in flight
        {1, 500001, true},   // just over half
        {1, 500000, false},  // half: the window is twice what was used
        {1, 300000, false},  // the sender had little to send
        {0, 999000, true},
        {0, 950000, true},
        {0, 760000, false},  // past the slow start the window must be nearly full
        {0, 300000, false},
    };
    for (const auto& c : cases) {
        start(QWTP_FAIR);
        s->in_hystart = c.hystart;
        s->before_first_congestion = 0;
        s->cwnd = s->adjusted_cwnd = WINDOW;
        s->end_seq = ISS + 2 * WINDOW;  // no round ends here
        s->send_next_seq = ISS + MSS + c.flight;
        ASSERT_EQ(ack(QWTP_CONTROL_SINGLE, ISS, ISS + MSS), 0);
        if (c.grows) {
            EXPECT_GT(s->cwnd, WINDOW) << c.hystart << "/" << c.flight;
        } else {
            EXPECT_EQ(s->cwnd, WINDOW) << c.hystart << "/" << c.flight;
        }
    }
}

TEST_F(QwtpRateControl, LeavingTheSlowStartOnDelayStartsTheCubicCurveAtTheWindow)
{
    // A round trip 30 ms over its minimum passes both HyStart's 4 ms and MODEST's 20 ms; no round ends here.
    for (int32_t mode : {QWTP_FAIR, QWTP_FAIR_FAST_START, QWTP_MODEST}) {
        start(mode);
        s->end_seq = ISS + 10000000;
        s->rtt_usec = s->rtt_min_usec + 30000;
        uint64_t now = NOW;
        uint64_t seen = ISS;
        auto ackFullWindow = [&] {
            now += 1000;
            seen += 10 * MSS;
            s->send_next_seq = seen + s->cwnd;
            return ack(QWTP_CONTROL_SINGLE, ISS, seen, now);
        };
        uint64_t windowBefore = 0;
        for (int i = 0; i < 9 && s->in_hystart; i++) {
            windowBefore = s->cwnd;
            ASSERT_EQ(ackFullWindow(), 0);
        }
        ASSERT_EQ(s->in_hystart, 0) << mode;
        EXPECT_EQ(s->epoch_ms, now / 1000) << mode;
        EXPECT_EQ(s->k, 0u) << mode;
        // The window of the acknowledgement that ended the slow start, before or after its own growth.
        EXPECT_GE(s->bic_origin_point, windowBefore) << mode;
        EXPECT_LE(s->bic_origin_point, s->cwnd) << mode;

        // Growth slows to a twentieth of what is acknowledged, the ceiling before the first reaction.
        for (int i = 0; i < 10; i++) {
            const uint64_t before = s->cwnd;
            ASSERT_EQ(ackFullWindow(), 0);
            EXPECT_EQ(s->cnt, 20u) << mode;
            EXPECT_LE(s->cwnd - before, 10 * MSS / 20) << mode << " ack " << i;
        }
    }
}

TEST_F(QwtpRateControl, ModestReactsInsteadOfGrowingOnceTheDelayPassesItsThreshold)
{
    start(QWTP_MODEST);
    s->send_next_seq = ISS + 89560;
    s->rtt_usec = s->rtt_min_usec + 20000;
    ASSERT_EQ(ack(QWTP_CONTROL_SINGLE, ISS, ISS + MSS), 0);
    EXPECT_EQ(s->congestion_events, 1u);
    EXPECT_EQ(s->in_hystart, 0);
    EXPECT_EQ(s->modest_mode_threshold_usec, 10000u) << "half the queueing delay";
}

TEST_F(QwtpRateControl, ReactionsAreSpacedByFortyMillisecondsPlusTwoRoundTrips)
{
    start(QWTP_FAIR);
    const uint64_t t = 1000000000;
    cubic_congestion(t, s.get(), 0);
    ASSERT_EQ(s->congestion_events, 1u);
    EXPECT_EQ(s->cwnd, 717u * 89560u / 1024u);
    EXPECT_EQ(s->epoch_ms, t / 1000 + 10);
    cubic_congestion(t + 50000, s.get(), 0);
    EXPECT_EQ(s->congestion_events, 1u) << "50 ms after the first";
    cubic_congestion(t + 69999, s.get(), 0);
    EXPECT_EQ(s->congestion_events, 1u);
    cubic_congestion(t + 70000, s.get(), 0);
    EXPECT_EQ(s->congestion_events, 2u) << "10 + 40 + 20 ms";
    cubic_congestion(t + 70000 + 1069999, s.get(), 1);
    EXPECT_EQ(s->congestion_events, 2u) << "a fixed reaction waits 1040 ms";
    cubic_congestion(t + 70000 + 1070000, s.get(), 1);
    EXPECT_EQ(s->congestion_events, 3u);
}

TEST_F(QwtpRateControl, AReactionSetsTheCubicCurveFromTheLastMaximum)
{
    start(QWTP_FAIR);
    s->cwnd = 1000000;
    s->last_max_cwnd = 0;
    cubic_congestion(NOW, s.get(), 0);
    EXPECT_EQ(s->cwnd, 717u * 1000000u / 1024u);
    EXPECT_EQ(s->last_max_cwnd, 1000000u);
    EXPECT_EQ(s->bic_origin_point, 1000000u);
    EXPECT_EQ(s->k, qwtp_cube_root((1000000 - s->cwnd) * 2681735677ULL / MSS));
    EXPECT_EQ(s->cnt, 10000u);
    EXPECT_EQ(s->tcp_cwnd, s->cwnd);
    EXPECT_EQ(s->in_hystart, 0);
    EXPECT_EQ(s->before_first_congestion, 0);

    // After it the window climbs back towards the old maximum, acknowledgement by acknowledgement.
    const uint64_t after = s->cwnd;
    uint64_t seen = ISS;
    for (int i = 1; i <= 200; i++) {
        seen += 4 * MSS;
        s->send_next_seq = seen + s->adjusted_cwnd;
        ASSERT_EQ(ack(QWTP_CONTROL_SINGLE, ISS, seen, NOW + i * 10000ULL), 0);
    }
    EXPECT_GT(s->cwnd, after);
    EXPECT_EQ(s->congestion_events, 1u);
}

// Loss without queueing: only a rate of 30.01 % or more over more than ten segments reacts.
TEST_F(QwtpRateControl, LossWithoutQueueingReactsOnlyFromThirtyPointZeroOnePercent)
{
    struct Case {
        uint64_t acknowledged;
        uint64_t lost;
        bool reacts;
    } cases[] = {
        {100 * MSS, 37080, false},  // 30.00 %
        {100 * MSS, 37093, true},   // 30.01 %
        {100 * MSS, 0, false},
        {10 * MSS, 10000, false},  // 80 %, but over ten segments only
        {11 * MSS, 10000, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lost);
        start(QWTP_FAIR);
        s->send_next_seq = ISS + c.acknowledged;
        qwtp_packet loss = make(QWTP_CONTROL_LOSS, 1, 2, ISS, ISS + c.acknowledged, ISS + 10);
        loss.f32 = ISS + 10 + c.lost;
        auto before = std::make_unique<qwtp_session>(*s);
        auto_rate_control_window(NOW, s.get(), &loss);
        EXPECT_EQ(s->congestion_events, c.reacts ? 1u : 0u);
        if (!c.reacts) {
            before->last_check_loss_byte = c.lost;
            before->round_loss_bytes = c.lost;
            EXPECT_EQ(std::memcmp(before.get(), s.get(), sizeof(qwtp_session)), 0) << "nothing else changes";
        }
    }
}

TEST_F(QwtpRateControl, LossWithQueueingFollowsTheDelayTests)
{
    start(QWTP_FAIR);
    s->rtt_min_usec = 10000;
    s->rtt_max_usec = 30000;
    s->rtt_usec = 30000;
    qwtp_packet loss = make(QWTP_CONTROL_LOSS, 1, 2, ISS, ISS + 100 * MSS, ISS);
    loss.f32 = ISS + 50000;  // 40 %, yet the loss-rate average still stands at 100 %
    auto_rate_control_window(NOW, s.get(), &loss);
    EXPECT_EQ(s->congestion_events, 0u);

    s->loss_rate_ave = 100;  // 1 %: the current 40 % is far above it
    auto_rate_control_window(NOW, s.get(), &loss);
    EXPECT_EQ(s->congestion_events, 1u) << "type 1";
}

TEST_F(QwtpRateControl, AShortRoundRecordsNoLossAndClearsTheHalfWindowState)
{
    start(QWTP_FAIR);
    s->half_cwnd = 1;
    s->half_cwnd_check = 1;
    s->prev_round_len = 10000;
    s->round_loss_bytes = 5000;
    s->send_next_seq = ISS + 20000;
    ASSERT_EQ(ack(QWTP_CONTROL_MAIN, ISS, ISS + MSS), 0);
    EXPECT_EQ(s->round_loss_history[0], 0u);
    EXPECT_EQ(s->half_cwnd, 0);
    EXPECT_EQ(s->half_cwnd_check, 0);
    EXPECT_EQ(s->round_loss_bytes, 0u);
    EXPECT_EQ(s->prev_round_len, 20000u);
    EXPECT_EQ(s->end_seq, ISS + 20000);
}

TEST_F(QwtpRateControl, HeavyRoundLossHalvesTheWindowAndThreeRoundsLaterRestoresIt)
{
    start(QWTP_FAIR);
    s->cwnd = 400000;
    s->round_num = 25;
    s->prev_round_len = 400000;
    s->round_loss_bytes = 3 * MSS;
    uint64_t seen = ISS + MSS;
    s->send_next_seq = ISS + 400000;
    ASSERT_EQ(ack(QWTP_CONTROL_MAIN, ISS, seen), 0);
    EXPECT_EQ(s->half_cwnd, 1);
    EXPECT_EQ(s->saved_cwnd, 400000u);
    const uint64_t halved = s->cwnd;
    EXPECT_LE(halved, 200000u + 4 * MSS);
    for (int round = 0; round < 4; round++) {
        seen = s->send_next_seq + MSS;
        s->send_next_seq += 100000;
        ASSERT_EQ(ack(QWTP_CONTROL_MAIN, ISS, seen), 0);
    }
    EXPECT_EQ(s->half_cwnd, 0);
    EXPECT_EQ(s->half_cwnd_check, 1);
    EXPECT_GE(s->cwnd, 400000u);
}

TEST_F(QwtpRateControl, OnceTheRoundTripShowsAQueueTheWindowStaysWithinWhatThePathDelivers)
{
    constexpr uint64_t UNBOUNDED = UINT64_MAX;
    struct Case {
        int hystart;
        uint64_t delivered;  // best receive rate reported, bytes a second
        uint64_t rtt_min;
        uint64_t rtt;
        uint64_t bound;
    } cases[] = {
        {0, 120000000, 50000, 70000, 7500000},    // a gigabit, 50 ms: a round trip and a quarter
        {0, 120000000, 50000, 62501, 7500000},    // just past the quarter
        {0, 600000000, 100, 6000, 3060000},       // a short fast path: the 5 ms allowance dominates
        {0, 1000000, 20000, 40000, 89560},        // a slow path keeps the first window
        {0, 120000000, 50000, 62500, UNBOUNDED},  // no queue yet: the rate is the window's, not the path's
        {0, 600000000, 100, 5100, UNBOUNDED},
        {1, 120000000, 50000, 70000, UNBOUNDED},  // the slow start finds the rate itself
        {0, 0, 50000, 70000, UNBOUNDED},          // nothing delivered yet
    };
    for (const auto& c : cases) {
        start(QWTP_FAIR);
        s->in_hystart = c.hystart;
        s->before_first_congestion = 0;
        s->max_peer_throughput = c.delivered;
        s->rtt_min_usec = c.rtt_min;
        s->rtt_usec = c.rtt;
        EXPECT_EQ(qwtp_path_window_bound(s.get()), c.bound) << c.delivered << "/" << c.rtt_min << "/" << c.rtt;

        // A window above the bound comes down to it at the next acknowledgement; one below is left to grow.
        for (uint64_t before : {20000000ULL, 1000000ULL}) {
            s->cwnd = s->adjusted_cwnd = before;
            s->send_next_seq = ISS + 500000;
            ASSERT_EQ(ack(QWTP_CONTROL_SINGLE, ISS, ISS + 400000), 0);
            if (before > c.bound) {
                EXPECT_EQ(s->cwnd, c.bound) << c.delivered << "/" << before;
                EXPECT_LE(s->adjusted_cwnd, c.bound);
            } else {
                EXPECT_GE(s->cwnd, before) << c.delivered << "/" << before;
            }
            s->forward_base = ISS;
        }
    }
}

TEST_F(QwtpRateControl, CommonHandlingRefusesAnAcknowledgementOutsideTheSendBuffer)
{
    qwtp_test::LogCapture log;
    start(QWTP_FAIR);
    auto before = std::make_unique<qwtp_session>(*s);
    EXPECT_EQ(ack(QWTP_CONTROL_SINGLE, ISS + 10, ISS + 1000001), -1);
    EXPECT_EQ(ack(QWTP_CONTROL_SINGLE, ISS + 10, ISS - 1), -1);
    EXPECT_EQ(std::memcmp(before.get(), s.get(), sizeof(qwtp_session)), 0);
    EXPECT_TRUE(log.contains("invalid packet: qwtph->write_head_seq"));

    ASSERT_EQ(ack(QWTP_CONTROL_SINGLE, ISS + 5000, ISS + 9000), 0);
    EXPECT_EQ(s->send_buf.head_seq, ISS + 5000) << "acknowledged bytes are released";
    EXPECT_EQ(s->peer_ack_seq, ISS + 5000);
    EXPECT_EQ(s->window_base, ISS + 9000);
    EXPECT_EQ(s->forward_base, ISS + 9000);
}

TEST_F(QwtpRateControl, ControlMainStatisticsRunOncePerReportNumber)
{
    qwtp_test::LogCapture log;
    start(QWTP_FAIR);
    s->send_next_seq = ISS + 200000;
    const qwtp_range gaps[] = {{ISS + 100, ISS + 200}, {ISS + 300, ISS + 400}};
    qwtp_packet report = make(QWTP_CONTROL_MAIN, 1, 2, ISS, ISS + 100000, 3000000);
    report.report_number = 1;
    report.f32 = 1000000;
    report.f36 = 2000;
    report.mss = 1452;
    report.gaps = gaps;
    report.gap_count = 2;
    const auto wire = qwtp_test::encode(report);
    qwtp_packet p;
    ASSERT_EQ(qwtp_packet_decode(wire.data(), wire.size(), &p), 0);
    ASSERT_EQ(qwtp_received_control_main(NOW, s.get(), &p), 0);
    EXPECT_EQ(s->peer_window, 3000000u);
    EXPECT_EQ(s->mss, 1452u) << "the larger MSS of the peer";
    EXPECT_EQ(s->peer_recv_throughput, 1000000u);
    EXPECT_EQ(s->max_peer_throughput, 1000000u);
    EXPECT_EQ(s->resend_end, 2u);
    EXPECT_EQ(s->send_buf.side[1].first, ISS + 300);
    EXPECT_EQ(s->prev_peer_write_head, ISS + 100000);
    // Loss throughput 2000 bytes per 20 ms interval is below the window's: it sets the resend rate.
    EXPECT_EQ(s->retransmit_throughput, 2000u * 1000000u / s->ack_interval_usec);

    // The same report number again: only its gaps are added.
    p.f32 = 5;
    ASSERT_EQ(qwtp_received_control_main(NOW, s.get(), &p), 0);
    EXPECT_EQ(s->peer_recv_throughput, 1000000u);
    EXPECT_EQ(s->resend_end, 4u);

    // An MSS above 10,000 stops the handling before the statistics.
    report.report_number = 2;
    report.mss = 10001;
    report.f32 = 7;
    report.gap_count = 0;
    const auto wire2 = qwtp_test::encode(report);
    ASSERT_EQ(qwtp_packet_decode(wire2.data(), wire2.size(), &p), 0);
    EXPECT_EQ(qwtp_received_control_main(NOW, s.get(), &p), -1);
    EXPECT_TRUE(log.contains("Unexpected MSS detected"));
    EXPECT_EQ(s->peer_recv_throughput, 1000000u);
    EXPECT_EQ(s->mss, 1452u);
}

TEST_F(QwtpRateControl, AggressiveAverageRisesAtOnceAndFallsByAnEighth)
{
    start(QWTP_AGGRESSIVE);
    qwtp_packet single = make(QWTP_CONTROL_SINGLE, 1, 2);
    single.f32 = 100;  // Mbit/s peak during HyStart
    auto_rate_control_aggressive(s.get(), &single);
    EXPECT_EQ(s->current_wan_throughput, 12500000u);

    qwtp_packet main = make(QWTP_CONTROL_MAIN, 1, 2);
    main.f32 = 400000;
    for (int i = 0; i < 4; i++) {
        auto_rate_control_aggressive(s.get(), &main);
    }
    EXPECT_EQ(s->in_hystart, 1);
    EXPECT_EQ(s->throughput_ave, 0u);
    auto_rate_control_aggressive(s.get(), &main);
    EXPECT_EQ(s->in_hystart, 0) << "the fifth report ends HyStart";
    EXPECT_EQ(s->throughput_ave, 400000u);

    main.f32 = 1000000;
    auto_rate_control_aggressive(s.get(), &main);
    EXPECT_EQ(s->throughput_ave, 1000000u);
    main.f32 = 200000;
    auto_rate_control_aggressive(s.get(), &main);
    EXPECT_EQ(s->throughput_ave, 900000u);
    EXPECT_EQ(s->current_wan_throughput, 17u * 900000u / 16u);

    s->max_rate = 500000;
    auto_rate_control_aggressive(s.get(), &main);
    EXPECT_EQ(s->current_wan_throughput, 500000u) << "capped by the maximum rate";
}

TEST_F(QwtpRateControl, PacingKeepsTheSlowStartRateUntilTheSecondReportAfterIt)
{
    start(QWTP_FAIR);
    s->pacing_divisor = 8;
    uint8_t number = 0;
    auto report = [&] {
        qwtp_packet p = make(QWTP_CONTROL_MAIN, 1, 2, ISS, ISS + 1000, 3000000);
        p.report_number = ++number;
        p.f32 = 100000000;  // bytes a second
        ASSERT_EQ(qwtp_received_control_main(NOW, s.get(), &p), 0);
    };
    // What the pacing debt loses in 10 ms: twice the best report in the slow start, the report itself after.
    auto paidIn10ms = [&] {
        uint64_t cap = 0;
        s->pacing_debt = 10000000;
        s->last_send_data_time = NOW;
        qwtp_pacing_credit(NOW + 10000, s.get(), &cap);
        return 10000000 - s->pacing_debt;
    };
    struct Step {
        int hystart;
        int reports;  // control mains taken before the measure
        uint64_t paid;
    } steps[] = {
        {1, 1, 2000000},  // in the slow start; its reports do not count
        {0, 0, 2000000},  // just left it
        {0, 1, 2000000},  // one report, mostly of the slow start
        {0, 1, 1000000},  // the second
        {0, 3, 1000000},
    };
    for (const auto& step : steps) {
        s->in_hystart = step.hystart;
        for (int i = 0; i < step.reports; i++) {
            report();
        }
        EXPECT_EQ(paidIn10ms(), step.paid) << step.hystart << "/" << (int)number;
    }
    reset_auto_rate_control(s.get());
    EXPECT_EQ(paidIn10ms(), 2000000u) << "a restart paces as a slow start again";
}

TEST_F(QwtpRateControl, PacingCreditFollowsTheWindowPerRoundTripUpToTheBurstCap)
{
    start(QWTP_FAIR);
    uint64_t cap = 0;
    s->last_send_data_time = NOW;
    // A tenth of a round trip earns a tenth of the window.
    EXPECT_EQ(qwtp_pacing_credit(NOW + 1000, s.get(), &cap), 8956u);
    EXPECT_EQ(cap, 100 * MSS) << "HyStart allows 100 segments";

    // A long idle time is cut at the cap and the rest kept as excess, at most one cap.
    EXPECT_EQ(qwtp_pacing_credit(NOW + 10000000, s.get(), &cap), cap);
    EXPECT_EQ(s->excess_credit, cap);

    // A pacing debt is paid out of the credit first.
    s->excess_credit = 0;
    s->pacing_debt = 5000;
    s->last_send_data_time = NOW + 10000000;
    EXPECT_EQ(qwtp_pacing_credit(NOW + 10000000, s.get(), &cap), 0u);
    EXPECT_EQ(s->pacing_debt, 5000u);

    start(QWTP_FAIR);
    s->no_pacing = 1;
    EXPECT_EQ(qwtp_pacing_credit(NOW, s.get(), &cap), 1073741824u) << "pacing switched off";

    start(QWTP_AGGRESSIVE);
    s->last_send_data_time = NOW;
    EXPECT_EQ(qwtp_pacing_credit(NOW + 100000, s.get(), &cap), 131072u) << "a tenth of a second at 1.25 MiB/s";
    EXPECT_EQ(qwtp_pacing_credit(NOW, s.get(), &cap), MSS) << "at least one segment";
}

}  // namespace
