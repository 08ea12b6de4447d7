#include "driver/kivd_utility.h"

#include <cstring>
#include <memory>

#include "driver/kivd_exception.h"
#include "foundation/cutil/luzo_umask.h"
#include "foundation/cutil/luzo_user.h"
#include "foundation/log/luzo_log.h"
#include "foundation/rt/exceptions.h"
#include "runtime/kiv_file.h"
#include "runtime/kiv_text.h"

namespace _kiv::driver {

namespace {

// Characters that mean something to the regular-expression syntax outside a class.
bool isRegexSpecial(char c) {
    return std::strchr(".+^$|{}()", c) != nullptr;
}

// Index of the "]" that closes the class opened at `open`, or npos. As in the shell, a
// "]" right after "[" or "[!" is a member, and "\]" never closes.
size_t findClassEnd(const std::string& text, size_t open) {
    size_t i = open + 1;
    if (i < text.size() && text[i] == '!') ++i;
    if (i < text.size() && text[i] == ']') ++i;
    for (; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 1 < text.size() && (text[i + 1] == '[' || text[i + 1] == ']')) {
            ++i;
        } else if (text[i] == '[' && i + 1 < text.size() && text[i + 1] == ':') {
            size_t named = text.find(":]", i + 2);
            if (named != std::string::npos) i = named + 1;
        } else if (text[i] == ']') {
            return i;
        }
    }
    return std::string::npos;
}

// Appends the members of a class, text[from, to), as regular-expression class members.
void appendClassMembers(const std::string& text, size_t from, size_t to, std::string& out) {
    for (size_t i = from; i < to; ++i) {
        char c = text[i];
        if (c == '\\') {
            if (i + 1 < to && (text[i + 1] == '[' || text[i + 1] == ']')) {
                out += '\\';
                out += text[++i];
            } else {
                out += "\\\\";
            }
        } else if (c == '[' && i + 1 < to && text[i + 1] == ':') {
            // A named class such as "[:digit:]" means the same to both syntaxes.
            size_t close = text.find(":]", i + 2);
            if (close != std::string::npos && close + 2 <= to) {
                out.append(text, i, close + 2 - i);
                i = close + 1;
            } else {
                out += "\\[";
            }
        } else if (c == '^' || c == '[' || c == ']') {
            out += '\\';
            out += c;
        } else {
            out += c;
        }
    }
}

}  // namespace

bool KivdUtility::hasWildcards(const std::string& text) {
    return text.find_first_of("*?") != std::string::npos;
}

std::string KivdUtility::makeRegexAsWildcard(const std::string& wildcard) {
    std::string out = "^";
    for (size_t i = 0; i < wildcard.size(); ++i) {
        char c = wildcard[i];
        if (c == '\\') {
            // A backslash escapes only brackets; before anything else it is itself.
            if (i + 1 < wildcard.size() && (wildcard[i + 1] == '[' || wildcard[i + 1] == ']')) {
                out += '\\';
                out += wildcard[++i];
            } else {
                out += "\\\\";
            }
        } else if (c == '*') {
            out += ".*";
        } else if (c == '?') {
            out += '.';
        } else if (c == '[') {
            size_t close = findClassEnd(wildcard, i);
            if (close == std::string::npos) {
                // Left as it is, so that the expression is refused as unbalanced.
                out += '[';
                continue;
            }
            size_t first = i + 1;
            out += '[';
            if (first < close && wildcard[first] == '!') {
                out += '^';
                ++first;
            }
            appendClassMembers(wildcard, first, close, out);
            out += ']';
            i = close;
        } else if (isRegexSpecial(c)) {
            out += '\\';
            out += c;
        } else {
            out += c;
        }
    }
    out += '$';
    return out;
}

bool KivdUtility::matchesWithRegex(const std::string& text, const boost::regex& expression) {
    return boost::regex_match(text, expression);
}

}  // namespace _kiv::driver

namespace _kiv::driver {

namespace lio = ::luzo::io;
namespace lr = ::luzo::_rt;
using ::_kiv::_rt::KivFile;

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
        const std::string name = entry->getName();
        if (::_kiv::_rt::tcscasecmp(name.c_str(), ".") != 0 && ::_kiv::_rt::tcscasecmp(name.c_str(), "..") != 0) {
            file.abortDirectoryIterator();
            return false;
        }
    }
    return true;
}

std::string KivdUtility::replaceTildeAsHomeDirectory(const std::string& path, const std::string& homeDirectory) {
    // "~name" would need the user database; it is left for the caller to refuse or keep.
    if (path.empty() || path[0] != '~' || (path.size() > 1 && path[1] != '/')) {
        return path;
    }
    return homeDirectory + path.substr(1);
}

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

bool KivdUtility::includesPathUnderDirectoryTree(const std::string& path, const std::string& root,
                                                 bool directEntriesOnly) {
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "include_path_under_dir_tree root=%s path_checked=%s ...", root.c_str(),
                  path.c_str());
    if (root.empty() || path.size() < root.size() || path.compare(0, root.size(), root) != 0) {
        _LUZOLogDebug(CLAZZ, 0, __LINE__, "include_path_under_dir_tree not_included [not_match_at_head].");
        return false;
    }
    if (path.size() == root.size()) {
        _LUZOLogDebug(CLAZZ, 0, __LINE__, "include_path_under_dir_tree included [ident_path].");
        return true;
    }
    if (root == "/") {
        _LUZOLogDebug(CLAZZ, 0, __LINE__, "include_path_under_dir_tree included [in_abs_root].");
        return true;
    }
    const std::string rest = path.substr(root.size());
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "include_path_under_dir_tree unmatched_part %s", rest.c_str());
    if (rest[0] != '/') {
        _LUZOLogDebug(CLAZZ, 0, __LINE__, "include_path_under_dir_tree not_included [not_start_with_path_sep].");
        return false;
    }
    if (directEntriesOnly && rest.size() > 1) {
        if (rest.find('/', 1) != std::string::npos) {
            _LUZOLogDebug(CLAZZ, 0, __LINE__, "include_path_under_dir_tree not_included [sub_dir_found].");
            return false;
        }
        if (::_kiv::_rt::KivFile(path).isDirectory(true)) {
            _LUZOLogDebug(CLAZZ, 0, __LINE__, "include_path_under_dir_tree not_included [direct_sub_dir_found].");
            return false;
        }
    }
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "include_path_under_dir_tree included [child_path].");
    return true;
}


namespace {

struct RecordNames {
    std::string owner;
    std::string group;
};

// The names are copied out first: reloading the record frees the bytes they point to.
RecordNames namesOf(const lio::LuzoFileAttributes& record) {
    RecordNames names;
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
    const bool link = from.getType() == lio::LuzoFileAttributes::TYPE_LSTAT;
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

}  // namespace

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

bool KivdUtility::_makeOwnerMapping(const ::_kiv::util::KivuUnixOwnerMapList& maps, lio::LuzoFileAttributes& record,
                                    bool mapping) {
    return maps.makeMapping(record, !mapping);
}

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
    loadFromFields(modified, record, record.getFlags() & REBUILT_FLAGS, mode);
    record.load(modified.getType(), modified.getBufferPtr(), modified.getLength());
}

void KivdUtility::modifyFileAttributes(const KivFile& file, uint8_t type, const void* buffer, unsigned long length,
                                       bool all, bool mode, bool ownerGroup, bool times, bool winAttributes, bool exe,
                                       bool exeBaseGiven, uint16_t exeBaseMode, bool owner, bool group, bool mtime,
                                       bool atime, bool ctime, const ::_kiv::util::KivuUnixOwnerMapList& ownerMaps,
                                       const ::_kiv::util::KivuUnixGroupMapList& groupMaps, bool mapping,
                                       const ::_kiv::util::KivuUnixModeModifierList& modifiers, bool directory,
                                       bool& modeWritten) {
    using A = lio::LuzoFileAttributes;
    A record(type, buffer, length);
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "mod_fattr orig %s", record.getDescription().c_str());
    _LUZOLogDebug(CLAZZ, 0, __LINE__,
                  "mod_fattr opts all=%d, mode=%d, og=%d, ts=%d, wa=%d, exe=%d(%d/%o), o=%d, g=%d, mt=%d, at=%d, "
                  "ct=%d, umap=%d, gmap=%d, mods=%d",
                  all, mode, ownerGroup, times, winAttributes, exe, exeBaseGiven, exeBaseMode, owner, group, mtime,
                  atime, ctime, !ownerMaps.empty(), !groupMaps.empty(), !modifiers.empty());
    bool changed = false;
    if ((ownerGroup || owner) && !ownerMaps.empty()) {
        changed = _makeOwnerMapping(ownerMaps, record, mapping) || changed;
    }
    if ((ownerGroup || group) && !groupMaps.empty()) {
        changed = _makeGroupMapping(groupMaps, record, mapping) || changed;
    }
    if (mode && !modifiers.empty() && record.hasAttribute(A::FLAG_MODE)) {
        _makeModeModification(modifiers, record, directory, _getUmask(directory), 0);
        changed = true;
    } else if (changed) {
        // The maps edit the record's fields; packed again so that it can be written whole.
        A mapped;
        loadFromFields(mapped, record, record.getFlags() & REBUILT_FLAGS, record.getMode());
        record.load(mapped.getType(), mapped.getBufferPtr(), mapped.getLength());
    }
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "mod_fattr ugm_applied %s", record.getDescription().c_str());

    if (all) {
        _LUZOLogDebug(CLAZZ, 0, __LINE__, "mod_fattr modify");
        modeWritten = true;
        if (!changed) {
            file.writeAttributes(type, const_cast<void*>(buffer), length);
            return;
        }
        std::unique_ptr<uint8_t[]> bytes(new uint8_t[record.getLength()]);
        std::memcpy(bytes.get(), record.getBufferPtr(), record.getLength());
        file.writeAttributes(record.getType(), bytes.get(), record.getLength());
        return;
    }

    modeWritten = mode;
    uint32_t selection = 0;
    auto select = [&](bool wanted, uint32_t flag) {
        if (wanted && record.hasAttribute(flag)) {
            selection |= flag;
        }
    };
    select(mode, A::FLAG_MODE);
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
    if ((selection & A::FLAG_UID) != 0) {
        select(true, A::FLAG_OWNER_NAME);
    }
    if ((selection & A::FLAG_GID) != 0) {
        select(true, A::FLAG_GROUP_NAME);
    }
    A selected;
    loadFromFields(selected, record, selection, record.getMode());
    if (exe && exeBaseGiven) {
        selected.setExecniseBaseMode(exeBaseMode);
    }
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "mod_fattr created&modify %s", selected.getDescription().c_str());
    if (exe) {
        selected.save(file.getNormalizedPath(), modeWritten);
    } else {
        selected.save(file.getNormalizedPath());
    }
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
    uint16_t base = 0;
    if (source) {
        base = static_cast<uint16_t>(record.getMode() & ~umask & ~sourceUmask);
    } else {
        lio::LuzoFileAttributes current;
        file.readAttributes(current, true);
        base = current.getMode();
    }
    const uint16_t finalMask = umaskAfterCalculation ? static_cast<uint16_t>(~umask) : 0xFFFF;
    uint16_t result = 0;
    if (!modifiers.empty()) {
        _LUZOLogDebug(CLAZZ, 0, __LINE__, "mod_mode modifiers_orig %04o", base);
        result = _makeModeModification(modifiers, base, directory, umask, modifierUmask);
        _LUZOLogDebug(CLAZZ, 0, __LINE__, "mod_mode modifiers_modify %04o", result);
    } else if (subst) {
        _LUZOLogDebug(CLAZZ, 0, __LINE__, "mod_mode subst_input %o", substMode);
        _LUZOLogDebug(CLAZZ, 0, __LINE__, "mod_mode subst_orig %o", base);
        result = static_cast<uint16_t>((base & ~07777) | (substMode & 07777));
        _LUZOLogDebug(CLAZZ, 0, __LINE__, "mod_mode subst_modify %o", result);
    } else if (plus || minus) {
        _LUZOLogDebug(CLAZZ, 0, __LINE__, "mod_mode plus/minus_input %o/%o", plusBits, minusBits);
        _LUZOLogDebug(CLAZZ, 0, __LINE__, "mod_mode plus/minus_orig %o", base);
        uint32_t low = base & 07777u;
        if (plus) {
            low |= plusBits;
        }
        if (minus) {
            low &= ~minusBits;
        }
        result = static_cast<uint16_t>((base & ~07777) | (low & 07777u));
        _LUZOLogDebug(CLAZZ, 0, __LINE__, "mod_mode plus/minus_modify %o", result);
    } else {
        return;
    }
    file.writeUnixModes(static_cast<uint16_t>(result & finalMask));
}

void KivdUtility::modifyOwnerGroup(const KivFile& file, bool uidGiven, bool gidGiven, bool ownerNameGiven,
                                   bool groupNameGiven, uint32_t uid, uint32_t gid, const std::string& ownerName,
                                   const std::string& groupName) {
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "mod_owner_group opts %d, %d, %d, %d", uidGiven, gidGiven, ownerNameGiven,
                  groupNameGiven);
    if (!uidGiven && !gidGiven && !ownerNameGiven && !groupNameGiven) {
        return;
    }
    std::unique_ptr<lio::LuzoFileAttributes> current;
    auto currentAttributes = [&]() -> const lio::LuzoFileAttributes& {
        if (!current) {
            current.reset(new lio::LuzoFileAttributes());
            file.readAttributes(*current, true);
        }
        return *current;
    };
    uint32_t newUid = 0;
    if (uidGiven) {
        newUid = uid;
        _LUZOLogDebug(CLAZZ, 0, __LINE__, "mod_owner_group uid_number=%u.", newUid);
    } else if (ownerNameGiven) {
        _LUZOLogDebug(CLAZZ, 0, __LINE__, "mod_owner_group uid_string=%s.", ownerName.c_str());
        uid_t found = 0;
        gid_t primary = 0;
        if (Luzo_uprof_get_uid(ownerName.c_str(), &found, &primary) != 0) {
            throw lr::LuzoStdException(CLAZZ, __LINE__, "The user is not found (" + ownerName + ").");
        }
        newUid = found;
    } else {
        newUid = currentAttributes().getUID();
    }
    uint32_t newGid = 0;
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
        newGid = currentAttributes().getGID();
    }
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "mod_owner_group modify (uid=%u, gid=%u) ...", newUid, newGid);
    file.writeUnixOwners(newUid, newGid);
}

void KivdUtility::modifyWin32ReadOnlyFromFileAttributes(const KivFile&, uint8_t, const void*, unsigned long) {}

}  // namespace _kiv::driver
