#include "driver/link/session/kivd_link_session_manager.h"

#include <cstdlib>
#include <new>

#include "driver/_session/kivd_single_operation_driver_table.h"
#include "driver/link/kivd_link_initiator.h"
#include "driver/link/kivd_link_responder.h"
#include "driver/link/session/kivd_link_session_adapters.h"
#include "driver/link/session/kivd_link_session_operation_handler.h"
#include "foundation/rt/exceptions.h"

namespace msg = ::_kiv::proto::msg;
namespace evt = ::_kiv::proto::evt;
namespace t = ::_kiv::driver::_session::table;
using ::luzo::_rt::LuzoException;
using ::_kiv::driver::link::session::KivdLinkInitiatorSessionAdapter;
using ::_kiv::driver::link::session::KivdLinkResponderSessionAdapter;

// The entries of each side, in table order; the one list both names and fills them.
#define KFMP_LINK_SI_ENTRIES_(X) X(isNotAnyMoreRequestesPerformed) X(isNotAnyMoreRequestesArizes) X(noTransportWorkAnyMore) X(noFurtherNotification) X(nextMessage) X(waitForNextMessage) X(nextEvent) X(completeWelcome) X(completeHello) X(completeRequest) X(completeResponse) X(completeFileRequest) X(completeDataChunk) X(completeFileResponse) X(completeFileSyncRequest) X(completeFileSyncResponse) X(completeTextBlock) X(completeSignal) X(completeEvent) X(failWelcome) X(failHello) X(failRequest) X(failResponse) X(failFileRequest) X(failDataChunk) X(failFileResponse) X(failFileSyncRequest) X(failFileSyncResponse) X(failTextBlock) X(failSignal) X(failEvent) X(notifyWelcome) X(notifyHello) X(notifyRequest) X(notifyResponse) X(notifyFileRequest) X(notifyDataChunk) X(notifyFileResponse) X(notifyFileSyncRequest) X(notifyFileSyncResponse) X(notifyTextBlock) X(notifySignal) X(notifyEvent)
#define KFMP_LINK_SR_ENTRIES_(X) X(isNotAnyMoreRequestesPerformed) X(isNotAnyMoreRequestesArizes) X(noTransportWorkAnyMore) X(noFurtherNotification) X(nextMessage) X(waitForNextMessage) X(nextEvent) X(completeWelcome) X(completeHello) X(completeRequest) X(completeResponse) X(completeFileRequest) X(completeDataChunk) X(completeFileResponse) X(completeFileSyncRequest) X(completeFileSyncResponse) X(completeTextBlock) X(completeSignal) X(completeEvent) X(failWelcome) X(failHello) X(failRequest) X(failResponse) X(failFileRequest) X(failDataChunk) X(failFileResponse) X(failFileSyncRequest) X(failFileSyncResponse) X(failTextBlock) X(failSignal) X(failEvent) X(notifyWelcome) X(notifyHello) X(notifyRequest) X(notifyResponse) X(notifyFileRequest) X(notifyDataChunk) X(notifyFileResponse) X(notifyFileSyncRequest) X(notifyFileSyncResponse) X(notifyTextBlock) X(notifySignal) X(notifyEvent)

// The entries the session calls; each is one null check and one call into the adapter.
extern "C" {

// ---- the serving side
int KFMP_LINK_SI_isNotAnyMoreRequestesPerformed(void* a, bool* answer, LuzoException** e) {
    return t::isNotAnyMoreRequestesPerformed<KivdLinkInitiatorSessionAdapter>(a, answer, e);
}
int KFMP_LINK_SI_isNotAnyMoreRequestesArizes(void* a, bool* answer, LuzoException** e) {
    return t::isNotAnyMoreRequestesArizes<KivdLinkInitiatorSessionAdapter>(a, answer, e);
}
int KFMP_LINK_SI_noTransportWorkAnyMore(void* a, LuzoException** e) { return t::noTransportWorkAnyMore<KivdLinkInitiatorSessionAdapter>(a, e); }
int KFMP_LINK_SI_noFurtherNotification(void* a, LuzoException** e) { return t::noFurtherNotification<KivdLinkInitiatorSessionAdapter>(a, e); }
int KFMP_LINK_SI_nextMessage(void* a, msg::KivpRequestMessage** request, msg::KivpResponseMessage**,
                           msg::KivpFileRequestMessage** fileRequest, msg::KivpFileResponseMessage** fileResponse,
                           msg::KivpFileSyncRequestMessage**, msg::KivpFileSyncResponseMessage**,
                           msg::KivpDataChunkMessage**, msg::KivpTextBlockMessage**, msg::KivpSignalMessage** signal,
                           LuzoException** e) {
    if (a == nullptr || e == nullptr) {
        return KFMP_SESS_DRIVER_NO_ARGUMENT_;
    }
    (void)fileResponse;
    return t::guarded(e, [&] { static_cast<KivdLinkInitiatorSessionAdapter*>(a)->nextMessage(fileRequest, request, signal); });
}
int KFMP_LINK_SI_waitForNextMessage(void* a, int microseconds, LuzoException** e) {
    return t::waitForNextMessage<KivdLinkInitiatorSessionAdapter>(a, microseconds, e);
}
int KFMP_LINK_SI_nextEvent(void* a, evt::KivpEvent** event, LuzoException** e) { return t::nextEvent<KivdLinkInitiatorSessionAdapter>(a, event, e); }
int KFMP_LINK_SI_completeWelcome(void* a, msg::KivpWelcomeMessage* m, LuzoException** e) { return t::alwaysEmpty<msg::KivpWelcomeMessage>(a, m, e); }
int KFMP_LINK_SI_completeHello(void* a, msg::KivpHelloMessage* m, LuzoException** e) { return t::notTaken<msg::KivpHelloMessage>(a, m, e); }
int KFMP_LINK_SI_completeRequest(void* a, msg::KivpRequestMessage* m, LuzoException** e) { return t::forward<KivdLinkInitiatorSessionAdapter, msg::KivpRequestMessage, &KivdLinkInitiatorSessionAdapter::completeRequest>(a, m, e); }
int KFMP_LINK_SI_completeResponse(void* a, msg::KivpResponseMessage* m, LuzoException** e) { return t::notTaken<msg::KivpResponseMessage>(a, m, e); }
int KFMP_LINK_SI_completeFileRequest(void* a, msg::KivpFileRequestMessage* m, LuzoException** e) { return t::forward<KivdLinkInitiatorSessionAdapter, msg::KivpFileRequestMessage, &KivdLinkInitiatorSessionAdapter::completeFileRequest>(a, m, e); }
int KFMP_LINK_SI_completeDataChunk(void* a, msg::KivpDataChunkMessage* m, LuzoException** e) { return t::notTaken<msg::KivpDataChunkMessage>(a, m, e); }
int KFMP_LINK_SI_completeFileResponse(void* a, msg::KivpFileResponseMessage* m, LuzoException** e) { return t::notTaken<msg::KivpFileResponseMessage>(a, m, e); }
int KFMP_LINK_SI_completeFileSyncRequest(void* a, msg::KivpFileSyncRequestMessage* m, LuzoException** e) { return t::notTaken<msg::KivpFileSyncRequestMessage>(a, m, e); }
int KFMP_LINK_SI_completeFileSyncResponse(void* a, msg::KivpFileSyncResponseMessage* m, LuzoException** e) { return t::notTaken<msg::KivpFileSyncResponseMessage>(a, m, e); }
int KFMP_LINK_SI_completeTextBlock(void* a, msg::KivpTextBlockMessage* m, LuzoException** e) { return t::noTextBlocks<msg::KivpTextBlockMessage>(a, m, e); }
int KFMP_LINK_SI_completeSignal(void* a, msg::KivpSignalMessage* m, LuzoException** e) { return t::forward<KivdLinkInitiatorSessionAdapter, msg::KivpSignalMessage, &KivdLinkInitiatorSessionAdapter::completeSignal>(a, m, e); }
int KFMP_LINK_SI_completeEvent(void* a, evt::KivpEvent* m, LuzoException** e) { return t::forwardNoCatch<KivdLinkInitiatorSessionAdapter, evt::KivpEvent, &KivdLinkInitiatorSessionAdapter::completeEvent>(a, m, e); }
int KFMP_LINK_SI_failWelcome(void* a, msg::KivpWelcomeMessage* m, LuzoException** e) { return t::notTaken<msg::KivpWelcomeMessage>(a, m, e); }
int KFMP_LINK_SI_failHello(void* a, msg::KivpHelloMessage* m, LuzoException** e) { return t::notTaken<msg::KivpHelloMessage>(a, m, e); }
int KFMP_LINK_SI_failRequest(void* a, msg::KivpRequestMessage* m, LuzoException** e) { return t::forward<KivdLinkInitiatorSessionAdapter, msg::KivpRequestMessage, &KivdLinkInitiatorSessionAdapter::failRequest>(a, m, e); }
int KFMP_LINK_SI_failResponse(void* a, msg::KivpResponseMessage* m, LuzoException** e) { return t::notTaken<msg::KivpResponseMessage>(a, m, e); }
int KFMP_LINK_SI_failFileRequest(void* a, msg::KivpFileRequestMessage* m, LuzoException** e) { return t::forward<KivdLinkInitiatorSessionAdapter, msg::KivpFileRequestMessage, &KivdLinkInitiatorSessionAdapter::failFileRequest>(a, m, e); }
int KFMP_LINK_SI_failDataChunk(void* a, msg::KivpDataChunkMessage* m, LuzoException** e) { return t::notTaken<msg::KivpDataChunkMessage>(a, m, e); }
int KFMP_LINK_SI_failFileResponse(void* a, msg::KivpFileResponseMessage* m, LuzoException** e) { return t::notTaken<msg::KivpFileResponseMessage>(a, m, e); }
int KFMP_LINK_SI_failFileSyncRequest(void* a, msg::KivpFileSyncRequestMessage* m, LuzoException** e) { return t::notTaken<msg::KivpFileSyncRequestMessage>(a, m, e); }
int KFMP_LINK_SI_failFileSyncResponse(void* a, msg::KivpFileSyncResponseMessage* m, LuzoException** e) { return t::notTaken<msg::KivpFileSyncResponseMessage>(a, m, e); }
int KFMP_LINK_SI_failTextBlock(void* a, msg::KivpTextBlockMessage* m, LuzoException** e) { return t::noTextBlocks<msg::KivpTextBlockMessage>(a, m, e); }
int KFMP_LINK_SI_failSignal(void* a, msg::KivpSignalMessage* m, LuzoException** e) { return t::forward<KivdLinkInitiatorSessionAdapter, msg::KivpSignalMessage, &KivdLinkInitiatorSessionAdapter::failSignal>(a, m, e); }
int KFMP_LINK_SI_failEvent(void* a, evt::KivpEvent* m, LuzoException** e) { return t::forwardNoCatch<KivdLinkInitiatorSessionAdapter, evt::KivpEvent, &KivdLinkInitiatorSessionAdapter::failEvent>(a, m, e); }
int KFMP_LINK_SI_notifyWelcome(void* a, msg::KivpWelcomeMessage* m, LuzoException** e) { return t::notTaken<msg::KivpWelcomeMessage>(a, m, e); }
int KFMP_LINK_SI_notifyHello(void* a, msg::KivpHelloMessage* m, LuzoException** e) { return t::notTaken<msg::KivpHelloMessage>(a, m, e); }
int KFMP_LINK_SI_notifyRequest(void* a, msg::KivpRequestMessage* m, LuzoException** e) { return t::forward<KivdLinkInitiatorSessionAdapter, msg::KivpRequestMessage, &KivdLinkInitiatorSessionAdapter::notifyRequest>(a, m, e); }
int KFMP_LINK_SI_notifyResponse(void* a, msg::KivpResponseMessage* m, LuzoException** e) { return t::notTaken<msg::KivpResponseMessage>(a, m, e); }
int KFMP_LINK_SI_notifyFileRequest(void* a, msg::KivpFileRequestMessage* m, LuzoException** e) { return t::notTaken<msg::KivpFileRequestMessage>(a, m, e); }
int KFMP_LINK_SI_notifyDataChunk(void* a, msg::KivpDataChunkMessage* m, LuzoException** e) { return t::notTaken<msg::KivpDataChunkMessage>(a, m, e); }
int KFMP_LINK_SI_notifyFileResponse(void* a, msg::KivpFileResponseMessage* m, LuzoException** e) { return t::forward<KivdLinkInitiatorSessionAdapter, msg::KivpFileResponseMessage, &KivdLinkInitiatorSessionAdapter::notifyFileResponse>(a, m, e); }
int KFMP_LINK_SI_notifyFileSyncRequest(void* a, msg::KivpFileSyncRequestMessage* m, LuzoException** e) { return t::notTaken<msg::KivpFileSyncRequestMessage>(a, m, e); }
int KFMP_LINK_SI_notifyFileSyncResponse(void* a, msg::KivpFileSyncResponseMessage* m, LuzoException** e) { return t::notTaken<msg::KivpFileSyncResponseMessage>(a, m, e); }
int KFMP_LINK_SI_notifyTextBlock(void* a, msg::KivpTextBlockMessage* m, LuzoException** e) { return t::noTextBlocks<msg::KivpTextBlockMessage>(a, m, e); }
int KFMP_LINK_SI_notifySignal(void* a, msg::KivpSignalMessage* m, LuzoException** e) { return t::forward<KivdLinkInitiatorSessionAdapter, msg::KivpSignalMessage, &KivdLinkInitiatorSessionAdapter::notifySignal>(a, m, e); }
int KFMP_LINK_SI_notifyEvent(void* a, evt::KivpEvent* m, LuzoException** e) { return t::forward<KivdLinkInitiatorSessionAdapter, evt::KivpEvent, &KivdLinkInitiatorSessionAdapter::notifyEvent>(a, m, e); }
// ---- the client side
int KFMP_LINK_SR_isNotAnyMoreRequestesPerformed(void* a, bool* answer, LuzoException** e) {
    return t::isNotAnyMoreRequestesPerformed<KivdLinkResponderSessionAdapter>(a, answer, e);
}
int KFMP_LINK_SR_isNotAnyMoreRequestesArizes(void* a, bool* answer, LuzoException** e) {
    return t::isNotAnyMoreRequestesArizes<KivdLinkResponderSessionAdapter>(a, answer, e);
}
int KFMP_LINK_SR_noTransportWorkAnyMore(void* a, LuzoException** e) { return t::noTransportWorkAnyMore<KivdLinkResponderSessionAdapter>(a, e); }
int KFMP_LINK_SR_noFurtherNotification(void* a, LuzoException** e) { return t::noFurtherNotification<KivdLinkResponderSessionAdapter>(a, e); }
int KFMP_LINK_SR_nextMessage(void* a, msg::KivpRequestMessage** request, msg::KivpResponseMessage**,
                           msg::KivpFileRequestMessage** fileRequest, msg::KivpFileResponseMessage** fileResponse,
                           msg::KivpFileSyncRequestMessage**, msg::KivpFileSyncResponseMessage**,
                           msg::KivpDataChunkMessage**, msg::KivpTextBlockMessage**, msg::KivpSignalMessage** signal,
                           LuzoException** e) {
    if (a == nullptr || e == nullptr) {
        return KFMP_SESS_DRIVER_NO_ARGUMENT_;
    }
    (void)fileRequest;
    return t::guarded(e, [&] { static_cast<KivdLinkResponderSessionAdapter*>(a)->nextMessage(fileResponse, request, signal); });
}
int KFMP_LINK_SR_waitForNextMessage(void* a, int microseconds, LuzoException** e) {
    return t::waitForNextMessage<KivdLinkResponderSessionAdapter>(a, microseconds, e);
}
int KFMP_LINK_SR_nextEvent(void* a, evt::KivpEvent** event, LuzoException** e) { return t::nextEvent<KivdLinkResponderSessionAdapter>(a, event, e); }
int KFMP_LINK_SR_completeWelcome(void* a, msg::KivpWelcomeMessage* m, LuzoException** e) { return t::notTaken<msg::KivpWelcomeMessage>(a, m, e); }
int KFMP_LINK_SR_completeHello(void* a, msg::KivpHelloMessage* m, LuzoException** e) { return t::notTaken<msg::KivpHelloMessage>(a, m, e); }
int KFMP_LINK_SR_completeRequest(void* a, msg::KivpRequestMessage* m, LuzoException** e) { return t::forward<KivdLinkResponderSessionAdapter, msg::KivpRequestMessage, &KivdLinkResponderSessionAdapter::completeRequest>(a, m, e); }
int KFMP_LINK_SR_completeResponse(void* a, msg::KivpResponseMessage* m, LuzoException** e) { return t::notTaken<msg::KivpResponseMessage>(a, m, e); }
int KFMP_LINK_SR_completeFileRequest(void* a, msg::KivpFileRequestMessage* m, LuzoException** e) { return t::notTaken<msg::KivpFileRequestMessage>(a, m, e); }
int KFMP_LINK_SR_completeDataChunk(void* a, msg::KivpDataChunkMessage* m, LuzoException** e) { return t::notTaken<msg::KivpDataChunkMessage>(a, m, e); }
int KFMP_LINK_SR_completeFileResponse(void* a, msg::KivpFileResponseMessage* m, LuzoException** e) { return t::forward<KivdLinkResponderSessionAdapter, msg::KivpFileResponseMessage, &KivdLinkResponderSessionAdapter::completeFileResponse>(a, m, e); }
int KFMP_LINK_SR_completeFileSyncRequest(void* a, msg::KivpFileSyncRequestMessage* m, LuzoException** e) { return t::notTaken<msg::KivpFileSyncRequestMessage>(a, m, e); }
int KFMP_LINK_SR_completeFileSyncResponse(void* a, msg::KivpFileSyncResponseMessage* m, LuzoException** e) { return t::notTaken<msg::KivpFileSyncResponseMessage>(a, m, e); }
int KFMP_LINK_SR_completeTextBlock(void* a, msg::KivpTextBlockMessage* m, LuzoException** e) { return t::noTextBlocks<msg::KivpTextBlockMessage>(a, m, e); }
int KFMP_LINK_SR_completeSignal(void* a, msg::KivpSignalMessage* m, LuzoException** e) { return t::forward<KivdLinkResponderSessionAdapter, msg::KivpSignalMessage, &KivdLinkResponderSessionAdapter::completeSignal>(a, m, e); }
int KFMP_LINK_SR_completeEvent(void* a, evt::KivpEvent* m, LuzoException** e) { return t::forwardNoCatch<KivdLinkResponderSessionAdapter, evt::KivpEvent, &KivdLinkResponderSessionAdapter::completeEvent>(a, m, e); }
int KFMP_LINK_SR_failWelcome(void* a, msg::KivpWelcomeMessage* m, LuzoException** e) { return t::notTaken<msg::KivpWelcomeMessage>(a, m, e); }
int KFMP_LINK_SR_failHello(void* a, msg::KivpHelloMessage* m, LuzoException** e) { return t::notTaken<msg::KivpHelloMessage>(a, m, e); }
int KFMP_LINK_SR_failRequest(void* a, msg::KivpRequestMessage* m, LuzoException** e) { return t::forward<KivdLinkResponderSessionAdapter, msg::KivpRequestMessage, &KivdLinkResponderSessionAdapter::failRequest>(a, m, e); }
int KFMP_LINK_SR_failResponse(void* a, msg::KivpResponseMessage* m, LuzoException** e) { return t::notTaken<msg::KivpResponseMessage>(a, m, e); }
int KFMP_LINK_SR_failFileRequest(void* a, msg::KivpFileRequestMessage* m, LuzoException** e) { return t::notTaken<msg::KivpFileRequestMessage>(a, m, e); }
int KFMP_LINK_SR_failDataChunk(void* a, msg::KivpDataChunkMessage* m, LuzoException** e) { return t::notTaken<msg::KivpDataChunkMessage>(a, m, e); }
int KFMP_LINK_SR_failFileResponse(void* a, msg::KivpFileResponseMessage* m, LuzoException** e) { return t::forward<KivdLinkResponderSessionAdapter, msg::KivpFileResponseMessage, &KivdLinkResponderSessionAdapter::failFileResponse>(a, m, e); }
int KFMP_LINK_SR_failFileSyncRequest(void* a, msg::KivpFileSyncRequestMessage* m, LuzoException** e) { return t::notTaken<msg::KivpFileSyncRequestMessage>(a, m, e); }
int KFMP_LINK_SR_failFileSyncResponse(void* a, msg::KivpFileSyncResponseMessage* m, LuzoException** e) { return t::notTaken<msg::KivpFileSyncResponseMessage>(a, m, e); }
int KFMP_LINK_SR_failTextBlock(void* a, msg::KivpTextBlockMessage* m, LuzoException** e) { return t::noTextBlocks<msg::KivpTextBlockMessage>(a, m, e); }
int KFMP_LINK_SR_failSignal(void* a, msg::KivpSignalMessage* m, LuzoException** e) { return t::forwardThenEmpty<KivdLinkResponderSessionAdapter, msg::KivpSignalMessage, &KivdLinkResponderSessionAdapter::failSignal>(a, m, e); }
int KFMP_LINK_SR_failEvent(void* a, evt::KivpEvent* m, LuzoException** e) { return t::forwardNoCatch<KivdLinkResponderSessionAdapter, evt::KivpEvent, &KivdLinkResponderSessionAdapter::failEvent>(a, m, e); }
int KFMP_LINK_SR_notifyWelcome(void* a, msg::KivpWelcomeMessage* m, LuzoException** e) { return t::notTaken<msg::KivpWelcomeMessage>(a, m, e); }
int KFMP_LINK_SR_notifyHello(void* a, msg::KivpHelloMessage* m, LuzoException** e) { return t::notTaken<msg::KivpHelloMessage>(a, m, e); }
int KFMP_LINK_SR_notifyRequest(void* a, msg::KivpRequestMessage* m, LuzoException** e) { return t::forward<KivdLinkResponderSessionAdapter, msg::KivpRequestMessage, &KivdLinkResponderSessionAdapter::notifyRequest>(a, m, e); }
int KFMP_LINK_SR_notifyResponse(void* a, msg::KivpResponseMessage* m, LuzoException** e) { return t::notTaken<msg::KivpResponseMessage>(a, m, e); }
int KFMP_LINK_SR_notifyFileRequest(void* a, msg::KivpFileRequestMessage* m, LuzoException** e) { return t::forward<KivdLinkResponderSessionAdapter, msg::KivpFileRequestMessage, &KivdLinkResponderSessionAdapter::notifyFileRequest>(a, m, e); }
int KFMP_LINK_SR_notifyDataChunk(void* a, msg::KivpDataChunkMessage* m, LuzoException** e) { return t::notTaken<msg::KivpDataChunkMessage>(a, m, e); }
int KFMP_LINK_SR_notifyFileResponse(void* a, msg::KivpFileResponseMessage* m, LuzoException** e) { return t::notTaken<msg::KivpFileResponseMessage>(a, m, e); }
int KFMP_LINK_SR_notifyFileSyncRequest(void* a, msg::KivpFileSyncRequestMessage* m, LuzoException** e) { return t::notTaken<msg::KivpFileSyncRequestMessage>(a, m, e); }
int KFMP_LINK_SR_notifyFileSyncResponse(void* a, msg::KivpFileSyncResponseMessage* m, LuzoException** e) { return t::notTaken<msg::KivpFileSyncResponseMessage>(a, m, e); }
int KFMP_LINK_SR_notifyTextBlock(void* a, msg::KivpTextBlockMessage* m, LuzoException** e) { return t::noTextBlocks<msg::KivpTextBlockMessage>(a, m, e); }
int KFMP_LINK_SR_notifySignal(void* a, msg::KivpSignalMessage* m, LuzoException** e) { return t::forward<KivdLinkResponderSessionAdapter, msg::KivpSignalMessage, &KivdLinkResponderSessionAdapter::notifySignal>(a, m, e); }
int KFMP_LINK_SR_notifyEvent(void* a, evt::KivpEvent* m, LuzoException** e) { return t::forwardNoCatch<KivdLinkResponderSessionAdapter, evt::KivpEvent, &KivdLinkResponderSessionAdapter::notifyEvent>(a, m, e); }

}  // extern "C"

namespace _kiv::driver::link::session {

namespace lr = ::luzo::_rt;

_KFMP_SESS_DRIVER* KivdLinkInitiatorSessionDriver::createDriverHandle(KivdLinkInitiatorSessionAdapter* adapter) {
    _KFMP_SESS_DRIVER* table = t::allocate(CLAZZ);
    table->adapter = adapter;
#define KFMP_LINK_FILL_(name) table->name = &KFMP_LINK_SI_##name;
    KFMP_LINK_SI_ENTRIES_(KFMP_LINK_FILL_)
#undef KFMP_LINK_FILL_
    return table;
}

_KFMP_SESS_DRIVER* KivdLinkResponderSessionDriver::createDriverHandle(KivdLinkResponderSessionAdapter* adapter) {
    _KFMP_SESS_DRIVER* table = t::allocate(CLAZZ);
    table->adapter = adapter;
#define KFMP_LINK_FILL_(name) table->name = &KFMP_LINK_SR_##name;
    KFMP_LINK_SR_ENTRIES_(KFMP_LINK_FILL_)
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
