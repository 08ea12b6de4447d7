#pragma once

#include <string>

#include "foundation/rt/exceptions.h"
#include "runtime/kiv_inter_process.h"

namespace _kiv::proto {

class KivpSessionChannel;

// Hears of each step in the life of a session's channels. The channels call the hooks from
// onSetup to onCanSendContentDisabled and onQwtpCongCtrlModified; the session engine the others.
class KivpSessionChannelHandler : public ::_kiv::ipc::KivInterProcessSharedData {
public:
    ~KivpSessionChannelHandler() override = default;

    virtual void onAuthenticateCompleted(const std::string& username) = 0;
    virtual void onSessionIdLoaded(unsigned short length, const void* bytes) = 0;
    virtual void onSecondaryChannelOptionLoaded(unsigned short count, unsigned short port, bool tcp, bool qwtp,
                                                unsigned short qwtpPort, bool wss, bool ws,
                                                const std::string& hostname) = 0;
    virtual void onSecondaryChannelRegistered(const KivpSessionChannel& channel, unsigned short port, bool tcp,
                                              bool qwtp, unsigned short qwtpPort, bool wss, bool ws,
                                              const std::string& hostname) = 0;
    virtual void onConnected(const KivpSessionChannel& channel, int tcpSocket, int qwtpSocket, int webSocket) = 0;
    virtual void onConnectFailed(const KivpSessionChannel& channel, const ::luzo::_rt::LuzoException& e) = 0;
    virtual void onTransportBindValidated(const KivpSessionChannel& channel) = 0;
    // Whether to bind the connection to the channel.
    virtual bool canBindTransport(const KivpSessionChannel& channel, unsigned short port, bool tcp, bool qwtp,
                                  unsigned short qwtpPort, bool wss, bool ws) = 0;
    virtual void cancelBindingTransport(const KivpSessionChannel& channel, unsigned short port, bool tcp, bool qwtp,
                                        unsigned short qwtpPort, bool wss, bool ws) = 0;
    virtual void onTransportBound(const KivpSessionChannel& channel, unsigned short port, bool tcp, bool qwtp,
                                  unsigned short qwtpPort, bool wss, bool ws) = 0;
    virtual void onTransportUnbound(const KivpSessionChannel& channel, unsigned short port, bool tcp, bool qwtp,
                                    unsigned short qwtpPort, bool wss, bool ws) = 0;
    virtual void onNegotiated(const KivpSessionChannel& channel) = 0;
    virtual void onNegotiateFailed(const KivpSessionChannel& channel, const ::luzo::_rt::LuzoException& e) = 0;
    virtual void onSetup(const KivpSessionChannel& channel) = 0;
    virtual void onSetupFailed(const KivpSessionChannel& channel, const ::luzo::_rt::LuzoException& e) = 0;
    virtual void onStarted(const KivpSessionChannel& channel) = 0;
    virtual void onStartFailed(const KivpSessionChannel& channel, const ::luzo::_rt::LuzoException& e) = 0;
    virtual void onShuttingDown(const KivpSessionChannel& channel) = 0;
    virtual void onShutdown(const KivpSessionChannel& channel) = 0;
    virtual void onShutdownFailed(const KivpSessionChannel& channel, const ::luzo::_rt::LuzoException& e) = 0;
    virtual void onJoined(const KivpSessionChannel& channel) = 0;
    virtual void onTransportTimeoutSet(const KivpSessionChannel& channel, unsigned int timeout) = 0;
    virtual void onBandwidthManagementSet(const KivpSessionChannel& channel, long long send, long long recv,
                                          bool loadManager, bool disable) = 0;
    virtual void onTransportStatisticsRecordingSetup(const KivpSessionChannel& channel,
                                                     const std::string& destination) = 0;
    virtual void onCanSendContentDisabled(const KivpSessionChannel& channel) = 0;
    virtual void onTargetThroughputModified(const KivpSessionChannel& channel, long long throughput) = 0;
    virtual void onQwtpCongCtrlModified(const KivpSessionChannel& channel, const std::string& mode) = 0;
};

}  // namespace _kiv::proto
