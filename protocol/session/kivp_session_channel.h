#pragma once

#include <sys/time.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>

namespace luzo::_rt {
class LuzoException;
}  // namespace luzo::_rt
namespace _kiv::transport {
class KivtTxCtrlEndPoint;
class KivtLocalLoopback;
class KivtBandwidthManagedChannelContext;
class KivtEndPoint;
}  // namespace _kiv::transport
namespace _kiv::util {
class KivuStatisticsRecorderParameters;
}  // namespace _kiv::util
namespace _kiv::proto::filter {
class KivpSessionChannelBondingFilter;
class KivpSessionEncrypter;
class KivpSessionDecrypter;
class KivpSessionCompressor;
class KivpSessionDecompressor;
}  // namespace _kiv::proto::filter

namespace _kiv::proto {

class KivpSessionHandler;
class KivpSessionChannelHandler;
class KivpSessionSender;
class KivpSessionReceiver;
class KivpTransportStatistics;

// One transport connection of a session: the primary channel or a secondary channel of a bonded
// session. Owns its end point and its stages (sender, receiver and the optional cipher and
// compression stages), starts them sender first and receiver last, forwards the transport
// settings to the end point and reports them to the channel handler (not on the serving side).
class KivpSessionChannel {
public:
    static constexpr const char* CLAZZ = "_kiv::proto::KivpSessionChannel";
    static constexpr uint32_t DEFAULT_MAX_BUFFER_SIZE_ = 0x100000;

    KivpSessionChannel();
    KivpSessionChannel(KivpSessionHandler* handler, KivpSessionChannelHandler* channelHandler, unsigned short index,
                       bool server, bool canSendHeader, bool canSendContent);
    // Takes the end point over.
    KivpSessionChannel(::_kiv::transport::KivtTxCtrlEndPoint* endPoint, KivpSessionHandler* handler,
                       KivpSessionChannelHandler* channelHandler, unsigned short index, bool server,
                       bool canSendHeader, bool canSendContent);
    KivpSessionChannel(const KivpSessionChannel&) = delete;
    KivpSessionChannel& operator=(const KivpSessionChannel&) = delete;
    virtual ~KivpSessionChannel();

    virtual unsigned short getIndex() const;
    virtual bool isPrimary() const = 0;
    virtual bool isSecondary() const = 0;
    virtual bool isLocalLoopback() const = 0;
    virtual bool isServer() const;
    virtual bool isSetup() const;
    virtual bool isFinished() const;
    virtual bool isConnected() const;
    virtual ::_kiv::transport::KivtTxCtrlEndPoint* getTxcTep() const;
    virtual ::_kiv::transport::KivtLocalLoopback* getLocalLoopback() const = 0;
    virtual bool isSocket() const;
    virtual int getSocket() const;
    virtual bool isQwtp() const;
    virtual int getQwtpSocket() const;
    virtual bool isWebSocket() const;
    virtual int getWebSocket() const;
    virtual void bindChannelBondingFilter(::_kiv::proto::filter::KivpSessionChannelBondingFilter* filter);
    // Adds this channel's end point into the statistics of the session's channels.
    virtual void queryTransportStatistics(KivpTransportStatistics& stats);
    // Each output gets the content throughput of its stage; an output whose stage is missing is left.
    virtual void queryPresentationStatistics(float& sender, float& encrypter, float& compressor) const;
    virtual void setBandwidthManagement(long long send, long long recv,
                                        ::_kiv::transport::KivtBandwidthManagedChannelContext* out,
                                        ::_kiv::transport::KivtBandwidthManagedChannelContext* in, bool loadManager,
                                        bool disable);
    // Seconds: the transport time-out and the cap of each single send or receive (0: an eighth).
    virtual void setTransportTimeout(unsigned int timeout, unsigned int ioTimeout);
    virtual void notifyQwtpCongestionMode(const std::string& mode);
    virtual void queryTransportEndPointDescription(std::string& protocol, std::string& local, std::string& foreign);
    virtual void setupStatisticsRecording(unsigned int interval,
                                          const ::_kiv::util::KivuStatisticsRecorderParameters& parameters);
    virtual unsigned int getStatisticsRecordingInterval();
    // The next interval always comes back within (0, 128000] microseconds.
    virtual bool runStatisticsRecording(timeval* next, bool final);
    virtual void setNoBlockRecvMessageBoundary();
    virtual void onNoTransportWorkAnyMore();
    virtual void noTransportWorkAnyMore(unsigned short reason, bool byAnotherChannelFailure);

    static KivpSessionChannelHandler* getChannelHandler(KivpSessionHandler* handler);

    bool canSendHeader() const;
    bool canSendContent() const;
    bool worksWithEncryption() const;
    bool worksWithCompression() const;
    // The second argument is the number of channels the limit is shared by.
    void setupMaxBufferSizeLimit(size_t size, int channels);
    void queryMaxBufferSizeLimitParameters(bool& encryption, bool& compression, unsigned int& size) const;
    const ::_kiv::util::KivuStatisticsRecorderParameters& getStatisticsRcordingParameters() const;
    // The longest message a peer may declare to this channel: during the negotiation that of the
    // largest negotiation message, afterwards the negotiated buffer size plus the largest header
    // chain. Applied to the end point and the decompression stage.
    static constexpr uint32_t NEGOTIATION_RECEIVE_LIMIT_ = 0x100000;
    static constexpr uint32_t HEADER_CHAIN_ALLOWANCE_ = 0x10000;
    static uint32_t receiveLimitOf(uint64_t bufferSize);
    void setupReceiveLimit(uint32_t limit);
    // Hands the failure to the innermost receiving stage.
    void abort(::luzo::_rt::LuzoException& e);
    void closeTransport();

    KivpSessionSender* getSender() const { return sender_; }
    KivpSessionReceiver* getReceiver() const { return receiver_; }

protected:
    virtual void _setup() = 0;
    virtual void _start();
    virtual void _stop();
    virtual void _halt();
    virtual void _join();
    virtual void _onJoinFinished();
    virtual void _closeTransport(bool flag);

    void _checkSender(int line) const;
    void _checkReceiver(int line) const;
    void _checkChannelHandler(int line) const;
    void _checkHandler(int line) const;
    void _checkTxcTep(int line) const;
    // A secondary channel's own thread connects, binds and tears down its end point while the
    // session's thread records every channel's statistics: the end point changes hands under a lock.
    void _publishTxcTep(::_kiv::transport::KivtTxCtrlEndPoint* endPoint);
    ::_kiv::transport::KivtTxCtrlEndPoint* _withdrawTxcTep();
    // What the end point answers, or absent without one, asked under that lock.
    template <typename Result, typename Ask>
    Result _askTxcTep(Result absent, Ask ask) const;

    unsigned short index_ = 0;
    bool server_ = false;
    bool setup_ = false;
    bool finished_ = false;
    bool canSendHeader_ = false;
    bool canSendContent_ = false;
    ::_kiv::transport::KivtTxCtrlEndPoint* txcTep_ = nullptr;
    mutable std::mutex endPointMutex_;
    KivpSessionHandler* handler_ = nullptr;
    ::_kiv::proto::filter::KivpSessionChannelBondingFilter* bondingFilter_ = nullptr;
    KivpSessionSender* sender_ = nullptr;
    KivpSessionReceiver* receiver_ = nullptr;
    ::_kiv::proto::filter::KivpSessionEncrypter* encrypter_ = nullptr;
    ::_kiv::proto::filter::KivpSessionDecrypter* decrypter_ = nullptr;
    ::_kiv::proto::filter::KivpSessionCompressor* compressor_ = nullptr;
    ::_kiv::proto::filter::KivpSessionDecompressor* decompressor_ = nullptr;
    KivpSessionChannelHandler* channelHandler_ = nullptr;
    std::atomic<uint32_t> maxBufferSize_ {0};
};

}  // namespace _kiv::proto
