#pragma once

#include <cstddef>
#include <cstdint>

#include "protocol/messages/struct/body/kivp_struct_extension_body.h"

namespace _kiv::proto::msg::_struct::body {

// What the bodies of one fixed length share (abort, error, file and source indicators, file resume
// request and spec): the length rules and the reading of the fields that follow the head. It logs and
// raises in the name of the body class built on it.
class KivpStructFixedExtensionBody : public KivpStructExtensionBody {
public:
    ~KivpStructFixedExtensionBody() override;

    uint16_t _length() override { return _body_length(_mean_length()); }
    void _fix2send() override;
    void _validate4recv() override {}

protected:
    explicit KivpStructFixedExtensionBody(const char* clazz) noexcept : clazz_(clazz) {}

    // Reads the head, refuses any declared length but the mean length, then reads the `size`
    // bytes of fields in one read.
    void _s_recv_fields(filter::KivpMessageIOFilter* filter, uint8_t* fields, size_t size);

    const char* clazz_;
};

}  // namespace _kiv::proto::msg::_struct::body
