#pragma once

#include <getopt.h>

#include <list>
#include <memory>
#include <string>

#include "cli/common/prop/kiv_cli_boolean_property.h"
#include "cli/common/prop/kiv_cli_scalar_properties.h"
#include "cli/kivchown/kiv_cli_change_attribute_command_properties.h"

namespace _kiv::_cli::kivchmod {

// kivchmod's options and operands: recursion, the server, the mode text and the FILE operands,
// and how they fill a change-attribute command.
class KivCLIChangeModeCommandProperties : public ::_kiv::_cli::kivchown::KivCLIChangeAttributeCommandProperties {
public:
    static constexpr const char* CLAZZ = "_kiv::_cli::kivchmod::KivCLIChangeModeCommandProperties";

    static inline const std::string RECURSIVE_ = "recursive";
    static inline const std::string MODE_MODIFIERS_ = "modeModifiers";

    // r, w, x, X, t, s, u, g and o are mode letters: "-rwx" is the mode "-r-w-x".
    static constexpr const char* SHORT_OPTIONS_ = "rwxXtsugoRVh";
    static constexpr const char* MODE_LETTERS_ = "rwxXtsugo";
    static constexpr int NUMBER_OF_LONG_OPTIONS = 42;
    // The long-option table, ended by a zero entry.
    static const struct option* getLongOptions();
    // The help text, the detailed one for -hh; ends with a line break.
    static const std::string& getHelpText(bool detailed);

    static KivCLIChangeModeCommandProperties* createInstance();
    KivCLIChangeModeCommandProperties();
    ~KivCLIChangeModeCommandProperties() override;

    static std::list<std::string> getOptionNames();

    void update(const char* name, const char* value) override;

    // LuzoIllegalArgumentException for a text the mode check refuses.
    void setModeModifiers(const std::string& mode);
    bool hasModeModifiers() const { return modeModifiers_ != nullptr; }
    // LuzoIllegalStateException without a mode.
    std::string getModeModifiers() const;
    bool isRecursive() const { return recursive_->getValue(); }

    void setupCommandProperties(::kiv::command::KivChangeAttributeCommandProperties& properties) const;

    void print(const std::string& applicationLogPath) const override;

private:
    std::unique_ptr<::_kiv::_cli::_common::prop::KivCLIBooleanProperty> recursive_;
    std::unique_ptr<::_kiv::_cli::_common::prop::KivCLIStringProperty> modeModifiers_;
};

}  // namespace _kiv::_cli::kivchmod
