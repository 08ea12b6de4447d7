#pragma once

#include <cstdint>

#include "protocol/messages/kivp_message.h"

namespace _kiv::proto::msg::filter {
class KivpMessageIOFilter;
}

namespace _kiv::proto::msg {

// A header-only reset: the RST signal with a reset header whose reason says why an operation
// or the whole session is reset.
class KivpSignalMessage : public KivpMessage {
public:
    static constexpr const char* CLAZZ = "_kiv::proto::msg::KivpSignalMessage";

    static KivpSignalMessage* createInstance(uint16_t reason, bool sessionLayer);
    // Around a received header, which the message then owns; a header without RST is refused
    // and stays the caller's.
    static KivpSignalMessage* createInstance(KivpMessageHeader* header);

    ~KivpSignalMessage() override;

    void setReset() noexcept;
    void setReset(uint16_t reason);
    void cleaReset() noexcept;
    bool hasReset() const noexcept { return header_ != nullptr && header_->hasReset(); }
    uint16_t getResetReason() const noexcept { return header_ != nullptr ? header_->getResetReason() : 0; }

    uint32_t _length() override;
    void _fix2send();
    void _validate4recv() const noexcept {}

    void s_send(filter::KivpMessageIOFilter* filter);
    void s_recv(filter::KivpMessageIOFilter* filter);

private:
    explicit KivpSignalMessage(KivpMessageHeader* header);

    uint32_t lengthCache_ = 0;
};

}  // namespace _kiv::proto::msg
