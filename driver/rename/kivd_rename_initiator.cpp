#include "driver/rename/kivd_rename_initiator.h"

#include <new>

#include "driver/rename/session/kivd_rename_session_adapters.h"
#include "driver/rename/session/kivd_rename_session_manager.h"
#include "foundation/log/luzo_log.h"
#include "foundation/rt/exceptions.h"
#include "protocol/messages/struct/header/kivp_struct_extension_header.h"

namespace _kiv::driver::rename {

namespace lr = ::luzo::_rt;
using Reasons = ::_kiv::proto::msg::_struct::header::KivpStructResetExtensionHeader;

KivdRenameInitiator::KivdRenameInitiator(session::KivdRenameSessionManager* sessionManager,
                                     ::_kiv::driver::KivdStringConverter* converter)
    : sessionManager_(sessionManager) {
    _setStringConverter(converter);
}

KivdRenameInitiator::~KivdRenameInitiator() {
    finder_.stop();
    requester_.stop();
    invoker_.stop();
    finder_.join();
    requester_.join();
    invoker_.join();
    sessionManager_.reset();
    adapter_.reset();
}

KivdRenameInitiator* KivdRenameInitiator::load(session::KivdRenameSessionManager* sessionManager,
                                           const ::_kiv::node::KivnProperties& nodeProperties,
                                           ::_kiv::driver::KivdStringConverter* converter) {
    std::unique_ptr<KivdRenameInitiator> initiator(new (std::nothrow) KivdRenameInitiator(sessionManager, converter));
    if (!initiator) {
        delete sessionManager;
        throw lr::LuzoStdException(CLAZZ, __LINE__, std::bad_alloc());
    }
    initiator->manager_.notifyLoading();
    initiator->_setup(nodeProperties);
    initiator->manager_.notifyLoaded();
    return initiator.release();
}

void KivdRenameInitiator::_setup(const ::_kiv::node::KivnProperties& nodeProperties) {
    session::KivdRenameSessionManager* sessionManager = sessionManager_.get();
    if (sessionManager == nullptr) {
        throw lr::LuzoNullPointerException(CLAZZ, __LINE__);
    }
    adapter_.reset(sessionManager->bindTransactionHandler(this));
    if (!adapter_) {
        throw lr::LuzoNullPointerException(CLAZZ, __LINE__);
    }
    manager_.setSessionInitiator(adapter_.get());
    manager_.setup(sessionManager, nodeProperties, _getStringConverter());
    manager_.setFinderState(&finder_.getState());
    finder_.setManager(&manager_);
    finder_.setFilesOnWaiting(&requester_.getFilesOnWaiting());
    manager_.setRequesterState(&requester_.getState());
    requester_.setSessionInitiator(adapter_.get());
    requester_.setManager(&manager_);
    requester_.setFinderState(&finder_.getState());
    requester_.setInvokerState(&invoker_.getState());
    manager_.setRenameInvokerState(&invoker_.getState());
    invoker_.setSessionInitiator(adapter_.get());
    invoker_.setManager(&manager_);
    invoker_.setFileQueueOnAccepted(&requester_.getFilesOnAccepted());
    invoker_.setFileQueueOnRenamePerformed(&requester_.getFilesOnRenamePerformed());
    invoker_.setRequesterStateConfirming(&requester_.getStateConfirming());
    finder_.setup();
    requester_.setup();
    invoker_.setup();
}

void KivdRenameInitiator::start() {
    invoker_.start();
    requester_.start();
    finder_.start();
}

bool KivdRenameInitiator::abort(unsigned short reason, bool immediately) {
    if (immediately && adapter_) {
        adapter_->setSignalImmediately();
    }
    return manager_.abort(reason);
}

void KivdRenameInitiator::unload() {
    manager_.notifyUnloading();
    finder_.stop();
    finder_.join();
    requester_.stop();
    requester_.join();
    invoker_.stop();
    invoker_.join();
    manager_.notifyUnloaded();
}

session::KivdRenameInitiatorSessionAdapter* KivdRenameInitiator::_checkAdapter() const {
    if (!adapter_) {
        throw lr::LuzoIllegalStateException(CLAZZ, __LINE__);
    }
    return adapter_.get();
}

bool KivdRenameInitiator::isPerforming() const {
    session::KivdRenameInitiatorSessionAdapter* adapter = _checkAdapter();
    return !(adapter->isNotAnyMoreRequestesPerformed() && adapter->isNotAnyMoreNotificationArizes());
}

void KivdRenameInitiator::completeRequest(bool final) {
    if (manager_.isLoaded() && final) {
        manager_.notifyFinSent();
    }
}

void KivdRenameInitiator::completeReset(unsigned short reason) {
    if (manager_.isLoaded()) {
        manager_.completeAbort(reason);
    }
}

void KivdRenameInitiator::failReset(unsigned short reason) {
    if (manager_.isLoaded()) {
        manager_.failAbort(reason);
    }
}

void KivdRenameInitiator::notifySignal(bool reset, unsigned short reason) {
    if (manager_.isLoaded() && reset) {
        manager_.notifyFailure(reason);
    }
}

void KivdRenameInitiator::notifyRequest(bool final) {
    if (manager_.isLoaded() && final) {
        manager_.notifyFinReceived();
    }
}

void KivdRenameInitiator::notifyRequestModuleFinished(uint8_t module) {
    if (manager_.isLoaded()) {
        _LUZOLogDebug(CLAZZ, 0, __LINE__, "notify_req_module_finished initiator mod_num=%u",
                      static_cast<unsigned>(module));
    }
}

void KivdRenameInitiator::notifyFileResponse(uint32_t sequence, bool acknowledged, bool error, uint16_t reason) {
    if (acknowledged == error) {
        throw lr::LuzoRuntimeException(CLAZZ, __LINE__,
                                       "The input flags are invalid. Both ack and err are true or Neither.");
    }
    if (manager_.isLoaded()) {
        requester_.notifyFileResponse(sequence, acknowledged ? 0 : reason);
    }
}

void KivdRenameInitiator::notifyTransportIntoUnavailable() {
    if (manager_.isLoaded()) {
        manager_.setAbort(Reasons::REASON_NET_UNAVAIL);
    }
}

void KivdRenameInitiator::queryStatistis(KivdRenameInitiatorStatistics& statistics) const {
    _queryStatistics(statistics);
    statistics.update(manager_.getNumberOfFilesCompleted(), manager_.getNumberOfFilesRejected(),
                      manager_.getNumberOfFilesError());
}

}  // namespace _kiv::driver::rename
