#include <cstdio>

#include "cli/kivln/kiv_cli_link_command_properties.h"

namespace _kiv::_cli::kivln {

namespace {

constexpr const char* TARGETS_HEADER = "-- [Targets] ---------------------------------------------------------------";
constexpr const char* LINK_HEADER = "-- [Link Name or Directory] ------------------------------------------------";
constexpr const char* OPTIONS_HEADER = "-- [Command Options] -------------------------------------------------------";

const char* enabled(bool value) { return value ? "enable" : "disable"; }

using ::_kiv::_cli::_common::TargetFilePath;

}  // namespace

void KivCLILinkCommandProperties::print(const std::string& applicationLogPath) const {
    if (getConfigTestCount() <= 0) {
        std::puts(OPTIONS_HEADER);
        _print(applicationLogPath);
        return;
    }
    std::puts(TARGETS_HEADER);
    if (sources_) {
        sources_->resetTargetFilePathIterator();
        while (sources_->hasNextTargetFilePath()) {
            const TargetFilePath* entry = sources_->nextTargetFilePath();
            std::fputc(' ', stdout);
            entry->printTargetPath();
        }
    }
    std::puts(LINK_HEADER);
    if (destination_) {
        std::fputc(' ', stdout);
        destination_->printTargetPath();
    }
    std::puts(OPTIONS_HEADER);
    std::printf(" force          : %s%s\n", enabled(isForce()), "");
    std::printf(" interactive    : %s%s\n", enabled(isInteractive()), "");
    std::printf(" no-dereference : %s%s\n", enabled(isNoDereference()), "");
    std::printf(" symbolic       : %s%s\n", enabled(isSymbolic()), "");
    std::printf(" logical        : %s%s\n", enabled(isLogical()), "");
    std::printf(" physical       : %s%s\n", enabled(isPhysical()), physical_->hasDefault() ? " (implicit)" : "");
    if (!remoteHost_) {
        std::puts(" host           : -");
    } else if (remoteHost_->hasDefault()) {
        std::printf(" host           : - [%s]\n", remoteHost_->getValue().c_str());
    } else {
        std::printf(" host           : %s\n", remoteHost_->getValue().c_str());
    }
    if (!remotePort_) {
        std::puts(" port           : -");
    } else if (remotePort_->hasDefault()) {
        std::printf(" port           : - [%u]\n", static_cast<unsigned>(remotePort_->getValue()));
    } else {
        std::printf(" port           : %u\n", static_cast<unsigned>(remotePort_->getValue()));
    }
    if (getConfigTestCount() >= 3) {
        std::printf(" symlink-target-expand-relative : %s%s\n", enabled(getSymlinkTargetExpandRelative()), "");
        std::printf(" symlink-target-accept-expand-relative : %s%s\n",
                    enabled(getSymlinkTargetAcceptExpandRelative()), "");
    }
    _print(applicationLogPath);
}

}  // namespace _kiv::_cli::kivln
