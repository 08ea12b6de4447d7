#pragma once

#include <cstdint>

#include "library/command/kiv_operation_command_properties.h"
#include "library/mod/kiv_link_apis.h"
#include "library/spi/kiv_single_operation_spi_impl.h"
#include "operations/link/point/kivn_initiator_link_properties.h"
#include "operations/link/point/kivn_link_bundles.h"

namespace kiv::_spi {

// What the link operation gives the single-operation provider.
struct KivLinkSpiTraits {
    static constexpr const char* CLAZZ = "kiv::_spi::KivLinkSpiImpl";
    static constexpr const char* SOURCE_LINE_ = "TARGET";
    static constexpr const char* DESTINATION_LINE_ = "LINK_NAME/DIR";
    static constexpr bool PRINTS_STATISTICS_ON_SHUTDOWN_ = false;

    using Spi = KivLinkSpi;
    using CommandProperties = ::kiv::command::KivLinkCommandProperties;
    using NodeProperties = ::_kiv::node::KivnInitiatorLinkProperties;
    using Listeners = ::_kiv::node::KivnLinkListeners;
    using Handlers = ::_kiv::node::KivnLinkHandlers;
    using Statistics = ::_kiv::node::KivnEndPointLinkStatistics;
    using EventListener = ::kiv::evt::link::KivLinkEventListener;
    using OutputListener = ::kiv::output::KivLinkOutputListener;
    using InteractionHandler = ::kiv::interaction::KivLinkInteractionHandler;
    using EventAdapter = ::kiv::_mod::KivdrLinkEventListenerAPI;
    using OutputAdapter = ::kiv::_mod::KivdrLinkOutputListenerAPI;
    using InteractionAdapter = ::kiv::_mod::KivdrLinkConfirmationEventHandlerAPI;

    static ::_kiv::node::KivnPoint* buildPoint(NodeProperties& properties, Listeners* listeners, Handlers* handlers);
    static void setupOperation(const CommandProperties& command, NodeProperties& node);
    // The link command's own exit codes, -1 for the shared table: an existing name 1, a declined
    // replacement 0.
    static int toExitCode(uint16_t reason) { return kivSingleOperationOwnExitCode(reason); }
};

// The provider behind the link command.
class KivLinkSpiImpl : public KivSingleOperationSpiImpl<KivLinkSpiTraits> {
public:
    // Set up from the properties; the caller owns it. A null context makes a private single-run
    // one. A failure leaves nothing behind.
    static KivLinkSpiImpl* createInstance(const ::kiv::command::KivLinkCommandProperties& properties,
                                          ::kiv::KivRecordContext* context) {
        return _createInstance<KivLinkSpiImpl>(properties, context);
    }
    // The provider factory kivln installs into the link command.
    static KivLinkSpi* createProvider(const ::kiv::command::KivLinkCommandProperties& properties,
                                      ::kiv::KivRecordContext* context) {
        return createInstance(properties, context);
    }
};

}  // namespace kiv::_spi
