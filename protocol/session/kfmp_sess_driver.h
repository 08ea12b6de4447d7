#pragma once

// The one interface through which the session reaches an operation's driver: 44 pointer-sized
// slots, slot 0 the driver's session adapter (passed back untyped as the first argument of every
// entry), slots 1 to 43 the entries. Every entry returns a status (below) and takes, last, the
// slot where it may hand back an exception object, which then passes to the caller. The table is
// one malloc of exactly 44 pointers, zero-filled by the filler so a missing entry is null, and
// freed by the session driver; it does not own the adapter.

namespace luzo::_rt {
class LuzoException;
}  // namespace luzo::_rt

namespace _kiv::proto::evt {
class KivpEvent;
}  // namespace _kiv::proto::evt

namespace _kiv::proto::msg {
class KivpWelcomeMessage;
class KivpHelloMessage;
class KivpRequestMessage;
class KivpResponseMessage;
class KivpFileRequestMessage;
class KivpDataChunkMessage;
class KivpFileResponseMessage;
class KivpFileSyncRequestMessage;
class KivpFileSyncResponseMessage;
class KivpTextBlockMessage;
class KivpSignalMessage;
}  // namespace _kiv::proto::msg

// Statuses of the entries (and of the operation handler's forwards).
enum : int {
    KFMP_SESS_DRIVER_DONE_ = 0,
    KFMP_SESS_DRIVER_NO_OPERATION_ = 126,  // the registry found no operation to ask; never a table
    KFMP_SESS_DRIVER_EMPTY_ = 127,         // slot empty, or the kind is not taken
    KFMP_SESS_DRIVER_EXCEPTION_ = 128,     // the driver raised; its clone is in the exception slot
    KFMP_SESS_DRIVER_NO_ARGUMENT_ = 129,   // adapter, exception slot or answer slot missing
    KFMP_SESS_DRIVER_NOT_LOADED_ = 254,    // no table, or no adapter in it
};

#define KFMP_SESS_DRIVER_ENTRY_(Name, Type) \
    int (*Name)(void* adapter, Type* item, ::luzo::_rt::LuzoException** exception)

extern "C" {

struct _KFMP_SESS_DRIVER {
    void* adapter;
    int (*isNotAnyMoreRequestesPerformed)(void* adapter, bool* answer, ::luzo::_rt::LuzoException** exception);
    int (*isNotAnyMoreRequestesArizes)(void* adapter, bool* answer, ::luzo::_rt::LuzoException** exception);
    int (*noTransportWorkAnyMore)(void* adapter, ::luzo::_rt::LuzoException** exception);
    int (*noFurtherNotification)(void* adapter, ::luzo::_rt::LuzoException** exception);
    // The data-chunk slot follows the two file-sync slots here, unlike the groups below.
    int (*nextMessage)(void* adapter, ::_kiv::proto::msg::KivpRequestMessage** request,
                       ::_kiv::proto::msg::KivpResponseMessage** response,
                       ::_kiv::proto::msg::KivpFileRequestMessage** fileRequest,
                       ::_kiv::proto::msg::KivpFileResponseMessage** fileResponse,
                       ::_kiv::proto::msg::KivpFileSyncRequestMessage** fileSyncRequest,
                       ::_kiv::proto::msg::KivpFileSyncResponseMessage** fileSyncResponse,
                       ::_kiv::proto::msg::KivpDataChunkMessage** dataChunk,
                       ::_kiv::proto::msg::KivpTextBlockMessage** textBlock,
                       ::_kiv::proto::msg::KivpSignalMessage** signal, ::luzo::_rt::LuzoException** exception);
    int (*waitForNextMessage)(void* adapter, int microseconds, ::luzo::_rt::LuzoException** exception);
    int (*nextEvent)(void* adapter, ::_kiv::proto::evt::KivpEvent** event, ::luzo::_rt::LuzoException** exception);

    KFMP_SESS_DRIVER_ENTRY_(completeWelcome, ::_kiv::proto::msg::KivpWelcomeMessage);
    KFMP_SESS_DRIVER_ENTRY_(completeHello, ::_kiv::proto::msg::KivpHelloMessage);
    KFMP_SESS_DRIVER_ENTRY_(completeRequest, ::_kiv::proto::msg::KivpRequestMessage);
    KFMP_SESS_DRIVER_ENTRY_(completeResponse, ::_kiv::proto::msg::KivpResponseMessage);
    KFMP_SESS_DRIVER_ENTRY_(completeFileRequest, ::_kiv::proto::msg::KivpFileRequestMessage);
    KFMP_SESS_DRIVER_ENTRY_(completeDataChunk, ::_kiv::proto::msg::KivpDataChunkMessage);
    KFMP_SESS_DRIVER_ENTRY_(completeFileResponse, ::_kiv::proto::msg::KivpFileResponseMessage);
    KFMP_SESS_DRIVER_ENTRY_(completeFileSyncRequest, ::_kiv::proto::msg::KivpFileSyncRequestMessage);
    KFMP_SESS_DRIVER_ENTRY_(completeFileSyncResponse, ::_kiv::proto::msg::KivpFileSyncResponseMessage);
    KFMP_SESS_DRIVER_ENTRY_(completeTextBlock, ::_kiv::proto::msg::KivpTextBlockMessage);
    KFMP_SESS_DRIVER_ENTRY_(completeSignal, ::_kiv::proto::msg::KivpSignalMessage);
    KFMP_SESS_DRIVER_ENTRY_(completeEvent, ::_kiv::proto::evt::KivpEvent);

    KFMP_SESS_DRIVER_ENTRY_(failWelcome, ::_kiv::proto::msg::KivpWelcomeMessage);
    KFMP_SESS_DRIVER_ENTRY_(failHello, ::_kiv::proto::msg::KivpHelloMessage);
    KFMP_SESS_DRIVER_ENTRY_(failRequest, ::_kiv::proto::msg::KivpRequestMessage);
    KFMP_SESS_DRIVER_ENTRY_(failResponse, ::_kiv::proto::msg::KivpResponseMessage);
    KFMP_SESS_DRIVER_ENTRY_(failFileRequest, ::_kiv::proto::msg::KivpFileRequestMessage);
    KFMP_SESS_DRIVER_ENTRY_(failDataChunk, ::_kiv::proto::msg::KivpDataChunkMessage);
    KFMP_SESS_DRIVER_ENTRY_(failFileResponse, ::_kiv::proto::msg::KivpFileResponseMessage);
    KFMP_SESS_DRIVER_ENTRY_(failFileSyncRequest, ::_kiv::proto::msg::KivpFileSyncRequestMessage);
    KFMP_SESS_DRIVER_ENTRY_(failFileSyncResponse, ::_kiv::proto::msg::KivpFileSyncResponseMessage);
    KFMP_SESS_DRIVER_ENTRY_(failTextBlock, ::_kiv::proto::msg::KivpTextBlockMessage);
    KFMP_SESS_DRIVER_ENTRY_(failSignal, ::_kiv::proto::msg::KivpSignalMessage);
    KFMP_SESS_DRIVER_ENTRY_(failEvent, ::_kiv::proto::evt::KivpEvent);

    KFMP_SESS_DRIVER_ENTRY_(notifyWelcome, ::_kiv::proto::msg::KivpWelcomeMessage);
    KFMP_SESS_DRIVER_ENTRY_(notifyHello, ::_kiv::proto::msg::KivpHelloMessage);
    KFMP_SESS_DRIVER_ENTRY_(notifyRequest, ::_kiv::proto::msg::KivpRequestMessage);
    KFMP_SESS_DRIVER_ENTRY_(notifyResponse, ::_kiv::proto::msg::KivpResponseMessage);
    KFMP_SESS_DRIVER_ENTRY_(notifyFileRequest, ::_kiv::proto::msg::KivpFileRequestMessage);
    KFMP_SESS_DRIVER_ENTRY_(notifyDataChunk, ::_kiv::proto::msg::KivpDataChunkMessage);
    KFMP_SESS_DRIVER_ENTRY_(notifyFileResponse, ::_kiv::proto::msg::KivpFileResponseMessage);
    KFMP_SESS_DRIVER_ENTRY_(notifyFileSyncRequest, ::_kiv::proto::msg::KivpFileSyncRequestMessage);
    KFMP_SESS_DRIVER_ENTRY_(notifyFileSyncResponse, ::_kiv::proto::msg::KivpFileSyncResponseMessage);
    KFMP_SESS_DRIVER_ENTRY_(notifyTextBlock, ::_kiv::proto::msg::KivpTextBlockMessage);
    KFMP_SESS_DRIVER_ENTRY_(notifySignal, ::_kiv::proto::msg::KivpSignalMessage);
    KFMP_SESS_DRIVER_ENTRY_(notifyEvent, ::_kiv::proto::evt::KivpEvent);
};

}  // extern "C"

#undef KFMP_SESS_DRIVER_ENTRY_

static_assert(sizeof(_KFMP_SESS_DRIVER) == 44 * sizeof(void*), "the driver table is 44 pointer-sized slots");

namespace _kiv::proto {

// The table's storage for a filler: one zero-filled malloc of the 44 slots, null when memory ran
// out; released with std::free.
_KFMP_SESS_DRIVER* KivpAllocateSessionDriverTable();

}  // namespace _kiv::proto
