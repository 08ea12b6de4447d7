#pragma once

#include "cli/common/prop/kiv_cli_client_command_properties.h"
#include "cli/common/prop/kiv_cli_client_configuration_properties.h"
#include "library/command/kiv_command_properties.h"

namespace kiv::command::_cli {

// Carries what a client program takes from its options, configuration and environment into
// the command properties before it creates a command.
class KivCLICommandPropertiesUtility {
public:
    static constexpr const char* CLAZZ = "kiv::command::_cli::KivCLICommandPropertiesUtility";

    using Options = ::_kiv::_cli::_common::prop::KivCLIClientCommandProperties;
    using Configuration = ::_kiv::_cli::_common::prop::KivCLIClientConfigurationProperties;

    KivCLICommandPropertiesUtility() = default;
    virtual ~KivCLICommandPropertiesUtility() = default;

    // Configured rates are bytes per second, the properties' limits bits per second.
    static void loadRateLimits(KivCommandProperties& properties, const Configuration& configuration, bool keepLower);
    static void loadUsername(KivCommandProperties& properties, const Options& options);
    static void loadPassphrase(KivCommandProperties& properties, const Options& options);
    static void loadHashphrase(KivCommandProperties& properties, const Options& options);
    static void loadTransport(KivCommandProperties& properties, const Options& options, bool proxyDirect);
    static void loadSshKeyAgent(KivCommandProperties& properties, const Options& options);
    static void loadPrivateKeyFiles(KivCommandProperties& properties, const Configuration& configuration);
    static void loadPrivateKeyFileSelector(KivCommandProperties& properties, const Options& options);
};

}  // namespace kiv::command::_cli
