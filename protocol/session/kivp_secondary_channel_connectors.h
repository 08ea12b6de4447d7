#pragma once

#include <cstdint>
#include <string>

#include "transport/kivt_clock.h"

namespace _kiv::proto::interaction::handler {
class KivpWebSocketProxyAuthenticationEventHandler;
}  // namespace _kiv::proto::interaction::handler

namespace _kiv::proto::interaction::listener {
class KivpConnectionEventListener;
class KivpHostnameResolutionEventListener;
}  // namespace _kiv::proto::interaction::listener

namespace _kiv::proto {

// How a bonded session's further connections are made, one connect per transport, each giving
// the connected descriptor (the caller owns it) or raising what the connect raised. The node's
// connect helpers sit above the session, so the node's end point hands them down at load time.
struct KivpSecondaryChannelConnectors {
    using ResolutionListener = ::_kiv::proto::interaction::listener::KivpHostnameResolutionEventListener;
    using ConnectionListener = ::_kiv::proto::interaction::listener::KivpConnectionEventListener;
    using ProxyHandler = ::_kiv::proto::interaction::handler::KivpWebSocketProxyAuthenticationEventHandler;

    int (*qwtp)(const std::string& host, uint16_t port, uint32_t timeout, uint16_t qwtpPort,
                const std::string& congestionName, int64_t sendingBuffer, int64_t receivingBuffer, int32_t mss,
                bool paceControl, uint64_t extensionBufferSize, int64_t targetThroughput,
                ResolutionListener* resolutionListener, ConnectionListener* connectionListener,
                ::_kiv::transport::KivtClock clock) = nullptr;
    int (*webSocket)(const std::string& host, uint16_t port, bool secure, bool ignoreCertCNInvalid,
                     bool ignoreCertDateAndTimeInvalid, bool ignoreUnknownCA, bool ignoreRevocation,
                     const std::string& secureOptions, const std::string& cipherSuites, const std::string& cipherList,
                     const std::string& caFilePath, bool proxyDirect, const std::string& proxy,
                     const std::string& proxyBypassList, uint32_t timeout, ResolutionListener* resolutionListener,
                     ConnectionListener* connectionListener, ProxyHandler* proxyHandler,
                     ::_kiv::transport::KivtClock clock) = nullptr;
    int (*socket)(const std::string& host, uint16_t port, uint32_t timeout, const std::string& congestionName,
                  uint64_t sendBuffer, ResolutionListener* resolutionListener, ConnectionListener* connectionListener,
                  ::_kiv::transport::KivtClock clock) = nullptr;
};

// The process's one set of connects; never null. A connect not handed down raises
// LuzoIllegalStateException when a channel asks for it.
KivpSecondaryChannelConnectors& kivpSecondaryChannelConnectors();

}  // namespace _kiv::proto
