#pragma once

#include <string>

#include "cli/common/front/kiv_cli_single_operation_file_command_properties.h"

namespace kiv::command {
class KivChangeAttributeCommandProperties;
}

namespace _kiv::_cli::kivchown {

// The detailed help's transport and other options, shown by kivchown and kivchmod.
const std::string& getChangeAttributeHelpSections();

// What the options of kivchown and kivchmod share: the FILE operands on one server and how they
// fill a change-attribute command.
class KivCLIChangeAttributeCommandProperties
    : public ::_kiv::_cli::_common::KivCLISingleOperationFileCommandProperties {
public:
    static constexpr const char* CLAZZ = "_kiv::_cli::kivchown::KivCLIChangeAttributeCommandProperties";

    ~KivCLIChangeAttributeCommandProperties() override;

    // Whether a FILE names a path and not only its server ("HOST:").
    bool hasTargetPath() const;

protected:
    KivCLIChangeAttributeCommandProperties();

    // The server of the first FILE, every non-empty path, the transport and the login settings.
    void _setupTargets(::kiv::command::KivChangeAttributeCommandProperties& properties) const;
};

}  // namespace _kiv::_cli::kivchown
