/*
 * Keeps the secondary channels of one session in one vector and applies session-wide operations to
 * them in order of registration. Channels are added first, then fixChannels() closes the list,
 * which bindTransport() requires. An incoming transport is offered to one channel after another
 * until one takes it. Proofs for joining connections come from the authentication handler, which
 * has to be keyed first. Bandwidth settings and timeouts are read from the primary channel, which
 * the cluster uses but doesn't own. Channels can be started in the caller's thread or through the
 * cluster's own thread, whose body is run().
 */
#include "protocol/session/kivp_session_secondary_channel_cluster.h"

#include <exception>
#include <memory>
#include <vector>
#include <new>

#include "foundation/log/luzo_log.h"
#include "foundation/rt/exceptions.h"
#include "foundation/rt/reasons.h"
#include "protocol/session/kivp_session_channel_handler.h"
#include "protocol/session/kivp_session_clock.h"
#include "protocol/session/kivp_session_identifier.h"
#include "protocol/session/kivp_session_primary_channel.h"
#include "protocol/session/kivp_session_secondary_channel_authentication_handler.h"
#include "protocol/session/kivp_session_secondary_channel.h"
#include "protocol/session/kivp_session_thread_util.h"
#include "protocol/session/kivp_transport_statistics.h"
#include "runtime/util/kivu_thread_manager.h"

namespace _kiv::proto {

namespace lr = ::luzo::_rt;

namespace {

// The cluster itself. Its type stays in this file: the session handler holds clusters through
// the interface, so nothing but createInstance needs this file's symbols.
class Cluster final : public KivpSessionSecondaryChannelCluster {
public:
    Cluster(KivpSessionIdentifier* identifier, bool server, KivpSessionChannel* primary,
            bool outOfOrderHeaderMessaging, uint32_t startIntervalMilliseconds, ConnectionListener* connectionListener,
            ResolutionListener* resolutionListener, ProxyHandler* proxyHandler);
    Cluster(const Cluster&) = delete;
    Cluster& operator=(const Cluster&) = delete;
    ~Cluster() override;

    void run() override;
    void exportViaIPCIOFilter(::_kiv::ipc::KivInterProcessIOFilter* filter) override;
    void importViaIPCIOFilter(::_kiv::ipc::KivInterProcessIOFilter* filter) override;

    KivpSessionIdentifier* getSessionIdentifier() const override;
    unsigned short getNumberOfChannels() const override;
    void addChannel(unsigned short port, bool tcp, bool qwtp, unsigned short qwtpPort, bool wss, bool ws,
                    const std::string& hostname, KivpSessionHandler* handler) override;
    void fixChannels() override;
    bool isFixed() const override { return fixed_; }
    void setupAuthenticationHandler(const void* key, size_t length) override;
    void querySessionIdEncoded(void* buffer, uint16_t& length) const override;
    void queryMessageAuthenticationCode(unsigned short channelIndex, void* data, size_t* dataLength, void* mac,
                                        size_t* macLength) override;
    void validateMessageAuthenticationCode(unsigned short channelIndex, const void* data, size_t dataLength,
                                           const void* mac, size_t macLength) override;
    bool bindTransport(::_kiv::transport::KivtTxCtrlEndPoint* endPoint, unsigned short channelIndex,
                       const void* encrypted, size_t encryptedLength, const void* mac, size_t macLength,
                       ::_kiv::ipc::KivInterProcessIOFilter* ipcFilter) override;
    bool setupBoundTransport(unsigned short channelIndex, ::_kiv::ipc::KivInterProcessIOFilter* ipcFilter) override;
    void waitForAllChannelsBound() override;
    void startAllChannels(bool inThisThread, int maximumDegree) override;
    void setupAndStartAllChannels() override;
    void waitForAllChannelsStarted() override;
    bool queryStartedDateAndTime(struct timeval* time) override;
    void shutdownAllChannels(bool immediately, bool verbose) override;
    void _stop() override;
    void _join() override;
    void start() override;
    void stop() override;
    void join() override;
    bool isFinished() const override { return finished_; }
    void joinAllChannels() override;
    void unbindTransportAllChannels() override;
    void closeTransportAllChannels() override;
    bool runStatisticsRecording(long long& nextTime, bool flush) override;
    void queryTransportStatistics(KivpTransportStatistics& statistics) override;
    int countChannelsEstablished() override;
    void queryChannelsEstablished(KivpProtocolChannelsEstablishedInfo& tcp, KivpProtocolChannelsEstablishedInfo& qwtp,
                                  KivpProtocolChannelsEstablishedInfo& webSocket) override;
    void updateBandwidthManagement(long long sendPerConnection, long long receivePerConnection) override;
    unsigned int getTransportTimeout() const override;
    void queryBandwidthManagement(long long& send, long long& receive, bool& loadManager, bool& disable,
                                  ::_kiv::transport::KivtBandwidthManagedChannelContext** out,
                                  ::_kiv::transport::KivtBandwidthManagedChannelContext** in) const override;
    unsigned int getStatisticsRecordingInterval() const override;
    const ::_kiv::util::KivuStatisticsRecorderParameters& getStatisticsRcordingParameters() const override;
    void disableSendContentOnPrimaryChannel() override;
    ConnectionListener* getConnectionEventListener() const override { return connectionListener_; }
    ResolutionListener* getHostnameResolutionEventListener() const override { return resolutionListener_; }
    ProxyHandler* getWebSocketProxyAuthenticationEventHandler() const override { return proxyHandler_; }
    KivpSessionSecondaryChannel* getChannel(unsigned short position) const override;

private:
    KivpSessionPrimaryChannel* _checkPrimary(int line) const;
    KivpSessionIdentifier* _checkIdentifier(int line) const;
    void _recordStartedTime();

    bool server_ = false;
    // Set by fixChannels() and not cleared before destruction. addChannel() needs it false,
    // bindTransport() needs it true.
    bool fixed_ = false;
    bool outOfOrderHeaderMessaging_ = false;
    // Milliseconds to pause after a channel start; 0 means no pause.
    uint32_t startInterval_ = 0;
    // Tells whether startedTime_ holds a recorded time, which a zeroed timeval alone could not
    // say.
    bool startedTimeKnown_ = false;
    struct timeval startedTime_ {};
    // Borrowed and not deleted here, so the primary channel has to live as long as the cluster
    // uses it.
    KivpSessionChannel* primary_ = nullptr;
    // Owning pointers keep a channel at the same address when the vector grows, so what
    // getChannel() hands out stays valid until the cluster is destroyed. Position n holds the
    // channel with index n + 1.
    std::vector<std::unique_ptr<KivpSessionSecondaryChannel>> channels_;
    std::unique_ptr<KivpSessionIdentifier> identifier_;
    KivpSessionSecondaryChannelAuthenticationHandler authenticationHandler_;
    // The three listeners are borrowed; the destructor just drops the pointers.
    ConnectionListener* connectionListener_ = nullptr;
    ResolutionListener* resolutionListener_ = nullptr;
    ProxyHandler* proxyHandler_ = nullptr;
    ::_kiv::util::KivuThreadManager thread_;
    // Set when run() ends, also after an exception, so it says that the start loop is over and not
    // that it succeeded.
    bool finished_ = false;
};

}  // namespace

// Checks the arguments, builds the identifier from its bytes and hands it to a new cluster, which
// the caller then owns. Running out of memory while the cluster is built is reported as
// LuzoStdException.
KivpSessionSecondaryChannelCluster* KivpSessionSecondaryChannelCluster::createInstance(
    const void* idBytes, size_t idLength, bool server, KivpSessionChannel* primary,
    bool outOfOrderHeaderMessaging, uint32_t startIntervalMilliseconds, ConnectionListener* connectionListener,
    ResolutionListener* resolutionListener, ProxyHandler* proxyHandler) {
    if (primary == nullptr) {
        throw lr::LuzoNullPointerException(CLAZZ, __LINE__);
    }
    // The identifier takes a 16-bit length. Without this test the cast below would silently cut a
    // longer one: 0x10010, or 65552 bytes, would become 0x10, or 16.
    if (idLength > 0xFFFF) {
        throw lr::LuzoIllegalArgumentException(CLAZZ, __LINE__);
    }
    std::unique_ptr<KivpSessionIdentifier> identifier(
        KivpSessionIdentifier::createInstance(static_cast<uint16_t>(idLength), idBytes));
    try {
        KivpSessionSecondaryChannelCluster* cluster =
            new Cluster(identifier.get(), server, primary, outOfOrderHeaderMessaging,
                                                   startIntervalMilliseconds, connectionListener,
                                                   resolutionListener, proxyHandler);
        // The cluster's own unique_ptr holds the same pointer by now, so ownership has to be given
        // up here or the identifier would be deleted twice.
        identifier.release();
        return cluster;
    } catch (const std::bad_alloc& e) {
        throw lr::LuzoStdException(CLAZZ, __LINE__, e);
    }
}

// Takes ownership of the identifier; the other pointers are just stored. The channel list starts
// empty.
Cluster::Cluster(
    KivpSessionIdentifier* identifier, bool server, KivpSessionChannel* primary,
    bool outOfOrderHeaderMessaging, uint32_t startIntervalMilliseconds, ConnectionListener* connectionListener,
    ResolutionListener* resolutionListener, ProxyHandler* proxyHandler)
    : server_(server), outOfOrderHeaderMessaging_(outOfOrderHeaderMessaging), startInterval_(startIntervalMilliseconds),
      primary_(primary), identifier_(identifier), connectionListener_(connectionListener),
      resolutionListener_(resolutionListener), proxyHandler_(proxyHandler) {}

// The order matters. The thread goes first because run() walks channels_, and the authentication
// handler's teardown waits for a running query or validation. The channels received a pointer to
// this cluster when they were created, so they are destroyed while the identifier, the primary
// pointer and the listeners are still in place.
Cluster::~Cluster() {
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

// A cluster cannot be passed between processes: both transfer methods log an internal error and
// throw, whatever the filter is.
void Cluster::exportViaIPCIOFilter(::_kiv::ipc::KivInterProcessIOFilter*) {
    _LUZOLogUnexpected(CLAZZ, 0, __LINE__, "Internal error.");
    throw ::_kiv::ipc::KivInterProcessException(CLAZZ, __LINE__);
}

void Cluster::importViaIPCIOFilter(::_kiv::ipc::KivInterProcessIOFilter*) {
    _LUZOLogUnexpected(CLAZZ, 0, __LINE__, "Internal error.");
    throw ::_kiv::ipc::KivInterProcessException(CLAZZ, __LINE__);
}

// Gives the primary channel as its concrete type. The cast yields null both for a null pointer and
// for a channel of another type, and both end in LuzoIllegalStateException. The line comes from
// the caller, so log and exception point at the method that needed the channel and not at this
// helper.
KivpSessionPrimaryChannel* Cluster::_checkPrimary(int line) const {
    auto* primary = dynamic_cast<KivpSessionPrimaryChannel*>(primary_);
    if (primary == nullptr) {
        _LUZOLogUnexpected(CLAZZ, 0, line, "Internal error.");
        throw lr::LuzoIllegalStateException(CLAZZ, line);
    }
    return primary;
}

// Guards the cluster's own uses of the identifier in the same way as _checkPrimary().
// getSessionIdentifier() does without it and would return null rather than throw.
KivpSessionIdentifier* Cluster::_checkIdentifier(int line) const {
    if (identifier_ == nullptr) {
        _LUZOLogUnexpected(CLAZZ, 0, line, "Internal error.");
        throw lr::LuzoIllegalStateException(CLAZZ, line);
    }
    return identifier_.get();
}

KivpSessionIdentifier* Cluster::getSessionIdentifier() const { return identifier_.get(); }

// Counts the secondary channels alone, as the primary channel is not in channels_.
unsigned short Cluster::getNumberOfChannels() const {
    return static_cast<unsigned short>(channels_.size());
}

// Creates a channel, appends it and then tells the session's channel handler about it. This works
// only before fixChannels() and below MAX_CHANNELS_; otherwise LuzoIllegalStateException is raised
// before anything is created.
void Cluster::addChannel(unsigned short port, bool tcp, bool qwtp, unsigned short qwtpPort,
                                                    bool wss, bool ws, const std::string& hostname,
                                                    KivpSessionHandler* handler) {
    if (fixed_ || channels_.size() >= MAX_CHANNELS_) {
        throw lr::LuzoIllegalStateException(CLAZZ, __LINE__);
    }
    // Looked up before the channel is made, so a failing lookup leaves the cluster unchanged.
    KivpSessionChannelHandler* channelHandler = KivpSessionChannel::getChannelHandler(handler);
    // Indexes start at 1: with two channels present the next one gets index 3, though getChannel()
    // finds it at position 2.
    const auto index = static_cast<unsigned short>(channels_.size() + 1);
    std::unique_ptr<KivpSessionSecondaryChannel> channel(KivpSessionSecondaryChannel::createInstance(
        port, tcp, qwtp, qwtpPort, wss, ws, hostname, handler, index, server_, this));
    try {
        // If the vector cannot grow, the local pointer still owns the channel and frees it while
        // the error is passed on.
        channels_.push_back(std::move(channel));
    } catch (const std::bad_alloc& e) {
        throw lr::LuzoStdException(CLAZZ, __LINE__, e);
    }
    // Uses the stored channel because the local pointer is empty after the move.
    channelHandler->onSecondaryChannelRegistered(*channels_.back(), port, tcp, qwtp, qwtpPort, wss, ws, hostname);
}

void Cluster::fixChannels() {
    fixed_ = true;
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "fix_sch done.");
}

// Only the length of the encoded identifier is passed on, as the amount of random data the handler
// draws. An encoded length of 128 leads to a data part of 160 bytes in the proof.
void Cluster::setupAuthenticationHandler(const void* key, size_t length) {
    authenticationHandler_.setup(key, length, _checkIdentifier(__LINE__)->getEncodedLength());
}

void Cluster::querySessionIdEncoded(void* buffer, uint16_t& length) const {
    _checkIdentifier(__LINE__)->queryEncoded(buffer, length);
}

// Until setupAuthenticationHandler() has loaded a key, both lengths come back as 0 without an
// error, so a caller has to look at them.
void Cluster::queryMessageAuthenticationCode(unsigned short channelIndex, void* data,
                                                                        size_t* dataLength, void* mac,
                                                                        size_t* macLength) {
    authenticationHandler_.queryMessageAuthenticationCode(channelIndex, data, dataLength, mac, macLength);
}

// Success is a plain return; a refusal arrives as an exception from the handler.
void Cluster::validateMessageAuthenticationCode(unsigned short channelIndex,
                                                                           const void* data, size_t dataLength,
                                                                           const void* mac, size_t macLength) {
    authenticationHandler_.validateMessageAuthenticationCode(channelIndex, data, dataLength, mac, macLength);
}

// Offers the transport to the channels in order of registration and returns true at the first that
// accepts it. It doesn't return false: when no channel accepts, KivpSecondaryChannelBindException
// is thrown, so callers have to handle the exception rather than the result.
bool Cluster::bindTransport(::_kiv::transport::KivtTxCtrlEndPoint* endPoint,
                                                       unsigned short channelIndex, const void* encrypted,
                                                       size_t encryptedLength, const void* mac, size_t macLength,
                                                       ::_kiv::ipc::KivInterProcessIOFilter* ipcFilter) {
    // The list must be complete before a connection is matched against it. The same flag stops
    // addChannel(), so the vector no longer grows once binding is allowed.
    if (!fixed_) {
        throw lr::LuzoIllegalStateException(CLAZZ, __LINE__);
    }
    bool anyBusy = false;
    for (auto& channel : channels_) {
        // Starts as false for each channel, since it reports on that channel's attempt alone.
        bool busy = false;
        if (channel->bindTransport(endPoint, channelIndex, encrypted, encryptedLength, mac, macLength, ipcFilter,
                                   &busy)) {
            return true;
        }
        // Remembered across the loop: one busy channel among several plain refusals is enough to
        // turn the reason from 0 into BIND_BUSY.
        anyBusy = anyBusy || busy;
    }
    throw KivpSecondaryChannelBindException(CLAZZ, __LINE__, anyBusy ? reason::BIND_BUSY : 0);
}

// Searches like bindTransport() and throws the same exception when no channel matches, but with
// reason 0 and without requiring a fixed list.
bool Cluster::setupBoundTransport(unsigned short channelIndex,
                                                             ::_kiv::ipc::KivInterProcessIOFilter* ipcFilter) {
    for (auto& channel : channels_) {
        if (channel->setupBoundTransport(channelIndex, ipcFilter)) {
            return true;
        }
    }
    throw KivpSecondaryChannelBindException(CLAZZ, __LINE__, 0);
}

// Both wait methods end here, so a later wait replaces the time of an earlier one. The flag is set
// after the clock was read; if reading throws, it keeps its former value.
void Cluster::_recordStartedTime() {
    startedTime_ = KivpSessionClock::nowOrThrow(CLAZZ, __LINE__);
    startedTimeKnown_ = true;
}

// Waits for one channel after the other, so the total wait is set by the slowest. An exception
// from a wait skips the time stamp.
void Cluster::waitForAllChannelsBound() {
    for (auto& channel : channels_) {
        channel->waitForBound();
    }
    _recordStartedTime();
}

// Works like waitForAllChannelsBound() but on the channels' start. With no channels it records the
// time at once.
void Cluster::waitForAllChannelsStarted() {
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "wait_for_all_sch_started max=%u ...", static_cast<unsigned>(channels_.size()));
    unsigned waited = 0;
    for (auto& channel : channels_) {
        channel->waitForStarted();
        waited++;
    }
    _recordStartedTime();
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "wait_for_all_sch done (wait=%u).", waited);
}

// Returns false and leaves the caller's structure untouched as long as neither wait method has
// completed.
bool Cluster::queryStartedDateAndTime(struct timeval* time) {
    if (time == nullptr) {
        throw lr::LuzoNullPointerException(CLAZZ, __LINE__);
    }
    if (!startedTimeKnown_) {
        return false;
    }
    *time = startedTime_;
    return true;
}

// Starts channels in order of registration. In the caller's thread it uses ___start() without a
// pause; otherwise it uses __start() and sleeps for the start interval after each one, the last
// included.
void Cluster::startAllChannels(bool inThisThread, int maximumDegree) {
    // A positive degree is one more than the number of channels to start: 4 starts at most three
    // and 1 starts none. Zero or less means no limit. A degree above the channel count is fine, as
    // the loop also stops at the end of the list.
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
                // Widened before the multiplication: 5000000 milliseconds are 5000000000
                // microseconds, which do not fit in 32 bits.
                KivpSessionClock::sleepMicroseconds(static_cast<long long>(startInterval_) * 1000);
            }
        }
        started++;
    }
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "start_all_sch done (%d, start=%u).", inThisThread ? 1 : 0, started);
}

// Has no degree limit and pauses after the last channel too, so ten channels at an interval of 50
// milliseconds add about half a second.
void Cluster::setupAndStartAllChannels() {
    for (auto& channel : channels_) {
        channel->setupAndStart();
        if (startInterval_ > 0) {
            KivpSessionClock::sleepMicroseconds(static_cast<long long>(startInterval_) * 1000);
        }
    }
}

// Hands this object to the cluster's own thread. stop() and join() address that thread and not the
// channels.
void Cluster::start() {
    KivpSessionThreadUtil::startThread(thread_, this, THREAD_NAME_, CLAZZ, __LINE__, "");
}

// Exceptions are logged and go no further, so a failed start shows in the log and not through
// isFinished().
void Cluster::run() {
    try {
        // Degree 0 asks for the whole list, and starting in this thread means that the start
        // interval is not applied.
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

void Cluster::stop() { thread_.stop(); }
void Cluster::join() { thread_.join(); }

// This and _join() work on the channels and leave the cluster's own thread alone.
void Cluster::_stop() {
    for (auto& channel : channels_) {
        channel->__stop();
    }
}

void Cluster::_join() {
    for (auto& channel : channels_) {
        channel->__join();
    }
}

// An exception from one channel ends the loop, and the later channels are not reached. The same
// holds for the join, unbind and close loops below.
void Cluster::shutdownAllChannels(bool immediately, bool verbose) {
    for (auto& channel : channels_) {
        channel->shutdown(immediately, verbose);
    }
}

void Cluster::joinAllChannels() {
    for (auto& channel : channels_) {
        channel->join();
    }
}

void Cluster::unbindTransportAllChannels() {
    for (auto& channel : channels_) {
        channel->unbindTransport();
    }
}

void Cluster::closeTransportAllChannels() {
    for (auto& channel : channels_) {
        channel->closeTransport();
    }
}

// Lets the channels record and works out when the next recording is due: nextTime becomes the
// earliest time, in microseconds, that they reported. The result is true if at least one channel
// returned true. Without channels nextTime stays as the caller set it.
bool Cluster::runStatisticsRecording(long long& nextTime, bool flush) {
    bool any = false;
    bool first = true;
    for (auto& channel : channels_) {
        struct timeval next {};
        // The call stands left of || so that it runs even when an earlier channel already gave
        // true; swapped, the short circuit would skip it.
        any = channel->runStatisticsRecording(&next, flush) || any;
        // For example, 5 seconds and 200000 microseconds become 5200000.
        const long long micros = static_cast<long long>(next.tv_sec) * 1000000LL + next.tv_usec;
        // The first channel overwrites whatever the caller passed in, so an old, smaller time
        // cannot win the comparison.
        if (first || micros < nextTime) {
            nextTime = micros;
            first = false;
        }
    }
    return any;
}

// The same structure goes to the channels in turn, and nothing is reset here before or between
// them.
void Cluster::queryTransportStatistics(KivpTransportStatistics& statistics) {
    for (auto& channel : channels_) {
        channel->queryTransportStatistics(statistics);
    }
}

int Cluster::countChannelsEstablished() {
    int count = 0;
    for (auto& channel : channels_) {
        count += channel->isEstablished() ? 1 : 0;
    }
    return count;
}

// Sorts the established channels into three counters by kind of transport. The counters are
// incremented and not reset, so counts already present in the arguments are added to.
void Cluster::queryChannelsEstablished(KivpProtocolChannelsEstablishedInfo& tcp,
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
            // An established channel of none of the three kinds is left out, so the three counts
            // together can be lower than countChannelsEstablished().
            continue;
        }
        // The description is taken from the first channel counted for a kind, so this test has to
        // come before the increment. The two end point strings are needed for the call and then
        // dropped.
        if (kind->getNumberOfConnections() == 0) {
            std::string local;
            std::string foreign;
            channel->queryTransportEndPointDescription(kind->getProtoDescription(), local, foreign);
        }
        kind->incrementConnection();
    }
}

// Gives the channels new limits per connection, but the load manager flag, the disable flag and
// the two contexts come from the primary channel, so the secondary channels receive the same
// contexts as the primary one reports.
void Cluster::updateBandwidthManagement(long long sendPerConnection,
                                                                   long long receivePerConnection) {
    // The call fills both, but the primary channel's own limits are not passed on.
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

unsigned int Cluster::getTransportTimeout() const {
    return _checkPrimary(__LINE__)->getTransportTimeout();
}

void Cluster::queryBandwidthManagement(
    long long& send, long long& receive, bool& loadManager, bool& disable,
    ::_kiv::transport::KivtBandwidthManagedChannelContext** out,
    ::_kiv::transport::KivtBandwidthManagedChannelContext** in) const {
    _checkPrimary(__LINE__)->queryBandwidthManagement(send, receive, loadManager, disable, out, in);
}

// Needs just the base interface of the primary channel, so a null test is enough and the cast in
// _checkPrimary() is not needed. The same goes for the recording parameters below.
unsigned int Cluster::getStatisticsRecordingInterval() const {
    if (primary_ == nullptr) {
        _LUZOLogUnexpected(CLAZZ, 0, __LINE__, "Internal error.");
        throw lr::LuzoIllegalStateException(CLAZZ, __LINE__);
    }
    return primary_->getStatisticsRecordingInterval();
}

const ::_kiv::util::KivuStatisticsRecorderParameters& Cluster::getStatisticsRcordingParameters()
    const {
    if (primary_ == nullptr) {
        _LUZOLogUnexpected(CLAZZ, 0, __LINE__, "Internal error.");
        throw lr::LuzoIllegalStateException(CLAZZ, __LINE__);
    }
    return primary_->getStatisticsRcordingParameters();
}

// Without out-of-order header messaging this does nothing, and the primary channel is not even
// checked.
void Cluster::disableSendContentOnPrimaryChannel() {
    if (outOfOrderHeaderMessaging_) {
        _checkPrimary(__LINE__)->disableSendContent();
    }
}

// Takes the zero-based position and not the channel index: position 0 is the channel with index 1.
// The cluster keeps ownership of the result. The range test has to come first, as the subscript
// itself is unchecked.
KivpSessionSecondaryChannel* Cluster::getChannel(unsigned short position) const {
    if (position >= channels_.size() || channels_[position] == nullptr) {
        throw lr::LuzoIllegalStateException(CLAZZ, __LINE__);
    }
    return channels_[position].get();
}

}  // namespace _kiv::proto
