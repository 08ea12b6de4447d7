#include "cli/kivpwd/kiv_cli_print_working_directory_program.h"

#include "foundation/rt/exceptions.h"
#include "platform/kiv_platform.h"

namespace _kiv::_cli::kivpwd {

using ::_kiv::_cli::_common::KivCLISingleOperationFrontEnd;

KivCLIPrintWorkingDirectoryProgram::KivCLIPrintWorkingDirectoryProgram() {
    texts_.defaultCommandPath = "/usr/local/bin/kivpwd";
    texts_.prefixedConfPath = "/usr/local/etc/kiv/kivpwd.conf";
    texts_.homeConfPath = "/.kiv/kivpwd.conf";
    texts_.title = "kivpwd client (kivpwd)";
    texts_.version = "1.6.2_18";
    texts_.platform = kiv_platform_name();
    texts_.shortOptions = KivCLIPrintWorkingDirectoryCommandProperties::SHORT_OPTIONS_;
    texts_.component = "kivpwd";
    texts_.lastOperandIsDestination = false;
    texts_.missingOperand = "Neither host and port specified.";
}

KivCLIPrintWorkingDirectoryProgram::~KivCLIPrintWorkingDirectoryProgram() = default;

const char* KivCLIPrintWorkingDirectoryProgram::getNameOfLetter(int letter) const {
    if (letter == 'I') return KivCLIPrintWorkingDirectoryCommandProperties::LOGICAL_.c_str();
    return KivCLISingleOperationProgram::getNameOfLetter(letter);
}

KivCLIPrintWorkingDirectoryCommandProperties& KivCLIPrintWorkingDirectoryProgram::_options() const {
    if (!options_) throw ::luzo::_rt::LuzoIllegalStateException(CLAZZ, __LINE__);
    return *options_;
}

::_kiv::_cli::_common::prop::KivCLIClientCommandProperties& KivCLIPrintWorkingDirectoryProgram::createOptions() {
    options_.reset(KivCLIPrintWorkingDirectoryCommandProperties::createInstance());
    return *options_;
}

void KivCLIPrintWorkingDirectoryProgram::updateOption(const char* name, const char* value) {
    _options().update(name, value);
}

::_kiv::_cli::_common::prop::KivCLIIncludingConfigurationProperties&
KivCLIPrintWorkingDirectoryProgram::createConfiguration() {
    configuration_.reset(KivCLIPrintWorkingDirectoryConfigurationProperties::createInstance());
    return *configuration_;
}

int KivCLIPrintWorkingDirectoryProgram::takeOperands(const std::vector<std::string>& operands,
                                                     ::_kiv::_cli::_common::KivCLIOperandReport& report) {
    if (operands.size() > 1) {
        return report.refuse("Unnecessary further parameter found.", KivCLISingleOperationFrontEnd::STATUS_USAGE);
    }
    if (operands.empty()) return KivCLISingleOperationFrontEnd::GO_ON;
    if (operands.front().empty()) {
        return report.refuse("empty operand", KivCLISingleOperationFrontEnd::STATUS_USAGE);
    }
    try {
        _options().setHostAndPort(operands.front());
    } catch (const ::luzo::_rt::LuzoIllegalArgumentException& e) {
        return report.refuse("invalid host and port", operands.front(), e, KivCLISingleOperationFrontEnd::STATUS_USAGE);
    } catch (const ::luzo::_rt::LuzoException& e) {
        return report.refuse("loading host and port failed", operands.front(), e,
                             KivCLISingleOperationFrontEnd::STATUS_SETUP);
    }
    return KivCLISingleOperationFrontEnd::GO_ON;
}

size_t KivCLIPrintWorkingDirectoryProgram::getNumberOfSources() const { return _options().hasHostAndPort() ? 1 : 0; }

void KivCLIPrintWorkingDirectoryProgram::setupCommandProperties() {
    if (!configuration_) throw ::luzo::_rt::LuzoIllegalStateException(CLAZZ, __LINE__);
    properties_.reset(::kiv::command::KivPrintWorkingDirectoryCommandProperties::createInstance());
    configuration_->setupCommandProperties(*properties_);
    _options().setupCommandProperties(*properties_);
}

}  // namespace _kiv::_cli::kivpwd
