#include "operations/listraw/session/kivd_listraw_session_manager.h"

#include <new>

#include "driver/_session/kivd_single_operation_driver_table.h"
#include "foundation/rt/exceptions.h"
#include "operations/listraw/kivd_listraw_initiator.h"
#include "operations/listraw/kivd_listraw_responder.h"
#include "operations/listraw/session/kivd_listraw_session_adapters.h"
#include "operations/listraw/session/kivd_listraw_session_operation_handler.h"

namespace msg = ::_kiv::proto::msg;
namespace evt = ::_kiv::proto::evt;
namespace t = ::_kiv::driver::_session::table;
using ::luzo::_rt::LuzoException;
using SI = ::_kiv::driver::listraw::session::KivdListRawInitiatorSessionAdapter;
using SR = ::_kiv::driver::listraw::session::KivdListRawResponderSessionAdapter;

extern "C" {
KIVD_TEXT_OPERATION_TABLE_ENTRIES_(KIV_LS, SI, SR, notTaken)
}  // extern "C"

namespace _kiv::driver::listraw::session {

namespace lr = ::luzo::_rt;

_KFMP_SESS_DRIVER* KivdListRawInitiatorSessionDriver::createDriverHandle(KivdListRawInitiatorSessionAdapter* adapter) {
    _KFMP_SESS_DRIVER* table = t::allocate(CLAZZ);
    table->adapter = adapter;
#define KIV_LS_FILL_(name) table->name = &KIV_LS_SI_##name;
    KIVD_SESSION_DRIVER_ENTRIES_(KIV_LS_FILL_)
#undef KIV_LS_FILL_
    return table;
}

_KFMP_SESS_DRIVER* KivdListRawResponderSessionDriver::createDriverHandle(KivdListRawResponderSessionAdapter* adapter) {
    _KFMP_SESS_DRIVER* table = t::allocate(CLAZZ);
    table->adapter = adapter;
#define KIV_LS_FILL_(name) table->name = &KIV_LS_SR_##name;
    KIVD_SESSION_DRIVER_ENTRIES_(KIV_LS_FILL_)
#undef KIV_LS_FILL_
    return table;
}

KivdListRawSessionManager* KivdListRawSessionManager::createInstance(
    ::_kiv::driver::_session::KivdSessionNegotiationIntercepter* intercepter,
    KivdListRawSessionOperationHandler* handler, ::_kiv::proto::KivpSessionProperties* properties, bool loopback,
    bool server) {
    try {
        return new KivdListRawSessionManager(intercepter, handler, properties, loopback, server);
    } catch (const std::bad_alloc& e) {
        throw lr::LuzoStdException(CLAZZ, __LINE__, e);
    }
}

KivdListRawSessionManager::KivdListRawSessionManager(
    ::_kiv::driver::_session::KivdSessionNegotiationIntercepter* intercepter,
    KivdListRawSessionOperationHandler* handler, ::_kiv::proto::KivpSessionProperties* properties, bool loopback,
    bool server)
    : KivdSingleOperationSessionManager(CLAZZ, intercepter, handler, properties, loopback, server),
      listRawHandler_(handler) {
    _createAdapterAndTable<KivdListRawInitiatorSessionAdapter, KivdListRawInitiatorSessionDriver,
                           KivdListRawResponderSessionAdapter, KivdListRawResponderSessionDriver>(loopback);
}

KivdListRawSessionManager::KivdListRawSessionManager(::_kiv::proto::KivpSessionProperties* properties,
                                                     ::_kiv::driver::_session::KivdSessionOperationHandler* handler)
    : KivdSingleOperationSessionManager(properties, handler) {}

KivdListRawSessionManager::~KivdListRawSessionManager() {
    _deleteUnboundAdapter<KivdListRawInitiatorSessionAdapter, KivdListRawResponderSessionAdapter>();
    listRawHandler_ = nullptr;
}

KivdListRawSessionOperationHandler* KivdListRawSessionManager::_listRaw(int line) const {
    if (listRawHandler_ == nullptr) {
        throw lr::LuzoIllegalStateException(CLAZZ, line, "No operation handler.");
    }
    return listRawHandler_;
}

bool KivdListRawSessionManager::isQueryType() const { return _listRaw(__LINE__)->isQueryType(); }
std::string KivdListRawSessionManager::getOptions() const { return _listRaw(__LINE__)->getOptions(); }
uint16_t KivdListRawSessionManager::getNumberOfPaths() const { return _listRaw(__LINE__)->getNumberOfPaths(); }
std::string KivdListRawSessionManager::getPath(uint16_t index) const { return _listRaw(__LINE__)->getPath(index); }
bool KivdListRawSessionManager::isPathSupplyFinished() const { return _listRaw(__LINE__)->isPathSupplyFinished(); }
bool KivdListRawSessionManager::hasNextSupplyingPath() { return _listRaw(__LINE__)->hasNextSupplyingPath(); }
std::string KivdListRawSessionManager::getNextSuppliyingPath() { return _listRaw(__LINE__)->getNextSuppliyingPath(); }

KivdListRawResponderSessionAdapter* KivdListRawSessionManager::bindTransactionHandler(
    ::_kiv::driver::listraw::KivdListRawResponder* responder) {
    return _bindAdapter<KivdListRawResponderSessionAdapter>(responder, false);
}

KivdListRawInitiatorSessionAdapter* KivdListRawSessionManager::bindTransactionHandler(
    ::_kiv::driver::listraw::KivdListRawInitiator* initiator) {
    return _bindAdapter<KivdListRawInitiatorSessionAdapter>(initiator, true);
}

}  // namespace _kiv::driver::listraw::session
