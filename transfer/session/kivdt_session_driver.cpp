#include "transfer/session/kivdt_session_driver.h"

#include <cstdlib>
#include <memory>
#include <new>

#include "driver/_session/kivd_session_negotiation_intercepter.h"
#include "foundation/rt/exceptions.h"
#include "transfer/session/kivp_session_driver_transfer.h"
#include "transfer/session/kivp_session_initiator.h"
#include "transfer/session/kivp_session_responder.h"

namespace _kiv::driver::transfer::session {

namespace lr = ::luzo::_rt;

KivdtSessionDriver* KivdtSessionDriver::createInstance(Intercepter* intercepter, Handler* handler,
                                                       ::_kiv::proto::KivpSessionProperties* properties,
                                                       bool loopback, bool server, bool availableForInteraction,
                                                       KivdTransferOutputParser* resumingOutputParser) {
    try {
        return new KivdtSessionDriver(intercepter, handler, properties, loopback, server, availableForInteraction,
                                      resumingOutputParser);
    } catch (const std::bad_alloc& e) {
        throw lr::LuzoStdException(CLAZZ, __LINE__, e);
    }
}

KivdtSessionDriver::KivdtSessionDriver(Intercepter* intercepter, Handler* handler,
                                       ::_kiv::proto::KivpSessionProperties* properties, bool loopback, bool server,
                                       bool availableForInteraction, KivdTransferOutputParser* resumingOutputParser)
    : KivdSessionDriver(properties, handler),
      intercepter_(intercepter),
      handler_(handler),
      loopback_(loopback),
      server_(server),
      availableForInteraction_(availableForInteraction),
      resumingOutputParser_(resumingOutputParser) {
    _handler();
    _setupDriverHandle();
}

KivdtSessionDriver::~KivdtSessionDriver() {
    intercepter_ = nullptr;
    handler_ = nullptr;
    resumingOutputParser_ = nullptr;
}

KivdtSessionDriver::Handler* KivdtSessionDriver::_handler() const {
    if (handler_ == nullptr) {
        throw lr::LuzoIllegalStateException(CLAZZ, __LINE__, "An operation handler is not set.");
    }
    return handler_;
}

KivdtSessionDriver::Intercepter* KivdtSessionDriver::_intercepter() const {
    if (intercepter_ == nullptr) {
        throw lr::LuzoIllegalStateException(CLAZZ, __LINE__, "A negotiation intercepter is not set.");
    }
    return intercepter_;
}

void KivdtSessionDriver::_setupDriverHandle() {
    // Only an operation with its own sequence tells the peer that it sends nothing after an abort;
    // the operation negotiated with the session ends with the session.
    const bool closingSignalOnAbort = _isClosingSignalOnAbort();
    if (_handler()->isInitiator()) {
        _setupDriverHandle_Initiator(closingSignalOnAbort);
    } else {
        _setupDriverHandle_Responder(closingSignalOnAbort);
    }
}

void KivdtSessionDriver::_setupDriverHandle_Initiator(bool closingSignalOnAbort) {
    std::unique_ptr<KivpSessionInitiator_> adapter;
    try {
        adapter = std::make_unique<KivpSessionInitiator_>(static_cast<uint32_t>(getNumberOfSources()), loopback_,
                                                          closingSignalOnAbort);
    } catch (const std::bad_alloc& e) {
        throw lr::LuzoStdException(CLAZZ, __LINE__, e);
    }
    _setSessionDriverHandle(KivpSessionDriverTransferInitiator::createDriverHandle(adapter.get()));
    // From here the sending driver takes the adapter through getInitiator().
    adapter.release();
}

void KivdtSessionDriver::_setupDriverHandle_Responder(bool closingSignalOnAbort) {
    std::unique_ptr<KivpSessionResponder_> adapter;
    try {
        adapter = std::make_unique<KivpSessionResponder_>(loopback_, closingSignalOnAbort);
    } catch (const std::bad_alloc& e) {
        throw lr::LuzoStdException(CLAZZ, __LINE__, e);
    }
    _setSessionDriverHandle(KivpSessionDriverTransferResponder::createDriverHandle(adapter.get()));
    adapter.release();
}

void* KivdtSessionDriver::_adapter() const {
    _KFMP_SESS_DRIVER* table = getSessionDriverHandle();
    if (table == nullptr) {
        throw lr::LuzoNullPointerException(CLAZZ, __LINE__, "The driver table is not set.");
    }
    return table->adapter;
}

void KivdtSessionDriver::deleteUntakenAdapter() {
    _KFMP_SESS_DRIVER* table = getSessionDriverHandle();
    if (table == nullptr || table->adapter == nullptr) {
        return;
    }
    void* adapter = table->adapter;
    table->adapter = nullptr;
    if (isInitiator()) {
        delete static_cast<KivpSessionInitiator_*>(adapter);
    } else {
        delete static_cast<KivpSessionResponder_*>(adapter);
    }
}

bool KivdtSessionDriver::isInitiator() const { return _handler()->isInitiator(); }

KivpSessionInitiator_* KivdtSessionDriver::getInitiator() const {
    if (!isInitiator()) {
        return nullptr;
    }
    return static_cast<KivpSessionInitiator_*>(_adapter());
}

KivpSessionResponder_* KivdtSessionDriver::getResponder() const {
    if (isInitiator()) {
        return nullptr;
    }
    return static_cast<KivpSessionResponder_*>(_adapter());
}

uint64_t KivdtSessionDriver::getBufferSize() const { return _handler()->getBufferSize(); }

bool KivdtSessionDriver::isUserDirecotryFallbackAvailable() const {
    return _intercepter()->isUserDirecotryFallbackAvailable();
}

bool KivdtSessionDriver::isUsingSessionSecurity() const { return _intercepter()->isUsingSessionSecurity(); }

bool KivdtSessionDriver::isUsingPrivilegeSeparation() const {
    if (!server_) {
        return false;
    }
    return _intercepter()->isUsingPrivilegeSeparation();
}

void KivdtSessionDriver::queryTransportEndPointDescription(std::string& protocol, std::string& local,
                                                           std::string& foreign) {
    if (!server_) {
        return;
    }
    _intercepter()->queryTransportEndPointDescription(protocol, local, foreign);
}

void KivdtSessionDriver::queryLoginUsernameDescription(std::string& username) {
    if (!server_) {
        return;
    }
    _intercepter()->queryLoginUsernameDescription(username);
}

}  // namespace _kiv::driver::transfer::session
