/*
 * Implements the client half of the operation, which receives a notification for each file and
 * answers it. load() binds the session's adapter and connects the manager, the responder module
 * and, if targets are still to be sent, a supplier; start() and unload() then begin and end the
 * module threads. Notices from the session are turned into state changes of the manager or into
 * files queued for the responder module. Since the session knows this object before loading is
 * complete, those notices first wait for the loaded state.
 */
#include "operations/chattr/kivd_chattr_responder.h"

#include <new>
#include <string>

#include "foundation/log/luzo_log.h"
#include "foundation/rt/exceptions.h"
#include "operations/chattr/session/kivd_chattr_session_adapters.h"
#include "operations/chattr/session/kivd_chattr_session_manager.h"
#include "protocol/session/records/kivd_exception.h"
#include "transport/kivt_clock.h"

namespace _kiv::driver::chattr {

namespace lr = ::luzo::_rt;
using R = KivdChangeAttributeReasons;
using responder::KivdrChangeAttributeFile;

KivdChangeAttributeResponder::KivdChangeAttributeResponder(session::KivdChangeAttributeSessionManager* sessionManager,
                                                           ::_kiv::driver::KivdStringConverter* converter)
    : sessionManager_(sessionManager) {
    _setStringConverter(converter);
}

// Both modules are told to stop before either is joined, so they can wind down side by side.
KivdChangeAttributeResponder::~KivdChangeAttributeResponder() {
    // The threads end before anything they use goes.
    responder_.stop();
    if (supplier_) {
        supplier_->stop();
    }
    responder_.join();
    if (supplier_) {
        supplier_->join();
    }
    // The modules and the manager hold plain pointers to the adapter and the session manager, so
    // these may go only after the joins. The adapter came from the session manager and goes first.
    adapter_.reset();
    sessionManager_.reset();
    supplier_.reset();
}

KivdChangeAttributeResponder* KivdChangeAttributeResponder::load(
    session::KivdChangeAttributeSessionManager* sessionManager, const ::_kiv::node::KivnProperties& nodeProperties,
    ::_kiv::driver::KivdStringConverter* converter) {
    std::unique_ptr<KivdChangeAttributeResponder> driver(new (std::nothrow)
                                                             KivdChangeAttributeResponder(sessionManager, converter));
    if (!driver) {
        // The constructor did not run, so nobody has taken the session manager yet. After this
        // point a throw in _setup() frees it through the driver.
        delete sessionManager;
        throw lr::LuzoStdException(CLAZZ, __LINE__, std::bad_alloc());
    }
    driver->manager_.notifyLoading();
    driver->_setup(nodeProperties);
    // Reached only when the whole setup succeeded; it lets the waiting notices go on.
    driver->manager_.notifyLoaded();
    return driver.release();
}

void KivdChangeAttributeResponder::_setup(const ::_kiv::node::KivnProperties& nodeProperties) {
    session::KivdChangeAttributeSessionManager* sessionManager = sessionManager_.get();
    if (sessionManager == nullptr) {
        throw lr::LuzoNullPointerException(CLAZZ, __LINE__);
    }
    // Hands out this object, so from here on the session may call the notices although the modules
    // are not yet connected.
    adapter_.reset(sessionManager->bindTransactionHandler(this));
    if (!adapter_) {
        throw lr::LuzoNullPointerException(CLAZZ, __LINE__);
    }
    manager_.setSessionResponder(adapter_.get());
    manager_.setup(sessionManager, nodeProperties, _getStringConverter());
    manager_.setResponderState(&responder_.getState());
    responder_.setSessionResponder(adapter_.get());
    responder_.setManager(&manager_);
    // A supplier exists only while the list of targets is open. Elsewhere a null supplier_ means
    // there is nothing to supply.
    if (!sessionManager->isPathSupplyFinished()) {
        supplier_.reset(responder::KivdrChangeAttributeTargetSupplier::createInstance());
        manager_.setTargetSupplierState(&supplier_->getState());
        supplier_->setManager(&manager_);
        supplier_->setSessionResponder(adapter_.get());
        supplier_->setSessionManager(sessionManager);
    }
    // The modules are set up after all their pointers are in place.
    responder_.setup();
    if (supplier_) {
        supplier_->setup();
    }
}

void KivdChangeAttributeResponder::start() {
    if (supplier_) {
        supplier_->start();
    }
    responder_.start();
}

bool KivdChangeAttributeResponder::abort(unsigned short reason, bool immediately) {
    // Set ahead of the abort, so that it already applies to a signal the abort causes.
    if (immediately && adapter_) {
        adapter_->setSignalImmediately();
    }
    return manager_.abort(reason);
}

void KivdChangeAttributeResponder::unload() {
    manager_.notifyUnloading();
    responder_.stop();
    responder_.join();
    if (supplier_) {
        supplier_->stop();
        supplier_->join();
    }
    // Announced after the joins, when no module thread can still touch the manager.
    manager_.notifyUnloaded();
}

session::KivdChangeAttributeResponderSessionAdapter* KivdChangeAttributeResponder::_checkAdapter() const {
    if (!adapter_) {
        throw lr::LuzoIllegalStateException(CLAZZ, __LINE__);
    }
    return adapter_.get();
}

// Two things must end: the requests and the notifications. Asking before an adapter is bound
// throws LuzoIllegalStateException.
bool KivdChangeAttributeResponder::isPerforming() const {
    session::KivdChangeAttributeResponderSessionAdapter* adapter = _checkAdapter();
    if (!adapter->isNotAnyMoreRequestesPerformed()) {
        return true;
    }
    return !adapter->isNotAnyMoreNotificationArizes();
}

// The wait is bounded by LOAD_WAIT_CHECKS_ sleeps of LOAD_WAIT_MICROSECONDS_ each. It reports no
// result, so callers go on even if the driver is still not loaded.
void KivdChangeAttributeResponder::_waitForLoaded() const {
    for (int check = 0; check < LOAD_WAIT_CHECKS_ && !manager_.isLoaded(); check++) {
        ::_kiv::transport::KivtTimeSource::current().sleep(LOAD_WAIT_MICROSECONDS_);
    }
}

// Completions do not wait as the notices do: one that arrives while the driver is not loaded is
// dropped, and so is one that is not final.
void KivdChangeAttributeResponder::completeRequest(bool final) {
    if (manager_.isLoaded() && final) {
        manager_.notifyFinSent();
    }
}

void KivdChangeAttributeResponder::completeReset(unsigned short reason) {
    if (manager_.isLoaded()) {
        manager_.completeAbort(reason);
    }
}

void KivdChangeAttributeResponder::failReset(unsigned short reason) {
    if (manager_.isLoaded()) {
        manager_.failAbort(reason);
    }
}

void KivdChangeAttributeResponder::notifySignal(bool reset, unsigned short reason) {
    _waitForLoaded();
    if (reset) {
        manager_.notifyFailure(reason);
    }
}

void KivdChangeAttributeResponder::notifyRequest(bool final) {
    _waitForLoaded();
    if (final) {
        // The module learns that no more files follow before the manager records the received end.
        responder_.notifyFin();
        manager_.notifyFinReceived();
    }
}

void KivdChangeAttributeResponder::notifyRequestModuleFinished(uint8_t module) {
    _waitForLoaded();
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "notify_req_module_finished responder mod_num=%u", static_cast<unsigned>(module));
    // Module 3 of the serving side sends the notifications: none follows its end.
    if (module == 3) {
        responder_.notifyFin();
    }
}

void KivdChangeAttributeResponder::notifyFileRequest(uint32_t sequence, uint32_t sourceIndex,
                                                     bool changeAttributesType, bool modified, char,
                                                     uint16_t pathLength, const char* path, uint16_t abortReason) {
    _waitForLoaded();
    session::KivdChangeAttributeResponderSessionAdapter* adapter = _checkAdapter();
    // Copied by length, so the text need not end with a null character and does not depend on the
    // session's buffer afterwards. A null path becomes an empty string.
    const std::string text = path != nullptr ? std::string(path, pathLength) : std::string();
    if (!changeAttributesType) {
        // Thrown before ensureFile(), so a refused request leaves no entry behind.
        throw ::_kiv::driver::KivdException(CLAZZ, __LINE__, 0);
    }
    bool created = false;
    KivdrChangeAttributeFile* file = manager_.ensureFile(sequence, sourceIndex, text, &created);
    if (file == nullptr) {
        // Without an entry the file is still answered, with a reason, so the serving side does not
        // keep waiting for it.
        adapter->respondFileToNotify(sequence, R::FILE_ENTRY_NOT_FOUND);
        return;
    }
    if (!created) {
        // A repeated notification would answer and end the file twice.
        _LUZOLogInfo(CLAZZ, 0, __LINE__, "File request was duplicated (%u).", sequence);
        return;
    }
    // Set before the file is handed over, because the module's thread may take it at once.
    file->setModified(modified);
    responder_.notifyNotifying(file, abortReason);
}

void KivdChangeAttributeResponder::notifyTransportIntoUnavailable() {
    _waitForLoaded();
    manager_.setAbort(R::NET_UNAVAIL);
}

}  // namespace _kiv::driver::chattr
