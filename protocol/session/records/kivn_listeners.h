#pragma once

namespace _kiv::proto::interaction::listener {
class KivpAuthenticationEventListener;
class KivpConnectionEventListener;
class KivpHostnameResolutionEventListener;
class KivpSessionEventListener;
class KivpMessageEventListener;
class KivpOperationEventListener;
}  // namespace _kiv::proto::interaction::listener

namespace _kiv::transport {
class KivtSocketUtilStatisticsListener;
class KivtQwtpUtilStatisticsListener;
class KivtWebSocketUtilStatisticsListener;
}  // namespace _kiv::transport

namespace _kiv::node {

class KivnApplicationStatisticsListener;

// The listeners a caller hands to a point: the session-level event listeners, the transport
// statistics listeners and the application statistics listener. Owns none of them; each getter
// answers null for a listener not given. Each operation derives its own bundle.
class KivnListeners {
public:
    using AuthenticationListener = ::_kiv::proto::interaction::listener::KivpAuthenticationEventListener;
    using ConnectionListener = ::_kiv::proto::interaction::listener::KivpConnectionEventListener;
    using HostnameResolutionListener = ::_kiv::proto::interaction::listener::KivpHostnameResolutionEventListener;
    using SessionListener = ::_kiv::proto::interaction::listener::KivpSessionEventListener;
    using MessageListener = ::_kiv::proto::interaction::listener::KivpMessageEventListener;
    using OperationListener = ::_kiv::proto::interaction::listener::KivpOperationEventListener;
    using SocketStatisticsListener = ::_kiv::transport::KivtSocketUtilStatisticsListener;
    using QwtpStatisticsListener = ::_kiv::transport::KivtQwtpUtilStatisticsListener;
    using WebSocketStatisticsListener = ::_kiv::transport::KivtWebSocketUtilStatisticsListener;

    KivnListeners() = default;
    KivnListeners(AuthenticationListener* authentication, ConnectionListener* connection,
                  HostnameResolutionListener* hostnameResolution, SessionListener* session, MessageListener* message,
                  OperationListener* operation, SocketStatisticsListener* socketStatistics,
                  QwtpStatisticsListener* qwtpStatistics, WebSocketStatisticsListener* webSocketStatistics,
                  KivnApplicationStatisticsListener* applicationStatistics)
        : authentication_(authentication),
          connection_(connection),
          hostnameResolution_(hostnameResolution),
          session_(session),
          message_(message),
          operation_(operation),
          socketStatistics_(socketStatistics),
          qwtpStatistics_(qwtpStatistics),
          webSocketStatistics_(webSocketStatistics),
          applicationStatistics_(applicationStatistics) {}
    KivnListeners(const KivnListeners&) = default;
    KivnListeners& operator=(const KivnListeners&) = default;
    virtual ~KivnListeners() {
        authentication_ = nullptr;
        connection_ = nullptr;
        hostnameResolution_ = nullptr;
        session_ = nullptr;
        message_ = nullptr;
        operation_ = nullptr;
        socketStatistics_ = nullptr;
        qwtpStatistics_ = nullptr;
        webSocketStatistics_ = nullptr;
        applicationStatistics_ = nullptr;
    }

    AuthenticationListener* getAuthenticationEventListener() const { return authentication_; }
    ConnectionListener* getConnectionEventListener() const { return connection_; }
    HostnameResolutionListener* getHostnameResolutionEventListener() const { return hostnameResolution_; }
    SessionListener* getSessionEventListener() const { return session_; }
    MessageListener* getMessageEventListener() const { return message_; }
    OperationListener* getOperationEventListener() const { return operation_; }
    SocketStatisticsListener* getSocketStatisticsListener() const { return socketStatistics_; }
    QwtpStatisticsListener* getQwtpStatisticsListener() const { return qwtpStatistics_; }
    WebSocketStatisticsListener* getWebSocketStatisticsListener() const { return webSocketStatistics_; }
    KivnApplicationStatisticsListener* getApplicationStatisticsListener() const { return applicationStatistics_; }

private:
    AuthenticationListener* authentication_ = nullptr;
    ConnectionListener* connection_ = nullptr;
    HostnameResolutionListener* hostnameResolution_ = nullptr;
    SessionListener* session_ = nullptr;
    MessageListener* message_ = nullptr;
    OperationListener* operation_ = nullptr;
    SocketStatisticsListener* socketStatistics_ = nullptr;
    QwtpStatisticsListener* qwtpStatistics_ = nullptr;
    WebSocketStatisticsListener* webSocketStatistics_ = nullptr;
    KivnApplicationStatisticsListener* applicationStatistics_ = nullptr;
};

}  // namespace _kiv::node
