// A client connect to a peer that accepts and then answers nothing ends by its bound, or at once
// when its stop answers, and says what the peer did not do; it never waits for ever. A shut
// connection ends every wait on it at once.

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "testing/kiv_loopback_port.h"
#include "testing/transport/websocket/ws_test_support.h"
#include "transport/websocket/ws_api.h"

namespace {

using Clock = std::chrono::steady_clock;

// Accepts every connection on 127.0.0.1, reads what comes and never sends a byte; the connections
// stay open until the listener goes.
class SilentListener {
public:
    SilentListener() {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address = kiv_testing::loopbackAddress(0);
        socklen_t length = sizeof(address);
        if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
            ::listen(fd_, 16) != 0 || ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
            return;
        }
        port_ = ntohs(address.sin_port);
        thread_ = std::thread([this] { serve(); });
    }
    SilentListener(const SilentListener&) = delete;
    SilentListener& operator=(const SilentListener&) = delete;
    ~SilentListener() {
        stopping_ = true;
        if (thread_.joinable()) thread_.join();
        for (int peer : peers_) ::close(peer);
        if (fd_ >= 0) ::close(fd_);
    }
    uint16_t port() const { return port_; }
    int accepted() const { return accepted_.load(); }
    // Closes the connections it holds (from its own thread, within a poll slice): a connect still
    // waiting on one then ends.
    void dropConnections() { dropping_ = true; }

private:
    void serve() {
        while (!stopping_) {
            if (dropping_.exchange(false)) {
                for (int peer : peers_) ::close(peer);
                peers_.clear();
            }
            std::vector<pollfd> watched = {{fd_, POLLIN, 0}};
            for (int peer : peers_) watched.push_back({peer, POLLIN, 0});
            if (::poll(watched.data(), watched.size(), 20) <= 0) continue;
            if ((watched[0].revents & POLLIN) != 0) {
                const int peer = ::accept(fd_, nullptr, nullptr);
                if (peer >= 0) {
                    peers_.push_back(peer);
                    ++accepted_;
                }
            }
            char sink[4096];
            for (size_t i = 1; i < watched.size(); ++i) {
                if ((watched[i].revents & POLLIN) != 0) (void)!::read(watched[i].fd, sink, sizeof(sink));
            }
        }
    }

    int fd_ = -1;
    uint16_t port_ = 0;
    std::atomic<bool> stopping_ {false};
    std::atomic<bool> dropping_ {false};
    std::atomic<int> accepted_ {0};
    std::vector<int> peers_;
    std::thread thread_;
};

ws_instance* client(bool tls) {
    return ws_client_instance_init(tls ? 1 : 0, 0, 1, 1, 1, 0, nullptr, nullptr, nullptr, nullptr, nullptr, 1, 0);
}

std::string takenFailure() {
    char text[256] = "";
    ws_take_connect_failure(text, sizeof(text));
    return text;
}

// How a guarded connect ended.
struct Ended {
    int result = 0;
    int error = 0;
    Clock::duration took {};
    bool guarded = false;  // still waiting at the guard, then released by the peer's drop
};

// Runs ws_connect on a thread of its own. One still waiting when the guard passes is a fault the
// test names; the peer then drops its connections, which ends the connect, so the test ends either
// way instead of waiting for ever (or for a wait's own long time-out).
Ended connectGuarded(ws_instance* in, uint16_t port, SilentListener& peer, std::chrono::milliseconds guard) {
    Ended ended;
    std::mutex mutex;
    std::condition_variable done;
    bool returned = false;
    const auto started = Clock::now();
    std::thread connecting([&] {
        const int result = ws_connect(in, "127.0.0.1", port, nullptr, nullptr);
        const int error = errno;
        std::lock_guard<std::mutex> lock(mutex);
        ended.result = result;
        ended.error = error;
        ended.took = Clock::now() - started;
        returned = true;
        done.notify_all();
    });
    {
        std::unique_lock<std::mutex> lock(mutex);
        if (!done.wait_for(lock, guard, [&] { return returned; })) {
            ended.guarded = true;
            peer.dropConnections();
        }
    }
    connecting.join();
    if (ended.result >= 0) ws_close(ended.result);
    return ended;
}

// The stop of the second case: answers once the listener holds the connection, and keeps when.
struct StopOnceAccepted {
    const SilentListener* listener;
    std::atomic<bool> answered {false};
    Clock::time_point at {};
};

int stopOnceAccepted(void* argument) {
    auto* stop = static_cast<StopOnceAccepted*>(argument);
    if (stop->listener->accepted() == 0) return 0;
    if (!stop->answered.exchange(true)) stop->at = Clock::now();
    return 1;
}

struct BoundRow {
    bool tls;
    const char* said;
};

class WebSocketConnectBound : public ::testing::TestWithParam<BoundRow> {
protected:
    void SetUp() override { ws_testing::captureLog(); }
};

TEST_P(WebSocketConnectBound, ASilentPeerIsGivenUpAfterTheBoundAndNamed) {
    SilentListener silent;
    ASSERT_NE(silent.port(), 0);
    ws_instance* in = client(GetParam().tls);
    ASSERT_NE(in, nullptr);
    ASSERT_EQ(ws_client_set_connect_bound(in, 1000, nullptr, nullptr), 0);
    takenFailure();
    const Ended ended = connectGuarded(in, silent.port(), silent, std::chrono::milliseconds(3500));
    ASSERT_FALSE(ended.guarded) << "ws_connect still waited for the silent peer 3.5 s after it began, past its 1 s bound";
    EXPECT_EQ(ended.result, -1);
    EXPECT_EQ(ended.error, ETIMEDOUT);
    EXPECT_GE(ended.took, std::chrono::milliseconds(1000));
    EXPECT_EQ(silent.accepted(), 1);
    EXPECT_EQ(takenFailure(), std::string("the peer is not a ") + GetParam().said +
                                  " server, or a busy one: it sent no " + (GetParam().tls ? "TLS" : "WebSocket") +
                                  " handshake answer within 1 s and kept the connection open");
}

TEST_P(WebSocketConnectBound, AStopEndsTheConnectAtOnce) {
    SilentListener silent;
    ASSERT_NE(silent.port(), 0);
    ws_instance* in = client(GetParam().tls);
    ASSERT_NE(in, nullptr);
    StopOnceAccepted stop {&silent};
    // No bound: only the stop ends it.
    ASSERT_EQ(ws_client_set_connect_bound(in, 0, &stopOnceAccepted, &stop), 0);
    const auto started = Clock::now();
    const Ended ended = connectGuarded(in, silent.port(), silent, std::chrono::milliseconds(3000));
    ASSERT_FALSE(ended.guarded) << "ws_connect, with no bound, still waited for the silent peer 3 s after it began "
                                   "(the stop answered: "
                                << stop.answered.load() << ")";
    EXPECT_EQ(ended.result, -1);
    EXPECT_EQ(ended.error, EINTR);
    ASSERT_TRUE(stop.answered.load());
    EXPECT_LT(started + ended.took - stop.at, std::chrono::milliseconds(1000));
    takenFailure();
}

// Through a proxy that accepts and never answers the tunnel's CONNECT: the bound and the stop reach
// the wait for the proxy's answer, not only the handshakes after it.
TEST(WebSocketConnectBoundProxy, ASilentProxyIsGivenUpAfterTheBoundOrAtTheStop) {
    ws_testing::captureLog();
    SilentListener proxy;
    ASSERT_NE(proxy.port(), 0);
    const std::string address = "127.0.0.1:" + std::to_string(proxy.port());
    ws_instance* bounded =
        ws_client_instance_init(0, 0, 1, 1, 1, 0, nullptr, nullptr, nullptr, address.c_str(), nullptr, 0, 0);
    ASSERT_NE(bounded, nullptr);
    ASSERT_EQ(ws_client_set_connect_bound(bounded, 1000, nullptr, nullptr), 0);
    const Ended ended = connectGuarded(bounded, 9, proxy, std::chrono::milliseconds(3000));
    ASSERT_FALSE(ended.guarded) << "ws_connect still waited for the proxy's answer 3 s after it began, past its 1 s "
                                   "bound (the proxy's own wait is 20 s)";
    EXPECT_EQ(ended.result, -1);
    EXPECT_EQ(ended.error, ETIMEDOUT);

    // A proxy of its own, so that the stop answers once this connect's tunnel waits there.
    SilentListener other;
    ASSERT_NE(other.port(), 0);
    const std::string otherAddress = "127.0.0.1:" + std::to_string(other.port());
    ws_instance* stoppable =
        ws_client_instance_init(0, 0, 1, 1, 1, 0, nullptr, nullptr, nullptr, otherAddress.c_str(), nullptr, 0, 0);
    ASSERT_NE(stoppable, nullptr);
    StopOnceAccepted stop {&other};
    ASSERT_EQ(ws_client_set_connect_bound(stoppable, 0, &stopOnceAccepted, &stop), 0);
    const auto begun = Clock::now();
    const Ended stopped = connectGuarded(stoppable, 9, other, std::chrono::milliseconds(3000));
    ASSERT_FALSE(stopped.guarded) << "ws_connect, with no bound, still waited for the proxy's answer 3 s after it "
                                     "began (the stop answered: "
                                  << stop.answered.load() << ")";
    EXPECT_EQ(stopped.result, -1);
    EXPECT_EQ(stopped.error, EINTR);
    ASSERT_TRUE(stop.answered.load());
    EXPECT_LT(begun + stopped.took - stop.at, std::chrono::milliseconds(1000));
}

INSTANTIATE_TEST_SUITE_P(Transports, WebSocketConnectBound,
                         ::testing::Values(BoundRow {false, "Kivp"}, BoundRow {true, "TLS"}),
                         [](const ::testing::TestParamInfo<BoundRow>& info) {
                             return std::string(info.param.tls ? "Wss" : "Ws");
                         });

// ws_shutdown is what a stop uses on a connection whose peer no longer answers: the receive waiting
// on it ends at once, a send fails, and the peer sees the connection end.
TEST(WebSocketShutdown, EndsAWaitingReceiveAndTheSendsAtOnce) {
    ws_testing::captureLog();
    ws_instance* server = nullptr;
    uint16_t port = 0;
    for (int attempt = 0; attempt < 5 && server == nullptr; ++attempt) {
        port = ws_testing::freePort();
        server = ws_server_instance_init("127.0.0.1", 0, port, 0, 0, nullptr, nullptr, nullptr, nullptr, 0);
    }
    ASSERT_NE(server, nullptr);
    const int c = ws_connect(client(false), "127.0.0.1", port, nullptr, nullptr);
    ASSERT_GE(c, 0);
    const int s = ws_accept(server, nullptr, nullptr);
    ASSERT_GE(s, 0);
    const timeval aMinute {60, 0};
    ASSERT_EQ(ws_setsockopt(c, WS_SO_RCVTIMEO, &aMinute, sizeof(aMinute)), 0);
    ASSERT_EQ(ws_setsockopt(s, WS_SO_RCVTIMEO, &aMinute, sizeof(aMinute)), 0);

    std::atomic<int> received {99};
    Clock::time_point ended {};
    std::thread receiver([&] {
        char byte = 0;
        received = ws_recv(c, &byte, 1, 0);
        ended = Clock::now();
    });
    const auto asked = Clock::now();
    ASSERT_EQ(ws_shutdown(c), 0);
    receiver.join();
    EXPECT_EQ(received.load(), 0) << "the waiting receive sees the end of the stream";
    EXPECT_LT(ended - asked, std::chrono::milliseconds(2000));
    const char byte = 'x';
    EXPECT_EQ(ws_send(c, &byte, 1, 0), -1);
    EXPECT_EQ(errno, EPIPE);
    char got = 0;
    EXPECT_EQ(ws_recv(s, &got, 1, 0), 0) << "the peer sees the connection end, not its receive time-out";
    EXPECT_EQ(ws_shutdown(c), 0) << "a second shutdown changes nothing";
    EXPECT_EQ(ws_close(c), 0);
    EXPECT_EQ(ws_close(s), 0);
    EXPECT_EQ(ws_shutdown(-1), -1);
}

TEST(WebSocketConnectBoundSetting, RefusesWhatIsNoClientInstance) {
    EXPECT_EQ(ws_client_set_connect_bound(nullptr, 10, nullptr, nullptr), -1);
    EXPECT_EQ(errno, EINVAL);
}

}  // namespace
