#pragma once

// Every accessor of the transfer record's own fields, once (see kiv_property_table.h for the row
// kinds); the operation record's table comes first in the class.
#define KIV_TRANSFER_PROPERTIES_TABLE(FIELD, CHECKED, GETTER, SECRET, TEXTS, METHOD) \
    METHOD(S, bool, isLocal, (const std::string& host), (host), ) \
    METHOD(P, void, setDestinationHost, (const std::string& host, uint16_t port), (host, port), ) \
    GETTER(P, std::string, destinationHost_, getDestinationHost, "") \
    GETTER(P, uint16_t, destinationPort_, getDestinationPort, 0) \
    FIELD(P, std::string, destinationPath_, getDestinationPath, setDestination, "") \
    FIELD(P, bool, ensureIntermediatesInLocalDestinationPath_, getEnsureIntermediatesInLocalDestinationPath, setEnsureIntermediatesInLocalDestinationPath, false) \
    METHOD(P, void, setSourceHost, (const std::string& host, uint16_t port), (host, port), ) \
    GETTER(P, std::string, sourceHost_, getSourceHost, "") \
    GETTER(P, uint16_t, sourcePort_, getSourcePort, 0) \
    TEXTS(sources_, addSource, getNumberOfSources, getSource) \
    CHECKED(P, int32_t, copyMode_, getCopyMode, setCopyMode, 1) \
    CHECKED(P, int32_t, overwriteMode_, getOverwriteMode, setOverwriteMode, 12) \
    CHECKED(P, int32_t, failAction_, getFailAction, setFailAction, 21) \
    FIELD(P, bool, preservePermission_, isPreservePermission, setPreservePermission, false) \
    FIELD(P, bool, copyInRecursive_, isCopyInRecursive, setCopyInRecursive, false) \
    FIELD(P, bool, anydirs_, isAnydirs, setAnydirs, false) \
    FIELD(P, bool, regex_, isRegex, setRegex, false) \
    FIELD(P, bool, verifyPayload_, isVerifyPayload, setVerifyPayload, false) \
    FIELD(P, bool, copySymbolicLink_, isCopySymbolicLink, setCopySymbolicLink, false) \
    FIELD(P, bool, followSymbolicLink_, isFollowSymbolicLink, setFollowSymbolicLink, false) \
    FIELD(P, bool, dereferenceSource_, isDereferenceSource, setDereferenceSource, false) \
    FIELD(P, bool, noCopyEmptyFile_, isNoCopyEmptyFile, setNoCopyEmptyFile, false) \
    FIELD(P, bool, noCopyEmptyDirectory_, isNoCopyEmptyDirectory, setNoCopyEmptyDirectory, false) \
    FIELD(P, bool, noCopyFileStartInDot_, isNoCopyFileStartInDot, setNoCopyFileStartInDot, false) \
    FIELD(P, bool, noCopyDirectoryStartInDot_, isNoCopyDirectoryStartInDot, setNoCopyDirectoryStartInDot, false) \
    FIELD(P, bool, noDeadSymbolicLink_, getNoDeadSymbolicLink, setNoDeadSymbolicLink, false) \
    FIELD(P, bool, copyHidden_, isCopyHidden, setCopyHidden, false) \
    FIELD(P, bool, checkArchive_, isCheckArchive, setCheckArchive, false) \
    FIELD(P, bool, preserveWin32ReadOnly_, isPreserveWin32ReadOnly, setPreserveWin32ReadOnly, false) \
    METHOD(P, void, setResuming, (bool resuming, const std::string& resumingInfoPath, bool integrityCheckOnResume), (resuming, resumingInfoPath, integrityCheckOnResume), ) \
    GETTER(P, bool, resuming_, isResuming, false) \
    GETTER(P, std::string, resumingInfoPath_, getResumingInfoPath, "") \
    GETTER(P, bool, integrityCheckOnResume_, getIntegrityCheckOnResume, false) \
    FIELD(P, bool, noSessionIO_, isNoSessionIO, setNoSessionIO, false) \
    FIELD(P, bool, notifyAckSeq_, isNotifyAckSeq, setNotifyAckSeq, false) \
    FIELD(P, bool, sourceAppendable_, isSourceAppendable, setSourceAppendable, false) \
    FIELD(P, bool, ignoreErrorsOfModificationOnFileAttributes_, isIgnoreErrorsOfModificationOnFileAttributes, setIgnoreErrorsOfModificationOnFileAttributes, true) \
    FIELD(P, bool, useProperCopyAndSync_, isUseProperCopyAndSync, setUseProperCopyAndSync, true) \
    FIELD(P, bool, noDirectoryCreationBySourceDirectoryName_, isNoDirectoryCreationBySourceDirectoryName, setNoDirectoryCreationBySourceDirectoryName, false) \
    FIELD(P, bool, skipKivFile_, getSkipKivFile, setSkipKivFile, false) \
    FIELD(P, std::string, patternDirs_, getPatternDirs, setPatternDirs, "") \
    FIELD(P, bool, preservePermissionMode_, isPreservePermissionMode, setPreservePermissionMode, false) \
    FIELD(P, bool, preservePermissionOwnerGroup_, isPreservePermissionOwnerGroup, setPreservePermissionOwnerGroup, false) \
    FIELD(P, bool, preservePermissionTimestamps_, isPreservePermissionTimestamps, setPreservePermissionTimestamps, false) \
    FIELD(P, bool, preservePermissionWin32Attributes_, isPreservePermissionWin32Attributes, setPreservePermissionWin32Attributes, false) \
    FIELD(P, bool, preservePermissionTimestampsNoDirectory_, isPreservePermissionTimestampsNoDirectory, setPreservePermissionTimestampsNoDirectory, false) \
    FIELD(P, bool, preservePermissionTimestampsOnDirectoryExit_, isPreservePermissionTimestampsOnDirectoryExit, setPreservePermissionTimestampsOnDirectoryExit, false) \
    FIELD(P, bool, preserveExecutability_, isPreserveExecutability, setPreserveExecutability, false) \
    FIELD(P, bool, preserveOwner_, isPreserveOwner, setPreserveOwner, false) \
    FIELD(P, bool, preserveGroup_, isPreserveGroup, setPreserveGroup, false) \
    FIELD(P, bool, preserveModified_, isPreserveModified, setPreserveModified, false) \
    FIELD(P, bool, preserveAccessed_, isPreserveAccessed, setPreserveAccessed, false) \
    FIELD(P, bool, preserveCreated_, isPreserveCreated, setPreserveCreated, false) \
    FIELD(P, bool, preserveByNames_, isPreserveByNames, setPreserveByNames, false) \
    FIELD(P, bool, notPreserveModifiedForDirectory_, isNotPreserveModifiedForDirectory, setNotPreserveModifiedForDirectory, false) \
    FIELD(P, bool, notPreserveModifiedForLink_, isNotPreserveModifiedForLink, setNotPreserveModifiedForLink, false) \
    FIELD(P, bool, tryAccessedStayInProgress_, isTryAccessedStayInProgress, setTryAccessedStayInProgress, false) \
    FIELD(P, bool, usingModePlus_, isUsingModePlus, setUsingModePlus, false) \
    FIELD(P, bool, usingModeMinus_, isUsingModeMinus, setUsingModeMinus, false) \
    FIELD(P, bool, usingModeDirectoryPlus_, isUsingModeDirectoryPlus, setUsingModeDirectoryPlus, false) \
    FIELD(P, bool, usingModeDirectoryMinus_, isUsingModeDirectoryMinus, setUsingModeDirectoryMinus, false) \
    FIELD(P, uint32_t, modePlus_, getModePlus, setModePlus, 0) \
    FIELD(P, uint32_t, modeMinus_, getModeMinus, setModeMinus, 0) \
    FIELD(P, uint32_t, modeDirectoryPlus_, getModeDirectoryPlus, setModeDirectoryPlus, 0) \
    FIELD(P, uint32_t, modeDirectoryMinus_, getModeDirectoryMinus, setModeDirectoryMinus, 0) \
    CHECKED(P, std::string, modeModifiers_, getModeModifiers, setModeModifiers, "") \
    FIELD(P, bool, usingOwnerNumber_, isUsingOwnerNumber, setUsingOwnerNumber, false) \
    FIELD(P, bool, usingGroupNumber_, isUsingGroupNumber, setUsingGroupNumber, false) \
    FIELD(P, bool, usingOwnerName_, isUsingOwnerName, setUsingOwnerName, false) \
    FIELD(P, bool, usingGroupName_, isUsingGroupName, setUsingGroupName, false) \
    FIELD(P, uint32_t, ownerNumber_, getOwnerNumber, setOwnerNumber, 0) \
    FIELD(P, uint32_t, groupNumber_, getGroupNumber, setGroupNumber, 0) \
    FIELD(P, std::string, ownerName_, getOwnerName, setOwnerName, "") \
    FIELD(P, std::string, groupName_, getGroupName, setGroupName, "") \
    CHECKED(P, std::string, usermap_, getUsermap, setUsermap, "") \
    CHECKED(P, std::string, groupmap_, getGroupmap, setGroupmap, "") \
    FIELD(P, std::string, copyAs_, getCopyAs, setCopyAs, "") \
    FIELD(P, bool, syncEx_, isSyncEx, setSyncEx, false) \
    CHECKED(P, bool, syncExRsyncCompatible_, isSyncExRsyncCompatible, setSyncExRsyncCompatible, false) \
    FIELD(P, uint8_t, syncExRsyncCompatibleLogVerbosity_, getSyncExRsyncCompatibleLogVerbosity, setSyncExRsyncCompatibleLobVerbosity, 0) \
    FIELD(P, bool, syncExRsyncCompatibleLogQuiet_, isSyncExRsyncCompatibleLogQuiet, setSyncExRsyncCompatibleLobQuiet, false) \
    FIELD(P, std::string, syncExRsyncCompatibleLogInfoFlags_, getSyncExRsyncCompatibleLogInfoFlags, setSyncExRsyncCompatibleLogInfoFlags, "") \
    FIELD(P, std::string, syncExRsyncCompatibleLogDebugFlags_, getSyncExRsyncCompatibleLogDebugFlags, setSyncExRsyncCompatibleLogDebugFlags, "") \
    FIELD(P, std::string, syncExRsyncCompatibleLogOutFormat_, getSyncExRsyncCompatibleLogOutFormat, setSyncExRsyncCompatibleLogOutFormat, "") \
    FIELD(P, bool, syncExRsyncCompatibleLogHumanReadable_, isSyncExRsyncCompatibleLogHumanReadable, setSyncExRsyncCompatibleLogHumanReadable, false) \
    FIELD(P, bool, syncExRsyncCompatibleLogStats_, isSyncExRsyncCompatibleLogStats, setSyncExRsyncCompatibleLogStats, false) \
    FIELD(P, bool, syncExRsyncCompatibleLogProgress_, isSyncExRsyncCompatibleLogProgress, setSyncExRsyncCompatibleLogProgress, false) \
    FIELD(P, std::string, syncExRsyncCompatibleLogFile_, getSyncExRsyncCompatibleLogFile, setSyncExRsyncCompatibleLogFile, "") \
    FIELD(P, bool, syncExIncludeModifiedNewer_, isSyncExIncludeModifiedNewer, setSyncExIncludeModifiedNewer, true) \
    FIELD(P, bool, syncExIncludeModifiedIdent_, isSyncExIncludeModifiedIdent, setSyncExIncludeModifiedIdent, false) \
    FIELD(P, bool, syncExIncludeModifiedOlder_, isSyncExIncludeModifiedOlder, setSyncExIncludeModifiedOlder, false) \
    FIELD(P, bool, syncExIncludeSizeIdent_, isSyncExIncludeSizeIdent, setSyncExIncludeSizeIdent, false) \
    FIELD(P, bool, syncExIncludeSizeDifferent_, isSyncExIncludeSizeDifferent, setSyncExIncludeSizeDifferent, false) \
    FIELD(P, bool, syncExAndIncludes_, isSyncExAndIncludes, setSyncExAndIncludes, false) \
    FIELD(P, bool, syncExExcludeModifiedSizeIdent_, isSyncExExcludeModifiedSizeIdent, setSyncExExcludeModifiedSizeIdent, true) \
    FIELD(P, bool, syncExExcludeModifiedNewer_, isSyncExExcludeModifiedNewer, setSyncExExcludeModifiedNewer, false) \
    FIELD(P, bool, syncExExcludeModifiedIdent_, isSyncExExcludeModifiedIdent, setSyncExExcludeModifiedIdent, false) \
    FIELD(P, bool, syncExExcludeModifiedOlder_, isSyncExExcludeModifiedOlder, setSyncExExcludeModifiedOlder, false) \
    FIELD(P, bool, syncExExcludeSizeDifferent_, isSyncExExcludeSizeDifferent, setSyncExExcludeSizeDifferent, false) \
    FIELD(P, bool, syncExExcludeSizeIdent_, isSyncExExcludeSizeIdent, setSyncExExcludeSizeIdent, false) \
    FIELD(P, bool, syncExExcludeModifiedNewerAndSizeDifferent_, isSyncExExcludeModifiedNewerAndSizeDifferent, setSyncExExcludeModifiedNewerAndSizeDifferent, false) \
    FIELD(P, bool, syncExExcludeModifiedIdentAndSizeDifferent_, isSyncExExcludeModifiedIdentAndSizeDifferent, setSyncExExcludeModifiedIdentAndSizeDifferent, false) \
    FIELD(P, bool, syncExExcludeModifiedOlderAndSizeDifferent_, isSyncExExcludeModifiedOlderAndSizeDifferent, setSyncExExcludeModifiedOlderAndSizeDifferent, false) \
    FIELD(P, bool, syncExExcludeModifiedNewerAndSizeIdent_, isSyncExExcludeModifiedNewerAndSizeIdent, setSyncExExcludeModifiedNewerAndSizeIdent, false) \
    FIELD(P, bool, syncExExcludeModifiedIdentAndSizeIdent_, isSyncExExcludeModifiedIdentAndSizeIdent, setSyncExExcludeModifiedIdentAndSizeIdent, false) \
    FIELD(P, bool, syncExExcludeModifiedOlderAndSizeIdent_, isSyncExExcludeModifiedOlderAndSizeIdent, setSyncExExcludeModifiedOlderAndSizeIdent, false) \
    FIELD(P, bool, syncExUseChecksum_, isSyncExUseChecksum, setSyncExUseChecksum, false) \
    FIELD(P, int32_t, syncExModifyWindow_, getSyncExModifyWindow, setSyncExModifyWindow, 0) \
    FIELD(P, int64_t, syncExMinimumFileSize_, getSyncExMinimumFileSize, setSyncExMinimumFileSize, -1) \
    FIELD(P, int64_t, syncExMaximumFileSize_, getSyncExMaximumFileSize, setSyncExMaximumFileSize, -1) \
    FIELD(P, bool, syncExIgnoreNew_, isSyncExIgnoreNew, setSyncExIgnoreNew, false) \
    FIELD(P, bool, syncExIgnoreExisting_, isSyncExIgnoreExisting, setSyncExIgnoreExisting, false) \
    FIELD(P, bool, syncExDeleteExtraneousFromDestination_, isSyncExDeleteExtraneousFromDestination, setSyncExDeleteExtraneousFromDestination, false) \
    FIELD(P, bool, syncExDeleteDuring_, isSyncExDeleteDuring, setSyncExDeleteDuring, false) \
    FIELD(P, bool, syncExDeleteBefore_, isSyncExDeleteBefore, setSyncExDeleteBefore, false) \
    FIELD(P, bool, syncExDeleteDelay_, isSyncExDeleteDelay, setSyncExDeleteDelay, false) \
    FIELD(P, bool, syncExDeleteAfter_, isSyncExDeleteAfter, setSyncExDeleteAfter, false) \
    FIELD(P, bool, syncExDeleteExcluded_, isSyncExDeleteExcluded, setSyncExDeleteExcluded, false) \
    FIELD(P, bool, syncExForceDeleteDir_, isSyncExForceDeleteDir, setSyncExForceDeleteDir, false) \
    FIELD(P, bool, syncExIgnoreErrors_, isSyncExIgnoreErrors, setSyncExIgnoreErrors, false) \
    FIELD(P, bool, syncExRemoveSourceFiles_, isSyncExRemoveSourceFiles, setSyncExRemoveSourceFiles, false) \
    FIELD(P, bool, syncExDeleteMissingArgs_, isSyncExDeleteMissingArgs, setSyncExDeleteMissingArgs, false) \
    METHOD(P, void, addSyncExFilter, (const std::string& rule), (rule), ) \
    METHOD(P, uint64_t, getNumberOfSyncExFilters, (), (), const) \
    METHOD(P, void, resetSyncExFiltersIterator, (), (), const) \
    METHOD(P, bool, hasNextSyncExFilter, (), (), const) \
    METHOD(P, std::string, getNextSyncExFilter, (), (), const) \
    FIELD(P, bool, syncExSafeLinks_, isSyncExSafeLinks, setSyncExSafeLinks, false) \
    FIELD(P, bool, syncExDevices_, isSyncExDevices, setSyncExDevices, false) \
    FIELD(P, bool, syncExSpecials_, isSyncExSpecials, setSyncExSpecials, false) \
    FIELD(P, bool, syncExIgnoreMissingArgs_, isSyncExIgnoreMissingArgs, setSyncExIgnoreMissingArgs, false) \
    FIELD(P, bool, syncExEnsureDestPath_, isSyncExEnsureDestPath, setSyncExEnsureDestPath, false) \
    FIELD(P, bool, syncExSuper_, isSyncExSuper, setSyncExSuper, false) \
    FIELD(P, bool, syncExNoSuper_, isSyncExNoSuper, setSyncExNoSuper, false) \
    FIELD(P, bool, syncExFrom0_, isSyncExFrom0, setSyncExFrom0, false) \
    FIELD(P, bool, syncExDirsNoRecursive_, isSyncExDirsNoRecursive, setSyncExDirsNoRecursive, false) \
    FIELD(P, bool, syncExRelative_, isSyncExRelative, setSyncExRelative, false) \
    FIELD(P, bool, syncExNoImpliedDirs_, isSyncExNoImpliedDirs, setSyncExNoImpliedDirs, false) \
    FIELD(P, std::string, syncExFilesFrom_, getSyncExFilesFrom, setSyncExFilesFrom, "") \
    FIELD(P, int64_t, bwLimit_, getBwLimit, setBwLimit, -1) \
    FIELD(P, int32_t, syncExNumberOfMaximumDeletion_, getSyncExNumberOfMaximumDeletion, setSyncExNumberOfMaximumDeletion, -1) \
    FIELD(P, bool, syncExBackup_, isSyncExBackup, setSyncExBackup, false) \
    FIELD(P, std::string, syncExBackupDirectory_, getSyncExBackupDirectory, setSyncExBackupDirectory, "") \
    FIELD(P, std::string, syncExBackupSuffix_, getSyncExBackupSuffix, setSyncExBackupSuffix, "") \
    FIELD(P, bool, syncExInplace_, isSyncExInplace, setSyncExInplace, false) \
    FIELD(P, bool, syncExPartial_, isSyncExPartial, setSyncExPartial, false) \
    FIELD(P, bool, syncExWholeFile_, isSyncExWholeFile, setSyncExWholeFile, false) \
    FIELD(P, bool, syncExDelayUpdates_, isSyncExDelayUpdates, setSyncExDelayUpdates, false) \
    FIELD(P, bool, syncExPreallocate_, isSyncExPreallocate, setSyncExPreallocate, false) \
    FIELD(P, bool, syncExWriteDevice_, isSyncExWriteDevice, setSyncExWriteDevice, false) \
    FIELD(P, bool, syncExSparse_, isSyncExSparse, setSyncExSparse, false) \
    FIELD(P, bool, syncExMakeFilelinks_, isSyncExMakeFilelinks, setSyncExMakeFilelinks, false) \
    FIELD(P, bool, syncExMakeDirlinks_, isSyncExMakeDirlinks, setSyncExMakeDirlinks, false) \
    FIELD(P, bool, syncExCopyUnsafeLinks_, isSyncExCopyUnsafeLinks, setSyncExCopyUnsafeLinks, false) \
    FIELD(P, bool, syncExKeepDirlinks_, isSyncExKeepDirlinks, setSyncExKeepDirlinks, false) \
    FIELD(P, std::string, syncExPartialDirectory_, getSyncExPartialDirectory, setSyncExPartialDirectory, "") \
    FIELD(P, std::string, syncExTemporaryDirectory_, getSyncExTemporaryDirectory, setSyncExTemporaryDirectory, "") \
    FIELD(P, uint8_t, syncExOneFileSystem_, getSyncExOneFileSystem, setSyncExOneFileSystem, 0) \
    FIELD(P, bool, aheadListing_, getAheadListing, setAheadListing, false) \
    METHOD(P, void, setAheadListingExtension, (int32_t kind, uint64_t amount), (kind, amount), ) \
    GETTER(P, int32_t, aheadListingExtensionType_, getAheadListingExtensionType, 0) \
    GETTER(P, uint64_t, aheadListingExtensionSize_, getAheadListingExtensionSize, 0) \
    FIELD(P, bool, fileIOExtensionDirect_, getFileIOExtensionDirect, setFileIOExtensionDirect, false) \
    FIELD(P, bool, fileIOExtensionAsyncLinux_, getFileIOExtensionAsyncLinux, setFileIOExtensionAsyncLinux, false) \
    FIELD(P, bool, fileIOExtensionWorksOnLocal_, getFileIOExtensionWorksOnLocal, setFileIOExtensionWorksOnLocal, true) \
    FIELD(P, bool, fileIOExtensionWorksOnRemote_, getFileIOExtensionWorksOnRemote, setFileIOExtensionWorksOnRemote, true) \
    FIELD(P, bool, fileIOExtensionWorksInDynamic_, getFileIOExtensionWorksInDynamic, setFileIOExtensionWorksInDynamic, true) \
    FIELD(P, uint32_t, fileIOExtensionLocalAlignment_, getFileIOExtensionLocalAlignment, setFileIOExtensionLocalAlignment, 0) \
    FIELD(P, uint32_t, fileIOExtensionRemoteAlignment_, getFileIOExtensionRemoteAlignment, setFileIOExtensionRemoteAlignment, 0) \
    FIELD(P, int64_t, fileIOExtensionAlignmentIOThreshold_, getFileIOExtensionAlignmentIOThreshold, setFileIOExtensionAlignmentIOThreshold, 1073741824) \
    FIELD(P, int32_t, fileIOExtensionAsyncMaxEvents_, getFileIOExtensionAsyncMaxEvents, setFileIOExtensionAsyncMaxEvents, 32) \
    FIELD(P, int32_t, fileIOExtensionAsyncMaxGetEvents_, getFileIOExtensionAsyncMaxGetEvents, setFileIOExtensionAsyncMaxGetEvents, 0) \
    GETTER(P, int64_t, fileIOExtensionAsyncGetEventsTimeout_, getFileIOExtensionAsyncGetEventsTimeout, 0) \
    METHOD(P, void, setFileIOExtensionAsyncGetEventsTimeout, (int32_t timeout), (timeout), ) \
    CHECKED(P, int32_t, fileIOExtensionPreAllocation_, getFileIOExtensionPreAllocation, setFileIOExtensionPreAllocation, 1) \
    FIELD(P, int64_t, fileIOExtensionPreAllocationLength_, getFileIOExtensionPreAllocationLength, setFileIOExtensionPreAllocationLength, 1342177280) \
    CHECKED(P, int32_t, fileIOExtensionAlignedMalloc_, getFileIOExtensionAlignedMalloc, setFileIOExtensionAlignedMalloc, 2) \
    FIELD(P, bool, fileIOExtensionReuseMemoryAligned_, getFileIOExtensionReuseMemoryAligned, setFileIOExtensionReuseMemoryAligned, false) \
    CHECKED(P, bool, noApplicationIOKeepRead_, getNoApplicationIOKeepRead, setNoApplicationIOKeepRead, false) \
    CHECKED(P, bool, noApplicationIOKeepWrite_, getNoApplicationIOKeepWrite, setNoApplicationIOKeepWrite, false) \
    FIELD(P, bool, noApplicationIOKeepMemalign_, getNoApplicationIOKeepMemalign, setNoApplicationIOKeepMemalign, false) \
    FIELD(P, uint32_t, progressSpeedAllowShortTime_, getProgressSpeedAllowShortTime, setProgressSpeedAllowShortTime, 0)
