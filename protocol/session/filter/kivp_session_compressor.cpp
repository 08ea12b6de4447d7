/*
 * Pulls outbound messages on a thread of its own, turns those selected for compression into
 * compressed messages and puts the rest through unchanged. Its source is the bonding filter when
 * one is set and the session handler otherwise. Converted messages meet the stage behind in one
 * queue: the thread fills it through _offerMessage, and nextMessage empties it. The loop ends when
 * halted, or when the source has finished and that queue is empty. Messages that cannot be
 * converted or queued are reported to the handler through the shared filter utility, and errors
 * that end the thread go to the sender or the encrypter.
 */
#include "protocol/session/filter/kivp_session_compressor.h"

#include <memory>
#include <new>

#include "foundation/log/luzo_log.h"
#include "foundation/rt/exceptions.h"
#include "protocol/messages/filter/kivp_message_compression_filter.h"
#include "protocol/messages/filter/kivp_message_io_filter.h"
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
#include "protocol/session/filter/kivp_session_encrypter.h"
#include "protocol/session/filter/kivp_session_filter_util.h"
#include "protocol/session/kivp_session_channel.h"
#include "protocol/session/kivp_session_clock.h"
#include "protocol/session/kivp_session_handler.h"
#include "protocol/session/kivp_session_sender.h"
#include "protocol/session/kivp_session_thread_util.h"
#include "transport/kivt_clock.h"

namespace _kiv::proto::filter {

namespace lr = ::luzo::_rt;
using namespace ::_kiv::proto::msg;
using Util = KivpSessionFilterUtil;
using ::_kiv::proto::KivpSessionClock;
using ::_kiv::proto::KivpSessionThreadUtil;

// filter must not be null, because the initializer list already calls getCompressionFilter on it.
// The compression filter is kept only as a second pointer into the same filter pair: the
// destructor deletes filter_ and merely clears compressionFilter_.
KivpSessionCompressor::KivpSessionCompressor(KivpSessionHandler* handler, KivpSessionChannel* channel,
                                             KivpSessionSender* sender, KivpSessionEncrypter* encrypter, bool header,
                                             bool content, ::_kiv::proto::msg::filter::KivpMessageIOFilter* filter)
    : KivpSessionStage(CLAZZ, handler, channel), sourceHandler_(handler), sender_(sender), encrypter_(encrypter), headerCompression_(header), contentCompression_(content), filter_(filter),
      compressionFilter_(filter->getCompressionFilter()) {}

KivpSessionCompressor* KivpSessionCompressor::_create(KivpSessionHandler* handler, KivpSessionChannel* channel,
                                                      KivpSessionSender* sender, KivpSessionEncrypter* encrypter,
                                                      bool header, bool content, uint16_t level) {
    // Held by a unique_ptr until the stage exists, so a throwing constructor or a failed
    // allocation still frees the filter.
    std::unique_ptr<::_kiv::proto::msg::filter::KivpMessageIOFilter> filter(
        msg::filter::KivpMessageIOFilter::createCompressionIOFilter(level));
    auto* stage = new (std::nothrow) KivpSessionCompressor(handler, channel, sender, encrypter, header, content, filter.get());
    // The nothrow form of new returns null when memory runs out, and this turns that into the
    // library's own exception type with bad_alloc inside.
    if (stage == nullptr) {
        throw lr::LuzoStdException(CLAZZ, __LINE__, std::bad_alloc());
    }
    // From here the stage's destructor deletes the filter. Without the release, the unique_ptr
    // would delete it as well on return.
    filter.release();
    return stage;
}

KivpSessionCompressor* KivpSessionCompressor::createInstance(KivpSessionHandler* handler, KivpSessionChannel* channel,
                                                             KivpSessionSender* sender, bool header, bool content,
                                                             uint16_t level) {
    return _create(handler, channel, sender, nullptr, header, content, level);
}

KivpSessionCompressor* KivpSessionCompressor::createInstance(KivpSessionHandler* handler, KivpSessionChannel* channel,
                                                             KivpSessionEncrypter* encrypter, bool header,
                                                             bool content, uint16_t level) {
    return _create(handler, channel, nullptr, encrypter, header, content, level);
}

// The thread is torn down before anything else, because _run writes through filter_ and reads the
// pointers that are cleared below.
KivpSessionCompressor::~KivpSessionCompressor() {
    thread_.teardown();
    delete filter_;
    filter_ = nullptr;
    compressionFilter_ = nullptr;
    sourceHandler_ = nullptr;
    bondingFilter_ = nullptr;
    sender_ = nullptr;
    encrypter_ = nullptr;
    handler_ = nullptr;
    channel_ = nullptr;
}

// Replaces the handler as the source. _isFinished and _pollNextMessage both test bondingFilter_
// first, so the cleared sourceHandler_ is not reached while a bonding filter is set.
void KivpSessionCompressor::setChannelBondingFilter(KivpSessionChannelBondingFilter* filter) {
    _setBondingFilter(filter, false, "compressor");
    sourceHandler_ = nullptr;
}

void KivpSessionCompressor::start() { _start(THREAD_NAME_, "Starting a compressor thread was failed. "); }

// The flag is set before the stop request, so a loop in _offerMessage that wakes because of the
// stop already finds halted_ true and leaves by the branch that logs.
void KivpSessionCompressor::halt() {
    halted_ = true;
    thread_.stop();
}

// Called by the stage behind. An empty queue gives 0. A message that is already secure, or that
// fits no slot, has left the queue by then, so it is reported as failed before the exception is
// thrown; otherwise nobody would hear of it.
unsigned short KivpSessionCompressor::nextMessage(const KivpMessageSlots& out) {
    KivpMessage* message = queue_.poll();
    if (message == nullptr) {
        return 0;
    }
    if (message->isSecure()) {
        Util::failOutbound(handler_, message);
        throw KivpException(CLAZZ, __LINE__, "Unexpected secure message.", 0);
    }
    KivpSessionFilterSlots slots;
    if (!Util::toSlot(message, slots)) {
        Util::failOutbound(handler_, message);
        throw KivpException(CLAZZ, __LINE__, "Unknown type message.", 0);
    }
    return Util::handOut(slots, out);
}

// A compressed message is made by this stage, so it comes back here to be released. Success and
// failure are treated alike.
void KivpSessionCompressor::completeCompressed(KivpCompressedMessage* message) { Util::release(message); }

void KivpSessionCompressor::failCompressed(KivpCompressedMessage* message) { Util::release(message); }

void KivpSessionCompressor::onNoTransportWorkAnyMore() {
    Util::failQueued(handler_, queue_);
    if (channel_ != nullptr) {
        channel_->onNoTransportWorkAnyMore();
    }
}

// Goes to whichever neighbour the stage was created with, the sender being tried first. With
// neither set the error is dropped here.
void KivpSessionCompressor::_abort(lr::LuzoException& e) {
    if (sender_ != nullptr) {
        sender_->abort(e);
    } else if (encrypter_ != nullptr) {
        encrypter_->abort(e);
    }
}

// Each pass polls, converts and, only if nothing was handled, waits. The continue skips the wait,
// so a busy source is drained without pauses. After a handled pass the next idle wait is entered
// with 1000, whereas a thread that has had no work yet enters it with 0.
void KivpSessionCompressor::_run() {
    unsigned int wait = 0;
    while (!_isFinished()) {
        KivpSessionFilterSlots slots;
        _pollNextMessage(slots);
        bool handled = false;
        try {
            handled = _convertPlain(slots, headerCompression_, contentCompression_,
                                    [this](KivpMessage* message, bool converted, bool timed) {
                                        _convert(message, converted, timed);
                                    });
        } catch (...) {
            Util::failOutbound(handler_, slots);
            throw;
        }
        if (handled) {
            wait = 1000;
            continue;
        }
        _waitInFront(wait, sourceHandler_, nullptr);
    }
}

// With bonding, the channel decides which slots are offered. If it can send headers but not
// content, every plain slot except dataChunk is open; if only content, just dataChunk; if neither,
// or without a channel, nothing is polled, the slots stay empty and _run goes on to its wait.
void KivpSessionCompressor::_pollNextMessage(KivpSessionFilterSlots& s) {
    if (bondingFilter_ != nullptr) {
        const bool content = channel_ != nullptr && channel_->canSendContent();
        const bool header = channel_ != nullptr && channel_->canSendHeader();
        if (header) {
            KivpMessageSlots out = s.plain();
            out.dataChunk = content ? &s.dataChunk : nullptr;
            bondingFilter_->nextMessage(out);
        } else if (content) {
            bondingFilter_->nextMessage({.dataChunk = &s.dataChunk});
        }
        return;
    }
    if (sourceHandler_ == nullptr) {
        _LUZOLogUnexpected(CLAZZ, 0, __LINE__, "Internal error.");
        throw lr::LuzoStdException(CLAZZ, __LINE__);
    }
    // The handler may set this flag while handing out messages. Only then is the neighbour behind
    // told to mark the receive boundary, and that happens before the polled messages are
    // converted.
    bool noBlock = false;
    sourceHandler_->nextMessage(s.plain(), &noBlock);
    if (!noBlock) {
        return;
    }
    try {
        if (sender_ != nullptr) {
            sender_->setNoBlockRecvMessageBoundary();
        } else if (encrypter_ != nullptr) {
            encrypter_->setNoBlockRecvMessageBoundary();
        }
    } catch (...) {
        // _run calls this method outside its try block, so messages already taken from the handler
        // have to be failed here, slot by slot, before the exception leaves.
        Util::failOutbound(handler_, s.request);
        Util::failOutbound(handler_, s.response);
        Util::failOutbound(handler_, s.fileRequest);
        Util::failOutbound(handler_, s.dataChunk);
        Util::failOutbound(handler_, s.fileResponse);
        Util::failOutbound(handler_, s.fileSyncRequest);
        Util::failOutbound(handler_, s.fileSyncResponse);
        Util::failOutbound(handler_, s.textBlock);
        Util::failOutbound(handler_, s.signal);
        Util::failOutbound(handler_, s.nop);
        throw;
    }
}

// Without compression the same pointer goes straight to the queue. With it, the message is first
// written through filter_, and only then can the compression filter yield the result; a null
// result counts as an error, and the source message is failed.
void KivpSessionCompressor::_convert(KivpMessage* message, bool compress, bool timed) {
    if (message == nullptr) {
        throw lr::LuzoNullPointerException(CLAZZ, __LINE__);
    }
    if (!compress) {
        _offerMessage(message);
        return;
    }
    KivpCompressedMessage* compressed = nullptr;
    try {
        if (compressionFilter_ == nullptr) {
            throw lr::LuzoIllegalStateException(CLAZZ, __LINE__);
        }
        _writeCounted(message, filter_, timed);
        compressed = compressionFilter_->takeCompressed();
        if (compressed == nullptr) {
            throw KivpMessageException(CLAZZ, __LINE__, "No message compressed is taken from compression filter.");
        }
    } catch (...) {
        Util::failOutbound(handler_, message);
        throw;
    }
    // Only the compressed bytes cross from here on; the source stays to be reported.
    Util::releaseEncodedData(message);
    // Stands outside the try because _offerMessage deals with a refused message itself, and what
    // it fails then is the compressed message, not the source.
    _offerMessage(compressed);
}

// Either the queue takes the message or it is failed; the caller has nothing left to clean up. A
// full queue makes the loop wait and offer again, and a halt, a stop or a shut-down queue leads to
// the failure call at the end.
void KivpSessionCompressor::_offerMessage(KivpMessage* message) {
    try {
        for (;;) {
            if (queue_.offer(message)) {
                return;
            }
            queue_.waitForOffer(0);
            // Halt is tested first: halt also requests the stop, and it is the one to say so.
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
    Util::failOutbound(handler_, message);
}

// Halting ends the loop at once, whatever is still queued. Otherwise both conditions must hold:
// with the source finished but two messages queued this returns false, and the thread stays until
// the stage behind has taken both.
bool KivpSessionCompressor::_isFinished() {
    if (halted_) {
        return true;
    }
    if (bondingFilter_ != nullptr) {
        return bondingFilter_->isFinishedOutbound() && queue_.size() == 0;
    }
    if (sourceHandler_ == nullptr) {
        _LUZOLogUnexpected(CLAZZ, 0, __LINE__, "Internal error.");
        throw lr::LuzoStdException(CLAZZ, __LINE__);
    }
    if (handler_ == nullptr) {
        throw lr::LuzoIllegalStateException(CLAZZ, __LINE__);
    }
    return handler_->isFinished(false) && queue_.size() == 0;
}

void KivpSessionCompressor::_releaseQueued() { Util::failQueued(handler_, queue_); }

}  // namespace _kiv::proto::filter
