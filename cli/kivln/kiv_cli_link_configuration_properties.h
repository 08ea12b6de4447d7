/*
 * Declares the configuration object that parses kivln's files.
 */
#pragma once

#include "cli/common/front/kiv_cli_single_operation_configuration_properties.h"

namespace _kiv::_cli::kivln {

// kivln's configuration: the common keys and "Include".
class KivCLILinkConfigurationProperties : public ::_kiv::_cli::_common::KivCLISingleOperationConfigurationProperties {
public:
    static constexpr const char* CLAZZ = "_kiv::_cli::kivln::KivCLILinkConfigurationProperty";

    // The caller owns the object returned and must delete it; the tests put it in a unique_ptr at
    // once, so a later throw does not leak it.
    static KivCLILinkConfigurationProperties* createInstance();
    KivCLILinkConfigurationProperties() : KivCLISingleOperationConfigurationProperties(CLAZZ) {}
    ~KivCLILinkConfigurationProperties() override;
};

}  // namespace _kiv::_cli::kivln
