#pragma once

#include <cstdint>
#include <string>

#include "transport/kivt_clock.h"

struct ws_instance;

namespace _kiv::proto::interaction::handler {
class KivpWebSocketProxyAuthenticationEventHandler;
}  // namespace _kiv::proto::interaction::handler
namespace _kiv::proto::interaction::listener {
class KivpConnectionEventListener;
class KivpHostnameResolutionEventListener;
}  // namespace _kiv::proto::interaction::listener

namespace _kiv::node {

// A WebSocket connection through the WebSocket layer, plain or TLS, directly or through a proxy
// whose credentials the handler gives through _kiv_node_websock_set_id_pw_callback.
class KivnEndPointWebSocketUtility {
public:
    static constexpr const char* CLAZZ = "_kiv::node::KivnEndPointWebSocketUtility";

    using ProxyHandler = ::_kiv::proto::interaction::handler::KivpWebSocketProxyAuthenticationEventHandler;

    virtual ~KivnEndPointWebSocketUtility() = default;

    // The WebSocket descriptor of the connection.
    static int _connect(const std::string& host, uint16_t port, bool secure, bool ignoreCertCNInvalid,
                        bool ignoreCertDateAndTimeInvalid, bool ignoreUnknownCA, bool ignoreRevocation,
                        const std::string& secureOptions, const std::string& cipherSuites,
                        const std::string& cipherList, const std::string& caFilePath, bool proxyDirect,
                        const std::string& proxy, const std::string& proxyBypassList, uint32_t timeout,
                        ::_kiv::proto::interaction::listener::KivpHostnameResolutionEventListener* resolutionListener,
                        ::_kiv::proto::interaction::listener::KivpConnectionEventListener* connectionListener,
                        ProxyHandler* proxyHandler, ::_kiv::transport::KivtClock clock = ::_kiv::transport::KivtSystemClock);
    static int __setup(int fd, uint32_t timeout, int* err);
    static int __connect(ws_instance* instance, const std::string& host, uint16_t port, uint32_t timeout,
                         ProxyHandler* handler, int* err,
                         ::_kiv::transport::KivtClock clock = ::_kiv::transport::KivtSystemClock);
    static long _toSecureOptionsAsLong(const std::string& names);
};

}  // namespace _kiv::node
