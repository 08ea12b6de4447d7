#pragma once

#include <sys/time.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "foundation/rt/luzo_thread.h"
#include "protocol/messages/kivp_exception.h"
#include "runtime/kiv_inter_process.h"

namespace _kiv::transport {
class KivtTxCtrlEndPoint;
class KivtBandwidthManagedChannelContext;
}  // namespace _kiv::transport

namespace _kiv::util {
class KivuStatisticsRecorderParameters;
}  // namespace _kiv::util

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
class KivpSessionSecondaryChannel;
class KivpTransportStatistics;
class KivpProtocolChannelsEstablishedInfo;

// The secondary connections of one bonded session: opens, binds and starts them, proves they
// belong to the session and answers their questions about it from the primary channel.
// Callers hold it through this interface; createInstance builds the one implementation, whose
// channels are secondary channels of the session.
class KivpSessionSecondaryChannelCluster : public ::luzo::_rt::LuzoRunnable,
                                           public ::_kiv::ipc::KivInterProcessSharedData {
public:
    static constexpr const char* CLAZZ = "_kiv::proto::KivpSessionSecondaryChannelCluster";
    static constexpr const char* THREAD_NAME_ = "_kiv::proto::KivpSessionSecondaryChannelCluster_thread";
    static constexpr size_t MAX_CHANNELS_ = 65534;

    using ConnectionListener = ::_kiv::proto::interaction::listener::KivpConnectionEventListener;
    using ResolutionListener = ::_kiv::proto::interaction::listener::KivpHostnameResolutionEventListener;
    using ProxyHandler = ::_kiv::proto::interaction::handler::KivpWebSocketProxyAuthenticationEventHandler;

    // Builds the session identifier from the bytes (at most 65535); a null primary channel raises
    // LuzoNullPointerException. The channels' questions are answered from the primary channel.
    static KivpSessionSecondaryChannelCluster* createInstance(const void* idBytes, size_t idLength, bool server,
                                                              KivpSessionChannel* primary,
                                                              bool outOfOrderHeaderMessaging,
                                                              uint32_t startIntervalMilliseconds,
                                                              ConnectionListener* connectionListener,
                                                              ResolutionListener* resolutionListener,
                                                              ProxyHandler* proxyHandler);
    ~KivpSessionSecondaryChannelCluster() override = default;

    virtual KivpSessionIdentifier* getSessionIdentifier() const = 0;
    virtual unsigned short getNumberOfChannels() const = 0;
    // The channel gets index number of channels + 1.
    virtual void addChannel(unsigned short port, bool tcp, bool qwtp, unsigned short qwtpPort, bool wss, bool ws,
                            const std::string& hostname, KivpSessionHandler* handler) = 0;
    // No channel is added afterwards; transports are bound only afterwards.
    virtual void fixChannels() = 0;
    virtual bool isFixed() const = 0;
    virtual void setupAuthenticationHandler(const void* key, size_t length) = 0;
    virtual void querySessionIdEncoded(void* buffer, uint16_t& length) const = 0;
    virtual void queryMessageAuthenticationCode(unsigned short channelIndex, void* data, size_t* dataLength,
                                                void* mac, size_t* macLength) = 0;
    virtual void validateMessageAuthenticationCode(unsigned short channelIndex, const void* data, size_t dataLength,
                                                   const void* mac, size_t macLength) = 0;
    virtual bool bindTransport(::_kiv::transport::KivtTxCtrlEndPoint* endPoint, unsigned short channelIndex,
                               const void* encrypted, size_t encryptedLength, const void* mac, size_t macLength,
                               ::_kiv::ipc::KivInterProcessIOFilter* ipcFilter) = 0;
    virtual bool setupBoundTransport(unsigned short channelIndex, ::_kiv::ipc::KivInterProcessIOFilter* ipcFilter) = 0;
    virtual void waitForAllChannelsBound() = 0;
    // At most maximumDegree - 1 channels (the degree counts the primary connection); all when 0 or less.
    virtual void startAllChannels(bool inThisThread, int maximumDegree) = 0;
    virtual void setupAndStartAllChannels() = 0;
    virtual void waitForAllChannelsStarted() = 0;
    virtual bool queryStartedDateAndTime(struct timeval* time) = 0;
    virtual void shutdownAllChannels(bool immediately, bool verbose) = 0;
    // Stop, then join, every channel's own thread.
    virtual void _stop() = 0;
    virtual void _join() = 0;
    // The cluster's own thread, which starts the channels one after the other.
    virtual void start() = 0;
    virtual void stop() = 0;
    virtual void join() = 0;
    virtual bool isFinished() const = 0;
    virtual void joinAllChannels() = 0;
    virtual void unbindTransportAllChannels() = 0;
    virtual void closeTransportAllChannels() = 0;
    // nextTime gets the soonest next interval of the channels, in microseconds.
    virtual bool runStatisticsRecording(long long& nextTime, bool flush) = 0;
    virtual void queryTransportStatistics(KivpTransportStatistics& statistics) = 0;
    virtual int countChannelsEstablished() = 0;
    virtual void queryChannelsEstablished(KivpProtocolChannelsEstablishedInfo& tcp,
                                          KivpProtocolChannelsEstablishedInfo& qwtp,
                                          KivpProtocolChannelsEstablishedInfo& webSocket) = 0;
    virtual void updateBandwidthManagement(long long sendPerConnection, long long receivePerConnection) = 0;
    // Questions of the secondary channels, answered from the primary channel.
    virtual unsigned int getTransportTimeout() const = 0;
    virtual void queryBandwidthManagement(long long& send, long long& receive, bool& loadManager, bool& disable,
                                          ::_kiv::transport::KivtBandwidthManagedChannelContext** out,
                                          ::_kiv::transport::KivtBandwidthManagedChannelContext** in) const = 0;
    virtual unsigned int getStatisticsRecordingInterval() const = 0;
    virtual const ::_kiv::util::KivuStatisticsRecorderParameters& getStatisticsRcordingParameters() const = 0;
    virtual void disableSendContentOnPrimaryChannel() = 0;
    virtual ConnectionListener* getConnectionEventListener() const = 0;
    virtual ResolutionListener* getHostnameResolutionEventListener() const = 0;
    virtual ProxyHandler* getWebSocketProxyAuthenticationEventHandler() const = 0;
    // LuzoIllegalStateException beyond the end.
    virtual KivpSessionSecondaryChannel* getChannel(unsigned short position) const = 0;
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
    ~KivpSecondaryChannelBoundException() override;
    const char* what() const noexcept override;
    KivpSecondaryChannelBoundException* createClone() const noexcept override;
    int32_t getPID() const { return pid_; }

private:
    int32_t pid_ = 0;
};

}  // namespace _kiv::proto
