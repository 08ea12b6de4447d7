#pragma once

#include <cstddef>
#include <cstdint>

#include "protocol/messages/struct/body/kivp_struct_extension_body.h"

namespace _kiv::proto::msg::_struct::body {

// Body 74: the answer about one destination entry; it has no content, its reason travels in
// an error body behind it.
class KivpStructFileSyncResponseExtensionBody : public KivpStructExtensionBody {
public:
    static constexpr const char* CLAZZ = "_kiv::proto::msg::_struct::body::KivpStructFileSyncResponseExtensionBody";
    static constexpr uint8_t ID_ = 74;
    static constexpr uint16_t MEAN_LEN_ = 4;

    KivpStructFileSyncResponseExtensionBody() noexcept = default;
    ~KivpStructFileSyncResponseExtensionBody() override;

    uint16_t _length() override { return _body_length(_mean_length()); }
    void _fix2send() override;
    void _validate4recv() override {}
    void s_send(filter::KivpMessageIOFilter* filter) override;
    size_t s_recv(filter::KivpMessageIOFilter* filter) override;
    uint16_t _mean_length() override { return MEAN_LEN_; }
};

}  // namespace _kiv::proto::msg::_struct::body
