#include "library/spi/kiv_link_spi_impl.h"

#include "operations/link/point/kivn_end_point_link.h"

namespace kiv::_spi {

::_kiv::node::KivnPoint* KivLinkSpiTraits::buildPoint(NodeProperties& properties, Listeners* listeners,
                                                      Handlers* handlers) {
    return ::_kiv::node::KivnLinkFactory::build(properties, listeners, handlers);
}

void KivLinkSpiTraits::setupOperation(const CommandProperties& command, NodeProperties& node) {
    for (uint64_t i = 0; i < command.getNumberOfTargets(); ++i) {
        node.addSource(command.getTarget(i));
    }
    node.setDestination(command.getLinkNameOrDirectory());
    node.setForce(command.isForce());
    node.setInteractive(command.isInteractive());
    node.setNoDereference(command.isNoDereference());
    node.setSymbolic(command.isSymbolic());
    node.setLogical(command.isLogical());
    node.setPhysical(command.isPhysical());
    node.setSymlinkTargetExpandRelativeToAbsolute(command.getSymlinkTargetExpandRelativeToAbsolute());
    node.setSymlinkTargetAcceptExpandRelativeToAbsolute(command.getSymlinkTargetAcceptExpandRelativeToAbsolute());
}

}  // namespace kiv::_spi
