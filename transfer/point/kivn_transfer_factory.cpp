/*
 * Turns the node's properties into one of two kinds of point, asking for loop-back first, and
 * hands both bundles to the builder it picks.
 */
#include "transfer/point/kivn_transfer_factory.h"

#include <memory>

#include "node/kivn_initiator_transfer_properties.h"
#include "protocol/session/kivn_exception.h"
#include "transfer/point/kivn_in_point_transfer.h"
#include "transfer/point/kivn_transfer_listeners.h"

namespace _kiv::node {

KivnPoint* KivnTransferFactory::build(KivnInitiatorTransferProperties& properties, KivnTransferListeners* listeners,
                                      KivnTransferHandlers* handlers) {
    if (properties.isLoopback()) {
        return KivnInPointTransfer::buildAsLocalLoopback(properties, listeners, handlers);
    }
    if (properties.isTransfer()) {
        return KivnEndPointTransfer::build(properties, listeners, handlers);
    }
    // No point takes the bundles over.
    std::unique_ptr<KivnTransferListeners> ownListeners(listeners);
    // With both bundles in unique_ptrs, the throw below deletes them as the stack unwinds; a null
    // bundle needs no special case.
    std::unique_ptr<KivnTransferHandlers> ownHandlers(handlers);
    throw KivnException(CLAZZ, __LINE__, "Unknown node type was specified.");
}

}  // namespace _kiv::node
