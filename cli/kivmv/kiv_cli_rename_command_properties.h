#pragma once

#include <getopt.h>

#include <list>
#include <memory>
#include <string>

#include "cli/common/front/kiv_cli_single_operation_command_properties.h"
#include "cli/common/prop/kiv_cli_boolean_property.h"

namespace kiv::command {
class KivRenameCommandProperties;
}

namespace _kiv::_cli::kivmv {

// kivmv's options: force, interactive or no-overwrite (the last one given wins), the server
// named by --host and --port, the sources and the destination, and how they fill a rename
// command.
class KivCLIRenameCommandProperties : public ::_kiv::_cli::_common::KivCLISingleOperationCommandProperties {
public:
    static constexpr const char* CLAZZ = "_kiv::_cli::kivmv::KivCLIRenameCommandProperties";

    static inline const std::string FORCE_ = "force";
    static inline const std::string INTERACTIVE_ = "interactive";
    static inline const std::string NO_OVERWRITE_ = "no-overwrite";

    static constexpr const char* SHORT_OPTIONS_ = "fiNVh";
    static constexpr int NUMBER_OF_LONG_OPTIONS = 45;
    // The long-option table, ended by a zero entry.
    static const struct option* getLongOptions();
    // The help text, the detailed one for -hh; ends with a line break.
    static const std::string& getHelpText(bool detailed);

    static KivCLIRenameCommandProperties* createInstance();
    KivCLIRenameCommandProperties();
    ~KivCLIRenameCommandProperties() override;

    static std::list<std::string> getOptionNames();

    void update(const char* name, const char* value) override;

    bool isForce() const { return force_->getValue(); }
    bool isInteractive() const { return interactive_->getValue(); }
    bool isNoOverwrite() const { return noOverwrite_->getValue(); }

    void setupCommandProperties(::kiv::command::KivRenameCommandProperties& properties) const;

    void print(const std::string& applicationLogPath) const override;

private:
    using BooleanProperty = ::_kiv::_cli::_common::prop::KivCLIBooleanProperty;

    // Turns one switch on and the other two off.
    void _choose(BooleanProperty& on);

    std::unique_ptr<BooleanProperty> force_;
    std::unique_ptr<BooleanProperty> interactive_;
    std::unique_ptr<BooleanProperty> noOverwrite_;
};

}  // namespace _kiv::_cli::kivmv
