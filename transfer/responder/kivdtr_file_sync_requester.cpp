#include "transfer/responder/kivdtr_file_sync_requester.h"

#include <memory>

#include "foundation/log/luzo_log.h"
#include "foundation/rt/exceptions.h"
#include "protocol/messages/kivp_protocol_version.h"
#include "protocol/session/records/kivd_document_root.h"
#include "protocol/session/records/kivd_exception.h"
#include "runtime/log/kiv_log.h"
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
        if (!manager->acquireDelete(*entry, rejected)) {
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
}

uint8_t KivdtrFileSyncRequester::_step() {
    KivdtrManager* manager = _checkManager(__LINE__);
    ::_kiv::driver::transfer::session::KivpSessionResponder_* adapter = _checkAdapter(__LINE__);
    KivdModuleState* finder = _checkFinderState(__LINE__);
    auto* entry = static_cast<KivdtrSyncFile*>(queue_.poll());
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
    if (!walked || queue_.size() != 0) {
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
