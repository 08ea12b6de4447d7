/*
 * Declares two factories, each wrapping one side's adapter in a _KFMP_SESS_DRIVER, and the
 * C-linkage functions that serve as entries. One macro writes the same forty declarations for both
 * sides, told apart by SI or SR in the name, and the receiving side adds three for text blocks. A
 * call returns an int status, while answers, messages, events and exceptions come back through
 * pointers the caller passes in. Both helper macros are undefined at the end, so they do not reach
 * the files that include this one.
 */
#pragma once

// The transfer's two driver tables: the sending side's entries (KIV_SI_) and the receiving
// side's (KIV_SR_), plain functions with unmangled names through which the session's threads
// reach the transfer adapter of slot 0. Each takes the adapter first and, last, the place where
// a clone of a LuzoException raised below it is handed back with status 128; a null adapter or
// exception place gives 129 and does nothing. The statuses are those of the table's header.

#include "protocol/session/kfmp_sess_driver.h"

namespace _kiv::driver::transfer::session {

// Declared only by name: the factories take pointers, so includers need not see the adapters'
// definitions. Code that calls a member of an adapter has to include its header.
class KivpSessionInitiator_;
class KivpSessionResponder_;

// Builds the table for the sending side. It has no state of its own; the adapter travels inside
// the table it returns.
class KivpSessionDriverTransferInitiator {
public:
    // The qualified class name as text, usable wherever a component name is asked for.
    static constexpr const char* CLAZZ = "_kiv::driver::transfer::session::KivpSessionDriverTransferInitiator";

    // A new table (released with free) carrying the adapter, which stays the caller's; raises
    // LuzoStdException when memory runs out.
    static _KFMP_SESS_DRIVER* createDriverHandle(KivpSessionInitiator_* adapter);
};

// The receiving side's counterpart. Both factories return the same table type, so the type alone
// does not tell which side a table serves; the parameter type is what stops an adapter of the
// wrong side here.
class KivpSessionDriverTransferResponder {
public:
    static constexpr const char* CLAZZ = "_kiv::driver::transfer::session::KivpSessionDriverTransferResponder";

    // The same terms hold as for the sending side: release the table with free, not delete, and
    // release the adapter separately. The adapter has to outlive every call made through the
    // table, since the table carries only the pointer.
    static _KFMP_SESS_DRIVER* createDriverHandle(KivpSessionResponder_* adapter);
};

// Text blocks are not the transfer's: the receiving side answers them with this status.
constexpr int KIVDT_TEXT_BLOCK_NOT_HANDLED_ = 225;

}  // namespace _kiv::driver::transfer::session

// Declares one entry that handles a single item: KIVDT_ENTRY_(SR, failHello, T) becomes int
// KIV_SR_failHello(void* adapter, T* item, ...). The adapter is a void*, so the compiler cannot
// check that it belongs to the side in the name; the caller must pair them correctly. The closing
// semicolon is left to the place of use.
#define KIVDT_ENTRY_(Side, Name, Type) \
    int KIV_##Side##_##Name(void* adapter, Type* item, ::luzo::_rt::LuzoException** exception)
// Forty entries for one side: seven with their own signatures, then complete, fail and notify for
// the same eleven item types. Types are written from the global namespace because the macro is
// expanded outside any. The yes/no entries answer through a bool place, as the return value is the
// status. nextMessage has one place for each of nine message kinds, with none for welcome and
// hello; both sides have the text-block place, which keeps the signatures equal.
// waitForNextMessage takes microseconds in an int, so a 32-bit int limits one wait to about 2147
// seconds.
#define KIVDT_SIDE_ENTRIES_(Side)                                                                                   \
    int KIV_##Side##_isNotAnyMoreRequestesPerformed(void* adapter, bool* answer,                                   \
                                                    ::luzo::_rt::LuzoException** exception);                       \
    int KIV_##Side##_isNotAnyMoreRequestesArizes(void* adapter, bool* answer, ::luzo::_rt::LuzoException** exception); \
    int KIV_##Side##_noTransportWorkAnyMore(void* adapter, ::luzo::_rt::LuzoException** exception);                \
    int KIV_##Side##_noFurtherNotification(void* adapter, ::luzo::_rt::LuzoException** exception);                 \
    int KIV_##Side##_nextMessage(void* adapter, ::_kiv::proto::msg::KivpRequestMessage** request,                  \
                                 ::_kiv::proto::msg::KivpResponseMessage** response,                               \
                                 ::_kiv::proto::msg::KivpFileRequestMessage** fileRequest,                         \
                                 ::_kiv::proto::msg::KivpFileResponseMessage** fileResponse,                       \
                                 ::_kiv::proto::msg::KivpFileSyncRequestMessage** fileSyncRequest,                 \
                                 ::_kiv::proto::msg::KivpFileSyncResponseMessage** fileSyncResponse,               \
                                 ::_kiv::proto::msg::KivpDataChunkMessage** dataChunk,                             \
                                 ::_kiv::proto::msg::KivpTextBlockMessage** textBlock,                             \
                                 ::_kiv::proto::msg::KivpSignalMessage** signal,                                   \
                                 ::luzo::_rt::LuzoException** exception);                                          \
    int KIV_##Side##_waitForNextMessage(void* adapter, int microseconds, ::luzo::_rt::LuzoException** exception);  \
    int KIV_##Side##_nextEvent(void* adapter, ::_kiv::proto::evt::KivpEvent** event,                               \
                               ::luzo::_rt::LuzoException** exception);                                            \
    KIVDT_ENTRY_(Side, completeWelcome, ::_kiv::proto::msg::KivpWelcomeMessage);                                   \
    KIVDT_ENTRY_(Side, completeHello, ::_kiv::proto::msg::KivpHelloMessage);                                       \
    KIVDT_ENTRY_(Side, completeRequest, ::_kiv::proto::msg::KivpRequestMessage);                                   \
    KIVDT_ENTRY_(Side, completeResponse, ::_kiv::proto::msg::KivpResponseMessage);                                 \
    KIVDT_ENTRY_(Side, completeFileRequest, ::_kiv::proto::msg::KivpFileRequestMessage);                           \
    KIVDT_ENTRY_(Side, completeDataChunk, ::_kiv::proto::msg::KivpDataChunkMessage);                               \
    KIVDT_ENTRY_(Side, completeFileResponse, ::_kiv::proto::msg::KivpFileResponseMessage);                         \
    KIVDT_ENTRY_(Side, completeFileSyncRequest, ::_kiv::proto::msg::KivpFileSyncRequestMessage);                   \
    KIVDT_ENTRY_(Side, completeFileSyncResponse, ::_kiv::proto::msg::KivpFileSyncResponseMessage);                 \
    KIVDT_ENTRY_(Side, completeSignal, ::_kiv::proto::msg::KivpSignalMessage);                                     \
    KIVDT_ENTRY_(Side, completeEvent, ::_kiv::proto::evt::KivpEvent);                                              \
    KIVDT_ENTRY_(Side, failWelcome, ::_kiv::proto::msg::KivpWelcomeMessage);                                       \
    KIVDT_ENTRY_(Side, failHello, ::_kiv::proto::msg::KivpHelloMessage);                                           \
    KIVDT_ENTRY_(Side, failRequest, ::_kiv::proto::msg::KivpRequestMessage);                                       \
    KIVDT_ENTRY_(Side, failResponse, ::_kiv::proto::msg::KivpResponseMessage);                                     \
    KIVDT_ENTRY_(Side, failFileRequest, ::_kiv::proto::msg::KivpFileRequestMessage);                               \
    KIVDT_ENTRY_(Side, failDataChunk, ::_kiv::proto::msg::KivpDataChunkMessage);                                   \
    KIVDT_ENTRY_(Side, failFileResponse, ::_kiv::proto::msg::KivpFileResponseMessage);                             \
    KIVDT_ENTRY_(Side, failFileSyncRequest, ::_kiv::proto::msg::KivpFileSyncRequestMessage);                       \
    KIVDT_ENTRY_(Side, failFileSyncResponse, ::_kiv::proto::msg::KivpFileSyncResponseMessage);                     \
    KIVDT_ENTRY_(Side, failSignal, ::_kiv::proto::msg::KivpSignalMessage);                                         \
    KIVDT_ENTRY_(Side, failEvent, ::_kiv::proto::evt::KivpEvent);                                                  \
    KIVDT_ENTRY_(Side, notifyWelcome, ::_kiv::proto::msg::KivpWelcomeMessage);                                     \
    KIVDT_ENTRY_(Side, notifyHello, ::_kiv::proto::msg::KivpHelloMessage);                                         \
    KIVDT_ENTRY_(Side, notifyRequest, ::_kiv::proto::msg::KivpRequestMessage);                                     \
    KIVDT_ENTRY_(Side, notifyResponse, ::_kiv::proto::msg::KivpResponseMessage);                                   \
    KIVDT_ENTRY_(Side, notifyFileRequest, ::_kiv::proto::msg::KivpFileRequestMessage);                             \
    KIVDT_ENTRY_(Side, notifyDataChunk, ::_kiv::proto::msg::KivpDataChunkMessage);                                 \
    KIVDT_ENTRY_(Side, notifyFileResponse, ::_kiv::proto::msg::KivpFileResponseMessage);                           \
    KIVDT_ENTRY_(Side, notifyFileSyncRequest, ::_kiv::proto::msg::KivpFileSyncRequestMessage);                     \
    KIVDT_ENTRY_(Side, notifyFileSyncResponse, ::_kiv::proto::msg::KivpFileSyncResponseMessage);                   \
    KIVDT_ENTRY_(Side, notifySignal, ::_kiv::proto::msg::KivpSignalMessage);                                       \
    KIVDT_ENTRY_(Side, notifyEvent, ::_kiv::proto::evt::KivpEvent)

extern "C" {

// The sending side has no text-block entries.
KIVDT_SIDE_ENTRIES_(SI);
// C linkage leaves the parameter types out of the symbol, so a definition whose parameters differ
// from these can still link. Definitions should therefore include this header, and a changed
// signature has to be changed in the definitions and in the table's header too.
KIVDT_SIDE_ENTRIES_(SR);
// Written out singly because only this side has them, which brings it to 43 entries. They must
// stand before the #undef lines, as KIVDT_ENTRY_ is still needed here.
KIVDT_ENTRY_(SR, completeTextBlock, ::_kiv::proto::msg::KivpTextBlockMessage);
// Has the same shape as the other fail entries, so it fits a table slot of that form although text
// blocks are not processed on this side.
KIVDT_ENTRY_(SR, failTextBlock, ::_kiv::proto::msg::KivpTextBlockMessage);
// Takes a text block arriving from the peer; the status constant above is the answer to it, which
// lets the caller tell an unhandled kind from the statuses 128 and 129.
KIVDT_ENTRY_(SR, notifyTextBlock, ::_kiv::proto::msg::KivpTextBlockMessage);

}  // extern "C"

#undef KIVDT_SIDE_ENTRIES_
#undef KIVDT_ENTRY_
