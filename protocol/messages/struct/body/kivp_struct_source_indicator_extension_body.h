#pragma once

#include <cstdint>

#include "protocol/messages/struct/body/kivp_struct_indicator_extension_body.h"

namespace _kiv::proto::msg::_struct::body {

// Body 78: the index of the source a file comes from.
class KivpStructSourceIndicatorExtensionBody : public KivpStructIndicatorExtensionBody {
public:
    static constexpr const char* CLAZZ = "_kiv::proto::msg::_struct::body::KivpStructSourceIndicatorExtensionBody";
    static constexpr uint8_t ID_ = 78;
    static constexpr uint16_t MEAN_LEN_ = LENGTH_;

    KivpStructSourceIndicatorExtensionBody() noexcept : KivpStructIndicatorExtensionBody(CLAZZ) {}
    ~KivpStructSourceIndicatorExtensionBody() override;

    void setIndex(uint32_t value) noexcept { value_ = value; }
    void _set_index(uint32_t value) noexcept { value_ = value; }
    uint32_t getIndex() const noexcept { return value_; }
};

}  // namespace _kiv::proto::msg::_struct::body
