#pragma once

#include <cstddef>
#include <cstdint>

namespace _kiv::proto::msg {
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
namespace filter {
class KivpMessageIOFilter;
}  // namespace filter
}  // namespace _kiv::proto::msg
namespace _kiv::proto::evt {
class KivpEvent;
}  // namespace _kiv::proto::evt
namespace _kiv::proto::interaction::listener {
class KivpMessageEventListener;
}  // namespace _kiv::proto::interaction::listener
namespace _kiv::proto::filter {
class KivpSessionChannelBondingFilter;
}  // namespace _kiv::proto::filter

namespace _kiv::proto {

class KivpSessionChannelHandler;
class KivpSessionPrimaryChannel;
class KivpSessionProperties;
class KivpSessionSender;

// The per-session state machine of one side. (What the operation registry and the operation
// handlers call of it so far; the rest of the handler joins here in place.)
class KivpSessionHandler {
public:
    static constexpr const char* CLAZZ = "_kiv::proto::KivpSessionHandler";

    bool isEstablished() const;
    bool isAuthenticationFailed() const;
    bool hasValidatedProtocolVersion() const;
    uint8_t getValidatedProtocolVersion() const;
    bool hasNegotiatingProtocolVersion() const;
    uint8_t getNegotiatingProtocolVersion() const;
    // True while the session is neither completed nor aborted.
    bool canAcceptFurtherOperation();
    // True once the session was told that no further operations come.
    bool isNoFurtherOperations() const;
    void queryMaxBufferSizeLimitParameters(bool& managed, int& factor, bool& encrypted, bool& compressed,
                                           unsigned int& limit);

    // What the channels, their threads and the event thread call.
    KivpSessionChannelHandler* getChannelHandler();
    ::_kiv::proto::filter::KivpSessionChannelBondingFilter* getChannelBondingFilter() const;
    KivpSessionProperties* getProperties() const;
    ::_kiv::proto::interaction::listener::KivpMessageEventListener* getMessageEventListener();
    KivpSessionPrimaryChannel* getPrimaryChannel();
    size_t getSharedKeyBytes(void* buffer, size_t length) const;
    bool isSecureSessionAvailable() const;
    ::_kiv::proto::msg::filter::KivpMessageIOFilter* getEncryptionMessageIOFilter();
    ::_kiv::proto::msg::filter::KivpMessageIOFilter* getDecryptionMessageIOFilter();
    size_t queryAaData(void* buffer, size_t length);
    bool isFinished(bool outboundWindowFullAtEndOfStream);
    unsigned short nextMessage(::_kiv::proto::msg::KivpRequestMessage** request, ::_kiv::proto::msg::KivpResponseMessage** response, ::_kiv::proto::msg::KivpFileRequestMessage** fileRequest, ::_kiv::proto::msg::KivpDataChunkMessage** dataChunk, ::_kiv::proto::msg::KivpFileResponseMessage** fileResponse, ::_kiv::proto::msg::KivpFileSyncRequestMessage** fileSyncRequest, ::_kiv::proto::msg::KivpFileSyncResponseMessage** fileSyncResponse, ::_kiv::proto::msg::KivpTextBlockMessage** textBlock, ::_kiv::proto::msg::KivpSignalMessage** signal, ::_kiv::proto::msg::KivpNopMessage** nop, bool* noBlockRecvMessageBoundary);
    void waitForNextMessage(int microseconds);
    ::_kiv::proto::msg::KivpNopMessage* transportSleeping(unsigned int timeout, KivpSessionSender* sender);
    void noTransportWorkAnyMore(unsigned short reason);
    void notifyRequest(::_kiv::proto::msg::KivpRequestMessage* message);
    void notifyResponse(::_kiv::proto::msg::KivpResponseMessage* message);
    void notifyFileRequest(::_kiv::proto::msg::KivpFileRequestMessage* message);
    void notifyFileResponse(::_kiv::proto::msg::KivpFileResponseMessage* message);
    void notifyFileSyncRequest(::_kiv::proto::msg::KivpFileSyncRequestMessage* message);
    void notifyFileSyncResponse(::_kiv::proto::msg::KivpFileSyncResponseMessage* message);
    void notifyDataChunk(::_kiv::proto::msg::KivpDataChunkMessage* message);
    void notifyTextBlock(::_kiv::proto::msg::KivpTextBlockMessage* message);
    void notifySignal(::_kiv::proto::msg::KivpSignalMessage* message);
    void notifyNop(::_kiv::proto::msg::KivpNopMessage* message);
    void completeRequest(::_kiv::proto::msg::KivpRequestMessage* message);
    void completeResponse(::_kiv::proto::msg::KivpResponseMessage* message);
    void completeFileRequest(::_kiv::proto::msg::KivpFileRequestMessage* message);
    void completeFileResponse(::_kiv::proto::msg::KivpFileResponseMessage* message);
    void completeFileSyncRequest(::_kiv::proto::msg::KivpFileSyncRequestMessage* message);
    void completeFileSyncResponse(::_kiv::proto::msg::KivpFileSyncResponseMessage* message);
    void completeDataChunk(::_kiv::proto::msg::KivpDataChunkMessage* message);
    void completeTextBlock(::_kiv::proto::msg::KivpTextBlockMessage* message);
    void completeSignal(::_kiv::proto::msg::KivpSignalMessage* message);
    void completeNop(::_kiv::proto::msg::KivpNopMessage* message);
    void failRequest(::_kiv::proto::msg::KivpRequestMessage* message);
    void failResponse(::_kiv::proto::msg::KivpResponseMessage* message);
    void failFileRequest(::_kiv::proto::msg::KivpFileRequestMessage* message);
    void failFileResponse(::_kiv::proto::msg::KivpFileResponseMessage* message);
    void failFileSyncRequest(::_kiv::proto::msg::KivpFileSyncRequestMessage* message);
    void failFileSyncResponse(::_kiv::proto::msg::KivpFileSyncResponseMessage* message);
    void failDataChunk(::_kiv::proto::msg::KivpDataChunkMessage* message);
    void failTextBlock(::_kiv::proto::msg::KivpTextBlockMessage* message);
    void failSignal(::_kiv::proto::msg::KivpSignalMessage* message);
    void failNop(::_kiv::proto::msg::KivpNopMessage* message);
    ::_kiv::proto::evt::KivpEvent* nextEvent();
    void completeEvent(::_kiv::proto::evt::KivpEvent* event);
    void notifyEvent(::_kiv::proto::evt::KivpEvent* event);
    void pause();
    void unpause();
    void applyAccessRights();
    bool revertAccessRights();
    void createPerformProcessSeparation(int& pid, int socket, int qwtpSocket, int webSocket, bool isQwtp, bool isWebSocket);
    int getChildProcessID();
    bool onProcessSeparationFinished();
    void onProcessSeparationAborted();
    void waitForProcessTerminated();
};

}  // namespace _kiv::proto
