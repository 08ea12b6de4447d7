#include "protocol/messages/struct/body/kivp_struct_source_indicator_extension_body.h"

namespace _kiv::proto::msg::_struct::body {

KivpStructSourceIndicatorExtensionBody::~KivpStructSourceIndicatorExtensionBody() = default;

}  // namespace _kiv::proto::msg::_struct::body
