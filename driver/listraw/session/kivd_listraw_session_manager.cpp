#include "driver/listraw/session/kivd_listraw_session_manager.h"

#include <new>

#include "driver/_session/kivd_single_operation_driver_table.h"
#include "driver/listraw/kivd_listraw_initiator.h"
#include "driver/listraw/kivd_listraw_responder.h"
#include "driver/listraw/session/kivd_listraw_session_adapters.h"
#include "driver/listraw/session/kivd_listraw_session_operation_handler.h"
#include "foundation/rt/exceptions.h"

namespace msg = ::_kiv::proto::msg;
namespace evt = ::_kiv::proto::evt;
namespace t = ::_kiv::driver::_session::table;
using ::luzo::_rt::LuzoException;
using SI = ::_kiv::driver::listraw::session::KivdListRawInitiatorSessionAdapter;
using SR = ::_kiv::driver::listraw::session::KivdListRawResponderSessionAdapter;

// One row each: the adapter's operation caught (ADAPTER) or not (ADAPTER_NO_CATCH), or the fixed
// status of a kind the side takes nothing of (127) or the operation never carries (225).
#define KIV_LS_ADAPTER_(Side, A, name, Item) \
    int KIV_LS_##Side##_##name(void* a, Item* m, LuzoException** e) { return t::forward<A, Item, &A::name>(a, m, e); }
#define KIV_LS_ADAPTER_NO_CATCH_(Side, A, name, Item)                     \
    int KIV_LS_##Side##_##name(void* a, Item* m, LuzoException** e) {     \
        return t::forwardNoCatch<A, Item, &A::name>(a, m, e);             \
    }
#define KIV_LS_127_(Side, name, Item) \
    int KIV_LS_##Side##_##name(void* a, Item* m, LuzoException** e) { return t::alwaysEmpty<Item>(a, m, e); }
#define KIV_LS_225_(Side, name, Item) \
    int KIV_LS_##Side##_##name(void* a, Item* m, LuzoException** e) { return t::noTextBlocks<Item>(a, m, e); }
// What both sides have alike: the queries, the session-level kinds, requests and signals, and the
// file-transfer kinds the operation never carries.
#define KIV_LS_COMMON_(Side, A)                                                                     \
    int KIV_LS_##Side##_isNotAnyMoreRequestesPerformed(void* a, bool* answer, LuzoException** e) { \
        return t::isNotAnyMoreRequestesPerformed<A>(a, answer, e);                                 \
    }                                                                                              \
    int KIV_LS_##Side##_isNotAnyMoreRequestesArizes(void* a, bool* answer, LuzoException** e) {    \
        return t::isNotAnyMoreRequestesArizes<A>(a, answer, e);                                    \
    }                                                                                              \
    int KIV_LS_##Side##_noTransportWorkAnyMore(void* a, LuzoException** e) {                       \
        return t::noTransportWorkAnyMore<A>(a, e);                                                 \
    }                                                                                              \
    int KIV_LS_##Side##_noFurtherNotification(void* a, LuzoException** e) {                        \
        return t::noFurtherNotification<A>(a, e);                                                  \
    }                                                                                              \
    int KIV_LS_##Side##_waitForNextMessage(void* a, int microseconds, LuzoException** e) {         \
        return t::waitForNextMessage<A>(a, microseconds, e);                                       \
    }                                                                                              \
    int KIV_LS_##Side##_nextEvent(void* a, evt::KivpEvent** event, LuzoException** e) {            \
        return t::nextEvent<A>(a, event, e);                                                       \
    }                                                                                              \
    KIV_LS_127_(Side, completeWelcome, msg::KivpWelcomeMessage)                                    \
    KIV_LS_127_(Side, completeResponse, msg::KivpResponseMessage)                                  \
    KIV_LS_127_(Side, failWelcome, msg::KivpWelcomeMessage)                                        \
    KIV_LS_127_(Side, failHello, msg::KivpHelloMessage)                                            \
    KIV_LS_127_(Side, failResponse, msg::KivpResponseMessage)                                      \
    KIV_LS_127_(Side, notifyWelcome, msg::KivpWelcomeMessage)                                      \
    KIV_LS_127_(Side, notifyHello, msg::KivpHelloMessage)                                          \
    KIV_LS_127_(Side, notifyResponse, msg::KivpResponseMessage)                                    \
    KIV_LS_ADAPTER_(Side, A, completeRequest, msg::KivpRequestMessage)                             \
    KIV_LS_ADAPTER_(Side, A, completeSignal, msg::KivpSignalMessage)                               \
    KIV_LS_ADAPTER_NO_CATCH_(Side, A, completeEvent, evt::KivpEvent)                               \
    KIV_LS_ADAPTER_(Side, A, failRequest, msg::KivpRequestMessage)                                 \
    KIV_LS_ADAPTER_(Side, A, failSignal, msg::KivpSignalMessage)                                   \
    KIV_LS_ADAPTER_NO_CATCH_(Side, A, failEvent, evt::KivpEvent)                                   \
    KIV_LS_ADAPTER_(Side, A, notifyRequest, msg::KivpRequestMessage)                               \
    KIV_LS_ADAPTER_(Side, A, notifySignal, msg::KivpSignalMessage)                                 \
    KIV_LS_225_(Side, completeFileRequest, msg::KivpFileRequestMessage)                            \
    KIV_LS_225_(Side, completeDataChunk, msg::KivpDataChunkMessage)                                \
    KIV_LS_225_(Side, completeFileResponse, msg::KivpFileResponseMessage)                          \
    KIV_LS_225_(Side, completeFileSyncRequest, msg::KivpFileSyncRequestMessage)                    \
    KIV_LS_225_(Side, completeFileSyncResponse, msg::KivpFileSyncResponseMessage)                  \
    KIV_LS_225_(Side, failFileRequest, msg::KivpFileRequestMessage)                                \
    KIV_LS_225_(Side, failDataChunk, msg::KivpDataChunkMessage)                                    \
    KIV_LS_225_(Side, failFileResponse, msg::KivpFileResponseMessage)                              \
    KIV_LS_225_(Side, failFileSyncRequest, msg::KivpFileSyncRequestMessage)                        \
    KIV_LS_225_(Side, failFileSyncResponse, msg::KivpFileSyncResponseMessage)                      \
    KIV_LS_225_(Side, notifyFileRequest, msg::KivpFileRequestMessage)                              \
    KIV_LS_225_(Side, notifyDataChunk, msg::KivpDataChunkMessage)                                  \
    KIV_LS_225_(Side, notifyFileResponse, msg::KivpFileResponseMessage)                            \
    KIV_LS_225_(Side, notifyFileSyncRequest, msg::KivpFileSyncRequestMessage)                      \
    KIV_LS_225_(Side, notifyFileSyncResponse, msg::KivpFileSyncResponseMessage)

extern "C" {

// ---- the serving side: it sends text blocks and requests
KIV_LS_COMMON_(SI, SI)
int KIV_LS_SI_nextMessage(void* a, msg::KivpRequestMessage** request, msg::KivpResponseMessage**,
                          msg::KivpFileRequestMessage**, msg::KivpFileResponseMessage**,
                          msg::KivpFileSyncRequestMessage**, msg::KivpFileSyncResponseMessage**,
                          msg::KivpDataChunkMessage**, msg::KivpTextBlockMessage** textBlock,
                          msg::KivpSignalMessage** signal, LuzoException** e) {
    if (a == nullptr || e == nullptr) {
        return KFMP_SESS_DRIVER_NO_ARGUMENT_;
    }
    return t::guarded(e, [&] { static_cast<SI*>(a)->nextMessage(textBlock, request, signal); });
}
// This row alone looks at its arguments before it answers that the side takes no hello.
int KIV_LS_SI_completeHello(void* a, msg::KivpHelloMessage* m, LuzoException** e) {
    return t::notTaken<msg::KivpHelloMessage>(a, m, e);
}
KIV_LS_ADAPTER_(SI, SI, completeTextBlock, msg::KivpTextBlockMessage)
KIV_LS_ADAPTER_(SI, SI, failTextBlock, msg::KivpTextBlockMessage)
KIV_LS_127_(SI, notifyTextBlock, msg::KivpTextBlockMessage)
KIV_LS_ADAPTER_(SI, SI, notifyEvent, evt::KivpEvent)

// ---- the client side: it sends requests and takes text blocks
KIV_LS_COMMON_(SR, SR)
int KIV_LS_SR_nextMessage(void* a, msg::KivpRequestMessage** request, msg::KivpResponseMessage**,
                          msg::KivpFileRequestMessage**, msg::KivpFileResponseMessage**,
                          msg::KivpFileSyncRequestMessage**, msg::KivpFileSyncResponseMessage**,
                          msg::KivpDataChunkMessage**, msg::KivpTextBlockMessage**, msg::KivpSignalMessage** signal,
                          LuzoException** e) {
    if (a == nullptr || e == nullptr) {
        return KFMP_SESS_DRIVER_NO_ARGUMENT_;
    }
    return t::guarded(e, [&] { static_cast<SR*>(a)->nextMessage(request, signal); });
}
KIV_LS_127_(SR, completeHello, msg::KivpHelloMessage)
KIV_LS_127_(SR, completeTextBlock, msg::KivpTextBlockMessage)
KIV_LS_127_(SR, failTextBlock, msg::KivpTextBlockMessage)
KIV_LS_ADAPTER_(SR, SR, notifyTextBlock, msg::KivpTextBlockMessage)
KIV_LS_ADAPTER_NO_CATCH_(SR, SR, notifyEvent, evt::KivpEvent)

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
    ::_kiv::driver::_session::KivdSessionNegotiationIntercepter* intercepter, KivdListRawSessionOperationHandler* handler,
    ::_kiv::proto::KivpSessionProperties* properties, bool loopback, bool server) {
    try {
        return new KivdListRawSessionManager(intercepter, handler, properties, loopback, server);
    } catch (const std::bad_alloc& e) {
        throw lr::LuzoStdException(CLAZZ, __LINE__, e);
    }
}

KivdListRawSessionManager::KivdListRawSessionManager(
    ::_kiv::driver::_session::KivdSessionNegotiationIntercepter* intercepter, KivdListRawSessionOperationHandler* handler,
    ::_kiv::proto::KivpSessionProperties* properties, bool loopback, bool server)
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
