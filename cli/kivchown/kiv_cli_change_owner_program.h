#pragma once

#include <memory>
#include <string>
#include <vector>

#include "cli/kivchown/kiv_cli_change_attribute_program.h"
#include "cli/kivchown/kiv_cli_change_owner_command_properties.h"
#include "cli/kivchown/kiv_cli_change_owner_configuration_properties.h"

namespace _kiv::_cli::kivchown {

// kivchown's part in the single-operation front end, up to its command properties. The command
// itself is the library's change-attribute command, which the program creates, runs and deletes.
class KivCLIChangeOwnerProgram : public KivCLIChangeAttributeProgram {
public:
    static constexpr const char* CLAZZ = "_kiv::_cli::kivchown::KivCLIChangeOwnerProgram";

    KivCLIChangeOwnerProgram();
    ~KivCLIChangeOwnerProgram() override;

    const struct option* getLongOptions() const override {
        return KivCLIChangeOwnerCommandProperties::getLongOptions();
    }
    const std::string& getHelpText(bool detailed) const override {
        return KivCLIChangeOwnerCommandProperties::getHelpText(detailed);
    }
    std::vector<std::string> getConfigurationOptionNames() const override {
        return KivCLIChangeOwnerConfigurationProperties::getOptionNames();
    }

    ::_kiv::_cli::_common::prop::KivCLIClientCommandProperties& createOptions() override;
    ::_kiv::_cli::_common::prop::KivCLIIncludingConfigurationProperties& createConfiguration() override;

    // A failure of the operation's own reason names the user and group the request carried.
    bool renameFailedFile(::_kiv::reason::FailureDetail& detail, std::string& to) const override;

    KivCLIChangeOwnerCommandProperties* getOptions() const { return options_.get(); }
    KivCLIChangeOwnerConfigurationProperties* getConfiguration() const { return configuration_.get(); }

protected:
    KivCLIChangeAttributeCommandProperties& _options() const override;
    ::_kiv::_cli::_common::KivCLISingleOperationConfigurationProperties& _configuration() const override;
    bool _hasLeadingOperand() const override { return _owner().hasUidGidDescription(); }
    void _setLeadingOperand(const std::string& operand) override { _owner().setUidGidDescription(operand); }
    const char* _leadingRefusal() const override { return "invalid UID/GID description"; }
    void _setupOwnProperties(::kiv::command::KivChangeAttributeCommandProperties& properties) const override {
        _owner().setupCommandProperties(properties);
    }

private:
    KivCLIChangeOwnerCommandProperties& _owner() const;

    std::unique_ptr<KivCLIChangeOwnerCommandProperties> options_;
    std::unique_ptr<KivCLIChangeOwnerConfigurationProperties> configuration_;
};

}  // namespace _kiv::_cli::kivchown
