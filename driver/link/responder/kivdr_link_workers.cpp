#include "driver/link/responder/kivdr_link_workers.h"

#include <limits>
#include <mutex>

#include "driver/kivd_exception.h"
#include "driver/link/responder/kivdr_link_manager.h"
#include "driver/link/session/kivd_link_session_adapters.h"
#include "driver/link/session/kivd_link_session_manager.h"
#include "foundation/log/luzo_log.h"
#include "foundation/rt/exceptions.h"
#include "protocol/messages/struct/header/kivp_struct_extension_header.h"
#include "transport/kivt_clock.h"

namespace _kiv::driver::link::responder {

namespace lr = ::luzo::_rt;
using Reasons = ::_kiv::proto::msg::_struct::header::KivpStructResetExtensionHeader;
using ::_kiv::driver::KivdException;

namespace {
constexpr long long QUEUE_WAIT_MICROSECONDS = 16000;
}  // namespace

void KivdrLinkWorker::setSessionResponder(session::KivdLinkResponderSessionAdapter* adapter) {
    kivdSetOnce(adapter_, adapter, _clazz(), __LINE__);
}

void KivdrLinkWorker::setManager(KivdrLinkManager* manager) {
    kivdSetOnce(manager_, manager, _clazz(), __LINE__);
    _setManager(manager);
}

session::KivdLinkResponderSessionAdapter* KivdrLinkWorker::_adapter() const {
    if (adapter_ == nullptr) {
        throw lr::LuzoIllegalStateException(_clazz(), __LINE__);
    }
    return adapter_;
}

KivdrLinkManager* KivdrLinkWorker::_manager() const {
    if (manager_ == nullptr) {
        throw lr::LuzoIllegalStateException(_clazz(), __LINE__);
    }
    return manager_;
}

template <class Taken>
void KivdrLinkWorker::_queue(::_kiv::driver::KivdOperationFileQueue& queue, KivdrLinkFile* entry, Taken taken) {
    std::unique_lock<std::mutex> lock(queue.getMutex());
    while (!queue.offerInLock(entry)) {
        if (_hasAbort()) {
            throw KivdException(_clazz(), __LINE__, true);
        }
        ::_kiv::transport::KivtTimeSource::current().waitFor(queue.getCond(), lock, QUEUE_WAIT_MICROSECONDS);
    }
    taken();
}

void KivdrLinkWorker::_answer(uint32_t sequence, uint16_t reason, bool confirm) {
    session::KivdLinkResponderSessionAdapter* adapter = _adapter();
    while (!(confirm ? adapter->respondFileToConfirm(sequence, reason) : adapter->respondFileToNotify(sequence, reason))) {
        if (_hasAbort()) {
            throw KivdException(_clazz(), __LINE__, true);
        }
        adapter->waitForRespondFile(0);
    }
}

KivdrLinkFileResponder::~KivdrLinkFileResponder() = default;

void KivdrLinkFileResponder::setup() {
    queue_.setCapacity(std::numeric_limits<size_t>::max());
    KivdrLinkManager* manager = _manager();
    _adapter()->setMaximumNumberOfFileResponses(manager->getMaximumNumberOfFileResponsesOnce());
    _adapter()->requestHeaderBlockSizeSetup(manager->getInitialHeaderBlockSize(), manager->getMaximumHeaderBlockSize());
}

void KivdrLinkFileResponder::notifyConfirming(KivdrLinkFile* entry, uint16_t reason) {
    if (entry == nullptr) {
        throw lr::LuzoNullPointerException(CLAZZ, __LINE__);
    }
    KivdrLinkManager* manager = _manager();
    if (reason != 0) {
        manager->notifyFileRejected(entry, reason);
        return;
    }
    _queue(queue_, entry, [&] { manager->notifyFileConfirming(entry); });
}

void KivdrLinkFileResponder::notifyBlockSize(uint32_t size) {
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

uint8_t KivdrLinkFileResponder::_step() {
    auto* entry = static_cast<KivdrLinkFile*>(queue_.poll());
    if (entry != nullptr) {
        _makeFileResponse(entry);
        if (blockSizeNew_.exchange(false)) {
            _adapter()->requestHeaderBlockSizeUsing(blockSize_.load());
        }
        return STATUS_DONE_;
    }
    _adapter()->flushFileResponses();
    if (!finReceived_.load() || queue_.size() != 0) {
        return STATUS_IDLE_;
    }
    KivdrLinkManager* manager = _manager();
    manager->onModuleFinished(MODULE_, STATUS_FINISHED_, getState());
    if (!manager->supportsOperationModuleControl()) {
        manager->notifyModuleFinished();
    }
    return STATUS_FINISHED_;
}

uint8_t KivdrLinkFileResponder::_onAborted() {
    KivdrLinkManager* manager = _manager();
    manager->onModuleFinished(MODULE_, STATUS_ABORTED_, getState());
    if (!manager->supportsOperationModuleControl()) {
        manager->notifyModuleFinished();
    }
    return STATUS_ABORTED_;
}

void KivdrLinkFileResponder::_makeFileResponse(KivdrLinkFile* entry) {
    KivdrLinkManager* manager = _manager();
    // Held until the answer and its report are both done: once an acceptance is answered, the
    // serving side's notify may complete and free the entry on the other threads.
    entry->hold();
    struct Release {
        KivdrLinkManager* manager;
        KivdrLinkFile* entry;
        ~Release() { manager->releaseFile(entry); }
    } release {manager, entry};
    const uint32_t sequence = entry->getSequence();
    const bool allowed = manager->isForce() || manager->isInteractive() || !entry->linkToExists();
    uint16_t reason = Reasons::REASON_FILE_ALREADY_EXISTS;
    if (allowed) {
        const bool notPermitted = !_confirmLink(entry);
        entry->setNotPermitted(notPermitted);
        reason = notPermitted ? Reasons::REASON_NOT_PERMITTED : 0;
    }
    if (reason == 0) {
        // Reported before the answer leaves, so the entry is accepted when the notify arrives.
        manager->notifyFileAccepted(entry);
        _answer(sequence, reason, true);
        return;
    }
    _answer(sequence, reason, true);
    manager->notifyFileRejected(entry, reason);
}

bool KivdrLinkFileResponder::_confirmLink(KivdrLinkFile* entry) {
    if (entry == nullptr) {
        throw lr::LuzoNullPointerException(CLAZZ, __LINE__);
    }
    KivdrLinkManager* manager = _manager();
    if (!entry->isRequireInteractivePermission() || manager->isForce() || !manager->isInteractive()) {
        return true;
    }
    session::KivdLinkResponderSessionAdapter* adapter = _adapter();
    adapter->requestPause(true);
    bool yes = false;
    try {
        yes = manager->requestConfirmUI(entry->getSpecifier(), entry->isLinkAsDirectory(),
                                        entry->isDestinationAsDirectory(), entry->linkToExists());
    } catch (...) {
        adapter->requestPause(false);
        throw;
    }
    adapter->requestPause(false);
    if (yes) {
        confirmedPrompts_.fetch_add(1);
    }
    return yes;
}

KivdrLinkFileMonitor::~KivdrLinkFileMonitor() = default;

void KivdrLinkFileMonitor::setup() { queue_.setCapacity(std::numeric_limits<size_t>::max()); }

void KivdrLinkFileMonitor::notifyNotifying(KivdrLinkFile* entry, uint16_t reason) {
    if (entry == nullptr) {
        throw lr::LuzoNullPointerException(CLAZZ, __LINE__);
    }
    KivdrLinkManager* manager = _manager();
    if (reason != 0) {
        manager->notifyFileError(entry, reason);
        return;
    }
    _queue(queue_, entry, [&] { manager->notifyFileNotifying(entry); });
}

uint8_t KivdrLinkFileMonitor::_step() {
    auto* entry = static_cast<KivdrLinkFile*>(queue_.poll());
    KivdrLinkManager* manager = _manager();
    if (entry != nullptr) {
        _answer(entry->getSequence(), 0, false);
        manager->notifyFileCompleted(entry);
        return STATUS_DONE_;
    }
    _adapter()->flushFileResponses();
    if (!finReceived_.load() || queue_.size() != 0) {
        return STATUS_IDLE_;
    }
    manager->onModuleFinished(MODULE_, STATUS_FINISHED_, getState());
    if (!manager->supportsOperationModuleControl()) {
        manager->notifyModuleFinished();
    }
    return STATUS_FINISHED_;
}

uint8_t KivdrLinkFileMonitor::_onAborted() {
    KivdrLinkManager* manager = _manager();
    manager->onModuleFinished(MODULE_, STATUS_ABORTED_, getState());
    if (!manager->supportsOperationModuleControl()) {
        manager->notifyModuleFinished();
    }
    return STATUS_ABORTED_;
}

KivdrLinkSourceSupplier::~KivdrLinkSourceSupplier() = default;

void KivdrLinkSourceSupplier::setSessionManager(session::KivdLinkSessionManager* sessionManager) {
    kivdSetOnce(sessionManager_, sessionManager, CLAZZ, __LINE__);
}

void KivdrLinkSourceSupplier::_logSecurityFailure(const lr::LuzoSecurityException& exception) {
    _LUZOLogInfo(CLAZZ, 0, __LINE__, "You have a security error during sending sources of files to transport. %s",
                 exception.getMessages().c_str());
}

uint8_t KivdrLinkSourceSupplier::_step() {
    if (sessionManager_ == nullptr) {
        throw lr::LuzoIllegalStateException(CLAZZ, __LINE__);
    }
    session::KivdLinkResponderSessionAdapter* adapter = _adapter();
    if (hasPending_) {
        if (adapter->hasRequestMessage() || !adapter->requestSource(pending_)) {
            return STATUS_DONE_;
        }
        pending_.clear();
        hasPending_ = false;
    }
    if (sessionManager_->hasNextSupplyingSource()) {
        std::string text = sessionManager_->getNextSuppliyingSource();
        if (!adapter->requestSource(text)) {
            pending_ = std::move(text);
            hasPending_ = true;
        }
        return STATUS_DONE_;
    }
    adapter->requestSourceFinished();
    _manager()->onModuleFinished(MODULE_, STATUS_FINISHED_, getState());
    return STATUS_FINISHED_;
}

uint8_t KivdrLinkSourceSupplier::_onAborted() {
    _manager()->onModuleFinished(MODULE_, STATUS_ABORTED_, getState());
    return STATUS_ABORTED_;
}

}  // namespace _kiv::driver::link::responder
