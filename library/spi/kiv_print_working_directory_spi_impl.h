#pragma once

#include <cstdint>

#include "library/command/kiv_operation_command_properties.h"
#include "library/mod/kiv_print_working_directory_apis.h"
#include "library/spi/kiv_single_operation_spi_impl.h"
#include "operations/pwd/point/kivn_initiator_print_working_directory_properties.h"
#include "operations/pwd/point/kivn_print_working_directory_bundles.h"

namespace kiv::_spi {

// What the working-directory operation gives the single-operation provider.
struct KivPrintWorkingDirectorySpiTraits {
    static constexpr const char* CLAZZ = "kiv::_spi::KivPrintWorkingDirectorySpiImpl";
    // The statistics on shutdown only in verbose mode, as on execute.
    static constexpr bool PRINTS_STATISTICS_ON_SHUTDOWN_ = false;

    using Spi = KivPrintWorkingDirectorySpi;
    using CommandProperties = ::kiv::command::KivPrintWorkingDirectoryCommandProperties;
    using NodeProperties = ::_kiv::node::KivnInitiatorPrintWorkingDirectoryProperties;
    using Listeners = ::_kiv::node::KivnPrintWorkingDirectoryListeners;
    using Handlers = ::_kiv::node::KivnPrintWorkingDirectoryHandlers;
    using Statistics = ::_kiv::node::KivnEndPointPrintWorkingDirectoryStatistics;
    using EventListener = ::kiv::evt::pwd::KivPrintWorkingDirectoryEventListener;
    using OutputListener = ::kiv::output::KivPrintWorkingDirectoryOutputListener;
    using EventAdapter = ::kiv::_mod::KivdrPrintWorkingDirectoryEventListenerAPI;
    using OutputAdapter = ::kiv::_mod::KivdrPrintWorkingDirectoryOutputListenerAPI;

    static ::_kiv::node::KivnPoint* buildPoint(NodeProperties& properties, Listeners* listeners, Handlers* handlers);
    static void setupOperation(const CommandProperties& command, NodeProperties& node);
    // No line before the run: the server is the only operand, and the record holds the EXIT line
    // alone.
    static void announce(LUZOLogHandler*, OutputAdapter*, const NodeProperties&) {}
    // No codes of its own: the shared table.
    static int toExitCode(uint16_t) { return -1; }
};

// The provider behind the working-directory command.
class KivPrintWorkingDirectorySpiImpl : public KivSingleOperationSpiImpl<KivPrintWorkingDirectorySpiTraits> {
public:
    // Set up from the properties; the caller owns it. A null context makes a private single-run
    // one. A failure leaves nothing behind.
    static KivPrintWorkingDirectorySpiImpl* createInstance(
        const ::kiv::command::KivPrintWorkingDirectoryCommandProperties& properties, ::kiv::KivRecordContext* context) {
        return _createInstance<KivPrintWorkingDirectorySpiImpl>(properties, context);
    }
    // The provider factory kivpwd installs into the working-directory command.
    static KivPrintWorkingDirectorySpi* createProvider(
        const ::kiv::command::KivPrintWorkingDirectoryCommandProperties& properties, ::kiv::KivRecordContext* context) {
        return createInstance(properties, context);
    }
};

}  // namespace kiv::_spi
