/*
 * Wires the client half together and drives its modules: the receiver, which prints texts and the
 * exit code, and the path supplier, which exists when paths remain to be sent. load builds and
 * connects them, start runs them, and unload or the destructor stops and joins them. In between,
 * the session's notices are checked by _ready and passed to the receiver, and a FIN also goes to
 * the manager, which decides when the operation is complete.
 */
#include "operations/listraw/kivd_listraw_responder.h"

#include <new>

#include "foundation/log/luzo_log.h"
#include "foundation/rt/exceptions.h"

namespace _kiv::driver::listraw {

namespace lr = ::luzo::_rt;

KivdListRawResponder::~KivdListRawResponder() { _stopModules(); }

// Both modules are told to stop before either is joined, so they wind down together. Runs again in
// the destructor after an unload.
void KivdListRawResponder::_stopModules() {
    receiver_.stop();
    if (pathSupplier_) {
        pathSupplier_->stop();
    }
    receiver_.join();
    if (pathSupplier_) {
        pathSupplier_->join();
    }
}

KivdListRawResponder* KivdListRawResponder::load(session::KivdListRawSessionManager* sessionManager,
                                                 const ::_kiv::node::KivnProperties& nodeProperties,
                                                 ::_kiv::driver::KivdStringConverter* converter) {
    std::unique_ptr<KivdListRawResponder> responder(new (std::nothrow) KivdListRawResponder(sessionManager, converter));
    // No responder exists yet to own the session manager, so it is deleted here to keep the
    // promise that load takes it even on failure.
    if (!responder) {
        delete sessionManager;
        throw lr::LuzoStdException(CLAZZ, __LINE__, std::bad_alloc());
    }
    responder->manager_.notifyLoading();
    responder->_setup(nodeProperties);
    responder->manager_.notifyLoaded();
    return responder.release();
}

void KivdListRawResponder::_setup(const ::_kiv::node::KivnProperties& nodeProperties) {
    session::KivdListRawResponderSessionAdapter* adapter = _bindAdapter(this);
    session::KivdListRawSessionManager* sessionManager = _sessionManager();
    manager_.setSessionResponder(adapter);
    manager_.setup(sessionManager, nodeProperties, _getStringConverter());
    manager_.setCommandReceiverState(&receiver_.getState());
    receiver_.setSessionResponder(adapter);
    receiver_.setManager(&manager_);
    if (!sessionManager->isPathSupplyFinished()) {
        pathSupplier_.reset(new (std::nothrow) responder::KivdrListRawPathSupplier());
        if (!pathSupplier_) {
            throw lr::LuzoStdException(CLAZZ, __LINE__, std::bad_alloc());
        }
        manager_.setPathSupplierState(&pathSupplier_->getState());
        pathSupplier_->setManager(&manager_);
        pathSupplier_->setSessionResponder(adapter);
        pathSupplier_->setSessionManager(sessionManager);
    }
    receiver_.setup();
    if (pathSupplier_) {
        pathSupplier_->setup();
    }
}

void KivdListRawResponder::start() {
    if (pathSupplier_) {
        pathSupplier_->start();
    }
    receiver_.start();
}

void KivdListRawResponder::unload() {
    manager_.notifyUnloading();
    _stopModules();
    manager_.notifyUnloaded();
}

void KivdListRawResponder::notifyText(const KivdListRawText* text) {
    _ready();
    receiver_.notifyText(text);
}

// The exit code is ignored when fin is set. A FIN ends the receiver's input and also counts
// towards completion in the manager.
void KivdListRawResponder::notifyRequest(bool fin, uint16_t exitCode) {
    _ready();
    if (fin) {
        receiver_.notifyFin();
        manager_.notifyFinReceived();
    } else {
        receiver_.notifyExitCode(exitCode);
    }
}

// Unlike a FIN, this ends the texts without telling the manager, so the operation stays open until
// the final request.
void KivdListRawResponder::notifyRequestModuleFinished(uint8_t module) {
    _ready();
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "notify_req_module_finished responder mod_num=%u", static_cast<unsigned>(module));
    // The serving side's module 1 sends every text and the exit code: nothing follows its end.
    if (module == 1) {
        receiver_.notifyFin();
    }
}

}  // namespace _kiv::driver::listraw
