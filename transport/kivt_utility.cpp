#include "transport/kivt_utility.h"

#include <arpa/inet.h>

#include "foundation/rt/exceptions.h"

namespace _kiv::transport {

std::string KivtUtility::getInetAddressAndPortAsString(const sockaddr_in* address) {
    if (address == nullptr) throw luzo::_rt::LuzoNullPointerException(CLAZZ, __LINE__);
    return getInetAddressAsString(address->sin_addr) + ":" + std::to_string(ntohs(address->sin_port));
}

std::string KivtUtility::getInetAddressAsString(in_addr address) {
    char text[INET_ADDRSTRLEN];
    if (inet_ntop(AF_INET, &address, text, sizeof(text)) == nullptr) {
        throw luzo::_rt::LuzoStdException(CLAZZ, __LINE__);
    }
    return text;
}

std::string KivtUtility::getInet6AddressAndPortAsString(const sockaddr_in6* address) {
    if (address == nullptr) throw luzo::_rt::LuzoNullPointerException(CLAZZ, __LINE__);
    return getInet6AddressAsString(address->sin6_addr) + ":" + std::to_string(ntohs(address->sin6_port));
}

std::string KivtUtility::getInet6AddressAsString(in6_addr address) {
    char text[42];
    if (inet_ntop(AF_INET6, &address, text, sizeof(text)) == nullptr) {
        throw luzo::_rt::LuzoStdException(CLAZZ, __LINE__);
    }
    return text;
}

uint32_t KivtUtility::getTransportIOTimeout(uint32_t transportTimeout, uint32_t specifiedTimeout) {
    if (specifiedTimeout != 0) {
        return transportTimeout < specifiedTimeout ? transportTimeout : specifiedTimeout;
    }
    return (transportTimeout > 8 ? transportTimeout : 8) / 8;
}

uint32_t KivtUtility::_getTransportIOInteractTimeout(uint32_t a, uint32_t b) {
    return a < b ? a : b;
}

}  // namespace _kiv::transport
