#pragma once

#include <netdb.h>
#include <sys/socket.h>

#include <cstdint>
#include <string>

#include "transport/kivt_clock.h"

namespace _kiv::proto::interaction::listener {
class KivpConnectionEventListener;
class KivpHostnameResolutionEventListener;
}  // namespace _kiv::proto::interaction::listener

namespace _kiv::node {

// A TCP connection to the first address of the host, on a blocking socket whose time-outs are
// set before the timed connect.
class KivnEndPointSocketUtility {
public:
    static constexpr const char* CLAZZ = "_kiv::node::KivnEndPointSocketUtility";

    virtual ~KivnEndPointSocketUtility() = default;

    static int _connect(const std::string& host, uint16_t port, uint32_t timeout, const std::string& congestionName,
                        uint64_t sendBuffer,
                        ::_kiv::proto::interaction::listener::KivpHostnameResolutionEventListener* resolutionListener,
                        ::_kiv::proto::interaction::listener::KivpConnectionEventListener* connectionListener,
                        ::_kiv::transport::KivtClock clock = ::_kiv::transport::KivtSystemClock);
    static int __setup(int fd, uint32_t timeout, const std::string& congestionName, uint64_t sendBuffer, int* err);
    static int __connect(int fd, const sockaddr* address, socklen_t length, uint32_t timeout, int* err,
                         ::_kiv::transport::KivtClock clock = ::_kiv::transport::KivtSystemClock);
};

}  // namespace _kiv::node
