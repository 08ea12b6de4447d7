// The stop's last step: once every connection of the process is stopped, a receive waiting on a
// silent peer and a send to a peer that reads nothing end at once as stopped by the signal, and a
// connection made afterwards is stopped as it is made. The stop is process-wide and for good, so
// each case runs in a child process of its own.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "foundation/rt/reasons.h"
#include "protocol/messages/kivp_exception.h"
#include "testing/kiv_fork.h"
#include "transport/kivt_local_loopback.h"
#include "transport/kivt_socket_util.h"
#include "transport/kivt_tcp_pair_test.h"

namespace {

using _kiv::transport::KivtSocketUtil;
using Clock = std::chrono::steady_clock;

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
