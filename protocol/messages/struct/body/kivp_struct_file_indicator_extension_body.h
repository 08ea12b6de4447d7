#pragma once

#include <cstdint>

#include "protocol/messages/struct/body/kivp_struct_indicator_extension_body.h"

namespace _kiv::proto::msg::_struct::body {

// Body 68: the sequence number of the file an entry is about; first body of every file entry.
class KivpStructFileIndicatorExtensionBody : public KivpStructIndicatorExtensionBody {
public:
    static constexpr const char* CLAZZ = "_kiv::proto::msg::_struct::body::KivpStructFileIndicatorExtensionBody";
    static constexpr uint8_t ID_ = 68;
    static constexpr uint16_t MEAN_LEN_ = LENGTH_;

    KivpStructFileIndicatorExtensionBody() noexcept : KivpStructIndicatorExtensionBody(CLAZZ) {}
    ~KivpStructFileIndicatorExtensionBody() override;

    void setSequence(uint32_t value) noexcept { value_ = value; }
    void _set_seq(uint32_t value) noexcept { value_ = value; }
    uint32_t getSequence() const noexcept { return value_; }
};

}  // namespace _kiv::proto::msg::_struct::body
