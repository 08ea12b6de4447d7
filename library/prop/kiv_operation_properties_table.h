/*
 * Lists the settings of the operation records as macro tables, which the record classes expand
 * several times: to declare accessors, to declare members and to copy them. One row therefore
 * keeps the declaration, the default and the copy of a setting in step. The caller passes in six
 * row macros, and each table takes all six even if it uses one or none, so a new row kind means
 * changing the parameter list of every table. The base table holds what all records share; the
 * others hold what a single record adds.
 */
#pragma once

#include <ctime>

// Every accessor of the operation records, once (see kiv_property_table.h for the row kinds). The
// virtual rows of the base stand in the order of its virtual operations.
#define KIV_OPERATION_PROPERTIES_TABLE(FIELD, CHECKED, GETTER, SECRET, TEXTS, METHOD) \
    FIELD(VSG, uint64_t, bufferSize_, getBufferSize, setBufferSize, 1073741824) \
    FIELD(VSG, int64_t, maximumFileSizeToSend_, getMaximumFileSizeToSend, setMaximumFileSizeToSend, -1) \
    FIELD(VSG, int64_t, maximumFileSizeToRecv_, getMaximumFileSizeToRecv, setMaximumFileSizeToRecv, -1) \
    FIELD(V, uint64_t, initialHeaderBlockSize_, getInitialHeaderBlockSize, setInitialHeaderBlockSize, 4096) \
    FIELD(V, uint64_t, initialContentBlockSize_, getInitialContentBlockSize, setInitialContentBlockSize, 524288) \
    FIELD(V, uint64_t, maximumHeaderBlockSize_, getMaximumHeaderBlockSize, setMaximumHeaderBlockSize, 10485760) \
    FIELD(V, uint64_t, maximumContentBlockSize_, getMaximumContentBlockSize, setMaximumContentBlockSize, 104857600) \
    FIELD(V, uint32_t, maximumNumberOfFilesOnce_, getMaximumNumberOfFilesOnce, setMaximumNumberOfFilesOnce, 50) \
    FIELD(V, bool, useFileLock_, isUseFileLock, setUseFileLock, true) \
    FIELD(V, uint32_t, fileLockRetries_, getFileLockRetries, setFileLockRetries, 0) \
    FIELD(V, uint32_t, fileLockRetryInterval_, getFileLockRetryInterval, setFileLockRetryInterval, 3) \
    GETTER(V, bool, useAtomicLikeSaving_, isUseAtomicLikeSaving, false) \
    GETTER(V, bool, exchangeAtomicLikeSavingParameters_, getExchangeAtomicLikeSavingParameters, false) \
    GETTER(V, std::string, atomicLikeSavingPrefix_, getAtomicLikeSavingPrefix, "NONE") \
    GETTER(V, std::string, atomicLikeSavingSuffix_, getAtomicLikeSavingSuffix, ".tmp") \
    GETTER(V, uint16_t, atomicLikeSavingRandomPrefixLength_, getAtomicLikeSavingRandomPrefixLength, 6) \
    GETTER(V, uint16_t, atomicLikeSavingRandomSuffixLength_, getAtomicLikeSavingRandomSuffixLength, 6) \
    GETTER(V, std::string, atomicLikeSavingTemporaryDirectory_, getAtomicLikeSavingTemporaryDirectory, "") \
    GETTER(V, std::string, atomicLikeSavingPartialDirectory_, getAtomicLikeSavingPartialDirectory, "") \
    GETTER(V, int64_t, atomicLikeSavingThreshold_, getAtomicLikeSavingThreshold, 102400) \
    GETTER(V, bool, atomicLikeSavingKeepOnAbort_, getAtomicLikeSavingKeepOnAbort, false) \
    GETTER(V, bool, atomicLikeSavingKeepOnPartialDirectory_, getAtomicLikeSavingKeepOnPartialDirectory, false) \
    METHOD(V, void, setAtomicLikeSaving, \
           (bool use, bool exchangeParameters, const std::string& prefix, const std::string& suffix, \
            uint16_t randomPrefixLength, uint16_t randomSuffixLength, const std::string& temporaryDirectory, \
            const std::string& partialDirectory, int64_t threshold, bool keepOnAbort, bool keepOnPartialDirectory), \
           (use, exchangeParameters, prefix, suffix, randomPrefixLength, randomSuffixLength, temporaryDirectory, \
            partialDirectory, threshold, keepOnAbort, keepOnPartialDirectory), ) \
    FIELD(V, bool, atomicLikeSavingOverwriteTemporaryFile_, isAtomicLikeSavingOverwriteTemporaryFile, setAtomicLikeSavingOverwriteTemporaryFile, false) \
    GETTER(P, bool, noApplicationIO_, isNoApplicationIO, false) \
    GETTER(P, uint32_t, noApplicationIONumberOfFiles_, getNoApplicationIONumberOfFiles, 0) \
    GETTER(P, int64_t, noApplicationIOFileSize_, getNoApplicationIOFileSize, 0) \
    GETTER(P, uint32_t, noApplicationIOTimeToMeasureInSec_, getNoApplicationIOTimeToMeasureInSec, 0) \
    GETTER(P, bool, noApplicationIOReadingDevZero_, isNoApplicationIOReadingDevZero, false) \
    GETTER(P, bool, noApplicationIOReadingDevZeroViaMmap_, isNoApplicationIOReadingDevZeroViaMmap, false) \
    METHOD(P, void, setNoApplicationIO, \
           (bool on, uint32_t numberOfFiles, int64_t fileSize, uint32_t timeToMeasureInSec, bool readingDevZero, \
            bool readingDevZeroViaMmap), \
           (on, numberOfFiles, fileSize, timeToMeasureInSec, readingDevZero, readingDevZeroViaMmap), ) \
    FIELD(P, bool, noContentTransmission_, getNoContentTransmission, setNoContentTransmission, false) \
    FIELD(P, bool, validateDocumentPointInCanonical_, isValidateDocumentPointInCanonical, setValidateDocumentPointInCanonical, false) \
    FIELD(V, int32_t, runTimeLimitation_, getRunTimeLimitation, setRunTimeLimitation, -1) \
    METHOD(V, bool, queryRunUntil, (std::tm* out), (out), const) \
    METHOD(V, void, setRunUntil, (const std::tm* when), (when), )

// Two METHOD rows and no stored field: the held record lives in a pointer that the class declares
// itself, and its copy is written by hand. The type is spelled out from the global namespace
// because a table is plain text and is resolved where it is expanded, so this header needs no
// declaration of the class, but the place of expansion does. The last argument of a METHOD row is
// its qualifier: empty for the setter, `const` for the getter.
#define KIV_REMOTE_OPERATION_PROPERTIES_TABLE(FIELD, CHECKED, GETTER, SECRET, TEXTS, METHOD) \
    METHOD(P, void, setOperationProperties, (const ::kiv::_prop::KivOperationProperties& properties), (properties), ) \
    METHOD(P, const ::kiv::_prop::KivOperationProperties&, getOperationProperties, (), (), const)

// The TEXTS row stands for a list with three accessors: append, count and read by index. Entries
// keep their order and duplicates stay, so adding "a", "a", "b" gives a count of 3 with valid
// indexes 0 to 2; index 3 throws. No row removes an entry, so a shorter list takes a fresh record.
// The five flags are independent, and the table does not rank `promptEvery_` against
// `promptOnce_`.
#define KIV_REMOVE_PROPERTIES_TABLE(FIELD, CHECKED, GETTER, SECRET, TEXTS, METHOD) \
    TEXTS(paths_, addPath, getNumberOfPaths, getPath) \
    FIELD(P, bool, force_, isForce, setForce, false) \
    FIELD(P, bool, recursive_, isRecursive, setRecursive, false) \
    FIELD(P, bool, removeEmptyDirs_, isRemoveEmptyDirs, setRemoveEmptyDirs, false) \
    FIELD(P, bool, promptEvery_, isPromptEvery, setPromptEvery, false) \
    FIELD(P, bool, promptOnce_, isPromptOnce, setPromptOnce, false)

// `physical_` starts false here but true in the link and print-working-directory tables, so the
// default must not be carried over from one to the other. The directory starts as an empty string,
// which makes a directory never set look the same as one set to empty text.
#define KIV_CHANGE_WORKING_DIRECTORY_PROPERTIES_TABLE(FIELD, CHECKED, GETTER, SECRET, TEXTS, METHOD) \
    FIELD(P, bool, physical_, isPhysical, setPhysical, false) \
    FIELD(P, std::string, newWorkingDirectory_, getNewWorkingDirectory, setNewWorkingDirectory, "")

// Many sources go with a single destination: `addSource` appends, while `setDestination` replaces
// the earlier value. `force_`, `interactive_` and `noOverwrite_` are separate rows, so a record
// can hold any combination of them, and whoever reads it has to decide which one wins.
#define KIV_RENAME_PROPERTIES_TABLE(FIELD, CHECKED, GETTER, SECRET, TEXTS, METHOD) \
    FIELD(P, bool, force_, isForce, setForce, false) \
    FIELD(P, bool, interactive_, isInteractive, setInteractive, false) \
    FIELD(P, bool, noOverwrite_, isNoOverwrite, setNoOverwrite, false) \
    TEXTS(sources_, addSource, getNumberOfSources, getSource) \
    FIELD(P, std::string, destination_, getDestination, setDestination, "")

// `options_` is one string, kept as it was given. Nothing here splits it into single options or
// checks it, so a value such as "-la" comes back as the same text.
#define KIV_LIST_RAW_PROPERTIES_TABLE(FIELD, CHECKED, GETTER, SECRET, TEXTS, METHOD) \
    TEXTS(paths_, addPath, getNumberOfPaths, getPath) \
    FIELD(P, bool, queryType_, isQueryType, setQueryType, false) \
    FIELD(P, std::string, options_, getOptions, setOptions, "")

// The order of rows is also the order in which members are declared, and so the order in which
// they are constructed. The rows of this table do not depend on each other, so moving them does
// not change what the record holds.
#define KIV_MAKE_DIRECTORY_PROPERTIES_TABLE(FIELD, CHECKED, GETTER, SECRET, TEXTS, METHOD) \
    FIELD(P, bool, parents_, isParents, setParents, false) \
    TEXTS(paths_, addPath, getNumberOfPaths, getPath)

// Deliberately expands to nothing: the record adds no settings to the shared ones. It still needs
// the table, since the record macros expand one for every class, and the copy function generated
// from it then leaves its parameter unused.
#define KIV_FIND_RAW_PROPERTIES_TABLE(FIELD, CHECKED, GETTER, SECRET, TEXTS, METHOD)

// `physical_` starts true and `logical_` false, but no row ties the two together: after
// `setLogical(true)` alone both are true. A caller that wants just one of them has to set both.
// The two symlink rows are separate flags as well, and setting one does not set the other.
#define KIV_LINK_PROPERTIES_TABLE(FIELD, CHECKED, GETTER, SECRET, TEXTS, METHOD) \
    FIELD(P, bool, force_, isForce, setForce, false) \
    FIELD(P, bool, interactive_, isInteractive, setInteractive, false) \
    FIELD(P, bool, noDereference_, isNoDereference, setNoDereference, false) \
    FIELD(P, bool, symbolic_, isSymbolic, setSymbolic, false) \
    FIELD(P, bool, logical_, isLogical, setLogical, false) \
    FIELD(P, bool, physical_, isPhysical, setPhysical, true) \
    TEXTS(sources_, addSource, getNumberOfSources, getSource) \
    FIELD(P, std::string, destination_, getDestination, setDestination, "") \
    FIELD(P, bool, symlinkTargetExpandRelativeToAbsolute_, getSymlinkTargetExpandRelativeToAbsolute, setSymlinkTargetExpandRelativeToAbsolute, false) \
    FIELD(P, bool, symlinkTargetAcceptExpandRelativeToAbsolute_, getSymlinkTargetAcceptExpandRelativeToAbsolute, setSymlinkTargetAcceptExpandRelativeToAbsolute, false)

// Values come with a flag that says whether they count. The numbers start at 0, which is also a
// valid uid, gid or mode mask, so only the matching `using...` flag can tell "not given" from
// "zero", and a setter for the value does not raise that flag. `modeModifiers_` is the one CHECKED
// row: its setter is written by hand and refuses malformed text, whereas the mode masks are stored
// as given. `ignoreLink_` and `noFollow_` start true.
#define KIV_CHANGE_ATTRIBUTE_PROPERTIES_TABLE(FIELD, CHECKED, GETTER, SECRET, TEXTS, METHOD) \
    FIELD(P, bool, noDereference_, isNoDereference, setNoDereference, false) \
    FIELD(P, bool, ignoreLink_, isIgnoreLink, setIgnoreLink, true) \
    FIELD(P, bool, recursive_, isRecursive, setRecursive, false) \
    FIELD(P, bool, followCmdLinkDir_, isFollowCmdLinkDir, setFollowCmdLinkDir, false) \
    FIELD(P, bool, followAll_, isFollowAll, setFollowAll, false) \
    FIELD(P, bool, noFollow_, isNoFollow, setNoFollow, true) \
    FIELD(P, bool, usingModeSubstitute_, isUsingModeSubstitute, setUsingModeSubstitute, false) \
    FIELD(P, bool, usingModePlus_, isUsingModePlus, setUsingModePlus, false) \
    FIELD(P, bool, usingModeMinus_, isUsingModeMinus, setUsingModeMinus, false) \
    FIELD(P, uint32_t, modesSubstitute_, getModesSubstitute, setModesSubstitute, 0) \
    FIELD(P, uint32_t, modesPlus_, getModesPlus, setModesPlus, 0) \
    FIELD(P, uint32_t, modesMinus_, getModesMinus, setModesMinus, 0) \
    CHECKED(P, std::string, modeModifiers_, getModeModifiers, setModeModifiers, "") \
    FIELD(P, bool, usingOwnerUidNumber_, isUsingOwnerUidNumber, setUsingOwnerUidNumber, false) \
    FIELD(P, bool, usingOwnerGidNumber_, isUsingOwnerGidNumber, setUsingOwnerGidNumber, false) \
    FIELD(P, bool, usingOwnerUidString_, isUsingOwnerUidString, setUsingOwnerUidString, false) \
    FIELD(P, bool, usingOwnerGidString_, isUsingOwnerGidString, setUsingOwnerGidString, false) \
    FIELD(P, uint32_t, uidNumber_, getUidNumber, setUidNumber, 0) \
    FIELD(P, uint32_t, gidNumber_, getGidNumber, setGidNumber, 0) \
    FIELD(P, std::string, uidString_, getUidString, setUidString, "") \
    FIELD(P, std::string, gidString_, getGidString, setGidString, "") \
    TEXTS(paths_, addPath, getNumberOfPaths, getPath)

// The print-working-directory record starts physical, like the link record.
#define KIV_PRINT_WORKING_DIRECTORY_PROPERTIES_TABLE(FIELD, CHECKED, GETTER, SECRET, TEXTS, METHOD) \
    FIELD(P, bool, logical_, isLogical, setLogical, false) \
    FIELD(P, bool, physical_, isPhysical, setPhysical, true)
