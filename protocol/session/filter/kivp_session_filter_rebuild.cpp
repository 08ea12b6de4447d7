/*
 * Turns the decoded bytes held in a filter back into one typed message. It reads the header first,
 * picks the message class from the header's kind tests, and lets that class read the rest from the
 * same filter. The header passes from the function to the new message along the way, and smart
 * pointers hold whichever of the two is still unfinished, so a failed read leaves nothing behind.
 */
#include "protocol/session/filter/kivp_session_filter_util.h"

#include <memory>

#include "foundation/rt/exceptions.h"
#include "protocol/messages/filter/kivp_message_io_filter.h"
#include "protocol/messages/filter/kivp_message_io_stage.h"
#include "protocol/messages/kivp_compressed_message.h"
#include "protocol/messages/kivp_data_chunk_messages.h"
#include "protocol/messages/kivp_exception.h"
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
#include "protocol/messages/kivp_signal_message.h"
#include "protocol/messages/kivp_single_file_request_message.h"
#include "protocol/messages/kivp_single_file_sync_response_message.h"
#include "protocol/messages/kivp_text_block_messages.h"
#include "transport/io/kivt_exceptions.h"

// Kept apart from the rest of the stages' helpers: the receive path's decoder, linked on its own
// by the fuzz targets.

namespace _kiv::proto::filter {

using namespace ::_kiv::proto::msg;

namespace {

// Builds the message around the header and reads its body. The header comes in by reference so
// that it stays with the caller if createInstance throws.
template <class Message>
KivpMessage* readAs(std::unique_ptr<KivpMessageHeader>& header, ::_kiv::proto::msg::filter::KivpMessageIOFilter* filter) {
    std::unique_ptr<Message> message(Message::createInstance(header.get()));
    // The message holds the header from here on; keeping it in the unique_ptr as well would free
    // it twice.
    header.release();
    // If the read throws, the unique_ptr deletes the half-read message.
    message->s_recv(filter);
    return message.release();
}

// Same steps as readAs, kept separate because createInstance takes a second argument here; null is
// passed, as a received message has no source message yet.
KivpMessage* readCompressed(std::unique_ptr<KivpMessageHeader>& header, ::_kiv::proto::msg::filter::KivpMessageIOFilter* filter) {
    std::unique_ptr<KivpCompressedMessage> message(KivpCompressedMessage::createInstance(header.get(), nullptr));
    header.release();
    message->s_recv(filter);
    return message.release();
}

}  // namespace

// Returns a new message that the caller owns, or throws; it does not return null. The caller
// supplies the class name and both texts, so the errors name the stage that was decoding.
KivpMessage* KivpSessionFilterUtil::rebuild(::_kiv::proto::msg::filter::KivpMessageIOFilter* filter, bool compressedAllowed,
                                            const char* clazz, const char* endOfStreamText,
                                            const char* unknownText) {
    try {
        // A decoding stage holds exactly the decoded bytes; with none there is no header to read.
        if (filter->getStage() == nullptr || filter->getStage()->_get_deliverable() == 0) {
            throw ::_kiv::proto::KivpException(clazz, __LINE__, endOfStreamText, 0);
        }
        // The header is owned here until one of the readers takes it over.
        std::unique_ptr<KivpMessageHeader> header(KivpMessageHeader::createInstance(false));
        bool endOfStream = false;
        try {
            header->s_recv(filter, &endOfStream);
        } catch (const ::luzo::_rt::LuzoIllegalStateException& e) {
            // A decoding stage refuses a read past its decoded bytes: they ended inside the header.
            throw ::_kiv::proto::KivpException(clazz, __LINE__, endOfStreamText, &e, 0);
        }
        // The end may be reported through the flag or through the exception above; both give the
        // caller the same error text.
        if (endOfStream) {
            throw ::_kiv::proto::KivpException(clazz, __LINE__, endOfStreamText, 0);
        }
        // A plain pointer serves for the kind tests. It stays valid through them, as the header is
        // handed over only inside the reader that is finally called.
        KivpMessageHeader* h = header.get();
        // When compressed messages are not allowed, such a header gets no special treatment and
        // has to match one of the tests below or be refused as unknown.
        if (compressedAllowed && h->isCompressed()) {
            return readCompressed(header, filter);
        }
        // Single and multiple forms have classes of their own, so they are told apart here and not
        // left to the body reader. The first matching test wins.
        if (h->isSingleDataChunk()) return readAs<KivpSingleDataChunkMessage>(header, filter);
        if (h->isMultipleDataChunk()) return readAs<KivpMultipleDataChunkMessage>(header, filter);
        if (h->isSingleTextBlock()) return readAs<KivpSingleTextBlockMessage>(header, filter);
        if (h->isMultipleTextBlock()) return readAs<KivpMultipleTextBlockMessage>(header, filter);
        if (h->isSingleFileRequest()) return readAs<KivpSingleFileRequestMessage>(header, filter);
        if (h->isMultipleFileRequest()) return readAs<KivpMultipleFileRequestMessage>(header, filter);
        if (h->isSingleFileResponse()) return readAs<KivpSingleFileResponseMessage>(header, filter);
        if (h->isMultipleFileResponse()) return readAs<KivpMultipleFileResponseMessage>(header, filter);
        if (h->isSingleFileSyncRequest()) return readAs<KivpSingleFileSyncRequestMessage>(header, filter);
        if (h->isMultipleFileSyncRequest()) return readAs<KivpMultipleFileSyncRequestMessage>(header, filter);
        if (h->isSingleFileSyncResponse()) return readAs<KivpSingleFileSyncResponseMessage>(header, filter);
        if (h->isMultipleFileSyncResponse()) return readAs<KivpMultipleFileSyncResponseMessage>(header, filter);
        if (h->isRequest()) return readAs<KivpRequestMessage>(header, filter);
        if (h->isResponse()) return readAs<KivpResponseMessage>(header, filter);
        if (h->isSignal()) return readAs<KivpSignalMessage>(header, filter);
        if (h->isNop()) return readAs<KivpNopMessage>(header, filter);
        // Nothing has been read past the header at this point; the unique_ptr frees it as the
        // exception leaves.
        throw ::_kiv::proto::KivpException(clazz, __LINE__, unknownText, 0);
    } catch (const ::_kiv::transport::io::KivtIOException& e) {
        // Transport and message errors are wrapped with the original as cause, so callers can
        // handle both as a KivpException.
        throw ::_kiv::proto::KivpException(clazz, __LINE__, &e, 0);
    } catch (const KivpMessageException& e) {
        throw ::_kiv::proto::KivpException(clazz, __LINE__, &e, 0);
    }
}

}  // namespace _kiv::proto::filter
