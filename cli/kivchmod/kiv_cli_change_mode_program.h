#pragma once

#include <memory>
#include <string>
#include <vector>

#include "cli/kivchmod/kiv_cli_change_mode_command_properties.h"
#include "cli/kivchmod/kiv_cli_change_mode_configuration_properties.h"
#include "cli/kivchown/kiv_cli_change_attribute_program.h"

namespace _kiv::_cli::kivchmod {

// kivchmod's part in the single-operation front end, up to its command properties: the mode
// letters collect a mode text ("-r-w-x" from -rwx), which stands in place of the MODE operand.
class KivCLIChangeModeProgram : public ::_kiv::_cli::kivchown::KivCLIChangeAttributeProgram {
public:
    static constexpr const char* CLAZZ = "_kiv::_cli::kivchmod::KivCLIChangeModeProgram";

    KivCLIChangeModeProgram();
    ~KivCLIChangeModeProgram() override;

    const struct option* getLongOptions() const override { return KivCLIChangeModeCommandProperties::getLongOptions(); }
    // A mode letter's name is "-" and the letter, which no long option has.
    const char* getNameOfLetter(int letter) const override;
    const std::string& getHelpText(bool detailed) const override {
        return KivCLIChangeModeCommandProperties::getHelpText(detailed);
    }
    std::vector<std::string> getConfigurationOptionNames() const override {
        return KivCLIChangeModeConfigurationProperties::getOptionNames();
    }

    ::_kiv::_cli::_common::prop::KivCLIClientCommandProperties& createOptions() override;
    void updateOption(const char* name, const char* value) override;
    ::_kiv::_cli::_common::prop::KivCLIIncludingConfigurationProperties& createConfiguration() override;

    KivCLIChangeModeCommandProperties* getOptions() const { return options_.get(); }
    // The mode the letters collected so far.
    const std::string& getCollectedMode() const { return collected_; }

protected:
    ::_kiv::_cli::kivchown::KivCLIChangeAttributeCommandProperties& _options() const override;
    ::_kiv::_cli::_common::KivCLISingleOperationConfigurationProperties& _configuration() const override;
    std::string _leadingOfOptions() const override { return collected_; }
    bool _hasLeadingOperand() const override { return _mode().hasModeModifiers(); }
    void _setLeadingOperand(const std::string& operand) override { _mode().setModeModifiers(operand); }
    const char* _leadingRefusal() const override { return "invalid mode"; }
    void _setupOwnProperties(::kiv::command::KivChangeAttributeCommandProperties& properties) const override {
        _mode().setupCommandProperties(properties);
    }

private:
    KivCLIChangeModeCommandProperties& _mode() const;

    std::string collected_;
    std::unique_ptr<KivCLIChangeModeCommandProperties> options_;
    std::unique_ptr<KivCLIChangeModeConfigurationProperties> configuration_;
};

}  // namespace _kiv::_cli::kivchmod
