#pragma once

#include <cstddef>
#include <cstdint>

#include "protocol/messages/struct/body/kivp_struct_extension_body.h"

namespace _kiv::proto::msg::_struct::body {

// What the bodies of one fixed length share (control, file-control and negotiation bodies): the
// length rules and the reading of their fields. It logs and raises in the name of the body class
// built on it.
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
    // Reads a whole 8-byte body, head and fields, in one read, parses the head and refuses any
    // declared length but 8; returns the fields.
    const uint8_t* _s_recv_block8(filter::KivpMessageIOFilter* filter, uint8_t (&block)[8]);

    const char* clazz_;
};

}  // namespace _kiv::proto::msg::_struct::body
