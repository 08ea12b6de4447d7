#include "transfer/responder/kivdtr_file_sync_deleter.h"

#include <errno.h>
#include <sys/stat.h>

#include <array>
#include <chrono>
#include <cstring>
#include <mutex>
#include <string>

#include "foundation/log/luzo_log.h"
#include "foundation/rt/exceptions.h"
#include "foundation/rt/failure_detail.h"
#include "foundation/rt/luzo_system.h"
#include "foundation/rt/reasons.h"
#include "protocol/session/records/kivd_document_root.h"
#include "protocol/session/records/kivd_exception.h"
#include "runtime/kiv_file.h"
#include "runtime/log/kiv_log.h"
#include "transfer/responder/kivdtr_delayed_deletion_list.h"
#include "transfer/responder/kivdtr_destination_tree.h"
#include "transfer/responder/kivdtr_manager.h"
#include "transfer/responder/kivdtr_properties.h"
#include "transfer/responder/kivdtr_sync_file.h"
#include "transfer/session/kivp_session_responder.h"

namespace _kiv::driver::transfer::responder {

namespace lr = ::luzo::_rt;
using ::_kiv::driver::KivdDocumentRoot;
using ::_kiv::driver::KivdException;
using ::_kiv::driver::KivdModuleState;

KivdtrFileSyncDeleter::~KivdtrFileSyncDeleter() {
    stop();
    join();
    // Entries still queued were registered with the manager, which releases them at unload.
}

void KivdtrFileSyncDeleter::setManager(KivdtrManager* manager) {
    ::_kiv::driver::kivdSetOnce(manager_, manager, CLAZZ, __LINE__);
    _setManager(manager);
}

void KivdtrFileSyncDeleter::setSessionResponder(::_kiv::driver::transfer::session::KivpSessionResponder_* adapter) {
    ::_kiv::driver::kivdSetOnce(adapter_, adapter, CLAZZ, __LINE__);
}

void KivdtrFileSyncDeleter::setRequesterState(KivdModuleState* state) {
    ::_kiv::driver::kivdSetOnce(requesterState_, state, CLAZZ, __LINE__);
}

KivdtrManager* KivdtrFileSyncDeleter::_checkManager(int32_t line) const {
    if (manager_ == nullptr) {
        throw lr::LuzoIllegalStateException(CLAZZ, line);
    }
    return manager_;
}

::_kiv::driver::transfer::session::KivpSessionResponder_* KivdtrFileSyncDeleter::_checkAdapter(int32_t line) const {
    if (adapter_ == nullptr) {
        throw lr::LuzoIllegalStateException(CLAZZ, line);
    }
    return adapter_;
}

KivdModuleState* KivdtrFileSyncDeleter::_checkRequesterState(int32_t line) const {
    if (requesterState_ == nullptr) {
        throw lr::LuzoIllegalStateException(CLAZZ, line);
    }
    return requesterState_;
}

void KivdtrFileSyncDeleter::setup() {
    KivdtrManager* manager = _checkManager(__LINE__);
    queue_.setCapacity(QUEUE_CAPACITY_);
    if (manager->isSyncExRsyncCompatible() && manager->isSyncExDeleteDelay()) {
        const std::string home = _homeDirectory(*manager);
        delayed_.reset(KivdrTransferDelayedDeleteFiles::createInstanceOrPrivate(
            home.empty() ? std::string() : home + "/" + ".kiv", *manager));
    }
    if (manager->pausesSyncModulesAtSetup() || manager->pausesSyncDeleterAtSetup()) {
        state_.notifyState(KivdModuleState::PAUSED);
    }
    // Without recursion nothing below a directory was walked or sent: one that goes is asked
    // about entry by entry first. A backup takes the directory whole.
    expands_ = !manager->isFindInRecursive() && manager->getProperties().isSyncExDirsNoRecursive() &&
               !(manager->isSyncExRsyncCompatible() && manager->isSyncExBackup());
    _LUZOVLogDebug(CLAZZ, 0, __LINE__, "Done.");
}

std::string KivdtrFileSyncDeleter::_homeDirectory(KivdtrManager& manager) {
    std::string home = manager.getHomeDirectory();
    if (home.empty()) {
        // A client (a local copy, a pull) knows no session home: the list goes to the home of the
        // user running it.
        home = ::luzo::_rt::LuzoSystem::getHomeDirectory(nullptr);
    }
    // An unknown home would put the list into the file system's root: the list then goes to a
    // private temporary directory instead.
    if (home == "/") {
        return std::string();
    }
    return home;
}

void KivdtrFileSyncDeleter::notifyFileSyncResponse(KivdtrSyncFile* entry, unsigned short reason) {
    KivdtrManager* manager = _checkManager(__LINE__);
    if (entry == nullptr) {
        throw lr::LuzoNullPointerException(CLAZZ, __LINE__);
    }
    const uint32_t sequence = entry->getSequence();
    if (entry->isUnreadable() || entry->isUncarried() || entry->isUnreachable()) {
        // Whatever the answer, a directory the walk could not read, or a name the peer could not
        // judge, is kept: the deleter tells the peer why, in its order with the deletions.
        statistics_.updateOnFileForAccepted();
        manager->notifySyncFileAccepted(entry, reason);
        _queueForDeletion(entry);
    } else if (reason == REASON_NONE_) {
        statistics_.updateOnFileForAccepted();
        statistics_.updateOnFileForCompleted();
        manager->notifySyncFileAccepted(entry, REASON_NONE_);
        manager->notifySyncFileCompleted(entry, false, REASON_NONE_);
        _settled(sequence);
    } else if (reason == REASON_FILE_NOT_FOUND_) {
        statistics_.updateOnFileForAccepted();
        manager->notifySyncFileAccepted(entry, REASON_FILE_NOT_FOUND_);
        if (expands_ && !held_.isAdopted(sequence) && _isRealDirectory(*entry)) {
            held_.holdToExpand(entry);
        } else {
            _takeMissing(entry);
        }
    } else {
        if (expands_ && reason == REASON_LIMIT_REACHED_) {
            // What the limit keeps keeps every held directory above it; a directory kept before
            // its entries were asked about has them asked about too, so that each counts as kept.
            held_.keptByLimit(sequence);
            if (!held_.isAdopted(sequence) && _isRealDirectory(*entry)) {
                held_.listKept(entry->getPath(), entry->getSpecifier());
            }
        }
        statistics_.updateOnFileForErrorConfirming();
        // The rejection takes the entry out of the manager's map and releases it.
        manager->notifySyncFileRejected(entry, reason);
        if (reason::isFailure(reason) && reason != REASON_FILE_SIZE_OVER_LIMIT_ && manager->isHaltInFailure()) {
            manager->abort(reason);
        }
        _settled(sequence);
    }
    // Counted once a directory it holds back is known to the requester.
    answers_.fetch_add(1);
}

void KivdtrFileSyncDeleter::_takeMissing(KivdtrSyncFile* entry) {
    if (held_.holdIfWaiting(entry)) {
        return;
    }
    if (!_export(entry)) {
        _queueForDeletion(entry);
    }
}

bool KivdtrFileSyncDeleter::_export(KivdtrSyncFile* entry) {
    // Tested and written under the list's own lock: answers of several threads append at once,
    // and the list may be switched to reading meanwhile (the entry then goes at once).
    const uint32_t sequence = entry->getSequence();
    if (delayed_ == nullptr || !delayed_->exportUnlessReading(entry)) {
        return false;
    }
    // The record holds all the deleter needs; the entry comes back from the list later.
    std::unique_ptr<KivdtrSyncFile> removed(_checkManager(__LINE__)->removeSyncFile(sequence));
    // In the list's order it goes after what it holds.
    _settled(sequence);
    return true;
}

void KivdtrFileSyncDeleter::_settled(uint32_t sequence) {
    if (expands_) {
        _release(held_.settled(sequence));
    }
}

void KivdtrFileSyncDeleter::notifyDirectoryExpanded(uint32_t sequence) { _release(held_.expanded(sequence)); }

void KivdtrFileSyncDeleter::_release(std::vector<KivdtrSyncFile*> entries) {
    for (KivdtrSyncFile* entry : entries) {
        if (!_export(entry)) {
            _queueForDeletion(entry);
        }
    }
}

bool KivdtrFileSyncDeleter::_isRealDirectory(const KivdtrSyncFile& entry) const {
    const std::shared_ptr<KivdtrDestinationTree>& tree = _checkManager(__LINE__)->getTree();
    if (tree == nullptr) {
        return false;
    }
    try {
        const std::string specifier = KivdtrDestinationTree::checkSpecifier(entry.getSpecifier());
        struct stat status {};
        return tree->lstat(KivdtrDestinationTree::join(tree->getDestination(), specifier), status) &&
               S_ISDIR(status.st_mode);
    } catch (const lr::LuzoException&) {
        return false;
    }
}

void KivdtrFileSyncDeleter::_queueForDeletion(KivdtrSyncFile* entry) {
    std::unique_lock<std::mutex> lock(queue_.getMutex());
    while (!queue_.offerInLock(entry)) {
        queue_.getCond().wait_for(lock, std::chrono::microseconds(QUEUE_WAIT_MICROSECONDS_));
        if (_hasAbort()) {
            throw KivdException(CLAZZ, __LINE__, true);
        }
    }
    queue_.getCond().notify_all();
}

uint8_t KivdtrFileSyncDeleter::_onAborted() {
    if (state_.isPaused()) {
        state_.notifyState(KivdModuleState::PERFORMING);
    }
    _flushAndWaitSunk();
    _checkManager(__LINE__)->onModuleFinished(MODULE_NUMBER_, STATUS_ABORTED_, state_);
    return STATUS_ABORTED_;
}

void KivdtrFileSyncDeleter::_logSecurityFailure(const lr::LuzoSecurityException& exception) {
    _LUZOLogInfo(CLAZZ, 0, __LINE__, "You have a security error during deleting files on synchronization. %s",
                 exception.getMessages().c_str());
}

void KivdtrFileSyncDeleter::_flushAndWaitSunk() {
    ::_kiv::driver::transfer::session::KivpSessionResponder_* adapter = _checkAdapter(__LINE__);
    adapter->flushSyncFileRequests();
    adapter->waitForSyncFileRequestsSunk(0);
}

uint8_t KivdtrFileSyncDeleter::_step() {
    KivdtrManager* manager = _checkManager(__LINE__);
    if (delayed_ != nullptr && !delayed_->isImporting() && !delayed_->isClosed()) {
        // Answers may still be appended until the requester is done and every entry is answered;
        // the entries left in the map then are the unreadable directories on the queue.
        if (!_checkRequesterState(__LINE__)->isFinished() || manager->getSizeOfSyncFiles() != queue_.size()) {
            return STATUS_PAUSED_;
        }
        delayed_->fixExport();
    }
    return _perform();
}

KivdtrSyncFile* KivdtrFileSyncDeleter::_nextEntry() {
    if (delayed_ != nullptr && delayed_->isImporting() && !delayed_->isClosed()) {
        std::unique_ptr<KivdtrSyncFile> entry(delayed_->createByImport());
        if (entry == nullptr) {
            delayed_->close();
            return nullptr;
        }
        if (!_checkManager(__LINE__)->putSyncFile(entry.get())) {
            // The map is empty in this phase; a refusal would lose the entry's result silently.
            throw lr::LuzoIllegalStateException(CLAZZ, __LINE__);
        }
        return entry.release();
    }
    return static_cast<KivdtrSyncFile*>(queue_.poll());
}

uint8_t KivdtrFileSyncDeleter::_perform() {
    KivdtrManager* manager = _checkManager(__LINE__);
    KivdModuleState* requester = _checkRequesterState(__LINE__);
    try {
        KivdtrSyncFile* entry = _nextEntry();
        if (entry != nullptr) {
            const uint32_t sequence = entry->getSequence();
            statistics_.updateOnFileForSyncing();
            manager->notifySyncFileSyncing(entry);
            _deleteSyncFile(entry);
            _settled(sequence);
            return STATUS_DONE_;
        }
    } catch (const KivdException& e) {
        if (e.isThrownByAnotherReason()) {
            throw;
        }
        if (manager->abort(REASON_INTERNAL_ERROR_)) {
            _LUZOLogInfo(CLAZZ, 0, __LINE__, "You have an error during deleting a file at synchronization. %s",
                         KIVLogGetLevel() > 2 ? e.getMessages().c_str() : e.what());
        }
        return STATUS_DONE_;
    } catch (const lr::LuzoSecurityException&) {
        throw;
    } catch (const lr::LuzoException& e) {
        if (manager->abort(REASON_INTERNAL_ERROR_)) {
            _LUZOLogInfo(CLAZZ, 0, __LINE__, "You have an error during deleting a file at synchronization. %s",
                         KIVLogGetLevel() > 2 ? e.getMessages().c_str() : e.what());
        }
        return STATUS_DONE_;
    }
    if (!requester->isFinished() || queue_.size() != 0 || manager->getSizeOfSyncFiles() != 0) {
        return STATUS_IDLE_;
    }
    if (delayed_ != nullptr && !delayed_->isClosed()) {
        return STATUS_IDLE_;
    }
    _flushAndWaitSunk();
    manager->onModuleFinished(MODULE_NUMBER_, STATUS_FINISHED_, state_);
    return STATUS_FINISHED_;
}

bool KivdtrFileSyncDeleter::_delete(const std::string& specifier, const std::string& path, uint16_t& refusal,
                                    std::string& cause, bool& backupOfRun) {
    KivdtrManager* manager = _checkManager(__LINE__);
    KivdtrDestinationTree& tree = *manager->getTree();
    std::unique_ptr<::_kiv::_rt::KivFile> file(::_kiv::_rt::KivFile::createInstance(path));
    KivdDocumentRoot::DOC_RJT_REASON rejected = KivdDocumentRoot::DOC_RJT_REASON_NONE;
    if (!manager->acquireDelete(*file, rejected)) {
        refusal = rejected == KivdDocumentRoot::DOC_RJT_REASON_NOT_INCLUDED ? REASON_FILE_OUT_OF_DOC_ROOT_
                                                                             : REASON_FILE_ACCESS_DENIED_;
        _LUZOLogDebug(CLAZZ, 0, __LINE__, "delete_sync_file skipped [docroot] %s (reason=%u)", path.c_str(),
                      static_cast<unsigned>(rejected));
        return false;
    }
    const bool backup = manager->isSyncExRsyncCompatible() && manager->isSyncExBackup();
    struct stat status {};
    if (!backup && !tree.lstat(path, status)) {
        return false;
    }
    // The look and the backup are one step against the writer's backups; the turn is taken before
    // the directory times' turn, which the writer never holds while it backs up.
    std::unique_lock<std::recursive_mutex> backupTurn;
    if (backup && manager->keepsEarlierBackups()) {
        backupTurn = manager->takeBackupTurn();
        if (manager->isBackupOfRun(path)) {
            _LUZOLogDebug(CLAZZ, 0, __LINE__, "delete_sync_file skipped [backup_of_run] %s", path.c_str());
            backupOfRun = true;
            return false;
        }
    }
    // The directory's times, the source's once it was left, stay when the entry leaves it: a
    // deletion after the transfer (--delete-after, --delete-delay) would give it the time of the
    // deletion. A backup by suffix stays in the directory, so the directory did change.
    const std::string parent = KivdtrDestinationTree::parentOf(path);
    const std::unique_lock<std::recursive_mutex> turn = manager->takeDirectoryTimesTurn();
    struct stat parentStatus {};
    const bool leaves = !backup || !manager->getProperties().getSyncExBackupDirectory().empty();
    const bool keepTimes = leaves && manager->keepsDirectoryTimes() && tree.lstat(parent, parentStatus) &&
                           S_ISDIR(parentStatus.st_mode);
    // A directory is never removed with what it holds: its entries were judged one by one, also
    // without recursion (--dirs), where the requester asked about them before it came here; one
    // that still holds entries stays.
    const bool removed = backup ? manager->backupFileRsyncCompatible(file.get(), specifier, true, &cause)
                                : tree.remove(path, S_ISDIR(status.st_mode));
    if (removed && keepTimes) {
        std::array<struct timespec, 2> times = {parentStatus.st_atim, parentStatus.st_mtim};
        manager->exitedDirectoryTimes(parent, times);
        try {
            tree.utimensDirectory(parent, times.data());
        } catch (const lr::LuzoException& e) {
            _LUZOLogDebug(CLAZZ, 0, __LINE__, "delete_sync_file times not kept %s. %s", parent.c_str(), e.what());
        }
    }
    return removed;
}

bool KivdtrFileSyncDeleter::_isGone(const KivdtrManager& manager, const KivdtrDestinationTree& tree,
                                    const std::string& specifier) {
    // Missing itself, or under a parent that is missing or no longer a directory; a link on the way
    // is no such parent, unless it took the place of one this side cleared to make way.
    size_t from = 0;
    try {
        for (;;) {
            const size_t slash = specifier.find('/', from);
            struct stat status {};
            if (!tree.lstat(KivdtrDestinationTree::join(tree.getDestination(), specifier.substr(0, slash)), status)) {
                return true;
            }
            if (slash == std::string::npos) {
                return false;
            }
            if (!S_ISDIR(status.st_mode)) {
                return !S_ISLNK(status.st_mode) || manager.wasClearedToMakeWay(specifier.substr(0, slash));
            }
            from = slash + 1;
        }
    } catch (const lr::LuzoException&) {
        return false;
    }
}

bool KivdtrFileSyncDeleter::isGone(const std::string& specifier) const {
    const KivdtrManager* manager = _checkManager(__LINE__);
    const std::shared_ptr<KivdtrDestinationTree>& tree = manager->getTree();
    if (tree == nullptr || !KivdtrDestinationTree::isAcceptableSpecifier(specifier)) {
        return false;
    }
    return _isGone(*manager, *tree, KivdtrDestinationTree::checkSpecifier(specifier));
}

void KivdtrFileSyncDeleter::_deleteSyncFile(KivdtrSyncFile* entry) {
    KivdtrManager* manager = _checkManager(__LINE__);
    if (entry->isUnreadable()) {
        _LUZOLogDebug(CLAZZ, 0, __LINE__, "delete_sync_file skipped [unreadable] %s", entry->getSpecifier().c_str());
        if (manager->isSyncExRsyncCompatible()) {
            _notifyPeer(entry, REASON_FILE_ACCESS_DENIED_);
        }
        manager->notifySyncFileCompleted(entry, false, REASON_FILE_ACCESS_DENIED_);
        return;
    }
    if (entry->isUnreachable()) {
        _LUZOLogDebug(CLAZZ, 0, __LINE__, "delete_sync_file skipped [path_too_long] %s", entry->getSpecifier().c_str());
        // Said with the deletion's line where this half prints it; the reason alone travels.
        ::_kiv::reason::noteSyncFileCause(entry->getSequence(), std::strerror(ENAMETOOLONG));
        if (manager->isSyncExRsyncCompatible()) {
            _notifyPeer(entry, REASON_DELETE_FAILED_COMPAT_);
        }
        manager->notifySyncFileCompleted(entry, false, REASON_DELETE_FAILED_COMPAT_);
        return;
    }
    if (entry->isUncarried()) {
        _LUZOLogDebug(CLAZZ, 0, __LINE__, "delete_sync_file skipped [name_not_carried] %s",
                      entry->getSpecifier().c_str());
        if (manager->isSyncExRsyncCompatible()) {
            _notifyPeer(entry, REASON_DELETE_FAILED_COMPAT_);
        }
        manager->notifySyncFileCompleted(entry, false, REASON_DELETE_FAILED_COMPAT_);
        return;
    }
    if (manager->isNoApplicationIO()) {
        // A trial run touches nothing, but says each deletion the run would make, as the run does:
        // once, also where this side's own removal came to the entry first.
        _LUZOLogDebug(CLAZZ, 0, __LINE__, "delete_sync_file trial %s", entry->getSpecifier().c_str());
        const bool first = manager->claimTrialDeletion(entry->getSpecifier());
        if (manager->isSyncExRsyncCompatible()) {
            _notifyPeer(entry, first ? REASON_DELETED_ : REASON_NOT_DELETED_);
        }
        manager->notifySyncFileCompleted(entry, first, first ? REASON_DELETED_ : REASON_NOT_DELETED_);
        return;
    }
    const std::shared_ptr<KivdtrDestinationTree>& tree = manager->getTree();
    if (tree == nullptr) {
        throw lr::LuzoIllegalStateException(CLAZZ, __LINE__);
    }
    // The specifier, checked by the tree, names the entry; a stored or peer-made full path is never used.
    std::string path;
    std::string specifier;
    bool deleted = false;
    uint16_t refusal = 0;
    std::string cause;
    bool backupOfRun = false;
    try {
        specifier = KivdtrDestinationTree::checkSpecifier(entry->getSpecifier());
        path = KivdtrDestinationTree::join(tree->getDestination(), specifier);
        if (!manager->admitDeletions(1)) {
            // What this side removed to make way took the rest of the limit: the entry stays, as
            // one the sending side stops at.
            _LUZOLogDebug(CLAZZ, 0, __LINE__, "delete_sync_file skipped [max_delete] %s", path.c_str());
            if (manager->isSyncExRsyncCompatible()) {
                _notifyPeer(entry, REASON_NOT_DELETED_);
            }
            // The peer hears what it always heard; the run counts the deletion as stopped.
            manager->notifySyncFileCompleted(entry, false, REASON_LIMIT_REACHED_);
            return;
        }
        deleted = _delete(specifier, path, refusal, cause, backupOfRun);
    } catch (const lr::LuzoException& e) {
        // A link met on the way, a missing parent or a refused name: not deleted.
        _LUZOLogDebug(CLAZZ, 0, __LINE__, "delete_sync_file failed %s. %s", entry->getSpecifier().c_str(), e.what());
        deleted = false;
        cause = KivdtrDestinationTree::causeOf(e);
    }
    if (!deleted && !path.empty()) {
        manager->returnDeletions(1);
    }
    // This side may be removing a directory above to make way for the source's entry, or one the
    // run excludes: a failure is judged once that has ended. An entry gone by then, the area's
    // refusal of its path through what stands there now included, failed nothing.
    // A backup this run made is no entry the deletion failed at.
    bool gone = backupOfRun;
    if (!deleted && !path.empty() && !backupOfRun) {
        manager->waitWhileClearingAbove(specifier, [this] { return _hasAbort(); });
        gone = _isGone(*manager, *tree, specifier);
    }
    if (!manager->isSyncExRsyncCompatible()) {
        manager->notifySyncFileCompleted(
            entry, deleted, deleted ? REASON_DELETED_ : (refusal != 0 && !gone ? refusal : REASON_NOT_DELETED_));
        return;
    }
    uint16_t reason = REASON_DELETED_;
    if (deleted) {
        _LUZOLogDebug(CLAZZ, 0, __LINE__, "delete_sync_file deleting %s", path.c_str());
    } else if (refusal != 0 && !gone) {
        reason = refusal;
    } else {
        struct stat status {};
        bool nonEmptyDirectory = false;
        try {
            nonEmptyDirectory = !path.empty() && !gone && tree->lstat(path, status) && S_ISDIR(status.st_mode) &&
                                !tree->list(path).empty();
        } catch (const lr::LuzoException&) {
            nonEmptyDirectory = false;
        }
        if (gone) {
            // Already removed, most often with a directory in the way: nothing failed, nothing to show.
            reason = REASON_NOT_DELETED_;
            _LUZOLogDebug(CLAZZ, 0, __LINE__, "delete_sync_file skipped [not_found] %s", path.c_str());
        } else if (nonEmptyDirectory && expands_ && held_.isKeptByLimit(entry->getSequence())) {
            // Answered before the limit kept what it holds: it stays as one the limit stopped.
            _LUZOLogDebug(CLAZZ, 0, __LINE__, "delete_sync_file skipped [max_delete_below] %s", path.c_str());
            _notifyPeer(entry, REASON_NOT_DELETED_);
            manager->notifySyncFileCompleted(entry, false, REASON_LIMIT_REACHED_);
            return;
        } else if (nonEmptyDirectory) {
            reason = REASON_NON_EMPTY_DIRECTORY_COMPAT_;
            _LUZOLogDebug(CLAZZ, 0, __LINE__, "delete_sync_file skipped [cannot_del_non_empty_dir] %s", path.c_str());
        } else {
            reason = REASON_DELETE_FAILED_COMPAT_;
            _LUZOLogDebug(CLAZZ, 0, __LINE__, "delete_sync_file skipped [del_error] %s",
                          path.empty() ? entry->getSpecifier().c_str() : path.c_str());
            // Said with the deletion's line where this half prints it; the reason alone travels.
            ::_kiv::reason::noteSyncFileCause(entry->getSequence(), cause);
        }
    }
    _notifyPeer(entry, reason);
    manager->notifySyncFileCompleted(entry, deleted, reason);
}

void KivdtrFileSyncDeleter::_notifyPeer(KivdtrSyncFile* entry, uint16_t reason) {
    ::_kiv::driver::transfer::session::KivpSessionResponder_* adapter = _checkAdapter(__LINE__);
    while (!adapter->requestSyncFileToNotify(entry, reason)) {
        adapter->waitForRequestSyncFile(0);
        if (_hasAbort()) {
            throw KivdException(CLAZZ, __LINE__, true);
        }
    }
}

}  // namespace _kiv::driver::transfer::responder
