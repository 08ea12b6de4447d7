#pragma once

#include <string>

#include "node/kivn_end_point.h"

namespace _kiv::node {

class KivnInitiatorTransferProperties;
class KivnPoint;
class KivnTransferHandlers;
class KivnTransferListeners;

// Decides from the transfer node properties whether a transfer runs both halves here (the local
// loop-back in-point) or against one remote host (an end-point transfer).
class KivnTransferFactory {
public:
    static constexpr const char* CLAZZ = "_kiv::node::KivnTransferFactory";

    virtual ~KivnTransferFactory() = default;

    // The bundles are the factory's from the call on, also when it fails (it releases what no
    // point took over); the caller owns the point. Neither side remote and exactly one side
    // remote are the two kinds; anything else raises KivnException "Unknown node type was
    // specified.".
    static KivnPoint* build(KivnInitiatorTransferProperties& properties, KivnTransferListeners* listeners,
                            KivnTransferHandlers* handlers);
};

// A transfer against one remote host. Only the members the library calls on a running point are
// declared here; the class itself comes with the transfer end point.
class KivnEndPointTransfer : public KivnEndPoint {
public:
    static constexpr const char* CLAZZ = "_kiv::node::KivnEndPointTransfer";

    // Sources added while the sending side runs; LuzoIllegalStateException without one.
    void addSource(const std::string& path);
    void finishAddingSource();
};

}  // namespace _kiv::node
