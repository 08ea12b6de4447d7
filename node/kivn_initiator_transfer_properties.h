#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "protocol/session/records/kivn_accessors.h"
#include "protocol/session/records/kivn_initiator_properties.h"

namespace _kiv::node {

// Every option of one synchronisation transfer as the client knows it before anything is
// connected: where the sources and the destination are, the copy, overwrite and fault-action
// modes, what to preserve, how links and names are treated, the SyncEx family, resuming, dry-run
// modifiers, file-I/O extension, ahead listing and progress tuning. Filter lines are kept as
// texts; their syntax belongs to the filter rules. The source and filter cursors are mutable,
// so even a constant object is not for sharing between threads.
class KivnInitiatorTransferProperties : public KivnInitiatorProperties {
public:
    static constexpr const char* CLAZZ = "_kiv::node::KivnInitiatorTransferProperties";

    enum class COPY_MODE_TYPE : int32_t { ALLCOPY = 0, UPDATE = 1, DIFF = 2, DIFF_STRICT = 3, SYNC = 4 };
    // On the wire 0 and 1 trade places; that is the operation handler's business.
    enum class OVERWRITE_MODE_TYPE : int32_t { CONFIRM = 0, FORCE = 1, RENAME = 2, MOVE = 3, SYNC = 4 };
    enum class FAIL_ACTION_TYPE : int32_t { HALT = 0, SKIP = 1, HALT_EX = 2 };
    // The depth of ahead listing: none (everything ahead), as a count, a bandwidth or bytes.
    enum class AHEAD_LIST_EXT_TYPE : int32_t { NONE = 0, COUNT = 1, BANDWIDTH = 2, BYTES = 3 };

    KivnInitiatorTransferProperties();
    // Copies carry every option and both lists; the cursors and the current source are not copied.
    KivnInitiatorTransferProperties(const KivnInitiatorTransferProperties& other);
    // Resets every option to its default, then copies.
    KivnInitiatorTransferProperties& operator=(const KivnInitiatorTransferProperties& other);
    ~KivnInitiatorTransferProperties() override;
    // Transfer properties never cross processes: both log "Internal error." under the common
    // node properties' name and raise KivInterProcessException.
    void exportViaIPCIOFilter(::_kiv::ipc::KivInterProcessIOFilter* filter) override;
    void importViaIPCIOFilter(::_kiv::ipc::KivInterProcessIOFilter* filter) override;
    KivnInitiatorTransferProperties* createClone() const override;

    // Where the transfer goes; an empty host means that side is local.
    KIVN_TEXT(getDstHost, setDstHost, dstHost)
    KIVN_VALUE(uint16_t, getDstPort, setDstPort, dstPort)
    KIVN_TEXT(getSrcHost, setSrcHost, srcHost)
    KIVN_VALUE(uint16_t, getSrcPort, setSrcPort, srcPort)
    KIVN_TEXT(getDestination, setDestination, destination)
    KIVN_VALUE(bool, getEnsureIntermediatesInLocalDestination, setEnsureIntermediatesInLocalDestination,
               ensureIntermediatesInLocalDestination)

    // Sources in the order given, walked by a cursor that a constant object may move too.
    void addSource(const std::string& source);
    size_t getNumberOfSources() const;
    void resetSourceIterator() const;
    bool hasNextSource() const;
    // The source under the cursor, which becomes the current source, and the cursor advances;
    // at the end the empty text, and the cursor stays.
    std::string nextSource() const;

    KIVN_VALUE(COPY_MODE_TYPE, getCopyMode, setCopyMode, copyMode)
    KIVN_VALUE(OVERWRITE_MODE_TYPE, getOverwriteMode, setOverwriteMode, overwriteMode)
    KIVN_VALUE(FAIL_ACTION_TYPE, getFailActionMode, setFailActionMode, failActionMode)

    // The master switch of attribute preservation: the sixteen preservation options below count
    // only while it is on.
    KIVN_VALUE(bool, isPreservePermission, setPreservePermission, preservePermission)
    KIVN_VALUE(bool, isCopyInRecursive, setCopyInRecursive, copyInRecursive)
    KIVN_VALUE(bool, isAnydirs, setAnydirs, anydirs)
    KIVN_VALUE(bool, isRegex, setRegex, regex)
    KIVN_VALUE(bool, isVerifyPayload, setVerifyPayload, verifyPayload)
    KIVN_VALUE(bool, isCopySymbolicLink, setCopySymbolicLink, copySymbolicLink)
    KIVN_VALUE(bool, isFollowSymbolicLink, setFollowSymbolicLink, followSymbolicLink)
    KIVN_VALUE(bool, isDereferenceSource, setDereferenceSource, dereferenceSource)
    KIVN_VALUE(bool, isNoCopyEmptyFile, setNoCopyEmptyFile, noCopyEmptyFile)
    KIVN_VALUE(bool, isNoCopyEmptyDirectory, setNoCopyEmptyDirectory, noCopyEmptyDirectory)
    KIVN_VALUE(bool, isNoCopyFileStartInDot, setNoCopyFileStartInDot, noCopyFileStartInDot)
    KIVN_VALUE(bool, isNoCopyDirectoryStartInDot, setNoCopyDirectoryStartInDot, noCopyDirectoryStartInDot)
    KIVN_VALUE(bool, getNoDeadSymbolicLink, setNoDeadSymbolicLink, noDeadSymbolicLink)
    KIVN_VALUE(bool, isCopyHidden, setCopyHidden, copyHidden)
    KIVN_VALUE(bool, isCheckArchive, setCheckArchive, checkArchive)
    KIVN_VALUE(bool, isPreserveWin32ReadOnly, setPreserveWin32ReadOnly, preserveWin32ReadOnly)

    // Resuming from a previous output record file; the three values are set together.
    KIVN_GETTER(bool, isResuming, resuming)
    KIVN_TEXT_GETTER(getResumingInfoPath, resumingInfoPath)
    KIVN_GETTER(bool, getIntegrityCheckOnResume, integrityCheckOnResume)
    void setResuming(bool resuming, const std::string& resumingInfoPath, bool integrityCheckOnResume);

    KIVN_VALUE(bool, isNoSessionIO, setNoSessionIO, noSessionIO)
    KIVN_VALUE(bool, isNotifyAckSeq, setNotifyAckSeq, notifyAckSeq)
    KIVN_VALUE(bool, isSourceAppendable, setSourceAppendable, sourceAppendable)
    KIVN_VALUE(bool, isIgnoreErrorsOfModificationOnFileAttributes, setIgnoreErrorsOfModificationOnFileAttributes,
               ignoreErrorsOfModificationOnFileAttributes)
    KIVN_VALUE(bool, isUseProperCopyAndSync, setUseProperCopyAndSync, useProperCopyAndSync)
    KIVN_VALUE(bool, isNoDirectoryCreationBySourceDirectoryName, setNoDirectoryCreationBySourceDirectoryName,
               noDirectoryCreationBySourceDirectoryName)
    KIVN_VALUE(bool, getSkipKivFile, setSkipKivFile, skipKivFile)
    KIVN_TEXT(getPatternDirs, setPatternDirs, patternDirs)

    KIVN_VALUE(bool, isPreservePermissionMode, setPreservePermissionMode, preservePermissionMode)
    KIVN_VALUE(bool, isPreservePermissionOwnerGroup, setPreservePermissionOwnerGroup, preservePermissionOwnerGroup)
    KIVN_VALUE(bool, isPreservePermissionTimestamps, setPreservePermissionTimestamps, preservePermissionTimestamps)
    KIVN_VALUE(bool, isPreservePermissionWin32Attributes, setPreservePermissionWin32Attributes,
               preservePermissionWin32Attributes)
    KIVN_VALUE(bool, isPreservePermissionTimestampsNoDirectory, setPreservePermissionTimestampsNoDirectory,
               preservePermissionTimestampsNoDirectory)
    KIVN_VALUE(bool, isPreservePermissionTimestampsOnDirectoryExit, setPreservePermissionTimestampsOnDirectoryExit,
               preservePermissionTimestampsOnDirectoryExit)
    KIVN_VALUE(bool, isPreserveExecutability, setPreserveExecutability, preserveExecutability)
    KIVN_VALUE(bool, isPreserveOwner, setPreserveOwner, preserveOwner)
    KIVN_VALUE(bool, isPreserveGroup, setPreserveGroup, preserveGroup)
    KIVN_VALUE(bool, isPreserveModified, setPreserveModified, preserveModified)
    KIVN_VALUE(bool, isPreserveCreated, setPreserveCreated, preserveCreated)
    KIVN_VALUE(bool, isPreserveAccessed, setPreserveAccessed, preserveAccessed)
    KIVN_VALUE(bool, isPreserveByNames, setPreserveByNames, preserveByNames)
    KIVN_VALUE(bool, isNotPreserveModifiedForDirectory, setNotPreserveModifiedForDirectory,
               notPreserveModifiedForDirectory)
    KIVN_VALUE(bool, isNotPreserveModifiedForLink, setNotPreserveModifiedForLink, notPreserveModifiedForLink)
    KIVN_VALUE(bool, isTryAccessedStayInProgress, setTryAccessedStayInProgress, tryAccessedStayInProgress)

    KIVN_VALUE(bool, isUsingModePlus, setUsingModePlus, usingModePlus)
    KIVN_VALUE(bool, isUsingModeMinus, setUsingModeMinus, usingModeMinus)
    KIVN_VALUE(bool, isUsingModeDirectoryPlus, setUsingModeDirectoryPlus, usingModeDirectoryPlus)
    KIVN_VALUE(bool, isUsingModeDirectoryMinus, setUsingModeDirectoryMinus, usingModeDirectoryMinus)
    KIVN_VALUE(uint32_t, getModePlus, setModsPlus, modePlus)
    KIVN_VALUE(uint32_t, getModeMinus, setModeMinus, modeMinus)
    KIVN_VALUE(uint32_t, getModeDirectoryPlus, setModeDirectoryPlus, modeDirectoryPlus)
    KIVN_VALUE(uint32_t, getModeDirectoryMinus, setModeDirectoryMinus, modeDirectoryMinus)
    KIVN_TEXT(getModeModifiers, setModeModifiers, modeModifiers)

    KIVN_VALUE(bool, isUsingOwnerNumber, setUsingOwnerNumber, usingOwnerNumber)
    KIVN_VALUE(bool, isUsingGroupNumber, setUsingGroupNumber, usingGroupNumber)
    KIVN_VALUE(bool, isUsingOwnerName, setUsingOwnerName, usingOwnerName)
    KIVN_VALUE(bool, isUsingGroupName, setUsingGroupName, usingGroupName)
    KIVN_VALUE(uint32_t, getOwnerNumber, setOwnerNumber, ownerNumber)
    KIVN_VALUE(uint32_t, getGroupNumber, setGroupNumber, groupNumber)
    KIVN_TEXT(getOwnerName, setOwnerName, ownerName)
    KIVN_TEXT(getGroupName, setGroupName, groupName)
    KIVN_TEXT(getUsermap, setUsermap, usermap)
    KIVN_TEXT(getGroupmap, setGroupmap, groupmap)
    KIVN_TEXT(getCopyAs, setCopyAs, copyAs)

    // Bits per second; 0 when not given.
    KIVN_VALUE(int64_t, getBwLimit, setBwLimit, bwLimit)

    KIVN_VALUE(bool, isSyncEx, setSyncEx, syncEx)
    KIVN_VALUE(bool, isSyncExRsyncCompatible, setSyncExRsyncCompatible, syncExRsyncCompatible)
    KIVN_VALUE(uint8_t, getSyncExRsyncCompatibleLogVerbosity, setSyncExRsyncCompatibleLogVerbosity,
               syncExRsyncCompatibleLogVerbosity)
    KIVN_VALUE(bool, isSyncExRsyncCompatibleLogQuiet, setSyncExRsyncCompatibleLogQuiet, syncExRsyncCompatibleLogQuiet)
    KIVN_TEXT(getSyncExRsyncCompatibleLogOutFormat, setSyncExRsyncCompatibleLogOutFormat,
              syncExRsyncCompatibleLogOutFormat)
    KIVN_TEXT(getSyncExRsyncCompatibleLogFile, setSyncExRsyncCompatibleLogFile, syncExRsyncCompatibleLogFile)
    KIVN_VALUE(bool, isSyncExIncludeModifiedNewer, setSyncExIncludeModifiedNewer, syncExIncludeModifiedNewer)
    KIVN_VALUE(bool, isSyncExIncludeModifiedIdent, setSyncExIncludeModifiedIdent, syncExIncludeModifiedIdent)
    KIVN_VALUE(bool, isSyncExIncludeModifiedOlder, setSyncExIncludeModifiedOlder, syncExIncludeModifiedOlder)
    KIVN_VALUE(bool, isSyncExIncludeSizeIdent, setSyncExIncludeSizeIdent, syncExIncludeSizeIdent)
    KIVN_VALUE(bool, isSyncExIncludeSizeDifferent, setSyncExIncludeSizeDifferent, syncExIncludeSizeDifferent)
    KIVN_VALUE(bool, isSyncExAndIncludes, setSyncExAndIncludes, syncExAndIncludes)
    KIVN_VALUE(bool, isSyncExExcludeModifiedSizeIdent, setSyncExExcludeModifiedSizeIdent,
               syncExExcludeModifiedSizeIdent)
    KIVN_VALUE(bool, isSyncExExcludeModifiedNewer, setSyncExExcludeModifiedNewer, syncExExcludeModifiedNewer)
    KIVN_VALUE(bool, isSyncExExcludeModifiedIdent, setSyncExExcludeModifiedIdent, syncExExcludeModifiedIdent)
    KIVN_VALUE(bool, isSyncExExcludeModifiedOlder, setSyncExExcludeModifiedOlder, syncExExcludeModifiedOlder)
    KIVN_VALUE(bool, isSyncExExcludeSizeDifferent, setSyncExExcludeSizeDifferent, syncExExcludeSizeDifferent)
    KIVN_VALUE(bool, isSyncExExcludeSizeIdent, setSyncExExcludeSizeIdent, syncExExcludeSizeIdent)
    KIVN_VALUE(bool, isSyncExExcludeModifiedNewerAndSizeDifferent, setSyncExExcludeModifiedNewerAndSizeDifferent,
               syncExExcludeModifiedNewerAndSizeDifferent)
    KIVN_VALUE(bool, isSyncExExcludeModifiedIdentAndSizeDifferent, setSyncExExcludeModifiedIdentAndSizeDifferent,
               syncExExcludeModifiedIdentAndSizeDifferent)
    KIVN_VALUE(bool, isSyncExExcludeModifiedOlderAndSizeDifferent, setSyncExExcludeModifiedOlderAndSizeDifferent,
               syncExExcludeModifiedOlderAndSizeDifferent)
    KIVN_VALUE(bool, isSyncExExcludeModifiedNewerAndSizeIdent, setSyncExExcludeModifiedNewerAndSizeIdent,
               syncExExcludeModifiedNewerAndSizeIdent)
    KIVN_VALUE(bool, isSyncExExcludeModifiedIdentAndSizeIdent, setSyncExExcludeModifiedIdentAndSizeIdent,
               syncExExcludeModifiedIdentAndSizeIdent)
    KIVN_VALUE(bool, isSyncExExcludeModifiedOlderAndSizeIdent, setSyncExExcludeModifiedOlderAndSizeIdent,
               syncExExcludeModifiedOlderAndSizeIdent)
    KIVN_VALUE(bool, isSyncExUseChecksum, setSyncExUseChecksum, syncExUseChecksum)
    KIVN_VALUE(int32_t, getSyncExModifyWindow, setSyncExModifyWindow, syncExModifyWindow)
    KIVN_VALUE(int64_t, getSyncExMinimumFileSize, setSyncExMinimumFileSize, syncExMinimumFileSize)
    KIVN_VALUE(int64_t, getSyncExMaximumFileSize, setSyncExMaximumFileSize, syncExMaximumFileSize)
    KIVN_VALUE(bool, isSyncExIgnoreNew, setSyncExIgnoreNew, syncExIgnoreNew)
    KIVN_VALUE(bool, isSyncExIgnoreExisting, setSyncExIgnoreExisting, syncExIgnoreExisting)
    KIVN_VALUE(bool, isSyncExDeleteExtraneousFromDestination, setSyncExDeleteExtraneousFromDestination,
               syncExDeleteExtraneousFromDestination)
    KIVN_VALUE(bool, isSyncExDeleteDuring, setSyncExDeleteDuring, syncExDeleteDuring)
    KIVN_VALUE(bool, isSyncExDeleteBefore, setSyncExDeleteBefore, syncExDeleteBefore)
    KIVN_VALUE(bool, isSyncExDeleteDelay, setSyncExDeleteDelay, syncExDeleteDelay)
    KIVN_VALUE(bool, isSyncExDeleteAfter, setSyncExDeleteAfter, syncExDeleteAfter)
    KIVN_VALUE(bool, isSyncExDeleteExcluded, setSyncExDeleteExcluded, syncExDeleteExcluded)
    KIVN_VALUE(bool, isSyncExForceDeleteDir, setSyncExForceDeleteDir, syncExForceDeleteDir)
    KIVN_VALUE(bool, isSyncExIgnoreErrors, setSyncExIgnoreErrors, syncExIgnoreErrors)
    KIVN_VALUE(bool, isSyncExRemoveSourceFiles, setSyncExRemoveSourceFiles, syncExRemoveSourceFiles)
    KIVN_VALUE(bool, isSyncExDeleteMissingArgs, setSyncExDeleteMissingArgs, syncExDeleteMissingArgs)

    // Filter rule lines in the order added, walked by their own cursor.
    void addSyncExFilter(const std::string& rule);
    size_t getNumberOfSyncExFilters() const;
    void resetSyncExFiltersIterator() const;
    bool hasNextSyncExFilter() const;
    // A copy of the rule under the cursor, and the cursor advances; at the end
    // LuzoIllegalStateException.
    std::string getNextSyncExFilter() const;

    KIVN_VALUE(bool, isSyncExSafeLinks, setSyncExSafeLinks, syncExSafeLinks)
    KIVN_VALUE(bool, isSyncExDevices, setSyncExDevices, syncExDevices)
    KIVN_VALUE(bool, isSyncExSpecials, setSyncExSpecials, syncExSpecials)
    KIVN_VALUE(bool, isSyncExIgnoreMissingArgs, setSyncExIgnoreMissingArgs, syncExIgnoreMissingArgs)
    KIVN_VALUE(bool, isSyncExEnsureDestPath, setSyncExEnsureDestPath, syncExEnsureDestPath)
    KIVN_VALUE(bool, isSyncExSuper, setSyncExSuper, syncExSuper)
    KIVN_VALUE(bool, isSyncExNoSuper, setSyncExNoSuper, syncExNoSuper)
    KIVN_VALUE(bool, isSyncExFrom0, setSyncExFrom0, syncExFrom0)
    KIVN_VALUE(bool, isSyncExDirsNoRecursive, setSyncExDirsNoRecursive, syncExDirsNoRecursive)
    KIVN_VALUE(bool, isSyncExRelative, setSyncExRelative, syncExRelative)
    KIVN_VALUE(bool, isSyncExNoImpliedDirs, setSyncExNoImpliedDirs, syncExNoImpliedDirs)
    KIVN_TEXT(getSyncExFilesFrom, setSyncExFilesFrom, syncExFilesFrom)
    KIVN_VALUE(int32_t, getSyncExNumberOfMaximumDeletion, setSyncExNumberOfMaximumDeletion,
               syncExNumberOfMaximumDeletion)
    KIVN_VALUE(bool, isSyncExBackup, setSyncExBackup, syncExBackup)
    KIVN_TEXT(getSyncExBackupDirectory, setSyncExBackupDirectory, syncExBackupDirectory)
    KIVN_TEXT(getSyncExBackupSuffix, setSyncExBackupSuffix, syncExBackupSuffix)
    KIVN_VALUE(bool, isSyncExInplace, setSyncExInplace, syncExInplace)
    KIVN_VALUE(bool, isSyncExPartial, setSyncExPartial, syncExPartial)
    KIVN_VALUE(bool, isSyncExWholeFile, setSyncExWholeFile, syncExWholeFile)
    KIVN_VALUE(bool, isSyncExDelayUpdates, setSyncExDelayUpdates, syncExDelayUpdates)
    KIVN_VALUE(bool, isSyncExPreallocate, setSyncExPreallocate, syncExPreallocate)
    KIVN_VALUE(bool, isSyncExWriteDevice, setSyncExWriteDevice, syncExWriteDevice)
    KIVN_VALUE(bool, isSyncExSparse, setSyncExSparse, syncExSparse)
    KIVN_VALUE(bool, isSyncExMakeFilelinks, setSyncExMakeFilelinks, syncExMakeFilelinks)
    KIVN_VALUE(bool, isSyncExMakeDirlinks, setSyncExMakeDirlinks, syncExMakeDirlinks)
    KIVN_VALUE(bool, isSyncExCopyUnsafeLinks, setSyncExCopyUnsafeLinks, syncExCopyUnsafeLinks)
    KIVN_VALUE(bool, isSyncExKeepDirlinks, setSyncExKeepDirlinks, syncExKeepDirlinks)
    KIVN_TEXT(getSyncExPartialDirectory, setSyncExPartialDirectory, syncExPartialDirectory)
    KIVN_TEXT(getSyncExTemporaryDirectory, setSyncExTemporaryDirectory, syncExTemporaryDirectory)
    // 0: off.
    KIVN_VALUE(uint8_t, getSyncExOneFileSystem, setSyncExOneFileSystem, syncExOneFileSystem)

    KIVN_VALUE(bool, getAheadListing, setAheadListing, aheadListing)
    KIVN_GETTER(AHEAD_LIST_EXT_TYPE, getAheadListingExtensionType, aheadListingExtensionType)
    // In the unit of the extension type.
    KIVN_GETTER(uint64_t, getAheadListingExtensionSize, aheadListingExtensionSize)
    void setAheadListingExtension(AHEAD_LIST_EXT_TYPE type, uint64_t size);

    KIVN_VALUE(bool, getFileIOExtensionDirect, setFileIOExtensionDirect, fileIOExtensionDirect)
    KIVN_VALUE(bool, getFileIOExtensionAsyncLinux, setFileIOExtensionAsyncLinux, fileIOExtensionAsyncLinux)
    KIVN_VALUE(bool, getFileIOExtensionWorksOnLocal, setFileIOExtensionWorksOnLocal, fileIOExtensionWorksOnLocal)
    KIVN_VALUE(bool, getFileIOExtensionWorksOnRemote, setFileIOExtensionWorksOnRemote, fileIOExtensionWorksOnRemote)
    KIVN_VALUE(bool, getFileIOExtensionWorksInDynamic, setFileIOExtensionWorksInDynamic,
               fileIOExtensionWorksInDynamic)
    KIVN_VALUE(uint32_t, getFileIOExtensionLocalAlignment, setFileIOExtensionLocalAlignment,
               fileIOExtensionLocalAlignment)
    KIVN_VALUE(uint32_t, getFileIOExtensionRemoteAlignment, setFileIOExtensionRemoteAlignment,
               fileIOExtensionRemoteAlignment)
    KIVN_VALUE(int64_t, getFileIOExtensionAlignmentIOThreshold, setFileIOExtensionAlignmentIOThreshold,
               fileIOExtensionAlignmentIOThreshold)
    KIVN_VALUE(int32_t, getFileIOExtensionAsyncMaxEvents, setFileIOExtensionAsyncMaxEvents,
               fileIOExtensionAsyncMaxEvents)
    KIVN_VALUE(int32_t, getFileIOExtensionAsyncMaxGetEvents, setFileIOExtensionAsyncMaxGetEvents,
               fileIOExtensionAsyncMaxGetEvents)
    KIVN_VALUE(int64_t, getFileIOExtensionAsyncGetEventsTimeout, setFileIOExtensionAsyncGetEventsTimeout,
               fileIOExtensionAsyncGetEventsTimeout)
    KIVN_VALUE(int32_t, getFileIOExtensionPreAllocation, setFileIOExtensionPreAllocation,
               fileIOExtensionPreAllocation)
    KIVN_VALUE(int64_t, getFileIOExtensionPreAllocationLength, setFileIOExtensionPreAllocationLength,
               fileIOExtensionPreAllocationLength)
    KIVN_VALUE(int32_t, getFileIOExtensionAlignedMalloc, setFileIOExtensionAlignedMalloc,
               fileIOExtensionAlignedMalloc)
    KIVN_VALUE(bool, getFileIOExtensionReuseMemoryAligned, setFileIOExtensionReuseMemoryAligned,
               fileIOExtensionReuseMemoryAligned)

    // Refinements of the dry run.
    KIVN_VALUE(bool, getNoApplicationIOKeepRead, setNoApplicationIOKeepRead, noApplicationIOKeepRead)
    KIVN_VALUE(bool, getNoApplicationIOKeepWrite, setNoApplicationIOKeepWrite, noApplicationIOKeepWrite)
    KIVN_VALUE(bool, getNoApplicationIOKeepMemalign, setNoApplicationIOKeepMemalign, noApplicationIOKeepMemalign)

    // Microseconds; 0: not set.
    KIVN_VALUE(uint32_t, getProgressSpeedAllowShortTime, setProgressSpeedAllowShortTime, progressSpeedAllowShortTime)

    // Predicates over the two hosts; a host counts as given when its text is not empty.
    bool isLoopback() const;   // neither host
    bool isTransfer() const;   // exactly one host
    bool isRemoter() const;    // both hosts
    bool isInitiator() const;  // the destination host, or neither: this process owns the sources
    bool isResponder() const;  // no destination host: this process owns the destination

private:
    struct Values {
        std::string dstHost;
        uint16_t dstPort = 0;
        std::string srcHost;
        uint16_t srcPort = 0;
        std::string destination;
        bool ensureIntermediatesInLocalDestination = false;
        COPY_MODE_TYPE copyMode = COPY_MODE_TYPE::ALLCOPY;
        OVERWRITE_MODE_TYPE overwriteMode = OVERWRITE_MODE_TYPE::FORCE;
        FAIL_ACTION_TYPE failActionMode = FAIL_ACTION_TYPE::HALT;
        bool preservePermission = false;
        bool copyInRecursive = false;
        bool anydirs = false;
        bool regex = false;
        bool verifyPayload = false;
        bool copySymbolicLink = false;
        bool followSymbolicLink = false;
        bool dereferenceSource = false;
        bool noCopyEmptyFile = false;
        bool noCopyEmptyDirectory = false;
        bool noCopyFileStartInDot = false;
        bool noCopyDirectoryStartInDot = false;
        bool noDeadSymbolicLink = false;
        bool copyHidden = false;
        bool checkArchive = false;
        bool preserveWin32ReadOnly = false;
        bool resuming = false;
        std::string resumingInfoPath;
        bool integrityCheckOnResume = false;
        bool noSessionIO = false;
        bool notifyAckSeq = false;
        bool sourceAppendable = false;
        bool ignoreErrorsOfModificationOnFileAttributes = false;
        bool useProperCopyAndSync = false;
        bool noDirectoryCreationBySourceDirectoryName = false;
        bool skipKivFile = false;
        std::string patternDirs;
        bool preservePermissionMode = false;
        bool preservePermissionOwnerGroup = false;
        bool preservePermissionTimestamps = false;
        bool preservePermissionWin32Attributes = false;
        bool preservePermissionTimestampsNoDirectory = false;
        bool preservePermissionTimestampsOnDirectoryExit = false;
        bool preserveExecutability = false;
        bool preserveOwner = false;
        bool preserveGroup = false;
        bool preserveModified = false;
        bool preserveCreated = false;
        bool preserveAccessed = false;
        bool preserveByNames = false;
        bool notPreserveModifiedForDirectory = false;
        bool notPreserveModifiedForLink = false;
        bool tryAccessedStayInProgress = false;
        bool usingModePlus = false;
        bool usingModeMinus = false;
        bool usingModeDirectoryPlus = false;
        bool usingModeDirectoryMinus = false;
        uint32_t modePlus = 0;
        uint32_t modeMinus = 0;
        uint32_t modeDirectoryPlus = 0;
        uint32_t modeDirectoryMinus = 0;
        std::string modeModifiers;
        bool usingOwnerNumber = false;
        bool usingGroupNumber = false;
        bool usingOwnerName = false;
        bool usingGroupName = false;
        uint32_t ownerNumber = 0;
        uint32_t groupNumber = 0;
        std::string ownerName;
        std::string groupName;
        std::string usermap;
        std::string groupmap;
        std::string copyAs;
        int64_t bwLimit = 0;
        bool syncEx = false;
        bool syncExRsyncCompatible = false;
        uint8_t syncExRsyncCompatibleLogVerbosity = 0;
        bool syncExRsyncCompatibleLogQuiet = false;
        std::string syncExRsyncCompatibleLogOutFormat;
        std::string syncExRsyncCompatibleLogFile;
        bool syncExIncludeModifiedNewer = false;
        bool syncExIncludeModifiedIdent = false;
        bool syncExIncludeModifiedOlder = false;
        bool syncExIncludeSizeIdent = false;
        bool syncExIncludeSizeDifferent = false;
        bool syncExAndIncludes = false;
        bool syncExExcludeModifiedSizeIdent = false;
        bool syncExExcludeModifiedNewer = false;
        bool syncExExcludeModifiedIdent = false;
        bool syncExExcludeModifiedOlder = false;
        bool syncExExcludeSizeDifferent = false;
        bool syncExExcludeSizeIdent = false;
        bool syncExExcludeModifiedNewerAndSizeDifferent = false;
        bool syncExExcludeModifiedIdentAndSizeDifferent = false;
        bool syncExExcludeModifiedOlderAndSizeDifferent = false;
        bool syncExExcludeModifiedNewerAndSizeIdent = false;
        bool syncExExcludeModifiedIdentAndSizeIdent = false;
        bool syncExExcludeModifiedOlderAndSizeIdent = false;
        bool syncExUseChecksum = false;
        int32_t syncExModifyWindow = 0;
        int64_t syncExMinimumFileSize = 0;
        int64_t syncExMaximumFileSize = 0;
        bool syncExIgnoreNew = false;
        bool syncExIgnoreExisting = false;
        bool syncExDeleteExtraneousFromDestination = false;
        bool syncExDeleteDuring = false;
        bool syncExDeleteBefore = false;
        bool syncExDeleteDelay = false;
        bool syncExDeleteAfter = false;
        bool syncExDeleteExcluded = false;
        bool syncExForceDeleteDir = false;
        bool syncExIgnoreErrors = false;
        bool syncExRemoveSourceFiles = false;
        bool syncExDeleteMissingArgs = false;
        bool syncExSafeLinks = false;
        bool syncExDevices = false;
        bool syncExSpecials = false;
        bool syncExIgnoreMissingArgs = false;
        bool syncExEnsureDestPath = false;
        bool syncExSuper = false;
        bool syncExNoSuper = false;
        bool syncExFrom0 = false;
        bool syncExDirsNoRecursive = false;
        bool syncExRelative = false;
        bool syncExNoImpliedDirs = false;
        std::string syncExFilesFrom;
        int32_t syncExNumberOfMaximumDeletion = -1;  // no limit
        bool syncExBackup = false;
        std::string syncExBackupDirectory;
        std::string syncExBackupSuffix;
        bool syncExInplace = false;
        bool syncExPartial = false;
        bool syncExWholeFile = false;
        bool syncExDelayUpdates = false;
        bool syncExPreallocate = false;
        bool syncExWriteDevice = false;
        bool syncExSparse = false;
        bool syncExMakeFilelinks = false;
        bool syncExMakeDirlinks = false;
        bool syncExCopyUnsafeLinks = false;
        bool syncExKeepDirlinks = false;
        std::string syncExPartialDirectory;
        std::string syncExTemporaryDirectory;
        uint8_t syncExOneFileSystem = 0;
        bool aheadListing = false;
        AHEAD_LIST_EXT_TYPE aheadListingExtensionType = AHEAD_LIST_EXT_TYPE::NONE;
        uint64_t aheadListingExtensionSize = 0;
        bool fileIOExtensionDirect = false;
        bool fileIOExtensionAsyncLinux = false;
        bool fileIOExtensionWorksOnLocal = false;
        bool fileIOExtensionWorksOnRemote = false;
        bool fileIOExtensionWorksInDynamic = false;
        uint32_t fileIOExtensionLocalAlignment = 0;
        uint32_t fileIOExtensionRemoteAlignment = 0;
        int64_t fileIOExtensionAlignmentIOThreshold = 0;
        int32_t fileIOExtensionAsyncMaxEvents = 0;
        int32_t fileIOExtensionAsyncMaxGetEvents = 0;
        int64_t fileIOExtensionAsyncGetEventsTimeout = 0;
        int32_t fileIOExtensionPreAllocation = 0;
        int64_t fileIOExtensionPreAllocationLength = 0;
        int32_t fileIOExtensionAlignedMalloc = 0;
        bool fileIOExtensionReuseMemoryAligned = false;
        bool noApplicationIOKeepRead = false;
        bool noApplicationIOKeepWrite = false;
        bool noApplicationIOKeepMemalign = false;
        uint32_t progressSpeedAllowShortTime = 0;
    };

    void _copy(const KivnInitiatorTransferProperties& other, bool withClientPart);

    Values v_;
    std::vector<std::string> sources_;
    mutable size_t sourceCursor_ = 0;
    mutable std::string currentSource_;
    std::vector<std::string> syncExFilters_;
    mutable size_t syncExFilterCursor_ = 0;
};

}  // namespace _kiv::node
