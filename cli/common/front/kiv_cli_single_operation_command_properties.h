#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <string>

#include "cli/common/kiv_cli_target_file_path.h"
#include "cli/common/kiv_cli_unicast_path_list.h"
#include "cli/common/prop/kiv_cli_client_command_properties.h"
#include "cli/common/prop/kiv_cli_scalar_properties.h"

namespace kiv::command {
class KivCommandProperties;
}

namespace _kiv::_cli::_common {

// The options a single-operation program with SOURCE... DEST operands shares (kivln, kivmv): the
// server named by --host and --port, the sources in command-line order and the destination,
// and the session part of filling the command. The program's class adds its switches.
class KivCLISingleOperationCommandProperties : public prop::KivCLIClientCommandProperties {
public:
    static constexpr const char* CLAZZ = "_kiv::_cli::_common::KivCLISingleOperationCommandProperties";

    static inline const std::string HOST_ = "host";
    static inline const std::string PORT_ = "port";
    static inline const std::string REMOTE_HOST_ = "remotehost";
    static inline const std::string REMOTE_PORT_ = "remoteport";

    ~KivCLISingleOperationCommandProperties() override;

    // One option by its full long name; value is null for an option without argument.
    virtual void update(const char* name, const char* value) = 0;

    // Operands: the list first, then each source, then the destination. A user name in the first
    // source becomes the option "user"; one in a later source or in the destination is refused.
    void setupSourceList();
    void addSource(const std::string& operand, bool allowHost);
    void setDestination(const std::string& operand, bool allowHost);
    size_t getNumberOfSources() const;
    const TargetFilePath& getFirstSource() const;
    bool hasDestination() const { return destination_ != nullptr; }
    const TargetFilePath& getDestination() const;

    bool canApplyRemoteHost() const { return remoteHost_ && !remoteHost_->getValue().empty(); }
    // Every later source and the destination take the first source's host and port; each must
    // begin with ":" unless it names them itself.
    void applySourceHostAndPort();
    // Every operand takes --host and the --port or default port.
    void applyRemoteHostAndPort();

    bool hasRemoteHost() const { return remoteHost_ != nullptr; }
    std::string getRemoteHost() const;
    bool hasRemotePort() const { return remotePort_ != nullptr; }
    // The given port, else the default port of the chosen transport.
    uint16_t getRemotePort() const;

protected:
    explicit KivCLISingleOperationCommandProperties(uint64_t features);

    // host, remotehost, port and remoteport; false for any other name.
    bool _updateServer(const std::string& name, const char* value);
    // The host of the destination, each source's path through addSource and the destination's
    // through setDestination. noSource and notRemote are the messages of the
    // illegal-argument exceptions for an empty list and a first source that is not remote.
    void _setupServerAndOperands(::kiv::command::KivCommandProperties& properties, const char* noSource,
                                 const char* notRemote, const std::function<void(const std::string&)>& addSource,
                                 const std::function<void(const std::string&)>& setDestination) const;
    // User, pass phrase, access hash, agent and key selection, then the statistics path, the
    // output record and the earlier-server switch.
    void _setupLogin(::kiv::command::KivCommandProperties& properties) const;
    // Each source, then the destination, as one blank and its printed path, under their headers.
    void _printOperands(const char* sourcesHeader, const char* destinationHeader) const;
    // The host and port lines of the dump.
    void _printServer() const;

private:
    void _checkSourcePathList() const;
    void _checkDestinationPath() const;

    std::unique_ptr<prop::KivCLIStringProperty> remoteHost_;
    std::unique_ptr<prop::KivCLIUShortProperty> remotePort_;
    std::unique_ptr<KivUnicastPathList> sources_;
    std::unique_ptr<TargetFilePath> destination_;
};

}  // namespace _kiv::_cli::_common
