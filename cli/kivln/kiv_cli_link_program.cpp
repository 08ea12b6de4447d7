#include "cli/kivln/kiv_cli_link_program.h"

#include "foundation/rt/exceptions.h"
#include "foundation/rt/reasons.h"
#include "foundation/rt/shown_text.h"
#include "node/kivn_failed_file_detail.h"
#include "platform/kiv_platform.h"

namespace _kiv::_cli::kivln {

KivCLILinkProgram::KivCLILinkProgram() {
    texts_.defaultCommandPath = "/usr/local/bin/kivln";
    texts_.prefixedConfPath = "/usr/local/etc/kiv/kivln.conf";
    texts_.homeConfPath = "/.kiv/kivln.conf";
    texts_.title = "kivln client (kivln)";
    texts_.version = "1.6.2_18";
    texts_.platform = kiv_platform_name();
    texts_.shortOptions = KivCLILinkCommandProperties::SHORT_OPTIONS_;
    texts_.component = "kivln";
    texts_.sourceWord = "target";
    texts_.missingOperand = "missing target operand";
    texts_.missingDestinationOperand = "missing destination operand";
}

KivCLILinkProgram::~KivCLILinkProgram() = default;

const char* KivCLILinkProgram::getNameOfLetter(int letter) const {
    if (letter == 'I') return KivCLILinkCommandProperties::LOGICAL_.c_str();
    if (letter == 'B') return KivCLILinkCommandProperties::PHYSICAL_.c_str();
    return KivCLISingleOperationProgram::getNameOfLetter(letter);
}

KivCLILinkCommandProperties& KivCLILinkProgram::_options() const {
    if (!options_) throw ::luzo::_rt::LuzoIllegalStateException(CLAZZ, __LINE__);
    return *options_;
}

::_kiv::_cli::_common::prop::KivCLIClientCommandProperties& KivCLILinkProgram::createOptions() {
    options_.reset(KivCLILinkCommandProperties::createInstance());
    return *options_;
}

::_kiv::_cli::_common::prop::KivCLIIncludingConfigurationProperties& KivCLILinkProgram::createConfiguration() {
    configuration_.reset(KivCLILinkConfigurationProperties::createInstance());
    return *configuration_;
}

void KivCLILinkProgram::setupCommandProperties() {
    if (!configuration_) throw ::luzo::_rt::LuzoIllegalStateException(CLAZZ, __LINE__);
    properties_.reset(::kiv::command::KivLinkCommandProperties::createInstance());
    configuration_->setupCommandProperties(*properties_);
    _options().setupCommandProperties(*properties_);
}

int KivCLILinkProgram::takeOperands(const std::vector<std::string>& operands,
                                    ::_kiv::_cli::_common::KivCLIOperandReport& report) {
    return _takeSourcesAndDestination(operands, report);
}

// The serving side names the target it was asked to link to; the file made, and the one a
// failure concerns, is the link: named first, with its target after where the link was not made.
// A target out of the document area is the one refused (the link name's place was accepted
// before any target was looked at), and a refusal before any target names the link name.
bool KivCLILinkProgram::renameFailedFile(::_kiv::reason::FailureDetail& detail, std::string& to) const {
    if (!hasDestination()) return false;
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
    if (getNumberOfSources() != 1 || detail.reason == ::_kiv::reason::FILE_OUT_OF_DOC_ROOT) return false;
    const std::string target = detail.name;
    detail.name = destination;
    const ::_kiv::reason::Row* own = ::_kiv::reason::rowOf(::_kiv::reason::CREATE_LINK_ERROR);
    if (own != nullptr && detail.text == own->text) to = target;
    if (tooLong) detail.cause = ::_kiv::node::NAME_TOO_LONG;
    return true;
}

}  // namespace _kiv::_cli::kivln
