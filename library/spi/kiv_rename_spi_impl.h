#pragma once

#include <cstdint>

#include "library/command/kiv_operation_command_properties.h"
#include "library/mod/kiv_rename_apis.h"
#include "library/spi/kiv_single_operation_spi_impl.h"
#include "operations/rename/point/kivn_initiator_rename_properties.h"
#include "operations/rename/point/kivn_rename_bundles.h"

namespace kiv::_spi {

// What the rename operation gives the single-operation provider.
struct KivRenameSpiTraits {
    static constexpr const char* CLAZZ = "kiv::_spi::KivRenameSpiImpl";
    static constexpr const char* SOURCE_LINE_ = "SRC";
    static constexpr const char* DESTINATION_LINE_ = "DST";
    static constexpr bool PRINTS_STATISTICS_ON_SHUTDOWN_ = true;

    using Spi = KivRenameSpi;
    using CommandProperties = ::kiv::command::KivRenameCommandProperties;
    using NodeProperties = ::_kiv::node::KivnInitiatorRenameProperties;
    using Listeners = ::_kiv::node::KivnRenameListeners;
    using Handlers = ::_kiv::node::KivnRenameHandlers;
    using Statistics = ::_kiv::node::KivnEndPointRenameStatistics;
    using EventListener = ::kiv::evt::rename::KivRenameEventListener;
    using OutputListener = ::kiv::output::KivRenameOutputListener;
    using InteractionHandler = ::kiv::interaction::KivRenameInteractionHandler;
    using EventAdapter = ::kiv::_mod::KivdrRenameEventListenerAPI;
    using OutputAdapter = ::kiv::_mod::KivdrRenameOutputListenerAPI;
    using InteractionAdapter = ::kiv::_mod::KivdrRenameConfirmationEventHandlerAPI;

    static ::_kiv::node::KivnPoint* buildPoint(NodeProperties& properties, Listeners* listeners, Handlers* handlers);
    static void setupOperation(const CommandProperties& command, NodeProperties& node);
    // The rename command's own exit codes, those of link: an existing target under no-overwrite 1,
    // a refused or unanswered overwrite 0.
    static int toExitCode(uint16_t reason) { return kivSingleOperationOwnExitCode(reason); }
};

// The provider behind the rename command.
class KivRenameSpiImpl : public KivSingleOperationSpiImpl<KivRenameSpiTraits> {
public:
    // Set up from the properties; the caller owns it. A null context makes a private single-run
    // one. A failure leaves nothing behind.
    static KivRenameSpiImpl* createInstance(const ::kiv::command::KivRenameCommandProperties& properties,
                                          ::kiv::KivRecordContext* context) {
        return _createInstance<KivRenameSpiImpl>(properties, context);
    }
    // The provider factory kivmv installs into the rename command.
    static KivRenameSpi* createProvider(const ::kiv::command::KivRenameCommandProperties& properties,
                                      ::kiv::KivRecordContext* context) {
        return createInstance(properties, context);
    }
};

}  // namespace kiv::_spi
