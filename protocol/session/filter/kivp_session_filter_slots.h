#pragma once

// The message classes a filter stage hands on, declared once for the stage headers.

#include "protocol/messages/kivp_message_slots.h"

namespace _kiv::proto::msg {
class KivpMessage;
class KivpRequestMessage;
class KivpResponseMessage;
class KivpFileRequestMessage;
class KivpFileResponseMessage;
class KivpFileSyncRequestMessage;
class KivpFileSyncResponseMessage;
class KivpDataChunkMessage;
class KivpTextBlockMessage;
class KivpSignalMessage;
class KivpNopMessage;
class KivpCompressedMessage;
class KivpSecureMessage;
namespace filter {
class KivpMessageIOFilter;
}  // namespace filter
}  // namespace _kiv::proto::msg

namespace luzo::_rt {
class LuzoException;
}  // namespace luzo::_rt

namespace _kiv::proto {
class KivpSessionHandler;
class KivpSessionChannel;
class KivpSessionSender;
class KivpSessionReceiver;
}  // namespace _kiv::proto
