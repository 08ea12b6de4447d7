#pragma once

#include <string>
#include <vector>

#include "cli/common/prop/kiv_cli_including_configuration_properties.h"

namespace kiv::command {
class KivLinkCommandProperties;
}

namespace _kiv::_cli::kivln {

// kivln's configuration: the common keys and "Include".
class KivCLILinkConfigurationProperties : public ::_kiv::_cli::_common::prop::KivCLIIncludingConfigurationProperties {
public:
    static constexpr const char* CLAZZ = "_kiv::_cli::kivln::KivCLILinkConfigurationProperty";

    static KivCLILinkConfigurationProperties* createInstance();
    KivCLILinkConfigurationProperties();
    ~KivCLILinkConfigurationProperties() override;

    static std::vector<std::string> getOptionNames();

    bool update(const char* key, const char** values) override;
    void validate() override;
    void print(int level) const override;

    // Moves the configuration into the link command and builds the process-wide key store and
    // certificate store; once per program run.
    void setupCommandProperties(::kiv::command::KivLinkCommandProperties& properties) const;
};

}  // namespace _kiv::_cli::kivln
