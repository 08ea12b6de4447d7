#pragma once

#include <cstddef>
#include <cstdint>

namespace _kiv::transport {
class KivtTxCtrlEndPoint;
}  // namespace _kiv::transport

namespace _kiv::proto {

class KivpSessionIdentifier;

// An end point as the session registry and a serving session's joining connections reach it.
// The node's end points implement it and register themselves; the registry owns none of them.
// A serving session that holds one shared deletes it when its owner gave it up meanwhile.
class KivpRegisteredEndPoint {
public:
    virtual ~KivpRegisteredEndPoint() = default;

    virtual uint8_t getType() const = 0;
    // The identifier of the end point's bonded session, null when it has none.
    virtual KivpSessionIdentifier* getSessionIdentifier() = 0;
    virtual int getChildProcessID() = 0;
    // Hands a joining connection to the session's secondary channels with its proof (encrypted
    // block, MAC); false when no channel took it.
    virtual bool bindTransportOnSecondaryChannels(::_kiv::transport::KivtTxCtrlEndPoint* endPoint,
                                                  uint16_t channelIndex, const void* encrypted,
                                                  size_t encryptedLength, const void* mac, size_t macLength) = 0;
    virtual void setupBoundTransportOnSecondaryChannels(uint16_t channelIndex) = 0;

    // The registry's lock of the end point: exclusive once, before it is withdrawn (false, with
    // timedOut once the shared holders did not leave in time), shared while a joining connection
    // uses it. The last shared hold to leave after such a time-out sets exclusiveMayProceed: the
    // owner has given the end point up, and that holder deletes it.
    virtual bool servReg_tryLockEx(bool& timedOut) = 0;
    virtual void servReg_unlockEx() = 0;
    virtual bool servReg_tryLockShared() = 0;
    virtual void servReg_unlockShared(bool& exclusiveMayProceed) = 0;
};

}  // namespace _kiv::proto
