#include "protocol/session/kivp_session_privilege_separation_manager.h"

#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <memory>

#include "foundation/cutil/luzo_umask.h"
#include "foundation/cutil/luzo_user.h"
#include "foundation/log/luzo_log.h"
#include "foundation/rt/exceptions.h"
#include "foundation/security/luzo_user_security_context.h"
#include "platform/kiv_platform.h"
#include "protocol/session/kivp_environment_variable_modifier.h"
#include "protocol/session/kivp_session_handler.h"
#include "protocol/session/kivp_session_properties.h"
#include "runtime/kiv_system.h"
#include "security/auth/kivsa_auth_exception.h"
#include "security/kivp_privilege_separation_umask.h"

namespace _kiv::proto {

namespace lr = ::luzo::_rt;
using Umask = security::KivpPrivilegeSeparationUmask;
using ::_kiv::_rt::KivSystem;

KivpSessionPrivilegeSeparationManager::~KivpSessionPrivilegeSeparationManager() { _destruct(); }

void KivpSessionPrivilegeSeparationManager::_destruct() {
    for (int* fd : {&ioHandle_, &socketPair_[0], &socketPair_[1], &ipcSocket_}) {
        if (*fd != -1) {
            ::close(*fd);
            *fd = -1;
        }
    }
    // No inter-process filter is ever made in this system.
    ipcFilter_ = nullptr;
    ipcFilterInUse_ = nullptr;
    ipcState_ = 0;
}

void KivpSessionPrivilegeSeparationManager::exportViaIPCIOFilter(ipc::KivInterProcessIOFilter*) {
    _LUZOLogUnexpected(CLAZZ, 0, __LINE__, "Internal error.");
    throw ipc::KivInterProcessException(CLAZZ, __LINE__);
}

void KivpSessionPrivilegeSeparationManager::importViaIPCIOFilter(ipc::KivInterProcessIOFilter*) {
    _LUZOLogUnexpected(CLAZZ, 0, __LINE__, "Internal error.");
    throw ipc::KivInterProcessException(CLAZZ, __LINE__);
}

void KivpSessionPrivilegeSeparationManager::init(KivpSessionProperties* properties, KivpSessionHandler* handler) {
    if (properties == nullptr || handler == nullptr) {
        throw lr::LuzoNullPointerException(CLAZZ, __LINE__);
    }
    if (properties_ != nullptr || handler_ != nullptr) {
        throw lr::LuzoIllegalStateException(CLAZZ, __LINE__);
    }
    properties_ = properties;
    handler_ = handler;
}

bool KivpSessionPrivilegeSeparationManager::isModifiableEnvironmentName(const std::string& name) {
    return name == "LANG" || name == "LANGUAGE" || name == "TZ" || name.rfind("LC_", 0) == 0;
}

void KivpSessionPrivilegeSeparationManager::applyAccessRights() {
    if (properties_ == nullptr) {
        throw lr::LuzoIllegalStateException(CLAZZ, __LINE__);
    }
    Umask umask;
    std::unique_ptr<lr::LuzoUserSecurityContext> context;
    uint32_t uid = 0;
    uint32_t gid = 0;
    if (properties_->isRequireAuth()) {
        if (!properties_->hasUnixUserPermissioin()) {
            throw auth::KivsaAuthException(
                CLAZZ, __LINE__, "User session dose not hold information of UNIX user permission required to apply.");
        }
        uid = properties_->getUnixUserPermissioinUID();
        gid = properties_->getUnixUserPermissioinGID();
        std::vector<unsigned> groups;
        bool lookUp = false;
        std::string username;
        if (KivSystem::canPrivilegeSeparationWithoutSupplementalGroup()) {
            _LUZOLogDebug(CLAZZ, 0, __LINE__, "apply_access_rights supp_groups_not_aware [by_system_conf].");
        } else {
            const uint16_t count = properties_->getUnixUserPermissioinNumGroups();
            for (size_t i = 0; i < count && i < KivpSessionProperties::MAX_GROUPS_; i++) {
                groups.push_back(properties_->getUnixUserPermissioinGroup(i));
            }
            lookUp = properties_->getUnixUserPermissioinLookupGroups();
            username = properties_->getUnixUserPermissionUsername();
        }
        context.reset(lr::LuzoUserSecurityContext::createInstance(uid, gid, static_cast<int>(groups.size()),
                                                                  groups.empty() ? nullptr : groups.data(), lookUp,
                                                                  username));
        if (properties_->getUmask().hasUmask()) {
            umask = properties_->getUmask();
            _LUZOLogDebug(CLAZZ, 0, __LINE__, "apply_access_rights user_umask.");
        } else {
            umask.load(022);
            _LUZOLogDebug(CLAZZ, 0, __LINE__, "apply_access_rights user_default_umask.");
        }
    } else {
        const std::string& user = properties_->getPrivilegeSeparationUser();
        if (user.empty()) {
            _LUZOLogDebug(CLAZZ, 0, __LINE__, "apply_access_rights skipped [no_euid_egid_changed].");
            return;
        }
        uid_t foundUid = 0;
        gid_t foundGid = 0;
        if (Luzo_uprof_get_uid(user.c_str(), &foundUid, &foundGid) != 0) {
            throw auth::KivsaAuthException(CLAZZ, __LINE__);
        }
        uid = foundUid;
        gid = foundGid;
        context.reset(lr::LuzoUserSecurityContext::createInstance(uid, gid));
        if (properties_->getUmaskAnonymous().hasUmask()) {
            umask = properties_->getUmaskAnonymous();
            _LUZOLogDebug(CLAZZ, 0, __LINE__, "apply_access_rights anonymous_umask.");
        } else {
            umask.load(002);
            _LUZOLogDebug(CLAZZ, 0, __LINE__, "apply_access_rights anonymous_default_umask.");
        }
    }
    if (!context) {
        throw lr::LuzoIllegalStateException(CLAZZ, __LINE__);
    }
    _performPrivilegeSeparation(uid, gid, umask, *context);
    _performEnvironmentVariableModification();
}

namespace {

std::string idMessage(const char* text, uint32_t id) { return text + std::to_string(id) + ")."; }

}  // namespace

void KivpSessionPrivilegeSeparationManager::_performPrivilegeSeparation(uint32_t uid, uint32_t gid,
                                                                        const Umask& umask,
                                                                        const lr::LuzoUserSecurityContext& context) {
    if (!umask.hasUmask()) {
        throw lr::LuzoIllegalArgumentException(CLAZZ, __LINE__);
    }
    uint8_t found = 0;
    if (Luzo_uprof_has_passwd(uid, &found) != 0) {
        throw lr::LuzoSecurityException(CLAZZ, __LINE__, idMessage("Finding the target user was failed (UID : ", uid));
    }
    if (found == 0) {
        throw lr::LuzoSecurityException(CLAZZ, __LINE__, idMessage("The target user is not found (UID : ", uid));
    }
    found = 0;
    if (Luzo_uprof_has_group(gid, &found) != 0) {
        throw lr::LuzoSecurityException(CLAZZ, __LINE__, idMessage("Finding the target user was failed (GID : ", gid));
    }
    if (found == 0) {
        throw lr::LuzoSecurityException(CLAZZ, __LINE__, idMessage("The target group is not found (GID : ", gid));
    }
    if (!KivSystem::canPrivilegeSeparationByUID(uid)) {
        throw lr::LuzoSecurityException(
            CLAZZ, __LINE__, idMessage("The target user is a UID less than minimum one which are permitted (UID : ", uid));
    }
    if (!KivSystem::canPrivilegeSeparationByGID(gid)) {
        throw lr::LuzoSecurityException(
            CLAZZ, __LINE__,
            idMessage("The target group is a GID less than minimum one which are permitted (GID : ", gid));
    }
    // What was in force before the first change, so that a failing step can restore it all.
    const uid_t previousEuid = ::geteuid();
    const gid_t previousEgid = ::getegid();
    std::vector<gid_t> previousGroups;
    const int count = ::getgroups(0, nullptr);
    if (count > 0) {
        previousGroups.resize(static_cast<size_t>(count));
        const int read = ::getgroups(count, previousGroups.data());
        previousGroups.resize(read > 0 ? static_cast<size_t>(read) : 0);
    }
    const bool idsChange = !(previousEuid == uid && previousEgid == gid);
    bool idsApplied = false;
    bool maskApplied = false;
    mode_t previousMask = 0;
    try {
        if (!idsChange) {
            _LUZOLogDebug(CLAZZ, 0, __LINE__, "perform_psep no_change.");
        } else {
            idsApplied = true;  // a partial application is restored too
            context.applyToProcess();
        }
        _onSwitchStep(1);
        previousMask = ::umask(static_cast<mode_t>(umask.getUmask()));
        maskApplied = true;
        Luzo_umask_save_given(static_cast<mode_t>(umask.getUmask()));
        properties_->setUmaskApplied(umask);
        if (!umask.isStandard()) {
            Luzo_umask_set_extras(umask.hasFileUmask() ? umask.getFileUmask() : 0,
                                  umask.hasDirectoryUmask() ? umask.getDirectoryUmask() : 0);
            _LUZOLogDebug(CLAZZ, 0, __LINE__, "perform_psep extra_umask %s", umask.toString().c_str());
        }
        _onSwitchStep(2);
    } catch (...) {
        if (maskApplied) {
            ::umask(previousMask);
            Luzo_umask_save_given(previousMask);
        }
        if (idsApplied) {
            // Back to the privileged user first, so that the group changes are permitted again.
            (void)::seteuid(previousEuid);
            (void)::setegid(previousEgid);
            (void)::setgroups(previousGroups.size(), previousGroups.empty() ? nullptr : previousGroups.data());
        }
        throw;
    }
    changed_ = idsChange;
    umaskApplied_ = true;
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "perform_psep new_euid_egid_umask %u/%u[%d], %04o => %04o[%d].", uid, gid,
                  changed_ ? 1 : 0, static_cast<unsigned>(previousMask), static_cast<unsigned>(umask.getUmask()),
                  umaskApplied_ ? 1 : 0);
    savedEuid_ = previousEuid;
    savedEgid_ = previousEgid;
    savedUmask_ = static_cast<uint16_t>(previousMask);
    savedGroups_ = previousGroups;
    if (_requireUNSOCK()) {
        _createUNSOCK();
    }
}

void KivpSessionPrivilegeSeparationManager::_performEnvironmentVariableModification() {
    KivpEnvironmentVariableModifierSet* set = properties_->getEnvironmentVariableModifierSet();
    if (set == nullptr || !set->isInitialized() || !set->isFixed() || set->isResponse()) {
        return;
    }
    KivpEnvironmentVariableModifierSet* response = properties_->getEnvironmentVariableModifierSetAsResponse();
    response->init(true);
    set->resetIterator();
    while (set->hasNext()) {
        uint8_t command = 0;
        bool overwrite = false;
        std::string name;
        std::string value;
        uint16_t error = 0;
        set->next(command, overwrite, name, value, error);
        if (command < 1 || command > 3) {
            _LUZOLogInfo(CLAZZ, 0, __LINE__, "Unknown command of environment variable modifier.");
            continue;
        }
        // A client may touch only the locale and time-zone variables of the serving process.
        if (!isModifiableEnvironmentName(name)) {
            _LUZOLogDebug(CLAZZ, 0, __LINE__, "perform_env_modifier refused name=%s", name.c_str());
            response->add(command, overwrite, name, "", static_cast<uint16_t>(EPERM));
            continue;
        }
        // setenv and unsetenv may move the environment under a getenv of another thread: with
        // threads running beside this one (a serving side's sessions have them) nothing changes.
        if ((command == 1 || command == 2) && kiv_platform_thread_count() != 1) {
            _LUZOLogInfo(CLAZZ, 0, __LINE__,
                         "The environment variable %s was not changed: other threads of the process run.",
                         name.c_str());
            response->add(command, overwrite, name, "", static_cast<uint16_t>(ENOTSUP));
            continue;
        }
        if (command == 1 || command == 2) {
            const char* before = ::getenv(name.c_str());
            bool saved = false;
            for (const auto& entry : savedEnvironment_) {
                saved = saved || entry.first == name;
            }
            if (!saved) {
                savedEnvironment_.emplace_back(name, before != nullptr ? std::optional<std::string>(before)
                                                                        : std::nullopt);
            }
        }
        if (command == 1) {
            const uint16_t result = ::setenv(name.c_str(), value.c_str(), overwrite ? 1 : 0) == 0
                                        ? 0
                                        : static_cast<uint16_t>(errno);
            _LUZOLogDebug(CLAZZ, 0, __LINE__, "perform_env_modifier setenv error=%u, name=%s, value=%s", result,
                          name.c_str(), value.c_str());
            response->add(1, overwrite, name, "", result);
        } else if (command == 2) {
            const uint16_t result = ::unsetenv(name.c_str()) == 0 ? 0 : static_cast<uint16_t>(errno);
            _LUZOLogDebug(CLAZZ, 0, __LINE__, "perform_env_modifier unsetenv error=%u, name=%s", result, name.c_str());
            response->add(2, overwrite, name, "", result);
        } else {
            const char* current = ::getenv(name.c_str());
            _LUZOLogDebug(CLAZZ, 0, __LINE__, "perform_env_modifier getenv name=%s, value=%s", name.c_str(),
                          current != nullptr ? current : "");
            response->add(3, overwrite, name, current != nullptr ? current : "", 0);
        }
    }
    response->fix();
}

void KivpSessionPrivilegeSeparationManager::_revertEnvironment() {
    for (auto it = savedEnvironment_.rbegin(); it != savedEnvironment_.rend(); ++it) {
        if (it->second) {
            ::setenv(it->first.c_str(), it->second->c_str(), 1);
        } else {
            ::unsetenv(it->first.c_str());
        }
    }
    savedEnvironment_.clear();
}

bool KivpSessionPrivilegeSeparationManager::revertAccessRights() {
    if (handler_ == nullptr) {
        throw lr::LuzoIllegalStateException(CLAZZ, __LINE__);
    }
    if (_requireUNSOCK()) {
        _closeUNSOCK();
    }
    _revertEnvironment();
    if (changed_) {
        // The effective user goes back first: changing groups needs the privileged user.
        if (::seteuid(savedEuid_) != 0) {
            throw lr::LuzoSecurityException(CLAZZ, __LINE__, "Reverting the effective UID was failed.");
        }
        if (::setegid(savedEgid_) != 0) {
            throw lr::LuzoSecurityException(CLAZZ, __LINE__, "Reverting the effective GID was failed.");
        }
        if (::setgroups(savedGroups_.size(), savedGroups_.empty() ? nullptr : savedGroups_.data()) != 0) {
            throw lr::LuzoSecurityException(CLAZZ, __LINE__, "Removing supplementary group IDs was failed.");
        }
    }
    if (umaskApplied_) {
        const mode_t inForce = ::umask(static_cast<mode_t>(savedUmask_));
        Luzo_umask_save_given(static_cast<mode_t>(savedUmask_));
        _LUZOLogDebug(CLAZZ, 0, __LINE__, "revert_psep reverted_euid_egid_umask %u/%u[%d], %04o => %04o[%d].",
                      savedEuid_, savedEgid_, changed_ ? 1 : 0, static_cast<unsigned>(inForce),
                      static_cast<unsigned>(savedUmask_), 1);
    }
    return false;
}

bool KivpSessionPrivilegeSeparationManager::isPrivileged() {
    const uid_t euid = ::geteuid();
    const uid_t ruid = ::getuid();
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "is_privileged %d, %u, %u", changed_ ? 1 : 0, static_cast<unsigned>(euid),
                  static_cast<unsigned>(ruid));
    return changed_ ? euid == 0 : ruid == 0;
}

bool KivpSessionPrivilegeSeparationManager::_requireUNSOCK() const {
    if (handler_ == nullptr) {
        throw lr::LuzoIllegalStateException(CLAZZ, __LINE__);
    }
    return handler_->hasSecondaryChannelCluster();
}

bool KivpSessionPrivilegeSeparationManager::requireIPCForSecondaryChannel() const { return _requireUNSOCK(); }

void KivpSessionPrivilegeSeparationManager::createPerformProcessSeparation(int&, int, int, int, bool, bool) {
    throw lr::LuzoStdException(CLAZZ, __LINE__);
}

void KivpSessionPrivilegeSeparationManager::waitForProcessTerminated() {
    throw lr::LuzoUnsupportedOperationException(CLAZZ, __LINE__);
}

bool KivpSessionPrivilegeSeparationManager::onProcessSeparationFinished() {
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "on_proc_separation_finished close_io_handle (p)");
    _closeIOHandle();
    if (_requireUNSOCK()) {
        _createUNSOCK();
    }
    performed_ = true;
    performing_ = false;
    return false;
}

void KivpSessionPrivilegeSeparationManager::onProcessSeparationAborted() {
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "on_proc_separation_aborted close_io_handle (p)");
    _closeIOHandle();
}

ipc::KivInterProcessIOFilter* KivpSessionPrivilegeSeparationManager::acquireIpcIOFilter() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        // The filter is never opened here: it exists only with process separation.
        if (!KivSystem::isProcessSeparationInitialized() || performed_) {
            throw lr::LuzoIllegalStateException(CLAZZ, __LINE__);
        }
        if (ipcState_ == 127) {
            return nullptr;
        }
        condition_.wait_for(lock, std::chrono::milliseconds(16));
    }
}

void KivpSessionPrivilegeSeparationManager::releaseIpcIOFilter() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (ipcFilter_ == nullptr || ipcFilterInUse_ == nullptr) {
        throw lr::LuzoIllegalStateException(CLAZZ, __LINE__);
    }
    ipcFilterInUse_ = nullptr;
    condition_.notify_all();
}

void KivpSessionPrivilegeSeparationManager::closeIpcIOFilter() {
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "close_ipc_io_filter (p)");
    std::lock_guard<std::mutex> lock(mutex_);
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "close_ipc_io_filter skipped [already_closed].");
}

bool KivpSessionPrivilegeSeparationManager::isIpcIOFilterClosed() {
    std::lock_guard<std::mutex> lock(mutex_);
    return ipcFilter_ == nullptr;
}

void KivpSessionPrivilegeSeparationManager::_createUNSOCK() { throw lr::LuzoStdException(CLAZZ, __LINE__); }

void KivpSessionPrivilegeSeparationManager::_closeUNSOCK() { throw lr::LuzoStdException(CLAZZ, __LINE__); }

void KivpSessionPrivilegeSeparationManager::_setupUNSOCKPath() {
    unixSocketPath_ = "/var/tmp/.kivd.mc." + std::to_string(childProcessId_);
}

void KivpSessionPrivilegeSeparationManager::_closeIOHandle() {
    if (ioHandle_ == -1) {
        _LUZOLogDebug(CLAZZ, 0, __LINE__, "close_io_handle skipped [already_closed].");
        return;
    }
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "close_io_handle %d ...", ioHandle_);
    ::close(ioHandle_);
    ioHandle_ = -1;
}


}  // namespace _kiv::proto
