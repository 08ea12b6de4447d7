#include "operations/chattr/kivd_chattr_initiator.h"

#include <new>

#include "foundation/log/luzo_log.h"
#include "foundation/rt/exceptions.h"
#include "operations/chattr/session/kivd_chattr_session_adapters.h"
#include "operations/chattr/session/kivd_chattr_session_manager.h"

namespace _kiv::driver::chattr {

namespace lr = ::luzo::_rt;
using R = KivdChangeAttributeReasons;

KivdChangeAttributeInitiator::KivdChangeAttributeInitiator(session::KivdChangeAttributeSessionManager* sessionManager,
                                                           ::_kiv::driver::KivdStringConverter* converter)
    : sessionManager_(sessionManager) {
    _setStringConverter(converter);
}

KivdChangeAttributeInitiator::~KivdChangeAttributeInitiator() {
    // The threads end before anything they use goes.
    finder_.stop();
    requester_.stop();
    modifier_.stop();
    finder_.join();
    requester_.join();
    modifier_.join();
    sessionManager_.reset();
    adapter_.reset();
}

KivdChangeAttributeInitiator* KivdChangeAttributeInitiator::load(
    session::KivdChangeAttributeSessionManager* sessionManager, const ::_kiv::node::KivnProperties& nodeProperties,
    ::_kiv::driver::KivdStringConverter* converter) {
    std::unique_ptr<KivdChangeAttributeInitiator> driver(new (std::nothrow)
                                                             KivdChangeAttributeInitiator(sessionManager, converter));
    if (!driver) {
        delete sessionManager;
        throw lr::LuzoStdException(CLAZZ, __LINE__, std::bad_alloc());
    }
    driver->manager_.notifyLoading();
    driver->_setup(nodeProperties);
    driver->manager_.notifyLoaded();
    return driver.release();
}

void KivdChangeAttributeInitiator::_setup(const ::_kiv::node::KivnProperties& nodeProperties) {
    session::KivdChangeAttributeSessionManager* sessionManager = sessionManager_.get();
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
    manager_.setModifierState(&modifier_.getState());
    manager_.setRequesterState(&requester_.getState());
    finder_.setManager(&manager_);
    finder_.setAcceptedQueue(&requester_.getAcceptedQueue());
    requester_.setSessionInitiator(adapter_.get());
    requester_.setManager(&manager_);
    requester_.setModifierState(&modifier_.getState());
    modifier_.setSessionInitiator(adapter_.get());
    modifier_.setManager(&manager_);
    modifier_.setFinderState(&finder_.getState());
    modifier_.setQueues(&requester_.getAcceptedQueue(), &requester_.getChangedQueue());
    finder_.setup();
    adapter_->setMaximumNumberOfFileRequests(manager_.getMaximumNumberOfFileRequestsOnce());
    adapter_->requestHeaderBlockSizeSetup(manager_.getInitialHeaderBlockSize(), manager_.getMaximumHeaderBlockSize());
}

void KivdChangeAttributeInitiator::start() {
    modifier_.start();
    requester_.start();
    finder_.start();
}

bool KivdChangeAttributeInitiator::abort(unsigned short reason, bool immediately) {
    if (immediately && adapter_) {
        adapter_->setSignalImmediately();
    }
    return manager_.abort(reason);
}

void KivdChangeAttributeInitiator::unload() {
    manager_.notifyUnloading();
    finder_.stop();
    finder_.join();
    requester_.stop();
    requester_.join();
    modifier_.stop();
    modifier_.join();
    manager_.notifyUnloaded();
}

session::KivdChangeAttributeInitiatorSessionAdapter* KivdChangeAttributeInitiator::_checkAdapter() const {
    if (!adapter_) {
        throw lr::LuzoIllegalStateException(CLAZZ, __LINE__);
    }
    return adapter_.get();
}

bool KivdChangeAttributeInitiator::isPerforming() const {
    session::KivdChangeAttributeInitiatorSessionAdapter* adapter = _checkAdapter();
    if (!adapter->isNotAnyMoreRequestesPerformed()) {
        return true;
    }
    return !adapter->isNotAnyMoreNotificationArizes();
}

void KivdChangeAttributeInitiator::completeRequest(bool final) {
    if (final && manager_.isLoaded()) {
        manager_.notifyFinSent();
    }
}

void KivdChangeAttributeInitiator::notifyRequest(bool final) {
    if (final && manager_.isLoaded()) {
        manager_.notifyFinReceived();
    }
}

void KivdChangeAttributeInitiator::notifyRequestModuleFinished(uint8_t module) {
    if (manager_.isLoaded()) {
        _LUZOLogDebug(CLAZZ, 0, __LINE__, "notify_req_module_finished initiator mod_num=%u",
                      static_cast<unsigned>(module));
    }
}

void KivdChangeAttributeInitiator::completeReset(unsigned short reason) {
    if (manager_.isLoaded()) {
        manager_.completeAbort(reason);
    }
}

void KivdChangeAttributeInitiator::failReset(unsigned short reason) {
    if (manager_.isLoaded()) {
        manager_.failAbort(reason);
    }
}

void KivdChangeAttributeInitiator::notifySignal(bool reset, unsigned short reason) {
    if (reset && manager_.isLoaded()) {
        manager_.notifyFailure(reason);
    }
}

void KivdChangeAttributeInitiator::notifyFileResponse(uint32_t sequence, bool ack, bool err, uint16_t reason) {
    if (ack == err) {
        throw lr::LuzoRuntimeException(CLAZZ, __LINE__,
                                       "The input flags are invalid. Both ack and err are true or Neither.");
    }
    if (!manager_.isLoaded()) {
        return;
    }
    requester_.notifyFileResponse(sequence, ack ? 0 : reason);
}

void KivdChangeAttributeInitiator::notifyTransportIntoUnavailable() {
    if (manager_.isLoaded()) {
        manager_.setAbort(R::NET_UNAVAIL);
    }
}

}  // namespace _kiv::driver::chattr
