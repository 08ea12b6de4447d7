#include "transport/kivt_tx_ctrl_end_point_util.h"

#include "foundation/log/luzo_log.h"
#include "foundation/rt/exceptions.h"
#include "transport/kivt_qwtp_util.h"
#include "transport/kivt_socket_util.h"
#include "transport/kivt_websocket_util.h"

namespace _kiv::transport {

using ::luzo::_rt::LuzoIllegalStateException;

KivtTxCtrlEndPointUtil::KivtTxCtrlEndPointUtil() = default;

KivtTxCtrlEndPointUtil::KivtTxCtrlEndPointUtil(KivtSocketUtil* util) : tcp_(util) {}

KivtTxCtrlEndPointUtil::KivtTxCtrlEndPointUtil(KivtQwtpUtil* util) : qwtp_(util) {}

KivtTxCtrlEndPointUtil::KivtTxCtrlEndPointUtil(KivtWebSocketUtil* util) : ws_(util) {}

KivtTxCtrlEndPointUtil::~KivtTxCtrlEndPointUtil() { _destruct(); }

void KivtTxCtrlEndPointUtil::_destruct() {
    tcp_.reset();
    qwtp_.reset();
    ws_.reset();
}

// Asks the TCP util, then the QwTP util, then the WebSocket util; otherwise() without any.
template <class Call, class Otherwise>
decltype(auto) KivtTxCtrlEndPointUtil::_dispatch(Call call, Otherwise otherwise) const {
    if (tcp_) {
        return call(*tcp_);
    }
    if (qwtp_) {
        return call(*qwtp_);
    }
    if (ws_) {
        return call(*ws_);
    }
    return otherwise();
}

void KivtTxCtrlEndPointUtil::exportViaIPCIOFilter(::_kiv::ipc::KivInterProcessIOFilter*) {
    _LUZOLogUnexpected(CLAZZ, 0, __LINE__, "Internal error.");
    throw ::_kiv::ipc::KivInterProcessException(CLAZZ, __LINE__);
}

void KivtTxCtrlEndPointUtil::importViaIPCIOFilter(::_kiv::ipc::KivInterProcessIOFilter*) {
    _LUZOLogUnexpected(CLAZZ, 0, __LINE__, "Internal error.");
    throw ::_kiv::ipc::KivInterProcessException(CLAZZ, __LINE__);
}

void KivtTxCtrlEndPointUtil::setupStatisticsRecording(unsigned int seconds,
                                                      const ::_kiv::util::KivuStatisticsRecorderParameters& p) {
    _dispatch([&](auto& u) { u.setupStatisticsRecording(seconds, p); }, [] {});
}

unsigned int KivtTxCtrlEndPointUtil::getStatisticsRecordingInterval() {
    return _dispatch([](auto& u) { return u.getStatisticsRecordingInterval(); }, [] { return 0U; });
}

bool KivtTxCtrlEndPointUtil::runStatisticsRecording(timeval* next, bool final) {
    return _dispatch([&](auto& u) { return u.runStatisticsRecording(next, final); }, [] { return false; });
}

void KivtTxCtrlEndPointUtil::teardownStatisticsRecording() {
    if (tcp_) {
        tcp_->teardownStatisticsRecording();
    }
    if (qwtp_) {
        qwtp_->teardownStatisticsRecording();
    }
    if (ws_) {
        ws_->teardownStatisticsRecording();
    }
}

const std::string& KivtTxCtrlEndPointUtil::getStatisticsRecordingDestination() const {
    return _dispatch([](auto& u) -> const std::string& { return u.getStatisticsRecordingDestination(); },
                     []() -> const std::string& { throw LuzoIllegalStateException(CLAZZ, __LINE__); });
}

const ::_kiv::util::KivuStatisticsRecorderParameters& KivtTxCtrlEndPointUtil::getStatisticsRcordingParameters() const {
    using Parameters = ::_kiv::util::KivuStatisticsRecorderParameters;
    return _dispatch([](auto& u) -> const Parameters& { return u.getStatisticsRcordingParameters(); },
                     []() -> const Parameters& { throw LuzoIllegalStateException(CLAZZ, __LINE__); });
}

void KivtTxCtrlEndPointUtil::s_send(const void* data, size_t length, int flags) {
    _dispatch([&](auto& u) { u.s_send(data, length, flags); }, [] {});
}

size_t KivtTxCtrlEndPointUtil::s_recv(void* buffer, size_t length, int flags, bool messageStart) {
    return _dispatch([&](auto& u) { return u.s_recv(buffer, length, flags, messageStart); },
                     [] { return static_cast<size_t>(-1); });
}

void KivtTxCtrlEndPointUtil::s_flush() {
    _dispatch([](auto& u) { u.s_flush(); }, [] {});
}

void KivtTxCtrlEndPointUtil::s_close(bool immediately, bool verbose) {
    _dispatch([&](auto& u) { u.s_close(immediately, verbose); }, [] {});
}

void KivtTxCtrlEndPointUtil::s_just_close() {
    _dispatch([](auto& u) { u.s_just_close(false); }, [] {});
}

void KivtTxCtrlEndPointUtil::setBandwidthManagement(int64_t send, int64_t recv,
                                                    KivtBandwidthManagedChannelContext* sessionSend,
                                                    KivtBandwidthManagedChannelContext* sessionRecv, bool loadManager,
                                                    bool disable) {
    _dispatch(
        [&](auto& u) {
            u.setBandwidthManagement(static_cast<long long>(send), static_cast<long long>(recv), sessionSend,
                                     sessionRecv, loadManager, disable);
        },
        [] {});
}

void KivtTxCtrlEndPointUtil::queryBandwidthManagement(int64_t* send, int64_t* recv, bool* loadManager,
                                                      bool* disable) const {
    _dispatch(
        [&](auto& u) {
            long long s = 0;
            long long r = 0;
            bool l = false;
            bool d = false;
            u.queryBandwidthManagement(s, r, l, d);
            if (send != nullptr) {
                *send = s;
            }
            if (recv != nullptr) {
                *recv = r;
            }
            if (loadManager != nullptr) {
                *loadManager = l;
            }
            if (disable != nullptr) {
                *disable = d;
            }
        },
        [] {});
}

void KivtTxCtrlEndPointUtil::setTimeout(uint32_t timeout, uint32_t specified) {
    _dispatch([&](auto& u) { u.setTimeout(timeout, specified); }, [] {});
}

uint32_t KivtTxCtrlEndPointUtil::getTimeout() const {
    return _dispatch([](auto& u) { return static_cast<uint32_t>(u.getTimeout()); }, [] { return 0U; });
}

void KivtTxCtrlEndPointUtil::setNoBlockRecvMessageBoundary() {
    _dispatch([](auto& u) { u.setNoBlockRecvMessagetBoundary(); }, [] {});
}

void KivtTxCtrlEndPointUtil::setTimeoutMonitorSending(bool enabled) {
    _dispatch([&](auto& u) { u.setTimeoutMonitorSending(enabled); }, [] {});
}

bool KivtTxCtrlEndPointUtil::isTimeoutMonitorSendingEnabled() const {
    return _dispatch([](auto& u) { return u.isTimeoutMonitorSendingEnabled(); }, [] { return false; });
}

void KivtTxCtrlEndPointUtil::setTimeoutMonitorReceivingApart(bool apart) {
    _dispatch([&](auto& u) { u.setTimeoutMonitorReceivingApart(apart); }, [] {});
}

bool KivtTxCtrlEndPointUtil::isTimeoutMonitorReceivingApart() const {
    return _dispatch([](auto& u) { return u.isTimeoutMonitorReceivingApart(); }, [] { return false; });
}

void KivtTxCtrlEndPointUtil::setSignalHandling(bool enabled) {
    _dispatch([&](auto& u) { u.setSignalHandling(enabled); }, [] {});
}

bool KivtTxCtrlEndPointUtil::isSignalHandlingEnabled() const {
    return _dispatch([](auto& u) { return u.isSignalHandlingEnabled(); }, [] { return false; });
}

void KivtTxCtrlEndPointUtil::setCloseProhibited(bool prohibited) {
    _dispatch([&](auto& u) { u.setCloseProhibited(prohibited); }, [] {});
}

void KivtTxCtrlEndPointUtil::notifySenderFinished() {
    _dispatch([](auto& u) { u.notifySenderFinished(); }, [] {});
}

void KivtTxCtrlEndPointUtil::setQwtpCongestionMode(uint16_t flags) {
    if (qwtp_) {
        qwtp_->setCongestionMode(flags);
    }
}

void KivtTxCtrlEndPointUtil::notifyQwtpCongestionMode(const std::string& name) {
    if (qwtp_) {
        qwtp_->notifyQwtpCongestionMode(name);
    }
}

int64_t KivtTxCtrlEndPointUtil::applyQwtpTargetThroughput() {
    if (!qwtp_) {
        throw LuzoIllegalStateException(CLAZZ, __LINE__);
    }
    return static_cast<int64_t>(qwtp_->applyTargetThroughput());
}

bool KivtTxCtrlEndPointUtil::isSocketWithPorts(unsigned short port) const { return tcp_ && tcp_->hasPorts(port); }

bool KivtTxCtrlEndPointUtil::isQwtpWithPorts(unsigned short localPort, unsigned short peerPort) const {
    return qwtp_ && qwtp_->hasPorts(localPort, peerPort);
}

bool KivtTxCtrlEndPointUtil::isWebSocketWithPorts(unsigned short port) const { return ws_ && ws_->hasPorts(port); }

int KivtTxCtrlEndPointUtil::getSock() const { return tcp_ ? tcp_->getSock() : -1; }

int KivtTxCtrlEndPointUtil::getQwtpSock() const { return qwtp_ ? qwtp_->getSock() : -1; }

int KivtTxCtrlEndPointUtil::getWebSock() const { return ws_ ? ws_->getSock() : -1; }

int64_t KivtTxCtrlEndPointUtil::elapsed() const {
    return _dispatch([](auto& u) { return static_cast<int64_t>(u.elapsed()); }, [] { return int64_t {0}; });
}

int64_t KivtTxCtrlEndPointUtil::tx() const {
    return _dispatch([](auto& u) { return static_cast<int64_t>(u.tx()); }, [] { return int64_t {0}; });
}

int64_t KivtTxCtrlEndPointUtil::rx() const {
    return _dispatch([](auto& u) { return static_cast<int64_t>(u.rx()); }, [] { return int64_t {0}; });
}

int64_t KivtTxCtrlEndPointUtil::limit_tx() {
    return _dispatch([](auto& u) { return static_cast<int64_t>(u.limit_tx()); }, [] { return int64_t {0}; });
}

int64_t KivtTxCtrlEndPointUtil::limit_rx() {
    return _dispatch([](auto& u) { return static_cast<int64_t>(u.limit_rx()); }, [] { return int64_t {0}; });
}

double KivtTxCtrlEndPointUtil::mean_tx() const {
    return _dispatch([](auto& u) { return u.mean_tx(); }, [] { return 0.0; });
}

double KivtTxCtrlEndPointUtil::mean_rx() const {
    return _dispatch([](auto& u) { return u.mean_rx(); }, [] { return 0.0; });
}

double KivtTxCtrlEndPointUtil::realt_tx(int32_t window, bool* complete) {
    return _dispatch([&](auto& u) { return u.realt_tx(window, complete); }, [] { return 0.0; });
}

double KivtTxCtrlEndPointUtil::realt_rx(int32_t window, bool* complete) {
    return _dispatch([&](auto& u) { return u.realt_rx(window, complete); }, [] { return 0.0; });
}

void KivtTxCtrlEndPointUtil::queryTransportEndPointDescription(std::string& protocol, std::string& local,
                                                               std::string& peer) {
    _dispatch([&](auto& u) { u.queryTransportEndPointDescription(protocol, local, peer); }, [] {});
}

}  // namespace _kiv::transport
