#pragma once

namespace _kiv::proto::msg {

class KivpRequestMessage;
class KivpResponseMessage;
class KivpFileRequestMessage;
class KivpDataChunkMessage;
class KivpFileResponseMessage;
class KivpFileSyncRequestMessage;
class KivpFileSyncResponseMessage;
class KivpTextBlockMessage;
class KivpSignalMessage;
class KivpNopMessage;
class KivpCompressedMessage;
class KivpSecureMessage;

// The out-slots of one call that hands messages out or reads one in, one per kind: each is the
// address of the caller's message pointer, or null when the caller takes no message of that kind
// now. A message placed in a slot is the caller's from then on. Only the stages behind the
// compression and the encryption use the compressed and secure slots.
struct KivpMessageSlots {
    KivpRequestMessage** request = nullptr;
    KivpResponseMessage** response = nullptr;
    KivpFileRequestMessage** fileRequest = nullptr;
    KivpDataChunkMessage** dataChunk = nullptr;
    KivpFileResponseMessage** fileResponse = nullptr;
    KivpFileSyncRequestMessage** fileSyncRequest = nullptr;
    KivpFileSyncResponseMessage** fileSyncResponse = nullptr;
    KivpTextBlockMessage** textBlock = nullptr;
    KivpSignalMessage** signal = nullptr;
    KivpNopMessage** nop = nullptr;
    KivpCompressedMessage** compressed = nullptr;
    KivpSecureMessage** secure = nullptr;
};

}  // namespace _kiv::proto::msg
