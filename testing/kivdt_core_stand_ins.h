#pragma once

// Link stand-ins for the transfer core's settings and manager base and for the sending side's
// sync-file entry, which are built later. The settings' getters answer from one process-wide
// table that a test fills before it sets a manager up; the manager base records what it was asked
// to set up; the sync-file entry keeps its fields as declared. The definitions are compiled in one
// test source of the binary, which defines KIV_TESTING_KIVDT_CORE_STAND_INS before it includes
// this header.

#include <cstdint>
#include <string>
#include <vector>

#include "driver/transfer/kivdt_manager.h"
#include "driver/transfer/kivdt_properties.h"
#include "driver/transfer/initiator/kivdti_sync_file.h"
#include "foundation/rt/exceptions.h"

namespace kiv_testing {

struct KivdtSettings {
    using Properties = ::_kiv::driver::transfer::KivdtProperties;
    Properties::COPY_MODE_TYPE copyMode = Properties::COPY_MODE_TYPE::ALLCOPY;
    Properties::OVERWRITE_MODE_TYPE overwriteMode = Properties::OVERWRITE_MODE_TYPE::FORCE;
    Properties::FAIL_ACTION_TYPE failActionMode = Properties::FAIL_ACTION_TYPE::HALT;
    bool preserveMode = false;
    bool preserveOwnerGroup = false;
    bool preserveTimestamps = false;
    bool preserveWin32Attributes = false;
    bool preserveTimestampsNoDirectory = false;
    bool preserveTimestampsOnDirectoryExit = false;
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
    bool useFileFilterHandler = false, keepWrite = false, keepMemalign = false, asyncLinux = false;
    uint32_t remoteAlignment = 0;
    bool preservePermission = false, recursive = false, anyDirs = false, regex = false, verifyPayload = false;
    bool copySymlink = false, followSymlink = false, dereferenceSource = false;
    bool noCopyEmptyFile = false, noCopyEmptyDir = false, noCopyDotFile = false, noCopyDotDir = false;
    bool noDeadSymlink = false, copyHidden = false, checkArchive = false;
    bool resuming = false, integrityCheckOnResume = false, fixCurrentAmountOnResume = false;
    bool noApplicationIO = false;
    uint32_t noApplicationIOFiles = 0;
    int64_t noApplicationIOFileSize = 0;
    std::string digestMethod;
    bool properCopyAndSync = false, noDirectoryCreationBySourceDirectoryName = false;
    bool syncEx = false, rsyncCompatible = false;
    std::string outFormat;
    bool includeModifiedNewer = false, includeModifiedIdent = false, includeModifiedOlder = false;
    bool includeSizeIdent = false, includeSizeDifferent = false, andIncludes = false;
    bool excludeModifiedSizeIdent = false, useChecksum = false, ignoreNew = false, ignoreExisting = false;
    bool deleteExtraneous = false, deleteBefore = false, deleteAfter = false, wholeFile = false, inplace = false;
    uint8_t oneFileSystem = 0;
    bool noContentTransmission = false, aheadListing = false;
    Properties::AHEAD_LIST_EXT_TYPE aheadListingType = Properties::AHEAD_LIST_EXT_TYPE::NONE;
    uint64_t aheadListingSize = 0;
    uint32_t progressShortTime = 0;
    // The manager base: whether a file-filter handler is set, and its answer to both questions.
    bool fileFilterHandlerSet = false;
    bool confirmAnswer = false;
};

// The table the stand-in getters answer from; tests reset it with `kivdtSettings() = {}`.
inline KivdtSettings& kivdtSettings() {
    static KivdtSettings settings;
    return settings;
}

// What the stand-in manager base was asked to set up, in order.
inline std::vector<std::string>& kivdtManagerSetups() {
    static std::vector<std::string> setups;
    return setups;
}

}  // namespace kiv_testing

#ifdef KIV_TESTING_KIVDT_CORE_STAND_INS

namespace _kiv::driver::transfer {

#define KIVDT_STAND_IN_GETTER(type, name, field) \
    type KivdtProperties::name() const { return kiv_testing::kivdtSettings().field; }

KIVDT_STAND_IN_GETTER(KivdtProperties::COPY_MODE_TYPE, getCopyMode, copyMode)
KIVDT_STAND_IN_GETTER(KivdtProperties::OVERWRITE_MODE_TYPE, getOverwriteMode, overwriteMode)
KIVDT_STAND_IN_GETTER(KivdtProperties::FAIL_ACTION_TYPE, getFailActionMode, failActionMode)
KIVDT_STAND_IN_GETTER(bool, isPreservePermission, preservePermission)
KIVDT_STAND_IN_GETTER(bool, isPreservePermissionMode, preserveMode)
KIVDT_STAND_IN_GETTER(bool, isPreservePermissionOwnerGroup, preserveOwnerGroup)
KIVDT_STAND_IN_GETTER(bool, isPreservePermissionTimestamps, preserveTimestamps)
KIVDT_STAND_IN_GETTER(bool, isPreservePermissionWin32Attributes, preserveWin32Attributes)
KIVDT_STAND_IN_GETTER(bool, isPreservePermissionTimestampsNoDirectory, preserveTimestampsNoDirectory)
KIVDT_STAND_IN_GETTER(bool, isPreservePermissionTimestampsOnDirectoryExit, preserveTimestampsOnDirectoryExit)
KIVDT_STAND_IN_GETTER(bool, isPreserveExecutability, preserveExecutability)
KIVDT_STAND_IN_GETTER(bool, isPreserveOwner, preserveOwner)
KIVDT_STAND_IN_GETTER(bool, isPreserveGroup, preserveGroup)
KIVDT_STAND_IN_GETTER(bool, isPreserveModified, preserveModified)
KIVDT_STAND_IN_GETTER(bool, isPreserveCreated, preserveCreated)
KIVDT_STAND_IN_GETTER(bool, isPreserveAccessed, preserveAccessed)
KIVDT_STAND_IN_GETTER(bool, isPreserveByNames, preserveByNames)
KIVDT_STAND_IN_GETTER(bool, isNotPreserveModifiedForDirectory, notPreserveModifiedForDirectory)
KIVDT_STAND_IN_GETTER(bool, isNotPreserveModifiedForLink, notPreserveModifiedForLink)
KIVDT_STAND_IN_GETTER(bool, isTryAccessedStayInProgress, tryAccessedStayInProgress)
KIVDT_STAND_IN_GETTER(bool, isUseFileFilterHandler, useFileFilterHandler)
KIVDT_STAND_IN_GETTER(bool, getNoApplicationIOKeepWrite, keepWrite)
KIVDT_STAND_IN_GETTER(bool, getNoApplicationIOKeepMemalign, keepMemalign)
KIVDT_STAND_IN_GETTER(bool, getFileIOExtensionAsyncLinux, asyncLinux)
KIVDT_STAND_IN_GETTER(uint32_t, getFileIOExtensionRemoteAlignment, remoteAlignment)
KIVDT_STAND_IN_GETTER(bool, isCopyInRecursive, recursive)
KIVDT_STAND_IN_GETTER(bool, isAnyDirs, anyDirs)
KIVDT_STAND_IN_GETTER(bool, isRegex, regex)
KIVDT_STAND_IN_GETTER(bool, isVerifyPayload, verifyPayload)
KIVDT_STAND_IN_GETTER(bool, isCopySymbolicLink, copySymlink)
KIVDT_STAND_IN_GETTER(bool, isFollowSymbolicLink, followSymlink)
KIVDT_STAND_IN_GETTER(bool, isDereferenceSource, dereferenceSource)
KIVDT_STAND_IN_GETTER(bool, isNoCopyEmptyFile, noCopyEmptyFile)
KIVDT_STAND_IN_GETTER(bool, isNoCopyEmptyDirectory, noCopyEmptyDir)
KIVDT_STAND_IN_GETTER(bool, isNoCopyFileStartInDot, noCopyDotFile)
KIVDT_STAND_IN_GETTER(bool, isNoCopyDirectoryStartInDot, noCopyDotDir)
KIVDT_STAND_IN_GETTER(bool, getNoDeadSymbolicLink, noDeadSymlink)
KIVDT_STAND_IN_GETTER(bool, isCopyHidden, copyHidden)
KIVDT_STAND_IN_GETTER(bool, isCheckArchive, checkArchive)
KIVDT_STAND_IN_GETTER(bool, isResuming, resuming)
KIVDT_STAND_IN_GETTER(bool, getIntegrityCheckOnResume, integrityCheckOnResume)
KIVDT_STAND_IN_GETTER(bool, getFixCurrentAmountOnResume, fixCurrentAmountOnResume)
KIVDT_STAND_IN_GETTER(bool, isNoApplicationIO, noApplicationIO)
KIVDT_STAND_IN_GETTER(uint32_t, getNoApplicationIONumberOfFiles, noApplicationIOFiles)
KIVDT_STAND_IN_GETTER(int64_t, getNoApplicationIOFileSize, noApplicationIOFileSize)
KIVDT_STAND_IN_GETTER(std::string, getDigestMethod, digestMethod)
KIVDT_STAND_IN_GETTER(bool, isUseProperCopyAndSync, properCopyAndSync)
KIVDT_STAND_IN_GETTER(bool, isNoDirectoryCreationBySourceDirectoryName, noDirectoryCreationBySourceDirectoryName)
KIVDT_STAND_IN_GETTER(bool, isSyncEx, syncEx)
KIVDT_STAND_IN_GETTER(bool, isSyncExRsyncCompatible, rsyncCompatible)
KIVDT_STAND_IN_GETTER(const std::string&, getSyncExRsyncCompatibleLogOutFormat, outFormat)
KIVDT_STAND_IN_GETTER(bool, isSyncExIncludeModifiedNewer, includeModifiedNewer)
KIVDT_STAND_IN_GETTER(bool, isSyncExIncludeModifiedIdent, includeModifiedIdent)
KIVDT_STAND_IN_GETTER(bool, isSyncExIncludeModifiedOlder, includeModifiedOlder)
KIVDT_STAND_IN_GETTER(bool, isSyncExIncludeSizeIdent, includeSizeIdent)
KIVDT_STAND_IN_GETTER(bool, isSyncExIncludeSizeDifferent, includeSizeDifferent)
KIVDT_STAND_IN_GETTER(bool, isSyncExAndIncludes, andIncludes)
KIVDT_STAND_IN_GETTER(bool, isSyncExExcludeModifiedSizeIdent, excludeModifiedSizeIdent)
KIVDT_STAND_IN_GETTER(bool, isSyncExUseChecksum, useChecksum)
KIVDT_STAND_IN_GETTER(bool, isSyncExIgnoreNew, ignoreNew)
KIVDT_STAND_IN_GETTER(bool, isSyncExIgnoreExisting, ignoreExisting)
KIVDT_STAND_IN_GETTER(bool, isSyncExDeleteExtraneousFromDestination, deleteExtraneous)
KIVDT_STAND_IN_GETTER(bool, isSyncExDeleteBefore, deleteBefore)
KIVDT_STAND_IN_GETTER(bool, isSyncExDeleteAfter, deleteAfter)
KIVDT_STAND_IN_GETTER(bool, isSyncExWholeFile, wholeFile)
KIVDT_STAND_IN_GETTER(bool, isSyncExInplace, inplace)
KIVDT_STAND_IN_GETTER(uint8_t, getSyncExOneFileSystem, oneFileSystem)
KIVDT_STAND_IN_GETTER(bool, getNoContentTransmission, noContentTransmission)
KIVDT_STAND_IN_GETTER(bool, getAheadListing, aheadListing)
KIVDT_STAND_IN_GETTER(KivdtProperties::AHEAD_LIST_EXT_TYPE, getAheadListingExtensionType, aheadListingType)
KIVDT_STAND_IN_GETTER(uint64_t, getAheadListingExtensionSize, aheadListingSize)
KIVDT_STAND_IN_GETTER(uint32_t, getProgressSpeedAllowShortTime, progressShortTime)
#undef KIVDT_STAND_IN_GETTER

namespace {
std::string kivdtModeText(int value, std::initializer_list<const char*> texts) {
    return value >= 0 && static_cast<size_t>(value) < texts.size() ? std::string(texts.begin()[value]) : std::string();
}
}  // namespace

std::string KivdtProperties::getCopyModeAsString() const {
    return kivdtModeText(static_cast<int>(getCopyMode()), {"ALLCOPY", "UPDATE", "DIFF", "DIFF_STRICT", "SYNC"});
}
std::string KivdtProperties::getOverwriteModeAsString() const {
    return kivdtModeText(static_cast<int>(getOverwriteMode()), {"CONFIRM", "FORCE", "RENAME", "MOVE", "SYNC"});
}
std::string KivdtProperties::getFailActionModeAsString() const {
    return kivdtModeText(static_cast<int>(getFailActionMode()), {"HALT", "SKIP", "HALT_EX"});
}

KivdtManager::KivdtManager() = default;
KivdtManager::~KivdtManager() = default;
void KivdtManager::_setupHashManager(const std::string& digestMethod) {
    kiv_testing::kivdtManagerSetups().push_back("hash " + digestMethod);
}
void KivdtManager::_setupFileIOExtension(KivdtProperties&) { kiv_testing::kivdtManagerSetups().push_back("fio"); }
void KivdtManager::_setupMaxBufferSizeLimit(KivdtFileReader*, bool digestCalculatorPresent) {
    kiv_testing::kivdtManagerSetups().push_back(std::string("reader ") + (digestCalculatorPresent ? "1" : "0"));
}
bool KivdtManager::_isConfirmFFEnabled() const { return kiv_testing::kivdtSettings().fileFilterHandlerSet; }
bool KivdtManager::_requestConfirmUI(bool initiator, const std::string& path, const std::string& sourcePath,
                                     long long sourceSize, const struct tm*, const std::string& destinationPath,
                                     long long destinationSize, const struct tm*) {
    kiv_testing::kivdtManagerSetups().push_back("ui " + std::to_string(initiator) + " " + path + " " + sourcePath +
                                                " " + std::to_string(sourceSize) + " " + destinationPath + " " +
                                                std::to_string(destinationSize));
    return kiv_testing::kivdtSettings().confirmAnswer;
}
bool KivdtManager::_requestConfirmFF(bool initiator, bool sourceExists, bool, bool, bool, unsigned int sourceIndex,
                                     const std::string& sourcePath, long long, const struct tm*,
                                     bool destinationExists, bool, bool, bool, const std::string& destinationPath,
                                     long long, const struct tm*) {
    kiv_testing::kivdtManagerSetups().push_back("ff " + std::to_string(initiator) + " " +
                                                std::to_string(sourceExists) + " " + std::to_string(sourceIndex) +
                                                " " + sourcePath + " " + std::to_string(destinationExists) + " " +
                                                destinationPath);
    return kiv_testing::kivdtSettings().confirmAnswer;
}

namespace initiator {

KivdtiSyncFile* KivdtiSyncFile::createInstance(uint32_t sequence, const std::string& specifier) {
    return new KivdtiSyncFile(sequence, specifier);
}
KivdtiSyncFile::KivdtiSyncFile(uint32_t sequence, const std::string& specifier)
    : KivdtSyncFile(sequence), specifier_(specifier) {}
KivdtiSyncFile::~KivdtiSyncFile() = default;
uint8_t KivdtiSyncFile::updateState(uint8_t state, uint8_t* previous) {
    std::lock_guard<std::mutex> lock(_getMutex());
    return _updateState(state, previous);
}
uint8_t KivdtiSyncFile::updateState(uint8_t state, uint16_t reason, uint8_t* previous) {
    std::lock_guard<std::mutex> lock(_getMutex());
    return _updateState(state, reason, previous);
}
bool KivdtiSyncFile::hasFixedSourceIndex() const { return sourceIndexFixed_; }
uint32_t KivdtiSyncFile::getFixedSourceIndex() const {
    if (!sourceIndexFixed_) {
        throw ::luzo::_rt::LuzoIllegalStateException(CLAZZ, __LINE__);
    }
    return sourceIndex_;
}
void KivdtiSyncFile::fixSourceIndex(uint32_t index) {
    sourceIndexFixed_ = true;
    sourceIndex_ = index;
}
void KivdtiSyncFile::setAbortReason(uint16_t reason) { abortReason_ = reason; }
uint16_t KivdtiSyncFile::getAbortReason() const { return abortReason_; }
const std::string& KivdtiSyncFile::getSpecifier() const { return specifier_; }

}  // namespace initiator

}  // namespace _kiv::driver::transfer

#endif  // KIV_TESTING_KIVDT_CORE_STAND_INS
