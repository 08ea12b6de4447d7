/*
 * Deflates a message as it is written and hands the result over as a compressed message.
 * msg_header_start prepares the outer header and resets the deflater, s_send takes header and body
 * bytes alike, msg_payload_start ties the written message to its compressed counterpart, and
 * msg_payload_end closes the stream so that takeCompressed can give it away. Input gathers in
 * block_, passes through deflater_ and lands in output_, which grows on demand. An error, a new
 * header or destruction goes through _drop, which gives up the unfinished message but leaves the
 * output memory in place.
 */
#include "protocol/messages/filter/kivp_message_compression_filter.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#include "foundation/cutil/luzo_wipe.h"
#include "foundation/log/luzo_log.h"
#include "foundation/rt/exceptions.h"
#include "foundation/util/zip/luzo_deflater.h"
#include "protocol/messages/filter/kivp_message_buffer_pool.h"
#include "protocol/messages/filter/kivp_message_filter_utility.h"
#include "protocol/messages/kivp_compressed_message.h"
#include "protocol/messages/kivp_message_exception.h"
#include "protocol/messages/kivp_message_header.h"
#include "protocol/messages/struct/header/kivp_struct_extension_header.h"

namespace _kiv::proto::msg::filter {

namespace lr = ::luzo::_rt;
using _struct::header::KivpStructBodyEncodingExtensionHeader;

KivpMessageCompressionFilter::KivpMessageCompressionFilter(uint16_t levelFlag) {
    const int level = KivpMessageFilterUtility::toLuzoDeflaterLevel(levelFlag);
    deflater_.reset(::luzo::util::zip::LuzoDeflater::createInstance(level, INPUT_BLOCK_SIZE_));
}

KivpMessageCompressionFilter::~KivpMessageCompressionFilter() {
    _drop();
    _release_output();
}

void KivpMessageCompressionFilter::_release_output() noexcept {
    KivpMessageBufferPool::shared().release(output_, outputCapacity_);
    output_ = nullptr;
    outputCapacity_ = 0;
    outputLength_ = 0;
}

void KivpMessageCompressionFilter::_grow() {
    // Adding the last length spares a similar message from growing. After one of 20000 bytes the
    // first request is at least 28192, so 20000 bytes of output still leave the 8192 free that
    // _pull asks for.
    const size_t wanted = std::max<size_t>({2 * outputCapacity_, lastLength_ + OUTPUT_CHUNK_SIZE_,
                                            KivpMessageBufferPool::MIN_POOLED_});
    size_t capacity = 0;
    auto* grown = static_cast<uint8_t*>(KivpMessageBufferPool::shared().acquire(wanted, &capacity));
    if (grown == nullptr) {
        throw lr::LuzoStdException(CLAZZ, __LINE__, std::bad_alloc());
    }
    if (outputLength_ != 0) {
        std::memcpy(grown, output_, outputLength_);
    }
    // _release_output sets outputLength_ to zero, so the count is saved across the call. The copy
    // above has to come first, while the old block is still held.
    const size_t length = outputLength_;
    _release_output();
    output_ = grown;
    outputCapacity_ = capacity;
    outputLength_ = length;
}

// Leaves output_ and its length untouched, because msg_header_start wipes those bytes and reuses
// the block. Calling it with nothing in progress changes nothing.
void KivpMessageCompressionFilter::_drop() noexcept {
    if (compressed_ != nullptr) {
        // The source is still the caller's until the compressed message is taken.
        compressed_->takeSource();
        compressed_.reset();
    }
    outerHeader_.reset();
    header_ = nullptr;
    message_ = nullptr;
    finished_ = false;
}

void KivpMessageCompressionFilter::msg_header_start(KivpMessageHeader* header) {
    if (header == nullptr) {
        throw lr::LuzoNullPointerException(CLAZZ, __LINE__);
    }
    // This runs before the header is checked, so even a refused header discards the previous
    // message, including a finished one that was not taken.
    _drop();
    if (header->isCompressed() || header->isSecure()) {
        throw lr::LuzoIllegalArgumentException(CLAZZ, __LINE__);
    }
    // Held in a local until every step that can throw is past. After a failure header_ is still
    // null, and s_send refuses to write.
    std::unique_ptr<KivpMessageHeader> outer(KivpMessageHeader::createInstance(true));
    outer->addMessageBodyEncodingFlags(KivpStructBodyEncodingExtensionHeader::FLAGS_COMPRESSED_);
    outer->setMessageBodyEncodingCommandType(header->getCommandType());
    outer->setNonEncodedCommandType(header->getCommandType());
    try {
        if (!block_) {
            block_.reset(new uint8_t[INPUT_BLOCK_SIZE_]);
        }
    } catch (const std::bad_alloc& e) {
        throw lr::LuzoStdException(CLAZZ, __LINE__, e);
    }
    blockPosition_ = 0;
    if (outputLength_ != 0) {
        // What a failed message left behind is wiped before the block serves the next one.
        luzo_wipe(output_, outputLength_);
        outputLength_ = 0;
    }
    if (!deflater_) {
        throw lr::LuzoIllegalStateException(CLAZZ, __LINE__);
    }
    // Without the reset this message would continue the previous zlib stream instead of starting
    // its own.
    deflater_->reset();
    header_ = header;
    outerHeader_ = std::move(outer);
}

void KivpMessageCompressionFilter::msg_header_end(bool endOfStream) {
    if (endOfStream) {
        _drop();
    }
}

void KivpMessageCompressionFilter::msg_header_end(const ::_kiv::_rt::KivException&) { _drop(); }

// Needs a preceding msg_header_start for each message: the outer header moves into the compressed
// message here, so a second call finds none and throws.
void KivpMessageCompressionFilter::msg_payload_start(KivpMessage* message) {
    if (message == nullptr) {
        throw lr::LuzoNullPointerException(CLAZZ, __LINE__);
    }
    if (message->isSecure() || message->isCompressed()) {
        throw lr::LuzoIllegalArgumentException(CLAZZ, __LINE__);
    }
    if (!outerHeader_) {
        throw lr::LuzoIllegalStateException(CLAZZ, __LINE__);
    }
    if (compressed_ != nullptr) {
        compressed_->takeSource();
        compressed_.reset();
    }
    compressed_.reset(KivpCompressedMessage::createInstance(outerHeader_.get(), message));
    outerHeader_.release();  // the compressed message owns it now
    message_ = message;
}

// Runs until the deflater has used up its input or ended the stream, with at least 8192 free bytes
// before each call. With a capacity of 16384 and 9000 bytes filled, 7384 are left, so the block
// grows to 32768 or more first.
void KivpMessageCompressionFilter::_pull() {
    while (!deflater_->finished() && !deflater_->needsInput()) {
        if (outputCapacity_ - outputLength_ < OUTPUT_CHUNK_SIZE_) {
            _grow();
        }
        outputLength_ += deflater_->deflate(output_ + outputLength_, outputCapacity_ - outputLength_);
    }
}

void KivpMessageCompressionFilter::_deflate_input(const uint8_t* input, size_t length) {
    deflater_->setInput(input, length);
    try {
        _pull();
    } catch (const std::bad_alloc& e) {
        throw lr::LuzoStdException(CLAZZ, __LINE__, e);
    }
}

void KivpMessageCompressionFilter::_flush_block() {
    _deflate_input(block_.get(), blockPosition_);
    // The block may be refilled now, since _pull returned with the deflater asking for new input.
    blockPosition_ = 0;
}

// Checks header_ rather than compressed_, because the header bytes arrive before msg_payload_start
// and belong to the stream too.
void KivpMessageCompressionFilter::s_send(const void* data, size_t length, int) {
    if (!block_ || !header_) {
        throw lr::LuzoIllegalStateException(CLAZZ, __LINE__);
    }
    const auto* in = static_cast<const uint8_t*>(data);
    while (length > 0) {
        // A full block is deflated only once more input arrives, so that the end of the
        // message always finds bytes waiting.
        if (blockPosition_ == INPUT_BLOCK_SIZE_) {
            _flush_block();
        }
        // The comparison is strict so that the last bytes stay behind for msg_payload_end. A write
        // of 40000 bytes into an empty block sends 16384 twice and copies the remaining 7232.
        if (blockPosition_ == 0 && length > INPUT_BLOCK_SIZE_) {
            // A whole block with more input behind it goes to the deflater from the caller's
            // bytes, just as it would from the block.
            _deflate_input(in, INPUT_BLOCK_SIZE_);
            in += INPUT_BLOCK_SIZE_;
            length -= INPUT_BLOCK_SIZE_;
            continue;
        }
        const size_t n = std::min(length, INPUT_BLOCK_SIZE_ - blockPosition_);
        std::memcpy(block_.get() + blockPosition_, in, n);
        blockPosition_ += n;
        in += n;
        length -= n;
    }
}

void KivpMessageCompressionFilter::msg_payload_end() {
    if (compressed_ == nullptr) {
        throw lr::LuzoIllegalStateException(CLAZZ, __LINE__);
    }
    // s_send leaves at least one byte waiting after any non-empty write, so zero here means that
    // nothing was written at all.
    if (blockPosition_ == 0) {
        throw KivpMessageException(CLAZZ, __LINE__, "Unexpected ending of compression.");
    }
    deflater_->setInput(block_.get(), blockPosition_);
    // Marks the waiting bytes as the last ones, so the _pull below runs on to the end of the
    // stream instead of stopping once the input is used up.
    deflater_->finish();
    try {
        _pull();
    } catch (const std::bad_alloc& e) {
        throw lr::LuzoStdException(CLAZZ, __LINE__, e);
    }
    blockPosition_ = 0;
    if (!deflater_->finished()) {
        throw KivpMessageException(CLAZZ, __LINE__, "Unexpected ending of deflater in compression.");
    }
    // The block itself becomes the compressed message's.
    compressed_->setCompressedPoolBufferPtr(outputLength_, output_, outputCapacity_);
    lastLength_ = outputLength_;
    // The compressed message has the block now. Clearing the fields keeps _release_output and the
    // next message away from it.
    output_ = nullptr;
    outputCapacity_ = 0;
    outputLength_ = 0;
    finished_ = true;
}

void KivpMessageCompressionFilter::msg_payload_end(const ::_kiv::_rt::KivException&) { _drop(); }

// Works once per finished message: clearing finished_ makes a second call return null. If nobody
// calls it, the next _drop deletes the compressed message after detaching its source.
KivpCompressedMessage* KivpMessageCompressionFilter::takeCompressed() noexcept {
    if (!finished_) {
        return nullptr;
    }
    KivpCompressedMessage* taken = compressed_.release();
    header_ = nullptr;
    message_ = nullptr;
    finished_ = false;
    return taken;
}

}  // namespace _kiv::proto::msg::filter
