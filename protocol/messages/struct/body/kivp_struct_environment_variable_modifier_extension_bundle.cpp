#include "protocol/messages/struct/body/kivp_struct_environment_variable_modifier_extension_bundle.h"

namespace _kiv::proto::msg::_struct::body {

KivpStructEnvironmentVariableModifierExtensionBundle::~KivpStructEnvironmentVariableModifierExtensionBundle() = default;

}  // namespace _kiv::proto::msg::_struct::body
