#pragma once

// The bodies of the driver-table entries of a single-operation driver, one template per form;
// each operation's side names its entries (unmangled C functions) and points them here. An
// entry is one null check and one call: a library exception becomes status 128 with its clone in
// the exception slot, any other exception leaves the entry; the no-catch forms let every
// exception pass.

#include <cstdlib>
#include <new>

#include "foundation/rt/exceptions.h"
#include "protocol/session/kfmp_sess_driver.h"

namespace _kiv::proto::evt {
class KivpEvent;
}  // namespace _kiv::proto::evt

namespace _kiv::driver::_session::table {

constexpr int TEXT_BLOCK_NOT_TAKEN_ = 225;

// A zeroed table from the C heap, as the session driver base frees it; LuzoStdException naming
// the side's session driver when it cannot be allocated.
inline _KFMP_SESS_DRIVER* allocate(const char* clazz) {
    auto* table = static_cast<_KFMP_SESS_DRIVER*>(std::calloc(1, sizeof(_KFMP_SESS_DRIVER)));
    if (table == nullptr) {
        throw ::luzo::_rt::LuzoStdException(clazz, __LINE__, std::bad_alloc());
    }
    return table;
}

template <class Fn>
int guarded(::luzo::_rt::LuzoException** exception, Fn fn) {
    try {
        fn();
    } catch (const ::luzo::_rt::LuzoException& e) {
        *exception = e.createClone();
        return KFMP_SESS_DRIVER_EXCEPTION_;
    }
    return KFMP_SESS_DRIVER_DONE_;
}

template <class Adapter>
int isNotAnyMoreRequestesPerformed(void* adapter, bool* answer, ::luzo::_rt::LuzoException** exception) {
    if (adapter == nullptr || answer == nullptr || exception == nullptr) {
        return KFMP_SESS_DRIVER_NO_ARGUMENT_;
    }
    *answer = static_cast<Adapter*>(adapter)->isNotAnyMoreRequestesPerformed();
    return KFMP_SESS_DRIVER_DONE_;
}

template <class Adapter>
int isNotAnyMoreRequestesArizes(void* adapter, bool* answer, ::luzo::_rt::LuzoException** exception) {
    if (adapter == nullptr || answer == nullptr || exception == nullptr) {
        return KFMP_SESS_DRIVER_NO_ARGUMENT_;
    }
    *answer = static_cast<Adapter*>(adapter)->isNotAnyMoreNotificationArizes();
    return KFMP_SESS_DRIVER_DONE_;
}

template <class Adapter>
int noTransportWorkAnyMore(void* adapter, ::luzo::_rt::LuzoException** exception) {
    if (adapter == nullptr || exception == nullptr) {
        return KFMP_SESS_DRIVER_NO_ARGUMENT_;
    }
    return guarded(exception, [adapter] { static_cast<Adapter*>(adapter)->noTransportWorkAnyMore(); });
}

template <class Adapter>
int noFurtherNotification(void* adapter, ::luzo::_rt::LuzoException** exception) {
    if (adapter == nullptr || exception == nullptr) {
        return KFMP_SESS_DRIVER_NO_ARGUMENT_;
    }
    static_cast<Adapter*>(adapter)->noFurtherNotification();
    return KFMP_SESS_DRIVER_DONE_;
}

template <class Adapter>
int waitForNextMessage(void* adapter, int microseconds, ::luzo::_rt::LuzoException** exception) {
    if (adapter == nullptr || exception == nullptr) {
        return KFMP_SESS_DRIVER_NO_ARGUMENT_;
    }
    return guarded(exception, [adapter, microseconds] {
        static_cast<Adapter*>(adapter)->waitForNextMessage(microseconds < 0 ? 0U : static_cast<uint32_t>(microseconds));
    });
}

template <class Adapter>
int nextEvent(void* adapter, ::_kiv::proto::evt::KivpEvent** event, ::luzo::_rt::LuzoException** exception) {
    if (adapter == nullptr || exception == nullptr) {
        return KFMP_SESS_DRIVER_NO_ARGUMENT_;
    }
    return guarded(exception, [adapter, event] { static_cast<Adapter*>(adapter)->nextEvent(event); });
}

// A taken kind.
template <class Adapter, class Item, auto Call>
int forward(void* adapter, Item* item, ::luzo::_rt::LuzoException** exception) {
    if (adapter == nullptr || exception == nullptr) {
        return KFMP_SESS_DRIVER_NO_ARGUMENT_;
    }
    return guarded(exception, [adapter, item] { (static_cast<Adapter*>(adapter)->*Call)(item); });
}

// A taken kind whose failures always leave the entry.
template <class Adapter, class Item, auto Call>
int forwardNoCatch(void* adapter, Item* item, ::luzo::_rt::LuzoException** exception) {
    if (adapter == nullptr || exception == nullptr) {
        return KFMP_SESS_DRIVER_NO_ARGUMENT_;
    }
    (static_cast<Adapter*>(adapter)->*Call)(item);
    return KFMP_SESS_DRIVER_DONE_;
}

// A taken kind that answers "not taken" once handled (the client's failed signal).
template <class Adapter, class Item, auto Call>
int forwardThenEmpty(void* adapter, Item* item, ::luzo::_rt::LuzoException** exception) {
    const int status = forward<Adapter, Item, Call>(adapter, item, exception);
    return status == KFMP_SESS_DRIVER_DONE_ ? KFMP_SESS_DRIVER_EMPTY_ : status;
}

template <class Item>
int notTaken(void* adapter, Item*, ::luzo::_rt::LuzoException** exception) {
    return adapter == nullptr || exception == nullptr ? KFMP_SESS_DRIVER_NO_ARGUMENT_ : KFMP_SESS_DRIVER_EMPTY_;
}

template <class Item>
int alwaysEmpty(void*, Item*, ::luzo::_rt::LuzoException**) {
    return KFMP_SESS_DRIVER_EMPTY_;
}

template <class Item>
int noTextBlocks(void*, Item*, ::luzo::_rt::LuzoException**) {
    return TEXT_BLOCK_NOT_TAKEN_;
}

}  // namespace _kiv::driver::_session::table

// The 43 entries of a driver table, in table order.
#define KIVD_SESSION_DRIVER_ENTRIES_(X) X(isNotAnyMoreRequestesPerformed) X(isNotAnyMoreRequestesArizes) X(noTransportWorkAnyMore) X(noFurtherNotification) X(nextMessage) X(waitForNextMessage) X(nextEvent) X(completeWelcome) X(completeHello) X(completeRequest) X(completeResponse) X(completeFileRequest) X(completeDataChunk) X(completeFileResponse) X(completeFileSyncRequest) X(completeFileSyncResponse) X(completeTextBlock) X(completeSignal) X(completeEvent) X(failWelcome) X(failHello) X(failRequest) X(failResponse) X(failFileRequest) X(failDataChunk) X(failFileResponse) X(failFileSyncRequest) X(failFileSyncResponse) X(failTextBlock) X(failSignal) X(failEvent) X(notifyWelcome) X(notifyHello) X(notifyRequest) X(notifyResponse) X(notifyFileRequest) X(notifyDataChunk) X(notifyFileResponse) X(notifyFileSyncRequest) X(notifyFileSyncResponse) X(notifyTextBlock) X(notifySignal) X(notifyEvent)

// The entries of both sides of an operation that exchanges file requests and responses as the
// link and rename operations do: Prefix##_SI_ the serving side's (adapter type SI), Prefix##_SR_
// the client's (SR); each row keeps the status of its kind and side. Expanded inside extern "C".
#define KIVD_SINGLE_OPERATION_TABLE_ENTRIES_(Prefix, SI, SR)                                                                                                                                    \
                                                                                                                                                                                                \
    /* ---- the serving side */                                                                                                                                                                 \
int Prefix##_SI_isNotAnyMoreRequestesPerformed(void* a, bool* answer, LuzoException** e) {                                                                                                      \
    return t::isNotAnyMoreRequestesPerformed<SI>(a, answer, e);                                                                                                                                 \
}                                                                                                                                                                                               \
int Prefix##_SI_isNotAnyMoreRequestesArizes(void* a, bool* answer, LuzoException** e) {                                                                                                         \
    return t::isNotAnyMoreRequestesArizes<SI>(a, answer, e);                                                                                                                                    \
}                                                                                                                                                                                               \
int Prefix##_SI_noTransportWorkAnyMore(void* a, LuzoException** e) { return t::noTransportWorkAnyMore<SI>(a, e); }                                                                              \
int Prefix##_SI_noFurtherNotification(void* a, LuzoException** e) { return t::noFurtherNotification<SI>(a, e); }                                                                                \
int Prefix##_SI_nextMessage(void* a, msg::KivpRequestMessage** request, msg::KivpResponseMessage**,                                                                                             \
                           msg::KivpFileRequestMessage** fileRequest, msg::KivpFileResponseMessage** fileResponse,                                                                              \
                           msg::KivpFileSyncRequestMessage**, msg::KivpFileSyncResponseMessage**,                                                                                               \
                           msg::KivpDataChunkMessage**, msg::KivpTextBlockMessage**, msg::KivpSignalMessage** signal,                                                                           \
                           LuzoException** e) {                                                                                                                                                 \
    if (a == nullptr || e == nullptr) {                                                                                                                                                         \
        return KFMP_SESS_DRIVER_NO_ARGUMENT_;                                                                                                                                                   \
    }                                                                                                                                                                                           \
    (void)fileResponse;                                                                                                                                                                         \
    return t::guarded(e, [&] { static_cast<SI*>(a)->nextMessage(fileRequest, request, signal); });                                                                                              \
}                                                                                                                                                                                               \
int Prefix##_SI_waitForNextMessage(void* a, int microseconds, LuzoException** e) {                                                                                                              \
    return t::waitForNextMessage<SI>(a, microseconds, e);                                                                                                                                       \
}                                                                                                                                                                                               \
int Prefix##_SI_nextEvent(void* a, evt::KivpEvent** event, LuzoException** e) { return t::nextEvent<SI>(a, event, e); }                                                                         \
int Prefix##_SI_completeWelcome(void* a, msg::KivpWelcomeMessage* m, LuzoException** e) { return t::alwaysEmpty<msg::KivpWelcomeMessage>(a, m, e); }                                            \
int Prefix##_SI_completeHello(void* a, msg::KivpHelloMessage* m, LuzoException** e) { return t::notTaken<msg::KivpHelloMessage>(a, m, e); }                                                     \
int Prefix##_SI_completeRequest(void* a, msg::KivpRequestMessage* m, LuzoException** e) { return t::forward<SI, msg::KivpRequestMessage, &SI::completeRequest>(a, m, e); }                      \
int Prefix##_SI_completeResponse(void* a, msg::KivpResponseMessage* m, LuzoException** e) { return t::notTaken<msg::KivpResponseMessage>(a, m, e); }                                            \
int Prefix##_SI_completeFileRequest(void* a, msg::KivpFileRequestMessage* m, LuzoException** e) { return t::forward<SI, msg::KivpFileRequestMessage, &SI::completeFileRequest>(a, m, e); }      \
int Prefix##_SI_completeDataChunk(void* a, msg::KivpDataChunkMessage* m, LuzoException** e) { return t::notTaken<msg::KivpDataChunkMessage>(a, m, e); }                                         \
int Prefix##_SI_completeFileResponse(void* a, msg::KivpFileResponseMessage* m, LuzoException** e) { return t::notTaken<msg::KivpFileResponseMessage>(a, m, e); }                                \
int Prefix##_SI_completeFileSyncRequest(void* a, msg::KivpFileSyncRequestMessage* m, LuzoException** e) { return t::notTaken<msg::KivpFileSyncRequestMessage>(a, m, e); }                       \
int Prefix##_SI_completeFileSyncResponse(void* a, msg::KivpFileSyncResponseMessage* m, LuzoException** e) { return t::notTaken<msg::KivpFileSyncResponseMessage>(a, m, e); }                    \
int Prefix##_SI_completeTextBlock(void* a, msg::KivpTextBlockMessage* m, LuzoException** e) { return t::noTextBlocks<msg::KivpTextBlockMessage>(a, m, e); }                                     \
int Prefix##_SI_completeSignal(void* a, msg::KivpSignalMessage* m, LuzoException** e) { return t::forward<SI, msg::KivpSignalMessage, &SI::completeSignal>(a, m, e); }                          \
int Prefix##_SI_completeEvent(void* a, evt::KivpEvent* m, LuzoException** e) { return t::forwardNoCatch<SI, evt::KivpEvent, &SI::completeEvent>(a, m, e); }                                     \
int Prefix##_SI_failWelcome(void* a, msg::KivpWelcomeMessage* m, LuzoException** e) { return t::notTaken<msg::KivpWelcomeMessage>(a, m, e); }                                                   \
int Prefix##_SI_failHello(void* a, msg::KivpHelloMessage* m, LuzoException** e) { return t::notTaken<msg::KivpHelloMessage>(a, m, e); }                                                         \
int Prefix##_SI_failRequest(void* a, msg::KivpRequestMessage* m, LuzoException** e) { return t::forward<SI, msg::KivpRequestMessage, &SI::failRequest>(a, m, e); }                              \
int Prefix##_SI_failResponse(void* a, msg::KivpResponseMessage* m, LuzoException** e) { return t::notTaken<msg::KivpResponseMessage>(a, m, e); }                                                \
int Prefix##_SI_failFileRequest(void* a, msg::KivpFileRequestMessage* m, LuzoException** e) { return t::forward<SI, msg::KivpFileRequestMessage, &SI::failFileRequest>(a, m, e); }              \
int Prefix##_SI_failDataChunk(void* a, msg::KivpDataChunkMessage* m, LuzoException** e) { return t::notTaken<msg::KivpDataChunkMessage>(a, m, e); }                                             \
int Prefix##_SI_failFileResponse(void* a, msg::KivpFileResponseMessage* m, LuzoException** e) { return t::notTaken<msg::KivpFileResponseMessage>(a, m, e); }                                    \
int Prefix##_SI_failFileSyncRequest(void* a, msg::KivpFileSyncRequestMessage* m, LuzoException** e) { return t::notTaken<msg::KivpFileSyncRequestMessage>(a, m, e); }                           \
int Prefix##_SI_failFileSyncResponse(void* a, msg::KivpFileSyncResponseMessage* m, LuzoException** e) { return t::notTaken<msg::KivpFileSyncResponseMessage>(a, m, e); }                        \
int Prefix##_SI_failTextBlock(void* a, msg::KivpTextBlockMessage* m, LuzoException** e) { return t::noTextBlocks<msg::KivpTextBlockMessage>(a, m, e); }                                         \
int Prefix##_SI_failSignal(void* a, msg::KivpSignalMessage* m, LuzoException** e) { return t::forward<SI, msg::KivpSignalMessage, &SI::failSignal>(a, m, e); }                                  \
int Prefix##_SI_failEvent(void* a, evt::KivpEvent* m, LuzoException** e) { return t::forwardNoCatch<SI, evt::KivpEvent, &SI::failEvent>(a, m, e); }                                             \
int Prefix##_SI_notifyWelcome(void* a, msg::KivpWelcomeMessage* m, LuzoException** e) { return t::notTaken<msg::KivpWelcomeMessage>(a, m, e); }                                                 \
int Prefix##_SI_notifyHello(void* a, msg::KivpHelloMessage* m, LuzoException** e) { return t::notTaken<msg::KivpHelloMessage>(a, m, e); }                                                       \
int Prefix##_SI_notifyRequest(void* a, msg::KivpRequestMessage* m, LuzoException** e) { return t::forward<SI, msg::KivpRequestMessage, &SI::notifyRequest>(a, m, e); }                          \
int Prefix##_SI_notifyResponse(void* a, msg::KivpResponseMessage* m, LuzoException** e) { return t::notTaken<msg::KivpResponseMessage>(a, m, e); }                                              \
int Prefix##_SI_notifyFileRequest(void* a, msg::KivpFileRequestMessage* m, LuzoException** e) { return t::notTaken<msg::KivpFileRequestMessage>(a, m, e); }                                     \
int Prefix##_SI_notifyDataChunk(void* a, msg::KivpDataChunkMessage* m, LuzoException** e) { return t::notTaken<msg::KivpDataChunkMessage>(a, m, e); }                                           \
int Prefix##_SI_notifyFileResponse(void* a, msg::KivpFileResponseMessage* m, LuzoException** e) { return t::forward<SI, msg::KivpFileResponseMessage, &SI::notifyFileResponse>(a, m, e); }      \
int Prefix##_SI_notifyFileSyncRequest(void* a, msg::KivpFileSyncRequestMessage* m, LuzoException** e) { return t::notTaken<msg::KivpFileSyncRequestMessage>(a, m, e); }                         \
int Prefix##_SI_notifyFileSyncResponse(void* a, msg::KivpFileSyncResponseMessage* m, LuzoException** e) { return t::notTaken<msg::KivpFileSyncResponseMessage>(a, m, e); }                      \
int Prefix##_SI_notifyTextBlock(void* a, msg::KivpTextBlockMessage* m, LuzoException** e) { return t::noTextBlocks<msg::KivpTextBlockMessage>(a, m, e); }                                       \
int Prefix##_SI_notifySignal(void* a, msg::KivpSignalMessage* m, LuzoException** e) { return t::forward<SI, msg::KivpSignalMessage, &SI::notifySignal>(a, m, e); }                              \
int Prefix##_SI_notifyEvent(void* a, evt::KivpEvent* m, LuzoException** e) { return t::forward<SI, evt::KivpEvent, &SI::notifyEvent>(a, m, e); }                                                \
    /* ---- the client side */                                                                                                                                                                  \
int Prefix##_SR_isNotAnyMoreRequestesPerformed(void* a, bool* answer, LuzoException** e) {                                                                                                      \
    return t::isNotAnyMoreRequestesPerformed<SR>(a, answer, e);                                                                                                                                 \
}                                                                                                                                                                                               \
int Prefix##_SR_isNotAnyMoreRequestesArizes(void* a, bool* answer, LuzoException** e) {                                                                                                         \
    return t::isNotAnyMoreRequestesArizes<SR>(a, answer, e);                                                                                                                                    \
}                                                                                                                                                                                               \
int Prefix##_SR_noTransportWorkAnyMore(void* a, LuzoException** e) { return t::noTransportWorkAnyMore<SR>(a, e); }                                                                              \
int Prefix##_SR_noFurtherNotification(void* a, LuzoException** e) { return t::noFurtherNotification<SR>(a, e); }                                                                                \
int Prefix##_SR_nextMessage(void* a, msg::KivpRequestMessage** request, msg::KivpResponseMessage**,                                                                                             \
                           msg::KivpFileRequestMessage** fileRequest, msg::KivpFileResponseMessage** fileResponse,                                                                              \
                           msg::KivpFileSyncRequestMessage**, msg::KivpFileSyncResponseMessage**,                                                                                               \
                           msg::KivpDataChunkMessage**, msg::KivpTextBlockMessage**, msg::KivpSignalMessage** signal,                                                                           \
                           LuzoException** e) {                                                                                                                                                 \
    if (a == nullptr || e == nullptr) {                                                                                                                                                         \
        return KFMP_SESS_DRIVER_NO_ARGUMENT_;                                                                                                                                                   \
    }                                                                                                                                                                                           \
    (void)fileRequest;                                                                                                                                                                          \
    return t::guarded(e, [&] { static_cast<SR*>(a)->nextMessage(fileResponse, request, signal); });                                                                                             \
}                                                                                                                                                                                               \
int Prefix##_SR_waitForNextMessage(void* a, int microseconds, LuzoException** e) {                                                                                                              \
    return t::waitForNextMessage<SR>(a, microseconds, e);                                                                                                                                       \
}                                                                                                                                                                                               \
int Prefix##_SR_nextEvent(void* a, evt::KivpEvent** event, LuzoException** e) { return t::nextEvent<SR>(a, event, e); }                                                                         \
int Prefix##_SR_completeWelcome(void* a, msg::KivpWelcomeMessage* m, LuzoException** e) { return t::notTaken<msg::KivpWelcomeMessage>(a, m, e); }                                               \
int Prefix##_SR_completeHello(void* a, msg::KivpHelloMessage* m, LuzoException** e) { return t::notTaken<msg::KivpHelloMessage>(a, m, e); }                                                     \
int Prefix##_SR_completeRequest(void* a, msg::KivpRequestMessage* m, LuzoException** e) { return t::forward<SR, msg::KivpRequestMessage, &SR::completeRequest>(a, m, e); }                      \
int Prefix##_SR_completeResponse(void* a, msg::KivpResponseMessage* m, LuzoException** e) { return t::notTaken<msg::KivpResponseMessage>(a, m, e); }                                            \
int Prefix##_SR_completeFileRequest(void* a, msg::KivpFileRequestMessage* m, LuzoException** e) { return t::notTaken<msg::KivpFileRequestMessage>(a, m, e); }                                   \
int Prefix##_SR_completeDataChunk(void* a, msg::KivpDataChunkMessage* m, LuzoException** e) { return t::notTaken<msg::KivpDataChunkMessage>(a, m, e); }                                         \
int Prefix##_SR_completeFileResponse(void* a, msg::KivpFileResponseMessage* m, LuzoException** e) { return t::forward<SR, msg::KivpFileResponseMessage, &SR::completeFileResponse>(a, m, e); }  \
int Prefix##_SR_completeFileSyncRequest(void* a, msg::KivpFileSyncRequestMessage* m, LuzoException** e) { return t::notTaken<msg::KivpFileSyncRequestMessage>(a, m, e); }                       \
int Prefix##_SR_completeFileSyncResponse(void* a, msg::KivpFileSyncResponseMessage* m, LuzoException** e) { return t::notTaken<msg::KivpFileSyncResponseMessage>(a, m, e); }                    \
int Prefix##_SR_completeTextBlock(void* a, msg::KivpTextBlockMessage* m, LuzoException** e) { return t::noTextBlocks<msg::KivpTextBlockMessage>(a, m, e); }                                     \
int Prefix##_SR_completeSignal(void* a, msg::KivpSignalMessage* m, LuzoException** e) { return t::forward<SR, msg::KivpSignalMessage, &SR::completeSignal>(a, m, e); }                          \
int Prefix##_SR_completeEvent(void* a, evt::KivpEvent* m, LuzoException** e) { return t::forwardNoCatch<SR, evt::KivpEvent, &SR::completeEvent>(a, m, e); }                                     \
int Prefix##_SR_failWelcome(void* a, msg::KivpWelcomeMessage* m, LuzoException** e) { return t::notTaken<msg::KivpWelcomeMessage>(a, m, e); }                                                   \
int Prefix##_SR_failHello(void* a, msg::KivpHelloMessage* m, LuzoException** e) { return t::notTaken<msg::KivpHelloMessage>(a, m, e); }                                                         \
int Prefix##_SR_failRequest(void* a, msg::KivpRequestMessage* m, LuzoException** e) { return t::forward<SR, msg::KivpRequestMessage, &SR::failRequest>(a, m, e); }                              \
int Prefix##_SR_failResponse(void* a, msg::KivpResponseMessage* m, LuzoException** e) { return t::notTaken<msg::KivpResponseMessage>(a, m, e); }                                                \
int Prefix##_SR_failFileRequest(void* a, msg::KivpFileRequestMessage* m, LuzoException** e) { return t::notTaken<msg::KivpFileRequestMessage>(a, m, e); }                                       \
int Prefix##_SR_failDataChunk(void* a, msg::KivpDataChunkMessage* m, LuzoException** e) { return t::notTaken<msg::KivpDataChunkMessage>(a, m, e); }                                             \
int Prefix##_SR_failFileResponse(void* a, msg::KivpFileResponseMessage* m, LuzoException** e) { return t::forward<SR, msg::KivpFileResponseMessage, &SR::failFileResponse>(a, m, e); }          \
int Prefix##_SR_failFileSyncRequest(void* a, msg::KivpFileSyncRequestMessage* m, LuzoException** e) { return t::notTaken<msg::KivpFileSyncRequestMessage>(a, m, e); }                           \
int Prefix##_SR_failFileSyncResponse(void* a, msg::KivpFileSyncResponseMessage* m, LuzoException** e) { return t::notTaken<msg::KivpFileSyncResponseMessage>(a, m, e); }                        \
int Prefix##_SR_failTextBlock(void* a, msg::KivpTextBlockMessage* m, LuzoException** e) { return t::noTextBlocks<msg::KivpTextBlockMessage>(a, m, e); }                                         \
int Prefix##_SR_failSignal(void* a, msg::KivpSignalMessage* m, LuzoException** e) { return t::forwardThenEmpty<SR, msg::KivpSignalMessage, &SR::failSignal>(a, m, e); }                         \
int Prefix##_SR_failEvent(void* a, evt::KivpEvent* m, LuzoException** e) { return t::forwardNoCatch<SR, evt::KivpEvent, &SR::failEvent>(a, m, e); }                                             \
int Prefix##_SR_notifyWelcome(void* a, msg::KivpWelcomeMessage* m, LuzoException** e) { return t::notTaken<msg::KivpWelcomeMessage>(a, m, e); }                                                 \
int Prefix##_SR_notifyHello(void* a, msg::KivpHelloMessage* m, LuzoException** e) { return t::notTaken<msg::KivpHelloMessage>(a, m, e); }                                                       \
int Prefix##_SR_notifyRequest(void* a, msg::KivpRequestMessage* m, LuzoException** e) { return t::forward<SR, msg::KivpRequestMessage, &SR::notifyRequest>(a, m, e); }                          \
int Prefix##_SR_notifyResponse(void* a, msg::KivpResponseMessage* m, LuzoException** e) { return t::notTaken<msg::KivpResponseMessage>(a, m, e); }                                              \
int Prefix##_SR_notifyFileRequest(void* a, msg::KivpFileRequestMessage* m, LuzoException** e) { return t::forward<SR, msg::KivpFileRequestMessage, &SR::notifyFileRequest>(a, m, e); }          \
int Prefix##_SR_notifyDataChunk(void* a, msg::KivpDataChunkMessage* m, LuzoException** e) { return t::notTaken<msg::KivpDataChunkMessage>(a, m, e); }                                           \
int Prefix##_SR_notifyFileResponse(void* a, msg::KivpFileResponseMessage* m, LuzoException** e) { return t::notTaken<msg::KivpFileResponseMessage>(a, m, e); }                                  \
int Prefix##_SR_notifyFileSyncRequest(void* a, msg::KivpFileSyncRequestMessage* m, LuzoException** e) { return t::notTaken<msg::KivpFileSyncRequestMessage>(a, m, e); }                         \
int Prefix##_SR_notifyFileSyncResponse(void* a, msg::KivpFileSyncResponseMessage* m, LuzoException** e) { return t::notTaken<msg::KivpFileSyncResponseMessage>(a, m, e); }                      \
int Prefix##_SR_notifyTextBlock(void* a, msg::KivpTextBlockMessage* m, LuzoException** e) { return t::noTextBlocks<msg::KivpTextBlockMessage>(a, m, e); }                                       \
int Prefix##_SR_notifySignal(void* a, msg::KivpSignalMessage* m, LuzoException** e) { return t::forward<SR, msg::KivpSignalMessage, &SR::notifySignal>(a, m, e); }                              \
int Prefix##_SR_notifyEvent(void* a, evt::KivpEvent* m, LuzoException** e) { return t::forwardNoCatch<SR, evt::KivpEvent, &SR::notifyEvent>(a, m, e); }                                         \


// The entries of both sides of an operation whose serving side answers in text blocks (raw
// listing, working directory): the client sends requests and signals and takes text blocks;
// SIA and SRA are the serving and client adapter types, the rows named P_SI_... and P_SR_....
// SiHello names the serving side's completeHello row (notTaken or alwaysEmpty): each operation
// keeps the answer its table has always given. Expanded inside extern "C".
#define KIVD_TEXT_ROW_(P, Side, A, name, Item) \
    int P##_##Side##_##name(void* a, Item* m, LuzoException** e) { return t::forward<A, Item, &A::name>(a, m, e); }
#define KIVD_TEXT_ROW_NO_CATCH_(P, Side, A, name, Item) \
    int P##_##Side##_##name(void* a, Item* m, LuzoException** e) { return t::forwardNoCatch<A, Item, &A::name>(a, m, e); }
#define KIVD_TEXT_ROW_FIXED_(P, Side, form, name, Item) \
    int P##_##Side##_##name(void* a, Item* m, LuzoException** e) { return t::form<Item>(a, m, e); }
// What both sides have alike: the queries, the session-level kinds, requests and signals, and the
// file-transfer kinds the operation never carries (225).
#define KIVD_TEXT_SIDE_COMMON_(P, Side, A)                                                       \
    int P##_##Side##_isNotAnyMoreRequestesPerformed(void* a, bool* answer, LuzoException** e) { \
        return t::isNotAnyMoreRequestesPerformed<A>(a, answer, e);                              \
    }                                                                                           \
    int P##_##Side##_isNotAnyMoreRequestesArizes(void* a, bool* answer, LuzoException** e) {    \
        return t::isNotAnyMoreRequestesArizes<A>(a, answer, e);                                 \
    }                                                                                           \
    int P##_##Side##_noTransportWorkAnyMore(void* a, LuzoException** e) {                       \
        return t::noTransportWorkAnyMore<A>(a, e);                                              \
    }                                                                                           \
    int P##_##Side##_noFurtherNotification(void* a, LuzoException** e) {                        \
        return t::noFurtherNotification<A>(a, e);                                               \
    }                                                                                           \
    int P##_##Side##_waitForNextMessage(void* a, int microseconds, LuzoException** e) {         \
        return t::waitForNextMessage<A>(a, microseconds, e);                                    \
    }                                                                                           \
    int P##_##Side##_nextEvent(void* a, evt::KivpEvent** event, LuzoException** e) {            \
        return t::nextEvent<A>(a, event, e);                                                    \
    }                                                                                           \
    KIVD_TEXT_ROW_FIXED_(P, Side, alwaysEmpty, completeWelcome, msg::KivpWelcomeMessage)         \
    KIVD_TEXT_ROW_FIXED_(P, Side, alwaysEmpty, completeResponse, msg::KivpResponseMessage)       \
    KIVD_TEXT_ROW_FIXED_(P, Side, alwaysEmpty, failWelcome, msg::KivpWelcomeMessage)             \
    KIVD_TEXT_ROW_FIXED_(P, Side, alwaysEmpty, failHello, msg::KivpHelloMessage)                 \
    KIVD_TEXT_ROW_FIXED_(P, Side, alwaysEmpty, failResponse, msg::KivpResponseMessage)           \
    KIVD_TEXT_ROW_FIXED_(P, Side, alwaysEmpty, notifyWelcome, msg::KivpWelcomeMessage)           \
    KIVD_TEXT_ROW_FIXED_(P, Side, alwaysEmpty, notifyHello, msg::KivpHelloMessage)               \
    KIVD_TEXT_ROW_FIXED_(P, Side, alwaysEmpty, notifyResponse, msg::KivpResponseMessage)         \
    KIVD_TEXT_ROW_(P, Side, A, completeRequest, msg::KivpRequestMessage)                          \
    KIVD_TEXT_ROW_(P, Side, A, completeSignal, msg::KivpSignalMessage)                            \
    KIVD_TEXT_ROW_NO_CATCH_(P, Side, A, completeEvent, evt::KivpEvent)                            \
    KIVD_TEXT_ROW_(P, Side, A, failRequest, msg::KivpRequestMessage)                              \
    KIVD_TEXT_ROW_(P, Side, A, failSignal, msg::KivpSignalMessage)                                \
    KIVD_TEXT_ROW_NO_CATCH_(P, Side, A, failEvent, evt::KivpEvent)                                \
    KIVD_TEXT_ROW_(P, Side, A, notifyRequest, msg::KivpRequestMessage)                            \
    KIVD_TEXT_ROW_(P, Side, A, notifySignal, msg::KivpSignalMessage)                              \
    KIVD_TEXT_ROW_FIXED_(P, Side, noTextBlocks, completeFileRequest, msg::KivpFileRequestMessage) \
    KIVD_TEXT_ROW_FIXED_(P, Side, noTextBlocks, completeDataChunk, msg::KivpDataChunkMessage)     \
    KIVD_TEXT_ROW_FIXED_(P, Side, noTextBlocks, completeFileResponse, msg::KivpFileResponseMessage) \
    KIVD_TEXT_ROW_FIXED_(P, Side, noTextBlocks, completeFileSyncRequest, msg::KivpFileSyncRequestMessage) \
    KIVD_TEXT_ROW_FIXED_(P, Side, noTextBlocks, completeFileSyncResponse, msg::KivpFileSyncResponseMessage) \
    KIVD_TEXT_ROW_FIXED_(P, Side, noTextBlocks, failFileRequest, msg::KivpFileRequestMessage)     \
    KIVD_TEXT_ROW_FIXED_(P, Side, noTextBlocks, failDataChunk, msg::KivpDataChunkMessage)         \
    KIVD_TEXT_ROW_FIXED_(P, Side, noTextBlocks, failFileResponse, msg::KivpFileResponseMessage)   \
    KIVD_TEXT_ROW_FIXED_(P, Side, noTextBlocks, failFileSyncRequest, msg::KivpFileSyncRequestMessage) \
    KIVD_TEXT_ROW_FIXED_(P, Side, noTextBlocks, failFileSyncResponse, msg::KivpFileSyncResponseMessage) \
    KIVD_TEXT_ROW_FIXED_(P, Side, noTextBlocks, notifyFileRequest, msg::KivpFileRequestMessage)   \
    KIVD_TEXT_ROW_FIXED_(P, Side, noTextBlocks, notifyDataChunk, msg::KivpDataChunkMessage)       \
    KIVD_TEXT_ROW_FIXED_(P, Side, noTextBlocks, notifyFileResponse, msg::KivpFileResponseMessage) \
    KIVD_TEXT_ROW_FIXED_(P, Side, noTextBlocks, notifyFileSyncRequest, msg::KivpFileSyncRequestMessage) \
    KIVD_TEXT_ROW_FIXED_(P, Side, noTextBlocks, notifyFileSyncResponse, msg::KivpFileSyncResponseMessage)

#define KIVD_TEXT_OPERATION_TABLE_ENTRIES_(P, SIA, SRA, SiHello)                                              \
    /* ---- the serving side: it sends text blocks (and requests and signals) */                             \
    KIVD_TEXT_SIDE_COMMON_(P, SI, SIA)                                                                        \
    int P##_SI_nextMessage(void* a, msg::KivpRequestMessage** request, msg::KivpResponseMessage**,            \
                           msg::KivpFileRequestMessage**, msg::KivpFileResponseMessage**,                     \
                           msg::KivpFileSyncRequestMessage**, msg::KivpFileSyncResponseMessage**,             \
                           msg::KivpDataChunkMessage**, msg::KivpTextBlockMessage** textBlock,                \
                           msg::KivpSignalMessage** signal, LuzoException** e) {                              \
        if (a == nullptr || e == nullptr) {                                                                  \
            return KFMP_SESS_DRIVER_NO_ARGUMENT_;                                                            \
        }                                                                                                    \
        return t::guarded(e, [&] { static_cast<SIA*>(a)->nextMessage(textBlock, request, signal); });         \
    }                                                                                                        \
    KIVD_TEXT_ROW_FIXED_(P, SI, SiHello, completeHello, msg::KivpHelloMessage)                               \
    KIVD_TEXT_ROW_(P, SI, SIA, completeTextBlock, msg::KivpTextBlockMessage)                                  \
    KIVD_TEXT_ROW_(P, SI, SIA, failTextBlock, msg::KivpTextBlockMessage)                                      \
    KIVD_TEXT_ROW_FIXED_(P, SI, alwaysEmpty, notifyTextBlock, msg::KivpTextBlockMessage)                     \
    KIVD_TEXT_ROW_(P, SI, SIA, notifyEvent, evt::KivpEvent)                                                   \
    /* ---- the client side: it sends requests and takes text blocks */                                      \
    KIVD_TEXT_SIDE_COMMON_(P, SR, SRA)                                                                        \
    int P##_SR_nextMessage(void* a, msg::KivpRequestMessage** request, msg::KivpResponseMessage**,            \
                           msg::KivpFileRequestMessage**, msg::KivpFileResponseMessage**,                     \
                           msg::KivpFileSyncRequestMessage**, msg::KivpFileSyncResponseMessage**,             \
                           msg::KivpDataChunkMessage**, msg::KivpTextBlockMessage**,                          \
                           msg::KivpSignalMessage** signal, LuzoException** e) {                              \
        if (a == nullptr || e == nullptr) {                                                                  \
            return KFMP_SESS_DRIVER_NO_ARGUMENT_;                                                            \
        }                                                                                                    \
        return t::guarded(e, [&] { static_cast<SRA*>(a)->nextMessage(request, signal); });                    \
    }                                                                                                        \
    KIVD_TEXT_ROW_FIXED_(P, SR, alwaysEmpty, completeHello, msg::KivpHelloMessage)                           \
    KIVD_TEXT_ROW_FIXED_(P, SR, alwaysEmpty, completeTextBlock, msg::KivpTextBlockMessage)                   \
    KIVD_TEXT_ROW_FIXED_(P, SR, alwaysEmpty, failTextBlock, msg::KivpTextBlockMessage)                       \
    KIVD_TEXT_ROW_(P, SR, SRA, notifyTextBlock, msg::KivpTextBlockMessage)                                    \
    KIVD_TEXT_ROW_NO_CATCH_(P, SR, SRA, notifyEvent, evt::KivpEvent)
