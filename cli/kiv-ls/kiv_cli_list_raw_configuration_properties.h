#pragma once

#include <string>
#include <vector>

#include "cli/common/prop/kiv_cli_including_configuration_properties.h"

namespace kiv::command {
class KivListRawCommandProperties;
}

namespace _kiv::_cli::kiv_ls {

// kiv-ls's configuration: the common keys and "Include".
class KivCLIListRawConfigurationProperties : public ::_kiv::_cli::_common::prop::KivCLIIncludingConfigurationProperties {
public:
    static constexpr const char* CLAZZ = "_kiv::_cli::kiv_ls::KivCLIListRawConfigurationProperties";

    static KivCLIListRawConfigurationProperties* createInstance();
    KivCLIListRawConfigurationProperties();
    ~KivCLIListRawConfigurationProperties() override;

    static std::vector<std::string> getOptionNames();

    bool update(const char* key, const char** values) override;
    void validate() override;
    void print(int level) const override;

    // Moves the configuration into the listing command and builds the process-wide key store and
    // certificate store; once per program run.
    void setupCommandProperties(::kiv::command::KivListRawCommandProperties& properties) const;
};

}  // namespace _kiv::_cli::kiv_ls
