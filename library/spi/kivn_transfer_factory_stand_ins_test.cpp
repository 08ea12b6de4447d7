// Link stand-ins for the node's transfer factory and end-point transfer, which land later: the
// tests build their points through the provider's point builder, so none of these is called.

#include <cstdlib>

#include "node/kivn_transfer_factory.h"

namespace _kiv::node {

KivnPoint* KivnTransferFactory::build(KivnInitiatorTransferProperties&, KivnTransferListeners*, KivnTransferHandlers*) {
    std::abort();
}
void KivnEndPointTransfer::addSource(const std::string&) { std::abort(); }
void KivnEndPointTransfer::finishAddingSource() { std::abort(); }

}  // namespace _kiv::node
