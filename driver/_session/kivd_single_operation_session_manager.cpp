/*
 * Answers the session driver's questions by forwarding them to two borrowed objects: the operation
 * handler for the initiator role, destination and sources, and the negotiation intercepter for
 * session security, end points and login name. The forwarding goes through _checkHandler or
 * _checkIntercepter, so a missing object raises LuzoIllegalStateException instead of a null
 * dereference. The server flag given at construction gates the questions that a client does not
 * pass on. Sources are pulled one at a time: ask hasNextSupplyingSource, then take
 * getNextSuppliyingSource.
 */
#include "driver/_session/kivd_single_operation_session_manager.h"

#include "driver/_session/kivd_session_negotiation_intercepter.h"
#include "driver/_session/kivd_single_operation_session_operation_handler.h"
#include "foundation/rt/exceptions.h"
#include "protocol/session/kivp_session_properties.h"
#include "protocol/session/version/kivp_protocol_version_utility.h"

namespace _kiv::driver::_session {

namespace lr = ::luzo::_rt;
using Features = ::_kiv::proto::version::KivpProtocolVersionUtility;

KivdSingleOperationSessionManager::KivdSingleOperationSessionManager(
    const char* clazz, KivdSessionNegotiationIntercepter* intercepter,
    KivdSingleOperationSessionOperationHandler* handler, ::_kiv::proto::KivpSessionProperties* properties,
    bool loopback, bool server)
    : KivdSessionDriver(properties, handler), clazz_(clazz) {
    // clazz_ is already set by the initializer list, so the exceptions from here on carry the
    // operation's own name. Only the pointer is kept, so the text must outlive this object.
    if (intercepter == nullptr) {
        throw lr::LuzoNullPointerException(clazz_, __LINE__);
    }
    intercepter_ = intercepter;
    handler_ = handler;
    loopback_ = loopback;
    server_ = server;
    // The returned handler is dropped; the call is made for its throw. It must follow the
    // assignment above, since handler_ is null until then and a valid handler would be rejected
    // too.
    _checkHandler(__LINE__);
}

// Leaves intercepter_ and handler_ null and server_ false. A subclass built this way has to
// override the methods that reach _checkHandler or _checkIntercepter, or they throw when called.
KivdSingleOperationSessionManager::KivdSingleOperationSessionManager(::_kiv::proto::KivpSessionProperties* properties,
                                                                     KivdSessionOperationHandler* handler)
    : KivdSessionDriver(properties, handler) {}

KivdSingleOperationSessionManager::~KivdSingleOperationSessionManager() {
    // Both pointers are borrowed, so they are cleared and not deleted. A subclass that uses
    // _deleteUnboundAdapter has to call it before this point, because it reads handler_ and
    // returns early on null.
    intercepter_ = nullptr;
    handler_ = nullptr;
}

KivdSingleOperationSessionOperationHandler* KivdSingleOperationSessionManager::_checkHandler(int line) const {
    if (handler_ == nullptr) {
        throw lr::LuzoIllegalStateException(clazz_, line, "No operation handler.");
    }
    return handler_;
}

KivdSessionNegotiationIntercepter* KivdSingleOperationSessionManager::_checkIntercepter(int line) const {
    if (intercepter_ == nullptr) {
        throw lr::LuzoIllegalStateException(clazz_, line, "No negotiation intercepter.");
    }
    return intercepter_;
}

bool KivdSingleOperationSessionManager::_isNoMoreMessagesSupported() const {
    // The sequence is tested first, so the negotiated version is consulted only for an operation
    // that has one.
    return _checkHandler(__LINE__)->hasSequence() &&
           Features::isSupported(Features::FEATURE_NO_MORE_MSG_ON_OPR_ABORT_,
                                 _checkSessionProperties()->getNegotiatedProtocolVersion());
}

bool KivdSingleOperationSessionManager::isUserDirecotryFallbackAvailable() const {
    return _checkIntercepter(__LINE__)->isUserDirecotryFallbackAvailable();
}

bool KivdSingleOperationSessionManager::isUsingSessionSecurity() const {
    return _checkIntercepter(__LINE__)->isUsingSessionSecurity();
}

bool KivdSingleOperationSessionManager::isUsingPrivilegeSeparation() const {
    // server_ is tested first, so a client gets false even without an intercepter, where the check
    // would throw.
    return server_ && _checkIntercepter(__LINE__)->isUsingPrivilegeSeparation();
}

void KivdSingleOperationSessionManager::queryTransportEndPointDescription(std::string& protocol, std::string& local,
                                                                          std::string& foreign) {
    if (server_) {
        _checkIntercepter(__LINE__)->queryTransportEndPointDescription(protocol, local, foreign);
    }
}

void KivdSingleOperationSessionManager::queryLoginUsernameDescription(std::string& name) {
    if (server_) {
        _checkIntercepter(__LINE__)->queryLoginUsernameDescription(name);
    }
}

bool KivdSingleOperationSessionManager::isInitiator() const { return _checkHandler(__LINE__)->isInitiator(); }

std::string KivdSingleOperationSessionManager::getDestination() const {
    return _checkHandler(__LINE__)->getDestination();
}

uint16_t KivdSingleOperationSessionManager::getNumberOfSources() const {
    return _checkHandler(__LINE__)->getNumberOfSources();
}

std::string KivdSingleOperationSessionManager::getSource(uint16_t index) const {
    return _checkHandler(__LINE__)->getSource(index);
}

bool KivdSingleOperationSessionManager::isSourceSupplyFinished() const {
    return _checkHandler(__LINE__)->isSourceSupplyFinished();
}

bool KivdSingleOperationSessionManager::hasNextSupplyingSource() {
    return _checkHandler(__LINE__)->hasNextSupplyingSource();
}

std::string KivdSingleOperationSessionManager::getNextSuppliyingSource() {
    return _checkHandler(__LINE__)->getNextSuppliyingSource();
}

}  // namespace _kiv::driver::_session
