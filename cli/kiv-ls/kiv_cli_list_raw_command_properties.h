#pragma once

#include <getopt.h>

#include <cstddef>
#include <cstdint>
#include <list>
#include <memory>
#include <string>

#include "cli/common/front/kiv_cli_single_operation_file_command_properties.h"
#include "cli/common/prop/kiv_cli_boolean_property.h"
#include "cli/common/prop/kiv_cli_scalar_properties.h"

namespace kiv::command {
class KivListRawCommandProperties;
}

namespace _kiv::_cli::kiv_ls {

// kiv-ls's options: the query switch, the listing options for the server's listing command, the
// server named by --host and --port, the FILE operands, and how they fill a listing command.
class KivCLIListRawCommandProperties : public ::_kiv::_cli::_common::KivCLISingleOperationFileCommandProperties {
public:
    static constexpr const char* CLAZZ = "_kiv::_cli::kiv_ls::KivCLIListRawCommandProperties";

    static inline const std::string QUERY_CMDNAME_ = "query-cmdname";
    static inline const std::string QUERYCMDNAME_ = "querycmdname";
    static inline const std::string CMD_OPT_ = "cmd-options";
    static inline const std::string CMDOPT_ = "cmdoptions";

    static constexpr const char* SHORT_OPTIONS_ = "qVho:";
    static constexpr int NUMBER_OF_LONG_OPTIONS = 46;
    // The long-option table, ended by a zero entry.
    static const struct option* getLongOptions();
    // The help text, the detailed one for -hh; ends with a line break.
    static const std::string& getHelpText(bool detailed);

    static KivCLIListRawCommandProperties* createInstance();
    KivCLIListRawCommandProperties();
    ~KivCLIListRawCommandProperties() override;

    static std::list<std::string> getOptionNames();

    // One option by its full long name; value is null for an option without argument.
    void update(const char* name, const char* value) override;

    bool isQueryCommandName() const { return queryCommandName_->getValue(); }
    bool hasCommandOptions() const { return commandOptions_ != nullptr; }
    std::string getCommandOptions() const { return commandOptions_ ? commandOptions_->getValue() : std::string(); }

    void setupCommandProperties(::kiv::command::KivListRawCommandProperties& properties) const;

    void print(const std::string& applicationLogPath) const override;

private:
    using BooleanProperty = ::_kiv::_cli::_common::prop::KivCLIBooleanProperty;

    void _updateCommandOptions(const std::string& name, const char* value);

    std::unique_ptr<BooleanProperty> queryCommandName_;
    std::unique_ptr<::_kiv::_cli::_common::prop::KivCLIStringProperty> commandOptions_;
};

}  // namespace _kiv::_cli::kiv_ls
