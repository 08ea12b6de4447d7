/*
 * Moves the bytes of one connection through a send and a receive buffer, under time-outs,
 * bandwidth budgets and statistics. The transport's own send, receive, time-out, shutdown and
 * close functions come from a profile table, so other transports can share this code. Each call on
 * the handle runs under shared access, and s_close takes exclusive access before the handle goes.
 * The result of a call passes through the time-out monitor, which decides whether an expired wait
 * is tried again or ends the transfer. A process-wide list of connections lets one call stop them
 * all.
 */
#include "transport/kivt_socket_util.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstring>
#include <exception>
#include <new>
#include <optional>
#include <thread>
#include <unordered_set>
#include <utility>
#include <vector>

#include "foundation/log/luzo_log.h"
#include "foundation/rt/exceptions.h"
#include "foundation/rt/reasons.h"
#include "protocol/messages/kivp_exception.h"
#include "runtime/log/kiv_log.h"
#include "runtime/std/kiv_std_signal.h"
#include "transport/io/kivt_exceptions.h"
#include "transport/kivt_utility.h"

namespace _kiv::transport {

using ::_kiv::transport::io::KivtIOException;
using ::_kiv::transport::io::KivtTimeoutException;
using ::luzo::_rt::LuzoIllegalStateException;
using ::luzo::_rt::LuzoStdException;

const std::string KivtSocketUtil::SET_TIMEO_LABEL_ = "for transfer";
bool KivtSocketUtil::SIG_INITIALIZED_ = false;

namespace {

// The pause before an expired call is tried again. The caller holds no access to the handle
// meanwhile, which gives a waiting close its chance.
constexpr uint32_t SLICE_RETRY_SLEEP_US_ = 16000;
constexpr uint32_t MAX_BACK_OFF_US_ = 16000;
constexpr uint32_t SHORT_RECV_TIMEOUT_US_ = 500000;
// Used when the signal manager names no reason of its own, and for a signal noticed in a receive.
constexpr uint16_t REASON_STOPPED_BY_SIGNAL_ = ::_kiv::reason::APPLICATION_ABORTED;

void sleepMicroseconds(uint32_t us) {
    if (us > 0) {
        std::this_thread::sleep_for(std::chrono::microseconds(us));
    }
}

// A blocking call whose SO_RCVTIMEO or SO_SNDTIMEO ran out reports one of these two, which POSIX
// allows to differ. They mean that a slice is over, not that the connection failed.
bool isSliceExpiry(int error) { return error == EAGAIN || error == EWOULDBLOCK; }

// The wall clock the monitor reads, in microseconds; 0 when it cannot be read.
int64_t wallMicroseconds() {
    timeval now {};
    if (gettimeofday(&now, nullptr) != 0) {
        return 0;
    }
    return static_cast<int64_t>(now.tv_sec) * 1000000 + now.tv_usec;
}

timeval timevalOf(uint32_t microseconds) {
    timeval t {};
    if (microseconds <= 1000000U) {
        t.tv_sec = 0;
        t.tv_usec = static_cast<suseconds_t>(microseconds);
    } else {
        t.tv_sec = static_cast<time_t>(microseconds / 1000000U);
        t.tv_usec = static_cast<suseconds_t>(microseconds % 1000000U);
    }
    return t;
}

uint32_t shortTimeoutOf(unsigned timeout) {
    // The slice comes in seconds and is compared in 64-bit microseconds, so a large one cannot
    // wrap: 1 s becomes 1000000 and is cut to 500000.
    const uint64_t slice = static_cast<uint64_t>(KivtUtility::getTransportIOTimeout(timeout, 0)) * 1000000ULL;
    return slice < SHORT_RECV_TIMEOUT_US_ ? static_cast<uint32_t>(slice) : SHORT_RECV_TIMEOUT_US_;
}

ssize_t tcpSend(int sock, const void* bytes, size_t n, int flags) { return send(sock, bytes, n, flags); }

ssize_t tcpRecv(int sock, void* buffer, size_t n, int flags) { return recv(sock, buffer, n, flags); }

msghdr messageOf(const iovec* pieces, int count) {
    msghdr message {};
    // msghdr has no const form, though sendmsg only reads the pieces. The type of msg_iovlen
    // differs between platforms, hence the decltype.
    message.msg_iov = const_cast<iovec*>(pieces);
    message.msg_iovlen = static_cast<decltype(message.msg_iovlen)>(count);
    return message;
}

ssize_t tcpSendv(int sock, const iovec* pieces, int count, int flags) {
    const msghdr message = messageOf(pieces, count);
    return sendmsg(sock, &message, flags);
}

ssize_t tcpRecvv(int sock, iovec* pieces, int count, int flags) {
    msghdr message = messageOf(pieces, count);
    return recvmsg(sock, &message, flags);
}

int tcpSetTimeout(int sock, bool receive, const timeval& value) {
    return setsockopt(sock, SOL_SOCKET, receive ? SO_RCVTIMEO : SO_SNDTIMEO, &value, sizeof(value));
}

uint32_t tcpShortTimeout(int /*sock*/, unsigned timeout) { return shortTimeoutOf(timeout); }

// Shutting down both directions wakes the threads blocked on the socket, while the descriptor
// stays valid for them until the close.
int tcpShutdown(int sock) { return shutdown(sock, SHUT_RDWR); }

// The connections _stopEveryConnection reaches; process-wide and never destroyed, as threads of
// the sessions may still run while the process exits.
struct Connections {
    // Held during a whole stop, which then takes each util's shared access. So a thread that holds
    // exclusive access must not wait for this lock.
    std::mutex lock;
    std::unordered_set<KivtSocketUtil*> utils;
    // Handles that have no util yet, each with the function that stops it.
    std::vector<std::pair<int, int (*)(int)>> connecting;
    std::vector<std::pair<void*, void (*)(void*)>> stoppables;
    // Set once and never cleared, so whatever enlists later is stopped on the spot. It is atomic
    // because closes read it without the lock.
    std::atomic<bool> stopped {false};
};
Connections& connections() {
    static Connections& all = *new Connections();
    return all;
}

int tcpClose(int sock) { return close(sock); }

}  // namespace

// Two entries do more than their own call: sendv also turns on the large direct sends and direct
// reads, and recvv the reading ahead behind a direct read. Where stop is null, a stop only marks
// the util, and its calls find out at their next failure or end of stream.
const KivtSocketUtilProfile KivtSocketUtil::TCP_PROFILE_ = {
    .clazz = KivtSocketUtil::CLAZZ,
    .kind = "tcp",
    .recvError = "Socket error in receiving on a socket.",
    .signalStop = "Stop on a socket by a signal (sock=%d, errno=%d, signum=%d).",
    .notBoundSend = "No socket is bound at _send.",
    .notBoundRecv = "No socket is bound at _recv.",
    .retryOnInterrupt = true,
    .send = tcpSend,
    .recv = tcpRecv,
    .setTimeout = tcpSetTimeout,
    .shortTimeout = tcpShortTimeout,
    .shutdown = tcpShutdown,
    .close = tcpClose,
    .sendv = tcpSendv,
    .recvv = tcpRecvv,
    .stop = tcpShutdown,
};

const KivtSocketUtilProfile& KivtSocketUtil::_profile() const { return TCP_PROFILE_; }


int KivtSocketUtil::_tcp_address(int sock, bool peer, sockaddr* address, socklen_t* length) {
    return peer ? getpeername(sock, address, length) : getsockname(sock, address, length);
}

// Turns an address into text. A handle that is no socket gives an empty text, and so does an
// unconnected one if the caller allows it; other errors throw with their errno. An address that is
// neither IPv4 nor IPv6 throws without one.
std::string KivtSocketUtil::_address_text(AddressReader read, int sock, bool peer, bool emptyWhenNotConnected,
                                          const char* clazz, int32_t line) {
    sockaddr_storage address {};
    socklen_t length = sizeof(address);
    std::memset(&address, 0, sizeof(address));
    if (read(sock, peer, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        const int error = errno;
        if (error == ENOTSOCK || (error == ENOTCONN && emptyWhenNotConnected)) {
            return std::string();
        }
        throw LuzoStdException(clazz, line, static_cast<int32_t>(error));
    }
    if (address.ss_family == AF_INET6) {
        return KivtUtility::getInet6AddressAndPortAsString(reinterpret_cast<const sockaddr_in6*>(&address));
    }
    if (address.ss_family == AF_INET) {
        return KivtUtility::getInetAddressAndPortAsString(reinterpret_cast<const sockaddr_in*>(&address));
    }
    throw LuzoStdException(clazz, line);
}

// Unlike the address text, a port has no empty value, so every failed read throws. The port is
// stored in network byte order: the bytes 0x1F 0x90 give 8080.
unsigned short KivtSocketUtil::_port_of(AddressReader read, int sock, bool peer, const char* clazz, int32_t line) {
    sockaddr_storage address {};
    socklen_t length = sizeof(address);
    if (read(sock, peer, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        throw LuzoStdException(clazz, line, static_cast<int32_t>(errno));
    }
    if (address.ss_family == AF_INET6) {
        return ntohs(reinterpret_cast<const sockaddr_in6*>(&address)->sin6_port);
    }
    if (address.ss_family == AF_INET) {
        return ntohs(reinterpret_cast<const sockaddr_in*>(&address)->sin_port);
    }
    throw LuzoStdException(clazz, line);
}

std::mutex& KivtSocketUtil::_mutex() {
    // Built at the first call, so it is there however early the first util is constructed.
    static std::mutex mutex;
    return mutex;
}

void KivtSocketUtil::_disable_signals() {
    std::lock_guard<std::mutex> lock(_mutex());
    // Ignoring SIGPIPE holds for the whole process and needs doing once. Without it, a write to a
    // connection the peer has closed would end the process instead of returning EPIPE to _send.
    if (!SIG_INITIALIZED_) {
        struct sigaction action {};
        action.sa_handler = SIG_IGN;
        sigemptyset(&action.sa_mask);
        sigaction(SIGPIPE, &action, nullptr);
        SIG_INITIALIZED_ = true;
    }
}

void KivtSocketUtil::_init() {
    _disable_signals();
    try {
        sendBuffer_.init(BUFFER_SIZE_);
        recvBuffer_.init(BUFFER_SIZE_);
        rawRecv_.reset(new uint8_t[BUFFER_SIZE_]());
    } catch (const std::bad_alloc& e) {
        throw LuzoStdException(_clazz(), __LINE__, e);
    }
    outbound_.setInbound(false);
    inbound_.setInbound(true);
}

KivtSocketUtil::KivtSocketUtil()
    : statistics_(std::make_unique<KivtSocketUtilStatistics>()),
      recorder_(std::make_unique<KivtSocketUtilStatisticsRecorder>()) {
    _init();
}

// Once the delegated constructor is done, the object counts as constructed. An exception later in
// this body therefore runs the destructor, which takes the util off the list and closes the handle
// unless that is prohibited.
KivtSocketUtil::KivtSocketUtil(int sock, bool closeProhibited) : KivtSocketUtil() {
    _bind(sock, closeProhibited);
    // Each message goes out whole in one call, so nothing is gained by holding a short one back;
    // held back, an answer waits out the peer's delayed acknowledgement (40 ms) at every turn of a
    // request and its response. Not a TCP socket (a test's socket pair): nothing to set.
    const int on = 1;
    (void)setsockopt(sock, IPPROTO_TCP, TCP_NODELAY, &on, sizeof(on));
    statistics_->setSocket(sock);
    static_cast<KivtSocketUtilStatisticsRecorder&>(*recorder_).setMasterStatistics(statistics_.get());
    _loadTransportEndPointDescription();
}

// Holds access to the handle for one scope. A thread that holds shared access and asks for
// exclusive access would wait for itself, which is why s_close gives its own back before it calls
// s_just_close.
class KivtSocketUtil::ScopedAccess {
public:
    enum Kind { SHARED, EXCLUSIVE };
    ScopedAccess(KivtSocketUtil& util, Kind kind) : util_(&util) {
        if (kind == EXCLUSIVE) {
            util._acquireExclusive();
        } else {
            util._acquireShared();
        }
    }
    ~ScopedAccess() { release(); }
    ScopedAccess(const ScopedAccess&) = delete;
    ScopedAccess& operator=(const ScopedAccess&) = delete;
    // Gives the access back early; the end of the scope then does nothing.
    void release() {
        if (util_ != nullptr) {
            util_->_release();
            util_ = nullptr;
        }
    }

private:
    KivtSocketUtil* util_;
};

// Takes over the statistics and the recorder and sets up the buffers, but binds no handle, sets no
// master statistics and loads no description. Those steps are left to the caller.
KivtSocketUtil::KivtSocketUtil(std::unique_ptr<KivtSocketUtilStatistics> statistics,
                               std::unique_ptr<KivtUtilStatisticsRecording> recorder)
    : statistics_(std::move(statistics)), recorder_(std::move(recorder)) {
    _init();
}

void KivtSocketUtil::_bind(int sock, bool closeProhibited) {
    closeProhibited_ = closeProhibited;
    sock_ = sock;
    // The handle has to be in place before this: without one _enlist does nothing, and when a stop
    // has already come it shuts the handle down at once.
    _enlist();
    lastActiveMicroseconds_ = wallMicroseconds();
    lastReceivedMicroseconds_ = lastActiveMicroseconds_.load();
}

KivtSocketUtil::~KivtSocketUtil() { _destruct(); }

void KivtSocketUtil::_enlist() {
    if (sock_ == -1 || enlisted_) {
        return;
    }
    Connections& all = connections();
    std::lock_guard<std::mutex> lock(all.lock);
    all.utils.insert(this);
    enlisted_ = true;
    // The flag is set under the same lock. A util that enlists during a stop is therefore either
    // in the list the stop walks through or sees the flag here.
    if (all.stopped) {
        _stopNow();
    }
}

// Waiting for the list's lock also waits for a stop in progress, so after this call no stop can
// reach the util any more.
void KivtSocketUtil::_withdraw() {
    if (!enlisted_) {
        return;
    }
    Connections& all = connections();
    std::lock_guard<std::mutex> lock(all.lock);
    all.utils.erase(this);
    enlisted_ = false;
}

// Under the list's lock, so the util is alive; the shared access keeps a close from taking the
// handle meanwhile. Only a shutdown of the handle, never a close: its users still hold it.
void KivtSocketUtil::_stopNow() {
    // Marked before the shutdown, so that threads woken by it find the mark and report the stop,
    // not a plain socket error.
    stopped_ = true;
    if (_profile().stop == nullptr) {
        return;
    }
    ScopedAccess access(*this, ScopedAccess::SHARED);
    const int sock = sock_;
    if (sock != -1 && _profile().stop(sock) != 0) {
        _LUZOLogDebug(_clazz(), 0, __LINE__, "stop in_error (sock=%d, errno=%d)", sock, errno);
    }
    // The handle may be on its way out. An exclusive s_just_close fills closing_ before it gives
    // its access back, so a handle that is gone from sock_ but still closing is found here, and
    // its wait for the peer ends.
    if (sock == -1) {
        std::lock_guard<std::mutex> closing(closingMutex_);
        if (closing_ != -1) {
            (void)_profile().stop(closing_);
        }
    }
}

void KivtSocketUtil::_stopEveryConnection() {
    Connections& all = connections();
    std::lock_guard<std::mutex> lock(all.lock);
    // Only the first stop does the work, as later arrivals are stopped by their own enlisting.
    if (all.stopped.exchange(true)) {
        return;
    }
    _LUZOLogInfo(CLAZZ, 0, __LINE__, "Stop every connection by a signal (%zu connections).", all.utils.size());
    for (KivtSocketUtil* util : all.utils) {
        util->_stopNow();
    }
    for (const auto& [handle, stop] : all.connecting) {
        (void)stop(handle);
    }
    for (const auto& [key, stop] : all.stoppables) {
        stop(key);
    }
}

// The function runs under the list's lock, here and in a stop. It must not enlist or withdraw
// anything itself, as it would then wait for a lock its own thread holds.
void KivtSocketUtil::_enlistStoppable(void* key, void (*stop)(void*)) {
    Connections& all = connections();
    std::lock_guard<std::mutex> lock(all.lock);
    all.stoppables.emplace_back(key, stop);
    if (all.stopped) {
        stop(key);
    }
}

// Removes each entry with this key. As a stop calls the functions under the same lock, none is
// running for the key once this returns, and the object behind it may go.
void KivtSocketUtil::_withdrawStoppable(void* key) {
    Connections& all = connections();
    std::lock_guard<std::mutex> lock(all.lock);
    std::erase_if(all.stoppables, [key](const std::pair<void*, void (*)(void*)>& entry) { return entry.first == key; });
}

// Makes a handle reachable for a stop while no util owns it yet. A stop calls the function on the
// bare number, so the handle has to stay open for as long as this object lives.
KivtSocketUtil::Connecting::Connecting(int handle, int (*stop)(int)) : handle_(handle), stop_(stop) {
    Connections& all = connections();
    std::lock_guard<std::mutex> lock(all.lock);
    all.connecting.emplace_back(handle_, stop_);
    if (all.stopped) {
        (void)stop_(handle_);
    }
}

KivtSocketUtil::Connecting::~Connecting() {
    Connections& all = connections();
    std::lock_guard<std::mutex> lock(all.lock);
    std::erase(all.connecting, std::make_pair(handle_, stop_));
}

bool KivtSocketUtil::_isEveryConnectionStopped() { return connections().stopped; }

// Called after a failed call and at an end of the stream, because the shutdown of a stop can show
// as either. It turns both into one exception with the signal manager's reason, or with the
// fallback when that is 0.
void KivtSocketUtil::_throwIfStopped(int32_t line) const {
    if (!stopped_) {
        return;
    }
    const uint16_t reason = _kiv_std_signal_manager_stop_reason();
    throw ::_kiv::proto::KivpException(_clazz(), line, reason != 0 ? reason : REASON_STOPPED_BY_SIGNAL_);
}

void KivtSocketUtil::_destruct() {
    // First of all, so that no stop meets a util whose parts are already going.
    _withdraw();
    // A derived util closes its handle through its own calls before it goes, so this finds -1 then.
    if (!closeProhibited_) {
        int sock = -1;
        {
            ScopedAccess access(*this, ScopedAccess::SHARED);
            sock = sock_;
        }
        if (sock != -1) {
            // No exclusive access is asked for here, so no other thread may still be inside a call
            // of this util.
            s_just_close(false);
        }
    }
    if (rawRecv_) {
        std::memset(rawRecv_.get(), 0, BUFFER_SIZE_);
        rawRecv_.reset();
    }
    parameters_.reset();
    sock_ = -1;
    access_ = 0;
    timeout_ = 0;
    monitorActive_ = false;
    monitorCount_ = 0;
    receivingApart_ = false;
    recvRunActive_ = false;
    recvRunCount_ = 0;
    shortRecvMode_ = false;
    monitorSendingDisabled_ = false;
    signalHandling_ = false;
    sendLimit_ = 0;
    recvLimit_ = 0;
    managerLoaded_ = false;
    bandwidthDisabled_ = false;
    senderFinished_ = false;
    closeProhibited_ = false;
}

void KivtSocketUtil::exportViaIPCIOFilter(::_kiv::ipc::KivInterProcessIOFilter*) {
    _LUZOLogUnexpected(_clazz(), 0, __LINE__, "Internal error.");
    throw ::_kiv::ipc::KivInterProcessException(_clazz(), __LINE__);
}

void KivtSocketUtil::importViaIPCIOFilter(::_kiv::ipc::KivInterProcessIOFilter*) {
    _LUZOLogUnexpected(_clazz(), 0, __LINE__, "Internal error.");
    throw ::_kiv::ipc::KivInterProcessException(_clazz(), __LINE__);
}

// Shared and exclusive access. Shared access is taken and given back with one atomic step; only a
// thread that finds the other kind in the way waits, backing off from 1 ms to 16 ms and waking early
// when notified. A release notifies only when a waiter is there and could now go on.

void KivtSocketUtil::_acquireShared() {
    // The quick way without the mutex: a failed exchange reloads the count, and the loop goes on
    // until the count is raised or an exclusive holder appears.
    int32_t current = access_.load(std::memory_order_relaxed);
    while ((current & EXCLUSIVE_ACCESS_) == 0) {
        if (access_.compare_exchange_weak(current, current + 1)) {
            return;
        }
    }
    std::unique_lock<std::mutex> lock(lockMutex_);
    // The number of waiters has a second reader: _check_transport_timedout takes it as a sign that
    // a close may be waiting.
    accessWaiters_.fetch_add(1);
    uint32_t wait = 1000;
    for (;;) {
        current = access_.load();
        if ((current & EXCLUSIVE_ACCESS_) == 0) {
            if (access_.compare_exchange_weak(current, current + 1)) {
                break;
            }
            continue;
        }
        lockCondition_.wait_for(lock, std::chrono::microseconds(wait));
        // The waits grow over 1, 2, 4 and 8 ms to 16 ms and stay there.
        wait = wait < MAX_BACK_OFF_US_ ? wait * 2 : MAX_BACK_OFF_US_;
    }
    accessWaiters_.fetch_sub(1);
}

// Succeeds only at the moment when the count is 0, with no holder of either kind. Waiting here
// does not hold new shared access back.
void KivtSocketUtil::_acquireExclusive() {
    std::unique_lock<std::mutex> lock(lockMutex_);
    accessWaiters_.fetch_add(1);
    uint32_t wait = 1000;
    int32_t expected = 0;
    while (!access_.compare_exchange_strong(expected, EXCLUSIVE_ACCESS_)) {
        lockCondition_.wait_for(lock, std::chrono::microseconds(wait));
        wait = wait < MAX_BACK_OFF_US_ ? wait * 2 : MAX_BACK_OFF_US_;
        // A failed exchange has written the count it saw into expected. Without the reset, a 2
        // seen here would match the next time, and exclusive access would be taken over two shared
        // holders.
        expected = 0;
    }
    accessWaiters_.fetch_sub(1);
}

void KivtSocketUtil::_release() {
    int32_t current = access_.load(std::memory_order_relaxed);
    int32_t next = 0;
    do {
        // One function gives back both kinds, and the exclusive bit tells which one it is. Going
        // from 3 to 2 wakes nobody, going from 1 to 0 wakes the waiters, and a release with
        // nothing held does nothing.
        if ((current & EXCLUSIVE_ACCESS_) != 0) {
            next = current - EXCLUSIVE_ACCESS_;
        } else if (current > 0) {
            next = current - 1;
        } else {
            return;
        }
    } while (!access_.compare_exchange_weak(current, next));
    // A waiter registers before it looks at the count, and the count changed before this look at
    // the waiters, so one of the two sees the other; the waiter looks under the mutex taken here.
    if (next == 0 && accessWaiters_.load() > 0) {
        std::lock_guard<std::mutex> lock(lockMutex_);
        lockCondition_.notify_all();
    }
}

// Settings.

void KivtSocketUtil::setTimeout(unsigned timeout, unsigned specified) {
    int error = 0;
    // The handle gets only a slice of the time-out; the whole of it is kept in timeout_ for the
    // monitor. It is stored after the handle accepted the slice, so a refused setting leaves the
    // earlier one in force.
    if (_set_timeout_with(_profile(), sock_, timeout, specified, SET_TIMEO_LABEL_, &error) != 0) {
        _LUZOLogUnexpected(_clazz(), 0, __LINE__, "Internal error.");
        throw LuzoStdException(_clazz(), __LINE__, static_cast<int32_t>(error));
    }
    timeout_ = timeout;
}

void KivtSocketUtil::setNoBlockRecvMessagetBoundary() {
    // Works from the stored time-out, so setTimeout has to come first. A later setTimeout with a
    // value other than 0 puts the longer slice back on the handle, while the short mode stays on.
    const uint32_t us = _profile().shortTimeout(sock_, timeout_);
    const timeval t = timevalOf(us);
    if (_profile().setTimeout(sock_, true, t) != 0) {
        const int error = errno;
        _LUZOLogUnexpected(_clazz(), 0, __LINE__, "Internal error.");
        throw LuzoStdException(_clazz(), __LINE__, static_cast<int32_t>(error));
    }
    _LUZOLogDebug(_clazz(), 0, __LINE__, "set_short_recv_timeout timeout %s : %u sec, RCVTIMEO=%u usec",
                  SET_TIMEO_LABEL_.c_str(), static_cast<unsigned>(timeout_), us);
    shortRecvMode_ = true;
}

// With the monitor off, _send leaves active and progressed false, so the first expired send slice
// ends in a socket error instead of another try.
void KivtSocketUtil::setTimeoutMonitorSending(bool enabled) {
    monitorSendingDisabled_ = !enabled;
    _LUZOLogDebug(_clazz(), 0, __LINE__, "set_timeout_monitor_sending %d", enabled ? 1 : 0);
}

// Gives receives a run of their own, which only received bytes or progress of the peer's data end.
// Otherwise sends and receives share one run, and a successful send also ends the quiet time of
// the receiver.
void KivtSocketUtil::setTimeoutMonitorReceivingApart(bool apart) {
    receivingApart_ = apart;
    _LUZOLogDebug(_clazz(), 0, __LINE__, "set_timeout_monitor_receiving_apart %d", apart ? 1 : 0);
}

// Only receives look at this setting, and only when a slice has expired.
void KivtSocketUtil::setSignalHandling(bool enabled) {
    signalHandling_ = enabled;
    _LUZOLogDebug(_clazz(), 0, __LINE__, "set_signal_handling %d", enabled ? 1 : 0);
}

// Disabling only makes sends and receives skip their budgets. The limits and session budgets are
// still handed over, and queryBandwidthManagement returns the values given here.
void KivtSocketUtil::setBandwidthManagement(long long send, long long recv,
                                            KivtBandwidthManagedChannelContext* sessionSend,
                                            KivtBandwidthManagedChannelContext* sessionRecv, bool loadManager,
                                            bool disable) {
    _LUZOLogDebug(_clazz(), 0, __LINE__,
                  "setup_bwmgt conn send=%lld, recv=%lld, sess[send=%lld, recv=%lld], load_mgt=%d, disable=%d", send,
                  recv, sessionSend != nullptr ? static_cast<long long>(sessionSend->getLimitation()) : -1LL,
                  sessionRecv != nullptr ? static_cast<long long>(sessionRecv->getLimitation()) : -1LL,
                  loadManager ? 1 : 0, disable ? 1 : 0);
    if (loadManager) {
        outbound_.loadManager();
        inbound_.loadManager();
    } else {
        outbound_.unloadManager();
        inbound_.unloadManager();
    }
    outbound_.setParentBandwidthManagement(sessionSend);
    outbound_.setBandwidthManagement(send);
    inbound_.setParentBandwidthManagement(sessionRecv);
    inbound_.setBandwidthManagement(recv);
    sendLimit_ = send;
    recvLimit_ = recv;
    managerLoaded_ = loadManager;
    bandwidthDisabled_ = disable;
}

void KivtSocketUtil::queryBandwidthManagement(long long& send, long long& recv, bool& loadManager,
                                              bool& disable) const {
    send = sendLimit_;
    recv = recvLimit_;
    loadManager = managerLoaded_;
    disable = bandwidthDisabled_;
}

// Budgets.

int64_t KivtSocketUtil::_acquire_budget(KivtBandwidthManagedChannelContext& budget, int64_t n, bool /*inbound*/) {
    return budget.acquire(n);
}

// Asks until the budget grants something, which may be less than n. The second try follows at
// once, the next ones after 1, 2, 4, 8 and then always 16 ms. A negative grant also ends the loop
// and is left to the caller to refuse.
int64_t KivtSocketUtil::_acquire_waiting(KivtBandwidthManagedChannelContext& budget, int64_t n, bool inbound) {
    uint32_t wait = 0;
    int64_t granted = _acquire_budget(budget, n, inbound);
    while (granted == 0) {
        sleepMicroseconds(wait);
        wait = wait == 0 ? 1000 : (wait < MAX_BACK_OFF_US_ ? wait * 2 : MAX_BACK_OFF_US_);
        granted = _acquire_budget(budget, n, inbound);
    }
    return granted;
}

// Sending.

void KivtSocketUtil::s_send(const void* bytes, size_t length, int flags) {
    const uint8_t* cursor = static_cast<const uint8_t*>(bytes);
    // Bytes that would overflow the buffer, and are at least half a buffer, go out from the
    // caller's memory behind what is buffered, instead of being copied in and flushed piecewise.
    const uint64_t room = sendBuffer_.getLength() - sendBuffer_.getLengthRemaining();
    if (_profile().sendv != nullptr && length > room && length >= BUFFER_SIZE_ / 2) {
        _flush_with(cursor, length, flags);
        return;
    }
    size_t left = length;
    while (left > 0) {
        const uint64_t taken = sendBuffer_.push(cursor, left);
        if (taken > left) {
            throw LuzoIllegalStateException(_clazz(), __LINE__);
        }
        cursor += taken;
        left -= static_cast<size_t>(taken);
        if (left > 0) {
            _flush(flags);
        }
    }
}

void KivtSocketUtil::s_flush() { _flush(0); }

void KivtSocketUtil::_flush(int flags) {
    // Measured once: the bytes leave the buffer only after the loop, so the cursor stays put and
    // sent is the offset from it.
    const size_t remaining = static_cast<size_t>(sendBuffer_.getLengthRemaining());
    size_t sent = 0;
    try {
        while (sent < remaining) {
            _send_acquiring(sendBuffer_.getCursor() + sent, remaining - sent, flags, sent);
        }
    } catch (...) {
        // What went out must leave the buffer, or the next flush would send it twice. If 60 of 100
        // bytes are out, the other 40 stay at the front.
        if (sent > 0) {
            sendBuffer_.shift(sent);
        }
        throw;
    }
    if (remaining > 0) {
        sendBuffer_.shift(remaining);
    }
}

void KivtSocketUtil::_flush_with(const uint8_t* bytes, size_t n, int flags) {
    const size_t buffered = static_cast<size_t>(sendBuffer_.getLengthRemaining());
    const uint8_t* head = sendBuffer_.getCursor();
    const size_t total = buffered + n;
    size_t sent = 0;
    try {
        while (sent < total) {
            // The variable sent goes in twice: by value as the offset, which stays fixed during
            // the call, and by reference as the progress, which is right even when the call
            // throws.
            _send_acquiring(head, buffered, bytes, n, sent, flags, sent);
        }
    } catch (...) {
        // With 300 bytes buffered and 1000 from the caller, a failure after 800 clears the 300 and
        // puts the last 500 into the buffer if they fit. A failure after 200 leaves 100 buffered
        // and keeps nothing of the caller's bytes.
        const size_t out = sent < buffered ? sent : buffered;
        if (out > 0) {
            sendBuffer_.shift(out);
        }
        // Once the buffered bytes are out, a rest of the caller's that fits waits in the buffer,
        // so that a later flush sends it, as it would have been buffered before.
        if (sent >= buffered && total - sent <= static_cast<size_t>(sendBuffer_.getLength())) {
            try {
                sendBuffer_.push(bytes + (sent - buffered), total - sent);
            } catch (...) {
                // The failure in flight is the one to report.
            }
        }
        throw;
    }
    if (buffered > 0) {
        sendBuffer_.shift(buffered);
    }
}

size_t KivtSocketUtil::_send_acquiring(const uint8_t* bytes, size_t n, int flags, size_t& progress) {
    // Without a head the offset is never below its length, so _send takes the plain call and a
    // transport without sendv can use this form.
    return _send_acquiring(nullptr, 0, bytes, n, 0, flags, progress);
}

// Sends as much of head and body, seen as one row of bytes from offset on, as the budget grants at
// once, and returns that count; the callers loop for the rest. The progress grows with each
// successful call, so that they know what went out when an exception ends this one.
size_t KivtSocketUtil::_send_acquiring(const uint8_t* head, size_t headLength, const uint8_t* body,
                                       size_t bodyLength, size_t offset, int flags, size_t& progress) {
    const uint8_t* bytes = offset < headLength ? head + offset : body + (offset - headLength);
    size_t n = headLength + bodyLength - offset;
    if (!bandwidthDisabled_) {
        statistics_->startTxAcquire();
        const int64_t granted = _acquire_waiting(outbound_, static_cast<int64_t>(n), false);
        statistics_->endTxAcquire(static_cast<uint64_t>(granted));
        // A grant may be smaller than asked for, never larger or negative. Anything else would
        // make the loop send bytes past the end.
        if (granted < 0 || static_cast<uint64_t>(granted) > n) {
            throw LuzoIllegalStateException(_clazz(), __LINE__);
        }
        n = static_cast<size_t>(granted);
    } else if (n == 0) {
        return 0;
    }
    sendBeganMicroseconds_ = wallMicroseconds();
    size_t sent = 0;
    while (sent < n) {
        bool active = false;
        uint32_t count = 0;
        int error = 0;
        bool progressed = false;
        ssize_t r = _send(head, headLength, body, offset + sent, n - sent, flags, active, count, error, progressed);
        while (r == -1) {
            _throwIfStopped(__LINE__);
            // An interrupted call is simply repeated on transports that allow it, without a pause
            // or a look at the time-out.
            if (error != EINTR || !_profile().retryOnInterrupt) {
                const bool timedOut = _check_transport_timedout(error, active, sent, false, true);
                // Real errors are logged at once, expired slices only from the second in a row on.
                // In the short receive mode they are routine and stay out of the log.
                if ((!active && !progressed) || (count > 1 && !shortRecvMode_)) {
                    _LUZOLogInfo(_clazz(), 0, __LINE__, "Error in sending on a socket (sock=%d, errno=%d, buf=%p)",
                                 static_cast<int>(sock_), error, static_cast<const void*>(bytes));
                }
                if (timedOut) {
                    throw KivtIOException(_clazz(), __LINE__, "A transport on a socket was timed out.");
                }
                // Neither a run nor progress means that no slice expired: the call itself failed,
                // and trying again would not help. Otherwise the wait is still within its time-out
                // and goes on.
                if (!active && !progressed) {
                    throw KivtIOException(_clazz(), __LINE__, "Socket error in sending on a socket.");
                }
                sleepMicroseconds(SLICE_RETRY_SLEEP_US_);
            }
            active = false;
            count = 0;
            error = 0;
            progressed = false;
            r = _send(head, headLength, body, offset + sent, n - sent, flags, active, count, error, progressed);
        }
        if (r < 0) {
            _LUZOLogInfo(_clazz(), 0, __LINE__, "Unexpected error in sending on a socket (sock=%d, errno=%d, return=%d)",
                         static_cast<int>(sock_), error, static_cast<int>(r));
            throw KivtIOException(_clazz(), __LINE__, "Unexpected value returned from sending on a socket.");
        }
        sent += static_cast<size_t>(r);
        progress += static_cast<size_t>(r);
    }
    return sent;
}

ssize_t KivtSocketUtil::_send(const uint8_t* head, size_t headLength, const uint8_t* body, size_t offset, size_t n,
                              int flags, bool& active, uint32_t& count, int& error, bool& progressed) {
    // Held for this one call only, so a close can get in between two slices.
    ScopedAccess access(*this, ScopedAccess::SHARED);
    const int sock = sock_;
    if (sock == -1) {
        throw KivtIOException(_clazz(), __LINE__, _profile().notBoundSend);
    }
    statistics_->startTx();
    ssize_t result = 0;
    if (offset < headLength) {
        // Head and body in one call; only a transport with the gathering call gets here.
        const size_t fromHead = headLength - offset < n ? headLength - offset : n;
        iovec pieces[2];
        pieces[0].iov_base = const_cast<uint8_t*>(head + offset);
        pieces[0].iov_len = fromHead;
        pieces[1].iov_base = const_cast<uint8_t*>(body);
        pieces[1].iov_len = n - fromHead;
        result = _profile().sendv(sock, pieces, n > fromHead ? 2 : 1, flags);
    } else {
        result = _profile().send(sock, body + (offset - headLength), n, flags);
    }
    // Saved at once, as the statistics and the monitor below may change errno.
    const int callError = result < 0 ? errno : 0;
    statistics_->endTx(result < 0 ? 0 : static_cast<uint64_t>(result));
    if (!monitorSendingDisabled_) {
        _handle_timeout_monitor(result, active, count, callError, SEND_LABEL_, progressed);
    }
    error = callError;
    return result;
}

// Receiving.

size_t KivtSocketUtil::s_recv(void* buffer, size_t length, int flags, bool atBoundary) {
    if (length == 0) {
        return 0;
    }
    uint8_t* destination = static_cast<uint8_t*>(buffer);
    recvBeganMicroseconds_ = wallMicroseconds();
    // Fixed for the whole read, so that the rest of a large one also goes straight to the caller
    // when less than a buffer is left.
    largeRead_ = length >= static_cast<size_t>(recvBuffer_.getLength());
    size_t got = 0;
    while (got < length) {
        bool active = false;
        uint32_t count = 0;
        int error = 0;
        bool progressed = false;
        ssize_t r = _recv(destination + got, length - got, flags, active, count, error, progressed);
        while (r == -1) {
            _throwIfStopped(__LINE__);
            if (error != EINTR || !_profile().retryOnInterrupt) {
                const bool timedOut = _check_transport_timedout(error, active, got, atBoundary, false);
                if ((!active && !progressed) || (count > 1 && !shortRecvMode_)) {
                    _LUZOLogInfo(_clazz(), 0, __LINE__, "Error in receiving on a socket (sock=%d, errno=%d, buf=%p)",
                                 static_cast<int>(sock_), error, static_cast<void*>(destination));
                }
                if (timedOut) {
                    throw KivtIOException(_clazz(), __LINE__, "A transport on a socket was timed out.");
                }
                if (!active && !progressed) {
                    throw KivtIOException(_clazz(), __LINE__, _profile().recvError);
                }
                sleepMicroseconds(SLICE_RETRY_SLEEP_US_);
            }
            active = false;
            count = 0;
            error = 0;
            progressed = false;
            r = _recv(destination + got, length - got, flags, active, count, error, progressed);
        }
        if (r < 0) {
            _LUZOLogInfo(_clazz(), 0, __LINE__,
                         "Unexpected error in receiving on a socket (sock=%d, errno=%d, return=%d)",
                         static_cast<int>(sock_), error, static_cast<int>(r));
            throw KivtIOException(_clazz(), __LINE__, "Unexpected value returned from receiving on a socket.");
        }
        if (r == 0) {
            // The shutdown of a stop ends the stream too and must not pass for a regular end.
            _throwIfStopped(__LINE__);
            if (got == 0) {
                return 0;
            }
            _LUZOLogInfo(_clazz(), 0, __LINE__, "unexpected end of stream.");
            throw KivtIOException(_clazz(), __LINE__, "Unexpected end of stream in receiving on a socket.");
        }
        got += static_cast<size_t>(r);
    }
    if (largeRead_) {
        // After a large read the next read through the buffer asks for a head only. That leaves
        // more of what follows in the socket, where a large read can take it directly.
        headReadNext_ = true;
    }
    return got;
}

size_t KivtSocketUtil::_recv_consume_rcvbuf(uint8_t* dst, size_t dstLength, size_t available) {
    const size_t n = dstLength < available ? dstLength : available;
    std::memcpy(dst, recvBuffer_.getCursor(), n);
    recvBuffer_.shift(n);
    return n;
}

// Puts what the socket gave into the buffer and serves the caller from there. If 4096 were
// acquired and 1000 came for a caller who wants 200, then 3096 become credit, 200 are copied and
// 800 stay for the next read. With 0 received the result is 0, the end of the stream.
size_t KivtSocketUtil::_recv_push_and_consume_rcvbuf(uint8_t* dst, size_t dstLength, size_t acquired,
                                                     size_t received) {
    if (!bandwidthDisabled_) {
        recvCredit_ += static_cast<int64_t>(acquired) - static_cast<int64_t>(received);
    }
    recvBuffer_.push(rawRecv_.get(), received);
    return _recv_consume_rcvbuf(dst, dstLength, static_cast<size_t>(recvBuffer_.getLengthRemaining()));
}

// Pays for a read first from the credit earlier reads left over. With a credit of 1500, a read of
// 1000 asks for nothing and leaves 500. With a credit of 300 it asks for 700; if 500 are granted,
// it may read 800 and the credit is 0.
size_t KivtSocketUtil::_recv_acquire(size_t n) {
    if (bandwidthDisabled_) {
        return n;
    }
    if (recvCredit_ >= static_cast<int64_t>(n)) {
        recvCredit_ -= static_cast<int64_t>(n);
        return n;
    }
    statistics_->startRxAcquire();
    const int64_t granted = _acquire_waiting(inbound_, static_cast<int64_t>(n) - recvCredit_, true);
    statistics_->endRxAcquire(static_cast<uint64_t>(granted));
    const int64_t result = recvCredit_ + granted;
    recvCredit_ = 0;
    if (result > static_cast<int64_t>(n) || result < 0) {
        throw LuzoIllegalStateException(_clazz(), __LINE__);
    }
    return static_cast<size_t>(result);
}

ssize_t KivtSocketUtil::_recv(uint8_t* dst, size_t n, int flags, bool& active, uint32_t& count, int& error,
                              bool& progressed) {
    const uint64_t available = recvBuffer_.getLengthRemaining();
    // Buffered bytes are served without a look at the handle, the budget or the monitor, so they
    // can still be read after a close.
    if (available > 0) {
        return static_cast<ssize_t>(_recv_consume_rcvbuf(dst, n, static_cast<size_t>(available)));
    }
    // A read of a buffer's worth or more, and its rest, land straight in the caller's memory.
    const size_t bufferLength = static_cast<size_t>(recvBuffer_.getLength());
    const bool large = _profile().sendv != nullptr;
    const bool direct = large && (n >= bufferLength || largeRead_);
    // A head read is a buffered read cut down to HEAD_READ_ bytes; a direct read goes before it.
    const bool head = large && !direct && headReadNext_;
    // A direct read also asks for a head's worth beyond it, to be read ahead into the buffer
    // (empty here) in the same call. Only a plain read: a peek must not keep what it saw, and
    // MSG_WAITALL would wait for a head the peer may never send.
    const bool ahead = direct && flags == 0 && _profile().recvv != nullptr;
    const size_t headLength = HEAD_READ_ < bufferLength ? HEAD_READ_ : bufferLength;
    // Paid before the handle is held, so a wait for bandwidth does not hold up a close.
    const size_t size = _recv_acquire(direct ? n + (ahead ? headLength : 0) : (head ? headLength : bufferLength));
    ScopedAccess access(*this, ScopedAccess::SHARED);
    const int sock = sock_;
    if (sock == -1) {
        access.release();
        // The grant stays for the next read.
        if (!bandwidthDisabled_) {
            recvCredit_ += static_cast<int64_t>(size);
        }
        throw KivtIOException(_clazz(), __LINE__, _profile().notBoundRecv);
    }
    statistics_->startRx();
    ssize_t r = 0;
    // A small grant may not reach beyond n: for n = 65536 and a grant of 65000 nothing is left to
    // read ahead, and a plain read of 65000 follows.
    if (ahead && size > n) {
        iovec pieces[2] = {{dst, n}, {rawRecv_.get(), size - n}};
        r = _profile().recvv(sock, pieces, 2, flags);
    } else {
        r = _profile().recv(sock, direct ? dst : rawRecv_.get(), size, flags);
    }
    // Cleared only once bytes came, so a head read that expired is tried again as a head read.
    if (r > 0 && head) {
        headReadNext_ = false;
    }
    ssize_t result = r;
    int callError = 0;
    if (r < 0) {
        callError = errno;
        statistics_->endRx(0);
        // Nothing came, so the whole grant goes back to the credit and the next try does not pay
        // again.
        if (!bandwidthDisabled_) {
            recvCredit_ += static_cast<int64_t>(size);
        }
    } else {
        statistics_->endRx(static_cast<uint64_t>(r));
        if (direct) {
            // What the grant held beyond the bytes that came stays for the next read.
            if (!bandwidthDisabled_) {
                recvCredit_ += static_cast<int64_t>(size) - static_cast<int64_t>(r);
            }
            // The pieces fill in order, so only a count above n reached the second one. With n =
            // 1000 and 1040 received, 40 bytes go into the buffer and the caller is told 1000.
            if (static_cast<size_t>(r) > n) {
                recvBuffer_.push(rawRecv_.get(), static_cast<size_t>(r) - n);
                result = static_cast<ssize_t>(n);
            }
        } else {
            result = static_cast<ssize_t>(_recv_push_and_consume_rcvbuf(dst, n, size, static_cast<size_t>(r)));
        }
    }
    _handle_timeout_monitor(result, active, count, callError, RECV_LABEL_, progressed);
    error = callError;
    return result;
}

// Time-out monitor.

bool KivtSocketUtil::_ack_progressed(bool) { return false; }

// Keeps track of runs: expired slices in a row without progress, with the time the quiet began and
// their number. A call that did not expire, or during which the peer made progress, ends the run.
// On return active tells whether a run is on, count how many slices it has, and progressed whether
// an expired slice still showed life. A real error leaves both flags false, which makes the
// callers throw.
void KivtSocketUtil::_handle_timeout_monitor(ssize_t result, bool& active, uint32_t& count, int error,
                                             const char* label, bool& progressed) {
    const bool expired = result == -1 && isSliceExpiry(error);
    // Compares the pointers, not the texts, so callers have to pass RECV_LABEL_ itself.
    const bool receiving = label == RECV_LABEL_;
    const bool apart = receiving && receivingApart_.load();
    if (!expired) {
        const int64_t now = wallMicroseconds();
        lastActiveMicroseconds_ = now;
        // An end of the stream or an error is activity on the socket, but no data from the peer.
        if (receiving && result > 0) {
            lastReceivedMicroseconds_ = now;
        }
    }
    // No run is on and none starts: nothing to record. An inactive monitor's count is 0.
    if (!expired && !monitorActive_.load() && !(receiving && recvRunActive_.load())) {
        progressed = false;
        active = false;
        count = 0;
        return;
    }
    std::lock_guard<std::mutex> lock(monitorMutex_);
    std::atomic<bool>& runActive = apart ? recvRunActive_ : monitorActive_;
    uint32_t& runCount = apart ? recvRunCount_ : monitorCount_;
    timeval& runStart = apart ? recvRunStart_ : monitorStart_;
    // An expiry during which the peer took more of what was sent (or, in a receive run apart, sent
    // more of its own) counts as activity.
    progressed = expired && _ack_progressed(apart);
    if (progressed) {
        lastActiveMicroseconds_ = wallMicroseconds();
        if (apart) {
            lastReceivedMicroseconds_ = lastActiveMicroseconds_.load();
        }
    }
    const auto endRun = [&](std::atomic<bool>& runOn, uint32_t& runExpiries) {
        if (!runOn) {
            return;
        }
        runOn = false;
        // The start of a run is logged at its second slice, so its end is logged only from two
        // slices on, and the lines come in pairs.
        if (runExpiries >= 2 && !shortRecvMode_) {
            _LUZOLogInfo(_clazz(), 0, __LINE__,
                         "A transport timeout monitor becomes disabled (sock=%d, ret=%d, errno=%d, %s).",
                         static_cast<int>(sock_), static_cast<int>(result), error, label);
        }
        runExpiries = 0;
    };
    if (expired && !progressed) {
        if (!runActive) {
            if (gettimeofday(&runStart, nullptr) != 0) {
                const int clockError = errno;
                _LUZOLogUnexpected(_clazz(), 0, __LINE__, "Internal error.");
                throw LuzoStdException(_clazz(), __LINE__, static_cast<int32_t>(clockError));
            }
            // The first expiry came a slice after the socket went quiet, or after the wait began
            // when that was later: the run began then. A receive run apart counts from the last
            // bytes received, whatever was sent since.
            const int64_t began = (receiving ? recvBeganMicroseconds_ : sendBeganMicroseconds_).load();
            const int64_t quiet = (apart ? lastReceivedMicroseconds_ : lastActiveMicroseconds_).load();
            // If the last activity was at 10 s, the wait began at 12 s and the slice expired at 13
            // s, the run starts at 12 s. When the clock could not be read before, both are 0 and
            // the time taken above stays.
            const int64_t quietSince = std::max(quiet, began);
            if (quietSince > 0) {
                runStart.tv_sec = static_cast<time_t>(quietSince / 1000000);
                runStart.tv_usec = static_cast<suseconds_t>(quietSince % 1000000);
            }
            runActive = true;
        }
        if (runCount == 1 && !shortRecvMode_) {
            _LUZOLogInfo(_clazz(), 0, __LINE__,
                         "A transport timeout monitor was setup (sock=%d, %s). Monitoring the timeout ...",
                         static_cast<int>(sock_), label);
        }
        ++runCount;
    } else {
        // Reached by sends and receives alike: a receive that got bytes ends both runs, while a
        // successful send ends only this one and leaves a receive run apart as it is.
        endRun(monitorActive_, monitorCount_);
        // Only a receive ends the receive run apart.
        if (receiving) {
            endRun(recvRunActive_, recvRunCount_);
        }
    }
    active = runActive;
    count = runCount;
}

// Decides after a failed call whether the time-out is used up. It returns true when it is and
// false when the caller should go by active and progressed, and throws for a recorded signal or
// for the short receive mode.
bool KivtSocketUtil::_check_transport_timedout(int error, bool active, size_t doneSoFar, bool atBoundary,
                                               bool sending) {
    // Looked at before the time-out, so a signal ends a receive even when no time-out is set.
    if (isSliceExpiry(error) && signalHandling_ && !sending) {
        const int signum = _kiv_std_signal_manager_recorded_signal();
        if (signum > 0) {
            _LUZOLogInfo(_clazz(), 0, __LINE__, _profile().signalStop, static_cast<int>(sock_), EAGAIN, signum);
            if (_kiv_std_signal_manager_is_gc_sig(signum)) {
                _kiv_std_signal_manager_reraise(signum);
            }
            throw ::_kiv::proto::KivpException(_clazz(), __LINE__, REASON_STOPPED_BY_SIGNAL_);
        }
    }
    const uint32_t timeout = timeout_;
    // Closed while the slice ran, or a close waits for this call to leave: the next call tells the
    // close, not a time-out.
    if (!active || timeout == 0 || sock_.load() == -1 || accessWaiters_.load() > 0) {
        return false;
    }
    timeval now {};
    if (gettimeofday(&now, nullptr) != 0) {
        const int clockError = errno;
        _LUZOLogUnexpected(_clazz(), 0, __LINE__, "Internal error.");
        throw LuzoStdException(_clazz(), __LINE__, static_cast<int32_t>(clockError));
    }
    long long elapsedMicroseconds = 0;
    {
        // Another thread may begin a new run meanwhile, so the two fields of the start are read
        // under the monitor's mutex.
        std::lock_guard<std::mutex> lock(monitorMutex_);
        const timeval& start = !sending && receivingApart_ ? recvRunStart_ : monitorStart_;
        elapsedMicroseconds = (static_cast<long long>(now.tv_sec) - static_cast<long long>(start.tv_sec)) * 1000000 +
                              (static_cast<long long>(now.tv_usec) - static_cast<long long>(start.tv_usec));
    }
    // Whole seconds on the line, the bound itself to the microsecond: a start late in its second
    // must not end the wait up to a second early.
    const long long elapsed = elapsedMicroseconds / 1000000;
    // With a time-out of 2 s, a start at 10.9 s and a look at 12.5 s, 1.6 s have passed and the
    // wait goes on. Whole seconds alone, 12 less 10, would have ended it.
    if (elapsedMicroseconds >= static_cast<long long>(timeout) * 1000000) {
        _LUZOLogInfo(_clazz(), 0, __LINE__, "A transport was timed out (sock=%d, elapsed=%lld sec).",
                     static_cast<int>(sock_), elapsed);
        return true;
    }
    // Nothing of a message has come, so the caller can leave and ask again later. Once a part is
    // in, the wait goes on to the full time-out, as leaving would lose that part.
    if (doneSoFar == 0 && shortRecvMode_ && atBoundary) {
        throw KivtTimeoutException(_clazz(), __LINE__);
    }
    return false;
}

// Closing.

void KivtSocketUtil::s_close(bool immediately, bool verbose) {
    ScopedAccess access(*this, ScopedAccess::SHARED);
    const int sock = sock_;
    if (sock == -1) {
        return;
    }
    if (!immediately) {
        if (verbose) {
            _LUZOLogInfo(_clazz(), 0, __LINE__, "senderFinished=%d", senderFinished_ ? 1 : 0);
        }
        // The sender owns the send buffer until it has finished; a sender that never reports it is
        // waited for only as long as the transport time-out.
        const auto bound = std::chrono::seconds(timeout_.load());
        {
            std::unique_lock<std::mutex> lock(senderFinishedLock_);
            senderFinishedSignal_.wait_for(lock, bound, [this] { return senderFinished_.load(); });
        }
        if (!senderFinished_) {
            _LUZOLogInfo(_clazz(), 0, __LINE__,
                         "The sender did not finish within %u sec, so the socket is closed without flushing its "
                         "sending buffer (sock=%d).",
                         static_cast<unsigned>(timeout_), sock);
        } else {
            if (verbose) {
                _LUZOLogInfo(_clazz(), 0, __LINE__, "Flushing sending buffer ...");
            }
            // A failed flush is only logged, as the handle has to be closed in either case.
            try {
                _flush(0);
            } catch (const ::luzo::_rt::LuzoException& e) {
                const uint8_t level = KIVLogGetLevel();
                if (level <= LUZO_LOG_LEVEL_DEBUG) {
                    _LUZOLogDebug(_clazz(), 0, __LINE__, "%s", e.what());
                } else {
                    _LUZOLogInfo(_clazz(), 0, __LINE__, "%s", e.getMessages().c_str());
                }
            } catch (const std::exception& e) {
                _LUZOLogUnexpected(_clazz(), 0, __LINE__, "Unexpected std::exception was caught.%s", e.what());
            } catch (...) {
                _LUZOLogUnexpected(_clazz(), 0, __LINE__, "Unexpected something as exception was caught.");
            }
        }
    }
    // Wakes calls still blocked on the handle. They hold shared access, so without this the
    // exclusive close would have to wait until their slice runs out.
    if (_profile().shutdown != nullptr && _profile().shutdown(sock) != 0) {
        _LUZOLogDebug(_clazz(), 0, __LINE__, "close in_error (sock=%d, errno=%d)", sock, errno);
    }
    // The close below waits for exclusive access, so this call's shared access goes first.
    access.release();
    s_just_close(true);
}

// Takes the handle out of the util and closes it; a second call finds -1 and does nothing. With
// exclusive set it first waits until no other call holds the handle, which the destructor leaves
// out.
void KivtSocketUtil::s_just_close(bool exclusive) {
    if (closeProhibited_) {
        return;
    }
    {
        // Read for the log line only; the count may have changed by the next line.
        const int32_t access = access_.load();
        _LUZOLogDebug(_clazz(), 0, __LINE__, "just_close %s[%d, share=%d, ex=%d] ...", _profile().kind,
                      static_cast<int>(sock_), static_cast<int>(access & ~EXCLUSIVE_ACCESS_),
                      (access & EXCLUSIVE_ACCESS_) != 0 ? 1 : 0);
    }
    std::optional<ScopedAccess> access;
    if (exclusive) {
        access.emplace(*this, ScopedAccess::EXCLUSIVE);
    }
    // Looked at again under the access, because another thread may have closed the handle during
    // the wait.
    if (sock_ == -1) {
        access.reset();
        _LUZOLogDebug(_clazz(), 0, __LINE__, "just_close skipped [sock_null].");
        return;
    }
    const int old = sock_.exchange(-1);
    // No thread can reach the handle any more: the close goes on without holding the util, so a
    // stop meanwhile is not held up by a closing exchange with the peer, and ends it.
    {
        std::lock_guard<std::mutex> closing(closingMutex_);
        closing_ = old;
    }
    access.reset();
    // A stop that came earlier may have missed this handle. Stopping it now keeps the close from
    // waiting for a peer while everything is being stopped.
    if (old != -1 && (stopped_ || _isEveryConnectionStopped()) && _profile().stop != nullptr) {
        (void)_profile().stop(old);
    }
    const int r = old == -1 ? 0 : _profile().close(old);
    // Kept from before the mutex and the log calls, which may change errno.
    const int error = errno;
    {
        std::lock_guard<std::mutex> closing(closingMutex_);
        closing_ = -1;
    }
    if (r != 0) {
        _LUZOLogInfo(_clazz(), 0, __LINE__, "Error in closing a socket (sock=%d, errno=%d)", old, error);
    }
    _LUZOLogDebug(_clazz(), 0, __LINE__, "just_close done (%d).", old);
}

bool KivtSocketUtil::s_is_closed() {
    ScopedAccess access(*this, ScopedAccess::SHARED);
    return sock_ == -1;
}

// Queries.

bool KivtSocketUtil::hasPorts(unsigned short port) const {
    const int sock = sock_;
    if (sock == -1) {
        return false;
    }
    return _get_sockport(sock) == port;
}

void KivtSocketUtil::_loadTransportEndPointDescription() {
    const int sock = sock_;
    // After a close the texts loaded before stay, so the connection can still be described.
    if (sock == -1) {
        return;
    }
    protocolName_ = _get_protoname();
    localEndPoint_ = _get_sockname(sock);
    peerEndPoint_ = _get_peername(sock);
}

void KivtSocketUtil::_queryTransportEndPointDescription(std::string& protocol, std::string& local,
                                                       std::string& peer) {
    // Loads again while a text is missing, as with a peer address that was empty because the
    // socket was not yet connected.
    if (protocolName_.empty() || localEndPoint_.empty() || peerEndPoint_.empty()) {
        _loadTransportEndPointDescription();
    }
    protocol = protocolName_;
    local = localEndPoint_;
    peer = peerEndPoint_;
}

void KivtSocketUtil::_resetTransportEndPointDescription() {
    // Refreshes only what was loaded before; with three empty texts the next query does the
    // loading.
    if (!protocolName_.empty() || !localEndPoint_.empty() || !peerEndPoint_.empty()) {
        _loadTransportEndPointDescription();
    }
}

void KivtSocketUtil::queryTransportEndPointDescription(std::string& protocol, std::string& local, std::string& peer) {
    _queryTransportEndPointDescription(protocol, local, peer);
}

double KivtSocketUtil::realt_tx(int32_t window, bool* complete) { return outbound_.getThroughput(window, complete); }

double KivtSocketUtil::realt_rx(int32_t window, bool* complete) { return inbound_.getThroughput(window, complete); }

// Statistics recording.

void KivtSocketUtil::setupStatisticsRecording(unsigned int seconds,
                                              const ::_kiv::util::KivuStatisticsRecorderParameters& parameters) {
    // The recorder goes first, so the parameters are kept only if its setup did not throw. The
    // util keeps a clone, which does not depend on the caller's object.
    recorder_->setupStatisticsRecording(seconds, parameters);
    parameters_.reset(parameters.createClone());
}

unsigned int KivtSocketUtil::getStatisticsRecordingInterval() { return recorder_->getStatisticsRecordingInterval(); }

bool KivtSocketUtil::runStatisticsRecording(timeval* next, bool final) {
    return recorder_->runStatisticsRecording(next, final);
}

void KivtSocketUtil::teardownStatisticsRecording() { recorder_->teardownStatisticsRecording(); }

const std::string& KivtSocketUtil::getStatisticsRecordingDestination() const {
    return recorder_->getStatisticsRecordingDestination();
}

const ::_kiv::util::KivuStatisticsRecorderParameters& KivtSocketUtil::getStatisticsRcordingParameters() const {
    // There are none before the first successful setup, and the reference returned has to point at
    // something.
    if (!parameters_) {
        throw LuzoIllegalStateException(_clazz(), __LINE__);
    }
    return *parameters_;
}

// Static operations.

std::string KivtSocketUtil::_get_sockname(int sock) { return _address_text(_tcp_address, sock, false, true, CLAZZ, __LINE__); }

std::string KivtSocketUtil::_get_peername(int sock) { return _address_text(_tcp_address, sock, true, true, CLAZZ, __LINE__); }

unsigned short KivtSocketUtil::_get_sockport(int sock) { return _port_of(_tcp_address, sock, false, CLAZZ, __LINE__); }

unsigned short KivtSocketUtil::_get_peerport(int sock) { return _port_of(_tcp_address, sock, true, CLAZZ, __LINE__); }

int KivtSocketUtil::_set_timeout_with(const KivtSocketUtilProfile& profile, int sock, unsigned timeout,
                                      unsigned specified, const std::string& label, int* error) {
    unsigned slice = 0;
    // A time-out of 0 leaves the handle as it is and counts as success.
    if (timeout != 0) {
        slice = KivtUtility::getTransportIOTimeout(timeout, specified);
        timeval t {};
        t.tv_sec = static_cast<time_t>(slice);
        // Both directions get the same slice. If the one for sending is refused, the one for
        // receiving is not tried.
        if (profile.setTimeout(sock, false, t) != 0 || profile.setTimeout(sock, true, t) != 0) {
            if (error != nullptr) {
                *error = errno;
            }
            return -1;
        }
    }
    _LUZOLogDebug(profile.clazz, 0, __LINE__,
                  "set_timeout timeout %s : %u sec, RCVTIMEO/SNDTIMEO=%u sec, TIMEO_SPECIFIED=%u sec",
                  label.c_str(), timeout, slice, specified);
    return 0;
}

int KivtSocketUtil::_set_short_recv_timeout_with(const KivtSocketUtilProfile& profile, int sock, unsigned timeout,
                                                 const std::string& label) {
    const uint32_t us = profile.shortTimeout(sock, timeout);
    const timeval t = timevalOf(us);
    // A refusal is only returned, without a log line or an exception.
    const int r = profile.setTimeout(sock, true, t);
    if (r == 0) {
        _LUZOLogDebug(profile.clazz, 0, __LINE__, "set_short_recv_timeout timeout %s : %u sec, RCVTIMEO=%u usec",
                      label.c_str(), timeout, us);
    }
    return r;
}

int KivtSocketUtil::_set_timeout(int sock, unsigned timeout, unsigned specified, const std::string& label,
                                 int* error) {
    return _set_timeout_with(TCP_PROFILE_, sock, timeout, specified, label, error);
}

int KivtSocketUtil::_set_short_recv_timeout(int sock, unsigned timeout, const std::string& label) {
    return _set_short_recv_timeout_with(TCP_PROFILE_, sock, timeout, label);
}

namespace {

// The socket interface takes buffer sizes as int.
int bufferSizeOption(long long size) {
    // 5000000000 becomes INT_MAX and -1 becomes 0; a plain cast could turn a large size into a
    // negative one.
    if (size > INT_MAX) {
        return INT_MAX;
    }
    return size < 0 ? 0 : static_cast<int>(size);
}

}  // namespace

int KivtSocketUtil::_set_sndbuf(int sock, long long size, const std::string& label) {
    const int value = bufferSizeOption(size);
    const int r = setsockopt(sock, SOL_SOCKET, SO_SNDBUF, &value, sizeof(value));
    if (r != 0) {
        _LUZOLogInfo(CLAZZ, 0, __LINE__, "Transport sending buffer %s : %lld.", label.c_str(), size);
    }
    return r;
}

int KivtSocketUtil::_set_rcvbuf(int sock, long long size, const std::string& label) {
    const int value = bufferSizeOption(size);
    const int r = setsockopt(sock, SOL_SOCKET, SO_RCVBUF, &value, sizeof(value));
    if (r != 0) {
        _LUZOLogInfo(CLAZZ, 0, __LINE__, "Transport receiving buffer %s : %lld.", label.c_str(), size);
    }
    return r;
}

// The name is only logged and nothing is set on the socket, so any name returns 0.
int KivtSocketUtil::_set_congctrl(int /*sock*/, const std::string& name, const std::string& /*label*/) {
    if (!name.empty()) {
        _LUZOLogInfo(CLAZZ, 0, __LINE__, "congCtrl at socket set : %s", name.c_str());
    }
    return 0;
}

// For TCP the handle plays no part; the result depends on the time-out alone.
unsigned KivtSocketUtil::_guess_short_timeout(int /*sock*/, unsigned timeout) { return shortTimeoutOf(timeout); }

}  // namespace _kiv::transport
