#pragma once

#include <cstddef>
#include <cstdint>

#include "protocol/messages/struct/body/kivp_struct_extension_body.h"
#include "protocol/messages/struct/body/kivp_struct_text_block.h"

namespace _kiv::proto::msg::_struct::body {

// Body 80 'P': one text block record behind a body head, padded to 8 bytes.
class KivpStructTextBlockExtensionBody : public KivpStructExtensionBody {
public:
    // The component its log lines and exceptions have always named.
    static constexpr const char* CLAZZ = "_kiv::proto::msg::_struct::body::KivpStructTextBodyExtensionBody";
    static constexpr uint8_t ID_ = 80;
    // The longest text whose body still has a 16-bit padded length.
    static constexpr uint16_t MAX_TEXT_LEN_ = 65516;

    KivpStructTextBlockExtensionBody() noexcept = default;
    ~KivpStructTextBlockExtensionBody() override;

    bool hasFlags(uint8_t bits) const noexcept { return block_.hasFlags(bits); }
    void setFlags(uint8_t bits) noexcept { block_.setFlags(bits); }
    void clearFlags(uint8_t bits) noexcept { block_.clearFlags(bits); }
    void setHeaderSeparator(uint8_t separator) noexcept { block_.setHeaderSeparator(separator); }
    uint8_t getHeaderSeparator() const noexcept { return block_.getHeaderSeparator(); }
    void setFooterSeparator(uint8_t separator) noexcept { block_.setFooterSeparator(separator); }
    uint8_t getFooterSeparator() const noexcept { return block_.getFooterSeparator(); }
    void setSequence(uint32_t sequence) noexcept { block_.setSequence(sequence); }
    uint16_t getSequence() const noexcept { return block_.getSequence(); }
    void setText(uint16_t length, const void* text) { block_.setText(length, text); }
    uint16_t getTextLength() const noexcept { return block_.getTextLength(); }
    const uint8_t* getTextPtr() const noexcept { return block_.getTextPtr(); }
    void* takeBufferPtr() noexcept { return block_.takeBufferPtr(); }
    KivpStructTextBlock& getTextBlock() noexcept { return block_; }
    void _destruct() noexcept {}

    uint16_t _length() override { return _body_length(_mean_length()); }
    // Refuses a text too long for the body's 16-bit lengths.
    void _fix2send() override;
    void _validate4recv() override {}
    void s_send(filter::KivpMessageIOFilter* filter) override;
    size_t s_recv(filter::KivpMessageIOFilter* filter) override;
    uint16_t _mean_length() override;

private:
    KivpStructTextBlock block_;
};

}  // namespace _kiv::proto::msg::_struct::body
