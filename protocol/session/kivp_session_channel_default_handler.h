#pragma once

#include <string>

#include "protocol/session/kivp_session_channel_handler.h"

namespace _kiv::proto {

// The channel handler the programs' sessions are built with: each step goes to the diagnostic
// log as one line, nothing else changes, and no connection is ever bound.
class KivpSessionChannelDefaultHandler : public KivpSessionChannelHandler {
public:
    static constexpr const char* CLAZZ = "_kiv::proto::KivpSessionChannelDefaultHandler";

    static KivpSessionChannelDefaultHandler* createInstance();

    KivpSessionChannelDefaultHandler() = default;
    ~KivpSessionChannelDefaultHandler() override;

    // Never handed to another process: both raise KivInterProcessException.
    void exportViaIPCIOFilter(::_kiv::ipc::KivInterProcessIOFilter* filter) override;
    void importViaIPCIOFilter(::_kiv::ipc::KivInterProcessIOFilter* filter) override;

    void onAuthenticateCompleted(const std::string& username) override;
    void onSessionIdLoaded(unsigned short length, const void* bytes) override;
    void onSecondaryChannelOptionLoaded(unsigned short count, unsigned short port, bool tcp, bool qwtp,
                                        unsigned short qwtpPort, bool wss, bool ws,
                                        const std::string& hostname) override;
    void onSecondaryChannelRegistered(const KivpSessionChannel& channel, unsigned short port, bool tcp, bool qwtp,
                                      unsigned short qwtpPort, bool wss, bool ws,
                                      const std::string& hostname) override;
    void onConnected(const KivpSessionChannel& channel, int tcpSocket, int qwtpSocket, int webSocket) override;
    void onConnectFailed(const KivpSessionChannel& channel, const ::luzo::_rt::LuzoException& e) override;
    void onTransportBindValidated(const KivpSessionChannel& channel) override;
    bool canBindTransport(const KivpSessionChannel& channel, unsigned short port, bool tcp, bool qwtp,
                          unsigned short qwtpPort, bool wss, bool ws) override;
    void cancelBindingTransport(const KivpSessionChannel& channel, unsigned short port, bool tcp, bool qwtp,
                                unsigned short qwtpPort, bool wss, bool ws) override;
    void onTransportBound(const KivpSessionChannel& channel, unsigned short port, bool tcp, bool qwtp,
                          unsigned short qwtpPort, bool wss, bool ws) override;
    void onTransportUnbound(const KivpSessionChannel& channel, unsigned short port, bool tcp, bool qwtp,
                            unsigned short qwtpPort, bool wss, bool ws) override;
    void onNegotiated(const KivpSessionChannel& channel) override;
    void onNegotiateFailed(const KivpSessionChannel& channel, const ::luzo::_rt::LuzoException& e) override;
    void onSetup(const KivpSessionChannel& channel) override;
    void onSetupFailed(const KivpSessionChannel& channel, const ::luzo::_rt::LuzoException& e) override;
    void onStarted(const KivpSessionChannel& channel) override;
    void onStartFailed(const KivpSessionChannel& channel, const ::luzo::_rt::LuzoException& e) override;
    void onShuttingDown(const KivpSessionChannel& channel) override;
    void onShutdown(const KivpSessionChannel& channel) override;
    void onShutdownFailed(const KivpSessionChannel& channel, const ::luzo::_rt::LuzoException& e) override;
    void onJoined(const KivpSessionChannel& channel) override;
    void onTransportTimeoutSet(const KivpSessionChannel& channel, unsigned int timeout) override;
    void onBandwidthManagementSet(const KivpSessionChannel& channel, long long send, long long recv,
                                  bool loadManager, bool disable) override;
    void onTransportStatisticsRecordingSetup(const KivpSessionChannel& channel,
                                             const std::string& destination) override;
    void onCanSendContentDisabled(const KivpSessionChannel& channel) override;
    void onTargetThroughputModified(const KivpSessionChannel& channel, long long throughput) override;
    void onQwtpCongCtrlModified(const KivpSessionChannel& channel, const std::string& mode) override;
};

}  // namespace _kiv::proto
