/*
 * Holds one channel of a session: an end point plus the stages data passes through, compressor,
 * encrypter and sender on the way out, receiver, decrypter and decompressor on the way in.
 * Compression and encryption stages may be absent, and most methods forward to whichever stages
 * exist. A channel needs its sender and receiver before a bonding filter is bound or the stages
 * are started; ending it means stopping or halting the stages, then joining them. The end point
 * can come and go during the channel's life, so the session's queries reach it under
 * endPointMutex_ and answer with a neutral value when it is absent.
 */
#include "protocol/session/kivp_session_channel.h"

#include <memory>
#include <typeinfo>

#include "foundation/log/luzo_log.h"
#include "foundation/rt/exceptions.h"
#include "protocol/session/filter/kivp_session_channel_bonding_filter.h"
#include "protocol/session/filter/kivp_session_compressor.h"
#include "protocol/session/filter/kivp_session_decompressor.h"
#include "protocol/session/filter/kivp_session_decrypter.h"
#include "protocol/session/filter/kivp_session_encrypter.h"
#include "protocol/session/kivp_session_channel_handler.h"
#include "protocol/session/kivp_session_handler.h"
#include "protocol/session/kivp_session_receiver.h"
#include "protocol/session/kivp_session_sender.h"
#include "protocol/session/kivp_transport_statistics.h"
#include "runtime/kiv_system.h"
#include "runtime/util/kivu_statistics_recorder.h"
#include "transport/kivt_tx_ctrl_end_point.h"

namespace _kiv::proto {

namespace lr = ::luzo::_rt;

KivpSessionChannel::KivpSessionChannel() : maxBufferSize_(DEFAULT_MAX_BUFFER_SIZE_) {}

// Leaves the end point out: a channel built this way gets it later through _publishTxcTep, and
// until then the queries report it as not connected.
KivpSessionChannel::KivpSessionChannel(KivpSessionHandler* handler, KivpSessionChannelHandler* channelHandler,
                                       unsigned short index, bool server, bool canSendHeader, bool canSendContent)
    : index_(index), server_(server), canSendHeader_(canSendHeader), canSendContent_(canSendContent),
      handler_(handler), channelHandler_(channelHandler) {}

// Takes the end point over, since the destructor deletes it. It is assigned in the body because a
// delegating constructor can't initialise members itself, and without the lock because no other
// thread knows the object yet.
KivpSessionChannel::KivpSessionChannel(::_kiv::transport::KivtTxCtrlEndPoint* endPoint, KivpSessionHandler* handler,
                                       KivpSessionChannelHandler* channelHandler, unsigned short index, bool server,
                                       bool canSendHeader, bool canSendContent)
    : KivpSessionChannel(handler, channelHandler, index, server, canSendHeader, canSendContent) {
    txcTep_ = endPoint;
}

// Frees the end point and the six stages, which the channel owns; the handlers and the bonding
// filter are borrowed and only forgotten. No lock is taken, so no other thread may still be using
// the channel.
KivpSessionChannel::~KivpSessionChannel() {
    delete txcTep_;
    txcTep_ = nullptr;
    delete sender_;
    sender_ = nullptr;
    delete receiver_;
    receiver_ = nullptr;
    delete encrypter_;
    encrypter_ = nullptr;
    delete decrypter_;
    decrypter_ = nullptr;
    delete compressor_;
    compressor_ = nullptr;
    delete decompressor_;
    decompressor_ = nullptr;
    channelHandler_ = nullptr;
    maxBufferSize_ = 0;
    index_ = 0;
    server_ = setup_ = finished_ = false;
    handler_ = nullptr;
    bondingFilter_ = nullptr;
}

unsigned short KivpSessionChannel::getIndex() const { return index_; }
bool KivpSessionChannel::isServer() const { return server_; }
bool KivpSessionChannel::isSetup() const { return setup_; }
bool KivpSessionChannel::isFinished() const { return finished_; }
::_kiv::transport::KivtTxCtrlEndPoint* KivpSessionChannel::getTxcTep() const { return txcTep_; }

// The session asks these of its channels from its own threads while a channel whose setup failed
// withdraws and frees its end point.
template <typename Result, typename Ask>
Result KivpSessionChannel::_askTxcTep(Result absent, Ask ask) const {
    // The lock is held while ask runs, not just while the pointer is read: _withdrawTxcTep needs
    // the same lock, so the end point can't be taken away and freed in the middle of a query. The
    // mutex isn't recursive, so ask must not call back into a method that locks it.
    std::lock_guard<std::mutex> lock(endPointMutex_);
    return txcTep_ != nullptr ? ask(*txcTep_) : absent;
}
// True as soon as an end point is present; the state of its connection isn't asked.
bool KivpSessionChannel::isConnected() const {
    return _askTxcTep(false, [](auto&) { return true; });
}
bool KivpSessionChannel::isSocket() const {
    return _askTxcTep(false, [](auto& endPoint) { return endPoint.isSocket(); });
}
// Gives -1 without an end point, as the two other descriptor queries do, because 0 is a valid
// descriptor.
int KivpSessionChannel::getSocket() const {
    return _askTxcTep(-1, [](auto& endPoint) { return endPoint.getSock(); });
}
bool KivpSessionChannel::isQwtp() const {
    return _askTxcTep(false, [](auto& endPoint) { return endPoint.isQwtp(); });
}
int KivpSessionChannel::getQwtpSocket() const {
    return _askTxcTep(-1, [](auto& endPoint) { return endPoint.getQwtpSock(); });
}
bool KivpSessionChannel::isWebSocket() const {
    return _askTxcTep(false, [](auto& endPoint) { return endPoint.isWebSocket(); });
}
int KivpSessionChannel::getWebSocket() const {
    return _askTxcTep(-1, [](auto& endPoint) { return endPoint.getWebSock(); });
}
bool KivpSessionChannel::canSendHeader() const { return canSendHeader_; }
bool KivpSessionChannel::canSendContent() const { return canSendContent_; }
// Needs both directions: a channel with an encrypter but no decrypter counts as unencrypted.
// Compression is judged the same way.
bool KivpSessionChannel::worksWithEncryption() const { return encrypter_ != nullptr && decrypter_ != nullptr; }
bool KivpSessionChannel::worksWithCompression() const { return compressor_ != nullptr && decompressor_ != nullptr; }

// Hands the filter to the stage farthest from the transport in each direction, where messages are
// neither compressed nor encrypted. With encryption but no compression, for example, the encrypter
// and the decrypter get it; with neither, the sender and the receiver. The stages must therefore
// be complete before this call, as one added later would not be given the filter.
void KivpSessionChannel::bindChannelBondingFilter(filter::KivpSessionChannelBondingFilter* filter) {
    if (filter == nullptr) {
        throw lr::LuzoNullPointerException(CLAZZ, __LINE__);
    }
    _checkSender(__LINE__);
    _checkReceiver(__LINE__);
    if (compressor_ != nullptr) {
        compressor_->setChannelBondingFilter(filter);
    } else if (encrypter_ != nullptr) {
        encrypter_->setChannelBondingFilter(filter);
    } else {
        sender_->setChannelBondingFilter(filter);
    }
    if (decompressor_ != nullptr) {
        decompressor_->setChannelBondingFilter(filter);
    } else if (decrypter_ != nullptr) {
        decrypter_->setChannelBondingFilter(filter);
    } else {
        receiver_->setChannelBondingFilter(filter);
    }
    // Kept as well so that noTransportWorkAnyMore can report a failure of this channel's
    // transport.
    bondingFilter_ = filter;
}

void KivpSessionChannel::queryTransportStatistics(KivpTransportStatistics& stats) {
    std::lock_guard<std::mutex> lock(endPointMutex_);
    if (txcTep_ == nullptr) {
        return;
    }
    // Byte counts add up, so passing the same object through several channels yields the session's
    // total: 1000 bytes already counted and 500 sent here give 1500.
    const unsigned long long tx = stats.getTx() + static_cast<unsigned long long>(txcTep_->tx());
    const unsigned long long rx = stats.getRx() + static_cast<unsigned long long>(txcTep_->rx());
    // Unlike the byte counts, the elapsed time, means and limits are taken from this channel only
    // while the object holds no positive value; otherwise 0, or -1 for a limit, is passed. With an
    // elapsed time of 7 already present, update receives 0 for it.
    const long long elapsed = stats.getElapsed() <= 0 ? txcTep_->elapsed() : 0;
    // Written as a negated comparison so that a NaN also counts as not yet filled in.
    const double meanTx = !(stats.getMeanTx() > 0.0) ? txcTep_->mean_tx() : 0.0;
    const double meanRx = !(stats.getMeanRx() > 0.0) ? txcTep_->mean_rx() : 0.0;
    const long long limitTx = stats.getLimitTx() <= 0 ? txcTep_->limit_tx() : -1;
    const long long limitRx = stats.getLimitRx() <= 0 ? txcTep_->limit_rx() : -1;
    stats.update(elapsed, tx, rx, meanTx, meanRx, limitTx, limitRx);
}

// An output whose stage is absent is left untouched, so the caller must initialise all three.
void KivpSessionChannel::queryPresentationStatistics(float& sender, float& encrypter, float& compressor) const {
    if (sender_ != nullptr) {
        sender = sender_->getThroughputOfContent();
    }
    if (encrypter_ != nullptr) {
        encrypter = encrypter_->getThroughputOfContent();
    }
    if (compressor_ != nullptr) {
        compressor = compressor_->getThroughputOfContent();
    }
}

// Without an end point the setting is dropped, not kept for one that comes later; the same holds
// for the time-out and the congestion mode. A missing channel handler raises even then, because it
// is checked first.
void KivpSessionChannel::setBandwidthManagement(long long send, long long recv,
                                                ::_kiv::transport::KivtBandwidthManagedChannelContext* out,
                                                ::_kiv::transport::KivtBandwidthManagedChannelContext* in,
                                                bool loadManager, bool disable) {
    _checkChannelHandler(__LINE__);
    if (txcTep_ == nullptr) {
        return;
    }
    const int child = ::_kiv::_rt::KivSystem::isProcessSeparationInitialized() ? 0 : 1;
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "setup_bwmgt ch=%u, child=%d ...", static_cast<unsigned>(index_), child);
    txcTep_->setBandwidthManagement(send, recv, out, in, loadManager, disable);
    // Only the client side reports the setting to its channel handler; the serving side applies it
    // silently.
    if (!server_) {
        channelHandler_->onBandwidthManagementSet(*this, send, recv, loadManager, disable);
    }
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "setup_bwmgt ch=%u, child=%d done.", static_cast<unsigned>(index_), child);
}

void KivpSessionChannel::setTransportTimeout(unsigned int timeout, unsigned int ioTimeout) {
    _checkChannelHandler(__LINE__);
    if (txcTep_ == nullptr) {
        return;
    }
    txcTep_->setTimeout(timeout, ioTimeout);
    // The handler learns the general time-out only, not the I/O time-out.
    if (!server_) {
        channelHandler_->onTransportTimeoutSet(*this, timeout);
    }
}

void KivpSessionChannel::notifyQwtpCongestionMode(const std::string& mode) {
    if (txcTep_ != nullptr) {
        txcTep_->notifyQwtpCongestionMode(mode);
    }
}

void KivpSessionChannel::queryTransportEndPointDescription(std::string& protocol, std::string& local,
                                                           std::string& foreign) {
    std::lock_guard<std::mutex> lock(endPointMutex_);
    if (txcTep_ != nullptr) {
        txcTep_->queryTransportEndPointDescription(protocol, local, foreign);
    }
}

// Works in two parts: the recorder is set up under the lock, then the handler is told after its
// release. Without an end point neither happens.
void KivpSessionChannel::setupStatisticsRecording(unsigned int interval,
                                                  const ::_kiv::util::KivuStatisticsRecorderParameters& parameters) {
    _checkChannelHandler(__LINE__);
    std::string destination;
    {
        std::lock_guard<std::mutex> lock(endPointMutex_);
        if (txcTep_ == nullptr) {
            return;
        }
        // The default parameters are cloned because the caller's object is const, while each
        // channel has to put its own index into them. The comparison is for the exact type, so an
        // object of a class derived from the default one is passed on as it is, without the index.
        if (typeid(parameters) == typeid(::_kiv::util::KivuStatisticsRecorderDefaultParameters)) {
            std::unique_ptr<::_kiv::util::KivuStatisticsRecorderDefaultParameters> clone(
                static_cast<const ::_kiv::util::KivuStatisticsRecorderDefaultParameters&>(parameters).createClone());
            if (!clone) {
                throw lr::LuzoStdException(CLAZZ, __LINE__);
            }
            clone->setChannelIndex(index_);
            txcTep_->setupStatisticsRecording(interval, *clone);
        } else {
            txcTep_->setupStatisticsRecording(interval, parameters);
        }
        // The destination is copied while the end point is still protected, for use after the lock
        // is released.
        if (!server_) {
            destination = txcTep_->getStatisticsRecordingDestination();
        }
    }
    // Called outside the lock: a handler that queries this channel in its callback would otherwise
    // block on the mutex its own thread holds.
    if (!server_) {
        channelHandler_->onTransportStatisticsRecordingSetup(*this, destination);
    }
}

unsigned int KivpSessionChannel::getStatisticsRecordingInterval() {
    std::lock_guard<std::mutex> lock(endPointMutex_);
    return txcTep_ != nullptr ? txcTep_->getStatisticsRecordingInterval() : 0;
}

// Runs the end point's recorder once and returns its answer, or false without an end point. Either
// way next leaves with a usable waiting time.
bool KivpSessionChannel::runStatisticsRecording(timeval* next, bool final) {
    if (next == nullptr) {
        throw lr::LuzoNullPointerException(CLAZZ, __LINE__);
    }
    _checkChannelHandler(__LINE__);
    bool result = false;
    {
        std::lock_guard<std::mutex> lock(endPointMutex_);
        result = txcTep_ != nullptr && txcTep_->runStatisticsRecording(next, final);
    }
    // Bounds the wait until the next run to 128 milliseconds and rules out zero, which would make
    // a waiting loop spin. A wait of 0 s and 50000 µs stays; 0 s and 0 µs, or 1 s and 0 µs, both
    // become 0 s and 128000 µs.
    if (!(next->tv_sec <= 0 && next->tv_usec >= 1 && next->tv_usec <= 128000)) {
        next->tv_sec = 0;
        next->tv_usec = 128000;
    }
    return result;
}

void KivpSessionChannel::setNoBlockRecvMessageBoundary() {
    if (sender_ != nullptr) {
        sender_->setNoBlockRecvMessageBoundary();
    }
}

void KivpSessionChannel::onNoTransportWorkAnyMore() {}

// Serves two opposite cases. When this channel's own transport fails, it only logs and tells the
// bonding filter, leaving its stages as they are. When another channel's failure is the cause, it
// takes this channel down and returns once the stages are joined, without reporting to the filter
// again.
void KivpSessionChannel::noTransportWorkAnyMore(unsigned short reason, bool byAnotherChannelFailure) {
    if (byAnotherChannelFailure) {
        // The order matters: the transport is shut down and the stages halted before the join,
        // which would otherwise wait for stages nobody told to end. The channel is marked finished
        // last.
        _closeTransport(true);
        _halt();
        _join();
        _onJoinFinished();
        _LUZOLogDebug(CLAZZ, 0, __LINE__,
                      "no_transport_work_anymore ch_shutdown [by_another_ch_fail] (channel=%u, reason=0x%04X).",
                      static_cast<unsigned>(index_), static_cast<unsigned>(reason));
        return;
    }
    _LUZOLogInfo(CLAZZ, 0, __LINE__,
                 "A channel on session is not working by transport failure (channel=%u, reason=0x%04X).",
                 static_cast<unsigned>(index_), static_cast<unsigned>(reason));
    if (bondingFilter_ != nullptr) {
        bondingFilter_->noTransportWorkAnyMore(this, reason);
    }
}

// Never returns null: a null handler and a handler without a channel handler raise different
// exceptions.
KivpSessionChannelHandler* KivpSessionChannel::getChannelHandler(KivpSessionHandler* handler) {
    if (handler == nullptr) {
        throw lr::LuzoNullPointerException(CLAZZ, __LINE__);
    }
    KivpSessionChannelHandler* channelHandler = handler->getChannelHandler();
    if (channelHandler == nullptr) {
        throw lr::LuzoIllegalArgumentException(CLAZZ, __LINE__);
    }
    return channelHandler;
}

// A size of 0 keeps the current limit but still passes it on, which lets a changed number of
// channels reach the stages. The limit is stored in 32 bits, so size must fit. Sender and receiver
// take no part.
void KivpSessionChannel::setupMaxBufferSizeLimit(size_t size, int channels) {
    if (size != 0) {
        maxBufferSize_ = static_cast<uint32_t>(size);
    }
    const size_t limit = maxBufferSize_;
    if (encrypter_ != nullptr) {
        encrypter_->setupMaxBufferSizeLimit(limit, channels);
    }
    if (compressor_ != nullptr) {
        compressor_->setupMaxBufferSizeLimit(limit, channels);
    }
    if (decrypter_ != nullptr) {
        decrypter_->setupMaxBufferSizeLimit(limit, channels);
    }
    if (decompressor_ != nullptr) {
        decompressor_->setupMaxBufferSizeLimit(limit, channels);
    }
}

void KivpSessionChannel::queryMaxBufferSizeLimitParameters(bool& encryption, bool& compression,
                                                           unsigned int& size) const {
    encryption = worksWithEncryption();
    compression = worksWithCompression();
    size = maxBufferSize_;
}

// Raises when there is no end point, since a reference has no empty value to stand for "none".
const ::_kiv::util::KivuStatisticsRecorderParameters& KivpSessionChannel::getStatisticsRcordingParameters() const {
    _checkTxcTep(__LINE__);
    return txcTep_->getStatisticsRcordingParameters();
}

// Hands the exception to one stage only, the last on the receiving side, where messages leave the
// channel: the decompressor if there is one, else the decrypter, else the receiver. The sending
// stages aren't told.
void KivpSessionChannel::abort(lr::LuzoException& e) {
    if (decompressor_ != nullptr) {
        decompressor_->abort(e);
    } else if (decrypter_ != nullptr) {
        decrypter_->abort(e);
    } else if (receiver_ != nullptr) {
        receiver_->abort(e);
    }
}

// Adds room for the headers to the buffer size and caps the result at the longest message allowed.
uint32_t KivpSessionChannel::receiveLimitOf(uint64_t bufferSize) {
    const uint64_t most = ::_kiv::proto::msg::filter::KivpMessageIOFilter::MAX_MESSAGE_LENGTH_;
    // Compares by subtracting from the maximum because adding to bufferSize could wrap: the
    // largest 64-bit value would turn into a tiny limit, whereas here it gives the maximum. A size
    // of exactly the maximum less the allowance gives the maximum too.
    if (bufferSize >= most - HEADER_CHAIN_ALLOWANCE_) {
        return static_cast<uint32_t>(most);
    }
    return static_cast<uint32_t>(bufferSize + HEADER_CHAIN_ALLOWANCE_);
}

// Set at both ends of the receiving side, because a message within the limit as it arrives can
// exceed it once decompressed.
void KivpSessionChannel::setupReceiveLimit(uint32_t limit) {
    if (txcTep_ != nullptr) {
        txcTep_->setReceiveLimit(limit);
    }
    if (decompressor_ != nullptr) {
        decompressor_->setReceiveLimit(limit);
    }
}

void KivpSessionChannel::closeTransport() {
    if (txcTep_ != nullptr) {
        txcTep_->closeTransport();
    }
}

// Starts each stage after the one it feeds: outward from the sender back to the compressor, inward
// from the decompressor back to the receiver. The receiver comes last, so nothing is read from the
// transport before the stages behind it run. Both checks come first, so that a missing receiver
// can't leave a sender running alone.
void KivpSessionChannel::_start() {
    _checkSender(__LINE__);
    _checkReceiver(__LINE__);
    sender_->start();
    if (encrypter_ != nullptr) {
        encrypter_->start();
    }
    if (compressor_ != nullptr) {
        compressor_->start();
    }
    if (decompressor_ != nullptr) {
        decompressor_->start();
    }
    if (decrypter_ != nullptr) {
        decrypter_->start();
    }
    receiver_->start();
}

// Applies one call to the stages in the direction of the data, each before the one it feeds, which
// is the reverse of _start. Absent stages are skipped instead of raising, so a channel that is
// only partly set up can be ended too.
#define KIVP_CHANNEL_ALL_STAGES(op) \
    if (compressor_ != nullptr) {   \
        compressor_->op();          \
    }                               \
    if (encrypter_ != nullptr) {    \
        encrypter_->op();           \
    }                               \
    if (sender_ != nullptr) {       \
        sender_->op();              \
    }                               \
    if (receiver_ != nullptr) {     \
        receiver_->op();            \
    }                               \
    if (decrypter_ != nullptr) {    \
        decrypter_->op();           \
    }                               \
    if (decompressor_ != nullptr) { \
        decompressor_->op();        \
    }

void KivpSessionChannel::_stop() { KIVP_CHANNEL_ALL_STAGES(stop) }
void KivpSessionChannel::_halt() { KIVP_CHANNEL_ALL_STAGES(halt) }
void KivpSessionChannel::_join() { KIVP_CHANNEL_ALL_STAGES(join) }
#undef KIVP_CHANNEL_ALL_STAGES

// Kept apart from _join so that finished_ turns true only once the stages are joined.
void KivpSessionChannel::_onJoinFinished() { finished_ = true; }

// Uses the end point's shutdown, while the public closeTransport uses its closeTransport; the end
// point object stays with the channel in both cases.
void KivpSessionChannel::_closeTransport(bool flag) {
    if (txcTep_ != nullptr) {
        txcTep_->shutdown(flag, false);
    }
}

// Like the other checks, takes the caller's line, so that the exception points to the method that
// needed the member and not to this helper.
void KivpSessionChannel::_checkSender(int line) const {
    if (sender_ == nullptr) {
        throw lr::LuzoIllegalStateException(CLAZZ, line);
    }
}
void KivpSessionChannel::_checkReceiver(int line) const {
    if (receiver_ == nullptr) {
        throw lr::LuzoIllegalStateException(CLAZZ, line);
    }
}
void KivpSessionChannel::_checkChannelHandler(int line) const {
    if (channelHandler_ == nullptr) {
        throw lr::LuzoIllegalStateException(CLAZZ, line);
    }
}
void KivpSessionChannel::_checkHandler(int line) const {
    if (handler_ == nullptr) {
        throw lr::LuzoIllegalStateException(CLAZZ, line);
    }
}
// Makes the end point visible to the queries and hands it to the channel, whose destructor will
// delete it. A previous one isn't freed here, so it must be withdrawn first.
void KivpSessionChannel::_publishTxcTep(::_kiv::transport::KivtTxCtrlEndPoint* endPoint) {
    std::lock_guard<std::mutex> lock(endPointMutex_);
    txcTep_ = endPoint;
}

::_kiv::transport::KivtTxCtrlEndPoint* KivpSessionChannel::_withdrawTxcTep() {
    // Passes ownership to the caller: once the lock is released no query can reach the end point
    // through the channel, and the caller may delete it. A second call returns null.
    std::lock_guard<std::mutex> lock(endPointMutex_);
    ::_kiv::transport::KivtTxCtrlEndPoint* endPoint = txcTep_;
    txcTep_ = nullptr;
    return endPoint;
}

void KivpSessionChannel::_checkTxcTep(int line) const {
    if (txcTep_ == nullptr) {
        throw lr::LuzoIllegalStateException(CLAZZ, line);
    }
}

}  // namespace _kiv::proto
