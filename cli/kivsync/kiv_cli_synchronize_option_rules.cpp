/*
 * Turns each command-line option, handed over as a name and a value, into stored properties, and
 * refuses bad values and combinations as they are read. update first tries two names with a
 * meaning of their own, then the common set, then a table of handlers. A handler creates its
 * property on first use and changes it on later ones; some also set or clear related options, so
 * the order on the command line decides the outcome. The filter, exclude and include options feed
 * one ordered rule list. Some handlers store before they check, so after an exception the object
 * may hold part of the refused setting.
 */
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>

#include "cli/common/prop/kiv_cli_client_command_properties.h"
#include "cli/common/prop/kiv_cli_date_and_time_property.h"
#include "cli/common/prop/kiv_cli_number_text.h"
#include "cli/common/prop/kiv_cli_property_exception.h"
#include "cli/kivsync/kiv_cli_synchronize_command_properties.h"
#include "foundation/rt/exceptions.h"
#include "runtime/util/kivu_number_in_bytes_or_bits.h"
#include "runtime/util/kivu_unix_mode_modifier.h"
#include "runtime/util/kivu_unix_owner_group_map.h"
#include "transfer/kivd_transfer_file_filter.h"
#include "transfer/kivd_transfer_file_filter_merge_file.h"
#include "transfer/kivd_transfer_list_file_reader.h"

namespace _kiv::_cli::kivsync {

using ::_kiv::_cli::_common::prop::KivCLIBooleanProperty;
using ::_kiv::_cli::_common::prop::KivCLIIntegerProperty;
using ::_kiv::_cli::_common::prop::KivCLILongProperty;
using ::_kiv::_cli::_common::prop::KivCLINoDiskIOProperty;
using ::_kiv::_cli::_common::prop::KivCLINumberText;
using ::_kiv::_cli::_common::prop::KivCLIRefusedValueException;
using ::_kiv::_cli::_common::prop::KivCLIStringProperty;
using ::_kiv::_cli::_common::prop::KivCLIUShortProperty;
using ::_kiv::driver::transfer::KivdTransferListFileReader;
using ::_kiv::driver::transfer::filter::KivdTransferFileFilter;
using ::_kiv::driver::transfer::filter::KivdTransferFileFilterMergeFile;
using Common = ::_kiv::_cli::_common::prop::KivCLIClientCommandProperties;
using Self = KivCLISynchronizeCommandProperties;

// kivsync's own names in the order they are matched.
const Self::Rule Self::RULES_[] = {
    {&_D_, &Self::_updateD},
    {&_F_, &Self::_updateF},
    {&_P_, &Self::_updateP},
    {&INFO_, &Self::_updateInfo},
    {&DEBUG_, &Self::_updateDebug},
    {&QUIET_, &Self::_updateQuiet},
    {&CHECKSUM_, &Self::_updateChecksum},
    {&ARCHIVE_, &Self::_updateArchive},
    {&RECURSIVE_, &Self::_updateRecursive},
    {&NO_RECURSIVE_, &Self::_updateNoRecursive},
    {&NO_r_, &Self::_updateNoRecursive},
    {&RELATIVE_, &Self::_updateRelative},
    {&NO_RELATIVE_, &Self::_updateNoRelative},
    {&NO_R_, &Self::_updateNoRelative},
    {&NO_IMPLIED_DIRS_, &Self::_updateNoImpliedDirs},
    {&BACKUP_, &Self::_updateBackup},
    {&BACKUP_DIR_, &Self::_updateBackupDir},
    {&SUFFIX_, &Self::_updateSuffix},
    {&UPDATE_, &Self::_updateUpdate},
    {&INPLACE_, &Self::_updateInplace},
    {&APPEND_, &Self::_updateAppend},
    {&APPEND_VERIFY_, &Self::_updateAppendVerify},
    {&DIRS_, &Self::_updateDirs},
    {&NO_DIRS_, &Self::_updateNoDirs},
    {&NO_d_, &Self::_updateNoDirs},
    {&MKPATH_, &Self::_updateMkpath},
    {&LINKS_, &Self::_updateLinks},
    {&COPY_LINKS_, &Self::_updateCopyLinks},
    {&COPY_UNSAFE_LINKS_, &Self::_updateCopyUnsafeLinks},
    {&SAFE_LINKS_, &Self::_updateSafeLinks},
    {&MUNGE_LINKS_, &Self::_updateMungeLinks},
    {&COPY_DIRLINKS_, &Self::_updateCopyDirlinks},
    {&KEEP_DIRLINKS_, &Self::_updateKeepDirlinks},
    {&HARD_LINKS_, &Self::_updateHardLinks},
    {&PERMS_, &Self::_updatePerms},
    {&EXECUTABILITY_, &Self::_updateExecutability},
    {&CHMOD_, &Self::_updateChmod},
    {&ACLS_, &Self::_updateAcls},
    {&XATTRS_, &Self::_updateXattrs},
    {&OWNER_, &Self::_updateOwner},
    {&GROUP_, &Self::_updateGroup},
    {&DEVICES_, &Self::_updateDevices},
    {&SPECIALS_, &Self::_updateSpecials},
    {&TIMES_, &Self::_updateTimes},
    {&ATIMES_, &Self::_updateAtimes},
    {&OPEN_NOATIME_, &Self::_updateOpenNoatime},
    {&CRTIMES_, &Self::_updateCrtimes},
    {&OMIT_DIR_TIMES_, &Self::_updateOmitDirTimes},
    {&OMIT_LINK_TIMES_, &Self::_updateOmitLinkTimes},
    {&SUPER_, &Self::_updateSuper},
    {&NO_SUPER_, &Self::_updateNoSuper},
    {&FAKE_SUPER_, &Self::_updateFakeSuper},
    {&SPARSE_, &Self::_updateSparse},
    {&DRY_RUN_, &Self::_updateDryRun},
    {&DRY_RUN_SPEC_, &Self::_updateDryRunSpec},
    {&DRY_RUN_KEEP_READ_, &Self::_updateDryRunKeepRead},
    {&DRY_RUN_KEEP_WRITE_, &Self::_updateDryRunKeepWrite},
    {&DRY_RUN_KEEP_MEMALIGN_, &Self::_updateDryRunKeepMemalign},
    {&AUTO_RERUN_, &Self::_updateAutoRerun},
    {&WHOLE_FILE_, &Self::_updateWholeFile},
    {&ONE_FILE_SYSTEM_, &Self::_updateOneFileSystem},
    {&EXISTING_, &Self::_updateExisting},
    {&IGNORE_EXISTING_, &Self::_updateIgnoreExisting},
    {&REMOVE_SRC_FILES_, &Self::_updateRemoveSourceFiles},
    {&DEL_, &Self::_updateDel},
    {&DELETE_, &Self::_updateDelete},
    {&DELETE_BEFORE_, &Self::_updateDeleteBefore},
    {&DELETE_DURING_, &Self::_updateDeleteDuring},
    {&DELETE_DELAY_, &Self::_updateDeleteDelay},
    {&DELETE_AFTER_, &Self::_updateDeleteAfter},
    {&DELETE_EXCLUDED_, &Self::_updateDeleteExcluded},
    {&IGNORE_ERRORS_, &Self::_updateIgnoreErrors},
    {&FORCE_, &Self::_updateForce},
    {&MAX_DELETE_, &Self::_updateMaxDelete},
    {&MAX_SIZE_, &Self::_updateMaxSize},
    {&MIN_SIZE_, &Self::_updateMinSize},
    {&PARTIAL_, &Self::_updatePartial},
    {&PARTIAL_DIR_, &Self::_updatePartialDir},
    {&DELAY_UPDATES_, &Self::_updateDelayUpdates},
    {&PRUNE_EMPTY_DIRS_, &Self::_updatePruneEmptyDirs},
    {&NUMERIC_IDS_, &Self::_updateNumericIds},
    {&USERMAP_, &Self::_updateUsermap},
    {&GROUPMAP_, &Self::_updateGroupmap},
    {&CHOWN_, &Self::_updateChown},
    {&IGNORE_TIMES_, &Self::_updateIgnoreTimes},
    {&SIZE_ONLY_, &Self::_updateSizeOnly},
    {&MOD_WINDOW_, &Self::_updateModifyWindow},
    {&TEMP_DIR_, &Self::_updateTempDir},
    {&FUZZY_, &Self::_updateFuzzy},
    {&COMPARE_DEST_, &Self::_updateCompareDest},
    {&COPY_DEST_, &Self::_updateCopyDest},
    {&LINK_DEST_, &Self::_updateLinkDest},
    {&COMPRESS_, &Self::_updateCompress},
    {&COMPRESS_LEVEL_, &Self::_updateCompressLevel},
    {&SKIP_COMPRESS_, &Self::_updateSkipCompress},
    {&KIV_EXCLUDE_, &Self::_updateKivExclude},
    {&FILTER_, &Self::_updateFilter},
    {&EXCLUDE_, &Self::_updateExclude},
    {&EXCLUDE_FROM_, &Self::_updateExcludeFrom},
    {&INCLUDE_, &Self::_updateInclude},
    {&INCLUDE_FROM_, &Self::_updateIncludeFrom},
    {&FILES_FROM_, &Self::_updateFilesFrom},
    {&FROM0_, &Self::_updateFrom0},
    {&COPY_AS_, &Self::_updateCopyAs},
    {&STATS_, &Self::_updateStats},
    {&_8_BIT_OUTPUT_, &Self::_update8BitOutput},
    {&HUMAN_READABLE_, &Self::_updateHumanReadable},
    {&PROGRESS_, &Self::_updateProgress},
    {&ITEMIZE_CHANGES_, &Self::_updateItemizeChanges},
    {&OUT_FORMAT_, &Self::_updateOutFormat},
    {&LIST_ONLY_, &Self::_updateListOnly},
    {&BWLIMIT_, &Self::_updateBwlimit},
    {&STOP_AT_, &Self::_updateStopAt},
    {&STOP_AFTER_, &Self::_updateStopAfter},
    {&TIME_LIMIT_, &Self::_updateStopAfter},
    {&WRITE_BATCH_, &Self::_updateWriteBatch},
    {&ONLY_WRITE_BATCH_, &Self::_updateOnlyWriteBatch},
    {&READ_BATCH_, &Self::_updateReadBatch},
    {nullptr, nullptr},
};

// The first stage that takes the name ends the search, so a name known to the common set does not
// reach the table. A name that no stage takes ends in an illegal-argument exception. A null value
// is passed on as it is, and the handlers that need a value check it themselves.
void Self::update(const char* name, const char* value) {
    if (name == nullptr) throw ::luzo::_rt::LuzoNullPointerException(CLAZZ, __LINE__);
    const std::string option(name);
    // kivsync's meanings of these two come before the common ones, which it cannot reach.
    if (option == VERBOSE_) return _updateVerbose(option, value);
    if (option == LOG_FILE_) return _updateLogFile(option, value);
    if (_update(option, value)) return;
    // The plain log-file name was claimed above, so the common log files are reached here under
    // kiv- names, in two spellings each. If the common set declines, the search goes on in the
    // table.
    if (option == "kiv-log-file" || option == "kiv-logfile") {
        if (_update(Common::LOG_FILE_, value)) return;
    } else if (option == "kiv-stat-log-file" || option == "kiv-statlogfile") {
        if (_update(Common::STAT_LOG_FILE_, value)) return;
    }
    // Stops at the entry with the null name, which therefore has to stay last. Two names may share
    // a handler, as stop-after and time-limit do; the handler receives the name as typed.
    for (const Rule* rule = RULES_; rule->name != nullptr; ++rule) {
        if (option == *rule->name) return (this->*(rule->handler))(option, value);
    }
    throw ::luzo::_rt::LuzoIllegalArgumentException(CLAZZ, __LINE__);
}

// Reuses a property that is already there, perhaps one that a negation set to false. Otherwise it
// creates one marked as given, not as a default.
void Self::_set(std::unique_ptr<BooleanProperty>& property, const std::string& name) {
    if (property) {
        property->setValue(true);
    } else {
        property.reset(KivCLIBooleanProperty::createInstance(name, true, false));
    }
}

// Turns off only what exists. An option never given stays null, so a negation that comes first
// leaves no trace and does not hold back a later positive option.
void Self::_clear(std::unique_ptr<BooleanProperty>& property) {
    if (property) property->setValue(false);
}

// Has to run before the value is parsed or put into a std::string, where a null pointer would be
// undefined behaviour.
void Self::_requireValue(const char* value) {
    if (value == nullptr) throw ::luzo::_rt::LuzoNullPointerException(CLAZZ, __LINE__);
}

// A repeat updates the property already there, so the last value given holds. The text itself is
// not examined; handlers with a format to enforce do that around this call.
void Self::_store(std::unique_ptr<StringProperty>& property, const std::string& name, const char* value) {
    _requireValue(value);
    if (property) {
        property->update(value);
    } else {
        property.reset(KivCLIStringProperty::createInstance(name, value, false));
    }
}

// The bounds go to the parser together with the words that describe them in a refusal. The number
// is complete before the property is touched, so a throw leaves an earlier value in place. The
// cast to int32_t loses nothing, as both bounds are of that type.
void Self::_storeInteger(std::unique_ptr<KivCLIIntegerProperty>& property, const std::string& name,
                         const char* value, int32_t minimum, int32_t maximum, const std::string& what) {
    _requireValue(value);
    const auto number = static_cast<int32_t>(KivCLINumberText::option(name, value, minimum, maximum, what));
    if (property) {
        property->setValue(number);
    } else {
        property.reset(KivCLIIntegerProperty::createInstance(name, number, false));
    }
}

// defaultPower says what a number without a unit counts: 0 means bytes and 1 means units of 1024,
// so "100" is stored as 100 or as 102400.
void Self::_storeSize(std::unique_ptr<KivCLILongProperty>& property, const std::string& name, const char* value,
                      int defaultPower) {
    _requireValue(value);
    int64_t bytes = 0;
    try {
        bytes = ::_kiv::util::KivuNumberInBytesOrBits::parseAsRsyncFormat(value, defaultPower);
    } catch (const ::luzo::_rt::LuzoIllegalArgumentException&) {
        // The parser sees only the value and cannot name the option, so its exception is turned
        // into a refusal that carries both.
        throw KivCLIRefusedValueException(CLAZZ, __LINE__, KivCLINumberText::optionLine(name, value, "not a size"));
    }
    if (property) {
        property->setValue(bytes);
    } else {
        property.reset(KivCLILongProperty::createInstance(name, bytes, false));
    }
}

// Generates the handlers that need no rule of their own. The option list supplies a kind for each
// entry, and pasting that kind onto the macro name picks the body.
#define KIVSYNC_PLAIN_BOOLEAN(Camel, CONSTANT, text, kind) KIVSYNC_PLAIN_BOOLEAN_##kind(Camel, CONSTANT)
#define KIVSYNC_PLAIN_BOOLEAN_PLAIN(Camel, CONSTANT) \
    void Self::_update##Camel(const std::string&, const char*) { _set(p##Camel##_, CONSTANT); }
#define KIVSYNC_PLAIN_BOOLEAN_PLAIN_NOGET(Camel, CONSTANT) KIVSYNC_PLAIN_BOOLEAN_PLAIN(Camel, CONSTANT)
// Options of this kind expand to nothing because their handlers are written out by hand. Changing
// an entry's kind means adding or removing the handwritten one, or the build ends with a missing
// or doubled definition.
#define KIVSYNC_PLAIN_BOOLEAN_RULE(Camel, CONSTANT)
KIVSYNC_BOOLEAN_OPTIONS(KIVSYNC_PLAIN_BOOLEAN)
#undef KIVSYNC_PLAIN_BOOLEAN_RULE
#undef KIVSYNC_PLAIN_BOOLEAN_PLAIN_NOGET
#undef KIVSYNC_PLAIN_BOOLEAN_PLAIN
#undef KIVSYNC_PLAIN_BOOLEAN

#define KIVSYNC_PLAIN_TEXT(Camel, CONSTANT, text, kind) KIVSYNC_PLAIN_TEXT_##kind(Camel)
#define KIVSYNC_PLAIN_TEXT_PLAIN(Camel) \
    void Self::_update##Camel(const std::string& name, const char* value) { _store(p##Camel##_, name, value); }
#define KIVSYNC_PLAIN_TEXT_RULE(Camel)
#define KIVSYNC_PLAIN_TEXT_RULE_NOGET(Camel)
KIVSYNC_TEXT_OPTIONS(KIVSYNC_PLAIN_TEXT)
#undef KIVSYNC_PLAIN_TEXT_RULE_NOGET
#undef KIVSYNC_PLAIN_TEXT_RULE
#undef KIVSYNC_PLAIN_TEXT_PLAIN
#undef KIVSYNC_PLAIN_TEXT

void Self::_updateP(const std::string&, const char*) {
    _checkP();
    _updateP();
}

// Sets the switch without the check that the two-argument form makes before calling it.
void Self::_updateP() { _set(pP_, _P_); }

// Counts occurrences and ignores any value: given twice, the property holds 2.
void Self::_updateVerbose(const std::string& name, const char* /*value*/) {
    if (!verbose_) {
        verbose_.reset(KivCLIUShortProperty::createInstance(name, static_cast<uint16_t>(1), false));
    } else if (verbose_->getValue() < std::numeric_limits<uint16_t>::max()) {
        // Stops at the top instead of wrapping round to silence.
        verbose_->setValue(static_cast<uint16_t>(verbose_->getValue() + 1));
    }
}

// Collects repeats into one comma-separated text: "a" and then "b" become "a,b". Earlier words are
// kept, unlike in _store, where the last value replaces them.
void Self::_appendWords(std::unique_ptr<StringProperty>& property, const std::string& name, const char* value) {
    _requireValue(value);
    if (property) {
        property->update(property->getValue() + "," + value);
    } else {
        property.reset(KivCLIStringProperty::createInstance(name, value, false));
    }
}

void Self::_updateInfo(const std::string& name, const char* value) { _appendWords(pInfo_, name, value); }

void Self::_updateDebug(const std::string& name, const char* value) { _appendWords(pDebug_, name, value); }

// A negation is kept even when -r was never given, so that it also takes back -a's recursion;
// a later -a gives it back.
void Self::_updateNoRecursive(const std::string&, const char*) {
    if (pRecursive_) {
        pRecursive_->setValue(false);
    } else {
        pRecursive_.reset(KivCLIBooleanProperty::createInstance(RECURSIVE_, false, false));
    }
}

void Self::_updateArchive(const std::string&, const char*) {
    _set(pArchive_, ARCHIVE_);
    // Removes the stored refusal instead of setting it to true, so recursion follows from -a again
    // and -r itself does not count as given.
    if (_recursionRefused()) pRecursive_.reset();
}

// Order decides here: --files-from turns relative on, so --no-relative after it takes that back,
// while the same negation before it has no effect.
void Self::_updateNoRelative(const std::string&, const char*) { _clear(pRelative_); }

void Self::_updateNoDirs(const std::string&, const char*) { _clear(pDirs_); }

// --super and --no-super exclude each other, and the last one given holds. The loser is set to
// false and not removed: after "--super --no-super" both properties exist.
void Self::_updateSuper(const std::string&, const char*) {
    _set(pSuper_, SUPER_);
    if (_yes(pNoSuper_)) _clear(pNoSuper_);
}

void Self::_updateNoSuper(const std::string&, const char*) {
    _set(pNoSuper_, NO_SUPER_);
    if (_yes(pSuper_)) _clear(pSuper_);
}

void Self::_updateDryRunSpec(const std::string& name, const char* value) {
    _requireValue(value);
    if (dryRunSpec_) {
        dryRunSpec_->update(value);
    } else {
        dryRunSpec_.reset(KivCLINoDiskIOProperty::createInstance(name, value, false));
    }
}

void Self::_updateDryRunKeepRead(const std::string&, const char*) {
    // Looks at the opposite switch before setting its own. _updateDryRunKeepWrite makes the
    // mirrored check, so the pair is refused in either order and the switch given first stays as
    // it was.
    if (_yes(pDryRunKeepWrite_)) {
        throw ::luzo::_rt::LuzoIllegalArgumentException(CLAZZ, __LINE__,
                                                         "Both keeping to read and to write on --dry-run cannot work.");
    }
    _set(pDryRunKeepRead_, DRY_RUN_KEEP_READ_);
}

void Self::_updateDryRunKeepWrite(const std::string&, const char*) {
    if (_yes(pDryRunKeepRead_)) {
        throw ::luzo::_rt::LuzoIllegalArgumentException(CLAZZ, __LINE__,
                                                         "Both keeping to read and to write on --dry-run cannot work.");
    }
    _set(pDryRunKeepWrite_, DRY_RUN_KEEP_WRITE_);
}

void Self::_updateOneFileSystem(const std::string&, const char*) {
    // Has to leave oneFileSystem_ non-null, because the next line dereferences it. The count goes
    // from 0 to 1 to 2 and stops there, so a third repeat changes nothing.
    _checkOneFileSystem();
    if (oneFileSystem_->getValue() < 2) oneFileSystem_->setValue(static_cast<uint16_t>(oneFileSystem_->getValue() + 1));
}

void Self::_updateInplace(const std::string&, const char*) {
    _set(pInplace_, INPLACE_);
    // An empty partial-dir is no conflict. _updatePartialDir makes the same check from its side,
    // so the pair is refused whichever comes first. pInplace_ is already set when this throws.
    if (!getPartialDir().empty()) {
        throw ::luzo::_rt::LuzoIllegalArgumentException(CLAZZ, __LINE__, "--inplace cannot be used with --partial-dir");
    }
    if (_yes(pDelayUpdates_)) {
        throw ::luzo::_rt::LuzoIllegalArgumentException(CLAZZ, __LINE__,
                                                         "--inplace cannot be used with --delay-updates");
    }
}

// A backup's name is the file's own with the suffix added: a slash would put it in another
// directory.
void Self::_updateSuffix(const std::string& name, const char* value) {
    // The check reads the stored text, so a refused suffix is still in pSuffix_ when the exception
    // leaves. ".bak" passes, "old/x" does not.
    _store(pSuffix_, name, value);
    if (pSuffix_->getValue().find('/') != std::string::npos) {
        throw ::luzo::_rt::LuzoIllegalArgumentException(CLAZZ, __LINE__,
                                                        "--suffix cannot contain slashes: " + pSuffix_->getValue());
    }
}

void Self::_updatePartialDir(const std::string& name, const char* value) {
    _store(pPartialDir_, name, value);
    if (!pPartialDir_->getValue().empty() && _yes(pInplace_)) {
        throw ::luzo::_rt::LuzoIllegalArgumentException(CLAZZ, __LINE__, "--inplace cannot be used with --partial-dir");
    }
}

void Self::_updateDelayUpdates(const std::string&, const char*) {
    // Refuses the option in every case, before anything is stored.
    throw ::luzo::_rt::LuzoIllegalArgumentException(CLAZZ, __LINE__, "--delay-updates dose not support now.");
}

// Every --chmod applies, in the order given, as one list of changes.
void Self::_updateChmod(const std::string& name, const char* value) {
    // The value is validated by itself before it is joined to the earlier ones, so the refusal
    // names just the part that is wrong and leaves the stored list unchanged.
    _requireValue(value);
    try {
        ::_kiv::util::KivuUnixModeModifierList::validate(value, true);
    } catch (const ::luzo::_rt::LuzoRuntimeException&) {
        throw KivCLIRefusedValueException(CLAZZ, __LINE__, "--" + name + ": invalid mode \"" + value + "\"");
    }
    // A comma joins only two non-empty texts: "u+w" and then "go-r" become "u+w,go-r". In the
    // other cases the new value is stored alone, so joining leaves no empty item at either end.
    if (pChmod_ && !pChmod_->getValue().empty() && *value != '\0') {
        pChmod_->update(pChmod_->getValue() + "," + value);
    } else {
        _store(pChmod_, name, value);
    }
}

// Read again at set-up; named here while the option is known.
void Self::_updateStopAt(const std::string& name, const char* value) {
    _requireValue(value);
    try {
        ::_kiv::_cli::_common::prop::KivCLIDateAndTimeProperty::validate(value);
    } catch (const ::luzo::_rt::LuzoIllegalArgumentException&) {
        throw KivCLIRefusedValueException(
            CLAZZ, __LINE__, "--" + name + ": invalid or past date and time \"" + value + "\"");
    }
    // Keeps the text as typed; the validation above only decides whether it is accepted.
    _store(pStopAt_, name, value);
}

void Self::_updateMaxDelete(const std::string& name, const char* value) {
    // -1 is kept: a negative limit has its meaning (no deletion at all) in the transfer set-up.
    _storeInteger(maxDelete_, name, value, -1, INT32_MAX, KivCLINumberText::range(-1, INT32_MAX));
}

// The levels of deflate; -1 is its own default level.
void Self::_updateCompressLevel(const std::string& name, const char* value) {
    _storeInteger(compressLevel_, name, value, -1, 9, KivCLINumberText::range(-1, 9));
}

void Self::_updateStopAfter(const std::string& name, const char* value) {
    _requireValue(value);
    // The largest number of minutes whose seconds the run-time limit holds.
    constexpr int32_t MOST_MINUTES = 2147483646 / 60;
    // The limit works out to 35791394 minutes. Times 60 that is 2147483640 seconds, while one
    // minute more would be 2147483700, too much for a signed 32-bit number.
    const std::string what =
        "not a number of minutes from 1 to " + std::to_string(MOST_MINUTES) + ", or -1 for no limit";
    // The range starts at -1 to let "no limit" through, which also admits 0; that is why 0 needs
    // its own test below, with the same description in its refusal.
    const auto minutes = static_cast<int32_t>(KivCLINumberText::option(name, value, -1, MOST_MINUTES, what));
    // 0 would stop the run before it began: refused, as rsync refuses it.
    if (minutes == 0) throw KivCLIRefusedValueException(CLAZZ, __LINE__, KivCLINumberText::optionLine(name, value, what));
    // --time-limit lands here too, under stop-after's own name.
    if (stopAfter_) {
        stopAfter_->setValue(minutes);
    } else {
        stopAfter_.reset(KivCLIIntegerProperty::createInstance(STOP_AFTER_, minutes, false));
    }
}

void Self::_updateModifyWindow(const std::string& name, const char* value) {
    _storeInteger(modifyWindow_, name, value, 0, INT32_MAX, "not a number of seconds from 0 to " +
                                                                std::to_string(INT32_MAX));
}

// With power 0 a bare "1024" means 1024 bytes, the same as "1K".
void Self::_updateMaxSize(const std::string& name, const char* value) { _storeSize(maxSize_, name, value, 0); }

void Self::_updateMinSize(const std::string& name, const char* value) { _storeSize(minSize_, name, value, 0); }

// A bare number counts units of 1024 bytes.
void Self::_updateBwlimit(const std::string& name, const char* value) { _storeSize(bwlimit_, name, value, 1); }

// The form of the map is checked before the conflict with --chown, so a malformed map is reported
// as such even when both apply. --usermap and --groupmap may stand together; each conflicts only
// with --chown.
void Self::_updateUsermap(const std::string& name, const char* value) {
    _requireValue(value);
    ::_kiv::util::KivuUnixOwnerMapList::validate(value);
    if (pChown_) throw ::luzo::_rt::LuzoIllegalStateException(CLAZZ, __LINE__, "--usermap : --chown option already set.");
    _store(pUsermap_, name, value);
}

void Self::_updateGroupmap(const std::string& name, const char* value) {
    _requireValue(value);
    ::_kiv::util::KivuUnixGroupMapList::validate(value);
    if (pChown_) {
        throw ::luzo::_rt::LuzoIllegalStateException(CLAZZ, __LINE__, "--groupmap : --chown option already set.");
    }
    _store(pGroupmap_, name, value);
}

void Self::_updateChown(const std::string& name, const char* value) {
    _requireValue(value);
    ::_kiv::util::KivuUnixOwnerGroupSpecifier::validate(value);
    // The mirror of the checks in the two map handlers, so the conflict is found in either order.
    // A repeated --chown is no conflict and updates the stored one.
    if (pUsermap_) throw ::luzo::_rt::LuzoIllegalStateException(CLAZZ, __LINE__, "--chown : --usermap option already set.");
    if (pGroupmap_) {
        throw ::luzo::_rt::LuzoIllegalStateException(CLAZZ, __LINE__, "--chown : --groupmap option already set.");
    }
    _store(pChown_, name, value);
}

void Self::_updateFilesFrom(const std::string& name, const char* value) {
    _store(pFilesFrom_, name, value);
    // A list of names implies both --relative and --dirs, as in rsync. They are set as if the user
    // had given them, so a later --no-relative or --no-dirs can turn them off again.
    _set(pRelative_, RELATIVE_);
    _set(pDirs_, DIRS_);
}

void Self::_updateInfoName() {
    // --itemize-changes and --out-format both need this word, and either may be repeated; the flag
    // keeps it from being appended twice. After "--info stats" the text becomes "stats,name".
    if (infoNameAdded_) return;
    _appendWords(pInfo_, INFO_, "name");
    infoNameAdded_ = true;
}

void Self::_updateItemizeChanges(const std::string&, const char*) {
    _set(pItemizeChanges_, ITEMIZE_CHANGES_);
    _updateInfoName();
}

void Self::_updateOutFormat(const std::string& name, const char* value) {
    _store(pOutFormat_, name, value);
    _updateInfoName();
}

// The deletion timings: the last one given wins, and --delete alone means during.
void Self::_updateDel(const std::string&, const char*) {
    // The timing handlers keep one rule: when they return, exactly one of before, during, delay
    // and after is true, and pDelete_ is true with it. A new timing would have to be cleared in
    // each of the others.
    _set(pDel_, DEL_);
    _set(pDeleteDuring_, DELETE_DURING_);
    _set(pDelete_, DELETE_);
    _clear(pDeleteBefore_);
    _clear(pDeleteDelay_);
    _clear(pDeleteAfter_);
}

void Self::_updateDelete(const std::string&, const char*) {
    _set(pDelete_, DELETE_);
    // During is chosen only when no other timing is in force. "--delete-after --delete" keeps
    // after, while "--delete --delete-after" first picks during and then clears it.
    if (!_yes(pDeleteBefore_) && !_yes(pDeleteDelay_) && !_yes(pDeleteAfter_)) {
        _set(pDel_, DEL_);
        _set(pDeleteDuring_, DELETE_DURING_);
    }
}

void Self::_updateDeleteBefore(const std::string&, const char*) {
    _set(pDeleteBefore_, DELETE_BEFORE_);
    _set(pDelete_, DELETE_);
    _clear(pDeleteDuring_);
    _clear(pDeleteDelay_);
    _clear(pDeleteAfter_);
}

void Self::_updateDeleteDuring(const std::string&, const char*) {
    _set(pDeleteDuring_, DELETE_DURING_);
    _set(pDel_, DEL_);
    _set(pDelete_, DELETE_);
    _clear(pDeleteBefore_);
    _clear(pDeleteDelay_);
    _clear(pDeleteAfter_);
}

void Self::_updateDeleteDelay(const std::string&, const char*) {
    _set(pDeleteDelay_, DELETE_DELAY_);
    _set(pDelete_, DELETE_);
    _clear(pDeleteBefore_);
    _clear(pDeleteDuring_);
    _clear(pDeleteAfter_);
}

void Self::_updateDeleteAfter(const std::string&, const char*) {
    _set(pDeleteAfter_, DELETE_AFTER_);
    _set(pDelete_, DELETE_);
    _clear(pDeleteBefore_);
    _clear(pDeleteDelay_);
    _clear(pDeleteDuring_);
}

void Self::_updateDeleteExcluded(const std::string& name, const char* value) {
    _set(pDeleteExcluded_, DELETE_EXCLUDED_);
    // Deleting excluded files implies deletion. Going through _updateDelete keeps a timing chosen
    // earlier, or falls back to during when there is none.
    _updateDelete(name, value);
}

// Keeps the first value and the number of occurrences for the dump. The count stops at 65535: if
// it wrapped to 0, the next value would replace the first.
void Self::_record(FirstOccurrence& record, const char* value) {
    if (record.count == 0) record.value = value;
    if (record.count < std::numeric_limits<uint16_t>::max()) ++record.count;
}

// One list takes the rules of the different filter options in command-line order. The name is used
// only when the list is created; later calls add just their rule.
void Self::_addFilter(const std::string& name, const std::string& rule) {
    if (filters_) {
        filters_->addFilter(rule);
    } else {
        filters_.reset(KivCLIFiltersProperty::createInstance(name, rule, false));
    }
}

namespace {

// Merge and dir-merge rules are carried and never match: taken from a user they would silently
// do nothing (and leave unprotected what they were to protect).
bool readsRulesFromFile(const std::string& rule) {
    // Only the start of the rule is compared, so the text has to be in normalized form. A rule
    // shorter than the prefix simply compares unequal.
    return rule.compare(0, std::strlen(KivdTransferFileFilter::RULE_MERGE_TSTR_),
                        KivdTransferFileFilter::RULE_MERGE_TSTR_) == 0 ||
           rule.compare(0, std::strlen(KivdTransferFileFilter::RULE_DIR_MERGE_TSTR_),
                        KivdTransferFileFilter::RULE_DIR_MERGE_TSTR_) == 0;
}

// Completes a message that begins with the option and the offending rule, hence the leading colon.
constexpr const char* FILE_RULES_REFUSED =
    ": rules read from a file are not supported here; use --exclude-from or --include-from";

}  // namespace

// Turns the user's text into the form that is stored and throws for what cannot be used, without
// storing anything itself. With asExclude "A" becomes "exclude A". With both flags false the text
// names its own action, so "- *.bak" becomes "exclude *.bak".
std::string Self::_checkedRule(const std::string& option, const char* value, bool asExclude, bool asInclude) {
    _requireValue(value);
    const bool pattern = asExclude || asInclude;
    const std::string quoted = std::string("\"") + value + "\"";
    std::string rule;
    try {
        rule = KivdTransferFileFilter::normalize(value, asExclude, asInclude);
    } catch (const ::luzo::_rt::LuzoIllegalArgumentException&) {
        throw KivCLIRefusedValueException(CLAZZ, __LINE__, "--" + option + ": unknown rule " + quoted);
    }
    if (readsRulesFromFile(rule)) {
        throw KivCLIRefusedValueException(CLAZZ, __LINE__, "--" + option + " '" + value + "'" + FILE_RULES_REFUSED);
    }
    // Loaded now, so that a bad rule or pattern is named here and not as bad input at set-up.
    try {
        // A throwaway filter: what counts is whether load throws, and the object is gone at the
        // end of the block.
        KivdTransferFileFilter loaded;
        loaded.load(rule, 0);
    } catch (const ::luzo::_rt::LuzoIllegalArgumentException&) {
        throw KivCLIRefusedValueException(CLAZZ, __LINE__,
                                          "--" + option + (pattern ? ": invalid pattern " : ": invalid rule ") + quoted);
    }
    return rule;
}

void Self::_updateFilter(const std::string& name, const char* value) {
    // Checked first, recorded next and added last: a refused rule leaves neither a record nor a
    // list entry, and _record can rely on a value that is not null. The record gets the typed
    // text, the list the normalized rule.
    const std::string rule = _checkedRule(name, value, false, false);
    _record(filterRecord_, value);
    _addFilter(name, rule);
}

void Self::_updateExclude(const std::string& name, const char* value) {
    // The first flag marks the value as a bare pattern to exclude, so the user types no action in
    // front of it; _updateInclude sets the second flag instead.
    const std::string rule = _checkedRule(name, value, true, false);
    _record(excludeRecord_, value);
    _addFilter(name, rule);
}

void Self::_updateInclude(const std::string& name, const char* value) {
    const std::string rule = _checkedRule(name, value, false, true);
    _record(includeRecord_, value);
    _addFilter(name, rule);
}

// The list is read now, while the command line is parsed; "-" is standard input.
void Self::_addFilesOf(const std::string& name, const char* path, unsigned char kind) {
    // A list that cannot be opened is named with its cause, as rsync names it.
    if (!KivdTransferListFileReader::isStandardInput(path)) {
        // Opened only to learn whether and why it fails, then closed again; the rules are read
        // through the merge file object below. Standard input has no path to try and skips this
        // step.
        std::FILE* opened = std::fopen(path, "r");
        if (opened == nullptr) {
            // Saved at once, because building the message calls library code that may change
            // errno.
            const int error = errno;
            const char* what = kind == KivdTransferFileFilterMergeFile::KIND_INCLUDE_PATTERNS_ ? "include" : "exclude";
            throw KivCLIRefusedValueException(
                CLAZZ, __LINE__, std::string("failed to open ") + what + " file " + path + ": " + std::strerror(error));
        }
        std::fclose(opened);
    }
    std::unique_ptr<KivdTransferFileFilterMergeFile> file(KivdTransferFileFilterMergeFile::createInstance(path, kind));
    while (file->hasNextFileFilter()) {
        // Each entry passes the same two checks as a rule typed on the command line, but its
        // refusal also names the list it came from. An empty list adds no rules and is no error.
        const std::string rule = file->getNextFileFilter();
        const std::string where = "--" + name + " " + path + ": \"" + rule + "\"";
        if (readsRulesFromFile(rule)) throw KivCLIRefusedValueException(CLAZZ, __LINE__, where + FILE_RULES_REFUSED);
        try {
            KivdTransferFileFilter loaded;
            loaded.load(rule, 0);
        } catch (const ::luzo::_rt::LuzoIllegalArgumentException&) {
            throw KivCLIRefusedValueException(CLAZZ, __LINE__, where + ": invalid rule or pattern");
        }
        // Added one at a time in file order, at this option's place among the other rules. Entries
        // before a refused one stay in the list.
        _addFilter(name, rule);
    }
}

void Self::_updateExcludeFrom(const std::string& name, const char* value) {
    _requireValue(value);
    // The list is read before the record is made, so a path is counted only when all its entries
    // were accepted. The record counts files, not the patterns in them.
    _addFilesOf(name, value, KivdTransferFileFilterMergeFile::KIND_EXCLUDE_PATTERNS_);
    _record(excludeFromRecord_, value);
}

void Self::_updateIncludeFrom(const std::string& name, const char* value) {
    _requireValue(value);
    // The kind makes the entries include rules and also picks the word "include" in the message
    // for a list that cannot be opened.
    _addFilesOf(name, value, KivdTransferFileFilterMergeFile::KIND_INCLUDE_PATTERNS_);
    _record(includeFromRecord_, value);
}

void Self::_updateKivExclude(const std::string& name, const char*) {
    // Has to leave kivExclude_ non-null, because the next line reads its value.
    _checkKivExclude();
    // The first and second occurrence each add a rule and raise the counter. From the third on it
    // stands at 2, so no rule is added and only the notice is printed.
    if (kivExclude_->getValue() < 2) {
        kivExclude_->setValue(static_cast<uint16_t>(kivExclude_->getValue() + 1));
        // Uses the shared list, so this rule's place among the --exclude and --include rules
        // follows the command line.
        _addFilter(name, KivdTransferFileFilter::normalize("-H", false, false));
        return;
    }
    // Straight to standard output: --quiet does not hide it.
    std::puts("Redundant --kiv-exclude options will be ignored.");
}

}  // namespace _kiv::_cli::kivsync
