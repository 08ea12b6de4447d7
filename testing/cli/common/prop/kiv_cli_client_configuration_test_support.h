/*
 * Offers each key to the inherited common handler, then to the Include handler, and only then to
 * the two keys of its own, so an inherited match wins. Values land in public fields for a test to
 * read.
 */
#pragma once

#include <string>
#include <vector>

#include "cli/common/prop/kiv_cli_client_configuration_properties.h"
#include "cli/common/prop/kiv_cli_property_exception.h"
#include "runtime/kiv_text.h"

namespace kiv_cli_testing {

// A program's configuration class as the programs build theirs: common keys, then Include,
// then its own keys (here AutoRerunTrials, and Probe, which records the values it gets).
class ProgramConfiguration : public _kiv::_cli::_common::prop::KivCLIClientConfigurationProperties {
public:
    static constexpr const char* CLAZZ = "kiv_cli_testing::ProgramConfiguration";

    bool update(const char* key, const char** values) override {
        if (_update(key, values)) return true;
        if (_updateInclude(key, values)) return true;
        if (_kiv::_rt::tcscasecmp(key, "AutoRerunTrials") == 0) {
            // Unless exactly one value is counted, the field becomes empty and the key still
            // passes as handled.
            autoRerunTrials = _countValues(values) == 1 ? values[0] : "";
            return true;
        }
        if (_kiv::_rt::tcscasecmp(key, "Probe") == 0) {
            // A repeated Probe replaces the earlier values instead of adding to them.
            probe.clear();
            for (const char** value = values; *value != nullptr; ++value) probe.emplace_back(*value);
            return true;
        }
        // An unclaimed key ends here, so update never returns false.
        throw _kiv::_cli::_common::prop::KivCLIPropertyException(
            CLAZZ, __LINE__, _kiv::_cli::_common::prop::KivCLIPropertyException::UNKNOWN_KEY);
    }
    void validate() override {
        // Counted before the check, so a validation that throws is counted too.
        ++validations;
        _validate();
    }
    void print(int level) const override {
        _onBeforePrint();
        _print(level, false);
        _onAfterPrint(level);
    }

    std::string autoRerunTrials;
    std::vector<std::string> probe;
    int validations = 0;
};

}  // namespace kiv_cli_testing
