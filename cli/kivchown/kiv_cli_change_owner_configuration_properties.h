#pragma once

#include "cli/common/front/kiv_cli_single_operation_configuration_properties.h"

namespace _kiv::_cli::kivchown {

// kivchown's configuration: the common keys and "Include".
class KivCLIChangeOwnerConfigurationProperties
    : public ::_kiv::_cli::_common::KivCLISingleOperationConfigurationProperties {
public:
    static constexpr const char* CLAZZ = "_kiv::_cli::kivchown::KivCLIChangeOwnerConfigurationProperties";

    static KivCLIChangeOwnerConfigurationProperties* createInstance();
    KivCLIChangeOwnerConfigurationProperties() : KivCLISingleOperationConfigurationProperties(CLAZZ) {}
    ~KivCLIChangeOwnerConfigurationProperties() override;
};

}  // namespace _kiv::_cli::kivchown
