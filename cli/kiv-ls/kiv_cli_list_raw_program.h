#pragma once

#include <memory>
#include <string>
#include <vector>

#include "cli/common/front/kiv_cli_single_operation_front_end.h"
#include "cli/kiv-ls/kiv_cli_list_raw_command_properties.h"
#include "cli/kiv-ls/kiv_cli_list_raw_configuration_properties.h"
#include "library/command/kiv_operation_command_properties.h"

namespace _kiv::_cli::kiv_ls {

// kiv-ls's part in the single-operation front end, up to its command properties. Every operand
// is a FILE; a --host stands for a listing without FILE. The command itself is the library's
// listing command, which the program creates, runs and deletes.
class KivCLIListRawProgram : public ::_kiv::_cli::_common::KivCLISingleOperationProgram {
public:
    static constexpr const char* CLAZZ = "_kiv::_cli::kiv_ls::KivCLIListRawProgram";

    KivCLIListRawProgram();
    ~KivCLIListRawProgram() override;

    const ::_kiv::_cli::_common::KivCLISingleOperationTexts& getTexts() const override { return texts_; }
    const struct option* getLongOptions() const override { return KivCLIListRawCommandProperties::getLongOptions(); }
    const std::string& getHelpText(bool detailed) const override {
        return KivCLIListRawCommandProperties::getHelpText(detailed);
    }
    std::vector<std::string> getConfigurationOptionNames() const override {
        return KivCLIListRawConfigurationProperties::getOptionNames();
    }

    ::_kiv::_cli::_common::prop::KivCLIClientCommandProperties& createOptions() override;
    void updateOption(const char* name, const char* value) override;
    ::_kiv::_cli::_common::prop::KivCLIIncludingConfigurationProperties& createConfiguration() override;

    // The path list exists with the options.
    void setupSourceList() override {}
    bool canApplyRemoteHost() const override;
    int takeOperands(const std::vector<std::string>& operands,
                     ::_kiv::_cli::_common::KivCLIOperandReport& report) override;
    void addSource(const std::string& operand, bool allowHost) override;
    // The FILEs; there is no destination.
    size_t getNumberOfSources() const override;
    bool hasDestination() const override { return false; }
    // None with a FILE or a --host with a name (the server's working directory).
    const std::string* findMissingOperand() const override;
    bool isFirstSourceRemote() const override;
    void applySourceHostAndPort() override;
    void applyRemoteHostAndPort() override;

    void setupCommandProperties() override;
    void deleteCommandProperties() override { properties_.reset(); }

    KivCLIListRawCommandProperties* getOptions() const { return options_.get(); }
    KivCLIListRawConfigurationProperties* getConfiguration() const { return configuration_.get(); }
    // Null before setupCommandProperties and after deleteCommandProperties.
    ::kiv::command::KivListRawCommandProperties* getCommandProperties() const { return properties_.get(); }

private:
    KivCLIListRawCommandProperties& _options() const;

    ::_kiv::_cli::_common::KivCLISingleOperationTexts texts_;
    std::unique_ptr<KivCLIListRawCommandProperties> options_;
    std::unique_ptr<KivCLIListRawConfigurationProperties> configuration_;
    std::unique_ptr<::kiv::command::KivListRawCommandProperties> properties_;
};

}  // namespace _kiv::_cli::kiv_ls
