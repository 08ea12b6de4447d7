#pragma once

#include <netinet/in.h>

#include <cstdint>
#include <string>

namespace _kiv::transport {

// Address and port texts, the I/O time-out slice, and IPv4/IPv6 recognition and network tests.
class KivtUtility {
public:
    static constexpr const char* CLAZZ = "_kiv::transport::KivtUtility";

    virtual ~KivtUtility() = default;

    static std::string getInetAddressAndPortAsString(const sockaddr_in* address);
    static std::string getInetAddressAsString(in_addr address);
    static std::string getInet6AddressAndPortAsString(const sockaddr_in6* address);
    static std::string getInet6AddressAsString(in6_addr address);

    // Seconds of one send or receive: the specified limit when given, else an eighth of
    // the transport time-out, at least 1.
    static uint32_t getTransportIOTimeout(uint32_t transportTimeout, uint32_t specifiedTimeout);
    static uint32_t _getTransportIOInteractTimeout(uint32_t a, uint32_t b);

    // A dotted-decimal IPv4 address at the start of the text, ending at the end of the
    // text or at `separator` (NUL for none). On success `address` is the address, `rest`
    // what follows it less one separator; on failure `rest` is the whole text.
    static bool findInetAddressString(const std::string& text, char separator, std::string& address,
                                      std::string& rest);

    // An IPv6 address text: the whole text, or with `bracketed` the text between a leading
    // "[" and the first "]". On success `rest` is what follows the "]" less one separator
    // (empty for an unbracketed text); on failure `rest` is the whole text.
    static bool findInet6AddressString(const std::string& text, char separator, std::string& address,
                                       std::string& rest, bool bracketed);

    // True when the given address lies in the network: (network XOR given) AND mask is 0.
    static bool includesInetAddress(const in_addr* network, const in_addr* mask, const in_addr* given);
    static bool includesInet6Address(const in6_addr* network, const in6_addr* mask, const in6_addr* given);
};

}  // namespace _kiv::transport
