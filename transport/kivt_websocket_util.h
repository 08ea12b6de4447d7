#pragma once

#include <sys/time.h>

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_map>

#include "runtime/kiv_inter_process.h"
#include "runtime/util/kivu_statistics_recorder.h"

namespace _kiv::transport {

class KivtBandwidthManagedChannelContext;

// Socket util of the WebSocket transport, with the shape of the TCP socket util over a socket id
// of the WebSocket layer; the instance operations come with the WebSocket transport. Here also:
// the process table that turns OpenSSL option names into the option bits of the layer's TLS settings.
class KivtWebSocketUtil : public ::_kiv::ipc::KivInterProcessSharedData, public ::_kiv::util::KivuStatisticsRecorder {
public:
    static constexpr const char* CLAZZ = "_kiv::transport::KivtWebSocketUtil";

    KivtWebSocketUtil(int socketId, bool secure, bool closeProhibited);
    KivtWebSocketUtil(const KivtWebSocketUtil&) = delete;
    KivtWebSocketUtil& operator=(const KivtWebSocketUtil&) = delete;
    ~KivtWebSocketUtil() override;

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
    bool hasPorts(unsigned short port) const;

    // Enters the known option names; a name already there keeps its bits, so a second call changes nothing.
    static void _init_openssl_options();
    // The bits of one name; 0 for an unknown name (names compare exactly).
    static uint32_t _get_openssl_option(const std::string& name);
    // The bits of a ":"-separated list of names; unknown names and empty fields add nothing.
    static uint32_t _get_openssl_options(const std::string& names);

private:
    static std::mutex& _optionsMutex();
    static std::unordered_map<std::string, uint32_t>& _definedSSLOptions();
};

}  // namespace _kiv::transport
