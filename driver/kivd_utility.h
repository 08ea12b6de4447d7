#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include <boost/regex.hpp>

#include "foundation/io/luzo_file_attributes.h"
#include "runtime/kiv_file.h"
#include "runtime/util/kivu_unix_mode_modifier.h"
#include "runtime/util/kivu_unix_owner_group_map.h"

namespace _kiv::driver {

// File-name pattern helpers shared by the operation drivers and the runtime utilities.
class KivdUtility {
public:
    static constexpr const char* CLAZZ = "_kiv::driver::KivdUtility";

    virtual ~KivdUtility() = default;

    // True when the text holds "*" or "?"; a "[" alone does not make a wildcard.
    static bool hasWildcards(const std::string& text);

    // The anchored regular expression (default Perl syntax) of a wildcard: "*" is any run, "?"
    // any one character, "\[" and "\]" (also "![" and "!]") literal brackets, other brackets
    // pass as they stand and make classes, never negated; every other character is literal.
    // An unbalanced bracket gives a text the engine refuses.
    static std::string makeRegexAsWildcard(const std::string& wildcard);

    // The compiled expression of a text that came from outside. One the engine refuses is a
    // LuzoIllegalArgumentException of the caller's class and line (with the message when one is
    // given), never the engine's own error.
    static std::shared_ptr<const boost::regex> compileRegex(const std::string& expression, const char* clazz,
                                                            int32_t line, const std::string& message = std::string());

    // True when the whole text matches the expression.
    static bool matchesWithRegex(const std::string& text, const boost::regex& expression);

    // The text with each control character as "?", so that a peer's path cannot start a new
    // line in a log that a script reads.
    static std::string printable(const std::string& text);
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

    // "~" and "~/..." start at the home directory; "~name" is left as it is, for no user
    // database is asked.
    static std::string replaceTildeAsHomeDirectory(const std::string& path, const std::string& homeDirectory);

    // A new file object (the caller owns it) for the path with its tilde expanded, a relative
    // one placed in the working directory. A relative path without a working directory raises
    // KivdException marked thrown by another reason.
    static ::_kiv::_rt::KivFile* createFileWithHomeAndWorkDir(const std::string& path, const std::string& homeDirectory,
                                                             const std::string& workDirectory);

    // Whether the path lies in the root's tree, compared as text: the root itself, anything
    // under "/", or the root followed by "/". With direct entries only, a deeper path or an
    // existing directory (a link to one does not count) is outside. An empty root holds nothing.
    static bool includesPathUnderDirectoryTree(const std::string& path, const std::string& root,
                                               bool directEntriesOnly);

    // Applies a received attribute record: owner and group maps and mode modifiers first, then
    // either the whole record ("all") or the selected attributes. `modeWritten` tells whether
    // the file's mode was written. With a descriptor (the file open for writing) the changes go to
    // it instead of through the file's path. knownStatus, when given, is the status of what is
    // changed (the descriptor's, else the file's own look) as the caller has just read it, so it
    // is not read again.
    static void modifyFileAttributes(const ::_kiv::_rt::KivFile& file, uint8_t type, const void* buffer,
                                     unsigned long length, bool all, bool mode, bool ownerGroup, bool times,
                                     bool winAttributes, bool exe, bool exeBaseGiven, uint16_t exeBaseMode,
                                     bool owner, bool group, bool mtime, bool atime, bool ctime,
                                     const ::_kiv::util::KivuUnixOwnerMapList& ownerMaps,
                                     const ::_kiv::util::KivuUnixGroupMapList& groupMaps, bool mapping,
                                     const ::_kiv::util::KivuUnixModeModifierList& modifiers, bool directory,
                                     bool& modeWritten, int descriptor = -1,
                                     const struct stat* knownStatus = nullptr);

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
