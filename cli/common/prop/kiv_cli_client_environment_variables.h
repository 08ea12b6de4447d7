#pragma once

#include <cstdint>
#include <string>

namespace _kiv::_cli::_common::prop {

// The one reader of the client programs' environment: user name, password, access hash,
// WebSocket proxy, default transport and ports. Nothing is kept; every call reads again.
class KivCLIClientEnvironmentVariables {
public:
    static constexpr const char* CLAZZ = "_kiv::_cli::_common::prop::KivCLIClientEnvironmentVariables";

    static constexpr const char* USER_ = "USER";
    static constexpr const char* LOGNAME_ = "LOGNAME";
    static constexpr const char* KIV_PASSWORD_ = "KIV_PASSWORD";
    static constexpr const char* KIV_ACCESS_HASH_ = "KIV_ACCESS_HASH";
    static constexpr const char* KIV_WS_PROXY_ = "KIV_WS_PROXY";
    static constexpr const char* KIV_PROTO_ = "KIV_PROTO";
    static constexpr const char* KIV_PORT_ = "KIV_PORT";
    static constexpr const char* KIV_TCP_PORT_ = "KIV_TCP_PORT";
    static constexpr const char* KIV_QWTP_PORT_ = "KIV_QWTP_PORT";
    static constexpr const char* KIV_WSS_PORT_ = "KIV_WSS_PORT";
    static constexpr const char* KIV_WS_PORT_ = "KIV_WS_PORT";

    static constexpr uint16_t DEFAULT_TCP_PORT = 874;
    static constexpr uint16_t DEFAULT_QWTP_PORT = 65520;
    static constexpr uint16_t DEFAULT_WSS_PORT = 443;
    static constexpr uint16_t DEFAULT_WS_PORT = 80;

    virtual ~KivCLIClientEnvironmentVariables();

    // USER, or LOGNAME when USER is unset or empty.
    static std::string getUsername();
    static std::string getPassword();
    static std::string getAccessHash();
    static std::string getWebSocketProxy();

    // Callers pass all four false; exactly one ends true (TCP for an unknown or no name).
    static void getProtocol(bool& tcp, bool& qwtp, bool& wss, bool& ws) { _getProtocol(tcp, qwtp, wss, ws); }

    // The transport's variable, else KIV_PORT, else the built-in port; a variable counts only
    // when it is a plain decimal 0 to 65535 without sign, blanks or leading zeros.
    static uint16_t getTcpPort();
    static uint16_t getQwtpUniPort();
    static uint16_t getWssPort();
    static uint16_t getWsPort();
    // Raises KivCLIRefusedValueException naming the variable and its text when the one a port is
    // taken from (name, else KIV_PORT when name is unset or empty) is set but is no port: the
    // getters above would go to the built-in port instead, another port than the user meant.
    static void checkPort(const char* name);

    // The "-- [Environment Variables]" block of the configuration test; the password, and a
    // password inside the proxy address, are masked.
    static void print(int count);

protected:
    static void _getProtocol(bool& tcp, bool& qwtp, bool& wss, bool& ws);
    static bool _getPort(const char* name, uint16_t& port);
    static bool _isPort(const std::string& text, uint16_t& port);

private:
    static std::string _read(const char* name);
    static uint16_t _portOf(const char* name, uint16_t builtIn);
};

}  // namespace _kiv::_cli::_common::prop
