// The walk of one target: which files a target reaches under the link and recursion options,
// and the change of each, made through held directory descriptors so that a name swapped for a
// symbolic link after its check is never followed.

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <memory>

#include "driver/kivd_utility.h"
#include "foundation/cutil/luzo_user.h"
#include "foundation/io/io_exceptions.h"
#include "foundation/io/luzo_directory_handle.h"
#include "foundation/log/luzo_log.h"
#include "foundation/rt/exceptions.h"
#include "foundation/rt/reasons.h"
#include "operations/chattr/initiator/kivdi_chattr_manager.h"
#include "operations/chattr/initiator/kivdi_chattr_modules.h"
#include "protocol/session/records/kivd_exception.h"
#include "runtime/kiv_file.h"

namespace _kiv::driver::chattr::initiator {

namespace lr = ::luzo::_rt;
using R = ::_kiv::driver::chattr::KivdChangeAttributeReasons;
using ::_kiv::_rt::KivFile;
using ::_kiv::driver::KivdException;
using ::_kiv::driver::KivdUtility;
using ::luzo::io::LuzoDirectoryHandle;

namespace {

constexpr const char* CLAZZ = KivdiChangeAttributeModifier::CLAZZ;

// The path with every link resolved; ENOENT and the like raise as the system call failed.
std::string resolve(const std::string& path) {
    char buffer[PATH_MAX];
    if (::realpath(path.c_str(), buffer) == nullptr) {
        const int error = errno;
        if (error == ENOENT || error == ENOTDIR) {
            throw ::luzo::io::LuzoFileNotFoundException(CLAZZ, __LINE__, "The link target does not exist (" +
                                                                             KivdUtility::printable(path) + ").",
                                                        error);
        }
        if (error == EACCES) {
            throw lr::LuzoSecurityException(CLAZZ, __LINE__);
        }
        throw ::luzo::io::LuzoIOException(CLAZZ, __LINE__, "Resolving a path was failed.", error);
    }
    return buffer;
}

// A user or group name the system does not know fails the target before anything of it is
// touched, as chown refuses it before it changes a file.
void checkNames(const KivdiChangeAttributeProperties& p) {
    uid_t uid = 0;
    gid_t gid = 0;
    if (!p.isUsingOwnerUidNumber() && p.isUsingOwnerUidString() &&
        Luzo_uprof_get_uid(p.getUidString().c_str(), &uid, &gid) != 0) {
        throw lr::LuzoStdException(CLAZZ, __LINE__, "The user is not found (" + p.getUidString() + ").");
    }
    if (!p.isUsingOwnerGidNumber() && p.isUsingOwnerGidString() &&
        Luzo_uprof_get_gid(p.getGidString().c_str(), &gid) != 0) {
        throw lr::LuzoStdException(CLAZZ, __LINE__, "The group is not found (" + p.getGidString() + ").");
    }
}

// An entry's name as the client sees it: the target as it was named, then the names walked.
std::string shownChild(const std::string& shown, const std::string& name) {
    return shown.empty() || shown.back() == '/' ? shown + name : shown + "/" + name;
}

std::string childPath(const std::string& directory, const std::string& name) {
    return directory == "/" ? "/" + name : directory + "/" + name;
}

}  // namespace

KivdiChangeAttributeModifier::Walk KivdiChangeAttributeModifier::walkOf(
    const ::_kiv::driver::chattr::KivdChangeAttributeProperties& p) {
    Walk walk;
    walk.recursive = p.isRecursive();
    if (p.isIgnoreLink()) {
        walk.ignoreLink = true;
        walk.followCmdLinkDir = p.isFollowCmdLinkDir();
        walk.followAll = p.isFollowAll();
        walk.noFollow = p.isNoFollow();
    } else {
        walk.noDereference = p.isNoDereference() || (p.isRecursive() && p.isNoFollow());
        walk.followCmdLinkDir = p.isRecursive() && p.isFollowCmdLinkDir();
        walk.followAll = p.isRecursive() && p.isFollowAll();
        walk.noFollow = p.isRecursive() && p.isNoFollow();
    }
    return walk;
}

KivdiChangeAttributeModifier::Node KivdiChangeAttributeModifier::_nodeOf(const std::string& path,
                                                                         const std::string& shown) {
    std::string absolute = path;
    while (absolute.size() > 1 && absolute.back() == '/') {
        absolute.pop_back();
    }
    const size_t slash = absolute.rfind('/');
    std::string name = slash == std::string::npos ? absolute : absolute.substr(slash + 1);
    if (absolute == "/" || name == "." || name == "..") {
        // Names that are not entries of their parent: the directory itself.
        const std::string resolved = resolve(absolute);
        if (resolved == "/") {
            return {LuzoDirectoryHandle::openAbsolute("/"), ".", "/", shown};
        }
        return _nodeOf(resolved, shown);
    }
    const std::string parent = resolve(slash == 0 ? "/" : absolute.substr(0, slash));
    return {LuzoDirectoryHandle::openAbsolute(parent), name, childPath(parent, name), shown};
}

void KivdiChangeAttributeModifier::_acquire(const std::string& path) {
    KivFile file(path);
    ::_kiv::driver::KivdManager::DOC_RJT_REASON rejected = ::_kiv::driver::KivdDocumentRoot::DOC_RJT_REASON_NONE;
    if (_manager()->acquire(file, ::_kiv::driver::KivdDocumentRoot::DOC_ACC_WRITE, rejected)) {
        return;
    }
    if (rejected == ::_kiv::driver::KivdDocumentRoot::DOC_RJT_REASON_NOT_INCLUDED) {
        throw KivdException(CLAZZ, __LINE__, R::FILE_OUT_OF_DOC_ROOT);
    }
    throw lr::LuzoSecurityException(CLAZZ, __LINE__);
}

void KivdiChangeAttributeModifier::_acquireLink(const Node& node) {
    // A link changed itself is an entry of its directory: that the link leads out of the area
    // does not matter, the directory holding it does.
    const size_t slash = node.path.rfind('/');
    _acquire(slash == 0 || slash == std::string::npos ? std::string("/") : node.path.substr(0, slash));
}

void KivdiChangeAttributeModifier::_modify(KivdiChangeAttributeFile* file, const Report& report) {
    if (file == nullptr) {
        throw lr::LuzoNullPointerException(CLAZZ, __LINE__);
    }
    Walk walk;
    std::unique_ptr<Node> top;
    try {
        walk = walkOf(_manager()->getProperties());
        const std::string path = file->getPath();
        if (path.empty() || path[0] != '/') {
            throw lr::LuzoIllegalStateException(CLAZZ, __LINE__);
        }
        // "NAME/" names the directory NAME resolves to, as the system reads it: a link is
        // followed whatever the options say, and anything else than a directory is refused.
        const std::string& named = file->getSpecifier();
        const bool directoryNamed = !named.empty() && named.back() == '/';
        // The name itself, without the '/'s that end the path.
        std::string stripped = path;
        while (stripped.size() > 1 && stripped.back() == '/') stripped.pop_back();
        // A link changed itself lies where its directory does, wherever it points; any other
        // target is checked where it leads. Either check refuses a path outside alike, whether
        // it exists or not.
        struct stat status {};
        if (!directoryNamed && walk.noDereference && ::lstat(path.c_str(), &status) == 0 &&
            S_ISLNK(status.st_mode)) {
            const size_t slash = stripped.rfind('/');
            _acquire(slash == 0 ? std::string("/") : stripped.substr(0, slash));
        } else {
            _acquire(path);
        }
        checkNames(_manager()->getProperties());
        if (directoryNamed) {
            top = std::make_unique<Node>(_nodeOf(resolve(stripped), named));
            struct stat resolved {};
            top->parent->statEntry(top->name, resolved);
            if (!S_ISDIR(resolved.st_mode)) {
                throw ::luzo::io::LuzoIOException(CLAZZ, __LINE__, "Not a directory (" +
                                                                       KivdUtility::printable(named) + ").",
                                                  ENOTDIR);
            }
        } else {
            top = std::make_unique<Node>(_nodeOf(path, named));
        }
    } catch (const KivdException& e) {
        if (e.isThrownByAnotherReason()) {
            throw;
        }
        _failed(file->getSpecifier(), file->getPath(), e, report);
        return;
    } catch (const lr::LuzoException& e) {
        _failed(file->getSpecifier(), file->getPath(), e, report);
        return;
    }
    Ancestors ancestors;
    _walk(*top, true, walk, walk.followCmdLinkDir, false, ancestors, report);
}

void KivdiChangeAttributeModifier::_failed(const std::string& shown, const std::string& path,
                                           const lr::LuzoException& e, const Report& report) {
    logFailure(__LINE__, e);
    report(shown, path, reasonOf(e));
}

uint16_t KivdiChangeAttributeModifier::_change(const Node& node, const struct stat& status, bool ignoreLink,
                                               const Report& report) {
    bool changed = false;
    try {
        changed = _performModification(node, status, ignoreLink);
    } catch (const lr::LuzoException& e) {
        _failed(node.shown, node.path, e, report);
        return reasonOf(e);
    }
    if (changed) {
        report(node.shown, node.path, 0);
    }
    return 0;
}

void KivdiChangeAttributeModifier::_walk(const Node& node, bool top, const Walk& walk, bool followCmdLinkDir,
                                         bool viaLink, Ancestors& ancestors, const Report& report) {
    // A file that cannot be looked at, changed or listed gets its own result; the walk goes on
    // with the others, as chmod -R and chown -R do.
    struct stat status {};
    try {
        node.parent->statEntry(node.name, status);
    } catch (const lr::LuzoException& e) {
        _failed(node.shown, node.path, e, report);
        return;
    }
    if (S_ISLNK(status.st_mode)) {
        // The target is resolved only when a rule needs it: a dangling link is a link to a
        // non-directory, and only a change through it fails.
        const bool mayDescend = (top && walk.ignoreLink) || (!walk.noFollow && (followCmdLinkDir || walk.followAll));
        std::unique_ptr<Node> target;
        struct stat targetStatus {};
        try {
            if (mayDescend) {
                try {
                    target = std::make_unique<Node>(_nodeOf(resolve(node.path), node.shown));
                    target->parent->statEntry(target->name, targetStatus);
                } catch (const ::luzo::io::LuzoFileNotFoundException&) {
                    target.reset();
                }
            }
            if (!target && !walk.noDereference && (!walk.ignoreLink || top)) {
                target = std::make_unique<Node>(_nodeOf(resolve(node.path), node.shown));
                target->parent->statEntry(target->name, targetStatus);
            }
        } catch (const lr::LuzoException& e) {
            _failed(node.shown, node.path, e, report);
            return;
        }
        if (mayDescend && target && S_ISDIR(targetStatus.st_mode)) {
            if (walk.noDereference) {
                _change(node, status, walk.ignoreLink, report);
            }
            _walk(*target, false, walk, false, true, ancestors, report);
            return;
        }
        if (walk.noDereference) {
            _change(node, status, walk.ignoreLink, report);
        } else if (!walk.ignoreLink || top) {
            _change(*target, targetStatus, false, report);
        } else {
            _LUZOLogDebug(CLAZZ, 0, __LINE__, "modify_attr skipped [ignore_symlink] %s",
                          KivdUtility::printable(node.path).c_str());
        }
        return;
    }
    if (S_ISDIR(status.st_mode)) {
        // A directory out of the area is named once, by its own change, and not listed.
        if (!(walk.noDereference && viaLink) &&
            _change(node, status, walk.ignoreLink, report) == R::FILE_OUT_OF_DOC_ROOT) {
            return;
        }
        if (!walk.recursive) {
            return;
        }
        const auto key = std::make_pair(status.st_dev, status.st_ino);
        if (ancestors.count(key) != 0) {
            _LUZOLogDebug(CLAZZ, 0, __LINE__, "modify_attr skipped [directory_cycle] %s",
                          KivdUtility::printable(node.path).c_str());
            return;
        }
        std::shared_ptr<LuzoDirectoryHandle> directory;
        std::vector<std::string> names;
        try {
            // A directory out of the area is not listed: its names would be told in the results.
            _acquire(node.path);
            directory = node.name == "." ? node.parent : node.parent->openEntry(node.name);
            struct stat opened {};
            directory->statSelf(opened);
            if (opened.st_dev != status.st_dev || opened.st_ino != status.st_ino) {
                // Replaced between the look and the open.
                throw ::luzo::io::LuzoIOException(CLAZZ, __LINE__, "The directory was replaced during the walk (" +
                                                                       KivdUtility::printable(node.path) + ").",
                                                  ESTALE);
            }
            names = directory->listEntries();
        } catch (const lr::LuzoException& e) {
            _failed(node.shown, node.path, e, report);
            return;
        }
        ancestors.insert(key);
        for (const std::string& name : names) {
            const std::string shown = shownChild(node.shown, name);
            if (!_manager()->carriesText(shown)) {
                // Telling the client this name would end the session: the entry fails alone,
                // untouched and not walked, under its escaped name, and the others go on.
                const std::string carried = _manager()->carriedName(shown);
                _LUZOLogInfo(CLAZZ, 0, __LINE__, "The name of a file cannot be carried in the transfer encoding (%s).",
                             carried.c_str());
                report(carried, childPath(node.path, name), ::_kiv::reason::UNKNOWN_ENCODING);
                continue;
            }
            _walk({directory, name, childPath(node.path, name), shown}, false, walk, false, false, ancestors, report);
        }
        ancestors.erase(key);
        return;
    }
    _change(node, status, walk.ignoreLink, report);
}

bool KivdiChangeAttributeModifier::_performModification(const Node& node, const struct stat& status, bool ignoreLink) {
    const std::string shown = KivdUtility::printable(node.path);
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "perform_modification %s", shown.c_str());
    const bool link = S_ISLNK(status.st_mode);
    if (ignoreLink && link) {
        _LUZOLogDebug(CLAZZ, 0, __LINE__, "perform_modification skipped [ignore_symlink].");
        return false;
    }
    if (link) {
        _acquireLink(node);
    } else {
        _acquire(node.path);
    }
    const KivdiChangeAttributeProperties& p = _manager()->getProperties();
    if (!link) {
        uint16_t mode = 0;
        if (KivdUtility::calculateMode(static_cast<uint16_t>(status.st_mode), p.isUsingModeSubstitute(),
                                       p.isUsingModePlus(), p.isUsingModeMinus(), p.getModesSubstitute(),
                                       p.getModesPlus(), p.getModesMinus(), p.getModeModifiers(),
                                       S_ISDIR(status.st_mode), 0, mode)) {
            node.parent->changeMode(node.name, static_cast<mode_t>(mode & 07777));
        }
    }
    uint32_t uid = 0;
    uint32_t gid = 0;
    if (KivdUtility::resolveOwnerGroup(p.isUsingOwnerUidNumber(), p.isUsingOwnerGidNumber(),
                                       p.isUsingOwnerUidString(), p.isUsingOwnerGidString(), p.getUidNumber(),
                                       p.getGidNumber(),
                                       p.getUidString(), p.getGidString(),
                                       [&status](uint32_t& currentUid, uint32_t& currentGid) {
                                           currentUid = status.st_uid;
                                           currentGid = status.st_gid;
                                       },
                                       uid, gid)) {
        node.parent->changeOwners(node.name, uid, gid);
    }
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "perform_modification done.");
    return true;
}

}  // namespace _kiv::driver::chattr::initiator
