/*
 * Builds, wires and tears down the two halves of the working-directory operation. The loader picks
 * a half by the session's role; that half's load creates it and links its manager, session adapter
 * and worker. On the client side the notify methods then pass the server's texts and their end to
 * the receiver, while the serving side's resolver works from its own thread. Unloading stops and
 * joins the worker between the manager's two notices, and the destructors stop and join again.
 */
#include <new>

#include "foundation/log/luzo_log.h"
#include "foundation/rt/exceptions.h"
#include "operations/pwd/kivd_pwd_initiator.h"
#include "operations/pwd/kivd_pwd_loader.h"
#include "operations/pwd/kivd_pwd_responder.h"
#include "operations/pwd/kivd_pwd_types.h"

namespace _kiv::driver::pwd {

namespace lr = ::luzo::_rt;

// The caller owns the returned record. The nothrow form lets a failed allocation surface as a
// LuzoStdException with class and line.
KivdPrintWorkingDirectoryText* KivdPrintWorkingDirectoryText::createInstance(uint16_t sequence,
                                                                             const std::string& text) {
    auto* record = new (std::nothrow) KivdPrintWorkingDirectoryText(sequence, text);
    if (record == nullptr) {
        throw lr::LuzoStdException(CLAZZ, __LINE__, std::bad_alloc());
    }
    return record;
}

KivdPrintWorkingDirectoryText* KivdPrintWorkingDirectoryText::createClone() const {
    return createInstance(sequence_, text_);
}

void KivdPrintWorkingDirectoryProperties::setup(session::KivdPrintWorkingDirectorySessionManager* sessionManager,
                                                const ::_kiv::node::KivnProperties& nodeProperties,
                                                ::_kiv::driver::KivdStringConverter* converter) {
    if (sessionManager == nullptr) {
        throw lr::LuzoNullPointerException(CLAZZ, __LINE__);
    }
    KivdProperties::_setup(sessionManager, nodeProperties, converter);
    // The flags are copied once, so later readers do not go back to the session manager. Both may
    // be true; the resolver settles which one wins.
    logical_ = sessionManager->isLogical();
    physical_ = sessionManager->isPhysical();
}

void KivdPrintWorkingDirectoryLoader::load(session::KivdPrintWorkingDirectorySessionManager* sessionManager,
                                           const ::_kiv::node::KivnProperties& nodeProperties,
                                           ::_kiv::driver::KivdStringConverter* converter,
                                           KivdPrintWorkingDirectoryInitiator** initiator,
                                           KivdPrintWorkingDirectoryResponder** responder) {
    // Both result pointers are required, although only the one for the session's role is written.
    // The other keeps the caller's value, so callers should set both to null first.
    if (sessionManager == nullptr || initiator == nullptr || responder == nullptr) {
        throw lr::LuzoNullPointerException(CLAZZ, __LINE__);
    }
    if (sessionManager->isInitiator()) {
        *initiator = KivdPrintWorkingDirectoryInitiator::load(sessionManager, nodeProperties, converter);
        if (*initiator == nullptr) {
            throw lr::LuzoNullPointerException(CLAZZ, __LINE__);
        }
        return;
    }
    *responder = KivdPrintWorkingDirectoryResponder::load(sessionManager, nodeProperties, converter);
    if (*responder == nullptr) {
        throw lr::LuzoNullPointerException(CLAZZ, __LINE__);
    }
}

// Covers a half dropped without unload, for instance when _setup throws inside load. After a
// normal unload this is the second stop and join, so both must bear repetition, also for a
// receiver that was not started.
KivdPrintWorkingDirectoryResponder::~KivdPrintWorkingDirectoryResponder() {
    receiver_.stop();
    receiver_.join();
}

KivdPrintWorkingDirectoryResponder* KivdPrintWorkingDirectoryResponder::load(
    session::KivdPrintWorkingDirectorySessionManager* sessionManager,
    const ::_kiv::node::KivnProperties& nodeProperties, ::_kiv::driver::KivdStringConverter* converter) {
    std::unique_ptr<KivdPrintWorkingDirectoryResponder> responder(
        new (std::nothrow) KivdPrintWorkingDirectoryResponder(sessionManager, converter));
    // The constructor did not run, so nothing has taken over the session manager and it is deleted
    // here before the throw.
    if (!responder) {
        delete sessionManager;
        throw lr::LuzoStdException(CLAZZ, __LINE__, std::bad_alloc());
    }
    responder->manager_.notifyLoading();
    responder->_setup(nodeProperties);
    responder->manager_.notifyLoaded();
    return responder.release();
}

// The adapter is bound first because the manager and the receiver both need it. The receiver gets
// its manager last, when that is fully set up.
void KivdPrintWorkingDirectoryResponder::_setup(const ::_kiv::node::KivnProperties& nodeProperties) {
    session::KivdPrintWorkingDirectoryResponderSessionAdapter* adapter = _bindAdapter(this);
    manager_.setSessionResponder(adapter);
    manager_.setup(_sessionManager(), nodeProperties, _getStringConverter());
    manager_.setReceiverState(&receiver_.getState());
    receiver_.setSessionResponder(adapter);
    receiver_.setManager(&manager_);
}

// The receiver is joined before notifyUnloaded, so the manager is not reported as unloaded while
// the thread may still use it.
void KivdPrintWorkingDirectoryResponder::unload() {
    manager_.notifyUnloading();
    receiver_.stop();
    receiver_.join();
    manager_.notifyUnloaded();
}

// Waits while the receiver's queue is full and returns when the operation is aborted. The caller
// keeps the record and may free it afterwards.
void KivdPrintWorkingDirectoryResponder::notifyText(const KivdPrintWorkingDirectoryText* text) {
    _ready();
    receiver_.notifyText(text);
}

void KivdPrintWorkingDirectoryResponder::notifyRequest(bool fin) {
    _ready();
    // A request without the FIN changes nothing here. With it, the receiver learns that no text
    // follows and the manager that the peer's side has ended.
    if (fin) {
        receiver_.notifyFin();
        manager_.notifyFinReceived();
    }
}

void KivdPrintWorkingDirectoryResponder::notifyRequestModuleFinished(uint8_t module) {
    _ready();
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "notify_req_module_finished responder mod_num=%u", static_cast<unsigned>(module));
    // Module 1 is the server's resolver, the sender of the text. Other numbers are only logged,
    // and the manager is not told of a FIN because just the module has ended.
    if (module == 1) {
        receiver_.notifyFin();
    }
}

KivdPrintWorkingDirectoryInitiator::~KivdPrintWorkingDirectoryInitiator() {
    resolver_.stop();
    resolver_.join();
}

KivdPrintWorkingDirectoryInitiator* KivdPrintWorkingDirectoryInitiator::load(
    session::KivdPrintWorkingDirectorySessionManager* sessionManager,
    const ::_kiv::node::KivnProperties& nodeProperties, ::_kiv::driver::KivdStringConverter* converter) {
    std::unique_ptr<KivdPrintWorkingDirectoryInitiator> initiator(
        new (std::nothrow) KivdPrintWorkingDirectoryInitiator(sessionManager, converter));
    if (!initiator) {
        // As on the client side, a failed allocation leaves the session manager without an owner.
        delete sessionManager;
        throw lr::LuzoStdException(CLAZZ, __LINE__, std::bad_alloc());
    }
    initiator->manager_.notifyLoading();
    initiator->_setup(nodeProperties);
    initiator->manager_.notifyLoaded();
    return initiator.release();
}

// Mirrors the client's wiring, with the resolver as the worker whose state the manager is given.
void KivdPrintWorkingDirectoryInitiator::_setup(const ::_kiv::node::KivnProperties& nodeProperties) {
    session::KivdPrintWorkingDirectoryInitiatorSessionAdapter* adapter = _bindAdapter(this);
    manager_.setSessionInitiator(adapter);
    manager_.setup(_sessionManager(), nodeProperties, _getStringConverter());
    manager_.setResolverState(&resolver_.getState());
    resolver_.setSessionInitiator(adapter);
    resolver_.setManager(&manager_);
}

void KivdPrintWorkingDirectoryInitiator::unload() {
    manager_.notifyUnloading();
    resolver_.stop();
    resolver_.join();
    manager_.notifyUnloaded();
}

void KivdPrintWorkingDirectoryInitiator::notifyRequestModuleFinished(uint8_t module) {
    // The serving half expects no texts, so the end of a client module changes nothing; it is
    // logged only while loaded.
    if (manager_.isLoaded()) {
        _LUZOLogDebug(CLAZZ, 0, __LINE__, "notify_req_module_finished initiator mod_num=%u",
                      static_cast<unsigned>(module));
    }
}

}  // namespace _kiv::driver::pwd
