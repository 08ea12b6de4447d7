#pragma once

#include <sys/time.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <string>

#include "foundation/rt/luzo_thread.h"
#include "protocol/messages/kivp_message_slots.h"
#include "protocol/session/kivp_session_statistics.h"
#include "runtime/kiv_inter_process.h"
#include "transport/kivt_wakeup.h"

namespace _kiv::driver {
class KivdStringConverter;
}  // namespace _kiv::driver

namespace _kiv::transport {
class KivtTxCtrlEndPoint;
class KivtLocalLoopback;
}  // namespace _kiv::transport

namespace _kiv::util {
class KivuThreadManager;
}  // namespace _kiv::util

namespace _kiv::proto::msg {
class KivpMessage;
class KivpWelcomeMessage;
class KivpHelloMessage;
class KivpRequestMessage;
class KivpResponseMessage;
class KivpFileRequestMessage;
class KivpDataChunkMessage;
class KivpFileResponseMessage;
class KivpFileSyncRequestMessage;
class KivpFileSyncResponseMessage;
class KivpTextBlockMessage;
class KivpSignalMessage;
class KivpNopMessage;
}  // namespace _kiv::proto::msg

namespace _kiv::proto::msg::filter {
class KivpMessageIOFilter;
}  // namespace _kiv::proto::msg::filter

namespace _kiv::proto::evt {
class KivpEvent;
}  // namespace _kiv::proto::evt

namespace _kiv::proto::interaction {
class KivpSessionEvent;
}  // namespace _kiv::proto::interaction

namespace _kiv::proto::interaction::listener {
class KivpAuthenticationEventListener;
class KivpMessageEventListener;
class KivpOperationEventListener;
class KivpConnectionEventListener;
class KivpHostnameResolutionEventListener;
}  // namespace _kiv::proto::interaction::listener

namespace _kiv::proto::interaction::handler {
class KivpKnownHostsKeyConfirmationEventHandler;
class KivpWebSocketProxyAuthenticationEventHandler;
class KivpWebSocketProxyAuthenticationEventDefaultHandler;
}  // namespace _kiv::proto::interaction::handler

namespace _kiv::proto::security {
class KivpKeyExchangeHandler;
class KivpProtectedKeyManager;
class KivpSessionServerCertHandler;
class KivpServerSessionServerCertHandler;
class KivpSessionClientAuthHandler;
class KivpServerSessionClientAuthHandler;
class KivpServerAuthHandler;
}  // namespace _kiv::proto::security

namespace _kiv::proto::filter {
class KivpSessionChannelBondingFilter;
}  // namespace _kiv::proto::filter

struct _KFMP_SESS_DRIVER;

namespace _kiv::proto {

class KivpSessionProperties;
class KivpSessionChannel;
class KivpSessionChannelHandler;
class KivpSessionIdentifier;
class KivpSessionOperationHandler;
class KivpSessionOperationManager;
class KivpSessionPauseHandler;
class KivpSessionPrivilegeSeparationManager;
class KivpSessionSecondaryChannelCluster;
class KivpString;
class KivpSessionSender;
class KivpTransportStatistics;
class KivpProtocolChannelsEstablishedInfo;

// A serving side's handler of requests that name no known operation; nothing loads one yet.
class KivpSessionOperationGeneralHandler : public ::_kiv::ipc::KivInterProcessSharedData {
public:
    ~KivpSessionOperationGeneralHandler() override = default;
    virtual KivpSessionOperationHandler* createOperationHandler() = 0;
    virtual void onNextMessage(::_kiv::proto::msg::KivpMessage* message, int phase) = 0;
    virtual bool isNextMessageRequired(int phase) = 0;
    virtual void onNotify(::_kiv::proto::msg::KivpMessage* message, int phase) = 0;
    virtual void onNotified(::_kiv::proto::msg::KivpMessage* message, int phase) = 0;
};

// The per-session state machine of one side: it keeps the negotiation's state, routes every
// message kind between the channels and the operations, builds the secure message filters and
// holds the channels.
class KivpSessionHandler : public ::_kiv::ipc::KivInterProcessSharedData, public ::luzo::_rt::LuzoRunnable {
public:
    static constexpr const char* CLAZZ = "_kiv::proto::KivpSessionHandler";
    static constexpr int PHASE_ = 2;
    static constexpr size_t AAD_LENGTH_ = 8;

    using KnownHostsHandler = ::_kiv::proto::interaction::handler::KivpKnownHostsKeyConfirmationEventHandler;
    using ProxyHandler = ::_kiv::proto::interaction::handler::KivpWebSocketProxyAuthenticationEventHandler;
    using ProxyDefaultHandler = ::_kiv::proto::interaction::handler::KivpWebSocketProxyAuthenticationEventDefaultHandler;

    static KivpSessionHandler* createInstanceAsClient(
        KivpSessionProperties* properties, KivpSessionChannelHandler* channelHandler, KnownHostsHandler* knownHosts,
        ::_kiv::proto::interaction::listener::KivpAuthenticationEventListener* authenticationListener,
        ::_kiv::proto::interaction::listener::KivpMessageEventListener* messageListener,
        ::_kiv::proto::interaction::listener::KivpOperationEventListener* operationListener,
        ::_kiv::proto::interaction::listener::KivpConnectionEventListener* connectionListener,
        ::_kiv::proto::interaction::listener::KivpHostnameResolutionEventListener* resolutionListener,
        ProxyHandler* proxyHandler, ProxyDefaultHandler* proxyDefaultHandler);
    static KivpSessionHandler* createInstanceAsServer(KivpSessionProperties* properties,
                                                      KivpSessionChannelHandler* channelHandler,
                                                      ::_kiv::proto::security::KivpServerAuthHandler* authHandler);
    static KivpSessionHandler* createInstanceAsLocalLoopbackClient(KivpSessionProperties* properties,
                                                                   KivpSessionChannelHandler* channelHandler,
                                                                   KnownHostsHandler* knownHosts);
    static KivpSessionHandler* createInstanceAsLocalLoopbackServer(KivpSessionProperties* properties,
                                                                   KivpSessionChannelHandler* channelHandler);

    KivpSessionHandler(bool servingSide, KivpSessionProperties* properties, KivpSessionChannelHandler* channelHandler,
                       ::_kiv::proto::security::KivpServerAuthHandler* authHandler, bool localLoopback,
                       KnownHostsHandler* knownHosts,
                       ::_kiv::proto::interaction::listener::KivpAuthenticationEventListener* authenticationListener,
                       ::_kiv::proto::interaction::listener::KivpMessageEventListener* messageListener,
                       ::_kiv::proto::interaction::listener::KivpOperationEventListener* operationListener,
                       ::_kiv::proto::interaction::listener::KivpConnectionEventListener* connectionListener,
                       ::_kiv::proto::interaction::listener::KivpHostnameResolutionEventListener* resolutionListener,
                       ProxyHandler* proxyHandler, ProxyDefaultHandler* proxyDefaultHandler);
    KivpSessionHandler(const KivpSessionHandler&) = delete;
    KivpSessionHandler& operator=(const KivpSessionHandler&) = delete;
    ~KivpSessionHandler() override;

    void exportViaIPCIOFilter(::_kiv::ipc::KivInterProcessIOFilter* filter) override;
    void importViaIPCIOFilter(::_kiv::ipc::KivInterProcessIOFilter* filter) override;
    void run() override;

    // State getters and guards.
    KivpSessionProperties* getProperties() const { return properties; }
    bool isServer() const { return isServingSide; }
    bool isLocalLoopbackSession() const { return isLocalLoopback; }
    bool isNegotiated() const { return negotiated; }
    uint16_t getReasonOnNegotiationFailure() const { return negotiationFailureReason; }
    // Serving side: the failed login as the log says it, with the user name, the answers refused
    // and the last cause known.
    std::string describeFailedLogin() const;
    bool hasNegotiatingProtocolVersion() const { return hasNegotiatingVersion; }
    // LuzoIllegalStateException while none is set.
    uint8_t getNegotiatingProtocolVersion() const;
    bool hasValidatedProtocolVersion() const { return hasValidatedVersion; }
    uint8_t getValidatedProtocolVersion() const;
    bool isOnAuthentication() const { return authenticationRequired; }
    bool isOnChallenge() const { return onChallenge; }
    bool isAuthenticationFinished() const { return authenticationFinished; }
    bool isAuthenticationCompleted() const { return authenticationFinished && authenticationSucceeded; }
    bool isAuthenticationFailed() const { return authenticationFinished && !authenticationSucceeded; }
    bool requiresApplicationIsolationOnSessionNegotiation() const { return applicationIsolation; }
    bool supportsAuthenticationRetry() const;
    bool require2ndSequence() const { return !negotiated; }
    bool isProtectedKeyLoaded() const;
    bool isSecureSessionNegotiated() const { return _isCipherTransformationNegotiated(); }

    // Negotiation control.
    void finishNegotiation();
    void resumeNegotiation();
    // Whether this process is where a negotiation stopped after the authentication resumes: the
    // parent of separate processes, or one that switches users without them.
    static bool resumesNegotiationAfterSwitch();

    // Negotiation messages of the client: the server's welcome, then the hello to send.
    void notifyWelcome(::_kiv::proto::msg::KivpWelcomeMessage* welcome);
    void nextHello(::_kiv::proto::msg::KivpHelloMessage** hello, ::_kiv::proto::msg::KivpSignalMessage** signal);
    // Negotiation messages of the serving side: the welcome to send, then the client's hello.
    void nextWelcome(::_kiv::proto::msg::KivpWelcomeMessage** welcome,
                     ::_kiv::proto::msg::KivpSignalMessage** signal);
    void notifyHello(::_kiv::proto::msg::KivpHelloMessage* hello);

    // Short texts under the session's data encryption key; the caller frees the block with
    // delete[] and owns the string.
    uint8_t* createProtectedBytes(const KivpString& text, uint16_t& length);
    KivpString* createDeprotectedString(const void* bytes, uint16_t length);

    // Sent negotiation messages (counted while not negotiated).
    void completeWelcome(::_kiv::proto::msg::KivpWelcomeMessage* welcome);
    void failWelcome(::_kiv::proto::msg::KivpWelcomeMessage* welcome);
    void completeHello(::_kiv::proto::msg::KivpHelloMessage* hello);
    void failHello(::_kiv::proto::msg::KivpHelloMessage* hello);
    uint16_t getNegotiationMessageCount() const { return negotiationMessageCount; }

    // Directories.
    std::string getHomeDirectory() const;

    // Requests and responses.
    void completeRequest(::_kiv::proto::msg::KivpRequestMessage* request);
    void failRequest(::_kiv::proto::msg::KivpRequestMessage* request);
    void completeResponse(::_kiv::proto::msg::KivpResponseMessage* response);
    void failResponse(::_kiv::proto::msg::KivpResponseMessage* response);
    void notifyRequest(::_kiv::proto::msg::KivpRequestMessage* request);
    void notifyResponse(::_kiv::proto::msg::KivpResponseMessage* response);

    // Operation handlers.
    void loadOperationGeneralHandler(KivpSessionOperationGeneralHandler* handler) { generalHandler = handler; }
    void loadOperationHandler(KivpSessionOperationHandler* operation) { _loadOperationHandler(operation); }
    void validateOperationHandler(KivpSessionOperationHandler* operation);
    KivpSessionOperationHandler* waitForNextOperation();
    void waitForOperationTerminated(KivpSessionOperationHandler* operation);
    void unloadOperationHandler(KivpSessionOperationHandler* operation);
    void noFurtherOperations();
    bool isNoFurtherOperations() const { return noFurtherOperations_; }
    void loadSessionDriver(_KFMP_SESS_DRIVER* driver) { (void)driver; }
    void setStringConverter(::_kiv::driver::KivdStringConverter* converter);
    ::_kiv::proto::interaction::listener::KivpMessageEventListener* getMessageEventListener() const {
        return messageEventListener;
    }
    KivpSessionChannelHandler* getChannelHandler() const { return channelHandler; }

    // State.
    bool isEstablished() const { return established; }
    bool isCompleted();
    bool isAborted() const { return aborted; }
    uint16_t getAbortReason() const { return negotiationFailureReason != 0 ? negotiationFailureReason : abortReason; }
    bool isFinished(bool force);
    // An operation is open and the peer has not yet told that it finished it: a connection that
    // ends now ends it unfinished.
    bool isAwaitingPeerFinish();
    bool canAcceptFurtherOperation();

    // The sending side of a channel.
    uint16_t nextMessage(const ::_kiv::proto::msg::KivpMessageSlots& slots, bool* finalizing);
    // Through the operations' drivers while one still has messages to give, else on the session's
    // own turns; either way at most usecs.
    void waitForNextMessage(int usecs);
    const ::_kiv::transport::KivtWakeup& _getSenderTurns() const { return senderTurns_; }
    void completeFileRequest(::_kiv::proto::msg::KivpFileRequestMessage* message);
    void failFileRequest(::_kiv::proto::msg::KivpFileRequestMessage* message);
    void completeDataChunk(::_kiv::proto::msg::KivpDataChunkMessage* message);
    void failDataChunk(::_kiv::proto::msg::KivpDataChunkMessage* message);
    void completeFileResponse(::_kiv::proto::msg::KivpFileResponseMessage* message);
    void failFileResponse(::_kiv::proto::msg::KivpFileResponseMessage* message);
    void completeFileSyncRequest(::_kiv::proto::msg::KivpFileSyncRequestMessage* message);
    void failFileSyncRequest(::_kiv::proto::msg::KivpFileSyncRequestMessage* message);
    void completeFileSyncResponse(::_kiv::proto::msg::KivpFileSyncResponseMessage* message);
    void failFileSyncResponse(::_kiv::proto::msg::KivpFileSyncResponseMessage* message);
    void completeTextBlock(::_kiv::proto::msg::KivpTextBlockMessage* message);
    void failTextBlock(::_kiv::proto::msg::KivpTextBlockMessage* message);
    void completeSignal(::_kiv::proto::msg::KivpSignalMessage* message);
    void failSignal(::_kiv::proto::msg::KivpSignalMessage* message);
    void completeNop(::_kiv::proto::msg::KivpNopMessage* nop) { (void)nop; }
    void failNop(::_kiv::proto::msg::KivpNopMessage* nop) { (void)nop; }

    // The receiving side of a channel.
    void notifyFileRequest(::_kiv::proto::msg::KivpFileRequestMessage* message);
    void notifyDataChunk(::_kiv::proto::msg::KivpDataChunkMessage* message);
    void notifyFileResponse(::_kiv::proto::msg::KivpFileResponseMessage* message);
    void notifyFileSyncRequest(::_kiv::proto::msg::KivpFileSyncRequestMessage* message);
    void notifyFileSyncResponse(::_kiv::proto::msg::KivpFileSyncResponseMessage* message);
    void notifyTextBlock(::_kiv::proto::msg::KivpTextBlockMessage* message);
    void notifySignal(::_kiv::proto::msg::KivpSignalMessage* signal);
    void notifyNop(::_kiv::proto::msg::KivpNopMessage* nop);
    void noFurtherNotification();
    // The event thread's pause events: a local pause.
    void pause();
    void unpause();
    // A sender's idle pass: the pause handler's keep-alive timing.
    ::_kiv::proto::msg::KivpNopMessage* transportSleeping(unsigned int timeout, KivpSessionSender* sender);
    void noTransportWorkAnyMore(uint16_t reason);

    // Secure filters and events.
    bool isSecureSessionChoosen() const { return _isSecureCipherTransformationChoosen(); }
    bool isSecureSessionAvailable() const { return encryptionFilter != nullptr && decryptionFilter != nullptr; }
    bool hasEncryptionMessageIOFilter(bool requireMac) const;
    bool hasDecryptionMessageIOFilter(bool requireMac) const;
    std::string getEncryptionMessageIOFilterMacAlgorithm() const;
    std::string getDecryptionMessageIOFilterMacAlgorithm() const;
    ::_kiv::proto::msg::filter::KivpMessageIOFilter* getEncryptionMessageIOFilter();
    ::_kiv::proto::msg::filter::KivpMessageIOFilter* getDecryptionMessageIOFilter();
    // Both out-pointers receive a fresh filter the caller owns, or both null for a plain session.
    void createSecureMessageIOFilters(::_kiv::proto::msg::filter::KivpMessageIOFilter** encryption,
                                      ::_kiv::proto::msg::filter::KivpMessageIOFilter** decryption);
    size_t queryAaData(uint8_t* buffer, size_t length) const;
    bool isOperationExchangeAvailable() const;
    size_t getSharedKeyBytes(void* buffer, size_t length) const;
    void querySessionEvent(::_kiv::proto::interaction::KivpSessionEvent& event) const;
    void nextEvent(::_kiv::proto::evt::KivpEvent** event);
    void completeEvent(::_kiv::proto::evt::KivpEvent* event);
    void failEvent(::_kiv::proto::evt::KivpEvent* event);
    void notifyEvent(::_kiv::proto::evt::KivpEvent* event);

    // Channels.
    void buildPrimaryChannel(::_kiv::transport::KivtTxCtrlEndPoint* endPoint);
    void buildPrimaryChannel(::_kiv::transport::KivtLocalLoopback* loopback);
    KivpSessionChannel* getPrimaryChannel() const { return primaryChannel; }
    ::_kiv::proto::filter::KivpSessionChannelBondingFilter* getChannelBondingFilter() const {
        return channelBondingFilter;
    }
    bool hasSecondaryChannelCluster() const { return secondaryChannelCluster != nullptr; }
    KivpSessionIdentifier* getSessionIdentifier() const;
    unsigned short getNumberOfSecondaryChannels() const;
    void waitForSecondaryChannelClusterBound();
    bool bindTransportOnSecondaryChannels(::_kiv::transport::KivtTxCtrlEndPoint* endPoint,
                                          unsigned short channelIndex, const void* encrypted,
                                          size_t encryptedLength, const void* mac, size_t macLength);
    bool setupBoundTransportOnSecondaryChannels(unsigned short channelIndex);
    void abortToBindSecondaryChannels();
    void startSecondaryChannelCluster();
    bool querySecondaryChannelClusterStartedDateAndTime(struct timeval* time);
    void shutdownAllSecondaryChannels(bool first, bool second);
    void joinAllSecondaryChannels();
    void unbindTransportAllSecondaryChannels();
    void closeTransportAllSecondaryChannels();
    bool runStatisticsRecording(long long& nextTime, bool flush);
    void querySecondaryChannelClusterTransportStatistics(KivpTransportStatistics& statistics);
    int getNumberOfChannelsEstablished() const;
    void queryChannelsEstablished(KivpProtocolChannelsEstablishedInfo& tcp, KivpProtocolChannelsEstablishedInfo& qwtp,
                                  KivpProtocolChannelsEstablishedInfo& webSocket) const;
    void updateBandwidthManagement(long long send, long long receive, long long sendPerConnection,
                                   long long receivePerConnection);
    void setupMaxBufferSizeLimit();
    void queryMaxBufferSizeLimitParameters(bool& bonded, int& channels, bool& encrypted, bool& compressed,
                                           unsigned int& limit);

    // Queries.
    void queryRxStatistics(KivpSessionRxStatistics& statistics) const { rxStatistics.query(statistics); }
    void queryTxStatistics(KivpSessionTxStatistics& statistics) const { txStatistics.query(statistics); }
    void queryRxStatisticsMultipleSupported(KivpSessionRxStatistics& statistics) const {
        rxStatisticsMultipleSupported.query(statistics);
    }
    void queryTxStatisticsMultipleSupported(KivpSessionTxStatistics& statistics) const {
        txStatisticsMultipleSupported.query(statistics);
    }
    void queryTransportEndPointDescription(std::string& first, std::string& second, std::string& third) const;
    const std::string& getUsername() const;
    const std::string& getWorkingDirectory() const;
    std::string& queryLoginUsernameDescription(std::string& text) const;

    // The handler's own thread.
    void start();
    void stop();
    void join();
    bool isRunFinished() const { return runFinished; }

    // Privilege separation.
    void applyAccessRights();
    bool revertAccessRights();
    bool isPrivileged();
    void createPerformProcessSeparation(int& childProcessId, int first, int second, int third, bool flag1,
                                        bool flag2);
    int getChildProcessID() const;
    bool onProcessSeparationFinished();
    void onProcessSeparationAborted();
    void waitForProcessTerminated();
    KivpSessionPrivilegeSeparationManager& getPrivilegeSeparationManager() { return *privilegeSeparationManager; }

protected:
    // Clean-up: what may reach the properties or the channel handler goes first.
    void _destruct();
    void _finishNegotiation(bool success);
    bool _checkEstablished();
    void _setAbortReasonOnNegotiation(uint16_t reason);
    void _abort(uint16_t reason);
    void _prepareAfterNegotiated(::_kiv::proto::msg::KivpResponseMessage* response) { (void)response; }
    void _setNegotiatingProtocolVersion(uint8_t version);
    void _setValidatedProtocolVersion(uint8_t version);

    // Client negotiation.
    void _collectServerCertificateAndChain(::_kiv::proto::msg::KivpWelcomeMessage* welcome);
    uint16_t _decideEncoding();
    void _setupKeyExchangeResponse(::_kiv::proto::msg::KivpHelloMessage* hello,
                                   ::_kiv::proto::msg::KivpResponseMessage* response);
    void _notifyResponseOnNegotiation(::_kiv::proto::msg::KivpResponseMessage* response);
    void _notifyFirstResponse(::_kiv::proto::msg::KivpResponseMessage* response);
    void _prepareRequestOnNegotiation(::_kiv::proto::msg::KivpRequestMessage* request);
    void _loadSupposedSecondaryChannels(::_kiv::proto::msg::KivpResponseMessage* response);
    // Serving-side negotiation.
    void _prepareServerCertificateAndChain(::_kiv::proto::msg::KivpWelcomeMessage* welcome);
    void _decideCipherTransformation();
    void _decideDigest();
    void _decideCompressor();
    static uint64_t _decideBufferSize(uint64_t a, uint64_t b);
    void _prepareResponseOnNegotiation(::_kiv::proto::msg::KivpResponseMessage* response);
    void _prepareResponseOnFirstRequiring2ndSequence(::_kiv::proto::msg::KivpResponseMessage* response);
    void _prepareResponseOnFirstNegotiatedOrFollowing(::_kiv::proto::msg::KivpResponseMessage* response);
    void _prepareResponseOfTransportConfiguration(::_kiv::proto::msg::KivpResponseMessage* response);
    void _prepareResponseForSupposedSecondaryChannels(::_kiv::proto::msg::KivpResponseMessage* response);
    void _notifyRequestOnNegotiation(::_kiv::proto::msg::KivpRequestMessage* request);
    void _completeResponseOnNegotiation(::_kiv::proto::msg::KivpResponseMessage* response);
    bool _findInEncodingsNotified(uint16_t id) const;
    bool _findInDigestsNotified(uint8_t id) const;
    bool _findInTransformationsNotified(uint8_t id) const;
    void _loadKeyExchangeResponse(::_kiv::proto::msg::KivpHelloMessage* hello,
                                  ::_kiv::proto::msg::KivpResponseMessage* response);
    // Authentication steps.
    void _prepareRequestOnMakingAuthResponseInChallenge(::_kiv::proto::msg::KivpRequestMessage* request);
    void _performAuthenticationOnPositiveResponseNotified(::_kiv::proto::msg::KivpResponseMessage* response);
    void _performAuthenticationOnNonPositiveResponseNotified(::_kiv::proto::msg::KivpResponseMessage* response);
    void _prepareChallengeOnFirstResponse(::_kiv::proto::msg::KivpResponseMessage* response);
    void _performAuthenticationOnRequestNotified(::_kiv::proto::msg::KivpRequestMessage* request);
    void _performAuthenticationOnRequestNotified_HandleAuthFailure();
    void _takeOverLoginResult();
    void _determineLocalHashedAccessAuthAvailableByRemoteClient(uint8_t clientVersion);
    void _finishAuthentication(bool success);
    // The user name in the hello and protected bytes.
    void _setUsername(const KivpString* username, ::_kiv::proto::msg::KivpHelloMessage* hello,
                      bool localHashedAccessRequested);
    KivpString* _getUsername(::_kiv::proto::msg::KivpHelloMessage* hello);
    uint8_t* _createProtectedBytes(const KivpString& text, uint16_t& length);
    KivpString* _createDeprotectedString(const void* bytes, uint16_t length);
    size_t _dataEncryptionKeySize() const;
    bool _isCipherTransformationNegotiated() const;
    bool _isSecureCipherTransformationChoosen() const;
    void _determineDirectoriesAsClient();
    void _determineDirectoriesAsServer();
    void _determineDirectoriesAsServer(int32_t access);
    bool _isHomeDirectoryFallbackAvailableInDeterminDirectories() const;
    bool _requireToCheckAcquisitionInDeterminDirectories() const;
    bool _isRejectOnUserHomeDirectoryNotFound() const;
    void _loadOperationHandler(KivpSessionOperationHandler* operation);
    KivpSessionOperationHandler* _retainOperationHandler(uint16_t sequence, bool required, bool fallBack);
    void _nextSessionMessage(::_kiv::proto::msg::KivpSignalMessage** signal, ::_kiv::proto::msg::KivpNopMessage** nop,
                             uint16_t& count);
    void _nextNopMessage(::_kiv::proto::msg::KivpNopMessage** nop, uint16_t& count);
    void _nextSignalMessage() {}
    void _prepareNopMessage();
    bool _isAliveForMessaging() const { return established && !aborted; }
    void _messageEventListenerOnNextMessage(::_kiv::proto::msg::KivpMessage* message);
    void _messageEventListenerOnNotified(::_kiv::proto::msg::KivpMessage* message);
    static void _setFinalizing(bool* finalizing, bool flag) {
        if (finalizing != nullptr) {
            *finalizing = flag;
        }
    }
    void _createSecureMessageIOFilters(::_kiv::proto::msg::filter::KivpMessageIOFilter** encryption,
                                       ::_kiv::proto::msg::filter::KivpMessageIOFilter** decryption);
    void _setupSecureMessageIOFilters();
    void _loadSharedKeyToSecondaryChannelsCluster();
    void _waitForSecondaryChannels();
    void _run();
    void _runFinished() { runFinished = true; }
    // Test seam and channel-building step: takes the channel over.
    void _setPrimaryChannel(KivpSessionChannel* channel);

    KivpSessionProperties* _checkProps() const;
    ::_kiv::proto::security::KivpSessionServerCertHandler* _checkSessServerCertHandler() const;
    ::_kiv::proto::security::KivpServerSessionServerCertHandler* _checkServSessServerCertHandler() const;
    ::_kiv::proto::security::KivpSessionClientAuthHandler* _checkSessClientAuthHandler() const;
    ::_kiv::proto::security::KivpServerSessionClientAuthHandler* _checkServSessClientAuthHandler() const;
    ::_kiv::proto::security::KivpKeyExchangeHandler* _checkKeyExchangeHandler() const;
    ::_kiv::proto::security::KivpProtectedKeyManager* _checkProtectedKeyManager() const;
    KivpSessionChannel* _checkPrimaryChannel() const;
    KivpSessionSecondaryChannelCluster* _checkSecondaryChannelCluster() const;
    KivpSessionChannelHandler* _checkChannelHandler() const;

    std::mutex stateMutex;
    bool isLocalLoopback = false;
    bool isServingSide = false;
    KivpSessionProperties* properties = nullptr;
    KivpSessionChannelHandler* channelHandler = nullptr;
    KivpSessionOperationGeneralHandler* generalHandler = nullptr;
    std::unique_ptr<KivpSessionOperationManager> operationManager;
    std::unique_ptr<KivpSessionPrivilegeSeparationManager> privilegeSeparationManager;
    bool negotiated = false;
    bool keyExchangeConfigured = false;
    bool userNameProtection = false;
    bool authenticationRequired = false;
    bool onChallenge = false;
    bool keyExchangeResponsePending = false;
    bool authenticationFinished = false;
    bool authenticationSucceeded = false;
    bool applicationIsolation = false;
    int32_t failedAuthenticationTries = 0;
    std::string loginFailureCause;
    bool serverEndedLogin = false;  // client side: the server's answer ended the login
    uint16_t negotiationFailureReason = 0;
    bool establishmentChecked = false;
    bool establishmentResult = false;
    bool established = false;
    std::atomic<bool> noFurtherOperations_ {false};
    // The sender's wait while no operation's driver has a message for it, rung by what changes what
    // it looks at (the peer's negotiation and FIN messages, the end of the operations, an abort),
    // and what it had seen of it when it last looked for messages.
    ::_kiv::transport::KivtWakeup senderTurns_;
    std::atomic<uint64_t> senderSeen_ {0};
    // Set under stateMutex; read by the sending and receiving threads without it.
    std::atomic<bool> aborted {false};
    uint16_t abortReason = 0;
    uint16_t negotiationMessageCount = 0;
    std::unique_ptr<KivpSessionPauseHandler> pauseHandler;
    ::_kiv::proto::msg::KivpNopMessage* pendingNopMessage = nullptr;
    std::list<uint16_t> peerEncodings;
    std::list<uint8_t> peerDigests;
    uint8_t offeredCompressorAlgorithm = 0;
    uint16_t offeredCompressorLevel = 0;
    uint8_t offeredCompressorFlags = 0;
    uint8_t decidedCompressorAlgorithm = 0;
    uint16_t decidedCompressorLevel = 0;
    uint8_t decidedCompressorFlags = 0;
    std::list<uint8_t> peerCipherTransformations;
    uint8_t peerCipherFlags = 0;
    uint8_t peerCipherFlagsExtension = 0;
    uint8_t decidedDigest = 1;
    uint16_t decidedDigestLengthInBits = 0;
    uint8_t decidedCipher = 0;
    uint8_t decidedCipherFlags = 0;
    uint8_t decidedCipherFlagsExtension = 0;
    bool hasNegotiatingVersion = false;
    uint8_t negotiatingVersion = 0;
    bool hasValidatedVersion = false;
    uint8_t validatedVersion = 0;
    ::_kiv::proto::security::KivpKeyExchangeHandler* keyExchangeHandler = nullptr;
    ::_kiv::proto::security::KivpProtectedKeyManager* protectedKeyManager = nullptr;
    ::_kiv::proto::msg::filter::KivpMessageIOFilter* encryptionFilter = nullptr;
    ::_kiv::proto::msg::filter::KivpMessageIOFilter* decryptionFilter = nullptr;
    ::_kiv::proto::security::KivpSessionServerCertHandler* sessionServerCertHandler = nullptr;
    ::_kiv::proto::security::KivpServerSessionServerCertHandler* serverSessionServerCertHandler = nullptr;
    ::_kiv::proto::security::KivpSessionClientAuthHandler* sessionClientAuthHandler = nullptr;
    ::_kiv::proto::security::KivpServerSessionClientAuthHandler* serverSessionClientAuthHandler = nullptr;
    ::_kiv::proto::interaction::listener::KivpAuthenticationEventListener* authenticationEventListener = nullptr;
    char* passphraseCache = nullptr;
    ::_kiv::proto::interaction::listener::KivpMessageEventListener* messageEventListener = nullptr;
    ::_kiv::proto::interaction::listener::KivpConnectionEventListener* connectionEventListener = nullptr;
    ::_kiv::proto::interaction::listener::KivpHostnameResolutionEventListener* hostnameResolutionEventListener =
        nullptr;
    ProxyHandler* webSocketProxyAuthenticationHandler = nullptr;
    ProxyDefaultHandler* webSocketProxyAuthenticationDefaultHandler = nullptr;
    KivpSessionIdentifier* sessionIdentifier = nullptr;
    KivpSessionChannel* primaryChannel = nullptr;
    KivpSessionSecondaryChannelCluster* secondaryChannelCluster = nullptr;
    ::_kiv::proto::filter::KivpSessionChannelBondingFilter* channelBondingFilter = nullptr;
    std::unique_ptr<::_kiv::util::KivuThreadManager> threadManager;
    bool runFinished = false;
    KivpSessionRxStatistics rxStatistics;
    KivpSessionTxStatistics txStatistics;
    KivpSessionRxStatistics rxStatisticsMultipleSupported;
    KivpSessionTxStatistics txStatisticsMultipleSupported;
};

}  // namespace _kiv::proto
