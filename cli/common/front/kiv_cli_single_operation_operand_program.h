#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "cli/common/front/kiv_cli_single_operation_command_properties.h"
#include "cli/common/front/kiv_cli_single_operation_front_end.h"
#include "foundation/rt/reasons.h"

namespace _kiv::_cli::_common {

// The reasons a serving side refuses a destination with before it looks at any source: the run's
// failure then concerns the destination operand.
inline bool isDestinationRefusal(uint16_t value) {
    switch (value) {
        case ::_kiv::reason::FILE_OUT_OF_DOC_ROOT:
        case ::_kiv::reason::FILE_ACCESS_DENIED:
        case ::_kiv::reason::OPERATION_NOT_PERMITTED:
        case ::_kiv::reason::FILE_NOT_FOUND:
        case ::_kiv::reason::NOT_DIRECTORY:
            return true;
        default:
            return false;
    }
}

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
    // The operands of a program whose sources are on one server and whose last operand is the
    // destination there: one operand alone is a source without a destination, and a destination
    // not written on the first source's host is refused naming it.
    int _takeSourcesAndDestination(const std::vector<std::string>& operands, KivCLIOperandReport& report);
};

}  // namespace _kiv::_cli::_common
