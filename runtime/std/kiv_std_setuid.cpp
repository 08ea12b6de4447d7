#include "runtime/std/kiv_std_setuid.h"

#include <grp.h>
#include <unistd.h>

#include <cerrno>

#include "foundation/cutil/luzo_user.h"
#include "foundation/log/luzo_log.h"

namespace {

constexpr const char* CLAZZ = "_kiv/_std/setuid_util";
constexpr int MAX_GROUPS = 1000;

// The user's groups without the primary one, in their order; -1 when the lookup fails.
int collectOtherGroups(const char* name, gid_t primary, gid_t* groups, int* count) {
    int found = MAX_GROUPS;
    if (Luzo_uprof_get_groups(name, primary, groups, &found) == -1 || found < 0 || found > MAX_GROUPS) {
        return -1;
    }
    int kept = 0;
    if (found > 0) {
        _LUZOLogDebug(CLAZZ, 0, __LINE__, "num_groups : %d", found);
        for (int i = 0; i < found; ++i) {
            _LUZOLogDebug(CLAZZ, 0, __LINE__, "supp_group : %d", static_cast<int>(groups[i]));
            if (groups[i] != primary) {
                groups[kept++] = groups[i];
            }
        }
        _LUZOLogDebug(CLAZZ, 0, __LINE__, "num_groups : %d", kept);
    }
    *count = kept;
    return 0;
}

// Group, supplementary groups, user: the order in which each step still has the right to the next.
int switchTo(uid_t uid, gid_t gid, const gid_t* others, int count) {
    if (setgid(gid) != 0) {
        return -1;
    }
    const int rc = count > 0 ? setgroups(static_cast<size_t>(count), others) : setgroups(1, &gid);
    if (rc != 0) {
        return -1;
    }
    if (setuid(uid) != 0) {
        return -1;
    }
    return 0;
}

}  // namespace

extern "C" {

int _kiv_std_setuid_to_process_from_username(const char* name) {
    if (name == nullptr) {
        errno = EINVAL;
        return -1;
    }
    uid_t uid = 0;
    gid_t gid = 0;
    if (getuid() != 0) {
        _LUZOLogDebug(CLAZZ, 0, __LINE__, "cannot switch uid/gid");
        const int rc = Luzo_uprof_get_uid(name, &uid, &gid);
        if (rc != 0) {
            return rc;
        }
        if (uid == getuid() && uid == geteuid()) {
            return 0;
        }
        errno = EPERM;
        return -1;
    }
    const int rc = Luzo_uprof_get_uid(name, &uid, &gid);
    if (rc != 0) {
        return rc;
    }
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "uid/gid : %d/%d", static_cast<int>(uid), static_cast<int>(gid));
    if (uid == 0 && geteuid() == 0) {
        _LUZOLogDebug(CLAZZ, 0, __LINE__, "no need to switch uid/gid");
        return 0;
    }
    gid_t groups[MAX_GROUPS];
    int count = 0;
    if (collectOtherGroups(name, gid, groups, &count) != 0) {
        return -1;
    }
    return switchTo(uid, gid, groups, count);
}

int _kiv_std_seteuid_to_process(void) {
    if (!(getuid() == 0 && geteuid() != 0)) {
        return 0;
    }
    const uid_t euid = geteuid();
    const gid_t egid = getegid();
    if (setegid(getgid()) != 0) {
        return -1;
    }
    if (seteuid(getuid()) != 0) {
        return -1;
    }
    // The assumed user keeps none of root's supplementary groups: only its own, when it has a name.
    gid_t groups[MAX_GROUPS];
    int count = 0;
    char name[256];
    size_t size = sizeof(name);
    if (Luzo_uprof_get_username(euid, name, &size) != 0 || collectOtherGroups(name, egid, groups, &count) != 0) {
        count = 0;
    }
    return switchTo(euid, egid, groups, count);
}

}  // extern "C"
