#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "cli/common/prop/kiv_cli_including_configuration_properties.h"
#include "cli/common/prop/kiv_cli_scalar_properties.h"

namespace kiv::command {
class KivTransferCommandProperties;
}

namespace _kiv::_cli::kivsync {

// kivsync's configuration: the common keys, "Include", and the two keys of the automatic rerun.
class KivCLISynchronizeConfigurationProperties
    : public ::_kiv::_cli::_common::prop::KivCLIIncludingConfigurationProperties {
public:
    static constexpr const char* CLAZZ = "_kiv::_cli::kivsync::KivCLISynchronizeConfigurationProperty";

    static const std::string AUTO_RERUN_TRIALS_;          // "AutoRerunTrials"
    static const std::string AUTO_RERUN_TRIAL_INTERVAL_;  // "AutoRerunTrialInterval"

    static KivCLISynchronizeConfigurationProperties* createInstance();

    KivCLISynchronizeConfigurationProperties();
    ~KivCLISynchronizeConfigurationProperties() override;

    static std::vector<std::string> getOptionNames();

    bool update(const char* key, const char** values) override;
    void validate() override;
    void print(int level) const override;

    int32_t getAutoRerunTrials() const;
    uint32_t getAutoRerunTrialInterval() const;

    // Moves the configuration into the transfer command and builds the process-wide key store
    // and certificate store; once per program run.
    void setupCommandProperties(::kiv::command::KivTransferCommandProperties& properties) const;

private:
    void _updateAutoRerunTrials(const char** values);
    void _updateAutoRerunTrialInterval(const char** values);
    void _checkAutoRerunTrials() const;
    void _checkAutoRerunTrialInterval() const;

    std::unique_ptr<::_kiv::_cli::_common::prop::KivCLIIntegerProperty> trials_;
    std::unique_ptr<::_kiv::_cli::_common::prop::KivCLIUIntegerProperty> interval_;
};

}  // namespace _kiv::_cli::kivsync
