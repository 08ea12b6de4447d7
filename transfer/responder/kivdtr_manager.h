#pragma once

#include <sys/stat.h>

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <ctime>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "driver/kivd_operation_file.h"
#include "transfer/kivdt_manager.h"
#include "transfer/kivdt_output.h"
#include "transfer/kivdt_properties.h"
#include "transfer/responder/kivdtr_file_writer.h"

namespace luzo::io {
class LuzoFileAttributes;
}  // namespace luzo::io

namespace _kiv::_rt {
class KivFile;
}  // namespace _kiv::_rt

namespace _kiv::node {
class KivnProperties;
}  // namespace _kiv::node

namespace _kiv::driver {
class KivdModuleState;
class KivdStringConverter;
}  // namespace _kiv::driver

namespace _kiv::driver::transfer {
class KivdtDataChunkQueue;
class KivdtFileReader;
class KivdtModuleState;
}  // namespace _kiv::driver::transfer

namespace _kiv::driver::transfer::session {
class KivdtSessionDriver;
class KivpSessionResponder_;
class KivdTransferFileAnalysisInfo;
}  // namespace _kiv::driver::transfer::session

namespace _kiv::driver::transfer::responder {

class KivdrTransferOutputListener;
class KivdrTransferOutputListenerImpl;
struct KivdtrAttributeSwitches;
class KivdtrDestination;
class KivdtrDestinationTree;
class KivdtrDirectory;
class KivdtrDirectoryModifier;
class KivdtrEventListener;
class KivdtrFileEvent;
class KivdtrEventListenerImpl;
class KivdtrFile;
class KivdtrFileSequenceGenerator;
class KivdtrFileWriter;
class KivdtrProperties;
class KivdtrSyncFile;
class KivdtrWorkingFileMap;

// The coordinator of the receiving side, the side that owns the destination. It runs no thread:
// its operations run on the module threads and on the session threads that call the facade. It
// keeps the resolved settings, the destination, the maps entries wait in, the eight module
// states, and tells the listeners about every file, every deletion candidate and the transfer.
//
// Entries are held, not owned: the maps keep the creator's hold, and every end of an entry
// (completion, rejection, error without keep) gives that hold back with KivdtrFile::release, so a
// module that still holds the entry keeps a valid pointer until it lets go.
class KivdtrManager : public ::_kiv::driver::transfer::KivdtManager {
public:
    static constexpr const char* CLAZZ = "_kiv::driver::transfer::responder::KivdtrManager";
    static constexpr uint64_t DEFAULT_DATA_BUFFER_CAPACITY_ = 104857600;
    static constexpr uint64_t WORKING_MAP_EXTRA_BYTES_ = 1073741824;
    static constexpr size_t AHEAD_LISTING_COUNT_ = 50000;
    static constexpr size_t SYNC_FILE_CAPACITY_ = 10000;
    static constexpr const char* NULL_FILE_ = "The given input transfer file is null.";
    static constexpr const char* DEFAULT_BACKUP_SUFFIX_ = "~";

    // Module numbers as the modules report their end.
    static constexpr unsigned char MODULE_DATA_CHUNK_RECEIVER_ = 1;
    static constexpr unsigned char MODULE_DATA_CHUNK_WRITER_ = 2;
    static constexpr unsigned char MODULE_DIGEST_CALCULATOR_ = 3;
    static constexpr unsigned char MODULE_FILE_FINDER_ = 4;
    static constexpr unsigned char MODULE_FILE_RESPONDER_ = 5;
    static constexpr unsigned char MODULE_SYNC_DELETER_ = 6;
    static constexpr unsigned char MODULE_SYNC_REQUESTER_ = 7;
    static constexpr unsigned char MODULE_SOURCE_SUPPLIER_ = 8;
    static constexpr unsigned char MODULE_FINISHED_NORMALLY_ = 127;
    static constexpr unsigned char MODULE_FINISHED_ABORTED_ = 254;

    // Waits of the backup time stamp; the entries and their writers get the same time services
    // (null: the system's), and the writers what is known of naming unnamed files (null: the
    // process's).
    explicit KivdtrManager(const KivdtrTimeServices* time = nullptr, KivdtrUnnamedFiles* unnamedFiles = nullptr);
    ~KivdtrManager() override;

    // Wiring, on the loading thread in this order, before any module starts.
    // Null raises LuzoNullPointerException, a second bind LuzoIllegalStateException.
    void bind(::_kiv::driver::transfer::session::KivpSessionResponder_* adapter);
    // A null session driver raises LuzoNullPointerException.
    void setup(::_kiv::driver::transfer::session::KivdtSessionDriver* sessionDriver,
               ::_kiv::node::KivnProperties& nodeProperties, ::_kiv::driver::KivdStringConverter* converter);
    // Null raises LuzoNullPointerException, a second call LuzoIllegalStateException.
    void setDataChunkReceiverState(::_kiv::driver::transfer::KivdtModuleState* state);
    void setDataChunkWriterState(::_kiv::driver::transfer::KivdtModuleState* state);
    void setFileResponderState(::_kiv::driver::transfer::KivdtModuleState* state);
    void setFileDigestCalculatorState(::_kiv::driver::transfer::KivdtModuleState* state);
    void setFileFinderState(::_kiv::driver::transfer::KivdtModuleState* state);
    void setFileSyncRequesterState(::_kiv::driver::transfer::KivdtModuleState* state);
    void setFileSyncDeleterState(::_kiv::driver::transfer::KivdtModuleState* state);
    void setSourceSupplierState(::_kiv::driver::transfer::KivdtModuleState* state);
    // Null selects the built-in listener; neither is owned.
    void setEventListener(KivdtrEventListener* listener);
    void setOutputListener(KivdrTransferOutputListener* listener);

    // The maps.
    // The entry under the sequence, or a new one put into the listing (ahead listing) or working
    // map; null when the map refuses it.
    KivdtrFile* ensureFile(const std::string& specifier, unsigned int sequence, unsigned int sourceIndex,
                           uint64_t fileSize, bool directoryEnter, bool directoryExit);
    // Null, logged at debug level, when neither map holds it.
    KivdtrFile* queryFile(unsigned int sequence);
    // Only with ahead listing and for a listed entry (LuzoIllegalStateException otherwise); false
    // while the working map is full, the entry then stays listed.
    bool moveListingToWorking(unsigned int sequence);
    // Taken out of both maps, not released.
    KivdtrFile* removeFile(unsigned int sequence);
    void removeFileAmount(unsigned long long n);
    unsigned int nextSequence();
    // False when the operation map is full; null raises LuzoNullPointerException.
    bool putSyncFile(KivdtrSyncFile* file);
    // KivdException (reason 0) when the entry is missing.
    KivdtrSyncFile* querySyncFile(unsigned int sequence);
    KivdtrSyncFile* removeSyncFile(unsigned int sequence);
    size_t getSizeOfSyncFiles();
    // Handed to the directory modifier, which owns it from then on.
    void putDirectory(KivdtrDirectory* directory);

    // Module control. A module reports its end with its number and 127 (normal) or 254 (aborted).
    // False without negotiated module control: the module is then only marked finished, and the
    // data chunk receiver, writer and file responder call notifyModuleFinished.
    bool finishModule(unsigned char module, unsigned char status, ::_kiv::driver::KivdModuleState& state);
    // finishModule, its result dropped.
    void onModuleFinished(unsigned char module, unsigned char status, ::_kiv::driver::KivdModuleState& state) override;
    // Without module control: tells the adapter once both writer and file responder finished.
    void notifyModuleFinished();
    // True when the receiver saw the end of the data, false when the writer finished.
    void pauseOnFinalWriting(bool pause);
    void _checkDataChunkReceiverState() const;
    void _checkDataChunkWriterState() const;
    void _checkFileResponderState() const;
    void _checkFileFinderState() const;
    void _checkFileSyncRequesterState() const;
    void _checkFileSyncDeleterState() const;
    void _checkSessResponder() const;

    // Whole-transfer notifications.
    void notifyUnloaded() override;
    void notifyFinReceived() override;
    void notifyFinSent() override;
    void notifyBegin() override;
    void notifyListed();
    void notifyCompleted() override;
    void notifyFailure(unsigned short reason) override;

    // Per-file notifications; a null entry raises LuzoNullPointerException (NULL_FILE_).
    void notifyFileWaiting(KivdtrFile* file);
    void notifyFileDeleting(KivdtrFile* file, unsigned short reason);
    void notifyFilePreConfirming(KivdtrFile* file);
    void notifyFilePreConfirmed(KivdtrFile* file);
    void notifyFileConfirming(KivdtrFile* file);
    void notifyFileAccepted(KivdtrFile* file);
    void notifyFileWriteStarted(KivdtrFile* file);
    void notifyFileWritten(KivdtrFile* file, unsigned long long n);
    void notifyFileFinReceived(KivdtrFile* file);
    // attributes and analysis, when both given, receive the written file's attributes and its
    // analysis block (with the notify-fstat-on-fin setting).
    void notifyFileWriteFinished(KivdtrFile* file, unsigned short reason, ::luzo::io::LuzoFileAttributes* attributes,
                                 ::_kiv::driver::transfer::session::KivdTransferFileAnalysisInfo* analysis,
                                 bool skipAttributes);
    // The entry leaves both maps and is released.
    void notifyFileCompleted(KivdtrFile* file, unsigned short reason);
    void notifyFileRejected(KivdtrFile* file, unsigned short reason);
    // A second error of an entry kept in state 255 is not reported again.
    void notifyFileError(KivdtrFile* file, unsigned short reason, bool keepEntry);
    void notifyConflictedFileDeletedOnSync(unsigned int sourceIndex, unsigned int sequence, const std::string& path);

    // Sync-file notifications; the settled ones take the entry out of the operation map and delete it.
    void notifySyncFileWaiting(KivdtrSyncFile* file);
    void notifySyncFileConfirming(KivdtrSyncFile* file);
    void notifySyncFileAccepted(KivdtrSyncFile* file, unsigned short reason);
    void notifySyncFileSyncing(KivdtrSyncFile* file);
    void notifySyncFileCompleted(KivdtrSyncFile* file, bool deleted, unsigned short reason);
    void notifySyncFileRejected(KivdtrSyncFile* file, unsigned short reason);
    void notifySyncFileError(KivdtrSyncFile* file, unsigned short reason);

    // Attributes of a written entry; failures are logged and never fail the file.
    void modifyFileAttributes(KivdtrFile* file);
    // The same for a file whose data the run keeps as it is: its times change only as the
    // switches ask, never to now.
    void modifyFileAttributesOfKeptFile(KivdtrFile* file);
    // An existing directory closed to its owner by its mode, opened to the run as soon as its
    // enter is judged: the entries inside it are judged before the enter is performed, and would
    // all be refused.
    void openEnteredDirectoryEarly(KivdtrFile& directory);
    // A directory whose mode closed it to listing before the run opened it to write in or gave
    // it the source's mode: a deletion walk beside the transfer takes it as it stood, whether it
    // lists it before or after the change.
    bool wasClosedToListingBeforeOpening(const std::string& path);
    // -m: each entry as its pre-confirm is judged, in the order they came; leftOut, one the rules
    // leave out. A directory that existed before its enter and got nothing but directories until
    // its exit is one the run prunes; its look from before the enter is taken once, by its exit.
    void noteEntryForPruning(const KivdtrFile& file, bool leftOut);
    bool takeLookOfPrunedExistingDirectory(const std::string& path, struct stat& look);
    // A file placed by name in a directory whose exit has set its times already (the file waited
    // for a digest and the exit went ahead) changed them: the directory gets them back.
    void keepTimesOfExitedDirectory(const KivdtrFile& placed);
    // A deletion beside the transfer and a directory's exit take turns with a directory's times:
    // the deleter looks at the directory, removes the entry and gives the directory back its
    // times within one turn, so an exit cannot set the source's times in between and be undone.
    std::unique_lock<std::recursive_mutex> takeDirectoryTimesTurn();
    // The times the exit of directory set, where it has: those, not the ones looked at before a
    // deletion, are the directory's to keep.
    bool exitedDirectoryTimes(const std::string& directory, std::array<struct timespec, 2>& times);
    bool isPreserveFileAttributes() const;
    bool isPreserveFileAttributesAll(bool isDirectory, bool isLink) const;
    bool _isPreserveFileAttributesAll() const;
    bool isPreserveFileAttributesMode(bool isDirectory, bool isLink) const;
    bool isPreserveFileAttributesOwnerGroup(bool isDirectory, bool isLink) const;
    bool isPreserveFileAttributesTimestamps(bool isDirectory, bool isLink) const;
    bool isPreserveFileAttributesWin32Attributes(bool isDirectory, bool isLink) const;
    bool isPreserveFileAttributesExecutability(bool isDirectory, bool isLink) const;
    bool isPreserveFileAttributesOwner(bool isDirectory, bool isLink) const;
    bool isPreserveFileAttributesGroup(bool isDirectory, bool isLink) const;
    bool isPreserveFileAttributesModified(bool isDirectory, bool isLink) const;
    bool isPreserveFileAttributesCreated(bool isDirectory, bool isLink) const;
    bool isPreserveFileAttributesAccessed(bool isDirectory, bool isLink) const;
    bool isPreserveFileAttributesTimestampsNoDirectory() const;
    bool isPreserveFileAttributesTimestampsOnDirectoryExit() const;
    bool isPreserveOwnerGroupByNames() const;
    bool isNotPreserveModifiedForDirectory() const;
    bool isNotPreserveModifiedForLink() const;
    bool isTryAccessedStayInProgress() const;
    bool getNotifyFstatOnFin() const;
    // "--super" keeps, "--no-super" drops, otherwise required or the process's privilege.
    bool shouldPerformPrivilegedOperation(bool required) const;
    bool _shouldPerformPrivilegedOperation(const std::string& optionName, bool required) const;

    // Compatibility-mode backups: true when the entry was backed up (a directory: deleted).
    // LuzoUnsupportedOperationException outside compatibility mode.
    // blocked, when given, is told on a failure where the backup was to go and why it could not.
    bool backupFileRsyncCompatible(::_kiv::_rt::KivFile* file, const std::string& specifier, bool flag,
                                   std::string* blocked = nullptr);
    // The backup directory or directory suffix; a time stamp put off at construction is taken now.
    const std::string& getBackupDirSuffix();
    const std::string& getBackupSuffix() const { return backupSuffix_; }
    const std::string& getBackupSuffixWithoutDefault() const { return backupSuffixFromOption_; }
    // True for a name that backups by renaming make: such a file is neither deleted nor backed up again.
    bool isBackupByRenamingName(const std::string& name) const;
    // True for the path of the compatibility-mode backup directory when it lies in the destination
    // and was not there when the run began: the run made it, so the sync deletion leaves it alone.
    bool isBackupDirectoryOfRun(const std::string& path) const;
    // A run that deletes while it backs up into a directory inside the destination meets the
    // backups of earlier runs as extraneous entries: a new backup of the same name puts the
    // earlier one aside first, as its deletion would, instead of writing over it, and the
    // deletion leaves the run's own backups alone. Both look and act within one turn.
    bool keepsEarlierBackups() const;
    std::unique_lock<std::recursive_mutex> takeBackupTurn();
    void noteBackupOfRun(const std::string& path);
    bool isBackupOfRun(const std::string& path) const;
    // An entry in the backup directory inside the destination that this run completed as the
    // source's (made, updated or found up to date): no backup is ever written over it.
    void noteEntryOfRun(const std::string& path);
    bool isEntryOfRun(const std::string& path) const;
    // A directory at relative (from the destination) that is a partial directory of the run
    // (--partial-dir given relative): what it keeps for the next run is not extraneous.
    bool isPartialDirectoryOfRun(const std::string& relative) const;

    // The session memory limit for a writer, a reader and a data-chunk queue.
    void setupMaxBufferSizeLimit(KivdtrFileWriter* writer);
    void setupMaxBufferSizeLimit(::_kiv::driver::transfer::KivdtFileReader* reader);
    void setupMaxBufferSizeLimit(::_kiv::driver::transfer::KivdtDataChunkQueue* queue);

    // Counters.
    uint64_t getNumberOfFilesFinReceived() const { return filesFinReceived_; }
    uint64_t getNumberOfFilesWriteFinished() const { return filesWriteFinished_; }
    uint64_t getNumberOfFilesCompleted() const { return filesCompleted_; }
    uint64_t getNumberOfDirectoriesCompleted() const { return directoriesCompleted_; }
    uint64_t getNumberOfRegularFilesCompleted() const { return regularFilesCompleted_; }
    uint64_t getNumberOfFilesRejected() const { return filesRejected_; }
    uint64_t getNumberOfFilesError() const { return filesError_; }
    uint64_t getNumberOfPayloadBytes() const { return payloadBytes_; }
    void updateNumberOfPayloadBytes(unsigned int n);
    // Negative amounts are ignored.
    void _updatePayloadBytesOnNoContentTramsmission(long long n);

    // Other.
    KivdtrProperties& getProperties();
    const KivdtrProperties& getProperties() const;
    uint64_t getDataBufferCapacity() const { return dataBufferCapacity_; }
    // Null before set-up.
    KivdtrDestination* getDestination() const { return destination_.get(); }
    bool getDestinationExists() const { return destinationExists_; }
    KivdtrDirectoryModifier& getDirectoryModifier();
    const KivdtrTimeServices& getTimeServices() const { return *time_; }
    KivdtrUnnamedFiles& getUnnamedFiles() const { return *unnamedFiles_; }
    // Every file call on the destination goes through it; null before set-up.
    const std::shared_ptr<KivdtrDestinationTree>& getTree() const { return tree_; }
    // The temporary files killed runs left in the destination, for the writers and the resume check.
    KivdtrTemporaryLeftovers& getTemporaryLeftovers() { return leftovers_; }
    // How the writers name their temporary files; known from set-up on.
    const KivdtrTemporaryLeftovers::Pattern& getTemporaryNamePattern() const { return temporaryNamePattern_; }
    // Whether the file name at path is a temporary file a writer still writes, or has renamed
    // into place since it was listed (this run's, most often, met by the walk of the
    // destination): never an extraneous entry.
    bool isTemporaryFileInUse(const std::string& path, const std::string& name);
    // Whether the modules pause at set-up for a deletion that runs first, last or delayed; false
    // where nothing could resume them (no module control).
    bool pausesTransferModulesAtSetup() const { return pauseTransferModules_; }
    bool pausesSyncModulesAtSetup() const { return pauseSyncModules_; }
    bool pausesSyncDeleterAtSetup() const { return pauseSyncDeleter_; }
    bool hasOutputRecordFinder() const { return recordFinder_ != nullptr; }
    // The previous run's record, the caller's to delete, or null.
    ::_kiv::driver::transfer::KivdtOutputRecord* findOutputRecord(const std::string& path, unsigned int sourceIndex);
    bool requestConfirmUI(const std::string& path, const std::string& sourcePath, long long sourceSize,
                          const struct tm* sourceTime, const std::string& destinationPath, long long destinationSize,
                          const struct tm* destinationTime) override;
    bool requestConfirmFF(bool sourceExists, bool sourceIsFile, bool sourceIsDirectory, bool sourceIsLink,
                          unsigned int sourceIndex, const std::string& sourcePath, long long sourceSize,
                          const struct tm* sourceTime, bool destinationExists, bool destinationIsFile,
                          bool destinationIsDirectory, bool destinationIsLink, const std::string& destinationPath,
                          long long destinationSize, const struct tm* destinationTime) override;
    bool isConfirmFFEnabled() const;
    // Whether the peer's attributes of its file are used.
    bool useFileAttrsCounterSite(bool flag) const;
    void onPrePrivilegeSeparationReverting();

    // Settings with a rule of their own.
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
    bool getIntegrityCheckOnResume() const;
    bool isVerifyPayload() const override;
    bool isSyncExDevices() const;
    bool isSyncExSpecials() const;
    bool isSyncExRsyncCompatibleResumeImplied() const;
    bool keepsTransferInOneFileSystem() const;
    bool createsBoundaryDirectoriesAroundOneFileSystem() const;
    std::string getAtomicLikeSavingPartialDirectory() const;
    bool isUseProperCopyAndSync() const { return properCopyAndSync_; }
    // LuzoIllegalStateException without proper copy-and-sync.
    bool isNoDirectoryCreationBySourceDirectoryName() const;
    int getLocalFileIOMallocType(long long, bool) const { return 0; }
    bool usesLocalFileIOAlignment(long long, bool) const { return false; }
    bool usesLocalFileIOAlignment() const { return false; }
    bool supportMultiFileResponse() const { return true; }
    uint32_t getMaximumNumberOfFileResponsesOnce() const;
    int64_t getMaximumFileSize() const;

    // Forwards under another name.
    bool isNoCopyFileStartWithDot() const;
    bool isNoCopyDirectoryStartWithDot() const;
    bool isFindInRecursive() const;
    bool isFindAlongAnyDir() const;
    bool isUseRegularExpression() const;

    // Plain forwards of the settings the modules read; the rest through getProperties().
    bool isSyncEx() const;
    bool isSyncExRsyncCompatible() const;
    bool isSyncExUseChecksum() const;
    bool isSyncExWholeFile() const;
    bool isSyncExInplace() const;
    bool isSyncExDeleteExtraneousFromDestination() const;
    bool isSyncExDeleteBefore() const;
    bool isSyncExDeleteAfter() const;
    bool isSyncExDeleteDelay() const;
    bool isSyncExBackup() const;
    // The deletions this side makes count against the run's limit (--max-delete): the sending side
    // limits the sync deletion walk, but not what this side removes to make way, so this side
    // holds both to it. admitDeletions counts only when that many more stay within the limit;
    // returnDeletions gives back what was admitted and not deleted. Without a limit nothing is
    // counted.
    bool limitsDeletions() const;
    bool admitDeletions(uint64_t count);
    void returnDeletions(uint64_t count);
    // An entry this side removes to make way for what the source has there (a link replacing a
    // directory), for the scope of its removal: a deletion of the walk that failed beneath it
    // meanwhile is judged once the removal has ended, not on the half-removed tree. Once it is
    // told cleared, the walk's entries beneath are gone, not stopped by a link.
    class ClearingToMakeWay {
    public:
        ClearingToMakeWay(KivdtrManager& manager, const std::string& specifier);
        ~ClearingToMakeWay();
        ClearingToMakeWay(const ClearingToMakeWay&) = delete;
        ClearingToMakeWay& operator=(const ClearingToMakeWay&) = delete;
        void cleared() { cleared_ = true; }

    private:
        KivdtrManager& manager_;
        const std::string specifier_;
        bool cleared_ = false;
    };
    bool wasClearedToMakeWay(const std::string& specifier) const;
    // A trial run deletes nothing, so the receiving side's own removals and the deletion walk may
    // both come to one entry: the first to claim it says its deletion. False when the entry, or a
    // directory above it, was claimed already.
    bool claimTrialDeletion(const std::string& specifier);
    // An entry below a directory this side removes whole, deleted with it: named once, also in a
    // trial run, where the deletion walk may have named it already.
    void notifyEntryDeletedWithDirectory(const std::string& specifier);
    // Waits, up to 60 s and while stopped answers false, as long as the entry at specifier or a
    // directory above it is being cleared.
    void waitWhileClearingAbove(const std::string& specifier, const std::function<bool()>& stopped) const;
    // Whether directories get the source's times at their exit (-t without -O in the rsync
    // compatible mode): a deletion made after that keeps its directory's times.
    bool keepsDirectoryTimes() const;
    bool isResuming() const;
    bool isNoApplicationIO() const;
    bool isLoopback() const;
    ::_kiv::driver::transfer::KivdtProperties::COPY_MODE_TYPE getCopyMode() const;
    ::_kiv::driver::transfer::KivdtProperties::OVERWRITE_MODE_TYPE getOverwriteMode() const;
    ::_kiv::driver::transfer::KivdtProperties::FAIL_ACTION_TYPE getFailActionMode() const;
    bool isUseFileFilterHandler() const;
    std::string getDigestMethod() const override;
    bool useFileLock() const override;
    int32_t getFileLockRetries() const override;
    int32_t getFileLockRetryInterval() const override;
    bool useAtomicLikeSaving() const;
    std::string getAtomicLikeSavingPrefix() const;
    std::string getAtomicLikeSavingSuffix() const;
    uint32_t getAtomicLikeSavingRandomPrefixLength() const;
    uint32_t getAtomicLikeSavingRandomSuffixLength() const;
    std::string getAtomicLikeSavingTemporaryDirectory() const;
    int64_t getAtomicLikeSavingThreshold() const;
    bool getAtomicLikeSavingKeepOnAbort() const;
    bool getAtomicLikeSavingKeepOnPartialDirectory() const;
    bool isAtomicLikeSavingRejectOverwriteRequest() const;
    bool isAtomicLikeSavingOverwriteTemporaryFile() const;
    bool isAtomicLikeSavingEffectiveAccessValidation() const;
    bool getAheadListing() const;
    bool getNoContentTransmission() const;
    bool isPrivileged() const;
    uint64_t getInitialHeaderBlockSize() const override;
    uint64_t getMaximumHeaderBlockSize() const override;
    bool isAvailableForInteraction() const override;
    bool isUsingSessionSecurity() const override;
    bool isUsingPrivilegeSeparation() const override;

protected:
    bool _abortRequestReset(unsigned short reason) override;
    void _onAbortCompleted() override;
    void _onAbortSet() override;

    // The backup time-stamp text for the given local time; LuzoNullPointerException for null.
    void _generateBackupDirSuffix(const struct tm* time);

private:
    class SyncFileMap;

    void _generateBackupDirSuffix();
    void _takeOrDeferBackupDirSuffix();
    // The time services' now as local time; LuzoStdException when it has none.
    void _localNow(struct tm& local) const;
    void _loadDestination();
    void _noteBackupDirectoryOfRun();
    void _setState(::_kiv::driver::KivdModuleState*& slot, ::_kiv::driver::transfer::KivdtModuleState* state,
                   int32_t line);
    ::_kiv::driver::transfer::session::KivpSessionResponder_* _checkAdapter(int32_t line) const;
    static KivdtrFile* _checked(KivdtrFile* file, int32_t line);
    static KivdtrSyncFile* _checked(KivdtrSyncFile* file, int32_t line);
    void _removeFromMaps(unsigned int sequence);
    void _releaseEntry(KivdtrFile* file);
    // A regular file that is done (written whole, resumed, or found up to date) no longer needs
    // the partial file a cut-off copy of it left: that goes, and its directory once empty.
    void _dropPartialFile(const KivdtrFile& file);
    // A state an entry enters with nothing to add but the listener's announcement.
    void _enterState(KivdtrFile* file, uint8_t state, void (KivdtrEventListener::*announce)(KivdtrFileEvent&));
    void _settle(KivdtrSyncFile* file);
    void _unpauseTransferModules();
    void _unpauseSyncModules();
    void _unpauseSyncDeleterModule();
    void _noFurtherRequests();
    void _modifyFileAttributes(KivdtrFile* file, unsigned short reason, bool dataSent = true);
    // A directory its source keeps closed to its owner is open to the run between its enter and
    // its exit, and gets its own mode back then: else nothing could be written into it. True when
    // this call opened it.
    bool _openForTheRun(KivdtrFile& directory);
    void _closeAfterTheRun(const KivdtrFile& directory);
    // Keeps the times a directory exit has just set, to give them back after a late placing.
    // known: the directory's status already in hand, else it is looked at.
    void _keepExitedDirectoryTimes(const std::string& path, const struct stat* known = nullptr);
    // What is still open when the run ends (a run cut short before a directory's exit) gets its
    // mode back.
    void _closeEveryOpened();
    void _forgetOpening(const KivdtrFile& directory);
    // A directory whose mode the run is about to change (opening it to write in, or giving it the
    // source's mode) while its mode closes it to listing; known: its status, when just looked at.
    void _noteIfClosedToListing(const std::string& path, const struct stat* known);
    // Every attribute switch of an entry of this kind, with the settings' maps.
    KivdtrAttributeSwitches _attributeSwitches(bool isDirectory, bool isLink) const;
    KivdtrAttributeSwitches _workOutAttributeSwitches(bool isDirectory, bool isLink) const;
    // keepOwnTime: the entry's modification time stays as it is (one the window took as equal).
    void _preserveFileAttributes(KivdtrFile* file, bool isDirectory, bool isLink, bool& modeDone, bool& ownerDone,
                                 bool& timesDone, bool keepOwnTime = false);
    // An attribute of the entry at path the run could not apply: logged, and the entry named once
    // with the cause on the output (the file itself does not fail for it).
    void _attributesNotApplied(const KivdtrFile& file, const std::string& path, const ::luzo::_rt::LuzoException& e,
                               const char* format);
    // The failure is an owner or group change refused where the run has no privilege to make one.
    bool _isUntriedOwnerChange(const ::luzo::_rt::LuzoException& e) const;
    void _modifyMode(KivdtrFile* file, bool isDirectory, bool isLink, bool regularEntry, bool ownerDone);
    bool _statusOf(KivdtrFile& file, const std::string& target, struct stat& status) const;
    void _modifyOwnerGroup(KivdtrFile* file);
    bool _backupRenamingRsyncCompat(::_kiv::_rt::KivFile* file, const std::string& specifier, std::string* blocked);
    bool _backupMovingRsyncCompat(::_kiv::_rt::KivFile* file, const std::string& specifier, bool flag,
                                  std::string* blocked);
    void _queryLimits(bool& bonding, bool& encryption, bool& compression);

    const KivdtrTimeServices* time_;
    KivdtrUnnamedFiles* unnamedFiles_;
    std::unique_ptr<KivdtrEventListenerImpl> defaultEventListener_;
    std::unique_ptr<KivdrTransferOutputListenerImpl> defaultOutputListener_;
    std::unique_ptr<KivdtrWorkingFileMap> listingMap_;
    std::unique_ptr<KivdtrWorkingFileMap> workingMap_;
    std::unique_ptr<KivdtrFileSequenceGenerator> sequenceGenerator_;
    std::unique_ptr<SyncFileMap> syncFiles_;
    std::unique_ptr<KivdtrProperties> properties_;
    uint64_t dataBufferCapacity_ = 0;
    std::unique_ptr<KivdtrDirectoryModifier> directoryModifier_;
    KivdtrEventListener* eventListener_ = nullptr;
    KivdrTransferOutputListener* outputListener_ = nullptr;
    std::unique_ptr<::_kiv::driver::transfer::KivdtOutputRecordFinder> recordFinder_;
    ::_kiv::driver::transfer::session::KivpSessionResponder_* adapter_ = nullptr;
    std::mutex moduleMutex_;
    ::_kiv::driver::KivdModuleState* receiverState_ = nullptr;
    ::_kiv::driver::KivdModuleState* writerState_ = nullptr;
    ::_kiv::driver::KivdModuleState* responderState_ = nullptr;
    ::_kiv::driver::KivdModuleState* digestCalculatorState_ = nullptr;
    ::_kiv::driver::KivdModuleState* finderState_ = nullptr;
    ::_kiv::driver::KivdModuleState* syncRequesterState_ = nullptr;
    ::_kiv::driver::KivdModuleState* syncDeleterState_ = nullptr;
    ::_kiv::driver::KivdModuleState* sourceSupplierState_ = nullptr;
    std::unique_ptr<KivdtrDestination> destination_;
    std::shared_ptr<KivdtrDestinationTree> tree_;
    KivdtrTemporaryLeftovers leftovers_;
    bool destinationExists_ = false;
    bool pauseTransferModules_ = false;
    bool pauseSyncModules_ = false;
    bool pauseSyncDeleter_ = false;
    std::string backupDirSuffix_;
    // The time stamp fell in the second of the last one: it is taken, waiting, when first needed.
    bool backupDirSuffixDeferred_ = false;
    std::string backupSuffix_ = DEFAULT_BACKUP_SUFFIX_;
    std::string backupSuffixFromOption_;
    // The backup directory the run will make, normalised; empty when there is none to make.
    std::string backupDirectoryOfRun_;
    // The backup directory spelled as the tree's paths when it lies inside the destination
    // (normal path, with a trailing separator); empty otherwise. Set before the modules start.
    std::string backupDirectoryInside_;
    // Entries under backupDirectoryInside_ the run completed, by normal path; with backupTurn_.
    std::set<std::string> entriesOfRun_;
    // By normal path, taken with backupTurn_.
    mutable std::recursive_mutex backupTurn_;
    std::set<std::string> backupsOfRun_;
    bool properCopyAndSync_ = false;
    std::mutex finalWritingMutex_;
    bool pausedOnFinalWriting_ = false;
    bool finalWritingDone_ = false;
    std::mutex countersMutex_;
    std::atomic<uint64_t> filesFinReceived_ {0};
    std::atomic<uint64_t> filesWriteFinished_ {0};
    std::atomic<uint64_t> filesCompleted_ {0};
    // Directories completed as entries or as directory-enter marks; regular files alone.
    std::atomic<uint64_t> directoriesCompleted_ {0};
    std::atomic<uint64_t> regularFilesCompleted_ {0};
    std::atomic<uint64_t> filesRejected_ {0};
    std::atomic<uint64_t> filesError_ {0};
    std::atomic<uint64_t> payloadBytes_ {0};
    std::atomic<uint64_t> deletionsMade_ {0};
    std::mutex openedDirectoriesMutex_;
    std::map<std::string, mode_t> openedDirectories_;
    // The entries named for an attribute not applied, by normal path: a directory's enter and
    // exit are named once. No more are kept than the output names.
    static constexpr size_t ATTRIBUTE_FAILURES_NAMED_ = 4096;
    std::mutex attributeFailuresMutex_;
    std::set<std::string> attributeFailuresNamed_;
    // By normal path, the directories closed to listing before the run changed their mode.
    std::set<std::string> closedToListing_;
    // -m: the directories entered and not yet left, with the count of other entries at their
    // enter; and those found pruned that existed, with their look from before the enter.
    struct PruningEnter {
        std::string path;
        uint64_t entriesBefore = 0;
        bool existed = false;
        struct stat look {};
    };
    std::mutex pruningMutex_;
    std::vector<PruningEnter> pruningEnters_;
    uint64_t pruningEntries_ = 0;
    std::map<std::string, struct stat> prunedExisting_;
    // The times that directory exits set, by path, the latest EXITED_DIRECTORIES_KEPT_ of them: a
    // file comes late by no more than the entries the sending side holds at once.
    static constexpr size_t EXITED_DIRECTORIES_KEPT_ = 65536;
    std::recursive_mutex directoryTimesTurn_;
    std::mutex exitedDirectoriesMutex_;
    std::map<std::string, std::array<struct timespec, 2>> exitedDirectories_;
    std::deque<std::string> exitedDirectoriesOrder_;
    mutable std::mutex clearedMutex_;
    mutable std::condition_variable clearingEnded_;
    std::set<std::string> cleared_;
    std::multiset<std::string> clearing_;
    std::set<std::string> trialDeleted_;
    KivdtrTemporaryLeftovers::Pattern temporaryNamePattern_;
    // The switches of the four kinds of entry (directory or not, link or not), worked out once
    // the settings are set up; empty before.
    std::unique_ptr<KivdtrAttributeSwitches[]> switchesByKind_;
};

}  // namespace _kiv::driver::transfer::responder
