#pragma once

#include <netinet/in.h>

#include <string>

namespace luzo::net {

// IPv4/IPv6 address texts at the start of a host text, and network membership under a mask.
class LuzoInetAddress {
public:
    static constexpr const char* CLAZZ = "luzo::net::LuzoInetAddress";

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

}  // namespace luzo::net
