#pragma once

#include <sys/time.h>

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <set>
#include <string>

#include "protocol/session/kivn_session.h"
#include "runtime/kiv_inter_process.h"
#include "runtime/util/kivu_statistics_recorder.h"

struct _KFMP_SESS_DRIVER;

namespace _kiv::transport {
class KivtTxCtrlEndPoint;
class KivtLocalLoopback;
}  // namespace _kiv::transport

namespace _kiv::proto::msg {
class KivpRequestMessage;
class KivpResponseMessage;
class KivpSecureMessage;
}  // namespace _kiv::proto::msg

namespace _kiv::proto::msg::filter {
class KivpMessageIOFilter;
}  // namespace _kiv::proto::msg::filter

namespace _kiv::proto::filter {
class KivpSessionChannelBondingFilter;
}  // namespace _kiv::proto::filter

namespace _kiv::proto::interaction::listener {
class KivpAuthenticationEventListener;
class KivpMessageEventListener;
class KivpOperationEventListener;
class KivpConnectionEventListener;
class KivpHostnameResolutionEventListener;
class KivpSessionEventListener;
}  // namespace _kiv::proto::interaction::listener

namespace _kiv::proto::interaction::handler {
class KivpKnownHostsKeyConfirmationEventHandler;
class KivpWebSocketProxyAuthenticationEventHandler;
class KivpWebSocketProxyAuthenticationEventDefaultHandler;
}  // namespace _kiv::proto::interaction::handler

namespace _kiv::proto {

class KivpRegisteredEndPoint;
class KivpServerSession;
class KivpSessionEventHandler;
class KivpSessionHandler;
class KivpSessionIdentifier;
class KivpSessionNegotiationIntercepter;
class KivpSessionOperationGeneralHandler;
class KivpSessionOperationHandler;
class KivpSessionPrimaryChannel;
class KivpSessionProperties;
class KivpSessionRxStatistics;
class KivpSessionTxStatistics;
class KivpTransportStatistics;
class KivpProtocolChannelsEstablishedInfo;

// The one object through which a node end point uses a session: built over a connected
// transport or a loop-back channel (client) or around a serving side's negotiated handler; it
// drives the client's negotiation on the caller's thread, then starts, stops and joins the
// session's threads and forwards settings and queries. Its static members are the process's
// registry of end points by session identifier, through which a joining connection of a bonded
// session finds its session.
class KivpSession : public ::_kiv::ipc::KivInterProcessSharedData,
                    public ::_kiv::util::KivuStatisticsRecorder,
                    public ::_kiv::node::KivnSession {
public:
    static constexpr const char* CLAZZ = "_kiv::proto::KivpSession";
    // The negotiation's polls and the final wait's step, in microseconds.
    static constexpr long long POLL_MICROSECONDS_ = 16000;
    static constexpr long long NEGOTIATED_POLL_MICROSECONDS_ = 1000000;
    // The final wait for "negotiated" lasts the transport time-out, but never less than this.
    static constexpr unsigned int MIN_NEGOTIATED_WAIT_SECONDS_ = 3;
    static constexpr long long PROGRESS_INTERVAL_MICROSECONDS_ = 5000000;
    static constexpr long long BACKOFF_FIRST_MICROSECONDS_ = 1000;
    static constexpr long long BACKOFF_MAX_MICROSECONDS_ = 64000;
    static constexpr long long REGISTRY_BUSY_MICROSECONDS_ = 29999999;

    using KnownHostsHandler = ::_kiv::proto::interaction::handler::KivpKnownHostsKeyConfirmationEventHandler;
    using ProxyHandler = ::_kiv::proto::interaction::handler::KivpWebSocketProxyAuthenticationEventHandler;
    using ProxyDefaultHandler = ::_kiv::proto::interaction::handler::KivpWebSocketProxyAuthenticationEventDefaultHandler;
    using AuthenticationListener = ::_kiv::proto::interaction::listener::KivpAuthenticationEventListener;
    using MessageListener = ::_kiv::proto::interaction::listener::KivpMessageEventListener;
    using OperationListener = ::_kiv::proto::interaction::listener::KivpOperationEventListener;
    using ConnectionListener = ::_kiv::proto::interaction::listener::KivpConnectionEventListener;
    using ResolutionListener = ::_kiv::proto::interaction::listener::KivpHostnameResolutionEventListener;
    using SessionListener = ::_kiv::proto::interaction::listener::KivpSessionEventListener;

    // Client builders. Each takes the descriptor and the session properties over (also when it
    // fails; a failure leaves the descriptor open for the caller); the intercepter, handlers and
    // listeners stay borrowed. The proxy default handler of buildInWebSocket is taken over.
    static KivpSession* buildInSocket(int descriptor, KivpSessionProperties* properties,
                                      KivpSessionNegotiationIntercepter* intercepter, KnownHostsHandler* knownHosts,
                                      AuthenticationListener* authenticationListener, MessageListener* messageListener,
                                      OperationListener* operationListener, ConnectionListener* connectionListener,
                                      ResolutionListener* resolutionListener, SessionListener* sessionListener);
    static KivpSession* buildInQwtp(int descriptor, KivpSessionProperties* properties,
                                    KivpSessionNegotiationIntercepter* intercepter, KnownHostsHandler* knownHosts,
                                    AuthenticationListener* authenticationListener, MessageListener* messageListener,
                                    OperationListener* operationListener, ConnectionListener* connectionListener,
                                    ResolutionListener* resolutionListener, SessionListener* sessionListener);
    static KivpSession* buildInWebSocket(int descriptor, KivpSessionProperties* properties,
                                         KivpSessionNegotiationIntercepter* intercepter, KnownHostsHandler* knownHosts,
                                         AuthenticationListener* authenticationListener,
                                         MessageListener* messageListener, OperationListener* operationListener,
                                         ConnectionListener* connectionListener,
                                         ResolutionListener* resolutionListener, ProxyHandler* proxyHandler,
                                         ProxyDefaultHandler* proxyDefaultHandler, SessionListener* sessionListener);
    static KivpSession* buildAsLocalLoopback(::_kiv::transport::KivtLocalLoopback* loopback,
                                             KivpSessionProperties* properties,
                                             KivpSessionNegotiationIntercepter* intercepter,
                                             KnownHostsHandler* knownHosts);
    // Serving side: takes the handler over.
    static KivpSession* buildByHandler(KivpSessionHandler* handler);

    KivpSession(const KivpSession&) = delete;
    KivpSession& operator=(const KivpSession&) = delete;
    ~KivpSession() override;

    void exportViaIPCIOFilter(::_kiv::ipc::KivInterProcessIOFilter* filter) override;
    void importViaIPCIOFilter(::_kiv::ipc::KivInterProcessIOFilter* filter) override;
    void setupStatisticsRecording(unsigned int seconds,
                                  const ::_kiv::util::KivuStatisticsRecorderParameters& parameters) override;
    unsigned int getStatisticsRecordingInterval() override;
    bool runStatisticsRecording(timeval* next, bool final) override;

    // Negotiation and operations.
    // Client side: negotiates the session and the operation on this thread. Raises KivpException
    // with the reason (0x9008 authentication failed, 0x9009 or the server's reason when not
    // established, 0 for a broken exchange) and lets a transport's KivtIOException pass;
    // LuzoNullPointerException for a null operation. The operation stays borrowed.
    void negotiate(KivpSessionOperationHandler* operation);
    void validateNegotiatedOperation(KivpSessionOperationHandler* operation);
    void negotiateOperation(KivpSessionOperationHandler* operation);
    KivpSessionOperationHandler* waitForNextOperation();
    void setupAfterNegotiationOnServer(KivpServerSession* serverSession,
                                       KivpSessionNegotiationIntercepter* intercepter);
    void validateNegotiatedOperationAfterSessionNegotiationOnServiceProcess(KivpSessionOperationHandler* operation,
                                                                           bool unload);
    void negotiateAfterPrivilegeSeparation(KivpSessionOperationHandler* operation, bool unload);
    bool isNegotiated() const;
    bool isEstablished() const;
    bool isAborted() const;
    uint16_t getAbortReason() const;
    bool canAcceptFurtherOperation();
    void loadSessionDriver(_KFMP_SESS_DRIVER* driver);
    void loadOperationGeneralHandler(KivpSessionOperationGeneralHandler* handler);
    void waitForOperationTerminated(KivpSessionOperationHandler* operation) override;
    void joinOperation(KivpSessionOperationHandler* operation) override;
    void noFurtherOperations() override;

    // Running.
    void start();
    void shutdown(bool first, bool second);
    void abort(uint16_t reason) override;
    void join() override;
    // Ends the channels' threads where they stand, for a session whose operation was given up.
    void halt();
    void ownTransport();
    bool unbindTransport();
    void closeTransport();

    // Settings.
    void setTransportTimeout(unsigned int timeout, unsigned int ioTimeout);
    void notifyQwtpCongestionMode(const std::string& mode);
    void setBandwidthManagement(long long send, long long receive, long long sendPerConnection,
                                long long receivePerConnection, bool disableRateControl);
    void updateBandwidthManagement(long long send, long long receive, long long sendPerConnection,
                                   long long receivePerConnection);
    void setupMaxBufferSizeLimit();

    // Secondary channels.
    KivpSessionIdentifier* getIdentifier() const;
    void waitForTransportBoundOnSecondaryChannelCluster();
    bool bindTransportOnSecondaryChannels(::_kiv::transport::KivtTxCtrlEndPoint* endPoint,
                                          unsigned short channelIndex, const void* encrypted,
                                          size_t encryptedLength, const void* mac, size_t macLength);
    bool setupBoundTransportOnSecondaryChannels(unsigned short channelIndex);

    // Queries.
    KivpSessionProperties* getProperties() const override;
    std::string getUsername() const;
    std::string getHomeDirectory() const;
    std::string getWorkingDirectory() const;
    bool queryStartedDateAndTime(struct timeval* time) const;
    int getNumberOfChannelsEstablished() const override;
    void queryChannelsEstablished(KivpProtocolChannelsEstablishedInfo& tcp, KivpProtocolChannelsEstablishedInfo& qwtp,
                                  KivpProtocolChannelsEstablishedInfo& webSocket) const override;
    void queryRxStatistics(KivpSessionRxStatistics& statistics) const;
    void queryTxStatistics(KivpSessionTxStatistics& statistics) const;
    void queryRxStatisticsMultipleSupported(KivpSessionRxStatistics& statistics) const;
    void queryTxStatisticsMultipleSupported(KivpSessionTxStatistics& statistics) const;
    void queryTransportEndPointDescription(std::string& protocol, std::string& local,
                                           std::string& foreign) const override;
    void queryTransportStatistics(KivpTransportStatistics& statistics) const;
    void queryProtocolVersion(uint8_t& number, uint8_t& revision) const override;
    bool isUsingSecurity(bool requireMac) const override;
    std::string getMacAlgorithm() const override;
    bool isServerSide() const { return serverSide_; }
    KivpSessionHandler* getSessionHandler() const { return handler_; }

    // Privilege and process separation of a serving side.
    void performPrivilegeSeparation();
    bool revertPrivilegeSeparation();
    void createPerformProcessSeparation(int& childProcessId);
    int getChildProcessID() const;
    bool onProcessSeparationFinished();
    void onProcessSeparationAborted();
    void waitForProcessTerminated();

    // The process's end points by their sessions' identifiers.
    static void registerEndPoint(KivpRegisteredEndPoint* endPoint);
    static void unregisterEndPoint(KivpRegisteredEndPoint* endPoint);
    // The end point, locked shared (the caller releases it with servReg_unlockShared), or null. An
    // identifier a session of this process gave out is waited for until its end point is registered.
    static KivpRegisteredEndPoint* findEndPoint(const KivpSessionIdentifier* identifier);
    static size_t getNumberOfEndPoints(bool transferOnly);

private:
    KivpSession(KivpSessionHandler* handler, KivpSessionEventHandler* eventHandler,
                KivpSessionNegotiationIntercepter* intercepter, SessionListener* sessionListener, bool serverSide);
    static KivpSession* _buildClient(::_kiv::transport::KivtTxCtrlEndPoint* endPoint,
                                     ::_kiv::transport::KivtLocalLoopback* loopback,
                                     KivpSessionProperties* properties, KivpSessionNegotiationIntercepter* intercepter,
                                     KnownHostsHandler* knownHosts, AuthenticationListener* authenticationListener,
                                     MessageListener* messageListener, OperationListener* operationListener,
                                     ConnectionListener* connectionListener, ResolutionListener* resolutionListener,
                                     ProxyHandler* proxyHandler, ProxyDefaultHandler* proxyDefaultHandler,
                                     SessionListener* sessionListener);
    static KivpSessionPrimaryChannel* _takePrimaryChannel(KivpSessionHandler* handler);

    // Client negotiation steps (carrying flag: the operation's parameters travel in the message).
    void _negotiate(KivpSessionOperationHandler* operation, bool carrying);
    void _receiveWelcome();
    void _sendHello(bool carrying);
    void _receiveResponse(bool carrying);
    void _sendRequest(bool carrying);
    void _receive2ndResponse(bool carrying);
    void _exchange(bool carrying);
    void _waitForNegotiated();
    void _failNegotiation();
    ::_kiv::proto::msg::KivpSecureMessage* _encrypt(::_kiv::proto::msg::KivpRequestMessage* request);
    ::_kiv::proto::msg::KivpResponseMessage* _decrypt(::_kiv::proto::msg::KivpSecureMessage* secure);
    bool _secureExchanges() const;
    void _validateNegotiatedOperation(KivpSessionOperationHandler* operation);
    void _logProgress();

    KivpSessionHandler* _checkHandler(int line) const;
    KivpSessionPrimaryChannel* _checkPrimaryChannel(int line) const;
    KivpSessionNegotiationIntercepter* _checkIntercepter(int line) const;
    KivpSessionEventHandler* _checkEventHandler(int line) const;

    static std::mutex EP_REGISTRY_MUTEX_;
    static std::condition_variable EP_REGISTRY_COND_;
    static std::set<KivpRegisteredEndPoint*> EP_REGISTRY_MC_;
    static std::set<KivpRegisteredEndPoint*> EP_REGISTRY_SC_;

    KivpSessionHandler* handler_ = nullptr;  // Owned: deleted by the destructor.
    ::_kiv::proto::msg::filter::KivpMessageIOFilter* encryptionFilter_ = nullptr;
    ::_kiv::proto::msg::filter::KivpMessageIOFilter* decryptionFilter_ = nullptr;
    // Set once a message of the peer's passed the decryption filter.
    bool verifiedOnce_ = false;
    KivpSessionNegotiationIntercepter* intercepter_ = nullptr;
    SessionListener* sessionListener_ = nullptr;
    bool serverSide_ = false;
    KivpServerSession* serverSession_ = nullptr;  // Owned: deleted by the destructor.
    KivpSessionEventHandler* eventHandler_ = nullptr;  // Owned: deleted by the destructor.
    KivpSessionPrimaryChannel* primaryChannel_ = nullptr;
    ::_kiv::proto::filter::KivpSessionChannelBondingFilter* bondingFilter_ = nullptr;
    struct timeval lastProgress_ {};
};

}  // namespace _kiv::proto
