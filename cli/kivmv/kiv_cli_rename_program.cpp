#include "cli/kivmv/kiv_cli_rename_program.h"

#include "foundation/rt/exceptions.h"
#include "foundation/rt/shown_text.h"
#include "node/kivn_failed_file_detail.h"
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

namespace {

// The names of a path as written, "." and empty ones left out and ".." taking the one before.
std::vector<std::string> namesOf(const std::string& path) {
    std::vector<std::string> names;
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string::npos) end = path.size();
        const std::string name = path.substr(start, end - start);
        if (name == ".." && !names.empty() && names.back() != "..") {
            names.pop_back();
        } else if (!name.empty() && name != ".") {
            names.push_back(name);
        }
        start = end + 1;
    }
    return names;
}

}  // namespace

bool KivCLIRenameProgram::isBelow(const std::string& path, const std::string& directory) {
    if (path.empty() || directory.empty() || (path.front() == '/') != (directory.front() == '/') ||
        path.front() == '~' || directory.front() == '~') {
        return false;
    }
    const std::vector<std::string> inner = namesOf(path);
    const std::vector<std::string> outer = namesOf(directory);
    if (inner.size() <= outer.size() || (!outer.empty() && outer.front() == "..")) return false;
    for (size_t i = 0; i < outer.size(); ++i) {
        if (inner[i] != outer[i]) return false;
    }
    return true;
}

int KivCLIRenameProgram::takeOperands(const std::vector<std::string>& operands,
                                      ::_kiv::_cli::_common::KivCLIOperandReport& report) {
    return _takeSourcesAndDestination(operands, report);
}

// The serving side names the file it was asked to rename; the new name may be what failed (a
// directory that is not there), so both are named, as mv does. A refusal before any file names
// the destination.
bool KivCLIRenameProgram::renameFailedFile(::_kiv::reason::FailureDetail& detail, std::string& to) const {
    if (!options_ || !hasDestination()) return false;
    const std::string& path = _operandOptions().getDestination().GetTargetPath();
    const std::string destination = ::luzo::_rt::shownText(path);
    // Judged on the name as sent, not as shown: an escaped name is longer than the one the system keeps.
    const bool tooLong = ::_kiv::node::kivnIsNameTooLong(path);
    if (detail.name.empty()) {
        if (!::_kiv::_cli::_common::isDestinationRefusal(detail.reason)) return false;
        detail.name = destination;
        if (tooLong) detail.text = ::_kiv::node::NAME_TOO_LONG;
        return true;
    }
    if (getNumberOfSources() != 1) return false;
    to = destination;
    if (tooLong) detail.cause = ::_kiv::node::NAME_TOO_LONG;
    // The system refuses to move a directory below itself without a reason of its own to send.
    const KivCLIRenameCommandProperties& operands = *options_;
    if (detail.reason == ::_kiv::reason::RENAME_ERROR && detail.cause.empty() &&
        isBelow(operands.getDestination().GetTargetPath(), operands.getFirstSource().GetTargetPath())) {
        detail.cause = "the destination is a subdirectory of the source";
    }
    return true;
}

}  // namespace _kiv::_cli::kivmv
