#pragma once

#include <getopt.h>

#include <cstddef>
#include <cstdint>
#include <list>
#include <memory>
#include <string>

#include "cli/common/front/kiv_cli_single_operation_command_properties.h"
#include "cli/common/prop/kiv_cli_boolean_property.h"

namespace kiv::command {
class KivLinkCommandProperties;
}

namespace _kiv::_cli::kivln {

// kivln's options: the link flags, the server named by --host and --port, the targets and the
// link name or directory, and how they fill a link command.
class KivCLILinkCommandProperties : public ::_kiv::_cli::_common::KivCLISingleOperationCommandProperties {
public:
    static constexpr const char* CLAZZ = "_kiv::_cli::kivln::KivCLILinkCommandProperties";

    static inline const std::string FORCE_ = "force";
    static inline const std::string INTERACTIVE_ = "interactive";
    static inline const std::string NO_DEREF_ = "no-dereference";
    static inline const std::string SYMBOLIC_ = "symbolic";
    static inline const std::string LOGICAL_ = "logical";
    static inline const std::string PHYSICAL_ = "physical";
    static inline const std::string SYMLINK_TARGET_EXPAND_RELATIVE_ = "symlink-target-expand-relative";
    static inline const std::string SYMLINK_TARGET_ACCEPT_EXPAND_RELATIVE_ = "symlink-target-accept-expand-relative";

    static constexpr const char* SHORT_OPTIONS_ = "fiNsLPIBVh";
    static constexpr int NUMBER_OF_LONG_OPTIONS = 50;
    // The long-option table, ended by a zero entry.
    static const struct option* getLongOptions();
    // The help text, the detailed one for -hh; ends with a line break.
    static const std::string& getHelpText(bool detailed);

    static KivCLILinkCommandProperties* createInstance();
    KivCLILinkCommandProperties();
    ~KivCLILinkCommandProperties() override;

    static std::list<std::string> getOptionNames();

    // One option by its full long name; value is null for an option without argument.
    void update(const char* name, const char* value) override;

    bool isForce() const { return force_->getValue(); }
    bool isInteractive() const { return interactive_->getValue(); }
    bool isNoDereference() const { return noDereference_->getValue(); }
    bool isSymbolic() const { return symbolic_->getValue(); }
    bool isLogical() const { return logical_->getValue(); }
    bool isPhysical() const { return physical_->getValue(); }
    bool getSymlinkTargetExpandRelative() const { return expandRelative_->getValue(); }
    bool getSymlinkTargetAcceptExpandRelative() const { return acceptExpandRelative_->getValue(); }

    void setupCommandProperties(::kiv::command::KivLinkCommandProperties& properties) const;

    void print(const std::string& applicationLogPath) const override;

private:
    using BooleanProperty = ::_kiv::_cli::_common::prop::KivCLIBooleanProperty;

    std::unique_ptr<BooleanProperty> force_;
    std::unique_ptr<BooleanProperty> interactive_;
    std::unique_ptr<BooleanProperty> noDereference_;
    std::unique_ptr<BooleanProperty> symbolic_;
    std::unique_ptr<BooleanProperty> logical_;
    std::unique_ptr<BooleanProperty> physical_;
    std::unique_ptr<BooleanProperty> expandRelative_;
    std::unique_ptr<BooleanProperty> acceptExpandRelative_;
};

}  // namespace _kiv::_cli::kivln
