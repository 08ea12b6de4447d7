#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "foundation/rt/exceptions.h"
#include "node/kivn_end_point_qwtp_utility.h"
#include "node/kivn_end_point_utility.h"
#include "node/kivn_end_point_websocket_utility.h"
#include "protocol/messages/kivp_exception.h"
#include "protocol/session/kivn_exception.h"
#include "protocol/session/kivp_session_properties.h"
#include "protocol/session/records/kivn_initiator_properties.h"
#include "protocol/session/records/kivn_listeners.h"
#include "security/interaction/handler/kivp_event_default_handlers.h"
#include "security/interaction/kivp_notification_events.h"
#include "security/interaction/listener/kivp_event_listeners.h"
#include "testing/kiv_test_system.h"
#include "testing/transport/websocket/ws_test_support.h"
#include "transport/kivt_qwtp_util.h"
#include "transport/kivt_websocket_util.h"
#include "transport/qwtp/qwtp.h"
#include "transport/websocket/ws_api.h"

namespace {

using ::_kiv::node::KivnEndPointQwtpUtility;
using ::_kiv::node::KivnEndPointWebSocketUtility;
using ::_kiv::node::KivnException;
using ::_kiv::proto::interaction::KivpConnectionEvent;

class Steps : public ::_kiv::proto::interaction::listener::KivpConnectionEventListener {
public:
    void onCreating(const KivpConnectionEvent&) override { calls.push_back("creating"); }
    void onCreated(const KivpConnectionEvent&) override { calls.push_back("created"); }
    void onSettingUp(const KivpConnectionEvent&) override { calls.push_back("settingUp"); }
    void onSetUp(const KivpConnectionEvent&) override { calls.push_back("setUp"); }
    void onConnecting(const KivpConnectionEvent& e) override {
        calls.push_back("connecting");
        host = e.getHostname();
        port = e.getPortNumber();
    }
    void onConnected(const KivpConnectionEvent&) override { calls.push_back("connected"); }
    void onConnectFailed(const KivpConnectionEvent& e) override {
        calls.push_back("connectFailed");
        failedErrno = e.getErrno();
    }
    void onClosed(const KivpConnectionEvent&) override {}
    void onAborted(const KivpConnectionEvent&) override {}
    void onInputShutdown(const KivpConnectionEvent&) override {}
    void onOutputShutdown(const KivpConnectionEvent&) override {}

    std::vector<std::string> calls;
    std::string host;
    uint16_t port = 0;
    int failedErrno = -1;
};

// The message and the cause's reason of the node exception a call raises.
std::string failureOf(const std::function<void()>& call, uint16_t* reason = nullptr) {
    try {
        call();
    } catch (const KivnException& e) {
        const auto* cause = dynamic_cast<const ::_kiv::proto::KivpException*>(&e.getCause());
        if (reason != nullptr) *reason = cause != nullptr ? cause->getReason() : 0;
        return e.getMessage();
    }
    return "<none>";
}

struct KivpSessionPropertiesHolder {
    ::_kiv::proto::KivpSessionProperties properties;
};

// The process runtime the QwTP connect asks about processor affinity.
class QwtpTest : public ::testing::Test {
protected:
    void SetUp() override {
        ::kiv_testing::KivTestSystem::setUp();
    }
    void TearDown() override {
        ::kiv_testing::KivTestSystem::tearDown();
    }
};

// A QwTP serving instance on 127.0.0.1 listening on a logical port.
class QwtpServer {
public:
    static constexpr uint16_t PORT = 7010;
    QwtpServer() {
        sockaddr_in any {};
        any.sin_family = AF_INET;
        any.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        instance_ = qwtp_server_instance_init2(reinterpret_cast<sockaddr*>(&any), 0, 0, 1);
        listener_ = instance_ != nullptr ? qwtp_new_socket(instance_) : -1;
        EXPECT_GT(listener_, 0);
        EXPECT_EQ(qwtp_listen(listener_, PORT), 0);
        EXPECT_EQ(qwtp_get_udp_port(listener_, &udpPort_), 0);
    }
    ~QwtpServer() {
        if (listener_ > 0) qwtp_socket_close(listener_);
        if (instance_ != nullptr) qwtp_instance_close(instance_);
    }
    int accept() { return qwtp_accept(listener_); }
    uint16_t udpPort() const { return udpPort_; }

private:
    qwtp_instance* instance_ = nullptr;
    int listener_ = -1;
    uint16_t udpPort_ = 0;
};

TEST_F(QwtpTest, ConnectsALogicalPortThroughThePeersUdpPortWithItsOptionsSet) {
    QwtpServer server;
    Steps steps;
    int accepted = -1;
    std::thread acceptor([&] { accepted = server.accept(); });
    int handle = -1;
    try {
        handle = KivnEndPointQwtpUtility::_connect("127.0.0.1", QwtpServer::PORT, 5, server.udpPort(), "FAIR",
                                                   1 << 20, 1 << 20, 1200, true, 0, -1, nullptr, &steps);
    } catch (const KivnException& e) {
        ADD_FAILURE() << e.what() << " " << e.getCause().what();
    } catch (const std::exception& e) {
        ADD_FAILURE() << e.what();
    }
    acceptor.join();
    ASSERT_GT(handle, 0);
    EXPECT_GT(accepted, 0);
    EXPECT_EQ(steps.calls, (std::vector<std::string> {"creating", "created", "settingUp", "setUp", "connecting",
                                                       "connected"}));
    EXPECT_EQ(steps.host, "127.0.0.1");
    EXPECT_EQ(steps.port, QwtpServer::PORT);
    int32_t mss = 0;
    socklen_t length = sizeof(mss);
    ASSERT_EQ(qwtp_posix_getsockopt(handle, 0xffff, QWTP_SO_MSS, &mss, &length), 0);
    EXPECT_EQ(mss, 1200);
    qwtp_socket_close(handle);
    qwtp_socket_close(accepted);
}

TEST_F(QwtpTest, AnOptionThatCannotBeSetFailsTheSetUpAndTheInstanceIsReleased) {
    QwtpServer server;
    Steps steps;
    uint16_t reason = 0;
    // A negative sending buffer is refused by the QwTP library.
    const std::string message = failureOf(
        [&] {
            KivnEndPointQwtpUtility::_connect("127.0.0.1", QwtpServer::PORT, 5, server.udpPort(), "", -5, 1 << 20, -1,
                                              false, 0, -1, nullptr, &steps);
        },
        &reason);
    if (message == "<none>") {
        GTEST_SKIP() << "the QwTP library takes a negative buffer size";
    }
    EXPECT_EQ(message, "socket setup failed.");
    EXPECT_EQ(reason, 0xB002);
    EXPECT_EQ(steps.calls, (std::vector<std::string> {"creating", "created", "settingUp"}));
}

TEST_F(QwtpTest, AffinityIsSetOnceOnlyWhereThePlatformHasIt) {
    sockaddr_in to {};
    to.sin_family = AF_INET;
    to.sin_port = htons(9);
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    qwtp_instance* instance = qwtp_client_instance_init2(reinterpret_cast<sockaddr*>(&to), 1, 0);
    ASSERT_NE(instance, nullptr);
    static int asked = 0;
    asked = 0;
    auto next = []() -> uint16_t {
        asked++;
        return 0;
    };
    EXPECT_EQ(KivnEndPointQwtpUtility::_setup(instance), 0);  // this platform has no affinity tags
    EXPECT_EQ(asked, 0);
    EXPECT_EQ(KivnEndPointQwtpUtility::_setup(instance, true, next), 0);
    EXPECT_EQ(asked, 1);
    int cpu = -1;
    EXPECT_EQ(qwtp_get_cpu_id(instance, &cpu), 0);
    EXPECT_EQ(cpu, 0);
    EXPECT_EQ(KivnEndPointQwtpUtility::_setup(instance, true, next), 0);
    EXPECT_EQ(asked, 1);
    qwtp_instance_close(instance);
}

TEST(KivnEndPointQwtpUtility, CongestionNamesMapAsTheTransportDoes) {
    for (const char* name : {"FAIR", "MODEST", "AGGRESSIVE", "unknown", ""}) {
        EXPECT_EQ(KivnEndPointQwtpUtility::_get_congctrl_as_KIVP_flags(name),
                  ::_kiv::transport::KivtQwtpUtil::_get_congctrl_as_KIVP_flags(name));
    }
}

// A plain WebSocket serving instance on 127.0.0.1.
class WsServer {
public:
    WsServer() {
        for (int attempt = 0; attempt < 5 && instance_ == nullptr; ++attempt) {
            port_ = ws_testing::freePort();
            instance_ = ws_server_instance_init("127.0.0.1", 0, port_, 0, 0, nullptr, nullptr, nullptr, nullptr, 0);
        }
        EXPECT_NE(instance_, nullptr);
    }
    int accept() { return ws_accept(instance_, nullptr, nullptr); }
    uint16_t port() const { return port_; }

private:
    ws_instance* instance_ = nullptr;
    uint16_t port_ = 0;
};

int wsConnect(uint16_t port, uint32_t timeout, Steps* steps) {
    return KivnEndPointWebSocketUtility::_connect("127.0.0.1", port, false, false, false, false, false, "", "", "", "",
                                                  true, "", "", timeout, nullptr, steps, nullptr);
}

TEST(KivnEndPointWebSocketUtility, ConnectsDirectlyAndSetsTheTimeOuts) {
    WsServer server;
    Steps steps;
    int accepted = -1;
    std::thread acceptor([&] { accepted = server.accept(); });
    int fd = -1;
    try {
        fd = wsConnect(server.port(), 5, &steps);
    } catch (const KivnException& e) {
        ADD_FAILURE() << e.what() << " " << e.getCause().what();
    } catch (const std::exception& e) {
        ADD_FAILURE() << e.what();
    }
    acceptor.join();
    ASSERT_GE(fd, 0);
    EXPECT_GE(accepted, 0);
    EXPECT_EQ(steps.calls, (std::vector<std::string> {"connecting", "connected", "settingUp", "setUp"}));
    EXPECT_EQ(steps.port, server.port());
    timeval sendTimeout {};
    socklen_t length = sizeof(sendTimeout);
    ASSERT_EQ(ws_getsockopt(fd, WS_SO_SNDTIMEO, &sendTimeout, &length), 0);
    EXPECT_GT(sendTimeout.tv_sec + sendTimeout.tv_usec, 0);
    ws_close(fd);
    ws_close(accepted);
}

TEST(KivnEndPointWebSocketUtility, AClosedPortFailsTheConnectOnceWithItsErrno) {
    const uint16_t port = ws_testing::freePort();
    for (uint32_t timeout : {0U, 1U}) {
        SCOPED_TRACE(timeout);
        Steps steps;
        uint16_t reason = 0;
        EXPECT_EQ(failureOf([&] { wsConnect(port, timeout, &steps); }, &reason), "connect failed.");
        EXPECT_EQ(reason, 0xB002);
        EXPECT_EQ(steps.calls, (std::vector<std::string> {"connecting", "connectFailed"}));
    }
}

TEST(KivnEndPointWebSocketUtility, SecureOptionNamesBecomeTheTransportsBits) {
    for (const char* names : {"", "unknown", "SSL_OP_NO_TLSv1:SSL_OP_NO_TLSv1_1"}) {
        EXPECT_EQ(KivnEndPointWebSocketUtility::_toSecureOptionsAsLong(names),
                  static_cast<long>(::_kiv::transport::KivtWebSocketUtil::_get_openssl_options(names)));
    }
}

using ::_kiv::node::KivnEndPointUtility;
using ::_kiv::node::KivnInitiatorProperties;
using ::_kiv::node::KivnListeners;

KivnListeners listenersWith(Steps* steps) {
    return KivnListeners(nullptr, steps, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
}

// A TCP listener on 127.0.0.1 and an ephemeral port.
class TcpListener {
public:
    TcpListener() {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a {};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        EXPECT_EQ(::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof(a)), 0);
        EXPECT_EQ(::listen(fd_, 4), 0);
        socklen_t length = sizeof(a);
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &length);
        port_ = ntohs(a.sin_port);
    }
    ~TcpListener() { ::close(fd_); }
    uint16_t port() const { return port_; }

private:
    int fd_ = -1;
    uint16_t port_ = 0;
};

TEST(KivnEndPointTransportByName, UnknownNamesConnectNothing) {
    for (const char* name : {"tcp", "udp", "", "sock "}) {
        SCOPED_TRACE(name);
        KivnInitiatorProperties node;
        node.setTransportProto(name);
        Steps steps;
        KivnListeners listeners = listenersWith(&steps);
        uint16_t reason = 0;
        EXPECT_EQ(failureOf([&] { KivnEndPointUtility::_connectTransport("127.0.0.1", 1, node, &listeners, nullptr,
                                                                         nullptr); },
                            &reason),
                  "Unknown transport type was detected at a node.");
        EXPECT_EQ(reason, 0xB002);
        EXPECT_TRUE(steps.calls.empty());
    }
}

TEST_F(QwtpTest, EachTransportNameInAnyCasePicksItsConnection) {
    TcpListener tcp;
    WsServer ws;
    QwtpServer qwtp;
    struct Case {
        const char* name;
        KivnEndPointUtility::Transport transport;
        uint16_t port;
    };
    for (const Case& c : {Case {"SOCK", KivnEndPointUtility::Transport::SOCKET, tcp.port()},
                          Case {"Ws", KivnEndPointUtility::Transport::WEB_SOCKET, ws.port()},
                          Case {"QWTP", KivnEndPointUtility::Transport::QWTP, QwtpServer::PORT}}) {
        SCOPED_TRACE(c.name);
        KivnInitiatorProperties node;
        node.setTransportProto(c.name);
        node.setTransportTimeout(5);
        node.setWebSocketNoSecure(true);
        node.setWebSocketProxyDirect(true);
        node.setQwtpPort(qwtp.udpPort());
        node.setQwtpCongControl("FAIR");
        node.setQwtpMss(-1);
        node.setQwtpSendingBufferSize(1 << 20);
        node.setQwtpReceivingBufferSize(1 << 20);
        node.setQwtpTargetThroughput(-1);
        Steps steps;
        KivnListeners listeners = listenersWith(&steps);
        KivpSessionPropertiesHolder session;
        int accepted = -1;
        std::thread acceptor([&] {
            if (c.transport == KivnEndPointUtility::Transport::WEB_SOCKET) accepted = ws.accept();
            if (c.transport == KivnEndPointUtility::Transport::QWTP) accepted = qwtp.accept();
        });
        KivnEndPointUtility::Connection connection;
        try {
            connection = KivnEndPointUtility::_connectTransport("127.0.0.1", c.port, node, &listeners, nullptr,
                                                                &session.properties);
        } catch (const std::exception& e) {
            ADD_FAILURE() << e.what();
        }
        acceptor.join();
        EXPECT_EQ(connection.transport, c.transport);
        EXPECT_GE(connection.descriptor, 0);
        EXPECT_EQ(steps.calls.back(), c.transport == KivnEndPointUtility::Transport::WEB_SOCKET ? "setUp" : "connected");
        // Without a handler of the caller's, WebSocket gets the default proxy handler.
        EXPECT_EQ(connection.defaultProxyHandler != nullptr, c.transport == KivnEndPointUtility::Transport::WEB_SOCKET);
        EXPECT_EQ(session.properties.getQwtpCongestionModeToRequest(),
                  c.transport == KivnEndPointUtility::Transport::QWTP
                      ? ::_kiv::transport::KivtQwtpUtil::_get_congctrl_as_KIVP_flags("FAIR")
                      : 0);
        switch (c.transport) {
        case KivnEndPointUtility::Transport::SOCKET:
            ::close(connection.descriptor);
            break;
        case KivnEndPointUtility::Transport::WEB_SOCKET:
            ws_close(connection.descriptor);
            ws_close(accepted);
            break;
        case KivnEndPointUtility::Transport::QWTP:
            qwtp_socket_close(connection.descriptor);
            qwtp_socket_close(accepted);
            break;
        }
    }
}

}  // namespace
