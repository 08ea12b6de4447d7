#pragma once

#include <cstdint>

#include "protocol/messages/struct/body/kivp_struct_extension_body.h"

namespace _kiv::proto::msg::_struct::body {

// Body 16: the empty marker by which the serving side announces the key exchange.
class KivpStructKeyExchangeExtensionBody : public KivpStructExtensionBody {
public:
    // The component this body has always logged under.
    static constexpr const char* CLAZZ = "_kiv::proto::msg::_struct::body::KivpStructKeyExchangeSetupExtensionBody";
    static constexpr uint8_t ID_ = 16;
    static constexpr uint16_t MEAN_LEN_ = 8;

    KivpStructKeyExchangeExtensionBody() noexcept = default;
    ~KivpStructKeyExchangeExtensionBody() override;

    uint16_t _length() override { return MEAN_LEN_; }
    void _fix2send() override;
    void _validate4recv() override {}
    void s_send(filter::KivpMessageIOFilter* filter) override;
    size_t s_recv(filter::KivpMessageIOFilter* filter) override;
    uint16_t _mean_length() override { return MEAN_LEN_; }
};

}  // namespace _kiv::proto::msg::_struct::body
