#include "security/auth/kivsa_key_file_finder.h"

#include <errno.h>
#include <fcntl.h>
#include <grp.h>
#include <openssl/crypto.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <boost/filesystem/path.hpp>
#include <cstdio>
#include <cstring>
#include <functional>
#include <mutex>
#include <new>
#include <set>

#include "foundation/cutil/luzo_user.h"
#include "foundation/io/io_exceptions.h"
#include "foundation/io/luzo_file_attributes.h"
#include "foundation/log/luzo_log.h"
#include "foundation/rt/exceptions.h"
#include "foundation/rt/luzo_system.h"
#include "foundation/rt/shown_text.h"
#include "runtime/kiv_text.h"
#include "runtime/log/kiv_cli_terminal_log.h"
#include "security/kivs_caught_log.h"

namespace _kiv::auth {

using ::_kiv::security::KivsKeyFile;
using ::luzo::_rt::LuzoException;
using ::luzo::_rt::LuzoIllegalArgumentException;
using ::luzo::_rt::LuzoIllegalStateException;
using ::luzo::_rt::LuzoStdException;

namespace {

// The system-authentication switches of a finder made by a plain factory: all off.
constexpr bool SYSTEM_AUTHENTICATION_DISABLED = false;
constexpr bool SYSTEM_AUTHENTICATION_REGARDLESS = false;
constexpr bool NO_SUPPLEMENTARY_GROUPS = false;

bool startsWithNoCase(const std::string& text, const std::string& head) {
    return text.size() >= head.size() && ::strncasecmp(text.c_str(), head.c_str(), head.size()) == 0;
}

bool endsWithNoCase(const std::string& text, const std::string& tail) {
    return text.size() >= tail.size() &&
           ::strncasecmp(text.c_str() + (text.size() - tail.size()), tail.c_str(), tail.size()) == 0;
}

void wipe(std::string& text) noexcept {
    if (!text.empty()) {
        OPENSSL_cleanse(text.data(), text.size());
    }
    text.clear();
}

// One left-to-right pass: an inserted value is never read as a token again, and "%%" stays a
// literal percent sign even when a token letter follows it.
std::string expandTokens(const std::string& text, const std::function<bool(char, std::string&)>& valueOf) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%' || i + 1 >= text.size()) {
            out += text[i];
            continue;
        }
        const char token = text[i + 1];
        if (token == '%') {
            out += '%';
            ++i;
            continue;
        }
        std::string value;
        if (valueOf(token, value)) {
            out += value;
            ++i;
        } else {
            out += '%';
        }
    }
    return out;
}

std::string withoutTrailingSlashes(std::string path) {
    while (path.size() > 1 && path.back() == '/') {
        path.pop_back();
    }
    return path;
}

}  // namespace

KivsaKeyFileFinderFileListFilter* KivsaKeyFileFinderFileListFilter::createInstance(const std::string& username,
                                                                                   const std::string& extension) {
    try {
        return new KivsaKeyFileFinderFileListFilter(username, extension);
    } catch (const std::bad_alloc& e) {
        throw LuzoStdException(CLAZZ, __LINE__, e);
    }
}

bool KivsaKeyFileFinderFileListFilter::accept(const ::_kiv::_rt::KivFile&, const std::string& name) {
    if (!username_.empty() && !extension_.empty()) {
        std::string wanted = username_;
        if (extension_[0] != '.') {
            wanted += '.';
        }
        wanted += extension_;
        return name.size() == wanted.size() && ::strcasecmp(name.c_str(), wanted.c_str()) == 0;
    }
    if (!username_.empty()) {
        return startsWithNoCase(name, username_);
    }
    if (!extension_.empty()) {
        return endsWithNoCase(name, extension_);
    }
    return true;
}

KivsaKeyFileFinder* KivsaKeyFileFinder::createForPrivateKey(const std::string& searchDirectory,
                                                            const std::string& extension,
                                                            std::list<std::string> keyPaths,
                                                            const std::string& selector, const std::string& user,
                                                            const std::string& passphrase,
                                                            const std::string& remoteUser) {
    try {
        return new KivsaKeyFileFinder(searchDirectory, extension, KIND_PRIVATE_KEYS_, std::move(keyPaths), selector,
                                      "", "", "", user, passphrase, UID_NOT_GIVEN_, "", remoteUser, "", "",
                                      SYSTEM_AUTHENTICATION_DISABLED, SYSTEM_AUTHENTICATION_REGARDLESS,
                                      NO_SUPPLEMENTARY_GROUPS);
    } catch (const std::bad_alloc& e) {
        throw LuzoStdException(CLAZZ, __LINE__, e);
    }
}

KivsaKeyFileFinder* KivsaKeyFileFinder::createForAuthorizedKeys(
    const std::string& searchDirectory, const std::string& extension, std::list<std::string> keyPaths,
    const std::string& keyResolver, const std::string& keyResolverArguments, const std::string& resolverUser,
    const std::string& user, unsigned uid, const std::string& homeDirectory, const std::string& keyPathResolver,
    const std::string& kivUsers, bool systemAuthenticationDisabled, bool systemAuthenticationRegardlessOfUserDefinition,
    bool noSupplementaryGroups) {
    try {
        return new KivsaKeyFileFinder(searchDirectory, extension, KIND_AUTHORIZED_KEYS_, std::move(keyPaths), "",
                                      keyResolver, keyResolverArguments, resolverUser, user, "", uid, homeDirectory,
                                      "", keyPathResolver, kivUsers, systemAuthenticationDisabled,
                                      systemAuthenticationRegardlessOfUserDefinition, noSupplementaryGroups);
    } catch (const std::bad_alloc& e) {
        throw LuzoStdException(CLAZZ, __LINE__, e);
    }
}

KivsaKeyFileFinder* KivsaKeyFileFinder::createForAuthorizedKeys(std::list<std::string> keyPaths,
                                                                const std::string& user, unsigned uid,
                                                                const std::string& homeDirectory) {
    return createForAuthorizedKeys("", "", std::move(keyPaths), "", "", "", user, uid, homeDirectory, "", "",
                                   SYSTEM_AUTHENTICATION_DISABLED, SYSTEM_AUTHENTICATION_REGARDLESS,
                                   NO_SUPPLEMENTARY_GROUPS);
}

KivsaKeyFileFinder::KivsaKeyFileFinder(const std::string& searchDirectory, const std::string& extension, int kind,
                                       std::list<std::string> keyPaths, const std::string& selector,
                                       const std::string& keyResolver, const std::string& keyResolverArguments,
                                       const std::string& resolverUser, const std::string& user,
                                       const std::string& passphrase, unsigned uid, const std::string& homeDirectory,
                                       const std::string& remoteUser, const std::string& keyPathResolver,
                                       const std::string& kivUsers, bool systemAuthenticationDisabled,
                                       bool systemAuthenticationRegardlessOfUserDefinition,
                                       bool noSupplementaryGroups)
    : searchDirectory_(searchDirectory),
      extension_(extension),
      kind_(kind),
      keyPaths_(std::move(keyPaths)),
      selector_(selector),
      keyResolver_(keyResolver),
      keyResolverArguments_(keyResolverArguments),
      resolverUser_(resolverUser),
      user_(user),
      passphrase_(passphrase),
      homeDirectory_(homeDirectory),
      uid_(uid),
      remoteUser_(remoteUser),
      keyPathResolver_(keyPathResolver),
      kivUsers_(kivUsers),
      systemAuthenticationDisabled_(systemAuthenticationDisabled),
      systemAuthenticationRegardlessOfUserDefinition_(systemAuthenticationRegardlessOfUserDefinition),
      noSupplementaryGroups_(noSupplementaryGroups) {
    if (kind_ != KIND_AUTHORIZED_KEYS_ && uid_ != UID_NOT_GIVEN_) {
        wipe(passphrase_);
        throw LuzoIllegalArgumentException(CLAZZ, __LINE__, "A user id is given only for authorized keys.");
    }
    listPosition_ = keyPaths_.begin();
    filter_.reset(KivsaKeyFileFinderFileListFilter::createInstance(user_, extension_));
    if (!searchDirectory_.empty()) {
        directory_.reset(::_kiv::_rt::KivFile::createInstance(searchDirectory_));
        // A directory that is not there holds no candidates.
        if (directory_->isDirectory(false)) {
            directory_->resetDirectoryIterator(filter_.get());
        } else {
            directorySearchFinished_ = true;
        }
    }
}

KivsaKeyFileFinder::~KivsaKeyFileFinder() {
    _clearResolverArguments();
    _closePipe();
    if (childPid_ > 0) {
        _killAndReap();
    }
    wipe(passphrase_);
    current_.reset();
    directory_.reset();
    filter_.reset();
}

bool KivsaKeyFileFinder::hasNext() {
    if (!current_) {
        current_.reset(_search());
    }
    return current_ != nullptr;
}

KivsKeyFile* KivsaKeyFileFinder::createNext() {
    if (!current_) {
        current_.reset(_search());
    }
    return current_.release();
}

uint32_t KivsaKeyFileFinder::lookupUid(const std::string& user) {
    uid_t uid = 0;
    gid_t gid = 0;
    errno = 0;
    if (Luzo_uprof_get_uid(user.c_str(), &uid, &gid) != 0) {
        throw LuzoStdException(CLAZZ, __LINE__, static_cast<int32_t>(errno));
    }
    return static_cast<uint32_t>(uid);
}

KivsKeyFile* KivsaKeyFileFinder::_search() {
    if (!directorySearchFinished_ && !searchDirectory_.empty()) {
        if (KivsKeyFile* found = _searchDirectory()) {
            return found;
        }
    }
    if (!keyPathSearchFinished_) {
        if (KivsKeyFile* found = _searchKeyPaths()) {
            return found;
        }
    }
    if (!keyResolverRun_ && !keyResolver_.empty()) {
        return _loadByKeyResolver();
    }
    return nullptr;
}

KivsKeyFile* KivsaKeyFileFinder::_searchDirectory() {
    if (!directory_) {
        _LUZOLogUnexpected(CLAZZ, 0, __LINE__, "Internal error.");
        throw LuzoIllegalStateException(CLAZZ, __LINE__);
    }
    for (;;) {
        std::unique_ptr<::_kiv::_rt::KivFile> entry(directory_->createNext());
        if (!entry) {
            directorySearchFinished_ = true;
            return nullptr;
        }
        const std::string path = entry->getPath();
        uint16_t mode = 0;
        std::string offending;
        if (_validateProtection(path, mode, offending)) {
            return KivsKeyFile::createInstance(path, passphrase_);
        }
        _printProtectionWarning(offending, mode);
    }
}

KivsKeyFile* KivsaKeyFileFinder::_searchKeyPaths() {
    if (!keyPathSearchStarted_) {
        keyPathSearchStarted_ = true;
        listPosition_ = keyPaths_.begin();
    }
    while (listPosition_ != keyPaths_.end()) {
        const std::string path = *listPosition_;
        ++listPosition_;
        try {
            if (KivsKeyFile* found = _loadKeyPath(path)) {
                return found;
            }
        } catch (const LuzoException& e) {
            ::_kiv::security::kivsLogCaught(CLAZZ, __LINE__, "A key path was skipped: %s", e);
        } catch (const std::exception& e) {
            _LUZOLogInfo(CLAZZ, 0, __LINE__, "A key path was skipped: %s", e.what());
        }
    }
    keyPathSearchFinished_ = true;
    return nullptr;
}

KivsKeyFile* KivsaKeyFileFinder::_loadKeyPath(const std::string& path) {
    if (!keyPathResolver_.empty()) {
        return _loadKeyPathResolver(path);
    }
    _setupHomeDirectory();
    _setupExpandedSelector();
    const std::string expanded = _expandPath(path);
    if (!_performSelection(path, expanded)) {
        return nullptr;
    }
    std::unique_ptr<KivsKeyFile> file(KivsKeyFile::createInstance(expanded, passphrase_));
    if (!file || !file->exists(false)) {
        if (file && !isDefaultIdentityFile(path)) {
            _tellMissingIdentity(expanded);
        }
        return nullptr;
    }
    uint16_t mode = 0;
    std::string offending;
    if (_validateProtection(expanded, mode, offending)) {
        return file.release();
    }
    _printProtectionWarning(offending == expanded ? path : offending, mode);
    return nullptr;
}

void KivsaKeyFileFinder::_setupHomeDirectory() {
    if (!homeDirectory_.empty()) {
        return;
    }
    // The authorised keys sought are the user's: the serving process's own home would be
    // another user's.
    const bool ofUser = kind_ == KIND_AUTHORIZED_KEYS_ && !user_.empty();
    homeDirectory_ = ::luzo::_rt::LuzoSystem::getHomeDirectory(ofUser ? user_.c_str() : nullptr);
    if (homeDirectory_.empty()) {
        throw LuzoIllegalStateException(CLAZZ, __LINE__, "The home directory is not found.");
    }
}

void KivsaKeyFileFinder::_setupExpandedSelector() {
    if (selector_.empty() || !expandedSelector_.empty()) {
        return;
    }
    try {
        expandedSelector_ = _expandPath(selector_);
    } catch (const LuzoException& e) {
        // Without an expanded form the selector is compared as configured.
        ::_kiv::security::kivsLogCaught(CLAZZ, __LINE__, "The key path selector was not expanded: %s", e);
    }
}

std::string KivsaKeyFileFinder::_expandPath(const std::string& path) {
    _setupHomeDirectory();
    std::string expanded = _expandTilde(path);
    _expandKeyPathTokens(expanded);
    return _expandRelativeOrCheckAbsolute(expanded);
}

std::string KivsaKeyFileFinder::_expandTilde(const std::string& path) const {
    if (path.empty() || path[0] != '~') {
        return path;
    }
    const size_t slash = path.find('/');
    const std::string name = path.substr(1, slash == std::string::npos ? std::string::npos : slash - 1);
    const std::string rest = slash == std::string::npos ? std::string() : path.substr(slash);
    if (name.empty()) {
        return homeDirectory_ + rest;
    }
    const std::string home = ::luzo::_rt::LuzoSystem::getHomeDirectory(name.c_str());
    if (home.empty()) {
        throw LuzoIllegalArgumentException(CLAZZ, __LINE__, "The user of the key path is unknown.");
    }
    return home + rest;
}

void KivsaKeyFileFinder::_expandKeyPathTokens(std::string& path) {
    switch (kind_) {
        case KIND_PRIVATE_KEYS_:
            _expandPrivateKeyFileFileTokens(path);
            return;
        case KIND_AUTHORIZED_KEYS_:
            _expandAuthorizedKeysFileTokens(path);
            return;
        default:
            throw LuzoIllegalArgumentException(CLAZZ, __LINE__, "Unknown kind of key files.");
    }
}

void KivsaKeyFileFinder::_expandPrivateKeyFileFileTokens(std::string& path) {
    if (homeDirectory_.empty() || user_.empty() || remoteUser_.empty()) {
        throw LuzoIllegalArgumentException(CLAZZ, __LINE__, "A key path needs a home directory and both users.");
    }
    path = expandTokens(path, [this](char token, std::string& value) {
        switch (token) {
            case 'd':
                value = homeDirectory_;
                return true;
            case 'i':
                try {
                    value = std::to_string(lookupUid(user_));
                    return true;
                } catch (const LuzoException& e) {
                    _LUZOLogInfo(CLAZZ, 0, __LINE__, "%s", e.getMessages().c_str());
                    return false;
                }
            case 'r':
                value = remoteUser_;
                return true;
            case 'u':
                value = user_;
                return true;
            default:
                return false;
        }
    });
}

void KivsaKeyFileFinder::_expandAuthorizedKeysFileTokens(std::string& path) {
    if (homeDirectory_.empty() || user_.empty()) {
        throw LuzoIllegalArgumentException(CLAZZ, __LINE__, "A key path needs a home directory and a user.");
    }
    path = expandTokens(path, [this](char token, std::string& value) {
        switch (token) {
            case 'h':
                value = homeDirectory_;
                return true;
            case 'U':
                value = std::to_string(uid_);
                return true;
            case 'u':
                value = user_;
                return true;
            default:
                return false;
        }
    });
}

void KivsaKeyFileFinder::_expandAuthorizedKeysCommandArgumentTokens(std::string& text) { _expandAuthorizedKeysFileTokens(text); }

std::string KivsaKeyFileFinder::_expandRelativeOrCheckAbsolute(const std::string& path) const {
    const bool absolute = !path.empty() && path[0] == '/';
    if (kind_ == KIND_AUTHORIZED_KEYS_) {
        if (absolute) {
            return path;
        }
        std::unique_ptr<::_kiv::_rt::KivFile> joined(::_kiv::_rt::KivFile::createInstance(homeDirectory_, path));
        return joined->getPath();
    }
    if (!absolute) {
        throw LuzoIllegalArgumentException(CLAZZ, __LINE__, "A private key path must be absolute.");
    }
    return path;
}

bool KivsaKeyFileFinder::_performSelection(const std::string& configured, const std::string& expanded) const {
    if (selector_.empty()) {
        return true;
    }
    if (!configured.empty() && configured[0] == '~' && selector_[0] == '~') {
        return configured == selector_;
    }
    if (!expandedSelector_.empty()) {
        return expandedSelector_ == expanded;
    }
    return selector_ == configured;
}

bool KivsaKeyFileFinder::_validateProtection(const std::string& path, uint16_t& mode, std::string& offending) const {
    mode = 0;
    offending = path;
    uint16_t mask = 0;
    if (kind_ == KIND_PRIVATE_KEYS_) {
        mask = 077;
    } else if (kind_ == KIND_AUTHORIZED_KEYS_) {
        mask = 022;
    } else {
        return false;
    }
    ::luzo::io::LuzoFileAttributes attributes;
    try {
        attributes.loadAsStat(path, ::luzo::io::LuzoFileAttributes::FLAG_MODE | ::luzo::io::LuzoFileAttributes::FLAG_UID);
    } catch (const LuzoException&) {
        return false;
    }
    mode = static_cast<uint16_t>(attributes.getMode() & 0777);
    if ((mode & mask) != 0) {
        return false;
    }
    if (kind_ == KIND_AUTHORIZED_KEYS_) {
        return _validateOwnership(path, mode, offending);
    }
    return true;
}

// An authorised-keys file speaks for the user only when nobody else can have written it: the
// file and every directory up to the user's home belong to the user or root and are not
// writable by group or others.
bool KivsaKeyFileFinder::_validateOwnership(const std::string& path, uint16_t& mode, std::string& offending) const {
    uint32_t owner = uid_;
    if (owner == UID_NOT_GIVEN_ && !user_.empty()) {
        try {
            owner = lookupUid(user_);
        } catch (const LuzoException&) {
            owner = 0;
        }
    }
    const std::string home = withoutTrailingSlashes(homeDirectory_);
    boost::filesystem::path at(path);
    bool first = true;
    for (;;) {
        struct stat status {};
        if (::stat(at.string().c_str(), &status) != 0) {
            return false;
        }
        const std::string problem = protectionProblem(status, owner);
        if (!problem.empty()) {
            _LUZOLogInfo(CLAZZ, 0, __LINE__, "'%s' is %s.", at.string().c_str(), problem.c_str());
            offending = at.string();
            mode = static_cast<uint16_t>(status.st_mode & 07777);
            return false;
        }
        if (!first && withoutTrailingSlashes(at.string()) == home) {
            return true;
        }
        first = false;
        const boost::filesystem::path parent = at.parent_path();
        if (parent.empty() || parent == at) {
            return true;
        }
        at = parent;
    }
}

std::string KivsaKeyFileFinder::protectionProblem(const struct stat& status, uint32_t owner) {
    if (status.st_uid != owner && status.st_uid != 0) return "owned by another user";
    if ((status.st_mode & 022) != 0) return "writable by group or others";
    return std::string();
}

bool KivsaKeyFileFinder::isDefaultIdentityFile(const std::string& path) {
    for (const char* name : DEFAULT_IDENTITY_FILES_) {
        if (path == name) {
            return true;
        }
    }
    return false;
}

// A configured identity that is not there is said once a run, as the login falls back to what
// else it has.
void KivsaKeyFileFinder::_tellMissingIdentity(const std::string& path) {
    struct stat status {};
    const int error = ::lstat(path.c_str(), &status) != 0 ? errno : ENOENT;
    static std::mutex lock;
    static std::set<std::string> told;
    {
        const std::lock_guard<std::mutex> held(lock);
        if (!told.insert(path).second) {
            return;
        }
    }
    const std::string shown = ::luzo::_rt::shownText(path);
    _KIV_CLITerminalNamedError("no such identity: %s: %s", shown.c_str(), std::strerror(error));
    _LUZOLogInfo(CLAZZ, 0, __LINE__, "no such identity: %s: %s", shown.c_str(), std::strerror(error));
}

void KivsaKeyFileFinder::_printProtectionWarning(const std::string& path, uint16_t mode) const {
    static const char* const BAR = "###########################################";
    char line[4096];
    if (kind_ == KIND_PRIVATE_KEYS_) {
        std::snprintf(line, sizeof(line), "Permissions %04o for '%s'.", unsigned {mode}, path.c_str());
        const char* const lines[] = {BAR,
                                     "#      UNPROTECTED PRIVATE KEY FILE!      #",
                                     BAR,
                                     line,
                                     "Please make it being accessible only for the owner.",
                                     "This private key will be ignored."};
        for (const char* text : lines) {
            _KIV_CLITerminalLog(true, "%s", text);
            _LUZOLogInfo(CLAZZ, 0, __LINE__, "%s", text);
        }
    } else if (kind_ == KIND_AUTHORIZED_KEYS_) {
        std::snprintf(line, sizeof(line), "Permissions %04o for '%s' of a user '%s'.", unsigned {mode}, path.c_str(),
                      user_.c_str());
        const char* const lines[] = {BAR,
                                     "#    UNPROTECTED AUTHORIZED KEYS FILE!    #",
                                     BAR,
                                     line,
                                     "Please make it being writable only for the owner.",
                                     "This authorized_keys will be ignored."};
        for (const char* text : lines) {
            _LUZOLogInfo(CLAZZ, 0, __LINE__, "%s", text);
        }
    }
}

// Resolver commands.

void KivsaKeyFileFinder::_clearResolverArguments() noexcept {
    for (size_t i = 0; i < resolverArguments_.size(); ++i) {
        if (resolverArguments_[i]) {
            OPENSSL_cleanse(resolverArguments_[i].get(), resolverArgumentLengths_[i]);
        }
    }
    resolverArguments_.clear();
    resolverArgumentLengths_.clear();
}

void KivsaKeyFileFinder::_addResolverArgument(const std::string& argument) {
    if (resolverArguments_.size() >= MAX_RESOLVER_ARGUMENTS_) {
        throw LuzoIllegalArgumentException(CLAZZ, __LINE__, "Too many arguments for the key resolver.");
    }
    std::unique_ptr<char[]> copy(new (std::nothrow) char[argument.size() + 1]);
    if (!copy) {
        throw LuzoStdException(CLAZZ, __LINE__, std::bad_alloc());
    }
    std::memcpy(copy.get(), argument.c_str(), argument.size() + 1);
    resolverArgumentLengths_.push_back(argument.size() + 1);
    resolverArguments_.push_back(std::move(copy));
}

const std::vector<std::string> KivsaKeyFileFinder::_resolverArguments() const {
    std::vector<std::string> out;
    for (const auto& argument : resolverArguments_) {
        out.emplace_back(argument.get());
    }
    return out;
}

void KivsaKeyFileFinder::_setup_kpr(const std::string& keyPath) {
    _clearResolverArguments();
    _addResolverArgument("--auth-keys");
    _addResolverArgument("--auth-keys-user=" + user_);
    if (!kivUsers_.empty()) {
        _addResolverArgument("--auth-keys-kiv-users=" + kivUsers_);
    }
    if (systemAuthenticationDisabled_) {
        _addResolverArgument("--auth-keys-sys-auth-disabled");
    }
    if (systemAuthenticationRegardlessOfUserDefinition_) {
        _addResolverArgument("--auth-keys-sys-auth-regardless-user-def");
    }
    if (noSupplementaryGroups_) {
        _addResolverArgument("--auth-keys-no-supp-groups");
    }
    _addResolverArgument(keyPath);
}

void KivsaKeyFileFinder::_setup_kr() {
    _clearResolverArguments();
    if (keyResolverArguments_.empty()) {
        _addResolverArgument(user_);
        return;
    }
    _setupHomeDirectory();
    std::vector<std::string> pieces;
    size_t at = 0;
    while (at < keyResolverArguments_.size()) {
        const size_t start = keyResolverArguments_.find_first_not_of(' ', at);
        if (start == std::string::npos) {
            break;
        }
        const size_t end = keyResolverArguments_.find(' ', start);
        pieces.push_back(keyResolverArguments_.substr(start, end == std::string::npos ? std::string::npos : end - start));
        at = end == std::string::npos ? keyResolverArguments_.size() : end;
    }
    if (pieces.size() > MAX_RESOLVER_ARGUMENTS_) {
        throw LuzoIllegalArgumentException(CLAZZ, __LINE__, "Too many arguments for the key resolver.");
    }
    for (std::string& piece : pieces) {
        _expandAuthorizedKeysCommandArgumentTokens(piece);
        _addResolverArgument(piece);
        wipe(piece);
    }
}

KivsKeyFile* KivsaKeyFileFinder::_loadKeyPathResolver(const std::string& keyPath) {
    if (keyPathResolver_.empty()) {
        throw LuzoIllegalStateException(CLAZZ, __LINE__, "No key path resolver.");
    }
    _setup_kpr(keyPath);
    return _runResolver(keyPathResolver_, keyPath);
}

KivsKeyFile* KivsaKeyFileFinder::_loadByKeyResolver() {
    if (keyResolverRun_ || keyResolver_.empty() || resolverUser_.empty()) {
        throw LuzoIllegalStateException(CLAZZ, __LINE__, "The key resolver cannot run.");
    }
    keyResolverRun_ = true;
    _setup_kr();
    return _runResolver(keyResolver_, "");
}

void KivsaKeyFileFinder::_closePipe() noexcept {
    if (pipeRead_ >= 0) {
        ::close(pipeRead_);
        pipeRead_ = -1;
    }
    if (pipeWrite_ >= 0) {
        ::close(pipeWrite_);
        pipeWrite_ = -1;
    }
}

KivsKeyFile* KivsaKeyFileFinder::_runResolver(const std::string& command, const std::string& keyPath) {
    // Everything the child needs is made here: after fork a threaded process may only make
    // async-signal-safe calls, and a user-database lookup is none.
    KivsaResolverIds ids;
    if (!resolverUser_.empty() && ::geteuid() == 0) {
        uid_t uid = 0;
        gid_t gid = 0;
        if (Luzo_uprof_get_uid(resolverUser_.c_str(), &uid, &gid) != 0) {
            _LUZOLogInfo(CLAZZ, 0, __LINE__, "The resolver user '%s' was not found.", resolverUser_.c_str());
            return nullptr;
        }
        if (uid != 0) {
            ids.switchIds = true;
            ids.uid = uid;
            ids.gid = gid;
            int count = 64;
            for (int tries = 0; tries < 8; ++tries) {
                ids.groups.assign(static_cast<size_t>(count), 0);
                int n = count;
                if (Luzo_uprof_get_groups(resolverUser_.c_str(), gid, ids.groups.data(), &n) >= 0) {
                    ids.groups.resize(static_cast<size_t>(n));
                    break;
                }
                count = n > count ? n : count * 2;
                ids.groups.clear();
            }
            if (ids.groups.empty()) {
                ids.groups.push_back(gid);
            }
        }
    }
    std::vector<std::string> commandCopy{command};
    std::vector<char*> argv;
    argv.push_back(commandCopy[0].data());
    for (auto& argument : resolverArguments_) {
        argv.push_back(argument.get());
    }
    argv.push_back(nullptr);

    _closePipe();
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        throw LuzoStdException(CLAZZ, __LINE__, static_cast<int32_t>(errno));
    }
    pipeRead_ = fds[0];
    pipeWrite_ = fds[1];
    const pid_t pid = ::fork();
    if (pid < 0) {
        const int error = errno;
        _LUZOLogInfo(CLAZZ, 0, __LINE__, "Forking failed (%u).", static_cast<unsigned>(error));
        _closePipe();
        throw LuzoStdException(CLAZZ, __LINE__, static_cast<int32_t>(error));
    }
    if (pid == 0) {
        _exec_kxr(command, argv.data(), ids);
    }
    childPid_ = pid;
    ::close(pipeWrite_);
    pipeWrite_ = -1;
    bool overflow = false;
    std::unique_ptr<KivsKeyFile> file;
    try {
        file.reset(_load_from_kxr(keyPath, overflow));
    } catch (...) {
        _killAndReap();
        throw;
    }
    if (overflow) {
        _killAndReap();
        _LUZOLogInfo(CLAZZ, 0, __LINE__, "The output of the key resolver exceeded %zu bytes.", MAX_RESOLVER_OUTPUT_);
        return nullptr;
    }
    if (!_join_kxr()) {
        return nullptr;
    }
    return file.release();
}

void KivsaKeyFileFinder::_exec_kxr(const std::string& command, char* const* argv, const KivsaResolverIds& ids) {
    ::close(pipeRead_);
    if (::dup2(pipeWrite_, STDOUT_FILENO) < 0 || ::dup2(pipeWrite_, STDERR_FILENO) < 0) {
        ::_exit(1);
    }
    // Nothing of the serving process beyond the three standard descriptors reaches the command.
    if (::close_range(3, ~0U, 0) != 0) {
        const long last = ::sysconf(_SC_OPEN_MAX);
        for (long fd = 3; fd < (last > 0 ? last : 1024); ++fd) {
            ::close(static_cast<int>(fd));
        }
    }
    if (ids.switchIds) {
        if (::setgroups(ids.groups.size(), ids.groups.data()) != 0 || ::setgid(ids.gid) != 0 ||
            ::setuid(ids.uid) != 0 || ::setuid(0) == 0) {
            ::_exit(1);
        }
    }
    char* const environment[] = {nullptr};
    ::execve(command.c_str(), argv, environment);
    ::_exit(1);
}

KivsKeyFile* KivsaKeyFileFinder::_load_from_kxr(const std::string& keyPath, bool& overflow) {
    overflow = false;
    std::string text;
    char chunk[RESOLVER_READ_CHUNK_];
    for (;;) {
        const ssize_t n = ::read(pipeRead_, chunk, sizeof(chunk));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            break;
        }
        if (text.size() + static_cast<size_t>(n) > MAX_RESOLVER_OUTPUT_) {
            overflow = true;
            return nullptr;
        }
        text.append(chunk, static_cast<size_t>(n));
    }
    ::_kiv::_rt::string_replace_all(text, "\r\n", "\n");
    ::_kiv::_rt::string_replace_all(text, "\r", "\n");
    return keyPath.empty() ? KivsKeyFile::createByLoadRaw(text) : KivsKeyFile::createByLoadRaw(text, keyPath);
}

bool KivsaKeyFileFinder::_join_kxr() {
    const pid_t expected = childPid_;
    int status = 0;
    pid_t got;
    do {
        got = ::waitpid(expected, &status, 0);
    } while (got < 0 && errno == EINTR);
    childPid_ = -1;
    if (got != expected) {
        std::printf("Unexpected termination (PID %u != %u).\n", static_cast<unsigned>(got),
                    static_cast<unsigned>(expected));
        return false;
    }
    if (WIFEXITED(status)) {
        if (WEXITSTATUS(status) == 0) {
            return true;
        }
        _LUZOLogInfo(CLAZZ, 0, __LINE__, "Child process terminated with a status not successful (%d).",
                     WEXITSTATUS(status));
    } else if (WIFSIGNALED(status)) {
        _LUZOLogInfo(CLAZZ, 0, __LINE__, "Child process terminated with a signal (signal=%d).", WTERMSIG(status));
    } else if (WIFSTOPPED(status)) {
        _LUZOLogInfo(CLAZZ, 0, __LINE__, "Child process stopped (signal=%d).", WSTOPSIG(status));
    }
    return false;
}

void KivsaKeyFileFinder::_killAndReap() noexcept {
    if (childPid_ <= 0) {
        return;
    }
    ::kill(childPid_, SIGKILL);
    int status = 0;
    while (::waitpid(childPid_, &status, 0) < 0 && errno == EINTR) {
    }
    childPid_ = -1;
}

}  // namespace _kiv::auth
