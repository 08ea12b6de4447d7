#include "cli/kivchown/kiv_cli_change_attribute_program.h"

#include "foundation/rt/exceptions.h"

namespace _kiv::_cli::kivchown {

using ::_kiv::_cli::_common::KivCLIOperandReport;
using ::_kiv::_cli::_common::KivCLISingleOperationFrontEnd;

KivCLIChangeAttributeProgram::KivCLIChangeAttributeProgram() {
    texts_.lastOperandIsDestination = false;
    texts_.setupFailureStatus = STATUS_RUNTIME;
}

KivCLIChangeAttributeProgram::~KivCLIChangeAttributeProgram() = default;

int KivCLIChangeAttributeProgram::takeOperands(const std::vector<std::string>& operands,
                                               ::_kiv::_cli::_common::KivCLIOperandReport& report) {
    for (const std::string& operand : operands) {
        // An empty word (an unset variable, say) is named as such, not as an owner, mode or path.
        if (operand.empty()) return report.refuse("empty operand", STATUS_USAGE);
    }
    const std::string given = _leadingOfOptions();
    size_t next = 0;
    const std::string* leading = !given.empty() ? &given : !operands.empty() ? &operands[next++] : nullptr;
    if (leading != nullptr) {
        try {
            _setLeadingOperand(*leading);
        } catch (const ::luzo::_rt::LuzoIllegalArgumentException& e) {
            return report.refuse(_leadingRefusal(), *leading, e, STATUS_USAGE);
        } catch (const ::luzo::_rt::LuzoIllegalStateException& e) {
            // The mode parser answers an empty clause, "F" or "D" alone, or too many operators
            // this way: the operand is still the user's typing, not a failure of ours.
            return report.refuse(_leadingRefusal(), *leading, e, STATUS_USAGE);
        }
    }
    const size_t first = next;
    for (; next < operands.size(); ++next) {
        // The first FILE may name the server alone; a later one names a file.
        if (next > first && KivCLIOperandReport::namesEmptyRemotePath(operands[next])) {
            return report.refuseEmptyPath("path", operands[next]);
        }
        try {
            _options().addPath(operands[next], !canApplyRemoteHost());
        } catch (const ::luzo::_rt::LuzoIllegalArgumentException& e) {
            return report.refuse("invalid path", operands[next], e, STATUS_USAGE);
        } catch (const ::luzo::_rt::LuzoException& e) {
            return report.refuse("loading path failed", operands[next], e, STATUS_SETUP);
        }
    }
    // The first FILE names the server of the run.
    if (first < operands.size() && !canApplyRemoteHost() && !isFirstSourceRemote()) {
        return report.refuseLocal("path", operands[first]);
    }
    return KivCLISingleOperationFrontEnd::GO_ON;
}

const std::string* KivCLIChangeAttributeProgram::findMissingOperand() const {
    if (!_hasLeadingOperand()) return &texts_.missingOperand;
    // FILEs that name only their server ("HOST:") leave nothing to change.
    if (_options().getNumberOfPaths() == 0 || !_options().hasTargetPath()) return &texts_.missingDestinationOperand;
    return nullptr;
}

void KivCLIChangeAttributeProgram::setupCommandProperties() {
    properties_.reset(::kiv::command::KivChangeAttributeCommandProperties::createInstance());
    _configuration().setupCommandProperties(*properties_);
    _setupOwnProperties(*properties_);
}

}  // namespace _kiv::_cli::kivchown
