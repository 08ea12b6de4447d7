#pragma once

namespace _kiv::_cli::_common::prop {

// The environment variables the client programs read.
// Declared here: the dump block the command-line utilities print.
class KivCLIClientEnvironmentVariables {
public:
    static constexpr const char* CLAZZ = "_kiv::_cli::_common::prop::KivCLIClientEnvironmentVariables";

    // The "-- [Environment Variables]" block of the configuration dump; secrets masked.
    static void print(int level);
};

}  // namespace _kiv::_cli::_common::prop
