#pragma once

#include <string>

namespace kiv::command {
class KivCommandProperties;
}

namespace _kiv::_cli::_common {

namespace prop {
class KivCLIClientConfigurationProperties;
}

// The part of a command's settings every client program takes from its configuration: rates,
// encodings, methods, sizes, keys and certificates (building the process-wide key store and
// certificate store), authentication, compression, statistics, QwTP and WebSocket settings.
class KivCLIConfigurationCommandSetup {
public:
    // clazz names the program's configuration class in the exceptions raised for it: an
    // unknown transport encoding or strict host key checking value, a refused method name.
    static void loadSessionSettings(::kiv::command::KivCommandProperties& properties,
                                    const prop::KivCLIClientConfigurationProperties& configuration,
                                    bool keepLowerRates, const char* clazz);
    // "cannot read KEY "PATH": CAUSE" for a file that cannot be opened and read, empty for one
    // that can.
    static std::string unreadableFileLine(const std::string& key, const std::string& path);
};

}  // namespace _kiv::_cli::_common
