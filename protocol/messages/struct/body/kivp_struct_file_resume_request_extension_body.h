#pragma once

#include <cstdint>

#include "protocol/messages/struct/body/kivp_struct_fixed_extension_body.h"

namespace _kiv::proto::msg::_struct::body {

// Body 75: resume request flags.
class KivpStructFileResumeRequestExtensionBody : public KivpStructFixedExtensionBody {
public:
    static constexpr const char* CLAZZ = "_kiv::proto::msg::_struct::body::KivpStructFileResumeRequestExtensionBody";
    static constexpr uint8_t ID_ = 75;
    static constexpr uint16_t MEAN_LEN_ = 8;
    // The sender asks to resume the file.
    static constexpr uint8_t FLAG_RESUME_ = 0x80;

    KivpStructFileResumeRequestExtensionBody() noexcept : KivpStructFixedExtensionBody(CLAZZ) {}
    ~KivpStructFileResumeRequestExtensionBody() override;

    bool hasFlags(uint8_t flags) const noexcept { return (resumeFlags_ & flags) == flags; }
    void setFlags(uint8_t flags) noexcept { resumeFlags_ |= flags; }
    void clearFlags(uint8_t flags) noexcept { resumeFlags_ &= static_cast<uint8_t>(~flags); }
    void _set_flags(uint8_t flags) noexcept { resumeFlags_ = flags; }
    uint8_t getFlags() const noexcept { return resumeFlags_; }

    void s_send(filter::KivpMessageIOFilter* filter) override;
    size_t s_recv(filter::KivpMessageIOFilter* filter) override;
    uint16_t _mean_length() override { return MEAN_LEN_; }

private:
    uint8_t resumeFlags_ = 0;
};

}  // namespace _kiv::proto::msg::_struct::body
