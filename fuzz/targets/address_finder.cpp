// The address finder: an IPv4 or IPv6 address at the start of a host text, with each
// separator a caller passes, bracketed or not.

#include <cstddef>
#include <cstdint>
#include <string>

#include "foundation/net/luzo_inet_address.h"

using luzo::net::LuzoInetAddress;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::string address, rest;
    for (char separator : {'\0', ':', '/', '@'}) {
        LuzoInetAddress::findInetAddressString(text, separator, address, rest);
        LuzoInetAddress::findInet6AddressString(text, separator, address, rest, false);
        LuzoInetAddress::findInet6AddressString(text, separator, address, rest, true);
    }
    return 0;
}
