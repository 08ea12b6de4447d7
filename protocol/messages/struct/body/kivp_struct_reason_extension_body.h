#pragma once

#include <cstdint>

#include "protocol/messages/struct/body/kivp_struct_fixed_extension_body.h"

namespace _kiv::proto::msg::_struct::body {

// What the abort and error bodies share: one 8-byte body that carries a 16-bit reason code.
// It logs and raises in the name of the body class built on it, with that class's short-read text.
class KivpStructReasonExtensionBody : public KivpStructFixedExtensionBody {
public:
    ~KivpStructReasonExtensionBody() override;

    void setReason(uint16_t reason) noexcept { reason_ = reason; }
    uint16_t getReason() const noexcept { return reason_; }

    void s_send(filter::KivpMessageIOFilter* filter) override;
    size_t s_recv(filter::KivpMessageIOFilter* filter) override;
    uint16_t _mean_length() override { return LENGTH_; }

protected:
    static constexpr uint16_t LENGTH_ = 8;

    KivpStructReasonExtensionBody(const char* clazz, const char* shortReadText);

private:
    const char* shortReadText_;
    uint16_t reason_ = 0;
};

}  // namespace _kiv::proto::msg::_struct::body
