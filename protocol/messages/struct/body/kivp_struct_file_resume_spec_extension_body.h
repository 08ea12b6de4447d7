#pragma once

#include <cstdint>

#include "protocol/messages/struct/body/kivp_struct_extension_body.h"

namespace _kiv::proto::msg::_struct::body {

// Body 76: the byte position at which a transfer resumes.
class KivpStructFileResumeSpecExtensionBody : public KivpStructExtensionBody {
public:
    static constexpr const char* CLAZZ = "_kiv::proto::msg::_struct::body::KivpStructFileResumeSpecExtensionBody";
    static constexpr uint8_t ID_ = 76;
    static constexpr uint16_t MEAN_LEN_ = 16;

    KivpStructFileResumeSpecExtensionBody() noexcept = default;
    ~KivpStructFileResumeSpecExtensionBody() override;

    void setPosition(uint64_t position) noexcept { position_ = position; }
    void _set_position(uint64_t position) noexcept { position_ = position; }
    uint64_t getPosition() const noexcept { return position_; }

    uint16_t _length() override { return _body_length(_mean_length()); }
    void _fix2send() override;
    void _validate4recv() override {}
    void s_send(filter::KivpMessageIOFilter* filter) override;
    size_t s_recv(filter::KivpMessageIOFilter* filter) override;
    uint16_t _mean_length() override { return MEAN_LEN_; }

private:
    uint64_t position_ = 0;
};

}  // namespace _kiv::proto::msg::_struct::body
