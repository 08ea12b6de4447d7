#pragma once

// The transfer's two driver tables: the sending side's entries (KIV_SI_) and the receiving
// side's (KIV_SR_), plain functions with unmangled names through which the session's threads
// reach the transfer adapter of slot 0. Each takes the adapter first and, last, the place where
// a clone of a LuzoException raised below it is handed back with status 128; a null adapter or
// exception place gives 129 and does nothing. The statuses are those of the table's header.

#include "protocol/session/kfmp_sess_driver.h"

namespace _kiv::driver::transfer::session {

class KivpSessionInitiator_;
class KivpSessionResponder_;

class KivpSessionDriverTransferInitiator {
public:
    static constexpr const char* CLAZZ = "_kiv::driver::transfer::session::KivpSessionDriverTransferInitiator";

    // A new table (released with free) carrying the adapter, which stays the caller's; raises
    // LuzoStdException when memory runs out.
    static _KFMP_SESS_DRIVER* createDriverHandle(KivpSessionInitiator_* adapter);
};

class KivpSessionDriverTransferResponder {
public:
    static constexpr const char* CLAZZ = "_kiv::driver::transfer::session::KivpSessionDriverTransferResponder";

    static _KFMP_SESS_DRIVER* createDriverHandle(KivpSessionResponder_* adapter);
};

// Text blocks are not the transfer's: the receiving side answers them with this status.
constexpr int KIVDT_TEXT_BLOCK_NOT_HANDLED_ = 225;

}  // namespace _kiv::driver::transfer::session

extern "C" {

// The sending side; it has no text-block entries.
int KIV_SI_isNotAnyMoreRequestesPerformed(void* adapter, bool* answer, ::luzo::_rt::LuzoException** exception);
int KIV_SI_isNotAnyMoreRequestesArizes(void* adapter, bool* answer, ::luzo::_rt::LuzoException** exception);
int KIV_SI_noTransportWorkAnyMore(void* adapter, ::luzo::_rt::LuzoException** exception);
int KIV_SI_noFurtherNotification(void* adapter, ::luzo::_rt::LuzoException** exception);
int KIV_SI_nextMessage(void* adapter, ::_kiv::proto::msg::KivpRequestMessage** request,
                       ::_kiv::proto::msg::KivpResponseMessage** response,
                       ::_kiv::proto::msg::KivpFileRequestMessage** fileRequest,
                       ::_kiv::proto::msg::KivpFileResponseMessage** fileResponse,
                       ::_kiv::proto::msg::KivpFileSyncRequestMessage** fileSyncRequest,
                       ::_kiv::proto::msg::KivpFileSyncResponseMessage** fileSyncResponse,
                       ::_kiv::proto::msg::KivpDataChunkMessage** dataChunk,
                       ::_kiv::proto::msg::KivpTextBlockMessage** textBlock,
                       ::_kiv::proto::msg::KivpSignalMessage** signal, ::luzo::_rt::LuzoException** exception);
int KIV_SI_waitForNextMessage(void* adapter, int microseconds, ::luzo::_rt::LuzoException** exception);
int KIV_SI_nextEvent(void* adapter, ::_kiv::proto::evt::KivpEvent** event, ::luzo::_rt::LuzoException** exception);
int KIV_SI_completeWelcome(void* adapter, ::_kiv::proto::msg::KivpWelcomeMessage* item,
                           ::luzo::_rt::LuzoException** exception);
int KIV_SI_completeHello(void* adapter, ::_kiv::proto::msg::KivpHelloMessage* item,
                         ::luzo::_rt::LuzoException** exception);
int KIV_SI_completeRequest(void* adapter, ::_kiv::proto::msg::KivpRequestMessage* item,
                           ::luzo::_rt::LuzoException** exception);
int KIV_SI_completeResponse(void* adapter, ::_kiv::proto::msg::KivpResponseMessage* item,
                            ::luzo::_rt::LuzoException** exception);
int KIV_SI_completeFileRequest(void* adapter, ::_kiv::proto::msg::KivpFileRequestMessage* item,
                               ::luzo::_rt::LuzoException** exception);
int KIV_SI_completeDataChunk(void* adapter, ::_kiv::proto::msg::KivpDataChunkMessage* item,
                             ::luzo::_rt::LuzoException** exception);
int KIV_SI_completeFileResponse(void* adapter, ::_kiv::proto::msg::KivpFileResponseMessage* item,
                                ::luzo::_rt::LuzoException** exception);
int KIV_SI_completeFileSyncRequest(void* adapter, ::_kiv::proto::msg::KivpFileSyncRequestMessage* item,
                                   ::luzo::_rt::LuzoException** exception);
int KIV_SI_completeFileSyncResponse(void* adapter, ::_kiv::proto::msg::KivpFileSyncResponseMessage* item,
                                    ::luzo::_rt::LuzoException** exception);
int KIV_SI_completeSignal(void* adapter, ::_kiv::proto::msg::KivpSignalMessage* item,
                          ::luzo::_rt::LuzoException** exception);
int KIV_SI_completeEvent(void* adapter, ::_kiv::proto::evt::KivpEvent* item, ::luzo::_rt::LuzoException** exception);
int KIV_SI_failWelcome(void* adapter, ::_kiv::proto::msg::KivpWelcomeMessage* item,
                       ::luzo::_rt::LuzoException** exception);
int KIV_SI_failHello(void* adapter, ::_kiv::proto::msg::KivpHelloMessage* item, ::luzo::_rt::LuzoException** exception);
int KIV_SI_failRequest(void* adapter, ::_kiv::proto::msg::KivpRequestMessage* item,
                       ::luzo::_rt::LuzoException** exception);
int KIV_SI_failResponse(void* adapter, ::_kiv::proto::msg::KivpResponseMessage* item,
                        ::luzo::_rt::LuzoException** exception);
int KIV_SI_failFileRequest(void* adapter, ::_kiv::proto::msg::KivpFileRequestMessage* item,
                           ::luzo::_rt::LuzoException** exception);
int KIV_SI_failDataChunk(void* adapter, ::_kiv::proto::msg::KivpDataChunkMessage* item,
                         ::luzo::_rt::LuzoException** exception);
int KIV_SI_failFileResponse(void* adapter, ::_kiv::proto::msg::KivpFileResponseMessage* item,
                            ::luzo::_rt::LuzoException** exception);
int KIV_SI_failFileSyncRequest(void* adapter, ::_kiv::proto::msg::KivpFileSyncRequestMessage* item,
                               ::luzo::_rt::LuzoException** exception);
int KIV_SI_failFileSyncResponse(void* adapter, ::_kiv::proto::msg::KivpFileSyncResponseMessage* item,
                                ::luzo::_rt::LuzoException** exception);
int KIV_SI_failSignal(void* adapter, ::_kiv::proto::msg::KivpSignalMessage* item,
                      ::luzo::_rt::LuzoException** exception);
int KIV_SI_failEvent(void* adapter, ::_kiv::proto::evt::KivpEvent* item, ::luzo::_rt::LuzoException** exception);
int KIV_SI_notifyWelcome(void* adapter, ::_kiv::proto::msg::KivpWelcomeMessage* item,
                         ::luzo::_rt::LuzoException** exception);
int KIV_SI_notifyHello(void* adapter, ::_kiv::proto::msg::KivpHelloMessage* item,
                       ::luzo::_rt::LuzoException** exception);
int KIV_SI_notifyRequest(void* adapter, ::_kiv::proto::msg::KivpRequestMessage* item,
                         ::luzo::_rt::LuzoException** exception);
int KIV_SI_notifyResponse(void* adapter, ::_kiv::proto::msg::KivpResponseMessage* item,
                          ::luzo::_rt::LuzoException** exception);
int KIV_SI_notifyFileRequest(void* adapter, ::_kiv::proto::msg::KivpFileRequestMessage* item,
                             ::luzo::_rt::LuzoException** exception);
int KIV_SI_notifyDataChunk(void* adapter, ::_kiv::proto::msg::KivpDataChunkMessage* item,
                           ::luzo::_rt::LuzoException** exception);
int KIV_SI_notifyFileResponse(void* adapter, ::_kiv::proto::msg::KivpFileResponseMessage* item,
                              ::luzo::_rt::LuzoException** exception);
int KIV_SI_notifyFileSyncRequest(void* adapter, ::_kiv::proto::msg::KivpFileSyncRequestMessage* item,
                                 ::luzo::_rt::LuzoException** exception);
int KIV_SI_notifyFileSyncResponse(void* adapter, ::_kiv::proto::msg::KivpFileSyncResponseMessage* item,
                                  ::luzo::_rt::LuzoException** exception);
int KIV_SI_notifySignal(void* adapter, ::_kiv::proto::msg::KivpSignalMessage* item,
                        ::luzo::_rt::LuzoException** exception);
int KIV_SI_notifyEvent(void* adapter, ::_kiv::proto::evt::KivpEvent* item, ::luzo::_rt::LuzoException** exception);

// The receiving side.
int KIV_SR_isNotAnyMoreRequestesPerformed(void* adapter, bool* answer, ::luzo::_rt::LuzoException** exception);
int KIV_SR_isNotAnyMoreRequestesArizes(void* adapter, bool* answer, ::luzo::_rt::LuzoException** exception);
int KIV_SR_noTransportWorkAnyMore(void* adapter, ::luzo::_rt::LuzoException** exception);
int KIV_SR_noFurtherNotification(void* adapter, ::luzo::_rt::LuzoException** exception);
int KIV_SR_nextMessage(void* adapter, ::_kiv::proto::msg::KivpRequestMessage** request,
                       ::_kiv::proto::msg::KivpResponseMessage** response,
                       ::_kiv::proto::msg::KivpFileRequestMessage** fileRequest,
                       ::_kiv::proto::msg::KivpFileResponseMessage** fileResponse,
                       ::_kiv::proto::msg::KivpFileSyncRequestMessage** fileSyncRequest,
                       ::_kiv::proto::msg::KivpFileSyncResponseMessage** fileSyncResponse,
                       ::_kiv::proto::msg::KivpDataChunkMessage** dataChunk,
                       ::_kiv::proto::msg::KivpTextBlockMessage** textBlock,
                       ::_kiv::proto::msg::KivpSignalMessage** signal, ::luzo::_rt::LuzoException** exception);
int KIV_SR_waitForNextMessage(void* adapter, int microseconds, ::luzo::_rt::LuzoException** exception);
int KIV_SR_nextEvent(void* adapter, ::_kiv::proto::evt::KivpEvent** event, ::luzo::_rt::LuzoException** exception);
int KIV_SR_completeWelcome(void* adapter, ::_kiv::proto::msg::KivpWelcomeMessage* item,
                           ::luzo::_rt::LuzoException** exception);
int KIV_SR_completeHello(void* adapter, ::_kiv::proto::msg::KivpHelloMessage* item,
                         ::luzo::_rt::LuzoException** exception);
int KIV_SR_completeRequest(void* adapter, ::_kiv::proto::msg::KivpRequestMessage* item,
                           ::luzo::_rt::LuzoException** exception);
int KIV_SR_completeResponse(void* adapter, ::_kiv::proto::msg::KivpResponseMessage* item,
                            ::luzo::_rt::LuzoException** exception);
int KIV_SR_completeFileRequest(void* adapter, ::_kiv::proto::msg::KivpFileRequestMessage* item,
                               ::luzo::_rt::LuzoException** exception);
int KIV_SR_completeDataChunk(void* adapter, ::_kiv::proto::msg::KivpDataChunkMessage* item,
                             ::luzo::_rt::LuzoException** exception);
int KIV_SR_completeFileResponse(void* adapter, ::_kiv::proto::msg::KivpFileResponseMessage* item,
                                ::luzo::_rt::LuzoException** exception);
int KIV_SR_completeFileSyncRequest(void* adapter, ::_kiv::proto::msg::KivpFileSyncRequestMessage* item,
                                   ::luzo::_rt::LuzoException** exception);
int KIV_SR_completeFileSyncResponse(void* adapter, ::_kiv::proto::msg::KivpFileSyncResponseMessage* item,
                                    ::luzo::_rt::LuzoException** exception);
int KIV_SR_completeSignal(void* adapter, ::_kiv::proto::msg::KivpSignalMessage* item,
                          ::luzo::_rt::LuzoException** exception);
int KIV_SR_completeEvent(void* adapter, ::_kiv::proto::evt::KivpEvent* item, ::luzo::_rt::LuzoException** exception);
int KIV_SR_failWelcome(void* adapter, ::_kiv::proto::msg::KivpWelcomeMessage* item,
                       ::luzo::_rt::LuzoException** exception);
int KIV_SR_failHello(void* adapter, ::_kiv::proto::msg::KivpHelloMessage* item, ::luzo::_rt::LuzoException** exception);
int KIV_SR_failRequest(void* adapter, ::_kiv::proto::msg::KivpRequestMessage* item,
                       ::luzo::_rt::LuzoException** exception);
int KIV_SR_failResponse(void* adapter, ::_kiv::proto::msg::KivpResponseMessage* item,
                        ::luzo::_rt::LuzoException** exception);
int KIV_SR_failFileRequest(void* adapter, ::_kiv::proto::msg::KivpFileRequestMessage* item,
                           ::luzo::_rt::LuzoException** exception);
int KIV_SR_failDataChunk(void* adapter, ::_kiv::proto::msg::KivpDataChunkMessage* item,
                         ::luzo::_rt::LuzoException** exception);
int KIV_SR_failFileResponse(void* adapter, ::_kiv::proto::msg::KivpFileResponseMessage* item,
                            ::luzo::_rt::LuzoException** exception);
int KIV_SR_failFileSyncRequest(void* adapter, ::_kiv::proto::msg::KivpFileSyncRequestMessage* item,
                               ::luzo::_rt::LuzoException** exception);
int KIV_SR_failFileSyncResponse(void* adapter, ::_kiv::proto::msg::KivpFileSyncResponseMessage* item,
                                ::luzo::_rt::LuzoException** exception);
int KIV_SR_failSignal(void* adapter, ::_kiv::proto::msg::KivpSignalMessage* item,
                      ::luzo::_rt::LuzoException** exception);
int KIV_SR_failEvent(void* adapter, ::_kiv::proto::evt::KivpEvent* item, ::luzo::_rt::LuzoException** exception);
int KIV_SR_notifyWelcome(void* adapter, ::_kiv::proto::msg::KivpWelcomeMessage* item,
                         ::luzo::_rt::LuzoException** exception);
int KIV_SR_notifyHello(void* adapter, ::_kiv::proto::msg::KivpHelloMessage* item,
                       ::luzo::_rt::LuzoException** exception);
int KIV_SR_notifyRequest(void* adapter, ::_kiv::proto::msg::KivpRequestMessage* item,
                         ::luzo::_rt::LuzoException** exception);
int KIV_SR_notifyResponse(void* adapter, ::_kiv::proto::msg::KivpResponseMessage* item,
                          ::luzo::_rt::LuzoException** exception);
int KIV_SR_notifyFileRequest(void* adapter, ::_kiv::proto::msg::KivpFileRequestMessage* item,
                             ::luzo::_rt::LuzoException** exception);
int KIV_SR_notifyDataChunk(void* adapter, ::_kiv::proto::msg::KivpDataChunkMessage* item,
                           ::luzo::_rt::LuzoException** exception);
int KIV_SR_notifyFileResponse(void* adapter, ::_kiv::proto::msg::KivpFileResponseMessage* item,
                              ::luzo::_rt::LuzoException** exception);
int KIV_SR_notifyFileSyncRequest(void* adapter, ::_kiv::proto::msg::KivpFileSyncRequestMessage* item,
                                 ::luzo::_rt::LuzoException** exception);
int KIV_SR_notifyFileSyncResponse(void* adapter, ::_kiv::proto::msg::KivpFileSyncResponseMessage* item,
                                  ::luzo::_rt::LuzoException** exception);
int KIV_SR_notifySignal(void* adapter, ::_kiv::proto::msg::KivpSignalMessage* item,
                        ::luzo::_rt::LuzoException** exception);
int KIV_SR_notifyEvent(void* adapter, ::_kiv::proto::evt::KivpEvent* item, ::luzo::_rt::LuzoException** exception);
int KIV_SR_completeTextBlock(void* adapter, ::_kiv::proto::msg::KivpTextBlockMessage* item,
                             ::luzo::_rt::LuzoException** exception);
int KIV_SR_failTextBlock(void* adapter, ::_kiv::proto::msg::KivpTextBlockMessage* item,
                         ::luzo::_rt::LuzoException** exception);
int KIV_SR_notifyTextBlock(void* adapter, ::_kiv::proto::msg::KivpTextBlockMessage* item,
                           ::luzo::_rt::LuzoException** exception);

}  // extern "C"
