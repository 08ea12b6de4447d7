#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "protocol/messages/struct/body/kivp_struct_environment_variable_modifier_bundle.h"

namespace _kiv::proto::msg::filter {
class KivpMessageIOFilter;
}

namespace _kiv::proto::msg::_struct::body {

// The session settings that open the fixed payload of the hello and the welcome: congestion
// mode asked for, session flags, buffer size, and the client's environment-variable
// modifiers. A plain record without head or padding.
class KivpStructSessionProperties {
public:
    static constexpr const char* CLAZZ = "_kiv::proto::msg::_struct::body::KivpStructSessionProperties";
    static constexpr uint8_t FLAGS_NO_MULTIPLE_CONNECTION_ = 0x02;
    static constexpr uint8_t FLAGS_WAIT_FOR_SECONDARY_CHANNELS_ = 0x04;
    static constexpr uint8_t FLAGS_OUT_OF_ORDER_HEADER_ = 0x08;
    static constexpr uint8_t FLAGS_UNC_AUTHENTICATION_ = 0x40;
    static constexpr uint8_t FLAGS_ENVIRONMENT_MODIFIER_ = 0x80;
    static constexpr uint16_t FIXED_LENGTH_ = 12;

    KivpStructSessionProperties() noexcept = default;
    KivpStructSessionProperties(const KivpStructSessionProperties&) = delete;
    KivpStructSessionProperties& operator=(const KivpStructSessionProperties&) = delete;
    virtual ~KivpStructSessionProperties();

    bool hasFlags(uint8_t bits) const noexcept { return (flags_ & bits) == bits; }
    void setFlags(uint8_t bits) noexcept { flags_ |= bits; }
    void clearFlags(uint8_t bits) noexcept { flags_ &= static_cast<uint8_t>(~bits); }
    uint8_t _get_flags() const noexcept { return flags_; }

    void setQwtpCongModeRequest(uint16_t mode) noexcept { congestionMode_ = mode; }
    void _set_qwtp_cong_mode_req(uint16_t mode) noexcept { congestionMode_ = mode; }
    uint16_t getQwtpCongModeRequest() const noexcept { return congestionMode_; }

    void setBufferSize(uint64_t size) noexcept { bufferSize_ = size; }
    void _set_buf_size(uint64_t size) noexcept { bufferSize_ = size; }
    uint64_t getBufferSize() const noexcept { return bufferSize_; }

    bool hasEnvironmentModifier() const noexcept { return modifiers_ != nullptr; }
    void fixEnvironmentModifier();
    void resetEnvironmentModifierIterator() noexcept;
    bool hasNextEnvironmentModifier() const noexcept;
    KivpStructEnvironmentVariableModifier* nextEnvironmentModifier();
    bool hasEnvironmentModifierFlags(uint8_t bits) const noexcept;
    uint8_t getEnvironmentModifierCommand() const noexcept;
    uint16_t getEnvironmentModifierErrorCode() const noexcept;
    uint16_t getEnvironmentModifierNameLength() const noexcept;
    const uint8_t* getEnvironmentModifierNamePtr() const noexcept;
    uint16_t getEnvironmentModifierValueLength() const noexcept;
    const uint8_t* getEnvironmentModifierValuePtr() const noexcept;
    void setEnvironmentModifierFlags(uint8_t bits);
    void clearEnvironmentModifierFlags(uint8_t bits);
    void setEnvironmentModifierCommand(uint8_t command);
    void setEnvironmentModifierErrorCode(uint16_t code);
    void setEnvironmentModifierName(uint16_t length, const void* name);
    void setEnvironmentModifierValue(uint16_t length, const void* value);
    KivpStructEnvironmentVariableModifierBundle* getEnvironmentModifierBundle() const noexcept {
        return modifiers_.get();
    }

    // 12, plus the modifiers.
    uint32_t _length() const noexcept;
    // With at least one fixed modifier, sets flag 0x80.
    void _fix2send();
    void _validate4recv() noexcept {}
    void s_send(filter::KivpMessageIOFilter* filter);
    // Returns the 12 bytes of the fixed part.
    size_t s_recv(filter::KivpMessageIOFilter* filter);

    uint32_t _get_netio_performed() const noexcept { return netio_; }

private:
    KivpStructEnvironmentVariableModifierBundle* _bundle();

    uint16_t congestionMode_ = 0;
    uint8_t flags_ = 0;
    uint64_t bufferSize_ = 0;
    std::unique_ptr<KivpStructEnvironmentVariableModifierBundle> modifiers_;
    uint32_t netio_ = 0;
};

}  // namespace _kiv::proto::msg::_struct::body
