#include "transfer/session/kivp_session_driver_transfer.h"

#include <cstdint>
#include <cstdlib>

#include "foundation/rt/exceptions.h"
#include "transfer/session/kivp_session_initiator.h"
#include "transfer/session/kivp_session_responder.h"

namespace lr = ::luzo::_rt;
namespace msg = ::_kiv::proto::msg;
using ::_kiv::driver::transfer::session::KIVDT_TEXT_BLOCK_NOT_HANDLED_;
using ::_kiv::driver::transfer::session::KivpSessionInitiator_;
using ::_kiv::driver::transfer::session::KivpSessionResponder_;
using ::_kiv::proto::evt::KivpEvent;

namespace {

// Hands a LuzoException raised below the entry back as a clone; anything else travels on.
template <class Adapter, class Call>
int guarded(void* adapter, lr::LuzoException** exception, Call call) {
    if (adapter == nullptr || exception == nullptr) {
        return KFMP_SESS_DRIVER_NO_ARGUMENT_;
    }
    try {
        call(*static_cast<Adapter*>(adapter));
    } catch (const lr::LuzoException& e) {
        *exception = e.createClone();
        return KFMP_SESS_DRIVER_EXCEPTION_;
    }
    return KFMP_SESS_DRIVER_DONE_;
}

// Lets every exception through to the session runtime.
template <class Adapter, class Call>
int passing(void* adapter, lr::LuzoException** exception, Call call) {
    if (adapter == nullptr || exception == nullptr) {
        return KFMP_SESS_DRIVER_NO_ARGUMENT_;
    }
    call(*static_cast<Adapter*>(adapter));
    return KFMP_SESS_DRIVER_DONE_;
}

int notTaken(void* adapter, lr::LuzoException** exception) {
    if (adapter == nullptr || exception == nullptr) {
        return KFMP_SESS_DRIVER_NO_ARGUMENT_;
    }
    return KFMP_SESS_DRIVER_EMPTY_;
}

template <class Adapter, class Query>
int answered(void* adapter, bool* answer, lr::LuzoException** exception, Query query) {
    if (answer == nullptr) {
        return KFMP_SESS_DRIVER_NO_ARGUMENT_;
    }
    return passing<Adapter>(adapter, exception, [&](Adapter& a) { *answer = query(a); });
}

}  // namespace

#define KIVDT_ENTRY_(Side, Name, Type) \
    int KIV_##Side##_##Name(void* adapter, Type* item, lr::LuzoException** exception)
#define KIVDT_CALLS_(Side, Adapter, Name, Type)                                                     \
    KIVDT_ENTRY_(Side, Name, Type) {                                                              \
        return guarded<Adapter>(adapter, exception, [&](Adapter& a) { a.Name(item); });           \
    }
#define KIVDT_PASSES_(Side, Adapter, Name, Type)                                                    \
    KIVDT_ENTRY_(Side, Name, Type) {                                                              \
        return passing<Adapter>(adapter, exception, [&](Adapter& a) { a.Name(item); });           \
    }
#define KIVDT_NOT_TAKEN_(Side, Name, Type) \
    KIVDT_ENTRY_(Side, Name, Type) {       \
        (void)item;                        \
        return notTaken(adapter, exception); \
    }
#define KIVDT_TEXT_BLOCK_(Name)                                      \
    KIVDT_ENTRY_(SR, Name, msg::KivpTextBlockMessage) {              \
        (void)adapter;                                               \
        (void)item;                                                  \
        (void)exception;                                             \
        return KIVDT_TEXT_BLOCK_NOT_HANDLED_;                        \
    }
// Entries both sides have in the same form: KIV_<Side>_isNotAnyMoreRequestesPerformed, _isNotAnyMoreRequestesArizes,
// _noTransportWorkAnyMore, _noFurtherNotification, _waitForNextMessage, _nextEvent, the welcome, hello
// and response entries, completeSignal, notifyRequest, notifySignal and notifyEvent (all named in the header).
#define KIVDT_COMMON_ENTRIES_(Side, Adapter)                                                                  \
    int KIV_##Side##_isNotAnyMoreRequestesPerformed(void* adapter, bool* answer, lr::LuzoException** exception) { \
        return answered<Adapter>(adapter, answer, exception,                                                 \
                                 [](Adapter& a) { return a.isNotAnyMoreRequestesPerformed(); });             \
    }                                                                                                         \
    int KIV_##Side##_isNotAnyMoreRequestesArizes(void* adapter, bool* answer, lr::LuzoException** exception) { \
        return answered<Adapter>(adapter, answer, exception,                                                 \
                                 [](Adapter& a) { return a.isNotAnyMoreNotificationArizes(); });             \
    }                                                                                                         \
    int KIV_##Side##_noTransportWorkAnyMore(void* adapter, lr::LuzoException** exception) {                  \
        return passing<Adapter>(adapter, exception, [](Adapter& a) { a.noTransportWorkAnyMore(); });          \
    }                                                                                                         \
    int KIV_##Side##_noFurtherNotification(void* adapter, lr::LuzoException** exception) {                   \
        return passing<Adapter>(adapter, exception, [](Adapter& a) { a.noFurtherNotification(); });           \
    }                                                                                                         \
    int KIV_##Side##_waitForNextMessage(void* adapter, int microseconds, lr::LuzoException** exception) {     \
        return guarded<Adapter>(adapter, exception, [&](Adapter& a) {                                        \
            a.waitForNextMessage(microseconds < 0 ? 0U : static_cast<uint32_t>(microseconds));               \
        });                                                                                                   \
    }                                                                                                         \
    int KIV_##Side##_nextEvent(void* adapter, KivpEvent** event, lr::LuzoException** exception) {             \
        return guarded<Adapter>(adapter, exception, [&](Adapter& a) { a.nextEvent(event); });                 \
    }                                                                                                         \
    KIVDT_NOT_TAKEN_(Side, completeWelcome, msg::KivpWelcomeMessage)                                          \
    KIVDT_NOT_TAKEN_(Side, completeHello, msg::KivpHelloMessage)                                              \
    KIVDT_NOT_TAKEN_(Side, completeResponse, msg::KivpResponseMessage)                                        \
    KIVDT_CALLS_(Side, Adapter, completeSignal, msg::KivpSignalMessage)                                       \
    KIVDT_NOT_TAKEN_(Side, failWelcome, msg::KivpWelcomeMessage)                                              \
    KIVDT_NOT_TAKEN_(Side, failHello, msg::KivpHelloMessage)                                                  \
    KIVDT_NOT_TAKEN_(Side, failResponse, msg::KivpResponseMessage)                                            \
    KIVDT_NOT_TAKEN_(Side, notifyWelcome, msg::KivpWelcomeMessage)                                            \
    KIVDT_NOT_TAKEN_(Side, notifyHello, msg::KivpHelloMessage)                                                \
    KIVDT_CALLS_(Side, Adapter, notifyRequest, msg::KivpRequestMessage)                                       \
    KIVDT_NOT_TAKEN_(Side, notifyResponse, msg::KivpResponseMessage)                                          \
    KIVDT_CALLS_(Side, Adapter, notifySignal, msg::KivpSignalMessage)                                         \
    KIVDT_PASSES_(Side, Adapter, notifyEvent, KivpEvent)

extern "C" {

KIVDT_COMMON_ENTRIES_(SI, KivpSessionInitiator_)

// The sending side sends file requests, file sync responses, data chunks, requests and signals.
int KIV_SI_nextMessage(void* adapter, msg::KivpRequestMessage** request, msg::KivpResponseMessage** response,
                       msg::KivpFileRequestMessage** fileRequest, msg::KivpFileResponseMessage** fileResponse,
                       msg::KivpFileSyncRequestMessage** fileSyncRequest,
                       msg::KivpFileSyncResponseMessage** fileSyncResponse, msg::KivpDataChunkMessage** dataChunk,
                       msg::KivpTextBlockMessage** textBlock, msg::KivpSignalMessage** signal,
                       lr::LuzoException** exception) {
    (void)response;
    (void)fileResponse;
    (void)fileSyncRequest;
    (void)textBlock;
    return guarded<KivpSessionInitiator_>(adapter, exception, [&](KivpSessionInitiator_& a) {
        a.nextMessage(fileRequest, fileSyncResponse, dataChunk, request, signal);
    });
}

KIVDT_PASSES_(SI, KivpSessionInitiator_, completeRequest, msg::KivpRequestMessage)
KIVDT_CALLS_(SI, KivpSessionInitiator_, completeFileRequest, msg::KivpFileRequestMessage)
KIVDT_CALLS_(SI, KivpSessionInitiator_, completeDataChunk, msg::KivpDataChunkMessage)
KIVDT_NOT_TAKEN_(SI, completeFileResponse, msg::KivpFileResponseMessage)
KIVDT_NOT_TAKEN_(SI, completeFileSyncRequest, msg::KivpFileSyncRequestMessage)
KIVDT_CALLS_(SI, KivpSessionInitiator_, completeFileSyncResponse, msg::KivpFileSyncResponseMessage)
KIVDT_PASSES_(SI, KivpSessionInitiator_, completeEvent, KivpEvent)
KIVDT_PASSES_(SI, KivpSessionInitiator_, failRequest, msg::KivpRequestMessage)
KIVDT_CALLS_(SI, KivpSessionInitiator_, failFileRequest, msg::KivpFileRequestMessage)
KIVDT_CALLS_(SI, KivpSessionInitiator_, failDataChunk, msg::KivpDataChunkMessage)
KIVDT_NOT_TAKEN_(SI, failFileResponse, msg::KivpFileResponseMessage)
KIVDT_NOT_TAKEN_(SI, failFileSyncRequest, msg::KivpFileSyncRequestMessage)
KIVDT_CALLS_(SI, KivpSessionInitiator_, failFileSyncResponse, msg::KivpFileSyncResponseMessage)
KIVDT_PASSES_(SI, KivpSessionInitiator_, failSignal, msg::KivpSignalMessage)
KIVDT_PASSES_(SI, KivpSessionInitiator_, failEvent, KivpEvent)
KIVDT_NOT_TAKEN_(SI, notifyFileRequest, msg::KivpFileRequestMessage)
KIVDT_NOT_TAKEN_(SI, notifyDataChunk, msg::KivpDataChunkMessage)
KIVDT_CALLS_(SI, KivpSessionInitiator_, notifyFileResponse, msg::KivpFileResponseMessage)
KIVDT_CALLS_(SI, KivpSessionInitiator_, notifyFileSyncRequest, msg::KivpFileSyncRequestMessage)
KIVDT_NOT_TAKEN_(SI, notifyFileSyncResponse, msg::KivpFileSyncResponseMessage)

KIVDT_COMMON_ENTRIES_(SR, KivpSessionResponder_)

// The receiving side sends file responses, file sync requests, requests and signals.
int KIV_SR_nextMessage(void* adapter, msg::KivpRequestMessage** request, msg::KivpResponseMessage** response,
                       msg::KivpFileRequestMessage** fileRequest, msg::KivpFileResponseMessage** fileResponse,
                       msg::KivpFileSyncRequestMessage** fileSyncRequest,
                       msg::KivpFileSyncResponseMessage** fileSyncResponse, msg::KivpDataChunkMessage** dataChunk,
                       msg::KivpTextBlockMessage** textBlock, msg::KivpSignalMessage** signal,
                       lr::LuzoException** exception) {
    (void)response;
    (void)fileRequest;
    (void)fileSyncResponse;
    (void)dataChunk;
    (void)textBlock;
    return guarded<KivpSessionResponder_>(adapter, exception, [&](KivpSessionResponder_& a) {
        a.nextMessage(fileResponse, fileSyncRequest, request, signal);
    });
}

KIVDT_CALLS_(SR, KivpSessionResponder_, completeRequest, msg::KivpRequestMessage)
KIVDT_NOT_TAKEN_(SR, completeFileRequest, msg::KivpFileRequestMessage)
KIVDT_NOT_TAKEN_(SR, completeDataChunk, msg::KivpDataChunkMessage)
KIVDT_CALLS_(SR, KivpSessionResponder_, completeFileResponse, msg::KivpFileResponseMessage)
KIVDT_CALLS_(SR, KivpSessionResponder_, completeFileSyncRequest, msg::KivpFileSyncRequestMessage)
KIVDT_NOT_TAKEN_(SR, completeFileSyncResponse, msg::KivpFileSyncResponseMessage)
KIVDT_TEXT_BLOCK_(completeTextBlock)
KIVDT_CALLS_(SR, KivpSessionResponder_, completeEvent, KivpEvent)
KIVDT_CALLS_(SR, KivpSessionResponder_, failRequest, msg::KivpRequestMessage)
KIVDT_NOT_TAKEN_(SR, failFileRequest, msg::KivpFileRequestMessage)
KIVDT_NOT_TAKEN_(SR, failDataChunk, msg::KivpDataChunkMessage)
KIVDT_CALLS_(SR, KivpSessionResponder_, failFileResponse, msg::KivpFileResponseMessage)
KIVDT_CALLS_(SR, KivpSessionResponder_, failFileSyncRequest, msg::KivpFileSyncRequestMessage)
KIVDT_NOT_TAKEN_(SR, failFileSyncResponse, msg::KivpFileSyncResponseMessage)
KIVDT_TEXT_BLOCK_(failTextBlock)
KIVDT_CALLS_(SR, KivpSessionResponder_, failSignal, msg::KivpSignalMessage)
KIVDT_CALLS_(SR, KivpSessionResponder_, failEvent, KivpEvent)
KIVDT_CALLS_(SR, KivpSessionResponder_, notifyFileRequest, msg::KivpFileRequestMessage)
KIVDT_CALLS_(SR, KivpSessionResponder_, notifyDataChunk, msg::KivpDataChunkMessage)
KIVDT_NOT_TAKEN_(SR, notifyFileResponse, msg::KivpFileResponseMessage)
KIVDT_NOT_TAKEN_(SR, notifyFileSyncRequest, msg::KivpFileSyncRequestMessage)
KIVDT_CALLS_(SR, KivpSessionResponder_, notifyFileSyncResponse, msg::KivpFileSyncResponseMessage)
KIVDT_TEXT_BLOCK_(notifyTextBlock)

}  // extern "C"

namespace _kiv::driver::transfer::session {

namespace {

_KFMP_SESS_DRIVER* allocateTable(const char* clazz, int32_t line) {
    _KFMP_SESS_DRIVER* table = ::_kiv::proto::KivpAllocateSessionDriverTable();
    if (table == nullptr) {
        throw lr::LuzoStdException(clazz, line, "The driver table cannot be allocated.");
    }
    return table;
}

}  // namespace

#define KIVDT_FILL_(Side, Name) table->Name = &KIV_##Side##_##Name
#define KIVDT_FILL_COMMON_(Side)                                      \
    KIVDT_FILL_(Side, isNotAnyMoreRequestesPerformed);                \
    KIVDT_FILL_(Side, isNotAnyMoreRequestesArizes);                   \
    KIVDT_FILL_(Side, noTransportWorkAnyMore);                        \
    KIVDT_FILL_(Side, noFurtherNotification);                         \
    KIVDT_FILL_(Side, nextMessage);                                   \
    KIVDT_FILL_(Side, waitForNextMessage);                            \
    KIVDT_FILL_(Side, nextEvent);                                     \
    KIVDT_FILL_(Side, completeWelcome);                               \
    KIVDT_FILL_(Side, completeHello);                                 \
    KIVDT_FILL_(Side, completeRequest);                               \
    KIVDT_FILL_(Side, completeResponse);                              \
    KIVDT_FILL_(Side, completeFileRequest);                           \
    KIVDT_FILL_(Side, completeDataChunk);                             \
    KIVDT_FILL_(Side, completeFileResponse);                          \
    KIVDT_FILL_(Side, completeFileSyncRequest);                       \
    KIVDT_FILL_(Side, completeFileSyncResponse);                      \
    KIVDT_FILL_(Side, completeSignal);                                \
    KIVDT_FILL_(Side, completeEvent);                                 \
    KIVDT_FILL_(Side, failWelcome);                                   \
    KIVDT_FILL_(Side, failHello);                                     \
    KIVDT_FILL_(Side, failRequest);                                   \
    KIVDT_FILL_(Side, failResponse);                                  \
    KIVDT_FILL_(Side, failFileRequest);                               \
    KIVDT_FILL_(Side, failDataChunk);                                 \
    KIVDT_FILL_(Side, failFileResponse);                              \
    KIVDT_FILL_(Side, failFileSyncRequest);                           \
    KIVDT_FILL_(Side, failFileSyncResponse);                          \
    KIVDT_FILL_(Side, failSignal);                                    \
    KIVDT_FILL_(Side, failEvent);                                     \
    KIVDT_FILL_(Side, notifyWelcome);                                 \
    KIVDT_FILL_(Side, notifyHello);                                   \
    KIVDT_FILL_(Side, notifyRequest);                                 \
    KIVDT_FILL_(Side, notifyResponse);                                \
    KIVDT_FILL_(Side, notifyFileRequest);                             \
    KIVDT_FILL_(Side, notifyDataChunk);                               \
    KIVDT_FILL_(Side, notifyFileResponse);                            \
    KIVDT_FILL_(Side, notifyFileSyncRequest);                         \
    KIVDT_FILL_(Side, notifyFileSyncResponse);                        \
    KIVDT_FILL_(Side, notifySignal);                                  \
    KIVDT_FILL_(Side, notifyEvent)

_KFMP_SESS_DRIVER* KivpSessionDriverTransferInitiator::createDriverHandle(KivpSessionInitiator_* adapter) {
    _KFMP_SESS_DRIVER* table = allocateTable(CLAZZ, __LINE__);
    table->adapter = adapter;
    KIVDT_FILL_COMMON_(SI);
    return table;
}

_KFMP_SESS_DRIVER* KivpSessionDriverTransferResponder::createDriverHandle(KivpSessionResponder_* adapter) {
    _KFMP_SESS_DRIVER* table = allocateTable(CLAZZ, __LINE__);
    table->adapter = adapter;
    KIVDT_FILL_COMMON_(SR);
    KIVDT_FILL_(SR, completeTextBlock);
    KIVDT_FILL_(SR, failTextBlock);
    KIVDT_FILL_(SR, notifyTextBlock);
    return table;
}

#undef KIVDT_FILL_COMMON_
#undef KIVDT_FILL_

}  // namespace _kiv::driver::transfer::session
