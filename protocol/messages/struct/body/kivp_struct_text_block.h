#pragma once

#include <cstddef>
#include <cstdint>

namespace _kiv::proto::msg::filter {
class KivpMessageIOFilter;
}

namespace _kiv::proto::msg::_struct::body {

// One numbered block of result text: flags, two separator bytes, a 16-bit sequence and up
// to 65,535 bytes of text in the transfer encoding. Written or read once.
class KivpStructTextBlock {
public:
    static constexpr const char* CLAZZ = "_kiv::proto::msg::_struct::body::KivpStructTextBlock";
    static constexpr uint16_t HEAD_LEN_ = 8;
    static constexpr uint8_t FLAG_EOL_ = 0x40;
    static constexpr uint8_t FSEP_EOL_ = 0x80;

    KivpStructTextBlock() = default;
    KivpStructTextBlock(const KivpStructTextBlock&) = delete;
    KivpStructTextBlock& operator=(const KivpStructTextBlock&) = delete;
    virtual ~KivpStructTextBlock();

    bool hasFlags(uint8_t bits) const noexcept { return (flags_ & bits) == bits; }
    void setFlags(uint8_t bits) noexcept { flags_ |= bits; }
    void clearFlags(uint8_t bits) noexcept { flags_ &= static_cast<uint8_t>(~bits); }
    void _set_flags(uint8_t flags) noexcept { flags_ = flags; }
    uint8_t getFlags() const noexcept { return flags_; }

    void setHeaderSeparator(uint8_t separator) noexcept { hsep_ = separator; }
    uint8_t getHeaderSeparator() const noexcept { return hsep_; }
    void _set_hsep(uint8_t separator) noexcept { hsep_ = separator; }
    void setFooterSeparator(uint8_t separator) noexcept { fsep_ = separator; }
    uint8_t getFooterSeparator() const noexcept { return fsep_; }
    void _set_fsep(uint8_t separator) noexcept { fsep_ = separator; }
    // A block ends a line only with both the flag and the footer separator.
    bool isEndOfLine() const noexcept { return hasFlags(FLAG_EOL_) && fsep_ == FSEP_EOL_; }

    // Keeps the low 16 bits.
    void setSequence(uint32_t sequence) noexcept { seq_ = static_cast<uint16_t>(sequence & 0xFFFF); }
    uint16_t getSequence() const noexcept { return seq_; }
    void _set_seq(uint16_t sequence) noexcept { seq_ = sequence; }

    // Copies the text; a length of 0 stores none.
    void setText(uint16_t length, const void* text);
    // Points at bytes owned elsewhere.
    void _set_text(uint16_t length, const void* text) noexcept;
    uint16_t getTextLength() const noexcept { return textLength_; }
    const uint8_t* getTextPtr() const noexcept { return text_; }
    // Hands the owned text buffer (from malloc; the caller frees it) over; the text pointer
    // still points at it.
    void* takeBufferPtr() noexcept;

    size_t _length() const noexcept { return HEAD_LEN_ + static_cast<size_t>(textLength_); }
    void _fix2send() noexcept {}
    void _validate4recv() noexcept {}

    size_t s_send(filter::KivpMessageIOFilter* filter);
    // Reads the block; limit is how many bytes its container still declares, and a block that
    // would run past it is refused before its text is allocated or read.
    size_t s_recv(filter::KivpMessageIOFilter* filter, size_t limit = SIZE_MAX);

    uint32_t _get_netio_performed() const noexcept { return netio_; }

private:
    void _freeBuffer() noexcept;

    uint8_t flags_ = 0;
    uint8_t hsep_ = 0;
    uint8_t fsep_ = 0;
    uint16_t seq_ = 0;
    uint16_t textLength_ = 0;
    const uint8_t* text_ = nullptr;
    uint8_t* buffer_ = nullptr;
    uint32_t netio_ = 0;
};

}  // namespace _kiv::proto::msg::_struct::body
