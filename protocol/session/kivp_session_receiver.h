#pragma once

#include <sys/time.h>

#include <atomic>
#include <cstdint>
#include <exception>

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
namespace filter {
class KivpMessageIOFilter;
}  // namespace filter
}  // namespace _kiv::proto::msg
namespace _kiv::proto::filter {
struct KivpSessionFilterSlots;
class KivpSessionChannelBondingFilter;
class KivpSessionDecrypter;
class KivpSessionDecompressor;
}  // namespace _kiv::proto::filter
namespace _kiv::proto::interaction::listener {
class KivpMessageEventListener;
}  // namespace _kiv::proto::interaction::listener

namespace _kiv::proto {

class KivpSessionHandler;
class KivpSessionChannel;

// The inbound thread of one channel: reads one message at a time from the transport and hands it
// to the next inbound stage or the session handler; when the transport fails or the peer stops
// sending it tells the session why the channel can no longer work.
class KivpSessionReceiver : public ::luzo::_rt::LuzoRunnable {
public:
    static constexpr const char* CLAZZ = "_kiv::proto::KivpSessionReceiver";
    static constexpr const char* THREAD_NAME_ = "_kiv::proto::KivpSessionReceiver_thread";
    static constexpr uint16_t REASON_NET_UNAVAIL = ::_kiv::reason::NET_UNAVAIL;
    static constexpr uint16_t REASON_PROTO_ERROR = ::_kiv::reason::PROTO_ERROR;
    static constexpr uint16_t REASON_INTERNAL_ERROR = ::_kiv::reason::INTERNAL_ERROR;
    static constexpr uint16_t REASON_GENERAL_ERROR = ::_kiv::reason::GENERAL_ERROR;

    static KivpSessionReceiver* createInstance(::_kiv::transport::KivtTxCtrlEndPoint* endPoint,
                                               KivpSessionHandler* handler, KivpSessionChannel* channel,
                                               ::_kiv::proto::filter::KivpSessionChannelBondingFilter* bonding);
    static KivpSessionReceiver* createInstance(::_kiv::transport::KivtLocalLoopback* loopback,
                                               KivpSessionHandler* handler, KivpSessionChannel* channel);
    KivpSessionReceiver(const KivpSessionReceiver&) = delete;
    KivpSessionReceiver& operator=(const KivpSessionReceiver&) = delete;
    ~KivpSessionReceiver() override;

    ::_kiv::proto::filter::KivpSessionDecompressor* createDecompressionFilter(bool header, bool content);
    ::_kiv::proto::filter::KivpSessionDecrypter* createDecryptionFilter(bool header, bool content, uint8_t cipher,
                                                                        const void* key, size_t keyLength,
                                                                        uint8_t digest, bool noDataIntegrityChecking);
    ::_kiv::proto::filter::KivpSessionDecrypter* createDecryptionFilter(
        bool header, bool content, ::_kiv::proto::msg::filter::KivpMessageIOFilter* filter);
    void setChannelBondingFilter(::_kiv::proto::filter::KivpSessionChannelBondingFilter* filter);

    void start();
    void stop();
    void halt();
    void join();
    bool isFinished() const { return finished_.load(); }
    // A failed stage behind: a transport I/O failure closes the transport, anything else aborts.
    void abort(::luzo::_rt::LuzoException& e);

    void requestOnNotified(::_kiv::proto::msg::KivpRequestMessage* message);
    void responseOnNotified(::_kiv::proto::msg::KivpResponseMessage* message);
    void fileRequestOnNotified(::_kiv::proto::msg::KivpFileRequestMessage* message);
    void fileResponseOnNotified(::_kiv::proto::msg::KivpFileResponseMessage* message);
    void fileSyncRequestOnNotified(::_kiv::proto::msg::KivpFileSyncRequestMessage* message);
    void fileSyncResponseOnNotified(::_kiv::proto::msg::KivpFileSyncResponseMessage* message);
    void dataChunkOnNotified(::_kiv::proto::msg::KivpDataChunkMessage* message);
    void textBlockOnNotified(::_kiv::proto::msg::KivpTextBlockMessage* message);
    void signalOnNotified(::_kiv::proto::msg::KivpSignalMessage* message);
    void nopOnNotified(::_kiv::proto::msg::KivpNopMessage* message);

    void run() override;

private:
    KivpSessionReceiver(::_kiv::transport::KivtTxCtrlEndPoint* endPoint, ::_kiv::transport::KivtLocalLoopback* loopback,
                        KivpSessionHandler* handler, KivpSessionChannel* channel,
                        ::_kiv::proto::filter::KivpSessionChannelBondingFilter* bonding);

    void _run();
    bool _isFinished();
    bool _route(::_kiv::proto::filter::KivpSessionFilterSlots& messages);
    bool _receiveHandedOver(::_kiv::proto::msg::KivpMessage* message);
    void _waitOnEndOfStream();
    bool _isInboundDrained();
    void _runFinished();
    void _noTransportWorkAnyMore(uint16_t reason);
    void _abort(uint16_t reason);
    void _onTransportUnavailable();
    void _checkAttachable(int line) const;
    ::_kiv::transport::KivtEndPoint* _endPoint() const;

    void _notifyRequest(::_kiv::proto::msg::KivpRequestMessage* message);
    void _notifyResponse(::_kiv::proto::msg::KivpResponseMessage* message);
    void _notifyFileRequest(::_kiv::proto::msg::KivpFileRequestMessage* message);
    void _notifyFileResponse(::_kiv::proto::msg::KivpFileResponseMessage* message);
    void _notifyFileSyncRequest(::_kiv::proto::msg::KivpFileSyncRequestMessage* message);
    void _notifyFileSyncResponse(::_kiv::proto::msg::KivpFileSyncResponseMessage* message);
    void _notifyDataChunk(::_kiv::proto::msg::KivpDataChunkMessage* message);
    void _notifyTextBlock(::_kiv::proto::msg::KivpTextBlockMessage* message);
    void _notifySignal(::_kiv::proto::msg::KivpSignalMessage* message);
    void _notifyNop(::_kiv::proto::msg::KivpNopMessage* message);
    void _notifySecure(::_kiv::proto::msg::KivpSecureMessage* message);
    void _notifyCompressed(::_kiv::proto::msg::KivpCompressedMessage* message);
    [[noreturn]] void _noTarget(int line) const;
    [[noreturn]] void _wrongTarget(int line) const;

    ::_kiv::transport::KivtTxCtrlEndPoint* txcTep_ = nullptr;
    ::_kiv::transport::KivtLocalLoopback* loopback_ = nullptr;
    KivpSessionHandler* directHandler_ = nullptr;
    ::_kiv::proto::filter::KivpSessionDecompressor* decompressor_ = nullptr;
    ::_kiv::proto::filter::KivpSessionDecrypter* decrypter_ = nullptr;
    ::_kiv::proto::filter::KivpSessionChannelBondingFilter* boundFilter_ = nullptr;
    KivpSessionHandler* handler_ = nullptr;
    KivpSessionChannel* channel_ = nullptr;
    ::_kiv::proto::filter::KivpSessionChannelBondingFilter* sessionFilter_ = nullptr;
    bool peerHeard_ = false;
    ::_kiv::proto::interaction::listener::KivpMessageEventListener* listener_ = nullptr;
    ::_kiv::util::KivuThreadManager thread_;
    std::atomic<bool> halted_ {false};
    std::atomic<bool> finished_ {false};
    std::atomic<bool> aborted_ {false};
    bool eosWaitStarted_ = false;
    timeval eosWaitStart_ {};
    // A failure of a message handed over on the other half's thread; under the receive order.
    std::exception_ptr handOverFailure_;
};

}  // namespace _kiv::proto
