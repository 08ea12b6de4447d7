/*
 * Queues inbound messages from the receiver or decrypter and handles them on a thread of its own.
 * The stage in front calls the notify methods, which offer to the queue; _run polls it, unpacks
 * compressed messages and passes plain ones on as they are. Both paths end in _deliver, which
 * hands over to the bonding filter if one is set and to the session handler otherwise. Messages
 * that cannot be delivered are given back to the receiver, which is reached directly or through
 * the decrypter. One of those two must be set, since _isFinished throws without them unless the
 * stage is halted.
 */
#include "protocol/session/filter/kivp_session_decompressor.h"

#include <memory>
#include <new>

#include "foundation/log/luzo_log.h"
#include "foundation/rt/exceptions.h"
#include "protocol/messages/filter/kivp_message_decompression_filter.h"
#include "protocol/messages/kivp_compressed_message.h"
#include "protocol/messages/kivp_data_chunk_messages.h"
#include "protocol/messages/kivp_exception.h"
#include "protocol/messages/kivp_file_request_message.h"
#include "protocol/messages/kivp_file_response_messages.h"
#include "protocol/messages/kivp_file_sync_messages.h"
#include "protocol/messages/kivp_message_exception.h"
#include "protocol/messages/kivp_nop_message.h"
#include "protocol/messages/kivp_request_message.h"
#include "protocol/messages/kivp_response_message.h"
#include "protocol/messages/kivp_secure_message.h"
#include "protocol/messages/kivp_signal_message.h"
#include "protocol/messages/kivp_text_block_messages.h"
#include "protocol/session/filter/kivp_session_channel_bonding_filter.h"
#include "protocol/session/filter/kivp_session_decrypter.h"
#include "protocol/session/filter/kivp_session_filter_util.h"
#include "protocol/session/kivp_session_channel.h"
#include "protocol/session/kivp_session_handler.h"
#include "protocol/session/kivp_session_receiver.h"
#include "protocol/session/kivp_session_thread_util.h"
#include "security/interaction/kivp_notification_events.h"
#include "security/interaction/listener/kivp_event_listeners.h"
#include "transport/io/kivt_exceptions.h"

namespace _kiv::proto::filter {

namespace lr = ::luzo::_rt;
using namespace ::_kiv::proto::msg;
using Util = KivpSessionFilterUtil;
using ::_kiv::proto::KivpSessionThreadUtil;

// filter must not be null, since it is used in the initializer list. handler may be null as far as
// the listener goes, in which case no events are sent.
KivpSessionDecompressor::KivpSessionDecompressor(KivpSessionHandler* handler, KivpSessionChannel* channel,
                                                 KivpSessionReceiver* receiver, KivpSessionDecrypter* decrypter,
                                                 bool header, bool content, ::_kiv::proto::msg::filter::KivpMessageIOFilter* filter)
    : KivpSessionStage(CLAZZ, handler, channel), destinationHandler_(handler), receiver_(receiver), decrypter_(decrypter), listener_(handler != nullptr ? handler->getMessageEventListener() : nullptr), headerCompression_(header),
      contentCompression_(content), filter_(filter), decompressionFilter_(filter->getDecompressionFilter()) {
    // The filter keeps a pointer to this stage from here on, so the destructor has to take it
    // back.
    filter_->setCallback(this);
}

KivpSessionDecompressor* KivpSessionDecompressor::_create(KivpSessionHandler* handler, KivpSessionChannel* channel,
                                                          KivpSessionReceiver* receiver,
                                                          KivpSessionDecrypter* decrypter, bool header,
                                                          bool content) {
    std::unique_ptr<::_kiv::proto::msg::filter::KivpMessageIOFilter> filter(
        msg::filter::KivpMessageIOFilter::createDecompressionIOFilter());
    auto* stage =
        new (std::nothrow) KivpSessionDecompressor(handler, channel, receiver, decrypter, header, content, filter.get());
    // At this point the unique_ptr still owns the filter, so throwing frees it; release follows
    // only once the stage has taken it over.
    if (stage == nullptr) {
        throw lr::LuzoStdException(CLAZZ, __LINE__, std::bad_alloc());
    }
    filter.release();
    return stage;
}

KivpSessionDecompressor* KivpSessionDecompressor::createInstance(KivpSessionHandler* handler,
                                                                 KivpSessionChannel* channel,
                                                                 KivpSessionReceiver* receiver, bool header,
                                                                 bool content) {
    return _create(handler, channel, receiver, nullptr, header, content);
}

KivpSessionDecompressor* KivpSessionDecompressor::createInstance(KivpSessionHandler* handler,
                                                                 KivpSessionChannel* channel,
                                                                 KivpSessionDecrypter* decrypter, bool header,
                                                                 bool content) {
    return _create(handler, channel, nullptr, decrypter, header, content);
}

KivpSessionDecompressor::~KivpSessionDecompressor() {
    // Must come first: the thread may be in the middle of a decompression that uses filter_ and
    // delivers through the pointers cleared below.
    thread_.teardown();
    if (filter_ != nullptr) {
        // Detached before the delete, so that the filter no longer refers to a stage that is being
        // destroyed.
        filter_->setCallback(nullptr);
    }
    delete filter_;
    filter_ = nullptr;
    decompressionFilter_ = nullptr;
    destinationHandler_ = nullptr;
    bondingFilter_ = nullptr;
    receiver_ = nullptr;
    decrypter_ = nullptr;
    handler_ = nullptr;
    channel_ = nullptr;
    listener_ = nullptr;
}

// Finds where undelivered messages are returned. When the stage sits behind a decrypter, the
// receiver is the one the decrypter works with. The result is null if neither neighbour is set.
KivpSessionReceiver* KivpSessionDecompressor::_receiver() const {
    if (receiver_ != nullptr) {
        return receiver_;
    }
    return decrypter_ != nullptr ? decrypter_->getReceiver() : nullptr;
}

// Delivery moves from the session handler to the bonding filter. listener_ is left alone, so
// events for decompressed messages are still sent.
void KivpSessionDecompressor::setChannelBondingFilter(KivpSessionChannelBondingFilter* filter) {
    _setBondingFilter(filter, false, "decompressor");
    destinationHandler_ = nullptr;
}

// The limit is applied by the IO filter, not by the queue. A call without a filter has no effect.
void KivpSessionDecompressor::setReceiveLimit(uint32_t limit) {
    if (filter_ != nullptr) {
        filter_->setReceiveLimit(limit);
    }
}

void KivpSessionDecompressor::start() { _start(THREAD_NAME_, "Starting a decompressor thread was failed. "); }

void KivpSessionDecompressor::halt() {
    halted_ = true;
    thread_.stop();
}

// Errors travel against the message flow, to the neighbour in front that feeds this stage.
void KivpSessionDecompressor::_abort(lr::LuzoException& e) {
    if (receiver_ != nullptr) {
        receiver_->abort(e);
    } else if (decrypter_ != nullptr) {
        decrypter_->abort(e);
    }
}

// Every kind of message, compressed or not, enters through the same queue. The offer runs on the
// calling thread, so the caller is held up while the queue is full.
#define KIVP_DECOMPRESSOR_HAND_OVER(Name, Type) \
    void KivpSessionDecompressor::Name(Type* message) { _offerMessage(message); }
KIVP_DECOMPRESSOR_HAND_OVER(notifyRequest, KivpRequestMessage)
KIVP_DECOMPRESSOR_HAND_OVER(notifyResponse, KivpResponseMessage)
KIVP_DECOMPRESSOR_HAND_OVER(notifyFileRequest, KivpFileRequestMessage)
KIVP_DECOMPRESSOR_HAND_OVER(notifyFileResponse, KivpFileResponseMessage)
KIVP_DECOMPRESSOR_HAND_OVER(notifyFileSyncRequest, KivpFileSyncRequestMessage)
KIVP_DECOMPRESSOR_HAND_OVER(notifyFileSyncResponse, KivpFileSyncResponseMessage)
KIVP_DECOMPRESSOR_HAND_OVER(notifyDataChunk, KivpDataChunkMessage)
KIVP_DECOMPRESSOR_HAND_OVER(notifyTextBlock, KivpTextBlockMessage)
KIVP_DECOMPRESSOR_HAND_OVER(notifySignal, KivpSignalMessage)
KIVP_DECOMPRESSOR_HAND_OVER(notifyNop, KivpNopMessage)
KIVP_DECOMPRESSOR_HAND_OVER(notifyCompressed, KivpCompressedMessage)
#undef KIVP_DECOMPRESSOR_HAND_OVER

bool KivpSessionDecompressor::isApplicationFinished() { return _isFinished(); }

// The neighbour in front is asked before the queue is measured. In the other order, a message
// offered between the two checks could be missed just as the neighbour finishes. With the
// neighbour finished and three messages queued the result is false, so the loop works them off
// first; a halt skips all of this.
bool KivpSessionDecompressor::_isFinished() {
    if (halted_) {
        return true;
    }
    bool upstreamFinished = false;
    if (receiver_ != nullptr) {
        upstreamFinished = receiver_->isFinished();
    } else if (decrypter_ != nullptr) {
        upstreamFinished = decrypter_->isFinished();
    } else {
        _LUZOLogUnexpected(CLAZZ, 0, __LINE__, "Internal error.");
        throw lr::LuzoStdException(CLAZZ, __LINE__);
    }
    return upstreamFinished && queue_.size() == 0;
}

void KivpSessionDecompressor::_run() {
    unsigned int wait = 0;
    while (!_isFinished()) {
        KivpMessage* message = queue_.poll();
        // Nothing queued: wait, then let nextIdleWait choose the length of the following wait. A
        // handled message sets it back to 1000 at the bottom of the loop.
        if (message == nullptr) {
            queue_.waitForPoll(wait);
            wait = Util::nextIdleWait(wait);
            continue;
        }
        // Encrypted messages are expected to be opened before this stage. The message has already
        // left the queue, so it is given back before the exception ends the loop.
        if (message->isSecure()) {
            Util::giveBackInbound(_receiver(), message);
            throw KivpException(CLAZZ, __LINE__, "Unexpected secure message.", 0);
        }
        KivpSessionFilterSlots slots;
        if (!Util::toSlot(message, slots)) {
            Util::giveBackInbound(_receiver(), message);
            throw KivpException(CLAZZ, __LINE__, "Unknown type message.", 0);
        }
        if (slots.compressed != nullptr) {
            // Releases the compressed wrapper when the block is left, normally or by an exception.
            // It has to outlive _convertCompressed, because the filter reads its data while the
            // inner message is rebuilt.
            struct Release {
                KivpCompressedMessage* compressed;
                ~Release() { Util::release(compressed); }
            } release {slots.compressed};
            _convertCompressed(slots.compressed);
        } else {
            _deliver(message);
        }
        // Reached only after a successful delivery; each failure above leaves the loop by an
        // exception and skips it.
        queue_.markHandled();
        wait = 1000;
    }
}

// Repeats the offer until the queue accepts. If the stage is halted or stopped, or the queue has
// been shut down, the message goes back to the receiver instead, so the notify caller need not
// handle a refusal.
void KivpSessionDecompressor::_offerMessage(KivpMessage* message) {
    try {
        for (;;) {
            if (queue_.offer(message)) {
                return;
            }
            queue_.waitForOffer(0);
            if (halted_) {
                _LUZOLogDebug(CLAZZ, 0, __LINE__, "offer_msg skipping due to halt");
                break;
            }
            if (thread_.isStop()) {
                break;
            }
        }
    } catch (const lr::LuzoIllegalStateException&) {
        // The queue was shut down: the message goes nowhere.
    }
    Util::giveBackInbound(_receiver(), message);
}

// One message to the bonding filter, which takes it over, or to the session handler and then
// back to the thread in front (also when the handler fails).
void KivpSessionDecompressor::_deliver(KivpMessage* message) {
// One expansion per message kind; the first test that matches delivers and returns. For a request
// with no bonding filter and a decrypter in front, the handler's notifyRequest runs first and the
// decrypter's requestOnNotified after it. If the handler throws, the message is given back and the
// OnNotified call is skipped. With no neighbour in front, the message is simply released.
#define KIVP_DECOMPRESSOR_DELIVER(Test, Type, Notify, OnNotified)     \
    if (message->Test()) {                                            \
        auto* typed = static_cast<Type*>(message);                    \
        if (bondingFilter_ != nullptr) {                              \
            bondingFilter_->Notify(typed);                            \
            return;                                                   \
        }                                                             \
        if (destinationHandler_ == nullptr) {                         \
            Util::giveBackInbound(_receiver(), message);              \
            _LUZOLogUnexpected(CLAZZ, 0, __LINE__, "Internal error."); \
            throw lr::LuzoStdException(CLAZZ, __LINE__);              \
        }                                                             \
        try {                                                         \
            destinationHandler_->Notify(typed);                       \
        } catch (...) {                                               \
            Util::giveBackInbound(_receiver(), message);              \
            throw;                                                    \
        }                                                             \
        if (receiver_ != nullptr) {                                   \
            receiver_->OnNotified(typed);                             \
        } else if (decrypter_ != nullptr) {                           \
            decrypter_->OnNotified(typed);                            \
        } else {                                                      \
            Util::release(message);                                   \
        }                                                             \
        return;                                                       \
    }
    // There is no entry for compressed messages, because _run unpacks them before they get here.
    KIVP_DECOMPRESSOR_DELIVER(isDataChunk, KivpDataChunkMessage, notifyDataChunk, dataChunkOnNotified)
    KIVP_DECOMPRESSOR_DELIVER(isTextBlock, KivpTextBlockMessage, notifyTextBlock, textBlockOnNotified)
    KIVP_DECOMPRESSOR_DELIVER(isRequest, KivpRequestMessage, notifyRequest, requestOnNotified)
    KIVP_DECOMPRESSOR_DELIVER(isResponse, KivpResponseMessage, notifyResponse, responseOnNotified)
    KIVP_DECOMPRESSOR_DELIVER(isFileRequest, KivpFileRequestMessage, notifyFileRequest, fileRequestOnNotified)
    KIVP_DECOMPRESSOR_DELIVER(isFileResponse, KivpFileResponseMessage, notifyFileResponse, fileResponseOnNotified)
    KIVP_DECOMPRESSOR_DELIVER(isFileSyncRequest, KivpFileSyncRequestMessage, notifyFileSyncRequest,
                              fileSyncRequestOnNotified)
    KIVP_DECOMPRESSOR_DELIVER(isFileSyncResponse, KivpFileSyncResponseMessage, notifyFileSyncResponse,
                              fileSyncResponseOnNotified)
    KIVP_DECOMPRESSOR_DELIVER(isSignal, KivpSignalMessage, notifySignal, signalOnNotified)
    KIVP_DECOMPRESSOR_DELIVER(isNop, KivpNopMessage, notifyNop, nopOnNotified)
#undef KIVP_DECOMPRESSOR_DELIVER
    Util::release(message);
    // No test matched, so no one has taken the message over; it is released before this is thrown.
    throw KivpException(CLAZZ, __LINE__, "Unknown type message.", 0);
}

// The compressed message must be set on the filter before rebuild, which reads the inner message
// from it. The wrapper itself is not released here; the guard in _run does that.
void KivpSessionDecompressor::_convertCompressed(KivpCompressedMessage* compressed) {
    if (decompressionFilter_ == nullptr) {
        throw lr::LuzoIllegalStateException(CLAZZ, __LINE__);
    }
    decompressionFilter_->setCompressed(compressed);
    KivpMessage* inner = Util::rebuild(filter_, false, CLAZZ, "Unexpected end of stream in decompressing message.",
                                       "Unknown type of message is found in decompression.");
    // The listener sees the decompressed message before it is delivered. If it throws, the message
    // has already been given back and _deliver is not reached.
    _messageEventListenerOnReceived(inner);
    try {
        _deliver(inner);
    } catch (const ::_kiv::transport::io::KivtIOException& e) {
        // Transport and message errors raised during delivery are wrapped in a KivpException that
        // carries the original. Other exceptions pass through unchanged, as do those from the
        // rebuild, which lies outside this try.
        throw KivpException(CLAZZ, __LINE__, &e, 0);
    } catch (const KivpMessageException& e) {
        throw KivpException(CLAZZ, __LINE__, &e, 0);
    }
}

// Called only for messages that came out of decompression; those that arrived plain are delivered
// without an event from this stage.
void KivpSessionDecompressor::_messageEventListenerOnReceived(KivpMessage* message) {
    if (listener_ == nullptr) {
        return;
    }
    ::_kiv::proto::interaction::KivpMessageEvent event;
    event.setMessage(message);
    try {
        listener_->onReceived(event);
    } catch (...) {
        Util::giveBackInbound(_receiver(), message);
        throw;
    }
}

// Queued messages came from the receiver's side, so they are given back there rather than failed
// to the handler as on the outbound side.
void KivpSessionDecompressor::_releaseQueued() { Util::giveBackQueued(_receiver(), queue_); }

}  // namespace _kiv::proto::filter
