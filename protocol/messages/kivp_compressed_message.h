#pragma once

#include <cstddef>
#include <cstdint>

#include "protocol/messages/kivp_message.h"

namespace _kiv::proto::msg::filter {
class KivpMessageIOFilter;
}

namespace _kiv::proto::msg {

// The deflated bytes of another message, headers included.
class KivpCompressedMessage : public KivpMessage {
public:
    static constexpr const char* CLAZZ = "_kiv::proto::msg::KivpCompressedMessage";
    static constexpr uint8_t CMD_ = _struct::header::KivpStructMessageHeader::CMD_TYPE_COMPRESSED_;
    static constexpr uint32_t PAYLOAD_HEAD_LENGTH_ = 8;

    // The message on the header, holding the message it stands for (null when received).
    static KivpCompressedMessage* createInstance(KivpMessageHeader* header, KivpMessage* source);

    ~KivpCompressedMessage() override;

    // The message owns the buffer (freed with free()).
    void setCompressedBufferPtr(size_t length, void* buffer) noexcept;
    // The same for a block of the message buffer pool of that capacity, which goes back there.
    void setCompressedPoolBufferPtr(size_t length, void* buffer, size_t capacity) noexcept;
    // Not owned.
    void _set_compressed(size_t length, void* data) noexcept;
    const void* getCompressedPtr() const noexcept { return data_; }
    size_t getCompressedLength() const noexcept { return dataLength_; }

    void* takeCompressedBufferPtr() noexcept;
    // The receive block, which holds the compressed data where getCompressedPtr says.
    void* takeBufferPtr() noexcept;
    KivpMessage* takeSource() noexcept;
    KivpMessage* getSource() const noexcept { return source_; }

    void _fix2send();
    uint32_t _length() override;
    void _reset_length_cache() noexcept { lengthCache_ = 0; }
    void _validate4recv() const noexcept {}

    void s_send(filter::KivpMessageIOFilter* filter);
    void s_recv(filter::KivpMessageIOFilter* filter);

private:
    KivpCompressedMessage(KivpMessageHeader* header, KivpMessage* source);
    uint64_t _declared_payload(filter::KivpMessageIOFilter* filter) const;

    uint8_t firstBodyId_ = 0;
    uint32_t lengthCache_ = 0;
    void* data_ = nullptr;
    size_t dataLength_ = 0;
    void _release_send_buffer() noexcept;
    void _release_receive_buffer() noexcept;

    void* sendBuffer_ = nullptr;  // Owned: back to the pool or freed by _release_send_buffer.
    // Non-zero for a pool block: its capacity.
    size_t sendCapacity_ = 0;
    void* recvBuffer_ = nullptr;
    size_t recvCapacity_ = 0;
    KivpMessage* source_ = nullptr;  // Owns one reference; the last release deletes it.
};

}  // namespace _kiv::proto::msg
