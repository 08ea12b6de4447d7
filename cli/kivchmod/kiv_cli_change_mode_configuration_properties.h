/*
 * Gives the shared single-operation configuration kivchmod's class name and a factory, and
 * declares no fields of its own.
 */
#pragma once

#include "cli/common/front/kiv_cli_single_operation_configuration_properties.h"

namespace _kiv::_cli::kivchmod {

// kivchmod's configuration: the common keys and "Include".
class KivCLIChangeModeConfigurationProperties
    : public ::_kiv::_cli::_common::KivCLISingleOperationConfigurationProperties {
public:
    static constexpr const char* CLAZZ = "_kiv::_cli::kivchmod::KivCLIChangeModeConfigurationProperties";

    // The caller owns the result; KivCLIChangeModeProgram hands it straight to a unique_ptr.
    static KivCLIChangeModeConfigurationProperties* createInstance();
    KivCLIChangeModeConfigurationProperties() : KivCLISingleOperationConfigurationProperties(CLAZZ) {}
    ~KivCLIChangeModeConfigurationProperties() override;
};

}  // namespace _kiv::_cli::kivchmod
