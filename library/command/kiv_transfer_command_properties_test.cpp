#include "library/command/kiv_transfer_command_properties.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "foundation/rt/exceptions.h"
#include "library/command/kiv_command_properties_rows_test.h"

namespace {

using kiv::command::KivTransferCommandProperties;
using TransferProbe = kiv_command_testing::RecordProbe<KivTransferCommandProperties>;
using TransferRows = std::vector<kiv_command_testing::FaceRow<KivTransferCommandProperties, TransferProbe>>;

TransferRows transferRows() {
    using Face = KivTransferCommandProperties;
    using Rec = kiv::_prop::KivTransferProperties;
    using Probe = TransferProbe;
    using FaceType = KivTransferCommandProperties;
    std::function<Rec&(Probe&)> recordOf = [](Probe& p) -> Rec& { return p.record(); };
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
        KIV_FACE_ROW(isIgnoreErrorsOfModificationOnFileAttributes, setIgnoreErrorsOfModificationOnFileAttributes,
            true, false),
        KIV_FACE_ROW(isUseProperCopyAndSync, setUseProperCopyAndSync, true, false),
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
    };
}

// The rate limits are public here and kept in the host record.
TransferRows rateLimitRows() {
    using Face = KivTransferCommandProperties;
    using Rec = kiv::_prop::KivHostProperties;
    using Probe = TransferProbe;
    using FaceType = KivTransferCommandProperties;
    std::function<Rec&(Probe&)> recordOf = [](Probe& p) -> Rec& { return p.host(); };
    return {
        KIV_FACE_ROW(getRateLimitationWrite, setRateLimitationWrite, -1, 12345),
        KIV_FACE_ROW(getRateLimitationRead, setRateLimitationRead, -1, 12345),
    };
}

TransferRows allRows() {
    TransferRows rows = kiv_command_testing::commonRows<TransferProbe, KivTransferCommandProperties>();
    for (auto&& more : {transferRows(), rateLimitRows()}) {
        rows.insert(rows.end(), more.begin(), more.end());
    }
    return rows;
}

TEST(KivTransferCommandProperties, PlainForwardersReachTheTransferRecord) {
    kiv_command_testing::checkRows(transferRows());
    kiv_command_testing::checkRows(rateLimitRows());
}

TEST(KivTransferCommandProperties, CompoundForwardersReachTheTransferRecord) {
    TransferProbe p;
    kiv::_prop::KivTransferProperties& record = p.record();
    KivTransferCommandProperties& face = p;

    face.setDestinationHost("dst", 2000);
    EXPECT_EQ(record.getDestinationHost(), "dst");
    EXPECT_EQ(face.getDestinationPort(), 2000);
    face.setSourceHost("src", 3000);
    EXPECT_EQ(record.getSourceHost(), "src");
    EXPECT_EQ(face.getSourcePort(), 3000);
    record.setSourceHost("", 0);
    EXPECT_EQ(face.getSourceHost(), "");

    kiv_command_testing::checkTexts<TransferProbe, kiv::_prop::KivTransferProperties>(
        "sources", [](TransferProbe& q) -> kiv::_prop::KivTransferProperties& { return q.record(); },
        &KivTransferCommandProperties::addSource, &KivTransferCommandProperties::getNumberOfSources,
        &KivTransferCommandProperties::getSource, &kiv::_prop::KivTransferProperties::addSource,
        &kiv::_prop::KivTransferProperties::getNumberOfSources, &kiv::_prop::KivTransferProperties::getSource);

    face.setResuming(true, "/tmp/resume.out", true);
    EXPECT_TRUE(record.isResuming());
    EXPECT_EQ(face.getResumingInfoPath(), "/tmp/resume.out");
    EXPECT_TRUE(face.getIntegrityCheckOnResume());

    face.setAheadListingExtension(2, 900);
    EXPECT_EQ(record.getAheadListingExtensionType(), 2);
    EXPECT_EQ(face.getAheadListingExtensionSize(), 900u);

    EXPECT_EQ(face.getNumberOfSyncExFilters(), 0u);
    face.addSyncExFilter("- *.o");
    record.addSyncExFilter("+ *.c");
    EXPECT_EQ(record.getNumberOfSyncExFilters(), 2u);
    face.resetSyncExFiltersIterator();
    ASSERT_TRUE(face.hasNextSyncExFilter());
    EXPECT_EQ(face.getNextSyncExFilter(), "- *.o");
    EXPECT_EQ(face.getNextSyncExFilter(), "+ *.c");
    EXPECT_FALSE(face.hasNextSyncExFilter());

    // A value the record refuses passes unchanged and changes nothing.
    EXPECT_THROW(face.setCopyMode(6), luzo::_rt::LuzoIllegalArgumentException);
    EXPECT_EQ(record.getCopyMode(), 1);
}

TEST(KivTransferCommandProperties, KindNamesAndLocalHosts) {
    const std::vector<std::pair<std::string, int32_t>> preAllocations = {
        {"none", 0}, {"native", 1}, {"standard", 2}, {"NATIVE", 1}, {"Standard", 2}};
    for (const auto& [text, kind] : preAllocations) {
        EXPECT_EQ(KivTransferCommandProperties::toFileIOExtensionPreAllocation(text), kind) << text;
    }
    const std::vector<std::pair<std::string, int32_t>> alignedMallocs = {
        {"posix", 1}, {"malloc_h", 2}, {"malloc_f", 3}, {"Malloc_F", 3}, {"POSIX", 1}};
    for (const auto& [text, kind] : alignedMallocs) {
        EXPECT_EQ(KivTransferCommandProperties::toFileIOExtensionAlignedMalloc(text), kind) << text;
    }
    const std::vector<std::function<void(const std::string&)>> conversions = {
        [](const std::string& t) { KivTransferCommandProperties::toFileIOExtensionPreAllocation(t); },
        [](const std::string& t) { KivTransferCommandProperties::toFileIOExtensionAlignedMalloc(t); }};
    for (const auto& convert : conversions) {
        for (const std::string& bad : std::vector<std::string>{"", "posix ", " native", "nativ", "malloc"}) {
            try {
                convert(bad);
                ADD_FAILURE() << "accepted \"" << bad << "\"";
            } catch (const luzo::_rt::LuzoIllegalArgumentException& e) {
                EXPECT_EQ(e.getClazzName(), "kiv::command::KivTransferCommandProperties");
            }
        }
    }
    EXPECT_TRUE(KivTransferCommandProperties::isLocal(""));
    EXPECT_FALSE(KivTransferCommandProperties::isLocal(" "));
    EXPECT_FALSE(KivTransferCommandProperties::isLocal("host"));
}

TEST(KivTransferCommandProperties, BufferSizeIsTheTransferRecords) {
    std::unique_ptr<KivTransferCommandProperties> p(KivTransferCommandProperties::createInstance());
    p->setBufferSize(4096);
    std::unique_ptr<KivTransferCommandProperties> clone(p->createClone());
    TransferProbe probe;
    probe.setBufferSize(4096);
    EXPECT_EQ(probe.record().getBufferSize(), 4096u);

    EXPECT_EQ(clone->getBufferSize(), 4096u);
    clone->setBufferSize(8192);
    EXPECT_EQ(clone->getBufferSize(), 8192u);
    EXPECT_EQ(p->getBufferSize(), 4096u);
}

TEST(KivTransferCommandProperties, CloneSharesNothing) {
    const TransferRows rows = allRows();
    std::unique_ptr<KivTransferCommandProperties> p(KivTransferCommandProperties::createInstance());
    for (const auto& row : rows) {
        // Keeping both read and write data without file I/O is refused by the record.
        if (row.name != "getNoApplicationIOKeepWrite") {
            row.fill(*p);
        }
    }
    p->addSource("/src/a");
    p->addSource("/src/b");
    p->addSyncExFilter("- *.o");
    p->addSyncExFilter("+ *.c");
    p->addSyncExFilter("- tmp/");
    p->setHost("server", 22);
    p->setOutputLogging(true, "/tmp/o");

    std::unique_ptr<KivTransferCommandProperties> clone(p->createClone());
    ASSERT_NE(clone, nullptr);
    for (const auto& row : rows) {
        if (row.name != "getNoApplicationIOKeepWrite") {
            row.expectOther(*clone, "clone");
        }
    }
    EXPECT_EQ(clone->getNumberOfSources(), 2u);
    EXPECT_EQ(clone->getSource(1), "/src/b");
    EXPECT_EQ(clone->getNumberOfSyncExFilters(), 3u);
    EXPECT_EQ(clone->getHost(), "server");
    EXPECT_EQ(clone->getOutputLoggingPath(), "/tmp/o");

    clone->addSource("/src/c");
    clone->addSyncExFilter("+ *.h");
    clone->setHost("elsewhere", 23);
    EXPECT_EQ(p->getNumberOfSources(), 2u);
    EXPECT_EQ(p->getNumberOfSyncExFilters(), 3u);
    EXPECT_EQ(p->getHost(), "server");

    // Deleting the source leaves the clone whole.
    p.reset();
    EXPECT_EQ(clone->getNumberOfSources(), 3u);
    EXPECT_EQ(clone->getBufferSize(), 12345u);
}

}  // namespace
