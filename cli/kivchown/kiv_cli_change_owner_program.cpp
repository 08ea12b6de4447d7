#include "cli/kivchown/kiv_cli_change_owner_program.h"

#include "foundation/rt/exceptions.h"
#include "foundation/rt/reasons.h"
#include "platform/kiv_platform.h"

namespace _kiv::_cli::kivchown {

KivCLIChangeOwnerProgram::KivCLIChangeOwnerProgram() {
    auto& texts = _texts();
    texts.defaultCommandPath = "/usr/local/bin/kivchown";
    texts.prefixedConfPath = "/usr/local/etc/kiv/kivchown.conf";
    texts.homeConfPath = "/.kiv/kivchown.conf";
    texts.title = "kivchown client (kivchown)";
    texts.version = "1.6.2_18";
    texts.platform = kiv_platform_name();
    texts.shortOptions = KivCLIChangeOwnerCommandProperties::SHORT_OPTIONS_;
    texts.component = "kivchown";
    texts.missingOperand = "missing UID operand";
    texts.missingDestinationOperand = "missing file operand";
}

KivCLIChangeOwnerProgram::~KivCLIChangeOwnerProgram() = default;

bool KivCLIChangeOwnerProgram::renameFailedFile(::_kiv::reason::FailureDetail& detail, std::string&) const {
    // Only a reason travels per file, and a name the serving side cannot look up gets the
    // operation's own: the line says which names the request carried.
    if (detail.reason != ::_kiv::reason::MODIFY_ATTRIBUTE_ERROR || !detail.cause.empty() || !options_) return false;
    const KivCLIChangeOwnerCommandProperties& owner = *options_;
    std::string names;
    if (owner.hasUidString()) names = "the user \"" + owner.getUidString() + "\"";
    if (owner.hasGidString()) {
        names += (names.empty() ? "" : " or ") + std::string("the group \"") + owner.getGidString() + "\"";
    }
    if (names.empty()) return false;
    detail.cause = "the server may not know " + names;
    return true;
}

KivCLIChangeOwnerCommandProperties& KivCLIChangeOwnerProgram::_owner() const {
    if (!options_) throw ::luzo::_rt::LuzoIllegalStateException(CLAZZ, __LINE__);
    return *options_;
}

KivCLIChangeAttributeCommandProperties& KivCLIChangeOwnerProgram::_options() const { return _owner(); }

::_kiv::_cli::_common::KivCLISingleOperationConfigurationProperties& KivCLIChangeOwnerProgram::_configuration()
    const {
    if (!configuration_) throw ::luzo::_rt::LuzoIllegalStateException(CLAZZ, __LINE__);
    return *configuration_;
}

::_kiv::_cli::_common::prop::KivCLIClientCommandProperties& KivCLIChangeOwnerProgram::createOptions() {
    options_.reset(KivCLIChangeOwnerCommandProperties::createInstance());
    return *options_;
}

::_kiv::_cli::_common::prop::KivCLIIncludingConfigurationProperties& KivCLIChangeOwnerProgram::createConfiguration() {
    configuration_.reset(KivCLIChangeOwnerConfigurationProperties::createInstance());
    return *configuration_;
}

}  // namespace _kiv::_cli::kivchown
