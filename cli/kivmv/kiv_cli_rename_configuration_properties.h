#pragma once

#include "cli/common/front/kiv_cli_single_operation_configuration_properties.h"

namespace _kiv::_cli::kivmv {

// kivmv's configuration: the common keys and "Include".
class KivCLIRenameConfigurationProperties
    : public ::_kiv::_cli::_common::KivCLISingleOperationConfigurationProperties {
public:
    static constexpr const char* CLAZZ = "_kiv::_cli::kivmv::KivCLIRenameConfigurationProperties";

    static KivCLIRenameConfigurationProperties* createInstance();
    KivCLIRenameConfigurationProperties() : KivCLISingleOperationConfigurationProperties(CLAZZ) {}
    ~KivCLIRenameConfigurationProperties() override;
};

}  // namespace _kiv::_cli::kivmv
