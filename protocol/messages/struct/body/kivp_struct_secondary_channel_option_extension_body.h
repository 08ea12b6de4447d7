#pragma once

#include <cstddef>
#include <cstdint>

#include "protocol/messages/struct/body/kivp_struct_extension_body.h"
#include "protocol/messages/struct/body/kivp_struct_secondary_channel_option.h"

namespace _kiv::proto::msg::_struct::body {

// Body 28: one secondary channel option as a body of its own.
class KivpStructSecondaryChannelOptionExtensionBody : public KivpStructExtensionBody {
public:
    static constexpr const char* CLAZZ =
        "_kiv::proto::msg::_struct::body::KivpStructSecondaryChannelOptionExtensionBody";
    static constexpr uint8_t ID_ = 28;

    KivpStructSecondaryChannelOptionExtensionBody() = default;
    ~KivpStructSecondaryChannelOptionExtensionBody() override;

    bool hasFlags(uint8_t bits) const noexcept { return option_.hasFlags(bits); }
    void setFlags(uint8_t bits) noexcept { option_.setFlags(bits); }
    void clearFlags(uint8_t bits) noexcept { option_.clearFlags(bits); }
    uint16_t getPortNumber() const noexcept { return option_.getPortNumber(); }
    void setPortNumber(uint16_t port) noexcept { option_.setPortNumber(port); }
    uint16_t getQwtpPortNumber() const noexcept { return option_.getQwtpPortNumber(); }
    void setQwtpPortNumber(uint16_t port) noexcept { option_.setQwtpPortNumber(port); }
    uint16_t getHostnameLength() const noexcept { return option_.getHostnameLength(); }
    const uint8_t* getHostnamePtr() const noexcept { return option_.getHostnamePtr(); }
    void setHostname(uint16_t length, const void* bytes) { option_.setHostname(length, bytes); }

    uint16_t _length() override { return _body_length(_mean_length()); }
    void _fix2send() override;
    void _validate4recv() override {}
    void s_send(filter::KivpMessageIOFilter* filter) override;
    size_t s_recv(filter::KivpMessageIOFilter* filter) override;
    uint16_t _mean_length() override;

private:
    KivpStructSecondaryChannelOption option_;
};

}  // namespace _kiv::proto::msg::_struct::body
