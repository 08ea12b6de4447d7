#pragma once

#include <cstdint>

#include "protocol/messages/struct/body/kivp_struct_environment_variable_modifier_extension_body.h"
#include "protocol/messages/struct/body/kivp_struct_extension_bundle.h"

namespace _kiv::proto::msg::_struct::body {

// The run of id-26 bodies with which the serving side answers the client's modifiers.
class KivpStructEnvironmentVariableModifierExtensionBundle
    : public KivpStructExtensionBundle<KivpStructEnvironmentVariableModifierExtensionBody> {
public:
    static constexpr const char* CLAZZ =
        "_kiv::proto::msg::_struct::body::KivpStructEnvironmentVariableModifierExtensionBundle";

    KivpStructEnvironmentVariableModifierExtensionBundle() noexcept : KivpStructExtensionBundle(CLAZZ) {}
    ~KivpStructEnvironmentVariableModifierExtensionBundle() override;

    // On the current entry; the setters make it when there is none.
    bool hasFlags(uint8_t bits) const noexcept { return current() != nullptr && current()->hasFlags(bits); }
    void setFlags(uint8_t bits) { _entry()->setFlags(bits); }
    void clearFlags(uint8_t bits) { _entry()->clearFlags(bits); }
    void setCommand(uint8_t command) { _entry()->setCommand(command); }
    uint8_t getCommand() const noexcept { return current() != nullptr ? current()->getCommand() : 0; }
    void setErrorCode(uint16_t code) { _entry()->setErrorCode(code); }
    uint16_t getErrorCode() const noexcept { return current() != nullptr ? current()->getErrorCode() : 0; }
    void setName(uint16_t length, const void* bytes) { _entry()->setName(length, bytes); }
    uint16_t getNameLength() const noexcept { return current() != nullptr ? current()->getNameLength() : 0; }
    const uint8_t* getNamePtr() const noexcept { return current() != nullptr ? current()->getNamePtr() : nullptr; }
    void setValue(uint16_t length, const void* bytes) { _entry()->setValue(length, bytes); }
    uint16_t getValueLength() const noexcept { return current() != nullptr ? current()->getValueLength() : 0; }
    const uint8_t* getValuePtr() const noexcept { return current() != nullptr ? current()->getValuePtr() : nullptr; }

    void _m_destruct() noexcept { _destructBundle(); }
    void _m_destructEnvModifiers() noexcept { _destructEntries(); }
};

}  // namespace _kiv::proto::msg::_struct::body
