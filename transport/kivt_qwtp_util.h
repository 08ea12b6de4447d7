#pragma once

#include <sys/time.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "runtime/kiv_inter_process.h"
#include "runtime/util/kivu_statistics_recorder.h"

namespace _kiv::transport {

class KivtBandwidthManagedChannelContext;

// Socket util of the QwTP transport, with the shape of the TCP socket util over a QwTP socket
// handle; it comes with the QwTP transport.
class KivtQwtpUtil : public ::_kiv::ipc::KivInterProcessSharedData, public ::_kiv::util::KivuStatisticsRecorder {
public:
    static constexpr const char* CLAZZ = "_kiv::transport::KivtQwtpUtil";

    KivtQwtpUtil(int handle, long long targetThroughput, bool closeProhibited);
    KivtQwtpUtil(const KivtQwtpUtil&) = delete;
    KivtQwtpUtil& operator=(const KivtQwtpUtil&) = delete;
    ~KivtQwtpUtil() override;

    void exportViaIPCIOFilter(::_kiv::ipc::KivInterProcessIOFilter* filter) override;
    void importViaIPCIOFilter(::_kiv::ipc::KivInterProcessIOFilter* filter) override;
    void setupStatisticsRecording(unsigned int seconds,
                                  const ::_kiv::util::KivuStatisticsRecorderParameters& parameters) override;
    unsigned int getStatisticsRecordingInterval() override;
    bool runStatisticsRecording(timeval* next, bool final) override;
    void teardownStatisticsRecording();
    const std::string& getStatisticsRecordingDestination() const;
    const ::_kiv::util::KivuStatisticsRecorderParameters& getStatisticsRcordingParameters() const;

    void setTimeout(unsigned timeout, unsigned specified);
    unsigned getTimeout() const;
    void setNoBlockRecvMessagetBoundary();
    void setTimeoutMonitorSending(bool enabled);
    bool isTimeoutMonitorSendingEnabled() const;
    void setSignalHandling(bool enabled);
    bool isSignalHandlingEnabled() const;
    void setCloseProhibited(bool prohibited);
    void notifySenderFinished();
    void setBandwidthManagement(long long send, long long recv, KivtBandwidthManagedChannelContext* sessionSend,
                                KivtBandwidthManagedChannelContext* sessionRecv, bool loadManager, bool disable);
    void queryBandwidthManagement(long long& send, long long& recv, bool& loadManager, bool& disable) const;

    void s_send(const void* bytes, size_t length, int flags);
    void s_flush();
    size_t s_recv(void* buffer, size_t length, int flags, bool atBoundary);
    void s_close(bool immediately, bool verbose);
    void s_just_close(bool exclusive);

    int getSock() const;
    void queryTransportEndPointDescription(std::string& protocol, std::string& local, std::string& peer);
    int64_t elapsed() const;
    int64_t tx() const;
    int64_t rx() const;
    double mean_tx() const;
    double mean_rx() const;
    double realt_tx(int32_t window, bool* complete);
    double realt_rx(int32_t window, bool* complete);
    int64_t limit_tx();
    int64_t limit_rx();

    bool hasPorts(unsigned short localPort, unsigned short peerPort) const;
    void setCongestionMode(uint16_t flags);
    void notifyQwtpCongestionMode(const std::string& name);
    long long applyTargetThroughput();
};

}  // namespace _kiv::transport
