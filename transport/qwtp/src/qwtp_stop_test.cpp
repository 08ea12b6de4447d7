// A stop reaches a connect in progress: a shutdown or stop of the socket ends the connect waiting on
// it at once, as a shutdown ends a waiting receive, instead of leaving it to its time-out.

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>

#include "transport/qwtp/qwtp.h"

namespace {

using Clock = std::chrono::steady_clock;

// A UDP port on 127.0.0.1 that takes the connect's datagrams and never answers them.
class SilentUdp {
public:
    SilentUdp() {
        fd_ = ::socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof(address);
        const timeval wait {20, 0};
        if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
            ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0 ||
            ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof(wait)) != 0) {
            return;
        }
        port_ = ntohs(address.sin_port);
    }
    SilentUdp(const SilentUdp&) = delete;
    SilentUdp& operator=(const SilentUdp&) = delete;
    ~SilentUdp() {
        if (fd_ >= 0) ::close(fd_);
    }
    unsigned short port() const { return port_; }
    // Waits, bounded by the socket's receive time-out, for a datagram.
    bool reached() {
        char bytes[2048];
        return ::recv(fd_, bytes, sizeof(bytes), 0) > 0;
    }

private:
    int fd_ = -1;
    unsigned short port_ = 0;
};

struct StopCall {
    const char* name;
    int (*stop)(int handle);
};

class QwtpConnectStop : public ::testing::TestWithParam<StopCall> {};

TEST_P(QwtpConnectStop, EndsAConnectThatGetsNoAnswer) {
    SilentUdp silent;
    ASSERT_NE(silent.port(), 0);
    sockaddr_in to {};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    to.sin_port = htons(silent.port());
    qwtp_instance* client = qwtp_client_instance_init2(reinterpret_cast<sockaddr*>(&to), 1, 0);
    ASSERT_NE(client, nullptr);
    const int c = qwtp_new_socket(client);
    ASSERT_GT(c, 0);
    // Without the stop the connect would wait a minute.
    const timeval aMinute {60, 0};
    ASSERT_EQ(qwtp_posix_setsockopt(c, 0xffff, QWTP_SO_SNDTIMEO, &aMinute, sizeof(aMinute)), 0);
    std::atomic<int> result {99};
    std::atomic<int> error {0};
    Clock::time_point ended {};
    std::thread connecting([&] {
        result = qwtp_connect(c, "127.0.0.1", 7000);
        error = errno;
        ended = Clock::now();
    });
    const bool reached = silent.reached();
    const auto stopped = Clock::now();
    EXPECT_EQ(GetParam().stop(c), 0);
    connecting.join();
    EXPECT_TRUE(reached) << "the connect sent nothing";
    EXPECT_EQ(result.load(), -1);
    EXPECT_EQ(error.load(), EINTR);
    EXPECT_LT(ended - stopped, std::chrono::milliseconds(1000));
    qwtp_socket_close(c);
    qwtp_instance_close(client);
}

INSTANTIATE_TEST_SUITE_P(Calls, QwtpConnectStop,
                         ::testing::Values(StopCall {"Shutdown", qwtp_socket_shutdown},
                                           StopCall {"Stop", qwtp_socket_stop}),
                         [](const ::testing::TestParamInfo<StopCall>& info) { return std::string(info.param.name); });

}  // namespace
