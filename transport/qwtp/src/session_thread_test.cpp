#include "transport/qwtp/src/session_thread.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <memory>
#include <vector>

#include "testing/transport/qwtp/src/qwtp_test_support.h"
#include "transport/qwtp/src/auto_rate_control.h"
#include "transport/qwtp/src/qwtp_instance.h"

namespace {

using qwtp_test::make;

constexpr uint64_t PEER_ISS = 1000;
constexpr uint64_t OWN_ISS = 900000;
constexpr uint64_t NOW = 50000000;

// An established session on a fake clock whose packets go to a recorder.
class QwtpDataPath : public ::testing::Test {
protected:
    void SetUp() override
    {
        qwtp_session_options options;
        qwtp_session_options_default(&options);
        options.send_buf_max = options.recv_buf_max = 4 * 1048576;
        s = std::make_unique<qwtp_session>();
        const qwtp_peer peer = qwtp_test::peerAt(10, 1, 1, 1, 9);
        qwtp_session_init(s.get(), &options, 1, 2, &peer, 0, OWN_ISS, QWTP_SYN_RECEIVED);
        s->remote_iss = PEER_ISS;
        ASSERT_EQ(qwtp_session_establish(&env.env, s.get(), NOW, 10000), 0);
    }
    void TearDown() override { qwtp_session_teardown(&env.env, s.get(), 0); }

    void data(uint64_t seq, size_t length, uint64_t now)
    {
        std::vector<uint8_t> payload(length, static_cast<uint8_t>(seq));
        qwtp_packet p = make(QWTP_DATA, 1, 2, seq);
        p.payload = payload.data();
        p.payload_len = payload.size();
        qwtp_received_data_packet(&env.env, s.get(), now, &p);
    }
    size_t sent(uint8_t type)
    {
        size_t n = 0;
        for (const auto& p : env.take()) {
            n += p.type == type;
        }
        return n;
    }

    qwtp_test::RecordingEnv env;
    std::unique_ptr<qwtp_session> s;
};

TEST_F(QwtpDataPath, GapsOpenSplitAndCloseWithReadableSeqFollowing)
{
    data(PEER_ISS, 1000, NOW);
    EXPECT_EQ(s->recv_buf.readable_seq, PEER_ISS + 1000);
    data(PEER_ISS + 5000, 1000, NOW);
    ASSERT_EQ(s->gap_count, 1u);
    EXPECT_EQ(s->recv_buf.side[0].first, PEER_ISS + 1000);
    EXPECT_EQ(s->recv_buf.side[0].end, PEER_ISS + 5000);
    EXPECT_EQ(s->lost_bytes_outstanding, 4000u);
    EXPECT_EQ(s->recv_buf.readable_seq, PEER_ISS + 1000);

    data(PEER_ISS + 2000, 1000, NOW);  // strictly inside: split
    ASSERT_EQ(s->gap_count, 2u);
    EXPECT_EQ(s->lost_bytes_outstanding, 3000u);
    data(PEER_ISS + 1000, 1000, NOW);  // fills the first part exactly
    ASSERT_EQ(s->gap_count, 1u);
    EXPECT_EQ(s->recv_buf.readable_seq, PEER_ISS + 3000) << "up to the next gap";
    data(PEER_ISS + 3000, 2000, NOW);  // fills the only gap
    EXPECT_EQ(s->gap_count, 0u);
    EXPECT_EQ(s->lost_bytes_outstanding, 0u);
    EXPECT_EQ(s->recv_buf.readable_seq, PEER_ISS + 6000);
    EXPECT_EQ(s->recv_buf.write_head_seq, PEER_ISS + 6000);
}

TEST_F(QwtpDataPath, AGapStillMissingAfterFiveMillisecondsIsReportedOnce)
{
    data(PEER_ISS + 1236, 1236, NOW);  // the first packet was lost
    env.datagrams.clear();
    data(PEER_ISS + 2472, 1236, NOW + 3000);
    EXPECT_EQ(sent(QWTP_CONTROL_LOSS), 0u) << "not yet 5 ms";
    data(PEER_ISS + 3708, 1236, NOW + 5001);
    EXPECT_EQ(sent(QWTP_CONTROL_LOSS), 1u);
    data(PEER_ISS + 4944, 1236, NOW + 9000);
    EXPECT_EQ(sent(QWTP_CONTROL_LOSS), 0u) << "once";

    // Once the first gap is filled, a gap filled within 5 ms is only reordering.
    data(PEER_ISS, 1236, NOW + 9500);
    EXPECT_EQ(s->recv_buf.readable_seq, PEER_ISS + 6180);
    data(PEER_ISS + 8000, 1000, NOW + 10000);
    data(PEER_ISS + 6180, 1820, NOW + 11000);
    data(PEER_ISS + 9000, 1000, NOW + 17000);
    EXPECT_EQ(sent(QWTP_CONTROL_LOSS), 0u);
}

TEST_F(QwtpDataPath, ControlMainReportsTheGapsWhenItsDeadlinePasses)
{
    data(PEER_ISS + 1236, 1236, NOW);
    env.datagrams.clear();
    EXPECT_EQ(s->control_main_deadline, NOW + 20000) << "twice the 10 ms round trip";
    qwtp_control_main_if_due(&env.env, s.get(), NOW + 19999);
    EXPECT_EQ(sent(QWTP_CONTROL_MAIN), 0u);
    qwtp_control_main_if_due(&env.env, s.get(), NOW + 20000);
    ASSERT_EQ(env.datagrams.size(), 1u);
    qwtp_packet p;
    ASSERT_EQ(qwtp_packet_decode(env.datagrams[0].data(), env.datagrams[0].size(), &p), 0);
    EXPECT_EQ(p.type, QWTP_CONTROL_MAIN);
    EXPECT_EQ(p.f8, PEER_ISS);
    EXPECT_EQ(p.f16, PEER_ISS + 2472);
    EXPECT_EQ(p.f24, 4u * 1048576u);
    EXPECT_EQ(p.f32, 1236u * 1000000u / 20000u);
    EXPECT_EQ(p.f36, 1236u);
    EXPECT_EQ(p.report_number, 1);
    ASSERT_EQ(p.gap_count, 1u);
    EXPECT_EQ(qwtp_packet_gap(&p, 0).first, PEER_ISS);
    EXPECT_EQ(s->control_main_deadline, 0u);
}

uint64_t fakeClock() { return NOW; }

TEST_F(QwtpDataPath, TheSenderKeepsWithinTheWindowAndThePeersReceiveWindow)
{
    std::vector<uint8_t> bytes(400000, 7);
    ASSERT_EQ(qwtp_write_data_buf(env.env.account, NOW, 2, &s->send_buf, bytes.data(), OWN_ISS, bytes.size()), 0);
    s->no_pacing = 1;
    uint64_t now = NOW + 1000;
    session_periodic_sender(&env.env, s.get(), &now, fakeClock);
    const size_t packets = sent(QWTP_DATA);
    EXPECT_EQ(packets, 89560u / 1236u) << "with pacing off only the window limits";
    EXPECT_EQ(s->send_next_seq, OWN_ISS + packets * 1236);

    s->adjusted_cwnd = 10000000;
    s->peer_window = 100000;
    session_periodic_sender(&env.env, s.get(), &now, fakeClock);
    EXPECT_LE(s->send_next_seq, OWN_ISS + 100000) << "the peer's receive window";
}

TEST_F(QwtpDataPath, TheSendingRingGrowsOnlyWhileFullAndByWhatIsUnderRepairAndInFlight)
{
    constexpr uint64_t MiB = 1048576;
    struct Case {
        uint64_t written;
        uint64_t window;
        uint64_t repair;  // acknowledged beyond a hole: held until the hole is repaired
        uint64_t size_after;
        uint64_t hold_after;  // what the application may hold once a period passed: the need, at least the first size
    } cases[] = {
        {MiB, 89560, 0, MiB, MiB},                              // a first window fits the first ring
        {MiB, MiB, 0, 2 * MiB, MiB + MiB / 4 + 65536},          // a window and its margin do not
        {MiB, 89560, 900000, 2 * MiB, 900000 + 89560 + 22390 + 65536},  // nor a small window behind a long repair
        {MiB, 3 * MiB, 0, 4 * MiB, 3 * MiB + 3 * MiB / 4 + 65536},      // up to the maximum, no further
        {MiB / 2, 3 * MiB, 0, MiB, 3 * MiB + 3 * MiB / 4 + 65536},      // the application is not waiting on the ring
    };
    bool first = true;
    for (const auto& c : cases) {
        if (!first) {
            TearDown();
            SetUp();
        }
        first = false;
        std::vector<uint8_t> bytes(c.written, 7);
        ASSERT_EQ(qwtp_write_data_buf(env.env.account, NOW, 2, &s->send_buf, bytes.data(), OWN_ISS, bytes.size()), 0);
        s->cwnd = s->adjusted_cwnd = c.window;
        s->window_base = OWN_ISS + c.repair;
        s->send_next_seq = OWN_ISS + c.repair;
        uint64_t now = NOW + QWTP_DATA_BUF_HOLD_KEEP_USEC;
        session_periodic_sender(&env.env, s.get(), &now, fakeClock);
        EXPECT_EQ(s->send_buf.buf_size, c.size_after) << c.written << "/" << c.window << "/" << c.repair;
        EXPECT_EQ(s->send_buf.hold, c.hold_after) << c.written << "/" << c.window << "/" << c.repair;
        env.take();
    }
}

TEST_F(QwtpDataPath, QueuedRangesAreResentAndAnIdleSenderProbesAfterItsTimeOut)
{
    std::vector<uint8_t> bytes(20000, 9);
    ASSERT_EQ(qwtp_write_data_buf(env.env.account, NOW, 2, &s->send_buf, bytes.data(), OWN_ISS, bytes.size()), 0);
    s->no_pacing = 1;
    uint64_t now = NOW + 1000;
    session_periodic_sender(&env.env, s.get(), &now, fakeClock);
    env.datagrams.clear();

    s->send_buf.side[0] = {OWN_ISS + 2000, OWN_ISS + 4500};
    s->resend_end = 1;
    s->retransmit_throughput = 100000000;
    s->last_resend_time = NOW;
    now = NOW + 2000;
    session_periodic_sender(&env.env, s.get(), &now, fakeClock);
    auto packets = env.take();
    ASSERT_GE(packets.size(), 3u);
    EXPECT_EQ(packets[0].f8, OWN_ISS + 2000);
    EXPECT_EQ(packets[1].f8, OWN_ISS + 3236);
    EXPECT_EQ(packets[2].f8, OWN_ISS + 4472);
    EXPECT_EQ(s->retransmitted_bytes, 2500u);

    // Nothing acknowledged for 4 round trips + 100 ms: one packet goes again.
    now = s->last_send_data_time + 4 * s->rtt_usec + 100000;
    session_periodic_sender(&env.env, s.get(), &now, fakeClock);
    EXPECT_EQ(sent(QWTP_DATA), 1u);
}

// A control loss packet's range goes out again at the next sending pass, without waiting for the
// periodic report; only bytes sent and not yet acknowledged are queued.
TEST_F(QwtpDataPath, ARangeReportedLostIsResentAtTheNextPassCutToWhatIsStillUnacknowledged)
{
    std::vector<uint8_t> bytes(20000, 9);
    ASSERT_EQ(qwtp_write_data_buf(env.env.account, NOW, 2, &s->send_buf, bytes.data(), OWN_ISS, bytes.size()), 0);
    s->no_pacing = 1;
    uint64_t now = NOW + 1000;
    session_periodic_sender(&env.env, s.get(), &now, fakeClock);
    ASSERT_EQ(s->send_next_seq, OWN_ISS + 20000);
    struct Case {
        const char* what;
        uint64_t ack;  // the peer's readable_seq
        uint64_t first;
        uint64_t end;
        std::vector<uint64_t> resent;  // first sequence of each data packet sent again
    };
    const Case cases[] = {
        {"a hole", OWN_ISS, OWN_ISS + 2000, OWN_ISS + 4500, {OWN_ISS + 2000, OWN_ISS + 3236, OWN_ISS + 4472}},
        {"partly acknowledged since", OWN_ISS + 3000, OWN_ISS + 2000, OWN_ISS + 4500, {OWN_ISS + 3000, OWN_ISS + 4236}},
        {"reaching past what was sent", OWN_ISS + 3000, OWN_ISS + 19000, OWN_ISS + 30000, {OWN_ISS + 19000}},
        {"all acknowledged", OWN_ISS + 5000, OWN_ISS + 3000, OWN_ISS + 4500, {}},
    };
    for (const auto& c : cases) {
        env.datagrams.clear();
        s->resend_next = s->resend_end = 0;
        qwtp_packet loss = make(QWTP_CONTROL_LOSS, 1, 2, c.ack);
        loss.f16 = OWN_ISS + 20000;
        loss.f24 = c.first;
        loss.f32 = c.end;
        qwtp_received_ack_packet(&env.env, s.get(), now, &loss);
        s->retransmit_throughput = 100000000;
        s->last_resend_time = now;
        now += 1000;
        session_periodic_sender(&env.env, s.get(), &now, fakeClock);
        std::vector<uint64_t> resent;
        for (const auto& p : env.take()) {
            if (p.type == QWTP_DATA) {
                resent.push_back(p.f8);
            }
        }
        EXPECT_EQ(resent, c.resent) << c.what;
    }
}

TEST_F(QwtpDataPath, OnlyDataItsCreditHoldsBackKeepsASessionOnThePacingTick)
{
    EXPECT_FALSE(qwtp_session_held_by_credit(s.get())) << "nothing written";
    std::vector<uint8_t> bytes(200000, 3);
    ASSERT_EQ(qwtp_write_data_buf(env.env.account, NOW, 2, &s->send_buf, bytes.data(), OWN_ISS, bytes.size()), 0);
    struct Case {
        const char* what;
        uint64_t adjustedCwnd;
        int32_t mode;
        uint64_t resendEnd;
        bool held;
    };
    const Case cases[] = {
        {"new data within the window", 100000, QWTP_FAIR, 0, true},
        {"the window is full", 1000, QWTP_FAIR, 0, false},
        {"no window in AGGRESSIVE mode", 1000, QWTP_AGGRESSIVE, 0, true},
        {"a range queued for resending", 1000, QWTP_FAIR, 1, true},
    };
    for (const auto& c : cases) {
        s->adjusted_cwnd = c.adjustedCwnd;
        s->auto_rate_control_mode = c.mode;
        s->send_buf.side[0] = {OWN_ISS, OWN_ISS + 1000};
        s->resend_next = 0;
        s->resend_end = c.resendEnd;
        EXPECT_EQ(qwtp_session_held_by_credit(s.get()) != 0, c.held) << c.what;
    }
    s->auto_rate_control_mode = QWTP_FAIR;
    s->resend_end = 0;
    s->send_next_seq = OWN_ISS + bytes.size();
    s->adjusted_cwnd = 10000000;
    EXPECT_FALSE(qwtp_session_held_by_credit(s.get())) << "all written data sent";
}

uint64_t tickNow = 0;
uint64_t tickClock() { return tickNow; }

// A window of 6.25 MB over 50 ms is 125 MB/s; a pass may send at most its burst cap (about 30 KB
// here). Passes at the pacing tick keep that rate; one pass a millisecond could not.
TEST_F(QwtpDataPath, PassesAtThePacingTickSendAtTheWindowsRate)
{
    std::vector<uint8_t> bytes(4 * 1048576 - 1, 5);
    ASSERT_EQ(qwtp_data_buf_reserve(env.env.account, 2, &s->send_buf, bytes.size()), 0);
    ASSERT_EQ(qwtp_write_data_buf(env.env.account, NOW, 2, &s->send_buf, bytes.data(), OWN_ISS, bytes.size()), 0);
    s->in_hystart = 0;
    s->rtt_usec = s->rtt_min_usec = s->rtt_max_usec = 50000;
    s->cwnd = s->adjusted_cwnd = 6250000;
    s->peer_recv_throughput = s->max_peer_throughput = 125000000;
    s->peer_window = 1ULL << 30;
    s->last_send_data_time = NOW;
    const uint64_t cap = qwtp_burst_cap(s.get());
    ASSERT_LT(cap, 125000u / 2) << "a millisecond's worth at the window's rate is well above the cap";
    for (tickNow = NOW + 200; tickNow <= NOW + 20000; tickNow += 200) {
        uint64_t now = tickNow;
        session_periodic_sender(&env.env, s.get(), &now, tickClock);
    }
    const uint64_t sent = s->send_next_seq - OWN_ISS;
    EXPECT_GE(sent, 2500000u * 9 / 10) << "20 ms at 125 MB/s";
    EXPECT_LE(sent, 2500000u + 2 * cap);
}

TEST(QwtpInstanceWait, ThePacingTickShortensTheReceiveTimeOut)
{
    struct Case {
        int level;
        int pacing;
        uint64_t sincePacing;
        uint64_t wait;
    };
    const Case cases[] = {
        {0, 0, 0, 1000},   {1, 0, 0, 10000},    {2, 0, 0, 100000}, {2, 1, 0, 200},
        {1, 1, 150, 50},   {0, 1, 200, 0},      {0, 1, 5000, 0},   {7, 0, 0, 1000},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(qwtp_instance_wait_usec(c.level, c.pacing, c.sincePacing), c.wait)
            << "level " << c.level << ", pacing " << c.pacing << ", " << c.sincePacing << " us since the tick";
    }
}

// An established session whose peer says nothing asks it with a ping once a second; any datagram
// of the peer's resets the watch, and a peer silent for the whole bound ends the session.
TEST_F(QwtpDataPath, AQuietPeerIsPingedEverySecondAndASilentOneEndsTheSession)
{
    qwtp_test::LogCapture log;
    constexpr uint64_t SEC = 1000000;
    struct Step {
        uint64_t at;  // after establishment
        size_t pings;
    };
    for (const Step& step : {Step {SEC / 2, 0}, Step {SEC, 1}, Step {SEC + SEC / 2, 0}, Step {2 * SEC, 1},
                             Step {2 * SEC + 1, 0}}) {
        SCOPED_TRACE(step.at);
        EXPECT_EQ(qwtp_session_liveness(&env.env, s.get(), NOW + step.at), QWTP_EV_NONE);
        EXPECT_EQ(sent(QWTP_PING), step.pings);
    }
    // The peer answers: quiet for less than a second again.
    const qwtp_peer peer = qwtp_test::peerAt(10, 1, 1, 1, 9);
    qwtp_packet answer = make(QWTP_CONTROL_SINGLE, 1, 2, PEER_ISS, OWN_ISS, NOW + 2 * SEC);
    ASSERT_EQ(qwtp_session_receive(&env.env, s.get(), NOW + 3 * SEC, &peer, &answer, nullptr), QWTP_EV_DATA_PLANE);
    EXPECT_EQ(qwtp_session_liveness(&env.env, s.get(), NOW + 3 * SEC + SEC / 2), QWTP_EV_NONE);
    EXPECT_EQ(sent(QWTP_PING), 0u);

    const uint64_t silent = NOW + 3 * SEC + QWTP_PEER_SILENCE_USEC;
    EXPECT_EQ(qwtp_session_liveness(&env.env, s.get(), silent - 1), QWTP_EV_NONE);
    EXPECT_EQ(s->state, QWTP_ESTABLISHED);
    env.datagrams.clear();
    EXPECT_EQ(qwtp_session_liveness(&env.env, s.get(), silent), QWTP_EV_TORN_DOWN);
    EXPECT_EQ(s->state, QWTP_CLOSED);
    EXPECT_EQ(s->peer_error, ETIMEDOUT);
    EXPECT_EQ(sent(QWTP_RESET), 1u) << "a peer that only cannot be heard learns of the end";
    EXPECT_TRUE(log.contains("peer silent: id = 2"));
}

}  // namespace
