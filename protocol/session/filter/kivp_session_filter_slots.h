#pragma once

// The message classes a filter stage hands on, declared once for the stage headers.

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

// The ten plain inbound notifications every receiving stage offers, in the receiver's order.
#define KIVP_SESSION_FILTER_NOTIFY_DECLARATIONS                                      \
    void notifyRequest(::_kiv::proto::msg::KivpRequestMessage* message);             \
    void notifyResponse(::_kiv::proto::msg::KivpResponseMessage* message);           \
    void notifyFileRequest(::_kiv::proto::msg::KivpFileRequestMessage* message);     \
    void notifyFileResponse(::_kiv::proto::msg::KivpFileResponseMessage* message);   \
    void notifyFileSyncRequest(::_kiv::proto::msg::KivpFileSyncRequestMessage* message); \
    void notifyFileSyncResponse(::_kiv::proto::msg::KivpFileSyncResponseMessage* message); \
    void notifyDataChunk(::_kiv::proto::msg::KivpDataChunkMessage* message);         \
    void notifyTextBlock(::_kiv::proto::msg::KivpTextBlockMessage* message);         \
    void notifySignal(::_kiv::proto::msg::KivpSignalMessage* message);               \
    void notifyNop(::_kiv::proto::msg::KivpNopMessage* message);

// The twelve outbound slots a sending stage fills for the stage behind it; the count filled.
#define KIVP_SESSION_FILTER_NEXT_MESSAGE_DECLARATION                                                            \
    unsigned short nextMessage(                                                                                 \
        ::_kiv::proto::msg::KivpRequestMessage** request, ::_kiv::proto::msg::KivpResponseMessage** response,   \
        ::_kiv::proto::msg::KivpFileRequestMessage** fileRequest,                                               \
        ::_kiv::proto::msg::KivpDataChunkMessage** dataChunk,                                                   \
        ::_kiv::proto::msg::KivpFileResponseMessage** fileResponse,                                             \
        ::_kiv::proto::msg::KivpFileSyncRequestMessage** fileSyncRequest,                                       \
        ::_kiv::proto::msg::KivpFileSyncResponseMessage** fileSyncResponse,                                     \
        ::_kiv::proto::msg::KivpTextBlockMessage** textBlock, ::_kiv::proto::msg::KivpSignalMessage** signal,   \
        ::_kiv::proto::msg::KivpNopMessage** nop, ::_kiv::proto::msg::KivpCompressedMessage** compressed,       \
        ::_kiv::proto::msg::KivpSecureMessage** secure);
