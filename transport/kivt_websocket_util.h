#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_map>

namespace _kiv::transport {

// Socket util of the WebSocket transport. Here: the process table that turns OpenSSL option
// names into the option bits of the layer's TLS settings.
class KivtWebSocketUtil {
public:
    static constexpr const char* CLAZZ = "_kiv::transport::KivtWebSocketUtil";

    // Enters the known option names; a name already there keeps its bits, so a second call changes nothing.
    static void _init_openssl_options();
    // The bits of one name; 0 for an unknown name (names compare exactly).
    static uint32_t _get_openssl_option(const std::string& name);
    // The bits of a ":"-separated list of names; unknown names and empty fields add nothing.
    static uint32_t _get_openssl_options(const std::string& names);

private:
    static std::mutex& _optionsMutex();
    static std::unordered_map<std::string, uint32_t>& _definedSSLOptions();
};

}  // namespace _kiv::transport
