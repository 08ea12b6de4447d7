/*
 * Sets up the rename session for the driver: the constructor creates the adapter and driver table
 * of the session's side, and bindTransactionHandler later gives that adapter its driver half.
 * Calls through a table reach the KFMP_RENAME_SI_ or KFMP_RENAME_SR_ functions generated near the
 * top. The negotiated options are asked of the operation handler each time and not cached.
 */
#include "operations/rename/session/kivd_rename_session_manager.h"

#include <cstdlib>
#include <new>

#include "driver/_session/kivd_single_operation_driver_table.h"
#include "foundation/rt/exceptions.h"
#include "operations/rename/kivd_rename_initiator.h"
#include "operations/rename/kivd_rename_responder.h"
#include "operations/rename/session/kivd_rename_session_adapters.h"
#include "operations/rename/session/kivd_rename_session_operation_handler.h"

namespace msg = ::_kiv::proto::msg;
namespace evt = ::_kiv::proto::evt;
namespace t = ::_kiv::driver::_session::table;
using ::luzo::_rt::LuzoException;
using ::_kiv::driver::rename::session::KivdRenameInitiatorSessionAdapter;
using ::_kiv::driver::rename::session::KivdRenameResponderSessionAdapter;

extern "C" {
// Generates the C functions of both sides. The prefix given here must match the names that the two
// KFMP_RENAME_FILL_ macros put together.
KIVD_SINGLE_OPERATION_TABLE_ENTRIES_(KFMP_RENAME, KivdRenameInitiatorSessionAdapter, KivdRenameResponderSessionAdapter)
}  // extern "C"

namespace _kiv::driver::rename::session {

namespace lr = ::luzo::_rt;

_KFMP_SESS_DRIVER* KivdRenameInitiatorSessionDriver::createDriverHandle(KivdRenameInitiatorSessionAdapter* adapter) {
    _KFMP_SESS_DRIVER* table = t::allocate(CLAZZ);
    table->adapter = adapter;
// The entry list applies this macro to each of its names, so an entry X becomes table->X =
// &KFMP_RENAME_SI_X. A name added to the list therefore needs a function on both sides, or the
// build breaks.
#define KFMP_RENAME_FILL_(name) table->name = &KFMP_RENAME_SI_##name;
    KIVD_SESSION_DRIVER_ENTRIES_(KFMP_RENAME_FILL_)
#undef KFMP_RENAME_FILL_
    return table;
}

_KFMP_SESS_DRIVER* KivdRenameResponderSessionDriver::createDriverHandle(KivdRenameResponderSessionAdapter* adapter) {
    _KFMP_SESS_DRIVER* table = t::allocate(CLAZZ);
    table->adapter = adapter;
// The macro was undefined after the first table, so it can be defined again here with the SR
// prefix of the client side.
#define KFMP_RENAME_FILL_(name) table->name = &KFMP_RENAME_SR_##name;
    KIVD_SESSION_DRIVER_ENTRIES_(KFMP_RENAME_FILL_)
#undef KFMP_RENAME_FILL_
    return table;
}

KivdRenameSessionManager* KivdRenameSessionManager::createInstance(
    ::_kiv::driver::_session::KivdSessionNegotiationIntercepter* intercepter, KivdRenameSessionOperationHandler* handler,
    ::_kiv::proto::KivpSessionProperties* properties, bool loopback, bool server) {
    // Only a lack of memory is translated. Other exceptions from the constructor, such as the one
    // for a missing interceptor, reach the caller as they are, and the language frees the storage
    // of the unfinished object.
    try {
        return new KivdRenameSessionManager(intercepter, handler, properties, loopback, server);
    } catch (const std::bad_alloc& e) {
        throw lr::LuzoStdException(CLAZZ, __LINE__, e);
    }
}

KivdRenameSessionManager::KivdRenameSessionManager(::_kiv::driver::_session::KivdSessionNegotiationIntercepter* intercepter,
                                               KivdRenameSessionOperationHandler* handler,
                                               ::_kiv::proto::KivpSessionProperties* properties, bool loopback,
                                               bool server)
    : KivdSingleOperationSessionManager(CLAZZ, intercepter, handler, properties, loopback, server),
      renameHandler_(handler) {
    _createAdapterAndTable<KivdRenameInitiatorSessionAdapter, KivdRenameInitiatorSessionDriver,
                           KivdRenameResponderSessionAdapter, KivdRenameResponderSessionDriver>(loopback);
}

// Leaves renameHandler_ null, so a derived class must override the three option queries or they
// throw.
KivdRenameSessionManager::KivdRenameSessionManager(::_kiv::proto::KivpSessionProperties* properties,
                                               ::_kiv::driver::_session::KivdSessionOperationHandler* handler)
    : KivdSingleOperationSessionManager(properties, handler) {}

KivdRenameSessionManager::~KivdRenameSessionManager() {
    // Only an adapter that was never bound is deleted here, since a bound one belongs to the
    // caller of bindTransactionHandler. The operation handler is not deleted.
    _deleteUnboundAdapter<KivdRenameInitiatorSessionAdapter, KivdRenameResponderSessionAdapter>();
    renameHandler_ = nullptr;
}

// Takes the caller's line so that the exception points to the query that failed and not to this
// helper.
KivdRenameSessionOperationHandler* KivdRenameSessionManager::_checkRenameHandler(int line) const {
    if (renameHandler_ == nullptr) {
        throw lr::LuzoIllegalStateException(CLAZZ, line, "No operation handler.");
    }
    return renameHandler_;
}

bool KivdRenameSessionManager::isForce() const { return _checkRenameHandler(__LINE__)->isForce(); }
bool KivdRenameSessionManager::isInteractive() const { return _checkRenameHandler(__LINE__)->isInteractive(); }
bool KivdRenameSessionManager::isNoOverwrite() const { return _checkRenameHandler(__LINE__)->isNoOverwrite(); }

KivdRenameResponderSessionAdapter* KivdRenameSessionManager::bindTransactionHandler(
    ::_kiv::driver::rename::KivdRenameResponder* responder) {
    // The flag states the role that the adapter belongs to: false for the client side, true in the
    // initiator's overload below.
    return _bindAdapter<KivdRenameResponderSessionAdapter>(responder, false);
}

KivdRenameInitiatorSessionAdapter* KivdRenameSessionManager::bindTransactionHandler(
    ::_kiv::driver::rename::KivdRenameInitiator* initiator) {
    return _bindAdapter<KivdRenameInitiatorSessionAdapter>(initiator, true);
}

}  // namespace _kiv::driver::rename::session
