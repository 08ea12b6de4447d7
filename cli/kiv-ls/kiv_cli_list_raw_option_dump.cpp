#include <cstdio>

#include "cli/kiv-ls/kiv_cli_list_raw_command_properties.h"

namespace _kiv::_cli::kiv_ls {

namespace {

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
    _printTargets();
    std::puts(OPTIONS_HEADER);
    std::printf(" query-cmdname  : %s%s\n", enabled(isQueryCommandName()), "");
    if (!commandOptions_) {
        std::puts(" cmd-options    : -");
    } else if (commandOptions_->hasDefault()) {
        std::printf(" cmd-options    : - [%s]\n", commandOptions_->getValue().c_str());
    } else {
        std::printf(" cmd-options    : %s\n", commandOptions_->getValue().c_str());
    }
    _printServer();
    _print(applicationLogPath);
}

}  // namespace _kiv::_cli::kiv_ls
