#pragma once

#include <cstdint>

#include "foundation/log/luzo_log.h"
#include "library/command/kiv_operation_command_properties.h"
#include "library/mod/kiv_change_attribute_apis.h"
#include "library/spi/kiv_single_operation_spi_impl.h"
#include "operations/chattr/point/kivn_change_attribute_bundles.h"
#include "operations/chattr/point/kivn_initiator_change_attribute_properties.h"

namespace kiv::_spi {

// What the change-attribute operation gives the single-operation provider. It asks the user
// nothing, so it names no interaction handler.
struct KivChangeAttributeSpiTraits {
    static constexpr const char* CLAZZ = "kiv::_spi::KivChangeAttributeSpiImpl";
    // Shutdown hands the statistics to the end point as execute does.
    static constexpr bool PRINTS_STATISTICS_ON_SHUTDOWN_ = true;
    // Changing attributes moves no file data: the QwTP throughput target, rate control and
    // profiling switches of the command stay out of the session.
    static constexpr bool LEAVES_RATE_TUNING_AT_DEFAULTS_ = true;

    using Spi = KivChangeAttributeSpi;
    using CommandProperties = ::kiv::command::KivChangeAttributeCommandProperties;
    using NodeProperties = ::_kiv::node::KivnInitiatorChangeAttributeProperties;
    using Listeners = ::_kiv::node::KivnChangeAttributeListeners;
    using Handlers = ::_kiv::node::KivnChangeAttributeHandlers;
    using Statistics = ::_kiv::node::KivnEndPointChangeAttributeStatistics;
    using EventListener = ::kiv::evt::chattr::KivChangeAttributeEventListener;
    using OutputListener = ::kiv::output::KivChangeAttributeOutputListener;
    using EventAdapter = ::kiv::_mod::KivdrChangeAttributeEventListenerAPI;
    using OutputAdapter = ::kiv::_mod::KivdrChangeAttributeOutputListenerAPI;

    static ::_kiv::node::KivnPoint* buildPoint(NodeProperties& properties, Listeners* listeners, Handlers* handlers);
    static void setupOperation(const CommandProperties& command, NodeProperties& node);
    // The run's first record line: "HOST <host>:<port>".
    static void announce(LUZOLogHandler* handler, OutputAdapter* output, const NodeProperties& node);
    // The shared table only.
    static int toExitCode(uint16_t) { return -1; }
};

// The provider behind the change-attribute command of kivchown and kivchmod.
class KivChangeAttributeSpiImpl : public KivSingleOperationSpiImpl<KivChangeAttributeSpiTraits> {
public:
    // Set up from the properties; the caller owns it. A null context makes a private single-run
    // one. A failure leaves nothing behind.
    static KivChangeAttributeSpiImpl* createInstance(
        const ::kiv::command::KivChangeAttributeCommandProperties& properties, ::kiv::KivRecordContext* context) {
        return _createInstance<KivChangeAttributeSpiImpl>(properties, context);
    }
    // The provider factory kivchown and kivchmod install into the change-attribute command.
    static KivChangeAttributeSpi* createProvider(const ::kiv::command::KivChangeAttributeCommandProperties& properties,
                                                 ::kiv::KivRecordContext* context) {
        return createInstance(properties, context);
    }
};

}  // namespace kiv::_spi
