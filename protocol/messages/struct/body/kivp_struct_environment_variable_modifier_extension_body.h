#pragma once

#include <cstddef>
#include <cstdint>

#include "protocol/messages/struct/body/kivp_struct_environment_variable_modifier.h"
#include "protocol/messages/struct/body/kivp_struct_extension_body.h"

namespace _kiv::proto::msg::_struct::body {

// Body 26: one environment-variable modifier, as the serving side answers it.
class KivpStructEnvironmentVariableModifierExtensionBody : public KivpStructExtensionBody {
public:
    static constexpr const char* CLAZZ =
        "_kiv::proto::msg::_struct::body::KivpStructEnvironmentVariableModifierExtensionBody";
    static constexpr uint8_t ID_ = 26;

    KivpStructEnvironmentVariableModifierExtensionBody() = default;
    ~KivpStructEnvironmentVariableModifierExtensionBody() override;

    bool hasFlags(uint8_t bits) const noexcept { return record_.hasFlags(bits); }
    void setFlags(uint8_t bits) noexcept { record_.setFlags(bits); }
    void clearFlags(uint8_t bits) noexcept { record_.clearFlags(bits); }
    void setCommand(uint8_t command) { record_.setCommand(command); }
    uint8_t getCommand() const noexcept { return record_.getCommand(); }
    void setErrorCode(uint16_t code) noexcept { record_.setErrorCode(code); }
    uint16_t getErrorCode() const noexcept { return record_.getErrorCode(); }
    void setName(uint16_t length, const void* bytes) { record_.setName(length, bytes); }
    uint16_t getNameLength() const noexcept { return record_.getNameLength(); }
    const uint8_t* getNamePtr() const noexcept { return record_.getNamePtr(); }
    void setValue(uint16_t length, const void* bytes) { record_.setValue(length, bytes); }
    uint16_t getValueLength() const noexcept { return record_.getValueLength(); }
    const uint8_t* getValuePtr() const noexcept { return record_.getValuePtr(); }

    KivpStructEnvironmentVariableModifier& getRecord() noexcept { return record_; }

    uint16_t _length() override { return _body_length(_mean_length()); }
    // Refuses a name and value too long for one body (more than 65,516 bytes together).
    void _fix2send() override;
    void _validate4recv() override {}
    void s_send(filter::KivpMessageIOFilter* filter) override;
    size_t s_recv(filter::KivpMessageIOFilter* filter) override;
    uint16_t _mean_length() override;

private:
    KivpStructEnvironmentVariableModifier record_;
};

}  // namespace _kiv::proto::msg::_struct::body
