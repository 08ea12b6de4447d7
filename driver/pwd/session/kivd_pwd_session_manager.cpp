#include "driver/pwd/session/kivd_pwd_session_manager.h"

#include <new>

#include "driver/_session/kivd_single_operation_driver_table.h"
#include "driver/pwd/kivd_pwd_initiator.h"
#include "driver/pwd/kivd_pwd_responder.h"
#include "driver/pwd/session/kivd_pwd_session_adapters.h"
#include "driver/pwd/session/kivd_pwd_session_operation_handler.h"
#include "foundation/rt/exceptions.h"
#include "protocol/messages/kivp_text_block_messages.h"

namespace msg = ::_kiv::proto::msg;
namespace evt = ::_kiv::proto::evt;
namespace t = ::_kiv::driver::_session::table;
using ::luzo::_rt::LuzoException;
using SI = ::_kiv::driver::pwd::session::KivdPrintWorkingDirectoryInitiatorSessionAdapter;
using SR = ::_kiv::driver::pwd::session::KivdPrintWorkingDirectoryResponderSessionAdapter;

// One row each: the adapter's operation caught (ADAPTER) or not (ADAPTER_NO_CATCH), or the fixed
// status of a kind the side takes nothing of (127) or the operation never carries (225). Every
// table keeps its own rows: the serving side's completeHello answers 127 whatever it is given.
#define KFMP_PWD_ADAPTER_(Side, A, name, Item) \
    int KFMP_PWD_##Side##_##name(void* a, Item* m, LuzoException** e) { return t::forward<A, Item, &A::name>(a, m, e); }
#define KFMP_PWD_ADAPTER_NO_CATCH_(Side, A, name, Item)                    \
    int KFMP_PWD_##Side##_##name(void* a, Item* m, LuzoException** e) {    \
        return t::forwardNoCatch<A, Item, &A::name>(a, m, e);              \
    }
#define KFMP_PWD_127_(Side, name, Item) \
    int KFMP_PWD_##Side##_##name(void* a, Item* m, LuzoException** e) { return t::alwaysEmpty<Item>(a, m, e); }
#define KFMP_PWD_225_(Side, name, Item) \
    int KFMP_PWD_##Side##_##name(void* a, Item* m, LuzoException** e) { return t::noTextBlocks<Item>(a, m, e); }
// What both sides have alike: the queries, the session-level kinds and the file-transfer kinds
// the operation never carries.
#define KFMP_PWD_COMMON_(Side, A)                                                                    \
    int KFMP_PWD_##Side##_isNotAnyMoreRequestesPerformed(void* a, bool* answer, LuzoException** e) { \
        return t::isNotAnyMoreRequestesPerformed<A>(a, answer, e);                                   \
    }                                                                                                \
    int KFMP_PWD_##Side##_isNotAnyMoreRequestesArizes(void* a, bool* answer, LuzoException** e) {    \
        return t::isNotAnyMoreRequestesArizes<A>(a, answer, e);                                      \
    }                                                                                                \
    int KFMP_PWD_##Side##_noTransportWorkAnyMore(void* a, LuzoException** e) {                       \
        return t::noTransportWorkAnyMore<A>(a, e);                                                   \
    }                                                                                                \
    int KFMP_PWD_##Side##_noFurtherNotification(void* a, LuzoException** e) {                        \
        return t::noFurtherNotification<A>(a, e);                                                    \
    }                                                                                                \
    int KFMP_PWD_##Side##_waitForNextMessage(void* a, int microseconds, LuzoException** e) {         \
        return t::waitForNextMessage<A>(a, microseconds, e);                                         \
    }                                                                                                \
    int KFMP_PWD_##Side##_nextEvent(void* a, evt::KivpEvent** event, LuzoException** e) {            \
        return t::nextEvent<A>(a, event, e);                                                         \
    }                                                                                                \
    KFMP_PWD_127_(Side, completeWelcome, msg::KivpWelcomeMessage)                                    \
    KFMP_PWD_127_(Side, completeHello, msg::KivpHelloMessage)                                        \
    KFMP_PWD_127_(Side, completeResponse, msg::KivpResponseMessage)                                  \
    KFMP_PWD_127_(Side, failWelcome, msg::KivpWelcomeMessage)                                        \
    KFMP_PWD_127_(Side, failHello, msg::KivpHelloMessage)                                            \
    KFMP_PWD_127_(Side, failResponse, msg::KivpResponseMessage)                                      \
    KFMP_PWD_127_(Side, notifyWelcome, msg::KivpWelcomeMessage)                                      \
    KFMP_PWD_127_(Side, notifyHello, msg::KivpHelloMessage)                                          \
    KFMP_PWD_127_(Side, notifyResponse, msg::KivpResponseMessage)                                    \
    KFMP_PWD_ADAPTER_(Side, A, completeRequest, msg::KivpRequestMessage)                             \
    KFMP_PWD_ADAPTER_(Side, A, completeSignal, msg::KivpSignalMessage)                               \
    KFMP_PWD_ADAPTER_NO_CATCH_(Side, A, completeEvent, evt::KivpEvent)                               \
    KFMP_PWD_ADAPTER_(Side, A, failRequest, msg::KivpRequestMessage)                                 \
    KFMP_PWD_ADAPTER_(Side, A, failSignal, msg::KivpSignalMessage)                                   \
    KFMP_PWD_ADAPTER_NO_CATCH_(Side, A, failEvent, evt::KivpEvent)                                   \
    KFMP_PWD_ADAPTER_(Side, A, notifyRequest, msg::KivpRequestMessage)                               \
    KFMP_PWD_ADAPTER_(Side, A, notifySignal, msg::KivpSignalMessage)                                 \
    KFMP_PWD_225_(Side, completeFileRequest, msg::KivpFileRequestMessage)                            \
    KFMP_PWD_225_(Side, completeDataChunk, msg::KivpDataChunkMessage)                                \
    KFMP_PWD_225_(Side, completeFileResponse, msg::KivpFileResponseMessage)                          \
    KFMP_PWD_225_(Side, completeFileSyncRequest, msg::KivpFileSyncRequestMessage)                    \
    KFMP_PWD_225_(Side, completeFileSyncResponse, msg::KivpFileSyncResponseMessage)                  \
    KFMP_PWD_225_(Side, failFileRequest, msg::KivpFileRequestMessage)                                \
    KFMP_PWD_225_(Side, failDataChunk, msg::KivpDataChunkMessage)                                    \
    KFMP_PWD_225_(Side, failFileResponse, msg::KivpFileResponseMessage)                              \
    KFMP_PWD_225_(Side, failFileSyncRequest, msg::KivpFileSyncRequestMessage)                        \
    KFMP_PWD_225_(Side, failFileSyncResponse, msg::KivpFileSyncResponseMessage)                      \
    KFMP_PWD_225_(Side, notifyFileRequest, msg::KivpFileRequestMessage)                              \
    KFMP_PWD_225_(Side, notifyDataChunk, msg::KivpDataChunkMessage)                                  \
    KFMP_PWD_225_(Side, notifyFileResponse, msg::KivpFileResponseMessage)                            \
    KFMP_PWD_225_(Side, notifyFileSyncRequest, msg::KivpFileSyncRequestMessage)                      \
    KFMP_PWD_225_(Side, notifyFileSyncResponse, msg::KivpFileSyncResponseMessage)

extern "C" {

// ---- the serving side: it sends text blocks
KFMP_PWD_COMMON_(SI, SI)
int KFMP_PWD_SI_nextMessage(void* a, msg::KivpRequestMessage** request, msg::KivpResponseMessage**,
                            msg::KivpFileRequestMessage**, msg::KivpFileResponseMessage**,
                            msg::KivpFileSyncRequestMessage**, msg::KivpFileSyncResponseMessage**,
                            msg::KivpDataChunkMessage**, msg::KivpTextBlockMessage** textBlock,
                            msg::KivpSignalMessage** signal, LuzoException** e) {
    if (a == nullptr || e == nullptr) {
        return KFMP_SESS_DRIVER_NO_ARGUMENT_;
    }
    return t::guarded(e, [&] { static_cast<SI*>(a)->nextMessage(textBlock, request, signal); });
}
KFMP_PWD_ADAPTER_(SI, SI, completeTextBlock, msg::KivpTextBlockMessage)
KFMP_PWD_ADAPTER_(SI, SI, failTextBlock, msg::KivpTextBlockMessage)
KFMP_PWD_127_(SI, notifyTextBlock, msg::KivpTextBlockMessage)
KFMP_PWD_ADAPTER_(SI, SI, notifyEvent, evt::KivpEvent)

// ---- the client side: it takes text blocks
KFMP_PWD_COMMON_(SR, SR)
int KFMP_PWD_SR_nextMessage(void* a, msg::KivpRequestMessage** request, msg::KivpResponseMessage**,
                            msg::KivpFileRequestMessage**, msg::KivpFileResponseMessage**,
                            msg::KivpFileSyncRequestMessage**, msg::KivpFileSyncResponseMessage**,
                            msg::KivpDataChunkMessage**, msg::KivpTextBlockMessage**,
                            msg::KivpSignalMessage** signal, LuzoException** e) {
    if (a == nullptr || e == nullptr) {
        return KFMP_SESS_DRIVER_NO_ARGUMENT_;
    }
    return t::guarded(e, [&] { static_cast<SR*>(a)->nextMessage(request, signal); });
}
KFMP_PWD_127_(SR, completeTextBlock, msg::KivpTextBlockMessage)
KFMP_PWD_127_(SR, failTextBlock, msg::KivpTextBlockMessage)
KFMP_PWD_ADAPTER_(SR, SR, notifyTextBlock, msg::KivpTextBlockMessage)
KFMP_PWD_ADAPTER_NO_CATCH_(SR, SR, notifyEvent, evt::KivpEvent)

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
    : KivdSingleOperationSessionManager(CLAZZ, intercepter, handler, properties, loopback, server), pwdHandler_(handler) {
    _createAdapterAndTable<KivdPrintWorkingDirectoryInitiatorSessionAdapter,
                           KivdPrintWorkingDirectoryInitiatorSessionDriver,
                           KivdPrintWorkingDirectoryResponderSessionAdapter,
                           KivdPrintWorkingDirectoryResponderSessionDriver>(loopback);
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
