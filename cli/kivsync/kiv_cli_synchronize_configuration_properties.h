#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "cli/common/prop/kiv_cli_client_configuration_properties.h"
#include "cli/common/prop/kiv_cli_scalar_properties.h"

namespace kiv::command {
class KivTransferCommandProperties;
}

namespace _kiv::_cli::kivsync {

// kivsync's configuration: the common keys, "Include", and the two keys of the automatic rerun.
class KivCLISynchronizeConfigurationProperties : public ::_kiv::_cli::_common::prop::KivCLIClientConfigurationProperties {
public:
    static constexpr const char* CLAZZ = "_kiv::_cli::kivsync::KivCLISynchronizeConfigurationProperty";

    static const std::string AUTO_RERUN_TRIALS_;          // "AutoRerunTrials"
    static const std::string AUTO_RERUN_TRIAL_INTERVAL_;  // "AutoRerunTrialInterval"

    // Included files may include others; a chain deeper than this is refused.
    static constexpr size_t MAX_INCLUDE_DEPTH = 16;

    static KivCLISynchronizeConfigurationProperties* createInstance();

    KivCLISynchronizeConfigurationProperties();
    ~KivCLISynchronizeConfigurationProperties() override;

    static std::vector<std::string> getOptionNames();

    bool update(const char* key, const char** values) override;
    void validate() override;
    void print(int level) const override;

    // The reader's parse of one top-level file; kept here so that an Include naming the file
    // being read, or resolved against it, knows which file that is.
    void parseConfiguration(const char* path, bool unused, bool includeConfFromCwd, bool mustExist);

    int32_t getAutoRerunTrials() const;
    uint32_t getAutoRerunTrialInterval() const;

    // Moves the configuration into the transfer command and builds the process-wide key store
    // and certificate store; once per program run.
    void setupCommandProperties(::kiv::command::KivTransferCommandProperties& properties) const;

private:
    void _updateInclude(const char** values);
    void _updateAutoRerunTrials(const char** values);
    void _updateAutoRerunTrialInterval(const char** values);
    std::string _resolveIncludePath(const std::string& path) const;
    void _checkAutoRerunTrials() const;
    void _checkAutoRerunTrialInterval() const;

    std::unique_ptr<::_kiv::_cli::_common::prop::KivCLIIntegerProperty> trials_;
    std::unique_ptr<::_kiv::_cli::_common::prop::KivCLIUIntegerProperty> interval_;
    // The files being read, outermost first: as written (to resolve against) and canonical
    // (to recognise a file met again).
    std::vector<std::string> readingPaths_;
    std::vector<std::string> readingCanonicalPaths_;
    bool includeConfFromCwd_ = false;
};

}  // namespace _kiv::_cli::kivsync
