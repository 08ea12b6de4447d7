#include "protocol/messages/struct/body/kivp_struct_secondary_channel_option_extension_bundle.h"

namespace _kiv::proto::msg::_struct::body {

KivpStructSecondaryChannelOptionExtensionBundle::~KivpStructSecondaryChannelOptionExtensionBundle() = default;

}  // namespace _kiv::proto::msg::_struct::body
