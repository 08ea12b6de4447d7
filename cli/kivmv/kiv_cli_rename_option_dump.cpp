#include <cstdio>

#include "cli/kivmv/kiv_cli_rename_command_properties.h"

namespace _kiv::_cli::kivmv {

namespace {

constexpr const char* SOURCES_HEADER = "-- [Sources] ---------------------------------------------------------------";
constexpr const char* DESTINATION_HEADER = "-- [Destination] -----------------------------------------------------------";
constexpr const char* OPTIONS_HEADER = "-- [Command Options] -------------------------------------------------------";

const char* enabled(bool value) { return value ? "enable" : "disable"; }

}  // namespace

void KivCLIRenameCommandProperties::print(const std::string& applicationLogPath) const {
    if (getConfigTestCount() < 1) {
        std::puts(OPTIONS_HEADER);
        _print(applicationLogPath);
        return;
    }
    _printOperands(SOURCES_HEADER, DESTINATION_HEADER);
    std::puts(OPTIONS_HEADER);
    std::printf(" force          : %s%s\n", enabled(isForce()), "");
    std::printf(" interactive    : %s%s\n", enabled(isInteractive()), "");
    std::printf(" no-overwrite   : %s%s\n", enabled(isNoOverwrite()), "");
    _printServer();
    _print(applicationLogPath);
}

}  // namespace _kiv::_cli::kivmv
