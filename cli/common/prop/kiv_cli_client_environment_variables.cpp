#include "cli/common/prop/kiv_cli_client_environment_variables.h"

#include <cstdio>
#include <cstdlib>

#include "cli/common/prop/kiv_cli_property_exception.h"
#include "foundation/rt/luzo_system.h"
#include "foundation/rt/shown_text.h"
#include "runtime/kiv_text.h"

namespace _kiv::_cli::_common::prop {

namespace {

constexpr const char* PASSWORD_MASK = "********";

}  // namespace

KivCLIClientEnvironmentVariables::~KivCLIClientEnvironmentVariables() = default;

std::string KivCLIClientEnvironmentVariables::_read(const char* name) {
    std::string value;
    if (!::luzo::_rt::LuzoSystem::getEnv(name, value)) value.clear();
    return value;
}

std::string KivCLIClientEnvironmentVariables::getUsername() {
    std::string user = _read(USER_);
    if (user.empty()) user = _read(LOGNAME_);
    return user;
}

std::string KivCLIClientEnvironmentVariables::getPassword() { return _read(KIV_PASSWORD_); }

std::string KivCLIClientEnvironmentVariables::getAccessHash() { return _read(KIV_ACCESS_HASH_); }

std::string KivCLIClientEnvironmentVariables::getWebSocketProxy() { return _read(KIV_WS_PROXY_); }

void KivCLIClientEnvironmentVariables::_getProtocol(bool& tcp, bool& qwtp, bool& wss, bool& ws) {
    const std::string proto = _read(KIV_PROTO_);
    if (!proto.empty()) {
        qwtp = _kiv::_rt::tcscasecmp(proto.c_str(), "qwtp") == 0;
        wss = _kiv::_rt::tcscasecmp(proto.c_str(), "wss") == 0;
        ws = _kiv::_rt::tcscasecmp(proto.c_str(), "ws") == 0;
        tcp = _kiv::_rt::tcscasecmp(proto.c_str(), "tcp") == 0;
    }
    if (!qwtp && !wss && !ws) tcp = true;
}

bool KivCLIClientEnvironmentVariables::_isPort(const std::string& text, uint16_t& port) {
    const uint16_t candidate = static_cast<uint16_t>(_kiv::_rt::ttoi(text.c_str()));
    // Only a text that reads back exactly counts: no sign, blanks, leading zeros or wrap.
    if (_kiv::_rt::to_tstring(static_cast<unsigned int>(candidate)) != text) return false;
    port = candidate;
    return true;
}

bool KivCLIClientEnvironmentVariables::_getPort(const char* name, uint16_t& port) {
    for (const char* variable : {name, KIV_PORT_}) {
        const std::string text = _read(variable);
        if (!text.empty() && _isPort(text, port)) return true;
    }
    return false;
}

void KivCLIClientEnvironmentVariables::checkPort(const char* name) {
    for (const char* variable : {name, KIV_PORT_}) {
        const std::string text = _read(variable);
        if (text.empty()) continue;
        uint16_t port = 0;
        if (_isPort(text, port)) return;
        throw KivCLIRefusedValueException(
            CLAZZ, __LINE__,
            std::string(variable) + "=" + text + ": not a port number (a plain decimal from 0 to 65535)");
    }
}

uint16_t KivCLIClientEnvironmentVariables::_portOf(const char* name, uint16_t builtIn) {
    uint16_t port = builtIn;
    return _getPort(name, port) ? port : builtIn;
}

uint16_t KivCLIClientEnvironmentVariables::getTcpPort() { return _portOf(KIV_TCP_PORT_, DEFAULT_TCP_PORT); }

uint16_t KivCLIClientEnvironmentVariables::getQwtpUniPort() { return _portOf(KIV_QWTP_PORT_, DEFAULT_QWTP_PORT); }

uint16_t KivCLIClientEnvironmentVariables::getWssPort() { return _portOf(KIV_WSS_PORT_, DEFAULT_WSS_PORT); }

uint16_t KivCLIClientEnvironmentVariables::getWsPort() { return _portOf(KIV_WS_PORT_, DEFAULT_WS_PORT); }

void KivCLIClientEnvironmentVariables::print(int count) {
    std::string password = _read(KIV_PASSWORD_);
    const bool hasPassword = !password.empty();
    _kiv::_rt::tsclear(password);
    std::string proxy = _read(KIV_WS_PROXY_);
    const std::string shownProxy = ::luzo::_rt::maskedProxy(proxy);
    _kiv::_rt::tsclear(proxy);

    std::printf("-- [Environment Variables] -------------------------------------------------\n");
    std::printf("USER          : %s\n", _read(USER_).c_str());
    std::printf("LOGNAME       : %s\n", _read(LOGNAME_).c_str());
    std::printf("KIV_PASSWORD  : %s\n", hasPassword ? PASSWORD_MASK : "");
    std::printf("KIV_WS_PROXY  : %s\n", shownProxy.c_str());
    if (count >= 2) {
        std::printf("KIV_PROTO     : %s\n", _read(KIV_PROTO_).c_str());
        std::printf("KIV_PORT      : %s\n", _read(KIV_PORT_).c_str());
        std::printf("KIV_TCP_PORT  : %s\n", _read(KIV_TCP_PORT_).c_str());
        std::printf("KIV_QWTP_PORT : %s\n", _read(KIV_QWTP_PORT_).c_str());
        std::printf("KIV_WSS_PORT  : %s\n", _read(KIV_WSS_PORT_).c_str());
        std::printf("KIV_WS_PORT   : %s\n", _read(KIV_WS_PORT_).c_str());
    }
    std::fflush(stdout);
}

}  // namespace _kiv::_cli::_common::prop
