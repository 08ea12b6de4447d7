/*
 * Supplies the single-operation front end with what is particular to kivln: its texts, option
 * table, option and configuration objects, and the command properties made from them.
 * createOptions and createConfiguration must both have run before setupCommandProperties, which
 * throws an illegal-state exception otherwise. It applies the configuration first and the command
 * line second, so an option can replace a configured value.
 */
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "cli/common/front/kiv_cli_single_operation_operand_program.h"
#include "cli/kivln/kiv_cli_link_command_properties.h"
#include "cli/kivln/kiv_cli_link_configuration_properties.h"
#include "library/command/kiv_operation_command_properties.h"

namespace _kiv::_cli::kivln {

// kivln's part in the single-operation front end, up to its command properties. The command
// itself is the library's link command, which the program creates, runs and deletes.
class KivCLILinkProgram : public ::_kiv::_cli::_common::KivCLISingleOperationOperandProgram {
public:
    static constexpr const char* CLAZZ = "_kiv::_cli::kivln::KivCLILinkProgram";

    KivCLILinkProgram();
    ~KivCLILinkProgram() override;

    const ::_kiv::_cli::_common::KivCLISingleOperationTexts& getTexts() const override { return texts_; }
    const struct option* getLongOptions() const override { return KivCLILinkCommandProperties::getLongOptions(); }
    // -I is -L and -B is -P.
    const char* getNameOfLetter(int letter) const override;
    const std::string& getHelpText(bool detailed) const override {
        return KivCLILinkCommandProperties::getHelpText(detailed);
    }
    std::vector<std::string> getConfigurationOptionNames() const override {
        return KivCLILinkConfigurationProperties::getOptionNames();
    }

    ::_kiv::_cli::_common::prop::KivCLIClientCommandProperties& createOptions() override;
    ::_kiv::_cli::_common::prop::KivCLIIncludingConfigurationProperties& createConfiguration() override;

    void setupCommandProperties() override;
    // Resetting makes getCommandProperties() return null again; pointers taken from it earlier
    // dangle from here on.
    void deleteCommandProperties() override { properties_.reset(); }
    int takeOperands(const std::vector<std::string>& operands,
                     ::_kiv::_cli::_common::KivCLIOperandReport& report) override;
    // Returns false with detail and to untouched when there is nothing to rename, such as a failed
    // target among several. For one target t and link l, a link that could not be created gives
    // the name l and sets to to t.
    bool renameFailedFile(::_kiv::reason::FailureDetail& detail, std::string& to) const override;

    KivCLILinkCommandProperties* getOptions() const { return options_.get(); }
    KivCLILinkConfigurationProperties* getConfiguration() const { return configuration_.get(); }
    // Null before setupCommandProperties and after deleteCommandProperties.
    ::kiv::command::KivLinkCommandProperties* getCommandProperties() const { return properties_.get(); }

protected:
    ::_kiv::_cli::_common::KivCLISingleOperationCommandProperties& _operandOptions() const override {
        return _options();
    }

private:
    // Throws before createOptions, where getOptions() returns null instead.
    KivCLILinkCommandProperties& _options() const;

    ::_kiv::_cli::_common::KivCLISingleOperationTexts texts_;
    // Calling createOptions again replaces this object, which ends references handed out before.
    std::unique_ptr<KivCLILinkCommandProperties> options_;
    std::unique_ptr<KivCLILinkConfigurationProperties> configuration_;
    std::unique_ptr<::kiv::command::KivLinkCommandProperties> properties_;
};

}  // namespace _kiv::_cli::kivln
