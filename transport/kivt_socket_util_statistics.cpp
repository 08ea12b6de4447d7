/*
 * Counts the bytes and time of four kinds of step on one socket: acquiring and sending outbound,
 * acquiring and receiving inbound. Each step is bracketed by a start call, which stores a clock
 * reading in that step's counter, and an end call, which adds the time since then and the bytes to
 * the counter and reports the bytes to KivSystem. Lifetime averages divide the byte totals by the
 * time since construction, while the printed rates divide them by the time spent inside the steps.
 * Samples can be copied, and a later one can be compared with an earlier one.
 */
#include "transport/kivt_socket_util_statistics.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "foundation/log/luzo_log.h"
#include "foundation/rt/exceptions.h"
#include "runtime/kiv_system.h"
#include "transport/kivt_socket_util.h"

namespace _kiv::transport {

namespace {

// The microsecond parts may differ by a negative amount, which the signed sum absorbs: from 10 s
// 900000 us to 12 s 100000 us gives 2000000 - 800000 = 1200000.
int64_t microsecondsBetween(const timeval& from, const timeval& to) {
    return (static_cast<int64_t>(to.tv_sec) - static_cast<int64_t>(from.tv_sec)) * 1000000LL +
           (static_cast<int64_t>(to.tv_usec) - static_cast<int64_t>(from.tv_usec));
}

// A clock read for a step; a failing clock leaves the step's duration at 0.
timeval stepNow() {
    timeval t {};
    gettimeofday(&t, nullptr);
    return t;
}

}  // namespace

KivtSocketUtilStatistics::KivtSocketUtilStatistics() {
    _reset();
    if (gettimeofday(&startTime_, nullptr) != 0) {
        // errno is kept before logging, which could change it. A nonzero value here makes
        // elapsed() and _mean() return 0 for the life of the object.
        startTimeError_ = static_cast<uint32_t>(errno);
        _LUZOLogInfo(CLAZZ, 0, __LINE__,
                     "Initializing a data and time on a statistics for a module generating chunk data (err=%d).",
                     static_cast<int>(startTimeError_));
    }
}

KivtSocketUtilStatistics::KivtSocketUtilStatistics(const KivtSocketUtilStatistics& other)
    : ::_kiv::ipc::KivInterProcessSharedData() {
    _copyFrom(other);
}

KivtSocketUtilStatistics& KivtSocketUtilStatistics::operator=(const KivtSocketUtilStatistics& other) {
    // Without this test, assigning an object to itself would clear its counters before they are
    // copied.
    if (this != &other) {
        _reset();
        _copyFrom(other);
    }
    return *this;
}

KivtSocketUtilStatistics::~KivtSocketUtilStatistics() = default;

// Leaves identifier_ alone; assignment overwrites it in _copyFrom.
void KivtSocketUtilStatistics::_reset() {
    socket_ = -1;
    startTime_ = timeval {};
    startTimeError_ = 0;
    txAcquire_.clear();
    tx_.clear();
    txCount_ = 0;
    rxAcquire_.clear();
    rx_.clear();
    txAcquireDiff_ = txDiff_ = rxAcquireDiff_ = rxDiff_ = 0;
    tcpCwnd_ = 0;
    tcpRtt_ = tcpRetrans_ = tcpRcvSpace_ = tcpSndMss_ = tcpRcvMss_ = 0;
    tcpState_ = 0;
}

// Must name every field, since the atomic count rules out a default copy; a field added to the
// class needs a line here and in _reset. No lock is taken, so a copy made while another thread is
// counting can mix values from slightly different moments.
void KivtSocketUtilStatistics::_copyFrom(const KivtSocketUtilStatistics& other) {
    socket_ = other.socket_;
    identifier_ = other.identifier_;
    startTime_ = other.startTime_;
    startTimeError_ = other.startTimeError_;
    txAcquire_.copyFrom(other.txAcquire_);
    tx_.copyFrom(other.tx_);
    txCount_ = other.txCount_.load(std::memory_order_relaxed);
    rxAcquire_.copyFrom(other.rxAcquire_);
    rx_.copyFrom(other.rx_);
    txAcquireDiff_ = other.txAcquireDiff_;
    txDiff_ = other.txDiff_;
    rxAcquireDiff_ = other.rxAcquireDiff_;
    rxDiff_ = other.rxDiff_;
    tcpCwnd_ = other.tcpCwnd_;
    tcpRtt_ = other.tcpRtt_;
    tcpRetrans_ = other.tcpRetrans_;
    tcpRcvSpace_ = other.tcpRcvSpace_;
    tcpSndMss_ = other.tcpSndMss_;
    tcpRcvMss_ = other.tcpRcvMss_;
    tcpState_ = other.tcpState_;
}

void KivtSocketUtilStatistics::setSocket(int socket) {
    socket_ = socket;
    _makeIdentifier();
}

// The two addresses are looked up separately, so that a failure of one still leaves the other in
// the text. With a socket of -1 neither lookup runs, and both show as "?".
void KivtSocketUtilStatistics::_makeIdentifier() {
    std::string local;
    std::string peer;
    if (socket_ != -1) {
        try {
            local = KivtSocketUtil::_get_sockname(socket_);
        } catch (const ::luzo::_rt::LuzoException&) {
            local.clear();
        }
        try {
            peer = KivtSocketUtil::_get_peername(socket_);
        } catch (const ::luzo::_rt::LuzoException&) {
            peer.clear();
        }
    }
    _setIdentifier(local, peer);
}

void KivtSocketUtilStatistics::_setIdentifier(const std::string& local, const std::string& peer) {
    identifier_ = "PID " + std::to_string(static_cast<long long>(getpid())) + ", Local " +
                  (local.empty() ? std::string("?") : local) + ", Foreign " + (peer.empty() ? std::string("?") : peer);
}

void KivtSocketUtilStatistics::startTxAcquire() { txAcquire_.start = stepNow(); }

// Relies on startTxAcquire having been called first. The start time is a single slot in the
// counter, so a second start before this call replaces the first.
void KivtSocketUtilStatistics::endTxAcquire(uint64_t n) {
    const int64_t us = microsecondsBetween(txAcquire_.start, stepNow());
    txAcquire_.add(us, n);
    ::_kiv::_rt::KivSystem::updateTxAcquired(static_cast<size_t>(n));
}

void KivtSocketUtilStatistics::startTx() { tx_.start = stepNow(); }

void KivtSocketUtilStatistics::endTx(uint64_t n) {
    const int64_t us = microsecondsBetween(tx_.start, stepNow());
    tx_.add(us, n);
    // Counts calls, also those with n of 0; _printToStd divides by it for the bytes per send.
    txCount_.fetch_add(1, std::memory_order_relaxed);
    ::_kiv::_rt::KivSystem::updateTx(static_cast<size_t>(n));
}

void KivtSocketUtilStatistics::startRxAcquire() { rxAcquire_.start = stepNow(); }

void KivtSocketUtilStatistics::endRxAcquire(uint64_t n) {
    const int64_t us = microsecondsBetween(rxAcquire_.start, stepNow());
    rxAcquire_.add(us, n);
    ::_kiv::_rt::KivSystem::updateRxAcquired(static_cast<size_t>(n));
}

void KivtSocketUtilStatistics::startRx() { rx_.start = stepNow(); }

void KivtSocketUtilStatistics::endRx(uint64_t n) {
    const int64_t us = microsecondsBetween(rx_.start, stepNow());
    rx_.add(us, n);
    ::_kiv::_rt::KivSystem::updateRx(static_cast<size_t>(n));
}

// Relaxed loads give each counter's own value without ordering it against the others, so bytes and
// count read one after the other need not belong to the same send.
uint64_t KivtSocketUtilStatistics::tx() const { return tx_.bytes.load(std::memory_order_relaxed); }

uint64_t KivtSocketUtilStatistics::rx() const { return rx_.bytes.load(std::memory_order_relaxed); }

uint64_t KivtSocketUtilStatistics::txAcquire() const { return txAcquire_.bytes.load(std::memory_order_relaxed); }

uint64_t KivtSocketUtilStatistics::rxAcquire() const { return rxAcquire_.bytes.load(std::memory_order_relaxed); }

uint64_t KivtSocketUtilStatistics::txCount() const { return txCount_.load(std::memory_order_relaxed); }

int64_t KivtSocketUtilStatistics::elapsed() const {
    // After a failed start reading, startTime_ is still zero, and the difference would span the
    // time since 1970.
    if (startTimeError_ != 0) {
        return 0;
    }
    timeval now {};
    if (gettimeofday(&now, nullptr) != 0) {
        _LUZOLogInfo(CLAZZ, 0, __LINE__, "Getting a current date and time was failed (err=%d).", errno);
        return 0;
    }
    return microsecondsBetween(startTime_, now);
}

// Bits per second over the whole lifetime, idle time included: 1000000 bytes in 2000000 us is
// 8000000 bits * 1000 / 2000 ms = 4000000.
double KivtSocketUtilStatistics::_mean(uint64_t bytes) const {
    if (startTimeError_ != 0) {
        return 0.0;
    }
    timeval now {};
    if (gettimeofday(&now, nullptr) != 0) {
        _LUZOLogInfo(CLAZZ, 0, __LINE__, "Getting a current date and time was failed (err=%d).", errno);
        return 0.0;
    }
    const int64_t us = microsecondsBetween(startTime_, now);
    // The clock is wall time and may stand still or be set back between two readings; this avoids
    // dividing by zero or returning a negative rate.
    if (us <= 0) {
        return 0.0;
    }
    return static_cast<double>(bytes * 8ULL) * 1000.0 / (static_cast<double>(us) / 1000.0);
}

double KivtSocketUtilStatistics::mean_tx() const { return _mean(tx()); }

double KivtSocketUtilStatistics::mean_rx() const { return _mean(rx()); }

void KivtSocketUtilStatistics::query(KivtSocketUtilStatistics& destination) const {
    if (&destination != this) {
        destination = *this;
    }
}

// Called on the later sample. Only the difference fields change and the totals stay: 5000 bytes
// sent now against 3000 in previous gives a txDiff_ of 2000.
void KivtSocketUtilStatistics::makeDiff(const KivtSocketUtilStatistics& previous) {
    txAcquireDiff_ = txAcquire() - previous.txAcquire();
    txDiff_ = tx() - previous.tx();
    rxAcquireDiff_ = rxAcquire() - previous.rxAcquire();
    rxDiff_ = rx() - previous.rx();
}

// Takes over the connection state alone; the other TCP values keep what this sample holds.
void KivtSocketUtilStatistics::mergeStateTcpStat(const KivtSocketUtilStatistics& previous) {
    tcpState_ = previous.tcpState_;
}

void KivtSocketUtilStatistics::printToStd() const { _printToStd("Socket " + std::to_string(socket_)); }

void KivtSocketUtilStatistics::_printToStd(const std::string& head) const {
    // Printing from a copy keeps a figure and the rate derived from it consistent while other
    // threads go on counting.
    KivtSocketUtilStatistics s(*this);
    const int64_t us = s.elapsed();
    // Uses the time inside the steps, so it can be far above mean_tx(): 1000 bytes in 4000 us of
    // sending is 2000000 bps, however long the socket was idle. A counter with no time yet prints
    // 0.
    auto rate = [](uint64_t bytes, int64_t time) {
        return time > 0 ? static_cast<double>(bytes * 8ULL) * 1000.0 / (static_cast<double>(time) / 1000.0) : 0.0;
    };
    std::printf(
        "%s : %lld usec, tx_acquire %llu bytes/%llu usec(%f bps), tx %llu bytes/%llu times/%llu usec(%f bps, "
        "%f bytes per time), rx_acquire %llu bytes/%llu usec(%f bps), rx %llu bytes/%llu usec(%f bps)\n",
        head.c_str(), static_cast<long long>(us), static_cast<unsigned long long>(s.txAcquire_.bytes),
        static_cast<unsigned long long>(s.txAcquire_.time), rate(s.txAcquire_.bytes, s.txAcquire_.time),
        static_cast<unsigned long long>(s.tx_.bytes), static_cast<unsigned long long>(s.txCount_),
        static_cast<unsigned long long>(s.tx_.time), rate(s.tx_.bytes, s.tx_.time),
        s.txCount_ > 0 ? static_cast<double>(s.tx_.bytes) / static_cast<double>(s.txCount_) : 0.0,
        static_cast<unsigned long long>(s.rxAcquire_.bytes), static_cast<unsigned long long>(s.rxAcquire_.time),
        rate(s.rxAcquire_.bytes, s.rxAcquire_.time), static_cast<unsigned long long>(s.rx_.bytes),
        static_cast<unsigned long long>(s.rx_.time), rate(s.rx_.bytes, s.rx_.time));
}

// Samples do not travel through an IPC filter: this and the import log an error and throw whatever
// the argument.
void KivtSocketUtilStatistics::exportViaIPCIOFilter(::_kiv::ipc::KivInterProcessIOFilter*) {
    _LUZOLogUnexpected(CLAZZ, 0, __LINE__, "Internal error.");
    throw ::_kiv::ipc::KivInterProcessException(CLAZZ, __LINE__);
}

void KivtSocketUtilStatistics::importViaIPCIOFilter(::_kiv::ipc::KivInterProcessIOFilter*) {
    _LUZOLogUnexpected(CLAZZ, 0, __LINE__, "Internal error.");
    throw ::_kiv::ipc::KivInterProcessException(CLAZZ, __LINE__);
}

}  // namespace _kiv::transport
