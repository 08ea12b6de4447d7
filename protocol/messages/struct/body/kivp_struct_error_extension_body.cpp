#include "protocol/messages/struct/body/kivp_struct_error_extension_body.h"

namespace _kiv::proto::msg::_struct::body {

KivpStructErrorExtensionBody::KivpStructErrorExtensionBody()
    : KivpStructReasonExtensionBody(CLAZZ, "Unexpected end of stream (%zu < %u).") {}

KivpStructErrorExtensionBody::~KivpStructErrorExtensionBody() = default;

}  // namespace _kiv::proto::msg::_struct::body
