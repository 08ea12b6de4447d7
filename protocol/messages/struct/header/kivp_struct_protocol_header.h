#pragma once

#include <cstddef>
#include <cstdint>

namespace _kiv::proto::msg::filter {
class KivpMessageIOFilter;
}

namespace _kiv::proto::msg::_struct::header {

// The 4 bytes that open every message: magic, protocol version, reserved, flags.
class KivpStructProtocolHeader {
public:
    static constexpr const char* CLAZZ = "_kiv::proto::msg::_struct::header::KivpStructProtocolHeader";
    static constexpr uint8_t MAGIC_ = 0x13;
    static constexpr uint8_t DEFAULT_VERSION_ = 0x20;
    static constexpr uint8_t FLAGS_SESSION_LAYER_ = 0x80;
    static constexpr uint32_t LENGTH_ = 4;

    KivpStructProtocolHeader() = default;
    virtual ~KivpStructProtocolHeader();

    uint8_t getMagic() const noexcept { return MAGIC_; }
    void setVersion(uint8_t version) noexcept { version_ = version; }
    uint8_t getVersion() const noexcept { return version_; }
    void setVersionNumber(uint8_t number) noexcept;
    void setVersionRevised(uint8_t revised) noexcept;
    uint8_t getVersionNumber() const noexcept;
    uint8_t getVersionRevised() const noexcept;

    bool hasFlags(uint8_t flags) const noexcept { return (flags_ & flags) == flags; }
    void setFlags(uint8_t flags) noexcept { flags_ |= flags; }
    void clearFlags(uint8_t flags) noexcept { flags_ &= static_cast<uint8_t>(~flags); }
    uint8_t getFlags() const noexcept { return flags_; }

    void _query(KivpStructProtocolHeader* other) const noexcept;
    void _fix2send() noexcept {}
    uint32_t _length() const noexcept { return LENGTH_; }
    uint32_t _get_netio_performed() const noexcept { return netio_; }

    void s_send(filter::KivpMessageIOFilter* filter);
    // The bytes read: 4, or 0 when the stream ended before a new message.
    size_t s_recv(filter::KivpMessageIOFilter* filter);

private:
    uint8_t version_ = DEFAULT_VERSION_;
    uint8_t flags_ = 0;
    uint32_t netio_ = 0;
};

}  // namespace _kiv::proto::msg::_struct::header
