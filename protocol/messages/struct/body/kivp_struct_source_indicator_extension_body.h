#pragma once

#include <cstdint>

#include "protocol/messages/struct/body/kivp_struct_extension_body.h"

namespace _kiv::proto::msg::_struct::body {

// Body 78: the index of the source a file comes from.
class KivpStructSourceIndicatorExtensionBody : public KivpStructExtensionBody {
public:
    static constexpr const char* CLAZZ = "_kiv::proto::msg::_struct::body::KivpStructSourceIndicatorExtensionBody";
    static constexpr uint8_t ID_ = 78;
    static constexpr uint16_t MEAN_LEN_ = 8;

    KivpStructSourceIndicatorExtensionBody() noexcept = default;
    ~KivpStructSourceIndicatorExtensionBody() override;

    void setIndex(uint32_t value) noexcept { index_ = value; }
    void _set_index(uint32_t value) noexcept { index_ = value; }
    uint32_t getIndex() const noexcept { return index_; }

    uint16_t _length() override { return _body_length(_mean_length()); }
    void _fix2send() override;
    void _validate4recv() override {}
    void s_send(filter::KivpMessageIOFilter* filter) override;
    size_t s_recv(filter::KivpMessageIOFilter* filter) override;
    uint16_t _mean_length() override { return MEAN_LEN_; }

private:
    uint32_t index_ = 0;
};

}  // namespace _kiv::proto::msg::_struct::body
