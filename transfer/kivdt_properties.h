#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "driver/kivd_properties.h"
#include "node/kivn_initiator_transfer_properties.h"
#include "runtime/util/kivu_unix_mode_modifier.h"
#include "runtime/util/kivu_unix_owner_group_map.h"
#include "transfer/kivd_transfer_file_filter.h"

namespace _kiv::driver::transfer {

namespace session {
class KivdtSessionDriver;
}  // namespace session

// Settings groups filled from the transfer session driver's getters: V(type, getter, source) a
// value, S(getter, source) a text, each from the session driver's getter named source.
#define KIVDT_PROPERTIES_WALK_(V, S)                             \
    V(bool, isCopyInRecursive, isCopyInRecursive)                \
    V(bool, isAnyDirs, isAnyDirs)                                \
    V(bool, isRegex, isUseRegularExpression)                     \
    V(bool, isVerifyPayload, isVerifyPayload)                    \
    V(bool, isCopySymbolicLink, isCopySymbolicLink)              \
    V(bool, isFollowSymbolicLink, isFollowSymbolicLink)          \
    V(bool, isDereferenceSource, isDereferenceSource)            \
    V(bool, isNoCopyEmptyFile, isNoCopyEmptyFile)                \
    V(bool, isNoCopyEmptyDirectory, isNoCopyEmptyDirectory)      \
    V(bool, isNoCopyFileStartInDot, isNoCopyFileStartInDot)      \
    V(bool, isNoCopyDirectoryStartInDot, isNoCopyDirectoryStartInDot) \
    V(bool, getNoDeadSymbolicLink, getNoDeadSymbolicLink)        \
    V(bool, isCopyHidden, isCopyHidden)                          \
    V(bool, isCheckArchive, isCheckArchive)                      \
    V(bool, isPreserveWin32ReadOnly, isPreserveWin32ReadOnly)

#define KIVDT_PROPERTIES_RESUME_(V, S)                                  \
    V(bool, isResuming, isResuming)                                     \
    V(bool, getIntegrityCheckOnResume, getIntegrityCheckOnResume)       \
    V(bool, getFixCurrentAmountOnResume, getFixCurrentAmountOnResume)

// From the session driver base.
#define KIVDT_PROPERTIES_DRY_RUN_(V, S)                                                   \
    V(bool, isNoApplicationIO, isNoApplicationIO)                                         \
    V(uint32_t, getNoApplicationIONumberOfFiles, getNoApplicationIONumberOfFiles)         \
    V(int64_t, getNoApplicationIOFileSize, getNoApplicationIOFileSize)                    \
    V(bool, isNoApplicationIOUsingSpecialDevices, isNoApplicationIOUsingSpecialDevices)   \
    V(bool, isNoApplicationIOReadingDevZero, isNoApplicationIOReadingDevZero)             \
    V(bool, isNoApplicationIOReadingDevZeroViaMmap, isNoApplicationIOReadingDevZeroViaMmap) \
    V(uint32_t, getNoApplicationIOTimeToMeasureInSec, getNoApplicationIOTimeToMeasureInSec)

#define KIVDT_PROPERTIES_KEEP_(V, S)                                    \
    V(bool, getNoApplicationIOKeepRead, getNoApplicationIOKeepRead)     \
    V(bool, getNoApplicationIOKeepWrite, getNoApplicationIOKeepWrite)   \
    V(bool, getNoApplicationIOKeepMemalign, getNoApplicationIOKeepMemalign)

// From the node properties.
#define KIVDT_PROPERTIES_MEMCPY_(V, S)                                \
    V(uint32_t, getMtMemcpyNumThreads, getMtMemcpyNumThreads)         \
    V(int32_t, getMtMemcpyWaitType, getMtMemcpyWaitType)              \
    V(uint32_t, getMtMemcpyExpirationInNsec, getMtMemcpyExpirationInNsec) \
    V(int64_t, getRateLimitationWrite, getRateLimitationWrite)        \
    V(int64_t, getRateLimitationRead, getRateLimitationRead)

#define KIVDT_PROPERTIES_BEHAVIOUR_(V, S)                                                     \
    V(bool, isUseProperCopyAndSync, isUseProperCopyAndSync)                                   \
    V(bool, isNoDirectoryCreationBySourceDirectoryName, isNoDirectoryCreationBySourceDirectoryName) \
    V(bool, getSkipKivFile, getSkipKivFile)                                                   \
    V(bool, isNotifyAckSeq, isNotifyAckSeq)                                                   \
    V(bool, getNotifyFstatOnFin, getNotifyFstatOnFin)

#define KIVDT_PROPERTIES_PRESERVE_(V, S)                                                          \
    V(bool, isPreservePermissionMode, isPreservePermissionMode)                                   \
    V(bool, isPreservePermissionOwnerGroup, isPreservePermissionOwnerGroup)                       \
    V(bool, isPreservePermissionTimestamps, isPreservePermissionTimestamps)                       \
    V(bool, isPreservePermissionWin32Attributes, isPreservePermissionWin32Attributes)             \
    V(bool, isPreservePermissionTimestampsNoDirectory, isPreservePermissionTimestampsNoDirectory) \
    V(bool, isPreservePermissionTimestampsOnDirectoryExit, isPreservePermissionTimestampsOnDirectoryExit) \
    V(bool, isPreserveExecutability, isPreserveExecutability)                                     \
    V(bool, isPreserveOwner, isPreserveOwner)                                                     \
    V(bool, isPreserveGroup, isPreserveGroup)                                                     \
    V(bool, isPreserveModified, isPreserveModified)                                               \
    V(bool, isPreserveCreated, isPreserveCreated)                                                 \
    V(bool, isPreserveAccessed, isPreserveAccessed)                                               \
    V(bool, isPreserveByNames, isPreserveByNames)                                                 \
    V(bool, isNotPreserveModifiedForDirectory, isNotPreserveModifiedForDirectory)                 \
    V(bool, isNotPreserveModifiedForLink, isNotPreserveModifiedForLink)                           \
    V(bool, isTryAccessedStayInProgress, isTryAccessedStayInProgress)

#define KIVDT_PROPERTIES_MODES_(V, S)                          \
    V(bool, isUsingModePlus, isUsingModePlus)                  \
    V(bool, isUsingModeMinus, isUsingModeMinus)                \
    V(bool, isUsingModeDirectoryPlus, isUsingModeDirectoryPlus) \
    V(bool, isUsingModeDirectoryMinus, isUsingModeDirectoryMinus) \
    V(uint32_t, getModePlus, getModePlus)                      \
    V(uint32_t, getModeMinus, getModeMinus)                    \
    V(uint32_t, getModeDirectoryPlus, getModeDirectoryPlus)    \
    V(uint32_t, getModeDirectoryMinus, getModeDirectoryMinus)

#define KIVDT_PROPERTIES_OWNERS_(V, S)                 \
    V(bool, isUsingOwnerNumber, isUsingOwnerNumber)    \
    V(bool, isUsingGroupNumber, isUsingGroupNumber)    \
    V(bool, isUsingOwnerName, isUsingOwnerName)        \
    V(bool, isUsingGroupName, isUsingGroupName)        \
    V(uint32_t, getOwnerNumber, getOwnerNumber)        \
    V(uint32_t, getGroupNumber, getGroupNumber)        \
    S(getOwnerName, getOwnerName)                      \
    S(getGroupName, getGroupName)

#define KIVDT_PROPERTIES_SYNC_EX_HEAD_(V, S)                                                       \
    V(bool, isSyncEx, isSyncEx)                                                                    \
    V(bool, isSyncExRsyncCompatible, isSyncExRsyncCompatible)                                      \
    V(bool, isSyncExRsyncCompatible2, isSyncExRsyncCompatible2)                                    \
    S(getSyncExRsyncCompatibleLogOutFormat, getSyncExRsyncCompatibleLogOutFormat)                  \
    V(bool, isSyncExIncludeModifiedNewer, isSyncExIncludeModifiedNewer)                            \
    V(bool, isSyncExIncludeModifiedIdent, isSyncExIncludeModifiedIdent)                            \
    V(bool, isSyncExIncludeModifiedOlder, isSyncExIncludeModifiedOlder)                            \
    V(bool, isSyncExIncludeSizeIdent, isSyncExIncludeSizeIdent)                                    \
    V(bool, isSyncExIncludeSizeDifferent, isSyncExIncludeSizeDifferent)                            \
    V(bool, isSyncExAndIncludes, isSyncExAndIncludes)                                              \
    V(bool, isSyncExExcludeModifiedSizeIdent, isSyncExExcludeModifiedSizeIdent)                    \
    V(bool, isSyncExExcludeModifiedNewer, isSyncExExcludeModifiedNewer)                            \
    V(bool, isSyncExExcludeModifiedIdent, isSyncExExcludeModifiedIdent)                            \
    V(bool, isSyncExExcludeModifiedOlder, isSyncExExcludeModifiedOlder)                            \
    V(bool, isSyncExExcludeSizeDifferent, isSyncExExcludeSizeDifferent)                            \
    V(bool, isSyncExExcludeSizeIdent, isSyncExExcludeSizeIdent)                                    \
    V(bool, isSyncExExcludeModifiedNewerAndSizeDifferent, isSyncExExcludeModifiedNewerAndSizeDifferent) \
    V(bool, isSyncExExcludeModifiedIdentAndSizeDifferent, isSyncExExcludeModifiedIdentAndSizeDifferent) \
    V(bool, isSyncExExcludeModifiedOlderAndSizeDifferent, isSyncExExcludeModifiedOlderAndSizeDifferent) \
    V(bool, isSyncExExcludeModifiedNewerAndSizeIdent, isSyncExExcludeModifiedNewerAndSizeIdent)    \
    V(bool, isSyncExExcludeModifiedIdentAndSizeIdent, isSyncExExcludeModifiedIdentAndSizeIdent)    \
    V(bool, isSyncExExcludeModifiedOlderAndSizeIdent, isSyncExExcludeModifiedOlderAndSizeIdent)    \
    V(bool, isSyncExUseChecksum, isSyncExUseChecksum)                                              \
    V(int32_t, getSyncExModifyWindow, getSyncExModifyWindow)                                       \
    V(int64_t, getSyncExMinimumFileSize, getSyncExMinimumFileSize)                                 \
    V(int64_t, getSyncExMaximumFileSize, getSyncExMaximumFileSize)                                 \
    V(bool, isSyncExIgnoreNew, isSyncExIgnoreNew)                                                  \
    V(bool, isSyncExIgnoreExisting, isSyncExIgnoreExisting)                                        \
    V(bool, isSyncExDeleteExtraneousFromDestination, isSyncExDeleteExtraneousFromDestination)      \
    V(bool, isSyncExDeleteDuring, isSyncExDeleteDuring)                                            \
    V(bool, isSyncExDeleteBefore, isSyncExDeleteBefore)                                            \
    V(bool, isSyncExDeleteDelay, isSyncExDeleteDelay)                                              \
    V(bool, isSyncExDeleteAfter, isSyncExDeleteAfter)                                              \
    V(bool, isSyncExDeleteExcluded, isSyncExDeleteExcluded)                                        \
    V(bool, isSyncExIgnoreErrors, isSyncExIgnoreErrors)                                            \
    V(bool, isSyncExForceDeleteDir, isSyncExForceDeleteDir)                                        \
    V(bool, isSyncExRemoveSourceFiles, isSyncExRemoveSourceFiles)                                  \
    V(bool, isSyncExDeleteMissingArgs, isSyncExDeleteMissingArgs)

// After the filter list.
#define KIVDT_PROPERTIES_SYNC_EX_TAIL_(V, S)                                      \
    V(bool, isSyncExSafeLinks, isSyncExSafeLinks)                                 \
    V(bool, isSyncExDevices, isSyncExDevices)                                     \
    V(bool, isSyncExSpecials, isSyncExSpecials)                                   \
    V(bool, isSyncExIgnoreMissingArgs, isSyncExIgnoreMissingArgs)                 \
    V(bool, isSyncExEnsureDestPath, isSyncExEnsureDestPath)                       \
    V(bool, isSyncExSuper, isSyncExSuper)                                         \
    V(bool, isSyncExNoSuper, isSyncExNoSuper)                                     \
    V(bool, isSyncExFrom0, isSyncExFrom0)                                         \
    V(bool, isSyncExDirsNoRecursive, isSyncExDirsNoRecursive)                     \
    V(bool, isSyncExRelative, isSyncExRelative)                                   \
    V(bool, isSyncExNoImpliedDirs, isSyncExNoImpliedDirs)                         \
    S(getSyncExFilesFromSourceDirectory, getSyncExFilesFromSourceDirectory)       \
    S(getSyncExFilesFrom, getSyncExFilesFrom)                                     \
    V(int32_t, getSyncExNumberOfMaximumDeletion, getSyncExNumberOfMaximumDeletion) \
    V(bool, isSyncExBackup, isSyncExBackup)                                       \
    S(getSyncExBackupDirectory, getSyncExBackupDirectory)                         \
    S(getSyncExBackupSuffix, getSyncExBackupSuffix)                               \
    V(bool, isSyncExInplace, isSyncExInplace)                                     \
    V(bool, isSyncExPartial, isSyncExPartial)                                     \
    V(bool, isSyncExWholeFile, isSyncExWholeFile)                                 \
    V(bool, isSyncExDelayUpdates, isSyncExDelayUpdates)                           \
    V(bool, isSyncExPreallocate, isSyncExPreallocate)                             \
    V(bool, isSyncExWriteDevice, isSyncExWriteDevice)                             \
    V(bool, isSyncExSparse, isSyncExSparse)                                       \
    V(bool, isSyncExMakeFilelinks, isSyncExMakeFilelinks)                         \
    V(bool, isSyncExMakeDirlinks, isSyncExMakeDirlinks)                           \
    V(bool, isSyncExCopyUnsafeLinks, isSyncExCopyUnsafeLinks)                     \
    V(bool, isSyncExKeepDirlinks, isSyncExKeepDirlinks)                           \
    V(bool, isSyncExDestinationEnsureOnly, isSyncExDestinationEnsureOnly)         \
    V(uint8_t, getSyncExOneFileSystem, getSyncExOneFileSystem)

#define KIVDT_PROPERTIES_FILE_IO_(V, S)                                                   \
    V(bool, getFileIOExtensionDirect, getFileIOExtensionDirect)                           \
    V(bool, getFileIOExtensionAsyncLinux, getFileIOExtensionAsyncLinux)                   \
    V(bool, getFileIOExtensionWorksOnLocal, getFileIOExtensionWorksOnLocal)               \
    V(bool, getFileIOExtensionWorksOnRemote, getFileIOExtensionWorksOnRemote)             \
    V(bool, getFileIOExtensionWorksInDynamic, getFileIOExtensionWorksInDynamic)           \
    V(uint32_t, getFileIOExtensionLocalAlignment, getFileIOExtensionLocalAlignment)       \
    V(uint32_t, getFileIOExtensionRemoteAlignment, getFileIOExtensionRemoteAlignment)     \
    V(int64_t, getFileIOExtensionAlignmentIOThreshold, getFileIOExtensionAlignmentIOThreshold) \
    V(int32_t, getFileIOExtensionAsyncMaxEvents, getFileIOExtensionAsyncMaxEvents)        \
    V(int32_t, getFileIOExtensionAsyncMaxGetEvents, getFileIOExtensionAsyncMaxGetEvents)  \
    V(int64_t, getFileIOExtensionAsyncGetEventsTimeout, getFileIOExtensionAsyncGetEventsTimeout) \
    V(int32_t, getFileIOExtensionPreAllocation, getFileIOExtensionPreAllocation)          \
    V(int64_t, getFileIOExtensionPreAllocationLength, getFileIOExtensionPreAllocationLength) \
    V(int32_t, getFileIOExtensionAlignedMalloc, getFileIOExtensionAlignedMalloc)          \
    V(bool, getFileIOExtensionReuseMemoryAligned, getFileIOExtensionReuseMemoryAligned)

// Every setting of a running transfer, fixed once when its driver loads: from the transfer
// session driver (the operation handler's negotiated values), the session driver base (dry run,
// digest, content security) and the node properties (memory copy, I/O rates). Each side's
// settings class derives from it and calls _setup first; afterwards it is only read, without
// locks, by the driver's module threads.
class KivdtProperties : public ::_kiv::driver::KivdProperties {
public:
    static constexpr const char* CLAZZ = "_kiv::driver::transfer::KivdtProperties";

    using Node = ::_kiv::node::KivnInitiatorTransferProperties;
    using COPY_MODE_TYPE = Node::COPY_MODE_TYPE;
    using OVERWRITE_MODE_TYPE = Node::OVERWRITE_MODE_TYPE;
    using FAIL_ACTION_TYPE = Node::FAIL_ACTION_TYPE;
    using AHEAD_LIST_EXT_TYPE = Node::AHEAD_LIST_EXT_TYPE;

    KivdtProperties();
    KivdtProperties(const KivdtProperties&) = delete;
    KivdtProperties& operator=(const KivdtProperties&) = delete;
    ~KivdtProperties() override;

#define KIVDT_VALUE_GETTER_(T, name, source) \
    virtual T name() const { return name##_; }
#define KIVDT_TEXT_GETTER_(name, source) \
    virtual const std::string& name() const { return name##_; }

    virtual bool isLoopback() const { return loopback_; }
    virtual uint32_t getNumberOfSources() const { return numberOfSources_; }
    virtual COPY_MODE_TYPE getCopyMode() const { return copyMode_; }
    virtual std::string getCopyModeAsString() const;
    virtual OVERWRITE_MODE_TYPE getOverwriteMode() const { return overwriteMode_; }
    virtual std::string getOverwriteModeAsString() const;
    virtual FAIL_ACTION_TYPE getFailActionMode() const { return failActionMode_; }
    virtual std::string getFailActionModeAsString() const;
    virtual bool isPreservePermission() const { return isPreservePermission_; }
    KIVDT_PROPERTIES_PRESERVE_(KIVDT_VALUE_GETTER_, KIVDT_TEXT_GETTER_)
    KIVDT_PROPERTIES_WALK_(KIVDT_VALUE_GETTER_, KIVDT_TEXT_GETTER_)
    KIVDT_PROPERTIES_RESUME_(KIVDT_VALUE_GETTER_, KIVDT_TEXT_GETTER_)
    KIVDT_PROPERTIES_DRY_RUN_(KIVDT_VALUE_GETTER_, KIVDT_TEXT_GETTER_)
    KIVDT_PROPERTIES_KEEP_(KIVDT_VALUE_GETTER_, KIVDT_TEXT_GETTER_)
    // The negotiated digest's name when it is a hash, else empty.
    virtual std::string getDigestMethod() const { return digestMethod_; }
    KIVDT_PROPERTIES_MEMCPY_(KIVDT_VALUE_GETTER_, KIVDT_TEXT_GETTER_)
    KIVDT_PROPERTIES_BEHAVIOUR_(KIVDT_VALUE_GETTER_, KIVDT_TEXT_GETTER_)
    virtual const std::string& getPatternDirs() const { return getPatternDirs_; }
    KIVDT_PROPERTIES_MODES_(KIVDT_VALUE_GETTER_, KIVDT_TEXT_GETTER_)
    virtual const ::_kiv::util::KivuUnixModeModifierList& getModeModifiers() const { return modeModifiers_; }
    KIVDT_PROPERTIES_OWNERS_(KIVDT_VALUE_GETTER_, KIVDT_TEXT_GETTER_)
    // LuzoIllegalStateException before _setup.
    virtual const ::_kiv::util::KivuUnixOwnerMapList& getUsermaps() const;
    virtual const ::_kiv::util::KivuUnixGroupMapList& getGroupmaps() const;
    virtual const std::string& getCopyAs() const { return getCopyAs_; }
    virtual bool isUseFileFilterHandler() const { return isUseFileFilterHandler_; }
    KIVDT_PROPERTIES_SYNC_EX_HEAD_(KIVDT_VALUE_GETTER_, KIVDT_TEXT_GETTER_)
    virtual const filter::KivdTransferFileFilterList& getSyncExFileFilterList() const { return fileFilters_; }
    KIVDT_PROPERTIES_SYNC_EX_TAIL_(KIVDT_VALUE_GETTER_, KIVDT_TEXT_GETTER_)
    KIVDT_PROPERTIES_FILE_IO_(KIVDT_VALUE_GETTER_, KIVDT_TEXT_GETTER_)
    virtual bool isPrivileged() const { return isPrivileged_; }

    bool getNoContentTransmission() const { return getNoContentTransmission_; }
    bool getAheadListing() const { return getAheadListing_; }
    AHEAD_LIST_EXT_TYPE getAheadListingExtensionType() const { return aheadListingExtensionType_; }
    uint64_t getAheadListingExtensionSize() const { return getAheadListingExtensionSize_; }
    uint32_t getProgressSpeedAllowShortTime() const { return getProgressSpeedAllowShortTime_; }

#undef KIVDT_VALUE_GETTER_
#undef KIVDT_TEXT_GETTER_

protected:
    // The text forms of the three modes; a value outside its enumeration gives the empty text.
    static std::string _toText(COPY_MODE_TYPE mode);
    static std::string _toText(OVERWRITE_MODE_TYPE mode);
    static std::string _toText(FAIL_ACTION_TYPE mode);

    // Once, by the side's setup: LuzoNullPointerException without a session driver; a
    // KivdException with reason 0 after everything is filled when content security runs with a
    // block cipher, which the transfer cannot carry.
    void _setup(session::KivdtSessionDriver* sessionDriver, const ::_kiv::node::KivnProperties& nodeProperties,
                ::_kiv::driver::KivdStringConverter* converter);

private:
#define KIVDT_VALUE_FIELD_(T, name, source) T name##_ {};
#define KIVDT_TEXT_FIELD_(name, source) std::string name##_;
    bool loopback_ = false;
    uint32_t numberOfSources_ = 0;
    COPY_MODE_TYPE copyMode_ = COPY_MODE_TYPE::ALLCOPY;
    OVERWRITE_MODE_TYPE overwriteMode_ = OVERWRITE_MODE_TYPE::FORCE;
    FAIL_ACTION_TYPE failActionMode_ = FAIL_ACTION_TYPE::HALT;
    bool isPreservePermission_ = false;
    KIVDT_PROPERTIES_PRESERVE_(KIVDT_VALUE_FIELD_, KIVDT_TEXT_FIELD_)
    KIVDT_PROPERTIES_WALK_(KIVDT_VALUE_FIELD_, KIVDT_TEXT_FIELD_)
    KIVDT_PROPERTIES_RESUME_(KIVDT_VALUE_FIELD_, KIVDT_TEXT_FIELD_)
    KIVDT_PROPERTIES_DRY_RUN_(KIVDT_VALUE_FIELD_, KIVDT_TEXT_FIELD_)
    KIVDT_PROPERTIES_KEEP_(KIVDT_VALUE_FIELD_, KIVDT_TEXT_FIELD_)
    std::string digestMethod_;
    KIVDT_PROPERTIES_MEMCPY_(KIVDT_VALUE_FIELD_, KIVDT_TEXT_FIELD_)
    KIVDT_PROPERTIES_BEHAVIOUR_(KIVDT_VALUE_FIELD_, KIVDT_TEXT_FIELD_)
    std::string getPatternDirs_;
    KIVDT_PROPERTIES_MODES_(KIVDT_VALUE_FIELD_, KIVDT_TEXT_FIELD_)
    ::_kiv::util::KivuUnixModeModifierList modeModifiers_;
    KIVDT_PROPERTIES_OWNERS_(KIVDT_VALUE_FIELD_, KIVDT_TEXT_FIELD_)
    std::unique_ptr<::_kiv::util::KivuUnixOwnerMapList> usermaps_;
    std::unique_ptr<::_kiv::util::KivuUnixGroupMapList> groupmaps_;
    std::string getCopyAs_;
    bool isUseFileFilterHandler_ = false;
    KIVDT_PROPERTIES_SYNC_EX_HEAD_(KIVDT_VALUE_FIELD_, KIVDT_TEXT_FIELD_)
    filter::KivdTransferFileFilterList fileFilters_;
    KIVDT_PROPERTIES_SYNC_EX_TAIL_(KIVDT_VALUE_FIELD_, KIVDT_TEXT_FIELD_)
    bool getNoContentTransmission_ = false;
    bool getAheadListing_ = false;
    AHEAD_LIST_EXT_TYPE aheadListingExtensionType_ = AHEAD_LIST_EXT_TYPE::NONE;
    uint64_t getAheadListingExtensionSize_ = 0;
    KIVDT_PROPERTIES_FILE_IO_(KIVDT_VALUE_FIELD_, KIVDT_TEXT_FIELD_)
    uint32_t getProgressSpeedAllowShortTime_ = 0;
    bool isPrivileged_ = false;
#undef KIVDT_VALUE_FIELD_
#undef KIVDT_TEXT_FIELD_
};

}  // namespace _kiv::driver::transfer
