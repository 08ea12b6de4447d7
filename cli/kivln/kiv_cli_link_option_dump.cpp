/*
 * Prints kivln's settings in one of two forms, chosen by how often --config-test was given. A
 * plain run writes just the options header and the common part, while a configuration test puts
 * operands, link flags and server before that common part.
 */
#include <cstdio>

#include "cli/kivln/kiv_cli_link_command_properties.h"

namespace _kiv::_cli::kivln {

namespace {

constexpr const char* TARGETS_HEADER = "-- [Targets] ---------------------------------------------------------------";
constexpr const char* LINK_HEADER = "-- [Link Name or Directory] ------------------------------------------------";
constexpr const char* OPTIONS_HEADER = "-- [Command Options] -------------------------------------------------------";

const char* enabled(bool value) { return value ? "enable" : "disable"; }

}  // namespace

void KivCLILinkCommandProperties::print(const std::string& applicationLogPath) const {
    if (getConfigTestCount() <= 0) {
        std::puts(OPTIONS_HEADER);
        _print(applicationLogPath);
        return;
    }
    _printOperands(TARGETS_HEADER, LINK_HEADER);
    std::puts(OPTIONS_HEADER);
    // The second %s is the place of the " (implicit)" mark, which only the physical row can fill.
    std::printf(" force          : %s%s\n", enabled(isForce()), "");
    std::printf(" interactive    : %s%s\n", enabled(isInteractive()), "");
    std::printf(" no-dereference : %s%s\n", enabled(isNoDereference()), "");
    std::printf(" symbolic       : %s%s\n", enabled(isSymbolic()), "");
    std::printf(" logical        : %s%s\n", enabled(isLogical()), "");
    // hasDefault() tells a value nobody set from one given by -P: without options the row reads
    // "enable (implicit)", with -P just "enable".
    std::printf(" physical       : %s%s\n", enabled(isPhysical()), physical_->hasDefault() ? " (implicit)" : "");
    _printServer();
    // Needs a count of three or more; one or two leave these rows out.
    if (getConfigTestCount() >= 3) {
        std::printf(" symlink-target-expand-relative : %s%s\n", enabled(getSymlinkTargetExpandRelative()), "");
        std::printf(" symlink-target-accept-expand-relative : %s%s\n",
                    enabled(getSymlinkTargetAcceptExpandRelative()), "");
    }
    _print(applicationLogPath);
}

}  // namespace _kiv::_cli::kivln
