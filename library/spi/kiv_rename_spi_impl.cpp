#include "library/spi/kiv_rename_spi_impl.h"

#include "node/rename/kivn_end_point_rename.h"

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

KivRenameSpiTraits::Listeners* KivRenameSpiTraits::createListeners(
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

KivRenameSpiTraits::Handlers* KivRenameSpiTraits::createHandlers(
    InteractionAdapter* interaction, ::_kiv::node::KivnHandlers::KnownHostsKeyConfirmationHandler* knownHosts,
    ::_kiv::node::KivnHandlers::PassphraseInputHandler* passphrase,
    ::_kiv::node::KivnHandlers::UsernameInputHandler* username) {
    return Handlers::createInstance(interaction, knownHosts, passphrase, username);
}

}  // namespace kiv::_spi
