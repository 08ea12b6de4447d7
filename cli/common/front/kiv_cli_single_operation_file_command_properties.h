#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "cli/common/front/kiv_cli_single_operation_command_properties.h"
#include "cli/common/kiv_cli_target_file_path.h"
#include "cli/common/kiv_cli_unicast_path_list.h"

namespace _kiv::_cli::_common {

// The options of a single-operation program whose operands are FILEs on one server (kiv-ls,
// kivchown, kivchmod): the server of --host and --port and the FILEs, each a path on the server
// of the first. The program's class adds its own options and how they fill its command.
class KivCLISingleOperationFileCommandProperties : public KivCLISingleOperationCommandProperties {
public:
    static constexpr const char* CLAZZ = "_kiv::_cli::_common::KivCLISingleOperationFileCommandProperties";

    ~KivCLISingleOperationFileCommandProperties() override;

    // A FILE operand; withHost lets an operand without a colon or user name name a bare server.
    // A user name in the first FILE becomes the option "user"; one in a later FILE is refused.
    void addPath(const std::string& operand, bool withHost);
    size_t getNumberOfPaths() const;
    // LuzoIllegalStateException without a FILE.
    const TargetFilePath& getFirstPath() const;
    // The later FILEs take the first one's server.
    void applyPathHostAndPort();
    // Every FILE takes --host and the --port or default port.
    void applyRemoteHostAndPort();

protected:
    explicit KivCLISingleOperationFileCommandProperties(uint64_t features);

    // The FILE list; walking it moves its iterator, so it is reachable from const members.
    KivUnicastPathList& _paths() const { return *paths_; }
    // One blank and the printed path of each FILE, under the targets header.
    void _printTargets() const;

private:
    std::unique_ptr<KivUnicastPathList> paths_;
};

}  // namespace _kiv::_cli::_common
