/*
 * Declares the multi-run property, which owns two optional string parts and fills both from one
 * text. The constructors leave the parts null; createInstance or update sets them, and the has
 * methods tell whether that has happened.
 */
#pragma once

#include <memory>
#include <string>

#include "cli/common/prop/kiv_cli_property.h"
#include "cli/common/prop/kiv_cli_scalar_properties.h"

namespace _kiv::_cli::_common::prop {

// "--multi-run=PATH[:SWITCH]": where a multi-client run records, and which records it
// switches on. SWITCH is "FULL", "THRU" (the default) or capitals of A, T, R and L.
class KivCLIMultiRunProperty : public KivCLICompositeProperty {
public:
    static constexpr const char* CLAZZ = "_kiv::_cli::_common::prop::KivCLIMultiRunProperty";

    // Names given to the two parts when they are created.
    static constexpr const char* RECORD_PATH_ = "recordPath";
    static constexpr const char* OUTPUT_SWITCH_ = "outputSwitch";

    // FULL and THRU are recognized in upper or lower case; the single letters below must be
    // capitals.
    static constexpr const char* OUTPUT_SWITCH_FULL_ = "FULL";
    static constexpr const char* OUTPUT_SWITCH_THRU_ = "THRU";
    static constexpr const char* OUTPUT_SWITCH_STAT_APP_ = "A";
    static constexpr const char* OUTPUT_SWITCH_STAT_TRP_ = "T";
    static constexpr const char* OUTPUT_SWITCH_RESULT_ = "R";
    static constexpr const char* OUTPUT_SWITCH_LOG_ = "L";

    KivCLIMultiRunProperty() = default;
    KivCLIMultiRunProperty(const std::string& name, const std::string& id, bool given)
        : KivCLICompositeProperty(name, id, given) {}
    ~KivCLIMultiRunProperty() override;

    // The caller owns the returned object; a switch that is neither word nor known letters raises
    // an illegal-argument error.
    static KivCLIMultiRunProperty* createInstance(const std::string& name, const std::string& text, bool hasDefault);

    KivCLIMultiRunProperty* createClone() const override;
    void update(const std::string& text) override;

    bool hasRecordPath() const { return recordPath_ != nullptr; }
    const std::string& getRecordPath() const;
    // True after a successful parse even if the text held no switch, since THRU is stored then; it
    // does not tell whether the user wrote one.
    bool hasOutputSwitch() const { return outputSwitch_ != nullptr; }
    const std::string& getOutputSwitch() const;
    // Not the opposite of the next question: for "A" both answer false.
    bool isOutputSwitchThroughOnApplicationLogging() const;
    bool isOutputSwitchSetOnApplicationLogging() const;

private:
    void _parse(const std::string& text);

    // Null until the first parse, and owned by this object alone.
    std::unique_ptr<KivCLIStringProperty> recordPath_;
    std::unique_ptr<KivCLIStringProperty> outputSwitch_;
};

}  // namespace _kiv::_cli::_common::prop
