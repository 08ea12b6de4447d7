#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "protocol/messages/struct/body/kivp_struct_extension_body.h"

namespace _kiv::proto::msg::_struct::body {

// Body 73: one destination entry of the deletion dialogue: its path and, with flag 0x80, a type
// (1: the notification of a deletion's result).
class KivpStructFileSyncRequestExtensionBody : public KivpStructExtensionBody {
public:
    static constexpr const char* CLAZZ = "_kiv::proto::msg::_struct::body::KivpStructFileSyncRequestExtensionBody";
    static constexpr uint8_t ID_ = 73;
    static constexpr uint16_t FIXED_LEN_ = 8;
    static constexpr uint8_t FLAGS_TYPE_ = 0x80;
    static constexpr uint8_t TYPE_NOTIFY_ = 1;

    KivpStructFileSyncRequestExtensionBody() noexcept = default;
    ~KivpStructFileSyncRequestExtensionBody() override;
    KivpStructFileSyncRequestExtensionBody(const KivpStructFileSyncRequestExtensionBody&) = delete;
    KivpStructFileSyncRequestExtensionBody& operator=(const KivpStructFileSyncRequestExtensionBody&) = delete;

    void setType(uint8_t type) noexcept;
    // The flags stay: a body that had a type then sends a type byte of 0.
    void clearType() noexcept { type_ = 0; }
    bool isType(uint8_t type) const noexcept { return type_ == type; }
    uint8_t getType() const noexcept { return type_; }
    void _set_type(uint8_t type) noexcept { type_ = type; }

    bool hasFlags(uint8_t bits) const noexcept { return (syncFlags_ & bits) == bits; }
    void setFlags(uint8_t bits) noexcept { syncFlags_ |= bits; }
    void clearFlags(uint8_t bits) noexcept { syncFlags_ &= static_cast<uint8_t>(~bits); }
    void _set_flags(uint8_t flags) noexcept { syncFlags_ = flags; }
    uint8_t getFlags() const noexcept { return syncFlags_; }

    // Copies the path.
    void setPath(char separator, uint16_t length, const void* bytes);
    // Points at bytes owned elsewhere.
    void _set_path_(char separator, uint16_t length, const void* bytes) noexcept;
    char getPathSeparator() const noexcept { return separator_; }
    uint16_t getPathLength() const noexcept { return pathLength_; }
    const uint8_t* getPathPtr() const noexcept { return path_; }

    uint16_t _length() override { return _body_length(_mean_length()); }
    void _fix2send() override;
    void _validate4recv() override {}
    void s_send(filter::KivpMessageIOFilter* filter) override;
    size_t s_recv(filter::KivpMessageIOFilter* filter) override;
    uint16_t _mean_length() override;

private:
    char separator_ = 0;
    uint8_t syncFlags_ = 0;
    uint16_t pathLength_ = 0;
    const uint8_t* path_ = nullptr;
    uint8_t type_ = 0;
    std::unique_ptr<uint8_t[]> recvBuffer_;
    std::unique_ptr<uint8_t[]> pathBuffer_;
};

}  // namespace _kiv::proto::msg::_struct::body
