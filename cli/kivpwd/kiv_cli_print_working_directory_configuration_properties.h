#pragma once

#include "cli/common/front/kiv_cli_single_operation_configuration_properties.h"

namespace _kiv::_cli::kivpwd {

// kivpwd's configuration: the common keys and "Include".
class KivCLIPrintWorkingDirectoryConfigurationProperties
    : public ::_kiv::_cli::_common::KivCLISingleOperationConfigurationProperties {
public:
    static constexpr const char* CLAZZ = "_kiv::_cli::kivpwd::KivCLIPrintWorkingDirectoryConfigurationProperties";

    static KivCLIPrintWorkingDirectoryConfigurationProperties* createInstance();
    KivCLIPrintWorkingDirectoryConfigurationProperties() : KivCLISingleOperationConfigurationProperties(CLAZZ) {}
    ~KivCLIPrintWorkingDirectoryConfigurationProperties() override;
};

}  // namespace _kiv::_cli::kivpwd
