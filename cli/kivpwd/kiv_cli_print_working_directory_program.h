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
// deletes.
//
// The front end hands the operands over as sources and a destination; kivpwd takes exactly one
// server and reports a second operand or a refused one with its own lines and statuses, which
// end the run through ExitRequest (see run).
class KivCLIPrintWorkingDirectoryProgram : public ::_kiv::_cli::_common::KivCLISingleOperationProgram {
public:
    static constexpr const char* CLAZZ = "_kiv::_cli::kivpwd::KivCLIPrintWorkingDirectoryProgram";

    // The exit status of a run that ended while the operand was taken.
    struct ExitRequest {
        int status;
    };

    KivCLIPrintWorkingDirectoryProgram();
    ~KivCLIPrintWorkingDirectoryProgram() override;

    // The front end's run with the operand's own ends.
    static int run(KivCLIPrintWorkingDirectoryProgram& program, ::_kiv::_cli::_common::KivCLIRuntime& runtime,
                   int argc, char** argv);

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
    // Only reached with two operands or more: "Unnecessary further parameter found.", 181.
    void addSource(const std::string& operand, bool allowHost) override;
    // The one operand: the server.
    void setDestination(const std::string& operand, bool allowHost) override;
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
    std::string name_;
    std::unique_ptr<KivCLIPrintWorkingDirectoryCommandProperties> options_;
    std::unique_ptr<KivCLIPrintWorkingDirectoryConfigurationProperties> configuration_;
    std::unique_ptr<::kiv::command::KivPrintWorkingDirectoryCommandProperties> properties_;
};

}  // namespace _kiv::_cli::kivpwd
