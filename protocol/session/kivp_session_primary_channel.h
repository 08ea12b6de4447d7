#pragma once

#include "protocol/messages/kivp_message_slots.h"
#include "protocol/session/kivp_session_channel.h"
#include "runtime/kiv_inter_process.h"
#include "transport/kivt_bandwidth_manager.h"

namespace _kiv::proto::msg {
class KivpWelcomeMessage;
class KivpHelloMessage;
class KivpRequestMessage;
class KivpResponseMessage;
class KivpFileRequestMessage;
class KivpFileResponseMessage;
class KivpFileSyncRequestMessage;
class KivpFileSyncResponseMessage;
class KivpDataChunkMessage;
class KivpTextBlockMessage;
class KivpSignalMessage;
class KivpNopMessage;
class KivpCompressedMessage;
class KivpSecureMessage;
}  // namespace _kiv::proto::msg

namespace _kiv::proto {

// The first channel of every session: carries the negotiation synchronously on the main thread,
// then the session's messages through its stages; over a transport end point or the loop-back.
// Keeps the session's two bandwidth budgets; on the serving side it decides whether the accepted
// connection opens a new session or joins another one.
class KivpSessionPrimaryChannel : public KivpSessionChannel, public ::_kiv::ipc::KivInterProcessSharedData {
public:
    static constexpr const char* CLAZZ = "_kiv::proto::KivpSessionPrimaryChannel";

    static KivpSessionPrimaryChannel* createInstance(::_kiv::transport::KivtTxCtrlEndPoint* endPoint,
                                                     KivpSessionHandler* handler, bool server);
    static KivpSessionPrimaryChannel* createInstance(::_kiv::transport::KivtLocalLoopback* loopback,
                                                     KivpSessionHandler* handler, bool server);
    ~KivpSessionPrimaryChannel() override;

    bool isPrimary() const override;
    bool isSecondary() const override { return false; }
    bool isLocalLoopback() const override { return loopback_ != nullptr; }
    ::_kiv::transport::KivtLocalLoopback* getLocalLoopback() const override { return loopback_; }
    void queryTransportStatistics(KivpTransportStatistics& stats) override;
    void setTransportTimeout(unsigned int timeout, unsigned int ioTimeout) override;
    void exportViaIPCIOFilter(::_kiv::ipc::KivInterProcessIOFilter* filter) override;
    void importViaIPCIOFilter(::_kiv::ipc::KivInterProcessIOFilter* filter) override;
    virtual void disableSendContent();

    void sendWelcome(::_kiv::proto::msg::KivpWelcomeMessage* message);
    void sendHello(::_kiv::proto::msg::KivpHelloMessage* message);
    void sendReq(::_kiv::proto::msg::KivpRequestMessage* message);
    void sendResp(::_kiv::proto::msg::KivpResponseMessage* message);
    void sendSecure(::_kiv::proto::msg::KivpSecureMessage* message);
    void receiveWelcome(::_kiv::proto::msg::KivpWelcomeMessage** welcome);
    void receiveHello(::_kiv::proto::msg::KivpHelloMessage** hello);
    void receiveNextMessage(const ::_kiv::proto::msg::KivpMessageSlots& slots, bool* endOfStream);
    // The pause of a negotiation between a read that found nothing and the next: a loop-back is
    // waited on until the peer queues a message, for at most the time given; over a transport,
    // whose read waits by itself, it sleeps that long.
    void awaitNextMessage(long long microseconds);
    void welcomeOnNotified(::_kiv::proto::msg::KivpWelcomeMessage* message);
    void helloOnNotified(::_kiv::proto::msg::KivpHelloMessage* message);
    void requestOnNotified(::_kiv::proto::msg::KivpRequestMessage* message);
    void responseOnNotified(::_kiv::proto::msg::KivpResponseMessage* message);
    void secureOnNotified(::_kiv::proto::msg::KivpSecureMessage* message);
    void setSignalHandling(bool enabled);
    unsigned int getTransportTimeout() const;
    void ownTransport();

    void setup();
    void start();
    void shutdown(bool immediately, bool verbose);
    void join();
    // Stops the stage threads at their next look, finished or not.
    void halt() { _halt(); }
    // Sends a reset Signal with the reason; the session handler completes it.
    void abort(unsigned short reason);
    using KivpSessionChannel::abort;

    void setupBandwidthManagement(long long send, long long recv, long long sessionSend, long long sessionRecv,
                                  bool loadManager, bool disable);
    void setupBandwidthManagement(long long send, long long recv, long long sessionSend, long long sessionRecv);
    void queryBandwidthManagement(long long& send, long long& recv, bool& loadManager, bool& disable,
                                  ::_kiv::transport::KivtBandwidthManagedChannelContext** out,
                                  ::_kiv::transport::KivtBandwidthManagedChannelContext** in) const;

    bool isOnDeterminePrimary() const { return determiningPrimary_; }
    void fixAsPrimary();
    // Forgets the end point without closing it: another session takes the connection over.
    void fixAsSecondary();

    void performPrivilegeSeparation();
    bool revertPrivilegeSeparation();
    void createPerformProcessSeparation(int& pid);
    int getChildProcessID();
    bool onProcessSeparationFinished();
    void onProcessSeparationAborted();
    void waitForProcessTerminated();

protected:
    void _setup() override;

private:
    KivpSessionPrimaryChannel(::_kiv::transport::KivtTxCtrlEndPoint* endPoint,
                              ::_kiv::transport::KivtLocalLoopback* loopback, KivpSessionHandler* handler,
                              bool server);
    void _setupBandwidthManagement();
    void _checkLocalLoopbackTep(int line) const;
    void _checkServing(int line) const;
    ::_kiv::transport::KivtEndPoint* _endPoint() const;

    ::_kiv::transport::KivtLocalLoopback* loopback_ = nullptr;
    bool determiningPrimary_ = false;
    ::_kiv::transport::KivtBandwidthManagedChannelContext outbound_;
    ::_kiv::transport::KivtBandwidthManagedChannelContext inbound_;
    bool rateControlDisabled_ = false;
};

}  // namespace _kiv::proto
