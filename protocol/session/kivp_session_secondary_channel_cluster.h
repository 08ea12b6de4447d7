#pragma once

#include <sys/time.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "foundation/rt/luzo_thread.h"
#include "protocol/session/kivp_exception.h"
#include "protocol/session/kivp_session_secondary_channel_authentication_handler.h"
#include "runtime/kiv_inter_process.h"
#include "runtime/util/kivu_thread_manager.h"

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

class KivpSessionHandler;
class KivpSessionIdentifier;
class KivpSessionPrimaryChannel;
class KivpSessionSecondaryChannel;
class KivpTransportStatistics;
class KivpProtocolChannelsEstablishedInfo;

// The secondary connections of one bonded session: opens, binds and starts them, proves they
// belong to the session and answers their questions about it from the primary channel.
class KivpSessionSecondaryChannelCluster : public ::luzo::_rt::LuzoRunnable,
                                           public ::_kiv::ipc::KivInterProcessSharedData {
public:
    static constexpr const char* CLAZZ = "_kiv::proto::KivpSessionSecondaryChannelCluster";
    static constexpr const char* THREAD_NAME_ = "_kiv::proto::KivpSessionSecondaryChannelCluster_thread";
    static constexpr size_t MAX_CHANNELS_ = 65534;

    using ConnectionListener = ::_kiv::proto::interaction::listener::KivpConnectionEventListener;
    using ResolutionListener = ::_kiv::proto::interaction::listener::KivpHostnameResolutionEventListener;
    using ProxyHandler = ::_kiv::proto::interaction::handler::KivpWebSocketProxyAuthenticationEventHandler;

    static KivpSessionSecondaryChannelCluster* createInstance(const void* idBytes, uint16_t idLength, bool server,
                                                              KivpSessionPrimaryChannel* primary,
                                                              bool outOfOrderHeaderMessaging,
                                                              uint32_t startIntervalMilliseconds,
                                                              ConnectionListener* connectionListener,
                                                              ResolutionListener* resolutionListener,
                                                              ProxyHandler* proxyHandler);
    KivpSessionSecondaryChannelCluster(const KivpSessionSecondaryChannelCluster&) = delete;
    KivpSessionSecondaryChannelCluster& operator=(const KivpSessionSecondaryChannelCluster&) = delete;
    ~KivpSessionSecondaryChannelCluster() override;

    void run() override;
    void exportViaIPCIOFilter(::_kiv::ipc::KivInterProcessIOFilter* filter) override;
    void importViaIPCIOFilter(::_kiv::ipc::KivInterProcessIOFilter* filter) override;

    virtual KivpSessionIdentifier* getSessionIdentifier() const;
    virtual unsigned short getNumberOfChannels() const;
    // The channel gets index number of channels + 1.
    void addChannel(unsigned short port, bool tcp, bool qwtp, unsigned short qwtpPort, bool wss, bool ws,
                    const std::string& hostname, KivpSessionHandler* handler);
    // No channel is added afterwards; transports are bound only afterwards.
    void fixChannels();
    bool isFixed() const { return fixed_; }
    virtual void setupAuthenticationHandler(const void* key, size_t length);
    void querySessionIdEncoded(void* buffer, uint16_t& length) const;
    void queryMessageAuthenticationCode(unsigned short channelIndex, void* data, size_t* dataLength, void* mac,
                                        size_t* macLength);
    void validateMessageAuthenticationCode(unsigned short channelIndex, const void* data, size_t dataLength,
                                           const void* mac, size_t macLength);
    virtual bool bindTransport(::_kiv::transport::KivtTxCtrlEndPoint* endPoint, unsigned short channelIndex,
                               const void* encrypted, size_t encryptedLength, const void* mac, size_t macLength,
                               ::_kiv::ipc::KivInterProcessIOFilter* ipcFilter);
    virtual bool setupBoundTransport(unsigned short channelIndex, ::_kiv::ipc::KivInterProcessIOFilter* ipcFilter);
    virtual void waitForAllChannelsBound();
    // At most maximumDegree - 1 channels (the degree counts the primary connection); all when 0 or less.
    virtual void startAllChannels(bool inThisThread, int maximumDegree);
    virtual void setupAndStartAllChannels();
    virtual void waitForAllChannelsStarted();
    virtual bool queryStartedDateAndTime(struct timeval* time);
    virtual void shutdownAllChannels(bool immediately, bool verbose);
    // Stop, then join, every channel's own thread.
    virtual void _stop();
    virtual void _join();
    // The cluster's own thread.
    void start();
    virtual void stop();
    virtual void join();
    bool isFinished() const { return finished_; }
    virtual void joinAllChannels();
    virtual void unbindTransportAllChannels();
    virtual void closeTransportAllChannels();
    // nextTime gets the soonest next interval of the channels, in microseconds.
    virtual bool runStatisticsRecording(long long& nextTime, bool flush);
    virtual void queryTransportStatistics(KivpTransportStatistics& statistics);
    virtual int countChannelsEstablished();
    virtual void queryChannelsEstablished(KivpProtocolChannelsEstablishedInfo& tcp,
                                          KivpProtocolChannelsEstablishedInfo& qwtp,
                                          KivpProtocolChannelsEstablishedInfo& webSocket);
    virtual void updateBandwidthManagement(long long sendPerConnection, long long receivePerConnection);
    // Questions of the secondary channels, answered from the primary channel.
    unsigned int getTransportTimeout() const;
    void queryBandwidthManagement(long long& send, long long& receive, bool& loadManager, bool& disable,
                                  ::_kiv::transport::KivtBandwidthManagedChannelContext** out,
                                  ::_kiv::transport::KivtBandwidthManagedChannelContext** in) const;
    unsigned int getStatisticsRecordingInterval() const;
    const ::_kiv::util::KivuStatisticsRecorderParameters& getStatisticsRcordingParameters() const;
    void disableSendContentOnPrimaryChannel();
    ConnectionListener* getConnectionEventListener() const { return connectionListener_; }
    ResolutionListener* getHostnameResolutionEventListener() const { return resolutionListener_; }
    ProxyHandler* getWebSocketProxyAuthenticationEventHandler() const { return proxyHandler_; }
    // LuzoIllegalStateException beyond the end.
    KivpSessionSecondaryChannel* getChannel(unsigned short position) const;

protected:
    KivpSessionSecondaryChannelCluster(KivpSessionIdentifier* identifier, bool server,
                                       KivpSessionPrimaryChannel* primary, bool outOfOrderHeaderMessaging,
                                       uint32_t startIntervalMilliseconds, ConnectionListener* connectionListener,
                                       ResolutionListener* resolutionListener, ProxyHandler* proxyHandler);

private:
    KivpSessionPrimaryChannel* _checkPrimary(int line) const;
    KivpSessionIdentifier* _checkIdentifier(int line) const;
    void _recordStartedTime();

    bool server_ = false;
    bool fixed_ = false;
    bool outOfOrderHeaderMessaging_ = false;
    uint32_t startInterval_ = 0;
    bool startedTimeKnown_ = false;
    struct timeval startedTime_ {};
    KivpSessionPrimaryChannel* primary_ = nullptr;
    std::vector<std::unique_ptr<KivpSessionSecondaryChannel>> channels_;
    std::unique_ptr<KivpSessionIdentifier> identifier_;
    KivpSessionSecondaryChannelAuthenticationHandler authenticationHandler_;
    ConnectionListener* connectionListener_ = nullptr;
    ResolutionListener* resolutionListener_ = nullptr;
    ProxyHandler* proxyHandler_ = nullptr;
    ::_kiv::util::KivuThreadManager thread_;
    bool finished_ = false;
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
