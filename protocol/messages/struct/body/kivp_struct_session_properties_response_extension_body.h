#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "protocol/messages/struct/body/kivp_struct_extension_body.h"
#include "protocol/messages/struct/body/kivp_struct_secondary_channel_option.h"

namespace _kiv::proto::msg::_struct::body {

// Body 2 of the response: the congestion mode and buffer size the serving side settled and,
// for a bonded session, the session identifier and where further connections may go.
class KivpStructSessionPropertiesResponseExtensionBody : public KivpStructExtensionBody {
public:
    static constexpr const char* CLAZZ =
        "_kiv::proto::msg::_struct::body::KivStructSessionPropertiesResponseExtensionBody";
    static constexpr uint8_t ID_ = 2;
    static constexpr uint8_t FLAGS_ID_ENCODED_ = 0x08;
    static constexpr uint8_t FLAGS_UNC_AUTHENTICATION_ = 0x40;
    static constexpr uint16_t FIXED_MEAN_LENGTH_ = 16;
    static constexpr uint16_t MAX_OPTIONS_LENGTH_ = 0xFFFE;

    KivpStructSessionPropertiesResponseExtensionBody() = default;
    ~KivpStructSessionPropertiesResponseExtensionBody() override;

    bool hasFlags(uint8_t bits) const noexcept { return (responseFlags_ & bits) == bits; }
    void setFlags(uint8_t bits) noexcept { responseFlags_ |= bits; }
    void clearFlags(uint8_t bits) noexcept { responseFlags_ &= static_cast<uint8_t>(~bits); }
    void _set_flags(uint8_t flags) noexcept { responseFlags_ = flags; }

    void setQwtpCongModeResponse(uint16_t mode) noexcept { congestionMode_ = mode; }
    void _set_qwtp_cong_mode_resp(uint16_t mode) noexcept { congestionMode_ = mode; }
    uint16_t getQwtpCongModeResponse() const noexcept { return congestionMode_; }

    void setBufferSize(uint64_t size) noexcept { bufferSize_ = size; }
    void _set_buf_size(uint64_t size) noexcept { bufferSize_ = size; }
    uint64_t getBufferSize() const noexcept { return bufferSize_; }

    // Copies the id (8 << k bytes, k = 0..7), sets flag 0x08 and returns k.
    uint8_t setIdEncoded(uint16_t length, const void* id);
    void _set_id_encoded(uint16_t length, const void* id);
    uint16_t getIdEncodedLength() const noexcept { return static_cast<uint16_t>(8U << idShift_); }
    const uint8_t* getIdEncodedPtr() const noexcept { return id_; }

    void addSecondaryChannelOption(uint16_t portNumber, bool tcp, bool qwtp, uint16_t qwtpPortNumber, bool wss,
                                   bool ws, uint16_t hostnameLength, const void* hostname);
    uint16_t getNumberOfSecondaryChannelOptions() const noexcept { return static_cast<uint16_t>(options_.size()); }
    bool hasSecondaryChannelOptionFlags(uint16_t index, uint8_t bits) const;
    uint16_t getSecondaryChannelOptionPortNumber(uint16_t index) const;
    uint16_t getSecondaryChannelOptionQwtpPortNumber(uint16_t index) const;
    uint16_t getSecondaryChannelOptionHostnameLength(uint16_t index) const;
    const uint8_t* getSecondaryChannelOptionHostnamePtr(uint16_t index) const;
    void _destructSecondaryChannelOptions() noexcept { options_.clear(); }

    uint16_t _mean_length() override;
    uint16_t _length() override { return _body_length(_mean_length()); }
    // Refuses flag 0x08 without an identifier or without an option.
    void _fix2send() override;
    void _validate4recv() override {}
    void s_send(filter::KivpMessageIOFilter* filter) override;
    size_t s_recv(filter::KivpMessageIOFilter* filter) override;

private:
    uint32_t _mean_length32() const noexcept;
    KivpStructSecondaryChannelOption* _findSecondaryChannelOption(uint16_t index) const;

    uint16_t congestionMode_ = 0;
    uint8_t responseFlags_ = 0;
    uint64_t bufferSize_ = 0;
    uint8_t idShift_ = 0;
    const uint8_t* id_ = nullptr;
    std::unique_ptr<uint8_t[]> idBuffer_;
    std::vector<std::unique_ptr<KivpStructSecondaryChannelOption>> options_;
};

}  // namespace _kiv::proto::msg::_struct::body
