/*
 * Shared helpers that sort messages by kind and settle who holds them on the way through the
 * filter stages. Outbound messages are moved between the queue and typed slots by toSlot and
 * handOut, written by writeInto, and given up through failOutbound, which tells the session
 * handler. Inbound ones are given back to the receiver through giveBackInbound. The two queue
 * helpers shut a queue down and apply these endings to what it still held, and caughtForAbort
 * turns a caught exception into an object that can outlive its handler.
 */
#include "protocol/session/filter/kivp_session_filter_util.h"

#include <exception>
#include <memory>

#include "foundation/rt/exceptions.h"
#include "protocol/messages/filter/kivp_message_io_filter.h"
#include "protocol/messages/filter/kivp_message_io_stage.h"
#include "protocol/messages/kivp_compressed_message.h"
#include "protocol/messages/kivp_data_chunk_messages.h"
#include "protocol/messages/kivp_exception.h"
#include "protocol/messages/kivp_file_request_message.h"
#include "protocol/messages/kivp_file_response_messages.h"
#include "protocol/messages/kivp_file_sync_messages.h"
#include "protocol/messages/kivp_message_exception.h"
#include "protocol/messages/kivp_message_header.h"
#include "protocol/messages/kivp_multiple_file_request_message.h"
#include "protocol/messages/kivp_multiple_file_response_message.h"
#include "protocol/messages/kivp_multiple_file_sync_request_message.h"
#include "protocol/messages/kivp_nop_message.h"
#include "protocol/messages/kivp_request_message.h"
#include "protocol/messages/kivp_response_message.h"
#include "protocol/messages/kivp_secure_message.h"
#include "protocol/messages/kivp_signal_message.h"
#include "protocol/messages/kivp_single_file_request_message.h"
#include "protocol/messages/kivp_single_file_sync_response_message.h"
#include "protocol/messages/kivp_text_block_messages.h"
#include "protocol/session/filter/kivp_filter_message_queue.h"
#include "protocol/session/kivp_session_handler.h"
#include "protocol/session/kivp_session_receiver.h"
#include "protocol/session/kivp_session_thread_util.h"
#include "transport/io/kivt_exceptions.h"

namespace _kiv::proto::filter {

namespace lr = ::luzo::_rt;
using namespace ::_kiv::proto::msg;

// Lets a data chunk drop its data early while the message itself lives on for reporting. Null and
// other kinds are left alone.
void KivpSessionFilterUtil::releaseEncodedData(KivpMessage* message) {
    if (message != nullptr && message->isDataChunk()) {
        static_cast<KivpDataChunkMessage*>(message)->releaseData();
    }
}

void KivpSessionFilterUtil::release(KivpMessage* message) {
    // The object is deleted only when release() returns true. In both cases the caller has given
    // up its reference and must not use the pointer again.
    if (message != nullptr && message->release()) {
        delete message;
    }
}

// Gives the next idle wait: 0 starts at 1000, then it doubles up to 64000. Repeated calls give
// 1000, 2000, 4000, 8000, 16000, 32000, 64000 and then stay there.
unsigned int KivpSessionFilterUtil::nextIdleWait(unsigned int wait) {
    if (wait == 0) {
        return 1000;
    }
    // A value at or over the limit comes back unchanged, so 70000 stays 70000; this also keeps the
    // doubling below from overflowing.
    if (wait >= 64000) {
        return wait;
    }
    // The cap matters for values off the usual series: 40000 would double to 80000 and becomes
    // 64000.
    return wait * 2 > 64000 ? 64000 : wait * 2;
}

// Stores the pointer in the slot of its kind and takes no reference. The message must not be null.
// Other slots are not cleared, so pass fresh ones; on false nothing was stored and the caller
// still has to deal with the message.
bool KivpSessionFilterUtil::toSlot(KivpMessage* message, KivpSessionFilterSlots& slots) {
    // Wrappers are tested first, so a secure or compressed message lands in its own slot whatever
    // the later kind tests would say.
    if (message->isSecure()) {
        slots.secure = static_cast<KivpSecureMessage*>(message);
    } else if (message->isCompressed()) {
        slots.compressed = static_cast<KivpCompressedMessage*>(message);
    } else if (message->isRequest()) {
        slots.request = static_cast<KivpRequestMessage*>(message);
    } else if (message->isResponse()) {
        slots.response = static_cast<KivpResponseMessage*>(message);
    } else if (message->isFileRequest()) {
        slots.fileRequest = static_cast<KivpFileRequestMessage*>(message);
    } else if (message->isFileResponse()) {
        slots.fileResponse = static_cast<KivpFileResponseMessage*>(message);
    } else if (message->isDataChunk()) {
        slots.dataChunk = static_cast<KivpDataChunkMessage*>(message);
    } else if (message->isFileSyncRequest()) {
        slots.fileSyncRequest = static_cast<KivpFileSyncRequestMessage*>(message);
    } else if (message->isFileSyncResponse()) {
        slots.fileSyncResponse = static_cast<KivpFileSyncResponseMessage*>(message);
    } else if (message->isTextBlock()) {
        slots.textBlock = static_cast<KivpTextBlockMessage*>(message);
    } else if (message->isSignal()) {
        slots.signal = static_cast<KivpSignalMessage*>(message);
    } else if (message->isNop()) {
        slots.nop = static_cast<KivpNopMessage*>(message);
    } else {
        return false;
    }
    return true;
}

namespace {

// Moves one slot to the caller's pointer and counts it. An empty slot is skipped and leaves the
// caller's variable as it was, so callers should start with null pointers.
template <class T>
void put(T* value, T** out, unsigned short& count) {
    if (value == nullptr) {
        return;
    }
    if (out == nullptr) {
        // The message has no place to go, so it is released before the throw.
        KivpSessionFilterUtil::release(value);
        throw lr::LuzoNullPointerException(KivpSessionFilterUtil::CLAZZ, __LINE__);
    }
    *out = value;
    ++count;
}

}  // namespace

// Returns how many slots were filled: with a request and a nop present the result is 2. The filled
// pointers now belong to the caller, although the slots still show them.
unsigned short KivpSessionFilterUtil::handOut(KivpSessionFilterSlots& s, const KivpMessageSlots& out) {
    unsigned short count = 0;
    put(s.request, out.request, count);
    put(s.response, out.response, count);
    put(s.fileRequest, out.fileRequest, count);
    put(s.dataChunk, out.dataChunk, count);
    put(s.fileResponse, out.fileResponse, count);
    put(s.fileSyncRequest, out.fileSyncRequest, count);
    put(s.fileSyncResponse, out.fileSyncResponse, count);
    put(s.textBlock, out.textBlock, count);
    put(s.signal, out.signal, count);
    put(s.nop, out.nop, count);
    put(s.compressed, out.compressed, count);
    put(s.secure, out.secure, count);
    return count;
}

// Ends an outbound message that will not be sent: unwraps it, tells the handler by kind, and drops
// the reference. Null is accepted, so callers can pass slots without testing them.
void KivpSessionFilterUtil::failOutbound(KivpSessionHandler* handler, KivpMessage* message) {
    if (message == nullptr) {
        return;
    }
    KivpMessage* inner = message;
    // The handler knows the original message, not the wrapper around it. For a compressed message
    // holding a data chunk, the chunk is taken out, the wrapper released, and failDataChunk called
    // with the chunk.
    if (message->isSecure()) {
        inner = static_cast<KivpSecureMessage*>(message)->takeSource();
    } else if (message->isCompressed()) {
        inner = static_cast<KivpCompressedMessage*>(message)->takeSource();
    }
    // For a plain message inner and message are the same object; releasing it here would drop its
    // reference before the report below.
    if (inner != message) {
        release(message);
    }
    // A wrapper without a source has been released by now and there is nothing to report.
    if (inner == nullptr) {
        return;
    }
    // Exceptions from the handler are logged and go no further, because this runs inside catch
    // blocks and cleanup loops where the remaining messages still need their turn.
    try {
        // With no handler the report is skipped, but the message is still released below.
        if (handler != nullptr) {
            if (inner->isDataChunk()) {
                handler->failDataChunk(static_cast<KivpDataChunkMessage*>(inner));
            } else if (inner->isTextBlock()) {
                handler->failTextBlock(static_cast<KivpTextBlockMessage*>(inner));
            } else if (inner->isFileRequest()) {
                handler->failFileRequest(static_cast<KivpFileRequestMessage*>(inner));
            } else if (inner->isFileResponse()) {
                handler->failFileResponse(static_cast<KivpFileResponseMessage*>(inner));
            } else if (inner->isFileSyncRequest()) {
                handler->failFileSyncRequest(static_cast<KivpFileSyncRequestMessage*>(inner));
            } else if (inner->isFileSyncResponse()) {
                handler->failFileSyncResponse(static_cast<KivpFileSyncResponseMessage*>(inner));
            } else if (inner->isRequest()) {
                handler->failRequest(static_cast<KivpRequestMessage*>(inner));
            } else if (inner->isResponse()) {
                handler->failResponse(static_cast<KivpResponseMessage*>(inner));
            } else if (inner->isSignal()) {
                handler->failSignal(static_cast<KivpSignalMessage*>(inner));
            } else if (inner->isNop()) {
                handler->failNop(static_cast<KivpNopMessage*>(inner));
            }
        }
    } catch (const lr::LuzoException& e) {
        ::_kiv::proto::KivpSessionThreadUtil::logCaught(CLAZZ, __LINE__, e, nullptr);
    } catch (const std::exception& e) {
        ::_kiv::proto::KivpSessionThreadUtil::logCaught(CLAZZ, __LINE__, e);
    } catch (...) {
        ::_kiv::proto::KivpSessionThreadUtil::logCaughtSomething(CLAZZ, __LINE__);
    }
    // Runs whether or not the handler threw, so a failed report does not leak the message.
    release(inner);
}

// Fails whatever the slots hold; empty ones are ignored. The pointers are not cleared, so the
// slots must not be used afterwards.
void KivpSessionFilterUtil::failOutbound(KivpSessionHandler* handler, KivpSessionFilterSlots& slots) {
    failOutbound(handler, slots.dataChunk);
    failOutbound(handler, slots.textBlock);
    failOutbound(handler, slots.request);
    failOutbound(handler, slots.response);
    failOutbound(handler, slots.fileRequest);
    failOutbound(handler, slots.fileResponse);
    failOutbound(handler, slots.fileSyncRequest);
    failOutbound(handler, slots.fileSyncResponse);
    failOutbound(handler, slots.signal);
    failOutbound(handler, slots.nop);
    failOutbound(handler, slots.compressed);
    failOutbound(handler, slots.secure);
}

void KivpSessionFilterUtil::failQueued(KivpSessionHandler* handler, KivpFilterMessageQueue& queue) {
    // The queue is closed and emptied in one call, so a late offer is refused instead of landing
    // in a queue that no one drains.
    for (KivpMessage* message : queue.shutdownAndTake()) {
        failOutbound(handler, message);
    }
}

// Returns a received message that will not be delivered. The receiver's call for its kind settles
// the message, so on that path it is not released here.
void KivpSessionFilterUtil::giveBackInbound(KivpSessionReceiver* receiver, KivpMessage* message) {
    if (message == nullptr) {
        return;
    }
    try {
        // The receiver has no call for wrappers; these, and messages without a receiver, go to the
        // plain release at the end.
        if (receiver != nullptr && !message->isSecure() && !message->isCompressed()) {
            if (message->isDataChunk()) {
                receiver->dataChunkOnNotified(static_cast<KivpDataChunkMessage*>(message));
            } else if (message->isTextBlock()) {
                receiver->textBlockOnNotified(static_cast<KivpTextBlockMessage*>(message));
            } else if (message->isFileRequest()) {
                receiver->fileRequestOnNotified(static_cast<KivpFileRequestMessage*>(message));
            } else if (message->isFileResponse()) {
                receiver->fileResponseOnNotified(static_cast<KivpFileResponseMessage*>(message));
            } else if (message->isFileSyncRequest()) {
                receiver->fileSyncRequestOnNotified(static_cast<KivpFileSyncRequestMessage*>(message));
            } else if (message->isFileSyncResponse()) {
                receiver->fileSyncResponseOnNotified(static_cast<KivpFileSyncResponseMessage*>(message));
            } else if (message->isRequest()) {
                receiver->requestOnNotified(static_cast<KivpRequestMessage*>(message));
            } else if (message->isResponse()) {
                receiver->responseOnNotified(static_cast<KivpResponseMessage*>(message));
            } else if (message->isSignal()) {
                receiver->signalOnNotified(static_cast<KivpSignalMessage*>(message));
            } else if (message->isNop()) {
                receiver->nopOnNotified(static_cast<KivpNopMessage*>(message));
            } else {
                // A kind the receiver has no call for still has to be dropped.
                release(message);
            }
            // Leaving here keeps the message from being released again below.
            return;
        }
    } catch (const lr::LuzoException& e) {
        ::_kiv::proto::KivpSessionThreadUtil::logCaught(CLAZZ, __LINE__, e, nullptr);
    }
    release(message);
}

// The inbound counterpart of failQueued: the queue is shut down first, then its messages go back
// one by one.
void KivpSessionFilterUtil::giveBackQueued(KivpSessionReceiver* receiver, KivpFilterMessageQueue& queue) {
    for (KivpMessage* message : queue.shutdownAndTake()) {
        giveBackInbound(receiver, message);
    }
}

// Sends the message into the filter through its concrete class; the kind test before each cast is
// what makes the cast valid. The message is not released, so it stays with the caller on success
// and on error.
void KivpSessionFilterUtil::writeInto(KivpMessage* message, ::_kiv::proto::msg::filter::KivpMessageIOFilter* filter_) {
    if (message->isDataChunk()) {
        static_cast<KivpDataChunkMessage*>(message)->s_send(filter_);
    } else if (message->isTextBlock()) {
        static_cast<KivpTextBlockMessage*>(message)->s_send(filter_);
    } else if (message->isFileRequest()) {
        static_cast<KivpFileRequestMessage*>(message)->s_send(filter_);
    } else if (message->isFileResponse()) {
        static_cast<KivpFileResponseMessage*>(message)->s_send(filter_);
    } else if (message->isFileSyncRequest()) {
        static_cast<KivpFileSyncRequestMessage*>(message)->s_send(filter_);
    } else if (message->isFileSyncResponse()) {
        static_cast<KivpFileSyncResponseMessage*>(message)->s_send(filter_);
    } else if (message->isRequest()) {
        static_cast<KivpRequestMessage*>(message)->s_send(filter_);
    } else if (message->isResponse()) {
        static_cast<KivpResponseMessage*>(message)->s_send(filter_);
    } else if (message->isSignal()) {
        static_cast<KivpSignalMessage*>(message)->s_send(filter_);
    } else if (message->isNop()) {
        static_cast<KivpNopMessage*>(message)->s_send(filter_);
    } else if (message->isCompressed()) {
        // A compressed message is written like a plain one, which lets the encryption stage wrap
        // it. A secure message has no branch and ends in the exception below.
        static_cast<KivpCompressedMessage*>(message)->s_send(filter_);
    } else {
        throw KivpException(CLAZZ, __LINE__, "Unknown type message.", 0);
    }
}

// Logs the exception being handled and returns a heap object for it, which the caller must delete.
// Copies are needed because the caught object goes away when its handler ends.
lr::LuzoException* KivpSessionFilterUtil::caughtForAbort(const char* clazz, int line) {
    using ::_kiv::proto::KivpSessionThreadUtil;
    // Rethrows the current exception to sort it by type. Call this only from inside a catch block:
    // with no exception in flight, a bare throw ends in std::terminate.
    try {
        throw;
    } catch (const KivpMessageException& e) {
        KivpSessionThreadUtil::logCaught(clazz, line, e, nullptr);
        // The clone keeps the concrete type, so whoever receives the abort can still tell a
        // message error from a transport error.
        return e.createClone();
    } catch (const ::_kiv::proto::KivpException& e) {
        KivpSessionThreadUtil::logCaught(clazz, line, e, nullptr);
        return e.createClone();
    } catch (const ::_kiv::transport::io::KivtIOException& e) {
        KivpSessionThreadUtil::logCaught(clazz, line, e, nullptr);
        return e.createClone();
    } catch (const lr::LuzoStdException& e) {
        KivpSessionThreadUtil::logCaught(clazz, line, e, nullptr);
        return e.createClone();
    } catch (const lr::LuzoRuntimeException& e) {
        KivpSessionThreadUtil::logCaught(clazz, line, e, nullptr);
        return e.createClone();
    } catch (const lr::LuzoException& e) {
        KivpSessionThreadUtil::logCaught(clazz, line, e, nullptr);
        // Catches the remaining exceptions of this family and wraps them in a LuzoStdException. It
        // has to stay after the specific handlers, since C++ takes the first one that matches and
        // the base type would swallow them.
        return new lr::LuzoStdException(clazz, line, &e);
    } catch (const std::exception& e) {
        KivpSessionThreadUtil::logCaught(clazz, line, e);
        return new lr::LuzoStdException(clazz, line, e);
    } catch (...) {
        KivpSessionThreadUtil::logCaughtSomething(clazz, line);
        // Nothing is known about the object thrown, so the result carries just the place where it
        // was caught.
        return new lr::LuzoStdException(clazz, line);
    }
}

}  // namespace _kiv::proto::filter
