// Applying a file attributes object to a path.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>
#include <utime.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <vector>

#include "foundation/cutil/luzo_user.h"
#include "foundation/io/io_exceptions.h"
#include "foundation/io/luzo_directory_handle.h"
#include "foundation/io/luzo_file_attributes.h"
#include "foundation/log/luzo_log.h"
#include "foundation/rt/exceptions.h"
#include "foundation/rt/text.h"

namespace luzo::io {

// Applies the attributes held by the object to one file, reached through an open descriptor, an
// entry of an open directory, or its path. The public save methods record that choice in a
// SaveState and hand it to _save, which obtains the file's status and picks the steps by record
// type. A followed record goes through owner and group, then mode, then times; a link record skips
// the mode. The steps share the state, so the mode step knows whether an owner change made the
// status stale. Failures meet in _handleErrorOnSave, where modificationMode_ decides between
// raising at once, raising the first one at the end, and logging.
struct LuzoFileAttributes::SaveState {
    // The file open for the calls, -1 to reach it by path.
    int descriptor = -1;
    // Else the directory holding it and its name there, when it is reached by neither.
    const LuzoDirectoryHandle* directory = nullptr;
    // Borrowed from the arguments of saveAt, like the directory, so the state must not outlive
    // that call.
    const std::string* name = nullptr;
    // The status below may be read only while this is true. A failed look is not an error in
    // itself: a step that needs the status reports statError then, and the others go on.
    bool statDone = false;
    // Tells the mode step that the mode in status may no longer be the file's.
    bool ownerChanged = false;
    // The errno of the failed look, kept because later calls overwrite errno before a step comes
    // to report it.
    int statError = 0;
    struct stat status {};
    const char* statCall = "stat";
    // Used in modification mode 2, with 0 meaning that nothing has failed yet.
    int firstError = 0;
    std::string firstCall;
};

namespace {

// Read at each use: a serving process takes on its session user's groups.
bool isOwnGroup(gid_t gid) {
    // Asked separately because POSIX leaves it open whether getgroups lists the effective group.
    if (gid == ::getegid()) {
        return true;
    }
    // Room for the usual case without an allocation. With more than 64 groups getgroups fails
    // instead of cutting the list short, and the sized read below takes over.
    gid_t few[64];
    int read = ::getgroups(64, few);
    if (read >= 0) {
        return std::find(few, few + read, gid) != few + read;
    }
    // A size of 0 asks for the number of groups and writes nothing.
    const int count = ::getgroups(0, nullptr);
    if (count <= 0) {
        return false;
    }
    std::vector<gid_t> groups(static_cast<size_t>(count));
    read = ::getgroups(count, groups.data());
    // Should the list grow between the two calls, the second one fails and the group counts as not
    // the process's own.
    return read > 0 && std::find(groups.begin(), groups.begin() + read, gid) != groups.begin() + read;
}

// The grouping of errors matches the exception kinds in _raiseOnSave, so a change to one belongs
// in the other too.
const char* leadOf(int error) {
    if (error == EPERM || error == EROFS) {
        return "An operation permission error was occurred in in calling ";
    }
    if (error == ENOENT) {
        return "A file was not found in calling ";
    }
    if (error == EACCES) {
        return "A security error was occurred in calling ";
    }
    return "An IO error was occurred in calling ";
}

}  // namespace

void LuzoFileAttributes::save(const std::string& path) {
    bool changed = false;
    _save(path, changed, -1);
}

void LuzoFileAttributes::save(const std::string& path, bool& changed) { _save(path, changed, -1); }

// The status is copied into the state, so the caller's object has to live only as long as this
// call.
void LuzoFileAttributes::save(const std::string& path, bool& changed, const struct stat& status) {
    _save(path, changed, -1, &status);
}

void LuzoFileAttributes::save(int descriptor, const std::string& path, bool& changed) {
    // A negative descriptor means "by path" in SaveState, so without this check the save would
    // silently go through the path instead.
    if (descriptor < 0) {
        throw ::luzo::_rt::LuzoIllegalArgumentException(CLAZZ, __LINE__, "No descriptor to write attributes to.");
    }
    _save(path, changed, descriptor);
}

void LuzoFileAttributes::save(int descriptor, const std::string& path, bool& changed, const struct stat& status) {
    if (descriptor < 0) {
        throw ::luzo::_rt::LuzoIllegalArgumentException(CLAZZ, __LINE__, "No descriptor to write attributes to.");
    }
    _save(path, changed, descriptor, &status);
}

// The descriptor stays -1 and the directory decides how the file is reached. The path serves
// messages here, yet it must not be empty, as _save refuses that for each way in.
void LuzoFileAttributes::saveAt(const LuzoDirectoryHandle& directory, const std::string& name, const std::string& path,
                                bool& changed, const struct stat* status) {
    SaveState state;
    state.directory = &directory;
    state.name = &name;
    _save(path, changed, state, status);
}

void LuzoFileAttributes::_save(const std::string& path, bool& changed, int descriptor, const struct stat* known) {
    SaveState state;
    state.descriptor = descriptor;
    _save(path, changed, state, known);
}

void LuzoFileAttributes::_save(const std::string& path, bool& changed, SaveState& state, const struct stat* known) {
    // Cleared before anything can throw, so the getters never report the outcome of an earlier
    // save.
    raisedErrno_ = 0;
    ownerLeft_ = false;
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "save %s ...", path.c_str());
    if (path.empty()) {
        throw ::luzo::_rt::LuzoIllegalStateException(CLAZZ, __LINE__,
                                                      "The path length is empty where to read attributes of a file.");
    }
    switch (type_) {
        case TYPE_STAT:
        case TYPE_OTHER:
            // The result is ignored on purpose of the flow below: a record with a full mode, or
            // with both ids or both times, can be applied without a status.
            _statForSave(path, state, known, false);
            if (state.directory != nullptr && state.statDone && S_ISLNK(state.status.st_mode)) {
                // Reached by its name, a link would be followed by the calls of the followed kind.
                _handleErrorOnSave(ELOOP, state.statCall, path, state);
                // Leaves the switch rather than the method, so that in modification mode 2 the
                // ELOOP just noted is still raised below. In the logging mode the link is simply
                // left as it is.
                break;
            }
            _saveAsStatPosix(path, changed, state);
            break;
        case TYPE_LSTAT:
            _statForSave(path, state, known, true);
            _saveAsLstat(path, state);
            break;
        case TYPE_WIN:
            throw ::luzo::_rt::LuzoException(CLAZZ, __LINE__);
        default:
            // An object that was never loaded has TYPE_NONE and ends here as well.
            throw ::luzo::_rt::LuzoIllegalStateException(CLAZZ, __LINE__, "A type of file attributes is unknown.");
    }
    // Reached after the steps have run. If fchown fails with EPERM, the mode and times are still
    // tried, and then that EPERM is raised.
    if (modificationMode_ == 2 && state.firstError != 0) {
        _raiseOnSave(state.firstError, state.firstCall, __LINE__);
    }
}

bool LuzoFileAttributes::_statForSave(const std::string& path, SaveState& state, const struct stat* known, bool link) {
    // Set before the early return for a known status, because the link refusal in _save names this
    // call even when nothing was read here.
    state.statCall =
        state.descriptor >= 0 ? "fstat" : (state.directory != nullptr ? "fstatat" : (link ? "lstat" : "stat"));
    if (known != nullptr) {
        state.status = *known;
        state.statDone = true;
        return true;
    }
    if (state.directory != nullptr) {
        // The entry itself is looked at, so a link shows as a link; the ELOOP check in _save
        // depends on that.
        state.statDone =
            ::fstatat(state.directory->descriptor(), state.name->c_str(), &state.status, AT_SYMLINK_NOFOLLOW) == 0;
    } else if (state.descriptor >= 0) {
        state.statDone = ::fstat(state.descriptor, &state.status) == 0;
    } else if (link) {
        state.statDone = ::luzo::_std::tlstat(path.c_str(), &state.status) == 0;
    } else {
        state.statDone = ::luzo::_std::tstat(path.c_str(), &state.status) == 0;
    }
    // Taken straight after the look, before another call can replace errno.
    state.statError = state.statDone ? 0 : errno;
    return state.statDone;
}

void LuzoFileAttributes::_saveAsStatPosix(const std::string& path, bool& changed, SaveState& state) {
    // Owner and group first: chown clears the set-user-id and set-group-id bits the mode may carry.
    _saveAsStatPosixChown(path, state, false);
    // Runs even when the owner step failed, unless that failure was raised, and reads the
    // ownerChanged flag which that step leaves.
    _saveAsStatPosixChmod(path, changed, state);
    _saveAsStatPosixUtime(path, state, false);
}

void LuzoFileAttributes::_saveAsLstat(const std::string& path, SaveState& state) {
    // A link's own mode is never changed.
    _saveAsStatPosixChown(path, state, true);
    _saveAsStatPosixUtime(path, state, true);
}

// Finds the target mode from the first source present: the full mode, then single permission
// classes, then the wish for executability alone. The classes need the file's status, and so does
// executability when no base mode was set; without it the step reports the failed look and gives
// up.
void LuzoFileAttributes::_saveAsStatPosixChmod(const std::string& path, bool& changed, SaveState& state) {
    mode_t target = 0;
    if (hasAttribute(FLAG_MODE)) {
        target = mode_;
    } else if (flags_ & (FLAG_MODE_READ | FLAG_MODE_WRITE | FLAG_MODE_EXEC)) {
        if (!state.statDone) {
            _handleErrorOnSave(state.statError, state.statCall, path, state);
            return;
        }
        // The chosen classes are added to what the file has and nothing is taken away. With mode_
        // 0644 and the read flag alone, a file of 0600 gets 0444 | 0600 = 0644.
        target = hasAttribute(FLAG_MODE_READ) ? (mode_ & 0444) : 0;
        if (hasAttribute(FLAG_MODE_WRITE)) {
            target |= mode_ & 0222;
        }
        if (hasAttribute(FLAG_MODE_EXEC)) {
            target |= mode_ & 0111;
        }
        // The mask drops the file type bits of st_mode and keeps the set-id and sticky bits.
        target |= state.status.st_mode & 07777;
    } else if (hasAttribute(FLAG_MODE_EXECNISE)) {
        // A base mode set beforehand stands in for the file's current mode, and no status is
        // needed then.
        mode_t start = baseMode_;
        if (!hasBaseMode_) {
            if (!state.statDone) {
                _handleErrorOnSave(state.statError, state.statCall, path, state);
                return;
            }
            start = state.status.st_mode & 07777;
        }
        const bool wantExec = (mode_ & 0111) != 0;
        const bool hasExec = (start & 0111) != 0;
        if (wantExec && !hasExec) {
            // Execution is given to those who may read: shifting by two moves each read bit onto
            // its execute bit. From 0640, 0640 >> 2 masked with 0111 is 0110, so the target is
            // 0750.
            target = start | ((start >> 2) & 0111);
        } else if (!wantExec && hasExec) {
            // The execute bits go for owner, group and others together, so 0755 becomes 0644.
            target = start & ~static_cast<mode_t>(0111);
        } else {
            // One execute bit anywhere counts as executable, so a start of 0700 already satisfies
            // a wanted 0755 and the mode is left alone.
            return;
        }
    } else {
        return;
    }
    changed = true;
    // A new owner may have cleared set-id bits since the file was looked at.
    const bool same = state.statDone && !state.ownerChanged && (state.status.st_mode & 07777) == (target & 07777);
    // tryChangeMode hands the error back as its result, so errno is not consulted on this way.
    if (!same && state.directory != nullptr) {
        const int error = state.directory->tryChangeMode(*state.name, target);
        if (error != 0) {
            _handleErrorOnSave(error, "fchmodat", path, state);
            return;
        }
    } else if (!same &&
               (state.descriptor >= 0 ? ::fchmod(state.descriptor, target) : ::chmod(path.c_str(), target)) != 0) {
        _handleErrorOnSave(errno, state.descriptor >= 0 ? "fchmod" : "chmod", path, state);
        return;
    }
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "save_as_stat_posix_chmod done %08o(%d, %d%d%d, %d), %s",
                  static_cast<unsigned>(target), hasAttribute(FLAG_MODE) ? 1 : 0,
                  hasAttribute(FLAG_MODE_READ) ? 1 : 0, hasAttribute(FLAG_MODE_WRITE) ? 1 : 0,
                  hasAttribute(FLAG_MODE_EXEC) ? 1 : 0, hasAttribute(FLAG_MODE_EXECNISE) ? 1 : 0, path.c_str());
}

// A name known on this system wins over the number in the record, so an account numbered
// differently here is still matched. With no name, or an unknown one, the given uid comes back.
uint32_t LuzoFileAttributes::_saveAsStatPosixResolveUidByName(uint32_t uid) const {
    // Names in a record are not terminated.
    const std::string owner(ownerName_ ? ownerName_ : "", ownerName_ ? ownerNameLength_ : 0);
    // Returned only after a successful lookup, since the starting value 0 is root's id.
    uid_t resolved = 0;
    gid_t primary = 0;
    if (!owner.empty() && Luzo_uprof_get_uid(owner.c_str(), &resolved, &primary) == 0) {
        _LUZOLogDebug(CLAZZ, 0, __LINE__, "save_as_stat_posix_resolve_uid_by_name done (uid=%d, owner=%s).",
                      static_cast<int>(resolved), owner.c_str());
        return resolved;
    }
    _LUZOLogDebug(CLAZZ, 0, __LINE__,
                  "save_as_stat_posix_resolve_uid_by_name skipped [uid_cannot_resolved_from_owner_name] (owner=%s).",
                  owner.c_str());
    return uid;
}

// Works for the group as its counterpart does for the owner: the name first, the given number as
// the fallback.
uint32_t LuzoFileAttributes::_saveAsStatPosixResolveGidByName(uint32_t gid) const {
    const std::string group(groupName_ ? groupName_ : "", groupName_ ? groupNameLength_ : 0);
    gid_t resolved = 0;
    if (!group.empty() && Luzo_uprof_get_gid(group.c_str(), &resolved) == 0) {
        _LUZOLogDebug(CLAZZ, 0, __LINE__, "save_as_stat_posix_resolve_gid_by_name done (gid=%d, group=%s).",
                      static_cast<int>(resolved), group.c_str());
        return resolved;
    }
    _LUZOLogDebug(CLAZZ, 0, __LINE__,
                  "save_as_stat_posix_resolve_gid_by_name [gid_cannot_resolved_from_group_name] (group=%s).",
                  group.c_str());
    return gid;
}

void LuzoFileAttributes::_saveAsStatPosixChown(const std::string& path, SaveState& state, bool link) {
    const bool withUid = hasAttribute(FLAG_UID);
    const bool withGid = hasAttribute(FLAG_GID);
    if (!withUid && !withGid) {
        return;
    }
    uint32_t uid = uid_;
    uint32_t gid = gid_;
    // The chown calls below are given both ids, so the one the record lacks is filled in with the
    // file's own. Without a status it is unknown, and neither id is set.
    if (!withUid || !withGid) {
        if (!state.statDone) {
            _handleErrorOnSave(state.statError, state.statCall, path, state);
            return;
        }
        if (!withUid) {
            uid = state.status.st_uid;
        }
        if (!withGid) {
            gid = state.status.st_gid;
        }
    }
    // A name counts only alongside its id flag; a record with a name alone does not change the
    // owner.
    if (withUid && hasAttribute(FLAG_OWNER_NAME)) {
        uid = _saveAsStatPosixResolveUidByName(uid);
    }
    if (withGid && hasAttribute(FLAG_GROUP_NAME)) {
        gid = _saveAsStatPosixResolveGidByName(gid);
    }
    // Has to follow the name lookup, as it compares the final ids. Without a status nothing is
    // held back here, and an EPERM from the call itself is handled by the lambda below.
    if (ownersWithinReach_ && state.statDone && keepOutOfReachOwners(state.status, withUid, withGid, uid, gid)) {
        ownerLeft_ = true;
    }
    // Skipping the call also spares the set-id bits, and ownerChanged stays false, so the mode
    // step can still compare with the status.
    if (state.statDone && state.status.st_uid == uid && state.status.st_gid == gid) {
        _LUZOLogDebug(CLAZZ, 0, __LINE__, "save_as_stat_posix_chown kept uid=%u, gid=%u, %s", uid, gid, path.c_str());
        return;
    }
    // Take a file of 04755 with 04755 wanted: the new owner may leave it at 0755 while the status
    // still says 04755, and without this flag the chmod would be skipped. After a failed call the
    // flag costs at most one needless chmod.
    state.ownerChanged = true;
    // A refusal the run expects is its answer: the owner stays the file's, nothing fails.
    const auto refused = [&](const char* call) {
        // Copied first, because logging may change errno.
        const int error = errno;
        if (!ownersWithinReach_ || error != EPERM) {
            _handleErrorOnSave(error, call, path, state);
            return;
        }
        ownerLeft_ = true;
        // The refused call changed nothing, so the mode in the status still holds.
        state.ownerChanged = false;
        _LUZOLogDebug(CLAZZ, 0, __LINE__, "save_as_stat_posix_chown left uid=%u, gid=%u, %s", uid, gid, path.c_str());
    };
    if (state.directory != nullptr) {
        // With this flag a link's own owner is set, not that of its target.
        if (::fchownat(state.directory->descriptor(), state.name->c_str(), uid, gid, AT_SYMLINK_NOFOLLOW) != 0) {
            refused("fchownat");
            return;
        }
        _LUZOLogDebug(CLAZZ, 0, __LINE__, "save_as_stat_posix_chown done uid=%u(%d), gid=%u(%d), %s", uid,
                      withUid ? 1 : 0, gid, withGid ? 1 : 0, path.c_str());
    } else if (state.descriptor >= 0) {
        if (::fchown(state.descriptor, uid, gid) != 0) {
            refused("fchown");
            return;
        }
        _LUZOLogDebug(CLAZZ, 0, __LINE__, "save_as_stat_posix_chown done uid=%u(%d), gid=%u(%d), %s", uid,
                      withUid ? 1 : 0, gid, withGid ? 1 : 0, path.c_str());
    } else if (link) {
        if (::lchown(path.c_str(), uid, gid) != 0) {
            refused("lchown");
            return;
        }
        _LUZOLogDebug(CLAZZ, 0, __LINE__, "save_as_stat_posix_lchown done uid=%u(%d), gid=%u(%d), %s", uid,
                      withUid ? 1 : 0, gid, withGid ? 1 : 0, path.c_str());
    } else {
        if (::chown(path.c_str(), uid, gid) != 0) {
            refused("chown");
            return;
        }
        _LUZOLogDebug(CLAZZ, 0, __LINE__, "save_as_stat_posix_chown done uid=%u(%d), gid=%u(%d), %s", uid,
                      withUid ? 1 : 0, gid, withGid ? 1 : 0, path.c_str());
    }
}

// Puts the file's own ids in place of those that cannot be given. It does not ask whether the
// process is privileged, so it would hold root back too; the save calls it only under
// ownersWithinReach_.
bool LuzoFileAttributes::keepOutOfReachOwners(const struct stat& status, bool withUid, bool withGid, uint32_t& uid,
                                              uint32_t& gid) {
    bool left = false;
    // Only a privileged process gives a file another owner.
    if (withUid && uid != status.st_uid) {
        uid = status.st_uid;
        left = true;
    }
    // For a file of user 1000, a process running as 1000 may hand it to a group it belongs to; if
    // the file is another user's, the group goes back to the file's even when the process is in
    // the wanted one.
    if (withGid && gid != status.st_gid && !(status.st_uid == ::geteuid() && isOwnGroup(gid))) {
        gid = status.st_gid;
        left = true;
    }
    return left;
}

void LuzoFileAttributes::_saveAsStatPosixUtime(const std::string& path, SaveState& state, bool link) {
    const bool withMtime = hasAttribute(FLAG_MTIME);
    const bool withAtime = hasAttribute(FLAG_ATIME);
    if (!withMtime && !withAtime) {
        return;
    }
    int64_t mtime = mtime_;
    int64_t atime = atime_;
    // The calls below set both times together, so the one not in the record is taken from the
    // status, in whole seconds.
    if (!withMtime || !withAtime) {
        if (!state.statDone) {
            _handleErrorOnSave(state.statError, state.statCall, path, state);
            return;
        }
        if (!withMtime) {
            mtime = state.status.st_mtim.tv_sec;
        }
        if (!withAtime) {
            atime = state.status.st_atim.tv_sec;
        }
    }
    // The record keeps whole seconds; a file whose times are those already is not touched. A time
    // the record does not carry is the file's own: its fraction of a second is no reason to set it,
    // or a link read since (which moves its access time) would be set on every run, and each set
    // moves its change time.
    const auto kept = [](const struct timespec& now, int64_t wanted, bool given) {
        // With 100 wanted and the file at 100.5, a time given by the record is not kept and gets
        // set to 100.0, while a time filled in from the file is kept.
        return now.tv_sec == wanted && (!given || now.tv_nsec == 0);
    };
    if (state.statDone && kept(state.status.st_mtim, mtime, withMtime) &&
        kept(state.status.st_atim, atime, withAtime)) {
        _LUZOLogDebug(CLAZZ, 0, __LINE__, "save_as_stat_posix_utime kept mtime=%lld, atime=%lld, %s",
                      static_cast<long long>(mtime), static_cast<long long>(atime), path.c_str());
        return;
    }
    if (state.directory != nullptr || state.descriptor >= 0) {
        // The order is fixed by the call: access time first, modification time second.
        const struct timespec times[2] = {{static_cast<time_t>(atime), 0}, {static_cast<time_t>(mtime), 0}};
        const bool failed = state.directory != nullptr ? ::utimensat(state.directory->descriptor(), state.name->c_str(),
                                                                     times, AT_SYMLINK_NOFOLLOW) != 0
                                                       : ::futimens(state.descriptor, times) != 0;
        if (failed) {
            _handleErrorOnSave(errno, state.directory != nullptr ? "utimensat" : "futimens", path, state);
            return;
        }
        _LUZOLogDebug(CLAZZ, 0, __LINE__, "save_as_stat_posix_utime done mtime=%lld(%d), atime=%lld(%d), %s",
                      static_cast<long long>(mtime), withMtime ? 1 : 0, static_cast<long long>(atime),
                      withAtime ? 1 : 0, path.c_str());
    } else if (link) {
        // Zeroed so that the microseconds are 0 and whole seconds are written; the access time
        // again comes first.
        struct timeval times[2] {};
        times[0].tv_sec = static_cast<time_t>(atime);
        times[1].tv_sec = static_cast<time_t>(mtime);
        // Sets the times of the link itself, where utime below would follow it.
        if (::lutimes(path.c_str(), times) != 0) {
            _handleErrorOnSave(errno, "lutimes", path, state);
            return;
        }
        _LUZOLogDebug(CLAZZ, 0, __LINE__, "save_as_stat_posix_lutimes done mtime=%lld(%d), atime=%lld(%d), %s",
                      static_cast<long long>(mtime), withMtime ? 1 : 0, static_cast<long long>(atime),
                      withAtime ? 1 : 0, path.c_str());
    } else {
        struct utimbuf times {};
        times.actime = static_cast<time_t>(atime);
        times.modtime = static_cast<time_t>(mtime);
        if (::utime(path.c_str(), &times) != 0) {
            _handleErrorOnSave(errno, "utime", path, state);
            return;
        }
        _LUZOLogDebug(CLAZZ, 0, __LINE__, "save_as_stat_posix_utime done mtime=%lld(%d), atime=%lld(%d), %s",
                      static_cast<long long>(mtime), withMtime ? 1 : 0, static_cast<long long>(atime),
                      withAtime ? 1 : 0, path.c_str());
    }
}

void LuzoFileAttributes::_handleErrorOnSave(int error, const char* call, const std::string& path,
                                            SaveState& state) const {
    // The call throws, so nothing below it runs in this mode and the remaining steps of the save
    // are skipped.
    if (modificationMode_ == 1) {
        _raiseOnSave(error, call, __LINE__);
    }
    if (modificationMode_ == 2) {
        // The first failure is the one raised later. If fchown gives EPERM and futimens then
        // EACCES, the EACCES is dropped without a log line.
        if (state.firstError == 0) {
            state.firstError = error;
            state.firstCall = call;
        }
        return;
    }
    // In the other modes a failure ends here: the steps go on and the save returns normally.
    _LUZOLogInfo(CLAZZ, 0, __LINE__, "%s%s (%s).", leadOf(error), call, path.c_str());
}

void LuzoFileAttributes::_raiseOnSave(int error, const std::string& call, int32_t line) const {
    // Stored before the throw so that a caller can read it after catching. EPERM and EROFS share
    // one exception kind, and this is what tells them apart.
    raisedErrno_ = error;
    const std::string message = std::string(leadOf(error)) + call + ".";
    if (error == EPERM || error == EROFS) {
        throw ::luzo::_rt::LuzoUnpermittedOperationException(CLAZZ, line, message);
    }
    if (error == ENOENT) {
        throw LuzoFileNotFoundException(CLAZZ, line, message);
    }
    if (error == EACCES) {
        throw ::luzo::_rt::LuzoSecurityException(CLAZZ, line, message);
    }
    // Whatever has no kind of its own arrives here, such as the ELOOP for a link.
    throw LuzoIOException(CLAZZ, line, message);
}

}  // namespace luzo::io
