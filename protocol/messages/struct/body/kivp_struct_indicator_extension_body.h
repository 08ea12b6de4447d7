#pragma once

#include <cstdint>

#include "protocol/messages/struct/body/kivp_struct_fixed_extension_body.h"

namespace _kiv::proto::msg::_struct::body {

// What the file and source indicator bodies share: one 8-byte body that carries a 32-bit number.
class KivpStructIndicatorExtensionBody : public KivpStructFixedExtensionBody {
public:
    ~KivpStructIndicatorExtensionBody() override;

    void s_send(filter::KivpMessageIOFilter* filter) override;
    size_t s_recv(filter::KivpMessageIOFilter* filter) override;
    uint16_t _mean_length() override { return LENGTH_; }

protected:
    static constexpr uint16_t LENGTH_ = 8;

    explicit KivpStructIndicatorExtensionBody(const char* clazz) noexcept : KivpStructFixedExtensionBody(clazz) {}

    uint32_t value_ = 0;
};

}  // namespace _kiv::proto::msg::_struct::body
