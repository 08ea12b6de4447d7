/*
 * Carries a compressed message over a filter: the header, a short head that names the first inner
 * body, then the deflated bytes. For sending, a setter supplies the bytes, _fix2send settles the
 * length and s_send writes everything out; s_recv does the reverse and fills a buffer of its own.
 * data_ and dataLength_ are a view of the current bytes, while sendBuffer_ and recvBuffer_ record
 * what this object must release. The two owned buffers are kept apart because they are released
 * differently.
 */
#include "protocol/messages/kivp_compressed_message.h"

#include <cstdlib>
#include <limits>
#include <new>

#include "foundation/log/luzo_log.h"
#include "foundation/rt/exceptions.h"
#include "protocol/messages/filter/kivp_message_buffer_pool.h"
#include "protocol/messages/filter/kivp_message_io_filter.h"
#include "protocol/messages/filter/kivp_message_receive_block.h"
#include "protocol/messages/kivp_message_exception.h"
#include "protocol/messages/struct/kivp_struct_exception.h"
#include "transport/io/kivt_exceptions.h"

namespace _kiv::proto::msg {

using _struct::KivpStructException;

KivpCompressedMessage::KivpCompressedMessage(KivpMessageHeader* header, KivpMessage* source)
    : KivpMessage(header), source_(source) {
    // The wrapper's own type; the header keeps the inner type it recorded before.
    header_->setCommandType(CMD_);
}

KivpCompressedMessage::~KivpCompressedMessage() {
    _release_send_buffer();
    _release_receive_buffer();
    // Another holder may still use the source; the last one deletes it.
    if (source_ != nullptr && source_->release()) {
        delete source_;
    }
}

// The nothrow form of new turns a memory shortage into the exception type used here, with class
// and line.
KivpCompressedMessage* KivpCompressedMessage::createInstance(KivpMessageHeader* header, KivpMessage* source) {
    if (header == nullptr) {
        throw ::luzo::_rt::LuzoNullPointerException(CLAZZ, __LINE__);
    }
    auto* message = new (std::nothrow) KivpCompressedMessage(header, source);
    if (message == nullptr) {
        throw ::luzo::_rt::LuzoStdException(CLAZZ, __LINE__, std::bad_alloc());
    }
    return message;
}

// Deflated bytes stand for plaintext: a pool block is wiped on its way back.
void KivpCompressedMessage::_release_send_buffer() noexcept {
    // The capacity tells the two origins apart: nonzero means a pool block, 0 a block for free(),
    // which also accepts null.
    if (sendCapacity_ != 0) {
        filter::KivpMessageBufferPool::shared().release(sendBuffer_, sendCapacity_);
    } else {
        std::free(sendBuffer_);
    }
    sendBuffer_ = nullptr;
    sendCapacity_ = 0;
}

void KivpCompressedMessage::_release_receive_buffer() noexcept {
    filter::KivpMessageBufferPool::shared().release(recvBuffer_, recvCapacity_);
    recvBuffer_ = nullptr;
    recvCapacity_ = 0;
}

// Takes ownership of a pool block. Passing the buffer already held only updates its length and
// capacity; releasing it first would leave data_ pointing at memory given back.
void KivpCompressedMessage::setCompressedPoolBufferPtr(size_t length, void* buffer, size_t capacity) noexcept {
    if (sendBuffer_ != buffer) {
        _release_send_buffer();
    }
    sendBuffer_ = buffer;
    sendCapacity_ = buffer != nullptr ? capacity : 0;
    data_ = buffer;
    dataLength_ = length;
}

// Takes ownership of a block that free() can release; the capacity of 0 records that.
void KivpCompressedMessage::setCompressedBufferPtr(size_t length, void* buffer) noexcept {
    if (sendBuffer_ != buffer) {
        _release_send_buffer();
    }
    sendBuffer_ = buffer;
    sendCapacity_ = 0;
    data_ = buffer;
    dataLength_ = length;
}

// Only points at the bytes and takes no ownership, so the caller must keep them alive until they
// are sent. An owned send buffer stays held and is released later.
void KivpCompressedMessage::_set_compressed(size_t length, void* data) noexcept {
    data_ = data;
    dataLength_ = length;
}

// Ownership passes to the caller, but data_ still points into the buffer, so a later s_send needs
// it alive. The capacity is dropped here; a caller returning the block to the pool must know it
// already.
void* KivpCompressedMessage::takeCompressedBufferPtr() noexcept {
    void* buffer = sendBuffer_;
    sendBuffer_ = nullptr;
    sendCapacity_ = 0;
    return buffer;
}

// Gives the start of the block, which is what has to be released. In an adopted block the payload
// may begin further in, where data_ points.
void* KivpCompressedMessage::takeBufferPtr() noexcept {
    void* buffer = recvBuffer_;
    recvBuffer_ = nullptr;
    recvCapacity_ = 0;
    return buffer;
}

// The reference held here goes to the caller, and the destructor then leaves the source alone.
KivpMessage* KivpCompressedMessage::takeSource() noexcept {
    KivpMessage* source = source_;
    source_ = nullptr;
    return source;
}

void KivpCompressedMessage::_fix2send() {
    header_->_fix2send();
    // The cached length is cleared so that _length counts the current dataLength_; a value from an
    // earlier send would otherwise be reused. The bytes must therefore be set before this call.
    lengthCache_ = 0;
    // A length past 32 bits reads as the largest, which the header refuses with its line.
    lengthCache_ = header_->_fix_length2send(_length());
}

uint32_t KivpCompressedMessage::_length() {
    if (lengthCache_ == 0) {
        // Summed in 64 bits so that it cannot wrap: 0xFFFFFFFF data bytes plus the heads would
        // come out as a small number in 32 bits, but are capped at 0xFFFFFFFF here.
        const uint64_t total = static_cast<uint64_t>(header_->_length()) + PAYLOAD_HEAD_LENGTH_ + dataLength_;
        lengthCache_ = total > std::numeric_limits<uint32_t>::max() ? std::numeric_limits<uint32_t>::max()
                                                                    : static_cast<uint32_t>(total);
    }
    return lengthCache_;
}

void KivpCompressedMessage::s_send(filter::KivpMessageIOFilter* filter) {
    header_->s_send(filter);
    filter->msg_payload_start(this);
    // The head is 1 + 1 + 2 + 4 = 8 bytes and has to match PAYLOAD_HEAD_LENGTH_, which the length
    // and the receiving side count with. Only the first byte carries a value; s_recv reads the
    // others and ignores them.
    filter->s_send8(firstBodyId_);
    filter->s_send8(0);
    filter->s_send16(0);
    filter->s_send32(0);
    if (dataLength_ != 0) {
        filter->s_send(data_, dataLength_, 0);
    }
    _LUZOVLogDebug(CLAZZ, 0, __LINE__, "[%02x][%zu]", firstBodyId_, dataLength_);
    filter->msg_payload_end();
}

uint64_t KivpCompressedMessage::_declared_payload(filter::KivpMessageIOFilter* filter) const {
    const filter::KivpMessageReader& reader = filter->getMessageReader();
    // An open reader knows what is left of the message; otherwise the header's total less its own
    // size is used. A total smaller than the header counts as 0 instead of wrapping, and is then
    // refused as too short.
    const uint64_t payload = reader.isOpen() ? reader.remaining()
                                             : (header_->getLength() > header_->_length()
                                                    ? header_->getLength() - header_->_length()
                                                    : 0);
    if (payload < PAYLOAD_HEAD_LENGTH_) {
        _LUZOLogInfo(CLAZZ, 0, __LINE__, "The length of compressed message is shorter than its head (%llu < %u).",
                     static_cast<unsigned long long>(payload), PAYLOAD_HEAD_LENGTH_);
        throw KivpStructException(CLAZZ, __LINE__);
    }
    return payload;
}

// Replaces whatever was received before. With 108 payload bytes declared and a head of 8, the
// deflated part is 100 bytes.
void KivpCompressedMessage::s_recv(filter::KivpMessageIOFilter* filter) {
    filter->msg_payload_start(this);
    try {
        // A declared total too short for the head is refused here, before any allocation.
        const uint64_t declared = _declared_payload(filter);
        uint8_t head[PAYLOAD_HEAD_LENGTH_];
        const size_t got = filter->s_recv(head, sizeof(head), 0, false);
        if (got < sizeof(head)) {
            _LUZOLogInfo(CLAZZ, 0, __LINE__, "Unexpected end of stream (%zu < %u).", got, PAYLOAD_HEAD_LENGTH_);
            throw ::_kiv::transport::io::KivtIOException(CLAZZ, __LINE__);
        }
        firstBodyId_ = head[0];
        // The rest of the declared length is the deflate output; memory follows what arrives of it.
        const auto size = static_cast<size_t>(declared - PAYLOAD_HEAD_LENGTH_);
        // The old buffer goes and the view is emptied before anything new is read, so a failure
        // below leaves no pointer to released memory.
        _release_receive_buffer();
        data_ = nullptr;
        dataLength_ = 0;
        if (size > 0) {
            filter::KivpMessageReceiveBlock block(CLAZZ, size);
            // Verified plaintext of a decryption stage is taken over rather than copied.
            if (!block.adopt(filter)) {
                // On a short read the throw destroys the block, which releases the pieces that did
                // arrive.
                const size_t read = block.receive(filter, size);
                if (read < size) {
                    _LUZOLogInfo(CLAZZ, 0, __LINE__, "Unexpected end of stream (%zu < %zu).", read, size);
                    throw ::_kiv::transport::io::KivtIOException(CLAZZ, __LINE__);
                }
            }
            size_t capacity = 0;
            size_t offset = 0;
            // Both outputs are requested so that an adopted block is handed over as it is; without
            // the offset, take would have to copy it.
            recvBuffer_ = block.take(&capacity, &offset);
            recvCapacity_ = recvBuffer_ != nullptr ? capacity : 0;
            data_ = recvBuffer_ != nullptr ? static_cast<uint8_t*>(recvBuffer_) + offset : nullptr;
        }
        // Set only once every byte is in, so a failed receive leaves a length of 0.
        dataLength_ = size;
    } catch (const KivpStructException& e) {
        // A broken length, found here or by the filter's reader, reaches the caller as a message
        // exception with the cause attached.
        throw KivpMessageException(CLAZZ, __LINE__, &e);
    }
    _LUZOVLogDebug(CLAZZ, 0, __LINE__, "[%02x][%zu]", firstBodyId_, dataLength_);
    filter->msg_payload_end();
}

}  // namespace _kiv::proto::msg
