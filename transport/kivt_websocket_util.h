#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_map>

#include "transport/kivt_socket_util.h"
#include "transport/kivt_websocket_util_statistics.h"

namespace _kiv::transport {

// Socket util of the WebSocket transport, plain (ws) or secure (wss): the byte stream of the TCP
// util over a socket id of the WebSocket layer, whose TCP descriptor names the addresses. Here also:
// the process table that turns OpenSSL option names into the option bits of the layer's TLS settings.
class KivtWebSocketUtil : public KivtSocketUtil {
public:
    static constexpr const char* CLAZZ = "_kiv::transport::KivtWebSocketUtil";

    KivtWebSocketUtil();
    KivtWebSocketUtil(int socketId, bool secure, bool closeProhibited);
    KivtWebSocketUtil(const KivtWebSocketUtil&) = delete;
    KivtWebSocketUtil& operator=(const KivtWebSocketUtil&) = delete;
    ~KivtWebSocketUtil() override;

    // Whether the local port of the TCP connection under the socket id is port.
    bool hasPorts(unsigned short port) const;
    bool isSecure() const { return secure_; }
    int getTcpSock() const { return tcpSock_; }
    // The texts the layer recorded at the TLS handshake; empty on a plain or unbound connection.
    std::string getSSLCipherName() const { return _get_ssl_cipher_name(getSock()); }
    std::string getSSLCipherDescription() const { return _get_ssl_cipher_description(getSock()); }
    const KivtWebSocketUtilStatistics& getMasterStatistics() const;

    static std::string _get_protoname(bool secure) { return secure ? "WSS" : "WS"; }
    static std::string _get_sockname(int ws);
    static std::string _get_peername(int ws);
    // As the TCP util's, except that an unconnected descriptor raises.
    static std::string _get_sockname_via_tcp(int sock);
    static std::string _get_peername_via_tcp(int sock);
    static unsigned short _get_sockport(int ws);
    static unsigned short _get_peerport(int ws);
    static unsigned short _get_sockport_via_tcp(int sock) { return KivtSocketUtil::_get_sockport(sock); }
    static unsigned short _get_peerport_via_tcp(int sock) { return KivtSocketUtil::_get_peerport(sock); }
    static int _set_timeout(int ws, unsigned timeout, unsigned specified, const std::string& label, int* error);
    // The second argument is not used.
    static int _set_short_recv_timeout(int ws, int, unsigned timeout, const std::string& label);
    static std::string _get_ssl_cipher_name(int ws);
    static std::string _get_ssl_cipher_description(int ws);
    static void _set_child_process_init_performed();
    static bool _is_child_process_init_performed();

    // Enters the known option names; a name already there keeps its bits, so a second call changes nothing.
    static void _init_openssl_options();
    // The bits of one name; 0 for an unknown name (names compare exactly).
    static uint32_t _get_openssl_option(const std::string& name);
    // The bits of a ":"-separated list of names; unknown names and empty fields add nothing.
    static uint32_t _get_openssl_options(const std::string& names);

protected:
    const KivtSocketUtilProfile& _profile() const override;
    void _loadTransportEndPointDescription() override;

private:
    static const KivtSocketUtilProfile WS_PROFILE_;

    int32_t tcpSock_ = -1;
    bool secure_ = false;

    static std::mutex& _optionsMutex();
    static std::unordered_map<std::string, uint32_t>& _definedSSLOptions();
};

}  // namespace _kiv::transport
