#pragma once

#include <sys/time.h>

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "foundation/rt/luzo_thread.h"
#include "foundation/rt/reasons.h"
#include "runtime/util/kivu_thread_manager.h"

namespace luzo::_rt {
class LuzoException;
}  // namespace luzo::_rt
namespace _kiv::transport {
class KivtEndPoint;
class KivtTxCtrlEndPoint;
class KivtLocalLoopback;
}  // namespace _kiv::transport
namespace _kiv::proto::msg {
class KivpMessage;
class KivpNopMessage;
class KivpCompressedMessage;
class KivpSecureMessage;
namespace filter {
class KivpMessageIOFilter;
}  // namespace filter
}  // namespace _kiv::proto::msg
namespace _kiv::proto::filter {
class KivpSessionChannelBondingFilter;
class KivpSessionEncrypter;
class KivpSessionCompressor;
}  // namespace _kiv::proto::filter
namespace _kiv::proto::interaction::listener {
class KivpMessageEventListener;
}  // namespace _kiv::proto::interaction::listener

namespace _kiv::proto {

class KivpSessionHandler;
class KivpSessionChannel;

// The outbound thread of one channel: pulls the next messages from the stage in front (bonding
// filter, encryption or compression stage, or the session handler), writes them to the transport
// and reports each one completed or failed.
class KivpSessionSender : public ::luzo::_rt::LuzoRunnable {
public:
    static constexpr const char* CLAZZ = "_kiv::proto::KivpSessionSender";
    static constexpr const char* THREAD_NAME_ = "_kiv::proto::KivpSessionSender_thread";
    static constexpr uint16_t REASON_NET_UNAVAIL = ::_kiv::reason::NET_UNAVAIL;
    static constexpr uint16_t REASON_INTERNAL_ERROR = ::_kiv::reason::INTERNAL_ERROR;
    static constexpr uint16_t REASON_GENERAL_ERROR = ::_kiv::reason::GENERAL_ERROR;

    // A new sender owned by the caller (the channel), over a network end point or the loop-back;
    // it borrows the end point, the handler, the channel and the bonding filter, and its thread
    // must have ended before the channel deletes the end point.
    static KivpSessionSender* createInstance(::_kiv::transport::KivtTxCtrlEndPoint* endPoint,
                                             KivpSessionHandler* handler, KivpSessionChannel* channel,
                                             ::_kiv::proto::filter::KivpSessionChannelBondingFilter* bonding);
    static KivpSessionSender* createInstance(::_kiv::transport::KivtLocalLoopback* loopback,
                                             KivpSessionHandler* handler, KivpSessionChannel* channel);
    KivpSessionSender(const KivpSessionSender&) = delete;
    KivpSessionSender& operator=(const KivpSessionSender&) = delete;
    ~KivpSessionSender() override;

    // A new compression or encryption stage in front of this sender; the caller (the channel) owns
    // it and deletes it after this sender. LuzoIllegalStateException when a stage or a loop-back
    // is already attached, or (encryption with a key) when there is no handler.
    ::_kiv::proto::filter::KivpSessionCompressor* createCompressionFilter(bool header, bool content, uint16_t level);
    ::_kiv::proto::filter::KivpSessionEncrypter* createEncryptionFilter(bool header, bool content, uint8_t cipher,
                                                                        const void* key, size_t keyLength,
                                                                        uint8_t digest, bool noDataIntegrityChecking);
    ::_kiv::proto::filter::KivpSessionEncrypter* createEncryptionFilter(
        bool header, bool content, ::_kiv::proto::msg::filter::KivpMessageIOFilter* filter);
    // Borrowed: the session handler owns the bonding filter. LuzoNullPointerException for none,
    // LuzoIllegalStateException when a stage, a loop-back or a bonding filter is already attached.
    void setChannelBondingFilter(::_kiv::proto::filter::KivpSessionChannelBondingFilter* filter);

    void start();
    // Only a request: the send loop does not consult it (halt ends it).
    void stop();
    void halt();
    void join();
    bool isFinished() const { return finished_.load(); }
    void abort(::luzo::_rt::LuzoException& e);
    void setNoBlockRecvMessageBoundary();
    // Bits per second of content sent over the network; 0 before the first.
    float getThroughputOfContent() const;

    // The sender's own keep-alive timing of a bonded connection: a session-layer keep-alive NOP
    // to send at once (the caller owns it), or null.
    ::_kiv::proto::msg::KivpNopMessage* transportIdling(uint32_t timeout);

    void run() override;

private:
    KivpSessionSender(::_kiv::transport::KivtTxCtrlEndPoint* endPoint, ::_kiv::transport::KivtLocalLoopback* loopback,
                      KivpSessionHandler* handler, KivpSessionChannel* channel,
                      ::_kiv::proto::filter::KivpSessionChannelBondingFilter* bonding);

    void _run();
    bool _isFinished();
    void _noTransportWorkAnyMore(uint16_t reason);
    void _abort(uint16_t reason);
    void _onTransportUnavailable();
    void _runFinished();
    void _checkAttachable(int line) const;
    void _complete(::_kiv::proto::msg::KivpMessage* message);
    void _fail(::_kiv::proto::msg::KivpMessage* message);
    void _addContent(const timeval& start, uint32_t length);

    // Content messages feed the throughput figure; the others are not timed.
    enum class Timed : bool { no, yes };
    // Sends the message in the slot, if there is one, and empties the slot: true when it sent
    // one. The handler completes or fails it and it is released; a failure is raised again.
    template <class Message>
    bool _sendSlot(Message*& slot, void (::_kiv::transport::KivtEndPoint::*send)(Message*),
                   void (KivpSessionHandler::*complete)(Message*), void (KivpSessionHandler::*fail)(Message*),
                   Timed timed);

    ::_kiv::transport::KivtTxCtrlEndPoint* txcTep_ = nullptr;
    ::_kiv::transport::KivtLocalLoopback* loopback_ = nullptr;
    KivpSessionHandler* directHandler_ = nullptr;
    ::_kiv::proto::filter::KivpSessionCompressor* compressor_ = nullptr;           // borrowed: the channel's
    ::_kiv::proto::filter::KivpSessionEncrypter* encrypter_ = nullptr;             // borrowed: the channel's
    ::_kiv::proto::filter::KivpSessionChannelBondingFilter* boundFilter_ = nullptr;  // borrowed: the session handler's
    KivpSessionHandler* handler_ = nullptr;
    KivpSessionChannel* channel_ = nullptr;
    ::_kiv::proto::filter::KivpSessionChannelBondingFilter* sessionFilter_ = nullptr;
    ::_kiv::proto::interaction::listener::KivpMessageEventListener* listener_ = nullptr;
    ::_kiv::util::KivuThreadManager thread_;
    std::atomic<bool> halted_ {false};
    std::atomic<bool> finished_ {false};
    std::atomic<bool> aborted_ {false};
    bool keepAliveWaiting_ = false;
    timeval keepAliveWaitStart_ {};
    timeval lastIdleCall_ {};
    std::atomic<unsigned long long> contentBytes_ {0};
    std::atomic<unsigned long long> contentTime_ {0};
};

}  // namespace _kiv::proto
