#pragma once

#include <cstddef>
#include <string>

#include "cli/common/front/kiv_cli_single_operation_command_properties.h"
#include "cli/common/front/kiv_cli_single_operation_front_end.h"

namespace _kiv::_cli::_common {

// The operand part of a program whose options derive from
// KivCLISingleOperationCommandProperties: every operand call goes to those options.
class KivCLISingleOperationOperandProgram : public KivCLISingleOperationProgram {
public:
    static constexpr const char* CLAZZ = "_kiv::_cli::_common::KivCLISingleOperationOperandProgram";

    void updateOption(const char* name, const char* value) override { _operandOptions().update(name, value); }
    void setupSourceList() override { _operandOptions().setupSourceList(); }
    bool canApplyRemoteHost() const override { return _operandOptions().canApplyRemoteHost(); }
    void addSource(const std::string& operand, bool allowHost) override {
        _operandOptions().addSource(operand, allowHost);
    }
    void setDestination(const std::string& operand, bool allowHost) override {
        _operandOptions().setDestination(operand, allowHost);
    }
    size_t getNumberOfSources() const override { return _operandOptions().getNumberOfSources(); }
    bool hasDestination() const override { return _operandOptions().hasDestination(); }
    bool isFirstSourceRemote() const override { return _operandOptions().getFirstSource().isRemote(); }
    void applySourceHostAndPort() override { _operandOptions().applySourceHostAndPort(); }
    void applyRemoteHostAndPort() override { _operandOptions().applyRemoteHostAndPort(); }

protected:
    // The options createOptions made; LuzoIllegalStateException before.
    virtual KivCLISingleOperationCommandProperties& _operandOptions() const = 0;
};

}  // namespace _kiv::_cli::_common
