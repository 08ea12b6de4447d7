#include "foundation/security/luzo_user_security_context.h"

#include <grp.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <new>
#include <vector>

#include "foundation/cutil/luzo_user.h"
#include "foundation/log/luzo_log.h"
#include "foundation/rt/exceptions.h"

namespace luzo::_rt {

static_assert(sizeof(gid_t) == sizeof(uint32_t), "group ids are 32-bit");

namespace {

constexpr size_t PROFILE_BUFFER_SIZE = 2049;

std::string listText(const char* label, const gid_t* ids, int count) {
    std::string text(label);
    text += "[" + std::to_string(count) + "]=";
    for (int i = 0; i < count; ++i) {
        if (i > 0) {
            text += ", ";
        }
        text += std::to_string(ids[i]);
    }
    return text;
}

}  // namespace

LuzoUserSecurityContext* LuzoUserSecurityContext::createInstance(unsigned uid, unsigned gid) {
    return _security::posix::LuzoPosixUserSecurityContext::createInstance(uid, gid);
}

LuzoUserSecurityContext* LuzoUserSecurityContext::createInstance(unsigned uid, unsigned gid, int numberOfGroups,
                                                                 unsigned* groups, bool lookUpGroups,
                                                                 const std::string& userName) {
    return _security::posix::LuzoPosixUserSecurityContext::createInstance(uid, gid, numberOfGroups, groups,
                                                                          lookUpGroups, userName);
}

LuzoUserSecurityContext* LuzoUserSecurityContext::createInstance() { return nullptr; }

void LuzoUserSecurityContext::dumpInformation() { _security::posix::LuzoPosixUserSecurityContext::dumpInformation(); }

namespace _security::posix {

LuzoPosixUserSecurityContext* LuzoPosixUserSecurityContext::createInstance(unsigned uid, unsigned gid) {
    try {
        return new LuzoPosixUserSecurityContext(uid, gid);
    } catch (const std::bad_alloc& e) {
        throw LuzoStdException(CLAZZ, __LINE__, e);
    }
}

LuzoPosixUserSecurityContext* LuzoPosixUserSecurityContext::createInstance(unsigned uid, unsigned gid,
                                                                           int numberOfGroups, unsigned* groups,
                                                                           bool lookUpGroups,
                                                                           const std::string& userName) {
    try {
        return new LuzoPosixUserSecurityContext(uid, gid, numberOfGroups, groups, lookUpGroups, userName);
    } catch (const std::bad_alloc& e) {
        throw LuzoStdException(CLAZZ, __LINE__, e);
    }
}

LuzoPosixUserSecurityContext::LuzoPosixUserSecurityContext(unsigned uid, unsigned gid) : uid_(uid), gid_(gid) {
    _detectHomeDirectory();
}

LuzoPosixUserSecurityContext::LuzoPosixUserSecurityContext(unsigned uid, unsigned gid, int numberOfGroups,
                                                           const unsigned* groups, bool lookUpGroups,
                                                           const std::string& userName)
    : uid_(uid), gid_(gid), lookUpGroups_(lookUpGroups), userName_(userName) {
    if (numberOfGroups > 0 && numberOfGroups <= MAX_GROUPS && groups != nullptr) {
        numberOfGroups_ = numberOfGroups;
        for (int i = 0; i < numberOfGroups; ++i) {
            groups_[i] = static_cast<gid_t>(groups[i]);
        }
    }
    _detectHomeDirectory();
}

void LuzoPosixUserSecurityContext::_detectHomeDirectory() {
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "detect_home_dir uid=%u ...", uid_);
    char buffer[PROFILE_BUFFER_SIZE];
    std::memset(buffer, 0, sizeof(buffer));
    size_t size = sizeof(buffer);
    if (Luzo_uprof_get_home_dir_by_uid(static_cast<uid_t>(uid_), buffer, &size) != 0) {
        _LUZOLogDebug(CLAZZ, 0, __LINE__, "detect_home_dir aborted [get_home_dir_by_uid_err].");
        homeDirectory_.clear();
        return;
    }
    homeDirectory_.assign(buffer, strnlen(buffer, sizeof(buffer)));
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "detect_home_dir done (%s).", homeDirectory_.c_str());
}

LuzoUserSecurityContext* LuzoPosixUserSecurityContext::createClone() const {
    try {
        return new LuzoPosixUserSecurityContext(*this);
    } catch (const std::bad_alloc& e) {
        throw LuzoStdException(CLAZZ, __LINE__, e);
    }
}

void LuzoPosixUserSecurityContext::applyToProcess() const {
    if (::setegid(static_cast<gid_t>(gid_)) != 0) {
        throw LuzoSecurityException(CLAZZ, __LINE__, "Not available to change effective GID.");
    }
    if (::setgroups(0, nullptr) != 0) {
        throw LuzoSecurityException(CLAZZ, __LINE__, "Removing supplementary group IDs was failed.");
    }
    if (lookUpGroups_) {
        _applySupplementaryGroupsLookedUp();
    } else if (numberOfGroups_ > 0) {
        _applySupplementaryGroupsSpecified();
    }
    if (::seteuid(static_cast<uid_t>(uid_)) != 0) {
        throw LuzoSecurityException(CLAZZ, __LINE__, "Not available to change effective UID.");
    }
}

void LuzoPosixUserSecurityContext::_applySupplementaryGroupsLookedUp() const {
    if (userName_.empty()) {
        _LUZOLogDebug(CLAZZ, 0, __LINE__, "apply_to_proc_supp_groups_looking_up skipped [username_empty].");
        return;
    }
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "apply_to_proc_supp_groups_looking_up supp_gruops from %s and gid=%d ...",
                  userName_.c_str(), static_cast<int>(gid_));
    std::vector<gid_t> list;
    try {
        list.assign(MAX_GROUPS, static_cast<gid_t>(gid_));
    } catch (const std::bad_alloc& e) {
        throw LuzoStdException(CLAZZ, __LINE__, e);
    }
    int count = MAX_GROUPS;
    if (Luzo_uprof_get_groups(userName_.c_str(), static_cast<gid_t>(gid_), list.data(), &count) == -1) {
        throw LuzoStdException(CLAZZ, __LINE__, static_cast<int32_t>(errno));
    }
    if (count > MAX_GROUPS) {
        count = MAX_GROUPS;
    }
    if (count <= 0) {
        return;
    }
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "%s", listText("dbgroups", list.data(), count).c_str());
    int kept = 0;
    for (int i = 0; i < count; ++i) {
        if (list[i] != static_cast<gid_t>(gid_)) {
            list[kept++] = list[i];
        }
    }
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "%s", listText("dbgroups(egid_removed)", list.data(), kept).c_str());
    if (::setgroups(static_cast<size_t>(kept), list.data()) != 0) {
        const int error = errno;
        _LUZOLogUnexpected(CLAZZ, 0, __LINE__, "Internal error.");
        throw LuzoStdException(CLAZZ, __LINE__, static_cast<int32_t>(error));
    }
    dumpInformation();
}

void LuzoPosixUserSecurityContext::_applySupplementaryGroupsSpecified() const {
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "apply_to_proc_supp_groups_specified ...");
    if (::setgroups(static_cast<size_t>(numberOfGroups_), groups_) != 0) {
        const int error = errno;
        _LUZOLogUnexpected(CLAZZ, 0, __LINE__, "Internal error.");
        throw LuzoStdException(CLAZZ, __LINE__, static_cast<int32_t>(error));
    }
    dumpInformation();
}

void LuzoPosixUserSecurityContext::dumpInformation() {
    gid_t list[MAX_GROUPS];
    const int count = ::getgroups(MAX_GROUPS, list);
    if (count < 0) {
        return;
    }
    std::string text = "getgroups egid=" + std::to_string(::getegid()) + ", " + listText("groups", list, count);
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "%s", text.c_str());
}

}  // namespace _security::posix
}  // namespace luzo::_rt
