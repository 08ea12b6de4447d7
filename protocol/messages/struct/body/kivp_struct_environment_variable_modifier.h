#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace _kiv::proto::msg::filter {
class KivpMessageIOFilter;
}

namespace _kiv::proto::msg::_struct::body {

// One request to set, unset or read an environment variable of the serving process, or its
// answer: flags, command, error number, name and value. A plain record without head.
class KivpStructEnvironmentVariableModifier {
public:
    static constexpr const char* CLAZZ = "_kiv::proto::msg::_struct::body::KivpStructEnvironmentModifier";
    static constexpr uint8_t FLAGS_OVERWRITE_ = 0x01;
    static constexpr uint8_t FLAGS_LAST_ = 0x40;
    static constexpr uint8_t CMD_SET_ = 1;
    static constexpr uint8_t CMD_UNSET_ = 2;
    static constexpr uint8_t CMD_GET_ = 3;
    static constexpr uint16_t HEAD_LENGTH_ = 8;

    KivpStructEnvironmentVariableModifier() noexcept = default;
    KivpStructEnvironmentVariableModifier(const KivpStructEnvironmentVariableModifier&) = delete;
    KivpStructEnvironmentVariableModifier& operator=(const KivpStructEnvironmentVariableModifier&) = delete;
    virtual ~KivpStructEnvironmentVariableModifier();

    static bool _isSupportedCommand(uint8_t command) noexcept { return command >= CMD_SET_ && command <= CMD_GET_; }

    void setCommand(uint8_t command);
    uint8_t getCommand() const noexcept { return command_; }
    void _set_cmd(uint8_t command) noexcept { command_ = command; }

    void setErrorCode(uint16_t code) noexcept { errorCode_ = code; }
    uint16_t getErrorCode() const noexcept { return errorCode_; }
    void _set_error_code(uint16_t code) noexcept { errorCode_ = code; }

    void setName(uint16_t length, const void* bytes);
    void setValue(uint16_t length, const void* bytes);
    // Point at bytes the record does not own.
    void _set_name(uint16_t length, const void* bytes) noexcept;
    void _set_value(uint16_t length, const void* bytes) noexcept;
    uint16_t getNameLength() const noexcept { return nameLength_; }
    const uint8_t* getNamePtr() const noexcept { return name_; }
    uint16_t getValueLength() const noexcept { return valueLength_; }
    const uint8_t* getValuePtr() const noexcept { return value_; }

    bool hasFlags(uint8_t bits) const noexcept { return (flags_ & bits) == bits; }
    void setFlags(uint8_t bits) noexcept { flags_ |= bits; }
    void clearFlags(uint8_t bits) noexcept { flags_ &= static_cast<uint8_t>(~bits); }
    void _set_flags(uint8_t flags) noexcept { flags_ = flags; }
    uint8_t _get_flags() const noexcept { return flags_; }

    // 8 + name + value: up to 131,078 bytes.
    uint32_t _length() const noexcept {
        return HEAD_LENGTH_ + static_cast<uint32_t>(nameLength_) + static_cast<uint32_t>(valueLength_);
    }
    void _fix2send() noexcept {}
    void _validate4recv() noexcept {}
    void _destruct() noexcept;

    void s_send(filter::KivpMessageIOFilter* filter);
    // Reads the record; limit is how many bytes its container still declares, and a record
    // that would run past it is refused before its name and value are allocated or read.
    size_t s_recv(filter::KivpMessageIOFilter* filter, size_t limit = SIZE_MAX);

    uint32_t _get_netio_performed() const noexcept { return netio_; }

private:
    uint8_t flags_ = 0;
    uint8_t command_ = 0;
    uint16_t errorCode_ = 0;
    uint16_t nameLength_ = 0;
    uint16_t valueLength_ = 0;
    const uint8_t* name_ = nullptr;
    const uint8_t* value_ = nullptr;
    std::unique_ptr<uint8_t[]> nameCopy_;
    std::unique_ptr<uint8_t[]> valueCopy_;
    std::unique_ptr<uint8_t[]> receiveBuffer_;
    // Wide enough for the longest record.
    uint32_t netio_ = 0;
};

}  // namespace _kiv::proto::msg::_struct::body
