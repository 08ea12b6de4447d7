#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "cli/common/front/kiv_cli_single_operation_front_end.h"
#include "cli/common/front/kiv_cli_single_operation_configuration_properties.h"
#include "cli/kivchown/kiv_cli_change_attribute_command_properties.h"
#include "library/command/kiv_operation_command_properties.h"

namespace luzo::_rt {
class LuzoException;
}

namespace _kiv::_cli::kivchown {

// What kivchown and kivchmod share in the single-operation front end: the leading operand (OWNER
// or MODE) and then the FILE operands in command-line order, whatever the front end calls them,
// and the command properties of a change-attribute command.
//
// The front end answers a refused operand with the words of a destination or source path and a
// failed fill with the set-up status; these programs have their own words ("invalid path", the
// leading operand's) and status 201, so they write the line and end the process themselves.
class KivCLIChangeAttributeProgram : public ::_kiv::_cli::_common::KivCLISingleOperationProgram {
public:
    static constexpr const char* CLAZZ = "_kiv::_cli::kivchown::KivCLIChangeAttributeProgram";
    static constexpr int STATUS_USAGE = ::_kiv::_cli::_common::KivCLISingleOperationFrontEnd::STATUS_USAGE;
    static constexpr int STATUS_RUNTIME = ::_kiv::_cli::_common::KivCLISingleOperationFrontEnd::STATUS_RUNTIME;

    ~KivCLIChangeAttributeProgram() override;

    const ::_kiv::_cli::_common::KivCLISingleOperationTexts& getTexts() const override { return texts_; }
    // The first argument, which the program's own lines begin with.
    void setCommandName(const std::string& name) { name_ = name; }

    void updateOption(const char* name, const char* value) override { _options().update(name, value); }
    void setupSourceList() override;
    bool canApplyRemoteHost() const override { return _options().canApplyRemoteHost(); }
    void addSource(const std::string& operand, bool allowHost) override { _takeOperand(operand, allowHost); }
    void setDestination(const std::string& operand, bool allowHost) override { _takeOperand(operand, allowHost); }
    // The leading operand counts as the front end's source, the FILEs as its destination.
    size_t getNumberOfSources() const override { return _hasLeadingOperand() ? 1 : 0; }
    bool hasDestination() const override { return _options().getNumberOfPaths() > 0; }
    bool isFirstSourceRemote() const override { return _options().getFirstPath().isRemote(); }
    void applySourceHostAndPort() override { _options().applyPathHostAndPort(); }
    void applyRemoteHostAndPort() override { _options().applyRemoteHostAndPort(); }

    void setupCommandProperties() override;
    void deleteCommandProperties() override { properties_.reset(); }

    // Null before setupCommandProperties and after deleteCommandProperties.
    ::kiv::command::KivChangeAttributeCommandProperties* getCommandProperties() const { return properties_.get(); }

protected:
    KivCLIChangeAttributeProgram() = default;

    ::_kiv::_cli::_common::KivCLISingleOperationTexts& _texts() { return texts_; }
    // LuzoIllegalStateException before createOptions.
    virtual KivCLIChangeAttributeCommandProperties& _options() const = 0;
    virtual ::_kiv::_cli::_common::KivCLISingleOperationConfigurationProperties& _configuration() const = 0;
    // Before the operands, once the runtime runs.
    virtual void _onOperandsBegin() {}
    // Whether the first operand is the leading one (kivchmod's mode letters take its place).
    virtual bool _takesLeadingOperand() const { return true; }
    virtual bool _hasLeadingOperand() const = 0;
    // LuzoIllegalArgumentException for a refused text.
    virtual void _setLeadingOperand(const std::string& operand) = 0;
    // "invalid UID/GID description", "invalid mode".
    virtual const char* _leadingRefusal() const = 0;
    virtual void _setupOwnProperties(::kiv::command::KivChangeAttributeCommandProperties& properties) const = 0;

    // The line "<name>: <text> : '<operand>'", its log line, and the end of the process.
    void _refuse(const char* text, const std::string& operand, const ::luzo::_rt::LuzoException& e);
    // Ends the process; tests replace it.
    virtual void _exitWith(int status);

private:
    void _takeOperand(const std::string& operand, bool allowHost);

    ::_kiv::_cli::_common::KivCLISingleOperationTexts texts_;
    std::string name_;
    size_t operands_ = 0;
    std::unique_ptr<::kiv::command::KivChangeAttributeCommandProperties> properties_;
};

}  // namespace _kiv::_cli::kivchown
