#include "operations/chattr/responder/kivdr_chattr_modules.h"

#include <limits>
#include <mutex>
#include <new>

#include "foundation/log/luzo_log.h"
#include "foundation/rt/exceptions.h"
#include "operations/chattr/responder/kivdr_chattr_manager.h"
#include "operations/chattr/session/kivd_chattr_session_adapters.h"
#include "operations/chattr/session/kivd_chattr_session_manager.h"
#include "protocol/session/records/kivd_exception.h"
#include "transport/kivt_clock.h"

namespace _kiv::driver::chattr::responder {

namespace lr = ::luzo::_rt;
using R = ::_kiv::driver::chattr::KivdChangeAttributeReasons;
using ::_kiv::driver::KivdException;

KivdrChangeAttributeResponder::KivdrChangeAttributeResponder()
    : KivdChangeAttributeWorker(MODULE_, CLAZZ, "_kiv::driver::chattr::responder::KivdrChangeAttributeResponder_thread") {
    queue_.setCapacity(std::numeric_limits<size_t>::max());
}

KivdrChangeAttributeResponder::~KivdrChangeAttributeResponder() = default;

void KivdrChangeAttributeResponder::setup() { queue_.setCapacity(std::numeric_limits<size_t>::max()); }

void KivdrChangeAttributeResponder::setSessionResponder(session::KivdChangeAttributeResponderSessionAdapter* adapter) {
    ::_kiv::driver::kivdSetOnce(adapter_, adapter, CLAZZ, __LINE__);
}

void KivdrChangeAttributeResponder::setManager(KivdrChangeAttributeManager* manager) {
    ::_kiv::driver::kivdSetOnce(manager_, manager, CLAZZ, __LINE__);
    _setManager(manager);
}

session::KivdChangeAttributeResponderSessionAdapter* KivdrChangeAttributeResponder::_adapter() const {
    if (adapter_ == nullptr) {
        throw lr::LuzoIllegalStateException(CLAZZ, __LINE__);
    }
    return adapter_;
}

KivdrChangeAttributeManager* KivdrChangeAttributeResponder::_manager() const {
    if (manager_ == nullptr) {
        throw lr::LuzoIllegalStateException(CLAZZ, __LINE__);
    }
    return manager_;
}

void KivdrChangeAttributeResponder::notifyNotifying(KivdrChangeAttributeFile* file, uint16_t reason) {
    KivdrChangeAttributeManager* manager = _manager();
    manager->notifyFileAccepted(file);
    if (reason != 0) {
        manager->notifyFileRejected(file, reason);
        return;
    }
    std::unique_lock<std::mutex> lock(queue_.getMutex());
    while (!queue_.offerInLock(file)) {
        ::_kiv::transport::KivtTimeSource::current().waitFor(queue_.getCond(), lock, QUEUE_WAIT_MICROSECONDS);
        if (hasAbort(manager)) {
            throw KivdException(CLAZZ, __LINE__, true);
        }
    }
    // In the queue's lock: module 1 cannot answer and delete the file before this.
    manager->notifyFileNotifying(file);
}

bool KivdrChangeAttributeResponder::_isAborting() const {
    const KivdrChangeAttributeManager* manager = _manager();
    uint16_t reason = manager->getReason();
    if (reason == 0) {
        reason = manager->getReasonAborting();
    }
    return reason != 0 && reason != R::NOT_STOPPING_ABORT && reason != R::NOT_STOPPING;
}

uint8_t KivdrChangeAttributeResponder::_onAborted() {
    if (!_manager()->finishModule(MODULE_, STATUS_ABORTED_, getState())) {
        _adapter()->noFurtherRequests();
    }
    return STATUS_ABORTED_;
}

uint8_t KivdrChangeAttributeResponder::_step() {
    session::KivdChangeAttributeResponderSessionAdapter* adapter = _adapter();
    auto* file = static_cast<KivdrChangeAttributeFile*>(queue_.poll());
    if (file != nullptr) {
        _answer(file);
        return STATUS_DONE_;
    }
    adapter->flushFileResponses();
    if (!fin_.load() || queue_.size() != 0) {
        return STATUS_IDLE_;
    }
    if (!_manager()->finishModule(MODULE_, STATUS_FINISHED_, getState())) {
        adapter->noFurtherRequests();
    }
    return STATUS_FINISHED_;
}

void KivdrChangeAttributeResponder::_answer(KivdrChangeAttributeFile* file) {
    session::KivdChangeAttributeResponderSessionAdapter* adapter = _adapter();
    KivdrChangeAttributeManager* manager = _manager();
    while (!adapter->respondFileToNotify(file->getSequence(), 0)) {
        adapter->waitForRespondFile(0);
        if (hasAbort(manager)) {
            throw KivdException(CLAZZ, __LINE__, true);
        }
    }
    if (file->isModified()) {
        manager->notifyFileCompleted(file);
    } else {
        manager->notifyFileError(file, R::NOT_MODIFIED);
    }
}

KivdrChangeAttributeTargetSupplier::KivdrChangeAttributeTargetSupplier()
    : KivdChangeAttributeWorker(MODULE_, CLAZZ,
                                "_kiv::driver::chattr::responder::KivdrChangeAttributeTargetSupplier_thread") {}

KivdrChangeAttributeTargetSupplier::~KivdrChangeAttributeTargetSupplier() = default;

KivdrChangeAttributeTargetSupplier* KivdrChangeAttributeTargetSupplier::createInstance() {
    auto* supplier = new (std::nothrow) KivdrChangeAttributeTargetSupplier();
    if (supplier == nullptr) {
        throw lr::LuzoStdException(CLAZZ, __LINE__, std::bad_alloc());
    }
    return supplier;
}

void KivdrChangeAttributeTargetSupplier::setManager(KivdrChangeAttributeManager* manager) {
    ::_kiv::driver::kivdSetOnce(manager_, manager, CLAZZ, __LINE__);
    _setManager(manager);
}
void KivdrChangeAttributeTargetSupplier::setSessionResponder(
    session::KivdChangeAttributeResponderSessionAdapter* adapter) {
    ::_kiv::driver::kivdSetOnce(adapter_, adapter, CLAZZ, __LINE__);
}
void KivdrChangeAttributeTargetSupplier::setSessionManager(session::KivdChangeAttributeSessionManager* sessionManager) {
    ::_kiv::driver::kivdSetOnce(sessionManager_, sessionManager, CLAZZ, __LINE__);
}

void KivdrChangeAttributeTargetSupplier::_logSecurityFailure(const lr::LuzoSecurityException& exception) {
    _LUZOLogInfo(CLAZZ, 0, __LINE__, "You have a security error during sending sources of files to transport. %s",
                 exception.what());
}

uint8_t KivdrChangeAttributeTargetSupplier::_onAborted() {
    if (manager_ == nullptr) {
        throw lr::LuzoIllegalStateException(CLAZZ, __LINE__);
    }
    manager_->finishModule(MODULE_, STATUS_ABORTED_, getState());
    return STATUS_ABORTED_;
}

uint8_t KivdrChangeAttributeTargetSupplier::_step() {
    if (manager_ == nullptr || adapter_ == nullptr || sessionManager_ == nullptr) {
        throw lr::LuzoIllegalStateException(CLAZZ, __LINE__);
    }
    // A refused path goes again before any other, once the adapter sent the previous request;
    // until then the step waits for the peer.
    if (!heldBack_.empty()) {
        if (adapter_->hasRequestMessage() || !adapter_->requestTarget(heldBack_)) {
            return STATUS_IDLE_;
        }
        heldBack_.clear();
    }
    if (sessionManager_->hasNextSupplyingPath()) {
        std::string path = sessionManager_->getNextSuppliyingPath();
        if (!adapter_->requestTarget(path)) {
            heldBack_ = std::move(path);
            return STATUS_IDLE_;
        }
    }
    if (sessionManager_->hasNextSupplyingPath()) {
        return STATUS_DONE_;
    }
    adapter_->requestTargetFinished();
    manager_->finishModule(MODULE_, STATUS_FINISHED_, getState());
    return STATUS_FINISHED_;
}

}  // namespace _kiv::driver::chattr::responder
