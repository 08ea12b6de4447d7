#pragma once

#include <cstdint>

#include "library/command/kiv_operation_command_properties.h"
#include "library/mod/kiv_list_raw_apis.h"
#include "library/spi/kiv_single_operation_spi_impl.h"
#include "operations/listraw/point/kivn_initiator_list_raw_properties.h"
#include "operations/listraw/point/kivn_list_raw_bundles.h"

namespace kiv::_spi {

// What the raw listing gives the single-operation provider.
struct KivListRawSpiTraits {
    static constexpr const char* CLAZZ = "kiv::_spi::KivListRawSpiImpl";
    static constexpr const char* FILE_LINE_ = "FILE";
    static constexpr bool PRINTS_STATISTICS_ON_SHUTDOWN_ = true;

    using Spi = KivListRawSpi;
    using CommandProperties = ::kiv::command::KivListRawCommandProperties;
    using NodeProperties = ::_kiv::node::KivnInitiatorListRawProperties;
    using Listeners = ::_kiv::node::KivnListRawListeners;
    using Handlers = ::_kiv::node::KivnListRawHandlers;
    using Statistics = ::_kiv::node::KivnEndPointListRawStatistics;
    using EventListener = ::kiv::evt::listraw::KivListRawEventListener;
    using OutputListener = ::kiv::output::KivListRawOutputListener;
    using EventAdapter = ::kiv::_mod::KivdrListRawEventListenerAPI;
    using OutputAdapter = ::kiv::_mod::KivdrListRawOutputListenerAPI;

    static ::_kiv::node::KivnPoint* buildPoint(NodeProperties& properties, Listeners* listeners, Handlers* handlers);
    // The paths in index order, the query switch and the listing options.
    static void setupOperation(const CommandProperties& command, NodeProperties& node);
    // The paths as "FILE" lines (or to the output adapter), with no "HOST" line.
    static void announce(LUZOLogHandler* handler, OutputAdapter* output, const NodeProperties& node);
    // No code of its own: the shared table.
    static int toExitCode(uint16_t) { return -1; }
};

// The provider behind the raw-listing command.
class KivListRawSpiImpl : public KivSingleOperationSpiImpl<KivListRawSpiTraits> {
public:
    // Set up from the properties; the caller owns it. A null context makes a private single-run
    // one. A failure leaves nothing behind.
    static KivListRawSpiImpl* createInstance(const ::kiv::command::KivListRawCommandProperties& properties,
                                             ::kiv::KivRecordContext* context) {
        return _createInstance<KivListRawSpiImpl>(properties, context);
    }
    // The provider factory kiv-ls installs into the listing command.
    static KivListRawSpi* createProvider(const ::kiv::command::KivListRawCommandProperties& properties,
                                         ::kiv::KivRecordContext* context) {
        return createInstance(properties, context);
    }
};

}  // namespace kiv::_spi
