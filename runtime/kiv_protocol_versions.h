#pragma once

#include <cstdint>

namespace _kiv::_rt {

// The session layer's choice of protocol version, one per process, which the runtime makes at
// set-up and answers negotiate/validate through. The session layer sits above the runtime, so
// it hands its maker down at load time (with its negotiation).
class KivProtocolVersions {
public:
    virtual ~KivProtocolVersions() = default;
    // The identity range of the accepted version; the session layer's incompatible-version
    // exception otherwise.
    virtual uint16_t negotiate(uint8_t version) = 0;
    // True when a supported range holds the version; the same exception otherwise.
    virtual bool validate(uint8_t version) = 0;
};

// A new choice for a serving process or a connecting one; the runtime owns it.
using KivProtocolVersionsMaker = KivProtocolVersions* (*)(bool serving);

// The process's one maker; null while no session layer has handed it down, and then the
// runtime's set-up makes none and negotiate/validate raise LuzoIllegalStateException.
KivProtocolVersionsMaker& kivProtocolVersionsMaker();

}  // namespace _kiv::_rt
