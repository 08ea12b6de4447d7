#include "driver/link/initiator/kivdi_link_modules.h"

#include <limits>
#include <memory>
#include <mutex>

#include "driver/kivd_exception.h"
#include "driver/kivd_utility.h"
#include "driver/link/initiator/kivdi_link_manager.h"
#include "driver/link/kivd_link_utility.h"
#include "driver/link/session/kivd_link_session_adapters.h"
#include "foundation/io/io_exceptions.h"
#include "foundation/log/luzo_log.h"
#include "foundation/rt/exceptions.h"
#include "protocol/messages/struct/header/kivp_struct_extension_header.h"
#include "runtime/log/kiv_log.h"
#include "transport/kivt_clock.h"

namespace _kiv::driver::link::initiator {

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

std::string printable(const std::string& path) { return KivdiLinkOutputListenerImpl::printable(path); }

}  // namespace

// ---- finder

KivdiLinkFileFinder::~KivdiLinkFileFinder() = default;

void KivdiLinkFileFinder::setManager(KivdiLinkManager* manager) {
    kivdSetOnce(manager_, manager, CLAZZ, __LINE__);
    _setManager(manager);
}

void KivdiLinkFileFinder::setFilesOnWaiting(KivdOperationFileQueue* queue) {
    kivdSetOnce(waiting_, queue, CLAZZ, __LINE__);
}

KivdiLinkManager* KivdiLinkFileFinder::_manager() const {
    if (manager_ == nullptr) {
        throw lr::LuzoIllegalStateException(CLAZZ, __LINE__);
    }
    return manager_;
}

KivdiLinkSource* KivdiLinkFileFinder::_setupMakeEntry(const std::string& text, uint32_t index) {
    KivdiLinkManager* manager = _manager();
    std::string path = text;
    if (!path.empty() && path[0] == '~') {
        path = manager->getHomeDirectory() + path.substr(1);
    }
    KivFile file {path};
    if (file.isRelative() && !manager->isSymbolic()) {
        if (manager->getCurrentDirectory().empty()) {
            throw KivdException(CLAZZ, __LINE__, true);
        }
        path = KivFile(manager->getCurrentDirectory(), path).getPath();
    }
    return new KivdiLinkSource(path, index, text);
}

void KivdiLinkFileFinder::setup() {
    KivdiLinkManager* manager = _manager();
    auto& properties = const_cast<KivdiLinkProperties&>(manager->getProperties());
    properties.resetSourceIterator();
    uint32_t index = 0;
    while (properties.hasNextSource()) {
        std::unique_ptr<KivdiLinkSource> source(_setupMakeEntry(properties.nextSource(), index++));
        KivdiLinkSource* added = source.get();
        sources_.add(source.release());
        manager->onSourceAdded(*added);
    }
    if (properties.isSourceSupplyFinished()) {
        sources_.finishSupply();
    }
    sources_.resetIterator();
}

void KivdiLinkFileFinder::notifySource(const std::string& text) {
    if (sources_.isSupplyFinished()) {
        throw KivdException(CLAZZ, __LINE__, true);
    }
    std::unique_ptr<KivdiLinkSource> source(_setupMakeEntry(text, static_cast<uint32_t>(sources_.size())));
    KivdiLinkSource* added = source.get();
    sources_.add(source.release());
    _manager()->onSourceAdded(*added);
}

KivdiLinkFile* KivdiLinkFileFinder::_createNextFileToLink() {
    KivdiLinkManager* manager = _manager();
    for (;;) {
        if (wildcardSource_ != nullptr) {
            if (KivdiLinkFile* entry = _createNextFileFromFilter(); entry != nullptr) {
                return entry;
            }
        }
        auto* source = static_cast<KivdiLinkSource*>(sources_.next());
        if (source == nullptr) {
            return nullptr;
        }
        std::string walked = source->getPath();
        cutPrefix_.clear();
        if (source->isRelative()) {
            if (manager->getCurrentDirectory().empty()) {
                throw KivdException(CLAZZ, __LINE__, true);
            }
            cutPrefix_ = manager->getCurrentDirectory();
            walked = KivFile(cutPrefix_, source->getPath()).getPath();
        }
        const std::string name = source->getName();
        if (::_kiv::driver::KivdUtility::hasWildcards(name)) {
            // A directory outside the document areas is never listed: the target itself is refused.
            KivFile walkedFile {walked};
            std::unique_ptr<KivFile> directory(walkedFile.createParent());
            KivdDocumentRoot::DOC_RJT_REASON reason = KivdDocumentRoot::DOC_RJT_REASON_NONE;
            if (directory != nullptr && !manager->acquireReferPath(*directory, reason)) {
                return _createNextFile(source->getSpecifier(), *source, source->getIndex(), refusalOf(reason));
            }
        }
        if (filter_.loadWildcardsPattern(name, source->getSpecifier(), walked)) {
            wildcardSource_ = source;
            continue;
        }
        return _createNextFile(source->getSpecifier(), *source, source->getIndex());
    }
}

KivdiLinkFile* KivdiLinkFileFinder::_createNextFileFromFilter() {
    std::unique_ptr<KivFile> match(filter_.createNext());
    if (match == nullptr) {
        wildcardSource_ = nullptr;
        return nullptr;
    }
    std::unique_ptr<KivFile> target;
    if (!cutPrefix_.empty()) {
        _LUZOLogDebug(CLAZZ, 0, __LINE__, "create_next_file_from_filter cutting work_dir (path=%s, given_work_dir=%s ...",
                      printable(match->getPath()).c_str(), printable(cutPrefix_).c_str());
        std::string path = match->getPath();
        if (path.compare(0, cutPrefix_.size(), cutPrefix_) != 0) {
            throw KivdException(CLAZZ, __LINE__, "Unexpected path was found from a wildcard path.", 0);
        }
        path.erase(0, cutPrefix_.size());
        if (!path.empty() && path[0] == '/') {
            path.erase(0, 1);
        }
        _LUZOLogDebug(CLAZZ, 0, __LINE__, "create_next_file_from_filter work_dir cut (%s).", printable(path).c_str());
        target = std::make_unique<KivFile>(path);
        if (path.empty() || !target->isRelative()) {
            throw KivdException(CLAZZ, __LINE__, "Unexpected path was created from a wildcard path (not relative).", 0);
        }
    } else {
        target = std::move(match);
    }
    return _createNextFile(filter_.getSpecifier(target->getName()), *target, wildcardSource_->getIndex());
}

uint16_t KivdiLinkFileFinder::_validateOutOfDocumentPoints(KivFile& target, KivFile& link) {
    KivdiLinkManager* manager = _manager();
    std::unique_ptr<KivFile> referent(manager->createTargetToAcquire(target, &link));
    KivdDocumentRoot::DOC_RJT_REASON reason = KivdDocumentRoot::DOC_RJT_REASON_NONE;
    if (!manager->acquireReferPath(*referent, reason) && reason == KivdDocumentRoot::DOC_RJT_REASON_NOT_INCLUDED) {
        return Reasons::REASON_FILE_OUT_OF_DOC_ROOT;
    }
    reason = KivdDocumentRoot::DOC_RJT_REASON_NONE;
    if (!manager->acquireCreate(link, reason) && reason == KivdDocumentRoot::DOC_RJT_REASON_NOT_INCLUDED) {
        return Reasons::REASON_FILE_OUT_OF_DOC_ROOT;
    }
    return 0;
}

KivdiLinkFile* KivdiLinkFileFinder::_createNextFile(const std::string& specifier, KivFile& target,
                                                    uint32_t sourceIndex, uint16_t refusal) {
    KivdiLinkManager* manager = _manager();
    KivFile& destination = manager->getDestination();
    std::unique_ptr<KivFile> dereferenced(
        KivdLinkUtility::createDestinationDereferenced(destination, manager->isNoDereference()));
    KivFile& base = dereferenced ? *dereferenced : destination;
    const bool asDirectory = manager->hasDestinationAsDirectory(dereferenced.get());
    std::unique_ptr<KivFile> link(KivdLinkUtility::createLinkTo(target, base, asDirectory));
    uint16_t reason = refusal != 0 ? refusal : _validateOutOfDocumentPoints(target, *link);
    bool exists = false;
    bool linkIsDirectory = false;
    // A refused target is not looked at further: nothing of it is shown to the client.
    if (refusal == 0) {
        const bool itself = asDirectory || manager->isNoDereference();
        exists = link->exists(itself);
        if (exists) {
            linkIsDirectory = link->isDirectory(itself);
            if (reason == 0 && linkIsDirectory) {
                reason = Reasons::REASON_IS_DIR;
            }
        }
    }
    const bool linkAsDirectory = refusal == 0 && target.isAbsolute() && target.exists(false) && target.isDirectory(false);
    return new KivdiLinkFile(&target, manager->nextSequence(), sourceIndex, specifier, linkAsDirectory, asDirectory,
                             exists, exists, linkIsDirectory, reason);
}

bool KivdiLinkFileFinder::_offerFileForAccepted(KivdiLinkFile* entry) {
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

uint8_t KivdiLinkFileFinder::_step() {
    KivdiLinkManager* manager = _manager();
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
    std::unique_ptr<KivdiLinkFile> entry(_createNextFileToLink());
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
    KivdiLinkFile* put = entry.release();
    if (!_offerFileForAccepted(put)) {
        notOffered_ = put;
        return STATUS_PAUSED_;
    }
    return STATUS_DONE_;
}

uint8_t KivdiLinkFileFinder::_onAborted() {
    _manager()->onModuleFinished(MODULE_, STATUS_ABORTED_, getState());
    return STATUS_ABORTED_;
}

// ---- requester

KivdiLinkFileRequester::KivdiLinkFileRequester()
    : KivdOperationWorker(MODULE_, CLAZZ, "_kiv::driver::link::initiator::KivdiLinkFileRequester_thread") {
    constexpr size_t unbounded = std::numeric_limits<size_t>::max();
    waiting_.setCapacity(unbounded);
    confirmation_.setCapacity(unbounded);
    accepted_.setCapacity(unbounded);
    creationPerformed_.setCapacity(unbounded);
    notification_.setCapacity(unbounded);
}

KivdiLinkFileRequester::~KivdiLinkFileRequester() = default;

void KivdiLinkFileRequester::setSessionInitiator(session::KivdLinkInitiatorSessionAdapter* adapter) {
    kivdSetOnce(adapter_, adapter, CLAZZ, __LINE__);
}
void KivdiLinkFileRequester::setManager(KivdiLinkManager* manager) {
    kivdSetOnce(manager_, manager, CLAZZ, __LINE__);
    _setManager(manager);
}
void KivdiLinkFileRequester::setFinderState(::_kiv::driver::KivdModuleState* state) {
    kivdSetOnce(finderState_, state, CLAZZ, __LINE__);
}
void KivdiLinkFileRequester::setCreatorState(::_kiv::driver::KivdModuleState* state) {
    kivdSetOnce(creatorState_, state, CLAZZ, __LINE__);
}

session::KivdLinkInitiatorSessionAdapter* KivdiLinkFileRequester::_adapter() const {
    if (adapter_ == nullptr) {
        throw lr::LuzoIllegalStateException(CLAZZ, __LINE__);
    }
    return adapter_;
}
KivdiLinkManager* KivdiLinkFileRequester::_manager() const {
    if (manager_ == nullptr) {
        throw lr::LuzoIllegalStateException(CLAZZ, __LINE__);
    }
    return manager_;
}

void KivdiLinkFileRequester::setup() {
    KivdiLinkManager* manager = _manager();
    _adapter()->setMaximumNumberOfFileRequests(manager->getProperties().getMaximumNumberOfFilesOnce());
    _adapter()->requestHeaderBlockSizeSetup(manager->getInitialHeaderBlockSize(), manager->getMaximumHeaderBlockSize());
}

void KivdiLinkFileRequester::_onFirstStep() {
    if (confirming_.isWaiting()) {
        confirming_.notifyState(KivdModuleState::PERFORMING);
    }
    if (notifying_.isWaiting()) {
        notifying_.notifyState(KivdModuleState::PERFORMING);
    }
}

void KivdiLinkFileRequester::_throwWhenAborting() const {
    if (_hasAbort()) {
        throw KivdException(CLAZZ, __LINE__, true);
    }
}

void KivdiLinkFileRequester::_putInto(KivdOperationFileMap& map, KivdiLinkFile* entry) {
    ::_kiv::driver::KivdOperationFile* previous = nullptr;
    while (!map.put(entry->getSequence(), entry, &previous)) {
        _throwWhenAborting();
        map.waitForPut(WAIT_MICROSECONDS);
    }
}

void KivdiLinkFileRequester::_offerConfirm(KivdiLinkFile* entry, uint16_t reason) {
    session::KivdLinkInitiatorSessionAdapter* adapter = _adapter();
    while (!adapter->requestFileToConfirm(*entry, reason)) {
        _throwWhenAborting();
        adapter->waitForRequestFileToConfirm(WAIT_MICROSECONDS);
    }
}

void KivdiLinkFileRequester::_offerNotify(KivdiLinkFile* entry, uint16_t reason) {
    session::KivdLinkInitiatorSessionAdapter* adapter = _adapter();
    while (!adapter->requestFileToNotify(*entry, reason)) {
        _throwWhenAborting();
        adapter->waitForRequestFileToNotify(WAIT_MICROSECONDS);
    }
}

void KivdiLinkFileRequester::_confirm(KivdiLinkFile* entry) {
    KivdiLinkManager* manager = _manager();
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

void KivdiLinkFileRequester::_notify(KivdiLinkFile* entry) {
    _putInto(notification_, entry);
    _manager()->notifyFileNotifying(entry);
    _offerNotify(entry, 0);
}

uint8_t KivdiLinkFileRequester::_step() {
    session::KivdLinkInitiatorSessionAdapter* adapter = _adapter();
    KivdiLinkManager* manager = _manager();
    bool worked = false;
    if (auto* entry = static_cast<KivdiLinkFile*>(waiting_.poll()); entry != nullptr) {
        _confirm(entry);
        worked = true;
    } else if (finderState_ != nullptr && finderState_->isFinished()) {
        adapter->flushFileRequestsToConfirm();
        if (waiting_.size() == 0 && confirmation_.size() == 0 && !confirming_.isFinished()) {
            confirming_.finish();
        }
    }
    if (auto* entry = static_cast<KivdiLinkFile*>(creationPerformed_.poll()); entry != nullptr) {
        _notify(entry);
        worked = true;
    } else if (creatorState_ != nullptr && creatorState_->isFinished()) {
        adapter->flushFileRequestsToNotify();
        if (creationPerformed_.size() == 0 && notification_.size() == 0 && !notifying_.isFinished()) {
            notifying_.finish();
        }
    }
    if (!worked) {
        const bool othersFinished = finderState_ != nullptr && finderState_->isFinished() && creatorState_ != nullptr &&
                                    creatorState_->isFinished();
        if (othersFinished && waiting_.size() == 0 && confirmation_.size() == 0 && accepted_.size() == 0 &&
            creationPerformed_.size() == 0 && notification_.size() == 0) {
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

uint8_t KivdiLinkFileRequester::_onAborted() {
    KivdiLinkManager* manager = _manager();
    session::KivdLinkInitiatorSessionAdapter* adapter = _adapter();
    if (manager->supportsOperationModuleControl()) {
        adapter->shutdownFileRequests(false);
    }
    manager->onModuleFinished(MODULE_, STATUS_ABORTED_, getState());
    if (!manager->supportsOperationModuleControl()) {
        adapter->noFurtherRequests();
    }
    return STATUS_ABORTED_;
}

void KivdiLinkFileRequester::notifyFileResponse(uint32_t sequence, uint16_t reason) {
    KivdiLinkManager* manager = _manager();
    if (auto* entry = static_cast<KivdiLinkFile*>(confirmation_.get(sequence)); entry != nullptr) {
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
    if (auto* entry = static_cast<KivdiLinkFile*>(notification_.get(sequence)); entry != nullptr) {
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

void KivdiLinkFileRequester::notifyBlockSize(uint32_t size) {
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

// ---- creator

KivdiLinkLinkCreator::~KivdiLinkLinkCreator() = default;

void KivdiLinkLinkCreator::setSessionInitiator(session::KivdLinkInitiatorSessionAdapter* adapter) {
    kivdSetOnce(adapter_, adapter, CLAZZ, __LINE__);
}
void KivdiLinkLinkCreator::setManager(KivdiLinkManager* manager) {
    kivdSetOnce(manager_, manager, CLAZZ, __LINE__);
    _setManager(manager);
}
void KivdiLinkLinkCreator::setFileQueueOnAccepted(KivdOperationFileQueue* queue) {
    kivdSetOnce(accepted_, queue, CLAZZ, __LINE__);
}
void KivdiLinkLinkCreator::setFileQueueOnCreationPerformed(KivdOperationFileQueue* queue) {
    kivdSetOnce(creationPerformed_, queue, CLAZZ, __LINE__);
}
void KivdiLinkLinkCreator::setRequesterStateConfirming(::_kiv::driver::KivdModuleState* state) {
    kivdSetOnce(confirming_, state, CLAZZ, __LINE__);
}

session::KivdLinkInitiatorSessionAdapter* KivdiLinkLinkCreator::_adapter() const {
    if (adapter_ == nullptr) {
        throw lr::LuzoIllegalStateException(CLAZZ, __LINE__);
    }
    return adapter_;
}
KivdiLinkManager* KivdiLinkLinkCreator::_manager() const {
    if (manager_ == nullptr) {
        throw lr::LuzoIllegalStateException(CLAZZ, __LINE__);
    }
    return manager_;
}

uint8_t KivdiLinkLinkCreator::_step() {
    if (accepted_ == nullptr || confirming_ == nullptr) {
        throw lr::LuzoIllegalStateException(CLAZZ, __LINE__);
    }
    if (auto* entry = static_cast<KivdiLinkFile*>(accepted_->poll()); entry != nullptr) {
        _createLink(entry);
        return STATUS_DONE_;
    }
    if (confirming_->isFinished() && accepted_->size() == 0) {
        _manager()->onModuleFinished(MODULE_, STATUS_FINISHED_, getState());
        return STATUS_FINISHED_;
    }
    // Confirmations may still come: idle with the loop's short pause rather than spin.
    return STATUS_IDLE_;
}

uint8_t KivdiLinkLinkCreator::_onAborted() {
    _manager()->onModuleFinished(MODULE_, STATUS_ABORTED_, getState());
    return STATUS_ABORTED_;
}

void KivdiLinkLinkCreator::_createLink(KivdiLinkFile* entry) {
    KivdiLinkManager* manager = _manager();
    manager->notifyFileCreating(entry);
    std::unique_ptr<KivFile> dereferenced(
        KivdLinkUtility::createDestinationDereferenced(manager->getDestination(), manager->isNoDereference()));
    KivFile& base = dereferenced ? *dereferenced : manager->getDestination();
    uint16_t reason = 0;
    try {
        const bool asDirectory = manager->hasDestinationAsDirectory(dereferenced.get());
        if (manager->isSymbolic()) {
            reason = asDirectory ? _createSymlinkToDir(entry, base) : _createSymlinkToFile(entry, base);
        } else {
            reason = asDirectory ? _createLinkToDir(entry, base) : _createLinkToFile(entry, base);
        }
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
        _handleCreationAbort(entry, reason);
    }
}

uint16_t KivdiLinkLinkCreator::_checkDirectory(KivFile& dir) {
    const bool itself = _manager()->isNoDereference();
    if (!dir.exists(itself)) {
        return Reasons::REASON_FILE_NOT_FOUND;
    }
    if (!dir.isDirectory(itself)) {
        return REASON_NOT_A_DIRECTORY;
    }
    return 0;
}

uint16_t KivdiLinkLinkCreator::_checkLinkName(KivdiLinkFile* entry, KivFile& link) {
    KivdiLinkManager* manager = _manager();
    if (link.exists(true)) {
        if (link.isDirectory(true)) {
            return Reasons::REASON_IS_DIR;
        }
        if (!manager->isForce() && !manager->isInteractive()) {
            return Reasons::REASON_FILE_ALREADY_EXISTS;
        }
    }
    return _checkUncovered(entry, link);
}

// Something at the link path that was not there when the client confirmed is replaced only
// with force: the client's answer did not cover it.
uint16_t KivdiLinkLinkCreator::_checkUncovered(KivdiLinkFile* entry, KivFile& link) {
    if (link.exists(true) && !entry->linkToExists() && !_manager()->isForce()) {
        return Reasons::REASON_FILE_ALREADY_EXISTS;
    }
    return 0;
}

uint16_t KivdiLinkLinkCreator::_createSymlinkToDir(KivdiLinkFile* entry, KivFile& dir) {
    KivdiLinkManager* manager = _manager();
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "create_symlink_to_dir (%s => %s) ...", printable(entry->getPath()).c_str(),
                  printable(manager->getDestination().getPath()).c_str());
    if (uint16_t reason = _checkDirectory(dir); reason != 0) {
        return reason;
    }
    std::unique_ptr<KivFile> content(KivdLinkUtility::createSymlinkTarget(
        *entry, manager->getCurrentDirectory(), manager->getSymlinkTargetExpandRelativeToAbsolute(), nullptr));
    std::unique_ptr<KivFile> link(KivdLinkUtility::createLinkTo(*entry, dir, true));
    if (uint16_t reason = _checkUncovered(entry, *link); reason != 0) {
        return reason;
    }
    return _makeSymlink(entry, *content, *link);
}

uint16_t KivdiLinkLinkCreator::_createSymlinkToFile(KivdiLinkFile* entry, KivFile& link) {
    KivdiLinkManager* manager = _manager();
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "create_symlink_to_file (%s => %s) ...", printable(entry->getPath()).c_str(),
                  printable(manager->getDestination().getPath()).c_str());
    if (uint16_t reason = _checkLinkName(entry, link); reason != 0) {
        return reason;
    }
    std::unique_ptr<KivFile> content(KivdLinkUtility::createSymlinkTarget(
        *entry, manager->getCurrentDirectory(), manager->getSymlinkTargetExpandRelativeToAbsolute(), nullptr));
    return _makeSymlink(entry, *content, link);
}

uint16_t KivdiLinkLinkCreator::_makeSymlink(KivdiLinkFile* entry, KivFile& content, KivFile& link) {
    KivdiLinkManager* manager = _manager();
    if (uint16_t reason = _acquire(content, link); reason != 0) {
        return reason;
    }
    if (uint16_t reason = _deletePrevious(link); reason != 0) {
        return reason;
    }
    if (!link.mksymlink(content.getPath())) {
        return Reasons::REASON_CREATE_LINK_ERROR;
    }
    if (manager->hasAccessRightsToken()) {
        link.writeUnixOwners(manager->getAccessRightsToken()->getUID(), manager->getAccessRightsToken()->getGID());
    }
    _handleCreationPerformed(entry, content, link, true);
    return 0;
}

uint16_t KivdiLinkLinkCreator::_createLinkToDir(KivdiLinkFile* entry, KivFile& dir) {
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "create_link_to_dir (%s => %s) ...", printable(entry->getPath()).c_str(),
                  printable(_manager()->getDestination().getPath()).c_str());
    if (uint16_t reason = _checkDirectory(dir); reason != 0) {
        return reason;
    }
    std::unique_ptr<KivFile> link(KivdLinkUtility::createLinkTo(*entry, dir, true));
    return _makeLink(entry, *link);
}

uint16_t KivdiLinkLinkCreator::_createLinkToFile(KivdiLinkFile* entry, KivFile& link) {
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "create_link_to_file (%s => %s) ...", printable(entry->getPath()).c_str(),
                  printable(_manager()->getDestination().getPath()).c_str());
    if (uint16_t reason = _checkLinkName(entry, link); reason != 0) {
        return reason;
    }
    return _makeLink(entry, link);
}

uint16_t KivdiLinkLinkCreator::_makeLink(KivdiLinkFile* entry, KivFile& link) {
    KivdiLinkManager* manager = _manager();
    std::unique_ptr<KivFile> source(
        KivdLinkUtility::createLinkTarget(*entry, manager->getCurrentDirectory(), manager->isLogical()));
    if (!source->exists(true)) {
        return Reasons::REASON_FILE_NOT_FOUND;
    }
    if (source->isDirectory(false)) {
        return Reasons::REASON_IS_DIR;
    }
    if (uint16_t reason = _checkUncovered(entry, link); reason != 0) {
        return reason;
    }
    if (uint16_t reason = _acquire(*source, link); reason != 0) {
        return reason;
    }
    if (uint16_t reason = _deletePrevious(link); reason != 0) {
        return reason;
    }
    if (!link.mklink(source->getPath())) {
        return Reasons::REASON_CREATE_LINK_ERROR;
    }
    _handleCreationPerformed(entry, *source, link, false);
    return 0;
}

uint16_t KivdiLinkLinkCreator::_acquire(KivFile& content, KivFile& link) {
    KivdiLinkManager* manager = _manager();
    std::unique_ptr<KivFile> referent(manager->createTargetToAcquire(content, &link));
    if (referent->getPath() == link.getPath()) {
        return REASON_SAME_FILE;
    }
    KivdDocumentRoot::DOC_RJT_REASON reason = KivdDocumentRoot::DOC_RJT_REASON_NONE;
    if (!manager->acquireReferPath(*referent, reason)) {
        return refusalOf(reason);
    }
    reason = KivdDocumentRoot::DOC_RJT_REASON_NONE;
    if (!manager->acquireCreate(link, reason)) {
        return refusalOf(reason);
    }
    return 0;
}

uint16_t KivdiLinkLinkCreator::_deletePrevious(KivFile& link) {
    if (!link.exists(true)) {
        return 0;
    }
    if (link.isDirectory(true)) {
        return Reasons::REASON_IS_DIR;
    }
    KivdDocumentRoot::DOC_RJT_REASON reason = KivdDocumentRoot::DOC_RJT_REASON_NONE;
    if (!_manager()->acquireDelete(link, reason)) {
        return refusalOf(reason);
    }
    if (!link._delete()) {
        return REASON_CANNOT_DELETE;
    }
    return 0;
}

void KivdiLinkLinkCreator::_handleCreationPerformed(KivdiLinkFile* entry, KivFile& content, KivFile& link,
                                                    bool symbolic) {
    if (creationPerformed_ == nullptr) {
        throw lr::LuzoIllegalStateException(CLAZZ, __LINE__);
    }
    entry->setCreated(true, content.getPath(), link.getPath(), symbolic);
    std::unique_lock<std::mutex> lock(creationPerformed_->getMutex());
    _manager()->notifyFileCreated(entry);
    while (!creationPerformed_->offerInLock(entry)) {
        if (_hasAbort()) {
            throw KivdException(CLAZZ, __LINE__, true);
        }
        ::_kiv::transport::KivtTimeSource::current().waitFor(creationPerformed_->getCond(), lock, WAIT_MICROSECONDS);
    }
}

void KivdiLinkLinkCreator::_handleCreationAbort(KivdiLinkFile* entry, uint16_t reason) {
    session::KivdLinkInitiatorSessionAdapter* adapter = _adapter();
    while (!adapter->requestFileToNotify(*entry, reason)) {
        if (_hasAbort()) {
            throw KivdException(CLAZZ, __LINE__, true);
        }
        adapter->waitForRequestFileToNotify(WAIT_MICROSECONDS);
    }
    _manager()->notifyFileRejected(entry, reason);
}

}  // namespace _kiv::driver::link::initiator
