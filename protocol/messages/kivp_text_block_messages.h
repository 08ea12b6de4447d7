#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "protocol/messages/kivp_message.h"
#include "protocol/messages/struct/body/kivp_struct_text_block.h"
#include "protocol/messages/struct/body/kivp_struct_text_block_extension_body.h"
#include "protocol/messages/struct/header/kivp_struct_message_header.h"

namespace _kiv::proto::msg::filter {
class KivpMessageIOFilter;
}

namespace _kiv::proto::msg {

// Kind base of the text block messages, which carry the text results of operations.
class KivpTextBlockMessage : public KivpMessage {
public:
    // Takes ownership of the header.
    explicit KivpTextBlockMessage(KivpMessageHeader* header) : KivpMessage(header) {}
    ~KivpTextBlockMessage() override;

    virtual uint32_t getNumberOfTextBlocks() const = 0;
    virtual uint32_t _fix2send() = 0;
    virtual void _validate4recv() = 0;
    virtual void s_send(filter::KivpMessageIOFilter* filter) = 0;
    virtual void s_recv(filter::KivpMessageIOFilter* filter) = 0;
};

// Command type 0x54: any number of text blocks, one body 80 each, behind an 8-byte payload
// head whose first byte is 80 when blocks follow.
class KivpMultipleTextBlockMessage : public KivpTextBlockMessage {
    using Body = _struct::body::KivpStructTextBlockExtensionBody;

public:
    static constexpr const char* CLAZZ = "_kiv::proto::msg::KivpMultipleTextBlockMessage";
    static constexpr uint8_t CMD_ = _struct::header::KivpStructMessageHeader::CMD_TYPE_MTXTBLOCK_;
    static constexpr uint8_t BODY_ID_ = Body::ID_;
    static constexpr uint32_t PAYLOAD_HEAD_LENGTH_ = 8;

    static KivpMultipleTextBlockMessage* createInstance();
    // Around a received header, which the message then owns.
    static KivpMultipleTextBlockMessage* createInstance(KivpMessageHeader* header);

    ~KivpMultipleTextBlockMessage() override;

    bool hasTextBlockFlags(uint8_t bits) const noexcept { return current_ != nullptr && current_->hasFlags(bits); }
    void setTextBlockFlags(uint8_t bits) { _current()->setFlags(bits); }
    void clearTextBlockFlags(uint8_t bits) noexcept {
        if (current_ != nullptr) {
            current_->clearFlags(bits);
        }
    }
    void setTextBlockHeaderSeparator(uint8_t separator) { _current()->setHeaderSeparator(separator); }
    uint8_t getTextBlockHeaderSeparator() const noexcept { return current_ ? current_->getHeaderSeparator() : 0; }
    void setTextBlockFooterSeparator(uint8_t separator) { _current()->setFooterSeparator(separator); }
    uint8_t getTextBlockFooterSeparator() const noexcept { return current_ ? current_->getFooterSeparator() : 0; }
    // Keeps the low 16 bits.
    void setTextBlockSequence(uint32_t sequence) { _current()->setSequence(sequence); }
    uint32_t getTextBlockSequence() const noexcept { return current_ ? current_->getSequence() : 0; }
    // Copies the text.
    void setTextBlockText(uint16_t length, const void* text) { _current()->setText(length, text); }
    uint16_t getTextBlockTextLength() const noexcept { return current_ ? current_->getTextLength() : 0; }
    const uint8_t* getTextBlockTextPtr() const noexcept { return current_ ? current_->getTextPtr() : nullptr; }
    // The caller frees the buffer (free) from then on.
    void* takeTextBlockBufferPtr() noexcept { return current_ ? current_->takeBufferPtr() : nullptr; }

    // Appends the block being built.
    void fixTextBlock();
    uint32_t getNumberOfTextBlocks() const override { return static_cast<uint32_t>(blocks_.size()); }
    void resetIterator() noexcept { cursor_ = 0; }
    bool hasNext() const noexcept { return cursor_ < blocks_.size(); }
    void next();

    uint32_t _fix2send() override;
    uint32_t _length() override;
    void _reset_length_cache() noexcept { lengthCache_ = 0; }
    void _validate4recv() override {}
    void s_send(filter::KivpMessageIOFilter* filter) override;
    void s_recv(filter::KivpMessageIOFilter* filter) override;

private:
    explicit KivpMultipleTextBlockMessage(KivpMessageHeader* header);
    Body* _current();

    uint8_t firstBodyId_ = 0;
    std::vector<std::unique_ptr<Body>> blocks_;
    std::unique_ptr<Body> building_;
    Body* current_ = nullptr;
    size_t cursor_ = 0;
    uint32_t netio_ = 0;
    uint32_t lengthCache_ = 0;
};

// Command type 0x53: exactly one text block, embedded after a first-body byte of 0. Only
// received: there is no factory for sending.
class KivpSingleTextBlockMessage : public KivpTextBlockMessage {
public:
    static constexpr const char* CLAZZ = "_kiv::proto::msg::KivpSingleTextBlockMessage";
    static constexpr uint8_t CMD_ = _struct::header::KivpStructMessageHeader::CMD_TYPE_TXTBLOCK_;

    // Around a received header, which the message then owns.
    static KivpSingleTextBlockMessage* createInstance(KivpMessageHeader* header);

    ~KivpSingleTextBlockMessage() override;

    bool hasTextBlockFlags(uint8_t bits) const noexcept { return block_.hasFlags(bits); }
    void setTextBlockFlags(uint8_t bits) noexcept { block_.setFlags(bits); }
    void clearTextBlockFlags(uint8_t bits) noexcept { block_.clearFlags(bits); }
    void setTextBlockHeaderSeparator(uint8_t separator) noexcept { block_.setHeaderSeparator(separator); }
    uint8_t getTextBlockHeaderSeparator() const noexcept { return block_.getHeaderSeparator(); }
    void setTextBlockFooterSeparator(uint8_t separator) noexcept { block_.setFooterSeparator(separator); }
    uint8_t getTextBlockFooterSeparator() const noexcept { return block_.getFooterSeparator(); }
    void setTextBlockSequence(uint32_t sequence) noexcept { block_.setSequence(sequence); }
    uint32_t getTextBlockSequence() const noexcept { return block_.getSequence(); }
    void setTextBlockText(uint16_t length, const void* text) { block_.setText(length, text); }
    uint16_t getTextBlockTextLength() const noexcept { return block_.getTextLength(); }
    const uint8_t* getTextBlockTextPtr() const noexcept { return block_.getTextPtr(); }
    void* takeTextBlockBufferPtr() noexcept { return block_.takeBufferPtr(); }

    uint32_t getNumberOfTextBlocks() const override { return 1; }
    uint32_t _fix2send() override;
    void _prepare_ext_chain() noexcept { firstBodyId_ = 0; }
    uint32_t _length() override;
    void _reset_length_cache() noexcept { lengthCache_ = 0; }
    void _validate4recv() override {}
    void s_send(filter::KivpMessageIOFilter* filter) override;
    void s_recv(filter::KivpMessageIOFilter* filter) override;
    void _set_next_message_header(uint8_t id) noexcept { firstBodyId_ = id; }

private:
    explicit KivpSingleTextBlockMessage(KivpMessageHeader* header);

    uint8_t firstBodyId_ = 0;
    _struct::body::KivpStructTextBlock block_;
    uint32_t netio_ = 0;
    uint32_t lengthCache_ = 0;
};

}  // namespace _kiv::proto::msg
