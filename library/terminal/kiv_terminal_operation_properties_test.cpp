/*
 * Checks the terminal settings classes against the records behind them: what is set through the
 * settings must show in the record, and the reverse. Rows functions list a getter, a setter, a
 * default and a second value for the settings of a kind, and checkClass() runs them through shared
 * helpers before it tests defaults and cloning. Separate tests take what a row cannot express,
 * such as lists, exclusive flags, setters with several values, the resuming parser, nested
 * settings and a base without a record. Compile-time assertions pin down which names a kind must
 * not offer.
 */
#include "library/terminal/kiv_terminal_operation_properties.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <algorithm>
#include <ctime>
#include <functional>
#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

#include "foundation/rt/exceptions.h"
#include "library/terminal/kiv_terminal_rows_test.h"

namespace {

using namespace kiv::terminal;
namespace kp = kiv::_prop;

// Used below both as the kind C itself and as a way to its record: record() gives the kind's own
// record, and operation() gives the common part that the base's forwarders work on.
template <class C>
using Probe = kiv_terminal_testing::RecordProbe<C>;
// A row names the kind and its probe as two types because both are needed: checkClass() fills
// plain objects from createInstance(), while recordOf takes a probe.
template <class C>
using Rows = std::vector<kiv_command_testing::FaceRow<C, Probe<C>>>;

// The common settings, read on any kind through its link to its own record.
template <class C>
Rows<C> commonRows() {
    using Face = KivTerminalOperationProperties;
    using Rec = kp::KivOperationProperties;
    using Probe = kiv_terminal_testing::RecordProbe<C>;
    using FaceType = C;
    // The row macro is given only names and values, so this accessor and the aliases above must be
    // in scope under exactly these names. Going through operation() instead of record() makes the
    // common rows depend on the base's link.
    std::function<Rec&(Probe&)> recordOf = [](Probe& p) -> Rec& { return p.operation(); };
    // The third value is the default of a new object and the fourth is the value set in the test.
    // The two must differ, or a setter that does nothing would go unnoticed. checkClass() also
    // expects 12345 by number for getBufferSize and getFileLockRetries, so those two rows and its
    // expectations have to change together.
    return {
        KIV_FACE_ROW(getBufferSize, setBufferSize, 1073741824, 12345),
        KIV_FACE_ROW(getMaximumFileSizeToSend, setMaximumFileSizeToSend, -1, 12345),
        KIV_FACE_ROW(getMaximumFileSizeToRecv, setMaximumFileSizeToRecv, -1, 12345),
        KIV_FACE_ROW(getInitialHeaderBlockSize, setInitialHeaderBlockSize, 4096, 12345),
        KIV_FACE_ROW(getInitialContentBlockSize, setInitialContentBlockSize, 524288, 12345),
        KIV_FACE_ROW(getMaximumHeaderBlockSize, setMaximumHeaderBlockSize, 10485760, 12345),
        KIV_FACE_ROW(getMaximumContentBlockSize, setMaximumContentBlockSize, 104857600, 12345),
        KIV_FACE_ROW(getMaximumNumberOfFilesOnce, setMaximumNumberOfFilesOnce, 50, 12345),
        KIV_FACE_ROW(isUseFileLock, setUseFileLock, true, false),
        KIV_FACE_ROW(getFileLockRetries, setFileLockRetries, 0, 12345),
        KIV_FACE_ROW(getFileLockRetryInterval, setFileLockRetryInterval, 3, 12345),
        KIV_FACE_ROW(isAtomicLikeSavingOverwriteTemporaryFile, setAtomicLikeSavingOverwriteTemporaryFile, false, true),
        KIV_FACE_ROW(getNoContentTransmission, setNoContentTransmission, false, true),
        KIV_FACE_ROW(isValidateDocumentPointInCanonical, setValidateDocumentPointInCanonical, false, true),
        KIV_FACE_ROW(getRunTimeLimitation, setRunTimeLimitation, -1, 12345),
    };
}

// Within a rows function of one kind `Face` over its record `Rec`.
#define KIV_TERMINAL_ROWS_PROLOGUE(FaceClass, RecordClass)                                 \
    using Face = FaceClass;                                                               \
    using Rec = RecordClass;                                                              \
    using Probe = kiv_terminal_testing::RecordProbe<Face>;                                \
    using FaceType = Face;                                                                \
    std::function<Rec&(Probe&)> recordOf = [](Probe& p) -> Rec& { return p.record(); }

// Settings that take several values in one call, such as resuming, hosts with ports and the
// ahead-listing extension, have no row here. Neither do the source and filter lists. They have
// tests of their own further down.
Rows<KivTerminalTransferOperationProperties> transferRows() {
    KIV_TERMINAL_ROWS_PROLOGUE(KivTerminalTransferOperationProperties, kp::KivTransferProperties);
    // checkClass() sets these rows on one object, so the record has to accept the second values
    // together and not only one by one; a row that cannot join the others is named in the call to
    // checkClass(). Flags that start off are tested with true, and those that start on, such as
    // isSyncExIncludeModifiedNewer, with false.
    return {
        KIV_FACE_ROW(getDestinationPath, setDestination, "", "DestinationPath"),
        KIV_FACE_ROW(getEnsureIntermediatesInLocalDestinationPath, setEnsureIntermediatesInLocalDestinationPath,
            false, true),
        KIV_FACE_ROW(getCopyMode, setCopyMode, 1, 5),
        KIV_FACE_ROW(getOverwriteMode, setOverwriteMode, 12, 15),
        KIV_FACE_ROW(getFailAction, setFailAction, 21, 22),
        KIV_FACE_ROW(isPreservePermission, setPreservePermission, false, true),
        KIV_FACE_ROW(isCopyInRecursive, setCopyInRecursive, false, true),
        KIV_FACE_ROW(isAnydirs, setAnydirs, false, true),
        KIV_FACE_ROW(isRegex, setRegex, false, true),
        KIV_FACE_ROW(isVerifyPayload, setVerifyPayload, false, true),
        KIV_FACE_ROW(isCopySymbolicLink, setCopySymbolicLink, false, true),
        KIV_FACE_ROW(isFollowSymbolicLink, setFollowSymbolicLink, false, true),
        KIV_FACE_ROW(isDereferenceSource, setDereferenceSource, false, true),
        KIV_FACE_ROW(isNoCopyEmptyFile, setNoCopyEmptyFile, false, true),
        KIV_FACE_ROW(isNoCopyEmptyDirectory, setNoCopyEmptyDirectory, false, true),
        KIV_FACE_ROW(isNoCopyFileStartInDot, setNoCopyFileStartInDot, false, true),
        KIV_FACE_ROW(isNoCopyDirectoryStartInDot, setNoCopyDirectoryStartInDot, false, true),
        KIV_FACE_ROW(getNoDeadSymbolicLink, setNoDeadSymbolicLink, false, true),
        KIV_FACE_ROW(isCopyHidden, setCopyHidden, false, true),
        KIV_FACE_ROW(isCheckArchive, setCheckArchive, false, true),
        KIV_FACE_ROW(isPreserveWin32ReadOnly, setPreserveWin32ReadOnly, false, true),
        KIV_FACE_ROW(isNoSessionIO, setNoSessionIO, false, true),
        KIV_FACE_ROW(isNotifyAckSeq, setNotifyAckSeq, false, true),
        KIV_FACE_ROW(isNoDirectoryCreationBySourceDirectoryName, setNoDirectoryCreationBySourceDirectoryName,
            false, true),
        KIV_FACE_ROW(getSkipKivFile, setSkipKivFile, false, true),
        KIV_FACE_ROW(getPatternDirs, setPatternDirs, "", "PatternDirs"),
        KIV_FACE_ROW(isPreservePermissionMode, setPreservePermissionMode, false, true),
        KIV_FACE_ROW(isPreservePermissionOwnerGroup, setPreservePermissionOwnerGroup, false, true),
        KIV_FACE_ROW(isPreservePermissionTimestamps, setPreservePermissionTimestamps, false, true),
        KIV_FACE_ROW(isPreservePermissionWin32Attributes, setPreservePermissionWin32Attributes, false, true),
        KIV_FACE_ROW(isPreservePermissionTimestampsNoDirectory, setPreservePermissionTimestampsNoDirectory,
            false, true),
        KIV_FACE_ROW(isPreservePermissionTimestampsOnDirectoryExit, setPreservePermissionTimestampsOnDirectoryExit,
            false, true),
        KIV_FACE_ROW(isPreserveExecutability, setPreserveExecutability, false, true),
        KIV_FACE_ROW(isPreserveOwner, setPreserveOwner, false, true),
        KIV_FACE_ROW(isPreserveGroup, setPreserveGroup, false, true),
        KIV_FACE_ROW(isPreserveModified, setPreserveModified, false, true),
        KIV_FACE_ROW(isPreserveAccessed, setPreserveAccessed, false, true),
        KIV_FACE_ROW(isPreserveCreated, setPreserveCreated, false, true),
        KIV_FACE_ROW(isPreserveByNames, setPreserveByNames, false, true),
        KIV_FACE_ROW(isNotPreserveModifiedForDirectory, setNotPreserveModifiedForDirectory, false, true),
        KIV_FACE_ROW(isNotPreserveModifiedForLink, setNotPreserveModifiedForLink, false, true),
        KIV_FACE_ROW(isTryAccessedStayInProgress, setTryAccessedStayInProgress, false, true),
        KIV_FACE_ROW(isUsingModePlus, setUsingModePlus, false, true),
        KIV_FACE_ROW(isUsingModeMinus, setUsingModeMinus, false, true),
        KIV_FACE_ROW(isUsingModeDirectoryPlus, setUsingModeDirectoryPlus, false, true),
        KIV_FACE_ROW(isUsingModeDirectoryMinus, setUsingModeDirectoryMinus, false, true),
        KIV_FACE_ROW(getModePlus, setModePlus, 0, 12345),
        KIV_FACE_ROW(getModeMinus, setModeMinus, 0, 12345),
        KIV_FACE_ROW(getModeDirectoryPlus, setModeDirectoryPlus, 0, 12345),
        KIV_FACE_ROW(getModeDirectoryMinus, setModeDirectoryMinus, 0, 12345),
        KIV_FACE_ROW(getModeModifiers, setModeModifiers, "", "u+x,g-w"),
        KIV_FACE_ROW(isUsingOwnerNumber, setUsingOwnerNumber, false, true),
        KIV_FACE_ROW(isUsingGroupNumber, setUsingGroupNumber, false, true),
        KIV_FACE_ROW(isUsingOwnerName, setUsingOwnerName, false, true),
        KIV_FACE_ROW(isUsingGroupName, setUsingGroupName, false, true),
        KIV_FACE_ROW(getOwnerNumber, setOwnerNumber, 0, 12345),
        KIV_FACE_ROW(getGroupNumber, setGroupNumber, 0, 12345),
        KIV_FACE_ROW(getOwnerName, setOwnerName, "", "OwnerName"),
        KIV_FACE_ROW(getGroupName, setGroupName, "", "GroupName"),
        KIV_FACE_ROW(getUsermap, setUsermap, "", "alice:bob"),
        KIV_FACE_ROW(getGroupmap, setGroupmap, "", "staff:wheel"),
        KIV_FACE_ROW(getCopyAs, setCopyAs, "", "CopyAs"),
        KIV_FACE_ROW(isSyncEx, setSyncEx, false, true),
        KIV_FACE_ROW(isSyncExRsyncCompatible, setSyncExRsyncCompatible, false, true),
        KIV_FACE_ROW(getSyncExRsyncCompatibleLogVerbosity, setSyncExRsyncCompatibleLobVerbosity, 0, 3),
        KIV_FACE_ROW(isSyncExRsyncCompatibleLogQuiet, setSyncExRsyncCompatibleLobQuiet, false, true),
        KIV_FACE_ROW(getSyncExRsyncCompatibleLogInfoFlags, setSyncExRsyncCompatibleLogInfoFlags,
            "", "SyncExRsyncCompatibleLogInfoFlags"),
        KIV_FACE_ROW(getSyncExRsyncCompatibleLogDebugFlags, setSyncExRsyncCompatibleLogDebugFlags,
            "", "SyncExRsyncCompatibleLogDebugFlags"),
        KIV_FACE_ROW(getSyncExRsyncCompatibleLogOutFormat, setSyncExRsyncCompatibleLogOutFormat,
            "", "SyncExRsyncCompatibleLogOutFormat"),
        KIV_FACE_ROW(isSyncExRsyncCompatibleLogHumanReadable, setSyncExRsyncCompatibleLogHumanReadable, false, true),
        KIV_FACE_ROW(isSyncExRsyncCompatibleLogStats, setSyncExRsyncCompatibleLogStats, false, true),
        KIV_FACE_ROW(isSyncExRsyncCompatibleLogProgress, setSyncExRsyncCompatibleLogProgress, false, true),
        KIV_FACE_ROW(getSyncExRsyncCompatibleLogFile, setSyncExRsyncCompatibleLogFile,
            "", "SyncExRsyncCompatibleLogFile"),
        KIV_FACE_ROW(isSyncExIncludeModifiedNewer, setSyncExIncludeModifiedNewer, true, false),
        KIV_FACE_ROW(isSyncExIncludeModifiedIdent, setSyncExIncludeModifiedIdent, false, true),
        KIV_FACE_ROW(isSyncExIncludeModifiedOlder, setSyncExIncludeModifiedOlder, false, true),
        KIV_FACE_ROW(isSyncExIncludeSizeIdent, setSyncExIncludeSizeIdent, false, true),
        KIV_FACE_ROW(isSyncExIncludeSizeDifferent, setSyncExIncludeSizeDifferent, false, true),
        KIV_FACE_ROW(isSyncExAndIncludes, setSyncExAndIncludes, false, true),
        KIV_FACE_ROW(isSyncExExcludeModifiedSizeIdent, setSyncExExcludeModifiedSizeIdent, true, false),
        KIV_FACE_ROW(isSyncExExcludeModifiedNewer, setSyncExExcludeModifiedNewer, false, true),
        KIV_FACE_ROW(isSyncExExcludeModifiedIdent, setSyncExExcludeModifiedIdent, false, true),
        KIV_FACE_ROW(isSyncExExcludeModifiedOlder, setSyncExExcludeModifiedOlder, false, true),
        KIV_FACE_ROW(isSyncExExcludeSizeDifferent, setSyncExExcludeSizeDifferent, false, true),
        KIV_FACE_ROW(isSyncExExcludeSizeIdent, setSyncExExcludeSizeIdent, false, true),
        KIV_FACE_ROW(isSyncExExcludeModifiedNewerAndSizeDifferent, setSyncExExcludeModifiedNewerAndSizeDifferent,
            false, true),
        KIV_FACE_ROW(isSyncExExcludeModifiedIdentAndSizeDifferent, setSyncExExcludeModifiedIdentAndSizeDifferent,
            false, true),
        KIV_FACE_ROW(isSyncExExcludeModifiedOlderAndSizeDifferent, setSyncExExcludeModifiedOlderAndSizeDifferent,
            false, true),
        KIV_FACE_ROW(isSyncExExcludeModifiedNewerAndSizeIdent, setSyncExExcludeModifiedNewerAndSizeIdent, false, true),
        KIV_FACE_ROW(isSyncExExcludeModifiedIdentAndSizeIdent, setSyncExExcludeModifiedIdentAndSizeIdent, false, true),
        KIV_FACE_ROW(isSyncExExcludeModifiedOlderAndSizeIdent, setSyncExExcludeModifiedOlderAndSizeIdent, false, true),
        KIV_FACE_ROW(isSyncExUseChecksum, setSyncExUseChecksum, false, true),
        KIV_FACE_ROW(getSyncExModifyWindow, setSyncExModifyWindow, 0, 12345),
        KIV_FACE_ROW(getSyncExMinimumFileSize, setSyncExMinimumFileSize, -1, 12345),
        KIV_FACE_ROW(getSyncExMaximumFileSize, setSyncExMaximumFileSize, -1, 12345),
        KIV_FACE_ROW(isSyncExIgnoreNew, setSyncExIgnoreNew, false, true),
        KIV_FACE_ROW(isSyncExIgnoreExisting, setSyncExIgnoreExisting, false, true),
        KIV_FACE_ROW(isSyncExDeleteExtraneousFromDestination, setSyncExDeleteExtraneousFromDestination, false, true),
        KIV_FACE_ROW(isSyncExDeleteDuring, setSyncExDeleteDuring, false, true),
        KIV_FACE_ROW(isSyncExDeleteBefore, setSyncExDeleteBefore, false, true),
        KIV_FACE_ROW(isSyncExDeleteDelay, setSyncExDeleteDelay, false, true),
        KIV_FACE_ROW(isSyncExDeleteAfter, setSyncExDeleteAfter, false, true),
        KIV_FACE_ROW(isSyncExDeleteExcluded, setSyncExDeleteExcluded, false, true),
        KIV_FACE_ROW(isSyncExForceDeleteDir, setSyncExForceDeleteDir, false, true),
        KIV_FACE_ROW(isSyncExIgnoreErrors, setSyncExIgnoreErrors, false, true),
        KIV_FACE_ROW(isSyncExRemoveSourceFiles, setSyncExRemoveSourceFiles, false, true),
        KIV_FACE_ROW(isSyncExDeleteMissingArgs, setSyncExDeleteMissingArgs, false, true),
        KIV_FACE_ROW(isSyncExSafeLinks, setSyncExSafeLinks, false, true),
        KIV_FACE_ROW(isSyncExDevices, setSyncExDevices, false, true),
        KIV_FACE_ROW(isSyncExSpecials, setSyncExSpecials, false, true),
        KIV_FACE_ROW(isSyncExIgnoreMissingArgs, setSyncExIgnoreMissingArgs, false, true),
        KIV_FACE_ROW(isSyncExEnsureDestPath, setSyncExEnsureDestPath, false, true),
        KIV_FACE_ROW(isSyncExSuper, setSyncExSuper, false, true),
        KIV_FACE_ROW(isSyncExNoSuper, setSyncExNoSuper, false, true),
        KIV_FACE_ROW(isSyncExFrom0, setSyncExFrom0, false, true),
        KIV_FACE_ROW(isSyncExDirsNoRecursive, setSyncExDirsNoRecursive, false, true),
        KIV_FACE_ROW(isSyncExRelative, setSyncExRelative, false, true),
        KIV_FACE_ROW(isSyncExNoImpliedDirs, setSyncExNoImpliedDirs, false, true),
        KIV_FACE_ROW(getSyncExFilesFrom, setSyncExFilesFrom, "", "SyncExFilesFrom"),
        KIV_FACE_ROW(getBwLimit, setBwLimit, -1, 12345),
        KIV_FACE_ROW(getSyncExNumberOfMaximumDeletion, setSyncExNumberOfMaximumDeletion, -1, 12345),
        KIV_FACE_ROW(isSyncExBackup, setSyncExBackup, false, true),
        KIV_FACE_ROW(getSyncExBackupDirectory, setSyncExBackupDirectory, "", "SyncExBackupDirectory"),
        KIV_FACE_ROW(getSyncExBackupSuffix, setSyncExBackupSuffix, "", "SyncExBackupSuffix"),
        KIV_FACE_ROW(isSyncExInplace, setSyncExInplace, false, true),
        KIV_FACE_ROW(isSyncExPartial, setSyncExPartial, false, true),
        KIV_FACE_ROW(isSyncExWholeFile, setSyncExWholeFile, false, true),
        KIV_FACE_ROW(isSyncExDelayUpdates, setSyncExDelayUpdates, false, true),
        KIV_FACE_ROW(isSyncExPreallocate, setSyncExPreallocate, false, true),
        KIV_FACE_ROW(isSyncExWriteDevice, setSyncExWriteDevice, false, true),
        KIV_FACE_ROW(isSyncExSparse, setSyncExSparse, false, true),
        KIV_FACE_ROW(isSyncExMakeFilelinks, setSyncExMakeFilelinks, false, true),
        KIV_FACE_ROW(isSyncExMakeDirlinks, setSyncExMakeDirlinks, false, true),
        KIV_FACE_ROW(isSyncExCopyUnsafeLinks, setSyncExCopyUnsafeLinks, false, true),
        KIV_FACE_ROW(isSyncExKeepDirlinks, setSyncExKeepDirlinks, false, true),
        KIV_FACE_ROW(getSyncExPartialDirectory, setSyncExPartialDirectory, "", "SyncExPartialDirectory"),
        KIV_FACE_ROW(getSyncExTemporaryDirectory, setSyncExTemporaryDirectory, "", "SyncExTemporaryDirectory"),
        KIV_FACE_ROW(getSyncExOneFileSystem, setSyncExOneFileSystem, 0, 3),
        KIV_FACE_ROW(getAheadListing, setAheadListing, false, true),
        KIV_FACE_ROW(getFileIOExtensionDirect, setFileIOExtensionDirect, false, true),
        KIV_FACE_ROW(getFileIOExtensionAsyncLinux, setFileIOExtensionAsyncLinux, false, true),
        KIV_FACE_ROW(getFileIOExtensionWorksOnLocal, setFileIOExtensionWorksOnLocal, true, false),
        KIV_FACE_ROW(getFileIOExtensionWorksOnRemote, setFileIOExtensionWorksOnRemote, true, false),
        KIV_FACE_ROW(getFileIOExtensionWorksInDynamic, setFileIOExtensionWorksInDynamic, true, false),
        KIV_FACE_ROW(getFileIOExtensionLocalAlignment, setFileIOExtensionLocalAlignment, 0, 12345),
        KIV_FACE_ROW(getFileIOExtensionRemoteAlignment, setFileIOExtensionRemoteAlignment, 0, 12345),
        KIV_FACE_ROW(getFileIOExtensionAlignmentIOThreshold, setFileIOExtensionAlignmentIOThreshold, 1073741824, 12345),
        KIV_FACE_ROW(getFileIOExtensionAsyncMaxEvents, setFileIOExtensionAsyncMaxEvents, 32, 12345),
        KIV_FACE_ROW(getFileIOExtensionAsyncMaxGetEvents, setFileIOExtensionAsyncMaxGetEvents, 0, 12345),
        KIV_FACE_ROW(getFileIOExtensionAsyncGetEventsTimeout, setFileIOExtensionAsyncGetEventsTimeout, 0, 12345),
        KIV_FACE_ROW(getFileIOExtensionPreAllocation, setFileIOExtensionPreAllocation, 1, 2),
        KIV_FACE_ROW(getFileIOExtensionPreAllocationLength, setFileIOExtensionPreAllocationLength, 1342177280, 12345),
        KIV_FACE_ROW(getFileIOExtensionAlignedMalloc, setFileIOExtensionAlignedMalloc, 2, 3),
        KIV_FACE_ROW(getFileIOExtensionReuseMemoryAligned, setFileIOExtensionReuseMemoryAligned, false, true),
        KIV_FACE_ROW(getNoApplicationIOKeepRead, setNoApplicationIOKeepRead, false, true),
        KIV_FACE_ROW(getNoApplicationIOKeepWrite, setNoApplicationIOKeepWrite, false, true),
        KIV_FACE_ROW(getNoApplicationIOKeepMemalign, setNoApplicationIOKeepMemalign, false, true),
        KIV_FACE_ROW(getProgressSpeedAllowShortTime, setProgressSpeedAllowShortTime, 0, 12345),
        KIV_FACE_ROW(isSourceAppendable, setSourceAppendable, false, true),
    };
}

// Force and interactive are both tested with true, which one object cannot hold because each
// setter clears the other flag. The call to checkClass() therefore leaves isInteractive out of the
// filled object.
Rows<KivTerminalLinkOperationProperties> linkRows() {
    KIV_TERMINAL_ROWS_PROLOGUE(KivTerminalLinkOperationProperties, kp::KivLinkProperties);
    // Logical and physical can stay together in a filled object, because they end as true and
    // false in either order: setLogical(true) clears physical, and setPhysical(false) touches only
    // its own flag. In the last row the first two names belong to the settings and the next two to
    // the record.
    return {
        KIV_FACE_ROW(isForce, setForce, false, true),
        KIV_FACE_ROW(isInteractive, setInteractive, false, true),
        KIV_FACE_ROW(isNoDereference, setNoDereference, false, true),
        KIV_FACE_ROW(isSymbolic, setSymbolic, false, true),
        KIV_FACE_ROW(isLogical, setLogical, false, true),
        KIV_FACE_ROW(isPhysical, setPhysical, true, false),
        KIV_FACE_ROW(getSymlinkTargetExpandRelativeToAbsolute, setSymlinkTargetExpandRelativeToAbsolute, false, true),
        KIV_FACE_ROW(getSymlinkTargetAcceptExpandRelativeToAbsolute, setSymlinkTargetAcceptExpandRelativeToAbsolute,
            false, true),
        KIV_FACE_ROW_AS(getLinkNameOrDirectory, setLinkNameOrDirectory, getDestination, setDestination, "", "dir"),
    };
}

// Only force and interactive exclude each other here. isNoOverwrite stays in the filled object
// next to isForce, so both must read true there.
Rows<KivTerminalRenameOperationProperties> renameRows() {
    KIV_TERMINAL_ROWS_PROLOGUE(KivTerminalRenameOperationProperties, kp::KivRenameProperties);
    return {
        KIV_FACE_ROW(isForce, setForce, false, true),
        KIV_FACE_ROW(isInteractive, setInteractive, false, true),
        KIV_FACE_ROW(isNoOverwrite, setNoOverwrite, false, true),
        KIV_FACE_ROW(getDestination, setDestination, "", "Destination"),
    };
}

// Force is a plain forwarder for this kind, with no partner to clear. All five flags are set on
// the same filled object, so isPromptEvery and isPromptOnce must both still read true afterwards.
Rows<KivTerminalRemoveOperationProperties> removeRows() {
    KIV_TERMINAL_ROWS_PROLOGUE(KivTerminalRemoveOperationProperties, kp::KivRemoveProperties);
    return {
        KIV_FACE_ROW(isForce, setForce, false, true),
        KIV_FACE_ROW(isRecursive, setRecursive, false, true),
        KIV_FACE_ROW(isRemoveEmptyDirs, setRemoveEmptyDirs, false, true),
        KIV_FACE_ROW(isPromptEvery, setPromptEvery, false, true),
        KIV_FACE_ROW(isPromptOnce, setPromptOnce, false, true),
    };
}

// The paths to create are a list and are covered by PathListsOfEveryKind, which leaves one flag
// for the rows.
Rows<KivTerminalMakeDirectoryOperationProperties> makeDirectoryRows() {
    KIV_TERMINAL_ROWS_PROLOGUE(KivTerminalMakeDirectoryOperationProperties, kp::KivMakeDirectoryProperties);
    return {
        KIV_FACE_ROW(isParents, setParents, false, true),
    };
}

// The settings and the record use different names for the same values, so each row gives both
// pairs. For example, setCommandOptions("-la") must show up in the record's getOptions().
Rows<KivTerminalListRawOperationProperties> listRawRows() {
    KIV_TERMINAL_ROWS_PROLOGUE(KivTerminalListRawOperationProperties, kp::KivListRawProperties);
    return {
        KIV_FACE_ROW_AS(isQueryCommandName, setQueryCommandName, isQueryType, setQueryType, false, true),
        KIV_FACE_ROW_AS(getCommandOptions, setCommandOptions, getOptions, setOptions, "", "-la"),
    };
}

// Physical starts off for this kind, while the link and print kinds start with it on, so its
// default must not be copied from their rows.
Rows<KivTerminalChangeWorkingDirectoryOperationProperties> changeWorkingDirectoryRows() {
    KIV_TERMINAL_ROWS_PROLOGUE(KivTerminalChangeWorkingDirectoryOperationProperties,
                               kp::KivChangeWorkingDirectoryProperties);
    return {
        KIV_FACE_ROW(isPhysical, setPhysical, false, true),
        KIV_FACE_ROW(getNewWorkingDirectory, setNewWorkingDirectory, "", "/new/dir"),
    };
}

// Testing logical with true and physical with false gives a state the exclusive pair allows, so no
// row has to be left out of the filled object.
Rows<KivTerminalPrintWorkingDirectoryOperationProperties> printWorkingDirectoryRows() {
    KIV_TERMINAL_ROWS_PROLOGUE(KivTerminalPrintWorkingDirectoryOperationProperties,
                               kp::KivPrintWorkingDirectoryProperties);
    return {
        KIV_FACE_ROW(isLogical, setLogical, false, true),
        KIV_FACE_ROW(isPhysical, setPhysical, true, false),
    };
}

// No row is left out for this kind, so one record must hold a mode substitute, modes to add and
// remove, a modifier text, and owners by number and by string all at the same time. A row whose
// value the record refuses beside the others would have to be named in checkClass().
Rows<KivTerminalChangeAttributeOperationProperties> changeAttributeRows() {
    KIV_TERMINAL_ROWS_PROLOGUE(KivTerminalChangeAttributeOperationProperties, kp::KivChangeAttributeProperties);
    return {
        KIV_FACE_ROW(isNoDereference, setNoDereference, false, true),
        KIV_FACE_ROW(isIgnoreLink, setIgnoreLink, true, false),
        KIV_FACE_ROW(isRecursive, setRecursive, false, true),
        KIV_FACE_ROW(isFollowCmdLinkDir, setFollowCmdLinkDir, false, true),
        KIV_FACE_ROW(isFollowAll, setFollowAll, false, true),
        KIV_FACE_ROW(isNoFollow, setNoFollow, true, false),
        KIV_FACE_ROW(isUsingModeSubstitute, setUsingModeSubstitute, false, true),
        KIV_FACE_ROW(isUsingModePlus, setUsingModePlus, false, true),
        KIV_FACE_ROW(isUsingModeMinus, setUsingModeMinus, false, true),
        KIV_FACE_ROW(getModesSubstitute, setModesSubstitute, 0, 12345),
        KIV_FACE_ROW(getModesPlus, setModesPlus, 0, 12345),
        KIV_FACE_ROW(getModesMinus, setModesMinus, 0, 12345),
        KIV_FACE_ROW(getModeModifiers, setModeModifiers, "", "u+x,g-w"),
        KIV_FACE_ROW(isUsingOwnerUidNumber, setUsingOwnerUidNumber, false, true),
        KIV_FACE_ROW(isUsingOwnerGidNumber, setUsingOwnerGidNumber, false, true),
        KIV_FACE_ROW(isUsingOwnerUidString, setUsingOwnerUidString, false, true),
        KIV_FACE_ROW(isUsingOwnerGidString, setUsingOwnerGidString, false, true),
        KIV_FACE_ROW(getUidNumber, setUidNumber, 0, 12345),
        KIV_FACE_ROW(getGidNumber, setGidNumber, 0, 12345),
        KIV_FACE_ROW(getUidString, setUidString, "", "UidString"),
        KIV_FACE_ROW(getGidString, setGidString, "", "GidString"),
    };
}

// Each kind's own forwarders and the common ones against its record; a clone of a filled object
// answers the same from a record of its own, and changing the clone leaves the source as it was.
// `unfilled` names rows a filled object cannot hold together with the others.
template <class C>
void checkClass(const Rows<C>& own, const std::vector<std::string>& unfilled = {}) {
    // The same checks run for eleven kinds, so a failure message needs the class name to tell
    // which one broke.
    SCOPED_TRACE(C::CLAZZ);
    const Rows<C> common = commonRows<C>();
    kiv_command_testing::checkRows(common);
    Probe<C> probe;
    // The base must point at the record inside this very object. With any other record the common
    // forwarders would still seem to work among themselves while the kind's own record kept its
    // old values.
    EXPECT_EQ(&probe.operation(), static_cast<kp::KivOperationProperties*>(&probe.record()));
    // Kinds without rows of their own pass an empty list and are checked with the common rows
    // alone.
    if (!own.empty()) {
        kiv_command_testing::checkRows(own);
    }
    // Gathers the rows that one object can hold at once. The names in `unfilled` are compared with
    // row names, which are the getters' names; a name that matches no row leaves nothing out and
    // raises no error.
    Rows<C> rows;
    for (const Rows<C>* part : {&common, &own}) {
        for (const auto& row : *part) {
            if (std::find(unfilled.begin(), unfilled.end(), row.name) == unfilled.end()) {
                rows.push_back(row);
            }
        }
    }

    // Defaults are read from a plain object made by the factory and not from a probe, so they are
    // the values a caller would see.
    std::unique_ptr<C> fresh(C::createInstance());
    kiv_command_testing::expectDefaults(rows, *fresh, "new object");
    // From here on this object holds the second value of each collected row, which is what the
    // clone is later compared with.
    std::unique_ptr<C> p(C::createInstance());
    kiv_command_testing::fillRows(rows, *p);
    // Held through the base to show that the virtual call alone yields the right kind; the base's
    // virtual destructor then deletes it correctly.
    std::unique_ptr<KivTerminalOperationProperties> base(p->createClone());
    ASSERT_NE(base, nullptr);
    // An exact type match is required before the static_cast below, which would be undefined
    // behaviour on another class. A failed assertion leaves only this function, so the remaining
    // kinds are still checked.
    ASSERT_EQ(typeid(*base), typeid(C));
    C& clone = static_cast<C&>(*base);
    kiv_command_testing::expectOthers(rows, clone, "clone");
    // Writes 7 into the clone while the source holds 12345. If the two shared a record, the source
    // would read 7 as well.
    clone.setBufferSize(7);
    EXPECT_EQ(p->getBufferSize(), 12345u);
    // Destroying the source first shows that the clone's link does not lead into it. The clone
    // must still give its own 7 and the 12345 it took over for the lock retries.
    p.reset();
    EXPECT_EQ(clone.getBufferSize(), 7u);
    EXPECT_EQ(clone.getFileLockRetries(), 12345u);
}

TEST(KivTerminalOperationProperties, ForwardersOfEveryKind) {
    // Keeping both read and write data without file I/O is refused by the record.
    checkClass<KivTerminalTransferOperationProperties>(transferRows(), {"getNoApplicationIOKeepWrite"});
    // With both flags in the filled object, setInteractive(true) would switch force off again and
    // the force row would fail. Leaving one of the two out lets force stay true.
    checkClass<KivTerminalLinkOperationProperties>(linkRows(), {"isInteractive"});
    checkClass<KivTerminalRenameOperationProperties>(renameRows(), {"isInteractive"});
    checkClass<KivTerminalRemoveOperationProperties>(removeRows());
    checkClass<KivTerminalMakeDirectoryOperationProperties>(makeDirectoryRows());
    checkClass<KivTerminalListRawOperationProperties>(listRawRows());
    // Run with the common rows alone, which still covers the link, the defaults and the clone of
    // this kind.
    checkClass<KivTerminalFindRawOperationProperties>({});
    checkClass<KivTerminalChangeWorkingDirectoryOperationProperties>(changeWorkingDirectoryRows());
    checkClass<KivTerminalPrintWorkingDirectoryOperationProperties>(printWorkingDirectoryRows());
    checkClass<KivTerminalChangeAttributeOperationProperties>(changeAttributeRows());
    // The header gives this kind an ignored table, so it has no forwarders of its own to list. Its
    // nested settings are tested in HoldsItsOwnCopy.
    checkClass<KivTerminalRemoteOperationOperationProperties>({});
}

// Callers name C and R, and the six member pointers are deduced. The first three add to, count and
// read the list through the settings, and the last three do the same on the record.
template <class C, class R, class FA, class FC, class FG, class RA, class RC, class RG>
void checkKindTexts(FA fa, FC fc, FG fg, RA ra, RC rc, RG rg) {
    // The lambda returns the concrete record type R and not the common base, because the list
    // members passed in belong to R.
    kiv_command_testing::checkTexts<Probe<C>, R>(
        C::CLAZZ, [](Probe<C>& p) -> R& { return p.record(); }, fa, fc, fg, ra, rc, rg);
}

// Runs one list check over the kinds that take several paths. The find kind is absent because it
// offers neither addPath nor getPath, which an assertion further down pins.
TEST(KivTerminalOperationProperties, PathListsOfEveryKind) {
    using T = KivTerminalTransferOperationProperties;
    checkKindTexts<T, kp::KivTransferProperties>(&T::addSource, &T::getNumberOfSources, &T::getSource,
                                                 &kp::KivTransferProperties::addSource,
                                                 &kp::KivTransferProperties::getNumberOfSources,
                                                 &kp::KivTransferProperties::getSource);
    using L = KivTerminalLinkOperationProperties;
    // Here the two sides differ in name: addTarget on the settings has to reach addSource on the
    // record.
    checkKindTexts<L, kp::KivLinkProperties>(&L::addTarget, &L::getNumberOfTargets, &L::getTarget,
                                             &kp::KivLinkProperties::addSource,
                                             &kp::KivLinkProperties::getNumberOfSources,
                                             &kp::KivLinkProperties::getSource);
    using N = KivTerminalRenameOperationProperties;
    // Rename keeps the record's own names for its sources, unlike the link kind above.
    checkKindTexts<N, kp::KivRenameProperties>(&N::addSource, &N::getNumberOfSources, &N::getSource,
                                               &kp::KivRenameProperties::addSource,
                                               &kp::KivRenameProperties::getNumberOfSources,
                                               &kp::KivRenameProperties::getSource);
    using D = KivTerminalRemoveOperationProperties;
    checkKindTexts<D, kp::KivRemoveProperties>(&D::addPath, &D::getNumberOfPaths, &D::getPath,
                                               &kp::KivRemoveProperties::addPath,
                                               &kp::KivRemoveProperties::getNumberOfPaths,
                                               &kp::KivRemoveProperties::getPath);
    using M = KivTerminalMakeDirectoryOperationProperties;
    checkKindTexts<M, kp::KivMakeDirectoryProperties>(&M::addPath, &M::getNumberOfPaths, &M::getPath,
                                                      &kp::KivMakeDirectoryProperties::addPath,
                                                      &kp::KivMakeDirectoryProperties::getNumberOfPaths,
                                                      &kp::KivMakeDirectoryProperties::getPath);
    using R = KivTerminalListRawOperationProperties;
    checkKindTexts<R, kp::KivListRawProperties>(&R::addPath, &R::getNumberOfPaths, &R::getPath,
                                                &kp::KivListRawProperties::addPath,
                                                &kp::KivListRawProperties::getNumberOfPaths,
                                                &kp::KivListRawProperties::getPath);
    using A = KivTerminalChangeAttributeOperationProperties;
    checkKindTexts<A, kp::KivChangeAttributeProperties>(&A::addPath, &A::getNumberOfPaths, &A::getPath,
                                                        &kp::KivChangeAttributeProperties::addPath,
                                                        &kp::KivChangeAttributeProperties::getNumberOfPaths,
                                                        &kp::KivChangeAttributeProperties::getPath);
}

// Steps on a pair of flags and what each flag reads after each step.
struct PairCase {
    // Goes into the failure trace, since all pairs run through the same steps.
    std::string name;
    // Both setters go through the settings class, where the rule that one flag clears the other is
    // kept.
    std::function<void(bool)> setFirst;
    std::function<void(bool)> setSecond;
    // Both getters read the record directly, so a pass shows that the partner was really cleared
    // there.
    std::function<bool()> first;
    std::function<bool()> second;
};

TEST(KivTerminalOperationProperties, ExclusiveFlagPairs) {
    // The lambdas below hold these probes by reference, so the probes have to be declared before
    // the cases and live as long as they do.
    Probe<KivTerminalLinkOperationProperties> link;
    Probe<KivTerminalRenameOperationProperties> rename;
    Probe<KivTerminalPrintWorkingDirectoryOperationProperties> pwd;
    // Two cases share the link probe. They do not disturb each other, because force and
    // interactive are different flags from logical and physical.
    const std::vector<PairCase> cases = {
        {"link force/interactive", [&](bool on) { link.setForce(on); }, [&](bool on) { link.setInteractive(on); },
         [&] { return link.record().isForce(); }, [&] { return link.record().isInteractive(); }},
        {"link logical/physical", [&](bool on) { link.setLogical(on); }, [&](bool on) { link.setPhysical(on); },
         [&] { return link.record().isLogical(); }, [&] { return link.record().isPhysical(); }},
        {"rename force/interactive", [&](bool on) { rename.setForce(on); },
         [&](bool on) { rename.setInteractive(on); }, [&] { return rename.record().isForce(); },
         [&] { return rename.record().isInteractive(); }},
        {"pwd logical/physical", [&](bool on) { pwd.setLogical(on); }, [&](bool on) { pwd.setPhysical(on); },
         [&] { return pwd.record().isLogical(); }, [&] { return pwd.record().isPhysical(); }},
    };
    // Each case starts from whatever its object holds. The first step below brings every pair to a
    // known state, so the different defaults of the pairs do not matter.
    for (const PairCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Switching the second flag on gives the first something to clear. The pair then reads
        // false/true, true/false after setFirst(true), and false/true again after the next
        // setSecond(true).
        c.setSecond(true);
        c.setFirst(true);
        EXPECT_TRUE(c.first());
        EXPECT_FALSE(c.second());
        c.setSecond(true);
        EXPECT_FALSE(c.first());
        EXPECT_TRUE(c.second());
        // Off touches only its own flag.
        c.setFirst(false);
        EXPECT_FALSE(c.first());
        EXPECT_TRUE(c.second());
        // The first flag is already off, so this leaves both off. The pair is exclusive but does
        // not need one flag to be on.
        c.setSecond(false);
        EXPECT_FALSE(c.first());
        EXPECT_FALSE(c.second());
        // Going on and off again from the empty state must end in the empty state: switching a
        // flag off does not switch its partner on.
        c.setFirst(true);
        c.setFirst(false);
        EXPECT_FALSE(c.first());
        EXPECT_FALSE(c.second());
    }

    // The examples as a caller writes them.
    std::unique_ptr<KivTerminalLinkOperationProperties> l(KivTerminalLinkOperationProperties::createInstance());
    // The same rule read through the public getters. Interactive goes on, force replaces it, and
    // switching force off leaves both off, since the earlier interactive setting is not
    // remembered.
    l->setInteractive(true);
    l->setForce(true);
    EXPECT_FALSE(l->isInteractive());
    l->setForce(false);
    EXPECT_FALSE(l->isForce());
    EXPECT_FALSE(l->isInteractive());
    // Physical is already on in a new link; setting it again keeps this check from resting on that
    // default.
    l->setPhysical(true);
    l->setLogical(true);
    EXPECT_FALSE(l->isPhysical());
    std::unique_ptr<KivTerminalPrintWorkingDirectoryOperationProperties> w(
        KivTerminalPrintWorkingDirectoryOperationProperties::createInstance());
    // The print kind has setters of its own for the same rule, so its pair is checked apart from
    // the link's.
    w->setLogical(true);
    w->setPhysical(true);
    EXPECT_FALSE(w->isLogical());

    // Changing the working directory has no logical flag to pair with.
    std::unique_ptr<KivTerminalChangeWorkingDirectoryOperationProperties> c(
        KivTerminalChangeWorkingDirectoryOperationProperties::createInstance());
    // A plain forwarder, so the flag simply follows the value given, both on and off.
    c->setPhysical(true);
    EXPECT_TRUE(c->isPhysical());
    c->setPhysical(false);
    EXPECT_FALSE(c->isPhysical());
}

TEST(KivTerminalOperationProperties, LinkTargetsAndListingOptionsUnderTheirOwnNames) {
    Probe<KivTerminalLinkOperationProperties> p;
    // One flag of the pair is on from the start, so a caller who wants logical need only set that
    // one.
    EXPECT_TRUE(p.isPhysical());
    EXPECT_FALSE(p.isLogical());
    // Targets keep the order in which they were added and are counted from zero, so index 1 gives
    // "b".
    p.addTarget("a");
    p.addTarget("b");
    EXPECT_EQ(p.getNumberOfTargets(), 2u);
    EXPECT_EQ(p.getTarget(1), "b");
    // A fatal check, because the reads of index 0 and 1 below need both entries to be there.
    ASSERT_EQ(p.record().getNumberOfSources(), 2u);
    EXPECT_EQ(p.record().getSource(0), "a");
    EXPECT_EQ(p.record().getSource(1), "b");
    p.setLinkNameOrDirectory("d");
    EXPECT_EQ(p.record().getDestination(), "d");

    Probe<KivTerminalListRawOperationProperties> list;
    // Set under the settings' name and read under the record's name, which shows that both mean
    // the same stored value.
    list.setQueryCommandName(true);
    EXPECT_TRUE(list.record().isQueryType());
    list.setCommandOptions("-l");
    EXPECT_EQ(list.record().getOptions(), "-l");

    // A record's refusal passes unchanged and changes nothing.
    Probe<KivTerminalChangeAttributeOperationProperties> change;
    // The text is checked when it is set: "u+x,g-w" is accepted in changeAttributeRows(), while
    // "u+q" is not. The field still reads empty afterwards, so the refused text was not stored.
    EXPECT_THROW(change.setModeModifiers("u+q"), luzo::_rt::LuzoIllegalArgumentException);
    EXPECT_EQ(change.record().getModeModifiers(), "");
}

// What no kind offers, and what only its record has under another name.
using TransferSettings = KivTerminalTransferOperationProperties;
// A forwarder that turns up by mistake stops the build here, before any test runs. These first
// four names belong to the two transfer settings that the header skips, each with its getter and
// setter.
static_assert(KIV_TERMINAL_LACKS(TransferSettings, isIgnoreErrorsOfModificationOnFileAttributes));
static_assert(KIV_TERMINAL_LACKS(TransferSettings, setIgnoreErrorsOfModificationOnFileAttributes));
static_assert(KIV_TERMINAL_LACKS(TransferSettings, isUseProperCopyAndSync));
static_assert(KIV_TERMINAL_LACKS(TransferSettings, setUseProperCopyAndSync));
static_assert(KIV_TERMINAL_LACKS(TransferSettings, toFileIOExtensionPreAllocation));
static_assert(KIV_TERMINAL_LACKS(TransferSettings, toFileIOExtensionAlignedMalloc));
static_assert(KIV_TERMINAL_LACKS(TransferSettings, getRateLimitationWrite));
static_assert(KIV_TERMINAL_LACKS(TransferSettings, setRateLimitationRead));
static_assert(KIV_TERMINAL_LACKS(TransferSettings, getHost));
static_assert(KIV_TERMINAL_LACKS(TransferSettings, getApplicationName));
static_assert(KIV_TERMINAL_LACKS(TransferSettings, getBandwidthLimitationSend));
// The two negated assertions show that the check can also find a member. Without them, a macro
// that held for any name would pass all the others.
static_assert(!KIV_TERMINAL_LACKS(TransferSettings, isSourceAppendable));
static_assert(!KIV_TERMINAL_LACKS(TransferSettings, isLocal));
// Link operands go by target and link name on the settings, so the record's source and destination
// names must not be callable as well.
static_assert(KIV_TERMINAL_LACKS(KivTerminalLinkOperationProperties, getSource));
static_assert(KIV_TERMINAL_LACKS(KivTerminalLinkOperationProperties, addSource));
static_assert(KIV_TERMINAL_LACKS(KivTerminalLinkOperationProperties, getDestination));
static_assert(KIV_TERMINAL_LACKS(KivTerminalLinkOperationProperties, setDestination));
// The listing kind renames its options in the same way, so the record's names are closed off here
// too.
static_assert(KIV_TERMINAL_LACKS(KivTerminalListRawOperationProperties, isQueryType));
static_assert(KIV_TERMINAL_LACKS(KivTerminalListRawOperationProperties, setOptions));
static_assert(KIV_TERMINAL_LACKS(KivTerminalChangeWorkingDirectoryOperationProperties, isLogical));
static_assert(KIV_TERMINAL_LACKS(KivTerminalFindRawOperationProperties, getPath));
static_assert(KIV_TERMINAL_LACKS(KivTerminalFindRawOperationProperties, addPath));
static_assert(KIV_TERMINAL_LACKS(KivTerminalRemoteOperationOperationProperties, getCommandProperties));
static_assert(KIV_TERMINAL_LACKS(KivTerminalOperationProperties, getUsername));
// Only the four-value form of the measuring mode is offered.
static_assert([]<class T>(T* t) {
    // The type has to be a template parameter: only then does a call that does not fit make the
    // requires-expression false instead of breaking the build. The null pointer passed in is not
    // followed, because the operands are not evaluated.
    return requires { t->setNoApplicationIO(true, 1u, int64_t{1}, 1u); } &&
           !requires { t->setNoApplicationIO(true, 1u, int64_t{1}, 1u, true, true); };
}(static_cast<KivTerminalFindRawOperationProperties*>(nullptr)));
// The base stays abstract through its pure createClone(), so a settings object always has a
// concrete kind that knows how to copy itself.
static_assert(std::is_abstract_v<KivTerminalOperationProperties>);

// The slots the common settings' virtual operations start and end with.
struct CommonOverrides : KivTerminalFindRawOperationProperties {
    // This struct is not created anywhere; compiling it is the check. Should one of these
    // operations stop being virtual or change its signature, `override` makes the build fail. The
    // narrower return type is allowed because it is a pointer to a class derived from the base's.
    KivTerminalFindRawOperationProperties* createClone() const override { return nullptr; }
    void setBufferSize(uint64_t) override {}
    bool isAtomicLikeSavingOverwriteTemporaryFile() const override { return false; }
    void setRunUntil(const std::tm*) override {}
};

TEST(KivTerminalOperationProperties, CompoundCommonForwarders) {
    // The common forwarders live in the base, so one concrete kind is enough here.
    Probe<KivTerminalRemoveOperationProperties> p;
    kp::KivOperationProperties& operation = p.operation();
    // Calls go through the base while many results are read from the record, so the values have to
    // cross the link.
    KivTerminalOperationProperties& face = p;

    // A new object answers "NONE" for the prefix, and not an empty text, while the saving mode is
    // off.
    EXPECT_FALSE(face.isUseAtomicLikeSaving());
    EXPECT_EQ(face.getAtomicLikeSavingPrefix(), "NONE");
    // The texts and numbers all differ from each other, such as 3 and 4 for the two random
    // lengths. Arguments passed on in the wrong order would therefore show up in the checks below.
    face.setAtomicLikeSaving(true, true, "pre", "suf", 3, 4, "/tmp/t", "/tmp/p", 77, true, true);
    EXPECT_TRUE(operation.isUseAtomicLikeSaving());
    EXPECT_TRUE(face.getExchangeAtomicLikeSavingParameters());
    EXPECT_EQ(face.getAtomicLikeSavingPrefix(), "pre");
    EXPECT_EQ(face.getAtomicLikeSavingSuffix(), "suf");
    EXPECT_EQ(face.getAtomicLikeSavingRandomPrefixLength(), 3);
    EXPECT_EQ(face.getAtomicLikeSavingRandomSuffixLength(), 4);
    EXPECT_EQ(face.getAtomicLikeSavingTemporaryDirectory(), "/tmp/t");
    EXPECT_EQ(face.getAtomicLikeSavingPartialDirectory(), "/tmp/p");
    EXPECT_EQ(face.getAtomicLikeSavingThreshold(), 77);
    EXPECT_TRUE(face.getAtomicLikeSavingKeepOnAbort());
    EXPECT_TRUE(face.getAtomicLikeSavingKeepOnPartialDirectory());

    // The four values go to the record; its two reading switches are written off.
    operation.setNoApplicationIO(false, 0, 0, 0, true, true);
    EXPECT_FALSE(face.isNoApplicationIO());
    // The record was given true for both reading switches just before. Reading false at the end
    // therefore shows that this call wrote them off, and not that they merely kept a default.
    face.setNoApplicationIO(true, 9, 4096, 30);
    EXPECT_TRUE(operation.isNoApplicationIO());
    EXPECT_EQ(face.getNoApplicationIONumberOfFiles(), 9u);
    EXPECT_EQ(face.getNoApplicationIOFileSize(), 4096);
    EXPECT_EQ(face.getNoApplicationIOTimeToMeasureInSec(), 30u);
    EXPECT_FALSE(operation.isNoApplicationIOReadingDevZero());
    EXPECT_FALSE(face.isNoApplicationIOReadingDevZeroViaMmap());

    std::tm when{};
    // While no end time is set, the query returns false.
    EXPECT_FALSE(face.queryRunUntil(&when));
    // tm_year counts from 1900, so 130 stands for the year 2030.
    when.tm_year = 130;
    when.tm_hour = 5;
    face.setRunUntil(&when);
    std::tm back{};
    // Fatal, because the fields of `back` mean something only if the query filled them in. The
    // record is asked first and the settings second, and both must know the same time.
    ASSERT_TRUE(operation.queryRunUntil(&back));
    EXPECT_EQ(back.tm_year, 130);
    ASSERT_TRUE(face.queryRunUntil(&back));
    EXPECT_EQ(back.tm_hour, 5);
    // A null pointer removes the end time, so the record's query returns false again.
    face.setRunUntil(nullptr);
    EXPECT_FALSE(operation.queryRunUntil(&back));
}

// A kind that hands the base no record.
class WithoutRecord : public KivTerminalOperationProperties {
public:
    // The base constructor takes the null without complaint, which is what lets the test below
    // reach the check inside the forwarders.
    WithoutRecord() : KivTerminalOperationProperties(nullptr) {}
    // Needed only to make the class concrete; the test does not clone it.
    KivTerminalOperationProperties* createClone() const override { return new WithoutRecord(); }
};

TEST(KivTerminalOperationProperties, CommonForwardersNeedTheLink) {
    WithoutRecord p;
    // The list includes the three getters whose no-throw marks the header removes for this class.
    // If one of them were still noexcept, its exception would end the program instead of reaching
    // the catch below. The null given to queryRunUntil does no harm, because the link is checked
    // before the record is called.
    const std::vector<std::function<void()>> calls = {
        [&] { p.getBufferSize(); },
        [&] { p.setBufferSize(1); },
        [&] { p.isValidateDocumentPointInCanonical(); },
        [&] { p.getRunTimeLimitation(); },
        [&] { p.queryRunUntil(nullptr); },
        [&] { p.setNoApplicationIO(true, 1, 1, 1); },
        [&] { p.setAtomicLikeSaving(true, false, "", "", 0, 0, "", "", 0, false, false); },
    };
    // Each call has its own try block, so one that does not throw is recorded with its index and
    // the rest still run.
    for (size_t i = 0; i < calls.size(); ++i) {
        try {
            calls[i]();
            ADD_FAILURE() << "no exception from call " << i;
        } catch (const luzo::_rt::LuzoIllegalStateException& e) {
            // The name is the base's and not that of WithoutRecord, because the check and the
            // CLAZZ it uses both belong to the base.
            EXPECT_EQ(e.getClazzName(), "kiv::terminal::KivTerminalOperationProperties") << i;
        }
    }
}

// Stands in for a parser the caller keeps; the settings only hold its address.
class ParserStandIn : public kiv::output::parser::KivTransferOutputParser {
public:
    // Doing nothing is enough in these overrides, since the tests compare only the parser's
    // address and read nothing from it.
    void reset() override {}
    kiv::output::parser::KivTransferOutputHeader* createNextHeader() override { return nullptr; }
    kiv::output::parser::KivTransferOutputRecord* createNextRecord() override { return nullptr; }
};

TEST(KivTerminalTransferOperationProperties, ResumingFromAPathOrAParser) {
    // The parser declared next is a local variable, so neither the settings nor a clone may delete
    // it.
    Probe<KivTerminalTransferOperationProperties> p;
    ParserStandIn parser;

    // A parser is required exactly when resuming; a refusal changes nothing.
    p.setResuming(true, "/tmp/r.out", true);
    try {
        // Asks for the opposite of each value set just before: resuming off, no path and no
        // integrity check. If the refused call had written any part of it, one of the checks below
        // would see it.
        p.setResuming(false, &parser, false);
        ADD_FAILURE() << "no exception";
    } catch (const luzo::_rt::LuzoIllegalArgumentException& e) {
        // This refusal comes from the transfer kind's own setter, so it carries that class's name
        // and not the base's.
        EXPECT_EQ(e.getClazzName(), "kiv::terminal::KivTerminalTransferOperationProperties");
    }
    EXPECT_TRUE(p.isResuming());
    EXPECT_EQ(p.getResumingInfoPath(), "/tmp/r.out");
    EXPECT_TRUE(p.getIntegrityCheckOnResume());
    EXPECT_EQ(p.getResumingOutputParser(), nullptr);

    p.setResuming(false, "", false);
    // A bare nullptr picks the parser overload, because converting it to a pointer ranks above
    // building a std::string from it. Resuming without a parser is then refused.
    EXPECT_THROW(p.setResuming(true, nullptr, false), luzo::_rt::LuzoIllegalArgumentException);
    EXPECT_FALSE(p.isResuming());
    // Not resuming and no parser do match, so this form is accepted and also serves to switch
    // resuming off.
    p.setResuming(false, nullptr, false);
    EXPECT_FALSE(p.isResuming());
    EXPECT_EQ(p.getResumingOutputParser(), nullptr);

    // An old path is stored first, so the empty path read from the record below shows that the
    // parser form clears it.
    p.setResuming(true, "/tmp/old.out", false);
    p.setResuming(true, &parser, true);
    EXPECT_TRUE(p.record().isResuming());
    EXPECT_EQ(p.record().getResumingInfoPath(), "");
    EXPECT_TRUE(p.record().getIntegrityCheckOnResume());
    EXPECT_EQ(p.getResumingOutputParser(), &parser);

    // A clone refers to the same parser; neither owns it.
    std::unique_ptr<KivTerminalTransferOperationProperties> clone(p.createClone());
    // The pointer lies outside the record, so copying the record alone would leave it null in the
    // clone.
    EXPECT_EQ(clone->getResumingOutputParser(), &parser);
    EXPECT_TRUE(clone->isResuming());
    clone.reset();
    EXPECT_EQ(p.getResumingOutputParser(), &parser);

    // Going back to a path while a parser is set must drop the parser, or both sources would stay
    // set at once.
    p.setResuming(true, "/tmp/r.out", false);
    EXPECT_EQ(p.getResumingOutputParser(), nullptr);
    EXPECT_EQ(p.getResumingInfoPath(), "/tmp/r.out");

    // The record's own refusal passes through and keeps no parser.
    p.setSyncExRsyncCompatible(true);
    // The arguments match, so the setter's own check passes and the record refuses, as it does
    // here once the rsync-compatible mode is on. The record is called before the pointer is
    // stored, so the parser stays null. The integrity check also keeps the false from the previous
    // call.
    EXPECT_THROW(p.setResuming(true, &parser, true), luzo::_rt::LuzoIllegalArgumentException);
    EXPECT_EQ(p.getResumingOutputParser(), nullptr);
    EXPECT_FALSE(p.getIntegrityCheckOnResume());
}

TEST(KivTerminalTransferOperationProperties, CompoundAndStaticForwarders) {
    Probe<KivTerminalTransferOperationProperties> p;
    // Kept at hand so that a value set through the settings can be read from the record, and one
    // set on the record through the settings.
    kp::KivTransferProperties& record = p.record();
    // Host and port travel in one call. One is read back from the record and the other through the
    // settings, which covers the setter and both ways of reading.
    p.setDestinationHost("dst", 2000);
    EXPECT_EQ(record.getDestinationHost(), "dst");
    EXPECT_EQ(p.getDestinationPort(), 2000);
    p.setSourceHost("src", 3000);
    EXPECT_EQ(record.getSourceHost(), "src");
    EXPECT_EQ(p.getSourcePort(), 3000);
    // The type comes first and the size second; 2 and 900 cannot be mistaken for each other if
    // they are swapped.
    p.setAheadListingExtension(2, 900);
    EXPECT_EQ(record.getAheadListingExtensionType(), 2);
    EXPECT_EQ(p.getAheadListingExtensionSize(), 900u);
    // One filter goes in through the settings and the next straight into the record. Both are
    // counted, and later come back in that order, because the settings keep no list of their own.
    p.addSyncExFilter("- *.o");
    record.addSyncExFilter("+ *.c");
    EXPECT_EQ(p.getNumberOfSyncExFilters(), 2u);
    // Reading starts at the first filter after a reset. Two filters give two reads, after which
    // hasNextSyncExFilter() must be false.
    p.resetSyncExFiltersIterator();
    ASSERT_TRUE(p.hasNextSyncExFilter());
    EXPECT_EQ(p.getNextSyncExFilter(), "- *.o");
    EXPECT_EQ(p.getNextSyncExFilter(), "+ *.c");
    EXPECT_FALSE(p.hasNextSyncExFilter());
    // Called without an object, since this forwarder is static. An empty host counts as local and
    // a named one does not.
    EXPECT_TRUE(KivTerminalTransferOperationProperties::isLocal(""));
    EXPECT_FALSE(KivTerminalTransferOperationProperties::isLocal("host"));

    std::unique_ptr<KivTerminalTransferOperationProperties> clone(p.createClone());
    // The clone copied two filters and gets a third, while the source must stay at two.
    clone->addSyncExFilter("- tmp/");
    EXPECT_EQ(clone->getNumberOfSyncExFilters(), 3u);
    EXPECT_EQ(p.getNumberOfSyncExFilters(), 2u);
}

TEST(KivTerminalRemoteOperationOperationProperties, HoldsItsOwnCopy) {
    using Remote = KivTerminalRemoteOperationOperationProperties;
    std::unique_ptr<Remote> remote(Remote::createInstance());
    try {
        // Nothing has been stored yet, so asking for the nested settings has to throw and not hand
        // out a reference to nothing.
        remote->getOperationProperties();
        ADD_FAILURE() << "no exception";
    } catch (const luzo::_rt::LuzoIllegalStateException& e) {
        // This kind's own getter throws, so the name is the remote class's and not the base's.
        EXPECT_EQ(e.getClazzName(), "kiv::terminal::KivTerminalRemoteOperationOperationProperties");
    }

    std::unique_ptr<KivTerminalRemoveOperationProperties> first(KivTerminalRemoveOperationProperties::createInstance());
    first->addPath("/one");
    std::unique_ptr<KivTerminalTransferOperationProperties> second(
        KivTerminalTransferOperationProperties::createInstance());
    second->addSource("/two");
    second->setBufferSize(64);
    // Stored and then replaced by the next call, so the object read below must be the transfer
    // settings and not these.
    remote->setOperationProperties(*first);
    remote->setOperationProperties(*second);
    // Added after the hand-over, so the held copy must still count one source.
    second->addSource("/later");
    // The getter returns the base type. The cast succeeds only if the clone kept the concrete
    // transfer kind.
    const auto* held = dynamic_cast<const KivTerminalTransferOperationProperties*>(&remote->getOperationProperties());
    ASSERT_NE(held, nullptr);
    EXPECT_NE(held, second.get());
    EXPECT_EQ(held->getNumberOfSources(), 1u);
    EXPECT_EQ(held->getBufferSize(), 64u);

    // The held object, and the object itself, may be given back.
    remote->setOperationProperties(remote->getOperationProperties());
    // The held object was given back as its own replacement, which works because it is cloned
    // before it is released. The pointer from before now refers to a deleted object, so it has to
    // be fetched again.
    held = dynamic_cast<const KivTerminalTransferOperationProperties*>(&remote->getOperationProperties());
    ASSERT_NE(held, nullptr);
    EXPECT_EQ(held->getSource(0), "/two");
    // Marks the outer object with 55, so the nested copy made in the next step can be recognised
    // by that value.
    remote->setBufferSize(55);
    // Stores a copy of the object inside itself. The result has three levels: this object with 55,
    // a nested remote settings object with 55, and in that the transfer settings held before.
    remote->setOperationProperties(*remote);
    const auto* nested = dynamic_cast<const Remote*>(&remote->getOperationProperties());
    ASSERT_NE(nested, nullptr);
    EXPECT_EQ(nested->getBufferSize(), 55u);
    // Looks at the third level. The transfer settings must have been copied along with the object
    // that held them.
    EXPECT_NE(dynamic_cast<const KivTerminalTransferOperationProperties*>(&nested->getOperationProperties()),
              nullptr);

    // A clone holds its own nested copy.
    std::unique_ptr<Remote> clone(remote->createClone());
    // Different addresses show that the clone did not take over the pointer, which two owners
    // could not both delete.
    EXPECT_NE(&clone->getOperationProperties(), &remote->getOperationProperties());
    // With the source gone, the clone has to answer from its own record and its own nested copy,
    // and both hold 55.
    remote.reset();
    EXPECT_EQ(clone->getBufferSize(), 55u);
    EXPECT_EQ(clone->getOperationProperties().getBufferSize(), 55u);

    std::unique_ptr<Remote> empty(Remote::createInstance());
    // With nothing held, the clone step for the nested settings is skipped. The clone is made all
    // the same and is just as empty, so its getter throws too.
    std::unique_ptr<Remote> emptyClone(empty->createClone());
    EXPECT_THROW(emptyClone->getOperationProperties(), luzo::_rt::LuzoIllegalStateException);
}

}  // namespace
