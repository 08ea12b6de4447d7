#include "library/prop/kiv_transfer_properties.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "foundation/rt/exceptions.h"
#include "library/prop/kiv_property_rows_test.h"
#include "testing/kivp_log_capture.h"
#include "transfer/kivd_transfer_file_filter.h"

namespace {

using kiv::_prop::KivTransferProperties;
using kiv_prop_testing::Row;
using luzo::_rt::LuzoIllegalArgumentException;
using luzo::_rt::LuzoIllegalStateException;

// Compatible logging and keep-write have conflicts of their own; they are tested below.
std::vector<Row<KivTransferProperties>> transferRows() {
    using Rec = KivTransferProperties;
    return {
        KIV_ROW(getEnsureIntermediatesInLocalDestinationPath, setEnsureIntermediatesInLocalDestinationPath, false, true),
        KIV_ROW(getCopyMode, setCopyMode, 1, 3),
        KIV_ROW(getOverwriteMode, setOverwriteMode, 12, 14),
        KIV_ROW(getFailAction, setFailAction, 21, 22),
        KIV_ROW(isPreservePermission, setPreservePermission, false, true),
        KIV_ROW(isCopyInRecursive, setCopyInRecursive, false, true),
        KIV_ROW(isAnydirs, setAnydirs, false, true),
        KIV_ROW(isRegex, setRegex, false, true),
        KIV_ROW(isVerifyPayload, setVerifyPayload, false, true),
        KIV_ROW(isCopySymbolicLink, setCopySymbolicLink, false, true),
        KIV_ROW(isFollowSymbolicLink, setFollowSymbolicLink, false, true),
        KIV_ROW(isDereferenceSource, setDereferenceSource, false, true),
        KIV_ROW(isNoCopyEmptyFile, setNoCopyEmptyFile, false, true),
        KIV_ROW(isNoCopyEmptyDirectory, setNoCopyEmptyDirectory, false, true),
        KIV_ROW(isNoCopyFileStartInDot, setNoCopyFileStartInDot, false, true),
        KIV_ROW(isNoCopyDirectoryStartInDot, setNoCopyDirectoryStartInDot, false, true),
        KIV_ROW(getNoDeadSymbolicLink, setNoDeadSymbolicLink, false, true),
        KIV_ROW(isCopyHidden, setCopyHidden, false, true),
        KIV_ROW(isCheckArchive, setCheckArchive, false, true),
        KIV_ROW(isPreserveWin32ReadOnly, setPreserveWin32ReadOnly, false, true),
        KIV_ROW(isNoSessionIO, setNoSessionIO, false, true),
        KIV_ROW(isNotifyAckSeq, setNotifyAckSeq, false, true),
        KIV_ROW(isSourceAppendable, setSourceAppendable, false, true),
        KIV_ROW(isIgnoreErrorsOfModificationOnFileAttributes, setIgnoreErrorsOfModificationOnFileAttributes, true, false),
        KIV_ROW(isUseProperCopyAndSync, setUseProperCopyAndSync, true, false),
        KIV_ROW(isNoDirectoryCreationBySourceDirectoryName, setNoDirectoryCreationBySourceDirectoryName, false, true),
        KIV_ROW(getSkipKivFile, setSkipKivFile, false, true),
        KIV_ROW(getPatternDirs, setPatternDirs, "", "t28"),
        KIV_ROW(isPreservePermissionMode, setPreservePermissionMode, false, true),
        KIV_ROW(isPreservePermissionOwnerGroup, setPreservePermissionOwnerGroup, false, true),
        KIV_ROW(isPreservePermissionTimestamps, setPreservePermissionTimestamps, false, true),
        KIV_ROW(isPreservePermissionWin32Attributes, setPreservePermissionWin32Attributes, false, true),
        KIV_ROW(isPreservePermissionTimestampsNoDirectory, setPreservePermissionTimestampsNoDirectory, false, true),
        KIV_ROW(isPreservePermissionTimestampsOnDirectoryExit, setPreservePermissionTimestampsOnDirectoryExit, false, true),
        KIV_ROW(isPreserveExecutability, setPreserveExecutability, false, true),
        KIV_ROW(isPreserveOwner, setPreserveOwner, false, true),
        KIV_ROW(isPreserveGroup, setPreserveGroup, false, true),
        KIV_ROW(isPreserveModified, setPreserveModified, false, true),
        KIV_ROW(isPreserveAccessed, setPreserveAccessed, false, true),
        KIV_ROW(isPreserveCreated, setPreserveCreated, false, true),
        KIV_ROW(isPreserveByNames, setPreserveByNames, false, true),
        KIV_ROW(isNotPreserveModifiedForDirectory, setNotPreserveModifiedForDirectory, false, true),
        KIV_ROW(isNotPreserveModifiedForLink, setNotPreserveModifiedForLink, false, true),
        KIV_ROW(isTryAccessedStayInProgress, setTryAccessedStayInProgress, false, true),
        KIV_ROW(isUsingModePlus, setUsingModePlus, false, true),
        KIV_ROW(isUsingModeMinus, setUsingModeMinus, false, true),
        KIV_ROW(isUsingModeDirectoryPlus, setUsingModeDirectoryPlus, false, true),
        KIV_ROW(isUsingModeDirectoryMinus, setUsingModeDirectoryMinus, false, true),
        KIV_ROW(getModePlus, setModePlus, 0, 3000000049),
        KIV_ROW(getModeMinus, setModeMinus, 0, 3000000050),
        KIV_ROW(getModeDirectoryPlus, setModeDirectoryPlus, 0, 3000000051),
        KIV_ROW(getModeDirectoryMinus, setModeDirectoryMinus, 0, 3000000052),
        KIV_ROW(getModeModifiers, setModeModifiers, "", "u+x,g-w"),
        KIV_ROW(isUsingOwnerNumber, setUsingOwnerNumber, false, true),
        KIV_ROW(isUsingGroupNumber, setUsingGroupNumber, false, true),
        KIV_ROW(isUsingOwnerName, setUsingOwnerName, false, true),
        KIV_ROW(isUsingGroupName, setUsingGroupName, false, true),
        KIV_ROW(getOwnerNumber, setOwnerNumber, 0, 3000000058),
        KIV_ROW(getGroupNumber, setGroupNumber, 0, 3000000059),
        KIV_ROW(getOwnerName, setOwnerName, "", "t60"),
        KIV_ROW(getGroupName, setGroupName, "", "t61"),
        KIV_ROW(getUsermap, setUsermap, "", "alice:bob,100-199:guest"),
        KIV_ROW(getGroupmap, setGroupmap, "", "staff:wheel"),
        KIV_ROW(getCopyAs, setCopyAs, "", "t64"),
        KIV_ROW(isSyncEx, setSyncEx, false, true),
        KIV_ROW(getSyncExRsyncCompatibleLogVerbosity, setSyncExRsyncCompatibleLobVerbosity, 0, 216),
        KIV_ROW(isSyncExRsyncCompatibleLogQuiet, setSyncExRsyncCompatibleLobQuiet, false, true),
        KIV_ROW(getSyncExRsyncCompatibleLogInfoFlags, setSyncExRsyncCompatibleLogInfoFlags, "", "t68"),
        KIV_ROW(getSyncExRsyncCompatibleLogDebugFlags, setSyncExRsyncCompatibleLogDebugFlags, "", "t69"),
        KIV_ROW(getSyncExRsyncCompatibleLogOutFormat, setSyncExRsyncCompatibleLogOutFormat, "", "t70"),
        KIV_ROW(isSyncExRsyncCompatibleLogHumanReadable, setSyncExRsyncCompatibleLogHumanReadable, false, true),
        KIV_ROW(isSyncExRsyncCompatibleLogStats, setSyncExRsyncCompatibleLogStats, false, true),
        KIV_ROW(isSyncExRsyncCompatibleLogProgress, setSyncExRsyncCompatibleLogProgress, false, true),
        KIV_ROW(getSyncExRsyncCompatibleLogFile, setSyncExRsyncCompatibleLogFile, "", "t74"),
        KIV_ROW(isSyncExIncludeModifiedNewer, setSyncExIncludeModifiedNewer, true, false),
        KIV_ROW(isSyncExIncludeModifiedIdent, setSyncExIncludeModifiedIdent, false, true),
        KIV_ROW(isSyncExIncludeModifiedOlder, setSyncExIncludeModifiedOlder, false, true),
        KIV_ROW(isSyncExIncludeSizeIdent, setSyncExIncludeSizeIdent, false, true),
        KIV_ROW(isSyncExIncludeSizeDifferent, setSyncExIncludeSizeDifferent, false, true),
        KIV_ROW(isSyncExAndIncludes, setSyncExAndIncludes, false, true),
        KIV_ROW(isSyncExExcludeModifiedSizeIdent, setSyncExExcludeModifiedSizeIdent, true, false),
        KIV_ROW(isSyncExExcludeModifiedNewer, setSyncExExcludeModifiedNewer, false, true),
        KIV_ROW(isSyncExExcludeModifiedIdent, setSyncExExcludeModifiedIdent, false, true),
        KIV_ROW(isSyncExExcludeModifiedOlder, setSyncExExcludeModifiedOlder, false, true),
        KIV_ROW(isSyncExExcludeSizeDifferent, setSyncExExcludeSizeDifferent, false, true),
        KIV_ROW(isSyncExExcludeSizeIdent, setSyncExExcludeSizeIdent, false, true),
        KIV_ROW(isSyncExExcludeModifiedNewerAndSizeDifferent, setSyncExExcludeModifiedNewerAndSizeDifferent, false, true),
        KIV_ROW(isSyncExExcludeModifiedIdentAndSizeDifferent, setSyncExExcludeModifiedIdentAndSizeDifferent, false, true),
        KIV_ROW(isSyncExExcludeModifiedOlderAndSizeDifferent, setSyncExExcludeModifiedOlderAndSizeDifferent, false, true),
        KIV_ROW(isSyncExExcludeModifiedNewerAndSizeIdent, setSyncExExcludeModifiedNewerAndSizeIdent, false, true),
        KIV_ROW(isSyncExExcludeModifiedIdentAndSizeIdent, setSyncExExcludeModifiedIdentAndSizeIdent, false, true),
        KIV_ROW(isSyncExExcludeModifiedOlderAndSizeIdent, setSyncExExcludeModifiedOlderAndSizeIdent, false, true),
        KIV_ROW(isSyncExUseChecksum, setSyncExUseChecksum, false, true),
        KIV_ROW(getSyncExModifyWindow, setSyncExModifyWindow, 0, 1094),
        KIV_ROW(getSyncExMinimumFileSize, setSyncExMinimumFileSize, -1, -7000000095),
        KIV_ROW(getSyncExMaximumFileSize, setSyncExMaximumFileSize, -1, -7000000096),
        KIV_ROW(isSyncExIgnoreNew, setSyncExIgnoreNew, false, true),
        KIV_ROW(isSyncExIgnoreExisting, setSyncExIgnoreExisting, false, true),
        KIV_ROW(isSyncExDeleteExtraneousFromDestination, setSyncExDeleteExtraneousFromDestination, false, true),
        KIV_ROW(isSyncExDeleteDuring, setSyncExDeleteDuring, false, true),
        KIV_ROW(isSyncExDeleteBefore, setSyncExDeleteBefore, false, true),
        KIV_ROW(isSyncExDeleteDelay, setSyncExDeleteDelay, false, true),
        KIV_ROW(isSyncExDeleteAfter, setSyncExDeleteAfter, false, true),
        KIV_ROW(isSyncExDeleteExcluded, setSyncExDeleteExcluded, false, true),
        KIV_ROW(isSyncExForceDeleteDir, setSyncExForceDeleteDir, false, true),
        KIV_ROW(isSyncExIgnoreErrors, setSyncExIgnoreErrors, false, true),
        KIV_ROW(isSyncExRemoveSourceFiles, setSyncExRemoveSourceFiles, false, true),
        KIV_ROW(isSyncExDeleteMissingArgs, setSyncExDeleteMissingArgs, false, true),
        KIV_ROW(isSyncExSafeLinks, setSyncExSafeLinks, false, true),
        KIV_ROW(isSyncExDevices, setSyncExDevices, false, true),
        KIV_ROW(isSyncExSpecials, setSyncExSpecials, false, true),
        KIV_ROW(isSyncExIgnoreMissingArgs, setSyncExIgnoreMissingArgs, false, true),
        KIV_ROW(isSyncExEnsureDestPath, setSyncExEnsureDestPath, false, true),
        KIV_ROW(isSyncExSuper, setSyncExSuper, false, true),
        KIV_ROW(isSyncExNoSuper, setSyncExNoSuper, false, true),
        KIV_ROW(isSyncExFrom0, setSyncExFrom0, false, true),
        KIV_ROW(isSyncExDirsNoRecursive, setSyncExDirsNoRecursive, false, true),
        KIV_ROW(isSyncExRelative, setSyncExRelative, false, true),
        KIV_ROW(isSyncExNoImpliedDirs, setSyncExNoImpliedDirs, false, true),
        KIV_ROW(getSyncExFilesFrom, setSyncExFilesFrom, "", "t120"),
        KIV_ROW(getBwLimit, setBwLimit, -1, -7000000121),
        KIV_ROW(getSyncExNumberOfMaximumDeletion, setSyncExNumberOfMaximumDeletion, -1, 1122),
        KIV_ROW(isSyncExBackup, setSyncExBackup, false, true),
        KIV_ROW(getSyncExBackupDirectory, setSyncExBackupDirectory, "", "t124"),
        KIV_ROW(getSyncExBackupSuffix, setSyncExBackupSuffix, "", "t125"),
        KIV_ROW(isSyncExInplace, setSyncExInplace, false, true),
        KIV_ROW(isSyncExPartial, setSyncExPartial, false, true),
        KIV_ROW(isSyncExWholeFile, setSyncExWholeFile, false, true),
        KIV_ROW(isSyncExDelayUpdates, setSyncExDelayUpdates, false, true),
        KIV_ROW(isSyncExPreallocate, setSyncExPreallocate, false, true),
        KIV_ROW(isSyncExWriteDevice, setSyncExWriteDevice, false, true),
        KIV_ROW(isSyncExSparse, setSyncExSparse, false, true),
        KIV_ROW(isSyncExMakeFilelinks, setSyncExMakeFilelinks, false, true),
        KIV_ROW(isSyncExMakeDirlinks, setSyncExMakeDirlinks, false, true),
        KIV_ROW(isSyncExCopyUnsafeLinks, setSyncExCopyUnsafeLinks, false, true),
        KIV_ROW(isSyncExKeepDirlinks, setSyncExKeepDirlinks, false, true),
        KIV_ROW(getSyncExPartialDirectory, setSyncExPartialDirectory, "", "t137"),
        KIV_ROW(getSyncExTemporaryDirectory, setSyncExTemporaryDirectory, "", "t138"),
        KIV_ROW(getSyncExOneFileSystem, setSyncExOneFileSystem, 0, 239),
        KIV_ROW(getAheadListing, setAheadListing, false, true),
        KIV_ROW(getFileIOExtensionDirect, setFileIOExtensionDirect, false, true),
        KIV_ROW(getFileIOExtensionAsyncLinux, setFileIOExtensionAsyncLinux, false, true),
        KIV_ROW(getFileIOExtensionWorksOnLocal, setFileIOExtensionWorksOnLocal, true, false),
        KIV_ROW(getFileIOExtensionWorksOnRemote, setFileIOExtensionWorksOnRemote, true, false),
        KIV_ROW(getFileIOExtensionWorksInDynamic, setFileIOExtensionWorksInDynamic, true, false),
        KIV_ROW(getFileIOExtensionLocalAlignment, setFileIOExtensionLocalAlignment, 0, 3000000146),
        KIV_ROW(getFileIOExtensionRemoteAlignment, setFileIOExtensionRemoteAlignment, 0, 3000000147),
        KIV_ROW(getFileIOExtensionAlignmentIOThreshold, setFileIOExtensionAlignmentIOThreshold, 1073741824, -7000000148),
        KIV_ROW(getFileIOExtensionAsyncMaxEvents, setFileIOExtensionAsyncMaxEvents, 32, 1149),
        KIV_ROW(getFileIOExtensionAsyncMaxGetEvents, setFileIOExtensionAsyncMaxGetEvents, 0, 1150),
        KIV_ROW(getFileIOExtensionAsyncGetEventsTimeout, setFileIOExtensionAsyncGetEventsTimeout, 0, -1234567),
        KIV_ROW(getFileIOExtensionPreAllocation, setFileIOExtensionPreAllocation, 1, 2),
        KIV_ROW(getFileIOExtensionPreAllocationLength, setFileIOExtensionPreAllocationLength, 1342177280, -7000000153),
        KIV_ROW(getFileIOExtensionAlignedMalloc, setFileIOExtensionAlignedMalloc, 2, 3),
        KIV_ROW(getFileIOExtensionReuseMemoryAligned, setFileIOExtensionReuseMemoryAligned, false, true),
        KIV_ROW(getNoApplicationIOKeepRead, setNoApplicationIOKeepRead, false, true),
        KIV_ROW(getNoApplicationIOKeepMemalign, setNoApplicationIOKeepMemalign, false, true),
        KIV_ROW(getProgressSpeedAllowShortTime, setProgressSpeedAllowShortTime, 0, 3000000158),
    };
}

TEST(KivTransferProperties, PlainSettings) { kiv_prop_testing::checkRows(transferRows()); }

std::vector<std::string> filtersOf(const KivTransferProperties& p) {
    std::vector<std::string> out;
    p.resetSyncExFiltersIterator();
    while (p.hasNextSyncExFilter()) out.push_back(p.getNextSyncExFilter());
    return out;
}

TEST(KivTransferProperties, CompoundSettersAreCopied) {
    KivTransferProperties p;
    EXPECT_TRUE(KivTransferProperties::isLocal(p.getSourceHost()));
    EXPECT_TRUE(KivTransferProperties::isLocal(p.getDestinationHost()));
    EXPECT_EQ(p.getSourcePort(), 0);
    EXPECT_EQ(p.getDestinationPort(), 0);
    EXPECT_FALSE(p.isResuming());
    EXPECT_EQ(p.getResumingInfoPath(), "");
    EXPECT_FALSE(p.getIntegrityCheckOnResume());
    EXPECT_EQ(p.getAheadListingExtensionType(), 0);
    EXPECT_EQ(p.getAheadListingExtensionSize(), 0u);
    EXPECT_EQ(p.getFileIOExtensionAsyncGetEventsTimeout(), 0);
    EXPECT_FALSE(p.isSyncExRsyncCompatible());
    EXPECT_FALSE(p.getNoApplicationIOKeepWrite());

    p.setSourceHost("src.example", 2201);
    p.setDestinationHost("dst.example", 2202);
    p.setResuming(true, ".kiv.in", true);
    p.setAheadListingExtension(3, 1u << 30);
    p.setFileIOExtensionAsyncGetEventsTimeout(-5);
    p.setNoApplicationIOKeepWrite(true);
    p.addSyncExFilter("- *.o");

    std::unique_ptr<KivTransferProperties> clone(p.createClone());
    KivTransferProperties assigned;
    assigned = p;
    for (const KivTransferProperties* r : std::vector<const KivTransferProperties*>{&p, clone.get(), &assigned}) {
        EXPECT_FALSE(KivTransferProperties::isLocal(r->getSourceHost()));
        EXPECT_EQ(r->getSourceHost(), "src.example");
        EXPECT_EQ(r->getSourcePort(), 2201);
        EXPECT_EQ(r->getDestinationHost(), "dst.example");
        EXPECT_EQ(r->getDestinationPort(), 2202);
        EXPECT_TRUE(r->isResuming());
        EXPECT_EQ(r->getResumingInfoPath(), ".kiv.in");
        EXPECT_TRUE(r->getIntegrityCheckOnResume());
        EXPECT_EQ(r->getAheadListingExtensionType(), 3);
        EXPECT_EQ(r->getAheadListingExtensionSize(), 1u << 30);
        EXPECT_EQ(r->getFileIOExtensionAsyncGetEventsTimeout(), -5);
        EXPECT_TRUE(r->getNoApplicationIOKeepWrite());
        EXPECT_EQ(filtersOf(*r), std::vector<std::string>({"- *.o"}));
    }
}

TEST(KivTransferProperties, RefusalsLeaveTheRecordAsItWas) {
    const std::vector<std::pair<const char*, std::function<void(KivTransferProperties&)>>> refused = {
        {"setCopyMode(0)", [](KivTransferProperties& p) { p.setCopyMode(0); }},
        {"setCopyMode(6)", [](KivTransferProperties& p) { p.setCopyMode(6); }},
        {"setOverwriteMode(10)", [](KivTransferProperties& p) { p.setOverwriteMode(10); }},
        {"setOverwriteMode(16)", [](KivTransferProperties& p) { p.setOverwriteMode(16); }},
        {"setFailAction(20)", [](KivTransferProperties& p) { p.setFailAction(20); }},
        {"setFailAction(23)", [](KivTransferProperties& p) { p.setFailAction(23); }},
        {"setAheadListingExtension(1, 49501)", [](KivTransferProperties& p) { p.setAheadListingExtension(1, 49501); }},
        {"setAheadListingExtension(4, 0)", [](KivTransferProperties& p) { p.setAheadListingExtension(4, 0); }},
        {"setAheadListingExtension(-1, 0)", [](KivTransferProperties& p) { p.setAheadListingExtension(-1, 0); }},
        {"setFileIOExtensionPreAllocation(3)", [](KivTransferProperties& p) { p.setFileIOExtensionPreAllocation(3); }},
        {"setFileIOExtensionPreAllocation(-1)",
         [](KivTransferProperties& p) { p.setFileIOExtensionPreAllocation(-1); }},
        {"setFileIOExtensionAlignedMalloc(4)", [](KivTransferProperties& p) { p.setFileIOExtensionAlignedMalloc(4); }},
        {"setModeModifiers(u+q)", [](KivTransferProperties& p) { p.setModeModifiers("u+q"); }},
        {"setModeModifiers(u+r g+w)", [](KivTransferProperties& p) { p.setModeModifiers("u+r g+w"); }},
        {"setUsermap(abc)", [](KivTransferProperties& p) { p.setUsermap("abc"); }},
        {"setUsermap(a:b,abc)", [](KivTransferProperties& p) { p.setUsermap("a:b,abc"); }},
        {"setGroupmap(abc)", [](KivTransferProperties& p) { p.setGroupmap("abc"); }},
    };
    for (const auto& [name, call] : refused) {
        KivTransferProperties p;
        p.setCopyMode(5);
        p.setOverwriteMode(15);
        p.setFailAction(22);
        p.setAheadListingExtension(1, 49500);
        p.setFileIOExtensionPreAllocation(0);
        p.setFileIOExtensionAlignedMalloc(0);
        p.setModeModifiers("Fu+x");
        p.setUsermap("alice:bob");
        p.setGroupmap("staff:wheel");
        EXPECT_THROW(call(p), LuzoIllegalArgumentException) << name;
        EXPECT_EQ(p.getCopyMode(), 5) << name;
        EXPECT_EQ(p.getOverwriteMode(), 15) << name;
        EXPECT_EQ(p.getFailAction(), 22) << name;
        EXPECT_EQ(p.getAheadListingExtensionType(), 1) << name;
        EXPECT_EQ(p.getAheadListingExtensionSize(), 49500u) << name;
        EXPECT_EQ(p.getFileIOExtensionPreAllocation(), 0) << name;
        EXPECT_EQ(p.getFileIOExtensionAlignedMalloc(), 0) << name;
        EXPECT_EQ(p.getModeModifiers(), "Fu+x") << name;
        EXPECT_EQ(p.getUsermap(), "alice:bob") << name;
        EXPECT_EQ(p.getGroupmap(), "staff:wheel") << name;
    }

    KivTransferProperties p;
    p.setAheadListingExtension(2, 1000000);
    EXPECT_EQ(p.getAheadListingExtensionSize(), 1000000u);
    p.setModeModifiers("");
    p.setUsermap("");
    EXPECT_EQ(p.getModeModifiers(), "");
}

TEST(KivTransferProperties, KeepingToReadAndToWriteExcludeEachOther) {
    for (bool readFirst : {true, false}) {
        KivTransferProperties p;
        if (readFirst) {
            p.setNoApplicationIOKeepRead(true);
        } else {
            p.setNoApplicationIOKeepWrite(true);
        }
        try {
            if (readFirst) {
                p.setNoApplicationIOKeepWrite(true);
            } else {
                p.setNoApplicationIOKeepRead(true);
            }
            FAIL() << "both switches were taken";
        } catch (const LuzoIllegalArgumentException& e) {
            EXPECT_EQ(e.getMessage(), "Both keeping to read and to write cannot be configured.");
        }
        EXPECT_EQ(p.getNoApplicationIOKeepRead(), readFirst);
        EXPECT_EQ(p.getNoApplicationIOKeepWrite(), !readFirst);
        p.setNoApplicationIOKeepWrite(false);
        p.setNoApplicationIOKeepRead(false);
        EXPECT_FALSE(p.getNoApplicationIOKeepRead());
        EXPECT_FALSE(p.getNoApplicationIOKeepWrite());
    }
}

TEST(KivTransferProperties, CompatibleLoggingAndTheIntegrityCheckOnResume) {
    KivTransferProperties compatible;
    compatible.setSyncExRsyncCompatible(true);
    EXPECT_TRUE(compatible.isSyncExRsyncCompatible());
    EXPECT_TRUE(compatible.isSyncEx());
    EXPECT_THROW(compatible.setResuming(true, "prev.out", true), LuzoIllegalArgumentException);
    EXPECT_FALSE(compatible.isResuming());
    EXPECT_EQ(compatible.getResumingInfoPath(), "");
    compatible.setResuming(true, "prev.out", false);
    EXPECT_TRUE(compatible.isResuming());
    EXPECT_EQ(compatible.getResumingInfoPath(), "prev.out");
    compatible.setSyncExRsyncCompatible(false);
    EXPECT_FALSE(compatible.isSyncExRsyncCompatible());
    EXPECT_TRUE(compatible.isSyncEx());

    // The check is on the integrity switch, not on resuming itself.
    KivTransferProperties checked;
    checked.setResuming(false, "", true);
    EXPECT_THROW(checked.setSyncExRsyncCompatible(true), LuzoIllegalArgumentException);
    EXPECT_FALSE(checked.isSyncExRsyncCompatible());
    EXPECT_FALSE(checked.isSyncEx());
    checked.setSyncExRsyncCompatible(false);
    KivTransferProperties resuming;
    resuming.setResuming(true, "prev.out", false);
    resuming.setSyncExRsyncCompatible(true);
    EXPECT_TRUE(resuming.isSyncExRsyncCompatible());
}

std::vector<std::string> normalizedExcludes(const std::vector<const char*>& names) {
    std::vector<std::string> out;
    for (const char* name : names) {
        out.push_back(_kiv::driver::transfer::filter::KivdTransferFileFilter::normalize(name, true, false));
    }
    return out;
}

TEST(KivTransferProperties, TheOwnFilesRuleExpandsTwiceThenIsIgnored) {
    const std::string redundant = "Redundant excluding rules to ignore files such as .kiv.out will be ignored.";
    const std::vector<std::string> dotted =
        normalizedExcludes({".kiv.out", ".kiv.in", ".kiv.diag", ".kiv.statistics.*"});
    const std::vector<std::string> underscored =
        normalizedExcludes({"_kiv.out", "_kiv.in", "_kiv.diag", "_kiv.statistics.*"});
    EXPECT_EQ(dotted[0], "exclude .kiv.out");

    kiv_testing::KivpLogCapture log;
    KivTransferProperties p;
    p.resetSyncExFiltersIterator();
    EXPECT_FALSE(p.hasNextSyncExFilter());
    EXPECT_THROW(p.getNextSyncExFilter(), LuzoIllegalStateException);

    std::vector<uint64_t> counts;
    for (int i = 0; i < 4; ++i) {
        p.addSyncExFilter("-,H");
        counts.push_back(p.getNumberOfSyncExFilters());
    }
    EXPECT_EQ(counts, std::vector<uint64_t>({4, 8, 8, 8}));
    std::vector<std::string> expected = dotted;
    expected.insert(expected.end(), underscored.begin(), underscored.end());
    EXPECT_EQ(filtersOf(p), expected);
    size_t lines = 0;
    for (const std::string& line : log.taken()) {
        lines += line.find(redundant) != std::string::npos;
    }
    EXPECT_EQ(lines, 1u);

    // A copy carries the count: its next own-files rule adds nothing.
    std::unique_ptr<KivTransferProperties> clone(p.createClone());
    clone->addSyncExFilter("exclude,H");
    EXPECT_EQ(clone->getNumberOfSyncExFilters(), 8u);
    KivTransferProperties once;
    once.addSyncExFilter("-,H");
    KivTransferProperties assigned;
    assigned = once;
    assigned.addSyncExFilter("-,H");
    EXPECT_EQ(filtersOf(assigned), expected);
    EXPECT_EQ(filtersOf(once), dotted);
}

TEST(KivTransferProperties, OtherRulesKeepTextAndOrderAndBadRulesAddNothing) {
    KivTransferProperties p;
    const std::vector<std::string> rules = {"- *.o", "+ /src/", "exclude,! keep", "include *.c", "H .git", "clear"};
    for (const std::string& rule : rules) {
        p.addSyncExFilter(rule);
    }
    p.addSyncExFilter("-,H");
    for (const char* bad : {"", "? x", "-,H pattern", "+,H", "exclude,Q x"}) {
        EXPECT_ANY_THROW(p.addSyncExFilter(bad)) << bad;
    }
    std::vector<std::string> expected = rules;
    const std::vector<std::string> dotted =
        normalizedExcludes({".kiv.out", ".kiv.in", ".kiv.diag", ".kiv.statistics.*"});
    expected.insert(expected.end(), dotted.begin(), dotted.end());
    EXPECT_EQ(filtersOf(p), expected);
    EXPECT_FALSE(p.hasNextSyncExFilter());
    EXPECT_THROW(p.getNextSyncExFilter(), LuzoIllegalStateException);
}

TEST(KivTransferProperties, CopiesAreDeepAndIndependent) {
    KivTransferProperties p;
    p.addSource("a");
    p.addSource("b");
    p.setDestination("/dst");
    p.addSyncExFilter("- *.tmp");
    p.setBufferSize(4096);

    std::unique_ptr<KivTransferProperties> clone(p.createClone());
    clone->addSource("c");
    clone->addSyncExFilter("+ *.c");
    clone->setDestination("/other");
    EXPECT_EQ(p.getNumberOfSources(), 2u);
    EXPECT_EQ(filtersOf(p), std::vector<std::string>({"- *.tmp"}));
    EXPECT_EQ(p.getDestinationPath(), "/dst");
    EXPECT_EQ(clone->getBufferSize(), 4096u);
    EXPECT_EQ(filtersOf(*clone), std::vector<std::string>({"- *.tmp", "+ *.c"}));

    KivTransferProperties one;
    one.addSource("only");
    KivTransferProperties three;
    three.addSource("1");
    three.addSource("2");
    three.addSource("3");
    three.addSyncExFilter("- x");
    three = one;
    EXPECT_EQ(three.getNumberOfSources(), 1u);
    EXPECT_EQ(three.getSource(0), "only");
    EXPECT_EQ(three.getNumberOfSyncExFilters(), 0u);

    KivTransferProperties& self = p;
    p = self;
    EXPECT_EQ(p.getNumberOfSources(), 2u);
    EXPECT_EQ(filtersOf(p), std::vector<std::string>({"- *.tmp"}));
}

}  // namespace
