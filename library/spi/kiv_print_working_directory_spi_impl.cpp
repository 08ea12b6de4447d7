#include "library/spi/kiv_print_working_directory_spi_impl.h"

#include "operations/pwd/point/kivn_end_point_print_working_directory.h"

namespace kiv::_spi {

using Traits = KivPrintWorkingDirectorySpiTraits;

::_kiv::node::KivnPoint* Traits::buildPoint(NodeProperties& properties, Listeners* listeners, Handlers* handlers) {
    return ::_kiv::node::KivnPrintWorkingDirectoryFactory::build(properties, listeners, handlers);
}

void Traits::setupOperation(const CommandProperties& command, NodeProperties& node) {
    node.setLogical(command.isLogical());
    node.setPhysical(command.isPhysical());
}

}  // namespace kiv::_spi
