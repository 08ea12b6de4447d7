#pragma once

#include <cstdint>

#include "protocol/messages/kivp_message_slots.h"

namespace _kiv::proto::msg {
class KivpMessage;
class KivpWelcomeMessage;
class KivpHelloMessage;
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
}  // namespace _kiv::proto::msg

namespace _kiv::transport {

class KivtBandwidthManagedChannelContext;

// What a session writes whole messages to and reads them from, over one connection or over the
// in-process loop-back. Time-outs are seconds, limits bits per second, rates bits per second.
class KivtEndPoint {
public:
    virtual ~KivtEndPoint() = default;

    virtual void setBandwidthManagement(int64_t sendLimit, int64_t recvLimit,
                                        KivtBandwidthManagedChannelContext* sessionSend,
                                        KivtBandwidthManagedChannelContext* sessionRecv, bool loadManager,
                                        bool disable) = 0;
    virtual void queryBandwidthManagement(int64_t* sendLimit, int64_t* recvLimit, bool* loadManager,
                                          bool* disable) const = 0;
    virtual void setTimeout(uint32_t transportTimeout, uint32_t specifiedTimeout) = 0;
    virtual uint32_t getTimeout() const = 0;
    virtual void setNoBlockRecvMessageBoundary() = 0;
    virtual void setQwtpCongestionMode(uint16_t flags) = 0;
    virtual int64_t applyQwtpTargetThroughput() = 0;
    virtual void setTimeoutMonitorSending(bool enabled) = 0;
    virtual bool isTimeoutMonitorSendingEnabled() const = 0;
    virtual void setSignalHandling(bool enabled) = 0;
    virtual bool isSignalHandlingEnabled() const = 0;
    virtual void setup() = 0;
    virtual void onTransportUnavailable() = 0;
    // The signal sent with the reason, which the caller completes and releases; null when none went.
    virtual ::_kiv::proto::msg::KivpSignalMessage* abort(uint16_t reason) = 0;
    virtual void shutdown(bool closeAtOnce, bool verbose) = 0;

    // The caller keeps its reference to every message it sends. Each raises KivtIOException when the
    // connection fails, is closed or times out.
    virtual void sendWelcome(::_kiv::proto::msg::KivpWelcomeMessage* message) = 0;
    virtual void sendHello(::_kiv::proto::msg::KivpHelloMessage* message) = 0;
    virtual void sendReq(::_kiv::proto::msg::KivpRequestMessage* message) = 0;
    virtual void sendResp(::_kiv::proto::msg::KivpResponseMessage* message) = 0;
    virtual void sendFReq(::_kiv::proto::msg::KivpFileRequestMessage* message) = 0;
    virtual void sendFResp(::_kiv::proto::msg::KivpFileResponseMessage* message) = 0;
    virtual void sendFSReq(::_kiv::proto::msg::KivpFileSyncRequestMessage* message) = 0;
    virtual void sendFSResp(::_kiv::proto::msg::KivpFileSyncResponseMessage* message) = 0;
    virtual void sendFDChunk(::_kiv::proto::msg::KivpDataChunkMessage* message) = 0;
    virtual void sendTBlock(::_kiv::proto::msg::KivpTextBlockMessage* message) = 0;
    virtual void sendSignal(::_kiv::proto::msg::KivpSignalMessage* message) = 0;
    virtual void sendNop(::_kiv::proto::msg::KivpNopMessage* message) = 0;
    virtual void sendCompressed(::_kiv::proto::msg::KivpCompressedMessage* message) = 0;
    virtual void sendSecure(::_kiv::proto::msg::KivpSecureMessage* message) = 0;

    // The message received is the caller's until it hands it back through the notified operation of its kind.
    // Each raises LuzoNullPointerException for a null holder and, over a connection,
    // LuzoIllegalArgumentException when the next message is of another kind.
    virtual void receiveWelcome(::_kiv::proto::msg::KivpWelcomeMessage** welcome) = 0;
    virtual void receiveHello(::_kiv::proto::msg::KivpHelloMessage** hello) = 0;
    // Fills at most one holder (a null holder refuses its kind), or sets the end-of-stream flag.
    // Raises LuzoNullPointerException for a message whose holder is null or a null flag,
    // KivpMessageException "Unknown message." for a kind it does not read, KivtIOException when
    // the read fails or times out, KivtTimeoutException when none began within the short
    // time-out after setNoBlockRecvMessageBoundary.
    virtual void receiveNextMessage(const ::_kiv::proto::msg::KivpMessageSlots& slots, bool* endOfStream) = 0;

    virtual void welcomeOnNotified(::_kiv::proto::msg::KivpWelcomeMessage* message) = 0;
    virtual void helloOnNotified(::_kiv::proto::msg::KivpHelloMessage* message) = 0;
    virtual void requestOnNotified(::_kiv::proto::msg::KivpRequestMessage* message) = 0;
    virtual void responseOnNotified(::_kiv::proto::msg::KivpResponseMessage* message) = 0;
    virtual void fileRequestOnNotified(::_kiv::proto::msg::KivpFileRequestMessage* message) = 0;
    virtual void fileResponseOnNotified(::_kiv::proto::msg::KivpFileResponseMessage* message) = 0;
    virtual void fileSyncRequestOnNotified(::_kiv::proto::msg::KivpFileSyncRequestMessage* message) = 0;
    virtual void fileSyncResponseOnNotified(::_kiv::proto::msg::KivpFileSyncResponseMessage* message) = 0;
    virtual void dataChunkOnNotified(::_kiv::proto::msg::KivpDataChunkMessage* message) = 0;
    virtual void textBlockOnNotified(::_kiv::proto::msg::KivpTextBlockMessage* message) = 0;
    virtual void signalOnNotified(::_kiv::proto::msg::KivpSignalMessage* message) = 0;
    virtual void nopOnNotified(::_kiv::proto::msg::KivpNopMessage* message) = 0;
    virtual void compressedOnNotified(::_kiv::proto::msg::KivpCompressedMessage* message) = 0;
    virtual void secureOnNotified(::_kiv::proto::msg::KivpSecureMessage* message) = 0;

    // Microseconds since the connection's statistics started.
    virtual int64_t elapsed() = 0;
    virtual int64_t tx() = 0;
    virtual int64_t rx() = 0;
    virtual double mean_tx() = 0;
    virtual double mean_rx() = 0;
    // Rate over the last window microseconds; complete tells whether the samples covered it all.
    virtual double realt_tx(int32_t window, bool& complete) = 0;
    virtual double realt_rx(int32_t window, bool& complete) = 0;
};

}  // namespace _kiv::transport
