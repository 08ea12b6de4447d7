#include "protocol/messages/kivp_secure_message.h"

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
#include "protocol/messages/struct/kivp_wire_cursor.h"
#include "transport/io/kivt_exceptions.h"

namespace _kiv::proto::msg {

using _struct::KivpStructException;

KivpSecureMessage::KivpSecureMessage(KivpMessageHeader* header, KivpMessage* source)
    : KivpMessage(header), source_(source) {
    // The header keeps the inner type it recorded as its non-encoded command type.
    header_->setCommandType(CMD_);
}

KivpSecureMessage::~KivpSecureMessage() {
    _release_encrypted_buffer();
    std::free(macBuffer_);
    _release_receive_buffer();
    // Another holder may still use the source; the last one deletes it.
    if (source_ != nullptr && source_->release()) {
        delete source_;
    }
}

KivpSecureMessage* KivpSecureMessage::createInstance(KivpMessageHeader* header, KivpMessage* source) {
    if (header == nullptr) {
        throw ::luzo::_rt::LuzoNullPointerException(CLAZZ, __LINE__);
    }
    auto* message = new (std::nothrow) KivpSecureMessage(header, source);
    if (message == nullptr) {
        throw ::luzo::_rt::LuzoStdException(CLAZZ, __LINE__, std::bad_alloc());
    }
    return message;
}

void KivpSecureMessage::_release_encrypted_buffer() noexcept {
    if (encryptedCapacity_ != 0) {
        // An encrypted section holds nothing but what crosses the wire.
        filter::KivpMessageBufferPool::shared().release(encryptedBuffer_, encryptedCapacity_, false);
    } else {
        std::free(encryptedBuffer_);
    }
    encryptedBuffer_ = nullptr;
    encryptedCapacity_ = 0;
}

void KivpSecureMessage::_release_receive_buffer() noexcept {
    filter::KivpMessageBufferPool::shared().release(recvBuffer_, recvCapacity_, false);
    recvBuffer_ = nullptr;
    recvCapacity_ = 0;
}

void KivpSecureMessage::setEncryptedBufferPtr(uint64_t length, void* buffer) noexcept {
    if (encryptedBuffer_ != buffer) {
        _release_encrypted_buffer();
    }
    encryptedBuffer_ = buffer;
    encryptedCapacity_ = 0;
    encrypted_ = buffer;
    encryptedLength_ = length;
}

void KivpSecureMessage::setEncryptedPoolBufferPtr(uint64_t length, void* buffer, size_t capacity) noexcept {
    if (encryptedBuffer_ != buffer) {
        _release_encrypted_buffer();
    }
    encryptedBuffer_ = buffer;
    encryptedCapacity_ = buffer != nullptr ? capacity : 0;
    encrypted_ = buffer;
    encryptedLength_ = length;
}

void KivpSecureMessage::setMacBufferPtr(uint16_t length, void* buffer) noexcept {
    if (macBuffer_ != buffer) {
        std::free(macBuffer_);
    }
    macBuffer_ = buffer;
    mac_ = buffer;
    macLength_ = length;
}

void KivpSecureMessage::_set_encrypted(uint64_t length, const void* data) noexcept {
    encrypted_ = data;
    encryptedLength_ = length;
}

void KivpSecureMessage::_set_mac(uint16_t length, const void* data) noexcept {
    mac_ = data;
    macLength_ = length;
}

void* KivpSecureMessage::takeEncryptedBufferPtr() noexcept {
    void* buffer = encryptedBuffer_;
    encryptedBuffer_ = nullptr;
    encryptedCapacity_ = 0;
    return buffer;
}

void* KivpSecureMessage::takeMacBufferPtr() noexcept {
    void* buffer = macBuffer_;
    macBuffer_ = nullptr;
    return buffer;
}

void* KivpSecureMessage::takeBufferPtr() noexcept {
    void* buffer = recvBuffer_;
    recvBuffer_ = nullptr;
    recvCapacity_ = 0;
    return buffer;
}

void* KivpSecureMessage::takeReceivedSection(size_t* capacity) noexcept {
    // Only a block whose whole extent is known can be wiped once it held plaintext.
    if (recvBuffer_ == nullptr || encrypted_ != recvBuffer_ || recvCapacity_ < encryptedLength_ + macLength_) {
        return nullptr;
    }
    void* buffer = recvBuffer_;
    *capacity = recvCapacity_;
    recvBuffer_ = nullptr;
    recvCapacity_ = 0;
    // The lengths still tell what arrived; a received message sends no payload.
    encrypted_ = nullptr;
    mac_ = nullptr;
    return buffer;
}

KivpMessage* KivpSecureMessage::takeSource() noexcept {
    KivpMessage* source = source_;
    source_ = nullptr;
    return source;
}

uint32_t KivpSecureMessage::_length() {
    if (lengthCache_ == 0) {
        const uint64_t total = static_cast<uint64_t>(header_->_length()) + PAYLOAD_HEAD_LENGTH_ + encryptedLength_ +
                               macLength_;
        // A length past 32 bits reads as the largest, which the header refuses with its line.
        lengthCache_ = total > std::numeric_limits<uint32_t>::max() ? std::numeric_limits<uint32_t>::max()
                                                                    : static_cast<uint32_t>(total);
    }
    return lengthCache_;
}

void KivpSecureMessage::_fix2send() {
    header_->_fix2send();
    lengthCache_ = 0;
    lengthCache_ = header_->_fix_length2send(_length());
}

void KivpSecureMessage::s_send(filter::KivpMessageIOFilter* filter) {
    header_->s_send(filter);
    if (netio_ != 0) {
        return;
    }
    filter->msg_payload_start(this);
    filter->s_send8(firstBodyId_);
    filter->s_send8(0);
    filter->s_send16(0);
    filter->s_send16(0);
    filter->s_send16(macLength_);
    netio_ = PAYLOAD_HEAD_LENGTH_;
    if (encryptedLength_ != 0) {
        filter->s_send(encrypted_, static_cast<size_t>(encryptedLength_), 0);
    }
    if (macLength_ != 0) {
        filter->s_send(mac_, macLength_, 0);
    }
    _LUZOVLogDebug(CLAZZ, 0, __LINE__, "[%02x][%04x][%llu]", firstBodyId_, macLength_,
                   static_cast<unsigned long long>(encryptedLength_));
    filter->msg_payload_end();
}

uint64_t KivpSecureMessage::_declared_payload(filter::KivpMessageIOFilter* filter) const {
    const uint32_t total = header_->getLength();
    // The header reader refuses this already; a header read elsewhere is held to it here.
    if (total > filter->getReceiveLimit()) {
        _LUZOLogInfo(CLAZZ, 0, __LINE__, "The length of secure message is over the limit (%u > %u).", total,
                     filter->getReceiveLimit());
        throw KivpStructException(CLAZZ, __LINE__);
    }
    const filter::KivpMessageReader& reader = filter->getMessageReader();
    const uint64_t payload = reader.isOpen() ? reader.remaining()
                                             : (total > header_->_length() ? total - header_->_length() : 0);
    if (payload < PAYLOAD_HEAD_LENGTH_) {
        _LUZOLogInfo(CLAZZ, 0, __LINE__, "The length of secure message is shorter than its head (%llu < %u).",
                     static_cast<unsigned long long>(payload), PAYLOAD_HEAD_LENGTH_);
        throw KivpStructException(CLAZZ, __LINE__);
    }
    return payload;
}

void KivpSecureMessage::s_recv(filter::KivpMessageIOFilter* filter) {
    if (netio_ != 0) {
        return;
    }
    filter->msg_payload_start(this);
    try {
        // Whatever the peer declares is checked before any of the receive buffer is made for it.
        const uint64_t declared = _declared_payload(filter);
        uint8_t head[PAYLOAD_HEAD_LENGTH_];
        const size_t got = filter->s_recv(head, sizeof(head), 0, false);
        if (got < sizeof(head)) {
            _LUZOLogInfo(CLAZZ, 0, __LINE__, "Unexpected end of stream (%zu < %u).", got, PAYLOAD_HEAD_LENGTH_);
            throw ::_kiv::transport::io::KivtIOException(CLAZZ, __LINE__);
        }
        netio_ = PAYLOAD_HEAD_LENGTH_;
        _struct::KivpWireCursor cursor(head, sizeof(head));
        firstBodyId_ = cursor.get8();
        cursor.skip(5);
        const uint16_t macLength = cursor.get16();
        const uint64_t rest = declared - PAYLOAD_HEAD_LENGTH_;
        if (macLength > rest) {
            _LUZOLogInfo(CLAZZ, 0, __LINE__, "The MAC length of secure message is over its payload (%u > %llu).",
                         static_cast<unsigned>(macLength), static_cast<unsigned long long>(rest));
            throw KivpStructException(CLAZZ, __LINE__);
        }
        const auto size = static_cast<size_t>(rest);
        void* buffer = nullptr;
        if (size > 0) {
            // Section and MAC land in one buffer that grows with the bytes as they arrive.
            filter::KivpMessageReceiveBlock block(CLAZZ, size);
            const size_t read = block.receive(filter, size);
            if (read < size) {
                _LUZOLogInfo(CLAZZ, 0, __LINE__, "Unexpected end of stream (%zu < %zu).", read, size);
                throw ::_kiv::transport::io::KivtIOException(CLAZZ, __LINE__);
            }
            size_t capacity = 0;
            buffer = block.take(&capacity);
            _release_receive_buffer();
            recvBuffer_ = buffer;
            recvCapacity_ = buffer != nullptr ? capacity : 0;
            netio_ += static_cast<uint32_t>(size);
        }
        const size_t sectionLength = size - macLength;
        encrypted_ = buffer;
        encryptedLength_ = sectionLength;
        mac_ = macLength != 0 ? static_cast<const uint8_t*>(buffer) + sectionLength : nullptr;
        macLength_ = macLength;
    } catch (const KivpStructException& e) {
        throw KivpMessageException(CLAZZ, __LINE__, &e);
    }
    _LUZOVLogDebug(CLAZZ, 0, __LINE__, "[%02x][%04x][%llu]", firstBodyId_, macLength_,
                   static_cast<unsigned long long>(encryptedLength_));
    filter->msg_payload_end();
}

}  // namespace _kiv::proto::msg
