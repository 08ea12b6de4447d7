#include "library/spi/kiv_print_working_directory_spi_impl.h"

#include "node/pwd/kivn_end_point_print_working_directory.h"

namespace kiv::_spi {

using Traits = KivPrintWorkingDirectorySpiTraits;

::_kiv::node::KivnPoint* Traits::buildPoint(NodeProperties& properties, Listeners* listeners, Handlers* handlers) {
    return ::_kiv::node::KivnPrintWorkingDirectoryFactory::build(properties, listeners, handlers);
}

void Traits::setupOperation(const CommandProperties& command, NodeProperties& node) {
    node.setLogical(command.isLogical());
    node.setPhysical(command.isPhysical());
}

Traits::Listeners* Traits::createListeners(
    EventAdapter* event, OutputAdapter* output, ::kiv::_mod::KivpAuthenticationEventListenerAPI* authentication,
    ::kiv::_mod::KivpConnectionEventListenerAPI* connection, ::kiv::_mod::KivpSessionEventListenerAPI* session,
    ::kiv::_mod::KivpOperationEventListenerAPI* operation, ::kiv::_mod::KivtSocketStatisticsListenerAPI* tcp,
    ::kiv::_mod::KivtQwtpStatisticsListenerAPI* qwtp, ::kiv::_mod::KivtWebSocketStatisticsListenerAPI* ws,
    ::kiv::_mod::KivnApplicationStatisticsListenerAPI* application) {
    // The connection adapter also hears the host name's resolution, the operation adapter the
    // messages.
    return Listeners::createInstance(nullptr, event, output, authentication, connection, connection, session,
                                     operation, operation, tcp, qwtp, ws, application);
}

Traits::Handlers* Traits::createHandlers(::_kiv::node::KivnHandlers::KnownHostsKeyConfirmationHandler* knownHosts,
                                         ::_kiv::node::KivnHandlers::PassphraseInputHandler* passphrase,
                                         ::_kiv::node::KivnHandlers::UsernameInputHandler* username) {
    return Handlers::createInstance(knownHosts, passphrase, username);
}

}  // namespace kiv::_spi
