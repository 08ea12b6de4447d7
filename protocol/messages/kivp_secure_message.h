#pragma once

#include <cstddef>
#include <cstdint>

#include "protocol/messages/kivp_message.h"

namespace _kiv::proto::msg::filter {
class KivpMessageIOFilter;
}

namespace _kiv::proto::msg {

// The encrypted image of one whole inner message, with an optional MAC. The message does not
// decrypt; the session's decryption stage takes section, MAC, sequence and inner type from it.
class KivpSecureMessage : public KivpMessage {
public:
    static constexpr const char* CLAZZ = "_kiv::proto::msg::KivpSecureMessage";
    static constexpr uint8_t CMD_ = _struct::header::KivpStructMessageHeader::CMD_TYPE_SECURE_;
    static constexpr uint32_t PAYLOAD_HEAD_LENGTH_ = 8;

    // Takes ownership of the header and of the source (null on the receiving side).
    static KivpSecureMessage* createInstance(KivpMessageHeader* header, KivpMessage* source);

    ~KivpSecureMessage() override;

    // The message owns the buffers handed over here (released with free()).
    void setEncryptedBufferPtr(uint64_t length, void* buffer) noexcept;
    // The same for a block of the message buffer pool of that capacity, which goes back there.
    void setEncryptedPoolBufferPtr(uint64_t length, void* buffer, size_t capacity) noexcept;
    void setMacBufferPtr(uint16_t length, void* buffer) noexcept;
    // Not owned.
    void _set_encrypted(uint64_t length, const void* data) noexcept;
    void _set_mac(uint16_t length, const void* data) noexcept;

    const void* getEncryptedPtr() const noexcept { return encrypted_; }
    uint64_t getEncryptedLength() const noexcept { return encryptedLength_; }
    const void* getMacPtr() const noexcept { return mac_; }
    uint16_t getMacLength() const noexcept { return macLength_; }
    uint8_t _get_first_body_id() const noexcept { return firstBodyId_; }

    void* takeEncryptedBufferPtr() noexcept;
    void* takeMacBufferPtr() noexcept;
    // The receive buffer: encrypted section followed by the MAC.
    void* takeBufferPtr() noexcept;
    // The receive buffer and its capacity, for a reader that decrypts the section where it lies;
    // the message points at no section or MAC afterwards. Null unless the section was received
    // into a buffer of the message's own.
    void* takeReceivedSection(size_t* capacity) noexcept;
    KivpMessage* takeSource() noexcept;
    KivpMessage* getSource() const noexcept { return source_; }

    uint32_t getMessageBodyEncodingSequence() const noexcept {
        return header_->getMessageBodyEncodingSequence();
    }
    uint8_t getMessageBodyEncodingCommandType() const noexcept {
        return header_->getMessageBodyEncodingCommandType();
    }

    uint32_t _length() override;
    void _fix2send();
    void _reset_length_cache() noexcept { lengthCache_ = 0; }
    void _validate4recv() const noexcept {}

    void s_send(filter::KivpMessageIOFilter* filter);
    void s_recv(filter::KivpMessageIOFilter* filter);

private:
    KivpSecureMessage(KivpMessageHeader* header, KivpMessage* source);
    uint64_t _declared_payload(filter::KivpMessageIOFilter* filter) const;

    uint8_t firstBodyId_ = 0;
    const void* encrypted_ = nullptr;
    uint64_t encryptedLength_ = 0;
    const void* mac_ = nullptr;
    uint16_t macLength_ = 0;
    void _release_encrypted_buffer() noexcept;
    void _release_receive_buffer() noexcept;

    void* encryptedBuffer_ = nullptr;  // Owned: back to the pool or freed by _release_encrypted_buffer.
    // Non-zero for a pool block: its capacity.
    size_t encryptedCapacity_ = 0;
    void* macBuffer_ = nullptr;  // Owned (malloc): freed by the destructor.
    void* recvBuffer_ = nullptr;
    size_t recvCapacity_ = 0;
    KivpMessage* source_ = nullptr;  // Owns one reference; the last release deletes it.
    uint32_t netio_ = 0;
    uint32_t lengthCache_ = 0;
};

}  // namespace _kiv::proto::msg
