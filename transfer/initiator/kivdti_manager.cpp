#include "transfer/initiator/kivdti_manager.h"

#include <algorithm>
#include <limits>
#include <new>
#include <vector>

#include "driver/_session/kivd_session_driver.h"
#include "driver/kivd_runner.h"
#include "foundation/io/luzo_file.h"
#include "foundation/log/luzo_log.h"
#include "foundation/rt/reasons.h"
#include "protocol/session/records/kivd_exception.h"
#include "protocol/session/version/kivp_protocol_version_utility.h"
#include "runtime/kiv_alignment_aware_buffer.h"
#include "transfer/initiator/kivdti_file.h"
#include "transfer/initiator/kivdti_source.h"
#include "transfer/initiator/kivdti_sync_file.h"
#include "transfer/kivdt_data_chunk.h"
#include "transfer/kivdt_name_case.h"
#include "transfer/session/kivdt_session_driver.h"
#include "transfer/session/kivp_session_initiator.h"

namespace _kiv::driver::transfer::initiator {

namespace lr = ::luzo::_rt;
using ::_kiv::driver::KivdException;
using ::_kiv::driver::KivdModuleState;
using ::_kiv::driver::transfer::KivdtFile;
using ::_kiv::driver::transfer::KivdtOutputRecord;
using ::_kiv::driver::transfer::KivdtProperties;
using ::_kiv::proto::version::KivpProtocolVersionUtility;

namespace {

constexpr unsigned long long UNLIMITED_ = std::numeric_limits<unsigned long long>::max();
const std::string NO_TEXT_;

}  // namespace

KivdtiManager::KivdtiManager(::_kiv::transport::KivtClock clock)
    : defaultOutputListener_(clock), eventListener_(&defaultEventListener_), outputListener_(&defaultOutputListener_) {}

KivdtiManager::~KivdtiManager() { _destruct(); }

void KivdtiManager::_destruct() {
    recordFinder_.reset();
    eventListener_ = nullptr;
    outputListener_ = nullptr;
    generatorState_ = supplierState_ = finderState_ = requesterState_ = nullptr;
    digestCalculatorState_ = syncResponderState_ = nullptr;
    dataBufferCapacity_ = 0;
}

// ---- set-up

void KivdtiManager::bind(::_kiv::driver::transfer::session::KivpSessionInitiator_* adapter) {
    _bind(adapter);
    adapter_ = adapter;
}

void KivdtiManager::setEventListener(KivdtiEventListener* listener) {
    eventListener_ = listener != nullptr ? listener : &defaultEventListener_;
}

void KivdtiManager::setOutputListener(KivdiTransferOutputListener* listener) {
    outputListener_ = listener != nullptr ? listener : &defaultOutputListener_;
}

void KivdtiManager::_setState(KivdModuleState*& slot, ::_kiv::driver::transfer::KivdtModuleState* state,
                              int32_t line) {
    if (state == nullptr) {
        throw lr::LuzoNullPointerException(CLAZZ, line);
    }
    if (slot != nullptr) {
        throw lr::LuzoIllegalStateException(CLAZZ, line);
    }
    slot = state;
}

void KivdtiManager::setDataChunkGeneratorState(::_kiv::driver::transfer::KivdtModuleState* state) {
    _setState(generatorState_, state, __LINE__);
}
void KivdtiManager::setDataChunkSupplierState(::_kiv::driver::transfer::KivdtModuleState* state) {
    _setState(supplierState_, state, __LINE__);
}
void KivdtiManager::setFileFinderState(::_kiv::driver::transfer::KivdtModuleState* state) {
    _setState(finderState_, state, __LINE__);
}
void KivdtiManager::setFileRequesterState(::_kiv::driver::transfer::KivdtModuleState* state) {
    _setState(requesterState_, state, __LINE__);
}
void KivdtiManager::setFileDigestCalculatorState(::_kiv::driver::transfer::KivdtModuleState* state) {
    _setState(digestCalculatorState_, state, __LINE__);
}
void KivdtiManager::setFileSyncResponderState(::_kiv::driver::transfer::KivdtModuleState* state) {
    _setState(syncResponderState_, state, __LINE__);
}

void KivdtiManager::setup(::_kiv::driver::transfer::session::KivdtSessionDriver* sessionDriver,
                          ::_kiv::node::KivnProperties& nodeProperties,
                          ::_kiv::driver::KivdStringConverter* converter) {
    if (sessionDriver == nullptr) {
        throw lr::LuzoNullPointerException(CLAZZ, __LINE__);
    }
    _setStringConverter(converter);
    properties_.setup(sessionDriver, nodeProperties, converter);
    _setup(sessionDriver, properties_, ::_kiv::driver::KivdDocumentRoot::DOC_ACC_READ);
    _setupAfterBase(sessionDriver->isResuming(), sessionDriver->getResumingOutputParser());
}

void KivdtiManager::_setupAfterBase(bool resuming, ::_kiv::driver::transfer::KivdTransferOutputParser* parser) {
    _setupHashManager(properties_.getDigestMethod());
    _setupFileIOExtension(properties_);

    const uint64_t bufferSize = properties_.getBufferSize();
    dataBufferCapacity_ = bufferSize != 0 ? bufferSize : DEFAULT_DATA_BUFFER_CAPACITY_;
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "setup buffering_capacity_in_session %llu",
                  static_cast<unsigned long long>(dataBufferCapacity_));

    listingMap_.setMark("listing");
    workingMap_.setMark("working");
    listingMap_.setCapacity(UNLIMITED_);
    workingMap_.setCapacity(dataBufferCapacity_);
    uint64_t listingCount = ::_kiv::driver::transfer::KivdtFileMap::DEFAULT_COUNT_CAPACITY_;
    uint64_t workingCount = ::_kiv::driver::transfer::KivdtFileMap::DEFAULT_COUNT_CAPACITY_;
    if (properties_.getAheadListing()) {
        using Type = KivdtProperties::AHEAD_LIST_EXT_TYPE;
        const Type type = properties_.getAheadListingExtensionType();
        const uint64_t size = properties_.getAheadListingExtensionSize();
        if (type == Type::BANDWIDTH) {
            listingMap_.setCapacity(size >> 3);
        } else if (type == Type::BYTES) {
            listingMap_.setCapacity(size);
        }
        if (type == Type::COUNT && size < AHEAD_LISTING_COUNT_LIMIT_) {
            listingCount = size;
            workingCount = AHEAD_LISTING_COUNT_TOTAL_ - size;
        } else {
            listingCount = AHEAD_LISTING_COUNT_LIMIT_;
            workingCount = WORKING_COUNT_WITH_AHEAD_LISTING_;
        }
    }
    listingMap_.setCapacityInCount(static_cast<unsigned long>(std::min(listingCount, IN_MEMORY_LISTED_ENTRIES_)));
    workingMap_.setCapacityInCount(static_cast<unsigned long>(std::min(workingCount, IN_MEMORY_ENTRIES_)));

    syncFiles_.setCapacity(SYNC_FILE_CAPACITY_);

    if (resuming && parser != nullptr) {
        recordFinder_.reset(::_kiv::driver::transfer::KivdtOutputRecordFinder::createInstance(parser));
        properties_.resetSourceIterator();
        if (properties_.hasNextSource()) {
            recordFinder_->setIgnoreCase(::_kiv::driver::transfer::kivdtVolumeIgnoresCase(properties_.nextSource()));
        }
        properties_.resetSourceIterator();
    }

    const bool compatible = properties_.isSyncExRsyncCompatible();
    defaultOutputListener_.setup(static_cast<uint32_t>(properties_.getNumberOfSources()),
                                 properties_.getOutputLogHandler(),
                                 properties_.getCallbackScriptParameterOutputLogHandler(),
                                 properties_.getCallbackScriptOutputOutputLogHandler(), getTransportEndPointForeign(),
                                 getLoginUsername(), !compatible, properties_.getSyncExRsyncCompatibleLogOutFormat(),
                                 properties_.getProgressSpeedAllowShortTime());
    outputListener_->onParametersDetermined(properties_);

    properCopyAndSync_ = KivpProtocolVersionUtility::isSupported(
                             KivpProtocolVersionUtility::FEATURE_PROPER_CP_SYNC_SUPPORT_, getProtocolVersion()) &&
                         properties_.isUseProperCopyAndSync();
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "setup proper_cp_and_sync %d", properCopyAndSync_ ? 1 : 0);

    // Paused modules wait for the other modules' end reported through module control; without it,
    // or with delete-after while the supplier never runs, nothing would resume them.
    if (compatible && properties_.isSyncEx() && (properties_.isSyncExDeleteBefore() || properties_.isSyncExDeleteAfter())) {
        const bool resumable = _supportsOperationModuleControl() &&
                               !(properties_.isSyncExDeleteAfter() && properties_.isSkipSupplier());
        if (resumable) {
            pauseTransferModules_ = properties_.isSyncExDeleteBefore();
            pauseSyncModules_ = properties_.isSyncExDeleteAfter();
        } else {
            _LUZOLogInfo(CLAZZ, 0, __LINE__, "The deletion on the destination runs alongside the transfer.");
        }
    }

    if (adapter_ == nullptr) {
        throw lr::LuzoIllegalStateException(CLAZZ, __LINE__);
    }
    bool bonding = false;
    bool encryption = false;
    bool compression = false;
    _queryLimits(bonding, encryption, compression);
    adapter_->setupMaxBufferSizeLimit(bonding, encryption, compression, properties_.getFileIOExtensionAsyncLinux());
}

void KivdtiManager::_queryLimits(bool& bonding, bool& encryption, bool& compression) {
    int connections = 1;
    unsigned int value = 0;
    _queryMaxBufferSizeLimitParameters(bonding, connections, encryption, compression, value);
}

void KivdtiManager::setupMaxBufferSizeLimit(::_kiv::driver::transfer::KivdtFileReader* reader) {
    _setupMaxBufferSizeLimit(reader, digestCalculatorState_ != nullptr);
}

void KivdtiManager::setupMaxBufferSizeLimit(::_kiv::driver::transfer::KivdtDataChunkQueue* queue) {
    if (queue == nullptr) {
        return;
    }
    bool bonding = false;
    bool encryption = false;
    bool compression = false;
    _queryLimits(bonding, encryption, compression);
    queue->setupMaxBufferSizeLimit(bonding, encryption, compression, true, properties_.getFileIOExtensionAsyncLinux());
}

bool KivdtiManager::requestConfirmUI(const std::string& path, const std::string& sourcePath, long long sourceSize,
                                     const struct tm* sourceTime, const std::string& destinationPath,
                                     long long destinationSize, const struct tm* destinationTime) {
    return _requestConfirmUI(true, path, sourcePath, sourceSize, sourceTime, destinationPath, destinationSize,
                             destinationTime);
}

bool KivdtiManager::requestConfirmFF(bool sourceExists, bool sourceIsFile, bool sourceIsDirectory, bool sourceIsLink,
                                     unsigned int sourceIndex, const std::string& sourcePath, long long sourceSize,
                                     const struct tm* sourceTime, bool destinationExists, bool destinationIsFile,
                                     bool destinationIsDirectory, bool destinationIsLink,
                                     const std::string& destinationPath, long long destinationSize,
                                     const struct tm* destinationTime) {
    return _requestConfirmFF(true, sourceExists, sourceIsFile, sourceIsDirectory, sourceIsLink, sourceIndex,
                             sourcePath, sourceSize, sourceTime, destinationExists, destinationIsFile,
                             destinationIsDirectory, destinationIsLink, destinationPath, destinationSize,
                             destinationTime);
}

::_kiv::driver::transfer::session::KivpSessionInitiator_* KivdtiManager::_checkAdapter(int32_t line) const {
    if (adapter_ == nullptr) {
        throw lr::LuzoIllegalStateException(CLAZZ, line);
    }
    return adapter_;
}

// ---- counters and records

void KivdtiManager::updateNumberOfPayloadBytes(unsigned int n) {
    // Counted for every chunk; the counter is atomic.
    payloadBytes_.fetch_add(n, std::memory_order_relaxed);
}

void KivdtiManager::_updatePayloadBytesOnNoContentTramsmission(long long n) {
    if (n < 0) {
        return;
    }
    std::lock_guard<std::mutex> lock(countersMutex_);
    payloadBytes_ += static_cast<uint64_t>(n);
}

KivdtOutputRecord* KivdtiManager::findOutputRecord(const std::string& path, unsigned int sourceIndex) {
    return recordFinder_ != nullptr ? recordFinder_->find(path, sourceIndex) : nullptr;
}

// ---- derived settings

bool KivdtiManager::claimDestinationName(const std::string& name, uint32_t sourceIndex, bool directory) {
    std::lock_guard<std::mutex> lock(claimsMutex_);
    const auto [claim, first] = claims_.emplace(name, Claim {sourceIndex, directory});
    return first || claim->second.sourceIndex == sourceIndex || (directory && claim->second.directory);
}

bool KivdtiManager::getIntegrityCheckOnResume() const {
    return properties_.isResuming() && properties_.getIntegrityCheckOnResume();
}

bool KivdtiManager::isVerifyPayload() const {
    return properties_.isSyncEx() ? properties_.isSyncExUseChecksum() : properties_.isVerifyPayload();
}

namespace {
using Copy = KivdtProperties::COPY_MODE_TYPE;
using Overwrite = KivdtProperties::OVERWRITE_MODE_TYPE;
using FailAction = KivdtProperties::FAIL_ACTION_TYPE;
}  // namespace

bool KivdtiManager::isAllForCopy() const { return isSyncEx() || properties_.getCopyMode() == Copy::ALLCOPY; }
bool KivdtiManager::isUpdateForCopy() const { return !isSyncEx() && properties_.getCopyMode() == Copy::UPDATE; }
bool KivdtiManager::isDiffForCopy() const { return !isSyncEx() && properties_.getCopyMode() == Copy::DIFF; }
bool KivdtiManager::isDiffStrictForCopy() const {
    return !isSyncEx() && properties_.getCopyMode() == Copy::DIFF_STRICT;
}
bool KivdtiManager::isSyncForCopy() const {
    return !isSyncEx() && (properties_.getCopyMode() == Copy::SYNC || properties_.getOverwriteMode() == Overwrite::SYNC);
}
bool KivdtiManager::isConfirmOverwriteIfDestExists() const {
    return !isSyncEx() && properties_.getOverwriteMode() == Overwrite::CONFIRM;
}
bool KivdtiManager::isJustOverwriteIfDestExists() const {
    return isSyncEx() || properties_.getOverwriteMode() == Overwrite::FORCE;
}
bool KivdtiManager::isRenameIfDestExists() const {
    return !isSyncEx() && properties_.getOverwriteMode() == Overwrite::RENAME;
}
bool KivdtiManager::isMoveIfDestExists() const {
    return !isSyncEx() && properties_.getOverwriteMode() == Overwrite::MOVE;
}
bool KivdtiManager::isHaltInFailure() const {
    const FailAction mode = properties_.getFailActionMode();
    return !isSyncEx() && (mode == FailAction::HALT || mode == FailAction::HALT_EX);
}
bool KivdtiManager::isSkipInFailure() const {
    return isSyncEx() || properties_.getFailActionMode() == FailAction::SKIP;
}
bool KivdtiManager::isHaltExInFailure() const {
    return !isSyncEx() && properties_.getFailActionMode() == FailAction::HALT_EX;
}

bool KivdtiManager::isPreserveFileAttributesAll() const {
    const KivdtiProperties& p = properties_;
    return p.isPreservePermission() &&
           !(p.isPreservePermissionMode() || p.isPreservePermissionOwnerGroup() || p.isPreservePermissionTimestamps() ||
             p.isPreservePermissionWin32Attributes() || p.isPreserveExecutability() || p.isPreserveOwner() ||
             p.isPreserveGroup() || p.isPreserveModified() || p.isPreserveAccessed() || p.isPreserveCreated());
}

uint32_t KivdtiManager::getFileIOExtensionRemoteAlignment() const {
    if (properties_.isNoApplicationIO() && !properties_.getNoApplicationIOKeepMemalign() &&
        !properties_.getNoApplicationIOKeepWrite()) {
        return 0;
    }
    return properties_.getFileIOExtensionRemoteAlignment();
}

void KivdtiManager::onSourceAdded(KivdtiSource* source) {
    if (source == nullptr) {
        throw lr::LuzoNullPointerException(CLAZZ, __LINE__, "The given input source is null.");
    }
    outputListener_->onSourceDetermined(source->getIndex(), "", 0, source->getPath());
}

int KivdtiManager::getExpectedRemoteFileIOMallocType(long long size) const {
    if (properties_.isNoApplicationIO() && !properties_.getNoApplicationIOKeepMemalign() &&
        !properties_.getNoApplicationIOKeepWrite()) {
        return 0;
    }
    if (!properties_.getFileIOExtensionDirect() || !properties_.getFileIOExtensionWorksOnRemote()) {
        return 0;
    }
    if (properties_.getFileIOExtensionWorksInDynamic() && size < properties_.getFileIOExtensionAlignmentIOThreshold()) {
        return 0;
    }
    const int configured = properties_.getFileIOExtensionAlignedMalloc();
    return ::_kiv::_rt::KivAlignmentAwareBuffer::isAlignedMemoryAllocation(configured) ? configured : 2;
}

bool KivdtiManager::isConfirmFFEnabled() const { return properties_.isUseFileFilterHandler() && _isConfirmFFEnabled(); }

bool KivdtiManager::useFileAttrsCounterSite(bool interactiveCase) const {
    if (!KivpProtocolVersionUtility::isSupported(KivpProtocolVersionUtility::FEATURE_PROTO_FILE_STAT_SUPPORT_,
                                                 getProtocolVersion())) {
        return false;
    }
    if (properties_.isUseFileFilterHandler() || properties_.isSyncExRsyncCompatible()) {
        return true;
    }
    if (interactiveCase == isAvailableForInteraction() && !isSyncEx()) {
        return properties_.getOverwriteMode() == Overwrite::CONFIRM;
    }
    return false;
}

bool KivdtiManager::isNoDirectoryCreationBySourceDirectoryName() const {
    if (!properCopyAndSync_) {
        throw lr::LuzoIllegalStateException(CLAZZ, __LINE__);
    }
    return properties_.isNoDirectoryCreationBySourceDirectoryName();
}

bool KivdtiManager::isSyncExRsyncCompatibleResumeImplied() const {
    if (!properties_.isSyncExRsyncCompatible() || properties_.isSyncExWholeFile()) {
        return false;
    }
    // As the receiving side judges it: kept partial data is a basis with or without a partial directory.
    return properties_.isSyncExInplace() || properties_.getAtomicLikeSavingKeepOnAbort() ||
           properties_.getAtomicLikeSavingKeepOnPartialDirectory();
}

bool KivdtiManager::isAvailableForInteraction() const {
    return _checkSessDriver()->isAvailableForInteraction();
}

// ---- maps

KivdtiFile* KivdtiManager::_checked(KivdtiFile* file, int32_t line) {
    if (file == nullptr) {
        throw lr::LuzoNullPointerException(CLAZZ, line, NULL_FILE_);
    }
    return file;
}

bool KivdtiManager::putFile(KivdtiFile* file) {
    _checked(file, __LINE__);
    KivdtFile* previous = nullptr;
    KivdtiWorkingFileMap& map = properties_.getAheadListing() ? listingMap_ : workingMap_;
    return map.put(file->getSequence(), file, &previous);
}

KivdtiFile* KivdtiManager::queryFile(unsigned int sequence, bool missingAllowed) {
    KivdtFile* found = nullptr;
    if (properties_.getAheadListing()) {
        found = listingMap_.get(sequence);
    }
    if (found == nullptr) {
        found = workingMap_.get(sequence);
    }
    return _foundOrMissing(found, sequence, missingAllowed);
}

KivdtiFile* KivdtiManager::holdFile(unsigned int sequence, bool missingAllowed) {
    const auto hold = [](KivdtFile* file) { static_cast<KivdtiFile*>(file)->retain(); };
    KivdtFile* found = nullptr;
    if (properties_.getAheadListing()) {
        found = listingMap_.getHeld(sequence, hold);
    }
    if (found == nullptr) {
        found = workingMap_.getHeld(sequence, hold);
    }
    return _foundOrMissing(found, sequence, missingAllowed);
}

KivdtiFile* KivdtiManager::_foundOrMissing(KivdtFile* found, unsigned int sequence, bool missingAllowed) {
    if (found != nullptr) {
        return static_cast<KivdtiFile*>(found);
    }
    if (missingAllowed) {
        return nullptr;
    }
    {
        std::lock_guard<std::mutex> lock(toleratedMutex_);
        if (toleratedSequences_.count(sequence) != 0) {
            return nullptr;
        }
    }
    _LUZOLogErr(CLAZZ, 0, __LINE__, "Expected file was not found (%u).", sequence);
    throw KivdException(CLAZZ, __LINE__, 0);
}

bool KivdtiManager::moveListingToWorking(unsigned int sequence) {
    if (!properties_.getAheadListing()) {
        throw lr::LuzoIllegalStateException(CLAZZ, __LINE__);
    }
    KivdtFile* listed = listingMap_.get(sequence);
    if (listed == nullptr) {
        throw lr::LuzoIllegalStateException(CLAZZ, __LINE__);
    }
    KivdtFile* previous = nullptr;
    if (!workingMap_.put(sequence, listed, &previous)) {
        return false;
    }
    if (listingMap_.remove(sequence) == nullptr) {
        throw lr::LuzoIllegalStateException(CLAZZ, __LINE__);
    }
    return true;
}

void KivdtiManager::_removeFromMaps(unsigned int sequence, bool neverAccepted) {
    // Only the generator moves a listed entry on, once it was accepted: one that never was is
    // found where it was put.
    if (properties_.getAheadListing() && listingMap_.remove(sequence) != nullptr && neverAccepted) {
        return;
    }
    workingMap_.remove(sequence);
}

bool KivdtiManager::holdsFiles() { return workingMap_.size() != 0 || listingMap_.size() != 0; }

KivdtiFile* KivdtiManager::removeFile(unsigned int sequence) {
    if (properties_.getAheadListing()) {
        listingMap_.remove(sequence);
    }
    return static_cast<KivdtiFile*>(workingMap_.remove(sequence));
}

void KivdtiManager::removeFileAmountListing(unsigned long long n) {
    if (properties_.getFixCurrentAmountOnResume()) {
        listingMap_.removeAmount(n);
    }
}

void KivdtiManager::removeFileAmountWorking(unsigned long long n) { workingMap_.removeAmount(n); }

void KivdtiManager::setSequenceErrorNotifiedOnAccepted(unsigned int sequence) {
    std::lock_guard<std::mutex> lock(toleratedMutex_);
    toleratedSequences_.insert(sequence);
}

// ---- sync files

KivdtiSyncFile* KivdtiManager::_checked(KivdtiSyncFile* file, int32_t line) {
    if (file == nullptr) {
        throw lr::LuzoNullPointerException(CLAZZ, line, NULL_FILE_);
    }
    return file;
}

KivdtiSyncFile* KivdtiManager::ensureSyncFile(const std::string& path, unsigned int sequence) {
    if (auto* present = static_cast<KivdtiSyncFile*>(syncFiles_.get(sequence))) {
        return present;
    }
    std::unique_ptr<KivdtiSyncFile> created(KivdtiSyncFile::createInstance(sequence, path));
    ::_kiv::driver::KivdOperationFile* previous = nullptr;
    if (!syncFiles_.put(sequence, created.get(), &previous)) {
        return nullptr;
    }
    return created.release();
}

KivdtiSyncFile* KivdtiManager::querySyncFile(unsigned int sequence) {
    auto* file = static_cast<KivdtiSyncFile*>(syncFiles_.get(sequence));
    if (file == nullptr) {
        _LUZOLogDebug(CLAZZ, 0, __LINE__, "query_sync_file expected not_found (seq=%u).", sequence);
    }
    return file;
}

KivdtiSyncFile* KivdtiManager::removeSyncFile(unsigned int sequence) {
    return static_cast<KivdtiSyncFile*>(syncFiles_.remove(sequence));
}

void KivdtiManager::_settle(KivdtiSyncFile* file) {
    syncFiles_.remove(file->getSequence());
    delete file;
}

namespace {

KivdtiSyncFileEvent syncEventOf(const KivdtiSyncFile& file, uint16_t reason) {
    KivdtiSyncFileEvent event;
    event.setValues(file.getSequence(), file.getSpecifier(), reason);
    return event;
}

}  // namespace

void KivdtiManager::notifySyncFileWaiting(KivdtiSyncFile* file) {
    _checked(file, __LINE__);
    KivdtiSyncFileEvent event = syncEventOf(*file, 0);
    file->updateState(KivdtiFile::STATE_WAITING_, nullptr);
    eventListener_->syncFileOnWaiting(event);
}

void KivdtiManager::notifySyncFileConfirming(KivdtiSyncFile* file) {
    _checked(file, __LINE__);
    KivdtiSyncFileEvent event = syncEventOf(*file, file->getAbortReason());
    file->updateState(KivdtiFile::STATE_PRE_CONFIRMING_, nullptr);
    eventListener_->syncFileOnConfirming(event);
}

void KivdtiManager::notifySyncFileAccepted(KivdtiSyncFile* file) {
    _checked(file, __LINE__);
    KivdtiSyncFileEvent event = syncEventOf(*file, 0);
    file->updateState(KivdtiFile::STATE_ACCEPTED_, nullptr);
    eventListener_->syncFileOnConfirmed(event);
}

void KivdtiManager::notifySyncFileSyncing(KivdtiSyncFile* file) {
    _checked(file, __LINE__);
    KivdtiSyncFileEvent event = syncEventOf(*file, 0);
    file->updateState(KivdtiFile::STATE_READING_, nullptr);
    eventListener_->syncFileOnSyncing(event);
}

namespace {

struct SyncNames {
    std::string path;
    std::string normalized;
    bool fixed = false;
    uint32_t index = 0;
};

SyncNames syncNamesOf(const KivdtiSyncFile& file) {
    SyncNames names;
    if (file.isSubstantial()) {
        names.path = file.getPath();
        names.normalized = ::luzo::io::LuzoFile::normalizeTrailingDirectorySeparator(file.getNormalizedPath(), false,
                                                                                    false);
    }
    names.fixed = file.hasFixedSourceIndex();
    names.index = names.fixed ? file.getFixedSourceIndex() : 0;
    return names;
}

}  // namespace

void KivdtiManager::notifySyncFileCompleted(KivdtiSyncFile* file, unsigned short reason) {
    _checked(file, __LINE__);
    KivdtiSyncFileEvent event = syncEventOf(*file, reason);
    file->updateState(KivdtiFile::STATE_COMPLETED_, reason, nullptr);
    const SyncNames names = syncNamesOf(*file);
    outputListener_->onSyncFileCompleted(file->getSequence(), "OK", reason, names.path, names.normalized,
                                         file->getSpecifier(), names.fixed, names.index);
    eventListener_->syncFileOnCompleted(event);
    _settle(file);
}

void KivdtiManager::notifySyncFileRejected(KivdtiSyncFile* file, unsigned short reason) {
    _checked(file, __LINE__);
    KivdtiSyncFileEvent event = syncEventOf(*file, reason);
    file->updateState(KivdtiFile::STATE_REJECTED_, reason, nullptr);
    const SyncNames names = syncNamesOf(*file);
    outputListener_->onSyncFileRejected(file->getSequence(), reason::isFailure(reason) ? "NG" : "OK", reason, names.path,
                                        names.normalized, file->getSpecifier(), names.fixed, names.index);
    eventListener_->syncFileOnRejected(event);
    _settle(file);
}

void KivdtiManager::notifySyncFileError(KivdtiSyncFile* file, unsigned short reason) {
    _checked(file, __LINE__);
    KivdtiSyncFileEvent event = syncEventOf(*file, reason);
    file->updateState(KivdtiFile::STATE_ERROR_, reason, nullptr);
    const SyncNames names = syncNamesOf(*file);
    outputListener_->onSyncFileError(file->getSequence(), "NG", reason, names.path, names.normalized,
                                     file->getSpecifier(), names.fixed, names.index);
    eventListener_->syncFileOnError(event);
    _settle(file);
}

// ---- per-file notifications

std::string KivdtiManager::_normalizedPath(const KivdtiFile& file) {
    return ::luzo::io::LuzoFile::normalizeTrailingDirectorySeparator(file.getNormalizedPath(), false, false);
}

std::string KivdtiManager::_outputNormalizedPath(const KivdtiFile& file) const {
    return outputListener_->readsNormalizedPaths() ? _normalizedPath(file) : std::string();
}

const std::string& KivdtiManager::_linkTarget(const KivdtiFile& file) {
    return file.isToPerformAsLink() && file.isListedSymlink() ? file.getLinkTargetName() : NO_TEXT_;
}

bool KivdtiManager::_isMarker(const KivdtiFile& file) { return file.isDirectoryEnter() || file.isDirectoryExit(); }

bool KivdtiManager::_isRegular(const KivdtiFile& file) { return !_isMarker(file) && file.isToPerformAsRegularFile(); }

void KivdtiManager::_fill(KivdtiFileEvent& event, KivdtiFile& file, uint16_t reason, int64_t size, int64_t amount,
                          int64_t resumePosition) {
    // Every event is sent while the manager holds the entry.
    event.setValues(file.getSourceIndex(), file.getSequence(), file.isDirectoryEnter(), file.isDirectoryExit(),
                    file.isToPerformAsLink(), file.isToPerformAsDirectory(), file.isToPerformAsDevice(),
                    file.isToPerformAsSpecial(), &KivdtiManager::_eventPaths, &file, reason, size, amount,
                    resumePosition);
}

void KivdtiManager::_eventPaths(const void* entry, std::string& path, std::string& sourcePath,
                                std::string& destinationPath) {
    const KivdtiFile& file = *static_cast<const KivdtiFile*>(entry);
    path = _normalizedPath(file);
    sourcePath = file.getPath();
    destinationPath = file.getSpecifier();
}

namespace {

struct Attributes {
    uint16_t mode = 0;
    uint32_t uid = 0;
    uint32_t gid = 0;
    int64_t modified = 0;
};

Attributes attributesOf(const KivdtiFile& file) {
    Attributes attributes;
    if (file.hasFileAttributes()) {
        attributes.mode = file.getMode();
        attributes.uid = file.getUID();
        attributes.gid = file.getGID();
        struct timespec time {0, 0};
        attributes.modified = file.getMTime(&time);
    }
    return attributes;
}

int64_t signedSize(unsigned long long value) {
    return value > static_cast<unsigned long long>(std::numeric_limits<int64_t>::max())
               ? std::numeric_limits<int64_t>::max()
               : static_cast<int64_t>(value);
}

}  // namespace

void KivdtiManager::notifyFileWaiting(KivdtiFile* file) {
    _checked(file, __LINE__);
    KivdtiFileEvent event;
    _fill(event, *file, 0, 0, 0, 0);
    file->updateState(KivdtiFile::STATE_WAITING_, nullptr);
    eventListener_->fileOnWaiting(event);
}

void KivdtiManager::notifyFileDeleting(KivdtiFile* file, unsigned short reason) {
    _checked(file, __LINE__);
    outputListener_->onFileDeleting(file->getSourceIndex(), file->getSequence(), file->getPath(),
                                    _outputNormalizedPath(*file), file->getSpecifier(), reason);
}

void KivdtiManager::notifyFilePreConfirming(KivdtiFile* file) {
    _checked(file, __LINE__);
    KivdtiFileEvent event;
    _fill(event, *file, 0, 0, 0, 0);
    file->updateState(KivdtiFile::STATE_PRE_CONFIRMING_, nullptr);
    eventListener_->fileOnPreConfirming(event);
}

void KivdtiManager::notifyFilePreConfirmed(KivdtiFile* file) {
    _checked(file, __LINE__);
    KivdtiFileEvent event;
    _fill(event, *file, 0, 0, 0, 0);
    file->updateState(KivdtiFile::STATE_PRE_CONFIRMED_, nullptr);
    eventListener_->fileOnPreConfirmed(event);
}

void KivdtiManager::notifyFileConfirming(KivdtiFile* file) {
    _checked(file, __LINE__);
    KivdtiFileEvent event;
    _fill(event, *file, 0, 0, 0, 0);
    file->updateState(KivdtiFile::STATE_CONFIRMING_, nullptr);
    eventListener_->fileOnConfirming(event);
}

void KivdtiManager::notifyFileAccepted(KivdtiFile* file) {
    _checked(file, __LINE__);
    const int64_t size = signedSize(file->getFileSize());
    const int64_t resume = signedSize(file->getResumePosition());
    KivdtiFileEvent event;
    _fill(event, *file, 0, size, 0, resume);
    file->updateState(KivdtiFile::STATE_ACCEPTED_, nullptr);
    outputListener_->onFileAccepted(file->getSourceIndex(), file->getSequence(), file->getPath(),
                                    _outputNormalizedPath(*file), file->getSpecifier(), file->isDirectoryEnter(),
                                    file->isDirectoryExit(),
                                    file->isToPerformAsDirectory(), file->isToPerformAsLink(),
                                    file->isToPerformAsDevice(), file->isToPerformAsSpecial(), size, resume);
    eventListener_->fileOnAccepted(event);
}

void KivdtiManager::notifyFileReadStarted(KivdtiFile* file) {
    _checked(file, __LINE__);
    KivdtiFileEvent event;
    _fill(event, *file, 0, signedSize(file->getFileSize()), 0, signedSize(file->getResumePosition()));
    file->updateState(KivdtiFile::STATE_READING_, nullptr);
    eventListener_->fileOnTransfer(event);
}

void KivdtiManager::notifyFileRead(KivdtiFile* file, unsigned long long n) {
    _checked(file, __LINE__);
    KivdtiFileEvent event;
    _fill(event, *file, 0, 0, signedSize(n), 0);
    eventListener_->fileOnRead(event);
}

void KivdtiManager::notifyFileReadFinished(KivdtiFile* file) {
    _checked(file, __LINE__);
    KivdtiFileEvent event;
    _fill(event, *file, 0, 0, 0, 0);
    file->updateState(KivdtiFile::STATE_READ_FINISHED_, nullptr);
    outputListener_->onFileReadFinished(file->getSourceIndex(), file->getSequence(), file->getPath(),
                                        _outputNormalizedPath(*file), file->getSpecifier(), file->isDirectoryEnter(),
                                        file->isDirectoryExit());
    eventListener_->fileOnReadFinished(event);
}

void KivdtiManager::notifyFileSupplyFinished(KivdtiFile* file) {
    _checked(file, __LINE__);
    KivdtiFileEvent event;
    _fill(event, *file, 0, 0, 0, 0);
    uint8_t previous = 0;
    const uint8_t now = file->updateState(KivdtiFile::STATE_SUPPLY_FINISHED_, &previous);
    eventListener_->fileOnSupplyFinished(event);
    // Under the entry's lock exactly one of the two finishing notifications sees the change.
    if (now == KivdtiFile::STATE_COMPLETED_ && previous != KivdtiFile::STATE_COMPLETED_) {
        notifyFileCompleted(file, 0, nullptr);
    }
}

void KivdtiManager::notifyFileWStartReceived(KivdtiFile* file) {
    _checked(file, __LINE__);
    const int64_t size = signedSize(file->getFileSize());
    KivdtiFileEvent event;
    _fill(event, *file, 0, size, 0, 0);
    if (_isRegular(*file)) {
        const Attributes attributes = attributesOf(*file);
        outputListener_->onFileWriteStarted(file->getSourceIndex(), file->getSequence(), file->getPath(),
                                            _outputNormalizedPath(*file), file->getSpecifier(), size,
                                            signedSize(file->getResumePosition()), attributes.mode, attributes.uid,
                                            attributes.gid, attributes.modified);
    }
    eventListener_->fileOnWStartReceived(event);
}

void KivdtiManager::notifyFileWrittenReceived(KivdtiFile* file, unsigned long long n) {
    _checked(file, __LINE__);
    const int64_t written = signedSize(n);
    KivdtiFileEvent event;
    _fill(event, *file, 0, 0, written, 0);
    if (_isRegular(*file)) {
        file->addWrittenPosition(written);
        outputListener_->onFileWritePerformed(file->getSourceIndex(), file->getSequence(), file->getPath(),
                                              _outputNormalizedPath(*file), file->getSpecifier(),
                                              signedSize(file->getFileSize()), signedSize(file->getResumePosition()),
                                              written, file->getWrittenPosition());
    }
    eventListener_->fileOnWrittenReceived(event);
}

void KivdtiManager::notifyFileWFinReceived(KivdtiFile* file, unsigned short reason) {
    _checked(file, __LINE__);
    KivdtiFileEvent event;
    _fill(event, *file, reason, 0, 0, 0);
    if (_isRegular(*file)) {
        outputListener_->onFileWriteFinished(file->getSourceIndex(), file->getSequence(), file->getPath(),
                                             _outputNormalizedPath(*file), file->getSpecifier(),
                                             signedSize(file->getFileSize()), signedSize(file->getResumePosition()),
                                             file->getWrittenPosition());
    }
    uint8_t previous = 0;
    const uint8_t now = file->updateState(KivdtiFile::STATE_WFIN_RECEIVED_, &previous);
    eventListener_->fileOnWFinReceived(event);
    if (now == KivdtiFile::STATE_COMPLETED_ && previous != KivdtiFile::STATE_COMPLETED_) {
        notifyFileCompleted(file, reason, nullptr);
    }
}

void KivdtiManager::notifyFileCompleted(KivdtiFile* file, unsigned short reason, KivdtOutputRecord* record) {
    _checked(file, __LINE__);
    KivdtiFileEvent event;
    _fill(event, *file, 0, 0, 0, 0);
    const Attributes attributes = attributesOf(*file);
    const unsigned char* checksum = nullptr;
    unsigned short checksumLength = 0;
    unsigned char itemChanges[12] = {};
    unsigned char* changes = nullptr;
    if (file->hasCounterFileAnalysisInformation()) {
        checksum = file->getCounterFileAnalysisInformationChecksumPtr();
        checksumLength = file->getCounterFileAnalysisInformationChecksumLength();
        file->queryCounterFileAnalysisInformationItemChanges(itemChanges);
        changes = itemChanges;
    }
    const std::string& path = record != nullptr ? record->getPath() : file->getPath();
    const std::string normalized = record != nullptr ? std::string() : _outputNormalizedPath(*file);
    const std::string& specifier = record != nullptr ? NO_TEXT_ : file->getSpecifier();
    const std::string& linkTarget = record != nullptr ? NO_TEXT_ : _linkTarget(*file);
    outputListener_->onFileCompleted(file->getSourceIndex(), file->getSequence(), "OK", reason, path, normalized,
                                     specifier, linkTarget, file->isDirectoryEnter(), file->isDirectoryExit(),
                                     signedSize(file->getFileSize()), signedSize(file->getResumePosition()),
                                     file->getWrittenPosition(), file->isToPerformAsDirectory(),
                                     file->isToPerformAsLink(), file->isToPerformAsDevice(),
                                     file->isToPerformAsSpecial(), attributes.mode, attributes.uid, attributes.gid,
                                     attributes.modified, checksum, checksumLength, changes);
    if (record == nullptr) {
        _removeFromMaps(file->getSequence());
        if (reason == 0) {
            std::lock_guard<std::mutex> lock(countersMutex_);
            if (!_isMarker(*file)) {
                filesCompleted_++;
            }
            if (file->isToPerformAsDirectoryNonReferent() && !file->isDirectoryExit()) {
                directoriesCompleted_++;
            } else if (_isRegular(*file)) {
                regularFilesCompleted_++;
            }
        }
        if (reason == 0 && !_isMarker(*file) && properties_.getNoContentTransmission()) {
            _updatePayloadBytesOnNoContentTramsmission(signedSize(file->getFileSize()));
        }
    }
    eventListener_->fileOnCompleted(event);
    file->release();
}

void KivdtiManager::notifyFileRejected(KivdtiFile* file, unsigned short reason) {
    _checked(file, __LINE__);
    KivdtiFileEvent event;
    _fill(event, *file, reason, 0, 0, 0);
    uint8_t previous = KivdtiFile::STATE_ACCEPTED_;
    file->updateState(KivdtiFile::STATE_REJECTED_, reason, &previous);
    // Only the normalised path, and only for a listener that reads it: asking the event for it
    // would build its other two paths as well, on every entry a resync finds up to date.
    outputListener_->onFileRejected(file->getSourceIndex(), file->getSequence(), reason::isFailure(reason) ? "NG" : "OK",
                                    reason, file->getPath(), _outputNormalizedPath(*file), file->getSpecifier(),
                                    _linkTarget(*file), file->isDirectoryEnter(), file->isDirectoryExit());
    _removeFromMaps(file->getSequence(), previous < KivdtiFile::STATE_ACCEPTED_);
    if (!_isMarker(*file)) {
        std::lock_guard<std::mutex> lock(countersMutex_);
        filesRejected_++;
    }
    eventListener_->fileOnRejected(event);
    file->release();
}

void KivdtiManager::notifyFileError(KivdtiFile* file, unsigned short reason, bool waitForReading, bool keepEntry) {
    _checked(file, __LINE__);
    KivdtiFileEvent event;
    _fill(event, *file, reason, 0, 0, 0);
    uint8_t previous = 0;
    file->updateState(KivdtiFile::STATE_ERROR_, reason, &previous);
    if (keepEntry && previous == KivdtiFile::STATE_ERROR_) {
        return;
    }
    outputListener_->onFileError(file->getSourceIndex(), file->getSequence(), "NG", reason, file->getPath(),
                                 _outputNormalizedPath(*file), file->getSpecifier(), _linkTarget(*file),
                                 file->isDirectoryEnter(), file->isDirectoryExit());
    if (!keepEntry) {
        _removeFromMaps(file->getSequence());
    }
    if (!_isMarker(*file)) {
        std::lock_guard<std::mutex> lock(countersMutex_);
        filesError_++;
    }
    eventListener_->fileOnError(event);
    if (waitForReading) {
        file->waitForNoReadingReference();
    }
    if (!keepEntry) {
        file->release();
    }
}

// ---- whole transfer

void KivdtiManager::notifyBegin() {
    KivdtiEvent event;
    eventListener_->onBegin(event);
}

void KivdtiManager::notifyListed() {
    outputListener_->onFilesListed();
    KivdtiEvent event;
    eventListener_->onListed(event);
}

void KivdtiManager::notifyFinReceived() {
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "notify_fin_received ...");
    KivdtManager::notifyFinReceived();
    if (_isFinReceived() && _isFinSent()) {
        if (reason::isFailure(getReason())) {
            notifyFailure(0);
        } else {
            notifyCompleted();
        }
    }
}

void KivdtiManager::notifyFinSent() {
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "notify_fin_sent ...");
    KivdtManager::notifyFinSent();
    if (_isFinReceived() && _isFinSent()) {
        if (reason::isFailure(getReason())) {
            notifyFailure(0);
        } else {
            notifyCompleted();
        }
    }
}

void KivdtiManager::notifyCompleted() {
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "notify_completed ...");
    if (!_acquireToNotifyFinishing()) {
        return;
    }
    outputListener_->onFinished(true, 0);
    KivdtiEvent event;
    eventListener_->onCompleted(event);
}

void KivdtiManager::notifyFailure(unsigned short reason) {
    const unsigned short carried = reason != 0 ? reason : getReason();
    if (!_acquireToNotifyFinishing()) {
        return;
    }
    if (reason != 0) {
        _setReasonNotified(reason);
    }
    outputListener_->onFinished(false, carried);
    KivdtiEvent event;
    event.setValues(carried);
    eventListener_->onFailed(event);
    if (reason != 0) {
        _checkAdapter(__LINE__)->noFurtherRequests();
    }
}

void KivdtiManager::notifyUnloaded() {
    if (!properties_.isNoSessionIO()) {
        const uint16_t result = workingMap_.dumpFilesRemaining(getReason(), outputListener_);
        if (result != 0) {
            _setReason(result);
        }
    }
    KivdtManager::notifyUnloaded();
}

// ---- module finishing

void KivdtiManager::onModuleFinished(unsigned char module, unsigned char status, KivdModuleState& state) {
    if (!_supportsOperationModuleControl()) {
        state.notifyState(KivdModuleState::FINISHED);
        return;
    }
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "on_module_finished initiator mod_num=%u", static_cast<unsigned>(module));
    if (status == MODULE_FINISHED_NORMALLY_) {
        notifyModuleFinishedNormally(module);
    }
    state.notifyState(KivdModuleState::FINISHED);
    if (properties_.isSyncExRsyncCompatible()) {
        if (properties_.isSyncExDeleteBefore()) {
            _resumeTransferModules();
        }
        if (properties_.isSyncExDeleteAfter()) {
            _resumeSyncModules();
        }
    }
    _noFurtherRequests();
}

namespace {

void resume(KivdModuleState* state) {
    if (state != nullptr && state->isPaused()) {
        state->notifyState(KivdModuleState::PERFORMING);
    }
}

bool finishedOrAbsent(const KivdModuleState* state) { return state == nullptr || state->isFinished(); }

}  // namespace

void KivdtiManager::_resumeTransferModules() {
    if (generatorState_ == nullptr || supplierState_ == nullptr || finderState_ == nullptr ||
        requesterState_ == nullptr || syncResponderState_ == nullptr) {
        throw lr::LuzoIllegalStateException(CLAZZ, __LINE__);
    }
    if (!syncResponderState_->isFinished()) {
        return;
    }
    resume(supplierState_);
    resume(generatorState_);
    resume(digestCalculatorState_);
    resume(requesterState_);
    resume(finderState_);
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "unpause_transfer_modules done.");
}

void KivdtiManager::_resumeSyncModules() {
    if (generatorState_ == nullptr || supplierState_ == nullptr || finderState_ == nullptr ||
        requesterState_ == nullptr || syncResponderState_ == nullptr) {
        throw lr::LuzoIllegalStateException(CLAZZ, __LINE__);
    }
    if (finderState_->isFinished() && requesterState_->isFinished() && finishedOrAbsent(digestCalculatorState_) &&
        generatorState_->isFinished() && supplierState_->isFinished()) {
        resume(syncResponderState_);
        _LUZOLogDebug(CLAZZ, 0, __LINE__, "unpause_sync_modules done.");
    }
}

void KivdtiManager::_noFurtherRequests() {
    std::lock_guard<std::mutex> lock(finishingMutex_);
    if (generatorState_ == nullptr || supplierState_ == nullptr || finderState_ == nullptr ||
        requesterState_ == nullptr) {
        throw lr::LuzoIllegalStateException(CLAZZ, __LINE__);
    }
    if (generatorState_->isFinished() && supplierState_->isFinished() && finderState_->isFinished() &&
        requesterState_->isFinished() && finishedOrAbsent(digestCalculatorState_) &&
        finishedOrAbsent(syncResponderState_)) {
        _checkAdapter(__LINE__)->noFurtherRequests();
        _LUZOLogDebug(CLAZZ, 0, __LINE__, "no_further_requests done.");
    }
}

// ---- abort hooks

bool KivdtiManager::_abortRequestReset(unsigned short reason) { return _checkAdapter(__LINE__)->requestReset(reason); }

void KivdtiManager::_onAbortCompleted() { _checkAdapter(__LINE__)->abortRequests(); }

void KivdtiManager::_onAbortSet() { _checkAdapter(__LINE__)->abortRequests(); }

}  // namespace _kiv::driver::transfer::initiator
