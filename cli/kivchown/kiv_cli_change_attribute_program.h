#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "cli/common/front/kiv_cli_single_operation_configuration_properties.h"
#include "cli/common/front/kiv_cli_single_operation_front_end.h"
#include "cli/kivchown/kiv_cli_change_attribute_command_properties.h"
#include "library/command/kiv_operation_command_properties.h"

namespace _kiv::_cli::kivchown {

// What kivchown and kivchmod share in the single-operation front end: the leading operand (OWNER
// or MODE) and then the FILE operands in command-line order, whatever the front end calls them,
// and the command properties of a change-attribute command. A failed fill other than invalid input
// ends with status 201.
class KivCLIChangeAttributeProgram : public ::_kiv::_cli::_common::KivCLISingleOperationProgram {
public:
    static constexpr const char* CLAZZ = "_kiv::_cli::kivchown::KivCLIChangeAttributeProgram";
    static constexpr int STATUS_USAGE = ::_kiv::_cli::_common::KivCLISingleOperationFrontEnd::STATUS_USAGE;
    static constexpr int STATUS_SETUP = ::_kiv::_cli::_common::KivCLISingleOperationFrontEnd::STATUS_SETUP;
    static constexpr int STATUS_RUNTIME = ::_kiv::_cli::_common::KivCLISingleOperationFrontEnd::STATUS_RUNTIME;

    ~KivCLIChangeAttributeProgram() override;

    const ::_kiv::_cli::_common::KivCLISingleOperationTexts& getTexts() const override { return texts_; }

    void updateOption(const char* name, const char* value) override { _options().update(name, value); }
    // The FILE list exists with the options.
    void setupSourceList() override {}
    bool canApplyRemoteHost() const override { return _options().canApplyRemoteHost(); }
    // The leading operand (unless the options gave it), then the FILEs; a refused one reads
    // "invalid path" or the leading operand's own words.
    int takeOperands(const std::vector<std::string>& operands,
                     ::_kiv::_cli::_common::KivCLIOperandReport& report) override;
    // The FILEs; there is no destination.
    size_t getNumberOfSources() const override { return _options().getNumberOfPaths(); }
    bool hasDestination() const override { return false; }
    // The leading operand's, then the FILE's.
    const std::string* findMissingOperand() const override;
    bool isFirstSourceRemote() const override { return _options().getFirstPath().isRemote(); }
    void applySourceHostAndPort() override { _options().applyPathHostAndPort(); }
    void applyRemoteHostAndPort() override { _options().applyRemoteHostAndPort(); }

    void setupCommandProperties() override;
    void deleteCommandProperties() override { properties_.reset(); }

    // Null before setupCommandProperties and after deleteCommandProperties.
    ::kiv::command::KivChangeAttributeCommandProperties* getCommandProperties() const { return properties_.get(); }

protected:
    KivCLIChangeAttributeProgram();

    ::_kiv::_cli::_common::KivCLISingleOperationTexts& _texts() { return texts_; }
    // LuzoIllegalStateException before createOptions.
    virtual KivCLIChangeAttributeCommandProperties& _options() const = 0;
    virtual ::_kiv::_cli::_common::KivCLISingleOperationConfigurationProperties& _configuration() const = 0;
    // The leading operand the options gave in its place (kivchmod's mode letters); empty for none.
    virtual std::string _leadingOfOptions() const { return std::string(); }
    virtual bool _hasLeadingOperand() const = 0;
    // LuzoIllegalArgumentException for a refused text.
    virtual void _setLeadingOperand(const std::string& operand) = 0;
    // "invalid UID/GID description", "invalid mode".
    virtual const char* _leadingRefusal() const = 0;
    virtual void _setupOwnProperties(::kiv::command::KivChangeAttributeCommandProperties& properties) const = 0;

private:
    ::_kiv::_cli::_common::KivCLISingleOperationTexts texts_;
    std::unique_ptr<::kiv::command::KivChangeAttributeCommandProperties> properties_;
};

}  // namespace _kiv::_cli::kivchown
