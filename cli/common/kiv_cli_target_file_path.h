#pragma once

#include <cstdint>
#include <string>

namespace _kiv::_cli::_common {

// One path operand of a command line: "LOCAL:" and a local path, ":" and a path on the
// server named elsewhere, "[USER@]HOST[:PORT]:FILE", or else a local path.
class TargetFilePath {
public:
    static constexpr const char* CLAZZ = "_kiv::_cli::_common::TargetFilePath";

    TargetFilePath() = default;
    // Raises LuzoIllegalArgumentException for an empty description, a user name without a
    // host, and a port above 65535.
    TargetFilePath(const std::string& description, uint16_t defaultPort, bool bareHostAllowed,
                   bool userNameAllowed);
    TargetFilePath(const TargetFilePath&) = default;
    TargetFilePath& operator=(const TargetFilePath&) = default;
    virtual ~TargetFilePath() = default;

    bool isLocalSpecified() const { return localSpecified_; }
    bool isRemoteIndicated() const { return remoteIndicated_; }
    bool isRemote() const { return remote_; }
    std::string GetRemoteUsername() const { return remoteUsername_; }
    std::string GetRemoteHost() const { return remoteHost_; }
    uint16_t GetRemotePort() const { return remotePort_; }
    // A remote operand that names no port of its own: it takes the default port given.
    bool isDefaultPort() const { return defaultPort_; }
    const std::string& GetTargetPath() const { return targetPath_; }

    // Gives a host and port to an operand without one, or checks that its own agree.
    void applyHostAndPort(const std::string& host, uint16_t port, bool remoteSpecifierRequired);
    void applyPort(uint16_t port);
    void validateAsSecondWithoutUsername() const;
    bool isIncludeWildcardInTargetPath() const;
    void printTargetPath() const;
    std::string getDescription() const;
    bool isExistOnLocal() const;
    bool isDirectoryOnLocal() const;
    bool isFileOnLocal() const;

    // Host name rule: letters, digits, "_" and "-" (not a lone letter), or dotted labels of
    // those ending in a label of two or more letters.
    static bool _isFQDN(const std::string& text);
    static bool _isValidFQDNPart(const std::string& label);

private:
    void _parsePathDsecription(const std::string& description, uint16_t defaultPort, bool bareHostAllowed,
                               bool userNameAllowed);
    bool _findLocalPrefix(const std::string& description);
    bool _findRemotePrefix(const std::string& description);
    // False when the host step finds no host; host and remainder are set on success.
    static bool _findRemoteHost(const std::string& text, bool bareHostAllowed, std::string& host,
                                std::string& remainder);
    void _findRemotePort(const std::string& remainder, uint16_t defaultPort);

    bool localSpecified_ = false;
    bool remoteIndicated_ = false;
    bool remote_ = false;
    std::string remoteUsername_;
    std::string remoteHost_;
    uint16_t remotePort_ = 0;
    bool defaultPort_ = false;
    std::string targetPath_;
};

}  // namespace _kiv::_cli::_common
