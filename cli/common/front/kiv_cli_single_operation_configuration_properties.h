#pragma once

#include <string>
#include <vector>

#include "cli/common/prop/kiv_cli_including_configuration_properties.h"

namespace kiv::command {
class KivCommandProperties;
}

namespace _kiv::_cli::_common {

// The configuration of a single-operation program that knows the common keys and "Include"
// only (kivln, kivmv). Each program derives its own class to name it.
class KivCLISingleOperationConfigurationProperties : public prop::KivCLIIncludingConfigurationProperties {
public:
    static constexpr const char* CLAZZ = "_kiv::_cli::_common::KivCLISingleOperationConfigurationProperties";

    ~KivCLISingleOperationConfigurationProperties() override;

    static std::vector<std::string> getOptionNames();

    bool update(const char* key, const char** values) override;
    void validate() override;
    void print(int level) const override;

    // Moves the configuration into the command and builds the process-wide key store and
    // certificate store; once per program run.
    void setupCommandProperties(::kiv::command::KivCommandProperties& properties) const;

protected:
    // clazz names the program's class in what this one raises.
    explicit KivCLISingleOperationConfigurationProperties(const char* clazz) : clazz_(clazz) {}

private:
    const char* clazz_;
};

}  // namespace _kiv::_cli::_common
