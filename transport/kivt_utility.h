#pragma once

#include <netinet/in.h>

#include <cstdint>
#include <string>

namespace _kiv::transport {

// Address and port texts of connected sockets, and the I/O time-out slice.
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
};

}  // namespace _kiv::transport
