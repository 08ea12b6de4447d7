#pragma once

#include <sys/time.h>

#include <cstdint>
#include <memory>
#include <string>

#include "protocol/messages/filter/kivp_message_io_filter.h"
#include "runtime/kiv_inter_process.h"
#include "runtime/util/kivu_statistics_recorder.h"
#include "transport/kivt_end_point.h"

namespace _kiv::proto::msg {
class KivpMessageHeader;
}  // namespace _kiv::proto::msg

namespace _kiv::transport {

class KivtTxCtrlEndPointUtil;

// The message end point over a connected TCP socket, QwTP socket or WebSocket: every message is
// written to and read from the transport message I/O filter, whose stage is the util holder.
// No lock of its own: one thread sends and one receives at a time; the util serialises closing.
class KivtTxCtrlEndPoint : public KivtEndPoint,
                           public ::_kiv::ipc::KivInterProcessSharedData,
                           public ::_kiv::util::KivuStatisticsRecorder {
public:
    static constexpr const char* CLAZZ = "_kiv::transport::KivtTxCtrlEndPoint";

    // A new end point the caller owns, over a connected socket, QwTP handle or WebSocket; it closes
    // the connection when it goes unless closeProhibited (then the caller closes it). Raises
    // LuzoStdException when memory runs out.
    static KivtTxCtrlEndPoint* createWithSocket(int sock, bool closeProhibited);
    static KivtTxCtrlEndPoint* createWithQwtp(int handle, long long targetThroughput, bool closeProhibited);
    static KivtTxCtrlEndPoint* createWithWebSocket(int handle, bool secure, bool closeProhibited);

    KivtTxCtrlEndPoint(const KivtTxCtrlEndPoint&) = delete;
    KivtTxCtrlEndPoint& operator=(const KivtTxCtrlEndPoint&) = delete;
    ~KivtTxCtrlEndPoint() override;

    void setBandwidthManagement(int64_t sendLimit, int64_t recvLimit, KivtBandwidthManagedChannelContext* sessionSend,
                                KivtBandwidthManagedChannelContext* sessionRecv, bool loadManager,
                                bool disable) override;
    void queryBandwidthManagement(int64_t* sendLimit, int64_t* recvLimit, bool* loadManager,
                                  bool* disable) const override;
    void setTimeout(uint32_t transportTimeout, uint32_t specifiedTimeout) override;
    uint32_t getTimeout() const override;
    void setNoBlockRecvMessageBoundary() override;
    void setQwtpCongestionMode(uint16_t flags) override;
    int64_t applyQwtpTargetThroughput() override;
    void setTimeoutMonitorSending(bool enabled) override;
    bool isTimeoutMonitorSendingEnabled() const override;
    // See KivtSocketUtil: only bytes received end a run of receive expiries.
    void setTimeoutMonitorReceivingApart(bool apart);
    bool isTimeoutMonitorReceivingApart() const;
    void setSignalHandling(bool enabled) override;
    bool isSignalHandlingEnabled() const override;
    void setup() override;
    void onTransportUnavailable() override;
    ::_kiv::proto::msg::KivpSignalMessage* abort(uint16_t reason) override;
    void shutdown(bool closeAtOnce, bool verbose) override;

    void sendWelcome(::_kiv::proto::msg::KivpWelcomeMessage* message) override;
    void sendHello(::_kiv::proto::msg::KivpHelloMessage* message) override;
    void sendReq(::_kiv::proto::msg::KivpRequestMessage* message) override;
    void sendResp(::_kiv::proto::msg::KivpResponseMessage* message) override;
    void sendFReq(::_kiv::proto::msg::KivpFileRequestMessage* message) override;
    void sendFResp(::_kiv::proto::msg::KivpFileResponseMessage* message) override;
    void sendFSReq(::_kiv::proto::msg::KivpFileSyncRequestMessage* message) override;
    void sendFSResp(::_kiv::proto::msg::KivpFileSyncResponseMessage* message) override;
    void sendFDChunk(::_kiv::proto::msg::KivpDataChunkMessage* message) override;
    void sendTBlock(::_kiv::proto::msg::KivpTextBlockMessage* message) override;
    void sendSignal(::_kiv::proto::msg::KivpSignalMessage* message) override;
    void sendNop(::_kiv::proto::msg::KivpNopMessage* message) override;
    void sendCompressed(::_kiv::proto::msg::KivpCompressedMessage* message) override;
    void sendSecure(::_kiv::proto::msg::KivpSecureMessage* message) override;

    void receiveWelcome(::_kiv::proto::msg::KivpWelcomeMessage** welcome) override;
    void receiveHello(::_kiv::proto::msg::KivpHelloMessage** hello) override;
    void receiveNextMessage(const ::_kiv::proto::msg::KivpMessageSlots& slots, bool* endOfStream) override;

    void welcomeOnNotified(::_kiv::proto::msg::KivpWelcomeMessage* message) override;
    void helloOnNotified(::_kiv::proto::msg::KivpHelloMessage* message) override;
    void requestOnNotified(::_kiv::proto::msg::KivpRequestMessage* message) override;
    void responseOnNotified(::_kiv::proto::msg::KivpResponseMessage* message) override;
    void fileRequestOnNotified(::_kiv::proto::msg::KivpFileRequestMessage* message) override;
    void fileResponseOnNotified(::_kiv::proto::msg::KivpFileResponseMessage* message) override;
    void fileSyncRequestOnNotified(::_kiv::proto::msg::KivpFileSyncRequestMessage* message) override;
    void fileSyncResponseOnNotified(::_kiv::proto::msg::KivpFileSyncResponseMessage* message) override;
    void dataChunkOnNotified(::_kiv::proto::msg::KivpDataChunkMessage* message) override;
    void textBlockOnNotified(::_kiv::proto::msg::KivpTextBlockMessage* message) override;
    void signalOnNotified(::_kiv::proto::msg::KivpSignalMessage* message) override;
    void nopOnNotified(::_kiv::proto::msg::KivpNopMessage* message) override;
    void compressedOnNotified(::_kiv::proto::msg::KivpCompressedMessage* message) override;
    void secureOnNotified(::_kiv::proto::msg::KivpSecureMessage* message) override;

    int64_t elapsed() override;
    int64_t tx() override;
    int64_t rx() override;
    double mean_tx() override;
    double mean_rx() override;
    double realt_tx(int32_t window, bool& complete) override;
    double realt_rx(int32_t window, bool& complete) override;

    void exportViaIPCIOFilter(::_kiv::ipc::KivInterProcessIOFilter* filter) override;
    void importViaIPCIOFilter(::_kiv::ipc::KivInterProcessIOFilter* filter) override;
    void setupStatisticsRecording(unsigned int seconds,
                                  const ::_kiv::util::KivuStatisticsRecorderParameters& parameters) override;
    unsigned int getStatisticsRecordingInterval() override;
    bool runStatisticsRecording(timeval* next, bool final) override;

    // Bytes a received message may declare at most; a longer one is refused before anything is
    // made for it.
    void setReceiveLimit(uint32_t limit);
    uint32_t getReceiveLimit() const;
    void setCloseProhibited(bool prohibited);
    void notifyQwtpCongestionMode(const std::string& name);
    void notifySenderFinished();
    bool isSocket() const;
    bool isQwtp() const;
    bool isWebSocket() const;
    bool isSocketWithPorts(unsigned short port) const;
    bool isQwtpWithPorts(unsigned short localPort, unsigned short peerPort) const;
    bool isWebSocketWithPorts(unsigned short port) const;
    int getSock() const;
    int getQwtpSock() const;
    int getWebSock() const;
    void closeTransport();
    int64_t limit_tx();
    int64_t limit_rx();
    void queryTransportEndPointDescription(std::string& protocol, std::string& local, std::string& peer);
    void teardownStatisticsRecording();
    const std::string& getStatisticsRecordingDestination() const;
    const ::_kiv::util::KivuStatisticsRecorderParameters& getStatisticsRcordingParameters() const;

    // The holder, for the transport filter's owner and for tests; null after destruction.
    KivtTxCtrlEndPointUtil* getTxCtrlEndPointUtil() const { return holder_; }

private:
    explicit KivtTxCtrlEndPoint(KivtTxCtrlEndPointUtil* holder);
    static KivtTxCtrlEndPoint* _create(KivtTxCtrlEndPointUtil* holder);
    void _checkTxcUtil(int32_t line) const;
    void _flush();
    std::unique_ptr<::_kiv::proto::msg::KivpMessageHeader> _receiveHeader(bool* endOfStream);

    KivtTxCtrlEndPointUtil* holder_ = nullptr;
    std::unique_ptr<::_kiv::proto::msg::filter::KivpMessageIOFilter> filter_;
    bool noBlockSet_ = false;
};

}  // namespace _kiv::transport
