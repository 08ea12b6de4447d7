#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <vector>

#include "runtime/kiv_file.h"
#include "security/kivs_key_file.h"

namespace _kiv::auth {

// Accepts the entries of a key directory that fit a user name and an extension.
class KivsaKeyFileFinderFileListFilter : public ::_kiv::_rt::KivFilenameFilter {
public:
    static constexpr const char* CLAZZ = "_kiv::auth::KivsaKeyFileFinderFileListFilter";

    KivsaKeyFileFinderFileListFilter(const std::string& username, const std::string& extension)
        : username_(username), extension_(extension) {}
    ~KivsaKeyFileFinderFileListFilter() override = default;

    static KivsaKeyFileFinderFileListFilter* createInstance(const std::string& username, const std::string& extension);

    bool accept(const ::_kiv::_rt::KivFile& directory, const std::string& name) override;

private:
    std::string username_;
    std::string extension_;
};

// The resolver user's identity, looked up before the fork so that the child only switches.
struct KivsaResolverIds {
    bool switchIds = false;
    uid_t uid = 0;
    gid_t gid = 0;
    std::vector<gid_t> groups;
};

// Finds the key files of one authentication one at a time: the private keys a client tries
// (kind 2) or the authorised keys of a user who logs in (kind 1). Sources, in order and each
// consumed once: the search directory's entries, the configured key paths, then (serving side)
// the key resolver command. A file whose permissions do not protect it is skipped with a
// warning.
class KivsaKeyFileFinder {
public:
    static constexpr const char* CLAZZ = "_kiv::auth::KivsaKeyFileFinder";

    static constexpr int KIND_AUTHORIZED_KEYS_ = 1;
    static constexpr int KIND_PRIVATE_KEYS_ = 2;
    static constexpr unsigned UID_NOT_GIVEN_ = 65535;
    static constexpr size_t MAX_RESOLVER_ARGUMENTS_ = 8;
    // Resolver output beyond this is refused: the child is killed and no key file results.
    static constexpr size_t MAX_RESOLVER_OUTPUT_ = 1024 * 1024;
    static constexpr size_t RESOLVER_READ_CHUNK_ = 8192;

    // The identity files tried when none is configured; one of them missing is no news.
    static constexpr const char* DEFAULT_IDENTITY_FILES_[] = {"~/.ssh/id_rsa",  "~/.ssh/id_ecdsa",
                                                              "~/.ssh/id_ed25519", "~/.kiv/id_rsa",
                                                              "~/.kiv/id_ecdsa", "~/.kiv/id_ed25519"};
    static bool isDefaultIdentityFile(const std::string& path);
    // Why a file or directory cannot speak for the user owner: "owned by another user" or
    // "writable by group or others"; empty when it can. Authorised-keys files and the
    // directories above them, and the configuration files read by default, are refused for it.
    static std::string protectionProblem(const struct stat& status, uint32_t owner);

    static KivsaKeyFileFinder* createForPrivateKey(const std::string& searchDirectory, const std::string& extension,
                                                   std::list<std::string> keyPaths, const std::string& selector,
                                                   const std::string& user, const std::string& passphrase,
                                                   const std::string& remoteUser);
    static KivsaKeyFileFinder* createForAuthorizedKeys(const std::string& searchDirectory,
                                                       const std::string& extension, std::list<std::string> keyPaths,
                                                       const std::string& keyResolver,
                                                       const std::string& keyResolverArguments,
                                                       const std::string& resolverUser, const std::string& user,
                                                       unsigned uid, const std::string& homeDirectory,
                                                       const std::string& keyPathResolver, const std::string& kivUsers,
                                                       bool systemAuthenticationDisabled,
                                                       bool systemAuthenticationRegardlessOfUserDefinition,
                                                       bool noSupplementaryGroups);
    static KivsaKeyFileFinder* createForAuthorizedKeys(std::list<std::string> keyPaths, const std::string& user,
                                                       unsigned uid, const std::string& homeDirectory);

    KivsaKeyFileFinder(const std::string& searchDirectory, const std::string& extension, int kind,
                       std::list<std::string> keyPaths, const std::string& selector, const std::string& keyResolver,
                       const std::string& keyResolverArguments, const std::string& resolverUser,
                       const std::string& user, const std::string& passphrase, unsigned uid,
                       const std::string& homeDirectory, const std::string& remoteUser,
                       const std::string& keyPathResolver, const std::string& kivUsers,
                       bool systemAuthenticationDisabled, bool systemAuthenticationRegardlessOfUserDefinition,
                       bool noSupplementaryGroups);
    KivsaKeyFileFinder(const KivsaKeyFileFinder&) = delete;
    KivsaKeyFileFinder& operator=(const KivsaKeyFileFinder&) = delete;
    virtual ~KivsaKeyFileFinder();

    virtual bool hasNext();
    // The caller owns the key file; null when nothing is left.
    virtual ::_kiv::security::KivsKeyFile* createNext();

    // LuzoStdException with errno when the user is unknown.
    static uint32_t lookupUid(const std::string& user);

    // Exposed for tests of the expansion and of the resolvers' argument vectors.
    std::string _expandPath(const std::string& path);
    const std::vector<std::string> _resolverArguments() const;
    void _setup_kpr(const std::string& keyPath);
    void _setup_kr();

private:
    ::_kiv::security::KivsKeyFile* _search();
    ::_kiv::security::KivsKeyFile* _searchDirectory();
    ::_kiv::security::KivsKeyFile* _searchKeyPaths();
    ::_kiv::security::KivsKeyFile* _loadKeyPath(const std::string& path);
    static void _tellMissingIdentity(const std::string& path);
    void _setupHomeDirectory();
    void _setupExpandedSelector();
    std::string _expandTilde(const std::string& path) const;
    void _expandKeyPathTokens(std::string& path);
    void _expandPrivateKeyFileFileTokens(std::string& path);
    void _expandAuthorizedKeysFileTokens(std::string& path);
    void _expandAuthorizedKeysCommandArgumentTokens(std::string& text);
    std::string _expandRelativeOrCheckAbsolute(const std::string& path) const;
    bool _performSelection(const std::string& configured, const std::string& expanded) const;
    // On refusal, offending and mode name the file or directory at fault and its real mode.
    bool _validateProtection(const std::string& path, uint16_t& mode, std::string& offending) const;
    bool _validateOwnership(const std::string& path, uint16_t& mode, std::string& offending) const;
    void _printProtectionWarning(const std::string& path, uint16_t mode) const;

    // Resolver commands.
    ::_kiv::security::KivsKeyFile* _loadKeyPathResolver(const std::string& keyPath);
    ::_kiv::security::KivsKeyFile* _loadByKeyResolver();
    ::_kiv::security::KivsKeyFile* _runResolver(const std::string& command, const std::string& keyPath);
    void _addResolverArgument(const std::string& argument);
    void _clearResolverArguments() noexcept;
    void _closePipe() noexcept;
    [[noreturn]] void _exec_kxr(const std::string& command, char* const* argv, const KivsaResolverIds& ids);
    ::_kiv::security::KivsKeyFile* _load_from_kxr(const std::string& keyPath, bool& overflow);
    bool _join_kxr();
    void _killAndReap() noexcept;

    std::string searchDirectory_;
    std::string extension_;
    int kind_;
    std::list<std::string> keyPaths_;
    std::list<std::string>::iterator listPosition_;
    std::string selector_;
    std::string expandedSelector_;
    std::string keyResolver_;
    std::string keyResolverArguments_;
    std::string resolverUser_;
    std::string user_;
    std::string passphrase_;
    std::string homeDirectory_;
    unsigned uid_;
    std::string remoteUser_;
    std::string keyPathResolver_;
    std::string kivUsers_;
    bool systemAuthenticationDisabled_;
    bool systemAuthenticationRegardlessOfUserDefinition_;
    bool noSupplementaryGroups_;
    std::unique_ptr<::_kiv::security::KivsKeyFile> current_;
    std::unique_ptr<::_kiv::_rt::KivFile> directory_;
    std::unique_ptr<KivsaKeyFileFinderFileListFilter> filter_;
    bool directorySearchFinished_ = false;
    bool keyPathSearchStarted_ = false;
    bool keyPathSearchFinished_ = false;
    bool keyResolverRun_ = false;
    pid_t childPid_ = -1;
    int pipeRead_ = -1;
    int pipeWrite_ = -1;
    std::vector<std::unique_ptr<char[]>> resolverArguments_;
    std::vector<size_t> resolverArgumentLengths_;
};

}  // namespace _kiv::auth
