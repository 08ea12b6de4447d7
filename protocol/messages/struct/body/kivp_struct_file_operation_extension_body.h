#pragma once

#include <cstdint>

#include "protocol/messages/struct/body/kivp_struct_extension_body.h"

namespace _kiv::proto::msg::_struct::body {

// Body 79: no content; marks a data chunk that carries a file operation.
class KivpStructFileOperationExtensionBody : public KivpStructExtensionBody {
public:
    static constexpr const char* CLAZZ = "_kiv::proto::msg::_struct::body::KivpStructFileOperationExtensionBody";
    static constexpr uint8_t ID_ = 79;
    static constexpr uint16_t MEAN_LEN_ = 4;

    KivpStructFileOperationExtensionBody() noexcept = default;
    ~KivpStructFileOperationExtensionBody() override;

    uint16_t _length() override { return _body_length(_mean_length()); }
    void _fix2send() override;
    void _validate4recv() override {}
    void s_send(filter::KivpMessageIOFilter* filter) override;
    size_t s_recv(filter::KivpMessageIOFilter* filter) override;
    uint16_t _mean_length() override { return MEAN_LEN_; }
};

}  // namespace _kiv::proto::msg::_struct::body
