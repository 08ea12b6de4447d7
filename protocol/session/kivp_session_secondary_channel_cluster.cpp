#include "protocol/session/kivp_session_secondary_channel_cluster.h"

#include <exception>
#include <new>

#include "foundation/log/luzo_log.h"
#include "foundation/rt/exceptions.h"
#include "protocol/session/kivp_session_channel_handler.h"
#include "protocol/session/kivp_session_clock.h"
#include "protocol/session/kivp_session_identifier.h"
#include "protocol/session/kivp_session_primary_channel.h"
#include "protocol/session/kivp_session_secondary_channel.h"
#include "protocol/session/kivp_session_thread_util.h"
#include "protocol/session/kivp_transport_statistics.h"

namespace _kiv::proto {

namespace lr = ::luzo::_rt;

KivpSessionSecondaryChannelCluster* KivpSessionSecondaryChannelCluster::createInstance(
    const void* idBytes, uint16_t idLength, bool server, KivpSessionPrimaryChannel* primary,
    bool outOfOrderHeaderMessaging, uint32_t startIntervalMilliseconds, ConnectionListener* connectionListener,
    ResolutionListener* resolutionListener, ProxyHandler* proxyHandler) {
    if (primary == nullptr) {
        throw lr::LuzoNullPointerException(CLAZZ, __LINE__);
    }
    std::unique_ptr<KivpSessionIdentifier> identifier(KivpSessionIdentifier::createInstance(idLength, idBytes));
    try {
        KivpSessionSecondaryChannelCluster* cluster =
            new KivpSessionSecondaryChannelCluster(identifier.get(), server, primary, outOfOrderHeaderMessaging,
                                                   startIntervalMilliseconds, connectionListener,
                                                   resolutionListener, proxyHandler);
        identifier.release();
        return cluster;
    } catch (const std::bad_alloc& e) {
        throw lr::LuzoStdException(CLAZZ, __LINE__, e);
    }
}

KivpSessionSecondaryChannelCluster::KivpSessionSecondaryChannelCluster(
    KivpSessionIdentifier* identifier, bool server, KivpSessionPrimaryChannel* primary,
    bool outOfOrderHeaderMessaging, uint32_t startIntervalMilliseconds, ConnectionListener* connectionListener,
    ResolutionListener* resolutionListener, ProxyHandler* proxyHandler)
    : server_(server), outOfOrderHeaderMessaging_(outOfOrderHeaderMessaging), startInterval_(startIntervalMilliseconds),
      primary_(primary), identifier_(identifier), connectionListener_(connectionListener),
      resolutionListener_(resolutionListener), proxyHandler_(proxyHandler) {}

KivpSessionSecondaryChannelCluster::~KivpSessionSecondaryChannelCluster() {
    thread_.teardown();
    authenticationHandler_.teardown();
    channels_.clear();
    identifier_.reset();
    fixed_ = finished_ = startedTimeKnown_ = false;
    connectionListener_ = nullptr;
    resolutionListener_ = nullptr;
    proxyHandler_ = nullptr;
    primary_ = nullptr;
}

void KivpSessionSecondaryChannelCluster::exportViaIPCIOFilter(::_kiv::ipc::KivInterProcessIOFilter*) {
    _LUZOLogUnexpected(CLAZZ, 0, __LINE__, "Internal error.");
    throw ::_kiv::ipc::KivInterProcessException(CLAZZ, __LINE__);
}

void KivpSessionSecondaryChannelCluster::importViaIPCIOFilter(::_kiv::ipc::KivInterProcessIOFilter*) {
    _LUZOLogUnexpected(CLAZZ, 0, __LINE__, "Internal error.");
    throw ::_kiv::ipc::KivInterProcessException(CLAZZ, __LINE__);
}

KivpSessionPrimaryChannel* KivpSessionSecondaryChannelCluster::_checkPrimary(int line) const {
    if (primary_ == nullptr) {
        _LUZOLogUnexpected(CLAZZ, 0, line, "Internal error.");
        throw lr::LuzoIllegalStateException(CLAZZ, line);
    }
    return primary_;
}

KivpSessionIdentifier* KivpSessionSecondaryChannelCluster::_checkIdentifier(int line) const {
    if (identifier_ == nullptr) {
        _LUZOLogUnexpected(CLAZZ, 0, line, "Internal error.");
        throw lr::LuzoIllegalStateException(CLAZZ, line);
    }
    return identifier_.get();
}

KivpSessionIdentifier* KivpSessionSecondaryChannelCluster::getSessionIdentifier() const { return identifier_.get(); }

unsigned short KivpSessionSecondaryChannelCluster::getNumberOfChannels() const {
    return static_cast<unsigned short>(channels_.size());
}

void KivpSessionSecondaryChannelCluster::addChannel(unsigned short port, bool tcp, bool qwtp, unsigned short qwtpPort,
                                                    bool wss, bool ws, const std::string& hostname,
                                                    KivpSessionHandler* handler) {
    if (fixed_ || channels_.size() >= MAX_CHANNELS_) {
        throw lr::LuzoIllegalStateException(CLAZZ, __LINE__);
    }
    KivpSessionChannelHandler* channelHandler = KivpSessionChannel::getChannelHandler(handler);
    const auto index = static_cast<unsigned short>(channels_.size() + 1);
    std::unique_ptr<KivpSessionSecondaryChannel> channel(KivpSessionSecondaryChannel::createInstance(
        port, tcp, qwtp, qwtpPort, wss, ws, hostname, handler, index, server_, this));
    try {
        channels_.push_back(std::move(channel));
    } catch (const std::bad_alloc& e) {
        throw lr::LuzoStdException(CLAZZ, __LINE__, e);
    }
    channelHandler->onSecondaryChannelRegistered(*channels_.back(), port, tcp, qwtp, qwtpPort, wss, ws, hostname);
}

void KivpSessionSecondaryChannelCluster::fixChannels() {
    fixed_ = true;
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "fix_sch done.");
}

void KivpSessionSecondaryChannelCluster::setupAuthenticationHandler(const void* key, size_t length) {
    authenticationHandler_.setup(key, length, _checkIdentifier(__LINE__)->getEncodedLength());
}

void KivpSessionSecondaryChannelCluster::querySessionIdEncoded(void* buffer, uint16_t& length) const {
    _checkIdentifier(__LINE__)->queryEncoded(buffer, length);
}

void KivpSessionSecondaryChannelCluster::queryMessageAuthenticationCode(unsigned short channelIndex, void* data,
                                                                        size_t* dataLength, void* mac,
                                                                        size_t* macLength) {
    authenticationHandler_.queryMessageAuthenticationCode(channelIndex, data, dataLength, mac, macLength);
}

void KivpSessionSecondaryChannelCluster::validateMessageAuthenticationCode(unsigned short channelIndex,
                                                                           const void* data, size_t dataLength,
                                                                           const void* mac, size_t macLength) {
    authenticationHandler_.validateMessageAuthenticationCode(channelIndex, data, dataLength, mac, macLength);
}

bool KivpSessionSecondaryChannelCluster::bindTransport(::_kiv::transport::KivtTxCtrlEndPoint* endPoint,
                                                       unsigned short channelIndex, const void* encrypted,
                                                       size_t encryptedLength, const void* mac, size_t macLength,
                                                       ::_kiv::ipc::KivInterProcessIOFilter* ipcFilter) {
    if (!fixed_) {
        throw lr::LuzoIllegalStateException(CLAZZ, __LINE__);
    }
    bool anyBusy = false;
    for (auto& channel : channels_) {
        bool busy = false;
        if (channel->bindTransport(endPoint, channelIndex, encrypted, encryptedLength, mac, macLength, ipcFilter,
                                   &busy)) {
            return true;
        }
        anyBusy = anyBusy || busy;
    }
    throw KivpSecondaryChannelBindException(CLAZZ, __LINE__, anyBusy ? 0xBFF3 : 0);
}

bool KivpSessionSecondaryChannelCluster::setupBoundTransport(unsigned short channelIndex,
                                                             ::_kiv::ipc::KivInterProcessIOFilter* ipcFilter) {
    for (auto& channel : channels_) {
        if (channel->setupBoundTransport(channelIndex, ipcFilter)) {
            return true;
        }
    }
    throw KivpSecondaryChannelBindException(CLAZZ, __LINE__, 0);
}

void KivpSessionSecondaryChannelCluster::_recordStartedTime() {
    startedTime_ = KivpSessionClock::nowOrThrow(CLAZZ, __LINE__);
    startedTimeKnown_ = true;
}

void KivpSessionSecondaryChannelCluster::waitForAllChannelsBound() {
    for (auto& channel : channels_) {
        channel->waitForBound();
    }
    _recordStartedTime();
}

void KivpSessionSecondaryChannelCluster::waitForAllChannelsStarted() {
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "wait_for_all_sch_started max=%u ...", static_cast<unsigned>(channels_.size()));
    unsigned waited = 0;
    for (auto& channel : channels_) {
        channel->waitForStarted();
        waited++;
    }
    _recordStartedTime();
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "wait_for_all_sch done (wait=%u).", waited);
}

bool KivpSessionSecondaryChannelCluster::queryStartedDateAndTime(struct timeval* time) {
    if (time == nullptr) {
        throw lr::LuzoNullPointerException(CLAZZ, __LINE__);
    }
    if (!startedTimeKnown_) {
        return false;
    }
    *time = startedTime_;
    return true;
}

void KivpSessionSecondaryChannelCluster::startAllChannels(bool inThisThread, int maximumDegree) {
    const size_t count = maximumDegree > 0 ? static_cast<size_t>(maximumDegree - 1) : channels_.size();
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "start_all_sch %d, max=%u, interval=%u msec ...", inThisThread ? 1 : 0,
                  static_cast<unsigned>(maximumDegree > 0 ? maximumDegree : 0), startInterval_);
    unsigned started = 0;
    for (size_t i = 0; i < channels_.size() && i < count; i++) {
        if (inThisThread) {
            channels_[i]->___start();
        } else {
            channels_[i]->__start();
            if (startInterval_ > 0) {
                KivpSessionClock::sleepMicroseconds(static_cast<long long>(startInterval_) * 1000);
            }
        }
        started++;
    }
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "start_all_sch done (%d, start=%u).", inThisThread ? 1 : 0, started);
}

void KivpSessionSecondaryChannelCluster::setupAndStartAllChannels() {
    for (auto& channel : channels_) {
        channel->setupAndStart();
        if (startInterval_ > 0) {
            KivpSessionClock::sleepMicroseconds(static_cast<long long>(startInterval_) * 1000);
        }
    }
}

void KivpSessionSecondaryChannelCluster::start() {
    KivpSessionThreadUtil::startThread(thread_, this, THREAD_NAME_, CLAZZ, __LINE__, "");
}

void KivpSessionSecondaryChannelCluster::run() {
    try {
        startAllChannels(true, 0);
    } catch (const lr::LuzoException& e) {
        KivpSessionThreadUtil::logCaught(CLAZZ, __LINE__, e, nullptr);
    } catch (const std::exception& e) {
        KivpSessionThreadUtil::logCaught(CLAZZ, __LINE__, e);
    } catch (...) {
        KivpSessionThreadUtil::logCaughtSomething(CLAZZ, __LINE__);
    }
    finished_ = true;
}

void KivpSessionSecondaryChannelCluster::stop() { thread_.stop(); }
void KivpSessionSecondaryChannelCluster::join() { thread_.join(); }

void KivpSessionSecondaryChannelCluster::_stop() {
    for (auto& channel : channels_) {
        channel->__stop();
    }
}

void KivpSessionSecondaryChannelCluster::_join() {
    for (auto& channel : channels_) {
        channel->__join();
    }
}

void KivpSessionSecondaryChannelCluster::shutdownAllChannels(bool immediately, bool verbose) {
    for (auto& channel : channels_) {
        channel->shutdown(immediately, verbose);
    }
}

void KivpSessionSecondaryChannelCluster::joinAllChannels() {
    for (auto& channel : channels_) {
        channel->join();
    }
}

void KivpSessionSecondaryChannelCluster::unbindTransportAllChannels() {
    for (auto& channel : channels_) {
        channel->unbindTransport();
    }
}

void KivpSessionSecondaryChannelCluster::closeTransportAllChannels() {
    for (auto& channel : channels_) {
        channel->closeTransport();
    }
}

bool KivpSessionSecondaryChannelCluster::runStatisticsRecording(long long& nextTime, bool flush) {
    bool any = false;
    bool first = true;
    for (auto& channel : channels_) {
        struct timeval next {};
        any = channel->runStatisticsRecording(&next, flush) || any;
        const long long micros = static_cast<long long>(next.tv_sec) * 1000000LL + next.tv_usec;
        if (first || micros < nextTime) {
            nextTime = micros;
            first = false;
        }
    }
    return any;
}

void KivpSessionSecondaryChannelCluster::queryTransportStatistics(KivpTransportStatistics& statistics) {
    for (auto& channel : channels_) {
        channel->queryTransportStatistics(statistics);
    }
}

int KivpSessionSecondaryChannelCluster::countChannelsEstablished() {
    int count = 0;
    for (auto& channel : channels_) {
        count += channel->isEstablished() ? 1 : 0;
    }
    return count;
}

void KivpSessionSecondaryChannelCluster::queryChannelsEstablished(KivpProtocolChannelsEstablishedInfo& tcp,
                                                                  KivpProtocolChannelsEstablishedInfo& qwtp,
                                                                  KivpProtocolChannelsEstablishedInfo& webSocket) {
    for (auto& channel : channels_) {
        if (!channel->isEstablished()) {
            continue;
        }
        KivpProtocolChannelsEstablishedInfo* kind = nullptr;
        if (channel->isSocket()) {
            kind = &tcp;
        } else if (channel->isQwtp()) {
            kind = &qwtp;
        } else if (channel->isWebSocket()) {
            kind = &webSocket;
        } else {
            continue;
        }
        if (kind->getNumberOfConnections() == 0) {
            std::string local;
            std::string foreign;
            channel->queryTransportEndPointDescription(kind->getProtoDescription(), local, foreign);
        }
        kind->incrementConnection();
    }
}

void KivpSessionSecondaryChannelCluster::updateBandwidthManagement(long long sendPerConnection,
                                                                   long long receivePerConnection) {
    long long send = 0;
    long long receive = 0;
    bool loadManager = false;
    bool disable = false;
    ::_kiv::transport::KivtBandwidthManagedChannelContext* out = nullptr;
    ::_kiv::transport::KivtBandwidthManagedChannelContext* in = nullptr;
    _checkPrimary(__LINE__)->queryBandwidthManagement(send, receive, loadManager, disable, &out, &in);
    for (auto& channel : channels_) {
        channel->setBandwidthManagement(sendPerConnection, receivePerConnection, out, in, loadManager, disable);
    }
}

unsigned int KivpSessionSecondaryChannelCluster::getTransportTimeout() const {
    return _checkPrimary(__LINE__)->getTransportTimeout();
}

void KivpSessionSecondaryChannelCluster::queryBandwidthManagement(
    long long& send, long long& receive, bool& loadManager, bool& disable,
    ::_kiv::transport::KivtBandwidthManagedChannelContext** out,
    ::_kiv::transport::KivtBandwidthManagedChannelContext** in) const {
    _checkPrimary(__LINE__)->queryBandwidthManagement(send, receive, loadManager, disable, out, in);
}

unsigned int KivpSessionSecondaryChannelCluster::getStatisticsRecordingInterval() const {
    return _checkPrimary(__LINE__)->getStatisticsRecordingInterval();
}

const ::_kiv::util::KivuStatisticsRecorderParameters& KivpSessionSecondaryChannelCluster::getStatisticsRcordingParameters()
    const {
    return _checkPrimary(__LINE__)->getStatisticsRcordingParameters();
}

void KivpSessionSecondaryChannelCluster::disableSendContentOnPrimaryChannel() {
    if (outOfOrderHeaderMessaging_) {
        _checkPrimary(__LINE__)->disableSendContent();
    }
}

KivpSessionSecondaryChannel* KivpSessionSecondaryChannelCluster::getChannel(unsigned short position) const {
    if (position >= channels_.size() || channels_[position] == nullptr) {
        throw lr::LuzoIllegalStateException(CLAZZ, __LINE__);
    }
    return channels_[position].get();
}

}  // namespace _kiv::proto
