/*
 * Takes inbound messages from a queue on its own thread, turns secure ones back into their inner
 * message and passes the results to one next stop. notifyRequest and its siblings run on the
 * caller's thread and enqueue; _run polls, sending secure messages to _convertSecure and plain
 * ones through _checkProtected. Both paths meet in _deliver, except that a compressed inner
 * message goes straight to the decompression stage. createDecompressionFilter and
 * setChannelBondingFilter change plain pointers that the thread reads without a lock, so they
 * belong before start().
 */
#include "protocol/session/filter/kivp_session_decrypter.h"

#include <memory>
#include <new>

#include "foundation/log/luzo_log.h"
#include "foundation/rt/exceptions.h"
#include "protocol/messages/filter/kivp_message_decryption_filter.h"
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
#include "protocol/session/filter/kivp_session_decompressor.h"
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

// The filter is dereferenced in the initializer list, so it must not be null; both createInstance
// overloads test it first. The listener is read from the handler once, here, so one set on the
// handler later is not seen by this stage. ownFilter is either the same object as filter or null,
// and it alone decides whether the destructor deletes the filter.
KivpSessionDecrypter::KivpSessionDecrypter(KivpSessionHandler* handler, KivpSessionChannel* channel,
                                           KivpSessionReceiver* receiver, bool header, bool content,
                                           ::_kiv::proto::msg::filter::KivpMessageIOFilter* ownFilter,
                                           ::_kiv::proto::msg::filter::KivpMessageIOFilter* filter)
    : KivpSessionStage(CLAZZ, handler, channel), destinationHandler_(handler), receiver_(receiver), listener_(handler != nullptr ? handler->getMessageEventListener() : nullptr), headerSecurity_(header),
      contentSecurity_(content), ownFilter_(ownFilter), filter_(filter),
      decryptionFilter_(filter->getDecryptionFilter()) {
    filter_->setCallback(this);
}

KivpSessionDecrypter* KivpSessionDecrypter::createInstance(KivpSessionHandler* handler, KivpSessionChannel* channel,
                                                           KivpSessionReceiver* receiver, bool header, bool content,
                                                           uint8_t cipher, const void* key, size_t keyLength,
                                                           uint8_t digest, bool noDataIntegrityChecking,
                                                           const void* aad, size_t aadLength) {
    // Held by the unique_ptr until a stage exists, so each throw below frees the filter.
    std::unique_ptr<::_kiv::proto::msg::filter::KivpMessageIOFilter> own(::_kiv::proto::msg::filter::KivpMessageIOFilter::createDecryptionIOFilter(
        cipher, static_cast<const uint8_t*>(key), keyLength, digest, noDataIntegrityChecking,
        static_cast<const uint8_t*>(aad), aadLength));
    if (own == nullptr || own->getDecryptionFilter() == nullptr) {
        _LUZOLogUnexpected(CLAZZ, 0, __LINE__, "Internal error.");
        throw lr::LuzoIllegalArgumentException(CLAZZ, __LINE__);
    }
    // The same pointer goes in twice: once as the filter to delete, once as the filter to use.
    auto* stage = new (std::nothrow) KivpSessionDecrypter(handler, channel, receiver, header, content, own.get(), own.get());
    if (stage == nullptr) {
        throw lr::LuzoStdException(CLAZZ, __LINE__, std::bad_alloc());
    }
    // Only now does the stage own the filter. Releasing before the null test would leak it when
    // the allocation fails.
    own.release();
    return stage;
}

KivpSessionDecrypter* KivpSessionDecrypter::createInstance(KivpSessionHandler* handler, KivpSessionChannel* channel,
                                                           KivpSessionReceiver* receiver, bool header, bool content,
                                                           ::_kiv::proto::msg::filter::KivpMessageIOFilter* filter) {
    if (filter == nullptr) {
        throw lr::LuzoNullPointerException(CLAZZ, __LINE__);
    }
    // Without this test the stage would be built with a null decryptionFilter_ and fail only at
    // the first secure message, in _convertSecure.
    if (filter->getDecryptionFilter() == nullptr) {
        _LUZOLogUnexpected(CLAZZ, 0, __LINE__, "Internal error.");
        throw lr::LuzoIllegalArgumentException(
            CLAZZ, __LINE__, "No decryption message filter was not found in an I/O filter supposed to be holding it.");
    }
    // Null for ownFilter marks the filter as borrowed: the delete in the destructor then does
    // nothing and the session's filter lives on.
    auto* stage = new (std::nothrow) KivpSessionDecrypter(handler, channel, receiver, header, content, nullptr, filter);
    if (stage == nullptr) {
        throw lr::LuzoStdException(CLAZZ, __LINE__, std::bad_alloc());
    }
    return stage;
}

KivpSessionDecrypter::~KivpSessionDecrypter() {
    // Has to come first: _run uses the filter, the receiver and the next stop, all of which are
    // cleared below.
    thread_.teardown();
    if (filter_ != nullptr) {
        // A borrowed filter can outlive this stage and would keep a dangling callback. For an
        // owned one the call must precede the delete.
        filter_->setCallback(nullptr);
    }
    delete ownFilter_;
    ownFilter_ = nullptr;
    filter_ = nullptr;
    decryptionFilter_ = nullptr;
    destinationHandler_ = nullptr;
    // Dropped, not deleted: the decompression stage was also returned to the caller of
    // createDecompressionFilter, and this class does not end its life.
    decompressor_ = nullptr;
    bondingFilter_ = nullptr;
    receiver_ = nullptr;
    handler_ = nullptr;
    channel_ = nullptr;
    listener_ = nullptr;
}

// Creates the stage behind this one, once only: a second call throws and leaves the first stage in
// place. The decompressor gets this object in place of a receiver and hands delivered messages
// back through the OnNotified methods.
KivpSessionDecompressor* KivpSessionDecrypter::createDecompressionFilter(bool header, bool content) {
    if (decompressor_ != nullptr) {
        throw lr::LuzoIllegalStateException(CLAZZ, __LINE__);
    }
    decompressor_ = KivpSessionDecompressor::createInstance(handler_, channel_, this, header, content);
    // _deliver tests the handler before the decompressor, so a handler left here would receive the
    // plain messages and they would bypass the stage just made. handler_ stays set; it is what the
    // new stage was given.
    destinationHandler_ = nullptr;
    return decompressor_;
}

void KivpSessionDecrypter::setChannelBondingFilter(KivpSessionChannelBondingFilter* filter) {
    // The second argument tells whether a decompression stage already exists. The handler is
    // cleared only after this call returns, so if it throws, delivery to the handler goes on as
    // before.
    _setBondingFilter(filter, decompressor_ != nullptr, "decrypter");
    destinationHandler_ = nullptr;
}

void KivpSessionDecrypter::start() { _start(THREAD_NAME_, "Starting a decrypter thread was failed. "); }

void KivpSessionDecrypter::halt() { halted_ = true; }

// Passes a failure of this stage to the receiver. Unlike _checkReceiver, it does not throw when
// there is no receiver.
void KivpSessionDecrypter::_abort(lr::LuzoException& e) {
    if (receiver_ != nullptr) {
        receiver_->abort(e);
    }
}

#define KIVP_DECRYPTER_HAND_OVER(Name, Type) \
    void KivpSessionDecrypter::Name(Type* message) { _offerMessage(message); }
// Each of these only queues its message, so the caller's thread does no decryption. The caller
// must not touch the message afterwards: the stage's thread may already have passed it on.
KIVP_DECRYPTER_HAND_OVER(notifyRequest, KivpRequestMessage)
KIVP_DECRYPTER_HAND_OVER(notifyResponse, KivpResponseMessage)
KIVP_DECRYPTER_HAND_OVER(notifyFileRequest, KivpFileRequestMessage)
KIVP_DECRYPTER_HAND_OVER(notifyFileResponse, KivpFileResponseMessage)
KIVP_DECRYPTER_HAND_OVER(notifyFileSyncRequest, KivpFileSyncRequestMessage)
KIVP_DECRYPTER_HAND_OVER(notifyFileSyncResponse, KivpFileSyncResponseMessage)
KIVP_DECRYPTER_HAND_OVER(notifyDataChunk, KivpDataChunkMessage)
KIVP_DECRYPTER_HAND_OVER(notifyTextBlock, KivpTextBlockMessage)
KIVP_DECRYPTER_HAND_OVER(notifySignal, KivpSignalMessage)
KIVP_DECRYPTER_HAND_OVER(notifyNop, KivpNopMessage)
KIVP_DECRYPTER_HAND_OVER(notifySecure, KivpSecureMessage)
#undef KIVP_DECRYPTER_HAND_OVER

void KivpSessionDecrypter::notifyCompressed(KivpCompressedMessage* message) {
    // The stage has taken the message over, so it is released before the throw; the caller does
    // not get it back.
    Util::release(message);
    _LUZOLogUnexpected(CLAZZ, 0, __LINE__, "Internal error.");
    throw lr::LuzoRuntimeException(CLAZZ, __LINE__);
}

#define KIVP_DECRYPTER_ON_NOTIFIED(Name, Type)       \
    void KivpSessionDecrypter::Name(Type* message) { \
        _checkReceiver(__LINE__);                    \
        receiver_->Name(message);                    \
    }
// Relays the hand-back to the receiver, so the decompression stage can treat this stage as its
// receiver. A request delivered behind it comes back as requestOnNotified here and goes on as
// requestOnNotified there.
KIVP_DECRYPTER_ON_NOTIFIED(requestOnNotified, KivpRequestMessage)
KIVP_DECRYPTER_ON_NOTIFIED(responseOnNotified, KivpResponseMessage)
KIVP_DECRYPTER_ON_NOTIFIED(fileRequestOnNotified, KivpFileRequestMessage)
KIVP_DECRYPTER_ON_NOTIFIED(fileResponseOnNotified, KivpFileResponseMessage)
KIVP_DECRYPTER_ON_NOTIFIED(fileSyncRequestOnNotified, KivpFileSyncRequestMessage)
KIVP_DECRYPTER_ON_NOTIFIED(fileSyncResponseOnNotified, KivpFileSyncResponseMessage)
KIVP_DECRYPTER_ON_NOTIFIED(dataChunkOnNotified, KivpDataChunkMessage)
KIVP_DECRYPTER_ON_NOTIFIED(textBlockOnNotified, KivpTextBlockMessage)
KIVP_DECRYPTER_ON_NOTIFIED(signalOnNotified, KivpSignalMessage)
KIVP_DECRYPTER_ON_NOTIFIED(nopOnNotified, KivpNopMessage)
#undef KIVP_DECRYPTER_ON_NOTIFIED

bool KivpSessionDecrypter::isApplicationFinished() { return _isFinished(); }

// Halting ends the loop even with messages still queued. Otherwise the loop runs until the
// receiver has finished and the queue is empty.
bool KivpSessionDecrypter::_isFinished() {
    if (halted_) {
        return true;
    }
    _checkReceiver(__LINE__);
    // The receiver is asked first on purpose. With the tests swapped, it could queue a last
    // message after the size was read as 0 and then finish, and that message would be left behind.
    return receiver_->isFinished() && queue_.size() == 0;
}

// Takes the caller's line, so that the exception points at the place of use and not at this
// helper.
void KivpSessionDecrypter::_checkReceiver(int line) const {
    if (receiver_ == nullptr) {
        throw lr::LuzoIllegalStateException(CLAZZ, line);
    }
}

bool KivpSessionDecrypter::isDrained() {
    // This stage first: what it handed on is then already in the one behind.
    return queue_.isDrained() && (decompressor_ == nullptr || decompressor_->isDrained());
}

void KivpSessionDecrypter::_run() {
    // Starts at 0 and grows or changes through nextIdleWait on each empty poll; a handled message
    // sets it to 1000 again.
    unsigned int wait = 0;
    while (!_isFinished()) {
        KivpMessage* message = queue_.poll();
        if (message == nullptr) {
            queue_.waitForPoll(wait);
            wait = Util::nextIdleWait(wait);
            continue;
        }
        KivpSessionFilterSlots slots;
        if (!Util::toSlot(message, slots)) {
            // The message has left the queue, so nobody else will give it back once this throws.
            Util::giveBackInbound(receiver_, message);
            throw KivpException(CLAZZ, __LINE__, "Unknown type message.", 0);
        }
        if (slots.secure != nullptr) {
            // Releases the secure wrapper at the end of this branch, whether _convertSecure
            // returns or throws. The inner message is a separate object and goes its own way.
            struct Release {
                KivpSecureMessage* secure;
                ~Release() { Util::release(secure); }
            } release {slots.secure};
            _convertSecure(slots.secure);
        } else if (slots.compressed != nullptr) {
            // Only a secure message may carry a compressed one here.
            Util::release(slots.compressed);
            _LUZOLogUnexpected(CLAZZ, 0, __LINE__, "Internal error.");
            throw lr::LuzoIllegalStateException(CLAZZ, __LINE__);
        } else {
            // Only the check is inside the try. _deliver gives the message back itself when the
            // handler fails, so including it here would give the same message back twice.
            try {
                _checkProtected(message);
            } catch (...) {
                Util::giveBackInbound(receiver_, message);
                throw;
            }
            _deliver(message);
        }
        // Marked only after the message has been passed on. isDrained depends on this order when
        // it looks at this stage first and at the one behind it second.
        queue_.markHandled();
        wait = 1000;
    }
}

// A peer on the path could otherwise slip unauthenticated messages into a protected session.
void KivpSessionDecrypter::_checkProtected(KivpMessage* message) const {
    // Data chunks and text blocks count as content, all other kinds as header. With
    // headerSecurity_ true and contentSecurity_ false, a plain data chunk passes at the next test,
    // while a plain request or Nop goes on to the throw.
    const bool content = message->isDataChunk() || message->isTextBlock();
    if (content ? !contentSecurity_ : !headerSecurity_) {
        return;
    }
    // All three conditions must hold: a signal without a reset, or one that is not a session-layer
    // message, is refused like any other plain message.
    if (message->isSignal() && message->isSessionLayerMessage() &&
        static_cast<KivpSignalMessage*>(message)->hasReset()) {
        return;
    }
    throw KivpException(CLAZZ, __LINE__, "Unprotected message in a protected session.", 0);
}

// Queues the message, or waits for room and tries again. Every way out other than a successful
// offer leads to the last line, which gives the message back through the receiver, so the caller
// has nothing to clean up and is not told that it was dropped.
void KivpSessionDecrypter::_offerMessage(KivpMessage* message) {
    try {
        for (;;) {
            // Tried before the halt test: a halted stage still accepts a message while the queue
            // has room, and the flag counts only once an offer has been refused.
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
    Util::giveBackInbound(receiver_, message);
}

// One plain or rebuilt message to the bonding filter, the session handler (then back to the
// receiver, also when the handler fails) or the decompression stage.
void KivpSessionDecrypter::_deliver(KivpMessage* message) {
// The order of the branches sets the priority: bonding filter, then handler, then decompressor.
// For a request with the handler in place, this calls notifyRequest on the handler and then
// requestOnNotified on the receiver. The bonding filter and the decompressor get no such call
// here, because they take the message over.
#define KIVP_DECRYPTER_DELIVER(Test, Type, Notify, OnNotified)        \
    if (message->Test()) {                                            \
        auto* typed = static_cast<Type*>(message);                    \
        if (bondingFilter_ != nullptr) {                              \
            bondingFilter_->Notify(typed);                            \
        } else if (destinationHandler_ != nullptr) {                  \
            try {                                                     \
                destinationHandler_->Notify(typed);                   \
            } catch (...) {                                           \
                Util::giveBackInbound(receiver_, message);            \
                throw;                                                \
            }                                                         \
            _checkReceiver(__LINE__);                                 \
            receiver_->OnNotified(typed);                             \
        } else if (decompressor_ != nullptr) {                        \
            decompressor_->Notify(typed);                             \
        } else {                                                      \
            Util::giveBackInbound(receiver_, message);                \
            _LUZOLogUnexpected(CLAZZ, 0, __LINE__, "Internal error."); \
            throw lr::LuzoStdException(CLAZZ, __LINE__);              \
        }                                                             \
        return;                                                       \
    }
    // Each expansion returns after a match, so at most one runs, and the message is not used again
    // once it has been passed on. A new message type needs a line here as well as a notify method
    // on each of the three next stops.
    KIVP_DECRYPTER_DELIVER(isDataChunk, KivpDataChunkMessage, notifyDataChunk, dataChunkOnNotified)
    KIVP_DECRYPTER_DELIVER(isTextBlock, KivpTextBlockMessage, notifyTextBlock, textBlockOnNotified)
    KIVP_DECRYPTER_DELIVER(isRequest, KivpRequestMessage, notifyRequest, requestOnNotified)
    KIVP_DECRYPTER_DELIVER(isResponse, KivpResponseMessage, notifyResponse, responseOnNotified)
    KIVP_DECRYPTER_DELIVER(isFileRequest, KivpFileRequestMessage, notifyFileRequest, fileRequestOnNotified)
    KIVP_DECRYPTER_DELIVER(isFileResponse, KivpFileResponseMessage, notifyFileResponse, fileResponseOnNotified)
    KIVP_DECRYPTER_DELIVER(isFileSyncRequest, KivpFileSyncRequestMessage, notifyFileSyncRequest,
                           fileSyncRequestOnNotified)
    KIVP_DECRYPTER_DELIVER(isFileSyncResponse, KivpFileSyncResponseMessage, notifyFileSyncResponse,
                           fileSyncResponseOnNotified)
    KIVP_DECRYPTER_DELIVER(isSignal, KivpSignalMessage, notifySignal, signalOnNotified)
    KIVP_DECRYPTER_DELIVER(isNop, KivpNopMessage, notifyNop, nopOnNotified)
#undef KIVP_DECRYPTER_DELIVER
    Util::release(message);
    throw KivpException(CLAZZ, __LINE__, "Unknown type message.", 0);
}

// Rebuilds the inner message and sends it on. The secure wrapper still belongs to _run, which
// releases it afterwards. The inner message does not go through _checkProtected, since it came in
// protected.
void KivpSessionDecrypter::_convertSecure(KivpSecureMessage* secure) {
    if (decryptionFilter_ == nullptr) {
        throw lr::LuzoIllegalStateException(CLAZZ, __LINE__);
    }
    // decryptionFilter_ is part of filter_, so the secure message has to be set here before
    // rebuild works through filter_.
    decryptionFilter_->setEncrypted(secure);
    KivpMessage* inner = Util::rebuild(filter_, true, CLAZZ, "Unexpected end of stream in decrypting message.",
                                       "Unknown type of message is found in decryption.");
    if (inner->isCompressed()) {
        // This stage owns the rebuilt message, so it is released before the throw when no stage
        // can unpack it.
        if (decompressor_ == nullptr) {
            Util::release(inner);
            if (bondingFilter_ != nullptr || destinationHandler_ != nullptr) {
                _LUZOLogUnexpected(CLAZZ, 0, __LINE__, "Internal error.");
            }
            throw lr::LuzoIllegalStateException(CLAZZ, __LINE__);
        }
        // Skips both the listener and _deliver, as the message is not yet in its final form.
        decompressor_->notifyCompressed(static_cast<KivpCompressedMessage*>(inner));
        return;
    }
    // Told before delivery, while the message still belongs to this stage; after _deliver it may
    // be gone. If the listener throws, the message has been given back already and delivery does
    // not happen.
    _messageEventListenerOnReceived(inner);
    try {
        _deliver(inner);
    } catch (const ::_kiv::transport::io::KivtIOException& e) {
        // I/O and message failures leave as a KivpException that carries the cause; other
        // exceptions pass through unchanged. The message needs no care here, as _deliver deals
        // with it on a handler failure.
        throw KivpException(CLAZZ, __LINE__, &e, 0);
    } catch (const KivpMessageException& e) {
        throw KivpException(CLAZZ, __LINE__, &e, 0);
    }
}

void KivpSessionDecrypter::_messageEventListenerOnReceived(KivpMessage* message) {
    if (listener_ == nullptr) {
        return;
    }
    ::_kiv::proto::interaction::KivpMessageEvent event;
    // The event refers to the very message that is delivered next, not to a copy made here.
    event.setMessage(message);
    try {
        listener_->onReceived(event);
    } catch (...) {
        Util::giveBackInbound(receiver_, message);
        throw;
    }
}

// Messages that never reached _run go back through the receiver, as a refused one does in
// _offerMessage.
void KivpSessionDecrypter::_releaseQueued() { Util::giveBackQueued(receiver_, queue_); }

}  // namespace _kiv::proto::filter
