#pragma once

#include <cstdint>

#include "protocol/messages/struct/body/kivp_struct_extension_body.h"

namespace _kiv::proto::msg::_struct::body {

// Body 68: the sequence number of the file an entry is about; first body of every file entry.
class KivpStructFileIndicatorExtensionBody : public KivpStructExtensionBody {
public:
    static constexpr const char* CLAZZ = "_kiv::proto::msg::_struct::body::KivpStructFileIndicatorExtensionBody";
    static constexpr uint8_t ID_ = 68;
    static constexpr uint16_t MEAN_LEN_ = 8;

    KivpStructFileIndicatorExtensionBody() noexcept = default;
    ~KivpStructFileIndicatorExtensionBody() override;

    void setSequence(uint32_t value) noexcept { sequence_ = value; }
    void _set_seq(uint32_t value) noexcept { sequence_ = value; }
    uint32_t getSequence() const noexcept { return sequence_; }

    uint16_t _length() override { return _body_length(_mean_length()); }
    void _fix2send() override;
    void _validate4recv() override {}
    void s_send(filter::KivpMessageIOFilter* filter) override;
    size_t s_recv(filter::KivpMessageIOFilter* filter) override;
    uint16_t _mean_length() override { return MEAN_LEN_; }

private:
    uint32_t sequence_ = 0;
};

}  // namespace _kiv::proto::msg::_struct::body
