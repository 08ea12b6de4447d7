#include "cli/kivpwd/kiv_cli_print_working_directory_program.h"

#include "foundation/log/luzo_log.h"
#include "foundation/rt/exceptions.h"
#include "runtime/log/kiv_cli_terminal_log.h"

namespace _kiv::_cli::kivpwd {

using ::_kiv::_cli::_common::KivCLIFrontEnd;
using ::_kiv::_cli::_common::KivCLISingleOperationFrontEnd;

KivCLIPrintWorkingDirectoryProgram::KivCLIPrintWorkingDirectoryProgram() {
    texts_.defaultCommandPath = "/usr/local/bin/kivpwd";
    texts_.prefixedConfPath = "/usr/local/etc/kiv/kivpwd.conf";
    texts_.homeConfPath = "/.kiv/kivpwd.conf";
    texts_.title = "kivpwd client (kivpwd)";
    texts_.version = "1.6.2_18";
    texts_.platform = "macOS";
    texts_.shortOptions = KivCLIPrintWorkingDirectoryCommandProperties::SHORT_OPTIONS_;
    texts_.component = "kivpwd";
    texts_.sourceWord = "host and port";
    texts_.missingOperand = "Neither host and port specified.";
    name_ = texts_.component;
}

KivCLIPrintWorkingDirectoryProgram::~KivCLIPrintWorkingDirectoryProgram() = default;

int KivCLIPrintWorkingDirectoryProgram::run(KivCLIPrintWorkingDirectoryProgram& program,
                                            ::_kiv::_cli::_common::KivCLIRuntime& runtime, int argc, char** argv) {
    program.name_ = argc > 0 && argv[0] != nullptr ? argv[0] : program.texts_.component;
    KivCLISingleOperationFrontEnd frontEnd(program, runtime);
    try {
        return frontEnd.run(argc, argv);
    } catch (const ExitRequest& request) {
        return request.status;
    }
}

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

void KivCLIPrintWorkingDirectoryProgram::addSource(const std::string&, bool) {
    static const char* const TEXT = "Unnecessary further parameter found.";
    _KIV_CLITerminalLog(true, "%s: %s", name_.c_str(), TEXT);
    _LUZOLogInfo(texts_.component.c_str(), 0, __LINE__, "%s: %s", name_.c_str(), TEXT);
    throw ExitRequest{KivCLISingleOperationFrontEnd::STATUS_USAGE};
}

void KivCLIPrintWorkingDirectoryProgram::setDestination(const std::string& operand, bool) {
    const auto fail = [&](const char* text, const ::luzo::_rt::LuzoException& e, int status) {
        _KIV_CLITerminalLog(true, "%s: %s : '%s'", name_.c_str(), text, operand.c_str());
        KivCLIFrontEnd::logException(texts_.component.c_str(),
                                     name_ + ": " + text + " : '" + operand + "' ", e);
        throw ExitRequest{status};
    };
    try {
        _options().setHostAndPort(operand);
    } catch (const ::luzo::_rt::LuzoIllegalArgumentException& e) {
        fail("invalid host and port", e, KivCLISingleOperationFrontEnd::STATUS_USAGE);
    } catch (const ::luzo::_rt::LuzoException& e) {
        fail("loading host and port failed", e, KivCLISingleOperationFrontEnd::STATUS_SETUP);
    }
}

size_t KivCLIPrintWorkingDirectoryProgram::getNumberOfSources() const { return _options().hasHostAndPort() ? 1 : 0; }

void KivCLIPrintWorkingDirectoryProgram::setupCommandProperties() {
    if (!configuration_) throw ::luzo::_rt::LuzoIllegalStateException(CLAZZ, __LINE__);
    properties_.reset(::kiv::command::KivPrintWorkingDirectoryCommandProperties::createInstance());
    configuration_->setupCommandProperties(*properties_);
    _options().setupCommandProperties(*properties_);
}

}  // namespace _kiv::_cli::kivpwd
