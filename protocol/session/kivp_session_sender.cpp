#include "protocol/session/kivp_session_sender.h"

#include <new>
#include <optional>

#include "foundation/log/luzo_log.h"
#include "foundation/rt/exceptions.h"
#include "foundation/rt/luzo_wake_batch.h"
#include "protocol/messages/kivp_compressed_message.h"
#include "protocol/messages/kivp_data_chunk_messages.h"
#include "protocol/messages/kivp_exception.h"
#include "protocol/messages/kivp_file_request_message.h"
#include "protocol/messages/kivp_file_response_messages.h"
#include "protocol/messages/kivp_file_sync_messages.h"
#include "protocol/messages/kivp_nop_message.h"
#include "protocol/messages/kivp_request_message.h"
#include "protocol/messages/kivp_response_message.h"
#include "protocol/messages/kivp_secure_message.h"
#include "protocol/messages/kivp_signal_message.h"
#include "protocol/messages/kivp_text_block_messages.h"
#include "protocol/session/filter/kivp_session_channel_bonding_filter.h"
#include "protocol/session/filter/kivp_session_compressor.h"
#include "protocol/session/filter/kivp_session_encrypter.h"
#include "protocol/session/filter/kivp_session_filter_util.h"
#include "protocol/session/kivp_session_channel.h"
#include "protocol/session/kivp_session_clock.h"
#include "protocol/session/kivp_session_handler.h"
#include "protocol/session/kivp_session_held_message.h"
#include "protocol/session/kivp_session_pause_handler.h"
#include "protocol/session/kivp_session_thread_util.h"
#include "security/interaction/kivp_notification_events.h"
#include "security/interaction/listener/kivp_event_listeners.h"
#include "transport/kivt_clock.h"
#include "transport/kivt_local_loopback.h"
#include "transport/kivt_tx_ctrl_end_point.h"

namespace _kiv::proto {

namespace lr = ::luzo::_rt;
using namespace ::_kiv::proto::msg;
using ::_kiv::transport::_kivtMicrosecondsBetween;
using ::_kiv::transport::KivtEndPoint;

namespace {

void _releaseMessage(KivpMessage* message) {
    if (message != nullptr && message->release()) {
        delete message;
    }
}

// The loop-back's wake-ups held for the sending thread while it runs, and rung when it stops; so
// are those of the other half's modules, which the messages this thread hands over fill.
class HeldWakeUps {
public:
    explicit HeldWakeUps(::_kiv::transport::KivtLocalLoopback* loopback) : loopback_(loopback) {
        if (loopback_ != nullptr) {
            loopback_->holdWakeUpsOfThisThread();
            batch_.emplace();
        }
    }
    ~HeldWakeUps() {
        if (loopback_ != nullptr) {
            loopback_->ringHeld();
        }
    }
    HeldWakeUps(const HeldWakeUps&) = delete;
    HeldWakeUps& operator=(const HeldWakeUps&) = delete;

private:
    ::_kiv::transport::KivtLocalLoopback* loopback_;
    std::optional<lr::LuzoWakeBatch::Scope> batch_;
};

// A message of a pass that ends before it was sent: reported failed when there is a handler to
// tell, then given up either way.
template <class Message>
void failUnsent(KivpSessionHandler* handler, Message*& slot, void (KivpSessionHandler::*fail)(Message*)) {
    if (slot == nullptr) {
        return;
    }
    Message* unsent = slot;
    slot = nullptr;
    if (handler != nullptr) {
        try {
            (handler->*fail)(unsent);
        } catch (const lr::LuzoException& e) {
            // The pass already fails for the message before it; this report changes nothing of that.
            KivpSessionThreadUtil::logCaught(KivpSessionSender::CLAZZ, __LINE__, e, nullptr);
        }
    }
    _releaseMessage(unsent);
}

}  // namespace

KivpSessionSender::KivpSessionSender(::_kiv::transport::KivtTxCtrlEndPoint* endPoint,
                                     ::_kiv::transport::KivtLocalLoopback* loopback, KivpSessionHandler* handler,
                                     KivpSessionChannel* channel, ::_kiv::proto::filter::KivpSessionChannelBondingFilter* bonding)
    : txcTep_(endPoint), loopback_(loopback), directHandler_(handler), handler_(handler), channel_(channel),
      sessionFilter_(bonding), listener_(handler != nullptr ? handler->getMessageEventListener() : nullptr) {}

KivpSessionSender* KivpSessionSender::createInstance(::_kiv::transport::KivtTxCtrlEndPoint* endPoint,
                                                     KivpSessionHandler* handler, KivpSessionChannel* channel,
                                                     ::_kiv::proto::filter::KivpSessionChannelBondingFilter* bonding) {
    try {
        return new KivpSessionSender(endPoint, nullptr, handler, channel, bonding);
    } catch (const std::bad_alloc& e) {
        throw lr::LuzoStdException(CLAZZ, __LINE__, e);
    }
}

KivpSessionSender* KivpSessionSender::createInstance(::_kiv::transport::KivtLocalLoopback* loopback,
                                                     KivpSessionHandler* handler, KivpSessionChannel* channel) {
    try {
        return new KivpSessionSender(nullptr, loopback, handler, channel, nullptr);
    } catch (const std::bad_alloc& e) {
        throw lr::LuzoStdException(CLAZZ, __LINE__, e);
    }
}

KivpSessionSender::~KivpSessionSender() {
    thread_.teardown();
    txcTep_ = nullptr;
    loopback_ = nullptr;
    directHandler_ = nullptr;
    compressor_ = nullptr;
    encrypter_ = nullptr;
    boundFilter_ = nullptr;
    handler_ = nullptr;
    channel_ = nullptr;
    sessionFilter_ = nullptr;
    listener_ = nullptr;
    keepAliveWaiting_ = false;
    keepAliveWaitStart_ = {};
    lastIdleCall_ = {};
    contentBytes_ = 0;
    contentTime_ = 0;
}

void KivpSessionSender::_checkAttachable(int line) const {
    if (encrypter_ != nullptr || compressor_ != nullptr || loopback_ != nullptr) {
        throw lr::LuzoIllegalStateException(CLAZZ, line);
    }
}

::_kiv::proto::filter::KivpSessionCompressor* KivpSessionSender::createCompressionFilter(bool header, bool content, uint16_t level) {
    _checkAttachable(__LINE__);
    compressor_ = ::_kiv::proto::filter::KivpSessionCompressor::createInstance(handler_, channel_, this, header, content, level);
    directHandler_ = nullptr;
    return compressor_;
}

::_kiv::proto::filter::KivpSessionEncrypter* KivpSessionSender::createEncryptionFilter(bool header, bool content, uint8_t cipher,
                                                                       const void* key, size_t keyLength,
                                                                       uint8_t digest, bool noDataIntegrityChecking) {
    _checkAttachable(__LINE__);
    if (handler_ == nullptr) {
        throw lr::LuzoIllegalStateException(CLAZZ, __LINE__);
    }
    unsigned char aad[8] = {};
    const size_t aadLength = handler_->queryAaData(aad, sizeof(aad));
    encrypter_ = ::_kiv::proto::filter::KivpSessionEncrypter::createInstance(handler_, channel_, this, header, content, cipher, key,
                                                             keyLength, digest, noDataIntegrityChecking, aad,
                                                             aadLength);
    directHandler_ = nullptr;
    return encrypter_;
}

::_kiv::proto::filter::KivpSessionEncrypter* KivpSessionSender::createEncryptionFilter(bool header, bool content,
                                                                       msg::filter::KivpMessageIOFilter* filter) {
    _checkAttachable(__LINE__);
    encrypter_ = ::_kiv::proto::filter::KivpSessionEncrypter::createInstance(handler_, channel_, this, header, content, filter);
    directHandler_ = nullptr;
    return encrypter_;
}

void KivpSessionSender::setChannelBondingFilter(::_kiv::proto::filter::KivpSessionChannelBondingFilter* filter) {
    if (filter == nullptr) {
        throw lr::LuzoNullPointerException(CLAZZ, __LINE__);
    }
    _checkAttachable(__LINE__);
    if (boundFilter_ != nullptr) {
        throw lr::LuzoIllegalStateException(CLAZZ, __LINE__);
    }
    boundFilter_ = filter;
    directHandler_ = nullptr;
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "set_chbond_filter done (%p, sender=%p).", static_cast<void*>(filter),
                  static_cast<void*>(this));
}

void KivpSessionSender::start() {
    KivpSessionThreadUtil::startThread(thread_, this, THREAD_NAME_, CLAZZ, __LINE__, "Starting a sender thread was failed. ");
}

void KivpSessionSender::stop() { thread_.stop(); }

void KivpSessionSender::halt() {
    halted_ = true;
    thread_.stop();
}

void KivpSessionSender::join() { thread_.join(); }

void KivpSessionSender::abort(lr::LuzoException& e) {
    const KivpSessionThreadFailure failure = KivpSessionThreadUtil::classifyReported(e);
    _noTransportWorkAnyMore(failure.reason);
    if (failure.transport) {
        _onTransportUnavailable();
    } else {
        _abort(failure.reason);
    }
    aborted_ = true;
}

void KivpSessionSender::setNoBlockRecvMessageBoundary() {
    if (txcTep_ != nullptr) {
        txcTep_->setNoBlockRecvMessageBoundary();
        return;
    }
    if (loopback_ != nullptr) {
        return;
    }
    _LUZOLogUnexpected(CLAZZ, 0, __LINE__, "Internal error.");
    throw lr::LuzoStdException(CLAZZ, __LINE__);
}

float KivpSessionSender::getThroughputOfContent() const {
    const unsigned long long time = contentTime_.load();
    if (time == 0) {
        return 0.0F;
    }
    const double bits = static_cast<double>(contentBytes_.load()) * 8.0 * 1000.0;
    return static_cast<float>(bits / (static_cast<double>(time) / 1000.0));
}

KivpNopMessage* KivpSessionSender::transportIdling(uint32_t timeout) {
    const uint32_t seconds = KivpSessionPauseHandler::keepAliveIntervalSeconds(timeout);
    const long long interval = static_cast<long long>(seconds) * 1000000LL;
    const timeval now = KivpSessionClock::nowOrThrow(CLAZZ, __LINE__);
    KivpNopMessage* result = nullptr;
    if (!keepAliveWaiting_) {
        keepAliveWaitStart_ = now;
        keepAliveWaiting_ = true;
    } else if (_kivtMicrosecondsBetween(lastIdleCall_, now) > interval) {
        keepAliveWaiting_ = false;
        keepAliveWaitStart_ = {};
        _LUZOLogDebug(CLAZZ, 0, __LINE__, "transport_idling keep_alive_waiting reset.");
    } else if (_kivtMicrosecondsBetween(keepAliveWaitStart_, now) >= interval) {
        result = KivpNopMessage::createInstance(true);
        keepAliveWaiting_ = false;
        keepAliveWaitStart_ = {};
        _LUZOLogDebug(CLAZZ, 0, __LINE__, "transport_idling keep_alive_waiting set.");
    }
    lastIdleCall_ = now;
    return result;
}

void KivpSessionSender::run() {
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "run ...");
    try {
        _run();
    } catch (...) {
        const KivpSessionThreadFailure failure = KivpSessionThreadUtil::classifyCurrent(CLAZZ, __LINE__);
        _noTransportWorkAnyMore(failure.reason);
        if (failure.transport) {
            _onTransportUnavailable();
        } else {
            _abort(failure.reason);
        }
    }
    _runFinished();
}

void KivpSessionSender::_addContent(const timeval& start, uint32_t length) {
    const timeval end = KivpSessionClock::nowOrThrow(CLAZZ, __LINE__);
    const long long spent = _kivtMicrosecondsBetween(start, end);
    contentBytes_ += length;
    contentTime_ += static_cast<unsigned long long>(spent > 0 ? spent : 0);
}

// One plain message: prepare, send over the network or the loop-back, report, release. A failure
// is reported as the message's failure before it ends the loop. Over the loop-back the report
// comes before the hand-over: the other half then reads the object while this side no longer
// walks its entries (a bundle's entry cursor is shared).
template <class Message>
bool KivpSessionSender::_sendSlot(Message*& slot, void (::_kiv::transport::KivtEndPoint::*send)(Message*),
                                  void (KivpSessionHandler::*complete)(Message*),
                                  void (KivpSessionHandler::*fail)(Message*), Timed timed) {
    if (slot == nullptr) {
        return false;
    }
    Message* message = slot;
    slot = nullptr;
    bool completed = false;
    try {
        message->_fix2send();
        if (txcTep_ != nullptr) {
            timeval start {};
            if (timed == Timed::yes) {
                start = KivpSessionClock::nowOrThrow(CLAZZ, __LINE__);
            }
            (txcTep_->*send)(message);
            if (timed == Timed::yes) {
                _addContent(start, message->_length());
            }
            if (listener_ != nullptr) {
                ::_kiv::proto::interaction::KivpMessageEvent event;
                event.setMessage(message);
                listener_->onSent(event);
            }
        } else {
            // The object itself crosses to the other half, whose receiver reads it at once: it is
            // reported while still this side's alone.
            (handler_->*complete)(message);
            completed = true;
            (loopback_->*send)(message);
        }
        if (!completed) {
            (handler_->*complete)(message);
        }
    } catch (...) {
        if (txcTep_ != nullptr && listener_ != nullptr) {
            ::_kiv::proto::interaction::KivpMessageEvent event;
            event.setMessage(message);
            listener_->onSendingFailed(event);
        }
        if (!completed) {
            (handler_->*fail)(message);
        }
        _releaseMessage(message);
        throw;
    }
    _releaseMessage(message);
    return true;
}

void KivpSessionSender::_run() {
    unsigned int wait = 0;
    KivpNopMessage* keepAlive = nullptr;
    // A pass's messages wake the other half's receiver once, when this thread runs out of work.
    const HeldWakeUps held(loopback_);
    try {
        if (_isFinished()) {
            return;
        }
        // A bonded connection is heard as soon as its sender runs: the peer's receiver may have
        // been counting its time-out since the connection's handshake, and the first idle
        // keep-alive would come an interval later still.
        if (sessionFilter_ != nullptr && txcTep_ != nullptr) {
            keepAlive = KivpNopMessage::createInstance(true);
        }
        for (;;) {
            const unsigned int passWait = wait;
            // The holders the stages fill, one per kind of message.
            ::_kiv::proto::filter::KivpSessionFilterSlots messages;
            const KivpMessageSlots plain = messages.plain();
            // The messages of this pass that are never sent: each is reported failed and given
            // up, not left to nobody.
            const auto giveUpUnsent = [this, &messages]() {
                failUnsent(handler_, messages.fileRequest, &KivpSessionHandler::failFileRequest);
                failUnsent(handler_, messages.fileResponse, &KivpSessionHandler::failFileResponse);
                failUnsent(handler_, messages.dataChunk, &KivpSessionHandler::failDataChunk);
                failUnsent(handler_, messages.textBlock, &KivpSessionHandler::failTextBlock);
                failUnsent(handler_, messages.fileSyncRequest, &KivpSessionHandler::failFileSyncRequest);
                failUnsent(handler_, messages.fileSyncResponse, &KivpSessionHandler::failFileSyncResponse);
                failUnsent(handler_, messages.request, &KivpSessionHandler::failRequest);
                failUnsent(handler_, messages.response, &KivpSessionHandler::failResponse);
                failUnsent(handler_, messages.signal, &KivpSessionHandler::failSignal);
                failUnsent(handler_, messages.nop, &KivpSessionHandler::failNop);
            };
            try {
                if (boundFilter_ != nullptr) {
                    const bool content = channel_ != nullptr && channel_->canSendContent();
                    const bool header = channel_ != nullptr && channel_->canSendHeader();
                    KivpMessageSlots bonded = header ? plain : KivpMessageSlots {};
                    bonded.dataChunk = content ? &messages.dataChunk : nullptr;
                    sessionFilter_->nextMessage(bonded);
                } else if (directHandler_ != nullptr) {
                    bool noBlock = false;
                    directHandler_->nextMessage(plain, &noBlock);
                    if (noBlock && txcTep_ != nullptr) {
                        txcTep_->setNoBlockRecvMessageBoundary();
                    }
                } else if (encrypter_ != nullptr || compressor_ != nullptr) {
                    const KivpMessageSlots all = messages.all();
                    if (encrypter_ != nullptr) {
                        encrypter_->nextMessage(all);
                    } else {
                        compressor_->nextMessage(all);
                    }
                } else {
                    _LUZOLogUnexpected(CLAZZ, 0, __LINE__, "Internal error.");
                    throw lr::LuzoStdException(CLAZZ, __LINE__);
                }
            } catch (...) {
                // A stage that failed after it had filled some slots (a finishing operation's FIN
                // when the peer is gone) must not leave those messages behind.
                giveUpUnsent();
                throw;
            }

            if (keepAlive != nullptr) {
                if (messages.nop != nullptr) {
                    _LUZOLogDebug(CLAZZ, 0, __LINE__, "run keep_alive_multi_cvonn discarded (%p).",
                                  static_cast<void*>(messages.nop));
                    if (keepAlive->release()) {
                        delete keepAlive;
                        keepAlive = nullptr;
                    }
                } else {
                    messages.nop = keepAlive;
                    keepAlive = nullptr;
                    _LUZOLogDebug(CLAZZ, 0, __LINE__, "run keep_alive_multi_cvonn set (%p).", static_cast<void*>(messages.nop));
                }
            }
            if (handler_ == nullptr) {
                throw lr::LuzoIllegalStateException(CLAZZ, __LINE__);
            }

            bool sent = false;
            try {
                sent |= _sendSlot(messages.fileRequest, &KivtEndPoint::sendFReq, &KivpSessionHandler::completeFileRequest,
                                  &KivpSessionHandler::failFileRequest, Timed::no);
                sent |= _sendSlot(messages.fileResponse, &KivtEndPoint::sendFResp,
                                  &KivpSessionHandler::completeFileResponse, &KivpSessionHandler::failFileResponse,
                                  Timed::no);
                sent |= _sendSlot(messages.dataChunk, &KivtEndPoint::sendFDChunk, &KivpSessionHandler::completeDataChunk,
                                  &KivpSessionHandler::failDataChunk, Timed::yes);
                sent |= _sendSlot(messages.textBlock, &KivtEndPoint::sendTBlock, &KivpSessionHandler::completeTextBlock,
                                  &KivpSessionHandler::failTextBlock, Timed::no);
                sent |= _sendSlot(messages.fileSyncRequest, &KivtEndPoint::sendFSReq,
                                  &KivpSessionHandler::completeFileSyncRequest,
                                  &KivpSessionHandler::failFileSyncRequest, Timed::no);
                sent |= _sendSlot(messages.fileSyncResponse, &KivtEndPoint::sendFSResp,
                                  &KivpSessionHandler::completeFileSyncResponse,
                                  &KivpSessionHandler::failFileSyncResponse, Timed::no);
                sent |= _sendSlot(messages.request, &KivtEndPoint::sendReq, &KivpSessionHandler::completeRequest,
                                  &KivpSessionHandler::failRequest, Timed::no);
                sent |= _sendSlot(messages.response, &KivtEndPoint::sendResp, &KivpSessionHandler::completeResponse,
                                  &KivpSessionHandler::failResponse, Timed::no);
                sent |= _sendSlot(messages.signal, &KivtEndPoint::sendSignal, &KivpSessionHandler::completeSignal,
                                  &KivpSessionHandler::failSignal, Timed::no);
                if (messages.nop != nullptr && sessionFilter_ != nullptr && txcTep_ != nullptr && !messages.nop->hasMessageSequence()) {
                    _LUZOLogDebug(CLAZZ, 0, __LINE__, "run keep_alive_multi_conn sent (%p).", static_cast<void*>(messages.nop));
                }
                sent |= _sendSlot(messages.nop, &KivtEndPoint::sendNop, &KivpSessionHandler::completeNop,
                                  &KivpSessionHandler::failNop, Timed::no);
            } catch (...) {
                // The messages of this pass behind the one that failed.
                giveUpUnsent();
                throw;
            }

            if (messages.compressed != nullptr) {
                messages.compressed->_fix2send();
                if (txcTep_ == nullptr) {
                    _LUZOLogUnexpected(CLAZZ, 0, __LINE__, "Internal error.");
                    throw lr::LuzoStdException(CLAZZ, __LINE__);
                }
                KivpMessage* inner = nullptr;
                try {
                    const timeval start = KivpSessionClock::nowOrThrow(CLAZZ, __LINE__);
                    txcTep_->sendCompressed(messages.compressed);
                    if (messages.compressed->isDataChunkAsNonEncoded()) {
                        _addContent(start, messages.compressed->_length());
                    }
                    inner = messages.compressed->takeSource();
                    _complete(inner);
                    compressor_->completeCompressed(messages.compressed);
                } catch (const lr::LuzoException& e) {
                    KivpSessionThreadUtil::logCaught(CLAZZ, __LINE__, e, nullptr);
                    // The encoded message goes back to its stage even when the report raises.
                    try {
                        _fail(inner != nullptr ? nullptr : messages.compressed->takeSource());
                    } catch (const lr::LuzoException& failure) {
                        KivpSessionThreadUtil::logCaught(CLAZZ, __LINE__, failure, nullptr);
                    }
                    compressor_->failCompressed(messages.compressed);
                    throw;
                }
                sent = true;
            }
            if (messages.secure != nullptr) {
                messages.secure->_fix2send();
                if (txcTep_ == nullptr) {
                    _LUZOLogUnexpected(CLAZZ, 0, __LINE__, "Internal error.");
                    throw lr::LuzoStdException(CLAZZ, __LINE__);
                }
                KivpMessage* inner = nullptr;
                try {
                    const timeval start = KivpSessionClock::nowOrThrow(CLAZZ, __LINE__);
                    txcTep_->sendSecure(messages.secure);
                    if (messages.secure->isDataChunkAsNonEncoded()) {
                        _addContent(start, messages.secure->_length());
                    }
                    inner = messages.secure->takeSource();
                    _complete(inner);
                    encrypter_->completeSecure(messages.secure);
                } catch (const lr::LuzoException& e) {
                    KivpSessionThreadUtil::logCaught(CLAZZ, __LINE__, e, nullptr);
                    // The encoded message goes back to its stage even when the report raises.
                    try {
                        _fail(inner != nullptr ? nullptr : messages.secure->takeSource());
                    } catch (const lr::LuzoException& failure) {
                        KivpSessionThreadUtil::logCaught(CLAZZ, __LINE__, failure, nullptr);
                    }
                    encrypter_->failSecure(messages.secure);
                    throw;
                }
                sent = true;
            }

            if (sent) {
                wait = 1000;
            } else {
                if (loopback_ != nullptr) {
                    loopback_->ringHeld();
                }
                if (txcTep_ != nullptr) {
                    KivpNopMessage* created = handler_->transportSleeping(
                        txcTep_->getTimeout(), sessionFilter_ != nullptr ? this : nullptr);
                    if (created != nullptr) {
                        _LUZOLogDebug(CLAZZ, 0, __LINE__, "run keep_alive_multi_conn created (%p).",
                                      static_cast<void*>(created));
                    }
                    _releaseMessage(keepAlive);
                    keepAlive = created;
                }
                if (boundFilter_ != nullptr) {
                    boundFilter_->waitForNextMessage(static_cast<int>(passWait));
                } else if (directHandler_ != nullptr) {
                    directHandler_->waitForNextMessage(static_cast<int>(passWait));
                } else if (encrypter_ != nullptr) {
                    encrypter_->waitForNextMessage(static_cast<int>(passWait));
                } else if (compressor_ != nullptr) {
                    compressor_->waitForNextMessage(static_cast<int>(passWait));
                } else {
                    KivpSessionClock::sleepMicroseconds(passWait);
                }
                wait = ::_kiv::proto::filter::KivpSessionFilterUtil::nextIdleWait(wait);
            }
            if (_isFinished()) {
                break;
            }
        }
    } catch (...) {
        _releaseMessage(keepAlive);
        throw;
    }
    _releaseMessage(keepAlive);
}

bool KivpSessionSender::_isFinished() {
    if (halted_ || aborted_) {
        return true;
    }
    if (boundFilter_ != nullptr) {
        return boundFilter_->isFinishedOutbound();
    }
    if (directHandler_ != nullptr) {
        return directHandler_->isFinished(false);
    }
    if (encrypter_ != nullptr) {
        return encrypter_->isFinished();
    }
    if (compressor_ != nullptr) {
        return compressor_->isFinished();
    }
    _LUZOLogUnexpected(CLAZZ, 0, __LINE__, "Internal error.");
    throw lr::LuzoStdException(CLAZZ, __LINE__);
}

void KivpSessionSender::_noTransportWorkAnyMore(uint16_t reason) {
    if (handler_ == nullptr) {
        _LUZOLogWarn(CLAZZ, 0, __LINE__, "Notification of transport being unavailable to work could not be performed.");
        return;
    }
    if (txcTep_ != nullptr) {
        try {
            txcTep_->notifySenderFinished();
        } catch (const lr::LuzoException& e) {
            KivpSessionThreadUtil::logCaught(CLAZZ, __LINE__, e, nullptr);
        }
    }
    try {
        if (sessionFilter_ != nullptr) {
            if (channel_ != nullptr) {
                channel_->noTransportWorkAnyMore(reason, false);
            }
        } else {
            handler_->noTransportWorkAnyMore(reason);
        }
    } catch (const lr::LuzoException& e) {
        KivpSessionThreadUtil::logCaught(CLAZZ, __LINE__, e, nullptr);
    } catch (const std::exception& e) {
        KivpSessionThreadUtil::logCaught(CLAZZ, __LINE__, e);
    } catch (...) {
        KivpSessionThreadUtil::logCaughtSomething(CLAZZ, __LINE__);
    }
    if (encrypter_ != nullptr) {
        encrypter_->onNoTransportWorkAnyMore();
    } else if (compressor_ != nullptr) {
        compressor_->onNoTransportWorkAnyMore();
    }
}

void KivpSessionSender::_abort(uint16_t reason) {
    try {
        ::_kiv::transport::KivtEndPoint* endPoint = txcTep_ != nullptr
                                                         ? static_cast<::_kiv::transport::KivtEndPoint*>(txcTep_)
                                                         : static_cast<::_kiv::transport::KivtEndPoint*>(loopback_);
        if (endPoint == nullptr) {
            return;
        }
        const KivpHeldMessage<KivpSignalMessage> signal(endPoint->abort(reason));
        if (signal != nullptr && handler_ != nullptr) {
            handler_->completeSignal(signal.get());
        }
    } catch (const lr::LuzoException& e) {
        KivpSessionThreadUtil::logCaught(CLAZZ, __LINE__, e, nullptr);
    } catch (const std::exception& e) {
        KivpSessionThreadUtil::logCaught(CLAZZ, __LINE__, e);
    } catch (...) {
        KivpSessionThreadUtil::logCaughtSomething(CLAZZ, __LINE__);
    }
}

void KivpSessionSender::_onTransportUnavailable() {
    try {
        if (txcTep_ != nullptr) {
            txcTep_->onTransportUnavailable();
        }
        if (loopback_ != nullptr) {
            loopback_->onTransportUnavailable();
        }
    } catch (const lr::LuzoException& e) {
        KivpSessionThreadUtil::logCaught(CLAZZ, __LINE__, e, nullptr);
    } catch (const std::exception& e) {
        KivpSessionThreadUtil::logCaught(CLAZZ, __LINE__, e);
    } catch (...) {
        KivpSessionThreadUtil::logCaughtSomething(CLAZZ, __LINE__);
    }
}

void KivpSessionSender::_runFinished() {
    finished_ = true;
    if (txcTep_ != nullptr) {
        try {
            txcTep_->notifySenderFinished();
        } catch (const lr::LuzoException& e) {
            KivpSessionThreadUtil::logCaught(CLAZZ, __LINE__, e, nullptr);
        } catch (...) {
            KivpSessionThreadUtil::logCaughtSomething(CLAZZ, __LINE__);
        }
    }
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "run done.");
}

// The inner message of an encoded send, reported by its kind.
#define KIVP_SENDER_BY_KIND(message, Prefix)                                                \
    if (message->isDataChunk()) {                                                           \
        handler_->Prefix##DataChunk(static_cast<KivpDataChunkMessage*>(message));           \
    } else if (message->isTextBlock()) {                                                    \
        handler_->Prefix##TextBlock(static_cast<KivpTextBlockMessage*>(message));           \
    } else if (message->isFileRequest()) {                                                  \
        handler_->Prefix##FileRequest(static_cast<KivpFileRequestMessage*>(message));       \
    } else if (message->isFileResponse()) {                                                 \
        handler_->Prefix##FileResponse(static_cast<KivpFileResponseMessage*>(message));     \
    } else if (message->isFileSyncRequest()) {                                              \
        handler_->Prefix##FileSyncRequest(static_cast<KivpFileSyncRequestMessage*>(message)); \
    } else if (message->isFileSyncResponse()) {                                             \
        handler_->Prefix##FileSyncResponse(static_cast<KivpFileSyncResponseMessage*>(message)); \
    } else if (message->isRequest()) {                                                      \
        handler_->Prefix##Request(static_cast<KivpRequestMessage*>(message));               \
    } else if (message->isResponse()) {                                                     \
        handler_->Prefix##Response(static_cast<KivpResponseMessage*>(message));             \
    } else if (message->isSignal()) {                                                       \
        handler_->Prefix##Signal(static_cast<KivpSignalMessage*>(message));                 \
    } else if (message->isNop()) {                                                          \
        handler_->Prefix##Nop(static_cast<KivpNopMessage*>(message));                       \
    } else {                                                                                \
        throw KivpException(CLAZZ, __LINE__, "Unknown type of message.", 0);                \
    }

void KivpSessionSender::_complete(KivpMessage* message) {
    if (message == nullptr) {
        throw lr::LuzoNullPointerException(CLAZZ, __LINE__);
    }
    if (handler_ == nullptr) {
        throw lr::LuzoIllegalStateException(CLAZZ, __LINE__);
    }
    if (listener_ != nullptr) {
        ::_kiv::proto::interaction::KivpMessageEvent event;
        event.setMessage(message);
        listener_->onSent(event);
    }
    // The message is released whether its report goes through or raises.
    try {
        KIVP_SENDER_BY_KIND(message, complete)
    } catch (...) {
        _releaseMessage(message);
        throw;
    }
    _releaseMessage(message);
}

void KivpSessionSender::_fail(KivpMessage* message) {
    if (message == nullptr || handler_ == nullptr) {
        _releaseMessage(message);
        return;
    }
    if (listener_ != nullptr) {
        ::_kiv::proto::interaction::KivpMessageEvent event;
        event.setMessage(message);
        listener_->onSendingFailed(event);
    }
    try {
        KIVP_SENDER_BY_KIND(message, fail)
    } catch (...) {
        _releaseMessage(message);
        throw;
    }
    _releaseMessage(message);
}
#undef KIVP_SENDER_BY_KIND

}  // namespace _kiv::proto
