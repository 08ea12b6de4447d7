#pragma once

#include <atomic>
#include <cstdint>
#include <ctime>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <unordered_map>

#include "driver/kivd_operation_file.h"
#include "foundation/rt/exceptions.h"
#include "transfer/initiator/kivdi_transfer_output_listener_impl.h"
#include "transfer/initiator/kivdti_event_listener.h"
#include "transfer/initiator/kivdti_file_sequence_generator.h"
#include "transfer/initiator/kivdti_properties.h"
#include "transfer/initiator/kivdti_sync_file.h"
#include "transfer/initiator/kivdti_working_file_map.h"
#include "transfer/kivdt_file_map.h"
#include "transfer/kivdt_manager.h"
#include "transfer/kivdt_output.h"
#include "transport/kivt_clock.h"

namespace _kiv::driver::transfer {
class KivdtDataChunkQueue;
class KivdtFileReader;
}  // namespace _kiv::driver::transfer

namespace _kiv::driver::transfer::session {
class KivdtSessionDriver;
class KivpSessionInitiator_;
}

namespace _kiv::driver::transfer::initiator {

class KivdtiFile;
class KivdtiSource;

// The coordinator of the sending side. It runs no thread: its operations run on the module
// threads, the session's receiver thread and the loading thread. It keeps the settings, the
// listing and working maps the entries pass through, the six module states, and tells the
// listeners about every file and about the whole transfer.
//
// Entries are held, not owned: the maps keep the creator's hold, and every end of an entry
// (completion, rejection, error) gives that hold back with KivdtiFile::release, so a module that
// still holds the entry keeps a valid pointer until it lets go.
class KivdtiManager : public ::_kiv::driver::transfer::KivdtManager {
public:
    static constexpr const char* CLAZZ = "_kiv::driver::transfer::initiator::KivdtiManager";
    static constexpr uint64_t DEFAULT_DATA_BUFFER_CAPACITY_ = 104857600;
    static constexpr uint64_t AHEAD_LISTING_COUNT_TOTAL_ = 99500;
    static constexpr uint64_t AHEAD_LISTING_COUNT_LIMIT_ = 49500;
    static constexpr uint64_t WORKING_COUNT_WITH_AHEAD_LISTING_ = 50000;
    // Entries each map holds at most, whatever the settings allow: an entry stays from its listing
    // to its peer's answer, so without this bound a tree of small files is listed into memory
    // whole long before its first files are written. Each working entry holds about 2.7 KB on the
    // two halves and its file's buffer: at 1,024 a copy of 10,000 files of 4 KiB peaked at
    // 24-26 MiB, at 512 at 19-20 MiB, with the copy's time and CPU unchanged. Listed entries ahead
    // are what keep a resync without changes busy: at 512 there its wall grew by an eighth on the
    // mixed tree, so the listing map keeps 1,024 (the copy's peak then 21-22 MiB).
    static constexpr uint64_t IN_MEMORY_ENTRIES_ = 512;
    static constexpr uint64_t IN_MEMORY_LISTED_ENTRIES_ = 1024;
    static constexpr unsigned char MODULE_FINISHED_NORMALLY_ = 127;
    static constexpr const char* NULL_FILE_ = "The given input transfer file is null.";
    // The peer asks about no more destination entries at a time than its own map of 10,000 holds,
    // but one it has deleted stays here until its report arrives: with the answers at full speed
    // this side held more than 10,000 for a while, and a refusal ended the whole run.
    static constexpr size_t SYNC_FILE_CAPACITY_ = ::_kiv::driver::KivdOperationFileMap::MAX_ENTRIES;

    // clock gives the default output listener its progress times.
    explicit KivdtiManager(::_kiv::transport::KivtClock clock = &KivdiTransferOutputListenerImpl::monotonicClock);
    ~KivdtiManager() override;

    // Set-up, on the loading thread before any module starts.
    void bind(::_kiv::driver::transfer::session::KivpSessionInitiator_* adapter);
    // Null selects the built-in listener; neither is owned.
    void setEventListener(KivdtiEventListener* listener);
    void setOutputListener(KivdiTransferOutputListener* listener);
    // Null raises LuzoNullPointerException, a second call LuzoIllegalStateException.
    void setDataChunkGeneratorState(::_kiv::driver::transfer::KivdtModuleState* state);
    void setDataChunkSupplierState(::_kiv::driver::transfer::KivdtModuleState* state);
    void setFileFinderState(::_kiv::driver::transfer::KivdtModuleState* state);
    void setFileRequesterState(::_kiv::driver::transfer::KivdtModuleState* state);
    void setFileDigestCalculatorState(::_kiv::driver::transfer::KivdtModuleState* state);
    void setFileSyncResponderState(::_kiv::driver::transfer::KivdtModuleState* state);
    // A null session driver raises LuzoNullPointerException; an unbound adapter
    // LuzoIllegalStateException.
    void setup(::_kiv::driver::transfer::session::KivdtSessionDriver* sessionDriver,
               ::_kiv::node::KivnProperties& nodeProperties,
               ::_kiv::driver::KivdStringConverter* converter);

    KivdtiProperties& getProperties() { return properties_; }
    // Tells the output listener about a source the finder made; null raises LuzoNullPointerException.
    void onSourceAdded(KivdtiSource* source);
    uint64_t getDataBufferCapacity() const { return dataBufferCapacity_; }
    unsigned int nextSequence() { return sequenceGenerator_.next(); }
    // Sources that name the same destination entry: the first source's entry is sent and a later
    // source's entry of that name is left out, except that directories merge their contents.
    // False when the name already belongs to an earlier source.
    bool claimDestinationName(const std::string& name, uint32_t sourceIndex, bool directory);
    // Whether the modules pause at set-up for a deletion that runs first or last; false where
    // nothing could resume them (see setup).
    bool pausesTransferModulesAtSetup() const { return pauseTransferModules_; }
    bool pausesSyncModulesAtSetup() const { return pauseSyncModules_; }

    uint64_t getNumberOfFilesCompleted() const { return filesCompleted_; }
    uint64_t getNumberOfDirectoriesCompleted() const { return directoriesCompleted_; }
    uint64_t getNumberOfRegularFilesCompleted() const { return regularFilesCompleted_; }
    uint64_t getNumberOfFilesRejected() const { return filesRejected_; }
    uint64_t getNumberOfFilesError() const { return filesError_; }
    uint64_t getNumberOfPayloadBytes() const { return payloadBytes_; }
    void updateNumberOfPayloadBytes(unsigned int n);
    // Negative amounts are ignored.
    void _updatePayloadBytesOnNoContentTramsmission(long long n);

    bool hasOutputRecordFinder() const { return recordFinder_ != nullptr; }
    // The previous run's record, the caller's to delete, or null.
    ::_kiv::driver::transfer::KivdtOutputRecord* findOutputRecord(const std::string& path, unsigned int sourceIndex);

    // Settings derived from the properties.
    bool getIntegrityCheckOnResume() const;
    bool isVerifyPayload() const override;
    bool isAllForCopy() const;
    bool isUpdateForCopy() const;
    bool isDiffForCopy() const;
    bool isDiffStrictForCopy() const;
    bool isSyncForCopy() const;
    bool isConfirmOverwriteIfDestExists() const;
    bool isJustOverwriteIfDestExists() const;
    bool isRenameIfDestExists() const;
    bool isMoveIfDestExists() const;
    bool isHaltInFailure() const;
    bool isSkipInFailure() const;
    bool isHaltExInFailure() const;
    bool isPreserveFileAttributes() const { return properties_.isPreservePermission(); }
    // Preservation without any of the specific flags.
    bool isPreserveFileAttributesAll() const;
    // Each specific preservation flag counts only while preservation is on.
    bool isPreserveFileAttributesMode() const { return properties_.isPreservePermission() && properties_.isPreservePermissionMode(); }
    bool isPreserveFileAttributesOwnerGroup() const { return properties_.isPreservePermission() && properties_.isPreservePermissionOwnerGroup(); }
    bool isPreserveFileAttributesTimestamps() const { return properties_.isPreservePermission() && properties_.isPreservePermissionTimestamps(); }
    bool isPreserveFileAttributesWin32Attributes() const { return properties_.isPreservePermission() && properties_.isPreservePermissionWin32Attributes(); }
    bool isPreserveFileAttributesTimestampsNoDirectory() const { return properties_.isPreservePermission() && properties_.isPreservePermissionTimestampsNoDirectory(); }
    bool isPreserveFileAttributesTimestampsOnDirectoryExit() const { return properties_.isPreservePermission() && properties_.isPreservePermissionTimestampsOnDirectoryExit(); }
    bool isPreserveFileAttributesExecutability() const { return properties_.isPreservePermission() && properties_.isPreserveExecutability(); }
    bool isPreserveFileAttributesOwner() const { return properties_.isPreservePermission() && properties_.isPreserveOwner(); }
    bool isPreserveFileAttributesGroup() const { return properties_.isPreservePermission() && properties_.isPreserveGroup(); }
    bool isPreserveFileAttributesModified() const { return properties_.isPreservePermission() && properties_.isPreserveModified(); }
    bool isPreserveFileAttributesCreated() const { return properties_.isPreservePermission() && properties_.isPreserveCreated(); }
    bool isPreserveFileAttributesAccessed() const { return properties_.isPreservePermission() && properties_.isPreserveAccessed(); }
    bool isPreserveOwnerGroupByNames() const { return properties_.isPreservePermission() && properties_.isPreserveByNames(); }
    bool isNotPreserveModifiedForDirectory() const { return properties_.isPreservePermission() && properties_.isNotPreserveModifiedForDirectory(); }
    bool isNotPreserveModifiedForLink() const { return properties_.isPreservePermission() && properties_.isNotPreserveModifiedForLink(); }
    bool isTryAccessedStayInProgress() const { return properties_.isPreservePermission() && properties_.isTryAccessedStayInProgress(); }
    // 0 in the no-application-I/O measuring mode unless its writes or memory alignment are kept.
    uint32_t getFileIOExtensionRemoteAlignment() const;
    // The buffer kind the receiving side's direct I/O expects for a file of this size to send; 0 for a plain one.
    int getExpectedRemoteFileIOMallocType(long long size) const;
    int getLocalFileIOMallocType(long long, bool) const { return 0; }
    bool usesLocalFileIOAlignment(long long, bool) const { return false; }
    bool isConfirmFFEnabled() const;
    // Whether the peer's attributes of its file are asked for.
    bool useFileAttrsCounterSite(bool interactiveCase) const;
    // The overwrite and file-filter questions of the sending side.
    bool requestConfirmUI(const std::string& path, const std::string& sourcePath, long long sourceSize,
                          const struct tm* sourceTime, const std::string& destinationPath, long long destinationSize,
                          const struct tm* destinationTime) override;
    bool requestConfirmFF(bool sourceExists, bool sourceIsFile, bool sourceIsDirectory, bool sourceIsLink,
                          unsigned int sourceIndex, const std::string& sourcePath, long long sourceSize,
                          const struct tm* sourceTime, bool destinationExists, bool destinationIsFile,
                          bool destinationIsDirectory, bool destinationIsLink, const std::string& destinationPath,
                          long long destinationSize, const struct tm* destinationTime) override;
    // The session memory limit for a source reader and for a data-chunk queue (null: nothing).
    void setupMaxBufferSizeLimit(::_kiv::driver::transfer::KivdtFileReader* reader);
    void setupMaxBufferSizeLimit(::_kiv::driver::transfer::KivdtDataChunkQueue* queue);
    bool isUseProperCopyAndSync() const { return properCopyAndSync_; }
    // LuzoIllegalStateException without proper copy-and-sync.
    bool isNoDirectoryCreationBySourceDirectoryName() const;
    bool isSyncExRsyncCompatibleResumeImplied() const;
    bool keepsTransferInOneFileSystem() const { return properties_.getSyncExOneFileSystem() != 0; }
    bool createsBoundaryDirectoriesAroundOneFileSystem() const { return properties_.getSyncExOneFileSystem() == 1; }
    bool supportMultiFileRequest() const { return true; }
    bool supportMultiDataChunk() const { return true; }
    // Plain forwards.
    bool isSyncEx() const { return properties_.isSyncEx(); }
    ::_kiv::driver::transfer::KivdtProperties::COPY_MODE_TYPE getCopyMode() const { return properties_.getCopyMode(); }
    ::_kiv::driver::transfer::KivdtProperties::OVERWRITE_MODE_TYPE getOverwriteMode() const { return properties_.getOverwriteMode(); }
    ::_kiv::driver::transfer::KivdtProperties::FAIL_ACTION_TYPE getFailActionMode() const { return properties_.getFailActionMode(); }
    bool isCopyInRecursive() const { return properties_.isCopyInRecursive(); }
    bool isAnyDirs() const { return properties_.isAnyDirs(); }
    bool isRegex() const { return properties_.isRegex(); }
    bool isNoCopyEmptyFile() const { return properties_.isNoCopyEmptyFile(); }
    bool isNoCopyEmptyDirectory() const { return properties_.isNoCopyEmptyDirectory(); }
    bool isNoCopyFileStartInDot() const { return properties_.isNoCopyFileStartInDot(); }
    bool isNoCopyDirectoryStartInDot() const { return properties_.isNoCopyDirectoryStartInDot(); }
    bool getNoDeadSymbolicLink() const { return properties_.getNoDeadSymbolicLink(); }
    bool isCopyHidden() const { return properties_.isCopyHidden(); }
    bool isCheckArchive() const { return properties_.isCheckArchive(); }
    bool isResuming() const { return properties_.isResuming(); }
    bool getFixCurrentAmountOnResume() const { return properties_.getFixCurrentAmountOnResume(); }
    uint32_t getNoApplicationIONumberOfFiles() const { return properties_.getNoApplicationIONumberOfFiles(); }
    int64_t getNoApplicationIOFileSize() const { return properties_.getNoApplicationIOFileSize(); }
    bool getNoApplicationIOKeepWrite() const { return properties_.getNoApplicationIOKeepWrite(); }
    bool getNoApplicationIOKeepMemalign() const { return properties_.getNoApplicationIOKeepMemalign(); }
    std::string getDigestMethod() const override { return properties_.getDigestMethod(); }
    bool useFileLock() const override { return properties_.useFileLock(); }
    int32_t getFileLockRetries() const override { return properties_.getFileLocksRetries(); }
    int32_t getFileLockRetryInterval() const override { return properties_.getFileLocksRetryInterval(); }
    bool isUseFileFilterHandler() const { return properties_.isUseFileFilterHandler(); }
    const std::string& getSyncExRsyncCompatibleLogOutFormat() const { return properties_.getSyncExRsyncCompatibleLogOutFormat(); }
    bool isSyncExIncludeModifiedNewer() const { return properties_.isSyncExIncludeModifiedNewer(); }
    bool isSyncExIncludeModifiedIdent() const { return properties_.isSyncExIncludeModifiedIdent(); }
    bool isSyncExIncludeModifiedOlder() const { return properties_.isSyncExIncludeModifiedOlder(); }
    bool isSyncExIncludeSizeIdent() const { return properties_.isSyncExIncludeSizeIdent(); }
    bool isSyncExIncludeSizeDifferent() const { return properties_.isSyncExIncludeSizeDifferent(); }
    bool isSyncExAndIncludes() const { return properties_.isSyncExAndIncludes(); }
    bool isSyncExExcludeModifiedSizeIdent() const { return properties_.isSyncExExcludeModifiedSizeIdent(); }
    bool isSyncExIgnoreNew() const { return properties_.isSyncExIgnoreNew(); }
    bool isSyncExIgnoreExisting() const { return properties_.isSyncExIgnoreExisting(); }
    bool isSyncExWholeFile() const { return properties_.isSyncExWholeFile(); }
    bool isSyncExInplace() const { return properties_.isSyncExInplace(); }
    uint8_t getSyncExOneFileSystem() const { return properties_.getSyncExOneFileSystem(); }
    ::_kiv::driver::transfer::KivdtProperties::AHEAD_LIST_EXT_TYPE getAheadListingExtensionType() const { return properties_.getAheadListingExtensionType(); }
    uint64_t getAheadListingExtensionSize() const { return properties_.getAheadListingExtensionSize(); }
    bool getFileIOExtensionAsyncLinux() const { return properties_.getFileIOExtensionAsyncLinux(); }
    bool isSyncExRsyncCompatible() const { return properties_.isSyncExRsyncCompatible(); }
    bool isSyncExUseChecksum() const { return properties_.isSyncExUseChecksum(); }
    bool isSyncExDeleteExtraneousFromDestination() const {
        return properties_.isSyncExDeleteExtraneousFromDestination();
    }
    bool isSyncExDeleteBefore() const { return properties_.isSyncExDeleteBefore(); }
    bool isSyncExDeleteAfter() const { return properties_.isSyncExDeleteAfter(); }
    bool isFollowSymbolicLink() const { return properties_.isFollowSymbolicLink(); }
    bool isCopySymbolicLink() const { return properties_.isCopySymbolicLink(); }
    bool isDereferenceSource() const { return properties_.isDereferenceSource(); }
    bool getAheadListing() const { return properties_.getAheadListing(); }
    bool getNoContentTransmission() const { return properties_.getNoContentTransmission(); }
    bool isNoApplicationIO() const { return properties_.isNoApplicationIO(); }
    bool isSkipSupplier() const { return properties_.isSkipSupplier(); }
    bool isNoSessionIO() const { return properties_.isNoSessionIO(); }
    int64_t getMaximumFileSize() const { return properties_.getMaximumFileSize(); }
    uint32_t getMaximumNumberOfFileRequestsOnce() const { return properties_.getMaximumNumberOfFileRequestsOnce(); }

    // The maps. Null entries raise LuzoNullPointerException "The given input transfer file is null.".
    // False when the map is full; the entry then stays with the caller.
    bool putFile(KivdtiFile* file);
    // Null for a missing entry when allowed or tolerated, else KivdException (reason 0).
    KivdtiFile* queryFile(unsigned int sequence, bool missingAllowed);
    // Only with ahead listing and for a listed entry (LuzoIllegalStateException otherwise); false
    // while the working map is full.
    bool moveListingToWorking(unsigned int sequence);
    // As queryFile, with the entry retained before another thread can free it; the caller
    // releases it (HeldFile does).
    KivdtiFile* holdFile(unsigned int sequence, bool missingAllowed);
    // Taken out of both maps, not released.
    KivdtiFile* removeFile(unsigned int sequence);
    // Some entry is still in a map: its outcome has not been told yet.
    bool holdsFiles();
    void removeFileAmountListing(unsigned long long n);
    void removeFileAmountWorking(unsigned long long n);
    // Every sequence given stays tolerated by queryFile.
    void setSequenceErrorNotifiedOnAccepted(unsigned int sequence);

    // The entry of the peer's deletion question; an entry already under the sequence is kept and
    // the path ignored. Null while the map holds its 10000 entries.
    KivdtiSyncFile* ensureSyncFile(const std::string& path, unsigned int sequence);
    KivdtiSyncFile* querySyncFile(unsigned int sequence);
    KivdtiSyncFile* removeSyncFile(unsigned int sequence);

    // Sync-file notifications; the settled ones take the entry out of the map and delete it.
    void notifySyncFileWaiting(KivdtiSyncFile* file);
    void notifySyncFileConfirming(KivdtiSyncFile* file);
    void notifySyncFileAccepted(KivdtiSyncFile* file);
    void notifySyncFileSyncing(KivdtiSyncFile* file);
    void notifySyncFileCompleted(KivdtiSyncFile* file, unsigned short reason);
    void notifySyncFileRejected(KivdtiSyncFile* file, unsigned short reason);
    void notifySyncFileError(KivdtiSyncFile* file, unsigned short reason);

    // Per-file notifications.
    void notifyFileWaiting(KivdtiFile* file);
    void notifyFileDeleting(KivdtiFile* file, unsigned short reason);
    void notifyFilePreConfirming(KivdtiFile* file);
    void notifyFilePreConfirmed(KivdtiFile* file);
    void notifyFileConfirming(KivdtiFile* file);
    void notifyFileAccepted(KivdtiFile* file);
    void notifyFileReadStarted(KivdtiFile* file);
    void notifyFileRead(KivdtiFile* file, unsigned long long n);
    void notifyFileReadFinished(KivdtiFile* file);
    void notifyFileSupplyFinished(KivdtiFile* file);
    void notifyFileWStartReceived(KivdtiFile* file);
    void notifyFileWrittenReceived(KivdtiFile* file, unsigned long long n);
    void notifyFileWFinReceived(KivdtiFile* file, unsigned short reason);
    // With a record the entry was never put into a map: no map or counter changes.
    void notifyFileCompleted(KivdtiFile* file, unsigned short reason,
                             ::_kiv::driver::transfer::KivdtOutputRecord* record);
    void notifyFileRejected(KivdtiFile* file, unsigned short reason);
    void notifyFileError(KivdtiFile* file, unsigned short reason, bool waitForReading, bool keepEntry);

    // Whole-transfer notifications.
    void notifyBegin() override;
    void notifyListed();
    void notifyFinReceived() override;
    void notifyFinSent() override;
    void notifyCompleted() override;
    void notifyFailure(unsigned short reason) override;
    void notifyUnloaded() override;
    void onModuleFinished(unsigned char module, unsigned char status, ::_kiv::driver::KivdModuleState& state) override;

    uint64_t getInitialHeaderBlockSize() const override { return properties_.getInitialHeaderBlockSize(); }
    uint64_t getMaximumHeaderBlockSize() const override { return properties_.getMaximumHeaderBlockSize(); }
    bool isAvailableForInteraction() const override;
    bool isUsingSessionSecurity() const override { return properties_.isUsingSessionSecurity(); }
    bool isUsingPrivilegeSeparation() const override { return properties_.isUsingPrivilegeSeparation(); }

protected:
    bool _abortRequestReset(unsigned short reason) override;
    void _onAbortCompleted() override;
    void _onAbortSet() override;

private:
    void _setupAfterBase(bool resuming, ::_kiv::driver::transfer::KivdTransferOutputParser* parser);
    void _destruct();
    ::_kiv::driver::transfer::session::KivpSessionInitiator_* _checkAdapter(int32_t line) const;
    static KivdtiFile* _checked(KivdtiFile* file, int32_t line);
    void _setState(::_kiv::driver::KivdModuleState*& slot, ::_kiv::driver::transfer::KivdtModuleState* state,
                   int32_t line);
    // The event of the entry with the given reason and sizes.
    static void _fill(KivdtiFileEvent& event, KivdtiFile& file, uint16_t reason, int64_t size, int64_t amount,
                      int64_t resumePosition);
    static std::string _normalizedPath(const KivdtiFile& file);
    // The normalised path for the output listener; empty for one that never reads it.
    std::string _outputNormalizedPath(const KivdtiFile& file) const;
    static void _eventPaths(const void* entry, std::string& path, std::string& sourcePath,
                            std::string& destinationPath);
    static const std::string& _linkTarget(const KivdtiFile& file);
    static bool _isMarker(const KivdtiFile& file);
    static bool _isRegular(const KivdtiFile& file);
    // The entry leaves both maps; with neverAccepted (it was never handed to the generator) the
    // working map is looked at only when the listing map did not hold it.
    void _removeFromMaps(unsigned int sequence, bool neverAccepted = false);
    // queryFile's end: the entry found, or null or KivdException for a missing one.
    KivdtiFile* _foundOrMissing(::_kiv::driver::transfer::KivdtFile* found, unsigned int sequence,
                                bool missingAllowed);
    static KivdtiSyncFile* _checked(KivdtiSyncFile* file, int32_t line);
    // Removes and deletes a settled sync entry.
    void _settle(KivdtiSyncFile* file);
    void _resumeTransferModules();
    void _resumeSyncModules();
    void _noFurtherRequests();
    void _queryLimits(bool& bonding, bool& encryption, bool& compression);

    KivdtiEventListenerImpl defaultEventListener_;
    KivdiTransferOutputListenerImpl defaultOutputListener_;
    KivdtiWorkingFileMap listingMap_;
    KivdtiWorkingFileMap workingMap_;
    KivdtiFileSequenceGenerator sequenceGenerator_;
    // Deletes the sync entries still held when the manager goes.
    class SyncFileMap : public ::_kiv::driver::KivdOperationFileMap {
    public:
        ~SyncFileMap() override { _destructFiles(); }
    };
    SyncFileMap syncFiles_;
    KivdtiProperties properties_;
    uint64_t dataBufferCapacity_ = 0;
    KivdtiEventListener* eventListener_ = nullptr;
    KivdiTransferOutputListener* outputListener_ = nullptr;
    std::unique_ptr<::_kiv::driver::transfer::KivdtOutputRecordFinder> recordFinder_;
    ::_kiv::driver::transfer::session::KivpSessionInitiator_* adapter_ = nullptr;
    std::mutex finishingMutex_;
    ::_kiv::driver::KivdModuleState* generatorState_ = nullptr;
    ::_kiv::driver::KivdModuleState* supplierState_ = nullptr;
    ::_kiv::driver::KivdModuleState* finderState_ = nullptr;
    ::_kiv::driver::KivdModuleState* requesterState_ = nullptr;
    ::_kiv::driver::KivdModuleState* digestCalculatorState_ = nullptr;
    ::_kiv::driver::KivdModuleState* syncResponderState_ = nullptr;
    bool properCopyAndSync_ = false;
    bool pauseTransferModules_ = false;
    bool pauseSyncModules_ = false;
    std::mutex countersMutex_;
    std::atomic<uint64_t> filesCompleted_ {0};
    // Directories completed as entries or as directory-enter marks; regular files alone.
    std::atomic<uint64_t> directoriesCompleted_ {0};
    std::atomic<uint64_t> regularFilesCompleted_ {0};
    std::atomic<uint64_t> filesRejected_ {0};
    std::atomic<uint64_t> filesError_ {0};
    std::atomic<uint64_t> payloadBytes_ {0};
    std::mutex toleratedMutex_;
    std::set<unsigned int> toleratedSequences_;
    struct Claim {
        uint32_t sourceIndex;
        bool directory;
    };
    std::mutex claimsMutex_;
    std::unordered_map<std::string, Claim> claims_;
};

}  // namespace _kiv::driver::transfer::initiator
