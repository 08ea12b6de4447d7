#pragma once

#include <sys/time.h>

#include <cstdint>

#include "foundation/rt/reasons.h"
#include "runtime/kiv_inter_process.h"

namespace _kiv::util {
class KivuStatisticsRecorderParameters;
}  // namespace _kiv::util

namespace _kiv::transport {
class KivtLocalLoopback;
class KivtTxCtrlEndPoint;
}  // namespace _kiv::transport

namespace _kiv::proto::msg {
class KivpHelloMessage;
class KivpRequestMessage;
class KivpResponseMessage;
class KivpSecureMessage;
class KivpMessage;
}  // namespace _kiv::proto::msg

namespace _kiv::proto::msg::filter {
class KivpMessageIOFilter;
}  // namespace _kiv::proto::msg::filter

namespace _kiv::proto::security {
class KivpServerAuthHandler;
}  // namespace _kiv::proto::security

namespace _kiv::proto {

class KivpRegisteredEndPoint;
class KivpSession;
class KivpSessionChannelHandler;
class KivpSessionHandler;
class KivpSessionNegotiationIntercepter;
class KivpSessionOperationHandler;
class KivpSessionPrimaryChannel;
class KivpSessionProperties;

// The serving half of a session's negotiation over one accepted connection (or the serving end
// of a loop-back): welcome, hello, responses and requests, ending in an established session.
// A connection whose hello asks to join an existing bonded session is handed to that session's
// secondary channel instead, and negotiate ends with KivpSecondaryChannelBoundException.
class KivpServerSession : public ::_kiv::ipc::KivInterProcessSharedData {
public:
    static constexpr const char* CLAZZ = "_kiv::proto::KivpServerSession";
    static constexpr long long POLL_MICROSECONDS_ = 16000;
    static constexpr unsigned int MIN_NEGOTIATED_WAIT_SECONDS_ = 3;
    static constexpr uint16_t REASON_NO_SESSION_ID_ = ::_kiv::reason::NO_SESSION_ID;
    static constexpr uint16_t REASON_BIND_REFUSED_ = ::_kiv::reason::BIND_REFUSED;
    static constexpr uint16_t REASON_PAYLOAD_MEMORY_ = ::_kiv::reason::PAYLOAD_MEMORY;

    // The builders leave the caller's descriptor open when the session ends (and when they fail);
    // the properties and the channel handler are the handler's from the call on.
    static KivpServerSession* buildInSocket(int descriptor, KivpSessionChannelHandler* channelHandler,
                                            KivpSessionProperties* properties,
                                            KivpSessionNegotiationIntercepter* intercepter,
                                            ::_kiv::proto::security::KivpServerAuthHandler* authHandler);
    static KivpServerSession* buildInQwtp(int descriptor, KivpSessionChannelHandler* channelHandler,
                                          KivpSessionProperties* properties,
                                          KivpSessionNegotiationIntercepter* intercepter,
                                          ::_kiv::proto::security::KivpServerAuthHandler* authHandler);
    static KivpServerSession* buildInWebSocket(int descriptor, KivpSessionChannelHandler* channelHandler,
                                               KivpSessionProperties* properties,
                                               KivpSessionNegotiationIntercepter* intercepter,
                                               ::_kiv::proto::security::KivpServerAuthHandler* authHandler);
    static KivpServerSession* buildAsLocalLoopback(::_kiv::transport::KivtLocalLoopback* loopback,
                                                   KivpSessionChannelHandler* channelHandler,
                                                   KivpSessionProperties* properties,
                                                   KivpSessionNegotiationIntercepter* intercepter);

    KivpServerSession(const KivpServerSession&) = delete;
    KivpServerSession& operator=(const KivpServerSession&) = delete;
    ~KivpServerSession() override;

    void exportViaIPCIOFilter(::_kiv::ipc::KivInterProcessIOFilter* filter) override;
    void importViaIPCIOFilter(::_kiv::ipc::KivInterProcessIOFilter* filter) override;
    virtual void setupStatisticsRecording(unsigned int seconds,
                                          const ::_kiv::util::KivuStatisticsRecorderParameters& parameters);
    virtual unsigned int getStatisticsRecordingInterval();
    virtual bool runStatisticsRecording(timeval* next, bool final);

    // The caller owns the session; the operation may be null.
    KivpSession* negotiate(KivpSessionOperationHandler* operation);
    bool negotiateAfterPrivilegeSeparation();
    void setApplicationSessionNegotiationIntercepter(KivpSessionNegotiationIntercepter* intercepter) {
        intercepter_ = intercepter;
    }
    void setTransportTimeout(unsigned int seconds);
    void setBandwidthManagement(long long send, long long receive, long long sendPerConnection,
                                long long receivePerConnection, bool disableRateControl);
    KivpSessionHandler* getSessionHandler() const { return handler_; }

private:
    KivpServerSession(KivpSessionHandler* handler, KivpSessionNegotiationIntercepter* intercepter);
    static KivpServerSession* _build(::_kiv::transport::KivtTxCtrlEndPoint* endPoint,
                                     ::_kiv::transport::KivtLocalLoopback* loopback,
                                     KivpSessionChannelHandler* channelHandler, KivpSessionProperties* properties,
                                     KivpSessionNegotiationIntercepter* intercepter,
                                     ::_kiv::proto::security::KivpServerAuthHandler* authHandler);

    KivpSession* _negotiate(KivpSessionOperationHandler* operation);
    void _sendWelcome();
    void _receiveHello();
    void _sendResponse(bool carrying);
    void _receiveRequest(bool carrying);
    void _send2ndResponse(bool carrying);
    void _exchange(bool carrying);
    void _waitForNegotiated();
    void _fail();
    [[noreturn]] void _raiseNegotiationFailure(int line);
    ::_kiv::proto::msg::KivpRequestMessage* _decrypt(::_kiv::proto::msg::KivpSecureMessage* secure);
    ::_kiv::proto::msg::KivpSecureMessage* _encrypt(::_kiv::proto::msg::KivpResponseMessage* response);
    bool _secureExchanges() const;
    uint16_t _acceptSecondaryChannel(::_kiv::proto::msg::KivpHelloMessage* hello, int& childProcessId);
    void _sendResponseSecondaryChannel(uint16_t reason);
    static void _releaseEndPoint(KivpRegisteredEndPoint* endPoint);

    void _SNIValidate(int phase);
    void _SNISetup(int phase);
    void _SNIOnNextMessage(int phase, ::_kiv::proto::msg::KivpMessage* message, bool carrying);
    void _SNIOnComplete(int phase, ::_kiv::proto::msg::KivpMessage* message, bool carrying);
    void _SNIOnCompleted(int phase, ::_kiv::proto::msg::KivpMessage* message, bool carrying);
    void _SNIOnFail(int phase, ::_kiv::proto::msg::KivpMessage* message, bool carrying);
    void _SNIOnFailed(int phase, ::_kiv::proto::msg::KivpMessage* message, bool carrying);
    void _SNIOnNotify(int phase, ::_kiv::proto::msg::KivpMessage* message, bool carrying);
    void _SNIOnNotified(int phase, ::_kiv::proto::msg::KivpMessage* message, bool carrying);

    KivpSessionHandler* _checkHandler(int line) const;
    KivpSessionPrimaryChannel* _checkPrimaryChannel(int line) const;

    KivpSessionPrimaryChannel* primaryChannel_ = nullptr;
    KivpSessionHandler* ownedHandler_ = nullptr;  // Owned until it is handed to the session; deleted by the destructor.
    KivpSessionHandler* handler_ = nullptr;
    ::_kiv::proto::msg::filter::KivpMessageIOFilter* encryptionFilter_ = nullptr;
    ::_kiv::proto::msg::filter::KivpMessageIOFilter* decryptionFilter_ = nullptr;
    // Set once a message of the peer's passed the decryption filter.
    bool verifiedOnce_ = false;
    KivpSessionNegotiationIntercepter* intercepter_ = nullptr;
};

}  // namespace _kiv::proto
