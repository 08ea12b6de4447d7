#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "cli/common/front/kiv_cli_single_operation_front_end.h"
#include "cli/kivpwd/kiv_cli_print_working_directory_command_properties.h"
#include "cli/kivpwd/kiv_cli_print_working_directory_configuration_properties.h"
#include "library/command/kiv_operation_command_properties.h"

namespace _kiv::_cli::kivpwd {

// kivpwd's part in the single-operation front end, up to its command properties. The command
// itself is the library's working-directory command, which the program creates, runs and
// deletes. The one operand is the server.
class KivCLIPrintWorkingDirectoryProgram : public ::_kiv::_cli::_common::KivCLISingleOperationProgram {
public:
    static constexpr const char* CLAZZ = "_kiv::_cli::kivpwd::KivCLIPrintWorkingDirectoryProgram";

    KivCLIPrintWorkingDirectoryProgram();
    ~KivCLIPrintWorkingDirectoryProgram() override;

    const ::_kiv::_cli::_common::KivCLISingleOperationTexts& getTexts() const override { return texts_; }
    const struct option* getLongOptions() const override {
        return KivCLIPrintWorkingDirectoryCommandProperties::getLongOptions();
    }
    // -I is -L.
    const char* getNameOfLetter(int letter) const override;
    const std::string& getHelpText(bool detailed) const override {
        return KivCLIPrintWorkingDirectoryCommandProperties::getHelpText(detailed);
    }
    std::vector<std::string> getConfigurationOptionNames() const override {
        return KivCLIPrintWorkingDirectoryConfigurationProperties::getOptionNames();
    }

    ::_kiv::_cli::_common::prop::KivCLIClientCommandProperties& createOptions() override;
    void updateOption(const char* name, const char* value) override;
    ::_kiv::_cli::_common::prop::KivCLIIncludingConfigurationProperties& createConfiguration() override;

    // The server list is the option object's own.
    void setupSourceList() override {}
    bool canApplyRemoteHost() const override { return false; }
    // The server; a second operand is refused whole ("Unnecessary further parameter found.").
    int takeOperands(const std::vector<std::string>& operands,
                     ::_kiv::_cli::_common::KivCLIOperandReport& report) override;
    // 1 once the server is known: the front end's missing-operand check.
    size_t getNumberOfSources() const override;
    bool hasDestination() const override { return false; }
    bool isFirstSourceRemote() const override { return false; }
    void applySourceHostAndPort() override {}
    void applyRemoteHostAndPort() override {}

    void setupCommandProperties() override;
    void deleteCommandProperties() override { properties_.reset(); }

    KivCLIPrintWorkingDirectoryCommandProperties* getOptions() const { return options_.get(); }
    KivCLIPrintWorkingDirectoryConfigurationProperties* getConfiguration() const { return configuration_.get(); }
    // Null before setupCommandProperties and after deleteCommandProperties.
    ::kiv::command::KivPrintWorkingDirectoryCommandProperties* getCommandProperties() const {
        return properties_.get();
    }

private:
    KivCLIPrintWorkingDirectoryCommandProperties& _options() const;

    ::_kiv::_cli::_common::KivCLISingleOperationTexts texts_;
    std::unique_ptr<KivCLIPrintWorkingDirectoryCommandProperties> options_;
    std::unique_ptr<KivCLIPrintWorkingDirectoryConfigurationProperties> configuration_;
    std::unique_ptr<::kiv::command::KivPrintWorkingDirectoryCommandProperties> properties_;
};

}  // namespace _kiv::_cli::kivpwd
