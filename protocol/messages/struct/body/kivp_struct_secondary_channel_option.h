#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace _kiv::proto::msg::filter {
class KivpMessageIOFilter;
}

namespace _kiv::proto::msg::_struct::body {

// One place where a bonded session may open a further connection: the transports offered,
// the TCP/WebSocket port, the QwTP port and a host name. A plain record without head.
class KivpStructSecondaryChannelOption {
public:
    static constexpr const char* CLAZZ = "_kiv::proto::msg::_struct::body::KivpStructSecondaryChannelOption";
    static constexpr uint8_t FLAGS_TCP_ = 0x01;
    static constexpr uint8_t FLAGS_WS_ = 0x02;
    static constexpr uint8_t FLAGS_WSS_ = 0x04;
    static constexpr uint8_t FLAGS_QWTP_ = 0x08;
    static constexpr uint8_t FLAGS_MORE_ = 0x10;
    static constexpr uint8_t FLAGS_HOSTNAME_ = 0x80;

    KivpStructSecondaryChannelOption() noexcept = default;
    KivpStructSecondaryChannelOption(const KivpStructSecondaryChannelOption&) = delete;
    KivpStructSecondaryChannelOption& operator=(const KivpStructSecondaryChannelOption&) = delete;
    virtual ~KivpStructSecondaryChannelOption();

    bool hasFlags(uint8_t bits) const noexcept { return (flags_ & bits) == bits; }
    void setFlags(uint8_t bits) noexcept { flags_ |= bits; }
    void clearFlags(uint8_t bits) noexcept { flags_ &= static_cast<uint8_t>(~bits); }

    uint16_t getPortNumber() const noexcept { return port_; }
    void setPortNumber(uint16_t port) noexcept { port_ = port; }
    // Kept whatever the flags; it travels only with flag 0x08.
    uint16_t getQwtpPortNumber() const noexcept { return qwtpPort_; }
    void setQwtpPortNumber(uint16_t port) noexcept { qwtpPort_ = port; }

    uint16_t getHostnameLength() const noexcept { return hostnameLength_; }
    const uint8_t* getHostnamePtr() const noexcept { return hostname_; }
    // Copies the name and sets flag 0x80, also for an empty name.
    void setHostname(uint16_t length, const void* bytes);

    uint32_t _length() const noexcept;
    void _fix2send() noexcept {}
    void _validate4recv() noexcept {}
    void s_send(filter::KivpMessageIOFilter* filter);
    // Reads the record; limit is how many bytes its container still declares, and a record
    // that would run past it is refused before the part that would is read.
    size_t s_recv(filter::KivpMessageIOFilter* filter, size_t limit = SIZE_MAX);

    uint32_t _get_netio_performed() const noexcept { return netio_; }

private:
    void _set_flags(uint8_t flags) noexcept { flags_ = flags; }
    void _set_port_num(uint16_t port) noexcept { port_ = port; }
    void _set_qwtp_port_num(uint16_t port) noexcept { qwtpPort_ = port; }
    void _set_hostname(uint16_t length, const uint8_t* bytes) noexcept {
        hostnameLength_ = length;
        hostname_ = bytes;
    }
    void _destruct() noexcept;

    uint8_t flags_ = 0;
    uint16_t port_ = 0;
    uint16_t qwtpPort_ = 0;
    uint16_t hostnameLength_ = 0;
    const uint8_t* hostname_ = nullptr;
    uint32_t netio_ = 0;
    std::unique_ptr<uint8_t[]> hostnameCopy_;
};

}  // namespace _kiv::proto::msg::_struct::body
