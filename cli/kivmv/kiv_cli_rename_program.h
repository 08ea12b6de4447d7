#pragma once

#include <memory>
#include <string>
#include <vector>

#include "cli/common/front/kiv_cli_single_operation_operand_program.h"
#include "cli/kivmv/kiv_cli_rename_command_properties.h"
#include "cli/kivmv/kiv_cli_rename_configuration_properties.h"
#include "library/command/kiv_operation_command_properties.h"

namespace _kiv::_cli::kivmv {

// kivmv's part in the single-operation front end, up to its command properties. The command
// itself is the library's rename command, which the program creates, runs and deletes.
class KivCLIRenameProgram : public ::_kiv::_cli::_common::KivCLISingleOperationOperandProgram {
public:
    static constexpr const char* CLAZZ = "_kiv::_cli::kivmv::KivCLIRenameProgram";

    KivCLIRenameProgram();
    ~KivCLIRenameProgram() override;

    const ::_kiv::_cli::_common::KivCLISingleOperationTexts& getTexts() const override { return texts_; }
    const struct option* getLongOptions() const override { return KivCLIRenameCommandProperties::getLongOptions(); }
    const std::string& getHelpText(bool detailed) const override {
        return KivCLIRenameCommandProperties::getHelpText(detailed);
    }
    std::vector<std::string> getConfigurationOptionNames() const override {
        return KivCLIRenameConfigurationProperties::getOptionNames();
    }

    ::_kiv::_cli::_common::prop::KivCLIClientCommandProperties& createOptions() override;
    ::_kiv::_cli::_common::prop::KivCLIIncludingConfigurationProperties& createConfiguration() override;

    void setupCommandProperties() override;
    void deleteCommandProperties() override { properties_.reset(); }
    int takeOperands(const std::vector<std::string>& operands,
                     ::_kiv::_cli::_common::KivCLIOperandReport& report) override;
    bool renameFailedFile(::_kiv::reason::FailureDetail& detail, std::string& to) const override;

    // Whether the path, as written, lies below the directory written the same way (both
    // relative or both absolute).
    static bool isBelow(const std::string& path, const std::string& directory);

    KivCLIRenameCommandProperties* getOptions() const { return options_.get(); }
    KivCLIRenameConfigurationProperties* getConfiguration() const { return configuration_.get(); }
    // Null before setupCommandProperties and after deleteCommandProperties.
    ::kiv::command::KivRenameCommandProperties* getCommandProperties() const { return properties_.get(); }

protected:
    ::_kiv::_cli::_common::KivCLISingleOperationCommandProperties& _operandOptions() const override;

private:
    ::_kiv::_cli::_common::KivCLISingleOperationTexts texts_;
    std::unique_ptr<KivCLIRenameCommandProperties> options_;
    std::unique_ptr<KivCLIRenameConfigurationProperties> configuration_;
    std::unique_ptr<::kiv::command::KivRenameCommandProperties> properties_;
};

}  // namespace _kiv::_cli::kivmv
