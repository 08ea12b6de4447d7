#include "cli/kiv-ls/kiv_cli_list_raw_program.h"

#include "foundation/rt/exceptions.h"
#include "platform/kiv_platform.h"

namespace _kiv::_cli::kiv_ls {

KivCLIListRawProgram::KivCLIListRawProgram() {
    texts_.defaultCommandPath = "/usr/local/bin/kiv-ls";
    texts_.prefixedConfPath = "/usr/local/etc/kiv/kiv-ls.conf";
    texts_.homeConfPath = "/.kiv/kiv-ls.conf";
    texts_.title = "kiv-ls client (kiv-ls)";
    texts_.version = "1.6.2_18";
    texts_.platform = kiv_platform_name();
    texts_.shortOptions = KivCLIListRawCommandProperties::SHORT_OPTIONS_;
    texts_.component = "kiv_ls";
    texts_.lastOperandIsDestination = false;
    texts_.missingOperand = "missing operands of files and host";
}

KivCLIListRawProgram::~KivCLIListRawProgram() = default;

KivCLIListRawCommandProperties& KivCLIListRawProgram::_options() const {
    if (!options_) throw ::luzo::_rt::LuzoIllegalStateException(CLAZZ, __LINE__);
    return *options_;
}

::_kiv::_cli::_common::prop::KivCLIClientCommandProperties& KivCLIListRawProgram::createOptions() {
    options_.reset(KivCLIListRawCommandProperties::createInstance());
    return *options_;
}

void KivCLIListRawProgram::updateOption(const char* name, const char* value) { _options().update(name, value); }

::_kiv::_cli::_common::prop::KivCLIIncludingConfigurationProperties& KivCLIListRawProgram::createConfiguration() {
    configuration_.reset(KivCLIListRawConfigurationProperties::createInstance());
    return *configuration_;
}

bool KivCLIListRawProgram::canApplyRemoteHost() const { return _options().canApplyRemoteHost(); }

int KivCLIListRawProgram::takeOperands(const std::vector<std::string>& operands,
                                       ::_kiv::_cli::_common::KivCLIOperandReport& report) {
    for (const std::string& operand : operands) {
        // An empty word (an unset variable, say) is named as such, not as a path.
        if (operand.empty()) {
            return report.refuse("empty operand", ::_kiv::_cli::_common::KivCLISingleOperationFrontEnd::STATUS_USAGE);
        }
    }
    return KivCLISingleOperationProgram::takeOperands(operands, report);
}

void KivCLIListRawProgram::addSource(const std::string& operand, bool allowHost) {
    _options().addPath(operand, allowHost);
}

size_t KivCLIListRawProgram::getNumberOfSources() const { return _options().getNumberOfPaths(); }

const std::string* KivCLIListRawProgram::findMissingOperand() const {
    return getNumberOfSources() == 0 && !canApplyRemoteHost() ? &texts_.missingOperand : nullptr;
}

bool KivCLIListRawProgram::isFirstSourceRemote() const { return _options().getFirstPath().isRemote(); }

void KivCLIListRawProgram::applySourceHostAndPort() { _options().applyPathHostAndPort(); }

void KivCLIListRawProgram::applyRemoteHostAndPort() { _options().applyRemoteHostAndPort(); }

void KivCLIListRawProgram::setupCommandProperties() {
    if (!configuration_) throw ::luzo::_rt::LuzoIllegalStateException(CLAZZ, __LINE__);
    properties_.reset(::kiv::command::KivListRawCommandProperties::createInstance());
    configuration_->setupCommandProperties(*properties_);
    _options().setupCommandProperties(*properties_);
}

}  // namespace _kiv::_cli::kiv_ls
