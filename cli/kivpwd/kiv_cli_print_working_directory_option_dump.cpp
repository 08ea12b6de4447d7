#include <cstdio>

#include "cli/kivpwd/kiv_cli_print_working_directory_command_properties.h"

namespace _kiv::_cli::kivpwd {

namespace {

constexpr const char* OPTIONS_HEADER = "-- [Command Options] -------------------------------------------------------";

const char* enabled(bool value) { return value ? "enable" : "disable"; }

}  // namespace

void KivCLIPrintWorkingDirectoryCommandProperties::print(const std::string& applicationLogPath) const {
    std::puts(OPTIONS_HEADER);
    if (getConfigTestCount() > 0) {
        std::printf(" logical        : %s%s\n", enabled(isLogical()), "");
        std::printf(" physical       : %s%s\n", enabled(isPhysical()), physical_->hasDefault() ? " (implicit)" : "");
    }
    _print(applicationLogPath);
}

}  // namespace _kiv::_cli::kivpwd
