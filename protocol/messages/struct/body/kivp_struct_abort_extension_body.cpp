/*
 * Constructs the body by handing its class name and its end-of-stream message format to the reason
 * body base.
 */
#include "protocol/messages/struct/body/kivp_struct_abort_extension_body.h"

namespace _kiv::proto::msg::_struct::body {

KivpStructAbortExtensionBody::KivpStructAbortExtensionBody()
    : KivpStructReasonExtensionBody(CLAZZ, "Unexpected end of stream (%zu < %u).\n") {}

KivpStructAbortExtensionBody::~KivpStructAbortExtensionBody() = default;

}  // namespace _kiv::proto::msg::_struct::body
