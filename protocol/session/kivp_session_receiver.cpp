/*
 * Runs the inbound side of a session on a thread of its own: it takes messages from one end point,
 * a transport connection or a local loopback, and passes them to the next stage. The loop in
 * _run() fills a set of holders, _route() finds the filled one, and the _notify methods send it to
 * the bonding filter, the session handler, the decrypter or the decompressor. Attaching a stage
 * clears directHandler_, which is what redirects plain messages away from the handler. When the
 * loop fails, run() tells the handler or channel, then aborts the end point or marks it
 * unavailable, and _runFinished() announces the end in either case.
 */
#include "protocol/session/kivp_session_receiver.h"

#include <cerrno>
#include <exception>
#include <new>
#include <optional>
#include <string>
#include <utility>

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
#include "protocol/session/filter/kivp_session_decompressor.h"
#include "protocol/session/filter/kivp_session_decrypter.h"
#include "protocol/session/filter/kivp_session_filter_util.h"
#include "protocol/session/kivp_session_channel.h"
#include "protocol/session/kivp_session_clock.h"
#include "protocol/session/kivp_session_handler.h"
#include "protocol/session/kivp_session_held_message.h"
#include "protocol/session/kivp_session_thread_util.h"
#include "security/interaction/kivp_notification_events.h"
#include "security/interaction/listener/kivp_event_listeners.h"
#include "transport/io/kivt_exceptions.h"
#include "transport/kivt_local_loopback.h"
#include "transport/kivt_tx_ctrl_end_point.h"

namespace _kiv::proto {

namespace lr = ::luzo::_rt;
using namespace ::_kiv::proto::msg;
using ::_kiv::transport::KivtEndPoint;

// The handler is kept twice. directHandler_ is the route for plain messages and is cleared when a
// stage is attached; handler_ stays for state queries and end notices. A null handler is accepted
// here, but _isFinished() throws on it once the loop runs.
KivpSessionReceiver::KivpSessionReceiver(::_kiv::transport::KivtTxCtrlEndPoint* endPoint,
                                         ::_kiv::transport::KivtLocalLoopback* loopback, KivpSessionHandler* handler,
                                         KivpSessionChannel* channel, ::_kiv::proto::filter::KivpSessionChannelBondingFilter* bonding)
    : txcTep_(endPoint), loopback_(loopback), directHandler_(handler), handler_(handler), channel_(channel),
      sessionFilter_(bonding), listener_(handler != nullptr ? handler->getMessageEventListener() : nullptr) {}

// For a transport connection. The bonding filter may be null, which marks a connection of its own;
// _waitOnEndOfStream() and _noTransportWorkAnyMore() behave differently for the two. The caller
// owns the new receiver, and a failed allocation is turned into a LuzoStdException.
KivpSessionReceiver* KivpSessionReceiver::createInstance(::_kiv::transport::KivtTxCtrlEndPoint* endPoint,
                                                         KivpSessionHandler* handler, KivpSessionChannel* channel,
                                                         ::_kiv::proto::filter::KivpSessionChannelBondingFilter* bonding) {
    try {
        return new KivpSessionReceiver(endPoint, nullptr, handler, channel, bonding);
    } catch (const std::bad_alloc& e) {
        throw lr::LuzoStdException(CLAZZ, __LINE__, e);
    }
}

// For a session whose two halves share the loopback. It has neither transport nor bonding filter,
// and _checkAttachable() refuses every stage on it, so messages go straight to the handler.
KivpSessionReceiver* KivpSessionReceiver::createInstance(::_kiv::transport::KivtLocalLoopback* loopback,
                                                         KivpSessionHandler* handler, KivpSessionChannel* channel) {
    try {
        return new KivpSessionReceiver(nullptr, loopback, handler, channel, nullptr);
    } catch (const std::bad_alloc& e) {
        throw lr::LuzoStdException(CLAZZ, __LINE__, e);
    }
}

KivpSessionReceiver::~KivpSessionReceiver() {
    // The thread is dealt with first, because its loop works through the pointers cleared below.
    // None of them is deleted here: the receiver only borrows what it points to.
    thread_.teardown();
    txcTep_ = nullptr;
    loopback_ = nullptr;
    directHandler_ = nullptr;
    decompressor_ = nullptr;
    decrypter_ = nullptr;
    boundFilter_ = nullptr;
    handler_ = nullptr;
    channel_ = nullptr;
    sessionFilter_ = nullptr;
    listener_ = nullptr;
    eosWaitStarted_ = false;
    eosWaitStart_ = {};
}

// The transport wins if present, otherwise the loopback is given, which may be null; _abort()
// checks for that.
KivtEndPoint* KivpSessionReceiver::_endPoint() const {
    if (txcTep_ != nullptr) {
        return txcTep_;
    }
    return loopback_;
}

// Allows a single decoding stage and none on a loopback, so decrypter_ and decompressor_ are never
// both set by the methods here. The line comes from the caller, so the exception names the place
// of the refused call.
void KivpSessionReceiver::_checkAttachable(int line) const {
    if (decrypter_ != nullptr || decompressor_ != nullptr || loopback_ != nullptr) {
        throw lr::LuzoIllegalStateException(CLAZZ, line);
    }
}

::_kiv::proto::filter::KivpSessionDecompressor* KivpSessionReceiver::createDecompressionFilter(bool header, bool content) {
    _checkAttachable(__LINE__);
    // The stage is created before directHandler_ is cleared. If creation throws, the receiver
    // still routes plain messages to the handler as before.
    decompressor_ = ::_kiv::proto::filter::KivpSessionDecompressor::createInstance(handler_, channel_, this, header, content);
    directHandler_ = nullptr;
    return decompressor_;
}

::_kiv::proto::filter::KivpSessionDecrypter* KivpSessionReceiver::createDecryptionFilter(bool header, bool content, uint8_t cipher,
                                                                         const void* key, size_t keyLength,
                                                                         uint8_t digest,
                                                                         bool noDataIntegrityChecking) {
    _checkAttachable(__LINE__);
    // The handler is needed right below for the additional data, so its absence is reported before
    // anything is created.
    if (handler_ == nullptr) {
        throw lr::LuzoIllegalStateException(CLAZZ, __LINE__);
    }
    // The handler may fill up to 8 bytes of additional data. The length it returns travels with
    // the buffer, so the decrypter is told how many of them count.
    unsigned char aad[8] = {};
    const size_t aadLength = handler_->queryAaData(aad, sizeof(aad));
    decrypter_ = ::_kiv::proto::filter::KivpSessionDecrypter::createInstance(handler_, channel_, this, header, content, cipher, key,
                                                             keyLength, digest, noDataIntegrityChecking, aad,
                                                             aadLength);
    directHandler_ = nullptr;
    return decrypter_;
}

::_kiv::proto::filter::KivpSessionDecrypter* KivpSessionReceiver::createDecryptionFilter(bool header, bool content,
                                                                         msg::filter::KivpMessageIOFilter* filter) {
    _checkAttachable(__LINE__);
    // This form takes a ready message filter in place of cipher, key and digest, so the handler is
    // not asked for additional data.
    decrypter_ = ::_kiv::proto::filter::KivpSessionDecrypter::createInstance(handler_, channel_, this, header, content, filter);
    directHandler_ = nullptr;
    return decrypter_;
}

// Puts the bonding filter in front of the other routes. boundFilter_ set here is where messages
// go, while sessionFilter_ from the constructor marks the connection as bonded and is asked about
// its state; setting one does not set the other.
void KivpSessionReceiver::setChannelBondingFilter(::_kiv::proto::filter::KivpSessionChannelBondingFilter* filter) {
    if (filter == nullptr) {
        throw lr::LuzoNullPointerException(CLAZZ, __LINE__);
    }
    _checkAttachable(__LINE__);
    // _checkAttachable() does not look at boundFilter_, so a second filter has to be refused here.
    if (boundFilter_ != nullptr) {
        throw lr::LuzoIllegalStateException(CLAZZ, __LINE__);
    }
    boundFilter_ = filter;
    directHandler_ = nullptr;
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "set_chbond_filter done (%p, receiver=%p).", static_cast<void*>(filter),
                  static_cast<void*>(this));
}

void KivpSessionReceiver::start() {
    KivpSessionThreadUtil::startThread(thread_, this, THREAD_NAME_, CLAZZ, __LINE__, "Starting a session receiver thread was failed. ");
}

void KivpSessionReceiver::stop() { thread_.stop(); }

// Unlike stop(), this also sets a flag of the receiver itself. _isFinished() looks at both before
// it turns to the handler, so either one ends the loop.
void KivpSessionReceiver::halt() {
    halted_ = true;
    thread_.stop();
}

void KivpSessionReceiver::join() { thread_.join(); }

// Ends the receiver for a failure found elsewhere, with the same steps as the catch block in
// run(). The reason is reported first, then the end point is shut down, and aborted_ is set last
// so that the loop stops at its next check.
void KivpSessionReceiver::abort(lr::LuzoException& e) {
    const KivpSessionThreadFailure failure = KivpSessionThreadUtil::classifyReported(e);
    _noTransportWorkAnyMore(failure.reason);
    if (failure.transport) {
        _onTransportUnavailable();
    } else {
        _abort(failure.reason);
    }
    aborted_ = true;
}

// Gives a message back to the transport that delivered it, under the same method name on both
// sides. Only a transport has this way back: on a loopback receiver the call throws, and as no
// stage can be attached there, none needs it.
#define KIVP_RECEIVER_ON_NOTIFIED(Name, Type)                    \
    void KivpSessionReceiver::Name(Type* message) {              \
        if (txcTep_ == nullptr) {                                \
            throw lr::LuzoIllegalStateException(CLAZZ, __LINE__); \
        }                                                        \
        txcTep_->Name(message);                                  \
    }
KIVP_RECEIVER_ON_NOTIFIED(requestOnNotified, KivpRequestMessage)
KIVP_RECEIVER_ON_NOTIFIED(responseOnNotified, KivpResponseMessage)
KIVP_RECEIVER_ON_NOTIFIED(fileRequestOnNotified, KivpFileRequestMessage)
KIVP_RECEIVER_ON_NOTIFIED(fileResponseOnNotified, KivpFileResponseMessage)
KIVP_RECEIVER_ON_NOTIFIED(fileSyncRequestOnNotified, KivpFileSyncRequestMessage)
KIVP_RECEIVER_ON_NOTIFIED(fileSyncResponseOnNotified, KivpFileSyncResponseMessage)
KIVP_RECEIVER_ON_NOTIFIED(dataChunkOnNotified, KivpDataChunkMessage)
KIVP_RECEIVER_ON_NOTIFIED(textBlockOnNotified, KivpTextBlockMessage)
KIVP_RECEIVER_ON_NOTIFIED(signalOnNotified, KivpSignalMessage)
KIVP_RECEIVER_ON_NOTIFIED(nopOnNotified, KivpNopMessage)
#undef KIVP_RECEIVER_ON_NOTIFIED

void KivpSessionReceiver::run() {
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "run ...");
    try {
        _run();
        // A handed-over message that failed ends this thread as its own failed receive, also one
        // that failed while the thread was ending anyway.
        if (handOverFailure_ != nullptr) {
            // The exchange empties the member before the exception is thrown again. The catch
            // block below then classifies it exactly like a failure of this thread's own receive.
            std::rethrow_exception(std::exchange(handOverFailure_, nullptr));
        }
    } catch (...) {
        const KivpSessionThreadFailure failure = KivpSessionThreadUtil::classifyCurrent(CLAZZ, __LINE__);
        // Reported before the end point is touched, so the handler or channel already knows the
        // reason when the connection is aborted or marked unavailable.
        _noTransportWorkAnyMore(failure.reason);
        if (failure.transport) {
            _onTransportUnavailable();
        } else {
            _abort(failure.reason);
        }
    }
    // Reached after a normal end and after a failure alike, because the catch block above lets
    // nothing through that it can classify.
    _runFinished();
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "run done.");
}

// Nothing more arrives: an operation that waits for notifications (an aborted transfer whose
// peer's FIN never comes) learns it here and can end.
void KivpSessionReceiver::_runFinished() {
    // Set before the stage is woken, so that a stage looking at it after waking finds it true and
    // does not go back to waiting.
    finished_ = true;
    // The stage behind ends with this thread: woken, it need not wait out its idle step.
    if (decrypter_ != nullptr) {
        decrypter_->wakeWaiters();
    } else if (decompressor_ != nullptr) {
        decompressor_->wakeWaiters();
    }
    if (handler_ == nullptr) {
        _LUZOLogWarn(CLAZZ, 0, __LINE__, "Notification of no further messages from transport could not be performed.");
        return;
    }
    try {
        // The last notice of the thread. Failures are logged and dropped, since there is no step
        // left in run() that could act on them.
        handler_->noFurtherNotification();
    } catch (const lr::LuzoException& e) {
        KivpSessionThreadUtil::logCaught(CLAZZ, __LINE__, e, nullptr);
    } catch (const std::exception& e) {
        KivpSessionThreadUtil::logCaught(CLAZZ, __LINE__, e);
    } catch (...) {
        KivpSessionThreadUtil::logCaughtSomething(CLAZZ, __LINE__);
    }
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "run finished.");
}

void KivpSessionReceiver::_run() {
    // The idle wait in microseconds. It starts at 0, so the first empty round does not sleep,
    // grows through nextIdleWait() with each further empty round, and goes back to 1000 after a
    // message.
    unsigned int wait = 0;
    // The entries of one message wake each module they go to once, after the message.
    const lr::LuzoWakeBatch::Scope batch;
    // Checked before the hand-over is registered, so a receiver that is already stopped never
    // offers itself to the other half.
    if (_isFinished()) {
        return;
    }
    // A local copy's half takes what the other half sends on that half's sending thread while it
    // is idle, instead of being woken for each burst; this thread handles the rest. The hand-over
    // ends before this thread does, so none reaches a finished receiver.
    struct HandOver {
        ::_kiv::transport::KivtLocalLoopback* loopback = nullptr;
        // A destructor does this because the loop is left by several returns and by exceptions; a
        // null callback ends the hand-over on all of these paths.
        ~HandOver() {
            if (loopback != nullptr) {
                loopback->receiveOnSendingThread(nullptr);
            }
        }
    } handOver;
    if (loopback_ != nullptr && txcTep_ == nullptr) {
        // The callback captures this receiver and runs on the other half's thread, so it must be
        // withdrawn before the receiver goes away.
        loopback_->receiveOnSendingThread([this](KivpMessage* message) { return _receiveHandedOver(message); });
        handOver.loopback = loopback_;
    }
    for (;;) {
        // The holders the channel fills, one per kind of message.
        ::_kiv::proto::filter::KivpSessionFilterSlots messages;
        // The holders are created anew in every round, so a message handled in the last round
        // cannot be routed again.
        const KivpMessageSlots all = messages.all();
        bool endOfStream = false;
        bool timedOut = false;
        if (txcTep_ != nullptr) {
            try {
                txcTep_->receiveNextMessage(all, &endOfStream);
            } catch (const ::_kiv::transport::io::KivtTimeoutException&) {
                // A receive time-out is no failure. The round skips routing and the idle wait, as
                // the time has already been spent waiting, and goes straight to the finish check.
                timedOut = true;
            }
        }
        if (!timedOut) {
            // Optional because only a loopback needs the order, and because it has to be given up
            // before the end of the round.
            std::optional<::_kiv::transport::KivtLocalLoopback::ReceiveOrder> inOrder;
            if (loopback_ != nullptr) {
                // Held until the message is handled: the other half hands over on its own thread
                // only what would otherwise queue behind nothing.
                inOrder.emplace(*loopback_);
                // Looked at only once the receive order is held, since the member is written while
                // the other half's thread hands over a message.
                if (handOverFailure_ != nullptr) {
                    // run() raises it, once the hand-over has ended.
                    return;
                }
                loopback_->receiveNextMessage(all, &endOfStream);
            }
            if (endOfStream) {
                // A transport stays in the loop after its end of stream, so this is called again
                // in each such round and decides when waiting has lasted long enough. For a
                // loopback it returns at once and the branch below ends the loop.
                _waitOnEndOfStream();
                if (txcTep_ == nullptr) {
                    // The other half closed its direction and nothing is left in it: no message
                    // can come any more, and waiting for one would hold this session for ever.
                    _LUZOLogDebug(CLAZZ, 0, __LINE__, "run loopback end_of_stream reached.");
                    return;
                }
            }
            const bool routed = _route(messages);
            // Given up before ringing and waiting. Kept through an idle wait, it would shut out
            // the other half's hand-over for just the time in which it is useful.
            inOrder.reset();
            if (routed) {
                // The batch above lives as long as the loop, so without this the wake-ups it holds
                // would not go out after each message.
                lr::LuzoWakeBatch::ringHeld();
                wait = 1000;
            } else {
                if (loopback_ != nullptr && txcTep_ == nullptr) {
                    // An idle channel: the other half's ring or close ends this wait at once. Its
                    // sender rings once per burst, so a busy stream is still taken in batches.
                    loopback_->waitForNextMessage(static_cast<int64_t>(wait));
                } else {
                    KivpSessionClock::sleepMicroseconds(wait);
                }
                wait = ::_kiv::proto::filter::KivpSessionFilterUtil::nextIdleWait(wait);
            }
        }
        // Asked after every round, with or without a message, so a stop is noticed at the latest
        // when the current receive or wait returns.
        if (_isFinished()) {
            return;
        }
    }
}

// Hands one received message to the next stage; false when the holders were empty.
bool KivpSessionReceiver::_route(::_kiv::proto::filter::KivpSessionFilterSlots& messages) {
    // Finds the filled holder among the plain kinds for the listener below. Secure and compressed
    // messages are left out, so the listener is not told about an encoded message here.
    KivpMessage* plain = nullptr;
    if (messages.dataChunk != nullptr) {
        plain = messages.dataChunk;
    } else if (messages.textBlock != nullptr) {
        plain = messages.textBlock;
    } else if (messages.fileRequest != nullptr) {
        plain = messages.fileRequest;
    } else if (messages.fileResponse != nullptr) {
        plain = messages.fileResponse;
    } else if (messages.fileSyncRequest != nullptr) {
        plain = messages.fileSyncRequest;
    } else if (messages.fileSyncResponse != nullptr) {
        plain = messages.fileSyncResponse;
    } else if (messages.request != nullptr) {
        plain = messages.request;
    } else if (messages.response != nullptr) {
        plain = messages.response;
    } else if (messages.signal != nullptr) {
        plain = messages.signal;
    } else if (messages.nop != nullptr) {
        plain = messages.nop;
    }
    bool routed = true;
    // The listener hears of the message before it is routed, because routing may hand it back to
    // the transport to be freed. Messages from a loopback are not reported.
    if (plain != nullptr && txcTep_ != nullptr && listener_ != nullptr) {
        ::_kiv::proto::interaction::KivpMessageEvent event;
        event.setMessage(plain);
        listener_->onReceived(event);
    }
    // The first filled holder in this order wins and only one message is routed per call, so a
    // receive is expected to fill at most one.
    if (messages.dataChunk != nullptr) {
        _notifyDataChunk(messages.dataChunk);
    } else if (messages.textBlock != nullptr) {
        _notifyTextBlock(messages.textBlock);
    } else if (messages.fileRequest != nullptr) {
        _notifyFileRequest(messages.fileRequest);
    } else if (messages.fileResponse != nullptr) {
        _notifyFileResponse(messages.fileResponse);
    } else if (messages.fileSyncRequest != nullptr) {
        _notifyFileSyncRequest(messages.fileSyncRequest);
    } else if (messages.fileSyncResponse != nullptr) {
        _notifyFileSyncResponse(messages.fileSyncResponse);
    } else if (messages.request != nullptr) {
        _notifyRequest(messages.request);
    } else if (messages.response != nullptr) {
        _notifyResponse(messages.response);
    } else if (messages.signal != nullptr) {
        _notifySignal(messages.signal);
    } else if (messages.nop != nullptr) {
        _notifyNop(messages.nop);
    } else if (messages.secure != nullptr) {
        _notifySecure(messages.secure);
    } else if (messages.compressed != nullptr) {
        _notifyCompressed(messages.compressed);
    } else {
        // Nothing was received. The caller takes this as an idle round and waits.
        routed = false;
    }
    // From the peer's first message on a bonded connection, only what the peer sends keeps it
    // alive: before it, the peer's threads may not run yet, and this side's own traffic holds the
    // time-out off.
    if (routed && !peerHeard_ && sessionFilter_ != nullptr && txcTep_ != nullptr) {
        // Set first, so the monitor is switched once, at the first routed message, and not again
        // for later ones.
        peerHeard_ = true;
        txcTep_->setTimeoutMonitorReceivingApart(true);
    }
    return routed;
}

// A message the other half's sending thread hands over: handled as this thread would handle it.
// Its wake-ups are held by that thread across its burst of messages, and rung when it goes idle
// or waits. A failure is kept for this thread to raise, so that it ends this half as a failed
// receive does, not the other half's sending.
bool KivpSessionReceiver::_receiveHandedOver(KivpMessage* message) {
    try {
        ::_kiv::proto::filter::KivpSessionFilterSlots messages;
        loopback_->deliverHandedOver(message, messages.all());
        // The result is not needed: a message was delivered, and whether it failed is told by an
        // exception.
        _route(messages);
        return true;
    } catch (...) {
        // Nothing is thrown into the other half's thread. The loop finds the stored failure on its
        // next round and returns, and run() raises it.
        handOverFailure_ = std::current_exception();
        return false;
    }
}

void KivpSessionReceiver::_waitOnEndOfStream() {
    // Passing this check also vouches for handler_, used below without a test: _isFinished()
    // throws when there is none, unless the receiver is already stopping.
    if (_isFinished() || txcTep_ == nullptr) {
        return;
    }
    // Nothing more can arrive on a connection of its own: an operation still waiting for the
    // peer's finish would only wait out the time-out. Once what arrived has gone through the
    // inbound stages, that is a transport failure at once.
    if (sessionFilter_ == nullptr && _isInboundDrained() && handler_->isAwaitingPeerFinish()) {
        throw ::_kiv::transport::io::KivtIOException(
            CLAZZ, __LINE__, "The connection was closed by the peer while an operation was open.");
    }
    // A time-out of 0 means no limit: the receiver keeps polling until something else ends the
    // loop.
    const uint32_t timeout = txcTep_->getTimeout();
    if (timeout == 0) {
        return;
    }
    // The first call only records the start and returns, and later calls measure against it. As
    // the flag stays set, the bonding filter is told of the end of stream once per receiver.
    if (!eosWaitStarted_) {
        eosWaitStart_ = KivpSessionClock::nowOrThrow(CLAZZ, __LINE__);
        _LUZOLogDebug(CLAZZ, 0, __LINE__, "wait_on_eos started (%u sec, ch=%u).", timeout,
                      channel_ != nullptr ? static_cast<unsigned>(channel_->getIndex()) : 0U);
        eosWaitStarted_ = true;
        if (sessionFilter_ != nullptr) {
            sessionFilter_->onTransportEndOfStreamReached(channel_);
        }
        return;
    }
    const timeval now = KivpSessionClock::nowOrThrow(CLAZZ, __LINE__);
    // Only whole seconds are compared, so the limit can come up to a second early: started at
    // 100.9 and checked at 160.1, elapsed is 60 and a time-out of 60 is reached after 59.2
    // seconds. The signed type makes a clock that was set back give a negative value and not a
    // huge one.
    const long long elapsed = static_cast<long long>(now.tv_sec) - static_cast<long long>(eosWaitStart_.tv_sec);
    if (elapsed >= static_cast<long long>(timeout)) {
        throw ::_kiv::transport::io::KivtIOException(
            CLAZZ, __LINE__,
            "Transport timeout is detected in waiting on end of stream (" +
                std::to_string(static_cast<unsigned long long>(elapsed)) + " sec).");
    }
}

// Tells whether a decoding stage still holds messages. At most one stage is attached, so one
// answer is enough, and with no stage there is nothing left to wait for.
bool KivpSessionReceiver::_isInboundDrained() {
    if (decrypter_ != nullptr) {
        return decrypter_->isDrained();
    }
    return decompressor_ == nullptr || decompressor_->isDrained();
}

bool KivpSessionReceiver::_isFinished() {
    // The receiver's own flags come first, so a stopping thread does not ask the handler any more.
    if (thread_.isStop() || halted_) {
        return true;
    }
    if (handler_ == nullptr) {
        throw lr::LuzoIllegalStateException(CLAZZ, __LINE__);
    }
    // The handler decides with one extra fact, whether the outbound window is full after an end of
    // stream. Only a bonded connection can report that; otherwise false is passed.
    if (handler_->isFinished(sessionFilter_ != nullptr ? sessionFilter_->isOutboundWindowFullInEoSReached() : false)) {
        return true;
    }
    return aborted_;
}

// Reports that the transport is lost. A connection of its own takes the whole session with it, so
// the handler is told; on a bonded one only this channel is. Exceptions stop here, so that the
// caller still reaches its abort step.
void KivpSessionReceiver::_noTransportWorkAnyMore(uint16_t reason) {
    if (handler_ == nullptr) {
        _LUZOLogWarn(CLAZZ, 0, __LINE__, "Notification of transport being unavailable to work could not be performed.");
        return;
    }
    try {
        if (sessionFilter_ == nullptr) {
            handler_->noTransportWorkAnyMore(reason);
            return;
        }
        if (channel_ == nullptr) {
            return;
        }
        // A lost network may just be the peer closing after the session has ended. Waiting 64 ms
        // gives the other channels time to finish it, and a finished session is then not troubled
        // with a channel failure.
        if (reason == REASON_NET_UNAVAIL) {
            KivpSessionClock::sleepMicroseconds(64000);
            if (handler_->isFinished(false)) {
                return;
            }
        }
        channel_->noTransportWorkAnyMore(reason, false);
    } catch (const lr::LuzoException& e) {
        KivpSessionThreadUtil::logCaught(CLAZZ, __LINE__, e, nullptr);
    } catch (const std::exception& e) {
        KivpSessionThreadUtil::logCaught(CLAZZ, __LINE__, e);
    } catch (...) {
        KivpSessionThreadUtil::logCaughtSomething(CLAZZ, __LINE__);
    }
}

void KivpSessionReceiver::_abort(uint16_t reason) {
    try {
        KivtEndPoint* endPoint = _endPoint();
        if (endPoint == nullptr) {
            return;
        }
        // The end point may give back the signal it sent for the abort. The holder keeps it for
        // the rest of the block while the handler completes it; a null result means there is
        // nothing to complete.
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

// The counterpart of _abort() for failures of the transport itself: no reason is passed and no
// signal comes back. Both end points are tested, though the create methods set only one.
void KivpSessionReceiver::_onTransportUnavailable() {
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

// For a message with no route at all, which means the receiver was set up without handler, filter
// or stage. That is a fault inside this process and carries no protocol reason.
void KivpSessionReceiver::_noTarget(int line) const {
    _LUZOLogUnexpected(CLAZZ, 0, line, "Internal error.");
    throw lr::LuzoStdException(CLAZZ, line);
}

// For an encoded message that arrives while a route exists, but not one for its kind. The peer
// sent what was not agreed, so the exception carries REASON_PROTO_ERROR, which run() can pass on.
void KivpSessionReceiver::_wrongTarget(int line) const {
    _LUZOLogUnexpected(CLAZZ, 0, line, "Internal error.");
    throw KivpException(CLAZZ, line, REASON_PROTO_ERROR);
}

// A plain message goes to the bound bonding filter, the session handler (and back to the
// transport to be freed, also when the handler fails), the decryption stage or the
// decompression stage, the first present.
#define KIVP_RECEIVER_NOTIFY(Name, Type, Notify, OnNotified)   \
    void KivpSessionReceiver::Name(Type* message) {            \
        if (boundFilter_ != nullptr) {                         \
            boundFilter_->Notify(message);                     \
        } else if (directHandler_ != nullptr) {                \
            try {                                              \
                directHandler_->Notify(message);               \
            } catch (...) {                                    \
                _endPoint()->OnNotified(message);              \
                throw;                                         \
            }                                                  \
            _endPoint()->OnNotified(message);                  \
        } else if (decrypter_ != nullptr) {                    \
            decrypter_->Notify(message);                       \
        } else if (decompressor_ != nullptr) {                 \
            decompressor_->Notify(message);                    \
        } else {                                               \
            _noTarget(__LINE__);                               \
        }                                                      \
    }
// The last argument names the end point method that takes back the same kind of message, so the
// four must match. The direct branch gives the message back itself; a stage received this receiver
// when it was created and can use its public methods of the same name for that.
KIVP_RECEIVER_NOTIFY(_notifyRequest, KivpRequestMessage, notifyRequest, requestOnNotified)
KIVP_RECEIVER_NOTIFY(_notifyResponse, KivpResponseMessage, notifyResponse, responseOnNotified)
KIVP_RECEIVER_NOTIFY(_notifyFileRequest, KivpFileRequestMessage, notifyFileRequest, fileRequestOnNotified)
KIVP_RECEIVER_NOTIFY(_notifyFileResponse, KivpFileResponseMessage, notifyFileResponse, fileResponseOnNotified)
KIVP_RECEIVER_NOTIFY(_notifyFileSyncRequest, KivpFileSyncRequestMessage, notifyFileSyncRequest,
                     fileSyncRequestOnNotified)
KIVP_RECEIVER_NOTIFY(_notifyFileSyncResponse, KivpFileSyncResponseMessage, notifyFileSyncResponse,
                     fileSyncResponseOnNotified)
KIVP_RECEIVER_NOTIFY(_notifyDataChunk, KivpDataChunkMessage, notifyDataChunk, dataChunkOnNotified)
KIVP_RECEIVER_NOTIFY(_notifyTextBlock, KivpTextBlockMessage, notifyTextBlock, textBlockOnNotified)
KIVP_RECEIVER_NOTIFY(_notifySignal, KivpSignalMessage, notifySignal, signalOnNotified)
#undef KIVP_RECEIVER_NOTIFY

void KivpSessionReceiver::_notifyNop(KivpNopMessage* message) {
    // On a bonded connection a nop without a sequence number is a pure keep-alive. It ends here
    // and is deleted directly, without going to any stage or back to the end point.
    if (sessionFilter_ != nullptr && !message->hasMessageSequence()) {
        delete message;
        _LUZOLogDebug(CLAZZ, 0, __LINE__, "notify_nop_msg keep_alive_multi_conn_received.");
        return;
    }
    if (boundFilter_ != nullptr) {
        boundFilter_->notifyNop(message);
    } else if (directHandler_ != nullptr) {
        try {
            directHandler_->notifyNop(message);
        } catch (...) {
            // Given back here when the handler throws and below when it returns, so the message is
            // returned exactly once on either path.
            _endPoint()->nopOnNotified(message);
            throw;
        }
        _endPoint()->nopOnNotified(message);
    } else if (decrypter_ != nullptr) {
        decrypter_->notifyNop(message);
    } else if (decompressor_ != nullptr) {
        decompressor_->notifyNop(message);
    } else {
        _noTarget(__LINE__);
    }
}

// An encoded message the receiver cannot route is freed before the failure ends the loop, so a
// peer cannot leak it into the session.
void KivpSessionReceiver::_notifySecure(KivpSecureMessage* message) {
    if (decrypter_ != nullptr) {
        decrypter_->notifySecure(message);
        return;
    }
    // The end point leaves an encoded message to the stages: with none it is the receiver's.
    if (message->release()) {
        // Deleted only when release() says so; a false result leaves the message to whoever still
        // holds it.
        delete message;
    }
    // Tells two failures apart. With some other route present the message is one the peer should
    // not have sent; with none, the receiver itself has no target.
    if (boundFilter_ != nullptr || directHandler_ != nullptr || decompressor_ != nullptr) {
        _wrongTarget(__LINE__);
    }
    _noTarget(__LINE__);
}

void KivpSessionReceiver::_notifyCompressed(KivpCompressedMessage* message) {
    if (decompressor_ != nullptr) {
        decompressor_->notifyCompressed(message);
        return;
    }
    if (message->release()) {
        delete message;
    }
    // A decrypter counts as another route here: a compressed message that arrives on its own, not
    // through the decryption stage, is a protocol error.
    if (boundFilter_ != nullptr || directHandler_ != nullptr || decrypter_ != nullptr) {
        _wrongTarget(__LINE__);
    }
    _noTarget(__LINE__);
}

}  // namespace _kiv::proto
