#include "node/kivn_end_point_socket_utility.h"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <vector>

#include "node/kivn_end_point_utility.h"
#include "node/kivn_timed_connect.h"
#include "protocol/messages/kivp_exception.h"
#include "protocol/session/kivn_exception.h"
#include "security/interaction/kivp_notification_events.h"
#include "security/interaction/listener/kivp_event_listeners.h"

namespace {

using ::_kiv::node::KivnEndPointSocketUtility;
using ::_kiv::node::KivnException;
using ::_kiv::proto::interaction::KivpConnectionEvent;

class RecordingConnectionListener : public ::_kiv::proto::interaction::listener::KivpConnectionEventListener {
public:
    void onCreating(const KivpConnectionEvent&) override { calls.push_back("creating"); }
    void onCreated(const KivpConnectionEvent&) override { calls.push_back("created"); }
    void onSettingUp(const KivpConnectionEvent&) override { calls.push_back("settingUp"); }
    void onSetUp(const KivpConnectionEvent&) override { calls.push_back("setUp"); }
    void onConnecting(const KivpConnectionEvent&) override { calls.push_back("connecting"); }
    void onConnected(const KivpConnectionEvent& e) override {
        calls.push_back("connected");
        host = e.getHostname();
    }
    void onConnectFailed(const KivpConnectionEvent& e) override {
        calls.push_back("connectFailed");
        failedErrno = e.getErrno();
    }
    void onClosed(const KivpConnectionEvent&) override {}
    void onAborted(const KivpConnectionEvent&) override {}
    void onInputShutdown(const KivpConnectionEvent&) override {}
    void onOutputShutdown(const KivpConnectionEvent&) override {}

    std::vector<std::string> calls;
    int failedErrno = -1;
    std::string host;
};

// A listening socket on 127.0.0.1 and an ephemeral port.
class Listener {
public:
    Listener() {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a = {};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        EXPECT_EQ(::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof(a)), 0);
        EXPECT_EQ(::listen(fd_, 4), 0);
        socklen_t length = sizeof(a);
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &length);
        port_ = ntohs(a.sin_port);
    }
    ~Listener() { close(); }
    void close() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }
    uint16_t port() const { return port_; }

private:
    int fd_ = -1;
    uint16_t port_ = 0;
};

TEST(KivnEndPointSocketUtilityTest, ConnectsToAListeningPortWithTimeOutsSet) {
    Listener listener;
    RecordingConnectionListener events;
    const int fd = KivnEndPointSocketUtility::_connect("127.0.0.1", listener.port(), 16, "", 65536, nullptr, &events);
    ASSERT_GE(fd, 0);
    timeval tv = {};
    socklen_t length = sizeof(tv);
    ASSERT_EQ(::getsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, &length), 0);
    EXPECT_GT(tv.tv_sec, 0);
    ::close(fd);
    EXPECT_EQ(events.calls, (std::vector<std::string>{"creating", "created", "settingUp", "setUp", "connecting",
                                                      "connected"}));
    EXPECT_EQ(events.host, "127.0.0.1");
}

TEST(KivnEndPointSocketUtilityTest, ClosedPortRaisesConnectFailedAfterOneNotice) {
    Listener listener;
    const uint16_t port = listener.port();
    listener.close();
    for (uint32_t timeout : {0u, 5u}) {
        SCOPED_TRACE(timeout);
        RecordingConnectionListener events;
        try {
            KivnEndPointSocketUtility::_connect("127.0.0.1", port, timeout, "", 0, nullptr, &events);
            ADD_FAILURE() << "connected";
        } catch (const KivnException& e) {
            EXPECT_EQ(e.getMessage(), "connect failed.");
            const auto* cause = dynamic_cast<const ::_kiv::proto::KivpException*>(&e.getCause());
            ASSERT_NE(cause, nullptr);
            EXPECT_EQ(cause->getReason(), 0xB002);
        }
        EXPECT_EQ(std::count(events.calls.begin(), events.calls.end(), "connectFailed"), 1);
        EXPECT_EQ(events.failedErrno, ECONNREFUSED);
    }
}

// A clock that moves one second per reading.
long long g_seconds = 0;
int steppingClock(struct timeval* tv) {
    tv->tv_sec = static_cast<time_t>(g_seconds++);
    tv->tv_usec = 0;
    return 0;
}

TEST(KivnTimedConnectTest, AttemptsFollowTheErrorsAndTheDeadline) {
    const ::_kiv::node::KivnTimedConnectTexts texts = {"test", "e %d %d", "s %d %d", "t %d %lld"};
    struct Case {
        const char* name;
        uint32_t timeout;
        std::vector<int> errors;  // errno of each attempt; 0 = success
        int result;
        size_t attempts;
        int err;
    };
    const std::vector<Case> cases = {
        {"timeout_0_once", 0, {EINPROGRESS, 0}, -1, 1, EINPROGRESS},
        {"in_progress_then_connected", 10, {EINPROGRESS, EALREADY, 0}, 0, 3, -7},
        {"repeat_answers_isconn", 10, {EINPROGRESS, EISCONN}, 0, 2, -7},
        {"refused_stops", 10, {EINPROGRESS, ECONNREFUSED, 0}, -1, 2, ECONNREFUSED},
        {"deadline", 3, std::vector<int>(50, EAGAIN), -1, 3, -7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        g_seconds = 0;
        size_t attempts = 0;
        int err = -7;
        const int result = ::_kiv::node::kivnTimedConnect(
            [&] {
                const int e = c.errors[attempts++];
                if (e == 0) return 0;
                errno = e;
                return -1;
            },
            3, c.timeout, &err, texts, steppingClock);
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(attempts, c.attempts);
        EXPECT_EQ(err, c.err);
    }
}

TEST(KivnEndPointUtilityTest, AddressTextsAndPortStepping) {
    EXPECT_EQ(::_kiv::node::KivnEndPointUtility::nextPortNumber(65535), 1);
    EXPECT_EQ(::_kiv::node::KivnEndPointUtility::nextPortNumber(873), 874);
    addrinfo other = {};
    other.ai_family = AF_UNIX;
    EXPECT_EQ(::_kiv::node::KivnEndPointUtility::getInetAddressAsString(&other, "peer"), "peer");
    EXPECT_THROW(::_kiv::node::KivnEndPointUtility::getInetAddressAsString(&other, ""),
                 ::luzo::_rt::LuzoIllegalArgumentException);
    EXPECT_THROW(::_kiv::node::KivnEndPointUtility::getInetAddressAsString(nullptr, ""),
                 ::luzo::_rt::LuzoNullPointerException);
}

}  // namespace
