#pragma once

#include <cstddef>
#include <cstdint>

namespace _kiv::proto::msg::filter {
class KivpMessageIOFilter;
}

namespace _kiv::proto::msg::_struct::body {

// Ids of the extension bodies; a body's own id is written by whatever precedes it in the
// chain. Ids 2 to 31 belong to the session-level bodies.
struct KivpStructBodyId {
    static constexpr uint8_t END_ = 0;
    static constexpr uint8_t MODE_ = 65;
    static constexpr uint8_t FILE_REQUEST_ = 66;
    static constexpr uint8_t FILE_FIN_ = 67;
    static constexpr uint8_t FILE_INDICATOR_ = 68;
    static constexpr uint8_t FILE_RESPONSE_ = 69;
    static constexpr uint8_t DIRECTORY_REQUEST_ = 70;
    static constexpr uint8_t DATA_CHUNK_SLICE_ = 71;
    static constexpr uint8_t DATA_CHUNK_SOURCE_INFO_ = 72;
    static constexpr uint8_t FILE_SYNC_REQUEST_ = 73;
    static constexpr uint8_t FILE_SYNC_RESPONSE_ = 74;
    static constexpr uint8_t FILE_RESUME_REQUEST_ = 75;
    static constexpr uint8_t FILE_RESUME_SPEC_ = 76;
    static constexpr uint8_t REMOVE_FILE_REQUEST_ = 77;
    static constexpr uint8_t SOURCE_INDICATOR_ = 78;
    static constexpr uint8_t FILE_OPERATION_ = 79;
    static constexpr uint8_t TEXT_BLOCK_ = 80;
    static constexpr uint8_t DESTINATION_LIST_ = 81;
    static constexpr uint8_t MAKE_DIRECTORY_REQUEST_ = 82;
    static constexpr uint8_t PATH_ = 83;
    static constexpr uint8_t RENAME_FILE_REQUEST_ = 84;
    static constexpr uint8_t LINK_FILE_REQUEST_ = 85;
    static constexpr uint8_t CHANGE_FILE_ATTRIBUTES_REQUEST_ = 86;
    static constexpr uint8_t FILE_STAT_ = 87;
    static constexpr uint8_t FILE_REQUEST_EXTRA_OPTIONS_ = 88;
    static constexpr uint8_t DATA_CHUNK_EXTRA_INFO_ = 89;
    static constexpr uint8_t ABORT_ = 126;
    static constexpr uint8_t ERROR_ = 127;
};

// Root of everything that can stand in a body chain: single bodies and bundles of bodies.
class KivpStructExtensionBodyChainElement {
public:
    virtual ~KivpStructExtensionBodyChainElement();
    virtual void setNextMessageBody(uint8_t id) = 0;
    virtual uint8_t getNextMessageBody() const = 0;
    virtual bool isMustUnderstand() const = 0;
    virtual void setMustUnderstand() = 0;
    virtual void clearMustUnderstand() = 0;
};

// Base of every extension body: the 4-byte head (next id with the must-understand bit, pad
// length, length in 8-byte units), the padding rule and the byte count that makes a body
// go over the wire at most once.
class KivpStructExtensionBody : public KivpStructExtensionBodyChainElement {
public:
    static constexpr const char* CLAZZ = "_kiv::proto::msg::_struct::body::KivpStructExtensionBody";
    static constexpr uint8_t MUST_UNDERSTAND_ = 0x80;
    static constexpr uint8_t NEXT_ID_MASK_ = 0x7F;
    static constexpr uint16_t HEAD_LENGTH_ = 4;
    static constexpr uint32_t UNIT_ = 8;

    // The next-body byte current with id as the next body's: the must-understand bit stays,
    // and an id that carries it is refused in the name of clazz.
    static uint8_t _next_body_byte(const char* clazz, int32_t line, uint8_t current, uint8_t id);

    KivpStructExtensionBody() noexcept = default;
    ~KivpStructExtensionBody() override;

    void setNextMessageBody(uint8_t id) override;
    uint8_t getNextMessageBody() const noexcept override { return flags_ & NEXT_ID_MASK_; }
    bool isMustUnderstand() const noexcept override { return (flags_ & MUST_UNDERSTAND_) != 0; }
    void setMustUnderstand() noexcept override { flags_ |= MUST_UNDERSTAND_; }
    void clearMustUnderstand() noexcept override { flags_ &= NEXT_ID_MASK_; }

    // The contract of every body class.
    virtual uint16_t _length() = 0;
    virtual void _fix2send() = 0;
    virtual void _validate4recv() = 0;
    virtual void s_send(filter::KivpMessageIOFilter* filter) = 0;
    virtual size_t s_recv(filter::KivpMessageIOFilter* filter) = 0;
    virtual uint16_t _mean_length() = 0;

    void setLength(uint16_t units) noexcept { length_ = units; }
    uint16_t getLength() const noexcept { return length_; }
    uint32_t getLengthInBytes() const noexcept { return static_cast<uint32_t>(length_) * UNIT_; }

    // n rounded up to a multiple of 8, and the zero bytes that takes. A mean length above
    // 65528 has no 16-bit padded length: _body_length refuses it.
    static uint16_t _body_length(uint16_t n);
    static uint8_t _pad_length(uint16_t n) noexcept { return static_cast<uint8_t>((UNIT_ - n % UNIT_) % UNIT_); }

    void _set_mean_length(uint16_t n);
    void _reset_mean_length() noexcept;
    uint16_t _get_mean_length() const noexcept { return meanLength_; }
    uint8_t _get_pad_length() const noexcept { return padLength_; }

    void _update_netio_performed(uint16_t n, ...) noexcept;
    uint16_t _get_netio_performed() const noexcept { return netio_; }

    // The raw first byte of the head.
    void _set_nmb(uint8_t id) noexcept { flags_ = static_cast<uint8_t>((flags_ & MUST_UNDERSTAND_) | (id & NEXT_ID_MASK_)); }
    void _set_must_understand(bool on) noexcept {
        flags_ = on ? static_cast<uint8_t>(flags_ | MUST_UNDERSTAND_) : static_cast<uint8_t>(flags_ & NEXT_ID_MASK_);
    }

protected:
    // Writes the head; adds 4 to the count.
    void _s_send(filter::KivpMessageIOFilter* filter);
    // Writes the zero padding in one write.
    void _s_send_padding(filter::KivpMessageIOFilter* filter);
    // Reads the head in one read; returns the bytes read (4).
    size_t _s_recv(filter::KivpMessageIOFilter* filter);
    // Parses the head from the first 4 bytes of a block the body read itself; returns the
    // position after it.
    const uint8_t* _s_recv4parse(const uint8_t* head);
    // Reads the padding a received head declares after the content already read (content
    // bytes, head excluded) and checks it is consistent with the length.
    size_t _s_recv_padding(filter::KivpMessageIOFilter* filter, size_t contentRead);

    uint8_t flags_ = 0;
    uint16_t length_ = 0;
    uint16_t meanLength_ = 0;
    uint8_t padLength_ = 0;
    uint16_t netio_ = 0;
};

}  // namespace _kiv::proto::msg::_struct::body
