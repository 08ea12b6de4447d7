#include "operations/link/session/kivd_link_session_manager.h"

#include <cstdlib>
#include <new>

#include "driver/_session/kivd_single_operation_driver_table.h"
#include "foundation/rt/exceptions.h"
#include "operations/link/kivd_link_initiator.h"
#include "operations/link/kivd_link_responder.h"
#include "operations/link/session/kivd_link_session_adapters.h"
#include "operations/link/session/kivd_link_session_operation_handler.h"

namespace msg = ::_kiv::proto::msg;
namespace evt = ::_kiv::proto::evt;
namespace t = ::_kiv::driver::_session::table;
using ::luzo::_rt::LuzoException;
using ::_kiv::driver::link::session::KivdLinkInitiatorSessionAdapter;
using ::_kiv::driver::link::session::KivdLinkResponderSessionAdapter;

extern "C" {
KIVD_SINGLE_OPERATION_TABLE_ENTRIES_(KFMP_LINK, KivdLinkInitiatorSessionAdapter, KivdLinkResponderSessionAdapter)
}  // extern "C"

namespace _kiv::driver::link::session {

namespace lr = ::luzo::_rt;

_KFMP_SESS_DRIVER* KivdLinkInitiatorSessionDriver::createDriverHandle(KivdLinkInitiatorSessionAdapter* adapter) {
    _KFMP_SESS_DRIVER* table = t::allocate(CLAZZ);
    table->adapter = adapter;
#define KFMP_LINK_FILL_(name) table->name = &KFMP_LINK_SI_##name;
    KIVD_SESSION_DRIVER_ENTRIES_(KFMP_LINK_FILL_)
#undef KFMP_LINK_FILL_
    return table;
}

_KFMP_SESS_DRIVER* KivdLinkResponderSessionDriver::createDriverHandle(KivdLinkResponderSessionAdapter* adapter) {
    _KFMP_SESS_DRIVER* table = t::allocate(CLAZZ);
    table->adapter = adapter;
#define KFMP_LINK_FILL_(name) table->name = &KFMP_LINK_SR_##name;
    KIVD_SESSION_DRIVER_ENTRIES_(KFMP_LINK_FILL_)
#undef KFMP_LINK_FILL_
    return table;
}

KivdLinkSessionManager* KivdLinkSessionManager::createInstance(
    ::_kiv::driver::_session::KivdSessionNegotiationIntercepter* intercepter, KivdLinkSessionOperationHandler* handler,
    ::_kiv::proto::KivpSessionProperties* properties, bool loopback, bool server) {
    try {
        return new KivdLinkSessionManager(intercepter, handler, properties, loopback, server);
    } catch (const std::bad_alloc& e) {
        throw lr::LuzoStdException(CLAZZ, __LINE__, e);
    }
}

KivdLinkSessionManager::KivdLinkSessionManager(::_kiv::driver::_session::KivdSessionNegotiationIntercepter* intercepter,
                                               KivdLinkSessionOperationHandler* handler,
                                               ::_kiv::proto::KivpSessionProperties* properties, bool loopback,
                                               bool server)
    : KivdSingleOperationSessionManager(CLAZZ, intercepter, handler, properties, loopback, server),
      linkHandler_(handler) {
    _createAdapterAndTable<KivdLinkInitiatorSessionAdapter, KivdLinkInitiatorSessionDriver,
                           KivdLinkResponderSessionAdapter, KivdLinkResponderSessionDriver>(loopback);
}

KivdLinkSessionManager::KivdLinkSessionManager(::_kiv::proto::KivpSessionProperties* properties,
                                               ::_kiv::driver::_session::KivdSessionOperationHandler* handler)
    : KivdSingleOperationSessionManager(properties, handler) {}

KivdLinkSessionManager::~KivdLinkSessionManager() {
    _deleteUnboundAdapter<KivdLinkInitiatorSessionAdapter, KivdLinkResponderSessionAdapter>();
    linkHandler_ = nullptr;
}

KivdLinkSessionOperationHandler* KivdLinkSessionManager::_checkLinkHandler(int line) const {
    if (linkHandler_ == nullptr) {
        throw lr::LuzoIllegalStateException(CLAZZ, line, "No operation handler.");
    }
    return linkHandler_;
}

bool KivdLinkSessionManager::isForce() const { return _checkLinkHandler(__LINE__)->isForce(); }
bool KivdLinkSessionManager::isInteractive() const { return _checkLinkHandler(__LINE__)->isInteractive(); }
bool KivdLinkSessionManager::isNoDereference() const { return _checkLinkHandler(__LINE__)->isNoDereference(); }
bool KivdLinkSessionManager::isSymbolic() const { return _checkLinkHandler(__LINE__)->isSymbolic(); }
bool KivdLinkSessionManager::isLogical() const { return _checkLinkHandler(__LINE__)->isLogical(); }
bool KivdLinkSessionManager::isPhysical() const { return _checkLinkHandler(__LINE__)->isPhysical(); }
bool KivdLinkSessionManager::getSymlinkTargetExpandRelativeToAbsolute() const {
    return _checkLinkHandler(__LINE__)->getSymlinkTargetExpandRelativeToAbsolute();
}

KivdLinkResponderSessionAdapter* KivdLinkSessionManager::bindTransactionHandler(
    ::_kiv::driver::link::KivdLinkResponder* responder) {
    return _bindAdapter<KivdLinkResponderSessionAdapter>(responder, false);
}

KivdLinkInitiatorSessionAdapter* KivdLinkSessionManager::bindTransactionHandler(
    ::_kiv::driver::link::KivdLinkInitiator* initiator) {
    return _bindAdapter<KivdLinkInitiatorSessionAdapter>(initiator, true);
}

}  // namespace _kiv::driver::link::session
