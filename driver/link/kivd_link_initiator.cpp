#include "driver/link/kivd_link_initiator.h"

#include <new>

#include "driver/link/session/kivd_link_session_adapters.h"
#include "driver/link/session/kivd_link_session_manager.h"
#include "foundation/log/luzo_log.h"
#include "foundation/rt/exceptions.h"
#include "protocol/messages/struct/header/kivp_struct_extension_header.h"

namespace _kiv::driver::link {

namespace lr = ::luzo::_rt;
using Reasons = ::_kiv::proto::msg::_struct::header::KivpStructResetExtensionHeader;

KivdLinkInitiator::KivdLinkInitiator(session::KivdLinkSessionManager* sessionManager,
                                     ::_kiv::driver::KivdStringConverter* converter)
    : sessionManager_(sessionManager) {
    _setStringConverter(converter);
}

KivdLinkInitiator::~KivdLinkInitiator() {
    finder_.stop();
    requester_.stop();
    creator_.stop();
    finder_.join();
    requester_.join();
    creator_.join();
    sessionManager_.reset();
    adapter_.reset();
}

KivdLinkInitiator* KivdLinkInitiator::load(session::KivdLinkSessionManager* sessionManager,
                                           const ::_kiv::node::KivnProperties& nodeProperties,
                                           ::_kiv::driver::KivdStringConverter* converter) {
    std::unique_ptr<KivdLinkInitiator> initiator(new (std::nothrow) KivdLinkInitiator(sessionManager, converter));
    if (!initiator) {
        delete sessionManager;
        throw lr::LuzoStdException(CLAZZ, __LINE__, std::bad_alloc());
    }
    initiator->manager_.notifyLoading();
    initiator->_setup(nodeProperties);
    initiator->manager_.notifyLoaded();
    return initiator.release();
}

void KivdLinkInitiator::_setup(const ::_kiv::node::KivnProperties& nodeProperties) {
    session::KivdLinkSessionManager* sessionManager = sessionManager_.get();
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
    requester_.setCreatorState(&creator_.getState());
    manager_.setCreatorState(&creator_.getState());
    creator_.setSessionInitiator(adapter_.get());
    creator_.setManager(&manager_);
    creator_.setFileQueueOnAccepted(&requester_.getFilesOnAccepted());
    creator_.setFileQueueOnCreationPerformed(&requester_.getFilesOnCreationPerformed());
    creator_.setRequesterStateConfirming(&requester_.getStateConfirming());
    finder_.setup();
    requester_.setup();
    creator_.setup();
}

void KivdLinkInitiator::start() {
    creator_.start();
    requester_.start();
    finder_.start();
}

bool KivdLinkInitiator::abort(unsigned short reason, bool immediately) {
    if (immediately && adapter_) {
        adapter_->setSignalImmediately();
    }
    return manager_.abort(reason);
}

void KivdLinkInitiator::unload() {
    manager_.notifyUnloading();
    finder_.stop();
    finder_.join();
    requester_.stop();
    requester_.join();
    creator_.stop();
    creator_.join();
    manager_.notifyUnloaded();
}

session::KivdLinkInitiatorSessionAdapter* KivdLinkInitiator::_checkAdapter() const {
    if (!adapter_) {
        throw lr::LuzoIllegalStateException(CLAZZ, __LINE__);
    }
    return adapter_.get();
}

bool KivdLinkInitiator::isPerforming() const {
    session::KivdLinkInitiatorSessionAdapter* adapter = _checkAdapter();
    return !(adapter->isNotAnyMoreRequestesPerformed() && adapter->isNotAnyMoreNotificationArizes());
}

void KivdLinkInitiator::completeRequest(bool final) {
    if (manager_.isLoaded() && final) {
        manager_.notifyFinSent();
    }
}

void KivdLinkInitiator::completeReset(unsigned short reason) {
    if (manager_.isLoaded()) {
        manager_.completeAbort(reason);
    }
}

void KivdLinkInitiator::failReset(unsigned short reason) {
    if (manager_.isLoaded()) {
        manager_.failAbort(reason);
    }
}

void KivdLinkInitiator::notifySignal(bool reset, unsigned short reason) {
    if (manager_.isLoaded() && reset) {
        manager_.notifyFailure(reason);
    }
}

void KivdLinkInitiator::notifyRequest(bool final) {
    if (manager_.isLoaded() && final) {
        manager_.notifyFinReceived();
    }
}

void KivdLinkInitiator::notifyRequestModuleFinished(uint8_t module) {
    if (manager_.isLoaded()) {
        _LUZOLogDebug(CLAZZ, 0, __LINE__, "notify_req_module_finished initiator mod_num=%u",
                      static_cast<unsigned>(module));
    }
}

void KivdLinkInitiator::notifyFileResponse(uint32_t sequence, bool acknowledged, bool error, uint16_t reason) {
    if (acknowledged == error) {
        throw lr::LuzoRuntimeException(CLAZZ, __LINE__,
                                       "The input flags are invalid. Both ack and err are true or Neither.");
    }
    if (manager_.isLoaded()) {
        requester_.notifyFileResponse(sequence, acknowledged ? 0 : reason);
    }
}

void KivdLinkInitiator::notifyTransportIntoUnavailable() {
    if (manager_.isLoaded()) {
        manager_.setAbort(Reasons::REASON_NET_UNAVAIL);
    }
}

void KivdLinkInitiator::queryStatistis(KivdLinkInitiatorStatistics& statistics) const {
    _queryStatistics(statistics);
    statistics.update(manager_.getNumberOfFilesCompleted(), manager_.getNumberOfFilesRejected(),
                      manager_.getNumberOfFilesError());
}

}  // namespace _kiv::driver::link
