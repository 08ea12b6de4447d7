#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "cli/common/front/kiv_cli_single_operation_command_properties.h"
#include "cli/common/kiv_cli_target_file_path.h"
#include "cli/common/kiv_cli_unicast_path_list.h"

namespace kiv::command {
class KivChangeAttributeCommandProperties;
}

namespace _kiv::_cli::kivchown {

// The detailed help's transport and other options, shown by kivchown and kivchmod.
const std::string& getChangeAttributeHelpSections();

// What the options of kivchown and kivchmod share: the server of --host and --port and the FILE
// operands, each a path on the server of the first, and how they fill a change-attribute command.
class KivCLIChangeAttributeCommandProperties : public ::_kiv::_cli::_common::KivCLISingleOperationCommandProperties {
public:
    static constexpr const char* CLAZZ = "_kiv::_cli::kivchown::KivCLIChangeAttributeCommandProperties";

    ~KivCLIChangeAttributeCommandProperties() override;

    // A FILE operand; withHost lets an operand without a colon or user name name a bare server.
    // A user name in the first FILE becomes the option "user"; one in a later FILE is refused.
    void addPath(const std::string& operand, bool withHost);
    size_t getNumberOfPaths() const;
    // LuzoIllegalStateException without a FILE.
    const ::_kiv::_cli::_common::TargetFilePath& getFirstPath() const;
    // The later FILEs take the first one's server.
    void applyPathHostAndPort();
    // Every FILE takes --host and the --port or default port.
    void applyRemoteHostAndPort();

protected:
    KivCLIChangeAttributeCommandProperties();

    // The server of the first FILE, every non-empty path, the transport and the login settings.
    void _setupTargets(::kiv::command::KivChangeAttributeCommandProperties& properties) const;
    // One blank and the printed path of each FILE, under the targets header.
    void _printTargets() const;

private:
    std::unique_ptr<::_kiv::_cli::_common::KivUnicastPathList> paths_;
};

}  // namespace _kiv::_cli::kivchown
