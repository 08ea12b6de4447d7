#pragma once

#include <cstddef>
#include <cstdint>

namespace _kiv::proto::msg::filter {
class KivpMessageIOFilter;
}

namespace _kiv::proto::msg::_struct::body {

// The per-file flags of a synchronisation transfer inside a file request extra options
// body: 8 bytes, the flags word and six zero bytes.
class KivpStructTransferFileRequestExtraOptions {
public:
    static constexpr const char* CLAZZ = "_kiv::proto::msg::_struct::body::KivpStructTransferFileRequestExtraOptions";
    static constexpr uint16_t LEN_ = 8;

    static constexpr uint16_t FLAGS_DIRECTORY_ENTER_ = 0x8000;
    static constexpr uint16_t FLAGS_DIRECTORY_EXIT_ = 0x4000;
    static constexpr uint16_t FLAGS_INCLUDES_SOURCE_DIRECTORY_NAME_ = 0x2000;
    static constexpr uint16_t FLAGS_PERFORM_AS_DEVICE_ = 0x0800;
    static constexpr uint16_t FLAGS_PERFORM_AS_SPECIAL_ = 0x0400;

    KivpStructTransferFileRequestExtraOptions() noexcept = default;
    virtual ~KivpStructTransferFileRequestExtraOptions();

    bool hasFlags(uint16_t bits) const noexcept { return (flags_ & bits) == bits; }
    void setFlags(uint16_t bits) noexcept { flags_ |= bits; }
    void clearFlags(uint16_t bits) noexcept { flags_ &= static_cast<uint16_t>(~bits); }
    void _set_flags(uint16_t flags) noexcept { flags_ = flags; }
    uint16_t getFlags() const noexcept { return flags_; }

    uint16_t _length() const noexcept { return LEN_; }
    uint16_t _mean_length() const noexcept { return LEN_; }
    void _fix2send() noexcept {}
    void _validate4recv() noexcept {}
    void s_send(filter::KivpMessageIOFilter* filter);
    size_t s_recv(filter::KivpMessageIOFilter* filter);
    void _destruct() noexcept {
        flags_ = 0;
        netio_ = 0;
    }

private:
    uint16_t flags_ = 0;
    uint16_t netio_ = 0;
};

}  // namespace _kiv::proto::msg::_struct::body
