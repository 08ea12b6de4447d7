/*
 * Carries out the driver's changes to files on disk, from received attribute bytes, mode
 * arithmetic or owner names. A received record goes through _modifyFileAttributes: it is unpacked,
 * its owner, group and mode are edited by the maps and modifiers, and it is compared with the
 * known status. If something is left to write, it goes out whole or as a selection, through a
 * descriptor, a saver or the path. Edits change a record's fields only, so loadFromFields must
 * pack them into bytes again before a whole write. modifyMode and modifyOwnerGroup work apart from
 * that path: each fills in what the caller left out from the file's current attributes and then
 * writes once.
 */
#include <sys/stat.h>

#include <cstring>
#include <memory>
#include <optional>

#include "driver/kivd_utility.h"
#include "foundation/cutil/luzo_umask.h"
#include "foundation/cutil/luzo_user.h"
#include "foundation/io/io_exceptions.h"
#include "foundation/log/luzo_log.h"
#include "foundation/rt/exceptions.h"
#include "foundation/rt/shown_text.h"
#include "protocol/session/records/kivd_exception.h"
#include "runtime/kiv_text.h"

// The driver utility's file operations: directories, the home and working directory, and applying
// received attributes, modes and owners. The name patterns and the tree test are in kivd_utility.cpp.

namespace _kiv::driver {

namespace lio = ::luzo::io;
namespace lr = ::luzo::_rt;
using ::_kiv::_rt::KivFile;

// A missing file gives false, the same answer as a directory with entries, so false alone does not
// prove that something is inside. The walk uses the iterator kept in file itself, so a walk the
// caller has under way on the same object is lost.
bool KivdUtility::isDirectoryEmpty(KivFile& file) {
    if (!file.exists(false)) {
        return false;
    }
    file.resetDirectoryIterator();
    while (file.hasNext()) {
        std::unique_ptr<KivFile> entry(file.createNext());
        if (!entry) {
            break;
        }
        // The "." and ".." entries do not count as content. The first other name settles the
        // answer, and the iterator is then aborted because the walk stops before its end.
        const std::string name = entry->getName();
        if (::_kiv::_rt::tcscasecmp(name.c_str(), ".") != 0 && ::_kiv::_rt::tcscasecmp(name.c_str(), "..") != 0) {
            file.abortDirectoryIterator();
            return false;
        }
    }
    return true;
}

// The caller owns the returned object. The tilde is replaced before the path is tested, so "~/a"
// with home "/home/u" becomes "/home/u/a" and is returned without a look at workDirectory. Only a
// path that is still relative needs the working directory, and an empty one then raises
// KivdException.
KivFile* KivdUtility::createFileWithHomeAndWorkDir(const std::string& path, const std::string& homeDirectory,
                                                  const std::string& workDirectory) {
    std::unique_ptr<KivFile> file(KivFile::createInstance(replaceTildeAsHomeDirectory(path, homeDirectory)));
    if (!file->isRelative()) {
        return file.release();
    }
    if (workDirectory.empty()) {
        throw KivdException(CLAZZ, __LINE__, true);
    }
    return KivFile::createInstance(workDirectory, file->getPath());
}

namespace {

// Applies record on the descriptor when there is one, else through the saver when given, else by
// path; status, when given, is what the caller has just read of it. Every step is tried; the first
// one refused is raised at the end, so the caller can say what was not applied.
void _apply(lio::LuzoFileAttributes& record, int descriptor, const std::string& path, bool& changed,
            const struct stat* status, const KivdUtility::AttributeSaver* saver, bool ownersWithinReach) {
    // Both settings live on the record, so they are made before any of the saves below, and a
    // saver receives them together with the record.
    record.setModificationMode(2);
    record.setOwnersWithinReach(ownersWithinReach);
    try {
        // A descriptor wins over a saver, and a saver over the path. The status is handed on only
        // when the caller has one; the saver gets the pointer as it is and must accept null.
        if (descriptor < 0 && saver != nullptr) {
            (*saver)(record, changed, status);
        } else if (descriptor >= 0 && status != nullptr) {
            record.save(descriptor, path, changed, *status);
        } else if (descriptor >= 0) {
            record.save(descriptor, path, changed);
        } else if (status != nullptr) {
            record.save(path, changed, *status);
        } else {
            record.save(path, changed);
        }
    } catch (const lr::LuzoException& e) {
        // The error number is read from the record, not from errno, which later calls may have
        // overwritten. Zero means that no system cause was recorded, so the exception goes on
        // unchanged.
        const int error = record.getRaisedErrno();
        if (error == 0) {
            throw;
        }
        // The refusal goes on with the system's cause, which its kind alone does not tell.
        throw lio::LuzoIOException(KivdUtility::CLAZZ, __LINE__, e.getMessage(), error);
    }
}

// Own copies of a record's two names; an empty string stands for a name the record does not have.
struct RecordNames {
    std::string owner;
    std::string group;
};

// The names are copied out first: reloading the record frees the bytes they point to.
RecordNames namesOf(const lio::LuzoFileAttributes& record) {
    RecordNames names;
    // The pointer is tested first because assign may not be given null. The length comes from the
    // record, so the copy does not depend on a terminating zero.
    if (record.getOwnerNamePtr() != nullptr) {
        names.owner.assign(record.getOwnerNamePtr(), record.getOwnerNameLength());
    }
    if (record.getGroupNamePtr() != nullptr) {
        names.group.assign(record.getGroupNamePtr(), record.getGroupNameLength());
    }
    return names;
}

// Packs `into` anew from the fields of `from` under the given flags and mode. The record's edits
// change its fields only, so a record that is written whole must be packed again first.
void loadFromFields(lio::LuzoFileAttributes& into, const lio::LuzoFileAttributes& from, uint32_t flags,
                    uint16_t mode) {
    // Everything is read out of `from` before `into` is loaded. The strings in names must live
    // until loadAttributes returns, since it is given pointers into them.
    const RecordNames names = namesOf(from);
    struct timespec atime {};
    struct timespec mtime {};
    struct timespec ctime {};
    from.getATime(&atime);
    from.getMTime(&mtime);
    from.getCTime(&ctime);
    const uint32_t uid = from.getUID();
    const uint32_t gid = from.getGID();
    const uint64_t reserved = from.getReservedTime();
    const uint32_t win = from.getWinAttributes();
    // The kind of record is carried over, so one describing a link itself is not rebuilt as one
    // for the file the link leads to.
    const bool link = from.getType() == lio::LuzoFileAttributes::TYPE_LSTAT;
    // A name flag without a name would announce bytes that are passed below as null with length 0,
    // so the flag is dropped. The uid and gid flags stay, and the number is still applied.
    if ((flags & lio::LuzoFileAttributes::FLAG_OWNER_NAME) != 0 && names.owner.empty()) {
        flags &= ~lio::LuzoFileAttributes::FLAG_OWNER_NAME;
    }
    if ((flags & lio::LuzoFileAttributes::FLAG_GROUP_NAME) != 0 && names.group.empty()) {
        flags &= ~lio::LuzoFileAttributes::FLAG_GROUP_NAME;
    }
    into.loadAttributes(flags, mode, uid, gid, &atime, &mtime, &ctime, reserved, win, link,
                        names.owner.empty() ? nullptr : names.owner.data(),
                        static_cast<uint16_t>(names.owner.size()),
                        names.group.empty() ? nullptr : names.group.data(),
                        static_cast<uint16_t>(names.group.size()));
}

// What a rebuilt record can carry: its size and device number have no place in the values.
constexpr uint32_t REBUILT_FLAGS = ~(lio::LuzoFileAttributes::FLAG_SIZE | lio::LuzoFileAttributes::FLAG_DEVICE);

// The attributes of record the switches select, with the names that go with an owner or group.
uint32_t selectedFlags(const lio::LuzoFileAttributes& record, bool mode, bool exe, bool ownerGroup, bool owner,
                       bool group, bool times, bool mtime, bool atime, bool ctime, bool winAttributes) {
    using A = lio::LuzoFileAttributes;
    // A switch adds a flag only when the record has that attribute, so asking for times the record
    // lacks selects nothing. Overlapping switches do no harm: ownerGroup and owner both set the
    // same uid bit.
    uint32_t selection = 0;
    auto select = [&](bool wanted, uint32_t flag) {
        if (wanted && record.hasAttribute(flag)) {
            selection |= flag;
        }
    };
    select(mode, A::FLAG_MODE);
    // This flag is added without asking the record, because it is an instruction on how to make
    // the mode and not a value that was received.
    if (exe) {
        selection |= A::FLAG_MODE_EXECNISE;
    }
    select(ownerGroup, A::FLAG_UID);
    select(ownerGroup, A::FLAG_GID);
    select(owner, A::FLAG_UID);
    select(group, A::FLAG_GID);
    select(times, A::FLAG_ATIME);
    select(times, A::FLAG_MTIME);
    select(times, A::FLAG_CTIME);
    select(mtime, A::FLAG_MTIME);
    select(atime, A::FLAG_ATIME);
    select(ctime, A::FLAG_CTIME);
    select(winAttributes, A::FLAG_WIN_ATTRIBUTES);
    // The names come last because they depend on what was selected above. With only the owner
    // switch on, a record holding uid, gid and both names yields the uid and the owner name, and
    // nothing of the group.
    if ((selection & A::FLAG_UID) != 0) {
        select(true, A::FLAG_OWNER_NAME);
    }
    if ((selection & A::FLAG_GID) != 0) {
        select(true, A::FLAG_GROUP_NAME);
    }
    return selection;
}

// Whether saving record's values under flags would call nothing on a file of this status: the
// tests the save makes before each call. False for what the status alone cannot settle: a mode
// made from the file's own, an owner or group to look up by name, a record of the followed kind
// on a link.
bool keptAsIs(const lio::LuzoFileAttributes& record, uint32_t flags, const struct stat& status,
              bool ownersWithinReach) {
    using A = lio::LuzoFileAttributes;
    // With any of these flags the resulting mode depends on the file's present mode, so comparing
    // it with the record's mode would prove nothing.
    constexpr uint32_t PARTIAL_MODES = A::FLAG_MODE_READ | A::FLAG_MODE_WRITE | A::FLAG_MODE_EXEC |
                                       A::FLAG_MODE_EXECNISE;
    const bool withUid = (flags & A::FLAG_UID) != 0;
    const bool withGid = (flags & A::FLAG_GID) != 0;
    // An owner out of reach stays the file's whatever its name gives.
    if ((flags & PARTIAL_MODES) != 0 || (withUid && !ownersWithinReach && (flags & A::FLAG_OWNER_NAME) != 0) ||
        (withGid && (flags & A::FLAG_GROUP_NAME) != 0)) {
        return false;
    }
    const bool link = record.getType() == A::TYPE_LSTAT;
    // A status of a link says nothing about the file it leads to, which is what a record of the
    // followed kind would change.
    if (!link && S_ISLNK(status.st_mode)) {
        return false;
    }
    uint32_t uid = record.getUID();
    uint32_t gid = record.getGID();
    // The ids are local copies, so the adjustment for owners out of reach changes what is compared
    // here and leaves the record alone.
    if (ownersWithinReach) {
        lio::LuzoFileAttributes::keepOutOfReachOwners(status, withUid, withGid, uid, gid);
    }
    if ((withUid && status.st_uid != uid) || (withGid && status.st_gid != gid)) {
        return false;
    }
    // A link's own mode is never written.
    if (!link && (flags & A::FLAG_MODE) != 0 && ((status.st_mode ^ record.getMode()) & 07777) != 0) {
        return false;
    }
    // The record's times are whole seconds: a fraction on the file is written away.
    struct timespec wanted {};
    // The seconds come from the return value; wanted only receives the full time. A file at 100.5
    // s against a record of 100 s has equal seconds but a fraction left, so it counts as
    // different.
    if ((flags & A::FLAG_MTIME) != 0 &&
        (status.st_mtim.tv_sec != record.getMTime(&wanted) || status.st_mtim.tv_nsec != 0)) {
        return false;
    }
    if ((flags & A::FLAG_ATIME) != 0 &&
        (status.st_atim.tv_sec != record.getATime(&wanted) || status.st_atim.tv_nsec != 0)) {
        return false;
    }
    return true;
}

}  // namespace

// The extra mask for directories or for other files is added to the general one, never put in its
// place. A umask of 022 with an extra mask of 007 gives 027.
uint16_t KivdUtility::_getUmask(bool directory) {
    uint16_t umask = static_cast<uint16_t>(Luzo_umask_get());
    if (directory) {
        if (Luzo_umask_has_extra_dumask()) {
            umask = static_cast<uint16_t>(umask | Luzo_umask_get_extra_dumask());
        }
    } else if (Luzo_umask_has_extra_fumask()) {
        umask = static_cast<uint16_t>(umask | Luzo_umask_get_extra_fumask());
    }
    return umask;
}

// The mapping switch is passed on inverted. The result tells the caller whether the record was
// edited and so has to be packed again.
bool KivdUtility::_makeOwnerMapping(const ::_kiv::util::KivuUnixOwnerMapList& maps, lio::LuzoFileAttributes& record,
                                    bool mapping) {
    return maps.makeMapping(record, !mapping);
}

// Works as the owner mapping does, with the same inverted switch.
bool KivdUtility::_makeGroupMapping(const ::_kiv::util::KivuUnixGroupMapList& maps, lio::LuzoFileAttributes& record,
                                    bool mapping) {
    return maps.makeMapping(record, !mapping);
}

uint16_t KivdUtility::_applyModeModifier(uint16_t mode, const ::_kiv::util::KivuUnixModeModifier& modifier,
                                         bool directory, uint16_t umask, uint16_t fixedUmask) {
    return modifier.apply(mode, directory, umask, fixedUmask);
}

uint16_t KivdUtility::_makeModeModification(const ::_kiv::util::KivuUnixModeModifierList& modifiers, uint16_t mode,
                                            bool directory, uint16_t umask, uint16_t fixedUmask) {
    // A copy to walk: the caller's list may be walked by other module threads at the same time.
    ::_kiv::util::KivuUnixModeModifierList walk(modifiers);
    // Each modifier works on the mode the one before it produced, so the order of the list
    // matters. An empty list returns the mode unchanged.
    walk.resetIterator();
    while (walk.hasNext()) {
        mode = _applyModeModifier(mode, *walk.getNext(), directory, umask, fixedUmask);
    }
    return mode;
}

void KivdUtility::_makeModeModification(const ::_kiv::util::KivuUnixModeModifierList& modifiers,
                                        lio::LuzoFileAttributes& record, bool directory, uint16_t umask,
                                        uint16_t fixedUmask) {
    const uint16_t mode = _makeModeModification(modifiers, record.getMode(), directory, umask, fixedUmask);
    // Every other attribute the record carries stays selected.
    lio::LuzoFileAttributes modified;
    // The fields are packed into a separate record and its bytes are then loaded back, so that the
    // record's fields and its packed form agree again. Owner and group edits made earlier are
    // fields too and are packed along with the new mode.
    loadFromFields(modified, record, record.getFlags() & REBUILT_FLAGS, mode);
    record.load(modified.getType(), modified.getBufferPtr(), modified.getLength());
}

void KivdUtility::modifyFileAttributes(const KivFile& file, uint8_t type, const void* buffer, unsigned long length,
                                       bool all, bool mode, bool ownerGroup, bool times, bool winAttributes, bool exe,
                                       bool exeBaseGiven, uint16_t exeBaseMode, bool owner, bool group, bool mtime,
                                       bool atime, bool ctime, const ::_kiv::util::KivuUnixOwnerMapList& ownerMaps,
                                       const ::_kiv::util::KivuUnixGroupMapList& groupMaps, bool mapping,
                                       const ::_kiv::util::KivuUnixModeModifierList& modifiers, bool directory,
                                       bool& modeWritten, int descriptor,
                                       const struct stat* knownStatus, bool* untouched) {
    // This form has a file object already, so the path serves the kept-as-is test. It offers no
    // record already read and no saver, and does not limit owners to those within reach.
    _modifyFileAttributes(&file, file.getPath(), type, buffer, length, all, mode, ownerGroup, times, winAttributes, exe,
                          exeBaseGiven, exeBaseMode, owner, group, mtime, atime, ctime, ownerMaps, groupMaps, mapping,
                          modifiers, directory, modeWritten, descriptor, knownStatus, untouched, nullptr, nullptr,
                          false);
}

void KivdUtility::modifyFileAttributes(const std::string& path, uint8_t type, const void* buffer, unsigned long length,
                                       bool all, bool mode, bool ownerGroup, bool times, bool winAttributes, bool exe,
                                       bool exeBaseGiven, uint16_t exeBaseMode, bool owner, bool group, bool mtime,
                                       bool atime, bool ctime, const ::_kiv::util::KivuUnixOwnerMapList& ownerMaps,
                                       const ::_kiv::util::KivuUnixGroupMapList& groupMaps, bool mapping,
                                       const ::_kiv::util::KivuUnixModeModifierList& modifiers, bool directory,
                                       bool& modeWritten, int descriptor, const struct stat* knownStatus,
                                       bool* untouched, const lio::LuzoFileAttributes* read,
                                       const AttributeSaver* saver, bool ownersWithinReach) {
    // The null file tells the worker to make a file object from path only when it comes to need
    // one.
    _modifyFileAttributes(nullptr, path, type, buffer, length, all, mode, ownerGroup, times, winAttributes, exe,
                          exeBaseGiven, exeBaseMode, owner, group, mtime, atime, ctime, ownerMaps, groupMaps, mapping,
                          modifiers, directory, modeWritten, descriptor, knownStatus, untouched, read, saver,
                          ownersWithinReach);
}

void KivdUtility::_modifyFileAttributes(
    const KivFile* file, const std::string& path, uint8_t type, const void* buffer, unsigned long length, bool all,
    bool mode, bool ownerGroup, bool times, bool winAttributes, bool exe, bool exeBaseGiven, uint16_t exeBaseMode,
    bool owner, bool group, bool mtime, bool atime, bool ctime, const ::_kiv::util::KivuUnixOwnerMapList& ownerMaps,
    const ::_kiv::util::KivuUnixGroupMapList& groupMaps, bool mapping,
    const ::_kiv::util::KivuUnixModeModifierList& modifiers, bool directory, bool& modeWritten, int descriptor,
    const struct stat* knownStatus, bool* untouched, const lio::LuzoFileAttributes* read, const AttributeSaver* saver,
    bool ownersWithinReach) {
    // A file left as it is needs no file object.
    std::optional<KivFile> made;
    // The first call builds the object in made and points file at it; later calls return the same
    // one. As file may point into made, made has to outlive each use of target.
    auto target = [&]() -> const KivFile& {
        if (file == nullptr) {
            file = &made.emplace(path);
        }
        return *file;
    };
    using A = lio::LuzoFileAttributes;
    if (untouched != nullptr) {
        *untouched = false;
    }
    // True whenever one of the edits further down may run. It then forces read to null, which
    // guarantees that own holds a record where the maps and modifiers dereference it.
    const bool edits = (((ownerGroup || owner) && !ownerMaps.empty()) || ((ownerGroup || group) && !groupMaps.empty()) ||
                        (mode && !modifiers.empty()));
    // Reached through a saver, the file is written through what the caller opened, never by path.
    if (descriptor >= 0) {
        saver = nullptr;
    }
    // A record given already read serves as it is unless it is edited or applied whole through a
    // descriptor or a saver: those take a copy of their own, read from the bytes.
    if (read != nullptr && (edits || (all && (descriptor >= 0 || saver != nullptr)))) {
        read = nullptr;
    }
    std::optional<A> own;
    if (read == nullptr) {
        own.emplace(type, buffer, length);
    }
    // When own is in use, record refers to that same object, so edits made through own are seen by
    // the reads of record below.
    const A& record = read != nullptr ? *read : *own;
    // The descriptions are built only for a log that takes debug lines: each is written per file.
    const bool debugging = LUZOLogGetLevel() <= LUZO_LOG_LEVEL_DEBUG;
    if (debugging) {
        _LUZOLogDebug(CLAZZ, 0, __LINE__, "mod_fattr orig %s", record.getDescription().c_str());
    }
    _LUZOLogDebug(CLAZZ, 0, __LINE__,
                  "mod_fattr opts all=%d, mode=%d, og=%d, ts=%d, wa=%d, exe=%d(%d/%o), o=%d, g=%d, mt=%d, at=%d, "
                  "ct=%d, umap=%d, gmap=%d, mods=%d",
                  all, mode, ownerGroup, times, winAttributes, exe, exeBaseGiven, exeBaseMode, owner, group, mtime,
                  atime, ctime, !ownerMaps.empty(), !groupMaps.empty(), !modifiers.empty());
    bool changed = false;
    // The maps run before the modifiers and before the selection, so both work on the mapped owner
    // and group.
    if ((ownerGroup || owner) && !ownerMaps.empty()) {
        changed = _makeOwnerMapping(ownerMaps, *own, mapping) || changed;
    }
    if ((ownerGroup || group) && !groupMaps.empty()) {
        changed = _makeGroupMapping(groupMaps, *own, mapping) || changed;
    }
    // A record without a mode has nothing to modify. The modifier step packs the whole record
    // itself, mapped owners included, so the branch below is needed only when the maps alone made
    // a change.
    if (mode && !modifiers.empty() && record.hasAttribute(A::FLAG_MODE)) {
        _makeModeModification(modifiers, *own, directory, _getUmask(directory), 0);
        changed = true;
    } else if (changed) {
        // The maps edit the record's fields; packed again so that it can be written whole.
        A mapped;
        loadFromFields(mapped, *own, own->getFlags() & REBUILT_FLAGS, own->getMode());
        own->load(mapped.getType(), mapped.getBufferPtr(), mapped.getLength());
    }
    if (debugging) {
        _LUZOLogDebug(CLAZZ, 0, __LINE__, "mod_fattr ugm_applied %s", record.getDescription().c_str());
    }
    // Taken after the edits, from what the record holds now. A whole write does not use it, hence
    // the 0.
    const uint32_t selection =
        all ? 0 : selectedFlags(record, mode, exe, ownerGroup, owner, group, times, mtime, atime, ctime, winAttributes);
    // A file that already has every value the record would give is left before the record is
    // packed again: in a synchronised tree that is nearly every entry.
    if (knownStatus != nullptr && !changed && !exe && !path.empty() &&
        keptAsIs(record, all ? record.getFlags() : selection, *knownStatus, ownersWithinReach)) {
        _LUZOLogDebug(CLAZZ, 0, __LINE__, "mod_fattr kept");
        // Reported as it would be after a write: the mode is settled, although nothing was called.
        // This is the only place where untouched becomes true.
        modeWritten = all || mode;
        if (untouched != nullptr) {
            *untouched = true;
        }
        return;
    }

    if (all) {
        _LUZOLogDebug(CLAZZ, 0, __LINE__, "mod_fattr modify");
        modeWritten = true;
        if (descriptor >= 0 || saver != nullptr) {
            // The save's own answer is dropped here, since modeWritten is already true for a whole
            // write.
            bool written = false;
            _apply(*own, descriptor, saver != nullptr ? path : target().getNormalizedPath(), written, knownStatus,
                   saver, ownersWithinReach);
            return;
        }
        // Without edits the received bytes are written exactly as they came, including the size
        // and device number that a rebuilt record would lose.
        if (!changed) {
            target().writeAttributes(type, const_cast<void*>(buffer), length);
            return;
        }
        // writeAttributes takes a pointer to bytes it could change, so it gets a copy and not the
        // record's own buffer.
        std::unique_ptr<uint8_t[]> bytes(new uint8_t[record.getLength()]);
        std::memcpy(bytes.get(), record.getBufferPtr(), record.getLength());
        target().writeAttributes(record.getType(), bytes.get(), record.getLength());
        return;
    }

    // The mode switch is the answer for a plain selection. With exe the save itself has the last
    // word, because modeWritten is then passed to it as the changed flag.
    modeWritten = mode;
    A selected;
    // Only the selected flags are packed, so attributes the caller did not ask for are not part of
    // what is saved.
    loadFromFields(selected, record, selection, record.getMode());
    if (exe && exeBaseGiven) {
        selected.setExecniseBaseMode(exeBaseMode);
    }
    if (debugging) {
        _LUZOLogDebug(CLAZZ, 0, __LINE__, "mod_fattr created&modify %s", selected.getDescription().c_str());
    }
    // With a saver the path goes on as given, and no file object is made just to obtain a name.
    const std::string named = saver != nullptr ? path : target().getNormalizedPath();
    if (exe) {
        _apply(selected, descriptor, named, modeWritten, knownStatus, saver, ownersWithinReach);
    } else {
        bool written = false;
        _apply(selected, descriptor, named, written, knownStatus, saver, ownersWithinReach);
    }
}

bool KivdUtility::calculateMode(uint16_t base, bool subst, bool plus, bool minus, uint32_t substMode, uint32_t plusBits,
                                uint32_t minusBits, const ::_kiv::util::KivuUnixModeModifierList& modifiers,
                                bool directory, uint16_t modifierUmask, uint16_t& result) {
    // One kind of change is applied, in this order of precedence: modifiers, then substitution,
    // then plus and minus. With none of them the function returns false and leaves result as it
    // was.
    if (!modifiers.empty()) {
        _LUZOLogDebug(CLAZZ, 0, __LINE__, "mod_mode modifiers_orig %04o", base);
        result = _makeModeModification(modifiers, base, directory, _getUmask(directory), modifierUmask);
        _LUZOLogDebug(CLAZZ, 0, __LINE__, "mod_mode modifiers_modify %04o", result);
    } else if (subst) {
        _LUZOLogDebug(CLAZZ, 0, __LINE__, "mod_mode subst_input %o", substMode);
        _LUZOLogDebug(CLAZZ, 0, __LINE__, "mod_mode subst_orig %o", base);
        // Only the low twelve bits are replaced and the file type bits stay: base 0100644 with
        // substMode 0755 gives 0100755.
        result = static_cast<uint16_t>((base & ~07777) | (substMode & 07777));
        _LUZOLogDebug(CLAZZ, 0, __LINE__, "mod_mode subst_modify %o", result);
    } else if (plus || minus) {
        _LUZOLogDebug(CLAZZ, 0, __LINE__, "mod_mode plus/minus_input %o/%o", plusBits, minusBits);
        _LUZOLogDebug(CLAZZ, 0, __LINE__, "mod_mode plus/minus_orig %o", base);
        uint32_t low = base & 07777u;
        // Plus runs before minus, so a bit named in both ends up cleared. Base 0644 with plus 0111
        // becomes 0755, and minus 0004 then makes it 0751.
        if (plus) {
            low |= plusBits;
        }
        if (minus) {
            low &= ~minusBits;
        }
        result = static_cast<uint16_t>((base & ~07777) | (low & 07777u));
        _LUZOLogDebug(CLAZZ, 0, __LINE__, "mod_mode plus/minus_modify %o", result);
    } else {
        return false;
    }
    return true;
}

void KivdUtility::modifyMode(const KivFile& file, const lio::LuzoFileAttributes& record, bool subst, bool plus,
                             bool minus, uint32_t substMode, uint32_t plusBits, uint32_t minusBits,
                             const ::_kiv::util::KivuUnixModeModifierList& modifiers, bool directory,
                             bool umaskAfterCalculation, uint16_t sourceUmask, uint16_t modifierUmask) {
    const uint16_t umask = _getUmask(directory);
    const bool source = !record.empty() && record.hasAttribute(lio::LuzoFileAttributes::FLAG_MODE);
    _LUZOLogDebug(CLAZZ, 0, __LINE__,
                  "mod_mode sub=%d(%o)/plus=%d(%o)/minus=%d(%o)/mod=%d(%zu), src=%d(%o), umasks[%04o, src=%04o, "
                  "mod=%04o, umask_after_calc=%d]",
                  subst, substMode, plus, plusBits, minus, minusBits, !modifiers.empty(), modifiers.size(), source,
                  source ? record.getMode() : 0u, umask, sourceUmask, modifierUmask, umaskAfterCalculation);
    // A received mode is cut by both umasks before the calculation: 0666 with umask 022 and
    // sourceUmask 0 starts at 0644. A mode read from the file is taken as it stands.
    uint16_t base = 0;
    if (source) {
        base = static_cast<uint16_t>(record.getMode() & ~umask & ~sourceUmask);
    } else {
        lio::LuzoFileAttributes current;
        file.readAttributes(current, true);
        base = current.getMode();
    }
    // With umaskAfterCalculation the umask is applied to the result too, so bits added by the
    // calculation can be taken away again: 0644 plus 0222 is 0666, and umask 022 brings it back to
    // 0644.
    const uint16_t finalMask = umaskAfterCalculation ? static_cast<uint16_t>(~umask) : 0xFFFF;
    uint16_t result = 0;
    // No change asked for means no write, even when the record brought a mode of its own.
    if (!calculateMode(base, subst, plus, minus, substMode, plusBits, minusBits, modifiers, directory, modifierUmask,
                       result)) {
        return;
    }
    file.writeUnixModes(static_cast<uint16_t>(result & finalMask));
}

bool KivdUtility::resolveOwnerGroup(bool uidGiven, bool gidGiven, bool ownerNameGiven, bool groupNameGiven,
                                    uint32_t uid, uint32_t gid, const std::string& ownerName,
                                    const std::string& groupName,
                                    const std::function<void(uint32_t&, uint32_t&)>& current, uint32_t& newUid,
                                    uint32_t& newGid) {
    // Nothing given returns false with newUid and newGid untouched and without calling current.
    if (!uidGiven && !gidGiven && !ownerNameGiven && !groupNameGiven) {
        return false;
    }
    bool loaded = false;
    uint32_t currentUid = 0;
    uint32_t currentGid = 0;
    auto load = [&]() {
        if (!loaded) {
            current(currentUid, currentGid);
            loaded = true;
        }
    };
    // A number wins over a name, and the name is then not looked up. A side given neither way
    // keeps the current id: uid 1000 alone gives 1000 with the file's present gid.
    if (uidGiven) {
        newUid = uid;
        _LUZOLogDebug(CLAZZ, 0, __LINE__, "mod_owner_group uid_number=%u.", newUid);
    } else if (ownerNameGiven) {
        _LUZOLogDebug(CLAZZ, 0, __LINE__, "mod_owner_group uid_string=%s.", ownerName.c_str());
        uid_t found = 0;
        gid_t primary = 0;
        // The lookup also yields the user's primary group, which is not used: naming an owner does
        // not change the group.
        if (Luzo_uprof_get_uid(ownerName.c_str(), &found, &primary) != 0) {
            throw lr::LuzoStdException(CLAZZ, __LINE__, "The user is not found (" + ownerName + ").");
        }
        newUid = found;
    } else {
        load();
        newUid = currentUid;
    }
    if (gidGiven) {
        newGid = gid;
        _LUZOLogDebug(CLAZZ, 0, __LINE__, "mod_owner_group gid_number=%u.", newGid);
    } else if (groupNameGiven) {
        _LUZOLogDebug(CLAZZ, 0, __LINE__, "mod_owner_group gid_string=%s.", groupName.c_str());
        gid_t found = 0;
        if (Luzo_uprof_get_gid(groupName.c_str(), &found) != 0) {
            throw lr::LuzoStdException(CLAZZ, __LINE__, "The group is not found (" + groupName + ").");
        }
        newGid = found;
    } else {
        load();
        newGid = currentGid;
    }
    return true;
}

std::string KivdUtility::escaped(const std::string& name, bool asciiOnly) {
    return ::luzo::_rt::shownText(name, asciiOnly);
}

void KivdUtility::modifyOwnerGroup(const KivFile& file, bool uidGiven, bool gidGiven, bool ownerNameGiven,
                                   bool groupNameGiven, uint32_t uid, uint32_t gid, const std::string& ownerName,
                                   const std::string& groupName) {
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "mod_owner_group opts %d, %d, %d, %d", uidGiven, gidGiven, ownerNameGiven,
                  groupNameGiven);
    // Tested before anything else so that a call with nothing to change neither reads nor writes
    // the file. Past this point resolveOwnerGroup sets both ids or throws, so its result needs no
    // check.
    if (!uidGiven && !gidGiven && !ownerNameGiven && !groupNameGiven) {
        return;
    }
    uint32_t newUid = 0;
    uint32_t newGid = 0;
    resolveOwnerGroup(uidGiven, gidGiven, ownerNameGiven, groupNameGiven, uid, gid, ownerName, groupName,
                      [&file](uint32_t& currentUid, uint32_t& currentGid) {
                          lio::LuzoFileAttributes current;
                          file.readAttributes(current, true);
                          currentUid = current.getUID();
                          currentGid = current.getGID();
                      },
                      newUid, newGid);
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "mod_owner_group modify (uid=%u, gid=%u) ...", newUid, newGid);
    // Both ids are written together; the side that was not given is written with the value just
    // read from the file.
    file.writeUnixOwners(newUid, newGid);
}

void KivdUtility::modifyWin32ReadOnlyFromFileAttributes(const KivFile&, uint8_t, const void*, unsigned long) {}

}  // namespace _kiv::driver
