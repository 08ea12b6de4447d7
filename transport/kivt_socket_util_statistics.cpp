#include "transport/kivt_socket_util_statistics.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <limits>
#include <new>

#include "foundation/cutil/luzo_time.h"
#include "foundation/log/luzo_log.h"
#include "foundation/rt/exceptions.h"
#include "runtime/kiv_system.h"
#include "transport/kivt_socket_util.h"
#include "transport/kivt_socket_util_statistics_default_listener.h"

namespace _kiv::transport {

using ::luzo::_rt::LuzoIllegalStateException;
using ::luzo::_rt::LuzoStdException;

namespace {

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
    if (this != &other) {
        _reset();
        _copyFrom(other);
    }
    return *this;
}

KivtSocketUtilStatistics::~KivtSocketUtilStatistics() = default;

void KivtSocketUtilStatistics::_reset() {
    socket_ = -1;
    startTime_ = timeval {};
    startTimeError_ = 0;
    txAcquire_ = Step {};
    tx_ = Step {};
    txCount_ = 0;
    rxAcquire_ = Step {};
    rx_ = Step {};
    txAcquireDiff_ = txDiff_ = rxAcquireDiff_ = rxDiff_ = 0;
    tcpCwnd_ = 0;
    tcpRtt_ = tcpRetrans_ = tcpRcvSpace_ = tcpSndMss_ = tcpRcvMss_ = 0;
    tcpState_ = 0;
}

void KivtSocketUtilStatistics::_copyFrom(const KivtSocketUtilStatistics& other) {
    std::scoped_lock lock(other.txMutex_, other.rxMutex_);
    socket_ = other.socket_;
    identifier_ = other.identifier_;
    startTime_ = other.startTime_;
    startTimeError_ = other.startTimeError_;
    txAcquire_ = other.txAcquire_;
    tx_ = other.tx_;
    txCount_ = other.txCount_;
    rxAcquire_ = other.rxAcquire_;
    rx_ = other.rx_;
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
    identifier_ = "PID " + std::to_string(static_cast<long long>(getpid())) + ", Local " +
                  (local.empty() ? std::string("?") : local) + ", Foreign " + (peer.empty() ? std::string("?") : peer);
}

void KivtSocketUtilStatistics::startTxAcquire() { txAcquire_.start = stepNow(); }

void KivtSocketUtilStatistics::endTxAcquire(uint64_t n) {
    const int64_t us = microsecondsBetween(txAcquire_.start, stepNow());
    {
        std::lock_guard<std::mutex> lock(txMutex_);
        txAcquire_.time += us;
        txAcquire_.bytes += n;
    }
    ::_kiv::_rt::KivSystem::updateTxAcquired(static_cast<size_t>(n));
}

void KivtSocketUtilStatistics::startTx() { tx_.start = stepNow(); }

void KivtSocketUtilStatistics::endTx(uint64_t n) {
    const int64_t us = microsecondsBetween(tx_.start, stepNow());
    {
        std::lock_guard<std::mutex> lock(txMutex_);
        tx_.time += us;
        tx_.bytes += n;
        ++txCount_;
    }
    ::_kiv::_rt::KivSystem::updateTx(static_cast<size_t>(n));
}

void KivtSocketUtilStatistics::startRxAcquire() { rxAcquire_.start = stepNow(); }

void KivtSocketUtilStatistics::endRxAcquire(uint64_t n) {
    const int64_t us = microsecondsBetween(rxAcquire_.start, stepNow());
    {
        std::lock_guard<std::mutex> lock(rxMutex_);
        rxAcquire_.time += us;
        rxAcquire_.bytes += n;
    }
    ::_kiv::_rt::KivSystem::updateRxAcquired(static_cast<size_t>(n));
}

void KivtSocketUtilStatistics::startRx() { rx_.start = stepNow(); }

void KivtSocketUtilStatistics::endRx(uint64_t n) {
    const int64_t us = microsecondsBetween(rx_.start, stepNow());
    {
        std::lock_guard<std::mutex> lock(rxMutex_);
        rx_.time += us;
        rx_.bytes += n;
    }
    ::_kiv::_rt::KivSystem::updateRx(static_cast<size_t>(n));
}

uint64_t KivtSocketUtilStatistics::tx() const {
    std::lock_guard<std::mutex> lock(txMutex_);
    return tx_.bytes;
}

uint64_t KivtSocketUtilStatistics::rx() const {
    std::lock_guard<std::mutex> lock(rxMutex_);
    return rx_.bytes;
}

uint64_t KivtSocketUtilStatistics::txAcquire() const {
    std::lock_guard<std::mutex> lock(txMutex_);
    return txAcquire_.bytes;
}

uint64_t KivtSocketUtilStatistics::rxAcquire() const {
    std::lock_guard<std::mutex> lock(rxMutex_);
    return rxAcquire_.bytes;
}

uint64_t KivtSocketUtilStatistics::txCount() const {
    std::lock_guard<std::mutex> lock(txMutex_);
    return txCount_;
}

int64_t KivtSocketUtilStatistics::elapsed() const {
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

void KivtSocketUtilStatistics::makeDiff(const KivtSocketUtilStatistics& previous) {
    txAcquireDiff_ = txAcquire() - previous.txAcquire();
    txDiff_ = tx() - previous.tx();
    rxAcquireDiff_ = rxAcquire() - previous.rxAcquire();
    rxDiff_ = rx() - previous.rx();
}

void KivtSocketUtilStatistics::mergeStateTcpStat(const KivtSocketUtilStatistics& previous) {
    tcpState_ = previous.tcpState_;
}

void KivtSocketUtilStatistics::printToStd() const {
    KivtSocketUtilStatistics s(*this);
    const int64_t us = s.elapsed();
    auto rate = [](uint64_t bytes, int64_t time) {
        return time > 0 ? static_cast<double>(bytes * 8ULL) * 1000.0 / (static_cast<double>(time) / 1000.0) : 0.0;
    };
    std::printf(
        "Socket %d : %lld usec, tx_acquire %llu bytes/%llu usec(%f bps), tx %llu bytes/%llu times/%llu usec(%f bps, "
        "%f bytes per time), rx_acquire %llu bytes/%llu usec(%f bps), rx %llu bytes/%llu usec(%f bps)\n",
        s.socket_, static_cast<long long>(us), static_cast<unsigned long long>(s.txAcquire_.bytes),
        static_cast<unsigned long long>(s.txAcquire_.time), rate(s.txAcquire_.bytes, s.txAcquire_.time),
        static_cast<unsigned long long>(s.tx_.bytes), static_cast<unsigned long long>(s.txCount_),
        static_cast<unsigned long long>(s.tx_.time), rate(s.tx_.bytes, s.tx_.time),
        s.txCount_ > 0 ? static_cast<double>(s.tx_.bytes) / static_cast<double>(s.txCount_) : 0.0,
        static_cast<unsigned long long>(s.rxAcquire_.bytes), static_cast<unsigned long long>(s.rxAcquire_.time),
        rate(s.rxAcquire_.bytes, s.rxAcquire_.time), static_cast<unsigned long long>(s.rx_.bytes),
        static_cast<unsigned long long>(s.rx_.time), rate(s.rx_.bytes, s.rx_.time));
}

void KivtSocketUtilStatistics::exportViaIPCIOFilter(::_kiv::ipc::KivInterProcessIOFilter*) {
    _LUZOLogUnexpected(CLAZZ, 0, __LINE__, "Internal error.");
    throw ::_kiv::ipc::KivInterProcessException(CLAZZ, __LINE__);
}

void KivtSocketUtilStatistics::importViaIPCIOFilter(::_kiv::ipc::KivInterProcessIOFilter*) {
    _LUZOLogUnexpected(CLAZZ, 0, __LINE__, "Internal error.");
    throw ::_kiv::ipc::KivInterProcessException(CLAZZ, __LINE__);
}

KivtSocketUtilStatisticsListener::~KivtSocketUtilStatisticsListener() = default;

KivtSocketUtilStatisticsRecorder::KivtSocketUtilStatisticsRecorder() {
    if (gettimeofday(&lastRecording_, nullptr) != 0) {
        clockError_ = errno != 0 ? errno : -1;
    }
    // The previous snapshot starts empty, so the first differences are the totals.
    previous_.reset();
}

KivtSocketUtilStatisticsRecorder::~KivtSocketUtilStatisticsRecorder() = default;

void KivtSocketUtilStatisticsRecorder::exportViaIPCIOFilter(::_kiv::ipc::KivInterProcessIOFilter*) {
    _LUZOLogUnexpected(CLAZZ, 0, __LINE__, "Internal error.");
    throw ::_kiv::ipc::KivInterProcessException(CLAZZ, __LINE__);
}

void KivtSocketUtilStatisticsRecorder::importViaIPCIOFilter(::_kiv::ipc::KivInterProcessIOFilter*) {
    _LUZOLogUnexpected(CLAZZ, 0, __LINE__, "Internal error.");
    throw ::_kiv::ipc::KivInterProcessException(CLAZZ, __LINE__);
}

timeval KivtSocketUtilStatisticsRecorder::_now(int32_t line) const {
    if (clockError_ != 0) {
        throw LuzoStdException(CLAZZ, line);
    }
    timeval now {};
    if (gettimeofday(&now, nullptr) != 0) {
        throw LuzoStdException(CLAZZ, line, static_cast<int32_t>(errno));
    }
    return now;
}

void KivtSocketUtilStatisticsRecorder::_split(int64_t microseconds, timeval* next) {
    if (next == nullptr) {
        return;
    }
    if (microseconds < 0) {
        microseconds = 0;
    }
    next->tv_sec = static_cast<time_t>(microseconds / 1000000LL);
    next->tv_usec = static_cast<suseconds_t>(microseconds % 1000000LL);
}

void KivtSocketUtilStatisticsRecorder::setupStatisticsRecording(
    unsigned int seconds, const ::_kiv::util::KivuStatisticsRecorderParameters& parameters) {
    const timeval now = _now(__LINE__);
    const int64_t interval = static_cast<int64_t>(seconds) * 1000000LL;
    interval_ = interval > std::numeric_limits<int32_t>::max() ? std::numeric_limits<int32_t>::max()
                                                                : static_cast<int32_t>(interval);
    const std::string identifier = master_ != nullptr ? master_->getIdentifier() : std::string();
    KivtSocketUtilStatisticsListener* listener = parameters.getSocketStatisticsListener();
    if (listener == nullptr) {
        ownedListener_.reset(KivtSocketUtilStatisticsDefaultListener::createInstance());
        listener = ownedListener_.get();
    } else {
        ownedListener_.reset();
    }
    listener_ = listener;
    enabled_ = listener_->onSetup(parameters, identifier);
    _record(now, 0, false);
}

unsigned int KivtSocketUtilStatisticsRecorder::getStatisticsRecordingInterval() {
    return static_cast<unsigned int>(interval_ / 1000000);
}

bool KivtSocketUtilStatisticsRecorder::runStatisticsRecording(timeval* next, bool final) {
    const timeval now = _now(__LINE__);
    const int64_t c = microsecondsBetween(lastRecording_, now);
    if (enabled_) {
        if (final || c >= interval_) {
            _record(now, c, final);
            lastRecording_ = now;
            _split(interval_, next);
            return true;
        }
        _split(interval_ - c, next);
        return false;
    }
    if (c >= interval_) {
        _split(interval_, next);
        lastRecording_ = now;
        return false;
    }
    _split(interval_ - c, next);
    return false;
}

void KivtSocketUtilStatisticsRecorder::teardownStatisticsRecording() {
    ownedListener_.reset();
    interval_ = 0;
    enabled_ = false;
    listener_ = nullptr;
}

const std::string& KivtSocketUtilStatisticsRecorder::getStatisticsRecordingDestination() const {
    _checkStatListener(__LINE__);
    return listener_->getDestination();
}

void KivtSocketUtilStatisticsRecorder::setSocketToLastStatistics(int descriptor) {
    _checkMaster(__LINE__);
    master_->setSocket(descriptor);
}

void KivtSocketUtilStatisticsRecorder::_checkMaster(int32_t line) const {
    if (master_ == nullptr) {
        throw LuzoIllegalStateException(CLAZZ, line);
    }
}

void KivtSocketUtilStatisticsRecorder::_checkStatListener(int32_t line) const {
    if (listener_ == nullptr) {
        throw LuzoIllegalStateException(CLAZZ, line);
    }
}

void KivtSocketUtilStatisticsRecorder::_record(const timeval& now, int64_t elapsed, bool final) {
    KivtSocketUtilStatistics current;
    current.reset();
    _checkMaster(__LINE__);
    _checkStatListener(__LINE__);
    tm local {};
    const time_t seconds = now.tv_sec;
    const int result = _localtime_s(&local, &seconds);
    if (result != 0) {
        throw LuzoStdException(CLAZZ, __LINE__, static_cast<int32_t>(result));
    }
    master_->query(current);
    current.makeDiff(previous_);
    current.mergeStateTcpStat(previous_);
    listener_->onUpdate(&local, static_cast<int32_t>(now.tv_usec), current, previous_, elapsed, final);
    previous_ = current;
}

}  // namespace _kiv::transport
