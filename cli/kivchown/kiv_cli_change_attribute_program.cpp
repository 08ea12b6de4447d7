#include "cli/kivchown/kiv_cli_change_attribute_program.h"

#include <cstdlib>

#include "foundation/rt/exceptions.h"
#include "runtime/log/kiv_cli_terminal_log.h"

namespace _kiv::_cli::kivchown {

using ::_kiv::_cli::_common::KivCLIFrontEnd;

KivCLIChangeAttributeProgram::~KivCLIChangeAttributeProgram() = default;

void KivCLIChangeAttributeProgram::_exitWith(int status) { std::exit(status); }

void KivCLIChangeAttributeProgram::_refuse(const char* text, const std::string& operand,
                                           const ::luzo::_rt::LuzoException& e) {
    const std::string name = name_.empty() ? texts_.component : name_;
    _KIV_CLITerminalLog(true, "%s: %s : '%s'", name.c_str(), text, operand.c_str());
    KivCLIFrontEnd::logException(texts_.component.c_str(), name + ": " + text + " : '" + operand + "' ", e);
    _exitWith(STATUS_USAGE);
}

void KivCLIChangeAttributeProgram::setupSourceList() {
    operands_ = 0;
    _onOperandsBegin();
}

void KivCLIChangeAttributeProgram::_takeOperand(const std::string& operand, bool allowHost) {
    const bool leading = operands_++ == 0 && _takesLeadingOperand();
    try {
        if (leading) {
            _setLeadingOperand(operand);
        } else {
            _options().addPath(operand, allowHost);
        }
    } catch (const ::luzo::_rt::LuzoIllegalArgumentException& e) {
        _refuse(leading ? _leadingRefusal() : "invalid path", operand, e);
    }
}

void KivCLIChangeAttributeProgram::setupCommandProperties() {
    properties_.reset(::kiv::command::KivChangeAttributeCommandProperties::createInstance());
    try {
        _configuration().setupCommandProperties(*properties_);
        _setupOwnProperties(*properties_);
    } catch (const ::luzo::_rt::LuzoIllegalArgumentException&) {
        throw;
    } catch (const ::luzo::_rt::LuzoException& e) {
        const std::string name = name_.empty() ? texts_.component : name_;
        const char* text = "setting up input properties failed";
        _KIV_CLITerminalLog(true, "%s: %s", name.c_str(), text);
        KivCLIFrontEnd::logException(texts_.component.c_str(), name + ": " + text + " ", e);
        properties_.reset();
        _exitWith(STATUS_RUNTIME);
    }
}

}  // namespace _kiv::_cli::kivchown
