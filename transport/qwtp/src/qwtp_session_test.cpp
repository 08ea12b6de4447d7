/*
 * Drives the session state machine by direct calls, with both ends of one connection in one
 * process. Time is an argument of each call, so time-outs of a minute or more are checked without
 * waiting. What a session sends is recorded by its own environment; a test takes the datagram from
 * there and hands it to the other session, or hands over one it built, truncated or filled with
 * random bytes. It then checks the returned event, the state and counters of the session, the
 * recorded answers and, in some tests, the log. Most tests need the handshake first, and a session
 * that was torn down needs a fresh pair before it can be used again.
 */
#include "transport/qwtp/src/qwtp_session.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
#include <utility>
#include <vector>

#include "testing/transport/qwtp/src/qwtp_test_support.h"
#include "transport/qwtp/src/send_packet.h"

namespace {

using qwtp_test::encode;
using qwtp_test::make;
using qwtp_test::peerAt;

constexpr uint16_t PORT = 2001;
constexpr uint16_t ID = 4242;
constexpr uint64_t CLIENT_ISS = 0x1000;
// Lies far more than 4 GiB ahead of CLIENT_ISS, so a SYN that carries it cannot pass for a late
// copy of the client's own SYN.
constexpr uint64_t SERVER_ISS = 0x7000000000000000ULL;
// Clocks and round trips are in microseconds, so this is one second.
constexpr uint64_t SEC = 1000000;

// A client and a server session of one connection, each with its own recording instance.
class QwtpSession : public ::testing::Test {
protected:
    // Also run by restart(), so whatever it reads, such as bufMax, must be set before that call.
    // Both sessions start halfway through the handshake, in SYN_SENT and SYN_RECEIVED, although no
    // packet has moved yet; a test may therefore begin with either the SYN or the SYNACK.
    void SetUp() override
    {
        qwtp_session_options options;
        qwtp_session_options_default(&options);
        options.send_buf_max = options.recv_buf_max = bufMax;
        client = std::make_unique<qwtp_session>();
        server = std::make_unique<qwtp_session>();
        qwtp_session_init(client.get(), &options, PORT, ID, &serverAddr, 1, CLIENT_ISS, QWTP_SYN_SENT);
        qwtp_session_init(server.get(), &options, PORT, ID, &clientAddr, 0, SERVER_ISS, QWTP_SYN_RECEIVED);
    }
    // The teardown comes before the sessions are replaced or destroyed because it is what deletes
    // their buffers. It may also send a reset, so the recorded datagrams are cleared last;
    // otherwise at(0) in the next case would find that reset. Tests that already ended a session
    // pass through here as well.
    void TearDown() override
    {
        qwtp_session_teardown(&clientEnv.env, client.get(), 0);
        qwtp_session_teardown(&serverEnv.env, server.get(), 0);
        clientEnv.datagrams.clear();
        serverEnv.datagrams.clear();
    }
    // A fresh pair for the next case of a table.
    void restart()
    {
        // The old sessions must release their buffers before SetUp() replaces the pointers.
        // References and raw pointers to the earlier sessions dangle afterwards.
        TearDown();
        SetUp();
    }

    // Delivers one recorded datagram as it was sent.
    qwtp_event deliver(qwtp_session& to, qwtp_test::RecordingEnv& env, const qwtp_peer& from,
                       const std::vector<uint8_t>& datagram, uint64_t now)
    {
        // env belongs to the receiving session, since that is where its answers are recorded. A
        // datagram that fails to decode is reported as dropped without reaching the session, so
        // callers see one result for both kinds of rejection.
        qwtp_packet p;
        if (qwtp_decode_datagram(datagram.data(), datagram.size(), &p) != 0) {
            return QWTP_EV_DROPPED;
        }
        return qwtp_session_receive(&env.env, &to, now, &from, &p, &localAddr);
    }
    qwtp_event deliver(qwtp_session& to, qwtp_test::RecordingEnv& env, const qwtp_peer& from, const qwtp_packet& p,
                       uint64_t now)
    {
        // Encoding and decoding again puts a hand-made packet through the same length and format
        // checks as received bytes.
        return deliver(to, env, from, encode(p), now);
    }

    // SYN at 1 s, SYNACK back at 1 s + 500 µs, SYNACKACK to the server.
    void handshake()
    {
        // Leaves both sessions ESTABLISHED with a round trip of 500 µs and no recorded datagrams.
        // The client gets the 500 by subtracting its echoed clock (SEC) from the arrival time (SEC
        // + 500); the server takes it from the SYNACKACK. A failed ASSERT returns from this helper
        // only, and the calling test goes on.
        qwtp_session_send_syn(&clientEnv.env, client.get(), SEC);
        // auto makes a copy, which has to exist before clear() destroys the recorded one. Clearing
        // each time keeps the next datagram at index 0.
        auto syn = clientEnv.datagrams.at(0);
        clientEnv.datagrams.clear();
        ASSERT_EQ(deliver(*server, serverEnv, clientAddr, syn, SEC + 200), QWTP_EV_NONE);
        auto synack = serverEnv.datagrams.at(0);
        serverEnv.datagrams.clear();
        ASSERT_EQ(deliver(*client, clientEnv, serverAddr, synack, SEC + 500), QWTP_EV_ESTABLISHED);
        auto synackack = clientEnv.datagrams.at(0);
        clientEnv.datagrams.clear();
        ASSERT_EQ(deliver(*server, serverEnv, clientAddr, synackack, SEC + 700), QWTP_EV_ESTABLISHED);
    }

    // Takes effect at the next SetUp(). The default equals QWTP_RING_FLOOR, so the ring bound is 4
    // MiB whatever round trip a test produces.
    uint64_t bufMax = 4 * 1048576;
    qwtp_peer clientAddr = peerAt(10, 0, 0, 1, 40000);
    qwtp_peer serverAddr = peerAt(10, 0, 0, 2, 5000);
    // The address datagrams are said to arrive on, for both sessions alike; it differs from both
    // peer addresses.
    qwtp_peer localAddr = peerAt(10, 0, 0, 9, 5000);
    qwtp_test::RecordingEnv clientEnv;
    qwtp_test::RecordingEnv serverEnv;
    std::unique_ptr<qwtp_session> client;
    std::unique_ptr<qwtp_session> server;
};

TEST_F(QwtpSession, ThreeWayHandshakeEstablishesBothSidesWithTheMeasuredRoundTrip)
{
    qwtp_test::LogCapture log;
    qwtp_session_send_syn(&clientEnv.env, client.get(), SEC);
    auto sent = clientEnv.take();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].type, QWTP_SYN);
    EXPECT_EQ(sent[0].f8, CLIENT_ISS);
    EXPECT_EQ(sent[0].f24, SEC);

    ASSERT_EQ(deliver(*server, serverEnv, clientAddr, sent[0], SEC + 200), QWTP_EV_NONE);
    sent = serverEnv.take();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].type, QWTP_SYNACK);
    EXPECT_EQ(sent[0].f8, SERVER_ISS);
    EXPECT_EQ(sent[0].f16, CLIENT_ISS);
    EXPECT_EQ(sent[0].f24, SEC) << "the client's clock comes back";

    ASSERT_EQ(deliver(*client, clientEnv, serverAddr, sent[0], SEC + 500), QWTP_EV_ESTABLISHED);
    EXPECT_EQ(client->state, QWTP_ESTABLISHED);
    sent = clientEnv.take();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].type, QWTP_SYNACKACK);
    // SEC + 500 on arrival less the echoed SEC. This field is how the server learns the round
    // trip.
    EXPECT_EQ(sent[0].f24, 500u);

    ASSERT_EQ(deliver(*server, serverEnv, clientAddr, sent[0], SEC + 700), QWTP_EV_ESTABLISHED);
    // Both ends must agree on the values derived from the round trip. No data has moved yet, so
    // each send position still stands at the session's own initial sequence number and each
    // receive position at the peer's.
    for (auto* s : {client.get(), server.get()}) {
        EXPECT_EQ(s->state, QWTP_ESTABLISHED);
        EXPECT_EQ(s->rtt_usec, 500u);
        EXPECT_EQ(s->rtt_min_usec, 500u);
        EXPECT_EQ(s->rtt_max_usec, 500u);
        EXPECT_EQ(s->ack_interval_usec, 5000u);
        EXPECT_EQ(s->peer_window, 1048576u);
        EXPECT_EQ(s->send_next_seq, s->local_iss);
        EXPECT_EQ(s->send_buf.head_seq, s->local_iss);
        EXPECT_EQ(s->recv_buf.head_seq, s->remote_iss);
        EXPECT_EQ(s->cwnd, 89560u);
        EXPECT_EQ(s->has_local, 1);
    }
    EXPECT_EQ(client->remote_iss, SERVER_ISS);
    EXPECT_EQ(server->remote_iss, CLIENT_ISS);
    // deliver() passes a local address. The message belongs to the case where that address is
    // null, which the loopback test below covers.
    EXPECT_FALSE(log.contains("pktinfo failed"));
}

TEST_F(QwtpSession, TheRingsAndTheOfferedWindowAreBoundedByTheHandshakeRoundTrip)
{
    constexpr uint64_t MIB = 1048576;
    // Ten gigabits a second are 1250 bytes per microsecond, so four round trips take 5000 bytes
    // for each microsecond of round trip. 500 µs give 2,500,000, below the 4 MiB floor; 2000 µs
    // give 10,000,000, between the limits; 50,000 µs give 250,000,000, cut to the configured 32
    // MiB.
    const struct {
        uint64_t rtt;
        uint64_t ring;
    } cases[] = {
        {0, 32 * MIB},             // a clock echo from the future: unknown, the configured size
        {60, 4 * MIB},             // loopback: the floor
        {500, 4 * MIB},
        {2000, 10000000},          // four round trips at ten gigabits a second
        {50000, 32 * MIB},         // a long path keeps the configured size
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rtt);
        // Has to precede restart(), which creates the sessions with this size.
        bufMax = 32 * MIB;
        restart();
        qwtp_session_send_syn(&clientEnv.env, client.get(), SEC);
        auto syn = clientEnv.datagrams.at(0);
        clientEnv.datagrams.clear();
        // The handshake is written out because handshake() has a fixed round trip of 500 µs. Only
        // the client's arrival time, SEC + c.rtt, sets the measured value; the server's arrival
        // times just have to move forward.
        ASSERT_EQ(deliver(*server, serverEnv, clientAddr, syn, SEC + c.rtt / 2), QWTP_EV_NONE);
        auto synack = serverEnv.datagrams.at(0);
        serverEnv.datagrams.clear();
        ASSERT_EQ(deliver(*client, clientEnv, serverAddr, synack, SEC + c.rtt), QWTP_EV_ESTABLISHED);
        auto synackack = clientEnv.datagrams.at(0);
        clientEnv.datagrams.clear();
        ASSERT_EQ(deliver(*server, serverEnv, clientAddr, synackack, SEC + c.rtt + 100), QWTP_EV_ESTABLISHED);
        for (auto* s : {client.get(), server.get()}) {
            EXPECT_EQ(s->send_buf.buf_size_max, c.ring);
            EXPECT_EQ(s->recv_buf.buf_size_max, c.ring);
        }
        // The receiver offers no more than its ring holds.
        ASSERT_GT(qwtp_send_control_main_packet(&serverEnv.env, server.get(), 2 * SEC), 0);
        auto sent = serverEnv.take();
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0].f24, c.ring);
    }
    // A ring configured at or below the floor is never raised to it.
    EXPECT_EQ(qwtp_ring_bound(1 * MIB, 50000), 1 * MIB);
    // A round trip from a peer's clock of any size never wraps the product.
    EXPECT_EQ(qwtp_ring_bound(32 * MIB, UINT64_MAX), 32 * MIB);
    // At 5000 bytes per microsecond this round trip asks for about 1.25 × 2^64 bytes. Wrapped to
    // 64 bits that would be about a quarter of the range, a plausible but far smaller size; the
    // largest possible configured value makes such a wrap visible.
    EXPECT_EQ(qwtp_ring_bound(UINT64_MAX, UINT64_MAX / 4000), UINT64_MAX);
}

TEST_F(QwtpSession, ALoopbackRoundTripLeavesTheMinimumAtOneSecond)
{
    qwtp_test::LogCapture log;
    qwtp_packet synack = make(QWTP_SYNACK, PORT, ID, SERVER_ISS, CLIENT_ISS, SEC);
    // Called directly because deliver() always supplies a local address and this case needs null.
    // No SYN has to be sent first, since SetUp() already put the client in SYN_SENT.
    ASSERT_EQ(qwtp_session_receive(&clientEnv.env, client.get(), SEC + 20, &serverAddr, &synack, nullptr),
              QWTP_EV_ESTABLISHED);
    EXPECT_EQ(client->rtt_usec, 20u);
    // 20 µs are stored as the current round trip but move neither bound: the minimum stays at one
    // second and the maximum at 0. The 500 µs of the ordinary handshake do set both.
    EXPECT_EQ(client->rtt_min_usec, SEC);
    EXPECT_EQ(client->rtt_max_usec, 0u);
    EXPECT_TRUE(log.contains("pktinfo failed")) << "established all the same";
}

// Nothing but a SYNACKACK that names both initial sequence numbers opens a connection: a sender
// of forged addresses never sees the SYNACK, so its data, pings and guesses leave the session
// half open, with no buffers. A lost SYNACKACK is sent again when the next SYNACK arrives.
TEST_F(QwtpSession, OnlyAProvenSynackackEstablishesAndALostOneIsAnsweredAtTheNextSynack)
{
    // The two SYNACKACKs that are off by one have one right number and one wrong, which shows that
    // both are compared and that a single match is not enough.
    const std::vector<std::pair<const char*, qwtp_packet>> unproven = {
        {"data", make(QWTP_DATA, PORT, ID, CLIENT_ISS)},
        {"ping", make(QWTP_PING, PORT, ID, 0, SEC)},
        {"SYNACKACK with a guessed server ISS", make(QWTP_SYNACKACK, PORT, ID, CLIENT_ISS, SERVER_ISS + 1, 300)},
        {"SYNACKACK with another client ISS", make(QWTP_SYNACKACK, PORT, ID, CLIENT_ISS + 1, SERVER_ISS, 300)},
        {"SYNACKACK with zeros", make(QWTP_SYNACKACK, PORT, ID, 0, 0, 0)},
    };
    qwtp_packet syn = make(QWTP_SYN, PORT, ID, CLIENT_ISS, 0, SEC);
    ASSERT_EQ(deliver(*server, serverEnv, clientAddr, syn, 2 * SEC), QWTP_EV_NONE);
    // All cases hit the same half-open server, so each must leave it in SYN_RECEIVED for the next
    // one and for the valid SYNACKACK that follows.
    for (const auto& [what, packet] : unproven) {
        SCOPED_TRACE(what);
        EXPECT_EQ(deliver(*server, serverEnv, clientAddr, packet, 2 * SEC + 3000), QWTP_EV_DROPPED);
        EXPECT_EQ(server->state, QWTP_SYN_RECEIVED);
        EXPECT_EQ(server->buffers_ready, 0);
    }
    EXPECT_EQ(deliver(*server, serverEnv, clientAddr,
                      make(QWTP_SYNACKACK, PORT, ID, CLIENT_ISS, SERVER_ISS, 300), 2 * SEC + 4000),
              QWTP_EV_ESTABLISHED);
    // The SYNACKACK arrived 4000 µs after the SYN, yet the result is 300: the server adopts the
    // value the client reports and does not time the exchange itself.
    EXPECT_EQ(server->rtt_usec, 300u);

    restart();
    handshake();
    clientEnv.datagrams.clear();
    // A planted value that no measurement here could give. The SYNACK below echoes clock 0 at 5 s,
    // so measuring again would yield 5,000,000 instead of 777.
    client->rtt_usec = 777;
    ASSERT_EQ(deliver(*client, clientEnv, serverAddr, make(QWTP_SYNACK, PORT, ID, SERVER_ISS, CLIENT_ISS, 0), 5 * SEC),
              QWTP_EV_NONE);
    auto sent = clientEnv.take();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].type, QWTP_SYNACKACK);
    EXPECT_EQ(sent[0].f8, CLIENT_ISS);
    EXPECT_EQ(sent[0].f16, SERVER_ISS);
    EXPECT_EQ(sent[0].f24, 777u) << "the current round-trip estimate";
}

TEST_F(QwtpSession, SynAndSynackAreResentEverySecondUntilTheConnectTimeout)
{
    qwtp_test::LogCapture log;
    qwtp_session_send_syn(&clientEnv.env, client.get(), SEC);
    clientEnv.datagrams.clear();
    // One microsecond short of a full second since the SYN, so nothing is due yet; the next call
    // lands exactly on the second and resends.
    qwtp_session_housekeeping(&clientEnv.env, client.get(), 2 * SEC - 1);
    EXPECT_TRUE(clientEnv.datagrams.empty());
    qwtp_session_housekeeping(&clientEnv.env, client.get(), 2 * SEC);
    auto sent = clientEnv.take();
    ASSERT_EQ(sent.size(), 1u);
    // A resent SYN carries the clock of the resend, so the round trip is measured from the copy
    // and not from the first attempt.
    EXPECT_EQ(sent[0].f24, 2 * SEC);
    EXPECT_TRUE(log.contains("retransmit SYN: id = 4242"));

    ASSERT_EQ(deliver(*server, serverEnv, clientAddr, make(QWTP_SYN, PORT, ID, CLIENT_ISS, 0, 500), 10 * SEC),
              QWTP_EV_NONE);
    serverEnv.datagrams.clear();
    uint64_t now = 10 * SEC;
    // The server got its SYN, with client clock 500, at 10 s. Its third resend at 13 s therefore
    // echoes 3,000,500. Without adding the elapsed time, the client would count the seconds of
    // waiting as part of the round trip.
    for (int resend = 1; resend <= 19; resend++) {
        now += SEC;
        ASSERT_EQ(qwtp_session_housekeeping(&serverEnv.env, server.get(), now), QWTP_EV_NONE);
        sent = serverEnv.take();
        ASSERT_EQ(sent.size(), 1u) << resend;
        EXPECT_EQ(sent[0].type, QWTP_SYNACK);
        EXPECT_EQ(sent[0].f24, 500 + (now - 10 * SEC)) << "the client's clock advanced by the time since the SYN";
    }
    // Twenty seconds after the SYN a twentieth resend would be due; the session gives up instead
    // and sends a reset.
    now += SEC;
    EXPECT_EQ(qwtp_session_housekeeping(&serverEnv.env, server.get(), now), QWTP_EV_TORN_DOWN);
    sent = serverEnv.take();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].type, QWTP_RESET) << "before the 20th resend";
    EXPECT_EQ(server->state, QWTP_CLOSED);
    EXPECT_TRUE(log.contains("connect timeout: id = 4242"));

    // Sixty seconds after the SYN end the attempt even with resends to spare.
    restart();
    ASSERT_EQ(deliver(*server, serverEnv, clientAddr, make(QWTP_SYN, PORT, ID, CLIENT_ISS, 0, 500), 0), QWTP_EV_NONE);
    // Makes the last SYNACK look one second old although none was resent. The resend limit is thus
    // far away, and the age of the attempt, 60 s since the SYN at time 0, is the one reason left
    // to end it.
    server->last_synack_time = 59 * SEC;
    EXPECT_EQ(qwtp_session_housekeeping(&serverEnv.env, server.get(), 60 * SEC), QWTP_EV_TORN_DOWN);
}

TEST_F(QwtpSession, ARepeatedSynIsALateCopyWithinFourGibibytesElseTheIdWasReused)
{
    // What counts is how far the SYN's number lies behind the receive position, modulo 2^64. After
    // the handshake that position is CLIENT_ISS, so the first case is 0 behind. CLIENT_ISS + 1 is
    // one ahead, which wraps to 2^64 - 1 behind and so means a reused id.
    struct Case {
        uint64_t seq;
        qwtp_event expected;
    } cases[] = {
        {CLIENT_ISS, QWTP_EV_NONE},
        {SERVER_ISS, QWTP_EV_TORN_DOWN},
        {CLIENT_ISS + 1, QWTP_EV_TORN_DOWN},
    };
    for (const auto& c : cases) {
        handshake();
        qwtp_test::LogCapture log;
        serverEnv.datagrams.clear();
        EXPECT_EQ(deliver(*server, serverEnv, clientAddr, make(QWTP_SYN, PORT, ID, c.seq), 3 * SEC), c.expected)
            << std::hex << c.seq;
        EXPECT_TRUE(log.contains("duplicate id"));
        if (c.expected == QWTP_EV_TORN_DOWN) {
            auto sent = serverEnv.take();
            ASSERT_EQ(sent.size(), 1u);
            EXPECT_EQ(sent[0].type, QWTP_RESET);
        }
        // Needed after each case, since handshake() expects sessions that have not been
        // established or torn down.
        restart();
    }

    // The late-copy span measured across the sequence wrap.
    handshake();
    // 100 less (2^64 - 1001) is 1101 modulo 2^64, well within the span, so this SYN is a late copy
    // even though its number is the larger one.
    server->recv_buf.head_seq = 100;
    EXPECT_EQ(deliver(*server, serverEnv, clientAddr, make(QWTP_SYN, PORT, ID, UINT64_MAX - 1000), 3 * SEC),
              QWTP_EV_NONE);
    // UINT64_MAX acts as -1 here, so the distance is 0xFFFFFFFF + 1, exactly 4 GiB. That is
    // already too far: the limit itself is excluded.
    server->recv_buf.head_seq = 0xFFFFFFFFULL;
    EXPECT_EQ(deliver(*server, serverEnv, clientAddr, make(QWTP_SYN, PORT, ID, UINT64_MAX), 3 * SEC),
              QWTP_EV_TORN_DOWN);
}

TEST_F(QwtpSession, ClosingExchangeWalksBothSidesToClosing)
{
    handshake();
    const uint8_t bytes[100] = {};
    // Goes straight into the send buffer and no packet leaves, so the server has 100
    // unacknowledged bytes when the FIN arrives.
    ASSERT_EQ(qwtp_write_data_buf(serverEnv.env.account, 0, ID, &server->send_buf, bytes, SERVER_ISS, 100), 0);
    client->state = QWTP_FIN_WAIT;
    // A FIN carries the sender's written end in f8 and how far it has read the peer's stream in
    // f16. Here the client has read 60 of the 100 bytes, which leaves 40 in the server's buffer
    // for the time-out below.
    qwtp_packet fin = make(QWTP_FIN, PORT, ID, client->send_buf.write_head_seq, SERVER_ISS + 60);
    ASSERT_EQ(deliver(*server, serverEnv, clientAddr, fin, 3 * SEC), QWTP_EV_NONE);
    EXPECT_EQ(server->state, QWTP_CLOSE_WAIT);
    EXPECT_EQ(server->send_buf.head_seq, SERVER_ISS + 60) << "released up to what the peer read";
    auto sent = serverEnv.take();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].type, QWTP_FINACK);
    EXPECT_EQ(sent[0].f8, SERVER_ISS + 100);
    EXPECT_EQ(sent[0].f16, CLIENT_ISS);

    // A repeated FIN in CLOSE_WAIT is answered again; other packets are invalid there.
    ASSERT_EQ(deliver(*server, serverEnv, clientAddr, fin, 3 * SEC), QWTP_EV_NONE);
    // Checked without assigning to sent, which still holds the first FINACK for delivery to the
    // client further down.
    EXPECT_EQ(serverEnv.take().at(0).type, QWTP_FINACK);
    EXPECT_EQ(deliver(*server, serverEnv, clientAddr, make(QWTP_DATA, PORT, ID, CLIENT_ISS), 3 * SEC),
              QWTP_EV_DROPPED);

    EXPECT_EQ(deliver(*client, clientEnv, serverAddr, make(QWTP_DATA, PORT, ID, SERVER_ISS), 3 * SEC), QWTP_EV_NONE)
        << "FIN_WAIT ignores data";
    ASSERT_EQ(deliver(*client, clientEnv, serverAddr, sent[0], 3 * SEC), QWTP_EV_NONE);
    EXPECT_EQ(client->state, QWTP_CLOSING);
    sent = clientEnv.take();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].type, QWTP_FINACKACK);
    ASSERT_EQ(deliver(*server, serverEnv, clientAddr, sent[0], 3 * SEC), QWTP_EV_NONE);
    EXPECT_EQ(server->state, QWTP_CLOSING);

    // The server still holds 40 unacknowledged bytes: it waits, and gives up 100 seconds later.
    qwtp_test::LogCapture log;
    server->held_by_application = 0;
    // The wait is counted from this first housekeeping call in CLOSING, at 4 s, not from the
    // packet that closed the session at 3 s. The 100 seconds therefore end at 104 s.
    EXPECT_EQ(qwtp_session_housekeeping(&serverEnv.env, server.get(), 4 * SEC), QWTP_EV_NONE);
    EXPECT_EQ(qwtp_session_housekeeping(&serverEnv.env, server.get(), 104 * SEC - 1), QWTP_EV_NONE);
    EXPECT_EQ(qwtp_session_housekeeping(&serverEnv.env, server.get(), 104 * SEC), QWTP_EV_TORN_DOWN);
    EXPECT_TRUE(log.contains("close time out"));
    EXPECT_TRUE(serverEnv.take().empty()) << "no reset from CLOSING";

    // The drained client is freed once the application lets go.
    client->held_by_application = 1;
    // The client wrote nothing, so its send buffer is empty and the application's hold is all that
    // keeps it. Both calls use the same time, which shows that no timer is involved once the hold
    // is gone.
    EXPECT_EQ(qwtp_session_housekeeping(&clientEnv.env, client.get(), 4 * SEC), QWTP_EV_NONE);
    client->held_by_application = 0;
    EXPECT_EQ(qwtp_session_housekeeping(&clientEnv.env, client.get(), 4 * SEC), QWTP_EV_TORN_DOWN);
    EXPECT_EQ(client->state, QWTP_CLOSED);
}

TEST_F(QwtpSession, MssDiscoveryRequestsAreMirroredAndRepliesCounted)
{
    handshake();
    // The reply must come back as large as the request, 16 header bytes plus these 700, and must
    // carry the same index.
    std::vector<uint8_t> junk(700, 0x5A);
    qwtp_packet request = make(QWTP_MSS_DISCOVERY_REQUEST, PORT, ID, 4);
    request.payload = junk.data();
    request.payload_len = junk.size();
    ASSERT_EQ(deliver(*server, serverEnv, clientAddr, request, 3 * SEC), QWTP_EV_NONE);
    ASSERT_EQ(serverEnv.datagrams.size(), 1u);
    EXPECT_EQ(serverEnv.datagrams[0].size(), 16u + 700u);
    auto reply = serverEnv.take().at(0);
    EXPECT_EQ(reply.type, QWTP_MSS_DISCOVERY_REPLY);
    EXPECT_EQ(reply.f8, 4u);

    // mss_success has ten slots. Index 4 counts twice and 9 is the last slot; 10 is the first past
    // the end, and it and 1 << 40 must be ignored. The index comes from the peer as a full 64-bit
    // value, so it has to be checked before it is used.
    for (uint64_t index : {4ULL, 4ULL, 9ULL, 10ULL, 1ULL << 40}) {
        EXPECT_EQ(deliver(*client, clientEnv, serverAddr, make(QWTP_MSS_DISCOVERY_REPLY, PORT, ID, index), 3 * SEC),
                  QWTP_EV_NONE);
    }
    EXPECT_EQ(client->mss_success[4], 2u);
    EXPECT_EQ(client->mss_success[9], 1u);
}

// The hostile cases leave the session byte for byte as it was.
TEST_F(QwtpSession, HostileDatagramsAreDroppedAndLeaveTheSessionUnchanged)
{
    handshake();
    qwtp_test::LogCapture log;
    const qwtp_peer stranger = peerAt(10, 0, 0, 66, 5000);
    const qwtp_peer otherPort = peerAt(10, 0, 0, 2, 5001);
    // A plain copy for comparison. It must not be torn down, because the buffers still belong to
    // client.
    auto before = std::make_unique<qwtp_session>(*client);
    // Compares with whatever client points to at the time of the call, so it is meaningful only
    // until the first restart().
    auto unchanged = [&] { return std::memcmp(before.get(), client.get(), sizeof(qwtp_session)) == 0; };

    // Tries each prefix shorter than the complete packet, from the empty datagram to one byte
    // short, for each type in the range.
    for (uint8_t type = QWTP_SYN; type <= QWTP_PROBE_REPLY; type++) {
        const auto full = encode(make(type, PORT, ID, SERVER_ISS, CLIENT_ISS));
        for (size_t length = 0; length < full.size(); length++) {
            std::vector<uint8_t> cut(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(length));
            ASSERT_EQ(deliver(*client, clientEnv, serverAddr, cut, 3 * SEC), QWTP_EV_DROPPED) << int(type) << "/" << length;
        }
    }
    EXPECT_TRUE(log.contains("received invalid packet"));

    // A reset is accepted only from the peer's address and port, for this id, and with at least
    // one matching initial sequence number: the server's in f8 or the client's in f16. The cases
    // break one of these conditions at a time; the last two are packets that have no place in
    // ESTABLISHED.
    struct Case {
        const char* what;
        qwtp_peer from;
        qwtp_packet packet;
    } cases[] = {
        {"reset from a third address", stranger, make(QWTP_RESET, PORT, ID, SERVER_ISS, CLIENT_ISS)},
        {"reset from another port", otherPort, make(QWTP_RESET, PORT, ID, SERVER_ISS, CLIENT_ISS)},
        {"reset with a wrong echo", serverAddr, make(QWTP_RESET, PORT, ID, SERVER_ISS + 1, CLIENT_ISS + 1)},
        {"reset with zeros", serverAddr, make(QWTP_RESET, PORT, ID)},
        {"reset for another id", serverAddr, make(QWTP_RESET, PORT, ID + 1, SERVER_ISS, CLIENT_ISS)},
        {"data from a third address", stranger, make(QWTP_DATA, PORT, ID, SERVER_ISS)},
        {"FIN from a third address", stranger, make(QWTP_FIN, PORT, ID, SERVER_ISS, CLIENT_ISS)},
        {"SYN from a third address", stranger, make(QWTP_SYN, PORT, ID, 5)},
        {"SYNACKACK in ESTABLISHED", serverAddr, make(QWTP_SYNACKACK, PORT, ID)},
        {"FINACKACK in ESTABLISHED", serverAddr, make(QWTP_FINACKACK, PORT, ID)},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(deliver(*client, clientEnv, c.from, c.packet, 3 * SEC), QWTP_EV_DROPPED) << c.what;
        EXPECT_TRUE(unchanged()) << c.what;
    }
    EXPECT_TRUE(clientEnv.datagrams.empty()) << "nothing answered";
    // A late probe reply, with no network test running, is ignored.
    deliver(*client, clientEnv, serverAddr, make(QWTP_PROBE_REPLY, PORT, ID, 3), 3 * SEC);
    EXPECT_TRUE(unchanged());

    // The peer's own reset, naming the connection either way, tears it down at once.
    for (const auto& reset : {make(QWTP_RESET, PORT, ID, 0, CLIENT_ISS), make(QWTP_RESET, PORT, ID, SERVER_ISS, 0)}) {
        // One matching number is enough, even with the other field at 0. The reset with zeros
        // above failed because neither field matched.
        ASSERT_EQ(deliver(*client, clientEnv, serverAddr, reset, 3 * SEC), QWTP_EV_TORN_DOWN);
        EXPECT_EQ(client->state, QWTP_CLOSED);
        EXPECT_TRUE(clientEnv.datagrams.empty()) << "no reset goes back";
        EXPECT_EQ(client->buffers_ready, 0);
        restart();
        handshake();
    }
    EXPECT_TRUE(log.contains("received reset: id = 4242"));
}

// The seed is fixed, so a failing round comes up again at the same point on the next run.
TEST_F(QwtpSession, RandomDatagramsFromThePeerNeverBreakTheSession)
{
    qwtp_test::LogCapture log;
    std::mt19937 random(56);
    for (int session = 0; session < 4; session++) {
        handshake();
        for (int round = 0; round < 2000; round++) {
            std::vector<uint8_t> bytes(random() % 120);
            for (auto& b : bytes) {
                b = static_cast<uint8_t>(random());
            }
            // Three rounds in four get a well-formed start, given at least 8 bytes, so that they
            // pass the decoder and reach the state rules; the rest stay fully random. Port and id
            // are stored low byte first: 2001 becomes D1 07 and 4242 becomes 92 10. The fields
            // after the id remain random.
            if (bytes.size() >= 8 && (round % 4) != 0) {
                bytes[0] = static_cast<uint8_t>(random() % 0x12);
                bytes[1] = 0x2E;
                bytes[2] = 0xAC;
                bytes[3] = 0xF1;
                bytes[4] = PORT & 0xFF;
                bytes[5] = PORT >> 8;
                bytes[6] = ID & 0xFF;
                bytes[7] = ID >> 8;
            }
            qwtp_event ev = deliver(*client, clientEnv, serverAddr, bytes, 3 * SEC + round);
            if (ev == QWTP_EV_TORN_DOWN) {
                // Only a SYN reusing the id may end it; a reset needs an initial sequence number.
                ASSERT_EQ(bytes[0], QWTP_SYN);
                // A session that was torn down is CLOSED and would fail the state check below in
                // the following rounds, so the test goes on with a new pair.
                restart();
                handshake();
                continue;
            }
            // Relies on the order of the state values: the closing states come after ESTABLISHED,
            // while CLOSED and the two handshake states come before it. A random FIN may thus move
            // the session forward but never back.
            ASSERT_GE(client->state, QWTP_ESTABLISHED);
            clientEnv.datagrams.clear();
        }
        restart();
    }
}

// An ICMP port-unreachable message quotes the start of the refused datagram. Only a quote of a
// datagram this session could have sent ends it: a forged one would need the connection's id and
// one of its sequence numbers or a recent clock value.
TEST_F(QwtpSession, ARefusalEndsTheSessionOnlyWhenItQuotesADatagramOfThisSession)
{
    qwtp_test::LogCapture log;
    handshake();
    // The client has written 3000 bytes and received nothing yet.
    std::vector<uint8_t> bytes(3000, 7);
    // Extends the sequence numbers the client could have sent to CLIENT_ISS through CLIENT_ISS +
    // 3000. The upper end is the write position, one past the last byte, which is also what a FIN
    // carries.
    ASSERT_EQ(qwtp_write_data_buf(&clientEnv.account, 2 * SEC, ID, &client->send_buf, bytes.data(),
                                  client->send_buf.write_head_seq, bytes.size()),
              0);
    const uint64_t now = 3 * SEC;
    struct Case {
        const char* what;
        qwtp_packet packet;
        size_t keep;  // bytes of the datagram the message quotes (0: all of it)
        bool own;
    };
    // Both ends of the range belong to the session, and one step outside either end does not. With
    // nothing received, SERVER_ISS is the only number it could have acknowledged. A ping is
    // recognised by its clock: one second old passes, 20 seconds old or 1 µs ahead does not. The
    // first 16 bytes of a datagram include a sequence number but not a ping's clock, so the same
    // cut suits data and fails a ping.
    const std::vector<Case> cases = {
        {"its SYN", make(QWTP_SYN, PORT, ID, CLIENT_ISS), 0, true},
        {"its SYNACKACK", make(QWTP_SYNACKACK, PORT, ID, CLIENT_ISS, SERVER_ISS), 0, true},
        {"data at its first byte", make(QWTP_DATA, PORT, ID, CLIENT_ISS), 0, true},
        {"data at its last written byte", make(QWTP_DATA, PORT, ID, CLIENT_ISS + 3000), 0, true},
        {"data quoted by its header only", make(QWTP_DATA, PORT, ID, CLIENT_ISS + 1236), 16, true},
        {"a FIN at the written end", make(QWTP_FIN, PORT, ID, CLIENT_ISS + 3000, SERVER_ISS), 0, true},
        {"an acknowledgement of the stream received", make(QWTP_CONTROL_SINGLE, PORT, ID, SERVER_ISS, SERVER_ISS),
         0, true},
        {"a ping of a second ago", make(QWTP_PING, PORT, ID, 500, now - SEC), 0, true},
        {"a SYN of another initial sequence number", make(QWTP_SYN, PORT, ID, CLIENT_ISS + 1), 0, false},
        {"data beyond what was written", make(QWTP_DATA, PORT, ID, CLIENT_ISS + 3001), 0, false},
        {"data before the stream", make(QWTP_DATA, PORT, ID, CLIENT_ISS - 1), 0, false},
        {"another connection id", make(QWTP_DATA, PORT, ID + 1, CLIENT_ISS), 0, false},
        {"another logical port", make(QWTP_DATA, PORT + 1, ID, CLIENT_ISS), 0, false},
        {"an acknowledgement of a stream never received", make(QWTP_CONTROL_SINGLE, PORT, ID, SERVER_ISS + 1), 0,
         false},
        {"a ping of a clock value long past", make(QWTP_PING, PORT, ID, 500, now - 20 * SEC), 0, false},
        {"a ping from the future", make(QWTP_PING, PORT, ID, 500, now + 1), 0, false},
        {"a ping quoted without its clock", make(QWTP_PING, PORT, ID, 500, now), 16, false},
        {"a header cut short", make(QWTP_DATA, PORT, ID, CLIENT_ISS), 15, false},
        {"an MSS discovery request", make(QWTP_MSS_DISCOVERY_REQUEST, PORT, ID, 0), 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> quote = encode(c.packet);
        if (c.keep != 0) quote.resize(c.keep);
        // This check takes the session as const, so one established client serves all the cases
        // and is still intact for the refusals below.
        EXPECT_EQ(qwtp_session_quotes_own(client.get(), quote.data(), quote.size(), now) != 0, c.own);
    }
    std::vector<uint8_t> foreign = encode(make(QWTP_DATA, PORT, ID + 1, CLIENT_ISS));
    EXPECT_EQ(qwtp_session_refused(&clientEnv.env, client.get(), now, foreign.data(), foreign.size()),
              QWTP_EV_DROPPED);
    EXPECT_EQ(client->state, QWTP_ESTABLISHED);
    EXPECT_EQ(client->peer_error, 0);

    std::vector<uint8_t> own = encode(make(QWTP_DATA, PORT, ID, CLIENT_ISS));
    EXPECT_EQ(qwtp_session_refused(&clientEnv.env, client.get(), now, own.data(), own.size()), QWTP_EV_TORN_DOWN);
    EXPECT_EQ(client->state, QWTP_CLOSED);
    // The reason must outlive the teardown, since it tells why the session ended after the state
    // has become CLOSED.
    EXPECT_EQ(client->peer_error, ECONNREFUSED);
    EXPECT_TRUE(clientEnv.take().empty()) << "no reset goes to a port nobody serves";
    EXPECT_TRUE(log.contains("peer refused: id = 4242"));
    EXPECT_EQ(qwtp_session_refused(&clientEnv.env, client.get(), now, own.data(), own.size()), QWTP_EV_DROPPED)
        << "a session already ended is not ended twice";

    // A connecting client whose SYN is refused ends at once.
    restart();
    // The quote is the client's own recorded SYN, and the session is still in SYN_SENT: a refusal
    // does not need an established connection or wait for the connect time-out.
    qwtp_session_send_syn(&clientEnv.env, client.get(), SEC);
    std::vector<uint8_t> syn = clientEnv.datagrams.at(0);
    EXPECT_EQ(qwtp_session_refused(&clientEnv.env, client.get(), SEC + 100, syn.data(), syn.size()),
              QWTP_EV_TORN_DOWN);
    EXPECT_EQ(client->peer_error, ECONNREFUSED);
}

}  // namespace
