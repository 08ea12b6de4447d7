#include "library/spi/kiv_link_spi_impl.h"

#include "node/link/kivn_end_point_link.h"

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

KivLinkSpiTraits::Listeners* KivLinkSpiTraits::createListeners(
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

KivLinkSpiTraits::Handlers* KivLinkSpiTraits::createHandlers(
    InteractionAdapter* interaction, ::_kiv::node::KivnHandlers::KnownHostsKeyConfirmationHandler* knownHosts,
    ::_kiv::node::KivnHandlers::PassphraseInputHandler* passphrase,
    ::_kiv::node::KivnHandlers::UsernameInputHandler* username) {
    return Handlers::createInstance(interaction, knownHosts, passphrase, username);
}

}  // namespace kiv::_spi
