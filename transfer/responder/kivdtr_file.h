#pragma once

#include <sys/stat.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "driver/kivd_utility.h"
#include "foundation/io/luzo_file_attributes.h"
#include "foundation/rt/reasons.h"
#include "transfer/kivdt_file.h"
#include "transfer/responder/kivdtr_directory.h"
#include "transfer/responder/kivdtr_file_writer.h"

namespace _kiv::util {
class KivuHashWrapper;
}

namespace _kiv::driver {
class KivdManager;
class KivdAccessRightsToken;
}  // namespace _kiv::driver

namespace _kiv::driver::transfer {
class KivdtFileReader;
}

namespace luzo::io {
class LuzoFile;
}

namespace _kiv::driver::transfer::responder {

class KivdtrDestination;
class KivdtrDestinationTree;
class KivdtrManager;

// A look at an entry's destination made ahead of the entry's own turn, on a helper thread: the
// tree's stamp of the path, taken before the look, tells whether it is still the entry's.
struct KivdtrDestinationLook {
    size_t key = 0;
    uint64_t stamp = 0;
    bool present = false;
    bool parentReached = false;
    struct stat status {};
};

// The receiving side's entry of one file request: the destination file itself plus what the
// receiving modules learn about it. Several module threads and the session's receiving thread see
// one entry; it is destroyed only when the last of them lets it go: the creator holds it once,
// each module that keeps the pointer beyond one call takes a hold (retain) and gives it back
// (release), and the release that drops the last hold deletes it.
//
// Every file call on the destination goes through the tree given at creation; the entry's own file
// object only carries the composed path.
class KivdtrFile : public ::_kiv::driver::transfer::KivdtFile {
public:
    static constexpr const char* CLAZZ = "_kiv::driver::transfer::responder::KivdtrFile";
    // The component the entry logs under.
    static constexpr const char* LOG_COMPONENT_ = "_kiv::driver::responder::KivdtrFile";

    static constexpr uint8_t STATE_WAITING_ = 0;
    static constexpr uint8_t STATE_PRE_CONFIRMING_ = 1;
    static constexpr uint8_t STATE_PRE_CONFIRMED_ = 2;
    static constexpr uint8_t STATE_CONFIRMING_ = 17;
    static constexpr uint8_t STATE_ACCEPTED_ = 18;
    static constexpr uint8_t STATE_WRITE_STARTED_ = 33;
    static constexpr uint8_t STATE_FIN_RECEIVED_ = 125;
    static constexpr uint8_t STATE_WRITE_FINISHED_ = 126;
    static constexpr uint8_t STATE_FINISHED_ = 127;
    static constexpr uint8_t STATE_REJECTED_ = 254;
    static constexpr uint8_t STATE_ERROR_ = 255;
    static constexpr uint16_t DIGEST_CAPACITY_ = 256;
    static constexpr size_t ITEM_CHANGES_LENGTH_ = 12;
    // The reasons of an existing file that could not be put aside, and of a parent or backup
    // directory that could not be made: failures, so the file counts as failed.
    static constexpr uint16_t REASON_NOT_PUT_ASIDE_ = ::_kiv::reason::RENAME_ERROR;
    static constexpr uint16_t REASON_DIRECTORY_NOT_MADE_ = ::_kiv::reason::CREATE_DIR_ERROR;
    // Made on the thread that receives the request and freed on another module's: the memory goes back to the
    // thread that made it, for its next entry.
    static void* operator new(size_t size);
    static void operator delete(void* block) noexcept;

    // The new entry carries one hold, its creator's. tree: shared with the manager, never null
    // (LuzoNullPointerException). A negative modify window raises LuzoIllegalArgumentException.
    static KivdtrFile* createInstance(const std::string& specifier, uint64_t fileSize, uint32_t sequence,
                                      const std::string& backupDirSuffix, const std::string& backupSuffix,
                                      const std::string& backupSuffixWithoutDefault, bool rsyncBackup,
                                      ::_kiv::driver::KivdAccessRightsToken* accessRightsToken, uint32_t sourceIndex,
                                      bool directoryEnter, bool directoryExit, bool justOverwrite,
                                      bool renameIfExists, bool moveIfExists, int32_t modifyWindow,
                                      std::shared_ptr<KivdtrDestinationTree> tree,
                                      const KivdtrTimeServices* time = nullptr);
    KivdtrFile(const std::string& specifier, uint64_t fileSize, uint32_t sequence, const std::string& backupDirSuffix,
               const std::string& backupSuffix, const std::string& backupSuffixWithoutDefault, bool rsyncBackup,
               ::_kiv::driver::KivdAccessRightsToken* accessRightsToken, uint32_t sourceIndex, bool directoryEnter,
               bool directoryExit, bool justOverwrite, bool renameIfExists, bool moveIfExists, int32_t modifyWindow,
               std::shared_ptr<KivdtrDestinationTree> tree, const KivdtrTimeServices* time);
    ~KivdtrFile() override;

    // Holds, under the entry's lock. release() gives back true when it deleted the entry.
    void retain();
    bool release();
    int32_t getNumberOfHolders();

    uint8_t updateState(uint8_t state, uint8_t* previous) override;
    uint8_t updateState(uint8_t state, uint16_t reason, uint8_t* previous) override;

    // Binds the entry to its composed destination path, once. A path outside the tree or a
    // refused name raises LuzoSecurityException; a partial directory setting that cannot be
    // resolved raises as the setting's rules say. A look made ahead of path is taken instead of a
    // look of the entry's own while it is current and found the entry. key: the tree's keyOf path,
    // for a path the caller has found inside the tree (it is not checked again).
    // A refused entry keeps its path only to be reported under it: it stays unloaded, and nothing
    // is ever done at that path.
    void holdRefusedPath(const std::string& path);
    void setPath(const std::string& path, const std::string& linkTargetName, bool noModeGiven, uint16_t mode,
                 bool noDeviceNumbersGiven, int32_t deviceMajorMinor, bool asDirectory, bool asLink, bool asDevice,
                 bool asSpecial, const std::string& partialDirectory, bool noApplicationIO,
                 const KivdtrDestinationLook* lookedAhead = nullptr, const size_t* key = nullptr);
    bool isLoaded() const { return !notLoaded_; }
    KivdtrDestinationTree& getTree() const { return *tree_; }

    void setModificationRequirements(bool copyIfChanged, int64_t sourceModificationTime);
    void setFileSize(uint64_t size);
    uint64_t getSourceSize() const { return sourceSize_; }
    int64_t getSourceModificationTime() const { return sourceModificationTime_; }
    // Copies the record; a null buffer raises LuzoNullPointerException.
    void setFileAttributesToWrite(uint8_t type, const void* buffer, uint64_t length);
    // Takes over a record already read, with its bytes, so that it is not read again where it is
    // written; an empty one is kept as none.
    void setFileAttributesToWrite(::luzo::io::LuzoFileAttributes&& record);
    bool hasFileAttributesToWrite() const { return attributesToWrite_ != nullptr || attributesToWriteRecord_; }
    uint8_t getFileAttributesToWriteType() const { return attributesToWriteType_; }
    // Null for an empty record, as for none.
    const uint8_t* getFileAttributesToWritePtr() const {
        if (attributesToWriteRecord_) {
            return attributesToWriteRecord_->getBufferPtr();
        }
        return attributesToWriteLength_ != 0 ? attributesToWrite_.get() : nullptr;
    }
    uint64_t getFileAttributesToWriteLength() const { return attributesToWriteLength_; }
    // The record as read from those bytes when the entry was given it read; null otherwise.
    const ::luzo::io::LuzoFileAttributes* getFileAttributesToWriteRead() const {
        return attributesToWriteRecord_ ? &*attributesToWriteRecord_ : nullptr;
    }
    // A digest over 256 bytes is not kept (the entry then has none, and it compares as different).
    void setDigest(const void* bytes, uint16_t length, uint8_t algorithm);
    void setDigestCalculated(const void* bytes, uint16_t length, uint8_t algorithm);
    // The destination data could not be read for its digest: it compares as different, so the
    // file is sent whole.
    void setDigestCalculatedUnreadable() {
        digestUnreadable_ = true;
        digestCalculatedLength_ = 0;
    }
    void requestDigestValidation() { digestValidationRequested_ = true; }
    void setResumeRequested(bool requested) { resumeRequested_ = requested; }
    // A position beyond the source size raises LuzoIllegalArgumentException and changes nothing.
    void setResume(uint64_t position, bool fixCurrentAmount);
    void setDeletingResultReason(uint16_t reason) { deletingResultReason_ = reason; }
    uint16_t takeDeletingResultReason();
    void skipIdentLink() { identLinkSkipped_ = true; }

    bool isToPerformAsDirectory() const { return asDirectory_; }
    bool isToPerformAsLink() const { return asLink_; }
    bool isToPerformAsDirectoryNonReferent() const { return asDirectory_ && !asLink_; }
    bool isToPerformAsDevice() const { return asDevice_; }
    bool isToPerformAsSpecial() const { return asSpecial_; }
    bool isToPerformAsRegularFile() const { return !asDirectory_ && !asLink_ && !asDevice_ && !asSpecial_; }
    bool hasSourceDeviceOrFileMode() const { return !noModeGiven_; }
    uint16_t getSourceDeviceOrFileMode() const { return mode_; }
    bool hasDeviceMajorMinorNumbers() const { return !noDeviceNumbersGiven_; }
    int32_t getDeviceMajorMinorNumbers() const { return deviceMajorMinor_; }
    const std::string& getLinkTargetNameRequested() const { return linkTargetName_; }
    // The link is there with exactly the requested target (case matters).
    bool isAlreadyCreatedAsIdentLink() const;
    bool isSkippedSinceIdentLink() const { return identLinkSkipped_; }
    // A device or special file of the requested kind (and device number) is there already.
    bool isAlreadyCreatedAsIdentSpecial() const;

    // Entry state on the destination, through the tree, never through a link.
    bool destinationExists() const;
    bool destinationIsFile() const;
    bool destinationIsDirectory() const;
    bool destinationIsSymlink() const;
    int64_t destinationLength() const;
    int64_t destinationModificationTime() const;
    // Re-reads the destination's attributes into the entry (cleared when nothing is there).
    void refreshDestinationAttributes();
    // The look is kept until a call of the tree changes the entry (or moves or removes a
    // directory), or forgetDestinationLook says something else did.
    bool isDestinationLookCurrent() const;
    void refreshDestinationAttributesIfChanged();
    void forgetDestinationLook();
    bool destinationParentReached() const { return destinationParentReached_; }
    // The entry itself as last looked at, looked at again first when no longer current; false
    // when nothing is there.
    bool currentDestinationStatus(struct stat& status);
    // Through a link at the name: its target's status, read once per look; false when dangling.
    bool destinationTargetStatus(struct stat& status);
    // Both of the above from one check of the look, held by the entry until its next look: false
    // when nothing is there; target is the entry's own status unless it is a link, and
    // targetReached false for a dangling one.
    bool destinationStatuses(const struct stat*& status, const struct stat*& target, bool& targetReached);
    // The entry itself from the same look, a link not followed; null when nothing is there.
    const struct stat* destinationOwnStatus();
    // How often the entry read its destination's status itself (a look taken from ahead not
    // counted): an entry left as it was needs one.
    uint32_t destinationReads() const { return destinationReads_; }

    // Comparisons, on the destination as last read.
    bool isToCopyIfChanged() const { return copyIfChanged_; }
    bool isModified() const;
    bool isDifferent() const;
    bool isDifferentStrictly() const;
    bool isNeedConfirmStrictDifference() const { return !isDifferent(); }
    bool isEqualDigests() const;
    bool isSyncExSourceModifiedNewer() const;
    bool isSyncExSourceModifiedIdent() const;
    bool isSyncExSourceModifiedOlder() const;
    bool isSyncExSourceSizeIdent() const;
    bool isSyncExSourceSizeDifferent() const { return !isSyncExSourceSizeIdent(); }
    bool isSyncExSourceDifferentByChecksum() const { return !isEqualDigests(); }
    bool isDifferentUptoResumePosition() const { return !isEqualDigests(); }
    int32_t getModifyWindow() const { return modifyWindow_; }
    // A modify window is in force and took the destination's time as the source's.
    bool isTimeTakenAsEqualByWindow() const {
        return modifyWindow_ != 0 && destinationPresent_ && _identicalTimes();
    }

    bool hasDigest() const { return digestLength_ != 0; }
    const unsigned char* getDigestPtr() const { return _digestBytes(digest_); }
    uint16_t getDigestLength() const { return digestLength_; }
    uint8_t getDigestAlgorithm() const { return digestAlgorithm_; }
    bool hasDigestCalculated() const { return digestCalculatedLength_ != 0 || digestUnreadable_; }
    const unsigned char* getDigestCalculatedPtr() const { return _digestBytes(digestCalculated_); }
    uint16_t getDigestCalculatedLength() const { return digestCalculatedLength_; }
    bool isDigestValidationRequested() const { return digestValidationRequested_; }
    bool hasDigestWriter() const { return digestWriterLength_ != 0; }
    const unsigned char* getDigestWriterPtr() const { return _digestBytes(digestWriter_); }
    uint16_t getDigestWriterLength() const { return digestWriterLength_; }

    bool isResumeRequested() const { return resumeRequested_; }
    bool hasResumePosition() const { return resumePosition_ != 0; }
    uint64_t getResumePosition() const { return resumePosition_; }
    uint64_t getActualAmountToReceive() const;
    uint64_t getAmountReceivedRemaining() const;
    // What of n still counts towards the amount to receive.
    uint64_t addAmountReceivedInFileSize(uint64_t n);
    void notifyWritten(uint64_t n) { written_ += n; }
    uint64_t getWritten() const { return written_; }

    bool hasPartialDirFile() const { return !partialDirFile_.empty(); }
    // LuzoIllegalStateException without one.
    const std::string& getPartialDirFile() const;

    // Records whether the file is new and, when something exists, its attributes before the operation.
    void onBeforePerformingOperation(bool newFile);
    // What stood under the name was judged (its attributes saved, or nothing there) before this
    // transfer put its own partial data there: that data's attributes are never kept.
    void markDestinationJudged() { destinationJudged_ = true; }
    // Before a device or special file of the same kind is removed to be made again: what it was,
    // so that it is itemized as changed rather than as new. Nothing else reads it.
    void rememberReplacedNode();
    bool isNewFile() const { return newFile_; }
    // Made once; the parent is made first (acquireMkdirs, then onMkdirs); without atomic-like
    // saving the existing file is put aside first. Failures raise KivdException.
    KivdtrFileWriter* getWriterPtr(KivdtrDirectoryModifier* modifier, const KivdtrFileWriterSettings& settings,
                                   ::_kiv::driver::KivdManager& manager, ::_kiv::util::KivuHashWrapper* hash,
                                   bool noApplicationIO, bool* linksDereferenced);
    KivdtrFileWriter* getWriter() const { return writer_.get(); }
    bool isAtomicLikeSavingInForce() const { return atomicLikeSaving_; }
    // An existing destination is renamed or moved aside before the file takes its name.
    bool putsExistingAside() const { return renameIfExists_ || moveIfExists_; }
    // For a directory the run may still prune as empty: where the entry that stood in its way
    // waits until the directory's exit; empty when none does.
    const std::string& getConflictAsidePath() const { return conflictAside_; }
    void setConflictAsidePath(std::string path) { conflictAside_ = std::move(path); }
    // Puts an existing destination aside by the policy fixed at creation; nothing with no
    // application I/O or when nothing is there.
    void onBeforeOverwrite(const KivdtrDestination* destination, ::_kiv::driver::KivdManager& manager);
    void finalizeWriter();
    // Closes the writer, puts an existing destination aside and the temporary file in place when
    // atomic-like saving is in force, keeps the writer's digest and deletes the writer.
    void closeWriter(const KivdtrDestination* destination, ::_kiv::driver::KivdManager& manager);
    void onPrePrivilegeSeparationReverting();
    // The temporary file's path while a writer has one, else the entry's own path.
    const std::string& getFileToModifyAttributes() const;
    // The temporary file being written takes its name, for a change made by name.
    void nameTemporaryFile();
    bool canDetectNewlyFileCreation() const { return true; }
    bool isToCreateNewFile() const { return !saved_; }

    ::_kiv::driver::transfer::KivdtFileReader* getReaderPtr(bool fileLock, unsigned int lockRetries,
                                                             unsigned int lockRetryInterval, long long bandwidth,
                                                             ::_kiv::util::KivuHashWrapper* hash);
    bool hasReader() const { return reader_ != nullptr; }
    void closeReader();

    // Applies the attributes to write to the file getFileToModifyAttributes names; changed tells
    // whether something was written. untouched, when given, tells that nothing at all was
    // written to the entry, so its look still holds. Failures raise KivdException (reason 0),
    // after every other attribute was tried; changed is set then too.
    void writeFileAttributes(const KivdtrAttributeSwitches& switches, bool& changed, bool* untouched = nullptr);
    void writeUnixOwners(uint32_t uid, uint32_t gid);
    // Under atomic-like saving: the saved mode (and executability relative to it for a new file)
    // goes to the file being written. LuzoIllegalStateException when nothing was saved.
    void keepModeOrOthersAsPossible(bool keepExecutability);

    void makeItemChanges(bool useChecksum, bool preserveModified, bool preservePermissionMode, bool preserveOwner,
                         bool preserveGroup, bool preserveAccessed, bool preserveCreated, bool inplace);
    void queryItemChanges(unsigned char* twelveBytes) const;

    // Where a compatibility-mode backup directory setting lies: a relative one under the
    // destination root when that is a directory, else under the root's parent (none:
    // LuzoIllegalArgumentException); without trailing separators.
    static std::string backupDirectoryPath(const KivdtrDestination& destination, const std::string& setting);
    // The text a failed backup's line adds: the backup's path and the cause.
    static std::string blockedBackup(const std::string& target, const std::string& cause);

    // The compatibility-mode backup: moves file (a path in the tree) to the backup directory under
    // its relative name and the suffix. A directory is removed instead, and a file already gone
    // counts as backed up. keepName: the file stays under its name too (a second link) until a
    // replacement takes the name. blocked, when given, is told on a failure the backup's path
    // and the cause (blockedBackup).
    static bool moveToBackupDirRsyncCompatible(KivdtrDestinationTree& tree, const std::string& path,
                                               const std::string& specifier, bool toBeRemoved,
                                               const KivdtrDestination* destination,
                                               ::_kiv::driver::KivdManager& manager,
                                               const std::string& backupDirectory, const std::string& suffix,
                                               bool keepName = false, std::string* blocked = nullptr);

    // Makes room at a backup's place (target in tree): a file, link or special file there is
    // left for the rename to replace, an empty directory is removed. A directory that still holds
    // entries stays: false, and the failure is said with the directory and its cause.
    static bool clearBackupPlace(KivdtrDestinationTree& tree, const std::string& target);

    // The time-stamped name an existing file is renamed to; the counter runs 0 to 999.
    static std::string makeRenameAsideName(const std::string& path, const struct tm& local, unsigned counter);

private:
    // What an earlier run left at a backup's place inside the destination, of any kind, moved one
    // level down in the backup directory first; entries of this run stay.
    static bool _moveEarlierBackupDown(KivdtrDestinationTree& tree, KivdtrManager& run, const std::string& at,
                                       const KivdtrDestination* destination, ::_kiv::driver::KivdManager& manager,
                                       const std::string& backupDirectory, const std::string& suffix,
                                       std::string* blocked);
    // The descriptor of the file being written when target is that file, else -1.
    int _writtenDescriptorOf(const std::string& target) const;
    // Applies a record to target through the tree's handles; target must outlive the saver.
    ::_kiv::driver::KivdUtility::AttributeSaver _saverOf(const std::string& target) const;
    // target's status before its attributes change: through the descriptor being written, else the
    // entry's own look (useLook, for its own path) or the tree's lstat. Throws when nothing is there.
    void _statusBeforeChange(const std::string& target, int descriptor, bool useLook, struct stat& status);
    // The status through a link at the name, once per look.
    void _readDestinationTarget();
    void _resolvePartialDirFile(const std::string& setting);
    bool _takeDestinationLook(const KivdtrDestinationLook& look);
    bool _takeEnteredLook();
    // The status just looked at becomes the entry's attributes.
    void _adoptDestinationLook();
    void _renameAside();
    void _putAside(KivdtrDestinationTree& tree, const std::string& from, const std::string& to);
    void _moveToBackupDirectory(const KivdtrDestination* destination, ::_kiv::driver::KivdManager& manager);
    // Notes for the line that names the file where its backup was to go and why it could not.
    void _noteBackupBlocked(const std::string& target, const std::string& cause) const;
    bool _identicalTimes() const;
    void _loadSavedRecord(::luzo::io::LuzoFileAttributes& record) const;
    const KivdtrTimeServices& _time() const;

    // A digest's bytes, taken only when a digest comes: most copies carry none, and a receiving
    // entry holding room for three inline was a third of its size while thousands wait at once.
    using DigestBytes = std::unique_ptr<unsigned char[]>;
    static const unsigned char* _digestBytes(const DigestBytes& bytes);
    static unsigned char* _digestRoom(DigestBytes& bytes);
    static struct stat& _statusRoom(std::unique_ptr<struct stat>& status);
    std::shared_ptr<KivdtrDestinationTree> tree_;
    const KivdtrTimeServices* time_ = nullptr;
    std::string backupDirSuffix_;
    std::string backupSuffix_;
    std::string backupSuffixWithoutDefault_;
    bool rsyncBackup_ = false;
    ::_kiv::driver::KivdAccessRightsToken* token_ = nullptr;
    bool justOverwrite_ = false;
    bool renameIfExists_ = false;
    bool moveIfExists_ = false;
    int32_t modifyWindow_ = 0;
    bool asDirectory_ = false;
    bool asLink_ = false;
    bool asDevice_ = false;
    bool asSpecial_ = false;
    std::string linkTargetName_;
    bool noModeGiven_ = true;
    uint16_t mode_ = 0;
    bool noDeviceNumbersGiven_ = true;
    int32_t deviceMajorMinor_ = 0;
    bool copyIfChanged_ = false;
    // Set by the session thread at the fin chunk while the writer may be reading it.
    std::atomic<uint64_t> sourceSize_ {0};
    int64_t sourceModificationTime_ = 0;
    bool notLoaded_ = true;
    bool destinationPresent_ = false;
    // The tree's stamp of the entry taken before the last look, and whether that look succeeded.
    size_t destinationKey_ = 0;
    uint64_t destinationStamp_ = 0;
    bool destinationLooked_ = false;
    bool destinationTargetKnown_ = false;
    bool destinationTargetPresent_ = false;
    uint32_t destinationReads_ = 0;
    // The target's status and the replaced node's below are kept by a link or a node made again
    // only: each is made when first needed, so that the thousands of entries waiting at once stay
    // small.
    using Status = std::unique_ptr<struct stat>;
    Status destinationTarget_;
    // The destination's parent directory was there when the destination was last looked at.
    bool destinationParentReached_ = false;
    struct stat destinationStatus_ {};
    std::string partialDirFile_;
    std::unique_ptr<KivdtrFileWriter> writer_;
    std::string temporaryPath_;
    std::string conflictAside_;
    std::unique_ptr<::luzo::io::LuzoFile> readerFile_;
    std::unique_ptr<::_kiv::driver::transfer::KivdtFileReader> reader_;
    bool noApplicationIOWriter_ = false;
    bool atomicLikeSaving_ = false;
    bool keepNameWhenPutAside_ = false;
    bool newFile_ = false;
    bool destinationJudged_ = false;
    // Saved for every existing file judged, a resync's unchanged ones too; its record is made
    // only where one is written back.
    bool saved_ = false;
    struct stat savedStatus_ {};
    Status replacedNodeStatus_;
    uint8_t attributesToWriteType_ = 0;
    // One block per record: every entry of a resync carries one, freed on another thread.
    std::unique_ptr<uint8_t[]> attributesToWrite_;
    uint64_t attributesToWriteLength_ = 0;
    // The record given already read, in place of the bytes above.
    std::optional<::luzo::io::LuzoFileAttributes> attributesToWriteRecord_;
    bool resumeRequested_ = false;
    uint64_t resumePosition_ = 0;
    bool fixCurrentAmountOnResume_ = false;
    bool identLinkSkipped_ = false;
    uint64_t written_ = 0;
    uint64_t receivedInFileSize_ = 0;
    DigestBytes digest_;
    uint16_t digestLength_ = 0;
    uint8_t digestAlgorithm_ = 0;
    bool digestOversized_ = false;
    bool digestUnreadable_ = false;
    DigestBytes digestCalculated_;
    uint16_t digestCalculatedLength_ = 0;
    uint8_t digestCalculatedAlgorithm_ = 0;
    bool digestValidationRequested_ = false;
    DigestBytes digestWriter_;
    uint16_t digestWriterLength_ = 0;
    unsigned char itemChanges_[ITEM_CHANGES_LENGTH_] = {};
    uint16_t deletingResultReason_ = 0;
    // Counted apart from the entry's lock: every hand-off between modules takes and drops one.
    std::atomic<int32_t> holders_ {1};
};

}  // namespace _kiv::driver::transfer::responder
