#pragma once

#include <cstdint>

#include "protocol/messages/struct/body/kivp_struct_extension_body.h"

namespace _kiv::proto::msg::_struct::body {

// Body 126: the reason code of an abort.
class KivpStructAbortExtensionBody : public KivpStructExtensionBody {
public:
    static constexpr const char* CLAZZ = "_kiv::proto::msg::_struct::body::KivpStructAbortExtensionBody";
    static constexpr uint8_t ID_ = 126;
    static constexpr uint16_t MEAN_LEN_ = 8;
    static constexpr uint16_t BODY_LEN_ = 8;

    KivpStructAbortExtensionBody();
    ~KivpStructAbortExtensionBody() override;

    void setReason(uint16_t reason) noexcept { reason_ = reason; }
    uint16_t getReason() const noexcept { return reason_; }

    uint16_t _length() override { return BODY_LEN_; }
    void _fix2send() override;
    void _validate4recv() override {}
    void s_send(filter::KivpMessageIOFilter* filter) override;
    size_t s_recv(filter::KivpMessageIOFilter* filter) override;
    uint16_t _mean_length() override { return MEAN_LEN_; }

private:
    uint16_t reason_ = 0;
};

}  // namespace _kiv::proto::msg::_struct::body
