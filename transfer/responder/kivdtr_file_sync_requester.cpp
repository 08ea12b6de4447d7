#include "transfer/responder/kivdtr_file_sync_requester.h"

#include <sys/stat.h>

#include <memory>
#include <string>

#include "driver/kivd_utility.h"
#include "foundation/log/luzo_log.h"
#include "foundation/rt/exceptions.h"
#include "protocol/messages/kivp_protocol_version.h"
#include "protocol/session/records/kivd_document_root.h"
#include "protocol/session/records/kivd_exception.h"
#include "runtime/kiv_file.h"
#include "runtime/log/kiv_log.h"
#include "transfer/responder/kivdtr_destination_tree.h"
#include "transfer/responder/kivdtr_file_sync_deleter.h"
#include "transfer/responder/kivdtr_manager.h"
#include "transfer/responder/kivdtr_sync_file.h"
#include "transfer/session/kivp_session_responder.h"

namespace _kiv::driver::transfer::responder {

namespace lr = ::luzo::_rt;
using ::_kiv::driver::KivdDocumentRoot;
using ::_kiv::driver::KivdException;
using ::_kiv::driver::KivdModuleState;
using ::_kiv::proto::version::KivpProtocolVersion;

KivdtrFileSyncRequester::~KivdtrFileSyncRequester() {
    stop();
    join();
}

void KivdtrFileSyncRequester::setManager(KivdtrManager* manager) {
    ::_kiv::driver::kivdSetOnce(manager_, manager, CLAZZ, __LINE__);
    _setManager(manager);
}

void KivdtrFileSyncRequester::setSessionResponder(::_kiv::driver::transfer::session::KivpSessionResponder_* adapter) {
    ::_kiv::driver::kivdSetOnce(adapter_, adapter, CLAZZ, __LINE__);
}

void KivdtrFileSyncRequester::setFinderState(KivdModuleState* state) {
    ::_kiv::driver::kivdSetOnce(finderState_, state, CLAZZ, __LINE__);
}

KivdtrManager* KivdtrFileSyncRequester::_checkManager(int32_t line) const {
    if (manager_ == nullptr) {
        throw lr::LuzoIllegalStateException(CLAZZ, line);
    }
    return manager_;
}

::_kiv::driver::transfer::session::KivpSessionResponder_* KivdtrFileSyncRequester::_checkAdapter(int32_t line) const {
    if (adapter_ == nullptr) {
        throw lr::LuzoIllegalStateException(CLAZZ, line);
    }
    return adapter_;
}

KivdModuleState* KivdtrFileSyncRequester::_checkFinderState(int32_t line) const {
    if (finderState_ == nullptr) {
        throw lr::LuzoIllegalStateException(CLAZZ, line);
    }
    return finderState_;
}

void KivdtrFileSyncRequester::setup() {
    KivdtrManager* manager = _checkManager(__LINE__);
    queue_.setCapacity(QUEUE_CAPACITY_);
    if (manager->pausesSyncModulesAtSetup()) {
        state_.notifyState(KivdModuleState::PAUSED);
    }
    _LUZOVLogDebug(CLAZZ, 0, __LINE__, "Done.");
}

uint8_t KivdtrFileSyncRequester::_onAborted() {
    if (state_.isPaused()) {
        state_.notifyState(KivdModuleState::PERFORMING);
    }
    KivdtrManager* manager = _checkManager(__LINE__);
    ::_kiv::driver::transfer::session::KivpSessionResponder_* adapter = _checkAdapter(__LINE__);
    adapter->flushSyncFileRequests();
    if (manager->supportsOperationModuleControl()) {
        adapter->shutdownSyncFileRequests(false);
    }
    manager->onModuleFinished(MODULE_NUMBER_, STATUS_ABORTED_, state_);
    return STATUS_ABORTED_;
}

void KivdtrFileSyncRequester::_logSecurityFailure(const lr::LuzoSecurityException& exception) {
    _LUZOLogInfo(CLAZZ, 0, __LINE__, "You have a security error during requesting file synchronization. %s",
                 exception.getMessages().c_str());
}

bool KivdtrFileSyncRequester::_asksDocumentArea() const {
    const uint8_t version = _checkManager(__LINE__)->getProtocolVersion();
    const uint8_t number = KivpProtocolVersion::getVersionNumber(version);
    return number != 0 && !(number == 1 && KivpProtocolVersion::getVersionRevised(version) == 0);
}

void KivdtrFileSyncRequester::_makeSyncFileRequest(KivdtrSyncFile* entry) {
    KivdtrManager* manager = _checkManager(__LINE__);
    ::_kiv::driver::transfer::session::KivpSessionResponder_* adapter = _checkAdapter(__LINE__);
    statistics_.updateOnFileForConfirming();
    manager->notifySyncFileConfirming(entry);
    uint16_t reason = 0;
    if (_asksDocumentArea()) {
        KivdDocumentRoot::DOC_RJT_REASON rejected = KivdDocumentRoot::DOC_RJT_REASON_NONE;
        // An entry gone since it was listed (its directory removed or replaced meanwhile) is
        // refused through what stands there now: it is asked about as any other, and its deletion
        // finds it gone.
        if (!manager->acquireDelete(*entry, rejected) &&
            (deleter_ == nullptr || !deleter_->isGone(entry->getSpecifier()))) {
            reason = rejected == KivdDocumentRoot::DOC_RJT_REASON_NOT_INCLUDED ? REASON_FILE_OUT_OF_DOC_ROOT_
                                                                                : REASON_FILE_ACCESS_DENIED_;
        }
    }
    while (!adapter->requestSyncFile(entry, reason)) {
        adapter->waitForRequestSyncFile(0);
        if (_hasAbort()) {
            throw KivdException(CLAZZ, __LINE__, true);
        }
    }
    ++asked_;
}

KivdtrSyncFile* KivdtrFileSyncRequester::_nextEntry() {
    if (auto* entry = static_cast<KivdtrSyncFile*>(queue_.poll())) {
        return entry;
    }
    if (found_.empty()) {
        return nullptr;
    }
    KivdtrManager* manager = _checkManager(__LINE__);
    if (!manager->putSyncFile(found_.front().get())) {
        return nullptr;
    }
    KivdtrSyncFile* entry = found_.front().release();
    found_.pop_front();
    manager->notifySyncFileWaiting(entry);
    return entry;
}

void KivdtrFileSyncRequester::_expand(const KivdtrSyncFile& directory) {
    const uint32_t sequence = directory.getSequence();
    try {
        _list(directory.getPath(), directory.getSpecifier(), sequence, true);
    } catch (const lr::LuzoException& e) {
        // What could not be listed stays; the directory then fails as one that is not empty.
        _LUZOLogDebug(CLAZZ, 0, __LINE__, "expand not_listed %s. %s", directory.getSpecifier().c_str(), e.what());
    }
    deleter_->notifyDirectoryExpanded(sequence);
}

void KivdtrFileSyncRequester::_listKept(const std::string& path, const std::string& specifier) {
    try {
        _list(path, specifier, 0, false);
    } catch (const lr::LuzoException& e) {
        _LUZOLogDebug(CLAZZ, 0, __LINE__, "list_kept not_listed %s. %s", specifier.c_str(), e.what());
    }
    deleter_->getHeldDirectories().keptListed();
}

void KivdtrFileSyncRequester::_list(const std::string& path, const std::string& specifier, uint32_t directory,
                                    bool adopting) {
    KivdtrManager* manager = _checkManager(__LINE__);
    const std::shared_ptr<KivdtrDestinationTree>& tree = manager->getTree();
    if (tree == nullptr) {
        return;
    }
    const std::string prefix = specifier.empty() || specifier.back() == '/' ? specifier : specifier + "/";
    for (const std::string& name : tree->list(path)) {
        const std::string child = KivdtrDestinationTree::join(path, name);
        struct stat status {};
        if (!tree->lstat(child, status)) {
            continue;
        }
        const bool isDirectory = S_ISDIR(status.st_mode);
        std::string named = prefix + name + (isDirectory ? "/" : "");
        const bool uncarried = !manager->carriesText(named);
        if (uncarried) {
            // Named as the walk names such an entry: the peer cannot judge it, and it stays.
            const std::string escaped = ::_kiv::driver::KivdUtility::escaped(named);
            named = manager->carriesText(escaped) ? escaped : ::_kiv::driver::KivdUtility::escaped(named, true);
        }
        std::unique_ptr<KivdtrSyncFile> entry(KivdtrSyncFile::createInstance(
            ::_kiv::_rt::KivFile::createInstance(child), manager->nextSequence(), named));
        if (uncarried) {
            entry->setUncarried();
        }
        if (adopting) {
            deleter_->getHeldDirectories().adopt(entry->getSequence(), directory);
        }
        if (adopting && isDirectory && !uncarried) {
            try {
                _list(child, named, entry->getSequence(), true);
            } catch (const lr::LuzoException& e) {
                _LUZOLogDebug(CLAZZ, 0, __LINE__, "expand not_listed %s. %s", named.c_str(), e.what());
            }
        }
        found_.push_back(std::move(entry));
    }
}

bool KivdtrFileSyncRequester::_expansionsDone() const {
    return deleter_ == nullptr || !deleter_->expandsDirectories() ||
           (found_.empty() && deleter_->getHeldDirectories().pendingExpansions() == 0 &&
            deleter_->getNumberOfAnswers() >= asked_);
}

uint8_t KivdtrFileSyncRequester::_step() {
    KivdtrManager* manager = _checkManager(__LINE__);
    ::_kiv::driver::transfer::session::KivpSessionResponder_* adapter = _checkAdapter(__LINE__);
    KivdModuleState* finder = _checkFinderState(__LINE__);
    KivdtrSyncFile* entry = _nextEntry();
    if (entry == nullptr && found_.empty() && deleter_ != nullptr) {
        if (KivdtrSyncFile* directory = deleter_->getHeldDirectories().takeToExpand()) {
            _expand(*directory);
            return STATUS_DONE_;
        }
        std::pair<std::string, std::string> kept;
        if (deleter_->getHeldDirectories().takeKeptToList(kept)) {
            _listKept(kept.first, kept.second);
            return STATUS_DONE_;
        }
    }
    if (entry != nullptr) {
        const unsigned int sequence = entry->getSequence();
        try {
            _makeSyncFileRequest(entry);
        } catch (const KivdException& e) {
            if (e.isThrownByAnotherReason()) {
                throw;
            }
            if (manager->abort(REASON_INTERNAL_ERROR_)) {
                _LUZOLogInfo(CLAZZ, 0, __LINE__, "You have an error during performing a request to sync (file=%u). %s",
                             sequence, KIVLogGetLevel() > 2 ? e.getMessages().c_str() : e.what());
            }
        } catch (const lr::LuzoSecurityException&) {
            throw;
        } catch (const lr::LuzoException& e) {
            if (manager->abort(REASON_INTERNAL_ERROR_)) {
                _LUZOLogInfo(CLAZZ, 0, __LINE__, "You have an error during performing a request to sync (file=%u). %s",
                             sequence, KIVLogGetLevel() > 2 ? e.getMessages().c_str() : e.what());
            }
        }
        return STATUS_DONE_;
    }
    const bool walked = finder->isFinished();
    adapter->flushSyncFileRequests();
    if (walked) {
        adapter->flushSyncFileRequests();
    }
    if (!walked || queue_.size() != 0 || !_expansionsDone()) {
        return STATUS_IDLE_;
    }
    adapter->flushSyncFileRequests();
    if (manager->supportsOperationModuleControl()) {
        adapter->shutdownSyncFileRequests(true);
    }
    manager->onModuleFinished(MODULE_NUMBER_, STATUS_FINISHED_, state_);
    return STATUS_FINISHED_;
}

}  // namespace _kiv::driver::transfer::responder
