#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "foundation/io/luzo_file_attributes.h"
#include "foundation/util/luzo_path_text.h"
#include "runtime/kiv_file.h"
#include "runtime/util/kivu_directory_tree.h"
#include "runtime/util/kivu_unix_mode_modifier.h"
#include "runtime/util/kivu_unix_owner_group_map.h"

namespace _kiv::driver {

// The drivers' file helpers: modes, owners and attribute records. The name-pattern and path-text
// helpers below the session (wildcards, "~", a path in a root's tree) are reached through this
// class too, so that the drivers keep one name for them.
class KivdUtility : public ::luzo::util::LuzoPathText, public ::_kiv::util::KivuDirectoryTree {
public:
    static constexpr const char* CLAZZ = "_kiv::driver::KivdUtility";

    virtual ~KivdUtility() = default;

    // A name as the terminal shows it: control bytes and bytes outside valid UTF-8 as \xHH; with
    // asciiOnly every byte above 0x7F too.
    static std::string escaped(const std::string& name, bool asciiOnly = false);

    // The new mode from modifiers, an absolute mode or added and removed bits over the current
    // one (its file-type bits kept); false, the result untouched, when nothing is asked.
    static bool calculateMode(uint16_t current, bool subst, bool plus, bool minus, uint32_t substMode,
                              uint32_t plusBits, uint32_t minusBits,
                              const ::_kiv::util::KivuUnixModeModifierList& modifiers, bool directory,
                              uint16_t modifierUmask, uint16_t& result);

    // Owner and group to write: a number wins over a name, and what is not given is the file's
    // current one (read only then). False when nothing is given; LuzoStdException for an
    // unknown name.
    static bool resolveOwnerGroup(bool uidGiven, bool gidGiven, bool ownerNameGiven, bool groupNameGiven, uint32_t uid,
                                  uint32_t gid, const std::string& ownerName, const std::string& groupName,
                                  const std::function<void(uint32_t&, uint32_t&)>& current, uint32_t& newUid,
                                  uint32_t& newGid);

    // True when the directory exists and holds nothing besides "." and "..".
    static bool isDirectoryEmpty(::_kiv::_rt::KivFile& file);

    // A new file object (the caller owns it) for the path with its tilde expanded, a relative
    // one placed in the working directory. A relative path without a working directory raises
    // KivdException marked thrown by another reason.
    static ::_kiv::_rt::KivFile* createFileWithHomeAndWorkDir(const std::string& path, const std::string& homeDirectory,
                                                             const std::string& workDirectory);

    // Applies a received attribute record: owner and group maps and mode modifiers first, then
    // either the whole record ("all") or the selected attributes. `modeWritten` tells whether
    // the file's mode was written. With a descriptor (the file open for writing) the changes go to
    // it instead of through the file's path. knownStatus, when given, is the status of what is
    // changed (the descriptor's, else the file's own look) as the caller has just read it, so it
    // is not read again; a file it shows already holding every value selected is left untouched,
    // and untouched (when given) says so.
    static void modifyFileAttributes(const ::_kiv::_rt::KivFile& file, uint8_t type, const void* buffer,
                                     unsigned long length, bool all, bool mode, bool ownerGroup, bool times,
                                     bool winAttributes, bool exe, bool exeBaseGiven, uint16_t exeBaseMode,
                                     bool owner, bool group, bool mtime, bool atime, bool ctime,
                                     const ::_kiv::util::KivuUnixOwnerMapList& ownerMaps,
                                     const ::_kiv::util::KivuUnixGroupMapList& groupMaps, bool mapping,
                                     const ::_kiv::util::KivuUnixModeModifierList& modifiers, bool directory,
                                     bool& modeWritten, int descriptor = -1,
                                     const struct stat* knownStatus = nullptr, bool* untouched = nullptr);

    // Applies the record made to the file the caller reaches itself (through the handle of the
    // directory it checked), never by path: the record, its changed flag and the file's status
    // when known.
    using AttributeSaver =
        std::function<void(::luzo::io::LuzoFileAttributes& record, bool& changed, const struct stat* status)>;

    // The same for the file at path, whose file object is made only when something is written.
    // read, when given, is the record as buffer reads: it is used instead of reading buffer again.
    // saver, when given and there is no descriptor, applies the record instead of the path.
    // ownersWithinReach, for a run without the privilege to give owners: an owner or group the
    // process may not give is left as the file has it, its refusal no failure, and makes no file
    // out of date.
    static void modifyFileAttributes(const std::string& path, uint8_t type, const void* buffer, unsigned long length,
                                     bool all, bool mode, bool ownerGroup, bool times, bool winAttributes, bool exe,
                                     bool exeBaseGiven, uint16_t exeBaseMode, bool owner, bool group, bool mtime,
                                     bool atime, bool ctime, const ::_kiv::util::KivuUnixOwnerMapList& ownerMaps,
                                     const ::_kiv::util::KivuUnixGroupMapList& groupMaps, bool mapping,
                                     const ::_kiv::util::KivuUnixModeModifierList& modifiers, bool directory,
                                     bool& modeWritten, int descriptor = -1, const struct stat* knownStatus = nullptr,
                                     bool* untouched = nullptr, const ::luzo::io::LuzoFileAttributes* read = nullptr,
                                     const AttributeSaver* saver = nullptr, bool ownersWithinReach = false);

    // A chmod-style change from modifiers, an absolute mode or added and removed bits, on the
    // received record's mode when it has one, else on the file's own.
    static void modifyMode(const ::_kiv::_rt::KivFile& file, const ::luzo::io::LuzoFileAttributes& record,
                           bool subst, bool plus, bool minus, uint32_t substMode, uint32_t plusBits,
                           uint32_t minusBits, const ::_kiv::util::KivuUnixModeModifierList& modifiers,
                           bool directory, bool umaskAfterCalculation, uint16_t sourceUmask,
                           uint16_t modifierUmask);

    // Changes owner and group at once; a number wins over a name, and what is not given stays
    // the file's. An unknown name raises LuzoStdException before anything is changed.
    static void modifyOwnerGroup(const ::_kiv::_rt::KivFile& file, bool uidGiven, bool gidGiven, bool ownerNameGiven,
                                 bool groupNameGiven, uint32_t uid, uint32_t gid, const std::string& ownerName,
                                 const std::string& groupName);

    // The read-only attribute of another platform; nothing to do here.
    static void modifyWin32ReadOnlyFromFileAttributes(const ::_kiv::_rt::KivFile& file, uint8_t type,
                                                      const void* buffer, unsigned long length);

private:
    // file, when given, is the object of path.
    static void _modifyFileAttributes(const ::_kiv::_rt::KivFile* file, const std::string& path, uint8_t type,
                                      const void* buffer, unsigned long length, bool all, bool mode, bool ownerGroup,
                                      bool times, bool winAttributes, bool exe, bool exeBaseGiven, uint16_t exeBaseMode,
                                      bool owner, bool group, bool mtime, bool atime, bool ctime,
                                      const ::_kiv::util::KivuUnixOwnerMapList& ownerMaps,
                                      const ::_kiv::util::KivuUnixGroupMapList& groupMaps, bool mapping,
                                      const ::_kiv::util::KivuUnixModeModifierList& modifiers, bool directory,
                                      bool& modeWritten, int descriptor, const struct stat* knownStatus,
                                      bool* untouched, const ::luzo::io::LuzoFileAttributes* read,
                                      const AttributeSaver* saver, bool ownersWithinReach);
    static bool _makeOwnerMapping(const ::_kiv::util::KivuUnixOwnerMapList& maps,
                                  ::luzo::io::LuzoFileAttributes& record, bool mapping);
    static bool _makeGroupMapping(const ::_kiv::util::KivuUnixGroupMapList& maps,
                                  ::luzo::io::LuzoFileAttributes& record, bool mapping);
    static void _makeModeModification(const ::_kiv::util::KivuUnixModeModifierList& modifiers,
                                      ::luzo::io::LuzoFileAttributes& record, bool directory, uint16_t umask,
                                      uint16_t fixedUmask);
    static uint16_t _makeModeModification(const ::_kiv::util::KivuUnixModeModifierList& modifiers, uint16_t mode,
                                          bool directory, uint16_t umask, uint16_t fixedUmask);
    static uint16_t _applyModeModifier(uint16_t mode, const ::_kiv::util::KivuUnixModeModifier& modifier,
                                       bool directory, uint16_t umask, uint16_t fixedUmask);
    static uint16_t _getUmask(bool directory);
};

}  // namespace _kiv::driver
