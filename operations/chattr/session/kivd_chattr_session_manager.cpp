#include "operations/chattr/session/kivd_chattr_session_manager.h"

#include <memory>
#include <new>

#include "driver/_session/kivd_single_operation_driver_table.h"
#include "foundation/rt/exceptions.h"
#include "operations/chattr/kivd_chattr_initiator.h"
#include "operations/chattr/kivd_chattr_responder.h"
#include "operations/chattr/session/kivd_chattr_session_adapters.h"
#include "operations/chattr/session/kivd_chattr_session_operation_handler.h"

namespace msg = ::_kiv::proto::msg;
namespace evt = ::_kiv::proto::evt;
namespace t = ::_kiv::driver::_session::table;
using ::luzo::_rt::LuzoException;
using SI = ::_kiv::driver::chattr::session::KivdChangeAttributeInitiatorSessionAdapter;
using SR = ::_kiv::driver::chattr::session::KivdChangeAttributeResponderSessionAdapter;


// One row each: the adapter's operation caught (ADAPTER) or not (ADAPTER_NO_CATCH), or the fixed
// status of a kind the side takes nothing of (127) or the operation never carries (225).
#define KFMP_CHATTR_ADAPTER_(Side, A, name, Item) \
    int KFMP_CHATTR_##Side##_##name(void* a, Item* m, LuzoException** e) { return t::forward<A, Item, &A::name>(a, m, e); }
#define KFMP_CHATTR_ADAPTER_NO_CATCH_(Side, A, name, Item)                         \
    int KFMP_CHATTR_##Side##_##name(void* a, Item* m, LuzoException** e) {         \
        return t::forwardNoCatch<A, Item, &A::name>(a, m, e);                      \
    }
#define KFMP_CHATTR_127_(Side, name, Item) \
    int KFMP_CHATTR_##Side##_##name(void* a, Item* m, LuzoException** e) { return t::alwaysEmpty<Item>(a, m, e); }
#define KFMP_CHATTR_225_(Side, name, Item) \
    int KFMP_CHATTR_##Side##_##name(void* a, Item* m, LuzoException** e) { return t::noTextBlocks<Item>(a, m, e); }
// What both sides have alike: the queries, the session-level kinds and the kinds the operation
// never carries.
#define KFMP_CHATTR_COMMON_(Side, A)                                                                    \
    int KFMP_CHATTR_##Side##_isNotAnyMoreRequestesPerformed(void* a, bool* answer, LuzoException** e) { \
        return t::isNotAnyMoreRequestesPerformed<A>(a, answer, e);                                      \
    }                                                                                                   \
    int KFMP_CHATTR_##Side##_isNotAnyMoreRequestesArizes(void* a, bool* answer, LuzoException** e) {    \
        return t::isNotAnyMoreRequestesArizes<A>(a, answer, e);                                         \
    }                                                                                                   \
    int KFMP_CHATTR_##Side##_noTransportWorkAnyMore(void* a, LuzoException** e) {                       \
        return t::noTransportWorkAnyMore<A>(a, e);                                                      \
    }                                                                                                   \
    int KFMP_CHATTR_##Side##_noFurtherNotification(void* a, LuzoException** e) {                        \
        return t::noFurtherNotification<A>(a, e);                                                       \
    }                                                                                                   \
    int KFMP_CHATTR_##Side##_waitForNextMessage(void* a, int microseconds, LuzoException** e) {         \
        return t::waitForNextMessage<A>(a, microseconds, e);                                            \
    }                                                                                                   \
    int KFMP_CHATTR_##Side##_nextEvent(void* a, evt::KivpEvent** event, LuzoException** e) {            \
        return t::nextEvent<A>(a, event, e);                                                            \
    }                                                                                                   \
    KFMP_CHATTR_127_(Side, completeWelcome, msg::KivpWelcomeMessage)                                    \
    KFMP_CHATTR_127_(Side, completeHello, msg::KivpHelloMessage)                                        \
    KFMP_CHATTR_127_(Side, completeResponse, msg::KivpResponseMessage)                                  \
    KFMP_CHATTR_127_(Side, failWelcome, msg::KivpWelcomeMessage)                                        \
    KFMP_CHATTR_127_(Side, failHello, msg::KivpHelloMessage)                                            \
    KFMP_CHATTR_127_(Side, failResponse, msg::KivpResponseMessage)                                      \
    KFMP_CHATTR_127_(Side, notifyWelcome, msg::KivpWelcomeMessage)                                      \
    KFMP_CHATTR_127_(Side, notifyHello, msg::KivpHelloMessage)                                          \
    KFMP_CHATTR_127_(Side, notifyResponse, msg::KivpResponseMessage)                                    \
    KFMP_CHATTR_ADAPTER_(Side, A, completeRequest, msg::KivpRequestMessage)                             \
    KFMP_CHATTR_ADAPTER_(Side, A, completeSignal, msg::KivpSignalMessage)                               \
    KFMP_CHATTR_ADAPTER_NO_CATCH_(Side, A, completeEvent, evt::KivpEvent)                               \
    KFMP_CHATTR_ADAPTER_(Side, A, failRequest, msg::KivpRequestMessage)                                 \
    KFMP_CHATTR_ADAPTER_(Side, A, failSignal, msg::KivpSignalMessage)                                   \
    KFMP_CHATTR_ADAPTER_NO_CATCH_(Side, A, failEvent, evt::KivpEvent)                                   \
    KFMP_CHATTR_ADAPTER_(Side, A, notifyRequest, msg::KivpRequestMessage)                               \
    KFMP_CHATTR_ADAPTER_(Side, A, notifySignal, msg::KivpSignalMessage)                                 \
    KFMP_CHATTR_225_(Side, completeDataChunk, msg::KivpDataChunkMessage)                                \
    KFMP_CHATTR_225_(Side, completeFileSyncRequest, msg::KivpFileSyncRequestMessage)                    \
    KFMP_CHATTR_225_(Side, completeFileSyncResponse, msg::KivpFileSyncResponseMessage)                  \
    KFMP_CHATTR_225_(Side, completeTextBlock, msg::KivpTextBlockMessage)                                \
    KFMP_CHATTR_225_(Side, failDataChunk, msg::KivpDataChunkMessage)                                    \
    KFMP_CHATTR_225_(Side, failFileSyncRequest, msg::KivpFileSyncRequestMessage)                        \
    KFMP_CHATTR_225_(Side, failFileSyncResponse, msg::KivpFileSyncResponseMessage)                      \
    KFMP_CHATTR_225_(Side, failTextBlock, msg::KivpTextBlockMessage)                                    \
    KFMP_CHATTR_225_(Side, notifyDataChunk, msg::KivpDataChunkMessage)                                  \
    KFMP_CHATTR_225_(Side, notifyFileSyncRequest, msg::KivpFileSyncRequestMessage)                      \
    KFMP_CHATTR_225_(Side, notifyFileSyncResponse, msg::KivpFileSyncResponseMessage)                    \
    KFMP_CHATTR_225_(Side, notifyTextBlock, msg::KivpTextBlockMessage)

extern "C" {

// ---- the serving side: it sends file requests and takes file responses
KFMP_CHATTR_COMMON_(SI, SI)
int KFMP_CHATTR_SI_nextMessage(void* a, msg::KivpRequestMessage** request, msg::KivpResponseMessage**,
                               msg::KivpFileRequestMessage** fileRequest, msg::KivpFileResponseMessage**,
                               msg::KivpFileSyncRequestMessage**, msg::KivpFileSyncResponseMessage**,
                               msg::KivpDataChunkMessage**, msg::KivpTextBlockMessage**,
                               msg::KivpSignalMessage** signal, LuzoException** e) {
    if (a == nullptr || e == nullptr) {
        return KFMP_SESS_DRIVER_NO_ARGUMENT_;
    }
    return t::guarded(e, [&] { static_cast<SI*>(a)->nextMessage(fileRequest, request, signal); });
}
KFMP_CHATTR_ADAPTER_(SI, SI, completeFileRequest, msg::KivpFileRequestMessage)
KFMP_CHATTR_127_(SI, completeFileResponse, msg::KivpFileResponseMessage)
KFMP_CHATTR_ADAPTER_(SI, SI, failFileRequest, msg::KivpFileRequestMessage)
KFMP_CHATTR_127_(SI, failFileResponse, msg::KivpFileResponseMessage)
KFMP_CHATTR_127_(SI, notifyFileRequest, msg::KivpFileRequestMessage)
KFMP_CHATTR_ADAPTER_(SI, SI, notifyFileResponse, msg::KivpFileResponseMessage)
KFMP_CHATTR_ADAPTER_(SI, SI, notifyEvent, evt::KivpEvent)

// ---- the client side: it sends file responses and takes file requests
KFMP_CHATTR_COMMON_(SR, SR)
int KFMP_CHATTR_SR_nextMessage(void* a, msg::KivpRequestMessage** request, msg::KivpResponseMessage**,
                               msg::KivpFileRequestMessage**, msg::KivpFileResponseMessage** fileResponse,
                               msg::KivpFileSyncRequestMessage**, msg::KivpFileSyncResponseMessage**,
                               msg::KivpDataChunkMessage**, msg::KivpTextBlockMessage**,
                               msg::KivpSignalMessage** signal, LuzoException** e) {
    if (a == nullptr || e == nullptr) {
        return KFMP_SESS_DRIVER_NO_ARGUMENT_;
    }
    return t::guarded(e, [&] { static_cast<SR*>(a)->nextMessage(fileResponse, request, signal); });
}
KFMP_CHATTR_127_(SR, completeFileRequest, msg::KivpFileRequestMessage)
KFMP_CHATTR_ADAPTER_(SR, SR, completeFileResponse, msg::KivpFileResponseMessage)
KFMP_CHATTR_127_(SR, failFileRequest, msg::KivpFileRequestMessage)
KFMP_CHATTR_ADAPTER_(SR, SR, failFileResponse, msg::KivpFileResponseMessage)
KFMP_CHATTR_ADAPTER_(SR, SR, notifyFileRequest, msg::KivpFileRequestMessage)
KFMP_CHATTR_127_(SR, notifyFileResponse, msg::KivpFileResponseMessage)
KFMP_CHATTR_ADAPTER_NO_CATCH_(SR, SR, notifyEvent, evt::KivpEvent)

}  // extern "C"

namespace _kiv::driver::chattr::session {

namespace lr = ::luzo::_rt;

_KFMP_SESS_DRIVER* KivdChangeAttributeInitiatorSessionDriver::createDriverHandle(
    KivdChangeAttributeInitiatorSessionAdapter* adapter) {
    _KFMP_SESS_DRIVER* table = t::allocate(CLAZZ);
    table->adapter = adapter;
#define KFMP_CHATTR_FILL_(name) table->name = &KFMP_CHATTR_SI_##name;
    KIVD_SESSION_DRIVER_ENTRIES_(KFMP_CHATTR_FILL_)
#undef KFMP_CHATTR_FILL_
    return table;
}

_KFMP_SESS_DRIVER* KivdChangeAttributeResponderSessionDriver::createDriverHandle(
    KivdChangeAttributeResponderSessionAdapter* adapter) {
    _KFMP_SESS_DRIVER* table = t::allocate(CLAZZ);
    table->adapter = adapter;
#define KFMP_CHATTR_FILL_(name) table->name = &KFMP_CHATTR_SR_##name;
    KIVD_SESSION_DRIVER_ENTRIES_(KFMP_CHATTR_FILL_)
#undef KFMP_CHATTR_FILL_
    return table;
}

KivdChangeAttributeSessionManager* KivdChangeAttributeSessionManager::createInstance(
    ::_kiv::driver::_session::KivdSessionNegotiationIntercepter* intercepter,
    KivdChangeAttributeSessionOperationHandler* handler, ::_kiv::proto::KivpSessionProperties* properties,
    bool loopback, bool server) {
    try {
        return new KivdChangeAttributeSessionManager(intercepter, handler, properties, loopback, server);
    } catch (const std::bad_alloc& e) {
        throw lr::LuzoStdException(CLAZZ, __LINE__, e);
    }
}

KivdChangeAttributeSessionManager::KivdChangeAttributeSessionManager(
    ::_kiv::driver::_session::KivdSessionNegotiationIntercepter* intercepter,
    KivdChangeAttributeSessionOperationHandler* handler, ::_kiv::proto::KivpSessionProperties* properties,
    bool loopback, bool server)
    : KivdSingleOperationSessionManager(CLAZZ, intercepter, handler, properties, loopback, server),
      chattrHandler_(handler) {
    _createAdapterAndTable<KivdChangeAttributeInitiatorSessionAdapter, KivdChangeAttributeInitiatorSessionDriver,
                           KivdChangeAttributeResponderSessionAdapter, KivdChangeAttributeResponderSessionDriver>(
        loopback);
}

KivdChangeAttributeSessionManager::KivdChangeAttributeSessionManager(
    ::_kiv::proto::KivpSessionProperties* properties, ::_kiv::driver::_session::KivdSessionOperationHandler* handler)
    : KivdSingleOperationSessionManager(properties, handler) {}

KivdChangeAttributeSessionManager::~KivdChangeAttributeSessionManager() {
    _deleteUnboundAdapter<KivdChangeAttributeInitiatorSessionAdapter, KivdChangeAttributeResponderSessionAdapter>();
    chattrHandler_ = nullptr;
}

KivdChangeAttributeSessionOperationHandler* KivdChangeAttributeSessionManager::_chattr(int line) const {
    if (chattrHandler_ == nullptr) {
        throw lr::LuzoIllegalStateException(CLAZZ, line, "No operation handler.");
    }
    return chattrHandler_;
}

#define KIVD_CHATTR_FORWARD_(Type, name) \
    Type KivdChangeAttributeSessionManager::name() const { return _chattr(__LINE__)->name(); }
KIVD_CHATTR_FORWARD_(bool, isNoDereference)
KIVD_CHATTR_FORWARD_(bool, isIgnoreLink)
KIVD_CHATTR_FORWARD_(bool, isRecursive)
KIVD_CHATTR_FORWARD_(bool, isFollowCmdLinkDir)
KIVD_CHATTR_FORWARD_(bool, isFollowAll)
KIVD_CHATTR_FORWARD_(bool, isNoFollow)
KIVD_CHATTR_FORWARD_(bool, isUsingModeSubstitute)
KIVD_CHATTR_FORWARD_(bool, isUsingModePlus)
KIVD_CHATTR_FORWARD_(bool, isUsingModeMinus)
KIVD_CHATTR_FORWARD_(uint32_t, getModesSubstitute)
KIVD_CHATTR_FORWARD_(uint32_t, getModesPlus)
KIVD_CHATTR_FORWARD_(uint32_t, getModesMinus)
KIVD_CHATTR_FORWARD_(const ::_kiv::util::KivuUnixModeModifierList&, getModeModifiers)
KIVD_CHATTR_FORWARD_(bool, isUsingOwnerUidNumber)
KIVD_CHATTR_FORWARD_(bool, isUsingOwnerGidNumber)
KIVD_CHATTR_FORWARD_(bool, isUsingOwnerUidString)
KIVD_CHATTR_FORWARD_(bool, isUsingOwnerGidString)
KIVD_CHATTR_FORWARD_(uint32_t, getUidNumber)
KIVD_CHATTR_FORWARD_(uint32_t, getGidNumber)
KIVD_CHATTR_FORWARD_(std::string, getUidString)
KIVD_CHATTR_FORWARD_(std::string, getGidString)
KIVD_CHATTR_FORWARD_(uint16_t, getNumberOfPaths)
KIVD_CHATTR_FORWARD_(bool, isPathSupplyFinished)
#undef KIVD_CHATTR_FORWARD_

std::string KivdChangeAttributeSessionManager::getPath(uint16_t index) const { return _chattr(__LINE__)->getPath(index); }
bool KivdChangeAttributeSessionManager::hasNextSupplyingPath() { return _chattr(__LINE__)->hasNextSupplyingPath(); }
std::string KivdChangeAttributeSessionManager::getNextSuppliyingPath() {
    return _chattr(__LINE__)->getNextSuppliyingPath();
}

KivdChangeAttributeResponderSessionAdapter* KivdChangeAttributeSessionManager::bindTransactionHandler(
    ::_kiv::driver::chattr::KivdChangeAttributeResponder* responder) {
    return _bindAdapter<KivdChangeAttributeResponderSessionAdapter>(responder, false);
}

KivdChangeAttributeInitiatorSessionAdapter* KivdChangeAttributeSessionManager::bindTransactionHandler(
    ::_kiv::driver::chattr::KivdChangeAttributeInitiator* initiator) {
    return _bindAdapter<KivdChangeAttributeInitiatorSessionAdapter>(initiator, true);
}

}  // namespace _kiv::driver::chattr::session
