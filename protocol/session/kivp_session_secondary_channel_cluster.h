#pragma once

#include <sys/time.h>

#include <cstddef>
#include <cstdint>

#include "foundation/rt/luzo_thread.h"
#include "protocol/session/kivp_exception.h"

namespace _kiv::transport {
class KivtTxCtrlEndPoint;
}  // namespace _kiv::transport

namespace _kiv::ipc {
class KivInterProcessIOFilter;
}  // namespace _kiv::ipc

namespace _kiv::proto {

class KivpSessionIdentifier;
class KivpTransportStatistics;
class KivpProtocolChannelsEstablishedInfo;

// The secondary connections of a bonded session. (Declared for the session handler's calls;
// the cluster itself joins here in place.)
class KivpSessionSecondaryChannelCluster : public ::luzo::_rt::LuzoRunnable {
public:
    static constexpr const char* CLAZZ = "_kiv::proto::KivpSessionSecondaryChannelCluster";

    ~KivpSessionSecondaryChannelCluster() override = default;

    KivpSessionIdentifier* getSessionIdentifier() const;
    unsigned short getNumberOfChannels() const;
    void setupAuthenticationHandler(const void* key, size_t length);
    bool bindTransport(::_kiv::transport::KivtTxCtrlEndPoint* endPoint, unsigned short channelIndex,
                       const void* encrypted, size_t encryptedLength, const void* mac, size_t macLength,
                       ::_kiv::ipc::KivInterProcessIOFilter* ipcFilter);
    bool setupBoundTransport(unsigned short channelIndex, ::_kiv::ipc::KivInterProcessIOFilter* ipcFilter);
    void waitForAllChannelsBound();
    void startAllChannels(bool flag, int maximumDegree);
    void setupAndStartAllChannels();
    void waitForAllChannelsStarted();
    bool queryStartedDateAndTime(struct timeval* time);
    void shutdownAllChannels(bool first, bool second);
    void _stop();
    void stop();
    void joinAllChannels();
    void _join();
    void join();
    void unbindTransportAllChannels();
    void closeTransportAllChannels();
    bool runStatisticsRecording(long long& nextTime, bool flush);
    void queryTransportStatistics(KivpTransportStatistics& statistics);
    int countChannelsEstablished();
    void queryChannelsEstablished(KivpProtocolChannelsEstablishedInfo& tcp, KivpProtocolChannelsEstablishedInfo& qwtp,
                                  KivpProtocolChannelsEstablishedInfo& webSocket);
    void updateBandwidthManagement(long long sendPerConnection, long long receivePerConnection);
};

// A secondary connection was handled (bound with reason 0, or refused with the reason sent to
// the peer) by the process that holds the session.
class KivpSecondaryChannelBoundException : public KivpException {
public:
    KivpSecondaryChannelBoundException() = default;
    KivpSecondaryChannelBoundException(const std::string& component, int32_t line, int32_t pid, uint16_t reason);
    KivpSecondaryChannelBoundException(const std::string& component, int32_t line,
                                       const ::luzo::_rt::LuzoException* cause, int32_t pid, uint16_t reason);
    KivpSecondaryChannelBoundException(const std::string& component, int32_t line, const std::string& message,
                                       int32_t pid, uint16_t reason);
    KivpSecondaryChannelBoundException(const std::string& component, int32_t line, const std::string& message,
                                       const ::luzo::_rt::LuzoException* cause, int32_t pid, uint16_t reason);
    int32_t getPID() const { return pid_; }

private:
    int32_t pid_ = 0;
};

}  // namespace _kiv::proto
