#pragma once

#include <sys/time.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "protocol/messages/filter/kivp_message_io_stage.h"
#include "runtime/kiv_inter_process.h"
#include "runtime/util/kivu_statistics_recorder.h"

namespace _kiv::transport {

class KivtBandwidthManagedChannelContext;
class KivtSocketUtil;
class KivtQwtpUtil;
class KivtWebSocketUtil;

// Holds the one socket util of a connection (TCP, QwTP or WebSocket) and forwards every transport
// call to it; as the transport stage of the message I/O filter it moves the message bytes.
class KivtTxCtrlEndPointUtil : public ::_kiv::ipc::KivInterProcessSharedData,
                               public ::_kiv::util::KivuStatisticsRecorder,
                               public ::_kiv::proto::msg::filter::KivpMessageIOStage {
public:
    static constexpr const char* CLAZZ = "_kiv::transport::KivtEndPointUtil";

    KivtTxCtrlEndPointUtil();
    // Each takes the util over.
    explicit KivtTxCtrlEndPointUtil(KivtSocketUtil* util);
    explicit KivtTxCtrlEndPointUtil(KivtQwtpUtil* util);
    explicit KivtTxCtrlEndPointUtil(KivtWebSocketUtil* util);
    KivtTxCtrlEndPointUtil(const KivtTxCtrlEndPointUtil&) = delete;
    KivtTxCtrlEndPointUtil& operator=(const KivtTxCtrlEndPointUtil&) = delete;
    ~KivtTxCtrlEndPointUtil() override;

    void exportViaIPCIOFilter(::_kiv::ipc::KivInterProcessIOFilter* filter) override;
    void importViaIPCIOFilter(::_kiv::ipc::KivInterProcessIOFilter* filter) override;
    void setupStatisticsRecording(unsigned int seconds,
                                  const ::_kiv::util::KivuStatisticsRecorderParameters& parameters) override;
    unsigned int getStatisticsRecordingInterval() override;
    bool runStatisticsRecording(timeval* next, bool final) override;
    void teardownStatisticsRecording();
    const std::string& getStatisticsRecordingDestination() const;
    const ::_kiv::util::KivuStatisticsRecorderParameters& getStatisticsRcordingParameters() const;

    Kind getStageKind() const override { return Kind::TRANSPORT; }
    void s_send(const void* data, size_t length, int flags) override;
    // (size_t)-1 without a util.
    size_t s_recv(void* buffer, size_t length, int flags, bool messageStart) override;
    void s_flush();
    void s_close(bool immediately, bool verbose);
    void s_just_close();

    void setBandwidthManagement(int64_t send, int64_t recv, KivtBandwidthManagedChannelContext* sessionSend,
                                KivtBandwidthManagedChannelContext* sessionRecv, bool loadManager, bool disable);
    void queryBandwidthManagement(int64_t* send, int64_t* recv, bool* loadManager, bool* disable) const;
    void setTimeout(uint32_t timeout, uint32_t specified);
    uint32_t getTimeout() const;
    void setNoBlockRecvMessageBoundary();
    void setTimeoutMonitorSending(bool enabled);
    bool isTimeoutMonitorSendingEnabled() const;
    void setTimeoutMonitorReceivingApart(bool apart);
    bool isTimeoutMonitorReceivingApart() const;
    void setSignalHandling(bool enabled);
    bool isSignalHandlingEnabled() const;
    void setCloseProhibited(bool prohibited);
    void notifySenderFinished();
    void setQwtpCongestionMode(uint16_t flags);
    void notifyQwtpCongestionMode(const std::string& name);
    int64_t applyQwtpTargetThroughput();

    bool isSocket() const { return tcp_ != nullptr; }
    bool isQwtp() const { return qwtp_ != nullptr; }
    bool isWebSocket() const { return ws_ != nullptr; }
    bool isSocketWithPorts(unsigned short port) const;
    bool isQwtpWithPorts(unsigned short localPort, unsigned short peerPort) const;
    bool isWebSocketWithPorts(unsigned short port) const;
    int getSock() const;
    int getQwtpSock() const;
    int getWebSock() const;

    int64_t elapsed() const;
    int64_t tx() const;
    int64_t rx() const;
    int64_t limit_tx();
    int64_t limit_rx();
    double mean_tx() const;
    double mean_rx() const;
    double realt_tx(int32_t window, bool* complete);
    double realt_rx(int32_t window, bool* complete);
    void queryTransportEndPointDescription(std::string& protocol, std::string& local, std::string& peer);

    void _destruct();

private:
    template <class Call, class Otherwise>
    decltype(auto) _dispatch(Call call, Otherwise otherwise) const;

    std::unique_ptr<KivtSocketUtil> tcp_;
    std::unique_ptr<KivtQwtpUtil> qwtp_;
    std::unique_ptr<KivtWebSocketUtil> ws_;
};

}  // namespace _kiv::transport
