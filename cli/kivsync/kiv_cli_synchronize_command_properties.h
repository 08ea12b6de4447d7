/*
 * Holds kivsync's command line as one typed property per option and hands the result to the
 * transfer setup. Three macro tables drive the class: their rows become name constants, and the
 * boolean and text rows also become accessors, handler and check declarations and members, so a
 * new row in those two tables reaches all of these places at once. An option that was not given is
 * a null pointer, which the accessors turn into a default. Occurrences come in through update() by
 * name and value, and operands through calls of their own. setupCommandProperties() then writes
 * the outcome over what the configuration has already filled in. The three tables stay defined for
 * files that include this header, while the helper macros that expand them are undefined right
 * after use.
 */
#pragma once

#include <getopt.h>

#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "cli/common/kiv_cli_target_file_path.h"
#include "cli/common/kiv_cli_unicast_path_list.h"
#include "cli/common/prop/kiv_cli_boolean_property.h"
#include "cli/common/prop/kiv_cli_client_command_properties.h"
#include "cli/common/prop/kiv_cli_no_disk_io_property.h"
#include "cli/common/prop/kiv_cli_scalar_properties.h"
#include "cli/kivsync/kiv_cli_filters_property.h"

// kivsync's yes/no options: X(Camel, CONSTANT, "name", kind). PLAIN options only set themselves;
// RULE options have handlers of their own; PLAIN_NOGET options have an accessor of their own.
#define KIVSYNC_BOOLEAN_OPTIONS(X)                                    \
    X(Quiet, QUIET_, "quiet", PLAIN)                                  \
    X(Checksum, CHECKSUM_, "checksum", PLAIN)                         \
    X(Archive, ARCHIVE_, "archive", RULE)                             \
    X(Recursive, RECURSIVE_, "recursive", PLAIN)                      \
    X(Relative, RELATIVE_, "relative", PLAIN)                         \
    X(NoImpliedDirs, NO_IMPLIED_DIRS_, "no-implied-dirs", PLAIN)      \
    X(Backup, BACKUP_, "backup", PLAIN)                               \
    X(Update, UPDATE_, "update", PLAIN)                               \
    X(Inplace, INPLACE_, "inplace", RULE)                             \
    X(Append, APPEND_, "append", PLAIN)                               \
    X(AppendVerify, APPEND_VERIFY_, "append-verify", PLAIN)           \
    X(Dirs, DIRS_, "dirs", PLAIN)                                     \
    X(Mkpath, MKPATH_, "mkpath", PLAIN)                               \
    X(Links, LINKS_, "links", PLAIN)                                  \
    X(CopyLinks, COPY_LINKS_, "copy-links", PLAIN)                    \
    X(CopyUnsafeLinks, COPY_UNSAFE_LINKS_, "copy-unsafe-links", PLAIN) \
    X(SafeLinks, SAFE_LINKS_, "safe-links", PLAIN)                    \
    X(MungeLinks, MUNGE_LINKS_, "munge-links", PLAIN)                 \
    X(CopyDirlinks, COPY_DIRLINKS_, "copy-dirlinks", PLAIN)           \
    X(KeepDirlinks, KEEP_DIRLINKS_, "keep-dirlinks", PLAIN)           \
    X(HardLinks, HARD_LINKS_, "hard-links", PLAIN)                    \
    X(Perms, PERMS_, "perms", PLAIN)                                  \
    X(Executability, EXECUTABILITY_, "executability", PLAIN)          \
    X(Acls, ACLS_, "acls", PLAIN)                                     \
    X(Xattrs, XATTRS_, "xattrs", PLAIN)                               \
    X(Owner, OWNER_, "owner", PLAIN)                                  \
    X(Group, GROUP_, "group", PLAIN)                                  \
    X(Devices, DEVICES_, "devices", PLAIN)                            \
    X(Specials, SPECIALS_, "specials", PLAIN)                         \
    X(Times, TIMES_, "times", PLAIN)                                  \
    X(Atimes, ATIMES_, "atimes", PLAIN)                               \
    X(OpenNoatime, OPEN_NOATIME_, "open-noatime", PLAIN)              \
    X(Crtimes, CRTIMES_, "crtimes", PLAIN)                            \
    X(OmitDirTimes, OMIT_DIR_TIMES_, "omit-dir-times", PLAIN)         \
    X(OmitLinkTimes, OMIT_LINK_TIMES_, "omit-link-times", PLAIN)      \
    X(Super, SUPER_, "super", RULE)                                   \
    X(NoSuper, NO_SUPER_, "no-super", RULE)                           \
    X(FakeSuper, FAKE_SUPER_, "fake-super", PLAIN)                    \
    X(Sparse, SPARSE_, "sparse", PLAIN)                               \
    X(DryRun, DRY_RUN_, "dry-run", PLAIN_NOGET)                       \
    X(DryRunKeepRead, DRY_RUN_KEEP_READ_, "dry-run-keep-read", RULE)  \
    X(DryRunKeepWrite, DRY_RUN_KEEP_WRITE_, "dry-run-keep-write", RULE) \
    X(DryRunKeepMemalign, DRY_RUN_KEEP_MEMALIGN_, "dry-run-keep-memalign", PLAIN) \
    X(AutoRerun, AUTO_RERUN_, "auto-rerun", PLAIN)                    \
    X(WholeFile, WHOLE_FILE_, "whole-file", PLAIN)                    \
    X(Existing, EXISTING_, "existing", PLAIN)                         \
    X(IgnoreExisting, IGNORE_EXISTING_, "ignore-existing", PLAIN)     \
    X(RemoveSourceFiles, REMOVE_SRC_FILES_, "remove-source-files", PLAIN) \
    X(Del, DEL_, "del", RULE)                                         \
    X(Delete, DELETE_, "delete", RULE)                                \
    X(DeleteBefore, DELETE_BEFORE_, "delete-before", RULE)            \
    X(DeleteDuring, DELETE_DURING_, "delete-during", RULE)            \
    X(DeleteDelay, DELETE_DELAY_, "delete-delay", RULE)               \
    X(DeleteAfter, DELETE_AFTER_, "delete-after", RULE)               \
    X(DeleteExcluded, DELETE_EXCLUDED_, "delete-excluded", RULE)      \
    X(IgnoreErrors, IGNORE_ERRORS_, "ignore-errors", PLAIN)           \
    X(Force, FORCE_, "force", PLAIN)                                  \
    X(Partial, PARTIAL_, "partial", PLAIN)                            \
    X(DelayUpdates, DELAY_UPDATES_, "delay-updates", RULE)            \
    X(PruneEmptyDirs, PRUNE_EMPTY_DIRS_, "prune-empty-dirs", PLAIN)   \
    X(NumericIds, NUMERIC_IDS_, "numeric-ids", PLAIN)                 \
    X(IgnoreTimes, IGNORE_TIMES_, "ignore-times", PLAIN)              \
    X(SizeOnly, SIZE_ONLY_, "size-only", PLAIN)                       \
    X(Fuzzy, FUZZY_, "fuzzy", PLAIN)                                  \
    X(Compress, COMPRESS_, "compress", PLAIN)                         \
    X(From0, FROM0_, "from0", PLAIN)                                  \
    X(Stats, STATS_, "stats", PLAIN)                                  \
    X(8BitOutput, _8_BIT_OUTPUT_, "8-bit-output", PLAIN)              \
    X(HumanReadable, HUMAN_READABLE_, "human-readable", PLAIN)        \
    X(Progress, PROGRESS_, "progress", PLAIN)                         \
    X(ItemizeChanges, ITEMIZE_CHANGES_, "itemize-changes", RULE)      \
    X(ListOnly, LIST_ONLY_, "list-only", PLAIN)                       \
    X(D, _D_, "-D", PLAIN)                                            \
    X(F, _F_, "-F", PLAIN)                                            \
    X(P, _P_, "-P", RULE)

// kivsync's text options, absent until given (out-format has its default from the start).
#define KIVSYNC_TEXT_OPTIONS(X)                                       \
    X(Info, INFO_, "info", RULE)                                      \
    X(Debug, DEBUG_, "debug", RULE)                                   \
    X(BackupDir, BACKUP_DIR_, "backup-dir", PLAIN)                    \
    X(Suffix, SUFFIX_, "suffix", RULE)                                \
    X(Chmod, CHMOD_, "chmod", RULE)                                   \
    X(PartialDir, PARTIAL_DIR_, "partial-dir", RULE)                  \
    X(Usermap, USERMAP_, "usermap", RULE)                             \
    X(Groupmap, GROUPMAP_, "groupmap", RULE)                          \
    X(Chown, CHOWN_, "chown", RULE)                                   \
    X(TempDir, TEMP_DIR_, "temp-dir", PLAIN)                          \
    X(CompareDest, COMPARE_DEST_, "compare-dest", PLAIN)              \
    X(CopyDest, COPY_DEST_, "copy-dest", PLAIN)                       \
    X(LinkDest, LINK_DEST_, "link-dest", PLAIN)                       \
    X(SkipCompress, SKIP_COMPRESS_, "skip-compress", PLAIN)           \
    X(FilesFrom, FILES_FROM_, "files-from", RULE)                     \
    X(CopyAs, COPY_AS_, "copy-as", PLAIN)                             \
    X(OutFormat, OUT_FORMAT_, "out-format", RULE_NOGET)               \
    X(LogFile, LOG_FILE_, "log-file", PLAIN)                          \
    X(StopAt, STOP_AT_, "stop-at", RULE)                              \
    X(WriteBatch, WRITE_BATCH_, "write-batch", PLAIN)                 \
    X(OnlyWriteBatch, ONLY_WRITE_BATCH_, "only-write-batch", PLAIN)   \
    X(ReadBatch, READ_BATCH_, "read-batch", PLAIN)

// The other names kivsync takes: X(CONSTANT, "name").
#define KIVSYNC_OTHER_OPTION_NAMES(X)                  \
    X(DRY_RUN_SPEC_, "dry-run-spec")                   \
    X(ONE_FILE_SYSTEM_, "one-file-system")             \
    X(MAX_DELETE_, "max-delete")                       \
    X(MAX_SIZE_, "max-size")                           \
    X(MIN_SIZE_, "min-size")                           \
    X(MOD_WINDOW_, "modify-window")                    \
    X(COMPRESS_LEVEL_, "compress-level")               \
    X(KIV_EXCLUDE_, "kiv-exclude")                     \
    X(FILTER_, "filter")                               \
    X(EXCLUDE_, "exclude")                             \
    X(EXCLUDE_FROM_, "exclude-from")                   \
    X(INCLUDE_, "include")                             \
    X(INCLUDE_FROM_, "include-from")                   \
    X(BWLIMIT_, "bwlimit")                             \
    X(STOP_AFTER_, "stop-after")                       \
    X(TIME_LIMIT_, "time-limit")                       \
    X(VERBOSE_, "verbose")                             \
    X(NO_RECURSIVE_, "no-recursive")                   \
    X(NO_r_, "no-r")                                   \
    X(NO_RELATIVE_, "no-relative")                     \
    X(NO_R_, "no-R")                                   \
    X(NO_DIRS_, "no-dirs")                             \
    X(NO_d_, "no-d")

namespace kiv::command {
// A forward declaration is enough because setupCommandProperties() takes the class by reference;
// code that touches its members must include its full definition.
class KivTransferCommandProperties;
}

namespace _kiv::_cli::kivsync {

// kivsync's options: every long option and short letter of its command line, checked and kept
// as typed properties, the source and destination operands, and the accessors the start-up and
// the transfer setup read them through.
class KivCLISynchronizeCommandProperties : public ::_kiv::_cli::_common::prop::KivCLIClientCommandProperties {
public:
    static constexpr const char* CLAZZ = "_kiv::_cli::kivsync::KivCLISynchronizeCommandProperties";
    static constexpr uint64_t FEATURES_ = 0xf000000000000000ULL;

// The row X(Quiet, QUIET_, "quiet", PLAIN) becomes static inline const std::string QUIET_ =
// "quiet". The inline keyword gives the whole program one object per name although many files
// include this header, so the address of a constant is the same everywhere, which Rule::name
// relies on.
#define KIVSYNC_NAME_CONSTANT(Camel, CONSTANT, text, kind) static inline const std::string CONSTANT = text;
// The third table has rows of two columns, so it needs a macro with two parameters; passing it the
// four-parameter one would not compile.
#define KIVSYNC_OTHER_NAME_CONSTANT(CONSTANT, text) static inline const std::string CONSTANT = text;
    // All three tables expand into the same class scope, so a constant name may appear only once
    // across them. The constant for "8-bit-output" starts with an underscore because an identifier
    // cannot start with a digit; its Camel column can, since it is always pasted behind a prefix,
    // as in get8BitOutput and p8BitOutput_.
    KIVSYNC_BOOLEAN_OPTIONS(KIVSYNC_NAME_CONSTANT)
    KIVSYNC_TEXT_OPTIONS(KIVSYNC_NAME_CONSTANT)
    KIVSYNC_OTHER_OPTION_NAMES(KIVSYNC_OTHER_NAME_CONSTANT)
#undef KIVSYNC_NAME_CONSTANT
#undef KIVSYNC_OTHER_NAME_CONSTANT

    // The short letters of getopt_long; only @, T and f take an argument.
    static constexpr const char* SHORT_OPTIONS_ = "DPqcarRbudlLkKpEogtOJSnWxmIz0s8hiVv@:T:f:";
    // A plain number, not computed from the tables above: adding a row there does not change it.
    static constexpr int NUMBER_OF_LONG_OPTIONS = 137;
    // The long-option table, ended by a zero entry; a short letter stands for the first entry
    // that carries it.
    static const struct option* getLongOptions();
    // The help text, the detailed one when help was asked at least twice; ends with a line break.
    static const std::string& getHelpText(bool detailed);

    static KivCLISynchronizeCommandProperties* createInstance();
    KivCLISynchronizeCommandProperties();
    // Declaring a destructor suppresses the implicit move operations, and the unique_ptr members
    // rule out copying. An instance therefore stays where it was made and is passed on by pointer
    // or reference.
    ~KivCLISynchronizeCommandProperties() override;

    void print(const std::string& applicationLogPath) const override;
    void printSourceList() const;
    void printDestination() const;

    // The list is returned by value, so a caller may sort or change it without touching the name
    // constants.
    static std::list<std::string> getOptionNames();

    // One option occurrence by its full long name ("-D", "-P" for those letters); value is null
    // for an option without argument. Every refusal is an exception of the foundation library.
    void update(const char* name, const char* value);

    // Operands: the list first, then each source, then the destination.
    void setupSourceList();
    void addSource(const std::string& operand);
    // With --relative, the first source whose names sent would climb out of their base with
    // "..", else empty.
    std::string sourceClimbingOutOfItsBase() const;
    // With a destination on this machine, the owner and group names --chown, --usermap and
    // --groupmap give that it does not know, each once with its option's name: such a file keeps
    // its ids.
    std::vector<std::pair<std::string, std::string>> unknownMappedNamesOnReceiver() const;
    void setDestination(const std::string& operand);
    void applySourceHostAndPort(const std::string& host, uint16_t port);

    // The settings of the one transfer from the options, after the configuration filled them;
    // whatever a rule leaves alone keeps the configuration's value. Stops at the first refusal
    // with the properties partly filled.
    void setupCommandProperties(::kiv::command::KivTransferCommandProperties& properties);

    // Tells whether the filter property object exists, not how many rules it holds;
    // getNumberOfFilters() gives the count and returns 0 when there is no object.
    bool hasFilters() const { return filters_ != nullptr; }
    size_t getNumberOfFilters() const { return filters_ ? filters_->getNumberOfFilters() : 0; }
    // Call this before a pass over the rules, then hasNextFilter() ahead of each getNextFilter().
    // The position is shared state and not a cursor owned by the caller, so two passes over the
    // same instance cannot be interleaved.
    void resetFiltersIterator();
    bool hasNextFilter() const;
    std::string getNextFilter();

// Expands to bool getQuiet() const for Quiet. The private helper _yes() is declared further down,
// which works because member function bodies are compiled as if the class were already complete.
#define KIVSYNC_GETTER_PLAIN(Camel) bool get##Camel() const { return _yes(p##Camel##_); }
// A RULE option differs from a PLAIN one in how it is set, not in how it is read, so both get the
// same accessor.
#define KIVSYNC_GETTER_RULE(Camel) KIVSYNC_GETTER_PLAIN(Camel)
// Deliberately expands to nothing. DryRun uses this kind because getDryRun() is written by hand
// below and also looks at dryRunSpec_; a generated accessor of the same name would be a
// redeclaration and would not compile.
#define KIVSYNC_GETTER_PLAIN_NOGET(Camel)
// Pasting the kind column onto the prefix selects one of the macros above: PLAIN gives
// KIVSYNC_GETTER_PLAIN(Quiet), which is then expanded in turn. A new kind therefore needs a
// matching macro here and another in the handler section, or the build fails.
#define KIVSYNC_BOOLEAN_GETTER(Camel, CONSTANT, text, kind) KIVSYNC_GETTER_##kind(Camel)
    // These accessors return false both for an option that was not given and for one stored as
    // false. Code that must tell the two apart has to look at the pointer, as _recursionRefused()
    // does.
    KIVSYNC_BOOLEAN_OPTIONS(KIVSYNC_BOOLEAN_GETTER)
#undef KIVSYNC_BOOLEAN_GETTER
#undef KIVSYNC_GETTER_PLAIN_NOGET
#undef KIVSYNC_GETTER_RULE
#undef KIVSYNC_GETTER_PLAIN

#define KIVSYNC_TEXT_GETTER_PLAIN(Camel) \
    const std::string& get##Camel() const { return p##Camel##_ ? p##Camel##_->getValue() : emptyText_; }
#define KIVSYNC_TEXT_GETTER_RULE(Camel) KIVSYNC_TEXT_GETTER_PLAIN(Camel)
#define KIVSYNC_TEXT_GETTER_RULE_NOGET(Camel)
#define KIVSYNC_TEXT_GETTER(Camel, CONSTANT, text, kind) KIVSYNC_TEXT_GETTER_##kind(Camel)
    KIVSYNC_TEXT_OPTIONS(KIVSYNC_TEXT_GETTER)
#undef KIVSYNC_TEXT_GETTER
#undef KIVSYNC_TEXT_GETTER_RULE_NOGET
#undef KIVSYNC_TEXT_GETTER_RULE
#undef KIVSYNC_TEXT_GETTER_PLAIN

    const std::string& getOutFormat() const { return pOutFormat_ ? pOutFormat_->getValue() : outFormatDefault_; }
    // -n, or a --dry-run-spec.
    bool getDryRun() const { return dryRunSpec_ != nullptr || _yes(pDryRun_); }
    // Zero does not mean that no dry run was asked for: with -n alone, getDryRun() is true while
    // the number of files and the file size are both 0. Ask getDryRun() first.
    uint32_t getDryRunNumberOfFiles() const { return dryRunSpec_ ? dryRunSpec_->getNumberOfFiles() : 0; }
    uint64_t getDryRunFileSize() const { return dryRunSpec_ ? dryRunSpec_->getFileSize() : 0; }
    uint16_t getVerbose() const { return verbose_ ? verbose_->getValue() : 0; }
    // The cast keeps only the low eight bits of the 16-bit property: 2 stays 2, but 256 would come
    // back as 0. The stored value has to stay at 255 or below to be read unchanged.
    uint8_t getOneFileSystem() const { return oneFileSystem_ ? static_cast<uint8_t>(oneFileSystem_->getValue()) : 0; }
    // Here -1 stands for "not given", which leaves 0 free as a real limit; the two size limits and
    // getBwlimit() use the same convention. Callers must test for -1 before treating the result as
    // a limit.
    int32_t getMaxDelete() const { return maxDelete_ ? maxDelete_->getValue() : -1; }
    int64_t getMaxSize() const { return maxSize_ ? maxSize_->getValue() : -1; }
    int64_t getMinSize() const { return minSize_ ? minSize_->getValue() : -1; }
    // Unlike the limits above, an absent option and an explicit 0 look the same to the caller
    // here.
    int32_t getModifyWindow() const { return modifyWindow_ ? modifyWindow_->getValue() : 0; }
    // Returns 5 when no level was given, whether or not compression was asked for. The level alone
    // does not show that compression is on; getCompress() reports that option.
    int32_t getCompressLevel() const { return compressLevel_ ? compressLevel_->getValue() : 5; }
    uint16_t getKivExclude() const { return kivExclude_ ? kivExclude_->getValue() : 0; }
    // Bytes per second.
    int64_t getBwlimit() const { return bwlimit_ ? bwlimit_->getValue() : -1; }
    // Minutes.
    int32_t getStopAfter() const { return stopAfter_ ? stopAfter_->getValue() : 0; }

private:
    // The first value given to one of the five filter options and how often it was given.
    struct FirstOccurrence {
        // Meaningful only when count is above 0; later occurrences raise the count but leave this
        // text as it was.
        std::string value;
        // Zero means that the option was never given. This counts occurrences and not rules: one
        // --exclude-from counts once, however many rules its file holds.
        uint16_t count = 0;
    };

    using BooleanProperty = ::_kiv::_cli::_common::prop::KivCLIBooleanProperty;
    using StringProperty = ::_kiv::_cli::_common::prop::KivCLIStringProperty;
    using Handler = void (KivCLISynchronizeCommandProperties::*)(const std::string& name, const char* value);
    // Pairs an option name with the member function that handles it. The name is held by address,
    // so an entry does not depend on the string constants being constructed before the table; the
    // string may be read only once static initialization has reached it.
    struct Rule {
        const std::string* name;
        Handler handler;
    };
    // Declared without a bound, so the type is incomplete here: sizeof and a range-based for over
    // the table work only after its definition, where the number of entries is known.
    static const Rule RULES_[];

    // A property has three states: null for not given, true, and an object holding false for taken
    // back. This folds the first and the last into false, and the null test has to come first
    // because it guards the dereference.
    static bool _yes(const std::unique_ptr<BooleanProperty>& property) { return property && property->getValue(); }
    // The pointer itself is passed by reference, here and in the helpers below, because an
    // option's property may not exist yet and the helper has to be able to put one in place.
    static void _set(std::unique_ptr<BooleanProperty>& property, const std::string& name);
    static void _clear(std::unique_ptr<BooleanProperty>& property);
    static void _store(std::unique_ptr<StringProperty>& property, const std::string& name, const char* value);
    static void _requireValue(const char* value);
    void _destruct();
    // --no-r given after -a (or alone) takes back the recursion -a implies.
    bool _recursionRefused() const { return pRecursive_ && !pRecursive_->getValue(); }

// Declares a handler with exactly the parameters of the Handler type, so its address can be stored
// in a Rule. The parameters stay unnamed because this is only a declaration.
#define KIVSYNC_HANDLER_PLAIN(Camel) \
    void _update##Camel(const std::string&, const char*);
// The kinds forward to the same declaration because the difference between them lies in the
// accessors and in the function bodies, not in the signature. The separate names must still exist,
// since the kind column is pasted into the macro name.
#define KIVSYNC_HANDLER_PLAIN_NOGET(Camel) KIVSYNC_HANDLER_PLAIN(Camel)
#define KIVSYNC_HANDLER_RULE(Camel) KIVSYNC_HANDLER_PLAIN(Camel)
#define KIVSYNC_HANDLER_RULE_NOGET(Camel) KIVSYNC_HANDLER_PLAIN(Camel)
// One row yields two declarations: Quiet gives _updateQuiet(const std::string&, const char*) and
// _checkQuiet() const. Both need a definition as soon as something uses them, so a new row whose
// handler is entered in RULES_ without a body fails at link time.
#define KIVSYNC_HANDLER(Camel, CONSTANT, text, kind) KIVSYNC_HANDLER_##kind(Camel) void _check##Camel() const;
    // The row for -P declares _updateP with two parameters, and the version without parameters
    // below is an overload of it. Where the address of _updateP is taken as a Handler, the target
    // type picks the one with two parameters.
    KIVSYNC_BOOLEAN_OPTIONS(KIVSYNC_HANDLER)
    KIVSYNC_TEXT_OPTIONS(KIVSYNC_HANDLER)
#undef KIVSYNC_HANDLER
#undef KIVSYNC_HANDLER_RULE_NOGET
#undef KIVSYNC_HANDLER_RULE
#undef KIVSYNC_HANDLER_PLAIN_NOGET
#undef KIVSYNC_HANDLER_PLAIN

    void _updateP();
    // The options of the third table get no generated declarations, so their handlers are listed
    // by hand with the same signature. A handler receives the option's name as well as its value,
    // so one function can serve several names; there is no separate handler for no-r, no-R, no-d
    // or time-limit.
    void _updateVerbose(const std::string& name, const char* value);
    void _updateDryRunSpec(const std::string& name, const char* value);
    void _updateOneFileSystem(const std::string& name, const char* value);
    void _updateNoRecursive(const std::string& name, const char* value);
    void _updateNoRelative(const std::string& name, const char* value);
    void _updateNoDirs(const std::string& name, const char* value);
    void _updateMaxDelete(const std::string& name, const char* value);
    void _updateMaxSize(const std::string& name, const char* value);
    void _updateMinSize(const std::string& name, const char* value);
    void _updateModifyWindow(const std::string& name, const char* value);
    void _updateCompressLevel(const std::string& name, const char* value);
    void _updateKivExclude(const std::string& name, const char* value);
    void _updateFilter(const std::string& name, const char* value);
    void _updateExclude(const std::string& name, const char* value);
    void _updateExcludeFrom(const std::string& name, const char* value);
    void _updateInclude(const std::string& name, const char* value);
    void _updateIncludeFrom(const std::string& name, const char* value);
    void _updateBwlimit(const std::string& name, const char* value);
    void _updateStopAfter(const std::string& name, const char* value);
    void _updateInfoName();
    void _appendWords(std::unique_ptr<StringProperty>& property, const std::string& name, const char* value);
    void _addFilter(const std::string& name, const std::string& rule);
    void _addFilesOf(const std::string& name, const char* path, unsigned char kind);
    // Works on the record it is handed and not on a fixed member, so one function serves all five
    // filter options.
    static void _record(FirstOccurrence& record, const char* value);
    // A refused rule text is named with its option; a rule read from a file is refused here.
    static std::string _checkedRule(const std::string& option, const char* value, bool asExclude, bool asInclude);
    // The caller supplies the permitted range for its option. It should not admit a value that the
    // accessor uses for "not given": if --max-delete could store -1, getMaxDelete() would return
    // the same result as without the option.
    static void _storeInteger(std::unique_ptr<::_kiv::_cli::_common::prop::KivCLIIntegerProperty>& property,
                              const std::string& name, const char* value, int32_t minimum, int32_t maximum,
                              const std::string& what);
    // Sizes go into a 64-bit property because they can exceed 32 bits: 4 GiB is 4294967296, while
    // int32_t ends at 2147483647.
    static void _storeSize(std::unique_ptr<::_kiv::_cli::_common::prop::KivCLILongProperty>& property,
                           const std::string& name, const char* value, int defaultPower);

    // The check functions are const and return nothing, so they can neither correct a property nor
    // report a verdict to the caller; a value that breaks a rule can only be refused by an
    // exception.
    void _checkDestinationPath() const;
    // The owner and group map texts the transfer takes: --chown's when it was given, else
    // --usermap's and --groupmap's.
    struct OwnerGroupMaps {
        // When fromChown is true, both texts come from --chown, and what --usermap and --groupmap
        // gave plays no part.
        std::string usermap;
        std::string groupmap;
        // Lets a caller name the option that the texts really came from, --chown or the two map
        // options.
        bool fromChown = false;
    };
    // Returns a fresh value on each call and no member keeps it, so the result always reflects the
    // options stored at that moment.
    OwnerGroupMaps _ownerGroupMaps() const;
    void _checkSourcePathList() const;
    void _checkFilters() const;
    void _checkVerbose() const;
    void _checkDryRunSpec() const;
    void _checkOneFileSystem() const;
    void _checkMaxDelete() const;
    void _checkMaxSize() const;
    void _checkMinSize() const;
    void _checkModifyWindow() const;
    void _checkCompressLevel() const;
    void _checkKivExclude() const;
    void _checkBwlimit() const;
    void _checkStopAfter() const;

    // Dump helpers.
    static void _printLabel(const char* label);
    void _printSwitch(const char* label, bool value) const;
    // P is deduced from the member passed in, so one helper covers the 16-bit, 32-bit and 64-bit
    // properties. The signature does not tie the format to P, so each call has to pass a format
    // that suits the property's value type.
    template <class P>
    void _printValue(const char* label, const std::unique_ptr<P>& property, const char* format) const;
    void _printText(const char* label, const std::unique_ptr<StringProperty>& property) const;
    static void _printRecord(const char* label, const FirstOccurrence& record, const char* singular,
                             const char* plural);

// Quiet becomes std::unique_ptr<BooleanProperty> pQuiet_. The p prefix and the trailing underscore
// must match what the accessor macros paste together, or those accessors will not compile.
#define KIVSYNC_BOOLEAN_MEMBER(Camel, CONSTANT, text, kind) std::unique_ptr<BooleanProperty> p##Camel##_;
#define KIVSYNC_TEXT_MEMBER(Camel, CONSTANT, text, kind) std::unique_ptr<StringProperty> p##Camel##_;
    // All of these pointers start out null, so a new object reads as a command line without
    // options.
    KIVSYNC_BOOLEAN_OPTIONS(KIVSYNC_BOOLEAN_MEMBER)
    KIVSYNC_TEXT_OPTIONS(KIVSYNC_TEXT_MEMBER)
#undef KIVSYNC_TEXT_MEMBER
#undef KIVSYNC_BOOLEAN_MEMBER

    std::unique_ptr<::_kiv::_cli::_common::prop::KivCLINoDiskIOProperty> dryRunSpec_;
    // Wider than the uint8_t that getOneFileSystem() returns, which is why that accessor needs a
    // cast.
    std::unique_ptr<::_kiv::_cli::_common::prop::KivCLIUShortProperty> oneFileSystem_;
    std::unique_ptr<::_kiv::_cli::_common::prop::KivCLIIntegerProperty> maxDelete_;
    std::unique_ptr<::_kiv::_cli::_common::prop::KivCLILongProperty> maxSize_;
    std::unique_ptr<::_kiv::_cli::_common::prop::KivCLILongProperty> minSize_;
    std::unique_ptr<::_kiv::_cli::_common::prop::KivCLIIntegerProperty> modifyWindow_;
    std::unique_ptr<::_kiv::_cli::_common::prop::KivCLIIntegerProperty> compressLevel_;
    std::unique_ptr<::_kiv::_cli::_common::prop::KivCLIUShortProperty> kivExclude_;
    // A null pointer here is what makes hasFilters() false and the count 0.
    std::unique_ptr<KivCLIFiltersProperty> filters_;
    std::unique_ptr<::_kiv::_cli::_common::prop::KivCLILongProperty> bwlimit_;
    std::unique_ptr<::_kiv::_cli::_common::prop::KivCLIIntegerProperty> stopAfter_;
    std::unique_ptr<::_kiv::_cli::_common::KivUnicastPathList> sources_;
    std::unique_ptr<::_kiv::_cli::_common::TargetFilePath> destination_;
    std::unique_ptr<::_kiv::_cli::_common::prop::KivCLIUShortProperty> verbose_;

    // The text accessors return a reference, so they need an object that outlives the call when an
    // option is absent; a temporary would leave the reference dangling. Nothing may write to this
    // member, because every absent text option would then show the change.
    std::string emptyText_;
    // Kept apart from pOutFormat_, so that a null pointer there still shows that --out-format was
    // not given while getOutFormat() already returns a usable format.
    std::string outFormatDefault_ = "%n%L";
    bool infoNameAdded_ = false;
    // There is one record for each of the five filter options. After --exclude a --exclude b
    // --include c, excludeRecord_ holds "a" with count 2, includeRecord_ holds "c" with count 1,
    // and the other three keep count 0.
    FirstOccurrence filterRecord_;
    FirstOccurrence excludeRecord_;
    FirstOccurrence excludeFromRecord_;
    FirstOccurrence includeRecord_;
    FirstOccurrence includeFromRecord_;
};

}  // namespace _kiv::_cli::kivsync
