#pragma once

#include <cstdint>

#include "protocol/messages/struct/body/kivp_struct_fixed_extension_body.h"

namespace _kiv::proto::msg::_struct::body {

// Body 76: the byte position at which a transfer resumes.
class KivpStructFileResumeSpecExtensionBody : public KivpStructFixedExtensionBody {
public:
    static constexpr const char* CLAZZ = "_kiv::proto::msg::_struct::body::KivpStructFileResumeSpecExtensionBody";
    static constexpr uint8_t ID_ = 76;
    static constexpr uint16_t MEAN_LEN_ = 16;

    KivpStructFileResumeSpecExtensionBody() noexcept : KivpStructFixedExtensionBody(CLAZZ) {}
    ~KivpStructFileResumeSpecExtensionBody() override;

    void setPosition(uint64_t position) noexcept { position_ = position; }
    void _set_position(uint64_t position) noexcept { position_ = position; }
    uint64_t getPosition() const noexcept { return position_; }

    void s_send(filter::KivpMessageIOFilter* filter) override;
    size_t s_recv(filter::KivpMessageIOFilter* filter) override;
    uint16_t _mean_length() override { return MEAN_LEN_; }

private:
    uint64_t position_ = 0;
};

}  // namespace _kiv::proto::msg::_struct::body
