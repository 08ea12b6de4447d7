// The transport connection a node's settings name.

#include <unistd.h>

#include <cctype>

#include "foundation/rt/reasons.h"
#include "node/kivn_end_point_qwtp_utility.h"
#include "node/kivn_end_point_socket_utility.h"
#include "node/kivn_end_point_utility.h"
#include "node/kivn_end_point_websocket_utility.h"
#include "protocol/messages/kivp_exception.h"
#include "protocol/session/kivn_exception.h"
#include "protocol/session/kivp_session.h"
#include "protocol/session/kivp_session_properties.h"
#include "protocol/session/records/kivn_handlers.h"
#include "protocol/session/records/kivn_initiator_properties.h"
#include "protocol/session/records/kivn_listeners.h"
#include "security/interaction/handler/kivp_event_default_handlers.h"
#include "transport/qwtp/qwtp.h"
#include "transport/websocket/ws_api.h"

namespace _kiv::node {

using ::_kiv::proto::interaction::handler::KivpWebSocketProxyAuthenticationEventDefaultHandler;

KivnEndPointUtility::Connection::Connection() = default;
KivnEndPointUtility::Connection::Connection(Connection&&) noexcept = default;
KivnEndPointUtility::Connection& KivnEndPointUtility::Connection::operator=(Connection&&) noexcept = default;
KivnEndPointUtility::Connection::~Connection() = default;

KivnEndPointUtility::Connection KivnEndPointUtility::_connectTransport(
    const std::string& host, uint16_t port, KivnInitiatorProperties& node, KivnListeners* listeners,
    KivnHandlers* handlers, ::_kiv::proto::KivpSessionProperties* sessionProperties) {
    std::string name = node.getTransportProto();
    for (char& c : name) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    auto* resolution = listeners != nullptr ? listeners->getHostnameResolutionEventListener() : nullptr;
    auto* connection = listeners != nullptr ? listeners->getConnectionEventListener() : nullptr;
    Connection connected;
    if (name == KivnInitiatorProperties::TRANSPORT_QWTP_) {
        connected.transport = Transport::QWTP;
        connected.descriptor = KivnEndPointQwtpUtility::_connect(
            host, port, node.getTransportTimeout(), node.getQwtpPort(), node.getQwtpCongControl(),
            node.getQwtpSendingBufferSize(), node.getQwtpReceivingBufferSize(), node.getQwtpMss(),
            node.isQwtpPaceControl(), node.getQwtpExtensionBufferSize(), node.getQwtpTargetThroughput(), resolution,
            connection);
        if (sessionProperties != nullptr) {
            sessionProperties->setQwtpCongestionModeToRequest(
                KivnEndPointQwtpUtility::_get_congctrl_as_KIVP_flags(node.getQwtpCongControl()));
        }
    } else if (name == KivnInitiatorProperties::TRANSPORT_WS_) {
        connected.transport = Transport::WEB_SOCKET;
        KivnEndPointWebSocketUtility::ProxyHandler* proxy =
            handlers != nullptr ? handlers->getWebSocketProxyAuthHandler() : nullptr;
        if (proxy == nullptr) {
            connected.defaultProxyHandler.reset(KivpWebSocketProxyAuthenticationEventDefaultHandler::createInstance());
            proxy = connected.defaultProxyHandler.get();
        }
        connected.descriptor = KivnEndPointWebSocketUtility::_connect(
            host, port, !node.isWebSocketNoSecure(), node.isWebSocketSecureIgnoreCertCNInvalid(),
            node.isWebSocketSecureIgnoreCertDateAndTimeInvalid(), node.isWebSocketSecureIgnoreUnknownCA(),
            node.isWebSocketSecureIgnoreRevocation(), node.getWebSocketSecureOptions(), node.getWebSocketCipherSuites(),
            node.getWebSocketCipherList(), node.getWebSocketCAFilePath(), node.getWebSocketProxyDirect(),
            node.getWebSocketProxy(), node.getWebSocketProxyBypassList(), node.getTransportTimeout(), resolution,
            connection, proxy);
    } else if (name == KivnInitiatorProperties::TRANSPORT_SOCK_) {
        connected.transport = Transport::SOCKET;
        connected.descriptor =
            KivnEndPointSocketUtility::_connect(host, port, node.getTransportTimeout(), node.getTcpCongControl(),
                                                node.getTcpSocketSendBuffer(), resolution, connection);
    } else {
        const ::_kiv::proto::KivpException cause(CLAZZ, __LINE__, reason::CONNECTION_REFUSED);
        throw KivnException(CLAZZ, __LINE__, "Unknown transport type was detected at a node.", &cause);
    }
    return connected;
}

namespace {

// The builders leave a descriptor they could not take over to the caller.
void closeConnection(const KivnEndPointUtility::Connection& connection) {
    switch (connection.transport) {
        case KivnEndPointUtility::Transport::QWTP:
            qwtp_socket_close(connection.descriptor);
            break;
        case KivnEndPointUtility::Transport::WEB_SOCKET:
            ws_close(connection.descriptor);
            break;
        case KivnEndPointUtility::Transport::SOCKET:
            ::close(connection.descriptor);
            break;
    }
}

}  // namespace

::_kiv::proto::KivpSession* KivnEndPointUtility::createConnect(
    const std::string& host, uint16_t port, KivnInitiatorProperties& node, KivnListeners* listeners,
    KivnHandlers* handlers, ::_kiv::proto::KivpSessionProperties* sessionProperties,
    ::_kiv::proto::KivpSessionNegotiationIntercepter* intercepter) {
    Connection connection = _connectTransport(host, port, node, listeners, handlers, sessionProperties);
    return _buildSession(connection, listeners, handlers, sessionProperties, intercepter);
}

::_kiv::proto::KivpSession* KivnEndPointUtility::createConnect(
    const std::string& host, uint16_t port, KivnInitiatorProperties& node, KivnListeners* listeners,
    KivnHandlers* handlers, std::unique_ptr<::_kiv::proto::KivpSessionProperties>& sessionProperties,
    ::_kiv::proto::KivpSessionNegotiationIntercepter* intercepter) {
    Connection connection = _connectTransport(host, port, node, listeners, handlers, sessionProperties.get());
    return _buildSession(connection, listeners, handlers, sessionProperties.release(), intercepter);
}

::_kiv::proto::KivpSession* KivnEndPointUtility::_buildSession(
    Connection& connection, KivnListeners* listeners, KivnHandlers* handlers,
    ::_kiv::proto::KivpSessionProperties* sessionProperties,
    ::_kiv::proto::KivpSessionNegotiationIntercepter* intercepter) {
    using ::_kiv::proto::KivpSession;
    auto* authentication = listeners != nullptr ? listeners->getAuthenticationEventListener() : nullptr;
    auto* connectionListener = listeners != nullptr ? listeners->getConnectionEventListener() : nullptr;
    auto* resolution = listeners != nullptr ? listeners->getHostnameResolutionEventListener() : nullptr;
    auto* session = listeners != nullptr ? listeners->getSessionEventListener() : nullptr;
    auto* message = listeners != nullptr ? listeners->getMessageEventListener() : nullptr;
    auto* operation = listeners != nullptr ? listeners->getOperationEventListener() : nullptr;
    auto* knownHosts = handlers != nullptr ? handlers->getKnownHostsKeyConfirmationEventHandler() : nullptr;
    try {
        switch (connection.transport) {
            case Transport::QWTP:
                return KivpSession::buildInQwtp(connection.descriptor, sessionProperties, intercepter, knownHosts,
                                                authentication, message, operation, connectionListener, resolution,
                                                session);
            case Transport::WEB_SOCKET: {
                KivnEndPointWebSocketUtility::ProxyHandler* proxy =
                    handlers != nullptr ? handlers->getWebSocketProxyAuthHandler() : nullptr;
                if (proxy == nullptr) {
                    proxy = connection.defaultProxyHandler.get();
                }
                return KivpSession::buildInWebSocket(connection.descriptor, sessionProperties, intercepter,
                                                     knownHosts, authentication, message, operation,
                                                     connectionListener, resolution, proxy,
                                                     connection.defaultProxyHandler.release(), session);
            }
            case Transport::SOCKET:
                break;
        }
        return KivpSession::buildInSocket(connection.descriptor, sessionProperties, intercepter, knownHosts,
                                          authentication, message, operation, connectionListener, resolution,
                                          session);
    } catch (const ::_kiv::proto::KivpException& e) {
        closeConnection(connection);
        throw KivnException(CLAZZ, __LINE__, &e);
    } catch (...) {
        closeConnection(connection);
        throw;
    }
}

}  // namespace _kiv::node
