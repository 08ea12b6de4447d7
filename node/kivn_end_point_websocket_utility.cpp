#include "node/kivn_end_point_websocket_utility.h"

#include <netdb.h>

#include <cerrno>

#include "foundation/log/luzo_log.h"
#include "foundation/rt/reasons.h"
#include "foundation/rt/shown_text.h"
#include "node/kivn_end_point_utility.h"
#include "node/kivn_timed_connect.h"
#include "node/kivn_websocket_proxy_callback.h"
#include "protocol/messages/kivp_exception.h"
#include "protocol/session/kivn_exception.h"
#include "runtime/std/kiv_std_signal.h"
#include "security/interaction/kivp_notification_events.h"
#include "security/interaction/listener/kivp_event_listeners.h"
#include "transport/kivt_websocket_util.h"
#include "transport/websocket/ws_api.h"

namespace _kiv::node {

using ::_kiv::proto::interaction::KivpConnectionEvent;
using ::_kiv::proto::interaction::listener::KivpConnectionEventListener;
using ::_kiv::proto::interaction::listener::KivpHostnameResolutionEventListener;
using ::_kiv::transport::KivtWebSocketUtil;

namespace {

constexpr uint16_t REASON_CONNECTION_FAILED_ = ::_kiv::reason::CONNECTION_REFUSED;
const char* const LABEL_ = "for creating connection";

[[noreturn]] void raiseConnectionFailure(int32_t line, const char* message) {
    const ::_kiv::proto::KivpException cause(KivnEndPointWebSocketUtility::CLAZZ, line, REASON_CONNECTION_FAILED_);
    throw KivnException(KivnEndPointWebSocketUtility::CLAZZ, line, message, &cause);
}

const char* orNull(const std::string& text) { return text.empty() ? nullptr : text.c_str(); }

// The layer hands its callback an untyped handler; ours is always a proxy handler.
int proxyCredentials(char* user, char* password, const char* proxy, const char* realm, void* handler) {
    return _kiv_node_websock_set_id_pw_callback(
        user, password, proxy, realm, static_cast<KivnEndPointWebSocketUtility::ProxyHandler*>(handler));
}

int stopRequested(void*) {
    return _kiv_std_signal_manager_stop_reason() != 0 ? 1 : 0;
}

}  // namespace

long KivnEndPointWebSocketUtility::_toSecureOptionsAsLong(const std::string& names) {
    return static_cast<long>(KivtWebSocketUtil::_get_openssl_options(names));
}

int KivnEndPointWebSocketUtility::__setup(int fd, uint32_t timeout, int* err) {
    return KivtWebSocketUtil::_set_timeout(fd, timeout, 3, LABEL_, err);
}

int KivnEndPointWebSocketUtility::__connect(ws_instance* instance, const std::string& host, uint16_t port,
                                            uint32_t timeout, ProxyHandler* handler, int* err,
                                            ::_kiv::transport::KivtClock clock) {
    // The layer's descriptor does not exist before the connect, so the lines carry none.
    static const KivnTimedConnectTexts TEXTS = {CLAZZ, "Error in connecting on a socket (errno=%d).",
                                                "Stop connecting on a socket by a signal (signum=%d).",
                                                "A transport on a socket connecting was timed out (elapsed=%lld sec).",
                                                false};
    // The layer's connect runs its handshakes in one call: it is given the same bound as a TCP
    // connect and the stop, which it hears while it waits.
    if (ws_client_set_connect_bound(instance, static_cast<int64_t>(timeout) * 1000, &stopRequested, nullptr) != 0) {
        if (err != nullptr) *err = errno;
        return -1;
    }
    return kivnTimedConnect([&] { return ws_connect(instance, host.c_str(), port, &proxyCredentials, handler); }, -1,
                            timeout, err, TEXTS, clock);
}

int KivnEndPointWebSocketUtility::_connect(const std::string& host, uint16_t port, bool secure,
                                           bool ignoreCertCNInvalid, bool ignoreCertDateAndTimeInvalid,
                                           bool ignoreUnknownCA, bool /*ignoreRevocation*/,
                                           const std::string& secureOptions, const std::string& cipherSuites,
                                           const std::string& cipherList, const std::string& caFilePath,
                                           bool proxyDirect, const std::string& proxy,
                                           const std::string& proxyBypassList, uint32_t timeout,
                                           KivpHostnameResolutionEventListener* resolutionListener,
                                           KivpConnectionEventListener* connectionListener, ProxyHandler* proxyHandler,
                                           ::_kiv::transport::KivtClock clock) {
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "connect ws_proxy direct=%d %s %s", proxyDirect ? 1 : 0,
                  ::luzo::_rt::maskedProxy(proxy).c_str(), proxyBypassList.c_str());
    // The layer's certificate switches in its order: self-signed, insecure, host-name check, expired.
    ws_instance* instance = ws_client_instance_init(
        secure ? 1 : 0, _toSecureOptionsAsLong(secureOptions), ignoreUnknownCA ? 1 : 0, ignoreUnknownCA ? 1 : 0,
        ignoreCertCNInvalid ? 1 : 0, ignoreCertDateAndTimeInvalid ? 1 : 0, orNull(cipherSuites), orNull(cipherList),
        orNull(caFilePath), orNull(proxy), orNull(proxyBypassList), proxyDirect ? 1 : 0, 0);
    if (instance == nullptr) {
        raiseConnectionFailure(__LINE__, "WebSocket instance failed.");
    }
    // Straight to the host the name is resolved here first, so that one that does not resolve is
    // told in the resolver's words, as over TCP; through a proxy the proxy resolves it.
    char chosenProxy[1024];
    if (ws_client_proxy_for(instance, host.c_str(), chosenProxy, sizeof(chosenProxy)) == nullptr) {
        addrinfo* resolved = nullptr;
        const int code = KivnEndPointUtility::getAddrinfo(host, port, &resolved, resolutionListener);
        if (resolved != nullptr) ::freeaddrinfo(resolved);
        if (code != 0) {
            raiseConnectionFailure(__LINE__, "getaddrinfo to retrieve address failed.");
        }
    }
    KivpConnectionEvent event;
    event.setHostname(host);
    event.setPortNumber(port);
    if (connectionListener != nullptr) connectionListener->onConnecting(event);
    int error = 0;
    const int fd = __connect(instance, host, port, timeout, proxyHandler, &error, clock);
    if (fd < 0) {
        event.setErrno(error);
        kivnRaiseIfConnectStopped(CLAZZ, __LINE__);
        if (connectionListener != nullptr) connectionListener->onConnectFailed(event);
        raiseConnectionFailure(__LINE__, "connect failed.");
    }
    if (connectionListener != nullptr) {
        const std::string name = KivtWebSocketUtil::_get_ssl_cipher_name(fd);
        const std::string description = KivtWebSocketUtil::_get_ssl_cipher_description(fd);
        _LUZOLogDebug(CLAZZ, 0, __LINE__, "connect wss_cipher_name %s, wss_cipher_desc %s", name.c_str(),
                      description.c_str());
        event.setWssCipherName(name);
        event.setWssCipherDescription(description);
        connectionListener->onConnected(event);
        connectionListener->onSettingUp(event);
    }
    error = 0;
    if (__setup(fd, timeout, &error) != 0) {
        event.setErrno(error);
        ws_close(fd);
        raiseConnectionFailure(__LINE__, "socket setup failed.");
    }
    if (connectionListener != nullptr) connectionListener->onSetUp(event);
    return fd;
}

}  // namespace _kiv::node
