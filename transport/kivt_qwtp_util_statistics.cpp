/*
 * Reads the state record of a QwTP connection into statistics objects and keeps the largest MSS
 * seen on the way. A query hands the handle to the destination object, and the destination then
 * reads the record itself, so the object asked stays as it was unless it is its own destination.
 * The recorder passes the MSS of each recorded sample and of each idle interval through one common
 * update, so its maximum can only grow.
 */
#include "transport/kivt_qwtp_util_statistics.h"

#include "foundation/log/luzo_log.h"
#include "transport/kivt_qwtp_util.h"
#include "transport/qwtp/qwtp.h"

namespace _kiv::transport {

namespace {

// An address text of the handle, empty when it cannot be read.
template <typename Read>
std::string addressOrEmpty(Read read) {
    try {
        return read();
    } catch (const ::luzo::_rt::LuzoException&) {
        return std::string();
    }
}

}  // namespace

KivtQwtpUtilStatistics::~KivtQwtpUtilStatistics() = default;

KivtQwtpUtilStatistics& KivtQwtpUtilStatistics::operator=(const KivtQwtpUtilStatistics& other) {
    if (this != &other) {
        KivtSocketUtilStatistics::operator=(other);
        qwtp_ = other.qwtp_;
    }
    return *this;
}

void KivtQwtpUtilStatistics::reset() {
    KivtSocketUtilStatistics::reset();
    qwtp_ = Values {};
}

void KivtQwtpUtilStatistics::setQwtp(int handle) {
    _setHandle(handle);
    std::string local;
    std::string peer;
    if (handle != -1) {
        // The two addresses are read apart, so a peer that cannot be read still leaves the local
        // address in place.
        local = addressOrEmpty([handle] { return KivtQwtpUtil::_get_sockname(handle); });
        peer = addressOrEmpty([handle] { return KivtQwtpUtil::_get_peername(handle); });
    }
    _setIdentifier(local, peer);
}

void KivtQwtpUtilStatistics::_readState() {
    qwtp_state_record record {};
    socklen_t length = sizeof(record);
    const Values keep = qwtp_;
    // The old numbers go before the read, so a failed read ends with zeros and not with those of
    // an earlier query.
    qwtp_ = Values {};
    qwtp_.curTargetThp = keep.curTargetThp;
    if (qwtp_posix_getsockopt(getSocket(), 0, QWTP_SO_STATE, &record, &length) == -1) {
        return;
    }
    qwtp_.cwnd = record.cwnd;
    qwtp_.rtt = record.rtt_usec;
    qwtp_.retrans = record.retransmitted_bytes;
    qwtp_.sndbufUsed = record.send_buf_used;
    qwtp_.rcvbufUsed = record.recv_buf_used;
    qwtp_.cong = record.congestion_events;
    qwtp_.measuredSendThp = record.send_throughput;
    qwtp_.measuredRecvThp = record.recv_throughput;
    qwtp_.maxThp = record.max_throughput;
    qwtp_.mss = record.mss;
    qwtp_.notifiedRecvBufSize = record.peer_window;
    qwtp_.sendCompletedSeq = record.send_completed_seq;
    qwtp_.state = record.state;
    qwtp_.longCtxWait = record.long_ctx_waits;
}

void KivtQwtpUtilStatistics::query(KivtQwtpUtilStatistics& destination) const {
    // A query into itself needs no copy and only refreshes the record.
    if (&destination != this) {
        destination = *this;
    }
    destination._readState();
}

void KivtQwtpUtilStatistics::queryQwtp(KivtQwtpUtilStatistics& destination) const {
    // The handle is all the destination needs, as _readState reaches the connection through
    // getSocket().
    destination._setHandle(getSocket());
    destination._readState();
}

void KivtQwtpUtilStatistics::printToStd() const { _printToStd("Qwtp " + std::to_string(getSocket())); }

void KivtQwtpUtilStatisticsRecorder::_recorded(const KivtQwtpUtilStatistics& sample) { _updateMaxMss(sample.qwtp_mss()); }

void KivtQwtpUtilStatisticsRecorder::_idleInterval() {
    _checkMaster(__LINE__);
    KivtQwtpUtilStatistics scratch;
    // The record goes into a scratch object, so the master's own values stay untouched.
    _master()->queryQwtp(scratch);
    _updateMaxMss(scratch.qwtp_mss());
}

void KivtQwtpUtilStatisticsRecorder::_updateMaxMss(uint64_t mss) {
    // A failed read brings 0, which is never larger: after 1452, both 0 and 1200 take the other
    // branch.
    if (mss > maximumMss_) {
        maximumMss_ = mss;
        _LUZOLogDebug(CLAZZ, 0, __LINE__, "update_max_mss done (%llu).", static_cast<unsigned long long>(mss));
    } else {
        _LUZOLogDebug(CLAZZ, 0, __LINE__, "update_max_mss skipped [new_mss_not_more_than_cur, %llu]",
                      static_cast<unsigned long long>(mss));
    }
}

}  // namespace _kiv::transport
