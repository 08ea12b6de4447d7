#pragma once

#include <cstdint>

namespace _kiv::node {

class KivnPoint;

// Static helpers of the end points: signal checks while an operation runs and port stepping for
// bonded connections.
class KivnEndPointUtility {
public:
    static constexpr const char* CLAZZ = "_kiv::node::KivnEndPointUtility";

    virtual ~KivnEndPointUtility() = default;

    // port + 1, but 1 after 65535.
    static uint16_t nextPortNumber(uint16_t port) { return port == 65535 ? 1 : static_cast<uint16_t>(port + 1); }
    // Turns a caught signal into the point's abort (first signal only); SIGWINCH is consumed.
    static void checkSignal(KivnPoint* point);
    // 0x9FFD for a stop signal, 0xBFF9 for a resource limit, else 0.
    static uint16_t checkReasonBySignal();
    static void setEffectiveUidToProcess() {}
};

}  // namespace _kiv::node
