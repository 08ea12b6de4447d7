#pragma once

#include <cstddef>
#include <cstdint>

#include "protocol/messages/struct/body/kivp_struct_entry_list.h"
#include "protocol/messages/struct/body/kivp_struct_environment_variable_modifier.h"

namespace _kiv::proto::msg::filter {
class KivpMessageIOFilter;
}

namespace _kiv::proto::msg::_struct::body {

// The client's modifiers inside the session properties: records back to back, the last one
// marked with flag 0x40, with no head or padding of their own.
class KivpStructEnvironmentVariableModifierBundle {
public:
    static constexpr const char* CLAZZ = "_kiv::proto::msg::_struct::body::KivpStructEnvironmentVariableModifierBundle";

    KivpStructEnvironmentVariableModifierBundle() = default;
    KivpStructEnvironmentVariableModifierBundle(const KivpStructEnvironmentVariableModifierBundle&) = delete;
    KivpStructEnvironmentVariableModifierBundle& operator=(const KivpStructEnvironmentVariableModifierBundle&) = delete;
    virtual ~KivpStructEnvironmentVariableModifierBundle();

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

    void fix() { list_.fix(CLAZZ, __LINE__); }
    size_t size() const noexcept { return list_.size(); }
    void resetIterator() noexcept { list_.resetIterator(); }
    bool hasNext() const noexcept { return list_.hasNext(); }
    KivpStructEnvironmentVariableModifier* next() { return list_.next(CLAZZ, __LINE__); }
    KivpStructEnvironmentVariableModifier* current() const noexcept { return list_.current(); }

    uint32_t _length() const noexcept;
    // Marks the last record with flag 0x40 and clears it on the others, so that the receiver
    // stops exactly after the last one.
    void _fix2send();
    void _validate4recv() noexcept {}
    size_t s_send(filter::KivpMessageIOFilter* filter);
    // Reads records up to and including the one marked last; limit bounds the whole run.
    size_t s_recv(filter::KivpMessageIOFilter* filter, size_t limit = SIZE_MAX);

    void _m_destruct() noexcept { list_.clear(); }
    void _m_destructEnvModifiers() noexcept { list_.clear(); }

private:
    KivpStructEnvironmentVariableModifier* _entry() { return list_.ensureCurrent(CLAZZ, __LINE__); }

    KivpStructEntryList<KivpStructEnvironmentVariableModifier> list_;
};

}  // namespace _kiv::proto::msg::_struct::body
