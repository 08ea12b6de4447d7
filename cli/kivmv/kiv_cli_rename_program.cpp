#include "cli/kivmv/kiv_cli_rename_program.h"

#include "foundation/rt/exceptions.h"
#include "foundation/rt/shown_text.h"
#include "platform/kiv_platform.h"

namespace _kiv::_cli::kivmv {

KivCLIRenameProgram::KivCLIRenameProgram() {
    texts_.defaultCommandPath = "/usr/local/bin/kivmv";
    texts_.prefixedConfPath = "/usr/local/etc/kiv/kivmv.conf";
    texts_.homeConfPath = "/.kiv/kivmv.conf";
    texts_.title = "kivmv client (kivmv)";
    texts_.version = "1.6.2_18";
    texts_.platform = kiv_platform_name();
    texts_.shortOptions = KivCLIRenameCommandProperties::SHORT_OPTIONS_;
    texts_.component = "kivmv";
    texts_.sourceWord = "source";
    texts_.missingOperand = "missing source operand";
    texts_.missingDestinationOperand = "missing destination operand";
}

KivCLIRenameProgram::~KivCLIRenameProgram() = default;

::_kiv::_cli::_common::KivCLISingleOperationCommandProperties& KivCLIRenameProgram::_operandOptions() const {
    if (!options_) throw ::luzo::_rt::LuzoIllegalStateException(CLAZZ, __LINE__);
    return *options_;
}

::_kiv::_cli::_common::prop::KivCLIClientCommandProperties& KivCLIRenameProgram::createOptions() {
    options_.reset(KivCLIRenameCommandProperties::createInstance());
    return *options_;
}

::_kiv::_cli::_common::prop::KivCLIIncludingConfigurationProperties& KivCLIRenameProgram::createConfiguration() {
    configuration_.reset(KivCLIRenameConfigurationProperties::createInstance());
    return *configuration_;
}

void KivCLIRenameProgram::setupCommandProperties() {
    if (!configuration_ || !options_) throw ::luzo::_rt::LuzoIllegalStateException(CLAZZ, __LINE__);
    properties_.reset(::kiv::command::KivRenameCommandProperties::createInstance());
    configuration_->setupCommandProperties(*properties_);
    options_->setupCommandProperties(*properties_);
}

// The serving side names the file it was asked to rename; the new name may be what failed (a
// directory that is not there), so both are named, as mv does.
bool KivCLIRenameProgram::renameFailedFile(::_kiv::reason::FailureDetail&, std::string& to) const {
    if (!options_ || getNumberOfSources() != 1 || !hasDestination()) return false;
    to = ::luzo::_rt::shownText(_operandOptions().getDestination().GetTargetPath());
    return true;
}

}  // namespace _kiv::_cli::kivmv
