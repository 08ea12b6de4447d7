#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "testing/temp_dir.h"
#include "testing/transport/qwtp/src/qwtp_relay_test_support.h"
#include "testing/transport/qwtp/src/qwtp_test_support.h"
#include "transport/qwtp/qwtp.h"
#include "transport/qwtp/src/qwtp_instance.h"

namespace {

constexpr unsigned short LOGICAL_PORT = 7000;

sockaddr_in loopback(unsigned short port)
{
    sockaddr_in a;
    std::memset(&a, 0, sizeof(a));
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return a;
}

std::vector<uint8_t> pattern(size_t n, uint32_t seed)
{
    std::vector<uint8_t> v(n);
    uint32_t x = seed;
    for (auto& b : v) {
        x = x * 1664525u + 1013904223u;
        b = static_cast<uint8_t>(x >> 24);
    }
    return v;
}

void sendAll(int handle, const std::vector<uint8_t>& bytes)
{
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = qwtp_send(handle, bytes.data() + done, bytes.size() - done);
        ASSERT_GT(n, 0) << "errno " << errno;
        done += static_cast<size_t>(n);
    }
}

std::vector<uint8_t> recvAll(int handle, size_t total)
{
    std::vector<uint8_t> out(total);
    size_t done = 0;
    while (done < total) {
        ssize_t n = qwtp_recv(handle, out.data() + done, total - done);
        if (n <= 0) {
            ADD_FAILURE() << "recv " << n << " errno " << errno << " after " << done;
            out.resize(done);
            return out;
        }
        done += static_cast<size_t>(n);
    }
    return out;
}

// A server and a client instance on 127.0.0.1 with one listening socket.
class QwtpLoopback : public ::testing::Test {
protected:
    void SetUp() override
    {
        sockaddr_in any = loopback(0);
        server = qwtp_server_instance_init2(reinterpret_cast<sockaddr*>(&any), 0, 0, 1);
        ASSERT_NE(server, nullptr);
        listener = qwtp_new_socket(server);
        ASSERT_GT(listener, 0);
        ASSERT_EQ(qwtp_listen(listener, LOGICAL_PORT), 0);
        ASSERT_EQ(qwtp_get_udp_port(listener, &udpPort), 0);
        ASSERT_NE(udpPort, 0);
        sockaddr_in to = loopback(udpPort);
        client = qwtp_client_instance_init2(reinterpret_cast<sockaddr*>(&to), 1, 0);
        ASSERT_NE(client, nullptr);
    }
    void TearDown() override
    {
        if (listener > 0) {
            qwtp_socket_close(listener);
        }
        if (client != nullptr) {
            qwtp_instance_close(client);
        }
        if (server != nullptr) {
            qwtp_instance_close(server);
        }
    }

    qwtp_instance* server = nullptr;
    qwtp_instance* client = nullptr;
    int listener = -1;
    unsigned short udpPort = 0;
};

TEST_F(QwtpLoopback, TenMebibytesEachWayArriveByteExactAndBothSidesClose)
{
    const auto start = std::chrono::steady_clock::now();
    int c = qwtp_new_socket(client);
    ASSERT_GT(c, 0);
    ASSERT_EQ(qwtp_connect(c, "127.0.0.1", LOGICAL_PORT), 0) << errno;
    sockaddr_in peer;
    socklen_t peerLength = sizeof(peer);
    int a = qwtp_posix_accept(listener, reinterpret_cast<sockaddr*>(&peer), &peerLength);
    ASSERT_GT(a, 0);
    EXPECT_EQ(peerLength, sizeof(sockaddr_in));
    EXPECT_EQ(peer.sin_addr.s_addr, htonl(INADDR_LOOPBACK));

    const auto up = pattern(10 * 1048576, 1);
    const auto down = pattern(10 * 1048576, 2);
    std::vector<uint8_t> gotUp, gotDown;
    std::thread clientSender([&] { sendAll(c, up); });
    std::thread serverSender([&] { sendAll(a, down); });
    std::thread serverReceiver([&] { gotUp = recvAll(a, up.size()); });
    gotDown = recvAll(c, down.size());
    clientSender.join();
    serverSender.join();
    serverReceiver.join();
    EXPECT_TRUE(gotUp == up);
    EXPECT_TRUE(gotDown == down);

    qwtp_state_record record;
    socklen_t length = sizeof(record);
    ASSERT_EQ(qwtp_posix_getsockopt(c, 0, QWTP_SO_STATE, &record, &length), 0);
    EXPECT_EQ(record.state, 3u);
    EXPECT_EQ(record.mss, 1236u);
    // The sockets keep their default 100 MiB buffers; a session's ring, and so the window it offers, stays bounded
    // (by how much a loopback round trip needs, which a loaded machine stretches).
    EXPECT_GE(record.peer_window, 4u * 1048576u);
    EXPECT_LE(record.peer_window, 32u * 1048576u);

    std::thread serverClose([&] { EXPECT_EQ(qwtp_socket_close(a), 0); });
    EXPECT_EQ(qwtp_socket_close(c), 0);
    serverClose.join();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
}

TEST_F(QwtpLoopback, LossAndReorderingAreRecovered)
{
    qwtp_test::RelayPlan plan;
    plan.dropEvery = 50;
    plan.reorderEvery = 37;
    qwtp_test::UdpRelay relay(udpPort, plan);
    sockaddr_in to = loopback(relay.port());
    qwtp_instance* relayed = qwtp_client_instance_init2(reinterpret_cast<sockaddr*>(&to), 1, 0);
    ASSERT_NE(relayed, nullptr);
    int c = qwtp_new_socket(relayed);
    // The handshake itself may lose a datagram to the relay: the SYN is sent again a second later.
    ASSERT_EQ(qwtp_connect(c, "127.0.0.1", LOGICAL_PORT), 0) << errno;
    int a = qwtp_accept(listener);
    ASSERT_GT(a, 0);

    const auto up = pattern(10 * 1048576, 3);
    const auto down = pattern(10 * 1048576, 4);
    std::vector<uint8_t> gotUp;
    std::thread clientSender([&] { sendAll(c, up); });
    std::thread serverSender([&] { sendAll(a, down); });
    std::thread serverReceiver([&] { gotUp = recvAll(a, up.size()); });
    const auto gotDown = recvAll(c, down.size());
    clientSender.join();
    serverSender.join();
    serverReceiver.join();
    EXPECT_TRUE(gotUp == up);
    EXPECT_TRUE(gotDown == down);
    EXPECT_GT(relay.dropped(), 100u);
    EXPECT_GT(relay.reordered(), 100u);

    qwtp_state_record record;
    socklen_t length = sizeof(record);
    ASSERT_EQ(qwtp_posix_getsockopt(c, 0, QWTP_SO_STATE, &record, &length), 0);
    EXPECT_GT(record.retransmitted_bytes, 0u);
    std::thread serverClose([&] { qwtp_socket_close(a); });
    qwtp_socket_close(c);
    serverClose.join();
    qwtp_instance_close(relayed);
}

TEST_F(QwtpLoopback, SelectSeesAWaitingConnectionDataAndRoomToSend)
{
    qwtp_fd_set readable;
    qwtp_FD_ZERO(&readable);
    ASSERT_EQ(qwtp_FD_SET(listener, &readable), 0);
    timeval brief = {0, 20000};
    qwtp_fd_set probe = readable;
    EXPECT_EQ(qwtp_select(server, &probe, nullptr, &brief), 0) << "nobody connected yet";
    EXPECT_EQ(qwtp_FD_ISSET(listener, &probe), 0);

    int c = qwtp_new_socket(client);
    ASSERT_EQ(qwtp_connect(c, "127.0.0.1", LOGICAL_PORT), 0);
    timeval second = {1, 0};
    probe = readable;
    ASSERT_EQ(qwtp_select(server, &probe, nullptr, &second), 1);
    EXPECT_EQ(qwtp_FD_ISSET(listener, &probe), 1);
    int a = qwtp_accept(listener);
    ASSERT_GT(a, 0);

    qwtp_fd_set writable;
    qwtp_FD_ZERO(&writable);
    ASSERT_EQ(qwtp_FD_SET(c, &writable), 0);
    EXPECT_EQ(qwtp_select(client, nullptr, &writable, &second), 1);
    ASSERT_EQ(qwtp_send(c, "hello", 5), 5);
    qwtp_FD_ZERO(&readable);
    ASSERT_EQ(qwtp_FD_SET(a, &readable), 0);
    EXPECT_EQ(qwtp_select(server, &readable, nullptr, &second), 1);
    char got[5];
    ASSERT_EQ(qwtp_recv(a, got, sizeof(got)), 5);
    EXPECT_EQ(std::string(got, 5), "hello");
    EXPECT_EQ(qwtp_FD_ISSET(70000, &readable), -1);
    EXPECT_EQ(errno, ENOTSOCK);
    std::thread serverClose([&] { qwtp_socket_close(a); });
    qwtp_socket_close(c);
    serverClose.join();
}

TEST_F(QwtpLoopback, ACloseReleasesAReceiveBlockedOnTheSameSocket)
{
    int c = qwtp_new_socket(client);
    ASSERT_EQ(qwtp_connect(c, "127.0.0.1", LOGICAL_PORT), 0);
    int a = qwtp_accept(listener);
    ASSERT_GT(a, 0);
    ssize_t result = 0;
    int error = 0;
    std::thread blocked([&] {
        char byte;
        result = qwtp_recv(c, &byte, 1);
        error = errno;
    });
    std::thread serverClose([&] { qwtp_socket_close(a); });
    EXPECT_EQ(qwtp_socket_close(c), 0);
    blocked.join();
    serverClose.join();
    EXPECT_LE(result, 0) << "the receive returned (error " << error << ")";
}

// A shutdown ends the application's use of the connection at once, as a TCP shutdown does: a
// receive waiting in another thread (here for up to a minute) sees the end of the stream, bytes
// that had arrived are still read, and sends fail. Nothing goes to the peer until the close.
TEST_F(QwtpLoopback, AShutdownEndsAWaitingReceiveAsTheEndOfTheStreamAndFailsSends)
{
    int c = qwtp_new_socket(client);
    ASSERT_EQ(qwtp_connect(c, "127.0.0.1", LOGICAL_PORT), 0);
    int a = qwtp_accept(listener);
    ASSERT_GT(a, 0);
    timeval aMinute = {60, 0};
    ASSERT_EQ(qwtp_posix_setsockopt(c, 0xffff, QWTP_SO_RCVTIMEO, &aMinute, sizeof(aMinute)), 0);
    ASSERT_EQ(qwtp_posix_setsockopt(a, 0xffff, QWTP_SO_RCVTIMEO, &aMinute, sizeof(aMinute)), 0);

    std::atomic<ssize_t> waiting {99};
    std::thread receiver([&] {
        char byte;
        waiting = qwtp_recv(c, &byte, 1);
    });
    EXPECT_EQ(qwtp_socket_shutdown(c), 0);
    receiver.join();
    EXPECT_EQ(waiting.load(), 0) << "the waiting receive sees the end of the stream, errno " << errno;
    char byte = 0;
    EXPECT_EQ(qwtp_send(c, &byte, 1), -1);
    EXPECT_EQ(errno, EPIPE);

    EXPECT_EQ(qwtp_socket_shutdown(listener), -1) << "a listening socket has no connection to shut down";
    EXPECT_EQ(errno, ENOTCONN);

    // Three bytes in one datagram: one is read before the shutdown, the other two after it.
    const char three[] = {'a', 'b', 'c'};
    int w = qwtp_new_socket(client);
    ASSERT_EQ(qwtp_connect(w, "127.0.0.1", LOGICAL_PORT), 0);
    int wa = qwtp_accept(listener);
    ASSERT_GT(wa, 0);
    ASSERT_EQ(qwtp_posix_setsockopt(w, 0xffff, QWTP_SO_RCVTIMEO, &aMinute, sizeof(aMinute)), 0);
    ASSERT_EQ(qwtp_send(wa, three, sizeof(three)), 3);
    char got[8] = {};
    ASSERT_EQ(qwtp_recv(w, got, 1), 1);
    EXPECT_EQ(got[0], 'a');
    EXPECT_EQ(qwtp_socket_shutdown(w), 0);
    EXPECT_EQ(qwtp_recv(w, got, sizeof(got)), 2) << "what had arrived is still read";
    EXPECT_EQ(std::string(got, 2), "bc");
    EXPECT_EQ(qwtp_recv(w, got, sizeof(got)), 0) << "then the end of the stream";
    qwtp_socket_close(w);
    qwtp_socket_close(wa);
    qwtp_socket_close(c);
    qwtp_socket_close(a);
}

TEST_F(QwtpLoopback, MssDiscoveryFindsTheLargestPayloadOfAFifteenHundredByteMtu)
{
    // The relay listens on 127.0.0.2, so the peer is not 127.0.0.1, and passes UDP payloads of
    // at most 1472 bytes, as an IPv4 path with an MTU of 1500 does.
    qwtp_test::RelayPlan plan;
    plan.maxDatagram = 1472;
    plan.relayAddress = INADDR_LOOPBACK + 1;
    qwtp_test::UdpRelay relay(udpPort, plan);
    sockaddr_in to = loopback(relay.port());
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK + 1);
    qwtp_instance* relayed = qwtp_client_instance_init2(reinterpret_cast<sockaddr*>(&to), 1, 0);
    ASSERT_NE(relayed, nullptr);
    int c = qwtp_new_socket(relayed);
    ASSERT_EQ(qwtp_connect(c, "127.0.0.2", LOGICAL_PORT), 0) << errno;
    int a = qwtp_accept(listener);
    ASSERT_GT(a, 0);
    EXPECT_EQ(qwtp_mss_discovery(c), 1456);
    qwtp_state_record record;
    socklen_t length = sizeof(record);
    ASSERT_EQ(qwtp_posix_getsockopt(c, 0, QWTP_SO_STATE, &record, &length), 0);
    EXPECT_EQ(record.mss, 1456u);

    qwtp_test::LogCapture log;
    int direct = qwtp_new_socket(client);
    ASSERT_EQ(qwtp_connect(direct, "127.0.0.1", LOGICAL_PORT), 0);
    int b = qwtp_accept(listener);
    EXPECT_EQ(qwtp_mss_discovery(direct), 0);
    EXPECT_TRUE(log.contains("skip mss discovery: loopback detected"));
    EXPECT_EQ(qwtp_mss_discovery(listener), -1) << "not connected";
    std::thread serverClose([&] {
        qwtp_socket_close(a);
        qwtp_socket_close(b);
    });
    qwtp_socket_close(c);
    qwtp_socket_close(direct);
    serverClose.join();
    qwtp_instance_close(relayed);
}

TEST_F(QwtpLoopback, TheNetworkTestIsAnsweredByThePeerAndBoundedByTheTimeOut)
{
    int c = qwtp_new_socket(client);
    ASSERT_EQ(qwtp_connect(c, "127.0.0.1", LOGICAL_PORT), 0);
    int a = qwtp_accept(listener);
    ASSERT_GT(a, 0);
    EXPECT_EQ(qwtp_network_test(c, 0, 0, 2, 5), 0);

    EXPECT_EQ(qwtp_network_test(listener, 0, 0, 1, 1), -1) << "a listening socket has no session";
    std::thread serverClose([&] { qwtp_socket_close(a); });
    qwtp_socket_close(c);
    serverClose.join();

    // A path that loses everything: the wait for answers ends with the time-out.
    qwtp_test::UdpRelay relay(udpPort, qwtp_test::RelayPlan {});
    sockaddr_in to = loopback(relay.port());
    qwtp_instance* relayed = qwtp_client_instance_init2(reinterpret_cast<sockaddr*>(&to), 1, 0);
    int r = qwtp_new_socket(relayed);
    ASSERT_EQ(qwtp_connect(r, "127.0.0.1", LOGICAL_PORT), 0);
    int b = qwtp_accept(listener);
    relay.dropAll(true);
    const auto start = std::chrono::steady_clock::now();
    errno = 0;
    EXPECT_EQ(qwtp_network_test(r, 0, 0, 1, 1), -1);
    EXPECT_EQ(errno, ETIMEDOUT);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
    relay.dropAll(false);
    std::thread relayedClose([&] { qwtp_socket_close(b); });
    qwtp_socket_close(r);
    relayedClose.join();
    qwtp_instance_close(relayed);
}

TEST_F(QwtpLoopback, HandlesStartAtOneAndTheLowestFreedIsReused)
{
    // The listener of the fixture holds handle 1.
    EXPECT_EQ(listener, 1);
    int a = qwtp_new_socket(client);
    int b = qwtp_new_socket(client);
    int c = qwtp_new_socket(client);
    EXPECT_EQ(a, 2);
    EXPECT_EQ(b, 3);
    EXPECT_EQ(c, 4);
    ASSERT_EQ(qwtp_socket_close(b), 0);
    ASSERT_EQ(qwtp_socket_close(a), 0);
    EXPECT_EQ(qwtp_new_socket(client), 2);
    EXPECT_EQ(qwtp_new_socket(client), 3);
    EXPECT_EQ(qwtp_new_socket(client), 5);
    for (int h : {2, 3, 4, 5}) {
        qwtp_socket_close(h);
    }
    errno = 0;
    EXPECT_EQ(qwtp_socket_close(70000), -1);
    EXPECT_EQ(errno, ENOTSOCK);
    EXPECT_EQ(qwtp_new_socket(nullptr), -1);
    EXPECT_EQ(errno, EINVAL);
}

TEST_F(QwtpLoopback, OptionChecks)
{
    int h = qwtp_new_socket(client);
    ASSERT_GT(h, 0);
    struct Case {
        int option;
        int32_t value;
    } refused[] = {{QWTP_SO_CONGCTRL, 4}, {QWTP_SO_CONGCTRL, -1}, {QWTP_SO_MSS, 0}, {QWTP_SO_MSS, 63},
                   {QWTP_SO_MSS, 10001}};
    for (const auto& c : refused) {
        errno = 0;
        EXPECT_EQ(qwtp_posix_setsockopt(h, 0xffff, c.option, &c.value, sizeof(c.value)), -1) << c.option;
        EXPECT_EQ(errno, EINVAL) << c.option << "=" << c.value;
    }
    int32_t mss = 1452;
    ASSERT_EQ(qwtp_posix_setsockopt(h, 0xffff, QWTP_SO_MSS, &mss, sizeof(mss)), 0);
    int32_t got = 0;
    socklen_t length = sizeof(got);
    ASSERT_EQ(qwtp_posix_getsockopt(h, 0, QWTP_SO_MSS, &got, &length), 0);
    EXPECT_EQ(got, 1452);
    int64_t big = 0;
    errno = 0;
    EXPECT_EQ(qwtp_posix_setsockopt(h, 0xffff, QWTP_SO_SNDBUF, &big, sizeof(big)), -1);

    qwtp_state_record record;
    length = 111;
    errno = 12345;
    EXPECT_EQ(qwtp_posix_getsockopt(h, 0, QWTP_SO_STATE, &record, &length), -1);
    EXPECT_EQ(errno, 12345) << "a wrong length leaves errno";
    length = sizeof(record);
    EXPECT_EQ(qwtp_posix_getsockopt(h, 0, QWTP_SO_STATE, &record, &length), -1);
    EXPECT_EQ(errno, ENOTCONN) << "no session yet";
    EXPECT_EQ(qwtp_posix_getsockopt(h, 0, 4242, &got, &length), -1);
    EXPECT_EQ(errno, ENOPROTOOPT);
    qwtp_socket_close(h);
}

// The pacing of an instance's one established session: NO_PACING, else its rate's multiple of the peer's best
// report in eighths (0: held to the floor).
constexpr int NO_PACING = -1;
int sessionPacing(qwtp_instance* instance)
{
    for (auto& slot : instance->sessions) {
        pthread_mutex_lock(&slot.mutex);
        const bool mine = slot.in_use != 0 && slot.s.state == QWTP_ESTABLISHED;
        const int pacing = slot.s.no_pacing != 0 ? NO_PACING : static_cast<int>(slot.s.pacing_divisor);
        pthread_mutex_unlock(&slot.mutex);
        if (mine) {
            return pacing;
        }
    }
    ADD_FAILURE() << "no established session";
    return -2;
}

TEST(QwtpPaceControl, EachSidesSessionPacesAsItsSocketWasSetBeforeTheConnectOrTheListen)
{
    constexpr int32_t UNSET = -1;
    struct Case {
        int32_t client;
        int32_t listener;
        int clientPacing;
        int serverPacing;
    } cases[] = {
        {UNSET, UNSET, 9, 9},         {2, 2, 9, 9},         {0, UNSET, NO_PACING, 9},
        {UNSET, 0, 9, NO_PACING},     {1, 0, 16, NO_PACING}, {0, 1, NO_PACING, 16},
        {0, 0, NO_PACING, NO_PACING}, {7, 2, 0, 9},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "client " << c.client << ", listener " << c.listener);
        sockaddr_in any = loopback(0);
        qwtp_instance* server = qwtp_server_instance_init2(reinterpret_cast<sockaddr*>(&any), 0, 0, 1);
        ASSERT_NE(server, nullptr);
        const int listener = qwtp_new_socket(server);
        ASSERT_GT(listener, 0);
        if (c.listener != UNSET) {
            ASSERT_EQ(qwtp_posix_setsockopt(listener, 0xffff, QWTP_SO_PACE_CTRL, &c.listener, sizeof(int32_t)), 0);
        }
        ASSERT_EQ(qwtp_listen(listener, LOGICAL_PORT), 0);
        unsigned short udpPort = 0;
        ASSERT_EQ(qwtp_get_udp_port(listener, &udpPort), 0);
        sockaddr_in to = loopback(udpPort);
        qwtp_instance* client = qwtp_client_instance_init2(reinterpret_cast<sockaddr*>(&to), 1, 0);
        ASSERT_NE(client, nullptr);
        const int h = qwtp_new_socket(client);
        ASSERT_GT(h, 0);
        if (c.client != UNSET) {
            ASSERT_EQ(qwtp_posix_setsockopt(h, 0xffff, QWTP_SO_PACE_CTRL, &c.client, sizeof(int32_t)), 0);
        }
        ASSERT_EQ(qwtp_connect(h, "127.0.0.1", LOGICAL_PORT), 0) << errno;
        const int a = qwtp_accept(listener);
        ASSERT_GT(a, 0);
        EXPECT_EQ(sessionPacing(client), c.clientPacing);
        EXPECT_EQ(sessionPacing(server), c.serverPacing);
        std::thread serverClose([a] { qwtp_socket_close(a); });
        qwtp_socket_close(h);
        serverClose.join();
        qwtp_socket_close(listener);
        qwtp_instance_close(client);
        qwtp_instance_close(server);
    }
}

TEST_F(QwtpLoopback, ABlockingConnectToASilentPortGivesUpAfterItsSendTimeout)
{
    // The client instance speaks to a UDP port that takes datagrams and never answers.
    const int silentSocket = socket(AF_INET, SOCK_DGRAM, 0);
    ASSERT_GE(silentSocket, 0);
    sockaddr_in silent = loopback(0);
    socklen_t silentLength = sizeof(silent);
    ASSERT_EQ(bind(silentSocket, reinterpret_cast<sockaddr*>(&silent), sizeof(silent)), 0);
    ASSERT_EQ(getsockname(silentSocket, reinterpret_cast<sockaddr*>(&silent), &silentLength), 0);
    qwtp_instance* lonely = qwtp_client_instance_init2(reinterpret_cast<sockaddr*>(&silent), 1, 0);
    ASSERT_NE(lonely, nullptr);
    int h = qwtp_new_socket(lonely);
    timeval oneSecond = {1, 0};
    ASSERT_EQ(qwtp_posix_setsockopt(h, 0xffff, QWTP_SO_SNDTIMEO, &oneSecond, sizeof(oneSecond)), 0);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(qwtp_connect(h, "127.0.0.1", LOGICAL_PORT), -1);
    EXPECT_EQ(errno, EINPROGRESS);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));

    int32_t on = 1;
    int n = qwtp_new_socket(lonely);
    ASSERT_EQ(qwtp_posix_setsockopt(n, 0xffff, QWTP_SO_NONBLOCK, &on, sizeof(on)), 0);
    EXPECT_EQ(qwtp_connect(n, "127.0.0.1", LOGICAL_PORT), -1);
    EXPECT_EQ(errno, EINPROGRESS) << "a non-blocking connect returns at once";
    qwtp_socket_close(n);
    qwtp_socket_close(h);
    qwtp_instance_close(lonely);
    close(silentSocket);
}

// A UDP port where no process listens answers with an ICMP refusal: the connect fails with it
// instead of running its whole time-out.
TEST_F(QwtpLoopback, AConnectToAPortWhereNothingListensIsRefusedAtOnce)
{
    qwtp_test::LogCapture log;
    const int probe = socket(AF_INET, SOCK_DGRAM, 0);
    ASSERT_GE(probe, 0);
    sockaddr_in closed = loopback(0);
    socklen_t closedLength = sizeof(closed);
    ASSERT_EQ(bind(probe, reinterpret_cast<sockaddr*>(&closed), sizeof(closed)), 0);
    ASSERT_EQ(getsockname(probe, reinterpret_cast<sockaddr*>(&closed), &closedLength), 0);
    close(probe);
    qwtp_instance* lonely = qwtp_client_instance_init2(reinterpret_cast<sockaddr*>(&closed), 1, 0);
    ASSERT_NE(lonely, nullptr);
    // A time-out far beyond the test's own, so that only the refusal can end the connect.
    timeval long_ = {600, 0};
    for (int attempt = 0; attempt < 2; attempt++) {
        SCOPED_TRACE(attempt);
        int h = qwtp_new_socket(lonely);
        ASSERT_EQ(qwtp_posix_setsockopt(h, 0xffff, QWTP_SO_SNDTIMEO, &long_, sizeof(long_)), 0);
        EXPECT_EQ(qwtp_connect(h, "127.0.0.1", LOGICAL_PORT), -1);
        EXPECT_EQ(errno, ECONNREFUSED);
        qwtp_socket_close(h);
    }
    EXPECT_TRUE(log.contains("peer refused"));
    qwtp_instance_close(lonely);
}

// The peer's port vanishes under an open connection, as when its process is killed: both ends
// fail with the refusal at their next receive, whether or not they had anything to send.
// The peer closes while this side's send waits for room that only the peer's acknowledgements
// make (the peer stopped reading, as a stopped client does): the closed peer acknowledges nothing
// more, so the send fails at once instead of waiting out its time-out (five seconds here), and a
// receive sees the end of the stream. Also when the peer's last word of the closing exchange is
// lost, which leaves this side in CLOSE_WAIT: the peer's FIN already said no more data comes.
TEST_F(QwtpLoopback, APeersCloseEndsASendWaitingForRoomAndAReceive)
{
    struct Case {
        const char* name;
        uint8_t lost;
    };
    for (const Case& k : {Case {"closing exchange complete", 0}, Case {"FINACKACK lost", 0x06}}) {
        SCOPED_TRACE(k.name);
        qwtp_test::RelayPlan plan;
        plan.dropType = k.lost;
        qwtp_test::UdpRelay relay(udpPort, plan);
        sockaddr_in viaRelay = loopback(relay.port());
        qwtp_instance* relayed = qwtp_client_instance_init2(reinterpret_cast<sockaddr*>(&viaRelay), 1, 0);
        ASSERT_NE(relayed, nullptr);
        int c = qwtp_new_socket(relayed);
        const int64_t small = 1048576;
        ASSERT_EQ(qwtp_posix_setsockopt(c, 0xffff, QWTP_SO_RCVBUF, &small, sizeof(small)), 0);
        ASSERT_EQ(qwtp_connect(c, "127.0.0.1", LOGICAL_PORT), 0);
        int a = qwtp_accept(listener);
        ASSERT_GT(a, 0);
        // The waits' own bound: far beyond what the close takes, so that a send or a receive that
        // waits for the close in vain fails here with EAGAIN instead of holding the test.
        timeval guard = {5, 0};
        ASSERT_EQ(qwtp_posix_setsockopt(a, 0xffff, QWTP_SO_RCVTIMEO, &guard, sizeof(guard)), 0);

        // Sends until one waited a tenth of a second for room in vain: the peer's window is full.
        const std::vector<uint8_t> bytes = pattern(1048576, 4);
        timeval aTenth = {0, 100000};
        ASSERT_EQ(qwtp_posix_setsockopt(a, 0xffff, QWTP_SO_SNDTIMEO, &aTenth, sizeof(aTenth)), 0);
        while (qwtp_send(a, bytes.data(), bytes.size()) > 0) {
        }
        ASSERT_EQ(errno, EAGAIN);
        ASSERT_EQ(qwtp_posix_setsockopt(a, 0xffff, QWTP_SO_SNDTIMEO, &guard, sizeof(guard)), 0);

        ssize_t sent = 0;
        int error = 0;
        std::thread sender([&] {
            while ((sent = qwtp_send(a, bytes.data(), bytes.size())) > 0) {
            }
            error = errno;
        });
        EXPECT_EQ(qwtp_socket_close(c), 0);
        sender.join();
        EXPECT_EQ(sent, -1);
        // EPIPE from the wait; ENOTCONN from a write that found room once the session was closing.
        ASSERT_TRUE(error == EPIPE || error == ENOTCONN)
            << "errno " << error << (error == EAGAIN ? ": the send waited out its bound after the peer's close" : "");
        std::vector<uint8_t> buffer(1000);
        EXPECT_EQ(qwtp_recv(a, buffer.data(), buffer.size()), 0)
            << "errno " << errno << (errno == EAGAIN ? ": the receive waited out its bound" : "");
        qwtp_socket_close(a);
        qwtp_instance_close(relayed);
    }
}

TEST_F(QwtpLoopback, AConnectionWhosePeerVanishesFailsOnBothSides)
{
    auto relay = std::make_unique<qwtp_test::UdpRelay>(udpPort, qwtp_test::RelayPlan {});
    sockaddr_in viaRelay = loopback(relay->port());
    qwtp_instance* relayed = qwtp_client_instance_init2(reinterpret_cast<sockaddr*>(&viaRelay), 1, 0);
    ASSERT_NE(relayed, nullptr);
    int c = qwtp_new_socket(relayed);
    timeval long_ = {600, 0};
    ASSERT_EQ(qwtp_posix_setsockopt(c, 0xffff, QWTP_SO_RCVTIMEO, &long_, sizeof(long_)), 0);
    ASSERT_EQ(qwtp_connect(c, "127.0.0.1", LOGICAL_PORT), 0);
    int a = qwtp_accept(listener);
    ASSERT_GT(a, 0);
    ASSERT_EQ(qwtp_posix_setsockopt(a, 0xffff, QWTP_SO_RCVTIMEO, &long_, sizeof(long_)), 0);
    const std::vector<uint8_t> bytes = pattern(100000, 3);
    sendAll(c, bytes);
    EXPECT_EQ(recvAll(a, bytes.size()), bytes);

    relay.reset();
    std::vector<uint8_t> buffer(1000);
    for (int handle : {c, a}) {
        SCOPED_TRACE(handle == c ? "client" : "server");
        EXPECT_EQ(qwtp_recv(handle, buffer.data(), buffer.size()), -1);
        EXPECT_EQ(errno, ECONNREFUSED);
        EXPECT_EQ(qwtp_send(handle, buffer.data(), buffer.size()), -1);
        EXPECT_EQ(errno, ECONNREFUSED);
    }
    qwtp_socket_close(a);
    qwtp_socket_close(c);
    qwtp_instance_close(relayed);
}

// The server's sessions by kind, read while its thread runs (a snapshot, good enough for bounds).
struct SessionCounts {
    int halfOpen = 0;
    int withBuffers = 0;
};

SessionCounts countSessions(const qwtp_instance* inst)
{
    SessionCounts counts;
    for (const qwtp_session_slot& slot : inst->sessions) {
        if (!slot.in_use) continue;
        counts.halfOpen += slot.s.state == QWTP_SYN_RECEIVED;
        counts.withBuffers += slot.s.buffers_ready != 0;
    }
    return counts;
}

// Handshakes from forged addresses, as a sender that never sees the SYNACKs makes them: a SYN,
// then data, a ping and a SYNACKACK with a guessed server ISS, for 2,000 connection ids. None takes
// buffers, the half-open ones stay within their bound, and a real peer still gets through.
TEST_F(QwtpLoopback, AFloodOfForgedHandshakesTakesNoBuffersAndLeavesRoomForARealPeer)
{
    const int raw = socket(AF_INET, SOCK_DGRAM, 0);
    ASSERT_GE(raw, 0);
    sockaddr_in from = loopback(0);
    ASSERT_EQ(bind(raw, reinterpret_cast<sockaddr*>(&from), sizeof(from)), 0);
    timeval wait = {2, 0};
    ASSERT_EQ(setsockopt(raw, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof(wait)), 0);
    const sockaddr_in to = loopback(udpPort);
    auto forge = [&](const qwtp_packet& p) {
        const std::vector<uint8_t> bytes = qwtp_test::encode(p);
        ASSERT_FALSE(bytes.empty());
        sendto(raw, bytes.data(), bytes.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof(to));
    };
    // Datagrams are handled in order: once the barrier SYN is answered, all before it were seen.
    auto barrier = [&](uint16_t id) {
        forge(qwtp_test::make(QWTP_SYN, LOGICAL_PORT, id, 1, 0, 1));
        uint8_t reply[QWTP_DATAGRAM_MAX];
        for (int n = 0; n < 100000; ++n) {
            const ssize_t got = recv(raw, reply, sizeof(reply), 0);
            ASSERT_GT(got, 0) << "the barrier SYN was not answered";
            qwtp_packet p;
            if (qwtp_packet_decode(reply, static_cast<size_t>(got), &p) == 0 && p.type == QWTP_SYNACK && p.id == id) {
                return;
            }
        }
        FAIL() << "no answer to the barrier";
    };
    const uint8_t payload[64] = {};
    constexpr int FORGED = 2000;
    constexpr int BATCH = 25;
    for (int first = 1; first <= FORGED; first += BATCH) {
        for (int id = first; id < first + BATCH; ++id) {
            const uint16_t cid = static_cast<uint16_t>(id);
            forge(qwtp_test::make(QWTP_SYN, LOGICAL_PORT, cid, 0x1000 + cid, 0, 1));
            qwtp_packet data = qwtp_test::make(QWTP_DATA, LOGICAL_PORT, cid, 0x1000 + cid);
            data.payload = payload;
            data.payload_len = sizeof(payload);
            forge(data);
            forge(qwtp_test::make(QWTP_PING, LOGICAL_PORT, cid, 0, 1));
            forge(qwtp_test::make(QWTP_SYNACKACK, LOGICAL_PORT, cid, 0x1000 + cid, 0x1234, 100));
        }
        ASSERT_NO_FATAL_FAILURE(barrier(static_cast<uint16_t>(60000 + first / BATCH)));
        const SessionCounts counts = countSessions(server);
        ASSERT_EQ(counts.withBuffers, 0) << "after " << first + BATCH - 1 << " forged handshakes";
        ASSERT_LE(counts.halfOpen, QWTP_HALF_OPEN_MAX + 1);
    }
    EXPECT_GE(countSessions(server).halfOpen, QWTP_HALF_OPEN_MAX) << "the bound was reached";
    close(raw);

    int c = qwtp_new_socket(client);
    ASSERT_GT(c, 0);
    ASSERT_EQ(qwtp_connect(c, "127.0.0.1", LOGICAL_PORT), 0) << errno;
    int a = qwtp_posix_accept(listener, nullptr, nullptr);
    ASSERT_GT(a, 0);
    const auto bytes = pattern(4096, 3);
    sendAll(c, bytes);
    EXPECT_TRUE(recvAll(a, bytes.size()) == bytes);
    EXPECT_EQ(countSessions(server).withBuffers, 1) << "the real peer's connection only";
    std::thread serverClose([&] { EXPECT_EQ(qwtp_socket_close(a), 0); });
    EXPECT_EQ(qwtp_socket_close(c), 0);
    serverClose.join();
}

// An instance closed while sockets still use it closes them first: their handles are gone, not
// left pointing at a freed instance.
TEST_F(QwtpLoopback, ClosingAnInstanceClosesItsSocketsFirst)
{
    int c = qwtp_new_socket(client);
    ASSERT_EQ(qwtp_connect(c, "127.0.0.1", LOGICAL_PORT), 0) << errno;
    int a = qwtp_posix_accept(listener, nullptr, nullptr);
    ASSERT_GT(a, 0);
    int idle = qwtp_new_socket(client);
    ASSERT_GT(idle, 0);
    std::thread serverClose([&] { EXPECT_EQ(qwtp_socket_close(a), 0); });
    ASSERT_EQ(qwtp_instance_close(client), 0);
    client = nullptr;
    serverClose.join();
    char byte = 0;
    for (int handle : {c, idle}) {
        errno = 0;
        EXPECT_EQ(qwtp_send(handle, &byte, 1), -1);
        EXPECT_NE(errno, 0);
        EXPECT_EQ(qwtp_socket_close(handle), -1) << "already closed with its instance";
    }

    // The same for a listening socket and the server instance.
    ASSERT_EQ(qwtp_instance_close(server), 0);
    server = nullptr;
    EXPECT_EQ(qwtp_socket_close(listener), -1);
    listener = -1;
}

TEST_F(QwtpLoopback, AnOversizedBacklogIsCut)
{
    qwtp_test::LogCapture log;
    int h = qwtp_new_socket(server);
    sockaddr_in at = loopback(7001);
    ASSERT_EQ(qwtp_posix_bind(h, reinterpret_cast<sockaddr*>(&at), sizeof(at)), 0);
    EXPECT_EQ(qwtp_posix_bind(h, reinterpret_cast<sockaddr*>(&at), sizeof(at)), -1) << "bound once";
    ASSERT_EQ(qwtp_posix_listen(h, 5000), 0);
    EXPECT_TRUE(log.contains("Argument value exceed listen backlog maximum (1024)"));
    EXPECT_EQ(qwtp_posix_listen(h, 10), -1) << "already listening";
    qwtp_socket_close(h);
}

TEST(QwtpIpv6, AConnectionOverTheIpv6LoopbackCarriesBytesAndNamesItsEnds)
{
    sockaddr_in6 any {};
    any.sin6_family = AF_INET6;
    any.sin6_addr = in6addr_loopback;
    qwtp_instance* server = qwtp_server_instance_init2(reinterpret_cast<sockaddr*>(&any), 1, 0, 1);
    if (server == nullptr) {
        GTEST_SKIP() << "no IPv6 loopback here";
    }
    int listener = qwtp_new_socket(server);
    sockaddr_in6 at = any;
    at.sin6_port = htons(LOGICAL_PORT);
    ASSERT_EQ(qwtp_posix_bind(listener, reinterpret_cast<sockaddr*>(&at), sizeof(at)), 0);
    ASSERT_EQ(qwtp_posix_listen(listener, 4), 0);
    unsigned short udpPort = 0;
    ASSERT_EQ(qwtp_get_udp_port(listener, &udpPort), 0);
    sockaddr_in6 to = any;
    to.sin6_port = htons(udpPort);
    qwtp_instance* client = qwtp_client_instance_init2(reinterpret_cast<sockaddr*>(&to), 1, 0);
    ASSERT_NE(client, nullptr);
    int c = qwtp_new_socket(client);
    ASSERT_EQ(qwtp_posix_connect(c, reinterpret_cast<sockaddr*>(&at), sizeof(at)), 0) << errno;
    sockaddr_in6 peer {};
    socklen_t length = sizeof(peer);
    int a = qwtp_posix_accept(listener, reinterpret_cast<sockaddr*>(&peer), &length);
    ASSERT_GT(a, 0);
    EXPECT_EQ(length, sizeof(sockaddr_in6));
    EXPECT_EQ(peer.sin6_family, AF_INET6);
    EXPECT_EQ(std::memcmp(&peer.sin6_addr, &in6addr_loopback, 16), 0);

    const auto bytes = pattern(300000, 9);
    std::thread sender([&] { sendAll(c, bytes); });
    EXPECT_TRUE(recvAll(a, bytes.size()) == bytes);
    sender.join();

    sockaddr_in6 name {};
    length = sizeof(name);
    ASSERT_EQ(qwtp_posix_getsockname(a, reinterpret_cast<sockaddr*>(&name), &length), 0);
    EXPECT_EQ(ntohs(name.sin6_port), LOGICAL_PORT) << "a bound instance names the logical port";
    EXPECT_EQ(std::memcmp(&name.sin6_addr, &in6addr_loopback, 16), 0) << "learnt from the packet information";
    length = sizeof(name);
    ASSERT_EQ(qwtp_posix_getpeername(c, reinterpret_cast<sockaddr*>(&name), &length), 0);
    EXPECT_EQ(ntohs(name.sin6_port), LOGICAL_PORT);

    std::thread closer([&] { qwtp_socket_close(a); });
    qwtp_socket_close(c);
    closer.join();
    qwtp_socket_close(listener);
    qwtp_instance_close(client);
    qwtp_instance_close(server);
}

TEST_F(QwtpLoopback, AnIdleInstanceWaitsLongestAndABusyOneShortest)
{
    // Polled, not slept: the levels follow the instance thread's own passes.
    auto waitFor = [](qwtp_instance* instance, int level) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (__atomic_load_n(&instance->rcv_level, __ATOMIC_RELAXED) != level &&
               std::chrono::steady_clock::now() < until) {
            std::this_thread::yield();
        }
        return __atomic_load_n(&instance->rcv_level, __ATOMIC_RELAXED) == level;
    };
    EXPECT_TRUE(waitFor(server, 2)) << "100 ms with no session";
    int c = qwtp_new_socket(client);
    ASSERT_EQ(qwtp_connect(c, "127.0.0.1", LOGICAL_PORT), 0);
    int a = qwtp_accept(listener);
    const auto chunk = pattern(1048576, 5);
    // Read from the levels the thread moved to: a watcher polling the level could be off the
    // processor for as long as the busy level lasted.
    __atomic_store_n(&server->rcv_levels_set, 0u, __ATOMIC_RELAXED);
    const auto fastSeen = [&] { return (__atomic_load_n(&server->rcv_levels_set, __ATOMIC_RELAXED) & 1u) != 0; };
    // The session's rate is measured at its periodic reports, which a short transfer on a busy
    // machine can miss: chunks go, two at a time, until the thread moved to 1 ms or 10 s passed.
    std::atomic<int> allowed {2};
    std::atomic<bool> finished {false};
    std::thread sender([&] {
        for (int sent = 0;; ++sent) {
            while (sent >= allowed.load() && !finished.load()) {
                std::this_thread::yield();
            }
            if (sent >= allowed.load()) {
                return;
            }
            sendAll(c, chunk);
        }
    });
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    int received = 0;
    bool whole = true;
    while (whole) {
        whole = recvAll(a, chunk.size()) == chunk;
        EXPECT_TRUE(whole) << "chunk " << received;
        ++received;
        if (fastSeen() || std::chrono::steady_clock::now() >= until) {
            break;
        }
        allowed++;
    }
    finished = true;
    while (whole && received < allowed.load()) {
        whole = recvAll(a, chunk.size()) == chunk;
        EXPECT_TRUE(whole) << "chunk " << received;
        ++received;
    }
    sender.join();
    EXPECT_TRUE(fastSeen()) << "1 ms while a session moves more than 16,384 bytes per second";
    std::thread serverClose([&] { qwtp_socket_close(a); });
    qwtp_socket_close(c);
    serverClose.join();
}

// The instance thread's wait, on a stand-in instance: an application's wake ends it (or, asked
// for before it, skips it); a datagram ends it too, but is no wake.
TEST(QwtpInstanceWake, AnApplicationsWakeEndsTheThreadsWaitAndADatagramIsNoWake)
{
    auto inst = std::make_unique<qwtp_instance>();
    int pair[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_DGRAM, 0, pair), 0);
    inst->sock = pair[0];
    inst->wake_fd = eventfd(0, EFD_NONBLOCK);
    ASSERT_GE(inst->wake_fd, 0);
    inst->rcv_level = 2;  // idle: a wait of 100 ms unless something ends it

    qwtp_instance_wake(inst.get());
    EXPECT_EQ(qwtp_instance_wait(inst.get()), 1) << "a wake before the wait";

    std::thread waker([&] {
        while (__atomic_load_n(&inst->waiting, __ATOMIC_SEQ_CST) == 0) {
            std::this_thread::yield();
        }
        qwtp_instance_wake(inst.get());
    });
    EXPECT_EQ(qwtp_instance_wait(inst.get()), 1) << "a wake during the wait";
    waker.join();

    ASSERT_EQ(write(pair[1], "x", 1), 1);
    EXPECT_EQ(qwtp_instance_wait(inst.get()), 0) << "a datagram";
    char x;
    ASSERT_EQ(read(pair[0], &x, 1), 1);
    inst->rcv_level = 0;
    EXPECT_EQ(qwtp_instance_wait(inst.get()), 0) << "1 ms with nothing";
    close(inst->wake_fd);
    close(pair[0]);
    close(pair[1]);
}

TEST(QwtpRecvPause, AWaitJustBegunLooksAgainSoonALongOneAtTheIdlePace)
{
    struct Case {
        int level;
        uint64_t waited;
        uint64_t timeout;
        uint64_t pause;
    };
    const Case cases[] = {
        {2, 0, 0, 1000},         {2, 2000, 0, 1000},     {2, 40000, 0, 10000}, {2, 400000, 0, 100000},
        {2, 4000000, 0, 100000}, {1, 400000, 0, 10000},  {0, 400000, 0, 1000}, {2, 400000, 30000, 30000},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(qwtp_recv_pause_usec(c.level, c.waited, c.timeout), c.pause)
            << "level " << c.level << ", " << c.waited << " us waited, time-out " << c.timeout;
    }
}

TEST(QwtpGlobal, LoggingFileGetsDatedLines)
{
    kiv_testing::TempDir dir;
    const std::string path = dir.path() + "/qwtp.log";
    ASSERT_EQ(qwtp_global_set_logging_file(path.c_str()), 0);
    sockaddr_in any = loopback(0);
    qwtp_instance* server = qwtp_server_instance_init2(reinterpret_cast<sockaddr*>(&any), 0, 0, 1);
    ASSERT_NE(server, nullptr);
    qwtp_instance_close(server);
    FILE* f = std::fopen(path.c_str(), "r");
    ASSERT_NE(f, nullptr);
    char line[512] = {};
    ASSERT_NE(std::fgets(line, sizeof(line), f), nullptr);
    std::fclose(f);
    const std::string text(line);
    EXPECT_EQ(text.size() > 27 ? text[4] : 0, '/');
    EXPECT_NE(text.find("qwtp_api.c[L"), std::string::npos) << text;
    EXPECT_NE(text.find("QwTP total buffer limit = 0 bytes"), std::string::npos) << text;
}

TEST(QwtpGlobal, LoggingFilePathLength)
{
    errno = 0;
    EXPECT_EQ(qwtp_global_set_logging_file(nullptr), -1);
    EXPECT_EQ(errno, EINVAL);
    std::string longPath(512, 'a');
    EXPECT_EQ(qwtp_global_set_logging_file(longPath.c_str()), -1);
    EXPECT_EQ(errno, ENAMETOOLONG);
    EXPECT_STREQ(qwtp_get_version(), "2.0.0.91_46");
}

}  // namespace
