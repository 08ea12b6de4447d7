#pragma once

#include <string>
#include <vector>

#include "cli/common/prop/kiv_cli_including_configuration_properties.h"

namespace kiv::command {
class KivPrintWorkingDirectoryCommandProperties;
}

namespace _kiv::_cli::kivpwd {

// kivpwd's configuration: the common keys and "Include".
class KivCLIPrintWorkingDirectoryConfigurationProperties
    : public ::_kiv::_cli::_common::prop::KivCLIIncludingConfigurationProperties {
public:
    static constexpr const char* CLAZZ = "_kiv::_cli::kivpwd::KivCLIPrintWorkingDirectoryConfigurationProperties";

    static KivCLIPrintWorkingDirectoryConfigurationProperties* createInstance();
    KivCLIPrintWorkingDirectoryConfigurationProperties();
    ~KivCLIPrintWorkingDirectoryConfigurationProperties() override;

    static std::vector<std::string> getOptionNames();

    bool update(const char* key, const char** values) override;
    void validate() override;
    void print(int level) const override;

    // Moves the configuration into the command and builds the process-wide key store and
    // certificate store; once per program run.
    void setupCommandProperties(::kiv::command::KivPrintWorkingDirectoryCommandProperties& properties) const;
};

}  // namespace _kiv::_cli::kivpwd
