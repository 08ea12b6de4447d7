/*
 * Passes the session driver's source names to the adapter step by step and reports the outcome,
 * finished or aborted, to the manager. The three bindings must be set before perform, and a
 * refused name is carried between steps in pending_ and hasPending_.
 */
#include "transfer/responder/kivdtr_source_supplier.h"

#include <utility>

#include "foundation/log/luzo_log.h"
#include "foundation/rt/exceptions.h"
#include "transfer/responder/kivdtr_manager.h"
#include "transfer/session/kivdt_session_driver.h"
#include "transfer/session/kivp_session_responder.h"

namespace _kiv::driver::transfer::responder {

namespace lr = ::luzo::_rt;

// Joined here because pending_ and state_ are destroyed before the base destructor runs, and a
// running step still uses them.
KivdtrSourceSupplier::~KivdtrSourceSupplier() {
    stop();
    join();
}

void KivdtrSourceSupplier::setManager(KivdtrManager* manager) {
    ::_kiv::driver::kivdSetOnce(manager_, manager, CLAZZ, __LINE__);
    // A null or second manager has already thrown, so it never gets this far.
    _setManager(manager);
}

void KivdtrSourceSupplier::setSessionResponder(::_kiv::driver::transfer::session::KivpSessionResponder_* adapter) {
    ::_kiv::driver::kivdSetOnce(adapter_, adapter, CLAZZ, __LINE__);
}

void KivdtrSourceSupplier::setSessionDriver(::_kiv::driver::transfer::session::KivdtSessionDriver* sessionDriver) {
    ::_kiv::driver::kivdSetOnce(sessionDriver_, sessionDriver, CLAZZ, __LINE__);
}

uint8_t KivdtrSourceSupplier::perform() {
    // _step and _onAborted use these pointers unchecked.
    if (manager_ == nullptr || adapter_ == nullptr || sessionDriver_ == nullptr) {
        throw lr::LuzoIllegalStateException(CLAZZ, __LINE__);
    }
    return KivdWorker::perform();
}

uint8_t KivdtrSourceSupplier::_step() {
    // Once the kept name is accepted the step carries on, so a single step can send two names, or
    // the kept name and then the end.
    if (hasPending_) {
        // The kept name goes only after the request holding the names before it has left.
        if (adapter_->hasRequestMessage() || !adapter_->requestSource(pending_)) {
            return STATUS_IDLE_;
        }
        pending_.clear();
        hasPending_ = false;
    }
    if (sessionDriver_->hasNextSupplyingSource()) {
        std::string name = sessionDriver_->getNextSuppliyingSource();
        if (!adapter_->requestSource(name)) {
            pending_ = std::move(name);
            hasPending_ = true;
            return STATUS_IDLE_;
        }
        return STATUS_DONE_;
    }
    // Reached only with no name kept and none left in the driver, so the end cannot overtake a
    // name.
    adapter_->requestSourceFinished();
    manager_->onModuleFinished(MODULE_NUMBER_, STATUS_FINISHED_, state_);
    return STATUS_FINISHED_;
}

uint8_t KivdtrSourceSupplier::_onAborted() {
    // Done before the manager is told, so that it receives state_ after this change.
    if (state_.isPaused()) {
        state_.notifyState(::_kiv::driver::KivdModuleState::PERFORMING);
    }
    manager_->onModuleFinished(MODULE_NUMBER_, STATUS_ABORTED_, state_);
    return STATUS_ABORTED_;
}

void KivdtrSourceSupplier::_logSecurityFailure(const lr::LuzoSecurityException& exception) {
    _LUZOLogInfo(CLAZZ, 0, __LINE__, "You have a security error during sending sources of files to transport. %s",
                 exception.getMessages().c_str());
}

}  // namespace _kiv::driver::transfer::responder
