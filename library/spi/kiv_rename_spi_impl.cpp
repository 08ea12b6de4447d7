#include "library/spi/kiv_rename_spi_impl.h"

#include "operations/rename/point/kivn_end_point_rename.h"

namespace kiv::_spi {

::_kiv::node::KivnPoint* KivRenameSpiTraits::buildPoint(NodeProperties& properties, Listeners* listeners,
                                                        Handlers* handlers) {
    return ::_kiv::node::KivnRenameFactory::build(properties, listeners, handlers);
}

void KivRenameSpiTraits::setupOperation(const CommandProperties& command, NodeProperties& node) {
    for (uint64_t i = 0; i < command.getNumberOfSources(); ++i) {
        node.addSource(command.getSource(i));
    }
    node.setDestination(command.getDestination());
    node.setForce(command.isForce());
    node.setInteractive(command.isInteractive());
    node.setNoOverwrite(command.isNoOverwrite());
}

}  // namespace kiv::_spi
