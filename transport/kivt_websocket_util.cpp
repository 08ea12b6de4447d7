#include "transport/kivt_websocket_util.h"

#include <openssl/ssl.h>

#include <cstdint>
#include <memory>
#include <new>
#include <stdexcept>
#include <utility>

#include "foundation/log/luzo_log.h"
#include "foundation/rt/exceptions.h"
#include "foundation/rt/text.h"
#include "runtime/kiv_transport_steps.h"
#include "transport/websocket/ws_api.h"

namespace _kiv::transport {

namespace {

// The layer keeps option bits as 32-bit values; a name whose bit OpenSSL moved past them
// stops the build here instead of silently turning into another option.
constexpr uint32_t _optionBits(uint64_t bits) {
    return bits > UINT32_MAX ? throw std::logic_error("OpenSSL option past 32 bits") : static_cast<uint32_t>(bits);
}

#define KIVT_SSL_OPTION(name) {#name, _optionBits(name)}

// In the order they are entered.
constexpr std::pair<const char*, uint32_t> OPENSSL_OPTIONS[] = {
    KIVT_SSL_OPTION(SSL_OP_SAFARI_ECDHE_ECDSA_BUG),
    KIVT_SSL_OPTION(SSL_OP_DONT_INSERT_EMPTY_FRAGMENTS),
    KIVT_SSL_OPTION(SSL_OP_TLSEXT_PADDING),
    KIVT_SSL_OPTION(SSL_OP_ALL),
    KIVT_SSL_OPTION(SSL_OP_TLS_ROLLBACK_BUG),
    KIVT_SSL_OPTION(SSL_OP_CIPHER_SERVER_PREFERENCE),
    KIVT_SSL_OPTION(SSL_OP_NO_SSLv3),
    KIVT_SSL_OPTION(SSL_OP_NO_TLSv1),
    KIVT_SSL_OPTION(SSL_OP_NO_TLSv1_1),
    KIVT_SSL_OPTION(SSL_OP_NO_TLSv1_2),
    KIVT_SSL_OPTION(SSL_OP_NO_TLSv1_3),
    KIVT_SSL_OPTION(SSL_OP_NO_DTLSv1),
    KIVT_SSL_OPTION(SSL_OP_NO_DTLSv1_2),
    KIVT_SSL_OPTION(SSL_OP_NO_SESSION_RESUMPTION_ON_RENEGOTIATION),
    KIVT_SSL_OPTION(SSL_OP_NO_COMPRESSION),
    KIVT_SSL_OPTION(SSL_OP_NO_QUERY_MTU),
    KIVT_SSL_OPTION(SSL_OP_COOKIE_EXCHANGE),
    KIVT_SSL_OPTION(SSL_OP_NO_TICKET),
    KIVT_SSL_OPTION(SSL_OP_ALLOW_UNSAFE_LEGACY_RENEGOTIATION),
    KIVT_SSL_OPTION(SSL_OP_LEGACY_SERVER_CONNECT),
    KIVT_SSL_OPTION(SSL_OP_NO_ENCRYPT_THEN_MAC),
    KIVT_SSL_OPTION(SSL_OP_NO_RENEGOTIATION),
    KIVT_SSL_OPTION(SSL_OP_ALLOW_NO_DHE_KEX),
    KIVT_SSL_OPTION(SSL_OP_PRIORITIZE_CHACHA),
    KIVT_SSL_OPTION(SSL_OP_ENABLE_MIDDLEBOX_COMPAT),
    KIVT_SSL_OPTION(SSL_OP_NO_ANTI_REPLAY),
};

#undef KIVT_SSL_OPTION

}  // namespace

std::mutex& KivtWebSocketUtil::_optionsMutex() {
    static std::mutex mutex;
    return mutex;
}

std::unordered_map<std::string, uint32_t>& KivtWebSocketUtil::_definedSSLOptions() {
    static std::unordered_map<std::string, uint32_t> options;
    return options;
}

void KivtWebSocketUtil::_init_openssl_options() {
    std::lock_guard<std::mutex> lock(_optionsMutex());
    auto& options = _definedSSLOptions();
    for (const auto& [name, bits] : OPENSSL_OPTIONS) {
        options.emplace(name, bits);
    }
}

namespace {

// Hands the runtime the filling of the OpenSSL option table, which its library start-up runs first.
const bool OPTIONS_STEP_HANDED_DOWN_ = [] {
    ::_kiv::_rt::kivTransportSteps().initWebSocketOpenSSLOptions = &KivtWebSocketUtil::_init_openssl_options;
    return true;
}();

}  // namespace

uint32_t KivtWebSocketUtil::_get_openssl_option(const std::string& name) {
    std::lock_guard<std::mutex> lock(_optionsMutex());
    const auto& options = _definedSSLOptions();
    const auto found = options.find(name);
    return found == options.end() ? 0 : found->second;
}

uint32_t KivtWebSocketUtil::_get_openssl_options(const std::string& names) {
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "get_openssl_opts %s", names.c_str());
    std::unique_ptr<char[]> copy;
    try {
        copy.reset(new char[names.size() + 1]());
    } catch (const std::bad_alloc& e) {
        throw ::luzo::_rt::LuzoStdException(CLAZZ, __LINE__, e);
    }
    names.copy(copy.get(), names.size());
    uint32_t result = 0;
    char* state = nullptr;
    for (char* token = ::luzo::_rt::tcstok_s(copy.get(), ":", &state); token != nullptr;
         token = ::luzo::_rt::tcstok_s(nullptr, ":", &state)) {
        result |= _get_openssl_option(token);
    }
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "get_openssl_opts %08X (as_long)", result);
    return result;
}

namespace {

bool WS_CHILD_PROCESS_INIT_PERFORMED = false;

ssize_t wsSend(int sock, const void* bytes, size_t n, int /*flags*/) {
    return ws_send(sock, bytes, static_cast<int32_t>(n), 0);
}

ssize_t wsRecv(int sock, void* buffer, size_t n, int /*flags*/) {
    return ws_recv(sock, buffer, static_cast<int32_t>(n), 0);
}

int wsSetTimeout(int sock, bool receive, const timeval& value) {
    return ws_setsockopt(sock, receive ? WS_SO_RCVTIMEO : WS_SO_SNDTIMEO, &value, sizeof(value));
}

std::string copyOf(const char* text) { return text == nullptr ? std::string() : std::string(text); }

}  // namespace

const KivtSocketUtilProfile KivtWebSocketUtil::WS_PROFILE_ = {
    .clazz = KivtWebSocketUtil::CLAZZ,
    .kind = "ws",
    .recvError = "WebSocket error in receiving on a socket.",
    .signalStop = "Stop on a WebSocket socket by a signal (sock=%d, errno=%d, signum=%d).",
    .notBoundSend = "No socket is bound.",
    .notBoundRecv = "No socket is bound.",
    .retryOnInterrupt = true,
    .send = wsSend,
    .recv = wsRecv,
    .setTimeout = wsSetTimeout,
    .shortTimeout = KivtSocketUtil::_guess_short_timeout,
    // A receiver waiting in its slice ends at once and the close is not held for it.
    .shutdown = ws_shutdown_local,
    .close = ws_close,
    .sendv = nullptr,
    .recvv = nullptr,
    .stop = ws_shutdown,
};

const KivtSocketUtilProfile& KivtWebSocketUtil::_profile() const { return WS_PROFILE_; }

KivtWebSocketUtil::KivtWebSocketUtil()
    : KivtSocketUtil(std::make_unique<KivtWebSocketUtilStatistics>(),
                     std::make_unique<KivtWebSocketUtilStatisticsRecorder>()) {}

KivtWebSocketUtil::KivtWebSocketUtil(int socketId, bool secure, bool closeProhibited) : KivtWebSocketUtil() {
    _bind(socketId, closeProhibited);
    tcpSock_ = ws_get_tcp_sock(socketId);
    secure_ = secure;
    auto& statistics = static_cast<KivtWebSocketUtilStatistics&>(_statistics());
    statistics.setWebSocket(socketId);
    static_cast<KivtWebSocketUtilStatisticsRecorder&>(_recorder()).setMasterStatistics(&statistics);
    try {
        _loadTransportEndPointDescription();
    } catch (...) {
        // Closed here, while the layer's close is still the one this util calls.
        _destruct();
        throw;
    }
}

KivtWebSocketUtil::~KivtWebSocketUtil() {
    _destruct();
    tcpSock_ = -1;
    secure_ = false;
}

const KivtWebSocketUtilStatistics& KivtWebSocketUtil::getMasterStatistics() const {
    return static_cast<const KivtWebSocketUtilStatistics&>(KivtSocketUtil::getMasterStatistics());
}

bool KivtWebSocketUtil::hasPorts(unsigned short port) const {
    return tcpSock_ != -1 && getSock() != -1 && _get_sockport_via_tcp(tcpSock_) == port;
}

void KivtWebSocketUtil::_loadTransportEndPointDescription() {
    if (tcpSock_ == -1) {
        return;
    }
    protocolName_ = _get_protoname(secure_);
    localEndPoint_ = _get_sockname_via_tcp(tcpSock_);
    peerEndPoint_ = _get_peername_via_tcp(tcpSock_);
}

std::string KivtWebSocketUtil::_get_sockname(int ws) { return _get_sockname_via_tcp(ws_get_tcp_sock(ws)); }

std::string KivtWebSocketUtil::_get_peername(int ws) { return _get_peername_via_tcp(ws_get_tcp_sock(ws)); }

std::string KivtWebSocketUtil::_get_sockname_via_tcp(int sock) {
    return _address_text(_tcp_address, sock, false, false, CLAZZ, __LINE__);
}

std::string KivtWebSocketUtil::_get_peername_via_tcp(int sock) {
    return _address_text(_tcp_address, sock, true, false, CLAZZ, __LINE__);
}

unsigned short KivtWebSocketUtil::_get_sockport(int ws) { return _get_sockport_via_tcp(ws_get_tcp_sock(ws)); }

unsigned short KivtWebSocketUtil::_get_peerport(int ws) {
    // Through a proxy the TCP peer is the proxy; the serving side's port is the one asked for.
    const uint16_t server = ws_get_server_port(ws);
    return server != 0 ? server : _get_peerport_via_tcp(ws_get_tcp_sock(ws));
}

int KivtWebSocketUtil::_set_timeout(int ws, unsigned timeout, unsigned specified, const std::string& label,
                                    int* error) {
    return _set_timeout_with(WS_PROFILE_, ws, timeout, specified, label, error);
}

int KivtWebSocketUtil::_set_short_recv_timeout(int ws, int, unsigned timeout, const std::string& label) {
    return _set_short_recv_timeout_with(WS_PROFILE_, ws, timeout, label);
}

std::string KivtWebSocketUtil::_get_ssl_cipher_name(int ws) {
    return ws == -1 ? std::string() : copyOf(ws_get_ssl_cipher_name(ws));
}

std::string KivtWebSocketUtil::_get_ssl_cipher_description(int ws) {
    return ws == -1 ? std::string() : copyOf(ws_get_ssl_cipher_description(ws));
}

void KivtWebSocketUtil::_set_child_process_init_performed() { WS_CHILD_PROCESS_INIT_PERFORMED = true; }

bool KivtWebSocketUtil::_is_child_process_init_performed() { return WS_CHILD_PROCESS_INIT_PERFORMED; }

}  // namespace _kiv::transport
