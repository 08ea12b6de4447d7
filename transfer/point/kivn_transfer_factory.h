#pragma once

#include <string>

#include "transfer/point/kivn_end_point_transfer.h"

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


}  // namespace _kiv::node
