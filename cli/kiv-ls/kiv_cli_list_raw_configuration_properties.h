#pragma once

#include "cli/common/front/kiv_cli_single_operation_configuration_properties.h"

namespace _kiv::_cli::kiv_ls {

// kiv-ls's configuration: the common keys and "Include".
class KivCLIListRawConfigurationProperties
    : public ::_kiv::_cli::_common::KivCLISingleOperationConfigurationProperties {
public:
    static constexpr const char* CLAZZ = "_kiv::_cli::kiv_ls::KivCLIListRawConfigurationProperties";

    static KivCLIListRawConfigurationProperties* createInstance();
    KivCLIListRawConfigurationProperties() : KivCLISingleOperationConfigurationProperties(CLAZZ) {}
    ~KivCLIListRawConfigurationProperties() override;
};

}  // namespace _kiv::_cli::kiv_ls
