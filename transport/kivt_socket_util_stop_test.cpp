// The stop's last step: once every connection of the process is stopped, a receive waiting on a
// silent peer and a send to a peer that reads nothing end at once as stopped by the signal, and a
// connection made afterwards is stopped as it is made. The stop is process-wide and for good, so
// each case runs in a child process of its own.

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include "foundation/rt/reasons.h"
#include "protocol/messages/kivp_exception.h"
#include "testing/kiv_fork.h"
#include "transport/kivt_local_loopback.h"
#include "transport/kivt_qwtp_util.h"
#include "transport/kivt_socket_util.h"
#include "transport/kivt_tcp_pair_test.h"
#include "transport/qwtp/qwtp.h"

namespace {

using _kiv::transport::KivtSocketUtil;
using Clock = std::chrono::steady_clock;

sockaddr_in loopbackAt(unsigned short port) {
    sockaddr_in a {};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return a;
}

// A UDP relay on 127.0.0.1 between a QwTP client and its server that can be told to drop
// everything from then on: a peer gone silent, whose answer to a close never comes.
class SilencedRelay {
public:
    explicit SilencedRelay(unsigned short serverPort) : server_(loopbackAt(serverPort)) {
        fd_ = ::socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in address = loopbackAt(0);
        socklen_t length = sizeof(address);
        if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
            ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
            return;
        }
        port_ = ntohs(address.sin_port);
        thread_ = std::thread([this] { _relay(); });
    }
    SilencedRelay(const SilencedRelay&) = delete;
    SilencedRelay& operator=(const SilencedRelay&) = delete;
    ~SilencedRelay() {
        ending_ = true;
        if (thread_.joinable()) thread_.join();
        if (fd_ >= 0) ::close(fd_);
    }
    unsigned short port() const { return port_; }
    void silence() { silenced_ = true; }

private:
    void _relay() {
        char bytes[65536];
        sockaddr_in client {};
        while (!ending_) {
            pollfd p {fd_, POLLIN, 0};
            if (::poll(&p, 1, 20) != 1) continue;
            sockaddr_in from {};
            socklen_t length = sizeof(from);
            const ssize_t n = ::recvfrom(fd_, bytes, sizeof(bytes), 0, reinterpret_cast<sockaddr*>(&from), &length);
            if (n <= 0 || silenced_) continue;
            const bool fromServer = from.sin_port == server_.sin_port;
            if (!fromServer) client = from;
            const sockaddr_in& to = fromServer ? client : server_;
            (void)::sendto(fd_, bytes, static_cast<size_t>(n), 0, reinterpret_cast<const sockaddr*>(&to), sizeof(to));
        }
    }

    sockaddr_in server_;
    int fd_ = -1;
    unsigned short port_ = 0;
    std::atomic<bool> silenced_ {false};
    std::atomic<bool> ending_ {false};
    std::thread thread_;
};

// 0 when the call raised the stop's failure within a second of the stop, else a code of its own.
template <class Call>
int endsAsStopped(KivtSocketUtil& util, Call call) {
    std::atomic<int> outcome {1};
    Clock::time_point ended {};
    std::thread waiting([&] {
        try {
            call(util);
            outcome = 2;
        } catch (const _kiv::proto::KivpException& e) {
            outcome = e.getReason() == _kiv::reason::APPLICATION_ABORTED ? 0 : 3;
        } catch (...) {
            outcome = 4;
        }
        ended = Clock::now();
    });
    const auto stopped = Clock::now();
    KivtSocketUtil::_stopEveryConnection();
    waiting.join();
    if (outcome != 0) return outcome;
    return ended - stopped < std::chrono::seconds(1) ? 0 : 5;
}

TEST(KivtSocketUtilStop, AWaitingReceiveEndsAsStopped) {
    EXPECT_EQ(kiv_testing::runInChild([] {
                  kiv_testing::KivtTcpPair pair;
                  KivtSocketUtil util(pair.takeClient(), false);
                  // The transport time-out would hold the receive three minutes.
                  util.setTimeout(180, 3);
                  return endsAsStopped(util, [](KivtSocketUtil& u) {
                      char byte = 0;
                      u.s_recv(&byte, 1, 0, true);
                  });
              }),
              0);
}

TEST(KivtSocketUtilStop, ASendToAPeerThatReadsNothingEndsAsStopped) {
    EXPECT_EQ(kiv_testing::runInChild([] {
                  kiv_testing::KivtTcpPair pair;
                  KivtSocketUtil util(pair.takeClient(), false);
                  util.setTimeout(180, 3);
                  return endsAsStopped(util, [](KivtSocketUtil& u) {
                      // Far more than both socket buffers hold: the send blocks until the stop.
                      const std::vector<char> bytes(1 << 20, 'x');
                      for (int i = 0; i < 256; ++i) {
                          u.s_send(bytes.data(), bytes.size(), 0);
                      }
                      u.s_flush();
                  });
              }),
              0);
}

TEST(KivtSocketUtilStop, AConnectionMadeAfterTheStopIsStopped) {
    EXPECT_EQ(kiv_testing::runInChild([] {
                  KivtSocketUtil::_stopEveryConnection();
                  if (!KivtSocketUtil::_isEveryConnectionStopped()) return 1;
                  kiv_testing::KivtTcpPair pair;
                  KivtSocketUtil util(pair.takeClient(), false);
                  util.setTimeout(180, 3);
                  try {
                      char byte = 0;
                      util.s_recv(&byte, 1, 0, true);
                  } catch (const _kiv::proto::KivpException& e) {
                      return e.getReason() == _kiv::reason::APPLICATION_ABORTED ? 0 : 3;
                  }
                  return 2;
              }),
              0);
}

// A QwTP close waits for the peer's answer to its closing exchange; when the peer has gone silent,
// a stop meanwhile ends the close at once, instead of leaving it to the exchange's time-out.
TEST(KivtSocketUtilStop, AQwtpCloseThePeerNeverAnswersEndsAtTheStop) {
    EXPECT_EQ(kiv_testing::runInChild([] {
                  sockaddr_in any = loopbackAt(0);
                  qwtp_instance* serving = qwtp_server_instance_init2(reinterpret_cast<sockaddr*>(&any), 0, 0, 1);
                  const int listener = serving != nullptr ? qwtp_new_socket(serving) : -1;
                  unsigned short udpPort = 0;
                  if (listener <= 0 || qwtp_listen(listener, 7000) != 0 || qwtp_get_udp_port(listener, &udpPort) != 0)
                      return 10;
                  SilencedRelay relay(udpPort);
                  if (relay.port() == 0) return 11;
                  sockaddr_in to = loopbackAt(relay.port());
                  qwtp_instance* client = qwtp_client_instance_init2(reinterpret_cast<sockaddr*>(&to), 1, 0);
                  const int handle = client != nullptr ? qwtp_new_socket(client) : -1;
                  if (handle <= 0 || qwtp_connect(handle, "127.0.0.1", 7000) != 0) return 12;
                  if (qwtp_accept(listener) <= 0) return 13;
                  relay.silence();
                  _kiv::transport::KivtQwtpUtil util(handle, 0, false);
                  util.setTimeout(180, 3);
                  std::atomic<bool> closed {false};
                  Clock::time_point ended {};
                  std::thread closing([&] {
                      util.s_close(true, false);
                      ended = Clock::now();
                      closed = true;
                  });
                  // The close is in its exchange by then, waiting for an answer that never comes.
                  std::this_thread::sleep_for(std::chrono::milliseconds(300));
                  if (closed) return 14;
                  const auto stopped = Clock::now();
                  KivtSocketUtil::_stopEveryConnection();
                  closing.join();
                  return ended - stopped < std::chrono::seconds(1) ? 0 : 5;
              }),
              0);
}

// A local copy's channel is no socket, yet the stop ends its waits too: a wait for a message that
// never comes ends at the stop, and a queue made afterwards is closed as it is made.
TEST(KivtSocketUtilStop, ALoopBackChannelsWaitEndsAtTheStop) {
    EXPECT_EQ(kiv_testing::runInChild([] {
                  _kiv::transport::KivtLocalLoopbackQueue queue;
                  std::atomic<bool> returned {false};
                  std::thread waiting([&] {
                      (void)queue.waitForMessage(-1);
                      returned = true;
                  });
                  std::this_thread::sleep_for(std::chrono::milliseconds(20));
                  KivtSocketUtil::_stopEveryConnection();
                  const auto end = Clock::now() + std::chrono::seconds(1);
                  while (!returned && Clock::now() < end) std::this_thread::sleep_for(std::chrono::milliseconds(5));
                  const bool heard = returned;
                  // Released either way, so that a wait that did not hear the stop fails the case, not hangs it.
                  queue.close();
                  waiting.join();
                  if (!heard) return 1;
                  if (!queue.isClosed()) return 2;
                  _kiv::transport::KivtLocalLoopbackQueue later;
                  return later.isClosed() ? 0 : 3;
              }),
              0);
}

}  // namespace
