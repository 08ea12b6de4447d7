/*
 * Gives the reason body base an id of its own; reading and writing are left to that base.
 */
#pragma once

#include <cstdint>

#include "protocol/messages/struct/body/kivp_struct_reason_extension_body.h"

namespace _kiv::proto::msg::_struct::body {

// Body 126: the reason code of an abort.
class KivpStructAbortExtensionBody : public KivpStructReasonExtensionBody {
public:
    static constexpr const char* CLAZZ = "_kiv::proto::msg::_struct::body::KivpStructAbortExtensionBody";
    static constexpr uint8_t ID_ = 126;
    // Both lengths follow the base's LENGTH_, so a change there changes them too.
    static constexpr uint16_t MEAN_LEN_ = LENGTH_;
    static constexpr uint16_t BODY_LEN_ = LENGTH_;

    KivpStructAbortExtensionBody();
    ~KivpStructAbortExtensionBody() override;
};

}  // namespace _kiv::proto::msg::_struct::body
