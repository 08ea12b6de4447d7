#include "driver/link/kivd_link_responder.h"

#include <new>
#include <string>

#include "driver/kivd_exception.h"
#include "driver/kivd_operation_worker.h"
#include "driver/link/session/kivd_link_session_adapters.h"
#include "driver/link/session/kivd_link_session_manager.h"
#include "foundation/log/luzo_log.h"
#include "foundation/rt/exceptions.h"
#include "protocol/messages/struct/header/kivp_struct_extension_header.h"

namespace _kiv::driver::link {

namespace lr = ::luzo::_rt;
using Reasons = ::_kiv::proto::msg::_struct::header::KivpStructResetExtensionHeader;
using responder::KivdrLinkFile;
using responder::KivdrLinkManager;

KivdLinkResponder::KivdLinkResponder(session::KivdLinkSessionManager* sessionManager,
                                     ::_kiv::driver::KivdStringConverter* converter)
    : sessionManager_(sessionManager) {
    _setStringConverter(converter);
}

KivdLinkResponder::~KivdLinkResponder() {
    // The threads end before anything they use goes.
    fileResponder_.stop();
    fileMonitor_.stop();
    if (sourceSupplier_) {
        sourceSupplier_->stop();
    }
    fileResponder_.join();
    fileMonitor_.join();
    if (sourceSupplier_) {
        sourceSupplier_->join();
    }
    adapter_.reset();
    sessionManager_.reset();
    sourceSupplier_.reset();
}

KivdLinkResponder* KivdLinkResponder::load(session::KivdLinkSessionManager* sessionManager,
                                           const ::_kiv::node::KivnProperties& nodeProperties,
                                           ::_kiv::driver::KivdStringConverter* converter) {
    std::unique_ptr<KivdLinkResponder> responder(new (std::nothrow) KivdLinkResponder(sessionManager, converter));
    if (!responder) {
        delete sessionManager;
        throw lr::LuzoStdException(CLAZZ, __LINE__, std::bad_alloc());
    }
    responder->manager_.notifyLoading();
    responder->_setup(nodeProperties);
    responder->manager_.notifyLoaded();
    return responder.release();
}

void KivdLinkResponder::_setup(const ::_kiv::node::KivnProperties& nodeProperties) {
    session::KivdLinkSessionManager* sessionManager = sessionManager_.get();
    if (sessionManager == nullptr) {
        throw lr::LuzoNullPointerException(CLAZZ, __LINE__);
    }
    adapter_.reset(sessionManager->bindTransactionHandler(this));
    if (!adapter_) {
        throw lr::LuzoNullPointerException(CLAZZ, __LINE__);
    }
    manager_.setSessionResponder(adapter_.get());
    manager_.setup(sessionManager, nodeProperties, _getStringConverter());
    manager_.setFileResponderState(&fileResponder_.getState());
    fileResponder_.setSessionResponder(adapter_.get());
    fileResponder_.setManager(&manager_);
    manager_.setFileMonitorState(&fileMonitor_.getState());
    fileMonitor_.setSessionResponder(adapter_.get());
    fileMonitor_.setManager(&manager_);
    if (!sessionManager->isSourceSupplyFinished()) {
        sourceSupplier_.reset(new (std::nothrow) responder::KivdrLinkSourceSupplier());
        if (!sourceSupplier_) {
            throw lr::LuzoStdException(CLAZZ, __LINE__, std::bad_alloc());
        }
        manager_.setSourceSupplierState(&sourceSupplier_->getState());
        sourceSupplier_->setManager(&manager_);
        sourceSupplier_->setSessionResponder(adapter_.get());
        sourceSupplier_->setSessionManager(sessionManager);
    }
    fileResponder_.setup();
    fileMonitor_.setup();
    if (sourceSupplier_) {
        sourceSupplier_->setup();
    }
}

void KivdLinkResponder::start() {
    if (sourceSupplier_) {
        sourceSupplier_->start();
    }
    fileMonitor_.start();
    fileResponder_.start();
}

bool KivdLinkResponder::abort(unsigned short reason, bool immediately) {
    if (immediately && adapter_) {
        adapter_->setSignalImmediately();
    }
    return manager_.abort(reason);
}

void KivdLinkResponder::unload() {
    manager_.notifyUnloading();
    fileResponder_.stop();
    fileResponder_.join();
    fileMonitor_.stop();
    fileMonitor_.join();
    if (sourceSupplier_) {
        sourceSupplier_->stop();
        sourceSupplier_->join();
    }
    manager_.notifyUnloaded();
}

session::KivdLinkResponderSessionAdapter* KivdLinkResponder::_checkAdapter() const {
    if (!adapter_) {
        throw lr::LuzoIllegalStateException(CLAZZ, __LINE__);
    }
    return adapter_.get();
}

bool KivdLinkResponder::isPerforming() const {
    session::KivdLinkResponderSessionAdapter* adapter = _checkAdapter();
    if (!adapter->isNotAnyMoreRequestesPerformed()) {
        return true;
    }
    return !adapter->isNotAnyMoreNotificationArizes();
}

void KivdLinkResponder::queryStatistics(KivdLinkResponderStatistics& statistics) const {
    _queryStatistics(statistics);
    statistics.update(manager_.getNumberOfFilesCompleted(), manager_.getNumberOfFilesRejected(),
                      manager_.getNumberOfFilesError());
}

void KivdLinkResponder::completeRequest(bool final) {
    if (manager_.isLoaded() && final) {
        manager_.notifyFinSent();
    }
}

void KivdLinkResponder::completeReset(unsigned short reason) {
    if (manager_.isLoaded()) {
        manager_.completeAbort(reason);
    }
}

void KivdLinkResponder::failReset(unsigned short reason) {
    if (manager_.isLoaded()) {
        manager_.failAbort(reason);
    }
}

void KivdLinkResponder::notifySignal(bool reset, unsigned short reason) {
    ::_kiv::driver::kivdWaitForLoaded(manager_);
    if (reset) {
        manager_.notifyFailure(reason);
    }
}

void KivdLinkResponder::notifyRequest(bool final) {
    ::_kiv::driver::kivdWaitForLoaded(manager_);
    if (final) {
        fileResponder_.notifyFin();
        fileMonitor_.notifyFin();
        manager_.notifyFinReceived();
    }
}

void KivdLinkResponder::notifyRequestModuleFinished(uint8_t module) {
    ::_kiv::driver::kivdWaitForLoaded(manager_);
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "notify_req_module_finished responder mod_num=%u", static_cast<unsigned>(module));
    // Module 2 of the serving side sends the file requests: none follows its end.
    if (module == 2) {
        fileResponder_.notifyFin();
        fileMonitor_.notifyFin();
    }
}

void KivdLinkResponder::notifyFileRequest(uint32_t sequence, uint32_t sourceIndex, bool confirm, bool notify,
                                          bool flag01, bool extensionFlag01, bool flag02, char, size_t pathLength,
                                          const char* path, bool, bool flag10, bool flag20Again, uint16_t abortReason) {
    ::_kiv::driver::kivdWaitForLoaded(manager_);
    const std::string text = path != nullptr ? std::string(path, pathLength) : std::string();
    session::KivdLinkResponderSessionAdapter* adapter = _checkAdapter();
    if (confirm) {
        bool created = false;
        KivdrLinkFile* entry = manager_.ensureFile(sequence, sourceIndex, text, flag10, flag20Again, &created);
        if (entry == nullptr) {
            _LUZOLogInfo(CLAZZ, 0, __LINE__, "File map full (%u).", sequence);
            adapter->respondFileToConfirm(sequence, Reasons::REASON_FILE_REQQ_FULL);
            return;
        }
        if (!created) {
            // A repeated confirm would answer and end the entry twice.
            _LUZOLogInfo(CLAZZ, 0, __LINE__, "File request was duplicated (%u).", sequence);
            return;
        }
        entry->setRequireInteractivePermission(flag01);
        entry->setLinkToExists(extensionFlag01);
        fileResponder_.notifyConfirming(entry, abortReason);
        return;
    }
    if (notify) {
        KivdrLinkFile* entry = manager_.queryFile(sequence);
        // Only an accepted entry is notified; any other is not in the exchange the notify belongs to.
        if (entry == nullptr || entry->getState() != KivdrLinkManager::STATE_ACCEPTED_) {
            adapter->respondFileToConfirm(sequence, Reasons::REASON_FILE_ENTRY_NOT_FOUND);
            return;
        }
        entry->setCreated(flag02);
        fileMonitor_.notifyNotifying(entry, abortReason);
        return;
    }
    throw ::_kiv::driver::KivdException(CLAZZ, __LINE__, 0);
}

void KivdLinkResponder::notifyHeaderBlockSize(uint32_t size) {
    ::_kiv::driver::kivdWaitForLoaded(manager_);
    fileResponder_.notifyBlockSize(size);
}

void KivdLinkResponder::notifyTransportIntoUnavailable() {
    ::_kiv::driver::kivdWaitForLoaded(manager_);
    manager_.setAbort(Reasons::REASON_NET_UNAVAIL);
}

}  // namespace _kiv::driver::link
