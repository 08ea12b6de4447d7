#pragma once

#include <getopt.h>

#include <cstddef>
#include <list>
#include <memory>
#include <string>

#include "cli/common/kiv_cli_target_file_path.h"
#include "cli/common/kiv_cli_unicast_path_list.h"
#include "cli/common/prop/kiv_cli_boolean_property.h"
#include "cli/common/prop/kiv_cli_client_command_properties.h"

namespace kiv::command {
class KivPrintWorkingDirectoryCommandProperties;
}

namespace _kiv::_cli::kivpwd {

// kivpwd's options: logical or physical, the one server operand, and how they fill a
// working-directory command.
class KivCLIPrintWorkingDirectoryCommandProperties : public ::_kiv::_cli::_common::prop::KivCLIClientCommandProperties {
public:
    static constexpr const char* CLAZZ = "_kiv::_cli::kivpwd::KivCLIPrintWorkingDirectoryCommandProperties";

    static inline const std::string LOGICAL_ = "logical";
    static inline const std::string PHYSICAL_ = "physical";

    static constexpr const char* SHORT_OPTIONS_ = "LPIVh";
    static constexpr int NUMBER_OF_LONG_OPTIONS = 39;
    // The long-option table, ended by a zero entry.
    static const struct option* getLongOptions();
    // The help text, the detailed one for -hh; ends with a line break.
    static const std::string& getHelpText(bool detailed);

    static KivCLIPrintWorkingDirectoryCommandProperties* createInstance();
    KivCLIPrintWorkingDirectoryCommandProperties();
    ~KivCLIPrintWorkingDirectoryCommandProperties() override;

    static std::list<std::string> getOptionNames();

    // One option by its full long name; value is null for an option without argument. The last
    // of --logical and --physical wins.
    void update(const char* name, const char* value);

    // The one operand [USER@]HOST[:PORT]; a user named there becomes the user option.
    void setHostAndPort(const std::string& operand);
    bool hasHostAndPort() const { return server_->hasFirstTargetFilePath(); }
    // LuzoIllegalStateException without an operand.
    const ::_kiv::_cli::_common::TargetFilePath& getHostAndPort() const;

    bool isLogical() const { return logical_->getValue(); }
    bool isPhysical() const { return physical_->getValue(); }

    // LuzoIllegalArgumentException without an operand or for one that names no server.
    void setupCommandProperties(::kiv::command::KivPrintWorkingDirectoryCommandProperties& properties) const;

    void print(const std::string& applicationLogPath) const override;

private:
    using BooleanProperty = ::_kiv::_cli::_common::prop::KivCLIBooleanProperty;

    std::unique_ptr<BooleanProperty> logical_;
    std::unique_ptr<BooleanProperty> physical_;
    std::unique_ptr<::_kiv::_cli::_common::KivUnicastPathList> server_;
};

}  // namespace _kiv::_cli::kivpwd
