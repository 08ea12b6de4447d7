#include "operations/pwd/session/kivd_pwd_session_manager.h"

#include <new>

#include "driver/_session/kivd_single_operation_driver_table.h"
#include "foundation/rt/exceptions.h"
#include "operations/pwd/kivd_pwd_initiator.h"
#include "operations/pwd/kivd_pwd_responder.h"
#include "operations/pwd/session/kivd_pwd_session_adapters.h"
#include "operations/pwd/session/kivd_pwd_session_operation_handler.h"
#include "protocol/messages/kivp_text_block_messages.h"

namespace msg = ::_kiv::proto::msg;
namespace evt = ::_kiv::proto::evt;
namespace t = ::_kiv::driver::_session::table;
using ::luzo::_rt::LuzoException;
using SI = ::_kiv::driver::pwd::session::KivdPrintWorkingDirectoryInitiatorSessionAdapter;
using SR = ::_kiv::driver::pwd::session::KivdPrintWorkingDirectoryResponderSessionAdapter;

extern "C" {
KIVD_TEXT_OPERATION_TABLE_ENTRIES_(KFMP_PWD, SI, SR, alwaysEmpty)
}  // extern "C"

namespace _kiv::driver::pwd::session {

namespace lr = ::luzo::_rt;

_KFMP_SESS_DRIVER* KivdPrintWorkingDirectoryInitiatorSessionDriver::createDriverHandle(
    KivdPrintWorkingDirectoryInitiatorSessionAdapter* adapter) {
    _KFMP_SESS_DRIVER* table = t::allocate(CLAZZ);
    table->adapter = adapter;
#define KFMP_PWD_FILL_(name) table->name = &KFMP_PWD_SI_##name;
    KIVD_SESSION_DRIVER_ENTRIES_(KFMP_PWD_FILL_)
#undef KFMP_PWD_FILL_
    return table;
}

_KFMP_SESS_DRIVER* KivdPrintWorkingDirectoryResponderSessionDriver::createDriverHandle(
    KivdPrintWorkingDirectoryResponderSessionAdapter* adapter) {
    _KFMP_SESS_DRIVER* table = t::allocate(CLAZZ);
    table->adapter = adapter;
#define KFMP_PWD_FILL_(name) table->name = &KFMP_PWD_SR_##name;
    KIVD_SESSION_DRIVER_ENTRIES_(KFMP_PWD_FILL_)
#undef KFMP_PWD_FILL_
    return table;
}

KivdPrintWorkingDirectorySessionManager* KivdPrintWorkingDirectorySessionManager::createInstance(
    ::_kiv::driver::_session::KivdSessionNegotiationIntercepter* intercepter,
    KivdPrintWorkingDirectorySessionOperationHandler* handler, ::_kiv::proto::KivpSessionProperties* properties,
    bool loopback, bool server) {
    try {
        return new KivdPrintWorkingDirectorySessionManager(intercepter, handler, properties, loopback, server);
    } catch (const std::bad_alloc& e) {
        throw lr::LuzoStdException(CLAZZ, __LINE__, e);
    }
}

KivdPrintWorkingDirectorySessionManager::KivdPrintWorkingDirectorySessionManager(
    ::_kiv::driver::_session::KivdSessionNegotiationIntercepter* intercepter,
    KivdPrintWorkingDirectorySessionOperationHandler* handler, ::_kiv::proto::KivpSessionProperties* properties,
    bool loopback, bool server)
    : KivdSingleOperationSessionManager(CLAZZ, intercepter, handler, properties, loopback, server),
      pwdHandler_(handler) {
    _createAdapterAndTable<
        KivdPrintWorkingDirectoryInitiatorSessionAdapter, KivdPrintWorkingDirectoryInitiatorSessionDriver,
        KivdPrintWorkingDirectoryResponderSessionAdapter, KivdPrintWorkingDirectoryResponderSessionDriver>(loopback);
}

KivdPrintWorkingDirectorySessionManager::KivdPrintWorkingDirectorySessionManager(
    ::_kiv::proto::KivpSessionProperties* properties, ::_kiv::driver::_session::KivdSessionOperationHandler* handler)
    : KivdSingleOperationSessionManager(properties, handler) {}

KivdPrintWorkingDirectorySessionManager::~KivdPrintWorkingDirectorySessionManager() {
    _deleteUnboundAdapter<KivdPrintWorkingDirectoryInitiatorSessionAdapter,
                          KivdPrintWorkingDirectoryResponderSessionAdapter>();
    pwdHandler_ = nullptr;
}

KivdPrintWorkingDirectorySessionOperationHandler* KivdPrintWorkingDirectorySessionManager::_pwd(int line) const {
    if (pwdHandler_ == nullptr) {
        throw lr::LuzoIllegalStateException(CLAZZ, line, "No operation handler.");
    }
    return pwdHandler_;
}

bool KivdPrintWorkingDirectorySessionManager::isLogical() const { return _pwd(__LINE__)->isLogical(); }

bool KivdPrintWorkingDirectorySessionManager::isPhysical() const { return _pwd(__LINE__)->isPhysical(); }

KivdPrintWorkingDirectoryResponderSessionAdapter* KivdPrintWorkingDirectorySessionManager::bindTransactionHandler(
    ::_kiv::driver::pwd::KivdPrintWorkingDirectoryResponder* responder) {
    return _bindAdapter<KivdPrintWorkingDirectoryResponderSessionAdapter>(responder, false);
}

KivdPrintWorkingDirectoryInitiatorSessionAdapter* KivdPrintWorkingDirectorySessionManager::bindTransactionHandler(
    ::_kiv::driver::pwd::KivdPrintWorkingDirectoryInitiator* initiator) {
    return _bindAdapter<KivdPrintWorkingDirectoryInitiatorSessionAdapter>(initiator, true);
}

}  // namespace _kiv::driver::pwd::session
