#pragma once

#include <sys/socket.h>

#include <cstdint>
#include <string>

#include "transport/kivt_clock.h"

struct qwtp_instance;

namespace _kiv::proto::interaction::listener {
class KivpConnectionEventListener;
class KivpHostnameResolutionEventListener;
}  // namespace _kiv::proto::interaction::listener

namespace _kiv::node {

// A QwTP connection: a client instance towards the peer's UDP address (the QwTP port), one
// session in it connected to the logical port, its options set before the timed connect.
class KivnEndPointQwtpUtility {
public:
    static constexpr const char* CLAZZ = "_kiv::node::KivnEndPointQwtpUtility";

    virtual ~KivnEndPointQwtpUtility() = default;

    // The QwTP handle of the connected session.
    static int _connect(const std::string& host, uint16_t port, uint32_t timeout, uint16_t qwtpPort,
                        const std::string& congestionName, int64_t sendingBuffer, int64_t receivingBuffer, int32_t mss,
                        bool paceControl, uint64_t extensionBufferSize, int64_t targetThroughput,
                        ::_kiv::proto::interaction::listener::KivpHostnameResolutionEventListener* resolutionListener,
                        ::_kiv::proto::interaction::listener::KivpConnectionEventListener* connectionListener,
                        ::_kiv::transport::KivtClock clock = ::_kiv::transport::KivtSystemClock);
    // Stops at the first option that fails; -1 with the error then.
    static int __setup(int fd, uint32_t timeout, const std::string& congestionName, int64_t sendingBuffer,
                       int64_t receivingBuffer, int32_t mss, bool paceControl, int64_t targetThroughput, int* err);
    static int __connect(int fd, const sockaddr* address, socklen_t length, uint32_t timeout, int32_t mss, int* err,
                         ::_kiv::transport::KivtClock clock = ::_kiv::transport::KivtSystemClock);
    // The processor affinity step: -1 when the instance's processor cannot be read or set.
    static int _setup(qwtp_instance* instance);
    // The same with the platform's answer given; tests force the step with it.
    static int _setup(qwtp_instance* instance, bool affinityAvailable, uint16_t (*nextIndex)());
    static unsigned short _get_congctrl_as_KIVP_flags(const std::string& name);
};

}  // namespace _kiv::node
