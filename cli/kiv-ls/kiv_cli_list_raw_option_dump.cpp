#include <cstdio>

#include "cli/kiv-ls/kiv_cli_list_raw_command_properties.h"

namespace _kiv::_cli::kiv_ls {

namespace {

constexpr const char* TARGETS_HEADER = "-- [Targets] ---------------------------------------------------------------";
constexpr const char* OPTIONS_HEADER = "-- [Command Options] -------------------------------------------------------";

const char* enabled(bool value) { return value ? "enable" : "disable"; }

using ::_kiv::_cli::_common::TargetFilePath;

}  // namespace

void KivCLIListRawCommandProperties::print(const std::string& applicationLogPath) const {
    if (getConfigTestCount() <= 0) {
        std::puts(OPTIONS_HEADER);
        _print(applicationLogPath);
        return;
    }
    std::puts(TARGETS_HEADER);
    paths_->resetTargetFilePathIterator();
    while (paths_->hasNextTargetFilePath()) {
        const TargetFilePath* entry = paths_->nextTargetFilePath();
        std::fputc(' ', stdout);
        entry->printTargetPath();
    }
    std::puts(OPTIONS_HEADER);
    std::printf(" query-cmdname  : %s%s\n", enabled(isQueryCommandName()), "");
    if (!commandOptions_) {
        std::puts(" cmd-options    : -");
    } else if (commandOptions_->hasDefault()) {
        std::printf(" cmd-options    : - [%s]\n", commandOptions_->getValue().c_str());
    } else {
        std::printf(" cmd-options    : %s\n", commandOptions_->getValue().c_str());
    }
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
    _print(applicationLogPath);
}

}  // namespace _kiv::_cli::kiv_ls
