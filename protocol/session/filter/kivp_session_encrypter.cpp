/*
 * Runs one thread that takes outbound messages from the stage in front, encrypts those the
 * security flags select, and queues the result for the transport side to pick up through
 * nextMessage. The stage in front is the bonding filter if one is set, else the session handler,
 * else the compressor; wiring in one of the other two clears the handler pointer. _run polls,
 * _convert encrypts and _offerMessage waits for room in the bounded queue, which links the worker
 * thread to the thread that drains it. A message that cannot go on is handed to failOutbound, so
 * the handler hears of it and the reference is dropped.
 */
#include "protocol/session/filter/kivp_session_encrypter.h"

#include <memory>
#include <new>

#include "foundation/log/luzo_log.h"
#include "foundation/rt/exceptions.h"
#include "protocol/messages/filter/kivp_message_encryption_filter.h"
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
#include "protocol/session/filter/kivp_session_compressor.h"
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

// The handler goes both to the base class and into sourceHandler_: the first is for reporting, the
// second marks the handler as the stage to poll and is cleared when another stage moves in front.
// ownFilter is null when the I/O filter is borrowed, while filter is the one used for writing in
// both cases.
KivpSessionEncrypter::KivpSessionEncrypter(KivpSessionHandler* handler, KivpSessionChannel* channel,
                                           KivpSessionSender* sender, bool header, bool content,
                                           ::_kiv::proto::msg::filter::KivpMessageIOFilter* ownFilter,
                                           ::_kiv::proto::msg::filter::KivpMessageIOFilter* filter)
    : KivpSessionStage(CLAZZ, handler, channel), sourceHandler_(handler), sender_(sender), headerSecurity_(header),
      contentSecurity_(content), ownFilter_(ownFilter), filter_(filter),
      encryptionFilter_(filter != nullptr ? filter->getEncryptionFilter() : nullptr) {}

// Builds a private I/O filter from the cipher settings and gives it to the new stage, which
// deletes it in its destructor.
KivpSessionEncrypter* KivpSessionEncrypter::createInstance(KivpSessionHandler* handler, KivpSessionChannel* channel,
                                                           KivpSessionSender* sender, bool header, bool content,
                                                           uint8_t cipher, const void* key, size_t keyLength,
                                                           uint8_t digest, bool noDataIntegrityChecking,
                                                           const void* aad, size_t aadLength) {
    // Held by a unique_ptr until the stage exists, so the throws below, or a throwing constructor,
    // do not leak the filter.
    std::unique_ptr<::_kiv::proto::msg::filter::KivpMessageIOFilter> own(::_kiv::proto::msg::filter::KivpMessageIOFilter::createEncryptionIOFilter(
        cipher, static_cast<const uint8_t*>(key), keyLength, digest, noDataIntegrityChecking,
        static_cast<const uint8_t*>(aad), aadLength));
    if (own == nullptr || own->getEncryptionFilter() == nullptr) {
        _LUZOLogUnexpected(CLAZZ, 0, __LINE__, "Internal error.");
        throw lr::LuzoIllegalArgumentException(CLAZZ, __LINE__);
    }
    // The same pointer is passed twice: once as the filter to delete later, once as the filter to
    // write through.
    auto* stage = new (std::nothrow) KivpSessionEncrypter(handler, channel, sender, header, content, own.get(), own.get());
    if (stage == nullptr) {
        throw lr::LuzoStdException(CLAZZ, __LINE__, std::bad_alloc());
    }
    // Ownership moves only after the null check: giving it up earlier would leak the filter when
    // the allocation fails.
    own.release();
    return stage;
}

// Borrows the caller's I/O filter, which must outlive the stage: ownFilter_ stays null, so the
// destructor leaves the filter alone.
KivpSessionEncrypter* KivpSessionEncrypter::createInstance(KivpSessionHandler* handler, KivpSessionChannel* channel,
                                                           KivpSessionSender* sender, bool header, bool content,
                                                           ::_kiv::proto::msg::filter::KivpMessageIOFilter* filter) {
    if (filter == nullptr) {
        throw lr::LuzoNullPointerException(CLAZZ, __LINE__);
    }
    // Without an encryption filter inside, _convert would have nowhere to take secure messages
    // from, so the mistake is reported at creation and not at the first message.
    if (filter->getEncryptionFilter() == nullptr) {
        _LUZOLogUnexpected(CLAZZ, 0, __LINE__, "Internal error.");
        throw lr::LuzoIllegalArgumentException(
            CLAZZ, __LINE__, "No encryption message filter was not found in an I/O filter supposed to be holding it.");
    }
    auto* stage = new (std::nothrow) KivpSessionEncrypter(handler, channel, sender, header, content, nullptr, filter);
    if (stage == nullptr) {
        throw lr::LuzoStdException(CLAZZ, __LINE__, std::bad_alloc());
    }
    return stage;
}

KivpSessionEncrypter::~KivpSessionEncrypter() {
    // The thread is torn down before the filter is deleted, because _convert writes through
    // filter_ and encryptionFilter_ on that thread. For a borrowed filter ownFilter_ is null and
    // the delete does nothing.
    thread_.teardown();
    delete ownFilter_;
    ownFilter_ = nullptr;
    filter_ = nullptr;
    encryptionFilter_ = nullptr;
    sourceHandler_ = nullptr;
    compressor_ = nullptr;
    bondingFilter_ = nullptr;
    sender_ = nullptr;
    handler_ = nullptr;
    channel_ = nullptr;
}

// Puts a compressor between the handler and this stage. It can be done once; a second call throws
// and leaves the first compressor in place. The compressor is given this stage as the one it
// feeds.
KivpSessionCompressor* KivpSessionEncrypter::createCompressionFilter(bool header, bool content, uint16_t level) {
    if (compressor_ != nullptr) {
        throw lr::LuzoIllegalStateException(CLAZZ, __LINE__);
    }
    compressor_ = KivpSessionCompressor::createInstance(handler_, channel_, this, header, content, level);
    // _pollNextMessage and _isFinished test sourceHandler_ before compressor_, so leaving it set
    // would bypass the compressor.
    sourceHandler_ = nullptr;
    return compressor_;
}

void KivpSessionEncrypter::setChannelBondingFilter(KivpSessionChannelBondingFilter* filter) {
    _setBondingFilter(filter, compressor_ != nullptr, "encrypter");
    // The bonding filter is now the source, so the handler must no longer be polled directly from
    // here.
    sourceHandler_ = nullptr;
}

// Call it after the compressor or bonding filter has been set: the thread chooses its source from
// those pointers, and they are read here without a lock.
void KivpSessionEncrypter::start() {
    // QwTP's sending ring already holds what the path needs in flight: encrypted messages queued
    // in front of it would only add their size to the process.
    if (channel_ != nullptr && channel_->isQwtp()) {
        queue_.setBound(KivpFilterMessageQueue::RINGED_MIN_MESSAGES_, KivpFilterMessageQueue::RINGED_MAX_BYTES_);
    }
    _start(THREAD_NAME_, "Starting a encrypter thread was failed. ");
}

void KivpSessionEncrypter::halt() {
    // Set before the stop request, so that an _offerMessage woken by the stop already sees the
    // halt and logs it as the reason.
    halted_ = true;
    thread_.stop();
}

// Takes at most one message and does not wait: an empty queue gives 0. The caller needs a slot for
// the kind that turns up, since handOut throws when a filled kind has no place to go.
unsigned short KivpSessionEncrypter::nextMessage(const KivpMessageSlots& out) {
    KivpMessage* message = queue_.poll();
    if (message == nullptr) {
        return 0;
    }
    KivpSessionFilterSlots slots;
    // A message of unknown kind has already left the queue, so it must be failed here before the
    // throw or it would be lost.
    if (!Util::toSlot(message, slots)) {
        Util::failOutbound(handler_, message);
        throw KivpException(CLAZZ, __LINE__, "Unknown type message.", 0);
    }
    return Util::handOut(slots, out);
}

// Sent or failed, the secure message ends the same way at this stage: one reference is dropped.
void KivpSessionEncrypter::completeSecure(KivpSecureMessage* message) { Util::release(message); }

void KivpSessionEncrypter::failSecure(KivpSecureMessage* message) { Util::release(message); }

void KivpSessionEncrypter::onNoTransportWorkAnyMore() {
    // Shutting the queue down comes first: the waiting messages are failed, and a worker still
    // trying to offer one gets an exception from the queue and fails its message too. Only then
    // does the news travel on to the compressor, or to the channel when there is none.
    Util::failQueued(handler_, queue_);
    if (compressor_ != nullptr) {
        compressor_->onNoTransportWorkAnyMore();
    } else if (channel_ != nullptr) {
        channel_->onNoTransportWorkAnyMore();
    }
}

void KivpSessionEncrypter::setNoBlockRecvMessageBoundary() {
    if (sender_ == nullptr) {
        throw lr::LuzoIllegalStateException(CLAZZ, __LINE__);
    }
    sender_->setNoBlockRecvMessageBoundary();
}

void KivpSessionEncrypter::_abort(lr::LuzoException& e) {
    if (sender_ != nullptr) {
        sender_->abort(e);
    }
}

// The loop ends when _isFinished says so or when an exception leaves it. Each pass starts with
// empty slots, so a pointer found in them was put there by this pass.
void KivpSessionEncrypter::_run() {
    unsigned int wait = 0;
    while (!_isFinished()) {
        KivpSessionFilterSlots slots;
        _pollNextMessage(slots);
        bool handled = false;
        try {
            // The callback's converted flag becomes _convert's encrypt argument. A message that
            // the flags leave in clear still goes through _convert, which queues it unchanged, so
            // both sorts share one queue and keep their order.
            handled = _convertPlain(slots, headerSecurity_, contentSecurity_,
                                    [this](KivpMessage* message, bool converted, bool timed) {
                                        _convert(message, converted, timed);
                                    });
            if (slots.compressed != nullptr) {
                // A compressed message is always encrypted: its bytes never cross in clear,
                // whatever the security flags say.
                KivpCompressedMessage* compressed = slots.compressed;
                // Cleared before _convert, which fails the message itself on error; a pointer left
                // here would make the catch below fail it a second time.
                slots.compressed = nullptr;
                compressed->_fix2send();
                _convert(compressed, true, compressed->isDataChunkAsNonEncoded());
                handled = true;
            }
            // Secure messages are made by this stage, so one arriving from the stage in front
            // means the stages are wired wrongly.
            if (slots.secure != nullptr) {
                _LUZOLogUnexpected(CLAZZ, 0, __LINE__, "Internal error.");
                throw lr::LuzoRuntimeException(CLAZZ, __LINE__);
            }
        } catch (...) {
            // Whatever this pass still held is given up with the failure.
            Util::failOutbound(handler_, slots);
            throw;
        }
        if (handled) {
            // Work sets the wait back to 1000 and polls again at once; _waitInFront is reached
            // only when a pass handled nothing.
            wait = 1000;
            continue;
        }
        _waitInFront(wait, sourceHandler_, compressor_);
    }
}

// Asks the one active source for messages, testing in the same order as _isFinished. Finding
// nothing is normal and leaves the slots empty.
void KivpSessionEncrypter::_pollNextMessage(KivpSessionFilterSlots& s) {
    if (bondingFilter_ != nullptr) {
        const bool content = channel_ != nullptr && channel_->canSendContent();
        const bool header = channel_ != nullptr && channel_->canSendHeader();
        // The channel's two permissions decide which slots the bonding filter may fill. With
        // header but not content, the data chunk pointer is null; with content alone, only the
        // data chunk is offered; with neither, nothing is polled in this pass.
        if (header) {
            KivpMessageSlots out = s.plain();
            out.dataChunk = content ? &s.dataChunk : nullptr;
            bondingFilter_->nextMessage(out);
        } else if (content) {
            bondingFilter_->nextMessage({.dataChunk = &s.dataChunk});
        }
    } else if (sourceHandler_ != nullptr) {
        bool noBlock = false;
        sourceHandler_->nextMessage(s.plain(), &noBlock);
        // The handler can ask for a receive boundary along with the messages it hands over.
        if (noBlock) {
            try {
                setNoBlockRecvMessageBoundary();
            } catch (...) {
                // _run polls outside its try block, so messages already handed over would have no
                // one to fail them if the boundary call throws. The ten plain kinds are failed
                // here for that reason.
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
    } else if (compressor_ != nullptr) {
        // The compressor may pass on a compressed message as well as plain ones, so it gets the
        // full set of slots.
        compressor_->nextMessage(s.all());
    } else {
        _LUZOLogUnexpected(CLAZZ, 0, __LINE__, "Internal error.");
        throw lr::LuzoStdException(CLAZZ, __LINE__);
    }
}

// Takes over the message. It ends up in the queue, as it is or inside a secure message, or it is
// failed, so the caller must not touch it afterwards.
void KivpSessionEncrypter::_convert(KivpMessage* message, bool encrypt, bool timed) {
    if (message == nullptr) {
        throw lr::LuzoNullPointerException(CLAZZ, __LINE__);
    }
    if (!encrypt) {
        _offerMessage(message);
        return;
    }
    KivpSecureMessage* secure = nullptr;
    try {
        if (encryptionFilter_ == nullptr) {
            throw lr::LuzoIllegalStateException(CLAZZ, __LINE__);
        }
        _writeCounted(message, filter_, timed);
        // Writing through filter_ leaves the result in the encryption filter, and it must be taken
        // before the next message is written. A null result counts as a failure of this message.
        secure = encryptionFilter_->takeEncrypted();
        if (secure == nullptr) {
            throw KivpMessageException(CLAZZ, __LINE__, "No message encrypted is taken from encryption filter.");
        }
    } catch (...) {
        Util::failOutbound(handler_, message);
        throw;
    }
    // The secure message carries the source now, only to report it sent or failed: its data
    // is never read again, so it goes back before the encrypted copy waits for the transport.
    // A compressed wrapper is ours to drop.
    Util::releaseEncodedData(secure->getSource());
    if (message->isCompressed()) {
        Util::release(message);
    }
    _offerMessage(secure);
}

// Blocks the worker while the queue is full, which holds back polling of the stage in front.
void KivpSessionEncrypter::_offerMessage(KivpMessage* message) {
    try {
        for (;;) {
            if (queue_.offer(message)) {
                return;
            }
            // A return from the wait does not promise room, so stop and halt are checked and the
            // offer is tried again.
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
    // Reached on halt, on stop and after a queue shutdown. For a secure message failOutbound
    // unwraps the source, so the handler is told about the message it knows.
    Util::failOutbound(handler_, message);
}

// A halt finishes at once, even with messages still queued. Otherwise the source must have
// finished and the queue must be empty: ending after the source alone would count messages as done
// that the transport has not yet picked up.
bool KivpSessionEncrypter::_isFinished() {
    if (halted_) {
        return true;
    }
    if (bondingFilter_ != nullptr) {
        if (!bondingFilter_->isFinishedOutbound()) {
            return false;
        }
    } else if (sourceHandler_ != nullptr) {
        // handler_ is what reports the end here, so polling the handler without it is an illegal
        // state.
        if (handler_ == nullptr) {
            throw lr::LuzoIllegalStateException(CLAZZ, __LINE__);
        }
        if (!handler_->isFinished(false)) {
            return false;
        }
    } else if (compressor_ != nullptr) {
        if (!compressor_->isFinished()) {
            return false;
        }
    } else {
        _LUZOLogUnexpected(CLAZZ, 0, __LINE__, "Internal error.");
        throw lr::LuzoStdException(CLAZZ, __LINE__);
    }
    return queue_.size() == 0;
}

void KivpSessionEncrypter::_releaseQueued() { Util::failQueued(handler_, queue_); }

}  // namespace _kiv::proto::filter
