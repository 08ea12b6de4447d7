#pragma once

#include <cstdint>

#include "protocol/messages/kivp_message.h"

namespace _kiv::proto::msg::filter {
class KivpMessageIOFilter;
}

namespace _kiv::proto::msg {

// Keep-alive, pause and unpause; may carry an abort body.
class KivpNopMessage : public KivpMessage {
public:
    static constexpr const char* CLAZZ = "_kiv::proto::msg::KivpNopMessage";
    static constexpr uint8_t CMD_ = _struct::header::KivpStructMessageHeader::CMD_TYPE_NOP_;
    static constexpr uint8_t FLAGS_PAUSE_ = 0x80;
    static constexpr uint8_t FLAGS_UNPAUSE_ = 0x40;
    static constexpr uint32_t PAYLOAD_HEAD_LENGTH_ = 4;

    static KivpNopMessage* createInstance(bool sessionLayer);
    // Around a received header, which the message then owns.
    static KivpNopMessage* createInstance(KivpMessageHeader* header);

    ~KivpNopMessage() override;

    bool hasFlags(uint8_t flags) const noexcept { return (flags_ & flags) == flags; }
    void setFlags(uint8_t flags) noexcept { flags_ |= flags; }
    void clearFlags(uint8_t flags) noexcept { flags_ &= static_cast<uint8_t>(~flags); }
    void _set_flags(uint8_t flags) noexcept { flags_ = flags; }
    void _set_next_message_header(uint8_t id) noexcept { firstBodyId_ = id; }
    uint8_t _get_next_message_header() const noexcept { return firstBodyId_; }

    void _prepare_ext_chain();
    void _fix2send();
    uint32_t _length() override;
    void _reset_length_cache() noexcept { lengthCache_ = 0; }
    void _validate4recv() const noexcept {}

    void s_send(filter::KivpMessageIOFilter* filter);
    void _get_ext(uint8_t id, bool* end, _struct::body::KivpStructAbortExtensionBody** abort) const;
    void s_recv(filter::KivpMessageIOFilter* filter);

private:
    explicit KivpNopMessage(KivpMessageHeader* header);

    uint8_t firstBodyId_ = 0;
    uint8_t flags_ = 0;
    uint16_t reserved_ = 0;
    uint32_t lengthCache_ = 0;
};

}  // namespace _kiv::proto::msg
