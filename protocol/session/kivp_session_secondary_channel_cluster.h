#pragma once

#include <sys/time.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "foundation/rt/luzo_thread.h"
#include "protocol/session/kivp_exception.h"

namespace _kiv::transport {
class KivtTxCtrlEndPoint;
}  // namespace _kiv::transport

namespace _kiv::ipc {
class KivInterProcessIOFilter;
}  // namespace _kiv::ipc

namespace _kiv::proto::interaction::listener {
class KivpConnectionEventListener;
class KivpHostnameResolutionEventListener;
}  // namespace _kiv::proto::interaction::listener

namespace _kiv::proto::interaction::handler {
class KivpWebSocketProxyAuthenticationEventHandler;
}  // namespace _kiv::proto::interaction::handler

namespace _kiv::proto {

class KivpSessionChannel;
class KivpSessionHandler;
class KivpSessionIdentifier;
class KivpTransportStatistics;
class KivpProtocolChannelsEstablishedInfo;

// The secondary connections of a bonded session. (Declared for the session handler's calls, as
// an interface until the cluster itself joins here in place.)
class KivpSessionSecondaryChannelCluster : public ::luzo::_rt::LuzoRunnable {
public:
    static constexpr const char* CLAZZ = "_kiv::proto::KivpSessionSecondaryChannelCluster";

    // A new cluster the caller owns, for the session identifier's encoded bytes.
    static KivpSessionSecondaryChannelCluster* createInstance(
        const void* sessionIdBytes, size_t length, bool servingSide, KivpSessionChannel* primaryChannel,
        bool outOfOrderHeaders, uint32_t concurrentStartInterval,
        ::_kiv::proto::interaction::listener::KivpConnectionEventListener* connectionListener,
        ::_kiv::proto::interaction::listener::KivpHostnameResolutionEventListener* hostnameResolutionListener,
        ::_kiv::proto::interaction::handler::KivpWebSocketProxyAuthenticationEventHandler* proxyAuthenticationHandler);

    ~KivpSessionSecondaryChannelCluster() override = default;

    virtual void addChannel(unsigned short port, bool tcp, bool qwtp, unsigned short qwtpPort, bool secureWebSocket,
                            bool webSocket, const std::string& hostname, KivpSessionHandler* sessionHandler) = 0;
    virtual void fixChannels() = 0;

    virtual KivpSessionIdentifier* getSessionIdentifier() const = 0;
    virtual unsigned short getNumberOfChannels() const = 0;
    virtual void setupAuthenticationHandler(const void* key, size_t length) = 0;
    virtual bool bindTransport(::_kiv::transport::KivtTxCtrlEndPoint* endPoint, unsigned short channelIndex,
                               const void* encrypted, size_t encryptedLength, const void* mac, size_t macLength,
                               ::_kiv::ipc::KivInterProcessIOFilter* ipcFilter) = 0;
    virtual bool setupBoundTransport(unsigned short channelIndex,
                                     ::_kiv::ipc::KivInterProcessIOFilter* ipcFilter) = 0;
    virtual void waitForAllChannelsBound() = 0;
    virtual void startAllChannels(bool flag, int maximumDegree) = 0;
    virtual void setupAndStartAllChannels() = 0;
    virtual void waitForAllChannelsStarted() = 0;
    virtual bool queryStartedDateAndTime(struct timeval* time) = 0;
    virtual void shutdownAllChannels(bool first, bool second) = 0;
    virtual void _stop() = 0;
    virtual void stop() = 0;
    virtual void joinAllChannels() = 0;
    virtual void _join() = 0;
    virtual void join() = 0;
    virtual void unbindTransportAllChannels() = 0;
    virtual void closeTransportAllChannels() = 0;
    virtual bool runStatisticsRecording(long long& nextTime, bool flush) = 0;
    virtual void queryTransportStatistics(KivpTransportStatistics& statistics) = 0;
    virtual int countChannelsEstablished() = 0;
    virtual void queryChannelsEstablished(KivpProtocolChannelsEstablishedInfo& tcp,
                                          KivpProtocolChannelsEstablishedInfo& qwtp,
                                          KivpProtocolChannelsEstablishedInfo& webSocket) = 0;
    virtual void updateBandwidthManagement(long long sendPerConnection, long long receivePerConnection) = 0;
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
