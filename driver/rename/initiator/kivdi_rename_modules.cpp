#include "driver/rename/initiator/kivdi_rename_modules.h"

#include <sys/stat.h>

#include <limits>
#include <memory>
#include <mutex>

#include "driver/kivd_exception.h"
#include "driver/kivd_utility.h"
#include "driver/rename/initiator/kivdi_rename_manager.h"
#include "driver/rename/kivd_rename_utility.h"
#include "driver/rename/session/kivd_rename_session_adapters.h"
#include "foundation/io/io_exceptions.h"
#include "foundation/log/luzo_log.h"
#include "foundation/rt/exceptions.h"
#include "protocol/messages/struct/header/kivp_struct_extension_header.h"
#include "runtime/log/kiv_log.h"
#include "transport/kivt_clock.h"

namespace _kiv::driver::rename::initiator {

namespace lr = ::luzo::_rt;
using Reasons = ::_kiv::proto::msg::_struct::header::KivpStructResetExtensionHeader;
using ::_kiv::_rt::KivFile;
using ::_kiv::driver::KivdDocumentRoot;
using ::_kiv::driver::KivdException;
using ::_kiv::driver::KivdOperationFileMap;
using ::_kiv::driver::KivdOperationFileQueue;

namespace {

constexpr long long WAIT_MICROSECONDS = 16000;
constexpr uint16_t REASON_NOT_A_DIRECTORY = 0xA00A;
constexpr uint16_t REASON_RENAME_FAILED = 0xA00B;
constexpr uint16_t REASON_CANNOT_DELETE = 0xA00C;
constexpr uint16_t REASON_SAME_FILE = 0xA00D;
constexpr uint16_t REASON_NOT_PERMITTED_OPERATION = 0xB802;

uint16_t refusalOf(KivdDocumentRoot::DOC_RJT_REASON reason) {
    return reason == KivdDocumentRoot::DOC_RJT_REASON_NOT_INCLUDED ? Reasons::REASON_FILE_OUT_OF_DOC_ROOT
                                                                   : Reasons::REASON_FILE_ACCESS_DENIED;
}

void logCaught(const char* clazz, int line, const lr::LuzoException& e) {
    if (KIVLogGetLevel() > 2) {
        _LUZOLogInfo(clazz, 0, line, "%s", e.getMessages().c_str());
    } else {
        _LUZOLogDebug(clazz, 0, line, "%s", e.what());
    }
}

std::string printable(const std::string& path) { return KivdiRenameOutputListenerImpl::printable(path); }

}  // namespace

// ---- finder

KivdiRenameFileFinder::~KivdiRenameFileFinder() = default;

void KivdiRenameFileFinder::setManager(KivdiRenameManager* manager) {
    ::_kiv::driver::kivdSetOnce(manager_, manager, CLAZZ, __LINE__);
    _setManager(manager);
}

void KivdiRenameFileFinder::setFilesOnWaiting(KivdOperationFileQueue* queue) {
    ::_kiv::driver::kivdSetOnce(waiting_, queue, CLAZZ, __LINE__);
}

KivdiRenameManager* KivdiRenameFileFinder::_manager() const {
    if (manager_ == nullptr) {
        throw lr::LuzoIllegalStateException(CLAZZ, __LINE__);
    }
    return manager_;
}

KivdiRenameSource* KivdiRenameFileFinder::_setupMakeEntry(const std::string& text, uint32_t index) {
    KivdiRenameManager* manager = _manager();
    std::string path = text;
    if (!path.empty() && path[0] == '~') {
        path = manager->getHomeDirectory() + path.substr(1);
    }
    KivFile file {path};
    if (file.isRelative()) {
        if (manager->getCurrentDirectory().empty()) {
            throw KivdException(CLAZZ, __LINE__, true);
        }
        path = KivFile(manager->getCurrentDirectory(), path).getPath();
    }
    return new KivdiRenameSource(path, index, text);
}

void KivdiRenameFileFinder::setup() {
    KivdiRenameManager* manager = _manager();
    auto& properties = const_cast<KivdiRenameProperties&>(manager->getProperties());
    properties.resetSourceIterator();
    uint32_t index = 0;
    while (properties.hasNextSource()) {
        std::unique_ptr<KivdiRenameSource> source(_setupMakeEntry(properties.nextSource(), index++));
        KivdiRenameSource* added = source.get();
        sources_.add(source.release());
        manager->onSourceAdded(*added);
    }
    if (properties.isSourceSupplyFinished()) {
        sources_.finishSupply();
    }
    sources_.resetIterator();
}

void KivdiRenameFileFinder::notifySource(const std::string& text) {
    if (sources_.isSupplyFinished()) {
        throw KivdException(CLAZZ, __LINE__, true);
    }
    std::unique_ptr<KivdiRenameSource> source(_setupMakeEntry(text, static_cast<uint32_t>(sources_.size())));
    KivdiRenameSource* added = source.get();
    sources_.add(source.release());
    _manager()->onSourceAdded(*added);
}

KivdiRenameFile* KivdiRenameFileFinder::_createNextFileToRename() {
    KivdiRenameManager* manager = _manager();
    for (;;) {
        if (wildcardSource_ != nullptr) {
            if (KivdiRenameFile* entry = _createNextFileFromFilter(); entry != nullptr) {
                return entry;
            }
        }
        auto* source = static_cast<KivdiRenameSource*>(sources_.next());
        if (source == nullptr) {
            return nullptr;
        }
        const std::string name = source->getName();
        if (::_kiv::driver::KivdUtility::hasWildcards(name)) {
            // A directory the areas do not let us read is never listed: the source itself is refused.
            std::unique_ptr<KivFile> directory(source->createParent());
            KivdDocumentRoot::DOC_RJT_REASON reason = KivdDocumentRoot::DOC_RJT_REASON_NONE;
            if (directory != nullptr && !manager->acquireReferPath(*directory, reason)) {
                return _createNextFile(source->getSpecifier(), *source, source->getIndex(), refusalOf(reason));
            }
        }
        if (filter_.loadWildcardsPattern(name, source->getSpecifier(), source->getPath())) {
            wildcardSource_ = source;
            continue;
        }
        return _createNextFile(source->getSpecifier(), *source, source->getIndex());
    }
}

KivdiRenameFile* KivdiRenameFileFinder::_createNextFileFromFilter() {
    std::unique_ptr<KivFile> match(filter_.createNext());
    if (match == nullptr) {
        wildcardSource_ = nullptr;
        return nullptr;
    }
    return _createNextFile(filter_.getSpecifier(match->getName()), *match, wildcardSource_->getIndex());
}

uint16_t KivdiRenameFileFinder::_validateOutOfDocumentPoints(KivFile& file, KivFile& target) {
    KivdiRenameManager* manager = _manager();
    std::unique_ptr<KivFile> from(KivdRenameUtility::createFrom(file, manager->getCurrentDirectory()));
    KivdDocumentRoot::DOC_RJT_REASON reason = KivdDocumentRoot::DOC_RJT_REASON_NONE;
    if (!manager->acquireReferPath(*from, reason) && reason == KivdDocumentRoot::DOC_RJT_REASON_NOT_INCLUDED) {
        return Reasons::REASON_FILE_OUT_OF_DOC_ROOT;
    }
    reason = KivdDocumentRoot::DOC_RJT_REASON_NONE;
    if (!manager->acquireCreate(target, reason) && reason == KivdDocumentRoot::DOC_RJT_REASON_NOT_INCLUDED) {
        return Reasons::REASON_FILE_OUT_OF_DOC_ROOT;
    }
    return 0;
}

KivdiRenameFile* KivdiRenameFileFinder::_createNextFile(const std::string& specifier, KivFile& file,
                                                        uint32_t sourceIndex, uint16_t refusal) {
    KivdiRenameManager* manager = _manager();
    const bool asDirectory = manager->hasDestinationAsDirectory();
    std::unique_ptr<KivFile> target(KivdRenameUtility::createRenameTo(file, manager->getDestination(), asDirectory));
    uint16_t reason = refusal != 0 ? refusal : _validateOutOfDocumentPoints(file, *target);
    bool exists = false;
    bool targetIsDirectory = false;
    bool renameAsDirectory = false;
    // A refused source is not looked at further: nothing of it is shown to the client.
    if (refusal == 0) {
        exists = target->exists(true);
        targetIsDirectory = exists && target->isDirectory(asDirectory);
        if (reason == 0 && targetIsDirectory) {
            reason = Reasons::REASON_IS_DIR;
        }
        renameAsDirectory = file.isDirectory(false);
    }
    return new KivdiRenameFile(&file, manager->nextSequence(), specifier, renameAsDirectory, asDirectory, exists,
                               exists, targetIsDirectory, reason, sourceIndex);
}

bool KivdiRenameFileFinder::_offerFileForAccepted(KivdiRenameFile* entry) {
    if (waiting_ == nullptr) {
        throw lr::LuzoIllegalStateException(CLAZZ, __LINE__);
    }
    std::lock_guard<std::mutex> lock(waiting_->getMutex());
    if (!waiting_->offerInLock(entry)) {
        return false;
    }
    _manager()->notifyFileWaiting(entry);
    return true;
}

uint8_t KivdiRenameFileFinder::_step() {
    KivdiRenameManager* manager = _manager();
    if (notPut_) {
        if (!manager->putFile(notPut_.get())) {
            return STATUS_PAUSED_;
        }
        notOffered_ = notPut_.release();
    }
    if (notOffered_ != nullptr) {
        if (!_offerFileForAccepted(notOffered_)) {
            return STATUS_PAUSED_;
        }
        notOffered_ = nullptr;
    }
    std::unique_ptr<KivdiRenameFile> entry(_createNextFileToRename());
    if (!entry) {
        if (sources_.isSupplyFinished() && !sources_.hasNext() && wildcardSource_ == nullptr) {
            manager->onModuleFinished(MODULE_, STATUS_FINISHED_, getState());
            return STATUS_FINISHED_;
        }
        // The list is still open: idle (with the loop's short pause) rather than spin.
        return STATUS_IDLE_;
    }
    if (!manager->putFile(entry.get())) {
        notPut_ = std::move(entry);
        return STATUS_PAUSED_;
    }
    KivdiRenameFile* put = entry.release();
    if (!_offerFileForAccepted(put)) {
        notOffered_ = put;
        return STATUS_PAUSED_;
    }
    return STATUS_DONE_;
}

uint8_t KivdiRenameFileFinder::_onAborted() {
    _manager()->onModuleFinished(MODULE_, STATUS_ABORTED_, getState());
    return STATUS_ABORTED_;
}

// ---- requester

KivdiRenameFileRequester::KivdiRenameFileRequester()
    : KivdStateWorker(MODULE_, CLAZZ, "_kiv::driver::rename::initiator::KivdiRenameFileRequester_thread") {
    constexpr size_t unbounded = std::numeric_limits<size_t>::max();
    waiting_.setCapacity(unbounded);
    confirmation_.setCapacity(unbounded);
    accepted_.setCapacity(unbounded);
    renamePerformed_.setCapacity(unbounded);
    notification_.setCapacity(unbounded);
}

KivdiRenameFileRequester::~KivdiRenameFileRequester() = default;

void KivdiRenameFileRequester::setSessionInitiator(session::KivdRenameInitiatorSessionAdapter* adapter) {
    ::_kiv::driver::kivdSetOnce(adapter_, adapter, CLAZZ, __LINE__);
}
void KivdiRenameFileRequester::setManager(KivdiRenameManager* manager) {
    ::_kiv::driver::kivdSetOnce(manager_, manager, CLAZZ, __LINE__);
    _setManager(manager);
}
void KivdiRenameFileRequester::setFinderState(::_kiv::driver::KivdModuleState* state) {
    ::_kiv::driver::kivdSetOnce(finderState_, state, CLAZZ, __LINE__);
}
void KivdiRenameFileRequester::setInvokerState(::_kiv::driver::KivdModuleState* state) {
    ::_kiv::driver::kivdSetOnce(invokerState_, state, CLAZZ, __LINE__);
}

session::KivdRenameInitiatorSessionAdapter* KivdiRenameFileRequester::_adapter() const {
    if (adapter_ == nullptr) {
        throw lr::LuzoIllegalStateException(CLAZZ, __LINE__);
    }
    return adapter_;
}
KivdiRenameManager* KivdiRenameFileRequester::_manager() const {
    if (manager_ == nullptr) {
        throw lr::LuzoIllegalStateException(CLAZZ, __LINE__);
    }
    return manager_;
}

void KivdiRenameFileRequester::setup() {
    KivdiRenameManager* manager = _manager();
    _adapter()->setMaximumNumberOfFileRequests(manager->getMaximumNumberOfFileRequestsOnce());
    _adapter()->requestHeaderBlockSizeSetup(manager->getInitialHeaderBlockSize(), manager->getMaximumHeaderBlockSize());
}

void KivdiRenameFileRequester::_onFirstStep() {
    if (confirming_.isWaiting()) {
        confirming_.notifyState(KivdModuleState::PERFORMING);
    }
    if (notifying_.isWaiting()) {
        notifying_.notifyState(KivdModuleState::PERFORMING);
    }
}

void KivdiRenameFileRequester::_throwWhenAborting() const {
    if (_hasAbort()) {
        throw KivdException(CLAZZ, __LINE__, true);
    }
}

void KivdiRenameFileRequester::_putInto(KivdOperationFileMap& map, KivdiRenameFile* entry) {
    ::_kiv::driver::KivdOperationFile* previous = nullptr;
    while (!map.put(entry->getSequence(), entry, &previous)) {
        _throwWhenAborting();
        map.waitForPut(WAIT_MICROSECONDS);
    }
}

void KivdiRenameFileRequester::_offerConfirm(KivdiRenameFile* entry, uint16_t reason) {
    session::KivdRenameInitiatorSessionAdapter* adapter = _adapter();
    while (!adapter->requestFileToConfirm(*entry, reason)) {
        _throwWhenAborting();
        adapter->waitForRequestFileToConfirm(WAIT_MICROSECONDS);
    }
}

void KivdiRenameFileRequester::_offerNotify(KivdiRenameFile* entry, uint16_t reason) {
    session::KivdRenameInitiatorSessionAdapter* adapter = _adapter();
    while (!adapter->requestFileToNotify(*entry, reason)) {
        _throwWhenAborting();
        adapter->waitForRequestFileToNotify(WAIT_MICROSECONDS);
    }
}

void KivdiRenameFileRequester::_confirm(KivdiRenameFile* entry) {
    KivdiRenameManager* manager = _manager();
    if (entry->getAbortReason() != 0) {
        _offerConfirm(entry, entry->getAbortReason());
        manager->notifyFileRejected(entry, entry->getAbortReason());
        return;
    }
    _putInto(confirmation_, entry);
    manager->notifyFileConfirming(entry);
    // Once offered, the answer may move the entry on at any time: it is not touched again here.
    _offerConfirm(entry, 0);
}

void KivdiRenameFileRequester::_notify(KivdiRenameFile* entry) {
    _putInto(notification_, entry);
    _manager()->notifyFileNotifying(entry);
    _offerNotify(entry, 0);
}

uint8_t KivdiRenameFileRequester::_step() {
    session::KivdRenameInitiatorSessionAdapter* adapter = _adapter();
    KivdiRenameManager* manager = _manager();
    bool worked = false;
    if (auto* entry = static_cast<KivdiRenameFile*>(waiting_.poll()); entry != nullptr) {
        _confirm(entry);
        worked = true;
    } else if (finderState_ != nullptr && finderState_->isFinished()) {
        adapter->flushFileRequestsToConfirm();
        if (waiting_.size() == 0 && confirmation_.size() == 0 && !confirming_.isFinished()) {
            confirming_.finish();
        }
    }
    if (auto* entry = static_cast<KivdiRenameFile*>(renamePerformed_.poll()); entry != nullptr) {
        _notify(entry);
        worked = true;
    } else if (invokerState_ != nullptr && invokerState_->isFinished()) {
        adapter->flushFileRequestsToNotify();
        if (renamePerformed_.size() == 0 && notification_.size() == 0 && !notifying_.isFinished()) {
            notifying_.finish();
        }
    }
    if (!worked) {
        const bool othersFinished = finderState_ != nullptr && finderState_->isFinished() && invokerState_ != nullptr &&
                                    invokerState_->isFinished();
        if (othersFinished && waiting_.size() == 0 && confirmation_.size() == 0 && accepted_.size() == 0 &&
            renamePerformed_.size() == 0 && notification_.size() == 0) {
            if (manager->supportsOperationModuleControl()) {
                adapter->shutdownFileRequests(true);
            }
            manager->onModuleFinished(MODULE_, STATUS_FINISHED_, getState());
            if (!manager->supportsOperationModuleControl()) {
                adapter->noFurtherRequests();
            }
            return STATUS_FINISHED_;
        }
        adapter->flushFileRequestsToConfirm();
        adapter->flushFileRequestsToNotify();
        return STATUS_IDLE_;
    }
    if (blockSizeNew_.exchange(false)) {
        adapter->requestHeaderBlockSizeUsing(blockSize_.load());
    }
    return STATUS_DONE_;
}

uint8_t KivdiRenameFileRequester::_onAborted() {
    KivdiRenameManager* manager = _manager();
    session::KivdRenameInitiatorSessionAdapter* adapter = _adapter();
    if (manager->supportsOperationModuleControl()) {
        adapter->shutdownFileRequests(false);
    }
    manager->onModuleFinished(MODULE_, STATUS_ABORTED_, getState());
    if (!manager->supportsOperationModuleControl()) {
        adapter->noFurtherRequests();
    }
    return STATUS_ABORTED_;
}

void KivdiRenameFileRequester::notifyFileResponse(uint32_t sequence, uint16_t reason) {
    KivdiRenameManager* manager = _manager();
    if (auto* entry = static_cast<KivdiRenameFile*>(confirmation_.get(sequence)); entry != nullptr) {
        if (reason == 0) {
            {
                std::unique_lock<std::mutex> lock(accepted_.getMutex());
                manager->notifyFileAccepted(entry);
                while (!accepted_.offerInLock(entry)) {
                    _throwWhenAborting();
                    ::_kiv::transport::KivtTimeSource::current().waitFor(accepted_.getCond(), lock, WAIT_MICROSECONDS);
                }
            }
            // Left by sequence only: the creator may already be done with the entry.
            confirmation_.remove(sequence);
            return;
        }
        confirmation_.remove(sequence);
        if (reason == Reasons::REASON_FILE_REQQ_FULL) {
            // The client could not hold the entry: it ends here so that the requester can finish.
            _LUZOLogInfo(CLAZZ, 0, __LINE__, "File fail to request (%u).", sequence);
            manager->notifyFileRejected(entry, reason);
            return;
        }
        manager->notifyFileRejected(entry, reason);
        if ((reason & 0x8000) != 0 && reason != Reasons::REASON_FILE_ALREADY_EXISTS) {
            manager->abort(reason);
        }
        return;
    }
    if (auto* entry = static_cast<KivdiRenameFile*>(notification_.get(sequence)); entry != nullptr) {
        notification_.remove(sequence);
        if (reason == 0) {
            manager->notifyFileCompleted(entry);
            return;
        }
        if (reason == Reasons::REASON_FILE_REQQ_FULL) {
            _LUZOLogInfo(CLAZZ, 0, __LINE__, "File fail to request (%u).", sequence);
            manager->notifyFileRejected(entry, reason);
            return;
        }
        manager->notifyFileRejected(entry, reason);
        if ((reason & 0x8000) != 0) {
            manager->abort(reason);
        }
        return;
    }
    _LUZOLogErr(CLAZZ, 0, __LINE__, "Notifying a response of file was failed (%u, %u).", sequence,
                static_cast<unsigned>(reason));
    throw KivdException(CLAZZ, __LINE__, 0);
}

void KivdiRenameFileRequester::notifyBlockSize(uint32_t size) {
    const uint32_t saved = blockSize_.load();
    if (saved == size) {
        _LUZOLogDebug(CLAZZ, 0, __LINE__, "notify_block_size skipped [same_block_size] (saved=%u, given=%u).", saved,
                      size);
        return;
    }
    if (blockSizeNew_.load()) {
        _LUZOLogDebug(CLAZZ, 0, __LINE__, "notify_block_size already_notified (saved=%u, given=%u).", saved, size);
    }
    blockSize_.store(size);
    blockSizeNew_.store(true);
}

// ---- invoker

namespace {

// Same file by path text, or, when both exist, by device and inode of the names themselves.
bool sameFile(const KivFile& from, const KivFile& to) {
    if (from.getPath() == to.getPath()) {
        return true;
    }
    struct stat a {};
    struct stat b {};
    return ::lstat(from.getPath().c_str(), &a) == 0 && ::lstat(to.getPath().c_str(), &b) == 0 && a.st_dev == b.st_dev &&
           a.st_ino == b.st_ino;
}

}  // namespace

KivdiRenameRenameInvoker::~KivdiRenameRenameInvoker() = default;

void KivdiRenameRenameInvoker::setSessionInitiator(session::KivdRenameInitiatorSessionAdapter* adapter) {
    ::_kiv::driver::kivdSetOnce(adapter_, adapter, CLAZZ, __LINE__);
}
void KivdiRenameRenameInvoker::setManager(KivdiRenameManager* manager) {
    ::_kiv::driver::kivdSetOnce(manager_, manager, CLAZZ, __LINE__);
    _setManager(manager);
}
void KivdiRenameRenameInvoker::setFileQueueOnAccepted(KivdOperationFileQueue* queue) {
    ::_kiv::driver::kivdSetOnce(accepted_, queue, CLAZZ, __LINE__);
}
void KivdiRenameRenameInvoker::setFileQueueOnRenamePerformed(KivdOperationFileQueue* queue) {
    ::_kiv::driver::kivdSetOnce(renamePerformed_, queue, CLAZZ, __LINE__);
}
void KivdiRenameRenameInvoker::setRequesterStateConfirming(::_kiv::driver::KivdModuleState* state) {
    ::_kiv::driver::kivdSetOnce(confirming_, state, CLAZZ, __LINE__);
}

session::KivdRenameInitiatorSessionAdapter* KivdiRenameRenameInvoker::_adapter() const {
    if (adapter_ == nullptr) {
        throw lr::LuzoIllegalStateException(CLAZZ, __LINE__);
    }
    return adapter_;
}
KivdiRenameManager* KivdiRenameRenameInvoker::_manager() const {
    if (manager_ == nullptr) {
        throw lr::LuzoIllegalStateException(CLAZZ, __LINE__);
    }
    return manager_;
}

uint8_t KivdiRenameRenameInvoker::_step() {
    if (accepted_ == nullptr || confirming_ == nullptr) {
        throw lr::LuzoIllegalStateException(CLAZZ, __LINE__);
    }
    if (auto* entry = static_cast<KivdiRenameFile*>(accepted_->poll()); entry != nullptr) {
        _renameFile(entry);
        return STATUS_DONE_;
    }
    if (confirming_->isFinished() && accepted_->size() == 0) {
        _manager()->onModuleFinished(MODULE_, STATUS_FINISHED_, getState());
        return STATUS_FINISHED_;
    }
    // Answers may still come, after a user's prompt: idle with the loop's short pause rather than spin.
    return STATUS_IDLE_;
}

uint8_t KivdiRenameRenameInvoker::_onAborted() {
    _manager()->onModuleFinished(MODULE_, STATUS_ABORTED_, getState());
    return STATUS_ABORTED_;
}

void KivdiRenameRenameInvoker::_renameFile(KivdiRenameFile* entry) {
    if (entry == nullptr) {
        throw lr::LuzoNullPointerException(CLAZZ, __LINE__);
    }
    KivdiRenameManager* manager = _manager();
    manager->notifyFileRenaming(entry);
    uint16_t reason = 0;
    try {
        reason = manager->hasDestinationAsDirectory() ? _renameFileToDirectory(entry) : _renameFileToFile(entry);
    } catch (const KivdException& e) {
        if (e.isThrownByAnotherReason()) {
            throw;
        }
        logCaught(CLAZZ, __LINE__, e);
        reason = Reasons::REASON_INTERNAL_ERROR;
    } catch (const ::luzo::io::LuzoFileNotFoundException& e) {
        logCaught(CLAZZ, __LINE__, e);
        reason = Reasons::REASON_FILE_NOT_FOUND;
    } catch (const lr::LuzoSecurityException& e) {
        logCaught(CLAZZ, __LINE__, e);
        reason = Reasons::REASON_FILE_ACCESS_DENIED;
    } catch (const lr::LuzoUnpermittedOperationException& e) {
        logCaught(CLAZZ, __LINE__, e);
        reason = REASON_NOT_PERMITTED_OPERATION;
    } catch (const lr::LuzoException& e) {
        logCaught(CLAZZ, __LINE__, e);
        reason = Reasons::REASON_INTERNAL_ERROR;
    }
    if (reason != 0) {
        _handleRenameAbort(entry, reason);
    }
}

uint16_t KivdiRenameRenameInvoker::_renameFileToDirectory(KivdiRenameFile* entry) {
    KivdiRenameManager* manager = _manager();
    KivFile& destination = manager->getDestination();
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "rename_file_to_dir %s => %s ...", printable(entry->getPath()).c_str(),
                  printable(destination.getPath()).c_str());
    if (!destination.exists(false)) {
        return Reasons::REASON_FILE_NOT_FOUND;
    }
    if (!destination.isDirectory(false)) {
        return REASON_NOT_A_DIRECTORY;
    }
    std::unique_ptr<KivFile> from(KivdRenameUtility::createFrom(*entry, manager->getCurrentDirectory()));
    if (!from->exists(true)) {
        return Reasons::REASON_FILE_NOT_FOUND;
    }
    std::unique_ptr<KivFile> to(KivdRenameUtility::createRenameTo(*entry, destination, true));
    if (uint16_t reason = _acquire(*from, *to); reason != 0) {
        return reason;
    }
    if (to->exists(true)) {
        if (manager->isNoOverwrite()) {
            return Reasons::REASON_FILE_ALREADY_EXISTS;
        }
        if (to->isDirectory(true)) {
            return Reasons::REASON_IS_DIR;
        }
    }
    return _rename(entry, *from, *to);
}

uint16_t KivdiRenameRenameInvoker::_renameFileToFile(KivdiRenameFile* entry) {
    KivdiRenameManager* manager = _manager();
    KivFile& destination = manager->getDestination();
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "rename_file_to_file %s => %s ...", printable(entry->getPath()).c_str(),
                  printable(destination.getPath()).c_str());
    if (destination.exists(true)) {
        if (destination.isDirectory(false)) {
            return Reasons::REASON_IS_DIR;
        }
        if (manager->isNoOverwrite()) {
            return Reasons::REASON_FILE_ALREADY_EXISTS;
        }
    }
    std::unique_ptr<KivFile> from(KivdRenameUtility::createFrom(*entry, manager->getCurrentDirectory()));
    if (!from->exists(true)) {
        return Reasons::REASON_FILE_NOT_FOUND;
    }
    std::unique_ptr<KivFile> to(KivdRenameUtility::createRenameTo(*entry, destination, false));
    if (uint16_t reason = _acquire(*from, *to); reason != 0) {
        return reason;
    }
    return _rename(entry, *from, *to);
}

// Moving a file out of its directory removes it there: the delete right on its parent is asked
// besides reading it and creating the target.
uint16_t KivdiRenameRenameInvoker::_acquire(KivFile& from, KivFile& to) {
    if (sameFile(from, to)) {
        return REASON_SAME_FILE;
    }
    KivdiRenameManager* manager = _manager();
    KivdDocumentRoot::DOC_RJT_REASON reason = KivdDocumentRoot::DOC_RJT_REASON_NONE;
    if (!manager->acquireReferPath(from, reason)) {
        return refusalOf(reason);
    }
    reason = KivdDocumentRoot::DOC_RJT_REASON_NONE;
    if (!manager->acquireDelete(from, reason)) {
        return refusalOf(reason);
    }
    reason = KivdDocumentRoot::DOC_RJT_REASON_NONE;
    if (!manager->acquireCreate(to, reason)) {
        return refusalOf(reason);
    }
    return 0;
}

uint16_t KivdiRenameRenameInvoker::_acquireOverwrite(KivFile& to) {
    KivdDocumentRoot::DOC_RJT_REASON reason = KivdDocumentRoot::DOC_RJT_REASON_NONE;
    if (!_manager()->acquireOverwrite(to, false, reason)) {
        return refusalOf(reason);
    }
    return 0;
}

// An existing non-directory target is replaced by the rename itself, so a rename that fails
// leaves it as it was.
uint16_t KivdiRenameRenameInvoker::_rename(KivdiRenameFile* entry, KivFile& from, KivFile& to) {
    if (to.exists(true)) {
        if (uint16_t reason = _acquireOverwrite(to); reason != 0) {
            return reason;
        }
        if (from.isDirectory(true)) {
            return _renameOverNonDirectory(entry, from, to);
        }
    }
    if (!from.renameTo(to)) {
        return REASON_RENAME_FAILED;
    }
    _handleRenamePerformed(entry, from, to);
    return 0;
}

// The file system renames no directory over a non-directory: the target is set aside in its own
// directory, removed once the rename is done and put back when it fails.
uint16_t KivdiRenameRenameInvoker::_renameOverNonDirectory(KivdiRenameFile* entry, KivFile& from, KivFile& to) {
    std::unique_ptr<KivFile> parent(to.createParent());
    if (parent == nullptr) {
        return REASON_CANNOT_DELETE;
    }
    KivFile aside(parent->getPath(), "." + to.getName() + ".kivmv-" + std::to_string(entry->getSequence()));
    if (aside.exists(true) || !to.renameTo(aside)) {
        return REASON_CANNOT_DELETE;
    }
    bool renamed = false;
    try {
        renamed = from.renameTo(to);
    } catch (const lr::LuzoException&) {
        (void)aside.renameTo(to);
        throw;
    }
    if (!renamed) {
        if (!aside.renameTo(to)) {
            _LUZOLogWarn(CLAZZ, 0, __LINE__, "The target set aside could not be put back (%s).",
                         printable(aside.getPath()).c_str());
        }
        return REASON_RENAME_FAILED;
    }
    try {
        if (!aside._delete()) {
            _LUZOLogWarn(CLAZZ, 0, __LINE__, "The replaced target could not be removed (%s).",
                         printable(aside.getPath()).c_str());
        }
    } catch (const lr::LuzoException& e) {
        logCaught(CLAZZ, __LINE__, e);
    }
    _handleRenamePerformed(entry, from, to);
    return 0;
}

void KivdiRenameRenameInvoker::_handleRenamePerformed(KivdiRenameFile* entry, KivFile& from, KivFile& to) {
    if (renamePerformed_ == nullptr) {
        throw lr::LuzoIllegalStateException(CLAZZ, __LINE__);
    }
    entry->setRenamed(true, from.getPath(), to.getPath());
    std::unique_lock<std::mutex> lock(renamePerformed_->getMutex());
    _manager()->notifyFileRenamed(entry);
    while (!renamePerformed_->offerInLock(entry)) {
        if (_hasAbort()) {
            throw KivdException(CLAZZ, __LINE__, true);
        }
        ::_kiv::transport::KivtTimeSource::current().waitFor(renamePerformed_->getCond(), lock, WAIT_MICROSECONDS);
    }
}

void KivdiRenameRenameInvoker::_handleRenameAbort(KivdiRenameFile* entry, uint16_t reason) {
    session::KivdRenameInitiatorSessionAdapter* adapter = _adapter();
    while (!adapter->requestFileToNotify(*entry, reason)) {
        if (_hasAbort()) {
            throw KivdException(CLAZZ, __LINE__, true);
        }
        adapter->waitForRequestFileToNotify(WAIT_MICROSECONDS);
    }
    _manager()->notifyFileRejected(entry, reason);
}

}  // namespace _kiv::driver::rename::initiator
