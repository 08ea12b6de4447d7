#include "protocol/messages/struct/body/kivp_struct_file_indicator_extension_body.h"

namespace _kiv::proto::msg::_struct::body {

KivpStructFileIndicatorExtensionBody::~KivpStructFileIndicatorExtensionBody() = default;

}  // namespace _kiv::proto::msg::_struct::body
